// What running the programs cannot show: the shape of the trees where the
// translation decides something a run does not see (element offsets agreeing
// with the array layout, one translation of a lock expression or of a string
// += target, sorted case labels, the kinds of %= on reals, constructors that
// return this, abstract methods without a function), read from what the
// recording back end rebuilt from a real make.
#include <gtest/gtest.h>

#include <algorithm>

#include "NativeTestSupport.h"
#include "TranslationTestSupport.h"
#include "compiler/frontend/native/ExprConstants.h"
#include "compiler/frontend/native/TrafoConstants.h"

namespace compiler::nativetest {
namespace {

using E = native::ExprConstants;
using native::recording::Node;

const char* kShapes =
    "abstract class Shapes {\n"
    "  static Object lock = new Object();\n"
    "  static Object pick() { return lock; }\n"
    "  abstract void nothing();\n"
    "  int[] ints = new int[3];\n"
    "  Shapes() { if (ints.length > 2) return; ints[1] = 4; }\n"
    "  void sync() { synchronized (pick()) { ints[0]++; } }\n"
    "  void plus(String[] s, int i) { s[i++] += \"x\"; }\n"
    "  void rem(double d, float f) { d %= 2; f %= 3; }\n"
    "  int cases(int x) {\n"
    "    switch (x) { case 3: case 1: return 10; case 2: return 20; }\n"
    "    return 0;\n"
    "  }\n"
    "  public static void main(String[] a) {}\n"
    "}\n";

class TreeShapeTest : public NativeFixture {
protected:
    void SetUp() override {
        NativeFixture::SetUp();
        if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
        Recorder::get().reset();
        write("Shapes.java", kShapes);
        std::string out;
        ASSERT_EQ(make({"-native", "-d", "classes", "Shapes.java"}, out), 0) << out;
        shapes = compiled("Shapes");
        ASSERT_NE(shapes.compilation, nullptr);
    }

    // Nodes of the Shapes class made by one constructor with the given kind.
    std::vector<const Node*> nodes(const std::string& op, int32_t kind) const {
        std::vector<const Node*> r;
        for (const auto& [h, n] : Recorder::get().nodes)
            if (n.op == op && !n.args.empty() && n.args[0] == kind && h > first()) r.push_back(&n);
        return r;
    }
    // Handles made in the Shapes translation are above its unit's handle.
    int32_t first() const { return shapes.unit; }

    // The recorded function of the method whose procedure has this name.
    const std::vector<int32_t>* function(const std::string& name) const {
        for (const auto& f : shapes.compilation->functions) {
            const auto* s = Recorder::get().sym(f[0]);
            if (s != nullptr && s->name == name) return &f;
        }
        return nullptr;
    }

