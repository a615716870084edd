// The breakpoint options dialog and the breakpoint list's menu and keys: the
// dialog filled from a breakpoint, its consistency rules and its checks on
// OK; the list's items for breakpoint rows, group rows and empty space; and
// options set through the list's "Options..." on the real kernel and agent
// with the sample: a pass count of 4, and a condition that holds only on the
// loop's fourth pass, stop the program only there.
#include <gtest/gtest.h>

#include <algorithm>

#include "ide/debugger/tests/ControllerRun.h"
#include "ide/debugger/windows/BreakpointList.h"
#include "ide/debugger/windows/BreakpointOptions.h"
#include "ide/debugger/windows/EvalMod.h"
#include "ui/Application.h"

using namespace ctlrun;

namespace {

std::vector<std::string> gMessages;

void Shot(ui::Control& c, const std::string& name) {
    std::filesystem::create_directories(TW_SHOTS_DIR);
    c.Grab().SavePng(std::string(TW_SHOTS_DIR) + "/" + name);
}

// What the windows of the program do on a breakpoint change and for the
// options dialog; a test fills the dialog as a user would.
class TestSink : public IDebugWindowsSink {
public:
    TFormBreakpoints* list = nullptr;
    std::function<void(TFormBPOptions&)> user;
    int dialogs = 0;
    void ProcessStopped(TDebugProcess*) override {}
    void ProcessEnding(TDebugProcess*) override {}
    void BreakpointsChanged() override {
        if (list) list->Refill();
    }
    bool EditBreakpointOptions(TDebugProcess* p, MyBreakpoint& bp) override {
        ++dialogs;
        TFormBPOptions d;
        d.Fill(bp, p);
        if (user) user(d);
        return d.accepted;
    }
};

// Replaces an edit's text with typed characters.
void TypeInto(ui::Edit& e, const std::string& text) {
    e.SetFocus();
    e.SelectAll();
    ui::input::PressKey(e, ui::keys::Delete);
    for (char c : text) ui::input::TypeChar(e, c);
}

std::vector<std::string> Captions(const TFormBreakpoints& list, bool enabledOnly = false) {
    std::vector<std::string> out;
    for (const auto& a : list.PopupItems())
        if (!enabledOnly || a->Enabled()) out.push_back(a->Caption());
    return out;
}

bool Click(TFormBreakpoints& list, const std::string& caption) {
    for (const auto& a : list.PopupItems())
        if (a->Caption() == caption) return a->Execute();
    return false;
}

ui::TreeView::Row RowOf(TFormBreakpoints& list, const MyBreakpoint* bp) {
    std::vector<ui::TreeView::Row> all = list.Tree().Children(nullptr);
    for (size_t i = 0; i < all.size(); ++i) {
        for (auto c : list.Tree().Children(all[i])) all.push_back(c);
        if (list.BreakpointOf(all[i]) == bp) return all[i];
    }
    return nullptr;
}

class BreakpointOptions : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        ui::SetMessageHandler([](const std::string& t) { gMessages.push_back(t); });
        gMessages.clear();
    }
    void TearDown() override { ui::SetMessageHandler(nullptr); }
};

