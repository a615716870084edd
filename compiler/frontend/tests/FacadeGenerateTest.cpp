// Class files through the facade: multi-file compiles whose classes run on
// the JVM, the order in which units are written, and the error gate that
// stops all output once any error is counted.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AttrTestSupport.h"
#include "JvmProgram.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/tool/SmartDir.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/storage/zip/ZipDir.h"

namespace compiler::test {

namespace fs = std::filesystem;

class FacadeGenerateTest : public AttrFixture {
protected:
    fs::path dir;

    void SetUp() override {
        AttrFixture::SetUp();
        if (proj == nullptr) return;
        proj->switches->quiet = true;
        dir = fs::temp_directory_path() /
              ("tw_facade_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "out");
    }
    void TearDown() override {
        SmartDir::compiler = nullptr;
        AttrFixture::TearDown();
        if (!dir.empty()) fs::remove_all(dir);
    }
    Storage* file(const std::string& rel, const std::string& text) {
        fs::path p = dir / "src" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
        return make<PlainFile>(p.string());
    }
    Storage* out() { return make<PlainFile>((dir / "out").string()); }
    bool written(const std::string& rel) { return fs::exists(dir / "out" / rel); }
    // A new compilation context: classes compiled so far are known only
    // through their class files.
    void freshContext() {
        AttrFixture::TearDown();
        AttrFixture::SetUp();
        proj->switches->quiet = true;
    }
    std::string run(const std::string& mainClass, const std::string& extraPath = "") {
        std::string output;
        std::string cp = (dir / "out").string() + (extraPath.empty() ? "" : ":" + extraPath);
        int status = runCommand(javaTool("java") + " -Xverify:all -cp " + cp + " " + mainClass, output);
        EXPECT_EQ(status, 0) << output;
        return output;
    }
};

TEST_F(FacadeGenerateTest, PackagesImportsConstantsAndConstructorsRunOnTheJvm) {
    auto* jc = make<JavaCompiler>();
    std::vector<Storage*> sources = {
        file("q/Main.java",
             "package q;\n"
             "import p.*;\n"
             "import p.Square;\n"
             "public class Main {\n"
             "  public static void main(String[] args) {\n"
             "    Shape s = new Square(3);\n"
             "    System.out.println(s.area() + Shape.SIDES);\n"
             "    System.out.println(Square.made + \" \" + Square.NAME);\n"
             "  }\n"
             "}\n"),
        file("p/Shape.java", "package p;\npublic interface Shape {\n  int SIDES = 4;\n  int area();\n}\n"),
        file("p/Square.java",
             "package p;\n"
             "public class Square implements Shape {\n"
             "  public static final String NAME = \"sq\" + SIDES;\n"
             "  public static int made;\n"
             "  private int side = 1;\n"
             "  static { made = 10; }\n"
             "  public Square(int s) { side = side * s; made++; }\n"
             "  public int area() { return side * side; }\n"
             "}\n"),
    };
    auto r = jc->compile(sources, out(), &log);
    ASSERT_EQ(join(log.lines), "");
    EXPECT_EQ(r.size(), 3u);
    ASSERT_TRUE(written("q/Main.class"));
    ASSERT_TRUE(written("p/Shape.class"));
    ASSERT_TRUE(written("p/Square.class"));
    EXPECT_EQ(run("q.Main"), "13\n11 sq4\n");
}

// A caller that reads no unit symbols gets none, and the same classes.
TEST_F(FacadeGenerateTest, WithoutUnitSymbolsTheClassesAreWrittenAlike) {
    auto* jc = make<JavaCompiler>();
    jc->unitSymbols = false;
    auto r = jc->compile({file("A.java", "class A { class In {} }"), file("B.java", "class B {}")}, out(), &log);
    ASSERT_EQ(join(log.lines), "");
    EXPECT_EQ(r, (std::vector<ClassObj*>{nullptr, nullptr}));
    EXPECT_TRUE(written("A.class"));
    EXPECT_TRUE(written("A$In.class"));
    EXPECT_TRUE(written("B.class"));
    jc->unitSymbols = true;
    r = jc->compile(std::vector<Storage*>{file("C.java", "class C {}")}, out(), &log);
    ASSERT_EQ(r.size(), 1u);
    ASSERT_NE(r[0], nullptr);
    EXPECT_NE(r[0]->locals->lookup(Name::fromString("C")), nullptr);
}

TEST_F(FacadeGenerateTest, ClassesFromAJarAndSourcesFromTheSourcePath) {
    // A library compiled by the facade and packed into a jar.
    auto* jc = make<JavaCompiler>();
    fs::create_directories(dir / "lib");
    jc->compile(file("lib/p/Lib.java",
                     "package p;\n"
                     "public class Lib {\n"
                     "  public static final int BASE = 40;\n"
                     "  public static int twice(int x) { return 2 * x; }\n"
                     "}\n"),
                make<PlainFile>((dir / "lib").string()), &log);
    ASSERT_EQ(join(log.lines), "");
    std::string jarOutput;
    fs::path jar = dir / "lib.jar";
    ASSERT_EQ(runCommand(javaTool("jar") + " cf " + jar.string() + " -C " + (dir / "lib").string() + " p", jarOutput),
              0)
        << jarOutput;

    // Main alone is compiled; Helper comes from the source path and joins.
    freshContext();
    jc = make<JavaCompiler>();
    SmartDir::compiler = jc;
    file("path/Helper.java", "public class Helper { public static String tag() { return \"h\"; } }\n");
    proj->classPath->push_back(make<ZipDir>(jar.string()));
    proj->classPath->push_back(make<SmartDir>(make<PlainFile>((dir / "src" / "path").string())));
    Storage* main = file("Main.java",
                         "import p.Lib;\n"
                         "public class Main {\n"
                         "  public static void main(String[] a) {\n"
                         "    System.out.println(Helper.tag() + Lib.twice(Lib.BASE + 1));\n"
                         "  }\n"
                         "}\n");
    auto r = jc->compile(std::vector<Storage*>{main}, out(), &log);
    ASSERT_EQ(join(log.lines), "");
    EXPECT_EQ(r.size(), 2u);
    EXPECT_TRUE(written("Main.class"));
    EXPECT_TRUE(written("Helper.class"));
    EXPECT_FALSE(written("p/Lib.class"));
    EXPECT_EQ(run("Main", jar.string()), "h82\n");
}

TEST_F(FacadeGenerateTest, NothingIsWrittenOnceAnErrorIsCounted) {
    auto* jc = make<JavaCompiler>();
    // A is generated right after its own attribution, before B's error is
    // known; nothing after the error is written. (An error found while
    // entering, before any attribution, would keep A back too.)
    jc->compile({file("A.java", "class A {}"), file("B.java", "class B { int f() { return \"s\"; } }"),
                 file("C.java", "class C {}")},
                out(), &log);
    EXPECT_EQ(log.nerrors(), 1);
    EXPECT_TRUE(written("A.class"));
    EXPECT_FALSE(written("B.class"));
    EXPECT_FALSE(written("C.class"));
}

TEST_F(FacadeGenerateTest, UnitsWithNestedClassesAreWrittenAfterAllAttribution) {
    auto* jc = make<JavaCompiler>();
    // N has a member class, so its files wait until every unit is
    // attributed; the error in the last unit then keeps them back, while M,
    // written during attribution, is there.
    const char* nested = "class N { static class In { int v = 2; } int f() { return new In().v; } }";
    jc->compile({file("N.java", nested), file("M.java", "class M {}"), file("X.java", "class X { int f() { return \"s\"; } }")},
                out(), &log);
    EXPECT_EQ(log.nerrors(), 1);
    EXPECT_TRUE(written("M.class"));
    EXPECT_FALSE(written("N.class"));
    EXPECT_FALSE(written("N$In.class"));

    // Without the error every class is written and runs.
    MessageLog clean;
    const char* runner =
        "public class R { public static void main(String[] a) { System.out.println(new N().f()); } }";
    jc->compile({file("N.java", nested), file("R.java", runner)}, out(), &clean);
    ASSERT_EQ(join(clean.lines), "");
    EXPECT_TRUE(written("N.class"));
    EXPECT_TRUE(written("N$In.class"));
    EXPECT_EQ(run("R"), "2\n");
}

// A class's code lives only while the class is generated: a class that is
// written, and one kept back by an error found while generating it, leave
// no method holding code afterwards.
TEST_F(FacadeGenerateTest, NoMethodKeepsItsCodeAfterItsClass) {
    auto* jc = make<JavaCompiler>();
    jc->compile({file("A.java", "class A { int f() { return 1; } }"),
                 file("B.java", "class B { final int x; B() {} int g() { return 2; } }")},
                out(), &log);
    EXPECT_EQ(log.nerrors(), 1) << join(log.lines);
    EXPECT_TRUE(written("A.class"));
    EXPECT_FALSE(written("B.class"));
    for (const char* name : {"A", "B"}) {
        ClassObj* c = cls(name);
        ASSERT_NE(c, nullptr) << name;
        int methods = 0;
        for (ScopeEntry* e = c->locals->elems; e != nullptr; e = e->sibling) {
            if (e->obj->kind != SymTags::FUN) continue;
            methods++;
            EXPECT_EQ(static_cast<FunObj*>(e->obj)->code, nullptr) << name << "." << e->obj->name->toString();
        }
        EXPECT_GE(methods, 2) << name;
    }
}

}  // namespace compiler::test
