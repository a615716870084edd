#include "compiler/symtab/Scope.h"

#include "SymtabFixture.h"
#include "compiler/symtab/Enumerations.h"
#include "compiler/util/Errors.h"

#include <functional>
#include <string>
#include <vector>

namespace compiler {
namespace {

class ScopeTest : public SymtabTest {
protected:
    VarObj* var(const char* name, Obj* owner = nullptr) { return make<VarObj>(0, n(name), proj->intTyp, owner); }
    FunObj* fun(const char* name, Obj* owner = nullptr) { return make<FunObj>(0, n(name), nullptr, owner); }
};

std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const CompilerError& e) {
        return e.what();
    }
    return "no failure";
}

TEST_F(ScopeTest, AbsentNamesGiveTheSentinel) {
    Scope s(nullptr, nullptr);
    ScopeEntry* e = s.lookup(n("nothing"));
    EXPECT_EQ(e, Scope::sentinel());
    EXPECT_EQ(e->scope, nullptr);
    EXPECT_EQ(e->obj, nullptr);
}

TEST_F(ScopeTest, NamesInOneBucketAreToldApart) {
    Name* x = n("x_bucket");
    Name::fromUTF(ByteArray(static_cast<size_t>(128 - x->len), 'z'));
    Name* y = n("y");
    ASSERT_EQ(y->index, x->index + 128);
    Scope s(nullptr, a);
    VarObj* vx = var("x_bucket");
    VarObj* vy = var("y");
    s.enter(vx);
    s.enter(vy);
    EXPECT_EQ(s.lookup(x)->obj, vx);
    EXPECT_EQ(s.lookup(y)->obj, vy);
    EXPECT_EQ(s.lookup(x)->next(), Scope::sentinel());
}

TEST_F(ScopeTest, DuplicateLeaveRestore) {
    Scope* outer = make<Scope>(nullptr, a);
    VarObj* outerX = var("x");
    outer->enter(outerX);
    Scope* inner = outer->duplicate();
    EXPECT_TRUE(outer->buried);
    VarObj* innerX = var("x");
    inner->enter(innerX);
    EXPECT_EQ(inner->lookup(n("x"))->obj, innerX);
    EXPECT_EQ(inner->lookup(n("x"))->next()->obj, outerX);

    // A buried scope refuses use while its duplicate is active.
    EXPECT_EQ(failure([&] { outer->enter(var("y")); }), "assertion failed: scp125");
    EXPECT_EQ(failure([&] { outer->lookup(n("x")); }), "assertion failed: scp181");
    EXPECT_EQ(failure([&] { outer->duplicate(); }), "assertion failed: scp77");
    EXPECT_EQ(failure([&] { inner->restore(); }), "assertion failed: scp114");

    inner->leave();
    EXPECT_FALSE(outer->buried);
    EXPECT_EQ(outer->lookup(n("x"))->obj, outerX);
    EXPECT_EQ(failure([&] { inner->duplicate(); }), "assertion failed: scp76");
    EXPECT_EQ(failure([&] { inner->leave(); }), "assertion failed: scp87");

    inner->restore();
    EXPECT_TRUE(outer->buried);
    EXPECT_EQ(inner->lookup(n("x"))->obj, innerX);
    EXPECT_EQ(inner->lookup(n("x"))->next()->obj, outerX);
    inner->leave();
    EXPECT_EQ(outer->lookup(n("x"))->obj, outerX);
}

TEST_F(ScopeTest, RestoreKeepsTheOrderOfSeveralEntries) {
    Scope* outer = make<Scope>(nullptr, a);
    Scope* inner = outer->duplicate();
    FunObj* m1 = fun("m");
    FunObj* m2 = fun("m");
    inner->enter(m1);
    inner->enter(m2);
    inner->leave();
    EXPECT_EQ(outer->lookup(n("m")), Scope::sentinel());
    inner->restore();
    ScopeEntry* e = inner->lookup(n("m"));
    EXPECT_EQ(e->obj, m2);
    EXPECT_EQ(e->next()->obj, m1);
    EXPECT_EQ(e->next()->next(), Scope::sentinel());
}

