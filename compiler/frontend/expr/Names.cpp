// Attribution of simple names and member selections.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/expr/ExprGen.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/ImmediateItem.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/tree/Arrays.h"
#include "compiler/frontend/tree/Calls.h"
#include "compiler/frontend/tree/ClassDef.h"
#include "compiler/frontend/tree/Conditionals.h"
#include "compiler/frontend/tree/FunDef.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Operators.h"
#include "compiler/frontend/tree/Self.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

using S = SymTags;

const Typs* argsOf(Typ* pt) { return pt != nullptr ? pt->argTyps() : nullptr; }

bool isClass(Obj* o) { return o != nullptr && o->kind == S::TYP; }

// A constant's plain type, without the value.
Typ* plainType(Typ* t) {
    if (!t->isConstant()) return t;
    return t->tag == S::CLASS ? Proj::cur->stringTyp : Proj::cur->typOfTag[t->tag];
}

// The symbol a name or selection tree stands for, when it has one.
Obj* symOf(AST* tree) {
    if (tree->tag == ASTTags::IDENT || tree->tag == ASTTags::SELECT) return static_cast<IdRef*>(tree)->obj;
    return nullptr;
}

Obj*& copyFor(Obj* member, Obj* site);
Obj* fieldCopy(Obj* field, Obj* site);

// Records the use of another class's compile-time constant (inlined) for
// dependency tracking. A constant reached through another class than the
// one declaring it (a subclass, a class implementing the interface that
// declares it) is recorded under that class too: a field it declares later
// hides the constant, and the code must then be compiled again, although
// its class file names neither class.
void recordConstantUse(Env* env, Obj* v, Obj* site = nullptr) {
    if (!Proj::cur->switches->genXref || !v->typ->isConstant()) return;
    ClassObj* here = Attr::classOf(env);
    if (!isClass(v->owner) || v->owner == Proj::cur->rootClass || here == nullptr) return;
    if (v->owner != here) here->refFinal(v);
    if (isClass(site) && site != v->owner && site != here && site != Proj::cur->rootClass)
        here->refFinal(fieldCopy(v, site));
}

// Records a class named on the way to a member class it inherits
// (`p.C.T` where T is declared above C): the class file names only the
// class declaring T, but the code depends on C too, which may later lose
// its access or declare a T of its own.
void recordMemberTypeUse(Env* env, Obj* type, Obj* site) {
    if (!Proj::cur->switches->genXref || !isClass(site) || site == type->owner) return;
    ClassObj* here = Attr::classOf(env);
    if (here != nullptr && site != here && site != Proj::cur->rootClass) here->refFinal(site);
}

// The member named like sym, of sym's kind, that class c has (declared or
// inherited), looked up without reporting anything: sym itself, another,
// an ambiguity, or nullptr for none (a superclass's private member is none).
// Of methods, any one of the name.
Obj* memberNamed(Env* env, ClassObj* c, Obj* sym, int32_t pos) {
    if (c->locals == nullptr) return nullptr;
    Obj* r = nullptr;
    if (sym->kind == S::VAR) {
        r = Attr::findField(env, c, c, sym->name, pos);
    } else if (sym->kind == S::TYP) {
        r = Attr::findMemberType(env, c, sym->name, pos);
    } else {
        for (ScopeEntry* x = c->locals->lookup(sym->name, pos); x->scope != nullptr; x = x->next(pos)) {
            if (x->obj->kind == S::FUN && !Attr::privateOfAnother(x->obj, c)) return x->obj;
        }
        return nullptr;
    }
    return r->kind < S::BAD || r->kind == S::AMBIGUOUS ? r : nullptr;
}

