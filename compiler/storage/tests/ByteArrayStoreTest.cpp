// ByteArrayStore and NullStore.
#include "compiler/storage/memory/ByteArrayStore.h"

#include "StorageTestSupport.h"
#include "compiler/storage/memory/NullStore.h"
#include "compiler/util/Errors.h"

#include <functional>

namespace compiler {
namespace {

using testing::bytes;
using testing::text;

// Runs the call and gives back the text of the IOError it threw, or "no error" when it returned
// normally, so one comparison checks both that a call failed and its exact message. An exception
// of another type is not caught here and fails the test.
std::string error(const std::function<void()>& call) {
    try {
        call();
    } catch (const IOError& e) {
        return e.what();
    }
    return "no error";
}

TEST(ByteArrayStoreTest, ARootAndAClassFileInAPackage) {
    ByteArrayStore root(nullptr, "r");
    EXPECT_EQ(root.getPath(), "r");
    EXPECT_EQ(root.getParent(), "");
    EXPECT_EQ(root.getCanonicalPath(), "ByteArrayStore[r]");
    EXPECT_EQ(root.toString(), "ByteArrayStore[r]");
    // Before its first child the root neither exists nor is a directory; the same question after
    // createDir("a") below answers true.
    EXPECT_FALSE(root.exists());
    EXPECT_FALSE(root.isDirectory());
    EXPECT_EQ(error([&] { root.read(); }), "not readable: r");
    EXPECT_EQ(error([&] { root.list(); }), "not a directory: r");

    Storage* a = root.createDir("a");
    Storage* cls = a->create("B.class");
    EXPECT_EQ(cls->getPath(), "r/a/B.class");
    EXPECT_EQ(cls->getParent(), "r/a");
    EXPECT_EQ(root.list(), std::vector<std::string>{"a"});
    EXPECT_EQ(a->list(), std::vector<std::string>{"B.class"});
    EXPECT_TRUE(root.isDirectory());
    EXPECT_EQ(error([&] { a->write(bytes("x")); }), "not writable: r/a");
}

TEST(ByteArrayStoreTest, WritesReplaceAndCountAsTheDate) {
    ByteArrayStore root(nullptr, "<output>");
    Storage* f = root.create("F");
    f->write(bytes("0123456789"));
    EXPECT_EQ(f->modDate(), 1);
    ByteArray small(4);
    // The buffer holds 4 bytes and the file 10: the answer is the whole size, while only the first
    // 4 bytes are copied.
    EXPECT_EQ(f->read(small), 10);
    EXPECT_EQ(text(small), "0123");
    EXPECT_EQ(text(f->read()), "0123456789");
    // Offset 1 and length 1 pick "y" out of "xyz"; it replaces all ten earlier bytes, and the date
    // goes from 1 to 2.
    f->write(bytes("xyz"), 1, 1);
    EXPECT_EQ(f->modDate(), 2);
    EXPECT_EQ(text(f->read()), "y");
    // A file is never a directory.
    EXPECT_EQ(error([&] { f->create("x"); }), "not a directory: x");
    EXPECT_EQ(error([&] { f->createDir("x"); }), "not a directory: x");
    EXPECT_EQ(error([&] { root.createDir("F"); }), "not a directory: F");
    EXPECT_EQ(error([&] { f->list(); }), "not a directory: F");
    // The refused calls above left the content alone.
    EXPECT_EQ(text(f->read()), "y");
}

TEST(ByteArrayStoreTest, LookupCreateAndEquality) {
    ByteArrayStore root(nullptr, "r");
    Storage* p = root.createDir("p");
    Storage* q = root.createDir("q");
    Storage* x1 = p->create("X");
    Storage* x2 = q->create("X");
    x1->write(bytes("1"));
    x2->write(bytes("2"));
    // Same name, same number of writes: equal, whatever the parents.
    EXPECT_TRUE(x1->equals(x2));
    EXPECT_EQ(x1->hashCode(), x2->hashCode());
    // The second write raises the count of x2 to 2 while x1 stays at 1, which ends the equality;
    // their contents differed before too.
    x2->write(bytes("3"));
    EXPECT_FALSE(x1->equals(x2));

    EXPECT_EQ(p->open("missing"), nullptr);
    // Creating a name that is already there hands back the same object, still holding its bytes
    // until the next write.
    EXPECT_EQ(p->create("X"), x1);
    EXPECT_EQ(text(x1->read()), "1");
    EXPECT_EQ(root.openDir("p"), p);
    // A package written again keeps the classes already in it.
    EXPECT_EQ(root.createDir("p"), p);
    EXPECT_EQ(p->list(), std::vector<std::string>{"X"});
    auto store = static_cast<ByteArrayStore*>(p);
    EXPECT_EQ(store->lookup("X"), x1);
    // Unlike the repeated createDir() above, mkdir() on a filled directory empties it.
    store->mkdir();
    EXPECT_EQ(p->list(), std::vector<std::string>{});
}

TEST(NullStoreTest, AnswersNothingAndItselfAsEveryChild) {
    NullStore null;
    EXPECT_EQ(null.open("any"), &null);
    EXPECT_EQ(null.openDir("x"), &null);
    EXPECT_EQ(null.create("x"), &null);
    EXPECT_EQ(null.createDir("x"), &null);
    EXPECT_TRUE(null.read().empty());
    // Filled with 'b' so that a read that touched the buffer would show.
    ByteArray buffer(3, 'b');
    EXPECT_EQ(null.read(buffer), 0);
    EXPECT_EQ(buffer, ByteArray(3, 'b'));
    EXPECT_FALSE(null.list().has_value());
    EXPECT_EQ(null.modDate(), 0);
    null.write(bytes("gone"));
    EXPECT_TRUE(null.read().empty());
    EXPECT_TRUE(null.isDirectory());
    EXPECT_TRUE(null.exists());
    EXPECT_EQ(null.hashCode(), 0);
    // Equality is identity here: a second NullStore is not equal to the first.
    NullStore other;
    EXPECT_FALSE(null.equals(&other));
    EXPECT_TRUE(null.equals(&null));
}

}  // namespace
}  // namespace compiler
