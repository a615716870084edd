// The message layout on the wire: golden bytes of telling messages, the
// transaction code numbers, entries of every kind and the checks that a
// received message must pass before any field is used.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "RPacket.h"
#include "RPacketReader.h"

using namespace dbk::remote;

namespace {

// Spells out each word with its lowest byte first, whatever the machine's own order: 0x401000
// becomes 00 10 40 00.
std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
    std::vector<uint8_t> out;
    for (uint32_t w : ws)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<uint8_t> bytes(const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); }

// Sends the bytes through the same checks as a received message, so tests that use it also show
// that the built message is acceptable.
RPacket roundTrip(RPacket& p) {
    RPacket in;
    std::string err;
    EXPECT_TRUE(RPacket::parse(p.wire(), in, err)) << err;
    return in;
}

}  // namespace

TEST(RPacketGolden, GetMemRequest) {
    RPacket p = RPacket::request(RO_PROC, RT_PROC_GETMEM, 7, 52);
    p.setSeq(1);
    p.setWord(44, 0x401000);
    p.setWord(48, 16);
    // The header is eleven words, 44 bytes: kind at 12, object id at 16, request flag at 20, code
    // at 24, sequence at 28, reserved flag at 32, fixed size at 36 and variable size at 40. The
    // arguments follow at 44 and 48, which makes the fixed size 52.
    EXPECT_EQ(p.wire(), words({0, 0, 0, 9, 7, 1, 84, 1, 0, 52, 0, 0x401000, 16}));
}

TEST(RPacketGolden, SetMemRequestCarriesItsBufferInOneEntry) {
    RPacket p = RPacket::request(RO_PROC, RT_PROC_SETMEM, 3, 56);
    p.setSeq(9);
    p.setWord(44, 0x2000);
    p.setWord(48, 5);
    // An entry is a word naming its field plus the data padded to a multiple of four: 4 + 8 = 12
    // for five bytes. The field at 52 holds that 12, and the variable part is its 16-byte header
    // plus 12, so 28.
    EXPECT_EQ(p.push(52, "ABCDE", 5, 1), 12);
    auto want = cat(words({0, 0, 0, 9, 3, 1, 106, 9, 0, 56, 28, 0x2000, 5, 12, 0, 0, 12, 12, 52}),
                    bytes("ABCDE\0\0\0", 8));
    EXPECT_EQ(p.wire(), want);
}

TEST(RPacketGolden, CreateProcessStringsEmptyAndNull) {
    RPacket p = RPacket::request(RO_SESSION, RT_SESSION_CREATEPROCESS, 0, 68);
    p.setSeq(2);
    p.setReservedFlag(1);
    p.setWord(44, 4);
    EXPECT_EQ(p.pushString(52, "a.out"), 12);
    // The empty string still stores its terminator, padded to four bytes, so it takes 8 and stays
    // distinct from null.
    EXPECT_EQ(p.pushString(56, ""), 8);
    // A null string puts -4 into its field, seen below as 0xFFFFFFFC.
    EXPECT_EQ(p.pushString(60, nullptr), -4);
    EXPECT_EQ(p.pushString(64, "abcd"), 12);
    auto want = words({0, 0, 0, 11, 0, 1, 123, 2, 1, 68, 16 + 36, 4, 0, 12, 8, 0xFFFFFFFC, 12, 0, 0, 36, 36});
    want = cat(want, words({52}));
    want = cat(want, bytes("a.out\0\0\0", 8));
    want = cat(want, words({56}));
    want = cat(want, bytes("\0\0\0\0", 4));
    // The entry for null is just its field word, 60, directly followed by the next entry's 64. The
    // entries add up to 12 + 8 + 4 + 12 = 36.
    want = cat(want, words({60, 64}));
    want = cat(want, bytes("abcd\0\0\0\0", 8));
    EXPECT_EQ(p.wire(), want);

    RPacket in = roundTrip(p);
    EXPECT_STREQ(in.str(52), "a.out");
    ASSERT_NE(in.str(56), nullptr);
    EXPECT_STREQ(in.str(56), "");
    EXPECT_EQ(in.str(60), nullptr);
    EXPECT_STREQ(in.str(64), "abcd");
    EXPECT_EQ(in.word(32), 1u);
}