// The inner-class rule: a member inherited by a nested class must not hide
// a member of the same name declared in an enclosing scope. The nearest
// enclosing scope that has the name decides: a local there, or a member an
// enclosing class declares, is hidden; a member an enclosing class inherits
// (the same one or another) is no declaration around, and the names further
// out are hidden by it already.
void checkHiding(int32_t pos, Obj* sym, Env* env) {
    if (sym->kind >= S::BAD || (sym->kind & (S::TYP | S::VAR | S::FUN)) == 0) return;
    Obj* owner = sym->owner;
    if (!isClass(owner) || owner == Proj::cur->rootClass) return;
    ClassObj* here = Attr::classOf(env);
    if (here == nullptr || here->owner == nullptr || here->owner->kind == S::PCK) return;
    Env* e = env;
    while (e->outer != nullptr) {
        ClassObj* c = Attr::classOf(e);
        // The class the name was found in: one that has sym as a member (a
        // subclass below a private field of the name has not).
        bool hasSym = c != nullptr && c->subclass(owner) && (sym->kind == S::FUN || memberNamed(e, c, sym, pos) == sym);
        if (c != nullptr && (c == owner || hasSym)) break;
        e = e->outer;
    }
    if (Attr::classOf(e) == owner) return;
    for (e = e->outer; e != nullptr; e = e->outer) {
        if (e->scope != nullptr && !Ident::checkNotHiding(pos, sym, e->scope)) return;
        ClassObj* c = Attr::classOf(e);
        if (c != nullptr && c->locals != nullptr && !Ident::checkNotHiding(pos, sym, c->locals)) return;
        if (c != nullptr && (c == owner || memberNamed(e, c, sym, pos) != nullptr)) return;
    }
}

}  // namespace

bool Ident::checkNotHiding(int32_t pos, Obj* sym, Scope* s) {
    for (ScopeEntry* e = s->lookup(sym->name, pos); e->scope != nullptr; e = e->next(pos)) {
        Obj* o = e->obj;
        if (o->owner == sym->owner || o->kind != sym->kind || o->owner != s->owner) continue;
        if (sym->kind == S::TYP) {
            if (o->owner == nullptr || o->owner->kind != S::PCK) {
                Report::error(pos, CompilerErrors::hidingTypeInheritance, sym->name, sym->owner, o->location());
            }
        } else {
            Report::error(pos, CompilerErrors::hidingInheritance, sym, sym->owner, Attr::kindName(sym->kind),
                          o->location());
        }
        return false;
    }
    return true;
}

