// Circular lists, block vectors and the 32-bit keyed lookup table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CircList.h"
#include "HashBase.h"
#include "VecBase.h"

using namespace dbk;

namespace {

// A list link with an int payload and an optional destructor counter; with a null counter,
// deletions go uncounted. The destructor overrides a virtual one, so deleting through a ListLink
// pointer still bumps the counter.
struct Node : ListLink {
    explicit Node(int v, int* dtorCount = nullptr) : v(v), dtorCount(dtorCount) {}
    ~Node() override {
        if (dtorCount) ++*dtorCount;
    }
    int v;
    int* dtorCount;
};

// Reads the payloads in list order. The downcast is valid only because the lists passed here hold
// nothing but Node links.
std::vector<int> values(const CircList& l) {
    std::vector<int> out;
    CircList::Iter it(l);
    while (ListLink* p = it.next()) out.push_back(static_cast<Node*>(p)->v);
    return out;
}

}  // namespace

TEST(CircList, RemoveCases) {
    struct Case {
        int n;            // links 0..n-1 appended
        int remove;       // index removed
        std::vector<int> left;
        int tail;         // -1: empty
    };
    const Case cases[] = {
        {1, 0, {}, -1},            // the only link: the list becomes empty
        {3, 2, {0, 1}, 1},         // the tail: its predecessor becomes the tail
        {3, 0, {1, 2}, 2},         // the head
        {3, 1, {0, 2}, 2},         // a middle link
    };
    for (const Case& c : cases) {
        CircList l;
        std::vector<Node*> nodes;
        for (int i = 0; i < c.n; ++i) {
            nodes.push_back(new Node(i));
            l.append(nodes.back());
        }
        // remove only unlinks: the node stays allocated and belongs to the test again.
        EXPECT_TRUE(l.remove(nodes[c.remove])) << c.n << "/" << c.remove;
        EXPECT_EQ(values(l), c.left);
        if (c.tail < 0) {
            EXPECT_TRUE(l.isEmpty());
            EXPECT_EQ(l.first(), nullptr);
        } else {
            // For 3 links with index 2 removed, last() must be link 1 and its next must lead back
            // to link 0.
            EXPECT_EQ(static_cast<Node*>(l.last())->v, c.tail);
            EXPECT_EQ(l.last()->next, l.first());  // still circular
        }
        EXPECT_FALSE(l.remove(nodes[c.remove]));  // no longer on the list
        // The removed node is freed by hand, after the second remove has used its address;
        // destroyAll deletes just the links still on the list.
        delete nodes[c.remove];
        l.destroyAll();
    }
}

TEST(CircList, SingleLinkPointsToItselfAndDestroyAllDeletesEach) {
    int dtors = 0;
    CircList l;
    Node* a = new Node(1, &dtors);
    l.append(a);
    // A single link is head and tail at once, so its next is itself rather than null.
    EXPECT_EQ(a->next, a);
    l.append(new Node(2, &dtors));
    l.append(new Node(3, &dtors));
    EXPECT_EQ(values(l), (std::vector<int>{1, 2, 3}));
    l.destroyAll();
    EXPECT_EQ(dtors, 3);
    EXPECT_TRUE(l.isEmpty());
}

TEST(CircList, IteratorSurvivesRemovalOfCurrentAndRefListRemovesByPayload) {
    CircList l;
    for (int i = 0; i < 4; ++i) l.append(new Node(i));
    CircList::Iter it(l);
    // The current link is unlinked and deleted inside the loop, so next() must not depend on the
    // link it returned last. Links 0 and 2 go, which covers the head and a middle link, while 1
    // and 3 stay.
    while (ListLink* p = it.next()) {
        if (static_cast<Node*>(p)->v % 2 == 0) {
            l.remove(p);
            delete p;
        }
    }
    EXPECT_EQ(values(l), (std::vector<int>{1, 3}));
    l.destroyAll();

    // Only the addresses serve as payloads, so the values are never set. The payloads are locals,
    // so destroyAll below may free the links but not what they refer to.
    int a, b, c;
    RefList refs;
    refs.appendRef(&a);
    refs.appendRef(&b);
    refs.appendRef(&c);
    EXPECT_TRUE(refs.removeByPayload(&b));
    EXPECT_FALSE(refs.removeByPayload(&b));
    EXPECT_TRUE(refs.contains(&a));
    EXPECT_FALSE(refs.contains(&b));
    refs.destroyAll();
}