TEST_F(BreakpointOptions, FilledFromASourceBreakpointAndWrittenBack) {
    TBreakpointLocation at;
    at.source = {"\\p\\A.java", 12};
    at.loadLine = 10;
    MyBreakpoint bp(at, nullptr, false, true);
    bp.name = "first";
    bp.group = "g";
    bp.condition = "n > 2";
    bp.threadId = 7;
    bp.passCount = 3;
    TFormBPOptions d;
    d.Fill(bp, nullptr);
    EXPECT_TRUE(d.TypeSource->Checked());
    EXPECT_TRUE(d.SourcePanel->Visible() || !d.ExceptionPanel->Visible());
    EXPECT_EQ(d.EditSourceFile->Text(), ide::ToNativePath("\\p\\A.java"));
    EXPECT_EQ(d.EditLineNumber->Text(), "12");
    EXPECT_EQ(d.EditCondition->Text(), "n > 2");
    EXPECT_EQ(d.EditName->Text(), "first");
    EXPECT_EQ(d.ComboBoxGroupName->Text(), "g");
    EXPECT_TRUE(d.ThreadOnly->Checked());
    EXPECT_TRUE(d.EditThreadId->Enabled());
    EXPECT_EQ(d.EditThreadId->Text(), "7");
    EXPECT_EQ(d.EditPassCount->Text(), "3");
    EXPECT_TRUE(d.CheckBoxActionHalt->Checked());
    EXPECT_TRUE(d.CheckBoxLog->Checked());
    EXPECT_FALSE(d.ComboBoxEnableBkPt->Enabled());
    EXPECT_TRUE(d.ButtonOk->Enabled());

    // "Break for all threads" takes the id field away; the rest is typed.
    d.ThreadAll->Click();
    EXPECT_FALSE(d.EditThreadId->Enabled());
    TypeInto(*d.EditCondition, "i == 3");
    TypeInto(*d.EditPassCount, "1");
    d.CheckBoxDialog->Click();
    d.CheckBoxEnableBkPt->Click();
    EXPECT_TRUE(d.ComboBoxEnableBkPt->Enabled());
    // The list of names holds the one being edited.
    EXPECT_EQ(d.ComboBoxEnableBkPt->Items(), std::vector<std::string>{"first"});
    d.ComboBoxEnableBkPt->SetText("other");
    d.Show();
    d.Pages->SetPageIndex(1);
    Shot(d, "breakpoint-options-action.png");
    d.Pages->SetPageIndex(0);
    Shot(d, "breakpoint-options-definition.png");
    d.ButtonOk->Click();
    EXPECT_TRUE(d.accepted);
    EXPECT_EQ(bp.condition, "i == 3");
    EXPECT_EQ(bp.passCount, 1);
    EXPECT_EQ(bp.threadId, 0);
    EXPECT_TRUE(bp.dialog);
    EXPECT_EQ(bp.actions, kActHalt | kActEnableBp);
    EXPECT_EQ(bp.enableName, "other");
    EXPECT_EQ(bp.location.source.line, 12);
    EXPECT_EQ(bp.location.loadLine, 10);  // the place did not change
    EXPECT_TRUE(gMessages.empty());
}

// The up-downs beside the thread id and the pass count step from what is
// typed, stay within 1 to 32767 and 1 to 10000, and the thread's only
// while "Break only for thread id:" is chosen.
TEST_F(BreakpointOptions, TheUpDownsStepTheThreadIdAndPassCount) {
    TBreakpointLocation at;
    at.source = {"\\p\\A.java", 12};
    MyBreakpoint bp(at, nullptr, false, true);
    bp.passCount = 3;
    TFormBPOptions d;
    d.Fill(bp, nullptr);
    EXPECT_FALSE(d.UpDownThreadId->Enabled());
    d.UpDownPassCount->Step(true);
    EXPECT_EQ(d.EditPassCount->Text(), "4");
    d.EditPassCount->SetText("9999");
    d.UpDownPassCount->Step(true);
    d.UpDownPassCount->Step(true);
    EXPECT_EQ(d.EditPassCount->Text(), "10000");
    d.EditPassCount->SetText("1");
    d.UpDownPassCount->Step(false);
    EXPECT_EQ(d.EditPassCount->Text(), "1");
    d.ThreadOnly->Click();
    EXPECT_TRUE(d.UpDownThreadId->Enabled());
    d.EditThreadId->SetText("7");
    d.UpDownThreadId->Step(false);
    EXPECT_EQ(d.EditThreadId->Text(), "6");
    // A click on the up arrow, as a user gives it.
    d.EditPassCount->SetText("5");
    d.Show();
    ui::input::Click(*d.UpDownPassCount, 8, 4);
    ui::ProcessEvents();
    EXPECT_EQ(d.EditPassCount->Text(), "6");
    d.ButtonOk->Click();
    EXPECT_EQ(bp.passCount, 6);
    EXPECT_EQ(bp.threadId, 6);
}

