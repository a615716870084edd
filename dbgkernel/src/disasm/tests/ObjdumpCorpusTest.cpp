// The decoder against objdump on real 32-bit code: gcc -m32 programs at
// several optimisation levels and hand-written assembly (32-bit and 16-bit),
// built and disassembled at build time. Lengths must agree for every
// instruction the decoder knows; the ones it does not know must be among its
// documented gaps (SSE, 0F 1x/5x rows, the 0F holes, D6, F1). Mnemonics,
// register operands and relative branch targets are compared as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "CorpusFiles.h"
#include "TestClient.h"

using dbk::DbkAddr;
using dbktest::BufferClient;
using dbktest::DumpLine;

namespace {

#if DBK_DISASM_HAVE_CORPUS
const bool kHaveCorpus = true;
#else
const bool kHaveCorpus = false;
#endif

std::string corpus(const std::string& name) { return std::string(DBK_DISASM_CORPUS_DIR) + "/" + name; }

bool isPrefix(uint8_t b) {
    switch (b) {
        case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65: case 0x66: case 0x67:
        case 0xF0: case 0xF2: case 0xF3: return true;
        default: return false;
    }
}

// Encodings this decoder leaves out on purpose.
bool documentedGap(const std::vector<uint8_t>& b) {
    size_t i = 0;
    while (i < b.size() && isPrefix(b[i])) ++i;
    if (i >= b.size()) return true;
    if (b[i] == 0xD6 || b[i] == 0xF1) return true;
    if (b[i] != 0x0F || i + 1 >= b.size()) return false;
    static const std::set<int> holes = {
        0x04, 0x05, 0x07, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x25, 0x27, 0x28, 0x29, 0x2A, 0x2B,
        0x2C, 0x2D, 0x2E, 0x2F, 0x33, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
        0x6C, 0x6D, 0x70, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0xAE, 0xB8, 0xB9, 0xC2, 0xC3, 0xC4,
        0xC5, 0xC6, 0xD0, 0xD4, 0xD6, 0xD7, 0xDA, 0xDE, 0xE0, 0xE3, 0xE4, 0xE6, 0xE7, 0xEA, 0xEE,
        0xF0, 0xF4, 0xF6, 0xF7, 0xFB, 0xFF};
    uint8_t s = b[i + 1];
    // Group 7 row 5 is a hole (later processors put rdpkru, wrpkru there).
    if (s == 0x01 && i + 2 < b.size() && ((b[i + 2] >> 3) & 7) == 5) return true;
    if ((s >> 4) == 1 || (s >> 4) == 5) return true;
    // SSE forms behind 66/F2/F3 of MMX opcodes decode as MMX here; a length
    // difference there is also a gap.
    return holes.count(s) > 0;
}

bool sseMandatoryPrefix(const std::vector<uint8_t>& b) {
    size_t i = 0;
    bool p = false;
    while (i < b.size() && isPrefix(b[i])) {
        if (b[i] == 0x66 || b[i] == 0xF2 || b[i] == 0xF3) p = true;
        ++i;
    }
    return p && i < b.size() && b[i] == 0x0F;
}

std::string mapMnemonic(std::string m) {
    static const std::map<std::string, std::string> alias = {
        {"je", "jz"}, {"jne", "jnz"}, {"jae", "jnb"}, {"ja", "jnbe"}, {"jge", "jnl"}, {"jg", "jnle"},
        {"jecxz", "jcxz"}, {"sete", "setz"}, {"setne", "setnz"}, {"setae", "setnb"},
        {"seta", "setnbe"}, {"setge", "setnl"}, {"setg", "setnle"}, {"cmove", "cmovz"},
        {"cmovne", "cmovnz"}, {"cmovae", "cmovnb"}, {"cmova", "cmovnbe"}, {"cmovge", "cmovnl"},
        {"cmovg", "cmovnle"}, {"int3", "int"}, {"fwait", "wait"}, {"retf", "ret"}, {"ljmp", "jmp"},
        {"lcall", "call"}, {"iretw", "iret"}, {"iretd", "iret"}, {"sal", "shl"},
        {"fnstcw", "fstcw"}, {"fnstsw", "fstsw"}, {"fnstenv", "fstenv"}, {"fnsave", "fsave"},
        {"fnclex", "fclex"}, {"loopw", "loop"}, {"jcxz", "jcxz"}, {"fcmovnu", "fcmovnu"},
        {"fucomip", "fucomip"}, {"fcomip", "fcomip"}, {"repz", "rep"}, {"pushfw", "pushf"},
        {"popfw", "popf"}, {"pushaw", "pusha"}, {"popaw", "popa"}, {"lgdtd", "lgdt"},
        {"sidtd", "sidt"}, {"sgdtd", "sgdt"}, {"lidtd", "lidt"},
        // F3 0F BC/BD: this decoder knows them as rep bsf/bsr (same length).
        {"tzcnt", "bsf"}, {"lzcnt", "bsr"},
    };
    auto it = alias.find(m);
    return it == alias.end() ? m : it->second;
}

bool fpuSwapped(const std::string& a, const std::string& b) {
    // objdump swaps the reversed x87 subtract and divide of the register forms.
    static const std::set<std::pair<std::string, std::string>> pairs = {
        {"fsub", "fsubr"}, {"fsubr", "fsub"}, {"fdiv", "fdivr"}, {"fdivr", "fdiv"},
        {"fsubp", "fsubrp"}, {"fsubrp", "fsubp"}, {"fdivp", "fdivrp"}, {"fdivrp", "fdivp"}};
    return pairs.count({a, b}) > 0;
}

bool registerOnly(const std::string& ops) {
    static const std::set<std::string> regs = {
        "al", "cl", "dl", "bl", "ah", "ch", "dh", "bh", "ax", "cx", "dx", "bx", "sp", "bp", "si",
        "di", "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "es", "cs", "ss", "ds", "fs",
        "gs", "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7"};
    if (ops.empty()) return false;
    std::stringstream ss(ops);
    std::string r;
    while (std::getline(ss, r, ','))
        if (!regs.count(r)) return false;
    return true;
}

struct Stats {
    int instrs = 0, gaps = 0, mnemonics = 0, operands = 0, targets = 0;
};

// elf: the file, dis: objdump's listing of its .text; lengthsOnly for code
// full of SSE, whose mnemonics this decoder does not know.
void checkCorpus(const std::string& name, uint8_t kind, Stats* st, const std::string& elf = "",
                 const std::string& dis = "", bool lengthsOnly = false) {
    dbktest::TextSection text;
    ASSERT_TRUE(dbktest::readElfText(elf.empty() ? corpus(name + ".elf") : elf, &text)) << name;
    std::vector<DumpLine> dump = dbktest::readDump(dis.empty() ? corpus(name + ".elf.dis") : dis);
    ASSERT_FALSE(dump.empty()) << name;
    BufferClient c(text.bytes, text.addr);
    int failures = 0;
    for (const DumpLine& d : dump) {
        if (failures > 20) break;
        uint32_t len = c.decodeAt(c.at(d.addr, kind));
        std::string ctx = name + " at " + std::to_string(d.addr) + ": " + d.text;
        ++st->instrs;
        if (len == 0) {
            ++st->gaps;
            if (!documentedGap(d.bytes)) {
                ADD_FAILURE() << "not decoded: " << ctx;
                ++failures;
            }
            continue;
        }
        if (len != d.bytes.size()) {
            if (sseMandatoryPrefix(d.bytes) || documentedGap(d.bytes)) {
                ++st->gaps;
                continue;
            }
            ADD_FAILURE() << "length " << len << " vs " << d.bytes.size() << ": " << ctx;
            ++failures;
            continue;
        }
        if (d.text.find("(bad)") != std::string::npos) continue;
        if (lengthsOnly) continue;
        // Mnemonics: objdump's first word after its prefixes.
        std::stringstream ws(d.text);
        std::string w;
        static const std::set<std::string> prefixes = {
            "rep", "repz", "repe", "repnz", "repne", "lock", "data16", "data32", "addr16", "addr32",
            "cs", "ds", "ss", "es", "fs", "gs"};
        while (ws >> w && prefixes.count(w)) {}
        std::string theirOps;
        std::getline(ws, theirOps);
        if (!theirOps.empty() && theirOps[0] == ' ') theirOps.erase(0, 1);
        char m[64], ops[1024];
        c.mnemonicText(m, sizeof m);
        c.argumentsText(ops, sizeof ops);
        std::string ours = m, theirs = mapMnemonic(w);
        bool ok = ours == theirs || fpuSwapped(ours, theirs) ||
                  (ours.size() > theirs.size() && ours.compare(0, theirs.size(), theirs) == 0 &&
                   ours.size() - theirs.size() == 1) ||
                  (ours == "nop" && theirs == "xchg") || (ours == "fstsw" && theirs == "fstsw");
        if (ok)
            ++st->mnemonics;
        else {
            ADD_FAILURE() << "mnemonic " << ours << " vs " << d.text << " (" << ctx << ")";
            ++failures;
        }
        // lar and lsl name their Ew source by the operand size (as the
        // opcode map does); objdump names it 32-bit.
        if (ours[0] != 'f' && ours != "nop" && ours != "lar" && ours != "lsl" && registerOnly(ops)) {
            ++st->operands;
            EXPECT_EQ(std::string(ops), theirOps) << ctx;
        }
        // Relative branches: objdump prints the target address.
        if ((c.xferClass() & 3) == 1 && d.bytes.size() > 0 && theirOps.find(':') == std::string::npos &&
            !theirOps.empty() && isxdigit(uint8_t(theirOps[0]))) {
            DbkAddr t = c.xferAddr();
            uint32_t expect = uint32_t(std::stoul(theirOps, nullptr, 16));
            ++st->targets;
            EXPECT_EQ(t.offset, expect) << ctx;
        }
    }
}

class Corpus : public testing::Test {
protected:
    void SetUp() override {
        if (!kHaveCorpus) GTEST_SKIP() << "no 32-bit gcc at configure time";
    }
};

TEST_F(Corpus, ProgramsAgreeWithObjdump) {
    Stats st;
    for (const char* n : {"prog_O0", "prog_O2", "prog_Os", "prog_O3"}) checkCorpus(n, DbkAddr::FLAT32, &st);
    std::printf("programs: %d instructions, %d gaps, %d mnemonics, %d register operand lists, %d targets\n",
                st.instrs, st.gaps, st.mnemonics, st.operands, st.targets);
    EXPECT_GT(st.instrs, 1000);
    EXPECT_GT(st.targets, 100);
}

TEST_F(Corpus, HandWrittenEncodingsAgreeWithObjdump) {
    Stats st;
    checkCorpus("rare32", DbkAddr::FLAT32, &st);
    checkCorpus("rare16", DbkAddr::SEG16, &st);
    std::printf("hand-written: %d instructions, %d gaps, %d mnemonics, %d targets\n", st.instrs, st.gaps,
                st.mnemonics, st.targets);
    EXPECT_EQ(st.gaps, 0);
}

// The 32-bit libc: lengths over its whole .text.
TEST_F(Corpus, LibcLengthsAgreeWithObjdump) {
    const std::string dis = corpus("libc32.dis");
    if (!std::ifstream(dis)) GTEST_SKIP() << "no 32-bit libc";
    Stats st;
    checkCorpus("libc32", DbkAddr::FLAT32, &st, "/usr/lib32/libc.so.6", dis, true);
    std::printf("libc: %d instructions, %d outside the decoder's instruction set\n", st.instrs, st.gaps);
    EXPECT_GT(st.instrs, 100000);
}

// Backward search from instruction starts of real code lands on the
// instruction objdump puts before them.
TEST_F(Corpus, BackwardSearchLandsOnInstructionStarts) {
    for (const char* n : {"prog_O0", "prog_O2"}) {
        dbktest::TextSection text;
        ASSERT_TRUE(dbktest::readElfText(corpus(std::string(n) + ".elf"), &text));
        std::vector<DumpLine> dump = dbktest::readDump(corpus(std::string(n) + ".elf.dis"));
        std::set<uint32_t> starts;
        for (const DumpLine& d : dump) starts.insert(d.addr);
        BufferClient c(text.bytes, text.addr);
        int tried = 0, onStart = 0, exact = 0;
        for (size_t i = 1; i < dump.size(); ++i) {
            // Only where the instructions before are all known to the decoder.
            bool known = true;
            for (size_t j = i >= 20 ? i - 20 : 0; j < i && known; ++j)
                known = c.decodeAt(c.at(dump[j].addr)) == dump[j].bytes.size();
            if (!known) continue;
            c.decodeAt(c.at(dump[i].addr));
            int one = 1;
            DbkAddr p = c.prevAddr(one);
            ++tried;
            onStart += starts.count(p.offset) ? 1 : 0;
            exact += p.offset == dump[i - 1].addr ? 1 : 0;
            // Two back as well.
            int two = 2;
            c.decodeAt(c.at(dump[i].addr));
            if (i >= 2) {
                EXPECT_TRUE(starts.count(c.prevAddr(two).offset)) << n << " two back from " << dump[i].addr;
            }
        }
        std::printf("%s: backward search %d tried, %d on a start, %d the previous one\n", n, tried, onStart, exact);
        EXPECT_GT(tried, 300);
        EXPECT_EQ(onStart, tried) << n;
        EXPECT_EQ(exact, tried) << n;
    }
}

}  // namespace