// ---------------------------------------------------------------------------

struct Rec {
    // The value that the indexed vectors sort and search by, unless a key callback replaces it.
    uint32_t key;
    // Tells records with equal keys apart, or proves that the right record was found.
    uint32_t tag;
};

TEST(VecBase, GrowthThresholds) {
    struct Case {
        uint32_t initial;
        bool oneBlock;
        uint32_t appends;
        // Expected capacity of each block, in table order.
        std::vector<uint32_t> blockCaps;
        // Slots in the table of blocks, which grows separately from the blocks themselves.
        uint16_t tableCap;
    };
    // Chained vectors start with a block of twice the initial capacity and double from there. With
    // the default, four blocks hold 32 + 64 + 128 + 256 = 480 elements, so append 481 needs a
    // fifth block of 512, and the table of 4 slots becomes 8.
    const Case cases[] = {
        {0, false, 1, {32}, 4},                   // default 16: first block holds 32
        {0, false, 32, {32}, 4},
        {0, false, 33, {32, 64}, 4},
        {0, false, 32 + 64 + 128 + 256 + 1, {32, 64, 128, 256, 512}, 8},  // table doubles
        {4, false, 9, {8, 16}, 4},
        {0, true, 16, {16}, 1},                   // one block: the initial capacity first
        {0, true, 17, {32}, 1},                   // then reallocated at double size
        {0, true, 33, {64}, 1},
    };
    for (const Case& c : cases) {
        UVecOf<Rec> v(c.initial, nullptr, c.oneBlock);
        for (uint32_t i = 0; i < c.appends; ++i) v.add(Rec{i, i});
        SCOPED_TRACE(testing::Message() << c.initial << (c.oneBlock ? " one" : " chained") << " x"
                                        << c.appends);
        EXPECT_EQ(v.initialCapacity(), c.initial ? c.initial : 16u);
        // This must stop the test on a mismatch, because the loop below indexes blockCaps by block
        // number.
        ASSERT_EQ(v.blockCount(), c.blockCaps.size());
        for (uint16_t i = 0; i < v.blockCount(); ++i) EXPECT_EQ(v.blockCapacity(i), c.blockCaps[i]);
        EXPECT_EQ(v.blockTableCapacity(), c.tableCap);
        EXPECT_EQ(v.count(), c.appends);
        // at() counts across blocks: in a default chained vector, index 32 is the first element of
        // the second block.
        for (uint32_t i = 0; i < c.appends; ++i) ASSERT_EQ(v.at(i)->tag, i);
    }
}

TEST(VecBase, ElementsKeepTheirAddressWhileOtherBlocksGrow) {
    UVecOf<Rec> v;
    Rec* first = v.add(Rec{7, 7});
    // Together with the first record this makes 501 elements, which spread over five blocks.
    // Chained growth adds blocks and leaves filled ones where they are, so the pointer taken above
    // stays valid.
    for (uint32_t i = 0; i < 500; ++i) v.add(Rec{i, i});
    EXPECT_EQ(first, v.at(0));
    EXPECT_EQ(first->key, 7u);
    // The first three blocks hold 224 elements, so index 321 is slot 97 of the fourth; indexOf has
    // to add up the blocks before it.
    EXPECT_EQ(v.indexOf(v.at(321)), 321);
    Rec outside{};
    EXPECT_EQ(v.indexOf(&outside), -1);
}

