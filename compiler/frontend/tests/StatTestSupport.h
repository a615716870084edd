// Support for the statement tests: leaf nodes whose passes run given code,
// so that statements are attributed, checked and generated without the
// expression nodes, on top of the code generator's fixture.
#pragma once

#include <functional>
#include <initializer_list>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/stat/StatSupport.h"
#include "compiler/frontend/tests/GenTestSupport.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/util/CompilerErrors.h"

namespace compiler::stattest {

using namespace compiler::gentest;

// A tree whose attribution answers a given type, whose reachability is a
// given value, and whose code is a callback answering an item.
class Leaf : public AST {
public:
    Leaf(int32_t pos, Typ* t, std::function<Item*()> code, int live = ALIVE)
        : AST(pos, ASTTags::POS), t(t), code(std::move(code)), live(live) {
        typ = t;
    }
    Typ* t;
    std::function<Item*()> code;
    int live;
    bool empty = false;
    // A void leaf is a statement: it answers the expected type, as statements do.
    Typ* attr(Env*, int32_t, Typ* pt) override { return typ = t->tag == SymTags::VOID ? pt : t; }
    int alive() override { return live; }
    bool nonEmpty() override { return !empty; }
    Item* gen() override { return code ? code() : Item::voidItem(); }
};

// A block whose statements are checked and generated in order.
class Seq : public Block {
public:
    explicit Seq(int32_t pos, std::initializer_list<AST*> list) : Block(pos, nullptr) { stats.assign(list); }
    Typ* attr(Env* env, int32_t kind, Typ* pt) override {
        for (AST* s : stats) s->attr(env, kind, pt);
        return typ = pt;
    }
    int alive() override { return stat::aliveStats(stats); }
    Item* gen() override {
        int32_t limit = Gen::nextLocal();
        for (AST* s : stats) {
            stat::genStat(s);
            Item::release();
        }
        Gen::endScopes(limit);
        return Item::voidItem();
    }
};

// if (cond) then [else other]: completes when either branch may.
class If : public AST {
public:
    If(int32_t pos, AST* cond, AST* then, AST* other = nullptr)
        : AST(pos, ASTTags::CONDSTAT), cond(cond), then(then), other(other) {}
    AST *cond, *then, *other;
    Typ* attr(Env* env, int32_t kind, Typ* pt) override {
        then->attr(env, kind, pt);
        if (other) other->attr(env, kind, pt);
        return typ = pt;
    }
    int alive() override {
        int a = then->alive();
        return other ? std::max(a, other->alive()) : ALIVE;
    }
    Item* gen() override {
        CondItem* c = cond->gen()->mkCond();
        Label* trueJumps = c->trueJumps;
        Label* no = c->jumpFalse();
        Gen::resolve(trueJumps);
        stat::genStat(then);
        if (other) {
            Label* end = Gen::branch(Gen::goto_);
            Gen::resolve(no);
            stat::genStat(other);
            Gen::resolve(end);
        } else {
            Gen::resolve(no);
        }
        return Item::voidItem();
    }
};

// A catch clause whose attribution only attributes its body.
class Catch : public FunDef {
public:
    Catch(int32_t pos, Name* name, ASTS* params, AST* body)
        : FunDef(pos, ASTTags::CATCH, name, 0, nullptr, params, nullptr, body) {}
    Typ* attr(Env* env, int32_t kind, Typ* pt) override {
        if (body) body->attr(make<Env>(env, this), kind, pt);
        return typ = pt;
    }
};

inline int32_t at(int line, int col = 1) { return Position::pos(line, col); }

}  // namespace compiler::stattest

namespace compiler::stattest {

// The generator's fixture with the exception classes, a method node to
// attribute statements in, and builders for the leaves the tests use.
class StatTest : public GenTest {
protected:
    ClassObj *throwable = nullptr, *exception = nullptr, *error = nullptr, *runtimeEx = nullptr;
    ClassObj *ioEx = nullptr, *arithEx = nullptr, *npeEx = nullptr;
    FunDef* fundef = nullptr;
    Env* methodEnv = nullptr;