TEST_F(BreakpointOptions, InvalidFieldsKeepTheDialogOpen) {
    TBreakpointLocation at;
    at.source = {"\\p\\A.java", 12};
    at.loadLine = 12;
    MyBreakpoint bp(at, nullptr, false, true);
    struct Case {
        const char* what;
        std::function<void(TFormBPOptions&)> change;
        const char* message;
    } cases[] = {
        {"empty pass count", [](TFormBPOptions& d) { TypeInto(*d.EditPassCount, ""); }, "Pass count is invalid."},
        {"pass count not a number", [](TFormBPOptions& d) { TypeInto(*d.EditPassCount, "4x"); },
         "Pass count is invalid."},
        {"line not a number", [](TFormBPOptions& d) { TypeInto(*d.EditLineNumber, "x"); }, "Line number is invalid."},
        {"no source file", [](TFormBPOptions& d) { TypeInto(*d.EditSourceFile, ""); }, "Source filename is invalid."},
        {"thread id missing",
         [](TFormBPOptions& d) {
             d.ThreadOnly->Click();
             TypeInto(*d.EditThreadId, "");
         },
         "Thread Id is invalid."},
    };
    for (const Case& c : cases) {
        gMessages.clear();
        TFormBPOptions d;
        d.Fill(bp, nullptr);
        c.change(d);
        EXPECT_FALSE(d.ButtonOk->Enabled()) << c.what;
        // Should OK still be reached (Return in the form), the check answers.
        EXPECT_FALSE(d.WriteBack()) << c.what;
        EXPECT_EQ(gMessages, std::vector<std::string>{c.message}) << c.what;
        EXPECT_FALSE(d.accepted) << c.what;
    }
    EXPECT_EQ(bp.passCount, 1);
    EXPECT_EQ(bp.location.source.line, 12);
}

TEST_F(BreakpointOptions, LogWithoutAnExpressionAndExceptionBreakpoints) {
    TBreakpointLocation at;
    at.source = {"\\p\\A.java", 5};
    at.loadLine = 5;
    MyBreakpoint bp(at, nullptr, false, true);
    bp.log = false;
    {
        TFormBPOptions d;
        d.Fill(bp, nullptr);
        EXPECT_FALSE(d.EditExpression->Enabled());
        d.CheckBoxLog->Click();
        EXPECT_TRUE(d.EditExpression->Enabled());
        d.ButtonOk->Click();
        EXPECT_TRUE(bp.log);
        EXPECT_EQ(bp.actions & kActLogExpr, 0);
    }
    {
        TFormBPOptions d;
        d.Fill(bp, nullptr);
        TypeInto(*d.EditExpression, "n * 2");
        d.CheckBoxActionHalt->Click();
        d.ButtonOk->Click();
        EXPECT_EQ(bp.actions, kActLogExpr);
        EXPECT_EQ(bp.expression, "n * 2");
    }

    // The built-in exception breakpoint: type, name and group stay as they are.
    TBreakpointLocation ex;
    ex.kind = kBpException;
    ex.throwKind = kThrowUnhandled;
    MyBreakpoint builtIn(ex, nullptr, true, true);
    TFormBPOptions d;
    d.Fill(builtIn, nullptr);
    EXPECT_TRUE(d.TypeException->Checked());
    EXPECT_TRUE(d.RadioUnhandledThrow->Checked());
    EXPECT_FALSE(d.TypeSource->Enabled());
    EXPECT_FALSE(d.EditName->Enabled());
    EXPECT_FALSE(d.ComboBoxGroupName->Enabled());
    EXPECT_FALSE(d.ExceptionEdit->Enabled());
    EXPECT_TRUE(d.ButtonOk->Enabled());
    // A handled throw of a class wants the class.
    d.RadioHandledThrow->Click();
    EXPECT_TRUE(d.ExceptionEdit->Enabled());
    EXPECT_FALSE(d.ButtonOk->Enabled());
    TypeInto(*d.ExceptionEdit, "java.io.IOException");
    EXPECT_TRUE(d.ButtonOk->Enabled());
    d.ButtonOk->Click();
    EXPECT_EQ(builtIn.location.throwKind, kThrowHandled);
    EXPECT_EQ(builtIn.location.handling, kHandleClass);
    EXPECT_EQ(builtIn.location.className, "java.io.IOException");
}

// ---- the list over the controller ----

class BreakpointListRun : public KernelRun {
protected:
    void SetUp() override {
        KernelRun::SetUp();
        ui::InitApplication();
        ui::SetMessageHandler([](const std::string& t) { gMessages.push_back(t); });
        gMessages.clear();
        SetDebugWindowsSink(&sink);
        list = std::make_unique<TFormBreakpoints>(*global);
        sink.list = list.get();
    }
    void TearDown() override {
        sink.list = nullptr;
        list.reset();
        SetDebugWindowsSink(nullptr);
        ui::SetMessageHandler(nullptr);
        KernelRun::TearDown();
    }
    MyBreakpoint* At(int line) {
        TDebugProcess* p = global->GetCurrentDebugProcess();
        if (!p) return nullptr;
        for (MyBreakpoint* b : p->GetBreakpoints())
            if (b->IsSource() && b->Line() == line) return b;
        return nullptr;
    }
    // "Options..." from the breakpoint row's menu, the dialog filled by `user`.
    void Options(MyBreakpoint* bp, std::function<void(TFormBPOptions&)> user) {
        list->Refill();
        ui::TreeView::Row row = RowOf(*list, bp);
        ASSERT_NE(row, nullptr);
        list->Tree().Select(row);
        list->BuildPopup(row);
        sink.user = std::move(user);
        ASSERT_TRUE(Click(*list, "Options..."));
        sink.user = nullptr;
    }
    std::string Output() const {
        std::string all;
        for (const auto& l : host.log)
            if (l.rfind("System Output:\t", 0) == 0) all += l.substr(15) + "\n";
        return all;
    }
    TestSink sink;
    std::unique_ptr<TFormBreakpoints> list;
};