TEST_F(ScopeTest, LeaveRequiresOwnEntriesAtTheHead) {
    Scope* outer = make<Scope>(nullptr, a);
    Scope* inner = outer->duplicate();
    inner->enter(var("x"));
    Scope* third = inner->duplicate();
    third->enter(var("x"));
    // Leaving the middle scope while the newer one's entry heads the bucket.
    inner->buried = false;
    EXPECT_EQ(failure([&] { inner->leave(); }), "assertion failed: scp94");
}

TEST_F(ScopeTest, NestedScopeSeesTheOuterOneAsItWas) {
    Scope* outer = make<Scope>(nullptr, a);
    VarObj* x = var("x");
    outer->enter(x);
    Scope* nested = make<Scope>(outer, a);
    outer->enter(var("later"));
    EXPECT_EQ(nested->lookup(n("x"))->obj, x);
    EXPECT_EQ(nested->lookup(n("later")), Scope::sentinel());
}

TEST_F(ScopeTest, EnterIfAbsentComparesKinds) {
    Scope s(nullptr, a);
    s.enter(var("m"));
    FunObj* m = fun("m");
    s.enterIfAbsent(m);
    EXPECT_EQ(s.lookup(n("m"))->obj, m);
    s.enterIfAbsent(fun("m"));
    EXPECT_EQ(s.lookup(n("m"))->obj, m);
    // An entry of an outer scope does not count as present.
    Scope nested(&s, a);
    FunObj* inner = fun("m");
    nested.enterIfAbsent(inner);
    EXPECT_EQ(nested.lookup(n("m"))->obj, inner);
}

TEST_F(ScopeTest, BaseOnChainsToTheSuperclassScope) {
    Scope* super = make<Scope>(nullptr, object);
    Scope* own = make<Scope>(nullptr, a);
    FunObj* superM = fun("m");
    FunObj* superOnly = fun("toString");
    super->enter(superM);
    super->enter(superOnly);
    FunObj* ownM = fun("m");
    FunObj* ownOther = fun("other");
    own->enter(ownM);
    own->enter(ownOther);
    own->baseOn(super);
    EXPECT_EQ(own->next, super);
    ScopeEntry* e = own->lookup(n("m"));
    EXPECT_EQ(e->obj, ownM);
    EXPECT_EQ(e->next()->obj, superM);
    EXPECT_EQ(own->lookup(n("toString"))->obj, superOnly);
    EXPECT_EQ(own->lookup(n("other"))->obj, ownOther);
    own->baseOn(nullptr);
    EXPECT_EQ(own->next, nullptr);
}

// The chain of entries a lookup of `name` walks, newest first.
std::vector<Obj*> chain(Scope* s, Name* name) {
    std::vector<Obj*> found;
    for (ScopeEntry* e = s->lookup(name); e->scope != nullptr; e = e->next()) found.push_back(e->obj);
    return found;
}

