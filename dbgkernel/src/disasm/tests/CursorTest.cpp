// The disassembler cursor over a process with a readable code region, with
// and without a thread; backward search on a hand-made sequence.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "DbkTrace.h"
#include "Disassembler.h"
#include "TestClient.h"

using dbk::DbkAddr;
using dbk::Disassembler;

namespace {

// Drives the disassembler cursor through its public calls against a fake process that serves a
// short byte sequence at 0x401000. Each fixture test starts with an empty list of captured message
// boxes, a handler that fills it and the same code, then moves the cursor and reads back
// addresses, texts and flags. Addresses cross the interface as two 32-bit words, the first being
// the offset. The list of boxes is static and shared between tests, so it must be cleared before
// each one. The last test leaves the cursor aside and checks the backward search on a buffer
// client.
std::vector<std::string>& boxes() {
    static std::vector<std::string> b;
    return b;
}
// Answers every box with yes, so no test waits for a user, and keeps just the text for the
// assertions.
int captureBox(const char* text, const char*, uint32_t) {
    boxes().push_back(text);
    return dbk::DBK_IDYES;
}

class FakeProcess : public dbk::DisasmProcess {
public:
    uint32_t base = 0x401000;
    std::vector<uint8_t> code;
    std::map<uint32_t, std::string> symbols;
    const char* hexOption = nullptr;

    // Copies up to the first address outside the code and returns that shorter count, or 0 when
    // the start is already outside. The test against base comes first because the unsigned
    // subtraction after it would wrap for lower addresses.
    uint32_t readMemory(const DbkAddr& a, uint8_t* buf, uint32_t count) override {
        uint32_t n = 0;
        while (n < count && a.offset + n >= base && a.offset + n - base < code.size()) {
            buf[n] = code[a.offset + n - base];
            ++n;
        }
        return n;
    }
    bool codeReadable() override { return true; }
    bool addrToString(const DbkAddr&, char*, size_t) override { return false; }
    // Despite the name, just an exact address matches; a symbol slightly below is not reported.
    bool nearestSymbol(uint32_t a, char* buf, size_t size) override {
        auto it = symbols.find(a);
        if (it == symbols.end()) return false;
        std::snprintf(buf, size, "%s", it->second.c_str());
        return true;
    }
    const char* hexConstOption() override { return hexOption; }
};

class FakeThread : public dbk::DisasmThread {
public:
    uint32_t registerValue(int n) override { return n == 20 ? 0x402000 : 0; }  // ebx
};

// Builds the two-word form of a flat 32-bit address that the cursor calls take as input.
void wire(uint32_t w[2], uint32_t off) {
    DbkAddr a;
    a.offset = off;
    a.kind = DbkAddr::FLAT32;
    a.toWire(w);
}

class CursorTest : public testing::Test {
protected:
    void SetUp() override {
        boxes().clear();
        dbk::setDbkBoxHandler(captureBox);
        // push ebp / mov ebp,esp / mov eax,[ebx] / jz +2 / call thunk / ret / jmp [slot]
        proc.code = {0x55, 0x8B, 0xEC, 0x8B, 0x03, 0x74, 0x02, 0xE8, 0x01, 0x00, 0x00, 0x00,
                     0xC3, 0xFF, 0x25, 0x00, 0x20, 0x40, 0x00};
        // The name belongs to the slot the final jmp reads through, not to the jmp at 0x40100D, so
        // naming the call means looking through the thunk.
        proc.symbols[0x402000] = "ExitProcess";
    }
    // The handler outlives the fixture, so it is taken out again after each test.
    void TearDown() override { dbk::setDbkBoxHandler(nullptr); }
    // Moves the cursor and returns the offset the call reports back, which is the requested one
    // even for unreadable code.
    uint32_t move(Disassembler& d, uint32_t off) {
        uint32_t in[2], out[2];
        wire(in, off);
        d.ToAddress(in, out);
        return out[0];
    }
    FakeProcess proc;
    FakeThread thread;
};

TEST_F(CursorTest, FreshCursor) {
    Disassembler d(&proc);
    // The outputs start at 1 so that a call that writes nothing fails the checks for 0.
    int32_t v = 1, len = 1;
    uint32_t a[2] = {1, 1};
    d.IsValid(&v);
    d.GetLength(&len);
    d.GetNextAddr(a);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a[1], 0u);
}