TEST_F(BreakpointListRun, TheMenusItemsForRowsGroupsAndEmptySpace) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 50, true);
    MyBreakpoint* bp = At(50);
    ASSERT_NE(bp, nullptr);
    TDebugProcess* p = global->GetCurrentDebugProcess();
    // The process's built-in exception breakpoint comes first; it cannot be removed.
    ASSERT_EQ(p->GetBreakpoints().size(), 2u);
    MyBreakpoint* builtIn = p->GetBreakpoints()[0];
    ASSERT_TRUE(builtIn->builtIn);
    list->Refill();
    EXPECT_EQ(list->Tree().Text(RowOf(*list, builtIn)),
              "Exception: unhandled throw  of all exceptions, Persistent (Unverified)");
    EXPECT_EQ(list->Tree().Text(RowOf(*list, bp)), ide::ToNativePath(bp->FileName()) + " 50 (Unverified)");
    list->BuildPopup(RowOf(*list, builtIn));
    EXPECT_EQ(Captions(*list), (std::vector<std::string>{"Disable", "Remove", "Options...", "Add Breakpoint...",
                                                         "Disable All", "Enable All", "Remove All", "Expand All",
                                                         "Collapse All"}));
    EXPECT_FALSE(list->PopupItems()[1]->Enabled());
    // A row without an active debug process has no "Goto Breakpoint".
    list->BuildPopup(RowOf(*list, bp));
    EXPECT_EQ(Captions(*list, true), (std::vector<std::string>{"Disable", "Remove", "Options...", "Add Breakpoint...",
                                                               "Disable All", "Enable All", "Remove All", "Expand All",
                                                               "Collapse All"}));

    // Empty space: only "Add Breakpoint..." and the whole-list items, which
    // a single breakpoint leaves disabled.
    p->RemoveAllBreakpoints(false, true);
    global->SyncBreakpoint(main, 50, true);
    bp = At(50);
    ASSERT_EQ(p->GetBreakpoints().size(), 1u);
    list->BuildPopup(nullptr);
    EXPECT_EQ(Captions(*list), (std::vector<std::string>{"Add Breakpoint...", "Disable All", "Enable All", "Remove All",
                                                         "Expand All", "Collapse All"}));
    EXPECT_EQ(Captions(*list, true), std::vector<std::string>{"Add Breakpoint..."});

    // Named and grouped through the dialog: the row moves below its group node.
    Options(bp, [](TFormBPOptions& d) {
        TypeInto(*d.EditName, "loop");
        d.ComboBoxGroupName->SetText("calc");
        d.ButtonOk->Click();
    });
    bp = At(50);
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->name, "loop");
    EXPECT_EQ(sink.dialogs, 1);
    global->SyncBreakpoint(main, 51, true);
    list->Refill();
    std::vector<ui::TreeView::Row> top = list->Tree().Children(nullptr);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(list->Tree().Text(top[0]), "calc");
    ASSERT_EQ(list->Tree().Children(top[0]).size(), 1u);
    EXPECT_EQ(list->Tree().Text(list->Tree().Children(top[0])[0]),
              "\"loop\" " + ide::ToNativePath(bp->FileName()) + " 50 (Unverified)");
    list->BuildPopup(top[0]);
    EXPECT_EQ(Captions(*list, true), (std::vector<std::string>{"Disable Group", "Enable Group", "Remove Group",
                                                               "Add Breakpoint...", "Disable All", "Enable All",
                                                               "Remove All", "Expand All", "Collapse All"}));
    list->Show();
    Shot(*list, "breakpoint-list-group.png");
    ASSERT_TRUE(Click(*list, "Disable Group"));
    EXPECT_FALSE(At(50)->enabled);
    EXPECT_TRUE(At(51)->enabled);
    // A disabled row offers "Enable".
    list->BuildPopup(RowOf(*list, At(50)));
    EXPECT_EQ(Captions(*list)[0], "Enable");

    // Enter goes to the selected breakpoint's line; Delete removes it.
    list->Tree().Select(RowOf(*list, At(51)));
    browser.shown.clear();
    ui::input::PressKey(list->Tree(), ui::keys::Return);
    ASSERT_EQ(browser.shown.size(), 1u);
    EXPECT_EQ(browser.shown[0].second, 51);
    ui::input::PressKey(list->Tree(), ui::keys::Delete);
    EXPECT_EQ(At(51), nullptr);
    // "Remove Group" takes the group's breakpoints.
    list->BuildPopup(list->Tree().Children(nullptr)[0]);
    ASSERT_TRUE(Click(*list, "Remove Group"));
    EXPECT_EQ(At(50), nullptr);
    EXPECT_TRUE(list->Tree().Children(nullptr).empty());
    EXPECT_TRUE(gMessages.empty()) << testing::PrintToString(gMessages);
}

