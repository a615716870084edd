// Classes laid out for the back end: units, type symbols and imports, the
// members of object types in their order, fields with their addresses,
// method slots along the inheritance, procedures with their parameters,
// interface slots and the program's entry, read from what the recording back
// end rebuilt from a real make of the sources.
#include <gtest/gtest.h>

#include <algorithm>

#include "NativeTestSupport.h"
#include "TranslationTestSupport.h"
#include "compiler/frontend/native/TreeTrafo.h"

namespace compiler::nativetest {
namespace {

class SymbolTranslationTest : public NativeFixture {
protected:
    void SetUp() override {
        NativeFixture::SetUp();
        if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
        Recorder::get().reset();
    }
    // A make with -native over the sources written; answers its status.
    int nativeMake(const std::vector<std::string>& files, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-native", "-d", "classes", "-sourcepath", "src"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const auto& f : files) args.push_back("src/" + f);
        int status = make(args, out);
        return status;
    }
    std::string out;
};

// Base and the interfaces are compiled ahead of A, so that A is the last
// class translated (its interface slot table is the one kept).
const char* kBase = "package p; public class Base { public void a() {} void q() {} }\n";
const char* kInterfaces =
    "package p;\n"
    "interface I2 { void run(); void other(); }\n"
    "interface Empty {}\n"
    "interface Consts { int C = 1; }\n";
const char* kA =
    "package p;\n"
    "public abstract class A extends Base implements Runnable, I2, Empty, Consts {\n"
    "  int x;\n"
    "  public void a() {}\n"
    "  protected int b(int i, String s) { return i; }\n"
    "  boolean y;\n"
    "  private void pr() {}\n"
    "  public A() {}\n"
    "  static void st() {}\n"
    "  static final int K = 3;\n"
    "  static final float F = 1.5f;\n"
    "  static final String STR = \"s\";\n"
    "  static int counter;\n"
    "  native void nat();\n"
    "  public static void main(String[] args) {}\n"
    "  public void run() {}\n"
    "}\n";

class ClassLayoutTest : public SymbolTranslationTest {
protected:
    void SetUp() override {
        SymbolTranslationTest::SetUp();
        if (IsSkipped()) return;
        write("src/p/Base.java", kBase);
        write("src/p/I2.java", kInterfaces);
        write("src/p/A.java", kA);
        ASSERT_EQ(nativeMake({"p/Base.java", "p/I2.java", "p/A.java"}), 0) << out;
        a = compiled("p.A");
        ASSERT_NE(a.type, 0);
    }
    Compiled a;
};

TEST_F(ClassLayoutTest, MembersInReverseEntryOrderWithSlotsAlongTheInheritance) {
    // java.lang.Object has slots 0 to 10; Base's a and q follow, A's own
    // virtual methods after them, its interface slots last. The abstract
    // class carries the interface method it leaves open (other), whose
    // interface slot it therefore fills.
    EXPECT_EQ(members(compiled("p.Base").type),
              (std::vector<std::string>{"method q#12/64", "method a#11/64", "method _init_#-8/0"}));
    EXPECT_EQ(members(a.type), (std::vector<std::string>{
                                   "method other#16/64", "method run#15/64", "method nat#14/64",
                                   "method _init_#-8/0", "method pr#-8/0", "field y@12", "method b#13/64",
                                   "method a#11/64", "field x@8", "method run#17/192", "method run#18/192",
                                   "method other#19/192"}));
    const auto* t = Recorder::get().type(a.type);
    EXPECT_EQ(t->ancestor, Recorder::get().type(t->ancestor) ? t->ancestor : -1);
    EXPECT_EQ(Recorder::get().sym(Recorder::get().type(t->ancestor)->symbol)->name, "p_Base");
    EXPECT_EQ(t->flags, S::OF_ABSTRACT);
    EXPECT_TRUE(t->vmtAdded);
    // One method implementing two interfaces: two slots, one procedure.
    const auto& f = t->fields;
    EXPECT_EQ(Recorder::get().sym(f[9])->value, Recorder::get().sym(f[10])->value);
    EXPECT_EQ(Recorder::get().sym(f[9])->value, Recorder::get().sym(member(a.type, "run"))->value);
}

TEST_F(ClassLayoutTest, InterfaceSlotTable) {

    std::vector<std::string> table;
    for (const auto& [i, slot] : native::TreeTrafo::lastSlots.entries())
        table.push_back(i->flatname->toString() + "=" + std::to_string(slot));
    // Constants only: no entry; no members: 0; run of I2 follows Runnable's.
    EXPECT_EQ(table, (std::vector<std::string>{"java.lang.Runnable=17", "p.I2=18", "p.Empty=0"}));
}

TEST_F(ClassLayoutTest, ProceduresTheirTypesAndParameters) {
    struct Case {
        const char* name;
        int32_t kind, symFlags, procFlags;
        std::vector<std::string> params;
    } cases[] = {
        {"b", S::SY_PROC, 64 | S::SF_PROTECTED, S::PF_FUNC | S::PF_METHOD, {"p1", "p0", "this"}},
        {"a", S::SY_PROC, 64 | S::SF_PUBLIC, S::PF_METHOD | S::PF_NO_ARGS, {"this"}},
        {"pr", S::SY_PROC, 64, S::PF_METHOD | S::PF_NO_ARGS, {"this"}},
        {"_init_", S::SY_PROC, 64 | S::SF_PUBLIC, S::PF_METHOD | S::PF_NO_ARGS, {"this"}},
        {"nat", S::SY_EXTPROC, 64, S::PF_METHOD | S::PF_NO_ARGS, {"this"}},
        {"other", S::SY_PROC, 64 | S::SF_PUBLIC, S::PF_METHOD | S::PF_NO_ARGS | S::PF_ABSTRACT, {"this"}},
    };
    for (const Case& c : cases) {
        const auto* p = procOf(member(a.type, c.name));
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->kind, c.kind) << c.name;
        EXPECT_EQ(p->flags, c.symFlags) << c.name;
        EXPECT_EQ(p->level, 0) << c.name;
        EXPECT_EQ(Recorder::get().type(p->type)->flags, c.procFlags) << c.name;
        // The parameters the symbol translation adds come before the 0 that
        // the method translation adds ahead of the method's own locals.
        std::vector<std::string> declared = params(p->type);
        declared.resize(static_cast<size_t>(std::find(declared.begin(), declared.end(), "?") - declared.begin()));
        EXPECT_EQ(declared, c.params) << c.name;
        for (int32_t l : Recorder::get().type(p->type)->locals) {
            if (l == 0) break;
            const auto* par = Recorder::get().sym(l);
            EXPECT_TRUE(par->kind == S::SY_PAR && par->flags == 2 && par->level == 1 && par->obj == nullptr);
        }
    }
    // A constructor returns its class's object type; "this" is of that type too.
    const auto* init = procOf(member(a.type, "_init_"));
    EXPECT_EQ(Recorder::get().type(init->type)->result, a.type);
    EXPECT_EQ(Recorder::get().sym(Recorder::get().type(init->type)->locals.back())->type, a.type);
    // A static method: no member, only its procedure among the unit's globals.
    EXPECT_EQ(member(a.type, "st"), 0);
    const auto* st = global(a.unit, "st");
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->kind, S::SY_PROC);
    EXPECT_EQ(Recorder::get().type(st->type)->flags, S::PF_NO_ARGS);
    // No parameters: the method translation's 0 comes first.
    ASSERT_FALSE(params(st->type).empty());
    EXPECT_EQ(params(st->type).front(), "?");
}

