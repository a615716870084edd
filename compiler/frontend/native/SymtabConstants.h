// The symbol-table codes the native path passes to the back end: symbol
// kinds, type forms, integer ranges, real subtypes, object, procedure and
// symbol flags and the rest of the back end's vocabulary.
#pragma once

#include <cstdint>

namespace compiler::native {

struct SymtabConstants {
    // Symbol kinds: the first argument of genSym.
    static constexpr int32_t SY_VAR = 0, SY_PAR = 1, SY_VARPAR = 2, SY_RESPTR = 3, SY_ABSVAR = 4, SY_THREADVAR = 5,
                             SY_CONST = 6, SY_VMT = 7, SY_STRUCTCONST = 8, SY_PROC = 9, SY_FORWPROC = 10,
                             SY_EXTPROC = 11, SY_STDPROC = 12, SY_FIELD = 13, SY_METHOD = 14, SY_CONSTRUCTOR = 15,
                             SY_DESTRUCTOR = 16, SY_PROPERTY = 17, SY_TYPE = 18, SY_LABEL = 19, SY_UNIT = 20,
                             SY_RESSTRING = 21;
    static constexpr int32_t symKinds = 22;

    // Type forms: the first argument of genOrdType.
    static constexpr int32_t TF_VOID = 0, TF_BOOL = 1, TF_CHAR = 2, TF_WCHAR = 3, TF_ENUM = 4, TF_INT = 5,
                             TF_POINTER = 6, TF_INSTANCE = 7, TF_CLASSREF = 8, TF_PROCEDURE = 9, TF_LONG = 10,
                             TF_REAL = 11, TF_SET = 12, TF_STRING = 13, TF_LSTRING = 14, TF_ARRAY = 15, TF_RECORD = 16,
                             TF_OBJECT = 17, TF_VARIANT = 18, TF_FILE = 19, TF_TEXT = 20;
    static constexpr int32_t typeForms = 21;

    // Range bits name the standard integer types; a range is the union of
    // the bits of the types that hold every value of it.
    static constexpr int32_t RB_SHORTINT = 1, RB_BYTE = 2, RB_INT = 4, RB_WORD = 8, RB_LONGINT = 16,
                             RB_ULONGINT = 32, RB_INT64 = 0;
    static constexpr int32_t rangeBits = 64;
    static constexpr int32_t R_INT64 = 0, R_LONGINT = RB_LONGINT, R_ULONGINT = RB_ULONGINT,
                             R_INT = RB_INT | RB_LONGINT, R_WORD = RB_WORD | RB_LONGINT | RB_ULONGINT,
                             R_SHORTINT = RB_SHORTINT | RB_INT | RB_LONGINT,
                             // No RB_SHORTINT: a byte range holds values above 127.
                             R_BYTE = RB_BYTE | RB_INT | RB_WORD | RB_LONGINT | RB_ULONGINT;

    // Real subtypes: the second argument of genRealType.
    static constexpr int32_t RST_REAL = 0, RST_SINGLE = 1, RST_DOUBLE = 2, RST_EXTENDED = 3, RST_COMP = 4,
                             RST_CURRENCY = 5;
    static constexpr int32_t RealSubTypes = 6;

    // Object flags (genObjectType).
    static constexpr int32_t OF_NONE = 0, OF_HAS_RTTI = 1, OF_HAS_INIT = 2, OF_ABSTRACT = 4, OF_AUTOMATED = 8,
                             OF_INTERFACE = 16;

    // Procedure flags (genProcedureType).
    static constexpr int32_t PF_NORMAL = 0, PF_CLASSMETHOD = 1, PF_FUNC = 2, PF_METHOD = 4, PF_NO_ARGS = 8,
                             PF_CLOSURE = 16, PF_HASFRAME = 32, PF_ABSTRACT = 64, PF_AUTOMATED = 128;

    // Symbol flags: three words whose values overlap.
    // Storage and access.
    static constexpr int32_t SF_VALUE = 1, SF_ASSIGNABLE = 2, SF_CONST = 4, SF_REG = 8, SF_MEM = 16,
                             SF_ALLOC = SF_REG | SF_MEM, SF_ADR = 32, SF_EXPORTED = 64, SF_NEEDLINK = 128,
                             SF_QUALIFIED = 128;
    // Version flags.
    static constexpr int32_t SF_VERSION_MARK = 1, SF_VERSION_DONE = 4, SF_TYPE_COPY = 8;
    // Members.
    static constexpr int32_t SF_CLASSMETHOD = 1, SF_PUBLIC = 2, SF_PROTECTED = 4, SF_PUBLISHED = 8,
                             SF_AUTOMATED = 16, SF_OVERRIDE = 32, SF_DEFAULT = 32, SF_VIRT_FLAVOR = 192,
                             SF_VIRT_STATIC = 0, SF_VIRT_VIRTUAL = 64, SF_VIRT_DYNAMIC = 128, SF_VIRT_MESSAGE = 192;

    static constexpr int32_t CV_REGISTER = 0, CV_CDECL = 1, CV_PASCAL = 2, CV_STDCALL = 3;
    static constexpr int32_t PROP_READ = 0, PROP_WRITE = 1, PROP_STORED = 2, PROP_SLOTS = 3;
    static constexpr int32_t NO_INDEX = INT32_MIN;
    static constexpr int32_t CPF_NONE = 0, CPF_STRUC = 1, CPF_OPEN = 2;
    static constexpr int32_t FF_NEEDFRAME = 1, FF_NEEDLINK = 2, FF_OPENCOPY = 4, FF_EXCFRAME = 8, FF_INITLOC = 16;
    static constexpr int32_t STD_VOID = 0, STD_BOOL = 1, STD_CHAR = 2, STD_WCHAR = 3, STD_SHORT = 4, STD_BYTE = 5,
                             STD_POS = 6, STD_INT = 7, STD_WORD = 8, STD_LONG = 9, STD_REAL = 10, STD_POINTER = 11;
    static constexpr int32_t stdTypes = 12;
    static constexpr int32_t CS_INTERFACE = 0, CS_IMPLEMENTATION = 1, CS_DONE = 2, CS_NOTNEEDED = 3;
    static constexpr int32_t FK_NOP = 0, FK_ABS_L = 1, FK_SELF = 2, FK_PRG = 3, FK_START_PROC = 4, FK_END_UNIT = 5;
    static constexpr int32_t PPU_MAGIC = 0x50505348;
    static constexpr int32_t DFK_SOURCE = 0, DFK_OBJECT = 1, DFK_RESOURCE = 2, DFK_THEADR = 3;
    // The slot of a method that is not virtual.
    static constexpr int32_t STATIC_METHOD_INDEX = -8;
};

}  // namespace compiler::native
