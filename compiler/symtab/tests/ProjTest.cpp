/*
 * Examines the compilation context: its default settings, its predefined types and its tables of
 * constants, arrays and operators. Making a context also makes it the current one, and factories
 * such as IntConst::make work on whichever context is current, so tests that build a second one
 * check or restore Proj::cur. A reset empties names, zone and current context together. The later
 * tests deal with operator symbols and the small slot numbers by which they can be found again.
 */
#include "compiler/symtab/Proj.h"

#include "SymtabFixture.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/OperatorObj.h"
#include "compiler/symtab/Predef.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/LocalConvert.h"

namespace compiler {
namespace {

using ProjTest = SymtabTest;

TEST_F(ProjTest, ANewContextStartsWithTheDefaults) {
    EXPECT_EQ(Proj::cur, proj);
    EXPECT_FALSE(proj->classPath.has_value());
    EXPECT_EQ(proj->encoding, LocalConvert::getEncoding("default"));
    EXPECT_EQ(proj->nativeOutdir, n("."));
    EXPECT_EQ(proj->classes->size(), 0);
    EXPECT_EQ(proj->classfile, nullptr);
    Switches* s = proj->switches;
    EXPECT_TRUE(s->threadSafe);
    EXPECT_TRUE(s->classesNest);
    // The flags are copied into one list, so a failure tells that some default is wrong but not
    // which one. genInclude is static and shared by all contexts.
    for (bool flag : {s->verbose, s->quiet, s->nowarn, s->obfuscate, s->deprecation, s->deprecated, s->nativ,
                      s->printTree, s->dumpNodes, s->dumpAST, s->dumpOPT, s->dumpTC, s->dumpCG, s->printSearch,
                      s->debugInfo, s->genXref, s->genLineNumbers, s->loadXref, s->optimize, s->unsafeOpts,
                      s->outputAsm, s->jni, s->evalExpr, s->checkVMT, s->noCompile, s->noCheckStable,
                      s->noMakeStable, s->syncOutdir, Switches::genInclude}) {
        EXPECT_FALSE(flag);
    }
    EXPECT_EQ(s->excludeClass, nullptr);
}

TEST_F(ProjTest, PredefinedTypesAreRegisteredPerTag) {
    // A null boxed name or an empty jni text means that the type has none, as for strTyp and
    // nullTyp.
    struct Case { Typ* t; int32_t tag; const char* name; const char* boxed; const char* jni; };
    Case cases[] = {
        {proj->byteTyp, BYTE, "byte", "java.lang.Byte", "jbyte"},
        {proj->charTyp, CHAR, "char", "java.lang.Character", "jchar"},
        {proj->intTyp, INT, "int", "java.lang.Integer", "jint"},
        {proj->voidTyp, VOID, "void", "java.lang.Void", "void"},
        {proj->arrayBooleanTyp, ARRAY_BOOLEAN, "boolean", "java.lang.Boolean", "jboolean"},
        {proj->strTyp, CLASS, "java.lang.String", nullptr, ""},
        {proj->nullTyp, NULLTYP, "null", nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proj->typOfTag[c.tag], c.t);
        EXPECT_EQ(c.t->tag, c.tag);
        EXPECT_EQ(c.t->toString(), c.name);
        EXPECT_EQ(proj->boxedName[c.tag], c.boxed ? n(c.boxed) : nullptr);
        EXPECT_EQ(proj->jniName[c.tag], c.jni);
        // The types' classes share the root class's scope instead of having one each.
        EXPECT_EQ(c.t->obj->locals, proj->rootClass->locals);
        EXPECT_EQ(c.t->obj->owner, proj->rootPackage);
        // A type's hash code is the index of its name, so it depends on the order in which names
        // were entered.
        EXPECT_EQ(c.t->hashcode, c.t->obj->name->index);
    }
    EXPECT_EQ(Predef::errObj->kind, ANY);
    EXPECT_EQ(Predef::errObj->typ, Predef::errTyp);
    EXPECT_EQ(proj->emptyScope->owner, proj->rootClass);
}

TEST_F(ProjTest, ASecondContextBecomesCurrentWithItsOwnTables) {
    IntConst* five = IntConst::make(INT, 5);
    ArrayTyp* ints = ArrayTyp::make(proj->intTyp);
    // Constructing the context is enough to make it current; the calls to make below already use
    // its tables.
    Proj* second = make<Proj>(nullptr);
    EXPECT_EQ(Proj::cur, second);
    EXPECT_NE(second->intTyp, proj->intTyp);
    IntConst* again = IntConst::make(INT, 5);
    EXPECT_NE(again, five);
    EXPECT_EQ(again->obj, second->intTyp->obj);
    EXPECT_NE(ArrayTyp::make(second->intTyp), ints);
    // Equal constants have equal hash codes in both contexts, so the same table position leads to
    // a different object in each.
    EXPECT_EQ(second->consttyps[five->hashcode], again);
    // Switching back finds the old constant again, so a context keeps its tables while another one
    // is current.
    Proj::cur = proj;
    EXPECT_EQ(IntConst::make(INT, 5), five);
}

TEST_F(ProjTest, ResetStartsClean) {
    IntConst::make(INT, 1);
    Name::fromString("something");
    // The reset empties the zone that held the context, so proj must be given a new one before it
    // is used again.
    resetCompilerState();
    EXPECT_EQ(Proj::cur, nullptr);
    EXPECT_EQ(Predef::errTyp, nullptr);
    EXPECT_EQ(Name::count(), 0);
    EXPECT_EQ(Zone::current().size(), 0u);
    EXPECT_EQ(Forwardable::registered(), 0);
    proj = make<Proj>(nullptr);  // the fixture's teardown resets again
    EXPECT_EQ(Proj::cur, proj);
}

TEST_F(ProjTest, InitHookRunsForEveryContext) {
    // Static, because the hook is a lambda without captures.
    static int calls;
    calls = 0;
    Proj::initHook = [](Proj* p) {
        calls++;
        p->bootClassPath = "boot.jar";
    };
    Proj* p = make<Proj>(nullptr);
    // The hook is static and would otherwise run for later contexts as well.
    Proj::initHook = nullptr;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p->bootClassPath, "boot.jar");
}

TEST_F(ProjTest, OperatorSymbols) {
    Typ* f = proj->floatTyp;
    // The opcode packs two instructions: 76955 is 150 * 512 + 155. Shifting by preShift gives the
    // first and masking with preMask the second.
    auto* lt = make<OperatorObj>(n("<"), FunTyp::make({f, f}, proj->booleanTyp, nullptr), 76955);
    EXPECT_EQ(lt->modifiers, PUBLIC | STATIC);
    EXPECT_EQ(lt->kind, FUN);
    EXPECT_EQ(lt->owner, proj->rootClass);
    EXPECT_EQ(lt->code, nullptr);
    EXPECT_EQ(lt->opcode >> OperatorObj::preShift, 150);  // fcmpg
    EXPECT_EQ(lt->opcode & OperatorObj::preMask, 155);    // iflt
    EXPECT_EQ(lt->toString(), "method <(float, float)");
}

// Trees keep an operator by its slot: each operator answers its own slot
// while it lives, and the slot of one whose zone is gone goes to the next.
TEST_F(ProjTest, OperatorSlotsNameTheirSymbols) {
    Typ* i = proj->intTyp;
    Typ* ii = FunTyp::make({i, i}, i, nullptr);
    auto* plus = make<OperatorObj>(n("+"), ii, 96);
    auto* minus = make<OperatorObj>(n("-"), ii, 100);
    EXPECT_NE(plus->slot, minus->slot);
    EXPECT_EQ(OperatorSlots::of(plus), plus->slot);
    EXPECT_EQ(OperatorSlots::at(OperatorSlots::of(minus)), minus);
    // Slot 0 is reserved for no symbol, so null survives the round trip.
    EXPECT_EQ(OperatorSlots::of(nullptr), 0);
    EXPECT_EQ(OperatorSlots::at(0), nullptr);
    Obj* err = make<Obj>(0, VAR, n("<error>"), nullptr, nullptr);
    Obj* saved = Predef::errObj;
    // Predef::errObj is shared static state, so it is changed only for this check and then put
    // back.
    Predef::errObj = err;
    EXPECT_EQ(OperatorSlots::at(OperatorSlots::of(err)), err);
    Predef::errObj = saved;
    Obj* other = make<Obj>(0, VAR, n("x"), nullptr, nullptr);
    // A symbol that is no operator gets a slot when first asked for and must answer the same one
    // from then on.
    uint16_t otherSlot = OperatorSlots::of(other);
    EXPECT_EQ(OperatorSlots::of(other), otherSlot);
    EXPECT_EQ(OperatorSlots::at(otherSlot), other);
    uint16_t gone;
    {
        Zone zone;
        // Declared after the zone and so destroyed before it: the zone is no longer current when
        // it goes away with its objects. Only the slot number is carried out of the block, not the
        // pointer.
        ZoneScope scope(&zone);
        gone = make<OperatorObj>(n("*"), ii, 104)->slot;
    }
    EXPECT_EQ(OperatorSlots::at(gone), nullptr);
    auto* times = make<OperatorObj>(n("*"), ii, 104);
    // A freed slot is handed out again, so a slot number kept longer than its symbol can come to
    // name a different one.
    EXPECT_EQ(times->slot, gone);
    EXPECT_EQ(OperatorSlots::at(gone), times);
}

}  // namespace
}  // namespace compiler