TEST_F(ClassLayoutTest, StaticFieldsConstantsAndTheEntry) {
    const auto* k = global(a.unit, "K");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->kind, S::SY_CONST);
    EXPECT_EQ(k->flags, S::SF_CONST);
    EXPECT_EQ(k->value, 3);
    const auto* f = global(a.unit, "F");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, S::SY_CONST);
    bool viaDouble = false;
    for (const auto& c : Recorder::get().calls)
        if (c.op == "genDouble" && c.result == f->value) viaDouble = c.args[0] == "1.500000";
    EXPECT_TRUE(viaDouble);
    // A String constant is no constant symbol: its type is a class.
    for (const char* name : {"STR", "counter"}) {
        const auto* s = global(a.unit, name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->kind, S::SY_VAR) << name;
        EXPECT_EQ(s->flags, 66) << name;
        EXPECT_EQ(s->level, 0) << name;
    }
    // The entry the JVM would start.
    const auto* main = global(a.unit, "main");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(a.compilation->mains.size(), 1u);
    EXPECT_EQ(Recorder::get().sym(a.compilation->mains[0]), main);
}

TEST_F(ClassLayoutTest, ClassesReachedByTheirTypeOnlyAreNeitherFilledInNorImported) {
    // String is only a parameter type of A: unit, unit symbol, object type
    // and a plain type symbol, nothing more.
    const auto& calls = Recorder::get().calls;
    size_t begin = 0;
    for (size_t i = 0; i < calls.size(); i++)
        if (calls[i].op == "beginCompilation" && calls[i].args[0].find("A.java") != std::string::npos) begin = i;
    size_t at = 0;
    for (size_t i = begin; i < calls.size() && at == 0; i++)
        if (calls[i].op == "genSym" && calls[i].args[0] == std::to_string(S::SY_UNIT) &&
            calls[i].args.back() == "java_lang_String")
            at = i;
    ASSERT_GT(at, 0u);
    std::vector<std::string> ops;
    for (size_t i = at - 1; i < at + 6; i++) ops.push_back(calls[i].op);
    EXPECT_EQ(ops, (std::vector<std::string>{"genUnit", "genSym", "setUnitSymbol", "genObjectType", "genSym", "symbol",
                                             "setSymbol"}));
    const std::vector<std::string> typeSym = calls[at + 3].args;
    EXPECT_EQ(typeSym[0], std::to_string(S::SY_TYPE));
    EXPECT_EQ(typeSym[1], "0");
    EXPECT_EQ(typeSym[2], "0");
    // (Until the first class table is loaded: the class and string tables
    // handed to the back end import their classes.)
    for (size_t i = begin; i < calls.size() && calls[i].op != "VMT"; i++)
        EXPECT_FALSE(calls[i].op == "genSym" && calls[i].args.back() == "java_lang_String" && calls[i].args[1] == "8");
    // The superclass is imported: a second type symbol, with flags 8 on
    // level -1, from its unit, which A's unit uses; the type keeps the
    // plain symbol its first translation made.
    const auto& rec = Recorder::get();
    const auto* ancestorSym = rec.sym(rec.type(rec.type(a.type)->ancestor)->symbol);
    EXPECT_EQ(ancestorSym->flags, 0);
    int32_t baseUnitSym = 0;
    for (int32_t u : rec.units.at(a.unit).used)
        if (rec.sym(u)->name == "p_Base") baseUnitSym = u;
    ASSERT_NE(baseUnitSym, 0);
    int32_t imported = 0;
    for (const auto& [h, s] : rec.syms)
        if (s.kind == S::SY_TYPE && s.name == "p_Base" && s.importedFrom == baseUnitSym) imported = h;
    ASSERT_NE(imported, 0);
    EXPECT_EQ(rec.sym(imported)->flags, S::SF_TYPE_COPY);
    EXPECT_EQ(rec.sym(imported)->level, -1);
}

