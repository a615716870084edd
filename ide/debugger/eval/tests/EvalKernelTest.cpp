// The expression evaluator on the real kernel and agent with the sample
// (built by twcomp, run by JDK 17): expressions are compiled by the real
// build service (libjnitwmake.so) at the stop's line of the sample's source
// and run by the Java evaluator in this process's own JDK 17 VM, which
// fetches the locals back through the kernel.
#include <algorithm>
#include <filesystem>

#include "ide/app/MakeDriver.h"
#include "ide/app/build/CompilerVmService.h"
#include "ide/bridge/JniVM.h"
#include "ide/debugger/eval/ExprEvaluator.h"
#include "ide/debugger/windows/ContextManager.h"
#include "ide/debugger/windows/EvalMod.h"
#include "ide/debugger/windows/tests/KernelRun.h"
#include "ui/Application.h"
#include "ui/Canvas.h"

using namespace wintest;

namespace {

// The debug process as the evaluator sees it: the back end names the source.
class View : public IEvalProcess {
public:
    ITDebugProcApi* api = nullptr;
    bool stubbed = false;
    int stops = 0;
    TProcessExprCaches caches;
    // The recording process names a source "/src/<class>/<package path>": the file below the sample's sources.
    std::string GetSourceName(const TDebugCodePos& pos) override {
        std::string name = api ? api->getSourceName(pos) : "";
        if (name.empty()) return name;
        name = name.substr(name.rfind('/') + 1);
        std::replace(name.begin(), name.end(), '\\', '/');
        return std::string(TW_SAMPLES_DIR) + "/src/" + name;
    }
    bool IsStubbedSource(const std::string&, std::string&) override { return stubbed; }
    TExprCache& ExpressionCache() override { return caches.Of(this, stops); }
};

class Host : public IEvalModHost {
public:
    ITDebugThread* thread = nullptr;
    ITDebugThread* FrontThread() override { return thread; }
    void WriteLog(const std::string&) override {}
    void AddWatch(const std::string&) override {}
    void Inspect(const std::string&) override {}
};

void Type(ui::ComboBox& box, const std::string& text) {
    box.SetFocus();
    box.SelectAll();
    for (char c : text) ui::input::TypeChar(box, c);
    ui::ProcessEvents();
}

class EvalOnKernel : public KernelRun {
protected:
    void SetUp() override {
        KernelRun::SetUp();
        ui::InitApplication();
        // The IDE's VM: the bridge's jar and the evaluator's beside it.
        bridge::StartMainVM({});
        service_ = std::make_unique<ide::app::CompilerVmService>(TW_JNITWMAKE);
        paths_.sourcePath = {std::string(TW_SAMPLES_DIR) + "/src"};
        // The project's classes (the debuggee as built) after the class library.
        paths_.classPath = {TW_JDK_STUBS, kClasses};
        evaluator_ = std::make_unique<TExpressionEvaluator>(
            [this](const std::string& package, const std::string& cls, bridge::ComStorage* storage, int32_t line,
                   const std::string& source, const std::string& expr) {
                return ide::app::CompileDebuggerExpression(*service_, paths_, {TW_EVALUATOR_JAR}, "", "", "", package,
                                                           cls, storage, line, source, expr);
            });
        ide_.onEvaluate = [this](const char* expr, ITDebugThread* t, const TDebugCodePos& pos, char* buf,
                                 int32_t size) -> int32_t {
            return evaluator_->EvaluateExpr(view_, expr, t, pos, buf, size) ? 1 : 0;
        };
        ide_.onStop = [this](ITDebugThread*) { ++view_.stops; };
    }
    void TearDown() override {
        ide_.onEvaluate = nullptr;
        KernelRun::TearDown();
    }
    bool start(const char* args) {
        if (!startAt(args)) return false;
        view_.api = process_.get();
        return true;
    }
    // The thread's evaluate, as the windows call it: ok, and the text.
    std::pair<bool, std::string> eval(const std::string& expr) {
        std::vector<char> buffer(1024, 0);
        uint8_t modifiable = 0;
        int32_t errorPos = 0;
        bool ok = owner_.current->evaluate(owner_.current->getCodePos(), expr.c_str(), modifiable, buffer.data(),
                                           int32_t(buffer.size()), errorPos);
        buffer.back() = 0;
        return {ok, buffer.data()};
    }
    // The loop's index as the kernel reads it.
    int index() { return std::stoi(eval("i").second); }