TEST(RPacketGolden, OptionRecordWithNestedArray) {
    // Option 6: the record's fifth word points to count pairs of 8 bytes.
    uint32_t pairs[4] = {1, 2, 3, 4};
    uint32_t rec[5] = {20, 6, 0, 2, 0};
    RPacket p = RPacket::request(RO_PROC, RT_PROC_SETOPT, 1, 48);
    uint32_t at = 0;
    EXPECT_EQ(p.push(44, rec, 1, 20, &at), 24);
    // The record's data starts after the fixed part, the 16-byte variable header and the entry's
    // field word: 48 + 16 + 4 = 68.
    EXPECT_EQ(at, 48u + 16 + 4);
    // The fifth word of the record lies at 68 + 16 = 84. Pushing the pairs for that offset puts
    // their entry length, 4 + 16 = 20, into the record in place of its 0.
    EXPECT_EQ(p.push(at + 16, pairs, 2, 8), 20);
    auto w = p.wire();
    auto want = cat(words({0, 0, 0, 9, 1, 1, 109, 0, 0, 48, 16 + 44, 24, 0, 0, 44, 44}),
                    words({44, 20, 6, 0, 2, 20, 84, 1, 2, 3, 4}));
    EXPECT_EQ(w, want);
    RPacket in = roundTrip(p);
    size_t len = 0;
    // The nested array is read by the offset of the word inside the record, just like an entry of
    // the fixed part.
    const uint8_t* arr = in.buf(84, len);
    ASSERT_NE(arr, nullptr);
    ASSERT_EQ(len, 16u);
    EXPECT_EQ(std::memcmp(arr, pairs, 16), 0);
}

TEST(RPacketGolden, ReplyCopiesTheRequestHeader) {
    RPacket rq = RPacket::request(RO_PROCCLNT, RT_PROCCLNT_ADDRTOSTRING, 5, 60);
    rq.setSeq(77);
    RPacket r = RPacket::replyTo(rq, 56);
    r.pushString(44, "main+4");
    r.setWord(48, 1);
    r.setWord(52, 0);
    // Object id, code and sequence are those of the request, while the request flag turns to 0.
    // The text takes seven bytes with its terminator, padded to 8, so its entry is 12.
    auto want = cat(words({0, 0, 0, 10, 5, 0, 64, 77, 0, 56, 16 + 12, 12, 1, 0, 0, 0, 12, 12, 44}),
                    bytes("main+4\0\0", 8));
    EXPECT_EQ(r.wire(), want);
}