TEST_F(SymbolTranslationTest, OnlyTheJvmEntryBecomesTheMainEntry) {
    write("src/q/M.java", "package q; public class M { public static void main() {} }\n");
    write("src/q/N.java", "package q; public class N { public static void main(String[] a) {} }\n");
    write("src/q/O.java", "package q; public class O { static int main(String[] a) { return 0; } }\n");
    ASSERT_EQ(nativeMake({"q/M.java", "q/N.java", "q/O.java"}), 0) << out;
    EXPECT_TRUE(compiled("q.M").compilation->mains.empty());
    EXPECT_EQ(compiled("q.N").compilation->mains.size(), 1u);
    EXPECT_TRUE(compiled("q.O").compilation->mains.empty());
}

TEST_F(SymbolTranslationTest, TraceAndProgressLinesOfAClass) {
    write("src/t/B.java", "package t; public class B { public void m() {} }\n");
    write("src/t/C.java", "package t; public class C extends B implements Runnable { int f; public void m() {} public void run() {} }\n");
    ASSERT_EQ(nativeMake({"t/B.java", "t/C.java"}, {"-printtree", "-verbose", "-g"}), 0) << out;
    std::vector<std::string> lines = {
        std::string(60, '-') + "\ntransforming class C\n",
        "    BE.beginCompilation(src/t/C.java,.,12,0,1)\n",
        "BE.beginUnit(",
        "filling in: class t.C\n",
        "importing class t.B\n",
        "BE.addImportedSymbol(",
        "override: method m() at 11",
        "adding interface method run() at ",
    };
    size_t at = out.find("transforming class C");
    ASSERT_NE(at, std::string::npos) << out;
    at -= 61;
    for (const std::string& l : lines) {
        size_t next = out.find(l, at);
        EXPECT_NE(next, std::string::npos) << l << "\n" << out.substr(at, 2000);
        if (next != std::string::npos) at = next;
    }
}

TEST_F(SymbolTranslationTest, ArrayTypesGetTheirThreeFields) {
    write("src/r/R.java", "package r; public class R { long[] v; boolean[] flags; char c; double d; }\n");
    ASSERT_EQ(nativeMake({"r/R.java"}), 0) << out;
    Compiled r = compiled("r.R");
    // Sizes by type, addresses aligned to them.
    EXPECT_EQ(members(r.type), (std::vector<std::string>{"field d@24", "field c@16", "field flags@12", "field v@8",
                                                         "method _init_#-8/0"}));
    int32_t arrayType = Recorder::get().sym(member(r.type, "v", S::SY_FIELD))->type;
    EXPECT_EQ(members(arrayType), (std::vector<std::string>{"field length@8", "field elemType@12", "field elements@16"}));
    const auto* elements = Recorder::get().type(Recorder::get().sym(member(arrayType, "elements", S::SY_FIELD))->type);
    EXPECT_EQ(elements->count, 2147483635);
    EXPECT_EQ(Recorder::get().type(elements->elemType)->size, 8);
    // A boolean array's elements take one byte.
    int32_t boolArray = Recorder::get().sym(member(r.type, "flags", S::SY_FIELD))->type;
    const auto* boolElements = Recorder::get().type(Recorder::get().sym(member(boolArray, "elements", S::SY_FIELD))->type);
    EXPECT_EQ(Recorder::get().type(boolElements->elemType)->size, 1);
    EXPECT_EQ(Recorder::get().type(arrayType)->unit, r.unit);
}

}  // namespace
}  // namespace compiler::nativetest