Typ* Ident::attr(Env* env, int32_t kind, Typ* pt) {
    Obj* sym = Predef::errObj;
    if (tag != ASTTags::ERROR) {
        sym = Attr::resolveIdent(pos, name, env, kind, argsOf(pt));
        checkHiding(pos, sym, env);
        if ((sym->modifiers & S::STATIC) == 0 && isClass(sym->owner) && sym->kind < S::BAD) {
            if (Attr::existsStatic(env, sym->owner, sym->kind == S::VAR || sym->kind == S::FUN ? sym : nullptr)) {
                sym = Attr::checkStatic(pos, sym);
            } else if (env->isSelfCall && (env->enclClass == nullptr || env->enclClass->obj == nullptr ||
                                           (sym->kind == S::VAR || sym->kind == S::FUN
                                                ? Attr::hasMember(env->enclClass->obj, sym)
                                                : env->enclClass->obj->subclass(sym->owner)))) {
                // Only members of the object under construction are out of
                // reach; an enclosing instance's are not.
                Report::error(pos, CompilerErrors::referenceBeforeSuper, sym);
            }
        }
        Attr::checkDeprecated(pos, sym, env);
        // null, true and false are literals: where a variable is required
        // they are a value, and the operator or assignment around them has
        // no known type.
        Proj* proj = Proj::cur;
        if (proj != nullptr && (sym == proj->nullConst || sym == proj->trueConst || sym == proj->falseConst) &&
            !Attr::checkKind(pos, S::VAL, kind)) {
            obj = Predef::errObj;
            return typ = Predef::errTyp;
        }
        if (sym->kind == S::VAR) {
            auto* v = static_cast<VarObj*>(sym);
            Scope* sc = env->scope;
            // A method of the field's own class may use it anywhere; a local
            // or anonymous class's initialisers sit inside a method of
            // another class and are checked as any class's are.
            bool inOwnMethod = env->enclMeth != nullptr &&
                               (env->enclMeth->obj == nullptr || env->enclMeth->obj->owner == v->owner);
            if (v->adr == VarObj::UNSEEN && Ident::assignedNow != this && !inOwnMethod && sc != nullptr &&
                sc->owner != nullptr &&
                v->owner == sc->owner->enclClass() && ((v->modifiers & S::STATIC) != 0) == env->isStatic) {
                Report::error(pos, CompilerErrors::illegalForwardRef);
            }
            Attr::evalInit(v);
            // Incrementing a final variable is always an error, reached or
            // not; a plain assignment is one where frozen, or where an inner
            // class uses a local of the method around it. A compound
            // assignment of a blank final local is held to what a plain one
            // is: definitely assigned (it reads) and unassigned (it writes),
            // both true in unreached code.
            bool foreignLocal = v->owner != nullptr && v->owner->kind != S::TYP && sc != nullptr && v->owner != sc->owner;
            bool blankLocal = v->owner != nullptr && v->owner->kind != S::TYP && (v->modifiers & (S::PARAM | S::INITIALISED)) == 0;
            bool assigned = Ident::assignedNow == this || (Ident::compoundNow == this && blankLocal);
            // A final variable declared with an initialiser, and a final
            // parameter, is never blank: assigning it is an error wherever it
            // stands, reached or not, known here without the flow analysis
            // (which does not run after another error). Only blank finals are
            // left to the flow's definite-unassignment check.
            bool declaredWithValue = (v->modifiers & (S::INITIALISED | S::PARAM)) != 0;
            if ((v->modifiers & S::FINAL) != 0 && kind == S::VAR &&
                (!assigned || declaredWithValue || Attr::frozen(env, v) || foreignLocal)) {
                Report::error(pos, CompilerErrors::finalCannotBeAssigned, v);
            } else {
                recordConstantUse(env, v);
            }
            if (v->owner != nullptr && v->owner->kind != S::TYP && sc != nullptr && v->owner != sc->owner &&
                (v->modifiers & S::CAPTURED) == 0) {
                v->modifiers |= S::CAPTURED;
                if ((v->modifiers & S::FINAL) == 0) Report::error(pos, CompilerErrors::needsToBeFinal, v);
            }
        }
    }
    obj = sym;
    return typ = Attr::checkTyp(pos, sym->typ != nullptr ? sym->typ : Predef::errTyp, pt);
}