// Every transaction code by name and wire value, with the object kind and
// fixed size of the request the client sends for it.
TEST(RPacketGolden, TransactionCodesAndRequestHeaders) {
    struct Row { uint32_t code, number, kind, size; };
    // Each name stands beside a literal number, so inserting or moving a code in the table makes a
    // row fail instead of silently changing the wire format.
    const Row rows[] = {
        {RT_ADDRBKPT_GETFLAGS, 0, RO_ADDRBKPT, 44},   {RT_BKPTCLNT_WHENOCCURS, 7, RO_BKPTCLNT, 52},
        {RT_DISASM_GETNEXTADDR, 20, RO_DISASM, 52},   {RT_DISASM_TOTARGET, 32, RO_DISASM, 44},
        {RT_INSPECT_ADDRESS, 33, RO_INSPECT, 44},     {RT_INSPECT_VERIFYINSPECTOR, 57, RO_INSPECT, 44},
        {RT_ORBEVBKPT_SETENABLE, 63, RO_ORBEVBKPT, 48}, {RT_PROCCLNT_ADDRTOSTRING, 64, RO_PROCCLNT, 60},
        {RT_PROCCLNT_STOPONFIRSTADDR, 72, RO_PROCCLNT, 52}, {RT_PROC_ADDROFENCLOSINGPROCEDURE, 73, RO_PROC, 48},
        {RT_PROC_DELBKPT, 78, RO_PROC, 48},           {RT_PROC_GETMEM, 84, RO_PROC, 52},
        {RT_PROC_GETNEXTEVENT, 87, RO_PROC, 44},      {RT_PROC_GETEVALUATOR, 90, RO_PROC, 48},
        {RT_PROC_NEWADDRBKPT, 96, RO_PROC, 64},       {RT_PROC_RUN, 102, RO_PROC, 44},
        {RT_PROC_SETMEM, 106, RO_PROC, 56},           {RT_PROC_SETOPT, 109, RO_PROC, 48},
        {RT_PROC_TERMINATE, 112, RO_PROC, 48},        {RT_SESSIONCLNT_APICOMPLETE, 113, RO_SESSIONCLNT, 48},
        {RT_SESSIONCLNT_OSPROCITER, 120, RO_SESSIONCLNT, 52}, {RT_SESSION_ATTACHPROCESS, 121, RO_SESSION, 60},
        {RT_SESSION_CREATEPROCESS, 123, RO_SESSION, 68}, {RT_SESSION_DESTRUCT, 125, RO_SESSION, 44},
        {RT_SESSION_ENUMERATEOSPROCS, 130, RO_SESSION, 48}, {RT_SESSION_GETPROC, 131, RO_SESSION, 48},
        {RT_SESSION_START, 134, RO_SESSION, 48},      {RT_SRCBKPTCLNT_GETFN, 136, RO_SRCBKPTCLNT, 44},
        {RT_SRCBKPT_SETOPT, 146, RO_SRCBKPT, 48},     {RT_LINKUNITCLNT_NTFYCOMPUNITDELTA, 150, RO_LINKUNITCLNT, 44},
        {RT_LINKUNIT_BASEADDRESS, 151, RO_LINKUNIT, 44}, {RT_LINKUNIT_TABTY, 167, RO_LINKUNIT, 44},
        {RT_TCONTEXT_REGS, 171, RO_TCONTEXT, 44},     {RT_THREADCLNT_NTFYTHREAD, 174, RO_THREADCLNT, 48},
        {RT_THREAD_EVALUATE, 180, RO_THREAD, 72},     {RT_THREAD_NEWINSP, 195, RO_THREAD, 56},
        {RT_THREAD_WHYSTOPPEDMASK, 208, RO_THREAD, 44}, {RT_XEVBKPT_SETOPT, 214, RO_XEVBKPT, 44},
        {RT_EVALUATORCLNT_NTFYLINKUNITDELTA, 215, RO_EVALUATORCLNT, 56},
        {RT_EVALUATOR_ISCLASSDERIVED, 218, RO_EVALUATOR, 52},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.number);
        EXPECT_EQ(r.code, r.number);
        RPacket p = RPacket::request(r.kind, r.code, 3, r.size);
        p.setSeq(5);
        auto w = p.wire();
        // No entries are pushed, so the message is exactly its fixed part. This has to stop the
        // test on failure, because the next line takes the first 44 bytes.
        ASSERT_EQ(w.size(), r.size);
        std::vector<uint8_t> head(w.begin(), w.begin() + 44);
        EXPECT_EQ(head, words({0, 0, 0, r.kind, 3, 1, r.number, 5, 0, r.size, 0}));
        RPacket in;
        std::string err;
        EXPECT_TRUE(RPacket::parse(w, in, err)) << err;
        EXPECT_EQ(in.code(), r.number);
    }
    // The count is one past the highest code, 218.
    EXPECT_EQ(kRTransCount, 219u);
}

// Every code travels in the header word at offset 24 and is accepted on
// receipt; the first code past the table is refused, as is an unknown kind.
TEST(RPacketGolden, EveryCodeTravelsAndTheNextIsRefused) {
    // The loop includes kRTransCount itself: the last pass is the one that must be refused.
    for (uint32_t code = 0; code <= kRTransCount; ++code) {
        RPacket p = RPacket::request(RO_PROC, code, 1, 44);
        auto w = p.wire();
        EXPECT_EQ(std::vector<uint8_t>(w.begin() + 24, w.begin() + 28), words({code}));
        RPacket in;
        std::string err;
        EXPECT_EQ(RPacket::parse(w, in, err), code < kRTransCount) << code;
    }
    // The same boundary for object kinds, with a code that is known to be valid.
    for (uint32_t kind = 0; kind <= kRObjCount; ++kind) {
        RPacket in;
        std::string err;
        EXPECT_EQ(RPacket::parse(RPacket::request(kind, RT_PROC_RUN, 1, 44).wire(), in, err), kind < kRObjCount);
    }
}