// Tables grow as entries are added, before and after being based on another
// scope and while shared with a duplicate; every chain keeps its entries and
// their order, and a table others lead into is never rehashed.
TEST_F(ScopeTest, GrownTablesKeepEveryChain) {
    constexpr int kBase = 3000, kOwn = 10000;
    auto name = [this](const char* prefix, int i) { return n((prefix + std::to_string(i)).c_str()); };
    Scope* base = make<Scope>(nullptr, object);
    std::vector<std::pair<FunObj*, FunObj*>> baseFuns;
    for (int i = 0; i < kBase; i++) {
        FunObj* first = make<FunObj>(0, name("m", i), nullptr, object);
        FunObj* second = make<FunObj>(0, name("m", i), nullptr, object);
        base->enter(first);
        base->enter(second);
        baseFuns.emplace_back(first, second);
    }
    ASSERT_GT(base->hashtable->buckets.size(), static_cast<size_t>(Scope::HASH_SIZE));

    Scope* own = make<Scope>(nullptr, a);
    FunObj* early = fun("m7", a);
    own->enter(early);
    own->baseOn(base);
    EXPECT_TRUE(base->hashtable->frozen);
    EXPECT_GE(own->hashtable->buckets.size(), base->hashtable->buckets.size());
    std::vector<VarObj*> ownVars;
    for (int i = 0; i < kOwn; i++) {
        ownVars.push_back(make<VarObj>(0, name(i % 2 ? "m" : "v", i), proj->intTyp, a));
        own->enter(ownVars.back());
    }
    size_t grown = own->hashtable->buckets.size();
    EXPECT_GT(grown, base->hashtable->buckets.size());

    // Frozen: more entries in the base leave its buckets as they were.
    size_t baseSize = base->hashtable->buckets.size();
    for (int i = 0; i < 4 * kBase; i++) base->enter(make<VarObj>(0, name("late", i), proj->intTyp, object));
    EXPECT_EQ(base->hashtable->buckets.size(), baseSize);

    // A duplicate grows the shared table; its entries come first, and leaving
    // it shows the outer chains again.
    Scope* inner = own->duplicate();
    std::vector<VarObj*> innerVars;
    for (int i = 0; i < 3 * kOwn; i++) {
        innerVars.push_back(make<VarObj>(0, name("m", i), proj->intTyp, a));
        inner->enter(innerVars.back());
    }
    EXPECT_GT(inner->hashtable->buckets.size(), grown);
    auto expectOuter = [&](Scope* s, int i, std::vector<Obj*> before) {
        std::vector<Obj*> want = std::move(before);
        if (i < kOwn && i % 2 == 1) want.push_back(ownVars[i]);
        if (i == 7) want.push_back(early);
        if (i < kBase) {
            want.push_back(baseFuns[i].second);
            want.push_back(baseFuns[i].first);
        }
        ASSERT_EQ(chain(s, name("m", i)), want) << i;
    };
    for (int i = 0; i < 3 * kOwn; i += 7) expectOuter(inner, i, {innerVars[i]});
    EXPECT_EQ(chain(inner, name("v", 10)), std::vector<Obj*>{ownVars[10]});
    inner->leave();
    for (int i = 0; i < 3 * kOwn; i += 7) expectOuter(own, i, {});
    inner->restore();
    for (int i = 0; i < 3 * kOwn; i += 11) expectOuter(inner, i, {innerVars[i]});

    // A scope made over another copies its buckets as they are and freezes them.
    Scope* over = make<Scope>(base, nullptr);
    EXPECT_EQ(over->hashtable->buckets.size(), baseSize);
    EXPECT_EQ(chain(over, name("m", 5)), (std::vector<Obj*>{baseFuns[5].second, baseFuns[5].first}));
}

TEST_F(ScopeTest, OwnersAndInclude) {
    Scope s(nullptr, a);
    VarObj* orphan = var("f");
    VarObj* owned = var("g", object);
    s.enter(orphan);
    s.enter(owned);
    EXPECT_EQ(orphan->owner, a);
    EXPECT_EQ(owned->owner, object);

    Scope iface(nullptr, cloneable);
    iface.enter(var("K", cloneable));
    Scope target(nullptr, a);
    target.include(&iface);
    target.include(nullptr);
    EXPECT_EQ(target.lookup(n("K"))->scope, &target);
    EXPECT_EQ(failure([&] { target.include(&s); }), "assertion failed: scp151");
}

TEST_F(ScopeTest, LookupCompletesIncompleteMembers) {
    Scope s(nullptr, a);
    VarObj* v = var("f");
    v->modifiers |= INCOMPLETE;
    s.enter(v);
    ScopeEntry* e = s.lookup(n("f"));
    EXPECT_EQ(e->obj, v);
    EXPECT_EQ(v->modifiers & INCOMPLETE, 0);
}

TEST_F(ScopeTest, ElementEnumerationWalksTheElementChainNewestFirst) {
    Scope s(nullptr, a);
    VarObj* f = var("f");
    VarObj* g = var("g");
    s.enter(f);
    s.enter(g);
    EXPECT_EQ(s.elements()->obj, g);
    ElementEnumeration e(s.elements());
    EXPECT_EQ(e.nextElement(), g);
    EXPECT_EQ(e.nextElement(), f);
    EXPECT_FALSE(e.hasMoreElements());
    EXPECT_EQ(e.nextElement(), nullptr);
    EXPECT_EQ(s.elements()->obj, g);  // the scope keeps its chain
}

}  // namespace
}  // namespace compiler
