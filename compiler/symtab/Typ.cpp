/*
 * Decides how types relate (subtype, identical, erroneous) and spells them as class-file
 * descriptors and as C declarations for native code. Both the relations and the descriptors work
 * by recursion or by element over component types. The C spellings draw on the current context,
 * Proj::cur, whose per-tag tables newTyp fills, so predefined types must be registered before
 * their native names are asked for. Without a context, no class counts as predefined and native
 * names come out empty.
 */
#include "compiler/symtab/Typ.h"

#include <stdexcept>

#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Enumerations.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/util/Errors.h"

namespace compiler {

// The symbol is made in the body because it takes this type's own pointer. The name must not be
// null, as its index becomes the hash code; without a context the owner is null.
Typ::Typ(int32_t tag, Name* name) : tag(tag), obj(nullptr), hashcode(name->index) {
    obj = make<ClassObj>(PUBLIC, TYP, name, this, Proj::cur ? Proj::cur->rootPackage : nullptr);
}

// Without a context the type is made but registered nowhere. With one, tag must be a valid index
// into the tables, and a second call for the same tag replaces the earlier entry. A boxed name of
// "Integer" is stored as java.lang.Integer.
Typ* Typ::newTyp(int32_t tag, const std::string& name, const std::string& boxed, const std::string& jni) {
    Proj* p = Proj::cur;
    Typ* t = make<Typ>(tag, Name::fromString(std::string_view(name)));
    if (p != nullptr) {
        t->obj->locals = p->rootClass ? p->rootClass->locals : nullptr;
        p->typOfTag[tag] = t;
        p->boxedName[tag] = boxed.empty() ? nullptr : Name::fromString(std::string_view("java.lang." + boxed));
        p->jniName[tag] = jni;
    }
    return t;
}

// The qualified call takes Object's own hash, even if ClassObj overrides it. The link runs one way
// here: the symbol is not pointed back at the new type.
Typ* Typ::newClassTyp(int32_t tag, ClassObj* c) { return make<Typ>(tag, c, c->Object::hashCode()); }

bool Typ::subtypes(const std::vector<Typ*>& a, const std::vector<Typ*>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) if (!a[i]->subtype(b[i])) return false;
    return true;
}

bool Typ::sametypes(const std::vector<Typ*>& a, const std::vector<Typ*>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) if (a[i] != b[i]) return false;
    return true;
}

// An error anywhere inside an array or function type makes the whole type erroneous, so a method
// with one bad argument type counts. Null is no error, which lets a missing result type pass.
bool Typ::isError(const Typ* t) {
    if (t == nullptr) return false;
    switch (t->tag) {
        case ERRTYP: return true;
        case ARRAY: return isError(t->elemTyp());
        case FUNCTION: return (t->argTyps() && isError(*t->argTyps())) || isError(t->resTyp());
        default: return false;
    }
}

bool Typ::isError(const std::vector<Typ*>& ts) {
    for (Typ* t : ts) if (isError(t)) return true;
    return false;
}

std::string Typ::toString() const {
    if (obj == nullptr) return "?";
    Name* n = obj->fullName();
    return n ? n->toString() : std::string("?");
}

void Typ::complete(int32_t pos) {
    if (obj != nullptr) obj->complete(pos);
}

// A subclass that answers true to isConstant must override this too, or isTrue and isFalse will
// throw.
ConstTyp* Typ::constValue(int32_t) const { throw CompilerError(); }

bool Typ::isTrue() const { return isConstant() && constValue()->intValue() != 0; }
// Not the negation of isTrue: a type that is not constant answers false to both.
bool Typ::isFalse() const { return isConstant() && constValue()->intValue() == 0; }

// An error type is accepted on either side, so one unresolved type does not bring further
// mismatches with it.
bool Typ::subtype(const Typ* that) const {
    if (that == this || that->tag == ERRTYP || that->tag == ANYTYP) return true;
    switch (tag) {
        case ERRTYP: return true;
        // The range starts at SHORT and BYTE is tested apart because CHAR lies between them: byte
        // widens to int (6) but not to char (4).
        case BYTE: return that->tag == BYTE || (that->tag >= SHORT && that->tag <= DOUBLE);
        // Starts at INT, since char does not widen to short (5).
        case CHAR: return that->tag == CHAR || (that->tag >= INT && that->tag <= DOUBLE);
        case SHORT:
        case INT:
        case LONG:
        case FLOAT:
        // Tag order is widening order here: long to float holds as 7 <= 8, float to long fails as
        // 8 <= 7 is false.
        case DOUBLE: return tag <= that->tag && that->tag <= DOUBLE;
        case BOOLEAN: return that->tag == BOOLEAN;
        case CLASS: {
            const Obj* d = that->obj;
            if (obj->superclass != nullptr && obj->superclass->subclass(d)) return true;
            // A superinterface is below Object and interfaces only, also one
            // that was not found or whose own supertypes were not: what it
            // stands for is some interface. A class that could not be read
            // may have been named as one, and is below itself.
            bool anInterface = d != nullptr && (d->modifiers & INTERFACE) != 0;
            bool above = anInterface || (d != nullptr && d->isRoot());
            for (ClassObj* i : obj->interfaces) {
                if (i == nullptr) continue;
                if (i == d) return true;
                // For a class whose interface was not found, the answer is true against an
                // interface or Object, but false against an ordinary class such as String, where
                // above is false.
                bool unknown = i->typ != nullptr && i->typ->tag == ERRTYP;
                if (above && (unknown || i->subclass(d))) return true;
            }
            return false;
        }
        case VOID: return that->tag == VOID;
        case NULLTYP:
            return that->tag == CLASS || that->tag == ARRAY || that->tag == NULLTYP || that->tag == FUNCTION;
        case ANYTYP: return false;
        // Array and function types end here unless their own class overrides subtype; only the
        // identity, error and ANYTYP tests at the top answer for them.
        default: {
            std::string n = obj && obj->name ? obj->name->toString() : std::string();
            throw CompilerError("subtype " + n + std::to_string(tag));
        }
    }
}

