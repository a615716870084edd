// The debugger's expression compiler through the facade: expressions
// compiled at a line of a real source into evaluation classes, each run on
// the JVM against a map-backed frame (tests/data/eval/Runner.java) that
// serves the evaluator context; environments at lines inside try, catch,
// finally and nested blocks; errors with their texts.
#include <filesystem>
#include <fstream>

#include "AttrTestSupport.h"
#include "JvmProgram.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/services/ExprEval.h"
#include "compiler/storage/memory/ByteArrayStore.h"
#include "compiler/storage/plain/PlainFile.h"

namespace compiler::test {

namespace fs = std::filesystem;

namespace {
const fs::path kData = fs::path(TW_FRONTEND_TESTDATA) / "eval";
const char* kSupport = "com.corvane.compiler.loader";
}  // namespace

class ExprEvalTest : public AttrFixture {
protected:
    fs::path dir;
    JavaCompiler* jc = nullptr;
    Storage* src = nullptr;
    int classes = 0;

    void SetUp() override {
        AttrFixture::SetUp();
        if (proj == nullptr) return;
        proj->switches->quiet = true;
        jc = make<JavaCompiler>();
        std::string pattern = (fs::temp_directory_path() / "tw_expreval_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        for (const char* d : {"support", "target", "eval", "runner"}) fs::create_directories(dir / d);
        // The support classes and the debuggee, compiled by this compiler.
        std::vector<Storage*> support;
        for (const char* f : {"IExpression", "IEvaluatorContext", "EvalSupport"})
            support.push_back(make<PlainFile>((kData / "com/corvane/compiler/loader" / (std::string(f) + ".java")).string()));
        MessageLog supportLog;
        jc->compile(support, make<PlainFile>((dir / "support").string()), &supportLog);
        ASSERT_EQ(join(supportLog.lines), "");
        proj->classPath->push_back(make<PlainFile>((dir / "support").string()));
        src = make<PlainFile>((kData / "Target.java").string());
        MessageLog targetLog;
        jc->compile(src, make<PlainFile>((dir / "target").string()), &targetLog);
        ASSERT_EQ(join(targetLog.lines), "");
        Report::init(&log);
    }
    void TearDown() override {
        AttrFixture::TearDown();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // Compiles the expression at the line into a class of its own (written
    // below eval/); answers its name, or the compiler's message.
    std::pair<std::string, std::optional<std::string>> compile(const std::string& expr, int32_t line) {
        std::string cls = "E" + std::to_string(++classes);
        auto* out = make<ByteArrayStore>(nullptr, "<output>");
        std::optional<std::string> err = jc->compileExpression(kSupport, cls, expr, src, line, out);
        if (!err) {
            fs::path p = dir / "eval" / "com/corvane/compiler/loader" / (cls + ".class");
            fs::create_directories(p.parent_path());
            ByteArray bytes = out->read();
            std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        return {std::string(kSupport) + "." + cls, err};
    }
    // Runs the classes on the JVM, each against the frame Runner names before
    // it ("m:...E3"); one output line each.
    std::vector<std::string> run(const std::vector<std::string>& names) {
        std::string out;
        std::string cp = (dir / "support").string() + ":" + (dir / "target").string();
        EXPECT_EQ(runCommand(javaTool("javac") + " -nowarn -cp " + cp + " -d " + (dir / "runner").string() + " " +
                                 (kData / "Runner.java").string(),
                             out),
                  0)
            << out;
        std::string command = javaTool("java") + " -Xverify:all -cp " + cp + ":" + (dir / "eval").string() + ":" +
                              (dir / "runner").string() + " Runner";
        for (const std::string& n : names) command += " " + n;
        EXPECT_EQ(runCommand(command, out), 0) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

// Each expression at the return statement of Target.m (x = 7, d = 2.5,
// a = {10, 20, 30}, y = 14; this.count = 5) and what the run prints: the
// value, then x, d and count afterwards. Rows of other frames name them:
// inner and local classes, whose code reaches enclosing instances through
// their outer-instance fields and the enclosing method's locals through the
// class's copies: Target.In.Deeper.probe ("deeper": p = 3; z = 9, own = 4)
// and get of the local class of Target.withLocal ("local": a = 1, cap = 20,
// lf = 2); they print the value and count.
TEST_F(ExprEvalTest, ValuesOnTheJvm) {
    struct Case {
        const char* expr;
        const char* printed;
        const char* frame = "m";
        int32_t line = 15;
    } cases[] = {
        {"42", "42 | x=7 d=2.5 count=5"},
        {"'c'", "c | x=7 d=2.5 count=5"},
        {"\"lit\"", "lit | x=7 d=2.5 count=5"},
        {"1.5f", "1.5 | x=7 d=2.5 count=5"},
        {"true", "true | x=7 d=2.5 count=5"},
        {"null", "null | x=7 d=2.5 count=5"},
        {"2L << 40", "2199023255552 | x=7 d=2.5 count=5"},
        {"x + 1", "8 | x=7 d=2.5 count=5"},
        {"y > x ? y : x", "14 | x=7 d=2.5 count=5"},
        {"count", "5 | x=7 d=2.5 count=5"},
        {"this.big", "1099511627776 | x=7 d=2.5 count=5"},
        {"name", "tw | x=7 d=2.5 count=5"},
        {"Target.ratio * 2", "1.0 | x=7 d=2.5 count=5"},
        {"LIMIT", "100 | x=7 d=2.5 count=5"},
        {"a[1]", "20 | x=7 d=2.5 count=5"},
        {"arr[x - 5]", "30 | x=7 d=2.5 count=5"},
        {"(byte) 300", "44 | x=7 d=2.5 count=5"},
        {"(int) d", "2 | x=7 d=2.5 count=5"},
        {"(long) x * 3", "21 | x=7 d=2.5 count=5"},
        {"\"v=\" + y", "v=14 | x=7 d=2.5 count=5"},
        {"x--", "7 | x=6 d=2.5 count=5"},
        {"--x", "6 | x=6 d=2.5 count=5"},
        {"d = 1.5", "1.5 | x=7 d=1.5 count=5"},
        {"count = x", "7 | x=7 d=2.5 count=7"},
        {"count++", "5 | x=7 d=2.5 count=6"},
        {"count += x", "12 | x=7 d=2.5 count=12"},
        {"a[0] = y", "14 | x=7 d=2.5 count=5"},
        {"super.baseField", "3 | x=7 d=2.5 count=5"},
        {"\"s=\" + name + x", "s=tw7 | x=7 d=2.5 count=5"},
        // Class literals of classes not public outside their package, whose
        // initialisers do not run.
        {"Base.class", "class t.Base | x=7 d=2.5 count=5"},
        {"Base[].class", "class [Lt.Base; | x=7 d=2.5 count=5"},
        {"Target[][].class", "class [[Lt.Target; | x=7 d=2.5 count=5"},
        {"int.class", "int | x=7 d=2.5 count=5"},
        {"Lazy.class + \" \" + name", "class t.Lazy tw | x=7 d=2.5 count=5"},
        // An array's length is its handle's field "length".
        {"a.length", "3 | x=7 d=2.5 count=5"},
        {"arr.length + a.length", "6 | x=7 d=2.5 count=5"},
        {"grid[1].length", "1 | x=7 d=2.5 count=5"},
        // The frame's own class named: its this.
        {"Target.this.count = 8", "8 | x=7 d=2.5 count=8"},
        {"Target.this", "target | x=7 d=2.5 count=5"},
        {"p + z", "12 | count=5", "deeper", 51},
        {"own", "4 | count=5", "deeper", 51},
        {"In.this.own++ + own", "9 | count=5", "deeper", 51},
        {"count + grid.length", "7 | count=5", "deeper", 51},
        {"Target.this.count = z", "9 | count=9", "deeper", 51},
        {"arr[2] + In.this.own", "34 | count=5", "deeper", 51},
        {"Target.this", "target | count=5", "deeper", 51},
        {"a + cap + lf", "23 | count=5", "local", 61},
        {"this.lf * cap", "40 | count=5", "local", 61},
    };
    std::vector<std::string> names;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        auto [name, err] = compile(c.expr, c.line);
        ASSERT_FALSE(err) << c.expr << ": " << *err;
        names.push_back(std::string(c.frame) + ":" + name);
        expected.push_back(c.printed);
    }
    std::vector<std::string> got = run(names);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], expected[i]) << cases[i].expr;
}

TEST_F(ExprEvalTest, Errors) {
    struct Case {
        const char* expr;
        int32_t line;
        std::string message;
    } cases[] = {
        // Calls on the debuggee, also static ones, at the name called.
        {"toString()", 15, "error in expression (column = 1): not supported: remote method calls"},
        {"x + this.toString().length()", 15, "error in expression (column = 10): not supported: remote method calls"},
        {"Math.max(x, 1)", 15, "error in expression (column = 6): not supported: remote method calls"},
        {"nosuch + 1", 15, "error in expression (column = 1): variable nosuch not found in class t.Target"},
        {"x +", 15, "error in expression (column = 4): illegal start of expression"},
        // Inner and anonymous classes are not lowered in an expression.
        {"new In()", 15, "error in expression (column = 7): expression cannot be evaluated"},
        {"new Object() { }", 15, "error in expression (column = 11): expression cannot be evaluated"},
        // A handle that ?: or an assignment leaves is no array or object here.
        {"(y > x ? a : arr)[0]", 15, "error in expression (column = 8): expression cannot be evaluated"},
        {"(a = arr).length", 15, "error in expression (column = 4): expression cannot be evaluated"},
        {"(x > 0 ? name : name).length()", 15, "error in expression (column = 23): not supported: remote method calls"},
        {"x", 3,
         "cannot evaluate expression: error in source " + (kData / "Target.java").string() +
             ":3: error #800: not a valid line for an expression"},
    };
    for (const Case& c : cases) {
        auto [name, err] = compile(c.expr, c.line);
        ASSERT_TRUE(err) << c.expr;
        EXPECT_EQ(*err, c.message) << c.expr;
    }
}

// The environment at a line: a catch clause's, a finally block's, a nested
// block's (also on the blank line after it), and locals declared further
// down the block are in view.
TEST_F(ExprEvalTest, EnvironmentAtLines) {
    struct Case {
        const char* expr;
        int32_t line;
        bool ok;
    } cases[] = {
        {"first", 22, true},  {"second", 22, false}, {"second", 24, true}, {"first", 24, false},
        {"done", 26, true},   {"inner", 29, true},   {"inner", 31, true},  {"later", 20, true},
        {"y", 14, true},      {"k", 26, true},
    };
    for (const Case& c : cases) {
        auto [name, err] = compile(c.expr, c.line);
        EXPECT_EQ(!err.has_value(), c.ok) << c.expr << " at " << c.line << ": " << err.value_or("");
    }
}

// The evaluation class is the one named, not another class the expression
// made (an anonymous class's file may come first); one name serves again.
TEST_F(ExprEvalTest, TheNamedClassIsAnswered) {
    auto* out = make<ByteArrayStore>(nullptr, "<output>");
    out->mkdir();
    Storage* d = out->createDir("com")->createDir("x");
    d->create("E$1.class")->write(ByteArray{1});
    d->create("E.class")->write(ByteArray{2});
    EXPECT_EQ(ExprEval::retrieveClassFile(out, "com.x", "E"), ByteArray{2});
    EXPECT_FALSE(ExprEval::retrieveClassFile(out, "com.x", "F"));

    for (int i = 0; i < 2; i++) {
        auto* store = make<ByteArrayStore>(nullptr, "<output>");
        std::optional<std::string> err = jc->compileExpression(kSupport, "Again", "x * 2", src, 15, store);
        ASSERT_EQ(err, std::nullopt) << i << ": " << *err;
        EXPECT_FALSE(store->read().empty());
    }
}

}  // namespace compiler::test
