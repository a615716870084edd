// Builds small attributed units for the lowering's tests: class, method,
// field and local symbols with their definitions, environments and bound
// expression trees, as attribution leaves them.
#pragma once

#include <string>
#include <vector>

#include "AttrTestSupport.h"
#include "TestSupport.h"
#include "compiler/frontend/trans/TransInner.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"

namespace compiler::test {

class TransFixture : public AttrFixture {
protected:
    TransUtil b{0};
    TopLevel* unit = nullptr;
    ClassObj* pkg = nullptr;

    void SetUp() override {
        AttrFixture::SetUp();
        if (IsSkipped()) return;
        newUnit();
    }

    void newUnit() {
        auto* store = make<ByteArrayStore>(nullptr, "U.java");
        unit = make<TopLevel>(nullptr, store);
        pkg = proj->rootPackage;
        unit->packge = pkg;
        unit->env = make<Env>(unit, pkg);
        unit->namedImportScope = make<Scope>(nullptr, pkg);
        unit->starImportScope = make<Scope>(nullptr, pkg);
        b.toplevel = unit;
    }

    // A class symbol with its definition; owner is the package, a class or a method.
    ClassDef* cls(const std::string& flat, int32_t mods, Obj* owner, Env* env, ClassObj* super = nullptr) {
        Name* fn = n(flat.c_str());
        Name* simple = fn;
        int32_t d = fn->lastPos('$');
        if (d >= 0) simple = fn->subName(d + 1, fn->len);
        ClassObj* c = ClassObj::newClass(mods, simple, owner);
        c->flatname = fn;
        c->fullname = fn;
        c->locals = make<Scope>(nullptr, c);
        c->superclass = super != nullptr ? super : proj->objectClass;
        proj->classes->put(fn, c);
        ClassDef* cd = b.ClassDef(c, env);
        cd->name = simple;
        cd->mods = mods;
        cd->localScope = make<Scope>(nullptr, c);
        if (owner != nullptr && owner->kind == SymTags::TYP) static_cast<ClassObj*>(owner)->locals->enter(c);
        return cd;
    }
    ClassDef* top(const std::string& name, int32_t mods = 0) {
        ClassDef* cd = cls(name, mods, pkg, unit->env);
        unit->defs.push_back(cd);
        return cd;
    }
    ClassDef* member(ClassDef* outer, const std::string& flat, int32_t mods = 0) {
        ClassDef* cd = cls(flat, mods, outer->obj, outer->localEnv);
        outer->body->stats.push_back(cd);
        return cd;
    }
    // A local class declared in method m (put into the given statement list).
    ClassDef* local(FunDef* m, const std::string& flat, ClassObj* super = nullptr) {
        return cls(flat, 0, m->obj, m->localEnv, super);
    }
    static ClassObj* sym(ClassDef* cd) { return static_cast<ClassObj*>(cd->obj); }
    static FunObj* sym(FunDef* fd) { return static_cast<FunObj*>(fd->obj); }

    VarObj* field(ClassDef* cd, const std::string& name, Typ* t, int32_t mods = 0) {
        auto* v = make<VarObj>(mods, n(name.c_str()), t, cd->obj);
        cd->body->stats.push_back(b.VarDef(v, nullptr, cd->localEnv));
        return v;
    }

    // A method with parameters x$0.. of the given types; its body is filled by the test.
    FunDef* method(ClassDef* cd, const std::string& name, Typ* res, std::vector<Typ*> args = {}, int32_t mods = 0) {
        auto* f = make<FunObj>(mods, n(name.c_str()), FunTyp::make(args, res, nullptr), cd->obj);
        FunDef* d = b.FunDef(f, ASTArray(), cd->localEnv);
        cd->body->stats.push_back(d);
        return d;
    }
    // A constructor whose body starts with super() of the superclass's no-argument constructor.
    FunDef* constructor(ClassDef* cd, std::vector<Typ*> args = {}, int32_t mods = 0) {
        FunDef* d = method(cd, "<init>", proj->voidTyp, args, mods);
        d->body->stats.push_back(superCall(cd));
        return d;
    }
    Exec* superCall(ClassDef* cd, std::vector<AST*> args = {}, AST* encl = nullptr) {
        ClassObj* s = sym(cd)->superclass;
        FunObj* k = initOf(s, args.size());
        Self* f = b.Super(sym(cd));
        f->constructor = k;
        f->typ = k->typ;
        f->encl = encl;
        Apply* a = b.Apply(f, args);
        a->typ = proj->voidTyp;
        return b.Exec(a);
    }
    FunObj* initOf(ClassObj* c, size_t nargs) {
        c->complete(0);
        for (ScopeEntry* e = c->locals->lookup(Basic::initS()); e->scope != nullptr; e = e->next())
            if (e->obj->kind == SymTags::FUN && e->obj->typ->argTyps()->size() == nargs) return static_cast<FunObj*>(e->obj);
        return nullptr;
    }

    // A local variable of method m (its definition goes into m's body).
    VarObj* localVar(FunDef* m, const std::string& name, Typ* t, AST* init, int32_t mods = SymTags::FINAL) {
        auto* v = make<VarObj>(mods, n(name.c_str()), t, m->obj);
        VarDef* d = b.VarDef(v, init, nullptr);
        d->localEnv = m->localEnv;
        m->body->stats.push_back(d);
        return v;
    }
    // A use of a captured local (attribution marks the local).
    Ident* use(VarObj* v) {
        v->modifiers |= SymTags::CAPTURED;
        return b.Ident(static_cast<Obj*>(v));
    }
    Ident* id(Obj* o) { return b.Ident(o); }
    Apply* call(AST* fn, std::vector<AST*> args, Typ* res) {
        Apply* a = b.Apply(fn, args);
        a->typ = res;
        return a;
    }
    NewClass* newObj(ClassObj* c, FunObj* k, std::vector<AST*> args = {}, AST* encl = nullptr) {
        auto* nc = make<NewClass>(0, encl, b.Ident(static_cast<Obj*>(c)), make<ASTS>(args), nullptr);
        nc->constructor = k;
        nc->typ = c->typ;
        return nc;
    }
    Self* thisOf(ClassDef* cd) { return b.This(sym(cd)); }
    static Exec* stat(AST* e) { return make<Exec>(0, e); }

    // Lowers the unit with attribution's flag set.
    void lower() {
        unit->nestedClasses = true;
        ASSERT_TRUE(unit->flatten());
    }

    std::vector<std::string> defNames() const {
        std::vector<std::string> r;
        for (AST* d : unit->defs)
            if (d->tag == ASTTags::CLASSDEF) r.push_back(static_cast<ClassDef*>(d)->name->toString());
        return r;
    }
    static std::vector<std::string> memberNames(ClassObj* c) {
        std::vector<std::string> r;
        for (ScopeEntry* e = c->locals->elems; e != nullptr; e = e->sibling) r.insert(r.begin(), e->obj->name->toString());
        return r;
    }
    static Obj* memberNamed(ClassObj* c, const char* name) {
        ScopeEntry* e = c->locals->lookup(Name::fromString(name));
        return e->scope != nullptr ? e->obj : nullptr;
    }
    static std::vector<std::string> paramNames(FunDef* f) {
        std::vector<std::string> r;
        for (VarDef* p : f->params) r.push_back(p->name->toString());
        return r;
    }
    static std::string text(AST* t) { return printTree(t); }
};

}  // namespace compiler::test