// A numbering apart from the tags: INT is tag 6 but code 10. Tags without a code, such as NULLTYP
// and FUNCTION, throw.
int32_t Typ::typecode() const {
    switch (tag) {
        case ARRAY: return 1;
        case CLASS: return 2;
        case VOID: return 3;
        case BOOLEAN: return 4;
        case CHAR: return 5;
        case FLOAT: return 6;
        case DOUBLE: return 7;
        case BYTE: return 8;
        case SHORT: return 9;
        case INT: return 10;
        case LONG: return 11;
        default: throw std::logic_error("typeCode " + std::to_string(tag));
    }
}

// Writes jname only when it returns true, so callers may read it only then.
bool Typ::isPredefClass(const char** jname) const {
    Proj* p = Proj::cur;
    if (p == nullptr || tag != CLASS) return false;
    if (p->objectTyp == this) *jname = "jobject";
    else if (p->classTyp == this) *jname = "jclass";
    else if (p->stringTyp == this) *jname = "jstring";
    else return false;
    return true;
}

std::string Typ::classLinkName() const {
    Name* n = obj ? obj->linkName(true) : nullptr;
    return n ? n->toString() : std::string();
}

// Empty stands alike for no context, a tag out of range and a tag registered without a native
// name; cParamDecl throws on it, baseName passes it on.
static std::string jniOf(int32_t tag) {
    Proj* p = Proj::cur;
    if (p == nullptr || tag < 0 || tag >= static_cast<int32_t>(p->jniName.size())) return "";
    return p->jniName[tag];
}

// An array with base name jint and dimension 2 gives "struct jint2Array". Predefined classes fail
// the first test and reach the throw, as primitives do.
std::string Typ::cTypDecl() const {
    const char* j = nullptr;
    if (tag == CLASS && !isPredefClass(&j)) return "struct " + classLinkName();
    if (tag == ARRAY) return "struct " + baseName() + std::to_string(dimension()) + "Array";
    throw CompilerError("cTypDecl");
}

std::string Typ::cParamDecl() const {
    const char* j = nullptr;
    if (tag == CLASS) return isPredefClass(&j) ? std::string(j) : classLinkName() + "*";
    if (tag == ARRAY) return baseName() + std::to_string(dimension()) + "Array*";
    std::string n = jniOf(tag);
    if (n.empty()) throw CompilerError("cParamDecl");
    return n;
}

std::string Typ::baseName() const {
    const char* j = nullptr;
    if (tag == CLASS) return isPredefClass(&j) ? std::string(j) : classLinkName();
    // Relies on the primitive tags lying below CLASS. VOID and ARRAY lie above it and throw, so an
    // array type needs its own override for the declarations above to work.
    if (tag < CLASS) return jniOf(tag);
    throw CompilerError("baseName" + toString());
}

// Builds descriptors from the inside out: int[][] gives [[I, and a method taking int[] and boolean
// and returning void gives ([IZ)V.
Name* Typ::typeSig(const Typ* t) {
    char code;
    switch (t->tag) {
        case BYTE: code = 'B'; break;
        case CHAR: code = 'C'; break;
        case SHORT: code = 'S'; break;
        case INT: code = 'I'; break;
        case LONG: code = 'J'; break;
        case FLOAT: code = 'F'; break;
        case DOUBLE: code = 'D'; break;
        case BOOLEAN: code = 'Z'; break;
        case VOID: code = 'V'; break;
        case CLASS: return t->obj->flatName()->classSig();
        case ARRAY: {
            Name* e = typeSig(t->elemTyp());
            ByteArray b;
            b.reserve(static_cast<size_t>(e->len) + 1);
            b.push_back('[');
            b.insert(b.end(), e->bytes(), e->bytes() + e->len);
            return Name::fromUTF(b);
        }
        case FUNCTION: {
            // Each part's bytes are copied before the next name is made.
            ByteArray b{'('};
            // A function type must have an argument list here, if only an empty one; isError, by
            // contrast, accepts a null list.
            for (Typ* a : *t->argTyps()) {
                Name* n = typeSig(a);
                b.insert(b.end(), n->bytes(), n->bytes() + n->len);
            }
            b.push_back(')');
            Name* r = typeSig(t->resTyp());
            b.insert(b.end(), r->bytes(), r->bytes() + r->len);
            return Name::fromUTF(b);
        }
        default: throw CompilerError("typeSig");
    }
    // Only the one-letter codes get here; the class, array and function cases have already
    // returned.
    int8_t byte = static_cast<int8_t>(code);
    return Name::fromUTF(&byte, 0, 1);
}

JavaName* Typ::signature() { return typeSig(this); }
JavaSym* Typ::defining() { return obj; }
Enumeration* Typ::thrownExceptions() { return make<TypSetEnumeration>(thrownExcs()); }

// A type without an argument list yields an empty enumeration rather than null, so callers can
// loop over the result without a test.
Enumeration* Typ::argumentTypes() {
    const std::vector<Typ*>* a = argTyps();
    return a ? ArrayEnumeration::of(*a) : make<ArrayEnumeration>(std::vector<Object*>());
}

Enumeration* Typ::arguments() { throw std::logic_error("not yet implemented"); }

}  // namespace compiler
