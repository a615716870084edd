/*
 * Checks the stream format in which class, thread, frame and value records travel from a
 * JsStreamWriter to a JsStreamReader. The writer lays its bytes out in views; a test compares
 * these with bytes built by hand, or publishes them as a stream object and a view table to which
 * the reader attaches. Records are read back in the order in which they were written, and a reader
 * has to be emptied before it can be attached to the next stream. Other tests hand malformed bytes
 * or tables straight to the reader and expect a refusal with an error text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AgentSegment.h"
#include "MemoryViews.h"
#include "stream/JsRecords.h"

using namespace jvmdbk;
using jvmdbk::test::MemoryViews;

namespace {

// Joins the used part of each view, so the result does not depend on where the writer goes on to a
// new view.
std::vector<uint8_t> bytesOf(const JsStreamWriter& w) {
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < w.viewCount(); ++i) out.insert(out.end(), w.viewData(i), w.viewData(i) + w.viewUsed(i));
    return out;
}

// Lowest byte first, whatever the byte order of the host: 7 becomes 07 00 00 00.
void le32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void le64(std::vector<uint8_t>& v, uint64_t x) {
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
// The length counts the closing NUL, which is stored too: "main" becomes the word 5 and then five
// bytes.
void str(std::vector<uint8_t>& v, const char* s) {
    le32(v, static_cast<uint32_t>(std::strlen(s) + 1));
    v.insert(v.end(), s, s + std::strlen(s) + 1);
}

// A class with one method (two lines, one local) and one field.
JSClassData sampleClass() {
    JSClassData c;
    c.classRef = 7;
    c.superRef = 3;
    c.sig = "LMain;";
    c.source = "Main.java";
    JSMethodData m;
    m.name = "main";
    m.sig = "([Ljava/lang/String;)V";
    m.id = 0x11;
    m.access = 9;
    m.nLines = 2;
    m.lines = {{0, 5}, {8, 6}};
    m.nLocals = 1;
    JSVarData local;
    local.name = "args";
    local.sig = "[Ljava/lang/String;";
    local.flags = JSVarData::Local;
    // Adds Array for the leading '[' of the signature and keeps Local. It needs sig, and has to
    // come after the assignment to flags, which would wipe Array out again.
    local.setFlagsFromSignature();
    local.start = 0;
    local.length = 20;
    local.slot = 0;
    m.locals = {local};
    c.methods = {m};
    // start, length and slot stay at their defaults, which the stream shows as words of all ones.
    JSVarData field;
    field.name = "count";
    field.sig = "I";
    field.access = 8;
    field.field = 0x21;
    c.nFields = 1;
    c.fields = {field};
    return c;
}

// Built without the writer, so that a change of the layout shows up even if writer and reader
// change together.
std::vector<uint8_t> sampleGolden() {
    std::vector<uint8_t> g = {0, 0};
    le32(g, 7);
    le32(g, 3);
    str(g, "LMain;");
    str(g, "Main.java");
    le32(g, 1);
    str(g, "main");
    str(g, "([Ljava/lang/String;)V");
    le32(g, 0x11);
    le32(g, 9);
    le32(g, 2);
    // Each line entry is a 64-bit location followed by a 32-bit line number, 12 bytes in all.
    le64(g, 0);
    le32(g, 5);
    le64(g, 8);
    le32(g, 6);
    le32(g, 1);
    le32(g, 1 | 4);  // array, local
    str(g, "args");
    str(g, "[Ljava/lang/String;");
    // Behind the two texts a variable has start (64 bits), length, slot, access, field and two
    // more words. Locals and fields share this layout, so the local writes zeros for access and
    // field.
    le64(g, 0);
    le32(g, 20);
    le32(g, 0);
    le32(g, 0);
    le32(g, 0);
    le32(g, 0);
    le32(g, 0);
    le32(g, 1);
    le32(g, 0);  // a plain int field
    str(g, "count");
    str(g, "I");
    le64(g, ~0ull);
    le32(g, ~0u);
    le32(g, ~0u);
    le32(g, 8);
    le32(g, 0x21);
    le32(g, 0);
    le32(g, 0);
    return g;
}

}  // namespace

TEST(JsStream, ClassRecordGoldenBytesBothWays) {
    MemoryViews views;
    JsStreamWriter w(views);
    sampleClass().write(w);
    EXPECT_EQ(bytesOf(w), sampleGolden());

    JsStreamReader r;
    // The reader gets the golden bytes and not the writer's, so that one mistake made in both
    // halves cannot cancel itself out.
    r.attachBytes(sampleGolden());
    JSClassData c;
    ASSERT_TRUE(c.read(r)) << r.error();
    EXPECT_TRUE(r.isEmpty());
    EXPECT_EQ(c.classRef, 7u);
    EXPECT_STREQ(c.sig, "LMain;");
    ASSERT_EQ(c.methods.size(), 1u);
    EXPECT_TRUE(c.methods[0].ownsStrings);
    EXPECT_EQ(c.methods[0].lines[1].location, 8u);
    EXPECT_EQ(c.methods[0].lines[1].line, 6u);
    ASSERT_EQ(c.methods[0].locals.size(), 1u);
    // Stream bits 0/2 come back as the in-memory array and local values.
    EXPECT_EQ(c.methods[0].locals[0].flags, JSVarData::Array | JSVarData::Local | JSVarData::OwnsStrings);
    EXPECT_EQ(c.methods[0].locals[0].key(), 0u);
    ASSERT_EQ(c.fields.size(), 1u);
    EXPECT_EQ(c.fields[0].start, ~0ull);
    EXPECT_EQ(c.fields[0].slot, ~0u);
    // A field is keyed by its field id, here 0x21, since its slot is only the all-ones default.
    EXPECT_EQ(c.fields[0].key(), 0x21u);
}

TEST(JsStream, OtherRecordsAndNotLoadedCounts) {
    MemoryViews views;
    JsStreamWriter w(views);
    JSClassData atInit;  // fields and locals not collected yet
    atInit.sig = "Ljava/lang/Thread;";
    atInit.source = nullptr;
    JSMethodData m;
    m.name = "run";
    m.sig = "()V";
    // Zero is a real count and comes back as 0, while nLocals and nFields, never set here, come
    // back as kNotLoaded. Readers must keep the two apart.
    m.nLines = 0;  // not a user class
    atInit.methods = {m};
    atInit.write(w);
    JSThreadData t{5, "main", "main", 0, 1234};
    t.write(w);
    JSFrameData{1, 7, 0x11, 12}.write(w);
    // All 32 low bits set: the value must come back without being sign-extended to 64 bits.
    JSValueData{0xFFFFFFFFull, 0}.write(w);
    w.putString("");

    JsStreamReader r;
    std::string err;
    ASSERT_TRUE(test::transfer(w, views, r, err)) << err;
    JSClassData c;
    ASSERT_TRUE(c.read(r)) << r.error();
    EXPECT_EQ(c.nFields, kNotLoaded);
    EXPECT_EQ(c.methods[0].nLocals, kNotLoaded);
    EXPECT_EQ(c.methods[0].nLines, 0u);
    EXPECT_STREQ(c.source, "") << "a missing text is the empty text";
    JSThreadData t2;
    ASSERT_TRUE(t2.read(r));
    EXPECT_EQ(t2.osTid, 1234u);
    EXPECT_STREQ(t2.group, "main");
    JSFrameData f;
    ASSERT_TRUE(f.read(r));
    EXPECT_EQ(f.location, 12u);
    JSValueData v;
    ASSERT_TRUE(v.read(r));
    EXPECT_EQ(v.value, 0xFFFFFFFFull);
    EXPECT_STREQ(r.getString(), "");
    EXPECT_TRUE(r.isEmpty());
    EXPECT_FALSE(r.failed());
}

TEST(JsStream, A70001ByteStringGetsAViewOfItsOwn) {
    MemoryViews views;
    JsStreamWriter w(views);
    // Fill the first view up to four bytes before its end.
    std::string filler(65536 - 4 - 4 - 1, 'f');
    w.putString(filler.c_str());
    // 65527 characters, their NUL and the 4-byte length make 65532, which leaves room for exactly
    // one more length word.
    ASSERT_EQ(w.viewUsed(0), 65536u - 4);
    std::string big(70000, 'b');
    w.putString(big.c_str());
    // 70001 bytes with the NUL exceed a 65536-byte view, so the text gets a view made to its size
    // instead of being split.
    ASSERT_EQ(w.viewCount(), 2u);
    EXPECT_EQ(w.viewUsed(0), 65536u) << "the length word stays in the first view";
    EXPECT_EQ(w.viewSize(1), 70001u);
    EXPECT_EQ(w.viewUsed(1), 70001u);

    JsStreamReader r;
    std::string err;
    ASSERT_TRUE(test::transfer(w, views, r, err)) << err;
    EXPECT_EQ(r.getString(), filler);
    EXPECT_EQ(r.getString(), big);
    EXPECT_TRUE(r.isEmpty());
}

TEST(JsStream, EmptyBatchAndUnreadDataBeforeAttach) {
    MemoryViews views;
    JsStreamWriter w(views);
    JsStreamReader r;
    std::string err;
    ASSERT_TRUE(test::transfer(w, views, r, err)) << err;
    EXPECT_EQ(r.viewCount(), 0u);
    EXPECT_TRUE(r.isEmpty());
    w.putU32(1);
    w.putU32(2);
    ASSERT_TRUE(test::transfer(w, views, r, err)) << err;
    EXPECT_EQ(r.getU32(), 1u);
    // Attaching now would lose the unread 2, so the reader refuses until its current stream is
    // used up.
    EXPECT_FALSE(test::transfer(w, views, r, err)) << "one word is still unread";
    EXPECT_NE(err.find("not read completely"), std::string::npos) << err;
}

// Streams that a broken or hostile writer could announce: every one is
// refused with an error, none reads outside the data.
TEST(JsStream, UntrustedStreamsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The name of a case selects how it is read: one containing "string" goes through getString(),
    // any other through the class record. A new case has to be named accordingly.
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b;
        le32(b, 0xFFFFFF00u);  // string length far beyond the data
        cases.push_back({"huge string", b});
    }
    {
        std::vector<uint8_t> b;
        // The length fits the data, but the last of the three counted bytes is 'c' where the NUL
        // has to be.
        le32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c'});  // not NUL-terminated
        cases.push_back({"unterminated string", b});
    }
    {
        std::vector<uint8_t> b = {0, 0};
        le32(b, 1);
        le32(b, 0);
        str(b, "LX;");
        str(b, "");
        // The header and both texts are valid, so the read gets as far as the count, behind which
        // no byte is left.
        le32(b, 0x10000000u);  // methods that cannot fit
        cases.push_back({"method count", b});
    }
    {
        // After the two leading bytes only half of the four-byte classRef is there.
        std::vector<uint8_t> b = {0, 0, 1, 2};  // a class record cut short
        cases.push_back({"truncated", b});
    }
    for (auto& c : cases) {
        JsStreamReader r;
        r.attachBytes(c.bytes);
        JSClassData cls;
        if (std::string(c.what).find("string") != std::string::npos) {
            // A failed read gives the same empty text as a valid empty string, so only failed()
            // tells them apart.
            EXPECT_STREQ(r.getString(), "") << c.what;
        } else {
            EXPECT_FALSE(cls.read(r)) << c.what;
        }
        EXPECT_TRUE(r.failed()) << c.what;
        EXPECT_FALSE(r.error().empty()) << c.what;
    }
}

TEST(JsStream, ItemStraddlingViewsOrBadTablesAreRefused) {
    MemoryViews views;
    views.create(1, 65536);
    views.create(2, 65536);
    std::vector<uint8_t> object(so::Size), table(2 * 20);
    putU32(object.data(), so::ViewCount, 2);
    // Fills the 20-byte table entry i; calling it again replaces the values of that entry.
    auto entry = [&](int i, uint32_t id, uint32_t size, uint32_t used) {
        putU32(table.data() + 20 * i, so::VeId, id);
        putU32(table.data() + 20 * i, so::VeSize, size);
        putU32(table.data() + 20 * i, so::VeWrite, used);
    };
    // View 1 ends two bytes into a u32 that goes on in view 2.
    entry(0, 1, 65536, 2);
    entry(1, 2, 65536, 2);
    JsStreamReader r;
    std::string err;
    // Attaching succeeds because each entry is valid by itself. The four bytes would be enough for
    // the word, but an item has to lie within one view, so the failure comes at the read.
    ASSERT_TRUE(r.attach(object.data(), table.data(), 2, views, err)) << err;
    r.getU32();
    EXPECT_TRUE(r.failed());
    EXPECT_NE(r.error().find("straddles"), std::string::npos) << r.error();

    // Bounded before anything is read: counts, sizes and written offsets.
    JsStreamReader r2;
    // One view more than the table capacity of 2 that is passed to attach().
    putU32(object.data(), so::ViewCount, 3);
    EXPECT_FALSE(r2.attach(object.data(), table.data(), 2, views, err));
    // The count is valid again, so that each case below fails for its own entry: first 65537 bytes
    // written in a view of 65536.
    putU32(object.data(), so::ViewCount, 2);
    entry(1, 2, 65536, 65537);
    EXPECT_FALSE(r2.attach(object.data(), table.data(), 2, views, err));
    entry(1, 2, kMaxViewSize + 1, 4);
    EXPECT_FALSE(r2.attach(object.data(), table.data(), 2, views, err));
    entry(1, 9, 65536, 4);  // no such view
    EXPECT_FALSE(r2.attach(object.data(), table.data(), 2, views, err));
}

TEST(JsStream, ViewsInSharedMemoryReachTheReader) {
    std::string err;
    auto seg = AgentSegment::Create(true, err);
    ASSERT_TRUE(seg) << err;
    SharedViewStore store(seg->name());
    JsStreamWriter w(store);
    std::string big(70000, 'q');
    w.putU32(42);
    w.putString(big.c_str());
    ASSERT_FALSE(w.failed()) << store.lastError();
    // Object and table go into the segment itself, and the object's offset there serves as the
    // token that attachStream() expects.
    ASSERT_TRUE(w.publish(seg->data() + seg::StreamObject, seg->data() + seg::ViewTable, kMaxViews,
                          seg::StreamObject));
    JsStreamReader r;
    // The refusal leaves the reader usable: the same one attaches with the right token next.
    EXPECT_FALSE(seg->attachStream(0x1234, r, err)) << "an unknown token is refused";
    ASSERT_TRUE(seg->attachStream(seg::StreamObject, r, err)) << err;
    EXPECT_EQ(r.getU32(), 42u);
    EXPECT_EQ(r.getString(), big);
    EXPECT_TRUE(r.isEmpty());
    w.reset();
}
