// The gateway over the recording back end: its trace lines in their formats,
// the names it keeps, the checks it makes before the back end is reached,
// and the kind codes its names come from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "compiler/frontend/native/BG.h"
#include "compiler/frontend/native/ExprConstants.h"
#include "compiler/frontend/native/SymtabConstants.h"
#include "compiler/frontend/native/SymTrafo.h"
#include "compiler/frontend/native/TrafoConstants.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Typ.h"
#include "compiler/frontend/native/recording/RecordingBE.h"
#include "compiler/frontend/tool/StdClassFile.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/TraceStreams.h"

namespace compiler::native {
namespace {

using E = ExprConstants;
using S = SymtabConstants;
using recording::Recorder;

// Kind codes: one numbering for symbol and node kinds, and the values that
// share a number.
static_assert(S::SY_RESSTRING == 21 && E::NK_NULL == 22 && E::NK_CALL == 166 && E::NK_ASG_MOD_REAL == 102);
static_assert(E::NK_STMTLIST == 170 && E::NK_ARRAY_CONSTRUCTOR == 194 && E::NK_UNDEFINED == 202);
// Node kinds go on where symbol kinds stop: 22 symbol kinds take 0 to 21 and NK_NULL is 22. Both
// counts are one past the last code, so NK_UNDEFINED at 202 gives nodeKinds 203.
static_assert(S::symKinds == 22 && E::nodeKinds == 203 && S::typeForms == 21 && S::TF_TEXT == 20);
static_assert(S::R_INT64 == 0 && S::R_LONGINT == 16 && S::R_ULONGINT == 32 && S::R_INT == 20 && S::R_WORD == 56 &&
              S::R_SHORTINT == 21 && S::R_BYTE == 62);
// These pairs share one value, so a recorded flag word alone can't tell which of the two names was
// meant; the kind of node or symbol it belongs to has to decide.
static_assert(E::NF_NOTDEAD == E::NF_SLICE_CHECK && S::SF_NEEDLINK == S::SF_QUALIFIED && S::SF_OVERRIDE == S::SF_DEFAULT &&
              E::CG_NOVALCK == E::CG_CHECKVAL && E::CG_NOACCCK == E::CG_CHECKACC && E::SE_CALL == E::SE_GLOB);
static_assert(S::RB_INT64 == 0 && S::TF_VOID == 0 && S::OF_NONE == 0 && S::PF_NORMAL == 0 && E::LF_NONE == 0 &&
              S::SF_VIRT_STATIC == 0 && S::SF_VIRT_MESSAGE == 192 && S::SF_VIRT_FLAVOR == 192);
// The lowest int is written as a subtraction because 2147483648 doesn't fit an int, so a plain
// -2147483648 would be an expression of a wider type.
static_assert(S::NO_INDEX == -2147483647 - 1 && S::STATIC_METHOD_INDEX == -8 && S::PPU_MAGIC == 1347441480);
static_assert(E::SE_WRT == 10 && E::SE_LOC == 12 && TrafoConstants::LENGTH_OFFSET == 8 &&
              TrafoConstants::METHOD_BLOCK_SIZE == 36);

// Gives each case its own zone and project, and empties the gateway and the recorder first. Both
// are shared by the whole process, so names, handles or calls left by an earlier case would
// otherwise show up in this one's results.
class GatewayTest : public ::testing::Test {
protected:
    Zone zone;
    Zone* previous = nullptr;
    Proj* proj = nullptr;
    std::ostringstream trace;

