// The facade's lighter roads: the environment at a line of a source (cached
// while the source is unchanged), debugger-expression compiles and their
// answers, and the silent compile behind cross-reference queries. The passes
// that find the environment, build the evaluation class and find a symbol
// are stood in for by small functions; what is checked is the facade's part.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AttrTestSupport.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/util/SilentLog.h"

namespace compiler::test {

namespace fs = std::filesystem;

namespace {

// What the stand-ins saw and answer.
struct Seen {
    int envCalls = 0;
    TopLevel* unit = nullptr;
    AST* expression = nullptr;
    Env* env = nullptr;
    bool evalExpr = false;
    std::string exprSource;
    std::optional<ByteArray> bytes;
    int32_t pos = 0;
};
Seen seen;

// Lines from 2 on lie in the unit; line 1 holds only its package.
Env* envAtLine(TopLevel* unit, int32_t line) {
    seen.envCalls++;
    seen.unit = unit;
    return line >= 2 ? unit->env : nullptr;
}

std::optional<ByteArray> classBytes(const std::string&, const std::string&, AST* expression, Env* env) {
    seen.expression = expression;
    seen.env = env;
    seen.evalExpr = Proj::cur->switches->evalExpr;
    seen.exprSource = Report::source ? Report::source->getName() : "";
    return seen.bytes;
}

Obj* firstClass(TopLevel* unit, int32_t pos) {
    seen.unit = unit;
    seen.pos = pos;
    for (AST* d : unit->defs)
        if (d->tag == ASTTags::CLASSDEF) return static_cast<ClassDef*>(d)->obj;
    return nullptr;
}

}  // namespace

class FacadeExpressionTest : public AttrFixture {
protected:
    fs::path dir;
    JavaCompiler* jc = nullptr;

    void SetUp() override {
        AttrFixture::SetUp();
        if (proj == nullptr) return;
        proj->switches->quiet = true;
        seen = Seen();
        FrontEndServices::envat = envAtLine;
        FrontEndServices::genCode = classBytes;
        FrontEndServices::idat = firstClass;
        jc = make<JavaCompiler>();
        dir = fs::temp_directory_path() /
              ("tw_facade_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "support");
        // Expression compiles need the evaluator's context interface on the
        // class path; it is compiled here by the facade itself.
        Storage* support = file("IEvaluatorContext.java",
                                "package com.corvane.compiler.loader;\npublic interface IEvaluatorContext {}\n");
        MessageLog supportLog;
        jc->compile(support, make<PlainFile>((dir / "support").string()), &supportLog);
        ASSERT_EQ(join(supportLog.lines), "");
        proj->classPath->push_back(make<PlainFile>((dir / "support").string()));
        Report::init(&log);
    }
    void TearDown() override {
        FrontEndServices::envat = nullptr;
        FrontEndServices::genCode = nullptr;
        FrontEndServices::idat = nullptr;
        AttrFixture::TearDown();
        if (!dir.empty()) fs::remove_all(dir);
    }
    // A disk file: equal storages for every version of its content.
    Storage* file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::trunc) << text;
        return make<PlainFile>((dir / name).string());
    }
    std::optional<std::string> compileExpr(const std::string& expr, Storage* source, int32_t line, Storage* out) {
        return jc->compileExpression("com.corvane.compiler.loader", "Eval", expr, source, line, out);
    }
};

TEST_F(FacadeExpressionTest, EnvironmentIsAttributedOncePerVersionOfTheSource) {
    Storage* src = file("A.java", "package p;\nclass A {\n  int x;\n}\n");
    Env* env = jc->environment(src, 3);
    ASSERT_NE(env, nullptr);
    TopLevel* first = jc->lastTree;
    EXPECT_EQ(env, first->env);
    EXPECT_EQ(jc->environment(make<PlainFile>((dir / "A.java").string()), 2), env);  // an equal storage
    EXPECT_EQ(jc->lastTree, first);

    // The file is edited: the same storage now yields the new unit, entered
    // again without meeting its old classes as duplicates.
    Storage* edited = file("A.java", "package p;\nclass A {\n  int x, y;\n}\n");
    Env* env2 = jc->environment(edited, 3);
    ASSERT_NE(env2, nullptr);
    EXPECT_NE(jc->lastTree, first);
    EXPECT_EQ(join(log.lines), "");
    ClassObj* a = cls("p.A");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a->locals->lookup(n("y"))->obj, nullptr);

    // A line outside every class: message 800 at its first column.
    EXPECT_EQ(jc->environment(edited, 1), nullptr);
    EXPECT_EQ(join(log.lines), "800 not a valid line for an expression @1:1\n");
    EXPECT_EQ(seen.envCalls, 4);
}

