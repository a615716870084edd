/*
 * Checks the compiler's table of names, where equal text has to yield the same Name object, so
 * that callers may compare pointers. Most tests build a name by one route and compare it with the
 * pointer from another, or read the store's counters before and after an entry. The table, the
 * byte store and the register of forwarded objects are state shared by the whole process, so the
 * tests depend on resetCompilerState() to begin empty. The last part covers that register on its
 * own, including objects destroyed while still registered.
 */
#include "compiler/symtab/Name.h"

#include <gtest/gtest.h>

#include <random>

#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Convert.h"

namespace compiler {
namespace {

class NameTest : public ::testing::Test {
protected:
    void SetUp() override { resetCompilerState(); }
    void TearDown() override { resetCompilerState(); }
    // The length is counted up to the first zero character, so text with an embedded zero cannot
    // be built this way.
    static ByteArray bytes(const char* s) { return ByteArray(s, s + std::char_traits<char>::length(s)); }
};

TEST_F(NameTest, OneObjectPerTextWhicheverWayItIsMade) {
    Name* s = Name::fromString(u"Vector");
    EXPECT_EQ(Name::fromString("Vector"), s);
    EXPECT_EQ(Name::fromUTF(bytes("Vector")), s);
    // The source form is 11 bytes long: four for Vect, six for the escape that decodes to o, and
    // one for r.
    EXPECT_EQ(Name::fromSource(bytes("Vect\\u006fr"), 0, 11), s);
    ByteArray framed = bytes("xVectory");
    // Offset 1 and length 6 cut off the x and the y around the text.
    EXPECT_EQ(Name::fromUTF(framed, 1, 6), s);
    EXPECT_EQ(Name::fromString(u"\u00e9"), Name::fromSource(ByteArray{static_cast<int8_t>(0xE9)}, 0, 1));
    EXPECT_NE(Name::fromString("vector"), s);
    // A name's hash code is its position in the store, not a hash of its text.
    EXPECT_EQ(s->hashCode(), s->index);
    EXPECT_EQ(Name::concat({Name::fromString("Vec"), Name::fromString("tor")}), s);

    // Still one object per text once the table has grown past its first buckets.
    std::vector<Name*> many;
    for (int i = 0; i < 3 * Name::HASH_SIZE; i++) many.push_back(Name::fromString("n" + std::to_string(i)));
    EXPECT_EQ(Name::fromString("Vector"), s);
    for (int i = 0; i < 3 * Name::HASH_SIZE; i++) ASSERT_EQ(Name::fromString("n" + std::to_string(i)), many[i]);
}

TEST_F(NameTest, FingerprintIsTheTablesHash) {
    // Stored in dependency files: these values must never change.
    struct Case { ByteArray text; int32_t hash; };
    // Each step multiplies the hash so far by 1664525 and adds the next byte as a signed value.
    // For "ab" that is 97 * 1664525 + 98 = 161459023. The byte 0xC3 counts as -61, so 0xC3 0xA9
    // gives -61 * 1664525 - 87 = -101536112.
    Case cases[] = {
        {bytes(""), 0},
        {bytes("a"), 97},
        {bytes("ab"), 161459023},
        {bytes("java.lang.Object"), 1167510007},
        {bytes("<init>"), -1024541762},
        {ByteArray{static_cast<int8_t>(0xC3)}, -61},
        {ByteArray{static_cast<int8_t>(0xC3), static_cast<int8_t>(0xA9)}, -101536112},
    };
    for (const Case& c : cases) {
        Name* name = Name::fromUTF(c.text);
        EXPECT_EQ(name->fingerprint(), c.hash);
        // The bucket is the low 14 bits of the same hash, so changing the table's hash would
        // change the stored fingerprints too.
        EXPECT_EQ(Name::hashValue(c.text.data(), 0, static_cast<int32_t>(c.text.size())) & Name::HASH_MASK,
                  c.hash & 0x3FFF);
    }
    EXPECT_EQ(-61 & Name::HASH_MASK, 0x3FC3);
    // Every length and byte, high ones too, against the byte-by-byte rule.
    std::mt19937 random(7);
    for (int32_t length = 0; length < 70; length++) {
        // Three extra bytes in front make the hashed range start at offset 3, which shows that the
        // offset is honoured and the bytes before it are left out.
        ByteArray text(static_cast<size_t>(length) + 3);
        for (auto& b : text) b = static_cast<int8_t>(random());
        uint32_t h = 0;
        // The inner cast keeps the sign of the byte, and the sum is unsigned because signed
        // overflow would be undefined.
        for (int32_t i = 0; i < length; i++) h = h * 1664525u + static_cast<uint32_t>(static_cast<int32_t>(text[i + 3]));
        EXPECT_EQ(Name::hashValue(text.data(), 3, length), static_cast<int32_t>(h)) << length;
    }
}

TEST_F(NameTest, EmptyNameTakesOneByte) {
    int32_t before = Name::storeUsed();
    Name* e = Name::fromString("");
    // The one byte gives the empty name a position of its own. Without it the next name would
    // start at the same index, and the index doubles as hash code.
    EXPECT_EQ(Name::storeUsed(), before + 1);
    EXPECT_EQ(Name::fromUTF(ByteArray{}), e);
    EXPECT_EQ(Name::storeUsed(), before + 1);
    EXPECT_EQ(e->len, 0);
    EXPECT_NE(Name::fromString("x")->index, e->index);
}

TEST_F(NameTest, StoreDoublesOnlyWhenANameDoesNotFit) {
    int32_t size = Name::storeSize();
    // The filler is exactly as long as the free space, so the store ends up full without growing;
    // the single byte entered next forces the doubling.
    ByteArray fill(static_cast<size_t>(size - Name::storeUsed()), 'q');
    Name* big = Name::fromUTF(fill);
    EXPECT_EQ(Name::storeUsed(), size);
    EXPECT_EQ(Name::storeSize(), size);
    Name* one = Name::fromString("!");
    EXPECT_EQ(Name::storeSize(), size * 2);
    EXPECT_EQ(big->len, static_cast<int32_t>(fill.size()));
    // Growth may move the bytes, so a name made earlier must still read back its own text.
    EXPECT_EQ(big->toUTF(), fill);
    EXPECT_EQ(one->toString(), "!");
}

TEST_F(NameTest, BytesAndParts) {
    Name* n = Name::fromString("java.lang.Object");
    // An end before the start gives the empty name instead of failing. The end is exclusive, so 5
    // to 9 is "lang".
    EXPECT_EQ(n->subName(3, 1), Name::fromString(""));
    EXPECT_EQ(n->subName(5, 9), Name::fromString("lang"));
    // The two searches report a miss differently: pos answers the length, lastPos answers -1.
    EXPECT_EQ(n->pos('#'), n->len);
    EXPECT_EQ(n->lastPos('#'), -1);
    EXPECT_EQ(n->pos('.'), 4);
    EXPECT_EQ(n->lastPos('.'), 9);
    EXPECT_EQ(n->sub(0), 'j');
    EXPECT_TRUE(n->startsWith(Name::fromString("java.")));
    EXPECT_TRUE(n->endsWith(Name::fromString("Object")));
    EXPECT_FALSE(n->endsWith(Name::fromString("java.lang.Object.")));
    EXPECT_EQ(Name::fromString("java.lang")->append(Name::fromString(".Object")), n);
    Object other;
    EXPECT_FALSE(n->equals(&other));
    EXPECT_TRUE(n->equals(n));
    ByteArray dst(20, 0);
    // The 16 bytes land in positions 2 to 17 of the destination.
    n->copyUTF(dst, 2);
    EXPECT_EQ(dst[2], 'j');
    EXPECT_EQ(dst[17], 't');
}

TEST_F(NameTest, SlashedFormsAndClassSignatures) {
    Name* n = Name::fromString("p.Outer$Inner");
    EXPECT_EQ(n->slashed(), Name::fromString("p/Outer$Inner"));
    EXPECT_EQ(n->classSig(), Name::fromString("Lp/Outer$Inner;"));
    // Asked again, and after many other names have moved the store.
    for (int i = 0; i < 5000; i++) Name::fromString("filler" + std::to_string(i));
    EXPECT_EQ(n->classSig(), Name::fromString("Lp/Outer$Inner;"));
    Name* plain = Name::fromString("Object");
    // A name without dots has nothing to replace, so the same object comes back.
    EXPECT_EQ(plain->slashed(), plain);
    EXPECT_EQ(Name::fromString("")->classSig(), Name::fromString("L;"));
    // A reset table makes them again from its own names.
    resetCompilerState();
    EXPECT_EQ(Name::fromString("a.B")->classSig(), Name::fromString("La/B;"));
}

TEST_F(NameTest, TextForms) {
    Name* n = Name::fromString(u"a\u00e9\n");
    EXPECT_EQ(n->toJavaString(), u"a\u00e9\n");
    EXPECT_EQ(n->toString(), "a\xc3\xa9\n");
    EXPECT_EQ(n->toSource(), bytes("a\\u00E9\\n"));
    // The length counts stored bytes, not characters: one for a, two for the accented letter and
    // one for the newline.
    EXPECT_EQ(n->len, 4);
    // The character 0 is stored in two bytes.
    EXPECT_EQ(Name::fromString(std::u16string(1, u'\0'))->len, 2);
}

TEST_F(NameTest, HasFileName) {
    Name* foo = Name::fromString("Foo");
    // The match ignores case, directories and which extension is used, but an extension must be
    // present: "Foo" alone fails. A dot inside a directory name does not end the file name.
    struct Case { const char* file; bool match; };
    for (Case c : {Case{"Foo.java", true}, {"src/foo.JAVA", true}, {"dir/FOO.x", true}, {"XFoo.java", false},
                   {"Foo", false}, {"a.b/Foo.java", true}, {"Fo.java", false}, {"Fob.java", false}}) {
        EXPECT_EQ(foo->hasFileName(c.file), c.match) << c.file;
    }
}

TEST_F(NameTest, CleanupTerminatesEveryForwardedObjectAndFreesPages) {
    std::vector<Name*> names;
    for (int i = 0; i < 16384 + 10; i++) {
        Name* name = Name::fromString(std::to_string(i));
        // Forwarding to i + 1 keeps the value from being 0, which is what cleanup leaves behind
        // and the last loop looks for.
        name->forwardTo(i + 1);
        names.push_back(name);
    }
    EXPECT_EQ(Forwardable::registered(), 16394);
    EXPECT_EQ(Forwardable::pagesAllocated(), 2);
    Forwardable::cleanup();
    EXPECT_EQ(Forwardable::registered(), 0);
    // One page stays allocated after cleanup although nothing is registered any more.
    EXPECT_EQ(Forwardable::pagesAllocated(), 1);
    for (Name* name : names) EXPECT_EQ(name->forward, 0);
}

TEST_F(NameTest, WellKnownNamesSurviveAReset) {
    StaticName dot(".");
    Name* before = dot();
    EXPECT_EQ(before, Name::fromString("."));
    resetCompilerState();
    // The holder has to look its text up again after a reset, since the name it found before
    // belonged to the old table. The count of 1 below shows that only this name was entered.
    Name* after = dot();
    EXPECT_EQ(after, Name::fromString("."));
    EXPECT_EQ(after->toString(), ".");
    EXPECT_EQ(Name::count(), 1);
}

}  // namespace
}  // namespace compiler

namespace compiler {
namespace {

// Counts how often cleanup reaches an object. The base terminate() must still run, as it is what
// sets forward back to 0.
struct Counting : Forwardable {
    int* terminated;
    explicit Counting(int* t) : terminated(t) {}
    void terminate() override {
        Forwardable::terminate();
        ++*terminated;
    }
};

TEST(Forwardable, ObjectsDestroyedBeforeCleanupLeaveTheRegister) {
    resetCompilerState();
    int terminated = 0;
    Counting kept(&terminated);
    kept.forwardTo(1);
    {
        Counting gone(&terminated);
        gone.forwardTo(2);
        gone.forwardTo(3);  // registered once per call
        kept.forwardTo(4);
    }
    // Destroying an object does not lower the count: one call before the block and three inside it
    // make 4.
    EXPECT_EQ(Forwardable::registered(), 4);
    Forwardable::cleanup();
    EXPECT_EQ(terminated, 2);  // kept, twice; the destroyed one not at all
    EXPECT_EQ(kept.forward, 0);
}

}  // namespace
}  // namespace compiler