// A pass count of 4 typed into the options: the first stop is the loop's fourth pass.
TEST_F(BreakpointListRun, APassCountSetInTheOptionsStopsOnTheFourthPass) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 50, true);
    Options(At(50), [](TFormBPOptions& d) {
        TypeInto(*d.EditPassCount, "4");
        d.ButtonOk->Click();
    });
    ASSERT_NE(At(50), nullptr);
    EXPECT_EQ(At(50)->passCount, 4);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 50) || ended; })) << Output();
    ASSERT_FALSE(ended) << Output();
    ITDebugThread* t = p->GetCurrentThread();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(EvaluateWithThread(t, t->getCodePos(), "i"), "3");
    // The program's output reaches the log in its own time; the fourth line never came.
    EXPECT_EQ(Output().find("[ 4] "), std::string::npos) << Output();
}

// A condition is read at the hit, while the thread waits at the breakpoint:
// "true" (which the kernel evaluates itself, in the thread's top frame) holds
// at every pass, so a pass count of 3 stops on the third; "false" never.
TEST_F(BreakpointListRun, AConditionIsReadAtTheHitInTheStoppedThreadsFrame) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 50, true);
    global->SyncBreakpoint(main, 51, true);
    Options(At(50), [](TFormBPOptions& d) {
        TypeInto(*d.EditCondition, "true");
        TypeInto(*d.EditPassCount, "3");
        d.ButtonOk->Click();
    });
    Options(At(51), [](TFormBPOptions& d) {
        TypeInto(*d.EditCondition, "false");
        d.ButtonOk->Click();
    });
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) > 0) || ended; })) << Output();
    ASSERT_FALSE(ended) << Output();
    EXPECT_EQ(Mark(main), 50);
    ITDebugThread* t = p->GetCurrentThread();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(EvaluateWithThread(t, t->getCodePos(), "i"), "2");
}

// The condition "i == 3" typed into the options holds only on the fourth
// pass: the run stops there and nowhere before. The condition is evaluated by
// the back end at each hit (an expression with an operator goes to the IDE's
// expression evaluator).
TEST_F(BreakpointListRun, AConditionSetInTheOptionsHoldsOnlyOnTheFourthPass) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 47, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors);
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 47) || ended; }));
    ASSERT_FALSE(ended);
    ITDebugThread* t = p->GetCurrentThread();
    ASSERT_NE(t, nullptr);
    if (EvaluateWithThread(t, t->getCodePos(), "6 * 7") != "42")
        GTEST_SKIP() << "the back end does not evaluate expressions with operators here";
    global->SyncBreakpoint(main, 47, false);
    global->SyncBreakpoint(main, 50, true);
    Options(At(50), [](TFormBPOptions& d) {
        TypeInto(*d.EditCondition, "i == 3");
        d.ButtonOk->Click();
    });
    ASSERT_NE(At(50), nullptr);
    EXPECT_EQ(At(50)->condition, "i == 3");
    const int stops = p->StopCount();
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return (p->IsStopped() && p->StopCount() > stops) || ended; })) << Output();
    ASSERT_FALSE(ended) << Output();
    t = p->GetCurrentThread();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(EvaluateWithThread(t, t->getCodePos(), "i"), "3");
    EXPECT_EQ(Mark(main), 50);
    EXPECT_EQ(Output().find("[ 4] "), std::string::npos) << Output();
}

}  // namespace