    Compiled shapes;
};

TEST_F(TreeShapeTest, ElementsAreAddressedWhereTheArrayTypeLaysThemOut) {
    // The array type's elements field, after the length and the element type.
    const auto& rec = Recorder::get();
    int32_t elements = 0;
    for (const auto& [h, s] : rec.syms)
        if (h > first() && s.kind == S::SY_FIELD && s.name == "elements") elements = s.value;
    EXPECT_EQ(elements, 16);
    EXPECT_EQ(native::TrafoConstants::ELEMENTS_OFFSET, elements);
    auto index = nodes("genFldNode", E::NK_INDEX);
    ASSERT_FALSE(index.empty());
    for (const Node* n : index) EXPECT_EQ(n->args[4], elements);
    // The length is read at 8.
    bool length = false;
    for (const Node* n : nodes("genFldNode", E::NK_INDIR)) length = length || n->args[4] == 8;
    EXPECT_TRUE(length);
}

TEST_F(TreeShapeTest, TheLockExpressionIsTranslatedOnceAndKeptForTheExit) {
    int calls = 0;
    for (const Node* n : nodes("genOpNode", E::NK_CALL)) {
        const auto* s = Recorder::get().sym(n->args[4]);
        if (s != nullptr && s->name == "pick") calls++;
    }
    EXPECT_EQ(calls, 1);
    // Entry and exit get the same lock variable; the exit's object is the
    // temporary the entry assigned.
    std::vector<int32_t> objects;
    for (const Node* n : nodes("genStmtNode", E::NK_CALL)) {
        const auto* r = Recorder::get().sym(n->args[3]);
        if (r == nullptr || r->name.rfind("@__monitor", 0) != 0) continue;
        const Node& arg = Recorder::get().nodes.at(n->args[4]);
        objects.push_back(arg.args[4]);
    }
    ASSERT_EQ(objects.size(), 2u);
    const Node& entry = Recorder::get().nodes.at(objects[0]);
    EXPECT_EQ(entry.args[0], E::NK_SEQ);
    EXPECT_EQ(entry.args[5], objects[1]);
}

TEST_F(TreeShapeTest, AStringPlusAssignEvaluatesItsTargetOnce) {
    // s[i++] += "x": one post-increment, the target's address in a temporary.
    EXPECT_EQ(nodes("genOpNode", E::NK_PINC_ORDPTR).size() + nodes("genStmtNode", E::NK_PINC_ORDPTR).size(), 1u);
    EXPECT_FALSE(nodes("genOpNode", E::NK_ADR).empty());
}

TEST_F(TreeShapeTest, RemainderAssignOnRealsHasItsOwnKind) {
    // d %= 2 and f %= 3 as statements: one op-assign node each.
    EXPECT_EQ(nodes("genStmtNode", E::NK_ASG_MOD_REAL).size(), 2u);
    EXPECT_EQ(native::BG::kindName(E::NK_ASG_MOD_REAL), "NK_ASG_MOD_REAL");
}

TEST_F(TreeShapeTest, CaseLabelsAreSortedAndAdjacentCasesShareALabel) {
    auto cases = nodes("genCaseNode", E::NK_CASE);
    ASSERT_EQ(cases.size(), 1u);
    const auto& rec = Recorder::get();
    std::vector<int32_t> values, stmts;
    for (int32_t l = cases[0]->args[6]; l != 0; l = rec.nodes.at(l).args[0]) {
        const auto& la = rec.nodes.at(l).args;
        EXPECT_EQ(la[1], la[2]);
        values.push_back(la[1]);
        stmts.push_back(rec.nodes.at(la[3]).args[1]);
    }
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(stmts[0], stmts[2]);  // case 3: case 1:
    EXPECT_NE(stmts[0], stmts[1]);
    // No default: the default target is the end label, after the case node.
    EXPECT_EQ(rec.nodes.at(cases[0]->args[4]).args[0], E::NK_LABEL);
}

TEST_F(TreeShapeTest, ConstructorsReturnThisAndAbstractMethodsGetNoFunction) {
    const auto* init = function("_init_");
    ASSERT_NE(init, nullptr);
    const auto& rec = Recorder::get();
    const Node& body = rec.nodes.at((*init)[1]);
    ASSERT_EQ(body.op, "stmtList");
    const Node& last = rec.nodes.at(body.args.back());
    EXPECT_EQ(last.args[0], E::NK_RETURN);
    const auto* self = rec.sym(last.args[3]);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->name, "this");
    // The explicit return in the body returns this as well.
    int returnsThis = 0;
    for (const Node* n : nodes("genStmtNode", E::NK_RETURN)) {
        const auto* v = rec.sym(n->args[3]);
        if (v != nullptr && v->name == "this") returnsThis++;
    }
    EXPECT_GE(returnsThis, 2);
    EXPECT_EQ(function("nothing"), nullptr);
    // A static method begins with the class's initialisation.
    const auto* pick = function("pick");
    ASSERT_NE(pick, nullptr);
    const Node& pb = rec.nodes.at((*pick)[1]);
    const Node& firstStmt = rec.nodes.at(pb.args.front());
    EXPECT_EQ(firstStmt.args[0], E::NK_DROPVALUE);
}

}  // namespace
}  // namespace compiler::nativetest

