/*
 * Decides subtyping and sharing for method types, array types and sets of exception types. Both
 * make functions search a hash bucket of the current Proj before building, so a repeated request
 * gives the same object; Proj::cur must be set first. Sets are never changed in place: an
 * operation returns the old list or a new one that may share its cells.
 */
#include "compiler/symtab/FunTyp.h"

#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"

namespace compiler {

// Type sets

bool TypSet::elem(const TypSet* s, const Typ* t) {
    for (; s != nullptr; s = s->next) if (t->subtype(s->typ)) return true;
    return false;
}

// Keeps the set free of redundant members: a type already covered changes nothing, and a wider
// type replaces its subtypes. Adding IOException to {FileNotFoundException} gives {IOException},
// and so does adding them the other way round.
TypSet* TypSet::incl(TypSet* s, Typ* t) { return elem(s, t) ? s : make<TypSet>(t, excl(s, t)); }

// Drops only exact repeats, so a type and its subtype can both stay.
TypSet* TypSet::inclWithEquals(TypSet* s, Typ* t) {
    for (TypSet* l = s; l != nullptr; l = l->next) if (l->typ == t) return s;
    return make<TypSet>(t, s);
}

TypSet* TypSet::excl(TypSet* s, Typ* t) {
    if (s == nullptr) return nullptr;
    TypSet* rest = excl(s->next, t);
    if (s->typ->subtype(t)) return rest;
    // A cell is copied only when something after it was dropped, since next is const; an unchanged
    // tail is shared.
    return rest == s->next ? s : make<TypSet>(s->typ, rest);
}

bool TypSet::intersects(const TypSet* s, const Typ* t) {
    for (; s != nullptr; s = s->next) if (t->subtype(s->typ) || s->typ->subtype(t)) return true;
    return false;
}

bool TypSet::subset(const TypSet* s1, const TypSet* s2) {
    for (; s1 != nullptr; s1 = s1->next) if (!elem(s2, s1->typ)) return false;
    return true;
}

// Compares position by position, so the same members in another order count as different.
bool TypSet::equals(const TypSet* s1, const TypSet* s2) {
    while (s1 != nullptr && s2 != nullptr) {
        if (s1->typ != s2->typ) return false;
        s1 = s1->next;
        s2 = s2->next;
    }
    return s1 == nullptr && s2 == nullptr;
}

// Keeps the members of s1 that s2 covers, so swapping the arguments can give another result.
TypSet* TypSet::intersect(TypSet* s1, TypSet* s2) {
    if (s1 == nullptr) return nullptr;
    TypSet* rest = intersect(s1->next, s2);
    if (!elem(s2, s1->typ)) return rest;
    return rest == s1->next ? s1 : make<TypSet>(s1->typ, rest);
}

int32_t TypSet::size(const TypSet* s) {
    int32_t n = 0;
    for (; s != nullptr; s = s->next) n++;
    return n;
}

std::vector<Typ*> TypSet::elems(const TypSet* s) {
    std::vector<Typ*> r;
    for (; s != nullptr; s = s->next) r.push_back(s->typ);
    return r;
}

// Method types

int32_t FunTyp::hashCode(const std::vector<Typ*>& args, const Typ* res, const TypSet*) {
    // The thrown set takes no part, so types that differ only there share a bucket and eqtype
    // tells them apart. Argument hashes 1 and 2 with result hash 3 give h = 43, then 3 * 41 + 43 =
    // 166.
    uint32_t h = 0;
    for (Typ* a : args) h = h * 41u + static_cast<uint32_t>(a->hashcode);
    return static_cast<int32_t>(static_cast<uint32_t>(res->hashcode) * 41u + h);
}

FunTyp* FunTyp::make(const std::vector<Typ*>& args, Typ* res, TypSet* thrown) {
    Proj* p = Proj::cur;
    int32_t b = hashCode(args, res, thrown) & FUN_HASH_MASK;
    for (FunTyp* t = p->funtyps[b]; t != nullptr; t = t->next) {
        if (t->eqtype(args, res, thrown)) return t;
    }
    ClassObj* c = p->funTyp ? p->funTyp->obj : nullptr;
    // The new type receives the masked bucket number b as its hashcode, not the full hash.
    FunTyp* t = compiler::make<FunTyp>(c, b, args, res, thrown, p->funtyps[b]);
    p->funtyps[b] = t;
    return t;
}

bool FunTyp::eqtype(const std::vector<Typ*>& args, const Typ* res, const TypSet* t) const {
    return sametypes(argtyps, args) && restyp == res && TypSet::equals(thrown, t);
}

std::string FunTyp::argsToString() const { return "(" + Basic::toString(argtyps) + ")"; }

std::string FunTyp::toString() const {
    std::string text = argsToString() + " -> " + (restyp ? restyp->toString() : std::string("?"));
    if (thrown != nullptr) text += " throws " + Basic::toString(TypSet::elems(thrown));
    return text;
}

void FunTyp::complete(int32_t pos) {
    Typ::complete(pos);
    for (Typ* a : argtyps) a->complete(pos);
    if (restyp) restyp->complete(pos);
    for (TypSet* s = thrown; s != nullptr; s = s->next) s->typ->complete(pos);
}

bool FunTyp::subtype(const Typ* that) const {
    if (that->tag == ERRTYP || that->tag == ANYTYP) return true;
    auto* f = dynamic_cast<const FunTyp*>(that);
    if (f == nullptr) return false;
    // Arguments are tested in the opposite direction to the result: a method type with wider
    // arguments, a narrower result and no further exceptions is a subtype of f.
    return subtypes(f->argtyps, argtyps) && restyp->subtype(f->restyp) && TypSet::subset(thrown, f->thrown);
}

// Array types

namespace {
StaticName javaLangObject_("java.lang.Object");
StaticName javaLangCloneable_("java.lang.Cloneable");
StaticName javaIoSerializable_("java.io.Serializable");
StaticName brackets_("[]");

Name* arrayClassName(Typ* elem) {
    Name* n = elem && elem->obj && elem->obj->name ? elem->obj->name : Obj::EmptyS();
    return n->append(brackets_());
}
}  // namespace

Name* ArrayTyp::javaLangObject() { return javaLangObject_(); }
Name* ArrayTyp::javaLangCloneable() { return javaLangCloneable_(); }
Name* ArrayTyp::javaIoSerializable() { return javaIoSerializable_(); }

// The array's class gets a flat name of base name, dimension count and "Array": base name X with
// two dimensions gives X2Array. Array classes made under one Proj take their member scope from it.
ArrayTyp::ArrayTyp(Typ* elem, int32_t hash, ArrayTyp* next)
    : Typ(ARRAY, arrayClassName(elem)), elemtyp(elem), next(next), innermost(elem->baseTyp()), dims(elem->dimension() + 1) {
    hashcode = hash;
    Proj* p = Proj::cur;
    // Pseudo-types (null, "anything") have no native name; their arrays still get a class.
    std::string base;
    if (innermost->tag <= CLASS) base = baseName();
    obj->flatname = Name::fromString(std::string_view(base + std::to_string(dims) + "Array"));
    obj->locals = p ? p->arrayScope : nullptr;
    obj->superclass = p && p->arrayTyp ? p->arrayTyp->obj->superclass : nullptr;
}

int32_t ArrayTyp::hashCode(const Typ* elem) {
    if (elem == nullptr) return 17699473;
    // After the mask in make, an element hash of 7 lands in bucket 320, because 17699473 * 41
    // leaves 313 modulo 512.
    return static_cast<int32_t>(17699473u * 41u + static_cast<uint32_t>(elem->hashcode));
}

ArrayTyp* ArrayTyp::make(Typ* elem) {
    Proj* p = Proj::cur;
    int32_t h = hashCode(elem);
    int32_t b = h & ARRAY_HASH_MASK;
    for (ArrayTyp* t = p->arraytyps[b]; t != nullptr; t = t->next) {
        if (t->eqtype(elem)) return t;
    }
    ArrayTyp* t = compiler::make<ArrayTyp>(elem, h, p->arraytyps[b]);
    p->arraytyps[b] = t;
    return t;
}

std::string ArrayTyp::toString() const { return elemtyp->toString() + "[]"; }

void ArrayTyp::complete(int32_t pos) {
    Typ::complete(pos);
    elemtyp->complete(pos);
}

bool ArrayTyp::subtype(const Typ* that) const {
    if (that == this || that->tag == ERRTYP || that->tag == ANYTYP) return true;
    if (that->tag == CLASS) {
        Name* n = that->obj ? that->obj->fullName() : nullptr;
        return n == javaLangObject() || n == javaLangCloneable() || n == javaIoSerializable();
    }
    if (that->tag == ARRAY) {
        const Typ* s = elemtyp;
        const Typ* u = that->elemTyp();
        if (s == u || s->tag == ERRTYP || u->tag == ERRTYP || u->tag == ANYTYP) return true;
        // Primitive elements must match exactly, so int[] is no subtype of long[], while
        // String[][] is one of Object[] because its element String[] reaches the class case above.
        return (s->tag == ARRAY || s->tag == CLASS) && s->subtype(u);
    }
    return false;
}

}  // namespace compiler
