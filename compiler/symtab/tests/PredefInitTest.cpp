/*
 * Tests how a context fills itself with the predefined classes, operators and constants.
 * Constructing the context sets up the basic types, but the primitive names can be looked up, and
 * classes such as Object loaded, only after init() has run with a usable class path. The two
 * helpers search the context's scope for operators by name and operand types. Tests that load
 * classes are skipped where the stub library is absent.
 */
#include "compiler/storage/memory/ByteArrayStore.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/OperatorObj.h"
#include "compiler/symtab/tests/ClassFileFixture.h"

namespace compiler {

class PredefInitTest : public ClassFileTest {
protected:
    std::vector<OperatorObj*> operators(const char* name, size_t arity) {
        std::vector<OperatorObj*> found;
        // Entries of the same name are chained, and an entry without a scope marks the end. The
        // cast drops symbols of that name that are not operators.
        for (ScopeEntry* e = proj->scope->lookup(n(name)); e->scope != nullptr; e = e->next()) {
            auto* op = dynamic_cast<OperatorObj*>(e->obj);
            if (op != nullptr && op->typ->argTyps()->size() == arity) found.push_back(op);
        }
        return found;
    }

    int32_t opcode(const char* name, Typ* left, Typ* right) {
        for (OperatorObj* op : operators(name, 2)) {
            // Operand types are compared as pointers, so they must come from this same context.
            // The result is -1 if no overload fits.
            if ((*op->typ->argTyps())[0] == left && (*op->typ->argTyps())[1] == right) return op->opcode;
        }
        return -1;
    }
};

TEST_F(PredefInitTest, BeforeInitNoPrimitiveNameResolves) {
    EXPECT_EQ(proj->typOfTag[CLASS], proj->strTyp);
    EXPECT_NE(proj->rootClass, nullptr);
    // A failed lookup returns an entry whose scope is null, not a null pointer.
    EXPECT_EQ(proj->rootClass->locals->lookup(n("int"))->scope, nullptr);
    EXPECT_FALSE(proj->initialized);
}

TEST_F(PredefInitTest, InitialisesFromTheStubLibrary) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    // The class path has to be in place before init() reads its first class.
    useStubs();
    proj->init();
    ASSERT_TRUE(proj->initialized);
    EXPECT_EQ(proj->objectClass->flatname, n("java.lang.Object"));
    EXPECT_EQ(proj->stringTyp, proj->stringClass->typ);
    EXPECT_EQ(proj->runtimeExceptionClass->superclass->flatname, n("java.lang.Exception"));
    // strTyp existed before init() and keeps its own class, which is now linked below the loaded
    // String class.
    EXPECT_EQ(proj->strTyp->obj->superclass, proj->stringClass);
    EXPECT_EQ(proj->anyTypSet->typ, proj->throwableTyp);
    EXPECT_EQ(proj->scope->lookup(n("int"))->obj, proj->intTyp->obj);

    // Exact counts also reveal an operator entered twice.
    EXPECT_EQ(operators("+", 2).size(), 7u);
    EXPECT_EQ(operators("+", 1).size(), 4u);
    EXPECT_EQ(operators("!", 1).size(), 1u);
    // Two JVM instructions packed into one number, the comparison times 512 plus the branch: 150 *
    // 512 + 155 is fcmpg with iflt. For longs it is 148 * 512 + 155, lcmp with iflt, and for "<="
    // on doubles 152 * 512 + 158, dcmpg with ifle.
    EXPECT_EQ(opcode("<", proj->floatTyp, proj->floatTyp), 76955);
    EXPECT_EQ(opcode("<", proj->longTyp, proj->longTyp), 75931);
    EXPECT_EQ(opcode("<=", proj->doubleTyp, proj->doubleTyp), 77982);
    // References compare and branch in a single instruction, if_acmpeq, so nothing is packed in
    // front.
    EXPECT_EQ(opcode("==", proj->objectTyp, proj->objectTyp), 165);
    EXPECT_EQ(opcode("+", proj->stringTyp, Predef::anyTyp), OperatorObj::string_add);
    // The left operand decides the instruction: an int shifted by a long is still iushr.
    EXPECT_EQ(opcode(">>>", proj->intTyp, proj->longTyp), 124);
    EXPECT_EQ(opcode("&&", proj->booleanTyp, proj->booleanTyp), OperatorObj::bool_and);

    auto* t = dynamic_cast<IntConst*>(proj->trueConst->typ);
    // Constants live in the type: true is an int constant of value 1 under the BOOLEAN tag.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tag, BOOLEAN);
    EXPECT_EQ(t->value, 1);
    EXPECT_EQ(proj->nullConst->typ, proj->nullTyp);
    EXPECT_EQ(proj->nullConst->modifiers, PUBLIC | STATIC | FINAL);

    // Array types: length, clone and getClass, and Object's other members through the base scope.
    ArrayTyp* ints = ArrayTyp::make(proj->intTyp);
    Scope* members = ints->obj->locals;
    // Array classes use the one shared arrayScope, so whatever is entered there becomes a member
    // of every array type using it.
    ASSERT_EQ(members, proj->arrayScope);
    Obj* length = members->lookup(n("length"))->obj;
    EXPECT_EQ(length, proj->lengthVar);
    EXPECT_EQ(length->modifiers, PUBLIC | FINAL);
    EXPECT_EQ(length->typ, proj->intTyp);
    EXPECT_EQ(members->lookup(n("clone"))->obj->typ->resTyp(), proj->objectTyp);
    ScopeEntry* hash = members->lookup(n("hashCode"));
    ASSERT_NE(hash->scope, nullptr);
    EXPECT_EQ(hash->obj->owner, proj->objectClass);

    // A second call changes nothing, except that the evaluator interface is
    // loaded once debugger expressions are switched on.
    size_t before = operators("+", 2).size();
    proj->init();
    EXPECT_EQ(operators("+", 2).size(), before);
    proj->switches->evalExpr = true;
    EXPECT_THROW(proj->init(), LoadError);  // not on this class path
    // The failed load must leave the field null, so that it does not look loaded.
    EXPECT_EQ(proj->ievaluatorContextClass, nullptr);
}

TEST_F(PredefInitTest, FailedInitCanBeRetried) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    try {
        // No class path is set yet, so loading Object fails. The context must stay marked as
        // uninitialised, or the second call would do nothing.
        proj->init();
        ADD_FAILURE() << "init without a class path";
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(), "file java/lang/Object.class not found");
    }
    EXPECT_FALSE(proj->initialized);
    useStubs();
    proj->init();
    EXPECT_TRUE(proj->initialized);
    int ints = 0;
    // A name entered twice would appear as two chained entries, so following the chain counts
    // them.
    for (ScopeEntry* e = proj->scope->lookup(n("int")); e->scope != nullptr; e = e->next()) ints++;
    EXPECT_EQ(ints, 1);  // the retry entered the primitive names only once
}

}  // namespace compiler