namespace compiler::nativetest {
namespace {

const char* kExprs =
    "package p;\n"
    "public class Exprs {\n"
    "  static long lg() { return 1; }\n"
    "  static int in() { return 1; }\n"
    "  void f(char c, int i) {\n"
    "    String a = \"same\", b = \"same\", d = \"same\";\n"
    "    long l = 5;\n"
    "    long w = c;\n"
    "    lg();\n"
    "    in();\n"
    "    for (;;) { if (i++ > 3) break; }\n"
    "    int u = i >>> 3;\n"
    "    long v = l >>> 3;\n"
    "  }\n"
    "}\n";

class ExpressionShapeTest : public NativeFixture {
protected:
    void SetUp() override {
        NativeFixture::SetUp();
        if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
        Recorder::get().reset();
        write("p/Exprs.java", kExprs);
        write("p/Empty.java", "package p;\nimport java.util.*;\n");
        std::string out;
        ASSERT_EQ(make({"-native", "-d", "classes", "p/Empty.java", "p/Exprs.java"}, out), 0) << out;
        ASSERT_EQ(Recorder::get().compilations.size(), 1u);
    }
    std::vector<const Node*> nodes(const std::string& op, int32_t kind) const {
        std::vector<const Node*> r;
        for (const auto& [h, n] : Recorder::get().nodes)
            if (n.op == op && !n.args.empty() && n.args[0] == kind) r.push_back(&n);
        return r;
    }
    int32_t primitive(int32_t form, int32_t size, bool based) const {
        for (const auto& [h, t] : Recorder::get().types)
            if (t.op == "genOrdType" && t.form == form && t.size == size && (t.base != 0) == based) return h;
        return 0;
    }
};

TEST_F(ExpressionShapeTest, ConstantsStringsCallsAndShifts) {
    const auto& rec = Recorder::get();
    // A unit without classes made no compilation (one above, for Exprs).
    // One string constant for three uses, three interning calls.
    EXPECT_EQ(rec.count("genStringConst"), 1u);
    size_t interns = 0;
    for (const Node* n : nodes("genOpNode", E::NK_CALL)) {
        const auto* s = rec.sym(n->args[4]);
        if (s != nullptr && s->name == "@__internStringConstant") interns++;
    }
    EXPECT_EQ(interns, 3u);
    // 5 in a long context: a long constant, no cast.
    int32_t longTyp = primitive(native::SymtabConstants::TF_LONG, 8, false);
    bool longFive = false;
    for (const Node* n : nodes("genConstNode", E::NK_CONST))
        if (n->args[2] == longTyp && rec.longs.count(n->args[3]) != 0 && rec.longs.at(n->args[3]) == 5) longFive = true;
    EXPECT_TRUE(longFive);
    // A char widened to long: to int first, then to long.
    bool twoCasts = false;
    for (const Node* n : nodes("genOpNode", E::NK_CAST)) {
        auto inner = rec.nodes.find(n->args[4]);
        if (n->args[2] == longTyp && inner != rec.nodes.end() && inner->second.args[0] == E::NK_CAST) twoCasts = true;
    }
    EXPECT_TRUE(twoCasts);
    // A long call as a statement drops its value; an int call is a call statement.
    EXPECT_EQ(nodes("genStmtNode", E::NK_DROPVALUE).size() >= 1, true);
    bool callStmt = false;
    for (const Node* n : nodes("genStmtNode", E::NK_CALL)) {
        const auto* s = rec.sym(n->args[3]);
        if (s != nullptr && s->name == "in") callStmt = true;
    }
    EXPECT_TRUE(callStmt);
    // for (;;): the condition is the constant true on line 0, the update one NK_NULL.
    auto loops = nodes("genCForNode", E::NK_CFOR);
    ASSERT_EQ(loops.size(), 1u);
    const Node& cond = rec.nodes.at(loops[0]->args[3]);
    EXPECT_EQ(cond.args[0], E::NK_NOP);
    EXPECT_EQ(cond.args[5], 0);
    EXPECT_EQ(rec.nodes.at(cond.args[3]).args[3], 1);
    EXPECT_EQ(rec.nodes.at(loops[0]->args[5]).args[0], E::NK_NULL);
    // >>> is typed unsigned: int and long.
    int32_t uintTyp = primitive(native::SymtabConstants::TF_INT, 4, true);
    int32_t ulongTyp = primitive(native::SymtabConstants::TF_LONG, 8, true);
    std::vector<int32_t> shiftTypes;
    for (const Node* n : nodes("genOpNode", E::NK_SHR_ORD)) shiftTypes.push_back(n->args[2]);
    for (const Node* n : nodes("genOpNode", E::NK_SHR_LONG)) shiftTypes.push_back(n->args[2]);
    EXPECT_EQ(shiftTypes, (std::vector<int32_t>{uintTyp, ulongTyp}));
}

}  // namespace
}  // namespace compiler::nativetest

namespace compiler::nativetest {
namespace {

class ClassStepsTest : public NativeFixture {
protected:
    void SetUp() override {
        NativeFixture::SetUp();
        if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
        Recorder::get().reset();
    }
    // The calls of one class's compilation.
    std::vector<native::recording::Call> callsOf(const std::string& source, const std::string& cls) {
        const auto& calls = Recorder::get().calls;
        std::vector<native::recording::Call> r;
        bool in = false;
        for (const auto& c : calls) {
            if (c.op == "beginCompilation") in = false;
            if (in) r.push_back(c);
            if (c.op == "beginUnit") {
                const auto* u = Recorder::get().sym(Recorder::get().units.at(std::stoi(c.args[0])).symbol);
                in = u != nullptr && u->key == cls;
            }
        }
        (void)source;
        return r;
    }
    static size_t count(const std::vector<native::recording::Call>& calls, const std::string& op) {
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.op == op; }));
    }
};

TEST_F(ClassStepsTest, InterfacesImportTheirSuperinterfacesAndImplementNothing) {
    write("K.java",
          "interface J extends Runnable { void j(); }\n"
          "class K implements J {\n"
          "  public void run() {}\n"
          "  public void j() {}\n"
          "  public static void main(String[] a) { new K().j(); }\n"
          "}\n");
    std::string out;
    ASSERT_EQ(make({"-native", "-d", "classes", "K.java"}, out), 0) << out;
    auto j = callsOf("K.java", "J");
    EXPECT_EQ(count(j, "makeImported"), 1u);
    EXPECT_EQ(count(j, "makeImplemented"), 0u);
    auto k = callsOf("K.java", "K");
    EXPECT_EQ(count(k, "makeImported"), 1u);
    EXPECT_EQ(count(k, "makeImplemented"), 2u);  // J and Runnable
    // No nested classes: an empty list of tables.
    for (const auto& c : k)
        if (c.op == "reflectClass") EXPECT_EQ(c.args.back(), "");
    // Start-up and close come last, with the superclass's table.
    ASSERT_GE(k.size(), 2u);
    EXPECT_EQ(k[k.size() - 2].op, "genStartup");
    EXPECT_EQ(k.back().op, "endCompilation");
    EXPECT_NE(k.back().args[2], "0");
}

}  // namespace
}  // namespace compiler::nativetest