TEST_F(FacadeExpressionTest, CompiledExpressionIsWrittenToTheOutput) {
    Storage* src = file("A.java", "package p;\nclass A {\n  int x;\n}\n");
    auto* out = make<ByteArrayStore>(nullptr, "<output>");
    seen.bytes = ByteArray{1, 2, 3};
    EXPECT_EQ(compileExpr("x + 1", src, 3, out), std::nullopt);
    EXPECT_EQ(out->read(), (ByteArray{1, 2, 3}));
    ASSERT_NE(seen.expression, nullptr);
    EXPECT_EQ(seen.expression->tag, ASTTags::PLUS);
    EXPECT_EQ(seen.env, jc->lastTree->env);
    EXPECT_TRUE(seen.evalExpr);
    EXPECT_EQ(seen.exprSource, "<expr>");
    // The switch and the current source are reset afterwards.
    EXPECT_FALSE(proj->switches->evalExpr);
    EXPECT_EQ(Report::source, nullptr);
}

TEST_F(FacadeExpressionTest, FailedExpressionCompilesAnswerTheReason) {
    Storage* src = file("A.java", "package p;\nclass A {\n  int x;\n}\n");
    struct Case {
        const char* expr;
        int32_t line;
        std::optional<ByteArray> bytes;
        std::string answer;
    };
    const Case cases[] = {
        // No class resulted: a failure, not a success with nothing written.
        {"x", 3, std::nullopt, "expression cannot be evaluated"},
        {"x", 3, ByteArray{}, "expression cannot be evaluated"},
        {"x +", 3, ByteArray{1}, "error in expression (column = 4): illegal start of expression"},
        // Text after the expression is not dropped silently.
        {"x y", 3, ByteArray{1}, "error in expression (column = 3): ';' expected"},
        {"x", 1, ByteArray{1}, "cannot evaluate expression: error in source "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        seen.bytes = c.bytes;
        auto* out = make<ByteArrayStore>(nullptr, "<output>");
        std::optional<std::string> answer = compileExpr(c.expr, src, c.line, out);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->substr(0, c.answer.size()), c.answer);
        EXPECT_FALSE(out->exists());  // nothing written
        EXPECT_FALSE(proj->switches->evalExpr);
    }

    // A write failure of the output.
    auto* notWritable = make<ByteArrayStore>(nullptr, "<output>");
    notWritable->mkdir();
    seen.bytes = ByteArray{1};
    EXPECT_EQ(compileExpr("x", src, 3, notWritable),
              std::optional<std::string>("error writing to outStream: not writable: <output>"));

    // Without an expression compiler in the build the answer says so.
    FrontEndServices::genCode = nullptr;
    EXPECT_EQ(compileExpr("x", src, 3, make<ByteArrayStore>(nullptr, "<output>")),
              std::optional<std::string>("expression evaluation is not available"));
}

TEST_F(FacadeExpressionTest, SymbolQueriesCompileSilently) {
    Storage* src = file("Q.java", "class Q { int f() { return missing; } }");
    Obj* found = jc->symbol(src, Position::pos(1, 7));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, cls("Q"));
    EXPECT_EQ(seen.pos, Position::pos(1, 7));
    // The error went to a log that only counts; the test's log saw nothing.
    EXPECT_EQ(join(log.lines), "");
    ASSERT_NE(dynamic_cast<SilentLog*>(Report::log), nullptr);
    EXPECT_EQ(Report::log->nerrors(), 1);
    EXPECT_EQ(jc->toBeEntered, nullptr);

    // An unreadable source answers nothing.
    EXPECT_EQ(jc->symbol(make<PlainFile>((dir / "None.java").string()), 1), nullptr);
}

}  // namespace compiler::test
