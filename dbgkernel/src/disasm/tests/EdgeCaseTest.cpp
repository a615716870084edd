// The decoder's texts, lengths and run-control answers on a table of tricky
// encodings (32-bit flat code, no names, default "0x" prefix).
#include <gtest/gtest.h>

#include "TestClient.h"

using dbk::DbkAddr;
using dbktest::BufferClient;

namespace {

// Checks the decoder and formatter by feeding short byte sequences to a buffer client and
// comparing texts, lengths, flags and addresses with fixed expectations. The usual order is to set
// the bytes, decode at an address (line does so as part of its work) and then query the client,
// whose answers refer to the last decoded instruction. Registers and memory words set on a client
// stay in force for the later rows of the same test. Small subclasses of the client replace the
// hex prefix or the symbol lookup to show how these enter the text.
struct Case {
    std::vector<uint8_t> bytes;
    const char* line;  // the whole line
    // For an encoding that is not valid this is also the number printed after "db".
    int length;
    // False means the line shows "db" and a count in place of a mnemonic.
    bool valid;
};

// Expected texts as the formatter defines them: lower-case Intel, size words
// only where wanted, signed byte immediates and displacements, relative
// targets as signed displacements, string operands not shown.
const Case kCases[] = {
    {{0x55}, "push ebp", 1, true},
    {{0x8B, 0xEC}, "mov ebp,esp", 2, true},
    {{0xC3}, "ret ", 1, true},
    {{0x90}, "nop ", 1, true},
    {{0xC7, 0x45, 0xFC, 0, 0, 0, 0}, "mov [ebp-0x04],0x00000000", 7, true},
    {{0xC6, 0x45, 0xFC, 0x01}, "mov byte ptr [ebp-0x04],0x01", 4, true},
    {{0x83, 0xC4, 0xF0}, "add esp,-0x10", 3, true},
    {{0x83, 0x00, 0x80}, "add dword ptr [eax],-0x80", 3, true},
    {{0xF3, 0xA5}, "rep movsd ", 2, true},
    {{0x66, 0xA5}, "movsw ", 2, true},
    {{0xA4}, "movsb ", 1, true},
    {{0xF2, 0xAE}, "repnz scasb ", 2, true},
    {{0xF0, 0xF2, 0x90}, "rep nop ", 3, true},
    {{0xF0, 0x0F, 0xB1, 0x11}, "lock cmpxchg [ecx],edx", 4, true},
    {{0x66, 0x98}, "cbw ", 2, true},
    {{0x98}, "cwde ", 1, true},
    {{0x99}, "cdq ", 1, true},
    {{0x66, 0x99}, "cwd ", 2, true},
    {{0x60}, "pushad ", 1, true},
    {{0x66, 0x60}, "pusha ", 2, true},
    {{0x9C}, "pushfd ", 1, true},
    {{0x7A, 0x05}, "jp +0x05", 2, true},
    {{0x74, 0xFE}, "jz -0x02", 2, true},
    {{0x0F, 0x84, 0x10, 0, 0, 0}, "jz +0x00000010", 6, true},
    {{0xE8, 0x10, 0, 0, 0}, "call +0x00000010", 5, true},
    {{0xE9, 0xFB, 0xFF, 0xFF, 0xFF}, "jmp -0x00000005", 5, true},
    {{0xE3, 0x02}, "jcxz +0x02", 2, true},
    {{0x67, 0xE3, 0x02}, "jcxz +0x02", 3, true},
    {{0xFF, 0x15, 0x00, 0x30, 0x40, 0x00}, "call dword ptr [0x00403000]", 6, true},
    {{0xFF, 0xD0}, "call eax", 2, true},
    {{0xFF, 0x24, 0x85, 0x00, 0x20, 0, 0}, "jmp dword ptr [eax*4+0x00002000]", 7, true},
    {{0xFF, 0x1B}, "call [ebx]", 2, true},
    {{0xEA, 0x78, 0x56, 0x34, 0x12, 0x10, 0x00}, "jmp 0x0010:12345678", 7, true},
    {{0x9A, 0x78, 0x56, 0x34, 0x12, 0x10, 0x00}, "call 0x0010:12345678", 7, true},
    {{0x0F, 0x0B}, "db 2 ", 2, false},
    {{0xD6}, "db 1 ", 1, false},
    {{0xF1}, "db 1 ", 1, false},
    {{0x0F, 0x1F, 0x00}, "db 1 ", 1, false},  // absent row: prefixes + 1
    {{0x66, 0x0F, 0x58, 0xC0}, "db 2 ", 2, false},
    {{0x0F, 0x33}, "db 2 ", 2, false},
    {{0xFE, 0x10}, "db 3 ", 3, false},
    {{0xFF, 0x38}, "db 3 ", 3, false},
    {{0xFF, 0x3C, 0x24}, "db 4 ", 4, false},
    {{0xD9, 0x08}, "db 3 ", 3, false},
    {{0xD9, 0xD1}, "db 3 ", 3, false},
    {{0xF7, 0xC1, 0x78, 0x56, 0x34, 0x12}, "test ecx,0x12345678", 6, true},
    {{0x66, 0xF7, 0xC1, 0x34, 0x12}, "test cx,0x1234", 5, true},
    {{0xF6, 0xC1, 0x34}, "test cl,0x34", 3, true},
    {{0xF7, 0x00, 0x01, 0, 0, 0}, "test [eax],0x00000001", 6, true},
    {{0xF7, 0x08, 0x05}, "test dword ptr [eax],0x05", 3, true},
    {{0xF7, 0xD8}, "neg eax", 2, true},
    {{0xF7, 0x20}, "mul dword ptr [eax]", 2, true},
    {{0xC8, 0x10, 0x00, 0x02}, "enter 0x0010,0x02", 4, true},
    {{0xC2, 0x08, 0x00}, "ret 0x0008", 3, true},
    {{0xCC}, "int 3", 1, true},
    {{0xCD, 0x80}, "int 0x80", 2, true},
    {{0xD8, 0xC3}, "fadd st(3)", 2, true},
    {{0xDC, 0xC3}, "fadd st(3)", 2, true},
    {{0xD9, 0x00}, "fld dword ptr [eax]", 2, true},
    {{0xDD, 0x5D, 0xF8}, "fstp qword ptr [ebp-0x08]", 3, true},
    {{0xDB, 0x28}, "fld tbyte ptr [eax]", 2, true},
    {{0xDF, 0x2C, 0x24}, "fild qword ptr [esp]", 3, true},
    {{0xD9, 0x7D, 0xFE}, "fstcw word ptr [ebp-0x02]", 3, true},
    {{0xDF, 0xE0}, "fstsw ax", 2, true},
    {{0xD9, 0xE8}, "fld1 ", 2, true},
    {{0xD9, 0xC9}, "fxch st(1)", 2, true},
    {{0xDE, 0xD9}, "fcompp ", 2, true},
    {{0xDB, 0xE3}, "fninit ", 2, true},
    {{0xDB, 0xE9}, "fucomi st(1)", 2, true},
    {{0x26, 0x8B, 0x00}, "mov eax,es:[eax]", 3, true},
    {{0x26, 0x8B, 0x45, 0xFC}, "mov eax,[ebp-0x04]", 4, true},
    {{0x64, 0x8B, 0x05, 0, 0, 0, 0}, "mov eax,fs:[0x00000000]", 7, true},
    {{0x8B, 0x04, 0x24}, "mov eax,[esp]", 3, true},
    {{0x8B, 0x44, 0x24, 0x08}, "mov eax,[esp+0x08]", 4, true},
    {{0x8B, 0x84, 0xF5, 0x80, 0xFF, 0xFF, 0xFF}, "mov eax,[ebp+esi*8-0x00000080]", 7, true},
    {{0x8B, 0x04, 0x8D, 0x00, 0x10, 0, 0}, "mov eax,[ecx*4+0x00001000]", 7, true},
    {{0x8B, 0x05, 0x78, 0x56, 0x34, 0x12}, "mov eax,[0x12345678]", 6, true},
    {{0xA1, 0x78, 0x56, 0x34, 0x12}, "mov eax,[0x12345678]", 5, true},
    {{0x65, 0xA1, 0x14, 0, 0, 0}, "mov eax, gs:[0x00000014]", 6, true},
    {{0xA2, 0x78, 0x56, 0x34, 0x12}, "mov [0x12345678],al", 5, true},
    {{0x66, 0x8B, 0x01}, "mov ax,[ecx]", 3, true},
    {{0x66, 0x81, 0x00, 0x34, 0x12}, "add word ptr [eax],0x1234", 5, true},
    {{0x81, 0x03, 0x78, 0x56, 0x34, 0x12}, "add [ebx],0x12345678", 6, true},
    {{0x67, 0x8B, 0x00}, "mov eax,[bx+si]", 3, true},
    {{0x67, 0x8B, 0x46, 0x04}, "mov eax,[bp+0x04]", 4, true},
    {{0x67, 0x8B, 0x06, 0x34, 0x12}, "mov eax,[0x1234]", 5, true},
    {{0x67, 0x8B, 0x02}, "mov eax,ss:[bp+si]", 3, true},
    {{0x0F, 0xB6, 0x01}, "movzx eax,[ecx]", 3, true},
    {{0x0F, 0xBE, 0xC1}, "movsx eax,cl", 3, true},
    {{0x0F, 0x94, 0xC0}, "setz al", 3, true},
    {{0x0F, 0x44, 0xC1}, "cmovz eax,ecx", 3, true},
    {{0x0F, 0xA4, 0xD0, 0x07}, "shld eax,edx,0x07", 4, true},
    {{0x0F, 0xAD, 0xD0}, "shrd eax,edx,cl", 3, true},
    {{0x0F, 0xBA, 0xE0, 0x03}, "bt eax,0x03", 4, true},
    {{0x0F, 0xCE}, "bswap esi", 2, true},
    {{0x66, 0x0F, 0xCE}, "bswap esi", 3, true},
    {{0x0F, 0xA2}, "cpuid ", 2, true},
    {{0x0F, 0x31}, "rdtsc ", 2, true},
    {{0x0F, 0xC7, 0x0E}, "cmpxchg8b qword ptr [esi]", 3, true},
    {{0x0F, 0x22, 0xC0}, "mov cr0,eax", 3, true},
    {{0x0F, 0x21, 0xF8}, "mov eax,dr7", 3, true},
    {{0x0F, 0x01, 0x10}, "lgdt [eax]", 3, true},
    {{0x8C, 0x18}, "mov [eax],ds", 2, true},
    {{0xD1, 0xE0}, "shl eax,1", 2, true},
    {{0xD3, 0x38}, "sar [eax],cl", 2, true},
    {{0xC0, 0x00, 0x05}, "rol byte ptr [eax],0x05", 3, true},
    {{0x6A, 0xFF}, "push -0x01", 2, true},
    {{0x68, 0x78, 0x56, 0x34, 0x12}, "push 0x12345678", 5, true},
    {{0x6B, 0xC1, 0xFD}, "imul eax,ecx,-0x03", 3, true},
    {{0x0F, 0x6E, 0xC0}, "movd mm0,eax", 3, true},
    {{0x0F, 0x6F, 0x10}, "movq mm2,[eax]", 3, true},
    {{0x0F, 0x71, 0xD1, 0x03}, "psrlw mm1,0x03", 4, true},
    {{0x0F, 0x72, 0xE2, 0x04}, "psrad mm2,0x04", 4, true},
    {{0x0F, 0x73, 0xF3, 0x05}, "psllq mm3,0x05", 4, true},
    {{0x0F, 0xEF, 0xD2}, "pxor mm2,mm2", 3, true},
    {{0xEC}, "in al,dx", 1, true},
    {{0xE6, 0x61}, "out 0x61,al", 2, true},
    {{0x91}, "xchg ecx,eax", 1, true},
    {{0xD7}, "xlat ", 1, true},
    {{0xCF}, "iret ", 1, true},
};

TEST(EdgeCases, TableOfEncodings) {
    BufferClient c;
    for (const Case& k : kCases) {
        c.setBytes(k.bytes);
        // This must come before the next two checks, since it decodes the new bytes that length
        // and isValid then describe.
        std::string got = c.line(0x1000);
        // The bytes are printed as well because different rows can share a text, as the "db 2 "
        // rows do.
        EXPECT_EQ(got, k.line) << "bytes " << testing::PrintToString(k.bytes);
        EXPECT_EQ(c.length(), k.length) << k.line;
        EXPECT_EQ(c.isValid(), k.valid) << k.line;
    }
}

TEST(EdgeCases, PrefixTexts) {
    BufferClient c({0xF0, 0xF2, 0xA4});
    c.decodeAt(c.at(0x1000));
    char p[16];
    // With both F0 and F2 present the repeat prefix wins over lock. F2 reads "rep" before movsb,
    // whereas the table above expects "repnz" before scasb.
    EXPECT_STREQ(c.prefixText(p, sizeof p), "rep");
    c.setBytes({0xF0, 0x01, 0x08});
    c.decodeAt(c.at(0x1000));
    EXPECT_STREQ(c.prefixText(p, sizeof p), "lock");
    // F0 before an undefined opcode: the prefix byte was consumed, but the text stays empty.
    c.setBytes({0xF0, 0x0F, 0x0B});  // invalid: no prefix text
    c.decodeAt(c.at(0x1000));
    EXPECT_STREQ(c.prefixText(p, sizeof p), "");
}

TEST(EdgeCases, TextsAreCutToTheBuffer) {
    BufferClient c({0xC7, 0x45, 0xFC, 0, 0, 0, 0});
    c.decodeAt(c.at(0x1000));
    char b[8];
    // Eight bytes hold seven characters and the terminator, so the text ends right after "0x".
    EXPECT_STREQ(c.argumentsText(b, sizeof b), "[ebp-0x");
    EXPECT_STREQ(c.mnemonicText(b, 3), "mo");
    // Arguments count from 0, so index 1 is the immediate.
    EXPECT_STREQ(c.argText(1, b, sizeof b), "0x00000");
    EXPECT_STREQ(c.argText(2, b, sizeof b), "");  // beyond the operand count
    // The whole line: a buffer shorter than line + 3 is left alone.
    std::string line = "mov [ebp-0x04],0x00000000";
    // The line has 25 characters, so this buffer has 27 bytes, one fewer than the 28 that format
    // needs.
    std::vector<char> buf(line.size() + 2, '#');
    // The terminator lets the untouched buffer be read as a string of 26 fill characters.
    buf.back() = 0;
    c.format(c.at(0x1000), buf.data(), buf.size());
    EXPECT_EQ(std::string(buf.data()), std::string(line.size() + 1, '#'));
    // At exactly line + 3 bytes the whole text is written; nothing is ever cut here, in contrast
    // to the part texts above.
    std::vector<char> ok(line.size() + 3, '#');
    c.format(c.at(0x1000), ok.data(), ok.size());
    EXPECT_EQ(std::string(ok.data()), line);
}

TEST(EdgeCases, HexPrefixOfTheClient) {
    // The local type inherits the constructors, so the client can be built from bytes directly
    // with just the prefix replaced.
    struct Dollar : BufferClient {
        using BufferClient::BufferClient;
        const char* hexPrefix() override { return "$"; }
    } c({0x83, 0xC4, 0xF0});
    // The byte F0 is -16 as a signed immediate, and the sign goes before the prefix: -$10, not
    // $-10.
    EXPECT_EQ(c.line(0x1000), "add esp,-$10");
}

TEST(EdgeCases, SymbolNamesForTargetsAndDisplacements) {
    struct Named : BufferClient {
        using BufferClient::BufferClient;
        // Returning true tells the formatter that buf holds a name; false makes it print the
        // number.
        bool symbolName(const DbkAddr& a, int, char* buf, size_t size) override {
            if (a.kind != DbkAddr::FLAT32) return false;
            if (a.offset == 0x2000) return snprintf(buf, size, "target"), true;
            if (a.offset == 0x403000) return snprintf(buf, size, "slot"), true;
            return false;
        }
    };
    Named c({0xE8, 0xFB, 0x0F, 0, 0});  // 0x1005 + 0xFFB = 0x2000
    EXPECT_EQ(c.line(0x1000), "call target");
    // An absolute memory operand is looked up by the address of the slot, not by the pointer
    // stored in it.
    c.setBytes({0xFF, 0x15, 0x00, 0x30, 0x40, 0x00});
    EXPECT_EQ(c.line(0x1000), "call dword ptr [slot]");
    // The displacement is looked up by itself even though a base register is added to it, so the
    // name simply stands in for the number after "eax+".
    c.setBytes({0x8B, 0x80, 0x00, 0x30, 0x40, 0x00});
    EXPECT_EQ(c.line(0x1000), "mov eax,[eax+slot]");
}

TEST(EdgeCases, SixteenBitSegmentedCode) {
    // The instructions lie back to back and start at 0x1000, 0x1002, 0x1005 and 0x100B.
    BufferClient c({0x8B, 0x00, 0xB8, 0x34, 0x12, 0x66, 0xB8, 0x78, 0x56, 0x34, 0x12, 0xEB, 0x10});
    // The same bytes 8B 00 would read as "mov eax,[eax]" in flat code; here both the operand and
    // the address default to 16 bits.
    EXPECT_EQ(c.line(0x1000, DbkAddr::SEG16), "mov ax,[bx+si]");
    EXPECT_EQ(c.line(0x1002, DbkAddr::SEG16), "mov ax,0x1234");
    // In 16-bit code the prefix 66 selects the 32-bit operand, the reverse of its effect in flat
    // code. Prefix, opcode and four immediate bytes make the length of 6.
    EXPECT_EQ(c.line(0x1005, DbkAddr::SEG16), "mov eax,0x12345678");
    EXPECT_EQ(c.length(), 6);
    // Offsets wrap at 0x10000.
    c.setBytes({0xEB, 0x10}, 0xFFF0);
    c.decodeAt(c.at(0xFFF0, DbkAddr::SEG16, 0x1234));
    DbkAddr t = c.xferAddr();
    // 0xFFF0 + 2 + 0x10 = 0x10002, which is kept to 16 bits as 0x0002.
    EXPECT_EQ(t.offset, 0x0002u);
    EXPECT_EQ(t.kind, DbkAddr::SEG16);
    // A near jump stays in its segment, so the segment given to decodeAt comes back with the
    // target.
    EXPECT_EQ(t.segment, 0x1234);
    c.setBytes({0x90}, 0xFFFF);
    c.decodeAt(c.at(0xFFFF, DbkAddr::SEG16));
    // The one-byte step from 0xFFFF wraps in the same way as a jump.
    EXPECT_EQ(c.nextAddr().offset, 0u);
}

TEST(Targets, DirectAndIndirect) {
    BufferClient c;
    struct T {
        std::vector<uint8_t> bytes;
        // The expected offset, with the instruction itself placed at 0x1000.
        uint32_t target;
        // The expected address kind: near transfers keep the flat kind, while direct far ones
        // carry a segment and become SEG32 or SEG16.
        uint8_t kind;
    };
    c.setReg(17, 0x5000);     // eax
    c.setReg(20, 0x6000);     // ebx
    // The client holds ax under its own number, apart from eax, so the two can have unrelated
    // values and the test shows which one was read.
    c.setReg(9, 0x7777);      // ax
    c.poke32(0x403000, 0x401234);
    // The entry with index 3 of a jump table at 0x2000, reached through [eax*4+0x00002000] at
    // 0x200C.
    c.poke32(0x2000 + 3 * 4, 0x8888);
    // The word at ebx + 8, used by both the near and the far indirect call.
    c.poke32(0x6008, 0x9999);
    // The value 3 serves two rows: as the target itself in call eax and as the index in the table
    // jump.
    c.setReg(17, 3);
    // Relative targets count from the end of the instruction: E8 with 0x10 gives 0x1000 + 5 + 0x10
    // = 0x1015, and the six-byte jnz with -0x1000 gives 6.
    const T cases[] = {
        {{0xE8, 0x10, 0, 0, 0}, 0x1015, DbkAddr::FLAT32},
        {{0x74, 0xFE}, 0x1000, DbkAddr::FLAT32},
        {{0xE2, 0x05}, 0x1007, DbkAddr::FLAT32},
        {{0x0F, 0x85, 0x00, 0xF0, 0xFF, 0xFF}, 0x0006, DbkAddr::FLAT32},
        {{0xFF, 0x15, 0x00, 0x30, 0x40, 0x00}, 0x401234, DbkAddr::FLAT32},
        {{0xFF, 0xD0}, 3, DbkAddr::FLAT32},
        {{0xFF, 0x24, 0x85, 0x00, 0x20, 0, 0}, 0x8888, DbkAddr::FLAT32},
        {{0xFF, 0x53, 0x08}, 0x9999, DbkAddr::FLAT32},
        {{0xFF, 0x5B, 0x08}, 0x9999, DbkAddr::FLAT32},  // far indirect: the offset word
        {{0x66, 0xFF, 0xD0}, 0x7777, DbkAddr::FLAT32},
        {{0xEA, 0x78, 0x56, 0x34, 0x12, 0x10, 0x00}, 0x12345678, DbkAddr::SEG32},
        {{0x66, 0x67, 0xEA, 0x78, 0x56, 0x10, 0x00}, 0x5678, DbkAddr::SEG16},
    };
    c.setReg(9, 0x7777);
    for (const T& k : cases) {
        c.setBytes(k.bytes);
        // A failed decode ends the test here, because the target checks after it would mean
        // nothing.
        ASSERT_GT(c.decodeAt(c.at(0x1000)), 0u) << testing::PrintToString(k.bytes);
        DbkAddr a = c.xferAddr();
        EXPECT_EQ(a.offset, k.target) << testing::PrintToString(k.bytes);
        EXPECT_EQ(a.kind, k.kind) << testing::PrintToString(k.bytes);
    }
    // Returns, interrupts and unreadable slots have no target.
    for (auto bytes : {std::vector<uint8_t>{0xC3}, {0xCD, 0x21}, {0x90}, {0xFF, 0x15, 0, 0, 0, 0x7F}}) {
        c.setBytes(bytes);
        c.decodeAt(c.at(0x1000));
        EXPECT_EQ(c.xferAddr().kind, DbkAddr::EMPTY) << testing::PrintToString(bytes);
    }
}

TEST(Targets, ClassesAndBehaviour) {
    BufferClient c;
    struct B {
        std::vector<uint8_t> bytes;
        // The two flags are independent: loop (E2) sets both, jcxz and setz just the first, call
        // and int just the second, and a plain jmp, ret or cmovz neither.
        bool cond, callLike;
    };
    const B cases[] = {
        {{0x74, 0x00}, true, false},       {{0xE2, 0x00}, true, true},
        {{0xE3, 0x00}, true, false},       {{0x0F, 0x94, 0xC0}, true, false},
        {{0xE8, 0, 0, 0, 0}, false, true}, {{0xFF, 0xD0}, false, true},
        {{0xCC}, false, true},             {{0xCD, 0x80}, false, true},
        {{0xCE}, false, true},             {{0xEB, 0x00}, false, false},
        {{0xC3}, false, false},            {{0x0F, 0x44, 0xC1}, false, false},
    };
    for (const B& k : cases) {
        c.setBytes(k.bytes);
        c.decodeAt(c.at(0x1000));
        EXPECT_EQ(c.isConditional(), k.cond) << testing::PrintToString(k.bytes);
        EXPECT_EQ(c.isCallLike(), k.callLike) << testing::PrintToString(k.bytes);
        // This client has no registers set, and the answer is false for the conditional rows as
        // well as for the others.
        EXPECT_FALSE(c.isConditionTrue());
    }
}

TEST(MemoryOperand, FirstOperandThatNamesMemory) {
    BufferClient c;
    // Distinct register values make each part of an address visible in the sum.
    c.setReg(20, 0x3000);  // ebx
    c.setReg(22, 0x8000);  // ebp
    c.setReg(18, 2);       // ecx
    struct M {
        std::vector<uint8_t> bytes;
        bool found;
        // The operand's address, not the memory content, and its width in bytes.
        uint32_t value, size;
    };
    // With ebp = 0x8000, [ebp-0x04] gives 0x7FFC. With ebx = 0x3000 and ecx = 2, [ebx+ecx*4+0x04]
    // gives 0x3000 + 8 + 4 = 0x300C. The sizes follow the operand: 1 for al, 2 with the prefix 66,
    // 8 and 10 for the x87 loads.
    const M cases[] = {
        {{0x8B, 0x03}, true, 0x3000, 4},
        {{0x88, 0x45, 0xFC}, true, 0x7FFC, 1},
        {{0x66, 0x89, 0x44, 0x8B, 0x04}, true, 0x3000 + 8 + 4, 2},
        {{0xDD, 0x03}, true, 0x3000, 8},
        {{0xDB, 0x2B}, true, 0x3000, 10},
        {{0xA1, 0x78, 0x56, 0x34, 0x12}, true, 0x12345678, 4},
        {{0xA0, 0x78, 0x56, 0x34, 0x12}, true, 0x12345678, 1},
        {{0x8B, 0xC3}, false, 0, 0},
        {{0x90}, false, 0, 0},
    };
    for (const M& k : cases) {
        c.setBytes(k.bytes);
        c.decodeAt(c.at(0x1000));
        uint32_t v = 0, s = 0;
        EXPECT_EQ(c.memoryOperand(&v, &s), k.found) << testing::PrintToString(k.bytes);
        // For rows without a memory operand just the result is checked; the two outputs are left
        // open.
        if (k.found) {
            EXPECT_EQ(v, k.value) << testing::PrintToString(k.bytes);
            EXPECT_EQ(s, k.size) << testing::PrintToString(k.bytes);
        }
    }
}

TEST(InvalidInput, UnreadableAndTruncated) {
    // E8 needs four displacement bytes and only two follow.
    BufferClient c({0xE8, 0x00, 0x00});  // call cut short by the end of memory
    EXPECT_EQ(c.decodeAt(c.at(0x1000)), 0u);
    EXPECT_FALSE(c.isValid());
    // decodeAt returns 0 on failure, yet length still reports the bytes that were there, so the
    // two must not be taken for each other.
    EXPECT_EQ(c.length(), 3);
    EXPECT_EQ(c.decodeAt(c.at(0x5000)), 0u);  // nothing readable
    EXPECT_EQ(c.length(), 0);
    char m[16];
    // The mnemonic of a failed decode is built from the length, here 0.
    EXPECT_STREQ(c.mnemonicText(m, sizeof m), "db 0");
    std::vector<uint8_t> prefixes(16, 0x66);  // prefixes only, up to the 16 bytes read
    c.setBytes(prefixes);
    EXPECT_EQ(c.decodeAt(c.at(0x1000)), 0u);
    // The prefixes use up everything that was read before an opcode appears, so decoding ends in
    // failure instead of running on.
    EXPECT_EQ(c.length(), 16);
}

}  // namespace
