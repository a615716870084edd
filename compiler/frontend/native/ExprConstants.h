// The expression codes the native path passes to the back end: node kinds
// (numbered on from the symbol kinds, so one integer names either a symbol
// kind or a node kind), node flags, code-generator flags, loop flags, scope
// kinds and side-effect bits.
#pragma once

#include <cstdint>

namespace compiler::native {

// Every node kind in value order, from 22 on.
#define TW_NODE_KINDS(X) \
    X(NK_NULL) X(NK_CONST) X(NK_FIELD) X(NK_INDIR) \
    X(NK_PINDIR) X(NK_INDEX) X(NK_ADR) X(NK_ARG) \
    X(NK_ASG_ORDPTR) X(NK_ASG_REAL) X(NK_ASG_STR) X(NK_ASG_STRUC) \
    X(NK_ASG_LSTR) X(NK_ADD_ORDPTR) X(NK_SUB_ORDPTR) X(NK_MUL_ORD) \
    X(NK_DIV_ORD) X(NK_MOD_ORD) X(NK_AND_ORD) X(NK_OR_ORD) \
    X(NK_XOR_ORD) X(NK_SHL_ORD) X(NK_SHR_ORD) X(NK_ASG_ADD_ORDPTR) \
    X(NK_ASG_SUB_ORDPTR) X(NK_ASG_MUL_ORD) X(NK_ASG_DIV_ORD) X(NK_ASG_MOD_ORD) \
    X(NK_ASG_AND_ORD) X(NK_ASG_OR_ORD) X(NK_ASG_XOR_ORD) X(NK_ASG_SHL_ORD) \
    X(NK_ASG_SHR_ORD) X(NK_PINC_ORDPTR) X(NK_PDEC_ORDPTR) X(NK_NEG_ORD) \
    X(NK_NOT_ORD) X(NK_ODD_ORD) X(NK_SWAP_ORD) X(NK_ASG_LONG) \
    X(NK_ADD_LONG) X(NK_SUB_LONG) X(NK_MUL_LONG) X(NK_DIV_LONG) \
    X(NK_MOD_LONG) X(NK_AND_LONG) X(NK_OR_LONG) X(NK_XOR_LONG) \
    X(NK_SHL_LONG) X(NK_SHR_LONG) X(NK_ASG_ADD_LONG) X(NK_ASG_SUB_LONG) \
    X(NK_ASG_MUL_LONG) X(NK_ASG_DIV_LONG) X(NK_ASG_MOD_LONG) X(NK_ASG_AND_LONG) \
    X(NK_ASG_OR_LONG) X(NK_ASG_XOR_LONG) X(NK_ASG_SHL_LONG) X(NK_ASG_SHR_LONG) \
    X(NK_PINC_LONG) X(NK_PDEC_LONG) X(NK_NEG_LONG) X(NK_NOT_LONG) \
    X(NK_EQ_LONG) X(NK_NE_LONG) X(NK_LT_LONG) X(NK_LE_LONG) \
    X(NK_GT_LONG) X(NK_GE_LONG) X(NK_ADD_REAL) X(NK_SUB_REAL) \
    X(NK_MUL_REAL) X(NK_DIV_REAL) X(NK_MOD_REAL) X(NK_NEG_REAL) \
    X(NK_ASG_ADD_REAL) X(NK_ASG_SUB_REAL) X(NK_ASG_MUL_REAL) X(NK_ASG_DIV_REAL) \
    X(NK_ASG_MOD_REAL) X(NK_PINC_REAL) X(NK_PDEC_REAL) X(NK_AND_BOOL) \
    X(NK_OR_BOOL) X(NK_NOT_BOOL) X(NK_EQ_ORDPTR) X(NK_NE_ORDPTR) \
    X(NK_LT_ORDPTR) X(NK_LE_ORDPTR) X(NK_GT_ORDPTR) X(NK_GE_ORDPTR) \
    X(NK_EQ_REAL) X(NK_NE_REAL) X(NK_LT_REAL) X(NK_LE_REAL) \
    X(NK_GT_REAL) X(NK_GE_REAL) X(NK_EQ_SET) X(NK_NE_SET) \
    X(NK_LE_SET) X(NK_GE_SET) X(NK_EQ_STRING) X(NK_NE_STRING) \
    X(NK_LT_STRING) X(NK_LE_STRING) X(NK_GT_STRING) X(NK_GE_STRING) \
    X(NK_EQ_LSTRING) X(NK_NE_LSTRING) X(NK_LT_LSTRING) X(NK_LE_LSTRING) \
    X(NK_GT_LSTRING) X(NK_GE_LSTRING) X(NK_IN_SET) X(NK_INTERSECT_SET) \
    X(NK_UNION_SET) X(NK_SUB_SET) X(NK_ELEM_SET) X(NK_RANGE_SET) \
    X(NK_CONCAT_STR) X(NK_CONCAT_LSTR) X(NK_ADD_VARIANT) X(NK_SUB_VARIANT) \
    X(NK_MUL_VARIANT) X(NK_DIV_VARIANT) X(NK_MOD_VARIANT) X(NK_AND_VARIANT) \
    X(NK_OR_VARIANT) X(NK_XOR_VARIANT) X(NK_SHL_VARIANT) X(NK_SHR_VARIANT) \
    X(NK_NEG_VARIANT) X(NK_NOT_VARIANT) X(NK_RDIV_VARIANT) X(NK_EQ_VARIANT) \
    X(NK_NE_VARIANT) X(NK_LT_VARIANT) X(NK_LE_VARIANT) X(NK_GT_VARIANT) \
    X(NK_GE_VARIANT) X(NK_ASG_ADD_VARIANT) X(NK_ASG_SUB_VARIANT) X(NK_CALL_STD) \
    X(NK_CALL) X(NK_CAST) X(NK_DROPVALUE) X(NK_IOTEST) \
    X(NK_STMTLIST) X(NK_IF) X(NK_IF_ELSE) X(NK_WHILE) \
    X(NK_REPEAT) X(NK_CASE) X(NK_FOR) X(NK_GOTO) \
    X(NK_LABEL) X(NK_CSE) X(NK_NOP) X(NK_BOUNDS) \
    X(NK_INCL_SET) X(NK_EXCL_SET) X(NK_BREAK) X(NK_CONTINUE) \
    X(NK_RETURN) X(NK_ASM) X(NK_RAISE) X(NK_TRY_EXCEPT) \
    X(NK_TRY_FINALLY) X(NK_ON_LIST) X(NK_IS_CLASS) X(NK_AS_CLASS) \
    X(NK_ARRAY_CONSTRUCTOR) X(NK_CFOR) X(NK_SEQ) X(NK_LSEQ) \
    X(NK_QUES) X(NK_SCOPE) X(NK_RET_INSTRUCTION) X(NK_ASM_JMP) \
    X(NK_UNDEFINED)

// The enum is seeded with 21, so the first listed kind gets 22 and each later one the next number:
// NK_CONST is 23, NK_FIELD 24, and so on up to NK_UNDEFINED at 202. A kind's number is therefore
// its place in TW_NODE_KINDS, and inserting, removing or moving an entry renumbers those after it.
// nodeKinds is one past the last kind, 203, and not the count of kinds, which is 181. The enum is
// unscoped, so a kind converts to a plain int32_t without a cast.
struct ExprConstants {
    enum : int32_t {
        NK_FIRST_ = 21,
#define TW_NODE_KIND_ENUM(name) name,
        TW_NODE_KINDS(TW_NODE_KIND_ENUM)
#undef TW_NODE_KIND_ENUM
        nodeKinds
    };