TEST_F(CursorTest, WalksForwardAndBack) {
    Disassembler d(&proc);
    uint32_t a[2];
    EXPECT_EQ(move(d, 0x401000), 0x401000u);
    std::vector<uint32_t> fwd;
    for (int i = 0; i < 6; ++i) {
        d.ToNext(a);
        fwd.push_back(a[0]);
    }
    // The steps follow the lengths 1, 2, 2, 2, 5 and 1; the branches are walked over, not
    // followed.
    EXPECT_EQ(fwd, (std::vector<uint32_t>{0x401001, 0x401003, 0x401005, 0x401007, 0x40100C, 0x40100D}));
    std::vector<uint32_t> back;
    for (int i = 0; i < 6; ++i) {
        d.ToPrev(a);
        back.push_back(a[0]);
    }
    EXPECT_EQ(back, (std::vector<uint32_t>{0x40100C, 0x401007, 0x401005, 0x401003, 0x401001, 0x401000}));
    // ToPrev on the first readable byte stays where it is.
    d.ToPrev(a);
    EXPECT_EQ(a[0], 0x401000u);
    int32_t valid = 0;
    d.IsValid(&valid);
    EXPECT_EQ(valid, 1);
    // Three back from the ret.
    move(d, 0x40100C);
    // Counting back from 0x40100C passes 0x401007 and 0x401005 and ends at 0x401003.
    int32_t n = 3;
    d.GetPrevAddr(&n, a);
    EXPECT_EQ(a[0], 0x401003u);
}

TEST_F(CursorTest, TargetsAndThunkNames) {
    Disassembler d(&proc);
    char buf[256];
    char* text = nullptr;
    uint32_t in[2], a[2];
    wire(in, 0x401007);
    d.GetDisassemblyAt(in, buf, sizeof buf, &text);
    EXPECT_EQ(text, buf);
    // The call goes to an import thunk: named by its slot's symbol.
    EXPECT_STREQ(buf, "call ExitProcess");
    // No move is needed, because GetDisassemblyAt has left the cursor on the call. Its target is
    // 0x401007 + 5 + 1 = 0x40100D.
    d.ToTarget(a);
    EXPECT_EQ(a[0], 0x40100Du);
    d.GetMnemonic(buf, sizeof buf, &text);
    EXPECT_STREQ(buf, "jmp");
    d.GetArgString(0, buf, sizeof buf, &text);
    EXPECT_STREQ(buf, "dword ptr [ExitProcess]");
    // jz: a conditional transfer.
    move(d, 0x401005);
    int32_t f = 0;
    d.IsConditional(&f);
    EXPECT_EQ(f, 1);
    d.GetXferAddr(a);
    // 0x401005 + 2 + 2 = 0x401009, which falls inside the call; the target is plain arithmetic and
    // need not be an instruction start.
    EXPECT_EQ(a[0], 0x401009u);
    // Without a thread the condition reads as false, and asking is no error: no box appears. The
    // same question about the mov below does raise one.
    d.IsConditionTrue(&f);
    EXPECT_EQ(f, 0);
    EXPECT_TRUE(boxes().empty());
    move(d, 0x401003);  // mov: not conditional
    d.IsConditionTrue(&f);
    EXPECT_EQ(f, 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("IsConditional()"), std::string::npos);
    // The 7 shows that the output is overwritten with 0 although the call raises a box.
    uint32_t v = 7;
    d.GetArgValue(1, 2, &v);
    EXPECT_EQ(v, 0u);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NE(boxes()[1].find("Don't call this API"), std::string::npos);
}

TEST_F(CursorTest, MemoryOperandOnlyForAThread) {
    Disassembler forProc(&proc);
    Disassembler forThread(&proc, &thread);
    move(forProc, 0x401003);  // 8B 03: mov eax,[ebx]
    move(forThread, 0x401003);
    uint32_t v = 1, s = 1;
    int32_t found = 1;
    forProc.GetMemoryOperand(&v, &s, &found);
    EXPECT_EQ(found, 0);
    forThread.GetMemoryOperand(&v, &s, &found);
    EXPECT_EQ(found, 1);
    // The value is the operand's address, taken from ebx in the fake thread, and the size is that
    // of the four-byte load into eax.
    EXPECT_EQ(v, 0x402000u);
    EXPECT_EQ(s, 4u);
}

