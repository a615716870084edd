// Decoding, formatting and the questions of run control; see InstrDesc.h.
#include "InstrDesc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DbkTrace.h"
#include "X86Tables.h"

namespace dbk {

using namespace x86;

namespace {

// Table consistency checks: a failure is a programming error and ends the
// program like the run-time's assert, in every build type.
[[noreturn]] void tableAssert(const char* expr, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    std::abort();
}
#define X86_ASSERT(e) ((e) ? (void)0 : tableAssert(#e, __FILE__, __LINE__))
// tableAssert does not return, so a branch that ends in X86_FAIL needs no value; the default case
// of bytesOf in decodeAt relies on this.
#define X86_FAIL(text) tableAssert(text, __FILE__, __LINE__)

// Cuts the text to size - 1 characters and terminates it: "push" into a buffer of 4 becomes "pus".
// A null dst or a size of 0 writes nothing. dst is returned in each case, so the text methods can
// end with this call.
char* copyCut(char* dst, size_t size, const char* src) {
    if (!dst || size == 0) return dst;
    size_t n = std::strlen(src);
    if (n > size - 1) n = size - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
    return dst;
}

// The words end in a blank because modrmText and opText put them straight before the bracket or
// the segment name. Codes without a word give an empty string, which the same formats accept.
const char* sizeWord(int code) {
    switch (code) {
        case SZ_B: return "byte ptr ";
        case SZ_W: return "word ptr ";
        case SZ_D: case SZ_DREAL: return "dword ptr ";
        case SZ_Q: case SZ_QREAL: return "qword ptr ";
        case SZ_T: case SZ_TREAL: return "tbyte ptr ";
        default: return "";
    }
}

// Far pointers count their two-byte selector too: SZ_PA is 4 + 2 = 6 bytes with 32-bit addressing
// and 2 + 2 = 4 with 16-bit. Codes not listed, SZ_D among them, count as 4.
uint32_t memBytes(int code, bool addr32) {
    switch (code) {
        case SZ_B: return 1;
        case SZ_W: return 2;
        case SZ_P32: return 6;
        case SZ_PA: return addr32 ? 6 : 4;
        case SZ_Q: case SZ_QREAL: return 8;
        case SZ_T: case SZ_TREAL: return 10;
        default: return 4;
    }
}

// Offsets may be compared or subtracted only when this holds; prevAddr checks it before it uses
// the region start.
bool sameSpace(const DbkAddr& a, const DbkAddr& b) {
    return a.kind == b.kind && a.segment == b.segment;
}

bool wraps16(const DbkAddr& a) { return a.kind == DbkAddr::OFF16 || a.kind == DbkAddr::SEG16; }

}  // namespace

InstrDesc::InstrDesc() { decoded_.client = this; }

// The sum runs in 64 unsigned bits, so a negative delta works by wrap-around and the cut drops the
// excess: a 16-bit offset 0x0002 with delta -4 gives 0xFFFE. Kind and segment are kept, so a carry
// out of a 16-bit offset does not reach the segment.
DbkAddr InstrDesc::addOffset(const DbkAddr& a, int64_t delta) {
    DbkAddr r = a;
    uint64_t off = uint64_t(a.offset) + uint64_t(delta);
    r.offset = wraps16(a) ? uint32_t(off & 0xFFFF) : uint32_t(off);
    return r;
}

// Takes the bytes in their fixed x86 order: prefixes, opcode, ModRM, SIB, displacement, immediate.
// The opcode's table entry gives operand kinds and field sizes, group and x87 entries extend them,
// and mode-dependent kinds are turned into fixed ones last. The other methods read the record left
// here, so a new call changes what they answer about.
uint32_t InstrDesc::decodeAt(const DbkAddr& address) {
    const Tables& t = tables();
    DecodedInstr& d = *instr_;
    // A full reset keeps a modrm, disp or operand of the previous instruction out of this one. It
    // clears client as well, which is why that is set again.
    d = DecodedInstr{};
    d.client = this;
    d.address = address;
    d.mode = address.kind == DbkAddr::SEG16 ? 0 : 0xC0;

    // An x86 instruction has at most 15 bytes, so 16 cover it. readCode may lower count at the
    // edge of readable memory; the later checks of pos against count keep the decoder off the part
    // of buf that was not filled.
    uint32_t count = 16;
    const uint8_t* src = readCode(address, &count);
    if (!src || count == 0) return 0;
    if (count > 16) count = 16;
    uint8_t buf[16];
    std::memcpy(buf, src, count);

    unsigned pos = 0;
    // The caller gets 0, but length still records the bytes looked at, so nextAddr can step past
    // bytes that are no instruction.
    auto fail = [&](unsigned len) {
        d.length = uint16_t(len);
        d.valid = false;
        return 0u;
    };

    // Prefixes.
    for (;;) {
        if (pos >= count) return fail(count);
        const OpEntry& p = t.oneByte[buf[pos]];
        if (p.kind != 3) break;
        d.prefixBits |= p.ops[1];
        ++pos;
    }
    // The prefix bits flip the defaults: in 32-bit code 0x66 gives 0xC0 ^ 0x40 = 0x80, 16-bit
    // operands with 32-bit addresses. Collecting them with OR and flipping once here makes a
    // repeated 0x66 count once. The segment and lock/rep bits start as 0 in mode, so for them the
    // XOR is a plain copy.
    d.mode ^= d.prefixBits;

    // Opcode.
    const OpEntry* e = &t.oneByte[buf[pos]];
    if (e->kind == 1) {
        d.opcode = buf[pos++];
    } else if (e->kind == 2) {
        d.opcode = 0x0F;
        ++pos;
        if (pos >= count) return fail(count);
        uint8_t b2 = buf[pos];
        d.opcode2 = b2;
        int rs = t.rowStart[b2 >> 4];
        if (rs < 0) return fail(pos);
        e = &t.twoByte[rs + (b2 & 15)];
        ++pos;
        if (e->kind != 2) return fail(pos);
    } else {
        return fail(pos + 1);
    }
    d.mnemonic = e->mnem;
    d.nops = e->nops;
    std::memcpy(d.ops, e->ops, 3);
    d.sizes = e->sizes;
    d.xfer = e->xfer;
    d.behav = e->behav;

    // ModRM and SIB.
    const bool addr32 = d.mode & 0x80;
    if (d.sizes & F_MODRM) {
        if (pos >= count) return fail(count);
        d.modrm = buf[pos++];
        int mod = d.modrm >> 6;
        // The row is mod * 8 + rm. ModRM 0x45 has mod 1 and rm 5, so it uses row 13, which is ebp
        // with an 8-bit displacement in the 32-bit table.
        const ModRmRow& row = (addr32 ? t.modrm32 : t.modrm16)[mod * 8 + (d.modrm & 7)];
        if ((d.sizes & 7) == 0) d.sizes |= row.disp;
        if (row.form == 4) {
            if (pos >= count) return fail(count);
            d.sib = buf[pos++];
            // SIB base 5 changes the displacement: with mod 0 it means no base register and four
            // displacement bytes, which the ModRM row could not know. Mod 1 keeps one byte, mod 2
            // keeps four.
            if ((d.sib & 7) == 5) d.sizes = uint8_t((d.sizes & ~7) | (mod == 1 ? 1 : 3));
        }
    }
    const int mod = d.modrm >> 6, reg = (d.modrm >> 3) & 7, rm = d.modrm & 7;

    // Groups, the MMX shift group and the x87 escapes.
    const int m = d.mnemonic;
    const OpEntry* g = nullptr;
    if (m >= MN_GRP1 && m <= MN_GRP8) {
        g = &t.groups[(m - 1) * 8 + reg];
    } else if (m == MN_GRPA) {
        // 0F 72 with reg 2 gives (2 >> 1) * 4 + 2 = 6, psrld. The operands stay those of the
        // opcode's own entry.
        d.mnemonic = t.mmxShiftMnem[((d.modrm >> 4) & 3) * 4 + (d.opcode2 & 3)];
    } else if (m >= MN_COP1 && m <= MN_COP8) {
        d.sizeWordWanted = 1;
        if (mod != 3) {
            g = &t.fpuMem[(m - MN_COP1) * 8 + reg];
        } else {
            g = &t.fpuReg[(m - MN_COP1) * 8 + reg];
            // Some register forms use rm as further opcode bits instead of a stack register. Such
            // an entry carries a placeholder mnemonic that selects a row of fpuSub, and rm selects
            // the column.
            if (g->kind && g->mnem >= MN_SUB_FIRST && g->mnem <= MN_SUB_LAST)
                g = &t.fpuSub[(g->mnem - MN_SUB_FIRST) * 8 + rm];
        }
    }
    if (g) {
        if (g->kind == 0) return fail(pos + 1);
        d.mnemonic = g->mnem;
        // Operands are merged by slot: 0xF7 brings Ev in slot 0, and its test entry brings an
        // immediate in slot 1 with a zero that leaves slot 0 alone, so nops becomes 1 + 1 = 2.
        d.nops = int8_t(d.nops + g->nops);
        for (int i = 0; i < 3; ++i)
            if (g->ops[i]) d.ops[i] = g->ops[i];
        d.sizes |= g->sizes;
        d.xfer |= g->xfer;
        d.behav |= g->behav;
    }
    X86_ASSERT(d.nops >= 0 && d.nops <= 3);

    // Assembles a little-endian field and sign-extends it to 32 bits. When too few bytes are left
    // it changes neither pos nor *out, and the callers then fail with the whole count as length.
    auto readSigned = [&](int n, int32_t* out) {
        if (pos + unsigned(n) > count) return false;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t(buf[pos + i]) << (8 * i);
        if (n == 1) *out = int8_t(v);
        else if (n == 2) *out = int16_t(v);
        else *out = int32_t(v);
        pos += unsigned(n);
        return true;
    };
    auto bytesOf = [](int code) {
        switch (code) {
            case 1: return 1;
            case 2: return 2;
            case 3: return 4;
            default: X86_FAIL("Undefined displacement size");
        }
    };

    // Displacement.
    int dc = d.sizes & 7;
    // Code 4 leaves the width to the address size. It has to become 2 or 3 here, since bytesOf
    // knows only codes 1 to 3.
    if (dc == 4) dc = addr32 ? 3 : 2;
    if (dc && !readSigned(bytesOf(dc), &d.disp)) return fail(count);

    // Immediate.
    const bool op32 = d.mode & 0x40;
    int ic = (d.sizes >> 3) & 7;
    if (ic == 4) ic = op32 ? 3 : 2;
    if (d.opcode == 0xF7 && reg == 0) {  // test Ev,Iv: full-size immediate
        ic = op32 ? 3 : 2;
        d.ops[1] = op32 ? K_Id : K_Iw;
    }
    if (d.opcode == 0xC8) {  // enter Iw,Ib
        // The two immediates need a special case: build ORs their size codes, and 2 | 1 = 3 would
        // be read as one four-byte field. C8 10 00 01 gives imm 0x10, imm2 1 and length 4.
        if (!readSigned(2, &d.imm) || !readSigned(1, &d.imm2)) return fail(count);
    } else if (ic && !readSigned(bytesOf(ic), &d.imm)) {
        return fail(count);
    }
    d.length = uint16_t(pos);

    // Operand kinds by mode.
    const int ri = (op32 ? 1 : 0) + (addr32 ? 2 : 0);
    for (int i = 0; i < d.nops; ++i) {
        d.ops[i] = t.resolved[d.ops[i]][ri];
        if (t.kinds[d.ops[i]].cls == CL_NONE) X86_FAIL("Invalid arg type");
        if (d.ops[i] == K_Ib || d.ops[i] == K_Isb || d.ops[i] == K_Iw) d.sizeWordWanted = 1;
    }
    // A lone operand, as in inc or push, has no register beside it that would show the width, so a
    // memory form needs the size word.
    if (d.nops == 1) d.sizeWordWanted = 1;
    d.valid = true;
    return d.length;
}

DbkAddr InstrDesc::nextAddr() const { return addOffset(instr_->address, instr_->length); }

// x86 code cannot be decoded backwards, so this decodes forward from an earlier byte and accepts
// that start when an instruction ends exactly at the current address. seen holds the addresses of
// the chain; with k = 20 instructions and n = 1 the answer is seen[19]. A count below 1 is taken
// as 1.
DbkAddr InstrDesc::prevAddr(int& count) {
    DbkAddr cur = instr_->address;
    long n = count < 1 ? 1 : count;
    DbkAddr start = regionStart(cur);
    auto back64 = [](const DbkAddr& a) {
        DbkAddr r = a;
        r.offset = a.offset >= 64 ? a.offset - 64 : 0;
        return r;
    };
    // The region start serves only if it is in the same address space, at least n bytes back, as n
    // instructions need that many, and at most 64 back. Otherwise the search starts 64 bytes back,
    // or at offset 0. The bound also keeps k within seen, because each instruction takes at least
    // one byte.
    if (!sameSpace(start, cur) || start.offset > cur.offset ||
        long(cur.offset - start.offset) < n || cur.offset - start.offset > 64)
        start = back64(cur);

    DbkAddr seen[64];
    while (start.offset < cur.offset) {
        DbkAddr p = start;
        int k = 0;
        while (p.offset < cur.offset) {
            uint32_t len = decodeAt(p);
            if (len == 0) break;
            if (k < 64) seen[k] = p;
            ++k;
            p.offset += len;
        }
        if (p.offset == cur.offset) {
            if (k > 64) k = 64;
            if (k >= n) return seen[k - n];
            // Not far enough back: the k instructions found count towards n.
            n -= k;
            cur = start;
            start = back64(start);
        } else {
            // The chain ran past the current address or met undecodable bytes, so this start was
            // not an instruction boundary that leads there. The next byte is tried.
            ++start.offset;
        }
    }
    return start;
}

// Gives the offset alone, without a segment base. Sums wrap in 32 bits, and 16-bit addressing
// keeps the low 16: bx = 0xFFFF with displacement 2 gives 1. With forTarget false a register
// operand has no address and the answer is false, leaving *out untouched.
bool InstrDesc::effectiveAddress(bool forTarget, uint32_t* out) {
    const DecodedInstr& d = *instr_;
    const Tables& t = tables();
    const bool addr32 = d.mode & 0x80;
    const int mod = d.modrm >> 6, rm = d.modrm & 7;
    const ModRmRow& row = (addr32 ? t.modrm32 : t.modrm16)[mod * 8 + rm];
    uint32_t v = 0;
    switch (row.form) {
        case 0:
        case 2:
            v = registerValue(row.base) + (row.index ? registerValue(row.index) : 0) + uint32_t(d.disp);
            break;
        case 1:
            v = uint32_t(d.disp);
            break;
        case 3:
            if (!forTarget) return false;
            v = registerValue(17 + rm);
            break;
        case 4: {
            int base = d.sib & 7, index = (d.sib >> 3) & 7, scale = d.sib >> 6;
            // Base 5 with mod 0 means no base, and index 4 means no index. SIB 0x81 has base 1,
            // index 0 and scale 2, so the sum is ecx + (eax << 2) + disp.
            if (!(base == 5 && mod == 0)) v += registerValue(17 + base);
            if (index != 4) v += registerValue(17 + index) << scale;
            v += uint32_t(d.disp);
            break;
        }
        default:
            return false;
    }
    *out = addr32 ? v : (v & 0xFFFF);
    return true;
}

bool InstrDesc::memoryOperand(uint32_t* value, uint32_t* size) {
    const DecodedInstr& d = *instr_;
    const Tables& t = tables();
    if (!d.valid) return false;
    for (int i = 0; i < d.nops; ++i) {
        const KindInfo& k = t.kinds[d.ops[i]];
        if (k.cls == CL_FARPTR) {
            *value = uint32_t(d.disp);
            *size = 4;
            return true;
        }
        if (k.cls == CL_MODRM && (d.modrm >> 6) != 3) {
            uint32_t ea;
            if (!effectiveAddress(false, &ea)) continue;
            *value = ea;
            *size = memBytes(k.size, d.mode & 0x80);
            return true;
        }
        if (k.cls == CL_MEMOFF) {
            *value = uint32_t(d.disp);
            *size = k.size == SZ_B ? 1 : k.size == SZ_W ? 2 : 4;
            return true;
        }
    }
    return false;
}

// Serves the direct and indirect transfer forms; a ret has neither and gives the empty address.
// Indirect targets depend on registers and memory, so the answer holds for their contents at the
// time of the call.
DbkAddr InstrDesc::xferAddr() {
    const DecodedInstr& d = *instr_;
    const Tables& t = tables();
    DbkAddr none;
    if (!d.valid) return none;
    int form = d.xfer & 3;
    if (form == 1) {
        for (int i = 0; i < d.nops; ++i) {
            int k = d.ops[i];
            if (t.kinds[k].cls == CL_FARPTR) {
                DbkAddr a;
                a.offset = uint32_t(d.disp);
                a.segment = uint16_t(d.imm);
                a.kind = k == K_Ap16 ? DbkAddr::SEG16 : DbkAddr::SEG32;
                return a;
            }
            // Relative displacements count from the end of the instruction. EB 05 at 0x401000 has
            // length 2 and leads to 0x401007; EB FE has displacement -2 and leads to itself.
            if (t.kinds[k].cls == CL_REL) return addOffset(d.address, int64_t(d.length) + d.disp);
        }
        return none;
    }
    if (form == 2) {
        if (d.nops < 1 || t.kinds[d.ops[0]].cls != CL_MODRM) return none;
        DbkAddr a;
        a.kind = DbkAddr::FLAT32;
        if ((d.modrm >> 6) == 3) {
            a.offset = registerValue(regSetBase(t.kinds[d.ops[0]].size) + (d.modrm & 7));
            return a;
        }
        uint32_t ea;
        if (!effectiveAddress(true, &ea)) return none;
        DbkAddr slot;
        slot.offset = ea;
        slot.kind = DbkAddr::FLAT32;
        uint32_t n = 4;
        // The operand names the place where the target is stored, so a second read is needed, here
        // four bytes in little-endian order. A shorter read means there is no target.
        const uint8_t* p = readCode(slot, &n);
        if (!p || n < 4) return none;
        a.offset = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        return a;
    }
    return none;
}

char* InstrDesc::prefixText(char* buf, size_t size) const {
    static const char* const kText[8] = {"", "lock", "repnz", "rep", "rep", "", "", ""};
    return copyCut(buf, size, instr_->valid ? kText[(instr_->prefixBits >> 3) & 7] : "");
}

// The first character of the table text asks for an operand-size form. In 32-bit and 16-bit mode
// "$movs" gives movsd and movsw, "@pusha" gives pushad and pusha, and "%cbw%cwde" gives cwde and
// cbw.
char* InstrDesc::mnemonicText(char* buf, size_t size) const {
    const DecodedInstr& d = *instr_;
    char out[64];
    if (!d.valid) {
        std::snprintf(out, sizeof out, "db %d", d.length);
        return copyCut(buf, size, out);
    }
    const char* m = tables().mnemonics[d.mnemonic];
    const bool op32 = d.mode & 0x40;
    if (m[0] == '$') {
        std::snprintf(out, sizeof out, "%s%s", m + 1, op32 ? "d" : "w");
    } else if (m[0] == '@') {
        std::snprintf(out, sizeof out, "%s%s", m + 1, op32 ? "d" : "");
    } else if (m[0] == '%') {
        const char* sep = std::strchr(m + 1, '%');
        X86_ASSERT(sep != NULL);
        if (op32)
            std::snprintf(out, sizeof out, "%s", sep + 1);
        else
            std::snprintf(out, sizeof out, "%.*s", int(sep - (m + 1)), m + 1);
    } else {
        std::snprintf(out, sizeof out, "%s", m);
    }
    return copyCut(buf, size, out);
}

void InstrDesc::modrmText(int kind, char* out, size_t size) {
    const DecodedInstr& d = *instr_;
    const Tables& t = tables();
    const KindInfo& k = t.kinds[kind];
    const bool addr32 = d.mode & 0x80;
    const int mod = d.modrm >> 6, rm = d.modrm & 7;
    const ModRmRow& row = (addr32 ? t.modrm32 : t.modrm16)[mod * 8 + rm];
    const char* P = hex();
    const char* W = d.sizeWordWanted ? sizeWord(k.size) : "";
    const int override = d.mode & 7;
    int S = row.seg;
    if ((row.seg == SEG_DS || row.seg == SEG_NONE) && override) S = override;

    char D[1100];
    char name[1024];
    // Prefers a symbol and falls back to digits. With sign set the text follows a register, so it
    // begins with + or -: a byte 0xF8 is held as -8 and prints as "-0x08" with the default prefix.
    // The magnitude is taken in 64 bits because -0x80000000 has no positive 32-bit counterpart.
    auto dispName = [&](int digits, bool sign, char* dst, size_t dsize) {
        DbkAddr a;
        a.offset = digits == 8 ? uint32_t(d.disp) : uint32_t(d.disp) & 0xFFFF;
        a.kind = digits == 8 ? DbkAddr::FLAT32 : DbkAddr::OFF16;
        if (sign) {
            if (symbolName(a, S, name, 1023)) {
                std::snprintf(dst, dsize, "+%s", name);
                return;
            }
            int64_t v = d.disp;
            std::snprintf(dst, dsize, "%s%s%0*llx", v < 0 ? "-" : "+", P, digits,
                          (unsigned long long)(v < 0 ? -v : v));
        } else {
            if (symbolName(a, S, name, 1024)) {
                std::snprintf(dst, dsize, "%s", name);
                return;
            }
            std::snprintf(dst, dsize, "%s%0*x", P, digits, a.offset);
        }
    };

    switch (row.form) {
        // row.pattern is itself the printf format, so the arguments must fit its form: one string
        // for form 0, two for form 2. With a segment name the size word has to come first, so it
        // is printed separately and the pattern gets an empty string.
        case 0:
            if (S == SEG_DS) {
                std::snprintf(out, size, row.pattern, W);
            } else {
                int n = std::snprintf(out, size, "%s%s:", W, segName(S));
                std::snprintf(out + n, size - n, row.pattern, "");
            }
            break;
        case 1:
            dispName(addr32 ? 8 : 4, false, D, sizeof D);
            if (S == SEG_DS) {
                std::snprintf(out, size, "%s[%s]", W, D);
            } else {
                int n = std::snprintf(out, size, "%s%s:", W, segName(S));
                std::snprintf(out + n, size - n, "%s[%s]", "", D);
            }
            break;
        case 2:
            dispName(mod == 1 ? 2 : addr32 ? 8 : 4, true, D, sizeof D);
            std::snprintf(out, size, row.pattern, W, D);
            break;
        case 3: {
            const char* r;
            if (k.cls == CL_MMXMODRM)
                r = t.kinds[K_mm0 + rm].name;
            else
                r = regName(regSetBase(k.size) + rm);
            if (override)
                std::snprintf(out, size, "%s:%s", segName(override), r);
            else
                std::snprintf(out, size, "%s", r);
            break;
        }
        case 4: {
            if (mod == 3) X86_FAIL("Bad ModRM sequence");
            const int base = d.sib & 7;
            // sib >> 3 joins scale and index: SIB 0x85 looks up entry 16, "eax*4". Null marks
            // index 4, which stands for no index.
            const char* idx = t.sibIndex[d.sib >> 3];
            char I[32];
            if (base == 5) {
                if (!idx)
                    std::snprintf(I, sizeof I, "%s", mod == 0 ? "" : "ebp");
                else if (mod == 0)
                    std::snprintf(I, sizeof I, "%s", idx);
                else
                    std::snprintf(I, sizeof I, "ebp+%s", idx);
            } else if (!idx) {
                std::snprintf(I, sizeof I, "%s", regName(17 + base));
            } else {
                std::snprintf(I, sizeof I, "%s+%s", regName(17 + base), idx);
            }
            if (mod == 0 && base != 5) {
                std::snprintf(out, size, "%s[%s]", W, I);
            } else {
                dispName(mod == 1 ? 2 : 8, true, D, sizeof D);
                std::snprintf(out, size, "%s[%s%s]", W, I, D);
            }
            break;
        }
        default:
            out[0] = 0;
    }
}

// size must be at least 1, as out is emptied before anything else. An invalid instruction, an
// index out of range and the quiet operand classes all leave that empty text.
void InstrDesc::opText(int index, char* out, size_t size) {
    const DecodedInstr& d = *instr_;
    const Tables& t = tables();
    out[0] = 0;
    if (!d.valid || index < 0 || index >= d.nops) return;
    const int kind = d.ops[index];
    const KindInfo& k = t.kinds[kind];
    const char* P = hex();
    const int reg = (d.modrm >> 3) & 7, rm = d.modrm & 7;
    char name[1024];
    switch (k.cls) {
        case CL_QUIET:
        case CL_STQUIET:
            return;
        case CL_FARPTR: {
            DbkAddr a;
            a.offset = uint32_t(d.disp);
            a.segment = uint16_t(d.imm);
            a.kind = kind == K_Ap16 ? DbkAddr::SEG16 : DbkAddr::SEG32;
            if (symbolName(a, SEG_CS, name, sizeof name))
                std::snprintf(out, size, "%s", name);
            else if (a.kind == DbkAddr::SEG16)
                std::snprintf(out, size, "%s%04x:%04x", P, a.segment, a.offset & 0xFFFF);
            else
                std::snprintf(out, size, "%s%04x:%08x", P, a.segment, a.offset);
            return;
        }
        case CL_CONST:
            std::snprintf(out, size, "%s", k.name);
            return;
        case CL_IMM: {
            int32_t v = (d.opcode == 0xC8 && index == 1) ? d.imm2 : d.imm;
            if (k.size == SZ_B) {
                if (kind == K_Ib) {
                    // imm was sign-extended when read, so the mask restores the byte: 0x80 is held
                    // as -128 and prints as 0x80. K_Isb keeps the sign instead, so the byte 0xFF
                    // prints as -0x01.
                    std::snprintf(out, size, "%s%02x", P, unsigned(v) & 0xFF);
                } else {
                    X86_ASSERT(kind == K_Isb);
                    std::snprintf(out, size, "%s%s%02x", v < 0 ? "-" : "", P, unsigned(v < 0 ? -v : v));
                }
            } else if (k.size == SZ_W) {
                std::snprintf(out, size, "%s%04x", P, unsigned(v) & 0xFFFF);
            } else if (k.size == SZ_D) {
                std::snprintf(out, size, "%s%08lx", P, (unsigned long)uint32_t(v));
            } else {
                X86_FAIL("Undefined displacement size");
            }
            return;
        }
        case CL_MODRM:
        case CL_MMXMODRM:
            modrmText(kind, out, size);
            return;
        case CL_REG:
        case CL_MMXREG: {
            const char* r = k.name;
            // These kinds name a register family, and the reg field of ModRM picks the member:
            // K_Gd with reg 3 is register 20, ebx. Other kinds keep their table name.
            switch (kind) {
                case K_Cd: r = t.kinds[K_cr0 + reg].name; break;
                case K_Dd: r = t.kinds[K_dr0 + reg].name; break;
                case K_Gb: r = regName(1 + reg); break;
                case K_Gw: r = regName(9 + reg); break;
                case K_Gd: r = regName(17 + reg); break;
                case K_Sw: r = t.kinds[K_es + reg].name; break;
                case K_Td: r = t.kinds[K_tr0 + reg].name; break;
                case K_Pl: case K_Pd: r = t.kinds[K_mm0 + reg].name; break;
                default: break;
            }
            std::snprintf(out, size, "%s", r);
            return;
        }
        case CL_RMREG:
            std::snprintf(out, size, "%s", regName((kind == K_Rw ? 9 : 17) + rm));
            return;
        case CL_MMXRM:
            std::snprintf(out, size, "%s", t.kinds[K_mm0 + rm].name);
            return;
        case CL_MEMOFF: {
            const char* W = d.sizeWordWanted ? sizeWord(k.size) : "";
            const int override = d.mode & 7;
            DbkAddr a;
            a.offset = (d.mode & 0x80) ? uint32_t(d.disp) : uint32_t(d.disp) & 0xFFFF;
            a.kind = (k.size == SZ_B || k.size == SZ_W) ? DbkAddr::OFF16 : DbkAddr::FLAT32;
            if (symbolName(a, override ? override : SEG_DS, name, sizeof name))
                std::snprintf(out, size, "%s[%s]", W, name);
            else if (override)
                std::snprintf(out, size, "%s %s:[%s%08lx]", W, segName(override), P, (unsigned long)a.offset);
            else
                std::snprintf(out, size, "%s[%s%08lx]", W, P, (unsigned long)a.offset);
            return;
        }
        case CL_FIXED:
            std::snprintf(out, size, "%s", k.name);
            return;
        case CL_REL: {
            DbkAddr target = addOffset(d.address, int64_t(d.length) + d.disp);
            if (symbolName(target, SEG_CS, name, sizeof name)) {
                std::snprintf(out, size, "%s", name);
                return;
            }
            // Without a symbol the text is the signed distance from the next instruction, not the
            // target address: EB FE prints as -0x02.
            int64_t v = d.disp;
            unsigned long long mag = (unsigned long long)(v < 0 ? -v : v);
            int digits = k.size == SZ_B ? 2 : k.size == SZ_W ? 4 : 8;
            std::snprintf(out, size, "%s%s%0*llx", v < 0 ? "-" : "+", P, digits, mag);
            return;
        }
        case CL_ST:
            std::snprintf(out, size, "st(%d)", rm);
            return;
        default:
            X86_FAIL("Invalid arg type");
    }
}

char* InstrDesc::argText(int index, char* buf, size_t size) {
    char out[1024];
    opText(index, out, sizeof out);
    return copyCut(buf, size, out);
}

char* InstrDesc::argumentsText(char* buf, size_t size) {
    const Tables& t = tables();
    char all[1024];
    char one[1024];
    size_t n = 0;
    all[0] = 0;
    for (int i = 0; i < instr_->nops && instr_->valid; ++i) {
        int cls = t.kinds[instr_->ops[i]].cls;
        if (cls == CL_QUIET || cls == CL_STQUIET) continue;
        opText(i, one, sizeof one);
        int w = std::snprintf(all + n, sizeof all - n, "%s%s", n ? "," : "", one);
        if (w < 0) break;
        // snprintf returns the length the text would have had, so n can pass the end of all after
        // a cut. It is then set back to the terminator and the loop stops.
        n += size_t(w);
        if (n >= sizeof all) {
            n = sizeof all - 1;
            break;
        }
    }
    return copyCut(buf, size, all);
}

uint32_t InstrDesc::argValue(uint32_t, uint32_t) {
    DBK_ASSERT_TEXT("Don't call this API");
    return 0;
}

char* InstrDesc::format(const DbkAddr& address, char* buf, size_t size) {
    decodeAt(address);
    char p[64], m[64], o[1024];
    prefixText(p, sizeof p);
    mnemonicText(m, sizeof m);
    argumentsText(o, sizeof o);
    // The 3 covers two blanks and the terminator. "push" and "ebp" without a prefix need 4 + 3 + 3
    // = 10, and since the test is strict the buffer must have at least 11 bytes.
    size_t need = std::strlen(p) + std::strlen(m) + std::strlen(o) + 3;
    if (buf && need < size) {
        if (p[0])
            std::snprintf(buf, size, "%s %s %s", p, m, o);
        else
            std::snprintf(buf, size, "%s %s", m, o);
    }
    return buf;
}

DbkAddr InstrDesc::toNext() { return toAddress(nextAddr()); }

// prevAddr leaves some instruction of its search as the current one, so toAddress has to decode
// again at the address found.
DbkAddr InstrDesc::toPrev() {
    int one = 1;
    return toAddress(prevAddr(one));
}

DbkAddr InstrDesc::toTarget() { return toAddress(xferAddr()); }

// The address is recorded before any byte is read, so the one asked for comes back even when
// decoding fails; isValid tells the difference.
DbkAddr InstrDesc::toAddress(const DbkAddr& address) {
    decodeAt(address);
    return instr_->address;
}

}  // namespace dbk
