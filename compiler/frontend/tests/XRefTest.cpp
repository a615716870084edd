// Cross-reference queries through the facade: a unit that uses a class of a
// second, separately compiled file is compiled silently and asked, at the
// first and the last character of each name and just after it, which symbol
// the name denotes (classes, fields, methods, locals, parameters, packages);
// declared names and positions between names answer nothing.
#include <filesystem>
#include <fstream>

#include "AttrTestSupport.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/util/Position.h"

namespace compiler::test {

namespace fs = std::filesystem;

namespace {

const char* kLib =
    "package q;\n"
    "public class Lib {\n"
    "    public static int count;\n"
    "    public int size;\n"
    "    public static Lib make() { return new Lib(); }\n"
    "    public int twice(int v) { return v * 2; }\n"
    "}\n";

const std::vector<std::string> kA = {
    "package p;",
    "import q.Lib;",
    "class A {",
    "    int field;",
    "    int m(int param) {",
    "        int local = param + field;",
    "        Lib lib = Lib.make();",
    "        local = lib.twice(local) + Lib.count + q.Lib.count;",
    "        java.util.Vector v = new java.util.Vector();",
    "        { int inner = local; }",
    "        int[] a = new int[local];",
    "        a[field] = lib == null ? local : (int) 'c';",
    "        return lib.size + m(local) + v.size();",
    "    }",
    "}",
};

std::string describe(Obj* o) {
    if (o == nullptr) return "none";
    switch (o->kind) {
        case SymTags::PCK: return "package " + o->fullName()->toString();
        case SymTags::TYP: return "class " + o->fullName()->toString();
        case SymTags::VAR: return "var " + (o->owner ? o->owner->name->toString() + "." : "") + o->name->toString();
        case SymTags::FUN: return "fun " + (o->owner ? o->owner->name->toString() + "." : "") + o->name->toString();
        default: return "kind " + std::to_string(o->kind);
    }
}

}  // namespace

class XRefTest : public AttrFixture {
protected:
    fs::path dir;
    JavaCompiler* jc = nullptr;
    Storage* src = nullptr;

    void SetUp() override {
        AttrFixture::SetUp();
        if (proj == nullptr) return;
        proj->switches->quiet = true;
        jc = make<JavaCompiler>();
        std::string pattern = (fs::temp_directory_path() / "tw_xref_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir / "lib");
        fs::create_directories(dir / "q");
        std::ofstream(dir / "q" / "Lib.java") << kLib;
        MessageLog libLog;
        jc->compile(make<PlainFile>((dir / "q" / "Lib.java").string()), make<PlainFile>((dir / "lib").string()),
                    &libLog);
        ASSERT_EQ(join(libLog.lines), "");
        proj->classPath->push_back(make<PlainFile>((dir / "lib").string()));
        std::ofstream out(dir / "A.java");
        for (const std::string& l : kA) out << l << "\n";
        out.close();
        src = make<PlainFile>((dir / "A.java").string());
    }
    void TearDown() override {
        AttrFixture::TearDown();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // The column (1-based) of the n-th whole-word occurrence of `word` in a line.
    static int32_t column(int32_t line, const std::string& word, int nth) {
        const std::string& text = kA[line - 1];
        size_t at = 0;
        for (int seen = 0;; at++) {
            at = text.find(word, at);
            if (at == std::string::npos) return -1;
            bool before = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
            bool after = at + word.size() >= text.size() || !std::isalnum(static_cast<unsigned char>(text[at + word.size()]));
            if (before && after && ++seen == nth) return static_cast<int32_t>(at) + 1;
        }
    }
    std::string at(int32_t line, int32_t col) { return describe(jc->symbol(src, Position::pos(line, col))); }
};

TEST_F(XRefTest, NamesAnswerTheirSymbols) {
    struct Case {
        int32_t line;
        const char* word;
        int nth;
        const char* symbol;
    } cases[] = {
        {6, "param", 1, "var m.param"},
        {6, "field", 1, "var A.field"},
        {7, "Lib", 1, "class q.Lib"},
        {7, "lib", 1, "none"},  // a declared name
        {7, "Lib", 2, "class q.Lib"},
        {7, "make", 1, "fun Lib.make"},
        {8, "local", 1, "var m.local"},
        {8, "lib", 1, "var m.lib"},
        {8, "twice", 1, "fun Lib.twice"},
        {8, "local", 2, "var m.local"},  // an argument before the method called
        {8, "count", 1, "var Lib.count"},
        {8, "q", 1, "package q"},  // the first part of a three-part name
        {8, "Lib", 2, "class q.Lib"},
        {8, "count", 2, "var Lib.count"},
        {9, "java", 1, "package java"},
        {9, "util", 1, "package java.util"},
        {9, "Vector", 1, "class java.util.Vector"},
        {9, "java", 2, "package java"},
        {9, "Vector", 2, "class java.util.Vector"},
        {10, "local", 1, "var m.local"},
        {11, "local", 1, "var m.local"},  // an array's dimension
        {12, "a", 1, "var m.a"},
        {12, "field", 1, "var A.field"},  // an index
        {12, "lib", 1, "var m.lib"},      // a condition
        {12, "local", 1, "var m.local"},
        {13, "size", 1, "var Lib.size"},
        {13, "m", 1, "fun A.m"},
        {13, "local", 1, "var m.local"},
        {13, "v", 1, "var m.v"},
        {13, "size", 2, "fun Vector.size"},
        // Declared names, the package and import lines answer nothing.
        {1, "p", 1, "none"},
        {2, "Lib", 1, "none"},
        {3, "A", 1, "none"},
        {4, "field", 1, "none"},
        {5, "m", 1, "none"},
        {5, "param", 1, "none"},
        {6, "local", 1, "none"},
    };
    for (const Case& c : cases) {
        int32_t col = column(c.line, c.word, c.nth);
        ASSERT_GT(col, 0) << c.word;
        int32_t len = static_cast<int32_t>(std::string(c.word).size());
        std::string where = std::to_string(c.line) + ":" + std::to_string(col) + " " + c.word;
        EXPECT_EQ(at(c.line, col), c.symbol) << where << " first character";
        EXPECT_EQ(at(c.line, col + len - 1), c.symbol) << where << " last character";
        EXPECT_EQ(at(c.line, col + len), c.symbol) << where << " just after";
    }
}

TEST_F(XRefTest, NothingBetweenNames) {
    struct Case {
        int32_t line;
        int32_t col;
    } cases[] = {
        {6, column(6, "param", 1) - 2},    // the '=' of the initialiser
        {6, column(6, "field", 1) - 2},    // the '+'
        {8, column(8, "Lib", 1) - 2},      // the '+' before Lib.count
        {10, column(10, "local", 1) + 7},  // past the nested block's closing brace
        {14, 5},                           // the method's closing brace
        {99, 1},                           // beyond the unit
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.line, c.col), "none") << c.line << ":" << c.col;
}

}  // namespace compiler::test