TEST(VecBase, InsertByKeyKeepsEqualKeysInArrivalOrder) {
    IndexedVecOf<Rec> v;
    const uint32_t keys[] = {5, 3, 5, 1};
    // The tag records arrival. The order by tag goes 0, then 1 0, then 1 0 2, then 3 1 0 2: the
    // second 5 is placed behind the first.
    for (uint32_t i = 0; i < 4; ++i) v.add(Rec{keys[i], i});
    std::vector<std::pair<uint32_t, uint32_t>> got;
    VecBase::Iter it(v);
    while (void* e = it.next()) got.emplace_back(static_cast<Rec*>(e)->key, static_cast<Rec*>(e)->tag);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}, {3, 1}, {5, 0}, {5, 2}}));
}

TEST(VecBase, FindComparesKeysUnsignedAcrossBlocks) {
    IndexedVecOf<Rec> v(2);  // blocks of 4, 8, 16 ...
    // The first four keys fill the first block and the other six go to the second. The key ranges
    // of the blocks overlap, so the vector as a whole is not sorted and find cannot stop at the
    // first block. Compared as signed numbers, 0x80000000 and 0xFFFFFFFF would sort before 1.
    const uint32_t keys[] = {0x80000000u, 1, 0xFFFFFFFFu, 7, 100, 2, 0x7FFFFFFFu, 50, 9, 3};
    for (uint32_t k : keys) v.add(Rec{k, k ^ 0x55});
    EXPECT_GT(v.blockCount(), 1);
    for (uint32_t k : keys) {
        Rec* r = v.find(k);
        ASSERT_NE(r, nullptr) << std::hex << k;
        EXPECT_EQ(r->tag, k ^ 0x55);
    }
    EXPECT_EQ(v.find(4), nullptr);
    // Within the first block the order is unsigned: 1 < 7 < 0x80000000 < 0xFFFFFFFF.
    EXPECT_EQ(v.at(0)->key, 1u);
    EXPECT_EQ(v.at(3)->key, 0xFFFFFFFFu);
}

TEST(VecBase, RemovingTheLastElementOfABlockFreesIt) {
    IndexedVecOf<Rec> v(2);  // first block 4, second 8
    // Keys 0 to 3 fill the first block; 4 and 5 go into the second.
    for (uint32_t k = 0; k < 6; ++k) v.add(Rec{k, k});
    ASSERT_EQ(v.blockCount(), 2);
    EXPECT_FALSE(v.remove(99));  // absent: nothing changes
    EXPECT_EQ(v.count(), 6u);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_TRUE(v.remove(k));
    EXPECT_EQ(v.blockCount(), 1);  // the emptied first block went from the table
    EXPECT_EQ(v.count(), 2u);
    // Block indices shift when a block goes: index 0 is now the former second block, with its
    // capacity of 8.
    EXPECT_EQ(v.blockCapacity(0), 8u);
    EXPECT_EQ(v.find(5)->tag, 5u);
    v.add(Rec{9, 9});  // the remaining block still takes elements
    EXPECT_EQ(v.count(), 3u);
    v.remove(4);
    v.remove(5);
    v.remove(9);
    // Even the last block is freed once empty, so the next add has to start from an empty table.
    EXPECT_EQ(v.blockCount(), 0);
    v.add(Rec{1, 1});
    EXPECT_EQ(v.count(), 1u);
}

namespace {
int g_destroyed = 0;
void countDestroy(void*) { ++g_destroyed; }
// Sorts and searches by tag instead of key; the second argument is not used.
uint32_t tagKey(const void* e, uint32_t) { return static_cast<const Rec*>(e)->tag; }
}  // namespace