    // Node flags (second argument of the node constructors).
    static constexpr int32_t NF_NOTEMP = 8, NF_NOSTMT = 16, NF_HASBREAK = 32, NF_HASCONTINUE = 64,
                             NF_NOTDEAD = 128, NF_SLICE_CHECK = 128;
    // Some flags share a bit: NF_NOTDEAD and NF_SLICE_CHECK are both 128, CG_NOVALCK and
    // CG_CHECKVAL both 1, CG_NOACCCK and CG_CHECKACC both 2. The number alone does not tell such a
    // pair apart; the operation that receives it must.
    static constexpr int32_t VARSETSIZE = 32;
    // Code-generator flags.
    static constexpr int32_t CG_NOVALCK = 1, CG_NOACCCK = 2, CG_CHECKVAL = 1, CG_CHECKACC = 2, CG_SAVEVAL = 4,
                             CG_SAVEADR = 8, CG_SAVEBVAL = 16, CG_SAVEBADR = 32, CG_SAVED = 64, CG_NOUPCALL = 128;
    // The loop flags have a bit each and combine with |: LF_HASCALL | LF_HASLABEL is 1 | 4 = 5,
    // and LF_NONE is the empty set.
    static constexpr int32_t LF_NONE = 0, LF_HASCALL = 1, LF_HASINDIRASG = 2, LF_HASLABEL = 4;
    // The side-effect masks below are sums of four single bits: SE_CALL and SE_GLOB are both 1 | 2
    // = 3, SE_WRT is 2 | 8 = 10 and SE_LOC is 4 | 8 = 12.
    static constexpr int32_t SCP_BEGIN = 1, SCP_FUNC = 2;
    // Side-effect bits: reads and writes of globals and locals.
    static constexpr int32_t SE_RG = 1, SE_WG = 2, SE_RL = 4, SE_WL = 8, SE_CALL = SE_RG | SE_WG,
                             SE_WRT = SE_WG | SE_WL, SE_LOC = SE_RL | SE_WL, SE_GLOB = SE_RG | SE_WG;
};

// Pins both ends of the numbering, so a kind added to or dropped from the list stops the build.
// Two kinds that change places between the ends leave all three numbers as they are, so the order
// itself must be kept by hand.
static_assert(ExprConstants::NK_NULL == 22 && ExprConstants::NK_UNDEFINED == 202 && ExprConstants::nodeKinds == 203);

}  // namespace compiler::native