Typ* Select::attr(Env* env, int32_t kind, Typ* pt) {
    typ = nullptr;
    Obj* sym = Predef::errObj;
    Typ* vartyp = nullptr;
    if (tag == ASTTags::ERROR) {
        obj = sym;
        return typ = Attr::checkTyp(pos, Predef::errTyp, pt);
    }
    if (name == Basic::classS()) {
        Typ* qt = Attr::attribTree(struc, env, S::TYP, Predef::anyTyp);
        ClassObj* owner = qt->obj != nullptr ? qt->obj : Proj::cur->rootClass;
        obj = make<VarObj>(S::PUBLIC | S::STATIC, name, Proj::cur->classTyp, owner);
        return typ = Attr::checkTyp(pos, Proj::cur->classTyp, pt);
    }
    int32_t skind = 0;
    if ((kind & S::PCK) != 0) skind |= S::PCK;
    if ((kind & S::TYP) != 0) skind |= S::TYP | S::PCK;
    if ((kind & ~(S::TYP | S::PCK)) != 0) skind |= S::VAL | S::TYP;
    // A name in parentheses is an expression: it names a variable only.
    if (struc->parenthesised) skind = S::VAL;
    Typ* st = Attr::attribTree(struc, env, skind, Predef::anyTyp);
    Obj* ssym = symOf(struc);
    bool throughType = isClass(ssym);
    switch (st->tag) {
        case S::CLASS:
        case S::ARRAY: {
            ClassObj* c = st->obj;
            c->complete(pos);
            Attr::fixupScope(pos, c);
            if (throughType || struc->tag == ASTTags::SUPER) env->selectSuper = true;
            env->selectType = throughType;
            sym = Attr::resolveSelectFromType(pos, c, name, env, kind, argsOf(pt));
            env->selectType = false;
            if (sym->kind >= S::BAD) sym = Attr::access(sym, pos, c, name, argsOf(pt));
            // An array type is accessible only where its element type is:
            // so are its members (length, clone()).
            if (st->tag == S::ARRAY && sym->kind < S::BAD) {
                Typ* e = st;
                while (e->tag == S::ARRAY) e = e->elemTyp();
                if (e->tag == S::CLASS && !Attr::accessible(env, e->obj)) {
                    Report::error(pos, CompilerErrors::accessErrorContaining, e->obj->toString(), sym->toString());
                    sym = Predef::errObj;
                }
            }
            // A member class is named through its outer class, never through
            // an expression of it.
            if (!throughType && sym->kind == S::TYP) {
                Report::error(pos, CompilerErrors::invalidTypeExpression);
                sym = Predef::errObj;
            }
            break;
        }
        case S::NULLTYP:
            Report::error(pos, CompilerErrors::nullDeref);
            break;
        case S::PACKAGETYP:
            sym = Attr::resolveSelectFromPackage(pos, st->obj, name, env, kind);
            if (sym->kind >= S::BAD) sym = Attr::access(sym, pos, Obj::formFullName(name, st->obj));
            break;
        case S::ERRTYP:
            break;
        default:
            Attr::checkObjectTyp(pos, st);
            break;
    }
    if (env->selectSuper) {
        if ((sym->modifiers & S::STATIC) == 0 && sym->kind < S::BAD) {
            if (struc->tag == ASTTags::SUPER) {
                sym = Attr::checkNonAbstract(pos, sym);
            } else if (sym->kind == S::VAR && !env->isStatic) {
                Report::error(pos, CompilerErrors::staticRef, sym);
                sym = Predef::errObj;
            } else {
                sym = Attr::checkStatic(pos, sym);
            }
        }
        env->selectSuper = false;
    }
    if (sym->kind == S::VAR) {
        auto* v = static_cast<VarObj*>(sym);
        if (!throughType) vartyp = plainType(v->typ);
        Attr::evalInit(v);
        bool failed = false;
        if ((v->modifiers & S::FINAL) != 0 && kind == S::VAR) {
            // A final field is assigned through plain `this` only: never
            // through another object, a qualified this or a type name.
            bool plainThis = struc->tag == ASTTags::THIS && static_cast<Self*>(struc)->encl == nullptr &&
                             !static_cast<Self*>(struc)->parenthesised;
            failed = !plainThis || (v->modifiers & S::INITIALISED) != 0 || Attr::frozen(env, v);
            if (failed) Report::error(pos, CompilerErrors::finalCannotBeAssigned, v);
        }
        if (!failed) recordConstantUse(env, v, st->tag == S::CLASS ? st->obj : nullptr);
    }
    if (sym->kind == S::TYP && throughType && st->tag == S::CLASS) recordMemberTypeUse(env, sym, st->obj);
    obj = sym;
    Attr::checkDeprecated(pos, sym, env);
    Typ* t = vartyp != nullptr ? vartyp : sym->typ != nullptr ? sym->typ : Predef::errTyp;
    return typ = Attr::checkTyp(pos, t, pt);
}

namespace {

// One copy per member and class: the pool keeps one entry per object.
struct QualifiedFields : Object {
    struct Key {
        const Obj* field;
        const Obj* site;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.field) * 31u + std::hash<const void*>()(k.site);
        }
    };
    std::unordered_map<Key, Obj*, Hash> copies;
};

// The class whose method is being generated.
Obj* generatedClass() { return Gen::code != nullptr && Gen::code->owner != nullptr ? Gen::code->owner->owner : nullptr; }

// Whether the code being generated cannot name class c: not public, and in
// another package (or no code is being generated).
bool hiddenHere(Obj* c) {
    Obj* from = generatedClass();
    return (c->modifiers & S::PUBLIC) == 0 &&
           (from == nullptr || c->outermostClass()->owner != from->outermostClass()->owner);
}