    void SetUp() override {
        // The zone becomes current before the reset and before the project is made, so that
        // everything the case builds is built under it.
        previous = Zone::setCurrent(&zone);
        resetCompilerState();
        proj = make<Proj>(make<StdClassFile>());
        // Tracing is on by default here; a case that wants silence turns it off itself.
        proj->switches->printTree = true;
        BG::reset();
        Recorder::get().reset();
    }
    void TearDown() override {
        // Undone in reverse order: the compiler state is dropped while this case's zone is still
        // current, before the zone goes away with the fixture.
        resetCompilerState();
        Zone::setCurrent(previous);
    }
    // The trace lines of the calls made by `calls`.
    template <typename F>
    std::string traced(F calls) {
        // One file per process: ctest runs the cases side by side.
        std::string path = ::testing::TempDir() + "tw_gateway_trace_" + std::to_string(::getpid());
        // An ASSERT_ macro can't be used here, as it returns without a value and this function
        // returns a string.
        EXPECT_TRUE(OpenNativeTrace(path));
        calls();
        // The trace is moved off the file before the file is read back, so that no line is still
        // waiting to be written.
        OpenNativeTrace("");
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
        return text;
    }
    static ByteArray bytes(const std::string& s) { return ByteArray(s.begin(), s.end()); }
    // Turns the outcome of a call into text, so that success and failure compare the same way.
    // Only a CompilerError is caught; another exception type escapes and fails the test.
    static std::string what(const std::function<void()>& f) {
        try {
            f();
        } catch (const CompilerError& e) {
            return e.what();
        }
        return "(no error)";
    }
};

TEST_F(GatewayTest, TraceLinesOfOneSmallClass) {
    // A fixed first handle makes the expected text predictable: the ten calls that hand out
    // handles get 1c to 25 in order.
    Recorder::get().nextHandle = 0x1c;
    std::string out = traced([&] {
        BG::genLong(5);
        int32_t u = BG::genUnit();
        int32_t us = BG::genSym(S::SY_UNIT, 0, 0, 0, 0, u, nullptr, bytes("p_A"), 3);
        BG::setUnitSymbol(u, us);
        int32_t t = BG::genObjectType(u, S::OF_ABSTRACT);
        int32_t ts = BG::genSym(S::SY_TYPE, 0, 0, 0, t, 0, nullptr, bytes("p_A"), 3);
        BG::setSymbol(t, ts);
        int32_t it = BG::genOrdType(S::TF_INT, 4, 0, -2147483647 - 1, 2147483647, S::R_LONGINT);
        // The result is an address, not a handle, so it uses up no number: the type before it is
        // 21, this is 8, and the field symbol after it is 22.
        int32_t a = BG::newAdr(t, 4);
        int32_t f = BG::genSym(S::SY_FIELD, 2, 0, 0, it, a, nullptr, bytes("x"), 1);
        BG::addField(t, f);
        BG::addVMT(t);
        BG::genDouble(1.5);
        BG::exportBaseClasses(ts, us);
        // The trace shows fewer arguments than are passed: both name lengths and the 10 are left
        // out, leaving the names, 1, the address 8 and 0.
        BG::reflectField(bytes("I"), 1, bytes("x"), 1, 10, 1, a, 0);
        BG::genStmtNode(E::NK_RETURN, 0, it, 0, 0, 7);
        BG::genStartup(us, t, -1);
    });
    // Handles print in hex and plain numbers in decimal, so the range 16 stays 16 while the -1 of
    // genStartup becomes ffffffff. A symbol's handle can carry its name, as in 1e[p_A]; the type
    // 1f stays bare even after setSymbol.
    EXPECT_EQ(out,
              "    1c = BE.genLong(5)\n"
              "    1d = BE.genUnit()\n"
              "    1e = BE.genSym(SY_UNIT,0,0,0,0,1d,null,p_A,3)\n"
              "    BE.setUnitSymbol(1d,1e[p_A])\n"
              "    1f = BE.genObjectType(1d,4)\n"
              "    20 = BE.genSym(SY_TYPE,0,0,0,1f,0,null,p_A,3)\n"
              "    BE.setSymbol(1f,20[p_A])\n"
              "    21 = BE.genOrdType(5,4,0,-2147483648,2147483647,16)\n"
              "    8 = BE.newAdr(1f,4)\n"
              "    22 = BE.genSym(SY_FIELD,2,0,0,21,8,null,x,1)\n"
              "    BE.addField(1f,22[x])\n"
              "    BE.addVMT(1f)\n"
              "    23 = BE.genDouble(1.5)\n"
              "    BE.exportBaseClasses(20[p_A], 1e[p_A])\n"
              "    24 = BE.reflectField([I], [x], 1,8,0)\n"
              "    25 = BE.genStmtNode(NK_RETURN,0,21,0,0,7)\n"
              "    BE.genStartup(1e[p_A],1f,ffffffff)\n");
}

TEST_F(GatewayTest, WithoutTheTraceNothingIsPrintedButNamesAreKept) {
    proj->switches->printTree = false;
    Recorder::get().nextHandle = 0x40;
    std::string out = traced([&] { BG::genSym(S::SY_VAR, 2, 1, 0, 0, 0, nullptr, bytes("local"), 5); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(BG::symName(0x40), "local");
    EXPECT_EQ(BG::explain(0x40), "40[local]");
    // For a handle without a name, explain falls back to the bare hex number, whereas symName
    // gives question marks.
    EXPECT_EQ(BG::explain(0x41), "41");
    EXPECT_EQ(BG::symName(0x41), "???");
    EXPECT_EQ(BG::hex(-1), "ffffffff");
    EXPECT_EQ(BG::hex(0), "0");
}

TEST_F(GatewayTest, ChecksStopACallBeforeTheBackEnd) {
    // Each entry is a call with the exact message expected. In the "bad opnode" one the numbers
    // are the kind, the type 9 and the right operand 4; the 16 is not shown.
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { BG::type(0); }, "assertion failed: ngl468"},
        {[] { BG::info(0); }, "assertion failed: ngl478"},
        {[] { BG::symbol(0); }, "assertion failed: ngl515"},
        {[] { BG::addUsedUnit(0, 5); }, "assertion failed: ngl703"},
        {[] { BG::addUsedUnit(5, 0); }, "assertion failed: ngl704"},
        {[] { BG::genOpNode(E::NK_ADD_ORDPTR, 16, 0, 0, 3, 4); }, "assertion failed"},
        {[] { BG::genOpNode(E::NK_ADD_ORDPTR, 16, 9, 0, 0, 4); }, "assertion failed: bad opnode: 35 9 4"},
        {[] { BG::genFldNode(E::NK_FIELD, 16, 9, 0, 8, 0, 0, 2); }, "assertion failed"},
        {[] { BG::genFldNode(E::NK_INDEX, 16, 9, 0, 8, 3, 0, 2); }, "assertion failed"},
    };
    for (const Case& c : cases) {
        // Counted afresh for each case, so an unchanged count proves that this very call was
        // stopped before anything was recorded.
        size_t before = Recorder::get().calls.size();
        EXPECT_EQ(what(c.call), c.message);
        EXPECT_EQ(Recorder::get().calls.size(), before) << c.message;
    }
    // The array constructor takes no left operand; a type without a result fails after the call.
    EXPECT_EQ(what([] { BG::genOpNode(E::NK_ARRAY_CONSTRUCTOR, 16, 9, 0, 0, 0); }), "(no error)");
    // A statement list has a handle but no type. The zero argument check (ngl468) therefore
    // passes, and it is the zero result that raises ngl470.
    int32_t list = BG::stmtConcat(0, 0);
    EXPECT_EQ(what([&] { BG::type(list); }), "assertion failed: ngl470");
}

TEST_F(GatewayTest, KindNamesCoverTheCodesTheTranslatorsPass) {
    EXPECT_EQ(BG::kindName(0), "SY_VAR");
    EXPECT_EQ(BG::kindName(20), "SY_UNIT");
    EXPECT_EQ(BG::kindName(22), "NK_NULL");
    EXPECT_EQ(BG::kindName(166), "NK_CALL");
    EXPECT_EQ(BG::kindName(101), "NK_ASG_DIV_REAL");
    EXPECT_EQ(BG::kindName(103), "NK_PINC_REAL");
    EXPECT_EQ(BG::kindName(202), "NK_UNDEFINED");
    // %= on float and double passes its own kind.
    EXPECT_EQ(BG::kindName(102), "NK_ASG_MOD_REAL");
    // The two ends are one below the first code and one past the last. 21 lies inside the range,
    // as SY_RESSTRING, yet has no name and is refused too.
    for (int32_t bad : {-1, 21, 203})
        EXPECT_THROW(BG::kindName(bad), CompilerError) << bad;
}

TEST_F(GatewayTest, PrimitiveTypesSizesAndWhatTheTranslatorsRefuse) {
    proj->switches->printTree = false;
    SymTrafo::init();
    const auto& rec = Recorder::get();
    // Packs a recorded type into one string: form, size, base, low, high, range. The int type, for
    // example, reads form 5, 4 bytes, no base, its two bounds, range 16.
    auto ord = [&](int32_t h) {
        const auto* t = rec.type(h);
        return std::to_string(t->form) + " " + std::to_string(t->size) + " " + std::to_string(t->base) + " " +
               std::to_string(t->low) + " " + std::to_string(t->high) + " " + std::to_string(t->range);
    };
    // Base types are compared by handle, and handles depend on the order of creation, so they are
    // taken from the translator instead of being written as numbers.
    std::string i = std::to_string(SymTrafo::intTyp), l = std::to_string(SymTrafo::longTyp);
    EXPECT_EQ(ord(SymTrafo::intTyp), "5 4 0 -2147483648 2147483647 16");
    // The unsigned type is built on int and keeps int's upper bound; only the lower one moves to
    // 0.
    EXPECT_EQ(ord(SymTrafo::uintTyp), "5 4 " + i + " 0 2147483647 16");
    // The 8-byte types don't record their real limits: the signed one holds -1 to 1, the unsigned
    // one 0 to 1, both with range 0.
    EXPECT_EQ(ord(SymTrafo::longTyp), "10 8 0 -1 1 0");
    EXPECT_EQ(ord(SymTrafo::ulongTyp), "10 8 " + l + " 0 1 0");
    EXPECT_EQ(ord(SymTrafo::byteTyp), "5 1 " + i + " -128 127 21");
    EXPECT_EQ(ord(SymTrafo::charTyp), "3 2 0 0 65535 56");
    EXPECT_EQ(ord(SymTrafo::booleanTyp), "1 4 0 0 1 16");
    EXPECT_EQ(ord(SymTrafo::arrayBooleanTyp), "1 1 0 0 1 62");
    EXPECT_EQ(SymTrafo::dynIndexTyp, SymTrafo::uintTyp);
    EXPECT_EQ(rec.type(SymTrafo::nullTyp)->base, SymTrafo::voidTyp);
    // The recorder was emptied in SetUp, so this total counts just the types that init made.
    EXPECT_EQ(rec.count("genOrdType") + rec.count("genRealType") + rec.count("genVoidType") +
                  rec.count("genPointerType") + rec.count("genLStringType"),
              14u);
    // The predefined classes are marked as having no back-end symbol.
    EXPECT_EQ(SymTrafo::handleOf(proj->intTyp->obj), -2);
    // Only the class object carries the -2 mark; the type itself still has no handle.
    EXPECT_EQ(SymTrafo::handleOf(proj->intTyp), 0);

    // A boolean variable takes 4 bytes, a boolean array element 1.
    EXPECT_EQ(SymTrafo::size(proj->booleanTyp), 4);
    EXPECT_EQ(SymTrafo::elemSize(proj->booleanTyp), 1);
    EXPECT_EQ(SymTrafo::size(proj->longTyp), 8);
    EXPECT_EQ(SymTrafo::size(proj->charTyp), 2);
    EXPECT_EQ(SymTrafo::size(proj->byteTyp), 1);
    // The string type may be null here, so the function type stands in; 4 bytes are expected for
    // either.
    EXPECT_EQ(SymTrafo::size(proj->stringTyp != nullptr ? proj->stringTyp : proj->funTyp), 4);

    Tenv* env = make<Tenv>();
    size_t before = rec.calls.size();
    EXPECT_EQ(SymTrafo::transform(static_cast<Typ*>(nullptr), env), 0);
    EXPECT_EQ(SymTrafo::transform(static_cast<Obj*>(nullptr), env), 0);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and ignores the rest of the message.
    EXPECT_EQ(what([&] { SymTrafo::transform(make<Typ>(Typ::FUNCTION, Name::fromString("f")), env); }).rfind(
                  "bad transform type: ", 0),
              0u);
    Obj* package = ClassObj::newPackage(Name::fromString("pk"), nullptr);
    EXPECT_EQ(what([&] { SymTrafo::transform(package, env); }).rfind("bad transform kind: ", 0), 0u);
    // Neither the null inputs, which give 0, nor the two refused ones may have reached the back
    // end.
    EXPECT_EQ(rec.calls.size(), before);
    SymTrafo::cleanup();
    // Cleanup takes the -2 mark off again, so the class object is back to having no handle.
    EXPECT_EQ(SymTrafo::handleOf(proj->intTyp->obj), 0);
}

}  // namespace
}  // namespace compiler::native