TEST_F(CursorTest, UnreadableCodeAndSmallBuffers) {
    Disassembler d(&proc);
    uint32_t a[2];
    EXPECT_EQ(move(d, 0x500000), 0x500000u);
    int32_t v = 1, len = 1;
    d.IsValid(&v);
    d.GetLength(&len);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(len, 0);
    // With no decoded instruction there is no length to step by.
    d.ToNext(a);  // stays until moved elsewhere
    EXPECT_EQ(a[0], 0x500000u);
    // An empty target leaves the cursor on the empty address.
    move(d, 0x40100C);
    // A ret has no target known from its bytes, so both words of the address come back as 0.
    d.ToTarget(a);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a[1], 0u);
    // The whole line needs its length plus three.
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    uint32_t in[2];
    wire(in, 0x401001);  // "mov ebp,esp": 11 characters
    // 11 + 3 = 14, so a size of 13 is refused and the buffer keeps its fill, while 14 just
    // suffices.
    d.GetDisassemblyAt(in, buf, 13, nullptr);
    EXPECT_EQ(buf[0], 'x');
    d.GetDisassemblyAt(in, buf, 14, nullptr);
    EXPECT_STREQ(buf, "mov ebp,esp");
    // Unlike the whole line, the arguments are cut to fit: "ebp,esp" in four bytes leaves "ebp"
    // and the terminator.
    d.GetArguments(buf, 4, nullptr);
    EXPECT_STREQ(buf, "ebp");
    d.GetPrefix(buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "");
    int32_t n = 0;
    d.GetNumArgs(&n);
    EXPECT_EQ(n, 2);
}

TEST_F(CursorTest, HexPrefixOption) {
    proc.hexOption = "$";
    proc.code = {0x6A, 0x10};
    Disassembler d(&proc);
    char buf[64];
    uint32_t in[2];
    wire(in, 0x401000);
    d.GetDisassemblyAt(in, buf, sizeof buf, nullptr);
    EXPECT_STREQ(buf, "push $10");
}

TEST_F(CursorTest, ComInterface) {
    auto* d = new Disassembler(&proc);
    dbk::IDbkDisasm* i = nullptr;
    ASSERT_EQ(d->QueryInterface(dbk::IDbkDisasm::IID, reinterpret_cast<void**>(&i)), 0);
    EXPECT_EQ(i, static_cast<dbk::IDbkDisasm*>(d));
    // QueryInterface has added a reference to the one from construction, so the releases count
    // down to 1 and then 0. The test must not touch or delete the object after that.
    EXPECT_EQ(i->Release(), 1u);
    EXPECT_EQ(d->Release(), 0u);
}

// Backward search: the search resynchronises after a window start that
// falls inside an instruction, and counts across windows.
TEST(BackwardSearch, ResynchronisesAndCountsAcrossWindows) {
    std::vector<uint8_t> code;
    std::vector<uint32_t> starts;
    for (int i = 0; i < 40; ++i) {  // mov eax,imm32: B8 xx xx xx xx, with B8 bytes inside
        // Every byte of the run is B8, so a walk that begins inside an instruction still decodes,
        // stays out of step and passes over the end instead of landing on it.
        starts.push_back(0x1000 + uint32_t(code.size()));
        code.insert(code.end(), {0xB8, 0xB8, 0xB8, 0xB8, 0xB8});
    }
    starts.push_back(0x1000 + uint32_t(code.size()));
    code.push_back(0xC3);
    dbktest::BufferClient c(code);
    const uint32_t end = starts.back();
    for (int n : {1, 2, 5, 12, 13, 20, 40}) {
        c.decodeAt(c.at(end));
        int count = n;
        // The last of the 41 starts is the ret, so n = 40 gives index 0, the first byte at 0x1000.
        EXPECT_EQ(c.prevAddr(count).offset, starts[starts.size() - 1 - n]) << n;
    }
    // From the first byte: no move.
    c.decodeAt(c.at(0x1000));
    int one = 1;
    EXPECT_EQ(c.prevAddr(one).offset, 0x1000u);
    // Near address 0 the window does not wrap.
    dbktest::BufferClient low({0x90, 0x90, 0x90}, 0);
    low.decodeAt(low.at(2));
    // Address 2 leaves just two bytes before it, less than an ordinary search window would want.
    EXPECT_EQ(low.prevAddr(one).offset, 1u);
}

}  // namespace
