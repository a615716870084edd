// Method types, array types (both interned in the context) and the immutable
// sets of class types used for thrown exceptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/symtab/Typ.h"

namespace compiler {

class Name;

// An immutable list used as a set; nullptr is the empty set.
class TypSet : public Object {
public:
    Typ* const typ;
    TypSet* const next;

    TypSet(Typ* typ, TypSet* next) : typ(typ), next(next) {}

    static TypSet* incl(TypSet* s, Typ* t);
    static TypSet* inclWithEquals(TypSet* s, Typ* t);
    static TypSet* excl(TypSet* s, Typ* t);
    static bool elem(const TypSet* s, const Typ* t);
    static bool intersects(const TypSet* s, const Typ* t);
    static bool subset(const TypSet* s1, const TypSet* s2);
    static bool equals(const TypSet* s1, const TypSet* s2);
    static TypSet* intersect(TypSet* s1, TypSet* s2);
    static int32_t size(const TypSet* s);
    static std::vector<Typ*> elems(const TypSet* s);
    using Object::equals;
};

class FunTyp : public Typ {
public:
    static constexpr int32_t FUN_HASH_SIZE = 2048;
    static constexpr int32_t FUN_HASH_MASK = 2047;

    std::vector<Typ*> argtyps;
    Typ* restyp;
    TypSet* thrown;
    FunTyp* next;

    static FunTyp* make(const std::vector<Typ*>& args, Typ* res, TypSet* thrown);
    static int32_t hashCode(const std::vector<Typ*>& args, const Typ* res, const TypSet* thrown);
    using Typ::hashCode;

    bool eqtype(const std::vector<Typ*>& args, const Typ* res, const TypSet* thrown) const;
    std::string argsToString() const;

    std::string toString() const override;
    void complete(int32_t pos) override;
    bool subtype(const Typ* that) const override;
    const std::vector<Typ*>* argTyps() const override { return &argtyps; }
    Typ* resTyp() const override { return restyp; }
    TypSet* thrownExcs() const override { return thrown; }

    FunTyp(ClassObj* obj, int32_t hashcode, std::vector<Typ*> args, Typ* res, TypSet* thrown, FunTyp* next)
        : Typ(FUNCTION, obj, hashcode), argtyps(std::move(args)), restyp(res), thrown(thrown), next(next) {}
};

class ArrayTyp : public Typ {
public:
    static constexpr int32_t ARRAY_HASH_SIZE = 512;
    static constexpr int32_t ARRAY_HASH_MASK = 511;

    Typ* elemtyp;
    ArrayTyp* next;
    Typ* innermost;
    int32_t dims;

    static Name* javaLangObject();
    static Name* javaLangCloneable();
    static Name* javaIoSerializable();

    static ArrayTyp* make(Typ* elem);
    static int32_t hashCode(const Typ* elem);
    using Typ::hashCode;

    bool eqtype(const Typ* t) const { return elemtyp == t; }

    std::string toString() const override;
    void complete(int32_t pos) override;
    bool subtype(const Typ* that) const override;
    // The innermost element type and the count of dimensions are kept:
    // asked at every level of a deep array type, they would cost its depth.
    Typ* baseTyp() const override { return innermost; }
    std::string baseName() const override { return innermost->baseName(); }
    Typ* elemTyp() const override { return elemtyp; }
    int32_t dimension() const override { return dims; }

    ArrayTyp(Typ* elem, int32_t hashcode, ArrayTyp* next);
};

}  // namespace compiler