    void SetUp() override {
        GenTest::SetUp();
        throwable = cls("java.lang", "Throwable", object);
        exception = cls("java.lang", "Exception", throwable);
        error = cls("java.lang", "Error", throwable);
        runtimeEx = cls("java.lang", "RuntimeException", exception);
        ioEx = cls("java.io", "IOException", exception);
        arithEx = cls("java.lang", "ArithmeticException", runtimeEx);
        npeEx = cls("java.lang", "NullPointerException", runtimeEx);
        proj->throwableClass = throwable;
        proj->throwableTyp = throwable->typ;
        proj->errorClass = error;
        proj->errorTyp = error->typ;
        proj->runtimeExceptionClass = runtimeEx;
        proj->runtimeExceptionTyp = runtimeEx->typ;
        AST::errorType = [] { return Predef::errTyp; };
        fundef = make<FunDef>(at(1), ASTTags::FUNDEF, n("m"), 0, nullptr, nullptr, nullptr, nullptr);
        Env* root = make<Env>(static_cast<TopLevel*>(nullptr), self);
        methodEnv = make<Env>(root, fundef);
    }

    // Attributes statements as a method body returning `res`.
    void attrBody(AST* body, Typ* res = nullptr) { body->attr(methodEnv, VAL, res ? res : proj->voidTyp); }

    // A statement with no code.
    Leaf* stmt(int line, int live = AST::ALIVE) { return make<Leaf>(at(line), proj->voidTyp, nullptr, live); }
    Leaf* emptyStmt(int line) {
        Leaf* l = stmt(line);
        l->empty = true;
        return l;
    }
    Leaf* boolConst(int line, bool v) {
        Typ* c = IntConst::make(BOOLEAN, v ? 1 : 0);
        return make<Leaf>(at(line), c, [v] { return ImmediateItem::make(IntConst::make(BOOLEAN, v ? 1 : 0))->mkCond(); });
    }
    Leaf* intConst(int line, int32_t v) {
        return make<Leaf>(at(line), IntConst::make(INT, v), [v] { return ImmediateItem::make(IntConst::make(INT, v)); });
    }
    // A statement reading an int variable, checked for definite assignment.
    Leaf* use(int line, VarObj* v) {
        return make<Leaf>(at(line), proj->voidTyp, [v, line] {
            Gen::checkInit(at(line), v->adr);
            return Item::voidItem();
        });
    }
    // v = value; (the local's store checks a final for a repeated assignment).
    Leaf* assign(int line, VarObj* v, int32_t value) {
        return make<Leaf>(at(line), proj->voidTyp, [this, v, value, line] {
            ImmediateItem::loadIntConst(value);
            LocalItem::make(at(line), v->adr)->store(proj->intTyp);
            return Item::voidItem();
        });
    }
    // Declares v here (a new address, unassigned), as a declaration statement does.
    Leaf* declare(int line, VarObj* v) {
        return make<Leaf>(at(line), proj->voidTyp, [v] {
            v->adr = Gen::newLocal(v->typ);
            Gen::enterLocal(v);
            Gen::letUninit(v->adr);
            return Item::voidItem();
        });
    }
    // `a OP b` on int values pushed by the callbacks, as a condition.
    Leaf* cmp(int line, std::function<void()> a, int32_t op, std::function<void()> b) {
        return make<Leaf>(at(line), proj->booleanTyp, [a, op, b] {
            a();
            b();
            return static_cast<Item*>(CondItem::make(op));
        });
    }
    VarObj* var(const char* name, int32_t mods = 0) { return make<VarObj>(mods, n(name), proj->intTyp, self); }

    FunDef* catcher(int line, ClassObj* c, Block* body, const char* name = "e") {
        auto* p = make<VarDef>(at(line), n(name), 0, nullptr, nullptr);
        p->obj = make<VarObj>(0, n(name), c->typ, self);
        p->typ = c->typ;
        FunDef* f = make<Catch>(at(line), n(name), make<ASTS>(p), body);
        return f;
    }
    Try* tryStat(int line, Block* body, std::initializer_list<FunDef*> catchers, AST* finalizer) {
        auto* list = make<ASTS>();
        for (FunDef* c : catchers) list->append(c);
        return make<Try>(at(line), body, list, finalizer);
    }
    Seq* seq(int line, std::initializer_list<AST*> stats) { return make<Seq>(at(line), stats); }

    std::string messages() const {
        std::string s;
        for (const auto& e : log.entries) s += std::to_string(e.number) + "@" + std::to_string(Position::line(e.pos)) + " ";
        return s;
    }
};

}  // namespace compiler::stattest