// The copy of a member that names `site` as its class.
Obj*& copyFor(Obj* member, Obj* site) {
    Proj* p = Proj::cur;
    if (p->qualifiedFields == nullptr) p->qualifiedFields = make<QualifiedFields>();
    return static_cast<QualifiedFields*>(p->qualifiedFields)->copies[{member, site}];
}

// The copy of a field that names `site` as its class.
Obj* fieldCopy(Obj* field, Obj* site) {
    Obj*& copy = copyFor(field, site);
    if (copy == nullptr) {
        auto* v = make<VarObj>(field->modifiers, field->name, field->typ, site);
        v->adr = static_cast<VarObj*>(field)->adr;
        copy = v;
    }
    return copy;
}

// Whether `site` has the field of an interface as a member: it is one of
// the site's superinterfaces' fields and no class from the site up declares
// a field of that name, which would hide it.
bool inheritedFromInterface(const Obj* site, const Obj* field) {
    if ((field->owner->modifiers & S::INTERFACE) == 0 || site->kind != S::TYP || !site->subclass(field->owner)) return false;
    int32_t steps = 0;
    for (auto* k = static_cast<const ClassObj*>(site); k != nullptr && steps < ClassObj::kMaxHierarchyDepth;
         k = k->superclass, steps++) {
        if ((k->modifiers & S::INTERFACE) != 0) break;
        if (k->locals == nullptr) continue;
        for (ScopeEntry* x = k->locals->lookup(field->name); x->scope != nullptr; x = x->next())
            if (x->obj->kind == S::VAR && x->obj->owner == k && (x->obj->modifiers & S::SYNTHETIC) == 0) return false;
    }
    return true;
}

// Records the use of a member through the class it was reached by where the
// class file names it through another (the class declaring it: a method of
// Object, a class the code could not name): the binding depends on that
// class all the same, which may later declare the member, an overload of
// it, or one that hides it. As with constants, the use is recorded for
// dependency tracking only.
void recordUseThrough(Obj* member, Obj* site) {
    if (!Proj::cur->switches->genXref || !isClass(site) || site == member->owner || site == Proj::cur->rootClass) return;
    if (site->typ != nullptr && site->typ->tag == S::ARRAY) return;
    Obj* here = generatedClass();
    if (here == nullptr || here == site || here->kind != S::TYP) return;
    if (member->kind != S::FUN) {
        static_cast<ClassObj*>(here)->refFinal(fieldCopy(member, site));
        return;
    }
    Obj*& copy = copyFor(member, site);
    if (copy == nullptr) copy = make<FunObj>(member->modifiers, member->name, member->typ, site);
    static_cast<ClassObj*>(here)->refFinal(copy);
}

// The field as the class file names it: through the class it is reached by
// (its qualifying type), not the class that declares it, so that the
// reference still resolves when the field moves within the hierarchy
// between separate compiles. Private and compiler-made fields, and classes
// the code could not name, keep the declaring class. A field of an
// interface is named through the class or interface that inherits it too.
Obj* qualifiedField(Obj* field, Obj* site) {
    if (field == nullptr || field->kind != S::VAR || !isClass(field->owner) || !isClass(site) || field->owner == site)
        return field;
    if ((field->modifiers & (S::PRIVATE | S::SYNTHETIC)) != 0 || field == Proj::cur->lengthVar) return field;
    if (!Attr::hasField(site, field) && !inheritedFromInterface(site, field)) return field;
    if (hiddenHere(site)) {
        recordUseThrough(field, site);
        return field;
    }
    return fieldCopy(field, site);
}

