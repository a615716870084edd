// Symbol kinds, modifier and flag bits, and type tags.
#pragma once

#include <cstdint>

namespace compiler {

// Fixes the numbers that tell symbol kinds, modifier sets and types apart, as compile-time
// integers with no state. A class that derives from it, as Typ does, uses the names unqualified,
// also as switch labels. Flags are single bits to be combined and masked, while type tags are
// plain numbers whose order carries meaning, since Typ::subtype compares them as ranges.
struct SymTags {
    // Symbol kinds; `kind` holds one of the first five.
    static constexpr int32_t IMP = 0;
    static constexpr int32_t PCK = 1;
    static constexpr int32_t TYP = 2;
    static constexpr int32_t VAR = 4;
    static constexpr int32_t FUN = 8;
    // 20 is 16 | 4, so a mask of VAL also admits VAR: 4 & 20 is 4, while 2 & 20 is 0 for TYP.
    static constexpr int32_t VAL = 20;
    static constexpr int32_t ANY = 31;
    static constexpr int32_t CONSTR = 32;
    // Values from here up must be compared whole, not masked: LOADERROR & ANY is 1, the value of
    // PCK. BAD and AMBIGUOUS are one number and cannot be told apart.
    static constexpr int32_t BAD = 256;
    static constexpr int32_t AMBIGUOUS = 256;
    static constexpr int32_t LOADERROR = 257;
    static constexpr int32_t HIDDEN = 258;
    static constexpr int32_t OTHER_FUN = 259;
    static constexpr int32_t ABSENT_VAR = 260;
    static constexpr int32_t ABSENT_FUN = 261;
    static constexpr int32_t ABSENT_TYPE = 262;

    // Modifier and flag bits.
    static constexpr int32_t PUBLIC = 0x1;
    static constexpr int32_t PRIVATE = 0x2;
    static constexpr int32_t PROTECTED = 0x4;
    static constexpr int32_t STATIC = 0x8;
    static constexpr int32_t FINAL = 0x10;
    static constexpr int32_t SYNCHRONIZED = 0x20;
    static constexpr int32_t VOLATILE = 0x40;
    static constexpr int32_t TRANSIENT = 0x80;
    static constexpr int32_t NATIVE = 0x100;
    static constexpr int32_t INTERFACE = 0x200;
    static constexpr int32_t ABSTRACT = 0x400;
    static constexpr int32_t STRICTFP = 0x800;
    // The low 13 bits: STRICTFP and the flags below it pass, those from DEPRECATED up are cut off.
    static constexpr int32_t WRITTEN_FLAGS = 0x1FFF;
    static constexpr int32_t DEPRECATED = 0x10000;
    static constexpr int32_t SELF_DEPRECATED = 0x20000;
    static constexpr int32_t SYNTHETIC = 0x40000;
    static constexpr int32_t CAPTURED = 0x80000;
    static constexpr int32_t BLOCKFUN = 0x100000;
    static constexpr int32_t PARAM = 0x200000;
    static constexpr int32_t LOCAL_CLASS = 0x400000;
    static constexpr int32_t INCOMPLETE = 0x800000;
    static constexpr int32_t NAMECLASH = 0x1000000;
    static constexpr int32_t POT_AMBI = 0x2000000;
    static constexpr int32_t THIS0FIRST = 0x4000000;
    // A final variable declared with its value: never assigned again.
    static constexpr int32_t INITIALISED = 0x8000000;
    // An abstract copy of an interface method that an abstract class entered
    // for itself; method choice looks at the interface's own method instead.
    static constexpr int32_t INTERFACE_STUB = 0x10000000;

    static constexpr int32_t Nmods = 11;
    static constexpr int32_t AccessMods = 7;
    // 0xE11 is PUBLIC, FINAL, INTERFACE, ABSTRACT and STRICTFP; InnerClassMods adds PRIVATE,
    // PROTECTED and STATIC to these.
    static constexpr int32_t ClassMods = 0xE11;
    static constexpr int32_t LocalClassMods = 0xC10;
    static constexpr int32_t InnerClassMods = 0xE1F;
    static constexpr int32_t InterfaceVarMods = 0x19;
    static constexpr int32_t InterfaceMethMods = 0x401;
    static constexpr int32_t InterfaceClassMods = 0xE19;
    static constexpr int32_t LocalVarMods = 0x10;
    static constexpr int32_t VarMods = 0xDF;
    // Leaves out VOLATILE, TRANSIENT and INTERFACE, just as VarMods leaves out SYNCHRONIZED.
    static constexpr int32_t MethMods = 0xD3F;
    static constexpr int32_t ConstrMods = 7;

    // Type tags.
    static constexpr int32_t ERRTYP = 0;
    // The order from BYTE to DOUBLE carries the widening rules, and Typ::baseName looks up a
    // native name for tags below CLASS, so renumbering affects both.
    static constexpr int32_t BYTE = 2;
    static constexpr int32_t CHAR = 4;
    static constexpr int32_t SHORT = 5;
    static constexpr int32_t INT = 6;
    static constexpr int32_t LONG = 7;
    static constexpr int32_t FLOAT = 8;
    static constexpr int32_t DOUBLE = 9;
    static constexpr int32_t BOOLEAN = 10;
    static constexpr int32_t CLASS = 11;
    static constexpr int32_t VOID = 12;
    static constexpr int32_t ARRAY = 13;
    static constexpr int32_t FUNCTION = 14;
    static constexpr int32_t NULLTYP = 15;
    static constexpr int32_t ARRAY_BOOLEAN = 18;
    static constexpr int32_t ANYTYP = 19;
    static constexpr int32_t PACKAGETYP = 20;
    // Equals the highest tag; a tag added above PACKAGETYP has to raise it.
    static constexpr int32_t lastTypTag = 20;
};

}  // namespace compiler
