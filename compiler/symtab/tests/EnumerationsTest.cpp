/*
 * Tests the enumerations over type arrays, scope members and pool entries, and the linked stack.
 * The pool enumerations are templates, so a small struct with the fields they read takes the place
 * of a real pool. An exhausted enumeration returns null from nextElement, while an empty stack
 * throws.
 */
#include "compiler/symtab/Enumerations.h"

#include "SymtabFixture.h"
#include "compiler/util/IntBlockList.h"

namespace compiler {
namespace {

using EnumerationsTest = SymtabTest;

// The fields a pool offers to its enumerations.
struct FakePool {
    // Index 0 holds a null filler and real entries start at 1. The pool and lines vectors grow
    // together, so both have pp elements and one index serves both.
    int32_t pp = 1;
    Scope* scope = nullptr;
    std::vector<Object*> pool{nullptr};
    std::vector<IntBlockList*> lines{nullptr};
    void add(Object* entry, IntBlockList* l) {
        pool.push_back(entry);
        lines.push_back(l);
        if (auto* o = dynamic_cast<Obj*>(entry)) o->forward = pp;
        pp++;
    }
};

TEST_F(EnumerationsTest, Arrays) {
    std::vector<Typ*> empty;
    EXPECT_FALSE(ArrayEnumeration::of(empty)->hasMoreElements());
    std::vector<Typ*> two{proj->intTyp, proj->longTyp};
    ArrayEnumeration* atEnd = ArrayEnumeration::of(two, 2);
    EXPECT_FALSE(atEnd->hasMoreElements());
    EXPECT_EQ(atEnd->nextElement(), nullptr);
    ArrayEnumeration* fromOne = ArrayEnumeration::of(two, 1);
    EXPECT_EQ(fromOne->nextElement(), proj->longTyp);
    EXPECT_EQ(fromOne->nextElement(), nullptr);
    TypSetEnumeration none(nullptr);
    EXPECT_FALSE(none.hasMoreElements());
}

TEST_F(EnumerationsTest, MembersStopAtTheScopesOwnEntries) {
    Scope* base = make<Scope>(nullptr, object);
    base->enter(make<FunObj>(0, n("m"), nullptr, object));
    a->locals->baseOn(base);
    FunObj* m1 = make<FunObj>(0, n("m"), nullptr, a);
    FunObj* m2 = make<FunObj>(0, n("m"), nullptr, a);
    a->locals->enter(m1);
    a->locals->enter(m2);
    MemberEnumeration e(a->locals, n("m"), FUN);
    // Members come newest first, so m2 precedes m1.
    EXPECT_EQ(e.nextElement(), m2);
    EXPECT_EQ(e.nextElement(), m1);
    EXPECT_FALSE(e.hasMoreElements());  // the inherited m is not listed
    EXPECT_FALSE(MemberEnumeration(a->locals, n("absent"), FUN).hasMoreElements());
}

TEST_F(EnumerationsTest, PoolRecordsInIndexOrder) {
    FakePool pool;
    pool.add(n("name"), nullptr);
    FunObj* m = make<FunObj>(0, n("m"), nullptr, a);
    IntBlockList* lines = IntBlockList::add(nullptr, 7);
    pool.add(m, lines);
    PoolEnumerationT<FakePool> e(&pool);
    // The name at index 1 is no symbol and is passed over, so the first result is the method at
    // index 2. Its line list is the pool's own, not a copy, as the pointer comparison shows.
    auto* ref = dynamic_cast<ObjRef*>(e.nextElement());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->symbol(), m);
    EXPECT_EQ(ref->getLines(), &lines->elems);
    EXPECT_FALSE(e.hasMoreElements());
    EXPECT_EQ(e.nextElement(), nullptr);
    PoolEnumerationT<FakePool> none(nullptr);
    EXPECT_FALSE(none.hasMoreElements());
    ObjRef bare(m, nullptr);
    EXPECT_EQ(bare.getLines(), nullptr);
}

TEST_F(EnumerationsTest, ReferencesByFullName) {
    // The package hangs under the owner of java.lang, which makes the full name java.util.Vector.
    // The Vector in the other package shares only the simple name and must not be listed.
    ClassObj* util = pkg("util", static_cast<ClassObj*>(javaLang->owner));
    ClassObj* vector = cls("Vector", util, object);
    ClassObj* otherVector = cls("Vector", pkgP, object);
    FakePool pool;
    pool.add(vector, nullptr);
    pool.add(otherVector, nullptr);
    // Before the pool is assembled there is no scope: nothing is listed.
    ReferenceEnumerationT<FakePool> early(&pool, n("java.util.Vector"), TYP);
    EXPECT_FALSE(early.hasMoreElements());
    pool.scope = make<Scope>(nullptr, nullptr);
    pool.scope->enter(vector);
    pool.scope->enter(otherVector);
    // A new enumeration is made now that the scope is filled; the one above was built while it was
    // still null.
    ReferenceEnumerationT<FakePool> e(&pool, n("java.util.Vector"), TYP);
    auto* ref = dynamic_cast<ObjRef*>(e.nextElement());
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->obj, vector);
    EXPECT_EQ(e.nextElement(), nullptr);
    // The full name matches, but the entry is a type and not a variable, so the kind rules it out.
    EXPECT_FALSE(ReferenceEnumerationT<FakePool>(&pool, n("java.util.Vector"), VAR).hasMoreElements());
}

TEST_F(EnumerationsTest, LinkedStack) {
    LinkedStack s;
    EXPECT_THROW(s.pop(), CompilerError);
    EXPECT_THROW(s.top(), CompilerError);
    s.push(proj->intTyp);
    s.push(proj->longTyp);
    EXPECT_EQ(s.size(), 2);
    EXPECT_EQ(s.top(), proj->longTyp);
    EXPECT_EQ(s.pop(), proj->longTyp);
    EXPECT_EQ(s.pop(), proj->intTyp);
    EXPECT_EQ(s.size(), 0);
}

}  // namespace
}  // namespace compiler
