// The decoder's tables. The maps follow the Intel opcode maps of the Pentium
// Pro and Pentium MMX, without SSE and 3DNow!; the holes are where this
// decoder knows no instruction.
#include "X86Tables.h"

#include <cstring>

namespace dbk::x86 {
namespace {

// The position of a text is its mnemonic number, and decodeAt compares those numbers with ranges
// such as MN_GRP1 to MN_GRP8, so the placeholders at the front must keep their order and stay in
// step with the constants. A leading $, @ or % is a marker that mnemonicText expands by operand
// size. The length is fixed by MNEMONIC_COUNT: with too few texts the rest would be null, which
// mnemonicIndex must not meet.
const char* const kMnemonics[MNEMONIC_COUNT] = {
    "None", "Grp1", "Grp2", "Grp3", "Grp4", "Grp5", "Grp6", "Grp7", "Grp8", "Grp9", "GrpA",
    "Cop1", "Cop2", "Cop3", "Cop4", "Cop5", "Cop6", "Cop7", "Cop8", "Cop2a", "Cop2b", "Cop2c",
    "Cop2d", "Cop2e", "Cop3a", "Cop4a", "Cop7a", "Cop8a", "aaa", "aad", "aam", "aas", "adc",
    "add", "and", "arpl", "bound", "bsf", "bsr", "bswap", "bt", "btc", "btr", "bts", "call",
    "%cbw%cwde", "clc", "cld", "cli", "clts", "cmc", "cmp", "cmpsb", "$cmps", "cmpxchg",
    "cmpxchg8b", "cpuid", "%cwd%cdq", "daa", "das", "dec", "div", "enter", "hlt", "idiv", "imul",
    "in", "inc", "insb", "$ins", "int", "into", "invd", "invlpg", "iret", "jb", "jbe", "jcxz",
    "jl", "jle", "jmp", "jnb", "jnbe", "jnl", "jnle", "jno", "jnp", "jns", "jnz", "jo", "jp",
    "js", "jz", "lahf", "lar", "lds", "lea", "leave", "les", "lfs", "lgdt", "lgs", "lidt",
    "lldt", "lmsw", "lodsb", "$lods", "loop", "loope", "loopne", "lsl", "lss", "ltr", "mov",
    "movb", "movsb", "movsx", "$movs", "movzx", "mul", "neg", "nop", "not", "or", "out",
    "outsb", "$outs", "pop", "@popa", "@popf", "push", "@pusha", "@pushf", "rcl", "rcr",
    "rdmsr", "rdtsc", "ret", "rol", "ror", "rsm", "sahf", "sar", "sbb", "scasb", "$scas",
    "setb", "setbe", "setl", "setle", "setnb", "setnbe", "setnl", "setnle", "setno", "setnp",
    "setns", "setnz", "seto", "setp", "sets", "setz", "sgdt", "shl", "shld", "shr", "shrd",
    "sidt", "sldt", "smsw", "stc", "std", "sti", "stosb", "$stos", "str", "sub", "test",
    "verr", "verw", "wait", "wbinvd", "wrmsr", "xadd", "xchg", "xlat", "xor", "f2xm1", "fabs",
    "fadd", "faddp", "fiadd", "fbld", "fbstp", "fchs", "fclex", "fnclex", "fcom", "fcomp",
    "fcompp", "fcos", "fdecstp", "fdiv", "fdivp", "fidiv", "fdivr", "fdivrp", "fidivr", "ffree",
    "ficom", "ficomp", "fild", "fincstp", "fninit", "fist", "fistp", "fld", "fld1", "fldl2t",
    "fldl2e", "fldpi", "fldlg2", "fldln2", "fldz", "fldcw", "fldenv", "fmul", "fmulp", "fimul",
    "fnop", "fpatan", "fprem", "fprem1", "fptan", "frndint", "frstor", "fsave", "fnsave",
    "fscale", "fsin", "fsincos", "fsqrt", "fst", "fstp", "fstcw", "fnstcw", "fstenv",
    "fnstenv", "fstsw", "fnstsw", "fsub", "fsubp", "fisub", "fsubr", "fsubrp", "fisubr", "ftst",
    "fucom", "fucomp", "fucompp", "fwait", "fxam", "fxch", "fxtract", "fyl2x", "fyl2xp1",
    "feni", "fdisi", "fsetpm", "emms", "movd", "movq", "packssdw", "packsswb", "packuswb",
    "paddb", "paddd", "paddsb", "paddsw", "paddusb", "paddusw", "paddw", "pand", "pandn",
    "pcmpeqb", "pcmpeqd", "pcmpeqw", "pcmpgtb", "pcmpgtd", "pcmpgtw", "pmaddwd", "pmulhw",
    "pmullw", "por", "pshimd", "pshimq", "pshimw", "pslld", "psllq", "psllw", "psrad", "psraw",
    "psrld", "psrlq", "psrlw", "psubb", "psubd", "psubsb", "psubsw", "psubusb", "psubusw",
    "psubw", "punpckhbw", "punpckhdq", "punpckhwd", "punpcklbw", "punpckldq", "punpcklwd",
    "pxor", "cmovo", "cmovno", "cmovb", "cmovnb", "cmovz", "cmovnz", "cmovbe", "cmovnbe",
    "cmovs", "cmovns", "cmovp", "cmovnp", "cmovl", "cmovnl", "cmovle", "cmovnle", "fcmovb",
    "fcmovbe", "fcmove", "fcmovu", "fcmovnb", "fcmovnbe", "fcmovne", "fcmovnu", "fucomi",
    "fucomip", "fcomi", "fcomip", "sysenter", "sysexit",
};

// Numbers 1-8 are the byte, 9-16 the word and 17-24 the dword registers, each in the encoding
// order of x86, so a set's base plus a 3-bit field gives the name. The segment registers start at
// 41, which segName relies on.
const char* const kRegNames[] = {
    "None", "al", "cl", "dl", "bl", "ah", "ch", "dh", "bh", "ax", "cx", "dx", "bx", "sp", "bp",
    "si", "di", "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eax", "ecx", "edx",
    "ebx", "esp", "ebp", "esi", "edi", "eaxal", "ecxcl", "edxdl", "ebxbl", "espah", "ebpch",
    "esidh", "edibh", "es", "cs", "ss", "ds", "fs", "gs", "EOL",
};

// Source form of a table entry: mnemonic text (null for a hole), operands,
// transfer class, behaviour; prefixes and the 0F escape are marked by kind.
struct Src {
    // A null text is what makes a hole; build tests it before kind, so the default kind of 1 does
    // not matter there.
    const char* mn = nullptr;
    uint8_t o[3] = {0, 0, 0};
    uint8_t xfer = 0, behav = 0;
    // 1 is an ordinary entry, 2 the 0F escape and 3 a prefix. build replaces 1 by the kind of the
    // map being built.
    uint8_t kind = 1;
    // Used by prefixes alone, in the layout of DecodedInstr::mode: segment in bits 0-2, lock/rep
    // in 3-5, operand size in 6, address size in 7.
    uint8_t pfx = 0;
};

// Operands come before the transfer class, so an entry with a class but fewer than three operands
// has to pass zeros in between, as ret does.
constexpr Src S(const char* mn, uint8_t a = 0, uint8_t b = 0, uint8_t c = 0, uint8_t x = 0,
                uint8_t bh = 0) {
    Src s;
    s.mn = mn;
    s.o[0] = a;
    s.o[1] = b;
    s.o[2] = c;
    s.xfer = x;
    s.behav = bh;
    return s;
}
// The text "None" keeps the entry from being taken for a hole. For example 0x2E is P(0x02),
// segment code 2 or cs, and 0x66 is P(0x40), the operand size bit.
constexpr Src P(uint8_t bits) {
    Src s;
    s.mn = "None";
    s.kind = 3;
    s.pfx = bits;
    return s;
}
constexpr Src ESC() {
    Src s;
    s.mn = "None";
    s.kind = 2;
    return s;
}
constexpr Src H() { return Src{}; }

// The transfer class tells xferAddr how to find the target. isConditional looks at the behaviour
// bits instead, so the jump entries pass BH_COND as well.
constexpr uint8_t JCC = XF_DIRECT | XF_COND;
constexpr uint8_t STR = BH_STRING;

// The six encodings each of these operations has, in opcode order: add fills 00 to 05 and or fills
// 08 to 0D. Both directions between register and ModRM operand come first, then the accumulator
// with an immediate.
#define ALU6(m) S(m, K_Eb, K_Gb), S(m, K_Ev, K_Gv), S(m, K_Gb, K_Eb), S(m, K_Gv, K_Ev), \
                S(m, K_al, K_Ib), S(m, K_eAX, K_Iv)
// Relies on the eight kinds being consecutive in OpKind and in encoding order. In REG8("inc",
// K_eAX) opcode 41 gets K_eAX + 1, which prints as ecx in 32-bit and cx in 16-bit mode.
#define REG8(m, first) S(m, first), S(m, first + 1), S(m, first + 2), S(m, first + 3), \
                       S(m, first + 4), S(m, first + 5), S(m, first + 6), S(m, first + 7)
#define REG8B(m, first, b) S(m, first, b), S(m, first + 1, b), S(m, first + 2, b), \
    S(m, first + 3, b), S(m, first + 4, b), S(m, first + 5, b), S(m, first + 6, b), S(m, first + 7, b)
// The order is that of the x86 condition codes 0 to 15 and must not change, since the low nibble
// of the opcode selects the entry. The prefix text is joined to each suffix by the compiler:
// position 4 gives "jz" for opcode 74 and "setz" for 0F 94.
#define CC16(p, a, x, bh) S(p "o", a, 0, 0, x, bh), S(p "no", a, 0, 0, x, bh), \
    S(p "b", a, 0, 0, x, bh), S(p "nb", a, 0, 0, x, bh), S(p "z", a, 0, 0, x, bh), \
    S(p "nz", a, 0, 0, x, bh), S(p "be", a, 0, 0, x, bh), S(p "nbe", a, 0, 0, x, bh), \
    S(p "s", a, 0, 0, x, bh), S(p "ns", a, 0, 0, x, bh), S(p "p", a, 0, 0, x, bh), \
    S(p "np", a, 0, 0, x, bh), S(p "l", a, 0, 0, x, bh), S(p "nl", a, 0, 0, x, bh), \
    S(p "le", a, 0, 0, x, bh), S(p "nle", a, 0, 0, x, bh)
// Same condition order as CC16, but with two operands and no behaviour bits, so isConditional
// answers false for these moves.
#define CMOV16(a, b) S("cmovo", a, b), S("cmovno", a, b), S("cmovb", a, b), S("cmovnb", a, b), \
    S("cmovz", a, b), S("cmovnz", a, b), S("cmovbe", a, b), S("cmovnbe", a, b), \
    S("cmovs", a, b), S("cmovns", a, b), S("cmovp", a, b), S("cmovnp", a, b), \
    S("cmovl", a, b), S("cmovnl", a, b), S("cmovle", a, b), S("cmovnle", a, b)

// Indexed by the opcode byte itself, so each entry must stay in its place and an unused opcode
// needs an H(). The quiet kinds record implied operands that are not printed. The Grp and Cop
// entries are placeholders: decodeAt reads the ModRM byte and takes the real mnemonic from kGroups
// or the x87 tables.
const Src kOneByte[256] = {
    // 00
    ALU6("add"), S("push", K_es), S("pop", K_es), ALU6("or"), S("push", K_cs), ESC(),
    // 10
    ALU6("adc"), S("push", K_ss), S("pop", K_ss), ALU6("sbb"), S("push", K_ds), S("pop", K_ds),
    // 20
    ALU6("and"), P(0x01), S("daa"), ALU6("sub"), P(0x02), S("das"),
    // 30
    ALU6("xor"), P(0x03), S("aaa"), ALU6("cmp"), P(0x04), S("aas"),
    // 40
    REG8("inc", K_eAX), REG8("dec", K_eAX),
    // 50
    REG8("push", K_eAX), REG8("pop", K_eAX),
    // 60
    S("@pusha"), S("@popa"), S("bound", K_Gv, K_Ma), S("arpl", K_Ew, K_Gw), P(0x05), P(0x06),
    P(0x40), P(0x80), S("push", K_Iv), S("imul", K_Gv, K_Ev, K_Iv), S("push", K_Isb),
    S("imul", K_Gv, K_Ev, K_Isb), S("insb", K_Yb, K_quiet_dx, 0, 0, STR),
    S("$ins", K_Yv, K_quiet_dx, 0, 0, STR), S("outsb", K_quiet_dx, K_Xb, 0, 0, STR),
    S("$outs", K_quiet_dx, K_Xv, 0, 0, STR),
    // 70
    CC16("j", K_Jb, JCC, BH_COND),
    // 80
    S("Grp1", K_Eb, K_Ib), S("Grp1", K_Ev, K_Iv), S("Grp1", K_Eb, K_Ib), S("Grp1", K_Ev, K_Isb),
    S("test", K_Eb, K_Gb), S("test", K_Ev, K_Gv), S("xchg", K_Eb, K_Gb), S("xchg", K_Ev, K_Gv),
    S("mov", K_Eb, K_Gb), S("mov", K_Ev, K_Gv), S("mov", K_Gb, K_Eb), S("mov", K_Gv, K_Ev),
    S("mov", K_Ew, K_Sw), S("lea", K_Gv, K_M_), S("mov", K_Sw, K_Ew), S("pop", K_Ev),
    // 90
    S("nop"), S("xchg", K_eCX, K_eAX), S("xchg", K_eDX, K_eAX), S("xchg", K_eBX, K_eAX),
    S("xchg", K_eSP, K_eAX), S("xchg", K_eBP, K_eAX), S("xchg", K_eSI, K_eAX),
    S("xchg", K_eDI, K_eAX), S("%cbw%cwde"), S("%cwd%cdq"),
    S("call", K_Ap, 0, 0, XF_DIRECT | XF_CALL, BH_CALLLIKE), S("wait"),
    S("@pushf", K_Fv, 0, 0, 0, BH_FLAGS), S("@popf", K_Fv, 0, 0, 0, BH_FLAGS), S("sahf"),
    S("lahf"),
    // A0
    S("mov", K_al, K_Ob), S("mov", K_eAX, K_Ov), S("mov", K_Ob, K_al), S("mov", K_Ov, K_eAX),
    S("movsb", K_Yb, K_Xb, 0, 0, STR), S("$movs", K_Yv, K_Xv, 0, 0, STR),
    S("cmpsb", K_Xb, K_Yb, 0, 0, STR), S("$cmps", K_Xv, K_Yv, 0, 0, STR),
    S("test", K_al, K_Ib), S("test", K_eAX, K_Iv), S("stosb", K_Yb, K_quiet_al, 0, 0, STR),
    S("$stos", K_Yv, K_quiet_eAX, 0, 0, STR), S("lodsb", K_quiet_al, K_Xb, 0, 0, STR),
    S("$lods", K_quiet_eAX, K_Xv, 0, 0, STR), S("scasb", K_quiet_al, K_Yb, 0, 0, STR),
    S("$scas", K_quiet_eAX, K_Yv, 0, 0, STR),
    // B0
    REG8B("mov", K_al, K_Ib), REG8B("mov", K_eAX, K_Iv),
    // C0
    S("Grp2", K_Eb, K_Ib), S("Grp2", K_Ev, K_Ib), S("ret", K_Iw, 0, 0, XF_RET),
    S("ret", 0, 0, 0, XF_RET), S("les", K_Gv, K_Mp), S("lds", K_Gv, K_Mp), S("mov", K_Eb, K_Ib),
    S("mov", K_Ev, K_Iv), S("enter", K_Iw, K_Ib), S("leave"), S("ret", K_Iw, 0, 0, XF_RET),
    S("ret", 0, 0, 0, XF_RET), S("int", K_3, 0, 0, XF_CALL, BH_CALLLIKE),
    S("int", K_Ib, 0, 0, XF_CALL, BH_CALLLIKE | BH_FLAGS),
    S("into", 0, 0, 0, XF_CALL, BH_CALLLIKE | BH_FLAGS), S("iret", 0, 0, 0, XF_RET, BH_FLAGS),
    // D0
    S("Grp2", K_Eb, K_1), S("Grp2", K_Ev, K_1), S("Grp2", K_Eb, K_cl), S("Grp2", K_Ev, K_cl),
    S("aam", K_Ib), S("aad", K_Ib), H(), S("xlat"), S("Cop1"), S("Cop2"), S("Cop3"), S("Cop4"),
    S("Cop5"), S("Cop6"), S("Cop7"), S("Cop8"),
    // E0
    S("loopne", K_Jb, 0, 0, JCC, BH_COND | BH_CALLLIKE),
    S("loope", K_Jb, 0, 0, JCC, BH_COND | BH_CALLLIKE),
    S("loop", K_Jb, 0, 0, JCC, BH_COND | BH_CALLLIKE), S("jcxz", K_Jb, 0, 0, JCC, BH_COND),
    S("in", K_al, K_Ib), S("in", K_eAX, K_Ib), S("out", K_Ib, K_al), S("out", K_Ib, K_eAX),
    S("call", K_Jv, 0, 0, XF_DIRECT | XF_CALL, BH_CALLLIKE),
    S("jmp", K_Jv, 0, 0, XF_DIRECT | XF_JUMP), S("jmp", K_Ap, 0, 0, XF_DIRECT | XF_JUMP),
    S("jmp", K_Jb, 0, 0, XF_DIRECT | XF_JUMP), S("in", K_al, K_dx), S("in", K_eAX, K_dx),
    S("out", K_dx, K_al), S("out", K_dx, K_eAX),
    // F0
    P(0x08), H(), P(0x10), P(0x18), S("hlt"), S("cmc"), S("Grp3", K_Eb), S("Grp3", K_Ev),
    S("clc"), S("stc"), S("cli"), S("sti"), S("cld"), S("std"), S("Grp4"), S("Grp5"),
};

// Rows of the 0F map, by high nibble of the second byte (rows 1 and 5 absent).
const Src kTwoByte[14][16] = {
    {S("Grp6"), S("Grp7"), S("lar", K_Gv, K_Ew), S("lsl", K_Gv, K_Ew), H(), H(), S("clts"), H(),
     S("invd"), S("wbinvd"), H(), H(), H(), H(), H(), H()},
    {S("mov", K_Rd, K_Cd), S("mov", K_Rd, K_Dd), S("mov", K_Cd, K_Rd), S("mov", K_Dd, K_Rd),
     S("mov", K_Rd, K_Td), H(), S("mov", K_Td, K_Rd), H(), H(), H(), H(), H(), H(), H(), H(), H()},
    {S("wrmsr"), S("rdtsc"), S("rdmsr"), H(), S("sysenter"), S("sysexit"), H(), H(), H(), H(),
     H(), H(), H(), H(), H(), H()},
    {CMOV16(K_Gv, K_Ev)},
    {S("punpcklbw", K_Pl, K_Qd), S("punpcklwd", K_Pl, K_Qd), S("punpckldq", K_Pl, K_Qd),
     S("packsswb", K_Pl, K_Ql), S("pcmpgtb", K_Pl, K_Ql), S("pcmpgtw", K_Pl, K_Ql),
     S("pcmpgtd", K_Pl, K_Ql), S("packuswb", K_Pl, K_Ql), S("punpckhbw", K_Pl, K_Ql),
     S("punpckhwd", K_Pl, K_Ql), S("punpckhdq", K_Pl, K_Ql), S("packssdw", K_Pl, K_Ql), H(), H(),
     S("movd", K_Pl, K_Ed), S("movq", K_Pl, K_Ql)},
    {H(), S("GrpA", K_PRl, K_Ib), S("GrpA", K_PRl, K_Ib), S("GrpA", K_PRl, K_Ib),
     S("pcmpeqb", K_Pl, K_Ql), S("pcmpeqw", K_Pl, K_Ql), S("pcmpeqd", K_Pl, K_Ql), S("emms"),
     H(), H(), H(), H(), H(), H(), S("movd", K_Ed, K_Pd), S("movq", K_Ql, K_Pl)},
    {CC16("j", K_Jv, JCC, BH_COND)},
    {CC16("set", K_Eb, 0, BH_COND)},
    {S("push", K_fs), S("pop", K_fs), S("cpuid", K_quiet_eAX), S("bt", K_Ev, K_Gv),
     S("shld", K_Ev, K_Gv, K_Ib), S("shld", K_Ev, K_Gv, K_cl), S("cmpxchg", K_Eb, K_Gb),
     S("cmpxchg", K_Ev, K_Gv), S("push", K_gs), S("pop", K_gs), S("rsm"), S("bts", K_Ev, K_Gv),
     S("shrd", K_Ev, K_Gv, K_Ib), S("shrd", K_Ev, K_Gv, K_cl), H(), S("imul", K_Gv, K_Ev)},
    {S("cmpxchg", K_Eb, K_Gb), S("cmpxchg", K_Ev, K_Gv), S("lss", K_Gv, K_Mp),
     S("btr", K_Ev, K_Gv), S("lfs", K_Gv, K_Mp), S("lgs", K_Gv, K_Mp), S("movzx", K_Gv, K_Eb),
     S("movzx", K_Gv, K_Ew), H(), H(), S("Grp8", K_Ev, K_Ib), S("btc", K_Ev, K_Gv),
     S("bsf", K_Gv, K_Ev), S("bsr", K_Gv, K_Ev), S("movsx", K_Gv, K_Eb), S("movsx", K_Gv, K_Ew)},
    {S("xadd", K_Eb, K_Gb), S("xadd", K_Ev, K_Gv), H(), H(), H(), H(), H(),
     S("cmpxchg8b", K_Ml), REG8("bswap", K_eax)},
    {H(), S("psrlw", K_Pl, K_Ql), S("psrld", K_Pl, K_Ql), S("psrlq", K_Pl, K_Ql), H(),
     S("pmullw", K_Pl, K_Ql), H(), H(), S("psubusb", K_Pl, K_Ql), S("psubusw", K_Pl, K_Ql), H(),
     S("pand", K_Pl, K_Ql), S("paddusb", K_Pl, K_Ql), S("paddusw", K_Pl, K_Ql), H(),
     S("pandn", K_Pl, K_Ql)},
    {H(), S("psraw", K_Pl, K_Ql), S("psrad", K_Pl, K_Ql), H(), H(), S("pmulhw", K_Pl, K_Ql),
     H(), H(), S("psubsb", K_Pl, K_Ql), S("psubsw", K_Pl, K_Ql), H(), S("por", K_Pl, K_Ql),
     S("paddsb", K_Pl, K_Ql), S("paddsw", K_Pl, K_Ql), H(), S("pxor", K_Pl, K_Ql)},
    {H(), S("psllw", K_Pl, K_Ql), S("pslld", K_Pl, K_Ql), S("psllq", K_Pl, K_Ql), H(),
     S("pmaddwd", K_Pl, K_Ql), H(), H(), S("psubb", K_Pl, K_Ql), S("psubw", K_Pl, K_Ql),
     S("psubd", K_Pl, K_Ql), H(), S("paddb", K_Pl, K_Ql), S("paddw", K_Pl, K_Ql),
     S("paddd", K_Pl, K_Ql), H()},
};
// Maps the high nibble of the second opcode byte to a row of kTwoByte, with -1 for the nibbles
// that have none. 0F B6 has nibble 11, so it uses row 9, column 6: movzx Gv,Eb.
const int8_t kRowOf[16] = {0, -1, 1, 2, 3, -1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Row is the group number minus one, column the reg field of ModRM. Operands here are merged with
// those of the opcode, so a group lists only what its opcode entry lacks; a 0 keeps the slot as it
// was. 83 EC 08 goes to row 0, column 5, and becomes sub esp,0x08 with the operands Ev and Isb of
// opcode 83.
const Src kGroups[9][8] = {
    {S("add"), S("or"), S("adc"), S("sbb"), S("and"), S("sub"), S("xor"), S("cmp")},
    {S("rol"), S("ror"), S("rcl"), S("rcr"), S("shl"), S("shr"), S("shl"), S("sar")},
    {S("test", 0, K_Ib), S("test", 0, K_Ib), S("not"), S("neg"), S("mul"), S("imul"), S("div"),
     S("idiv")},
    {S("inc", K_Eb), S("dec", K_Eb), H(), H(), H(), H(), H(), H()},
    {S("inc", K_Ev), S("dec", K_Ev), S("call", K_Ev, 0, 0, XF_INDIRECT | XF_CALL, BH_CALLLIKE),
     S("call", K_Ep, 0, 0, XF_INDIRECT | XF_CALL, BH_CALLLIKE),
     S("jmp", K_Ev, 0, 0, XF_INDIRECT | XF_JUMP), S("jmp", K_Ep, 0, 0, XF_INDIRECT | XF_JUMP),
     S("push", K_Ev), H()},
    {S("sldt", K_Ew), S("str", K_Ew), S("lldt", K_Ew), S("ltr", K_Ew), S("verr", K_Ew),
     S("verw", K_Ew), H(), H()},
    {S("sgdt", K_Ms), S("sidt", K_Ms), S("lgdt", K_Ms), S("lidt", K_Ms), S("smsw", K_Ew), H(),
     S("lmsw", K_Ew), S("invlpg", K_M_)},
    {H(), H(), H(), H(), S("bt"), S("bts"), S("btr"), S("btc")},
    {H(), H(), H(), H(), H(), H(), H(), H()},
};

// MMX shift-immediate group: (reg >> 1) * 4 + (second opcode & 3).
const char* const kMmxShift[16] = {
    "None", "pshimw", "pshimd", "pshimq", "None", "psrlw", "psrld", "psrlq",
    "None", "psraw", "psrad", "pshimq", "None", "psllw", "pslld", "psllq",
};

// Eight memory forms in reg order, with st(0) as a quiet first operand. The memory kind k alone
// tells the rows apart, and it also gives the size word in the text.
#define FM8(a, b, c, d, e, f, g, h, k) S(a, K_0X, k), S(b, K_0X, k), S(c, K_0X, k), \
    S(d, K_0X, k), S(e, K_0X, k), S(f, K_0X, k), S(g, K_0X, k), S(h, K_0X, k)
// K_0X is not printed, so this and the next macro give the same text, such as fadd st(1) for D8 C1
// and DC C1. They differ in which operand comes first.
#define FR_ST0STI(m) S(m, K_0X, K_ZX)
#define FR_STIST0(m) S(m, K_ZX, K_0X)

// Used when mod is not 3. The row is the escape byte minus D8 and the column is reg: DD 45 F8 has
// row 5 and reg 0, so it is fld with K_M8 and prints as fld qword ptr [ebp-0x08] where no symbol
// is found.
const Src kFpuMem[8][8] = {
    {FM8("fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr", K_M4)},
    {S("fld", K_0X, K_M4), H(), S("fst", K_0X, K_M4), S("fstp", K_0X, K_M4), S("fldenv", K_M_),
     S("fldcw", K_Mw), S("fstenv", K_M_), S("fstcw", K_Mw)},
    {FM8("fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr", K_Md)},
    {S("fild", K_0X, K_Md), H(), S("fist", K_0X, K_Md), S("fistp", K_0X, K_Md), H(),
     S("fld", K_0X, K_MX), H(), S("fstp", K_0X, K_MX)},
    {FM8("fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr", K_M8)},
    {S("fld", K_0X, K_M8), H(), S("fst", K_0X, K_M8), S("fstp", K_0X, K_M8), S("frstor", K_M_),
     H(), S("fsave", K_M_), S("fstsw", K_Mw)},
    {FM8("fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr", K_Mw)},
    {S("fild", K_0X, K_Mw), H(), S("fist", K_0X, K_Mw), S("fistp", K_0X, K_Mw),
     S("fbld", K_0X, K_Mx), S("fild", K_0X, K_Ml), S("fbstp", K_0X, K_Mx), S("fistp", K_0X, K_Ml)},
};

// Used when mod is 3, with the same rows and columns as kFpuMem. The Cop2a to Cop8a entries have
// no operands of their own; they send decodeAt on to kFpuSub, where rm decides.
const Src kFpuReg[8][8] = {
    {FR_ST0STI("fadd"), FR_ST0STI("fmul"), FR_ST0STI("fcom"), FR_ST0STI("fcomp"),
     FR_ST0STI("fsub"), FR_ST0STI("fsubr"), FR_ST0STI("fdiv"), FR_ST0STI("fdivr")},
    {FR_ST0STI("fld"), FR_ST0STI("fxch"), S("Cop2a"), H(), S("Cop2b"), S("Cop2c"), S("Cop2d"),
     S("Cop2e")},
    {FR_ST0STI("fcmovb"), FR_ST0STI("fcmove"), FR_ST0STI("fcmovbe"), FR_ST0STI("fcmovu"), H(),
     S("Cop3a"), H(), H()},
    {FR_ST0STI("fcmovnb"), FR_ST0STI("fcmovne"), FR_ST0STI("fcmovnbe"), FR_ST0STI("fcmovnu"),
     S("Cop4a"), FR_ST0STI("fucomi"), FR_ST0STI("fcomi"), H()},
    {FR_STIST0("fadd"), FR_STIST0("fmul"), H(), H(), FR_STIST0("fsubr"), FR_STIST0("fsub"),
     FR_STIST0("fdivr"), FR_STIST0("fdiv")},
    {S("ffree", K_ZX), H(), FR_STIST0("fst"), FR_STIST0("fstp"), FR_STIST0("fucom"),
     FR_STIST0("fucomp"), H(), H()},
    {FR_STIST0("faddp"), FR_STIST0("fmulp"), H(), S("Cop7a"), FR_STIST0("fsubrp"),
     FR_STIST0("fsubp"), FR_STIST0("fdivrp"), FR_STIST0("fdivp")},
    {H(), H(), H(), H(), S("Cop8a"), FR_ST0STI("fucomip"), FR_ST0STI("fcomip"), H()},
};

// The rows must follow the order of the placeholders Cop2a to Cop8a in kMnemonics, because
// decodeAt uses the distance from the first one as row number. D9 E8 has reg 5, which gives Cop2c,
// so row 2 and rm 0 lead to fld1.
const Src kFpuSub[9][8] = {
    {S("fnop"), H(), H(), H(), H(), H(), H(), H()},
    {S("fchs", K_0X), S("fabs", K_0X), H(), H(), S("ftst", K_0X), S("fxam", K_0X), H(), H()},
    {S("fld1", K_0X), S("fldl2t", K_0X), S("fldl2e", K_0X), S("fldpi", K_0X), S("fldlg2", K_0X),
     S("fldln2", K_0X), S("fldz", K_0X), H()},
    {S("f2xm1", K_0X), S("fyl2x", K_0X, K_1X), S("fptan", K_0X), S("fpatan", K_0X, K_1X),
     S("fxtract", K_0X), S("fprem1", K_0X, K_1X), S("fdecstp"), S("fincstp")},
    {S("fprem", K_0X, K_1X), S("fyl2xp1", K_0X, K_1X), S("fsqrt", K_0X), S("fsincos", K_0X),
     S("frndint", K_0X, K_1X), S("fscale", K_0X, K_1X), S("fsin", K_0X), S("fcos", K_0X)},
    {H(), S("fucompp", K_0X, K_1X), H(), H(), H(), H(), H(), H()},
    {S("feni"), S("fdisi"), S("fclex"), S("fninit"), S("fsetpm"), H(), H(), H()},
    {H(), S("fcompp", K_0X, K_1X), H(), H(), H(), H(), H(), H()},
    {S("fstsw", K_ax), H(), H(), H(), H(), H(), H(), H()},
};

constexpr uint8_t MR = F_MODRM | F_MEM;

// fetch lists the bytes an operand adds to the instruction, in the layout of DecodedInstr::sizes:
// displacement code in bits 0-2, immediate code in bits 3-5, then the ModRM flag.
KindInfo K(const char* n, uint8_t cls, uint8_t size = 0, uint8_t reg = 0, uint8_t seg = 0,
           uint8_t fetch = 0) {
    return KindInfo{n, cls, size, reg, seg, fetch};
}

// Describes each operand kind once: its class, which picks the branch in opText, its size code and
// the bytes it fetches. The loops over consecutive kinds count on the order of OpKind, so a kind
// put in the middle of such a run would shift the ones after it. Must run before build, which
// reads fetch.
void fillKinds(KindInfo* k) {
    k[K_None] = K("None", CL_NONE);
    const char* quiet[] = {"quiet_al", "quiet_dl", "quiet_ax", "quiet_dx",
                           "quiet_ax", "quiet_edx", "quiet_eAX", "quiet_eDX"};
    const uint8_t qsize[] = {SZ_B, SZ_B, SZ_W, SZ_W, SZ_D, SZ_D, SZ_V, SZ_V};
    const uint8_t qreg[] = {0, 2, 0, 2, 0, 2, 0, 2};
    for (int i = 0; i < 8; ++i) k[K_quiet_al + i] = K(quiet[i], CL_QUIET, qsize[i], qreg[i]);
    k[K_Fw] = K("Fw", CL_QUIET, SZ_W);
    k[K_Fd] = K("Fd", CL_QUIET, SZ_D);
    k[K_Fv] = K("Fv", CL_QUIET, SZ_V);
    const char* xy[] = {"Xb", "Xw", "Xd", "Xv", "Yb", "Yw", "Yd", "Yv"};
    // Takes SZ_B to SZ_V as consecutive codes. The X kinds are the source strings in ds, the Y
    // kinds the destinations in es.
    for (int i = 0; i < 8; ++i)
        k[K_Xb + i] = K(xy[i], CL_QUIET, uint8_t(SZ_B + i % 4), 0, i < 4 ? SEG_DS : SEG_ES);
    // A far pointer uses both fields: the offset goes into the displacement and the two-byte
    // selector, code 2, into the immediate. With a four-byte offset that makes 4 + 2 = 6 bytes
    // after the opcode.
    k[K_Ap16] = K("Ap", CL_FARPTR, SZ_P16, 0, SEG_CS, 2 | (2 << 3));
    k[K_Ap32] = K("Ap", CL_FARPTR, SZ_P32, 0, SEG_CS, 3 | (2 << 3));
    k[K_Ap] = K("Ap", CL_FARPTR, SZ_PA, 0, SEG_CS, 4 | (2 << 3));
    // The name of a constant is also its printed text, as in int 3 or a shift by 1.
    k[K_1] = K("1", CL_CONST);
    k[K_3] = K("3", CL_CONST);
    // K_Ib and K_Isb fetch the same single byte. They are separate kinds because opText prints the
    // first unsigned and the second with its sign.
    k[K_Ib] = K("Ib", CL_IMM, SZ_B, 0, 0, 1 << 3);
    k[K_Isb] = K("Isb", CL_IMM, SZ_B, 0, 0, 1 << 3);
    k[K_Iw] = K("Iw", CL_IMM, SZ_W, 0, 0, 2 << 3);
    k[K_Id] = K("Id", CL_IMM, SZ_D, 0, 0, 3 << 3);
    k[K_Iv] = K("Iv", CL_IMM, SZ_V, 0, 0, 4 << 3);
    struct { OpKind id; const char* n; uint8_t size; } e[] = {
        {K_Eb, "Eb", SZ_B}, {K_Ew, "Ew", SZ_W}, {K_Ed, "Ed", SZ_D}, {K_Ev, "Ev", SZ_V},
        {K_En, "En", SZ_NONE}, {K_Ef, "Ef", SZ_NONE}, {K_Ep, "Ep", SZ_PA}, {K_M_, "M_", SZ_NONE},
        {K_Ma, "Ma", SZ_NONE}, {K_Mn, "Mn", SZ_NONE}, {K_Mf, "Mf", SZ_NONE}, {K_Mp, "Mp", SZ_PA},
        {K_Ms, "Ms", SZ_P32}, {K_Mw, "Mw", SZ_W}, {K_Md, "Md", SZ_D}, {K_Ml, "Ml", SZ_Q},
        {K_M4, "M4", SZ_DREAL}, {K_M8, "M8", SZ_QREAL}, {K_MX, "MX", SZ_TREAL}, {K_Mx, "Mx", SZ_T},
    };
    // These kinds share one class, so register or memory is decided later from mod. The size picks
    // both the size word and the register set.
    for (auto& x : e) k[x.id] = K(x.n, CL_MODRM, x.size, 0, SEG_DS, MR);
    // The separate class makes modrmText name an mm register when mod is 3; the memory forms work
    // as for the other ModRM kinds.
    k[K_Ql] = K("Ql", CL_MMXMODRM, SZ_Q, 0, SEG_DS, MR);
    k[K_Qd] = K("Qd", CL_MMXMODRM, SZ_D, 0, SEG_DS, MR);
    const char* g[] = {"Cd", "Dd", "Gb", "Gw", "Gd", "Gv", "Sw", "Td"};
    const uint8_t gs[] = {SZ_D, SZ_D, SZ_B, SZ_W, SZ_D, SZ_V, SZ_W, SZ_D};
    for (int i = 0; i < 8; ++i) k[K_Cd + i] = K(g[i], CL_REG, gs[i], 0, 0, F_MODRM);
    k[K_Pl] = K("Pl", CL_MMXREG, SZ_Q, 0, 0, F_MODRM);
    k[K_Pd] = K("Pd", CL_MMXREG, SZ_D, 0, 0, F_MODRM);
    k[K_Rw] = K("Rw", CL_RMREG, SZ_W, 0, 0, F_MODRM);
    k[K_Rd] = K("Rd", CL_RMREG, SZ_D, 0, 0, F_MODRM);
    k[K_PRl] = K("PRl", CL_MMXRM, SZ_Q, 0, 0, F_MODRM);
    // The address follows the opcode directly, without a ModRM byte. Code 4 makes it two or four
    // bytes long by address size: in 32-bit code A1 is followed by four.
    k[K_Iu] = K("Iu", CL_MEMOFF, SZ_NONE, 0, SEG_DS, 4 | F_MEM);
    k[K_Ob] = K("Ob", CL_MEMOFF, SZ_B, 0, SEG_DS, 4 | F_MEM);
    k[K_Ow] = K("Ow", CL_MEMOFF, SZ_W, 0, SEG_DS, 4 | F_MEM);
    k[K_Od] = K("Od", CL_MEMOFF, SZ_D, 0, SEG_DS, 4 | F_MEM);
    k[K_Ov] = K("Ov", CL_MEMOFF, SZ_V, 0, SEG_DS, 4 | F_MEM);
    // Ten sets of eight names, stored from K_al on, with one size per set in fsize. opText adds
    // the reg field to the first kind of a set, such as K_cr0 or K_mm0, so each set must stay
    // complete, including the slots for registers marked with a question mark.
    const char* fixed[80] = {
        "al", "cl", "dl", "bl", "ah", "ch", "dh", "bh", "ax", "cx", "dx", "bx", "sp", "bp", "si",
        "di", "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "eAX", "eCX", "eDX", "eBX",
        "eSP", "eBP", "eSI", "eDI", "eAXal", "eCXcl", "eDXdl", "eBXbl", "eSPah", "eBPch", "eSIdh",
        "eDIbh", "es", "cs", "ss", "ds", "fs", "gs", "hs?", "is?", "cr0", "cr1", "cr2", "cr3",
        "cr4", "cr5?", "cr6?", "cr7?", "dr0", "dr1", "dr2", "dr3", "dr4", "dr5", "dr6", "dr7",
        "tr0?", "tr1?", "tr2?", "tr3", "tr4", "tr5", "tr6", "tr7", "mm0", "mm1", "mm2", "mm3",
        "mm4", "mm5", "mm6", "mm7"};
    const uint8_t fsize[10] = {SZ_B, SZ_W, SZ_D, SZ_V, SZ_V, SZ_W, SZ_D, SZ_D, SZ_D, SZ_Q};
    for (int i = 0; i < 80; ++i) k[K_al + i] = K(fixed[i], CL_FIXED, fsize[i / 8], uint8_t(i % 8));
    // The distance of a relative jump is fetched as a displacement, which is why decodeAt and
    // xferAddr find it in disp and not in imm.
    k[K_Jb] = K("Jb", CL_REL, SZ_B, 0, SEG_CS, 1);
    k[K_Jw] = K("Jw", CL_REL, SZ_W, 0, SEG_CS, 2);
    k[K_Jd] = K("Jd", CL_REL, SZ_D, 0, SEG_CS, 3);
    k[K_Jv] = K("Jv", CL_REL, SZ_V, 0, SEG_CS, 4);
    // The printed stack register comes from rm. The next two kinds are the implied st(0) and
    // st(1): they fetch nothing and are left out of the text.
    k[K_ZX] = K("ZX", CL_ST, SZ_TREAL, 0, 0, F_MODRM);
    k[K_0X] = K("0X", CL_STQUIET, SZ_TREAL, 0);
    k[K_1X] = K("1X", CL_STQUIET, SZ_TREAL, 1);
}

// Resolved kind for 32-bit operands (op32) and 32-bit addresses (ad32).
uint8_t resolve(int k, bool op32, bool ad32) {
    auto by = [](bool b, int w, int d) { return uint8_t(b ? d : w); };
    switch (k) {
        case K_Ev: return by(op32, K_Ew, K_Ed);
        case K_Gv: return by(op32, K_Gw, K_Gd);
        case K_Iv: return by(op32, K_Iw, K_Id);
        case K_Ov: return by(op32, K_Ow, K_Od);
        case K_Fv: return by(op32, K_Fw, K_Fd);
        case K_Xv: return by(op32, K_Xw, K_Xd);
        case K_Yv: return by(op32, K_Yw, K_Yd);
        case K_quiet_eAX: return by(op32, K_quiet_ax, K_quiet_eax);
        case K_quiet_eDX: return by(op32, K_quiet_dx, K_quiet_edx);
        case K_Ap: return by(ad32, K_Ap16, K_Ap32);
        case K_Jv: return by(ad32, K_Jw, K_Jd);
        default: break;
    }
    // The register kinds that depend on operand size keep their position in the set: K_eAX + 3
    // becomes K_eax + 3, ebx, or K_ax + 3, bx. Kinds that are already fixed map to themselves.
    if (k >= K_eAX && k <= K_eDI) return uint8_t((op32 ? K_eax : K_ax) + (k - K_eAX));
    if (k >= K_eAXal && k <= K_eDIbh) return uint8_t((op32 ? K_eax : K_ax) + (k - K_eAXal));
    return uint8_t(k);
}

// A linear search is enough, as it runs only while the tables are built. A text that is not in
// kMnemonics gives -1, which build stores as it is, so the source tables must spell each text
// exactly as there, marker included.
int mnemonicIndex(const char* text) {
    for (int i = 0; i < MNEMONIC_COUNT; ++i)
        if (std::strcmp(kMnemonics[i], text) == 0) return i;
    return -1;
}

// Turns a source entry into the form decodeAt uses. A hole stays all zero, and kind 0 is how
// decodeAt knows there is no instruction.
OpEntry build(const Tables& t, const Src& s, uint8_t instrKind) {
    OpEntry e{};
    if (!s.mn) return e;  // hole
    // Kind 2 has two meanings: in the one-byte map it is the escape, in the 0F map an ordinary
    // instruction. decodeAt always knows which map it is reading.
    e.kind = s.kind == 1 ? instrKind : s.kind;
    e.mnem = int16_t(mnemonicIndex(s.mn));
    if (s.kind == 3) {
        // A prefix has no operands, so ops[1] is free to carry its mode bits; the prefix loop of
        // decodeAt reads them from there.
        e.ops[1] = s.pfx;
        return e;
    }
    uint8_t sizes = 0;
    for (int i = 0; i < 3; ++i) {
        e.ops[i] = s.o[i];
        if (s.o[i]) {
            ++e.nops;
            // The OR works as long as the operands of one entry do not ask for different codes in
            // the same field. imul Gv,Ev,Iv combines the ModRM flag with immediate code 4; enter,
            // with two immediates, is handled in decodeAt.
            sizes |= t.kinds[s.o[i]].fetch;
        }
    }
    // Groups and escapes take their ModRM byte before their operands are known.
    if ((e.mnem >= MN_GRP1 && e.mnem <= MN_COP8)) sizes |= F_MODRM;
    // Keeps the displacement code, the immediate code and the ModRM flag in bits 0-6 and drops bit
    // 7.
    e.sizes = sizes & 0x7F;
    e.xfer = s.xfer;
    e.behav = s.behav;
    return e;
}

ModRmRow row(uint8_t seg, uint8_t base, uint8_t index, uint8_t disp, uint8_t form,
             const char* pattern) {
    return ModRmRow{seg, base, index, disp, form, pattern};
}

// Fills both ModRM tables at mod * 8 + rm. The form tells the readers what to do: 0 registers
// only, 1 a bare displacement, 2 registers plus displacement, 3 a register operand, 4 a SIB byte
// follows. effectiveAddress uses the register numbers and modrmText the patterns, so the two must
// describe the same address.
void fillModRm(Tables& t) {
    // 16-bit: register numbers bx 12, bp 14, si 15, di 16.
    const uint8_t b16[8] = {12, 12, 14, 14, 15, 16, 14, 12};
    const uint8_t i16[8] = {15, 16, 15, 16, 0, 0, 0, 0};
    // Addresses based on bp default to the stack segment, the others to ds. In the 32-bit table
    // ebp is treated the same way.
    const uint8_t s16[8] = {SEG_DS, SEG_DS, SEG_SS, SEG_SS, SEG_DS, SEG_DS, SEG_SS, SEG_DS};
    const char* p0[8] = {"%s[bx+si]", "%s[bx+di]", "%s[bp+si]", "%s[bp+di]",
                         "%s[si]", "%s[di]", "%s[%s]", "%s[bx]"};
    const char* p1[8] = {"%s[bx+si%s]", "%s[bx+di%s]", "%s[bp+si%s]", "%s[bp+di%s]",
                         "%s[si%s]", "%s[di%s]", "%s[bp%s]", "%s[bx%s]"};
    for (int rm = 0; rm < 8; ++rm) {
        // With mod 0, rm 6 does not mean [bp] but a 16-bit displacement alone, so this row has no
        // registers and uses ds.
        if (rm == 6)
            t.modrm16[rm] = row(SEG_DS, 0, 0, 2, 1, p0[rm]);
        else
            t.modrm16[rm] = row(s16[rm], b16[rm], i16[rm], 0, 0, p0[rm]);
        // Displacement code 1 reads one byte for mod 1, and code 2 in the next row reads two bytes
        // for mod 2. Both use the same pattern, as the width shows only in the number of digits.
        t.modrm16[8 + rm] = row(s16[rm], b16[rm], i16[rm], 1, 2, p1[rm]);
        t.modrm16[16 + rm] = row(s16[rm], b16[rm], i16[rm], 2, 2, p1[rm]);
        t.modrm16[24 + rm] = row(SEG_NONE, uint8_t(K_eAXal + rm), 0, 0, 3, nullptr);
    }
    const char* q0[8] = {"%s[eax]", "%s[ecx]", "%s[edx]", "%s[ebx]",
                         nullptr, "%s[%s]", "%s[esi]", "%s[edi]"};
    const char* q1[8] = {"%s[eax%s]", "%s[ecx%s]", "%s[edx%s]", "%s[ebx%s]",
                         nullptr, "%s[ebp%s]", "%s[esi%s]", "%s[edi%s]"};
    for (int rm = 0; rm < 8; ++rm) {
        uint8_t reg = uint8_t(17 + rm);
        // rm 4 announces a SIB byte instead of esp, so the row holds no registers and no pattern.
        // The displacement code is the one for mod; decodeAt changes it when the SIB base is 5.
        if (rm == 4) {
            t.modrm32[rm] = row(SEG_DS, 0, 0, 0, 4, nullptr);
            t.modrm32[8 + rm] = row(SEG_DS, 0, 0, 1, 4, nullptr);
            t.modrm32[16 + rm] = row(SEG_DS, 0, 0, 3, 4, nullptr);
        } else {
            // With mod 0, rm 5 is a 32-bit displacement alone, not [ebp]. An address of ebp
            // without offset is therefore encoded with mod 1 and a zero byte.
            if (rm == 5)
                t.modrm32[rm] = row(SEG_DS, 0, 0, 3, 1, q0[rm]);
            else
                t.modrm32[rm] = row(SEG_DS, reg, 0, 0, 0, q0[rm]);
            uint8_t seg = rm == 5 ? SEG_SS : SEG_DS;
            t.modrm32[8 + rm] = row(seg, reg, 0, 1, 2, q1[rm]);
            t.modrm32[16 + rm] = row(seg, reg, 0, 3, 2, q1[rm]);
        }
        t.modrm32[24 + rm] = row(SEG_NONE, uint8_t(K_eAXal + rm), 0, 0, 3, nullptr);
    }
    // Indexed by scale * 8 + index, the upper five bits of the SIB byte. Index 4 is null for each
    // scale, because esp cannot be an index register.
    static const char* const sib[32] = {
        "eax", "ecx", "edx", "ebx", nullptr, "ebp", "esi", "edi",
        "eax*2", "ecx*2", "edx*2", "ebx*2", nullptr, "ebp*2", "esi*2", "edi*2",
        "eax*4", "ecx*4", "edx*4", "ebx*4", nullptr, "ebp*4", "esi*4", "edi*4",
        "eax*8", "ecx*8", "edx*8", "ebx*8", nullptr, "ebp*8", "esi*8", "edi*8"};
    for (int i = 0; i < 32; ++i) t.sibIndex[i] = sib[i];
}

// The order matters: build takes the fetch bits from t.kinds, so fillKinds has to come first. The
// table is a static object, so the pointer stays valid until the program ends.
Tables* makeTables() {
    static Tables t{};
    fillKinds(t.kinds);
    for (int k = 0; k < K_COUNT; ++k)
        for (int m = 0; m < 4; ++m) t.resolved[k][m] = resolve(k, m & 1, m & 2);
    for (int i = 0; i < MNEMONIC_COUNT; ++i) t.mnemonics[i] = kMnemonics[i];
    for (int b = 0; b < 256; ++b) t.oneByte[b] = build(t, kOneByte[b], 1);
    // A row that does not exist gets a negative start, which decodeAt tests before it adds the
    // column.
    for (int r = 0; r < 16; ++r) t.rowStart[r] = int16_t(kRowOf[r] < 0 ? -16 : kRowOf[r] * 16);
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 16; ++c) t.twoByte[r * 16 + c] = build(t, kTwoByte[r][c], 2);
    for (int g = 0; g < 9; ++g)
        for (int r = 0; r < 8; ++r) t.groups[g * 8 + r] = build(t, kGroups[g][r], 1);
    for (int i = 0; i < 16; ++i) {
        t.mmxShift[i] = kMmxShift[i];
        // The mnemonic numbers are looked up once here, so decodeAt does not search texts for the
        // shift group.
        t.mmxShiftMnem[i] = int16_t(mnemonicIndex(kMmxShift[i]));
    }
    for (int e = 0; e < 8; ++e)
        for (int r = 0; r < 8; ++r) {
            t.fpuMem[e * 8 + r] = build(t, kFpuMem[e][r], 1);
            t.fpuReg[e * 8 + r] = build(t, kFpuReg[e][r], 1);
        }
    for (int s = 0; s < 9; ++s)
        for (int r = 0; r < 8; ++r) t.fpuSub[s * 8 + r] = build(t, kFpuSub[s][r], 1);
    fillModRm(t);
    return &t;
}

}  // namespace

// The first call builds the tables and later calls return the same object. Since C++11 the
// initialization of a local static is run once even when threads arrive together, and the const
// reference keeps callers from changing it.
const Tables& tables() {
    static const Tables* t = makeTables();
    return *t;
}

// Numbers outside the table give "None" instead of a read past its end; 0 gives the same text.
const char* regName(int number) {
    if (number < 0 || number >= int(sizeof kRegNames / sizeof kRegNames[0])) return "None";
    return kRegNames[number];
}

// Codes are those of the segment prefixes: 1 is es, kRegNames[41], and 6 is gs, kRegNames[46]. The
// mask keeps the index at 47 or below, the last entry.
const char* segName(int code) { return (code & 7) == 0 ? "None" : kRegNames[40 + (code & 7)]; }

// The answer plus a 3-bit register field is a number for regName and registerValue: SZ_W with
// field 3 gives 9 + 3 = 12, bx. Sizes other than byte and word use the 32-bit set.
int regSetBase(int sizeCode) {
    switch (sizeCode) {
        case SZ_B: return 1;
        case SZ_W: return 9;
        default: return 17;
    }
}

}  // namespace dbk::x86
