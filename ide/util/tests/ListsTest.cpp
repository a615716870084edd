/*
 * Covers the lock, the locked list, the string lists that carry interfaces, the case-sensitive
 * list and the URL name tables. The interface tests read the reference count after each step,
 * because an entry holds its interface through a wrapper object and a lost or doubled release
 * would show there. The search tests fix which index Find reports, both for a missing string and
 * within a run of equal ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ide/util/InterfaceList.h"
#include "ide/util/Lock.h"
#include "platform/Assert.h"
#include "platform/Time.h"

using namespace ide;

namespace {
struct Thing : platform::ComObject<IInterface> {};
}  // namespace

// The main thread deletes only once the lock is known to be held; otherwise the other thread might
// enter a lock already destroyed.
TEST(Lists, LockDestructionWaitsForHolder) {
    Lock* lock = new Lock();
    std::atomic<bool> held{false}, left{false};
    std::thread t([&] {
        lock->Enter();
        lock->Enter();  // re-entrant
        held = true;
        platform::SleepMs(50);
        // Set before the lock is given up, so a destructor that did not wait would find it still
        // false.
        left = true;
        lock->Leave();
        lock->Leave();
    });
    while (!held) platform::SleepMs(1);
    delete lock;  // waits for the other thread
    EXPECT_TRUE(left.load());
    t.join();
}

TEST(Lists, XThreadListCopy) {
    XThreadList<int> list;
    EXPECT_TRUE(list.CopyList().empty());
    // LockList returns the list itself with the lock held, so each call needs its UnlockList.
    list.LockList().push_back(1);
    list.UnlockList();
    auto copy = list.CopyList();
    copy.push_back(2);
    EXPECT_EQ(list.LockList().size(), 1u);
    list.UnlockList();
}

TEST(Lists, InterfaceListWrappers) {
    auto a = platform::MakeComObject<Thing>();
    InterfaceStringList list;
    list.AddInterface("a", a.Get());
    // A null interface still makes an entry, but one without a wrapper.
    list.AddInterface("none", nullptr);
    EXPECT_EQ(a->RefCount(), 2u);
    EXPECT_FALSE(list.GetInterface(1));
    EXPECT_EQ(list.GetObject(1), nullptr);

    // GetObject hands out a new wrapper each time; the entry stays intact.
    Object* w1 = list.GetObject(0);
    Object* w2 = list.GetObject(0);
    EXPECT_NE(w1, w2);
    EXPECT_EQ(InterfaceOfWrapper(w1).Get(), InterfaceOfWrapper(w2).Get());
    // Wrappers handed out belong to the caller, who must delete them.
    delete w1;
    delete w2;
    EXPECT_EQ(list.GetInterface(0).Get(), static_cast<IInterface*>(a.Get()));
    EXPECT_EQ(a->RefCount(), 2u);

    // Copies get wrappers of their own.
    InterfaceStringList copy;
    copy.Assign(list);
    EXPECT_EQ(a->RefCount(), 3u);
    copy.Clear();
    EXPECT_EQ(a->RefCount(), 2u);

    SensitiveInterfaceStringList other;
    // Lists that differ in case sensitivity cannot be assigned to one another.
    EXPECT_THROW(copy.Assign(other), platform::AssertionFailure);
    Object notAWrapper;
    EXPECT_THROW(list.PutObject(0, &notAWrapper), platform::AssertionFailure);
    EXPECT_THROW(InterfaceOfWrapper(&notAWrapper), platform::AssertionFailure);

    try {
        // Count is one past the last valid index, here 2.
        list.Delete(list.Count());
        FAIL();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (2)");
    }
    list.PutInterface(0, nullptr);
    EXPECT_EQ(a->RefCount(), 1u);
}

TEST(Lists, SensitiveFindTable) {
    SensitiveStringList list;
    list.SetSorted(true);
    list.Add("Main");
    int index = -1;
    EXPECT_FALSE(list.Find("main", index));
    // A failed Find still sets the index, to the place where the string would be inserted.
    EXPECT_EQ(index, 0);  // "main" sorts before "Main"
    EXPECT_EQ(list.Remove("main"), -1);
    EXPECT_TRUE(list.Find("Main", index));
    list.Add("main");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0), "main");

    // Duplicates accepted: the lowest index of a run of equals.
    SensitiveStringList dups;
    dups.SetDuplicates(Duplicates::Accept);
    dups.SetSorted(true);
    for (auto s : {"b", "a", "b", "b", "c"}) dups.Add(s);
    EXPECT_TRUE(dups.Find("b", index));
    EXPECT_EQ(index, 1);
    // Not accepted: the first equal entry the search meets.
    SensitiveStringList plain;
    for (auto s : {"a", "b", "b", "b", "c"}) plain.Add(s);  // unsorted insertion keeps the run
    EXPECT_TRUE(plain.Find("b", index));
    // The binary search over indexes 0 to 4 probes 2 first, finds "b" there and stops.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(plain.Remove("c"), 4);
}

TEST(Lists, UrlNameTables) {
    EXPECT_EQ(kUrlProtocolNames[2], "moxet");
    // The size is pinned along with the positions: with 27 names, 26 is the last index.
    EXPECT_EQ(kUrlTokenNames.size(), 27u);
    EXPECT_EQ(kUrlTokenNames[2], "#");
    EXPECT_EQ(kUrlTokenNames[26], "search");
    EXPECT_EQ(IURL::IID.ToString(), "{895AA969-7B24-11D2-AE7E-00C04FB17609}");
}
