/*
 * Builds the syntax trees of generated code. The name-based builders shape a tree from names and
 * subtrees; the symbol-based ones largely call those and then fill in type and symbol, so that
 * their trees can stand among attributed ones. New nodes generally take the builder's current
 * `pos`, and unqualifiable reads `pos` and `toplevel` to choose between a simple and a qualified
 * name, so both must be set before building. The symbol-based VarDef and FunDef do more than
 * build: they also enter their symbol in a scope.
 */
#include "compiler/frontend/trans/TransUtil.h"

#include <string>

#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Queue.h"

namespace compiler {

namespace {

TransUtil sharedBuilder;

ASTS* listOf(const ASTArray& trees) { return compiler::make<ASTS>(trees); }

ASTS* listOf(const VarDefArray& defs) {
    ASTArray trees(defs.begin(), defs.end());
    return compiler::make<ASTS>(std::move(trees));
}

// The length test catches an empty name that is a different object from EmptyS.
bool noName(const Obj* o) { return o->name == nullptr || o->name == Obj::EmptyS() || o->name->len == 0; }

}  // namespace

// Callers share this one object, so a position or owner set by one is seen by the next. Inside the
// class `make` means this pointer, which is why the allocation template has to be written
// compiler::make.
TransUtil* const TransUtil::make = &sharedBuilder;

Name* TransUtil::initS() { return Basic::initS(); }
Name* TransUtil::thisS() { return Basic::thisS(); }
Name* TransUtil::this0S() { return Name::fromString("this$0"); }
Name* TransUtil::thisPar() { return Name::fromString("this$0"); }
Name* TransUtil::valDS() { return Name::fromString("val$"); }

Name* TransUtil::paramName(int32_t i) { return Name::fromString("x$" + std::to_string(i)); }

// A class goes by the short form of its flat name, the one it bears once lifted to top level. Its
// plain name serves while there is no flat name.
Name* TransUtil::treeName(Obj* sym) {
    if (sym->kind == TYP) {
        auto* c = static_cast<ClassObj*>(sym);
        if (c->flatname != nullptr) return Basic::shortName(c->flatname);
    }
    return sym->name;
}

// Returns the former position so that a caller can put it back when done; setOwner works the same
// way.
int32_t TransUtil::setPos(int32_t p) {
    int32_t old = pos;
    pos = p;
    return old;
}

Obj* TransUtil::setOwner(Obj* o) {
    Obj* old = owner;
    owner = o;
    return old;
}

bool TransUtil::unqualifiable(Obj* sym) {
    // A symbol without an owner, in an unnamed owner or local to a method has nothing to be
    // qualified with.
    if (sym->owner == nullptr || noName(sym->owner) || sym->owner->kind == FUN) return true;
    // A member of an anonymous class is named by its simple name: the
    // anonymous class has no name to qualify it with.
    if (auto* owner = dynamic_cast<const ClassObj*>(sym->owner); owner != nullptr && owner->isAnonymous()) return true;
    if (toplevel == nullptr) return false;
    // The scopes are tried in this order, and the first one with a usable entry of that name
    // decides; later ones are not consulted.
    Scope* scopes[3] = {toplevel->packge != nullptr ? toplevel->packge->locals : nullptr, toplevel->namedImportScope,
                        toplevel->starImportScope};
    for (Scope* s : scopes) {
        if (s == nullptr || s->hashtable == nullptr) continue;
        // Entries that importedHere rejects are passed over, both for the first match and for a
        // second one.
        ScopeEntry* e = s->lookup(sym->name, pos);
        while (e->scope != nullptr && !TopLevel::importedHere(e, s)) e = e->next(pos);
        if (e->scope == nullptr) continue;
        // Flat names are compared, so two symbols for the same class count as one.
        bool same = e->obj->flatName() == sym->flatName();
        ScopeEntry* more = e->next(pos);
        while (more->scope != nullptr && !TopLevel::importedHere(more, s)) more = more->next(pos);
        // A second entry makes the simple name ambiguous. With a.List and b.List both in the
        // star-import scope, List has to be qualified even if the first entry is the right one.
        return same && more->scope == nullptr;
    }
    // No scope knows the simple name, so it would not resolve without its qualifier.
    return false;
}

// Name-based builders.

compiler::VarDef* TransUtil::VarDef(Name* name, int32_t mods, AST* vartype, AST* init) {
    return compiler::make<compiler::VarDef>(pos, name, mods, vartype, init);
}

compiler::Exec* TransUtil::Exec(AST* expr) {
    auto* t = compiler::make<compiler::Exec>(pos, expr);
    t->typ = Proj::cur != nullptr ? Proj::cur->voidTyp : nullptr;
    return t;
}

compiler::Return* TransUtil::Return(AST* expr) { return compiler::make<compiler::Return>(pos, expr); }

compiler::Assignop* TransUtil::Assign(AST* lhs, AST* rhs) { return Assignop(ASTTags::ASSIGN, lhs, rhs); }

compiler::Assignop* TransUtil::Assignop(int32_t tag, AST* lhs, AST* rhs) {
    return compiler::make<compiler::Assignop>(pos, tag, lhs, rhs);
}

compiler::Unop* TransUtil::Unop(int32_t tag, AST* operand) { return compiler::make<compiler::Unop>(pos, tag, operand); }

compiler::Apply* TransUtil::Apply(AST* fn, const ASTArray& args) {
    return compiler::make<compiler::Apply>(pos, fn, listOf(args));
}

compiler::FunDef* TransUtil::FunDef(Name* name, int32_t mods, AST* restype, const VarDefArray& params,
                                    const ASTArray& thrown, const ASTArray& body) {
    return compiler::make<compiler::FunDef>(pos, ASTTags::FUNDEF, name, mods, restype, listOf(params), listOf(thrown),
                                            Block(0, body));
}

compiler::Block* TransUtil::Block(int32_t mods, const ASTArray& stats) {
    auto* b = compiler::make<compiler::Block>(pos, listOf(stats));
    b->mods = mods;
    return b;
}

compiler::Array* TransUtil::Array(AST* elemtype) { return compiler::make<compiler::Array>(pos, elemtype); }

compiler::Select* TransUtil::Select(AST* qual, Name* name) { return compiler::make<compiler::Select>(pos, qual, name); }

compiler::Ident* TransUtil::Ident(Name* name) { return compiler::make<compiler::Ident>(pos, name); }

compiler::TypeIdent* TransUtil::TypeIdent(Name* name) { return compiler::make<compiler::TypeIdent>(pos, name); }

compiler::Self* TransUtil::Self(int32_t tag, AST* encl) { return compiler::make<compiler::Self>(pos, tag, encl); }

compiler::Self* TransUtil::This() { return Self(ASTTags::THIS, nullptr); }

compiler::Self* TransUtil::Super() { return Self(ASTTags::SUPER, nullptr); }

// Splits at the last dot and recurses on the front part: a.b.C becomes a select of C on a select
// of b on the identifier a.
AST* TransUtil::Qualid(Name* n) {
    int32_t i = n->lastPos('.');
    if (i < 0) return Ident(n);
    return Select(Qualid(n->subName(0, i)), n->subName(i + 1, n->len));
}

// Qualifies a member class by its enclosing classes but not by the package, and stops at a local
// class, which cannot be named through its owner.
AST* TransUtil::ClassName(ClassObj* c) {
    if (c->owner != nullptr && c->owner->kind == TYP && !c->isLocal())
        return Select(ClassName(static_cast<ClassObj*>(c->owner)), c->name);
    return Ident(c->name);
}

AST* TransUtil::JavaType(Typ* t) {
    switch (t->tag) {
        case BYTE: case CHAR: case SHORT: case INT: case LONG: case FLOAT: case DOUBLE: case BOOLEAN: case VOID:
            return TypeIdent(t->obj->name);
        case CLASS: {
            // A constant type with the class tag is a string constant's, so the tree names String.
            if (t->isConstant()) return Ident(Proj::cur->stringClass->name);
            ClassObj* c = t->obj;
            if (unqualifiable(c)) return Ident(c->name);
            // fullname already holds the package, so it is split at its dots. A member class
            // instead goes through its owner's type, one class at a time.
            if (c->owner != nullptr && c->owner->kind == PCK) return Qualid(c->fullname);
            return Select(JavaType(c->owner->typ), c->name);
        }
        case ARRAY: return Array(JavaType(t->elemTyp()));
        case ERRTYP: case ANYTYP: return AST::error();
        // A tag that has no written form in source is an internal error, while the error types
        // above give an error tree and let translation go on.
        default: throw CompilerError("unexpected type: " + t->toString());
    }
}

ASTArray TransUtil::JavaTypes(const TypArray& ts) {
    ASTArray r;
    r.reserve(ts.size());
    for (Typ* t : ts) r.push_back(JavaType(t));
    return r;
}

ASTArray TransUtil::JavaTypes(TypSet* s) { return JavaTypes(TypSet::elems(s)); }

// Takes the position of the operand, not the builder's, and leaves the type unset; Cast is the
// variant that sets it.
compiler::Typeop* TransUtil::cast(AST* e, Typ* t) {
    return compiler::make<compiler::Typeop>(e->pos, ASTTags::CAST, e, JavaType(t));
}

ASTArray TransUtil::Idents(std::span<compiler::VarDef* const> ds) {
    ASTArray r;
    r.reserve(ds.size());
    for (compiler::VarDef* d : ds) r.push_back(Ident(d->name));
    return r;
}

// Parameters are named by index, so (int, String) gives x$0 and x$1.
VarDefArray TransUtil::JavaParams(const TypArray& ts) {
    VarDefArray r;
    r.reserve(ts.size());
    for (size_t i = 0; i < ts.size(); i++)
        r.push_back(VarDef(paramName(static_cast<int32_t>(i)), 0, JavaType(ts[i]), nullptr));
    return r;
}

compiler::Exec* TransUtil::SuperCall(bool qualified, const VarDefArray& params) {
    // The qualified form needs a first parameter to serve as the outer instance; without one the
    // plain super call is built.
    if (!qualified || params.empty()) return Exec(Apply(Self(ASTTags::SUPER, nullptr), Idents(params)));
    // With x$0 and x$1 the result is x$0.super(x$1): the first parameter becomes the qualifier and
    // must not be passed again as an argument.
    VarDefArray rest(params.begin() + 1, params.end());
    return Exec(Apply(Self(ASTTags::SUPER, Ident(params[0]->name)), Idents(rest)));
}

// The parameters are handed on unchanged to the super constructor. Of `mods` only the access
// modifiers are kept, as others, such as abstract, have no place on a constructor.
compiler::FunDef* TransUtil::DefaultConstructor(int32_t mods, bool qualified, const TypArray& argtypes) {
    VarDefArray params = JavaParams(argtypes);
    return FunDef(initS(), mods & AccessMods, nullptr, params, ASTArray(), ASTArray{SuperCall(qualified, params)});
}

AST* TransUtil::Call(AST* call, Typ* restype) {
    // A void call cannot be the operand of a return, so it becomes a statement. An unknown result
    // type is treated as a value.
    if (restype != nullptr && restype->tag == VOID) return Exec(call);
    return Return(call);
}

// Symbol-based builders.

AST* TransUtil::Type(Typ* t) {
    AST* r;
    switch (t->tag) {
        case BYTE: case CHAR: case SHORT: case INT: case LONG: case FLOAT: case DOUBLE: case BOOLEAN: case VOID:
            r = TypeIdent(t->obj->name);
            break;
        case CLASS:
            // Unlike JavaType, this names a class by its symbol, hence under its lifted name.
            r = unqualifiable(t->obj) ? static_cast<AST*>(Ident(static_cast<Obj*>(t->obj))) : QualIdent(t->obj);
            break;
        case ARRAY: r = Array(Type(t->elemTyp())); break;
        // Returns at once so that the type assignment below does not touch the error tree.
        case ERRTYP: case ANYTYP: return AST::error();
        default: throw CompilerError("unexpected type: " + t->toString());
    }
    r->typ = t;
    return r;
}

compiler::Typeop* TransUtil::Cast(AST* e, Typ* t) {
    auto* c = compiler::make<compiler::Typeop>(e->pos, ASTTags::CAST, e, Type(t));
    c->typ = t;
    return c;
}

ASTArray TransUtil::Types(const TypArray& ts) {
    ASTArray r;
    r.reserve(ts.size());
    for (Typ* t : ts) r.push_back(Type(t));
    return r;
}

VarDefArray TransUtil::Params(const TypArray& ts, FunObj* owner) {
    VarDefArray r;
    r.reserve(ts.size());
    for (size_t i = 0; i < ts.size(); i++) {
        Name* n = paramName(static_cast<int32_t>(i));
        compiler::VarDef* d = VarDef(n, 0, Type(ts[i]), nullptr);
        d->typ = ts[i];
        // The definition and later identifiers built from d->obj share this one symbol, which ties
        // a use in the body to its parameter.
        auto* v = compiler::make<VarObj>(0, n, ts[i], owner);
        v->adr = VarObj::SEEN;
        d->obj = v;
        r.push_back(d);
    }
    return r;
}

// Makes an interface with an empty body for a class symbol that has no source. Without an
// environment neither the class nor its body gets one, and the caller must cope with null there.
compiler::ClassDef* TransUtil::ClassDef(ClassObj* c, Env* env) {
    auto* body = compiler::make<compiler::Block>(c->pos, nullptr);
    auto* d = compiler::make<compiler::ClassDef>(c->pos, treeName(c), INTERFACE, nullptr, nullptr, body);
    d->typ = Proj::cur->voidTyp;
    d->obj = c;
    if (env != nullptr) {
        d->localEnv = compiler::make<Env>(env, d, c->locals);
        d->localEnv->enclClass = d;
        d->localEnv->outer = env;
        d->localEnv->isStatic = false;
        d->localEnv->isSelfCall = false;
    }
    d->localScope = compiler::make<Scope>(nullptr, nullptr);
    // The static initializer's symbol is prepared along with the tree; it is not entered in the
    // class scope here.
    d->clinit = compiler::make<FunObj>(STATIC, Basic::clinitS(), FunTyp::make({}, Proj::cur->voidTyp, nullptr), c);
    d->clinit->pos = c->pos;
    if (d->localEnv != nullptr && d->localEnv->scope != nullptr) {
        // The body gets its own duplicate of the class scope. It is left again at once, as nothing
        // is entered through it here, but the body's environment keeps it.
        Scope* s = d->localEnv->scope->duplicate();
        body->localEnv = compiler::make<Env>(d->localEnv, body, s);
        s->leave();
    }
    return d;
}

compiler::VarDef* TransUtil::VarDef(VarObj* v, AST* init, Env* env) {
    compiler::VarDef* d = VarDef(v->name, v->modifiers, Type(v->typ), init);
    d->typ = Proj::cur->voidTyp;
    d->obj = v;
    d->localEnv = env;
    // enterIfAbsent allows a definition for a symbol that the scope already holds, without a
    // second entry.
    if (env != nullptr && env->scope != nullptr) env->scope->enterIfAbsent(v);
    return d;
}

compiler::FunDef* TransUtil::FunDef(FunObj* f, const ASTArray& body, Env* env) {
    // A constructor's tree has no result type.
    AST* restype = f->name == initS() ? nullptr : Type(f->typ->resTyp());
    // The parameters come from f's type as it is now, so the type has to be final; a later change
    // would not reach this tree.
    VarDefArray params = Params(*f->typ->argTyps(), f);
    ASTArray thrown = Types(TypSet::elems(f->typ->thrownExcs()));
    compiler::FunDef* d = FunDef(f->name, f->modifiers, restype, params, thrown, body);
    d->typ = Proj::cur->voidTyp;
    d->obj = f;
    if (env != nullptr) {
        d->localEnv = compiler::make<Env>(env, d);
        d->localEnv->enclFun = d;
        d->localEnv->enclMeth = d;
        d->localEnv->isStatic = env->isStatic || (f->modifiers & STATIC) != 0;
        Scope* members = nullptr;
        if (env->enclClass != nullptr && env->enclClass->obj != nullptr)
            members = static_cast<ClassObj*>(env->enclClass->obj)->locals;
        if (members != nullptr) {
            // The order matters: the parameters are entered before the body's scope is duplicated,
            // so that the body sees them, and the scopes are left in reverse, inner before outer.
            Scope* s = members->duplicate();
            d->localEnv->scope = s;
            for (compiler::VarDef* p : params) s->enter(p->obj);
            Scope* bs = s->duplicate();
            d->body->localEnv = compiler::make<Env>(d->localEnv, d->body, bs);
            bs->leave();
            s->leave();
        }
    }
    // Entered after the method's own scopes are left. There is no test for an earlier entry, so
    // this builder should run once per symbol. From here on hasMember finds the name, which
    // accessName relies on to avoid it.
    if (f->owner != nullptr && f->owner->kind == TYP) {
        auto* c = static_cast<ClassObj*>(f->owner);
        if (c->locals != nullptr) c->locals->enter(f);
    }
    return d;
}

compiler::Self* TransUtil::This(ClassObj* c) {
    compiler::Self* t = This();
    t->cobj = c;
    t->typ = c->typ;
    return t;
}

// For a constructor call this(...): the type is the constructor's function type, not the class
// type that This(ClassObj*) sets.
compiler::Self* TransUtil::This(FunObj* constructor) {
    compiler::Self* t = This();
    t->constructor = constructor;
    t->cobj = static_cast<ClassObj*>(constructor->owner);
    t->typ = constructor->typ;
    return t;
}

compiler::Self* TransUtil::Super(ClassObj* c) {
    // A class without a superclass gives a tree whose class and type are both null.
    compiler::Self* t = Super();
    t->cobj = c->superclass;
    t->typ = c->superclass != nullptr ? c->superclass->typ : nullptr;
    return t;
}

compiler::Ident* TransUtil::Null() { return Ident(static_cast<Obj*>(Proj::cur->nullConst)); }

AST* TransUtil::QualIdent(Obj* sym) {
    Obj* q;
    if (sym->kind == TYP) {
        // A nested class ends up in the package of its outermost class, so that package is the
        // qualifier: Inner of Outer in p is named p.Outer$Inner, without Outer as a step between.
        // Other symbols are qualified by their direct owner.
        ClassObj* top = sym->outermostClass();
        q = top != nullptr ? top->owner : sym->owner;
    } else {
        q = sym->owner;
    }
    // Ends the recursion: the unnamed package adds no qualifier, and neither does a symbol that is
    // reachable by its simple name.
    if (q == nullptr || noName(q) || unqualifiable(sym)) return Ident(sym);
    return Select(QualIdent(q), sym);
}

compiler::Ident* TransUtil::Ident(Obj* sym) {
    compiler::Ident* t = Ident(treeName(sym));
    t->typ = sym->typ;
    t->obj = sym;
    return t;
}

// Takes the definitions from `from` up to but not including `to`. The upper bound is not checked
// against the size, and an empty range gives no trees.
ASTArray TransUtil::Idents(std::span<compiler::VarDef* const> ds, int32_t from, int32_t to) {
    ASTArray r;
    for (int32_t i = from; i < to; i++) r.push_back(Ident(ds[static_cast<size_t>(i)]->obj));
    return r;
}

compiler::Select* TransUtil::Select(AST* qual, Obj* sym) {
    compiler::Select* t = Select(qual, treeName(sym));
    t->typ = sym->typ;
    t->obj = sym;
    return t;
}

int32_t TransUtil::literalTag(const ConstTyp* c) {
    switch (c->tag) {
        case BYTE: case SHORT: case INT: case ARRAY_BOOLEAN: return ASTTags::INTLIT;
        case CHAR: return ASTTags::CHARLIT;
        case LONG: return ASTTags::LONGLIT;
        case FLOAT: return ASTTags::FLOATLIT;
        case DOUBLE: return ASTTags::DOUBLELIT;
        // Booleans and null have no literal tree; -1 tells Literal to use an identifier of the
        // predefined constant instead.
        case BOOLEAN: case NULLTYP: return -1;
        default:
            if (dynamic_cast<const StringConst*>(c) == nullptr) throw CompilerError("bad constant: " + c->toString());
            return ASTTags::STRINGLIT;
    }
}

AST* TransUtil::Literal(ConstTyp* c) {
    AST* r;
    int32_t tag = literalTag(c);
    if (tag >= 0) r = compiler::make<compiler::Literal>(pos, tag, c);
    else if (c->tag == BOOLEAN) r = Ident(static_cast<Obj*>(c->intValue() == 0 ? Proj::cur->falseConst : Proj::cur->trueConst));
    else r = Ident(static_cast<Obj*>(Proj::cur->nullConst));
    // Replaces the type that Ident took from the symbol, so the tree carries the constant itself:
    // a boolean with intValue 1 becomes the identifier of trueConst with type c.
    r->typ = c;
    return r;
}

compiler::Exec* TransUtil::initField(Obj* field, Obj* param) {
    auto* fieldClass = static_cast<ClassObj*>(field->owner);
    // The field is selected from an explicit `this` because the parameter may have the same name,
    // as with this$0, and a bare name would then mean the parameter.
    compiler::Assignop* a = Assign(Select(This(fieldClass), field), Ident(param));
    a->typ = field->typ;
    return Exec(a);
}

AST* TransUtil::Call(AST* call, compiler::FunDef* encl) {
    if (call->typ != nullptr && call->typ->tag == VOID) return Exec(call);
    compiler::Return* r = Return(call);
    // Ties the return to the function it leaves. The statement's own type is void, whatever the
    // call yields.
    r->enclBlock = encl;
    r->typ = Proj::cur->voidTyp;
    return r;
}

// Keeps the queue's order, and a null queue gives an empty array. An element that is not a tree
// becomes a null entry rather than being dropped, so positions stay the same.
ASTArray TransUtil::toArray(const Queue* q) {
    ASTArray r;
    for (LinkedList* l = q != nullptr ? q->elems : nullptr; l != nullptr; l = l->tail)
        r.push_back(dynamic_cast<AST*>(l->head));
    return r;
}

}  // namespace compiler