    std::unique_ptr<ide::app::CompilerVmService> service_;
    ide::app::TBuildPaths paths_;
    std::unique_ptr<TExpressionEvaluator> evaluator_;
    View view_;
};

TEST_F(EvalOnKernel, ExpressionsOverLocalsAndFieldsEvaluateToWhatTheProgramHolds) {
    ASSERT_TRUE(start("\"1 $ 2\" 3 4"));
    EXPECT_EQ(eval("i * 2 + 1"), std::make_pair(true, std::string("1")));
    EXPECT_EQ(eval("i * 2 + 1 == 1"), std::make_pair(true, std::string("true")));
    // The expression is checked as code at that line: a private field of another class is refused.
    EXPECT_EQ(eval("calc.errors + 10"),
              std::make_pair(false, std::string("variable errors has private access in class sample.calc.Interpreter")));
    // An element's text in a concatenation, a long, a static of the class.
    EXPECT_EQ(eval("\"at \" + lines[1] + \"!\""), std::make_pair(true, std::string("\"at 3!\"")));
    EXPECT_EQ(eval("(long) i - 5"), std::make_pair(true, std::string("-5")));
    EXPECT_EQ(eval("SESSION[0] + \"|\" + (i + 1)"), std::make_pair(true, std::string("\"1 + 2 * 3|1\"")));
    // The compiler's own errors come back as the kernel's error, column and all.
    auto bad = eval("i * * 2");
    EXPECT_FALSE(bad.first);
    EXPECT_FALSE(bad.second.empty());
    auto undefined = eval("nosuch + 1");
    EXPECT_FALSE(undefined.first);
    EXPECT_NE(undefined.second.find("nosuch"), std::string::npos) << undefined.second;
    auto call = eval("calc.errors() + 1");
    EXPECT_FALSE(call.first);
    EXPECT_EQ(call.second, "not supported: remote method calls");
    // A run-time failure is a failure too.
    auto zero = eval("1 / i");
    EXPECT_FALSE(zero.first);
    EXPECT_NE(zero.second.find("by zero"), std::string::npos) << zero.second;
    // An assignment is refused: Modify changes values.
    EXPECT_FALSE(eval("i = 3").first);
    EXPECT_EQ(index(), 0);
    ASSERT_TRUE(runToEnd());
}

TEST_F(EvalOnKernel, AnExpressionCompilesOncePerStopAndAfreshAfterAStep) {
    ASSERT_TRUE(start("a b"));
    const int before = evaluator_->Compiles();
    EXPECT_EQ(eval("i + 100").second, "100");
    EXPECT_EQ(eval("i + 100").second, "100");
    EXPECT_EQ(evaluator_->Compiles(), before + 1);
    EXPECT_EQ(eval("i + 101").second, "101");
    EXPECT_EQ(evaluator_->Compiles(), before + 2);
    // A failed compile is not kept.
    eval("i +");
    eval("i +");
    EXPECT_EQ(evaluator_->Compiles(), before + 4);
    ASSERT_TRUE(stepOver());
    EXPECT_EQ(eval("i + 100").second, "100");
    EXPECT_EQ(evaluator_->Compiles(), before + 5);
    // A stub source is refused before anything is compiled.
    view_.stubbed = true;
    auto stub = eval("i + 100");
    EXPECT_FALSE(stub.first);
    EXPECT_EQ(stub.second, kStubbedSourceError);
    EXPECT_EQ(evaluator_->Compiles(), before + 5);
    view_.stubbed = false;
    ASSERT_TRUE(runToEnd());
}

TEST_F(EvalOnKernel, AWatchOnAnExpressionFollowsEveryStep) {
    ASSERT_TRUE(start("\"1 $ 2\" 3 4"));
    TContextManager cm(&owner_);
    cm.Refresh();
    ASSERT_EQ(cm.Threads().size(), 1u);
    TcmgrWatch watch(nullptr, cm.Threads()[0]->Thread(), "i * 2 + 1", &owner_);
    EXPECT_EQ(watch.GetValue(), "1");
    int seen = 0;
    for (int step = 0; step < 8 && index() < 2; ++step) {
        ASSERT_TRUE(stepOver());
        cm.Refresh();
        watch.MarkDirty();
        const int i = index();
        EXPECT_EQ(watch.GetValue(), std::to_string(i * 2 + 1)) << "step " << step;
        seen = std::max(seen, i);
    }
    EXPECT_EQ(seen, 2);
    ASSERT_TRUE(runToEnd());
}

TEST_F(EvalOnKernel, ABreakpointConditionIsEvaluatedAtEachHit) {
    // The first hit stops (the debuggee's first stop); from then on the
    // condition decides each pass at the loop's print.
    ASSERT_TRUE(start("a b c d e"));
    ASSERT_EQ(index(), 0);
    EXPECT_TRUE(owner_.current->evalCondition("i == 0"));
    EXPECT_FALSE(owner_.current->evalCondition("i * 2 + 1 == 7"));
    // A condition that cannot be evaluated (here at run time) does not hold.
    EXPECT_FALSE(owner_.current->evalCondition("1 / (i - i) == 0"));
    std::vector<bool> verdicts;
    ide_.onHit = [&](ITDebugThread* t) {
        const bool holds = t && t->evalCondition("i * 2 + 1 == 7");
        verdicts.push_back(holds);
        return holds;
    };
    const int stops = ide_.stops;
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.stops > stops || ide_.gone; }) && !ide_.gone);
    owner_.current = ide_.lastStopped;
    EXPECT_EQ(verdicts, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(eval("i"), std::make_pair(true, std::string("3")));
    ide_.onHit = nullptr;
    ASSERT_TRUE(runToEnd());
}

