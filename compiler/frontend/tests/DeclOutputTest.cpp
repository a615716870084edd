// Generation and output of class declarations through the compiler facade:
// where class files go (below an output directory or beside the source),
// which faults keep a class file from being written (missing results, blank
// finals, a bad output directory), the access flags handed to the writer,
// and the wide-jump retry of a method too long for 16-bit jumps.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AttrTestSupport.h"
#include "JvmProgram.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Pool.h"

namespace compiler::test {

namespace fs = std::filesystem;

class DeclOutputTest : public AttrFixture {
protected:
    fs::path tmp;

    void SetUp() override {
        AttrFixture::SetUp();
        if (IsSkipped()) return;
        std::string pattern = (fs::temp_directory_path() / "tw_declout_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        tmp = pattern;
        proj->switches->quiet = true;
    }
    void TearDown() override {
        AttrFixture::TearDown();
        std::error_code ec;
        if (!tmp.empty()) fs::remove_all(tmp, ec);
    }

    // Writes the sources below tmp/src and compiles them into `out`.
    std::string compile(const std::vector<std::pair<std::string, std::string>>& files, Storage* out) {
        std::vector<Storage*> sources;
        for (const auto& [file, text] : files) {
            fs::path p = tmp / "src" / file;
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << text;
            sources.push_back(make<PlainFile>(p.string()));
        }
        make<JavaCompiler>()->compile(sources, out, &log);
        return join(log.lines);
    }
    Storage* outDir() {
        fs::create_directories(tmp / "out");
        return make<PlainFile>((tmp / "out").string());
    }
    bool has(const std::string& rel) const { return fs::exists(tmp / rel); }
};

TEST_F(DeclOutputTest, ClassFilesBelowTheOutputDirectory) {
    EXPECT_EQ(compile({{"p/q/C.java", "package p.q; class C { class D {} }"}, {"U.java", "class U {}"}}, outDir()), "");
    EXPECT_TRUE(has("out/p/q/C.class"));
    EXPECT_TRUE(has("out/p/q/C$D.class"));
    EXPECT_TRUE(has("out/U.class"));
    EXPECT_FALSE(has("src/U.class"));
}

TEST_F(DeclOutputTest, ClassFilesBesideTheSource) {
    EXPECT_EQ(compile({{"p/A.java", "package p; class A { class B {} }"}}, nullptr), "");
    EXPECT_TRUE(has("src/p/A.class"));
    EXPECT_TRUE(has("src/p/A$B.class"));
}

TEST_F(DeclOutputTest, OpenFullSkipsEmptySegments) {
    Storage* dir = outDir();
    Storage* s = ClassDef::openFull(dir, "..a..b.C$1");
    ASSERT_NE(s, nullptr);
    s->write(ByteArray{1});
    s->close();
    EXPECT_TRUE(has("out/a/b/C$1.class"));
}

TEST_F(DeclOutputTest, FaultsThatSuppressTheClassFile) {
    struct Row {
        const char* name;
        const char* source;
        const char* messages;
        std::vector<const char*> written, notWritten;
    };
    const Row rows[] = {
        {"missing return", "class A { int f(boolean c) {\n if (c) return 1;\n } }\nclass B {}",
         "466 method does not return a value @3:2\n", {"out/B.class"}, {"out/A.class"}},
        {"blank final on one path", "class A { final int x;\n A(boolean b) { if (b) x = 1;\n }\n A() { this(true); } }",
         "553 variable x might not have been initialized @3:2\n", {}, {"out/A.class"}},
        {"blank final before return", "class A { final int x;\n A(boolean b) { if (b) return;\n x = 1; } }",
         "553 variable x might not have been initialized @3:9\n", {}, {"out/A.class"}},
        {"blank final assigned", "class A { final int x; static final int y;\n static { y = 2; }\n A() { x = 1; }\n A(int i) { this(); } }",
         "", {"out/A.class"}, {}},
        {"static blank final", "class A { static final int y;\n static { } }",
         "553 variable y might not have been initialized @1:28\n", {}, {"out/A.class"}},
    };
    for (const Row& r : rows) {
        TearDown();
        SetUp();
        EXPECT_EQ(compile({{"A.java", r.source}}, outDir()), r.messages) << r.name;
        for (const char* f : r.written) EXPECT_TRUE(has(f)) << r.name << " " << f;
        for (const char* f : r.notWritten) EXPECT_FALSE(has(f)) << r.name << " " << f;
    }
}

TEST_F(DeclOutputTest, OutputDirectoryThatIsAFile) {
    std::ofstream(tmp / "plain") << "x";
    Storage* out = make<PlainFile>((tmp / "plain").string());
    EXPECT_EQ(compile({{"A.java", "class A {}"}}, out), "705 missing output directory: " + out->toString() + " @1:1\n");
}

TEST_F(DeclOutputTest, StrictClassFlagsLackTheStrictBit) {
    EXPECT_EQ(compile({{"S.java", "strictfp class S { double f(double a) { return a * 2; } }"}}, outDir()), "");
    std::string output;
    ASSERT_EQ(runCommand(javaTool("javap") + " -v -cp " + (tmp / "out").string() + " S", output), 0) << output;
    EXPECT_NE(output.find("flags: (0x0020) ACC_SUPER\n"), std::string::npos) << output;
}

namespace {

// A loop around a body longer than a 16-bit jump can span.
std::string longMethod(bool withReturn) {
    std::ostringstream s;
    s << "public class L {\n static int run(int n) {\n int x = 0;\n int i = 0;\n while (i < n) {\n i = i + 1;\n";
    for (int k = 0; k < 6000; k++) s << "  x = x + " << (k % 7) << "; x = x - 1;\n";
    s << " }\n";
    if (withReturn) s << " return x;\n";
    s << " }\n public static void main(String[] a) { System.out.println(run(3)); } }\n";
    return s.str();
}

}  // namespace

TEST_F(DeclOutputTest, LongMethodsAreGeneratedWithWideJumps) {
    JvmProgram prog;
    prog.write("L.java", longMethod(true));
    prog.expectSameAsJavac("L");
    EXPECT_NE(prog.javap("L", "-c").find("goto_w"), std::string::npos);
}

TEST_F(DeclOutputTest, MessagesOfALongMethodAppearOnce) {
    EXPECT_EQ(compile({{"L.java", longMethod(false)}}, outDir()), "466 method does not return a value @6008:2\n");
}

}  // namespace compiler::test

namespace compiler::test {

TEST_F(DeclOutputTest, CrossReferencesKeepThePool) {
    // The unit's result symbols carry the pool on (the compiler hands it to the copies).
    auto poolOfX = [this](const char* text) -> Pool* {
        std::ofstream(tmp / "X.java") << text;
        auto r = make<JavaCompiler>()->compile(std::vector<Storage*>{make<PlainFile>((tmp / "X.java").string())}, outDir(), &log);
        EXPECT_EQ(join(log.lines), "");
        if (r.size() != 1 || r[0] == nullptr) return nullptr;
        auto* x = dynamic_cast<ClassObj*>(r[0]->locals->lookup(n("X"))->obj);
        return x != nullptr ? x->pool : nullptr;
    };
    proj->switches->genXref = true;
    EXPECT_NE(poolOfX("class X extends Thread implements Runnable { int f; String g() { return null; } }"), nullptr);
    EXPECT_TRUE(has("out/X.class"));
    proj->switches->genXref = false;
    EXPECT_EQ(poolOfX("class X {}"), nullptr);
}

}  // namespace compiler::test