// A method is named through the class or interface it is reached by (its
// qualifying type: the type of the qualifying expression or type name, the
// superclass for super, the class that has it for a simple name), so that
// a separate compile that moves it within the hierarchy, or overrides it
// in a class between, still finds the one the language chooses. Methods of
// Object, private and compiler-made ones, constructors, and types the code
// could not name keep the declaring class.
Obj* qualifiedMethod(Obj* method, Obj* site) {
    Obj* owner = method->owner;
    if (!isClass(owner) || !isClass(site) || owner == site || generatedClass() == nullptr) return method;
    if ((method->modifiers & (S::PRIVATE | S::SYNTHETIC)) != 0 || method->name == Basic::initS()) return method;
    if (owner == Proj::cur->objectClass || hiddenHere(site) || !site->subclass(owner)) {
        recordUseThrough(method, site);
        return method;
    }
    Obj*& copy = copyFor(method, site);
    if (copy == nullptr) copy = make<FunObj>(method->modifiers, method->name, method->typ, site);
    return copy;
}

// The member as the class file names it.
Obj* qualifiedMember(Obj* sym, Obj* site) {
    if (sym != nullptr && sym->kind == S::FUN) return qualifiedMethod(sym, site);
    return qualifiedField(sym, site);
}

}  // namespace

Ident::Ident(int32_t pos, Name* name, Obj* sym) : IdRef(pos, ASTTags::IDENT, name) {
    obj = sym;
    typ = sym != nullptr ? sym->typ : nullptr;
}

namespace {

// The locals of methods that a constant reads, each passed to `read`: an
// operand of `&&`, `||` or `!`, a condition and the arms of a boolean
// conditional are conditions themselves, and constant.
template <typename Read>
void forConstantOperands(AST* e, const Read& read) {
    int32_t tag = e->tag;
    if (auto* id = dynamic_cast<Ident*>(e)) {
        auto* v = dynamic_cast<VarObj*>(id->obj);
        if (v != nullptr && v->owner != nullptr && v->owner->kind == S::FUN) read(id, v);
    } else if (auto* b = dynamic_cast<Binop*>(e)) {
        if (tag == ASTTags::AND || tag == ASTTags::OR) return;
        forConstantOperands(b->left, read);
        forConstantOperands(b->right, read);
    } else if (auto* u = dynamic_cast<Unop*>(e)) {
        if (tag != ASTTags::NOT) forConstantOperands(u->operand, read);
    } else if (auto* c = dynamic_cast<Conditional*>(e); c != nullptr && tag == ASTTags::CONDEXPR) {
        Typ* arm = c->thenpart->typ;
        if (arm == nullptr || arm->tag == S::BOOLEAN || c->cond->typ == nullptr) return;
        forConstantOperands(c->cond->typ->isTrue() ? c->thenpart : c->elsepart, read);
    } else if (auto* t = dynamic_cast<Typeop*>(e)) {
        forConstantOperands(t->expr, read);
    }
}

// The reads below a constant, each checked as
// assigned where the constant stands.
void checkConstantOperands(AST* e) {
    forConstantOperands(e, [](Ident* id, VarObj* v) {
        if (v->adr >= 0 && Gen::localAt(v->adr) == v) Gen::checkInit(id->pos, v->adr);
    });
}

}  // namespace

void Ident::checkConstantReads(AST* e, const std::vector<VarObj*>& unassigned) {
    if (e == nullptr || e->typ == nullptr || e->typ->tag == S::BOOLEAN) return;
    forConstantOperands(e, [&unassigned](Ident* id, VarObj* v) {
        if (std::find(unassigned.begin(), unassigned.end(), v) != unassigned.end())
            Report::error(id->pos, CompilerErrors::notInitialized, MessageArg(v));
        else if (v->adr >= 0 && Gen::localAt(v->adr) == v)
            Gen::checkInit(id->pos, v->adr);
    });
}

void Ident::checkValueReads(AST* e) {
    if (e != nullptr) checkConstantOperands(e);
}

Item* Ident::genConstant(AST* e) {
    ImmediateItem* item = ImmediateItem::make(static_cast<ConstTyp*>(e->typ));
    if (e->typ->tag == S::BOOLEAN) {
        item->valueReads = e;
        item->checkValueReads = &Ident::checkValueReads;
    } else {
        checkConstantOperands(e);
    }
    return item;
}

Item* Ident::gen() {
    if (typ->isConstant()) return genConstant(this);
    if (typ->tag == S::NULLTYP) {
        Gen::emitop(ByteCodeTags::aconst_null);
        return Item::stackItem();
    }
    if (isClass(obj)) return Item::classItem();
    return genVar();
}