TEST_F(EvalOnKernel, TheDialogShowsTheValueAndTheCompilersError) {
    ASSERT_TRUE(start("a b c"));
    Host host;
    host.thread = owner_.current;
    TFormEvalMod dialog(&host);
    dialog.Show();
    Type(dialog.Expression(), "nosuch * 2");
    dialog.EvaluateButton().Click();
    const std::string error = dialog.Result().Text();
    EXPECT_EQ(error.rfind("Unable to evaluate\n", 0), 0u) << error;
    EXPECT_NE(error.find("nosuch"), std::string::npos) << error;
    ui::ProcessEvents();
    std::filesystem::create_directories(TW_SHOTS_DIR);
    dialog.Grab().SavePng(std::string(TW_SHOTS_DIR) + "/evaluate-expression-error.png");
    Type(dialog.Expression(), "i * 2 + 1");
    dialog.EvaluateButton().Click();
    EXPECT_EQ(dialog.Result().Text(), "1");
    // An expression's value cannot be modified.
    EXPECT_FALSE(dialog.NewValue().Enabled());
    ui::ProcessEvents();
    dialog.Grab().SavePng(std::string(TW_SHOTS_DIR) + "/evaluate-expression.png");
    dialog.Close();
    ASSERT_TRUE(runToEnd());
}

TEST(EvalCaches, ProcessCachesLastOneStopAndGoWithTheirProcess) {
    TProcessExprCaches caches;
    int a = 0, b = 0;
    auto s = std::make_shared<TMemStorage>();
    caches.Of(&a, 1).Add("x + 1", 7, {1, 10, 0}, s);
    EXPECT_NE(caches.Of(&a, 1).Find("x + 1", 7, {1, 10, 0}), nullptr);
    EXPECT_EQ(caches.Of(&a, 1).Find("x + 1", 8, {1, 10, 0}), nullptr);  // another thread
    EXPECT_EQ(caches.Of(&a, 1).Find("x + 1", 7, {1, 11, 0}), nullptr);  // another line
    EXPECT_EQ(caches.Of(&b, 1).Count(), 0u);
    EXPECT_EQ(caches.Of(&a, 2).Count(), 0u);  // the next stop
    caches.Drop(&a);
    EXPECT_EQ(caches.Count(), 1u);
    EXPECT_EQ(StripOneQuotePair("\"abc\""), "abc");
    EXPECT_EQ(StripOneQuotePair("'c'"), "c");
    EXPECT_EQ(StripOneQuotePair("\"abc'"), "\"abc'");
    EXPECT_EQ(StripOneQuotePair("\""), "\"");
    EXPECT_EQ(StripOneQuotePair("12"), "12");
}

TEST(EvalTable, OnlyALiveEvaluationAnswersItsWords) {
    TEvaluationTable table;
    const auto e = table.Open(nullptr, {1, 2, 3});
    EXPECT_NE(table.Find(e.key, e.location), nullptr);
    EXPECT_EQ(table.Find(e.key, e.key), nullptr);
    EXPECT_EQ(table.Find(e.location, e.location), nullptr);
    table.Close(e.key);
    EXPECT_EQ(table.Find(e.key, e.location), nullptr);
    TVariableFetcher fetcher(table);
    // A stale word fetches nothing and reaches no thread.
    EXPECT_EQ(fetcher.getVariableValue(e.key, e.location, "i"), "");
    EXPECT_EQ(fetcher.Fetches(), 0);
}

}  // namespace
