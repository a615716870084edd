// Random and exhaustive byte sequences: the decoder never reads beyond the
// bytes the client gives (each read is a heap block of exactly that size,
// checked by AddressSanitizer), never fails a table assertion, and its
// answers stay within their bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "TestClient.h"

using dbk::DbkAddr;

namespace {

void exercise(dbktest::BufferClient& c, const DbkAddr& a) {
    char line[2048], t[1024];
    uint32_t len = c.decodeAt(a);
    ASSERT_LE(c.length(), 17);
    if (len) {
        ASSERT_EQ(len, uint32_t(c.length()));
    }
    c.format(a, line, sizeof line);
    c.prefixText(t, sizeof t);
    c.mnemonicText(t, sizeof t);
    c.argumentsText(t, sizeof t);
    for (int i = 0; i < 4; ++i) c.argText(i, t, sizeof t);
    uint32_t v, s;
    c.memoryOperand(&v, &s);
    c.xferAddr();
}

TEST(Fuzz, RandomBytesStayInTheirBuffer) {
    std::mt19937 rng(12345);
    dbktest::BufferClient c;
    for (int round = 0; round < 20000; ++round) {
        size_t n = 1 + rng() % 20;
        std::vector<uint8_t> b(n);
        for (auto& x : b) x = uint8_t(rng());
        // Bias towards prefixes and escapes now and then.
        if (rng() % 4 == 0) b[0] = uint8_t((const uint8_t[]){0x66, 0x67, 0x0F, 0xF3, 0xD9, 0xDF, 0x26}[rng() % 7]);
        c.setBytes(b, 0x1000);
        exercise(c, c.at(0x1000, (rng() % 5 == 0) ? DbkAddr::SEG16 : DbkAddr::FLAT32));
        c.setReg(17 + int(rng() % 8), rng());
    }
}

// Every one- and two-byte opcode with a spread of ModRM/SIB bytes: all table
// entries are reached, so a table fault would show as a failed assertion.
TEST(Fuzz, EveryOpcodeWithModRmForms) {
    dbktest::BufferClient c;
    const uint8_t modrms[] = {0x00, 0x04, 0x05, 0x0C, 0x44, 0x45, 0x84, 0x85, 0xC0, 0xD1,
                              0xE2, 0xF3, 0xFF, 0x3F, 0x7C, 0xBD};
    for (int pfx = 0; pfx < 3; ++pfx)
        for (int b0 = 0; b0 < 256; ++b0)
            for (uint8_t m : modrms) {
                std::vector<uint8_t> b;
                if (pfx == 1) b.push_back(0x66);
                if (pfx == 2) b.push_back(0x67);
                b.push_back(uint8_t(b0));
                b.push_back(m);
                b.insert(b.end(), {0x25, 0x80, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A});
                c.setBytes(b);
                exercise(c, c.at(0x1000));
                std::vector<uint8_t> e = {0x0F, uint8_t(b0), m, 0x25, 0x80, 0xFF, 0x12, 0x34, 0x56};
                c.setBytes(e);
                exercise(c, c.at(0x1000));
                exercise(c, c.at(0x1000, DbkAddr::SEG16));
            }
}

}  // namespace

#include "X86Tables.h"

namespace {

using namespace dbk::x86;

// The tables themselves: every entry names a known mnemonic and operand
// kinds of a real class, and size codes the decoder can fetch.
TEST(Tables, EntriesAreConsistent) {
    const Tables& t = tables();
    for (int i = 0; i < MNEMONIC_COUNT; ++i) ASSERT_NE(t.mnemonics[i], nullptr) << i;
    auto check = [&](const OpEntry& e, const char* where, int i) {
        if (e.kind == 0 || e.kind == 3) return;
        ASSERT_GE(e.mnem, 0) << where << " " << i;
        ASSERT_LT(e.mnem, MNEMONIC_COUNT) << where << " " << i;
        ASSERT_LE(e.nops, 3) << where << " " << i;
        // Group rows add their operands at their own positions (test adds
        // its immediate as the second one), so count the kinds present.
        int present = 0;
        for (int k = 0; k < 3; ++k) present += e.ops[k] ? 1 : 0;
        ASSERT_EQ(present, e.nops) << where << " " << i;
        ASSERT_LE(e.sizes & 7, 4) << where << " " << i;
        ASSERT_LE((e.sizes >> 3) & 7, 4) << where << " " << i;
    };
    for (int i = 0; i < 256; ++i) check(t.oneByte[i], "one-byte", i);
    for (int i = 0; i < 14 * 16; ++i) check(t.twoByte[i], "0F", i);
    for (int i = 0; i < 72; ++i) check(t.groups[i], "group", i);
    for (int i = 0; i < 64; ++i) check(t.fpuMem[i], "fpu memory", i);
    for (int i = 0; i < 64; ++i) check(t.fpuReg[i], "fpu register", i);
    for (int i = 0; i < 72; ++i) check(t.fpuSub[i], "fpu sub-table", i);
    for (int i = 0; i < 16; ++i) ASSERT_GE(t.mmxShiftMnem[i], 0) << i;
    // Every x87 escape with every ModRM byte.
    dbktest::BufferClient c;
    for (int esc = 0xD8; esc <= 0xDF; ++esc)
        for (int m = 0; m < 256; ++m) {
            c.setBytes({uint8_t(esc), uint8_t(m), 0x24, 0x11, 0x22, 0x33, 0x44});
            exercise(c, c.at(0x1000));
        }
}

}  // namespace
