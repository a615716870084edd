// Opcode tables of the x86 decoder: operand kinds, mnemonics, the one-byte
// and 0F maps, the ModRM groups, the MMX shift group and the x87 escapes.
// Built once on first use; read-only afterwards.
#pragma once

#include <cstdint>

namespace dbk::x86 {

// Operand classes: how an operand is fetched and shown.
enum OpClass : uint8_t {
    CL_NONE = 0, CL_QUIET = 1, CL_FARPTR = 2, CL_CONST = 3, CL_IMM = 4, CL_MODRM = 5,
    CL_MMXMODRM = 6, CL_REG = 7, CL_MMXREG = 8, CL_RMREG = 9, CL_MMXRM = 10, CL_MEMOFF = 11,
    CL_FIXED = 12, CL_REL = 13, CL_ST = 14, CL_STQUIET = 15,
};

// Size codes.
enum SizeCode : uint8_t {
    SZ_NONE = 0, SZ_B = 1, SZ_W = 2, SZ_D = 3, SZ_V = 4, SZ_P16 = 5, SZ_P32 = 6, SZ_PA = 7,
    SZ_Q = 8, SZ_T = 9, SZ_DREAL = 10, SZ_QREAL = 11, SZ_TREAL = 12,
};

// Segment codes (override codes of the mode byte).
enum SegCode : uint8_t { SEG_NONE = 0, SEG_ES = 1, SEG_CS = 2, SEG_SS = 3, SEG_DS = 4, SEG_FS = 5, SEG_GS = 6 };

// Fetch-byte bits: displacement code in bits 0-2, immediate code in 3-5.
inline constexpr uint8_t F_MODRM = 0x40;
inline constexpr uint8_t F_MEM = 0x80;

// Operand kinds, in table order (157 kinds).
enum OpKind : uint8_t {
    K_None,
    K_quiet_al, K_quiet_dl, K_quiet_ax, K_quiet_dx, K_quiet_eax, K_quiet_edx, K_quiet_eAX, K_quiet_eDX,
    K_Fw, K_Fd, K_Fv, K_Xb, K_Xw, K_Xd, K_Xv, K_Yb, K_Yw, K_Yd, K_Yv,
    K_Ap16, K_Ap32, K_Ap,
    K_1, K_3,
    K_Ib, K_Isb, K_Iw, K_Id, K_Iv,
    K_Eb, K_Ew, K_Ed, K_Ev, K_En, K_Ef, K_Ep, K_M_, K_Ma, K_Mn, K_Mf, K_Mp, K_Ms, K_Mw, K_Md, K_Ml,
    K_M4, K_M8, K_MX, K_Mx,
    K_Ql, K_Qd,
    K_Cd, K_Dd, K_Gb, K_Gw, K_Gd, K_Gv, K_Sw, K_Td,
    K_Pl, K_Pd,
    K_Rw, K_Rd,
    K_PRl,
    K_Iu, K_Ob, K_Ow, K_Od, K_Ov,
    K_al, K_cl, K_dl, K_bl, K_ah, K_ch, K_dh, K_bh,
    K_ax, K_cx, K_dx, K_bx, K_sp, K_bp, K_si, K_di,
    K_eax, K_ecx, K_edx, K_ebx, K_esp, K_ebp, K_esi, K_edi,
    K_eAX, K_eCX, K_eDX, K_eBX, K_eSP, K_eBP, K_eSI, K_eDI,
    K_eAXal, K_eCXcl, K_eDXdl, K_eBXbl, K_eSPah, K_eBPch, K_eSIdh, K_eDIbh,
    K_es, K_cs, K_ss, K_ds, K_fs, K_gs, K_hs, K_is,
    K_cr0, K_cr1, K_cr2, K_cr3, K_cr4, K_cr5, K_cr6, K_cr7,
    K_dr0, K_dr1, K_dr2, K_dr3, K_dr4, K_dr5, K_dr6, K_dr7,
    K_tr0, K_tr1, K_tr2, K_tr3, K_tr4, K_tr5, K_tr6, K_tr7,
    K_mm0, K_mm1, K_mm2, K_mm3, K_mm4, K_mm5, K_mm6, K_mm7,
    K_Jb, K_Jw, K_Jd, K_Jv,
    K_ZX,
    K_0X, K_1X,
    K_COUNT
};
static_assert(K_COUNT == 157);

struct KindInfo {
    const char* name;
    uint8_t cls;
    uint8_t size;
    uint8_t reg;    // fixed registers: number within their set
    uint8_t seg;    // default segment
    uint8_t fetch;  // what the operand needs of the instruction bytes
};

// One entry of a map, group or escape table.
struct OpEntry {
    uint8_t kind;      // 0 none/hole, 1 instruction, 2 escape (one-byte map) or instruction (0F map), 3 prefix
    int16_t mnem;      // mnemonic index
    int8_t nops;       // operands, implicit ones included
    uint8_t ops[3];    // operand kinds (prefixes: ops[1] holds the prefix bits)
    uint8_t sizes;     // bits 0-2 displacement code, 3-5 immediate code, 6 ModRM follows
    uint8_t xfer;      // transfer class
    uint8_t behav;     // behaviour bits
    uint8_t zero;
};

// Transfer class bits.
inline constexpr uint8_t XF_DIRECT = 0x01, XF_INDIRECT = 0x02, XF_JUMP = 0x04, XF_COND = 0x08,
                         XF_CALL = 0x10, XF_RET = 0x20;
// Behaviour bits.
inline constexpr uint8_t BH_COND = 0x01, BH_CALLLIKE = 0x02, BH_STRING = 0x04, BH_FLAGS = 0x08;

// Mnemonic indexes with a meaning to the decoder.
inline constexpr int MN_GRP1 = 1, MN_GRP8 = 8, MN_GRPA = 10, MN_COP1 = 11, MN_COP8 = 18,
                     MN_SUB_FIRST = 19, MN_SUB_LAST = 27;
inline constexpr int MNEMONIC_COUNT = 349;

// A row of a ModRM table (16-bit or 32-bit addressing).
struct ModRmRow {
    uint8_t seg;       // default segment: ds, ss, or none for register rows
    uint8_t base;      // register numbers (1-24, 0 none)
    uint8_t index;
    uint8_t disp;      // displacement size code
    uint8_t form;      // 0 register indirect, 1 displacement only, 2 register + displacement, 3 register, 4 SIB
    const char* pattern;
};

struct Tables {
    KindInfo kinds[K_COUNT];
    uint8_t resolved[K_COUNT][4];  // by mode bit 6 + 2 * bit 7
    const char* mnemonics[MNEMONIC_COUNT];
    OpEntry oneByte[256];
    int16_t rowStart[16];          // first entry of a 0F row, -16 when absent
    OpEntry twoByte[14 * 16];
    OpEntry groups[9 * 8];
    const char* mmxShift[16];      // mnemonic texts of the MMX shift group
    int16_t mmxShiftMnem[16];
    OpEntry fpuMem[64];
    OpEntry fpuReg[64];
    OpEntry fpuSub[9 * 8];
    ModRmRow modrm16[32];
    ModRmRow modrm32[32];
    const char* sibIndex[32];
};

const Tables& tables();

// Register names: 1-8 byte, 9-16 word, 17-24 dword registers.
const char* regName(int number);
// "es" to "gs" for override codes 1-6 (7 has no segment: "EOL").
const char* segName(int code);
// Register set of a size code: numbers 1 (byte), 9 (word), 17 (dword).
int regSetBase(int sizeCode);

}  // namespace dbk::x86