TEST(RPacketEntries, EmptyNullAndZeroLengthBuffers) {
    RPacket p = RPacket::request(RO_THREAD, RT_THREAD_EVALUATE, 1, 72);
    EXPECT_EQ(p.pushString(44, ""), 8);
    // A length of 0 is stored as null even though the pointer is not null.
    EXPECT_EQ(p.push(48, "x", 0, 1), -4);
    EXPECT_EQ(p.pushString(68, nullptr), -4);
    RPacket in = roundTrip(p);
    ASSERT_NE(in.str(44), nullptr);
    EXPECT_STREQ(in.str(44), "");
    // Starts at 1 so that the check below proves buf() sets the length to 0 when there is no data.
    size_t len = 1;
    EXPECT_EQ(in.buf(48, len), nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(in.str(68), nullptr);
    EXPECT_EQ(in.str(52), nullptr);  // a plain word, no entry
}

TEST(RPacketEntries, ReplyOfAnotherSizeIsReadOnlyUpToTheClassFields) {
    RPacket rq = RPacket::request(RO_PROC, RT_PROC_GETMEM, 2, 52);
    rq.setSeq(4);
    // The server's reply is longer than the class: words beyond it read 0.
    RPacket big = RPacket::replyTo(rq, 72);
    big.push(48, "data", 4, 1);
    big.setWord(52, 4);
    big.setWord(60, 0x11);
    big.setWord(64, 0x99);
    // Lies beyond the 64 bytes that the receiving side expects, so this entry has to vanish along
    // with the word at 64.
    big.push(68, "zz", 2, 1);
    RPacket in = roundTrip(big);
    RPacket mine = RPacket::replyTo(rq, 64);
    // The fixed size of mine, 64, decides what can be read, not the 72 that the peer sent.
    mine.takeReply(std::move(in));
    EXPECT_EQ(mine.word(60), 0x11u);
    EXPECT_EQ(mine.word(64), 0u);
    EXPECT_FALSE(mine.hasEntry(68));
    size_t len = 0;
    const uint8_t* d = mine.buf(48, len);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::memcmp(d, "data", 4), 0);

    // A shorter one: the missing words read 0 and entries still resolve.
    RPacket small = RPacket::replyTo(rq, 52);
    // Three bytes are pushed without a terminator, but padding to four adds a zero, so str() can
    // read them as text below.
    small.push(48, "abc", 3, 1);
    RPacket in2 = roundTrip(small);
    RPacket mine2 = RPacket::replyTo(rq, 64);
    mine2.takeReply(std::move(in2));
    EXPECT_EQ(mine2.word(60), 0u);
    EXPECT_STREQ(mine2.str(48), "abc");
}

