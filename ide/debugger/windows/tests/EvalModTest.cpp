// The "Evaluate/Modify" dialog offscreen on the real kernel with the sample:
// a local's value, an array element, the log line, a refused name, and a
// local changed through "&Modify" that the program then prints.
#include <filesystem>

#include "ide/debugger/windows/EvalMod.h"
#include "ide/debugger/windows/tests/KernelRun.h"
#include "ui/Application.h"
#include "ui/Canvas.h"

using namespace wintest;

namespace {

class Host : public IEvalModHost {
public:
    ITDebugThread* thread = nullptr;
    std::vector<std::string> log, watches, inspected;
    ITDebugThread* FrontThread() override { return thread; }
    void WriteLog(const std::string& line) override { log.push_back(line); }
    void AddWatch(const std::string& e) override { watches.push_back(e); }
    void Inspect(const std::string& e) override { inspected.push_back(e); }
};

void Type(ui::ComboBox& box, const std::string& text) {
    box.SetFocus();
    box.SelectAll();
    for (char c : text) ui::input::TypeChar(box, c);
    ui::ProcessEvents();
}

TEST(EvalModRules, TokenAtAnErrorPosition) {
    struct Case {
        const char* text;
        int pos, length;
    } cases[] = {{"a + bcd1 * 2", 5, 4}, {"a + bcd1 * 2", 3, 1}, {"x\\u0041y", 2, 7}, {"abc", 9, 1}};
    for (const auto& c : cases) EXPECT_EQ(TokenLengthAt(c.text, c.pos), c.length) << c.text << " at " << c.pos;
    EXPECT_EQ(EvaluationLogLine("n", "3"), "Evaluation of n: 3");
    EXPECT_EQ(EvaluationLogLine("n", ""), "Evaluation of n is not available");
}

class EvalModOnKernel : public KernelRun {
protected:
    void SetUp() override {
        KernelRun::SetUp();
        ui::InitApplication();
    }
};

TEST_F(EvalModOnKernel, EvaluatesLogsAndModifiesALocalThatTheProgramThenPrints) {
    ASSERT_TRUE(startAt("a b c"));
    Host host;
    TFormEvalMod dialog(&host);
    dialog.Show();
    // Nothing typed: only Close.
    EXPECT_FALSE(dialog.EvaluateButton().Enabled());
    EXPECT_FALSE(dialog.ModifyButton().Enabled());
    // No thread: nothing happens.
    Type(dialog.Expression(), "i");
    EXPECT_TRUE(dialog.EvaluateButton().Enabled());
    dialog.EvaluateButton().Click();
    EXPECT_EQ(dialog.Result().Text(), "");
    host.thread = owner_.current;
    dialog.EvaluateButton().Click();
    EXPECT_EQ(dialog.Result().Text(), "0");
    EXPECT_TRUE(dialog.NewValue().Enabled());
    EXPECT_FALSE(dialog.ModifyButton().Enabled());
    dialog.LogButton().Click();
    EXPECT_EQ(host.log, std::vector<std::string>{"Evaluation of i: 0"});
    // An element of an array; evaluating twice keeps one history entry.
    Type(dialog.Expression(), "lines[2]");
    EXPECT_FALSE(dialog.NewValue().Enabled());
    dialog.EvaluateButton().Click();
    dialog.EvaluateButton().Click();
    EXPECT_EQ(dialog.Result().Text(), "\"c\"");
    EXPECT_EQ(dialog.Expression().Items(), (std::vector<std::string>{"i", "lines[2]"}));
    // A name the frame does not have.
    Type(dialog.Expression(), "noSuchName");
    dialog.EvaluateButton().Click();
    EXPECT_EQ(dialog.Result().Text().rfind("Unable to evaluate", 0), 0u) << dialog.Result().Text();
    // Modify the loop's index: the program goes on with the last line.
    Type(dialog.Expression(), "i");
    dialog.EvaluateButton().Click();
    Type(dialog.NewValue(), "2");
    ASSERT_TRUE(dialog.ModifyButton().Enabled());
    dialog.ModifyButton().Click();
    EXPECT_EQ(dialog.Result().Text(), "2");
    dialog.EvaluateButton().Click();
    EXPECT_EQ(dialog.Result().Text(), "2");
    std::filesystem::create_directories(TW_SHOTS_DIR);
    ui::ProcessEvents();
    dialog.Grab().SavePng(std::string(TW_SHOTS_DIR) + "/evaluate-modify.png");
    dialog.WatchButton().Click();
    dialog.InspectButton().Click();
    EXPECT_EQ(host.watches, std::vector<std::string>{"i"});
    EXPECT_EQ(host.inspected, std::vector<std::string>{"i"});
    ASSERT_TRUE(runToEnd());
    std::string out;
    TDebugEvent e;
    while (process_->getNextEvent(e))
        if (e.kind == kEventOutput) out += e.text;
    EXPECT_NE(out.find("[ 3] c"), std::string::npos) << out;
    EXPECT_EQ(out.find("[ 1] a"), std::string::npos) << out;
}

// The value tip's words: a name, the part before "." when the whole has no
// value, a field of the current object; nothing for a name nobody knows.
TEST_F(EvalModOnKernel, HoverTextTriesThePartBeforeTheDotAndTheCurrentObject) {
    ASSERT_TRUE(startAt("a b c"));
    EXPECT_EQ(HoverText(owner_.current, "i"), "i = 0");
    const std::string calc = HoverText(owner_.current, "calc.nosuch");
    EXPECT_EQ(calc.rfind("calc = ", 0), 0u) << calc;
    EXPECT_EQ(HoverText(owner_.current, "nosuch"), "");
    EXPECT_EQ(HoverText(nullptr, "i"), "");
    ASSERT_TRUE(runToEnd());
}

TEST_F(EvalModOnKernel, HoverTextInAnInstanceMethodFindsTheObjectsField) {
    ASSERT_TRUE(startAt("a b c", 24, "Interpreter.java"));  // Object parsed = new Parser(line).parseLine();
    EXPECT_EQ(HoverText(owner_.current, "errors"), "errors = 0");
    EXPECT_EQ(HoverText(owner_.current, "line"), "line = \"a\"");
    ASSERT_TRUE(runToEnd());
}

}  // namespace