Item* Ident::genVar() {
    Obj* owner = obj != nullptr ? obj->owner : nullptr;
    if (owner != nullptr && owner->kind == S::FUN) {
        if (Item* captured = Item::capturedItem(pos, obj)) return captured;
        return LocalItem::create(pos, static_cast<VarObj*>(obj)->adr, name);
    }
    if (isClass(owner)) {
        Item* base = (obj->modifiers & S::STATIC) != 0 ? Item::classItem() : Item::outerThisItem(pos, owner, false);
        Item* item = base->select(pos, qualifiedMember(obj, generatedClass()));
        if (auto* b = dynamic_cast<BasedItem*>(item); b != nullptr && (b->mods & BasedItem::SELF_REF) != 0) {
            b->mods |= BasedItem::UNQUALIFIED;
        }
        return item;
    }
    throw CompilerError("gen");
}

namespace {

// A class literal of the debugger's evaluation class, which lies in a package
// of its own: an array of a class that is not public there would be refused
// at run time, so the class is found by name (Class.forName checks no access)
// as the array type's element class, which runs no initialiser. Null for a
// primitive type, whose literal needs no lookup.
Item* genClassByName(int32_t pos, Typ* t) {
    Proj* p = Proj::cur;
    if (t == nullptr || (t->tag != S::CLASS && t->tag != S::ARRAY)) return nullptr;
    Obj* forName = Attr::findIn(p->classClass, Name::fromString("forName"), p->stringTyp);
    Name* componentS = Name::fromString("getComponentType");
    Typs none;
    Obj* component = Attr::access(Attr::findMethod(nullptr, p->classClass, componentS, &none, 0), 0, p->classClass,
                                  componentS, &none);
    if (forName == nullptr || forName->kind != S::FUN || component == nullptr || component->kind != S::FUN)
        return nullptr;
    std::u16string text = ClassFile::xClassName(t)->toJavaString();
    std::replace(text.begin(), text.end(), u'/', u'.');
    if (t->tag == S::CLASS) text = u"[L" + text + u";";
    ImmediateItem::make(StringConst::make(S::CLASS, text))->load(p->stringTyp);
    // Called directly: the evaluator reaches only the debuggee's statics through its context.
    BasedItem::make(pos, forName)->invoke();
    if (t->tag == S::CLASS) BasedItem::make(pos, component)->invoke();
    return Item::stackItem();
}

}  // namespace

Item* Select::gen() {
    if (name == Basic::classS()) {
        if (Proj::cur->switches->evalExpr) {
            if (Item* byName = genClassByName(pos, struc->typ)) return byName;
        }
        // An array type's literal creates such an array, which checks that
        // its descriptor holds no more dimensions than a class file takes.
        AST* tree = genClassOf(pos, struc->typ);
        if (tree->typ != nullptr && tree->typ->tag == S::CLASS) return tree->gen();
        Gen::emitop(ByteCodeTags::aconst_null);
        return Item::stackItem();
    }
    if (typ->isConstant()) return ImmediateItem::make(static_cast<ConstTyp*>(typ));
    if (obj->typ != nullptr && obj->typ->isConstant()) {
        // A constant reached through an expression: the expression still runs,
        // and for an instance field it must name an object.
        if ((obj->modifiers & S::STATIC) == 0 && struc->tag != ASTTags::THIS && struc->tag != ASTTags::SUPER) {
            struc->genLoad();
            expr::nullCheck(pos, false);
        } else {
            struc->genDrop();
        }
        typ = obj->typ;
        ImmediateItem* value = ImmediateItem::make(static_cast<ConstTyp*>(typ));
        // Such a name is no constant expression: as a condition it is
        // tested, so definite assignment sees both of its outcomes.
        if (typ->tag == S::BOOLEAN) {
            value->load(typ);
            return Item::stackItem();
        }
        return value;
    }
    if (isClass(obj)) {
        Basic::assertTrue(obj->typ == nullptr || obj->typ->tag != S::PACKAGETYP, "xpr1046");
        Obj* q = symOf(struc);
        bool named = struc->tag == ASTTags::IDENT || struc->tag == ASTTags::SELECT;
        if (!named || (q != nullptr && q->kind != S::PCK)) struc->genDrop();
        return Item::classItem();
    }
    expr::checkNoPlainHandle(struc, pos, obj);
    if (obj == Proj::cur->lengthVar) return struc->gen()->length(pos, struc->typ);
    Obj* site = struc->typ != nullptr && struc->typ->tag == S::CLASS ? struc->typ->obj : nullptr;
    return struc->gen()->select(pos, qualifiedMember(obj, site));
}