// Each malformation of a received message is refused with a reason.
TEST(RPacketChecks, MalformedMessagesAreRefused) {
    RPacket good = RPacket::request(RO_PROC, RT_PROC_SETMEM, 1, 56);
    good.push(52, "ABCDE", 5, 1);
    const std::vector<uint8_t> base = good.wire();
    // Returns a copy of the good message with one word replaced, so each case breaks a single
    // thing.
    auto with = [&](uint32_t off, uint32_t v) {
        auto b = base;
        for (int i = 0; i < 4; ++i) b[off + i] = uint8_t(v >> (8 * i));
        return b;
    };
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // In the base message 36 holds the fixed size, 40 the variable size and 52 the entry's length,
    // 12. The variable header runs from 56 to 71, with the used length in its last word at 68, and
    // 72 names the entry's field. A length of 16 thus runs past the end, and -8 is refused because
    // null is -4.
    std::vector<Case> cases = {
        {"short header", std::vector<uint8_t>(base.begin(), base.begin() + 40)},
        {"fixed size below the header", with(36, 40)},
        {"fixed size not a word multiple", with(36, 54)},
        {"fixed size huge", with(36, 0x10000)},
        {"variable size below its header", with(40, 12)},
        {"length differs from header", std::vector<uint8_t>(base.begin(), base.end() - 4)},
        {"request flag 2", with(20, 2)},
        {"unknown kind", with(12, 21)},
        {"unknown code", with(24, 219)},
        {"used length wrong", with(56 + 12, 8)},
        {"entry field past the fixed part", with(72, 56)},
        {"entry field in the header", with(72, 40)},
        {"entry field unaligned", with(72, 50)},
        {"entry length past the end", with(52, 16)},
        {"entry length not a word multiple", with(52, 10)},
        {"bad null length", with(52, uint32_t(-8))},
    };
    RPacket noVar = RPacket::request(RO_PROC, RT_PROC_RUN, 1, 44);
    auto nv = noVar.wire();
    // Sets the word at offset 8 although the variable size is 0.
    nv[8] = 1;
    cases.push_back({"variable word without variable part", nv});
    // Two entries for one field.
    RPacket twice = RPacket::request(RO_PROC, RT_PROC_SETMEM, 1, 56);
    // Both entries are well formed on their own; the message is refused because they name the same
    // field.
    twice.push(52, "AB", 2, 1);
    twice.push(52, "CD", 2, 1);
    cases.push_back({"two entries for one field", twice.wire()});
    for (auto& c : cases) {
        RPacket out;
        std::string err;
        EXPECT_FALSE(RPacket::parse(c.bytes, out, err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        // A refused message must leave nothing behind that a caller could read by mistake.
        EXPECT_TRUE(out.empty()) << c.what;
    }
    RPacket out;
    std::string err;
    // The unmodified message passes, so the refusals above come from the edits.
    EXPECT_TRUE(RPacket::parse(base, out, err)) << err;
}

TEST(RPacketChecks, StringWithoutTerminatorReadsNull) {
    RPacket p = RPacket::request(RO_THREAD, RT_THREAD_MODIFY, 1, 52);
    // Four bytes fill a word exactly, so no zero padding follows that could serve as a terminator.
    p.push(44, "abcd", 4, 1);  // four bytes, no NUL
    RPacket in = roundTrip(p);
    EXPECT_EQ(in.str(44), nullptr);
}

TEST(RPacketReaderTest, SplitBackToBackAndHostileLength) {
    RPacket a = RPacket::request(RO_PROC, RT_PROC_RUN, 1, 44);
    RPacket b = RPacket::request(RO_PROC, RT_PROC_RESTART, 1, 48);
    b.pushString(44, "args");
    auto wa = a.wire(), wb = b.wire();
    auto all = cat(wa, wb);
    RPacketReader r;
    RPacket m;
    std::string err;
    // In three chunks: nothing comes out before the first message is whole.
    r.feed(all.data(), 10);
    EXPECT_EQ(r.next(m, err), RPacketReader::NEED_MORE);
    // Brings the total to 50 bytes: the whole first message of 44 and six bytes of the second. One
    // message comes out and the rest is kept for the next feed.
    r.feed(all.data() + 10, 40);
    ASSERT_EQ(r.next(m, err), RPacketReader::MESSAGE);
    EXPECT_EQ(m.code(), RT_PROC_RUN);
    EXPECT_EQ(r.next(m, err), RPacketReader::NEED_MORE);
    r.feed(all.data() + 50, all.size() - 50);
    ASSERT_EQ(r.next(m, err), RPacketReader::MESSAGE);
    EXPECT_STREQ(m.str(44), "args");
    EXPECT_EQ(r.next(m, err), RPacketReader::NEED_MORE);

    // A header announcing more than a message may hold ends the stream at once.
    auto hostile = wa;
    // Sets the variable size at offset 40 to 0x7FFFFFFF; the reader has to refuse it from the
    // header instead of waiting for that many bytes.
    hostile[40] = 0xFF; hostile[41] = 0xFF; hostile[42] = 0xFF; hostile[43] = 0x7F;
    RPacketReader r2;
    r2.feed(hostile.data(), hostile.size());
    EXPECT_EQ(r2.next(m, err), RPacketReader::MALFORMED);
    // Even a good message is refused now: after a bad length the reader no longer knows where a
    // message starts, so the failure is final.
    r2.feed(wa.data(), wa.size());
    EXPECT_EQ(r2.next(m, err), RPacketReader::MALFORMED);
}