TEST(VecBase, DestroyCallbackKeyCallbackAndBulkMode) {
    // The counter is shared by the whole file, so it starts from zero here.
    g_destroyed = 0;
    {
        UVecOf<Rec> v(0, nullptr, false, countDestroy);
        for (uint32_t i = 0; i < 40; ++i) v.add(Rec{i, i});
        // The 40 elements lie in two blocks, 32 and 8, and the callback must run once for each
        // element in both.
        v.clear();
        EXPECT_EQ(g_destroyed, 40);
        EXPECT_EQ(v.count(), 0u);
        EXPECT_EQ(v.currentBlockCapacity(), 16u);  // reinitialised
    }
    IndexedVecOf<Rec> k(0, tagKey);
    EXPECT_TRUE(k.hasKeyCallbacks());
    k.add(Rec{0, 30});
    k.add(Rec{1, 10});
    // By tag, 10 comes before 30 although its record has the larger key; find(30) likewise matches
    // a tag.
    EXPECT_EQ(k.at(0)->tag, 10u);
    EXPECT_EQ(k.find(30)->key, 0u);

    IndexedVecOf<Rec> b;
    b.beginBulk();
    // The tag is the count before the add, so the two records with key 4 carry tags 1 and 3.
    for (uint32_t t : {9u, 4u, 7u, 4u, 1u}) b.add(Rec{t, uint32_t(b.count())});
    EXPECT_EQ(b.at(0)->key, 9u);  // unsorted while the bulk lasts
    b.endBulk();
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < b.count(); ++i) keys.push_back(b.at(i)->key);
    EXPECT_EQ(keys, (std::vector<uint32_t>{1, 4, 4, 7, 9}));
    EXPECT_EQ(b.at(1)->tag, 1u);  // stable: the first 4 first
}

// ---------------------------------------------------------------------------

namespace {
std::vector<std::string> g_lines;
// Formats at once, since the argument list is valid only during the call; text beyond 255
// characters is cut off.
void captureLog(uint32_t, const char* fmt, va_list ap) {
    char buf[256];
    vsnprintf(buf, sizeof buf, fmt, ap);
    g_lines.push_back(buf);
}
}  // namespace

TEST(PtrLookupTable, GrowsPastThreeQuartersUse) {
    CommonHooks hooks;
    hooks.log = captureLog;
    setCommonHooks(hooks);
    struct Case {
        uint32_t usedBefore;
        uint32_t bucketsAfter;
    };
    // The test for growth uses the buckets in use before the add: 4 x 1187 = 4748 stays below 3 x
    // 1583 = 4749, while 4 x 1188 = 4752 exceeds it and doubles the table.
    const Case cases[] = {{1187, 1583}, {1188, 3166}};  // 4 x 1188 > 3 x 1583
    for (const Case& c : cases) {
        g_lines.clear();
        PtrLookupTable<int, uint32_t> t(1583);
        static int values[1200];
        for (uint32_t k = 0; k < c.usedBefore; ++k) t.add(k, &values[k]);
        // Consecutive keys must each take a bucket of their own, or the threshold would not be met
        // exactly.
        EXPECT_EQ(t.usedBuckets(), c.usedBefore);
        t.add(5000, &values[0]);
        EXPECT_EQ(t.bucketCount(), c.bucketsAfter);
        // Every older entry must still be found after the buckets were redistributed.
        for (uint32_t k = 0; k < c.usedBefore; ++k) ASSERT_EQ(t.find(k), &values[k]);
        EXPECT_EQ(t.find(5000), &values[0]);
        EXPECT_EQ(t.find(4999), nullptr);
        if (c.bucketsAfter != 1583) EXPECT_EQ(g_lines, std::vector<std::string>{"PtrLookup grow 1583->3166\n"});
        else EXPECT_TRUE(g_lines.empty());
    }
    // Puts the default hooks back, so that later tests do not log into g_lines.
    setCommonHooks(CommonHooks{});
}

TEST(PtrLookupTable, NewerEntryOfTheSameKeyIsFoundFirst) {
    PtrLookupTable<const char, const char*> t(8);
    const char* name = "java.lang.String";
    static const char v1 = 1, v2 = 2;
    t.add(name, &v1);
    // A second add does not replace the first: both entries are counted, and the newer hides the
    // older.
    t.add(name, &v2);
    EXPECT_EQ(t.find(name), &v2);
    EXPECT_EQ(t.entryCount(), 2u);
}