namespace {

AST* failedClassLiteral() {
    AST* e = AST::error();
    e->typ = Predef::errTyp;
    return e;
}

// The last component of a dotted name.
Name* simpleName(Name* dotted) {
    std::string text = dotted->toString();
    size_t dot = text.rfind('.');
    return dot == std::string::npos ? dotted : Name::fromString(text.substr(dot + 1));
}

}  // namespace

AST* Select::genClassOf(int32_t pos, Typ* t) {
    Proj* p = Proj::cur;
    if (t == nullptr || t->tag == S::ERRTYP) return failedClassLiteral();
    AST* javaLang = make<Select>(pos, make<Ident>(pos, Name::fromString("java")), Name::fromString("lang"));
    Name* boxed = t->tag >= 0 && static_cast<size_t>(t->tag) < p->boxedName.size() ? p->boxedName[t->tag] : nullptr;
    if (boxed != nullptr) {
        ClassObj* wrapper = nullptr;
        try {
            wrapper = p->classfile->load(boxed);
        } catch (const LoadError& e) {
            Report::error(pos, CompilerErrors::cannotAccessClass, CompilerErrors::classString.getMessage(),
                          boxed->toString(), e.what());
            return failedClassLiteral();
        }
        if (wrapper == nullptr) return failedClassLiteral();
        auto* wrapperTree = make<Select>(pos, javaLang, simpleName(boxed));
        wrapperTree->obj = wrapper;
        wrapperTree->typ = wrapper->typ;
        Obj* field = Attr::findIn(wrapper, Name::fromString("TYPE"));
        if (field == nullptr || field->kind != S::VAR) return failedClassLiteral();
        auto* tree = make<Select>(pos, wrapperTree, Name::fromString("TYPE"));
        tree->obj = field;
        tree->typ = field->typ;
        return tree;
    }
    if (t->tag != S::CLASS && t->tag != S::ARRAY) return failedClassLiteral();
    // An empty array names the class without running its initialiser: an
    // array type's literal is the class of such an array, a class's the
    // element class of its one-dimensional arrays. A class missing at run
    // time gives NoClassDefFoundError, as any other use of it would.
    auto* zero = make<Literal>(pos, ASTTags::INTLIT, IntConst::make(S::INT, 0));
    auto* array = make<NewArray>(pos, nullptr, make<ASTS>(zero));
    array->typ = t->tag == S::CLASS ? ArrayTyp::make(t) : t;
    Typs none;
    auto call = [&](AST* site, ClassObj* owner, const char* method) -> AST* {
        Name* name = Name::fromString(method);
        Obj* fun = Attr::access(Attr::findMethod(nullptr, owner, name, &none, 0), 0, owner, name, &none);
        if (fun == nullptr || fun->kind != S::FUN) return nullptr;
        auto* select = make<Select>(pos, site, name);
        select->obj = fun;
        select->typ = fun->typ;
        auto* apply = make<Apply>(pos, select, make<ASTS>());
        apply->typ = p->classTyp;
        return apply;
    };
    AST* arrayClass = call(array, p->objectClass, "getClass");
    if (arrayClass == nullptr) return failedClassLiteral();
    if (t->tag != S::CLASS) return arrayClass;
    AST* element = call(arrayClass, p->classClass, "getComponentType");
    return element != nullptr ? element : failedClassLiteral();
}

}  // namespace compiler
