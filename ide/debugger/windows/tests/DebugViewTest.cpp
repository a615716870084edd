// The debugger view in a real browser window offscreen, over the controller
// on the real kernel and agent with the sample: the "Debug" and "Watch" tabs
// come with the debug process, the Debug tab shows the followed thread's
// frames and locals and, in its source pane, the stop line with the
// execution mark; a step moves it; the tabs go with the run. Also the
// word and split rules the view keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ide/ants/AntProject.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/browser/BrowserTab.h"
#include "ide/debugger/tests/ControllerRun.h"
#include "ide/debugger/windows/AddWatch.h"
#include "ide/debugger/windows/DebugViewLayout.h"
#include "ide/debugger/windows/program/DebugViewTabs.h"
#include "ide/debugger/windows/Inspector.h"
#include "ide/debugger/windows/ValueDialogs.h"
#include "ide/debugger/windows/program/DebugWindowsProgram.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/Keyboard.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/views/StockEditor.h"
#include "ui/Application.h"

namespace {

using namespace ctlrun;
using ide::browser::TBrowseForm;
using ide::browser::TBrowserTab;

TEST(DebugViewRules, TheWordAtAColumn) {
    struct Case {
        const char* line;
        int column;
        const char* word;
    };
    const Case cases[] = {
        {"  x = calc.run(lines[i]);", 3, "x"},
        {"  x = calc.run(lines[i]);", 8, "calc.run"},       // a dot joins
        {"  x = calc.run(lines[i]);", 17, "lines[i]"},      // an index too
        {"  x = calc.run(lines[i]);", 4, "x"},              // the blank after: the word before it
        {"  x = calc.run(lines[i]);", 26, ""},              // the last character
        {"  x = calc.run(lines[i]);", 40, ""},              // past the end
        {"main(String args[]) {", 15, "args"},              // cut before "[]"
        {"a+b", 1, "a"},
        {"a+b", 2, "a"},
        {"(  )", 2, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ide::debugger::WordAt(c.line, c.column), c.word) << c.line << " @" << c.column;
}

// The one-line dialogs, "Inspect" and "Add Watch": the proposed text, OK
// refused while the entry is empty, the typed text on OK, Cancel keeping the
// caller's text.
TEST(DebugViewRules, TheOneLineDialogs) {
    using namespace ide::debugger;
    ui::InitApplication();
    struct Case {
        const char* caption;
        bool (*show)(std::string&);
    };
    for (const Case& c : {Case{"Inspect", ShowInspectDialog}, Case{"Add Watch", ShowAddWatchDialog}}) {
        std::vector<std::string> seen;
        SetDebugDialogRunner([&](ui::Form& f) {
            auto& d = dynamic_cast<TDebugLineDialog&>(f);
            seen.push_back(d.LineInput().Text());
            d.LineInput().SetText("");
            d.ButtonOk().Click();
            EXPECT_FALSE(d.accepted);  // stays open
            d.LineInput().SetText(seen.size() == 1 ? "calc.errors" : "x");
            if (seen.size() == 1) d.ButtonOk().Click();
        });
        std::string text = "lines[i]";
        EXPECT_TRUE(c.show(text)) << c.caption;
        EXPECT_EQ(text, "calc.errors");
        text = "kept";
        EXPECT_FALSE(c.show(text)) << c.caption;
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(seen, (std::vector<std::string>{"lines[i]", "kept"})) << c.caption;
    }
    SetDebugDialogRunner(nullptr);
}

TEST(DebugViewRules, TheSplitOfTheTwoTrees) {
    using namespace ide::debugger;
    EXPECT_EQ(TopPanelHeight(-1, 400), 394);
    EXPECT_EQ(TopPanelHeight(-2, 401), 200);
    EXPECT_EQ(TopPanelHeight(120, 400), 120);
    EXPECT_EQ(ShrunkTopHeight(300, 200), 190);  // the window shrank below the top tree
    EXPECT_EQ(ShrunkTopHeight(100, 200), 100);
    EXPECT_EQ(DragBarTop(-500, 150, 400), 4);  // never above 4 pixels
    EXPECT_EQ(DragBarTop(500, 150, 400), 394);  // never below main height - 6
    EXPECT_EQ(DragBarTop(20, 150, 400), 170);
}

namespace fs = std::filesystem;

class DebugView : public KernelRun {
public:
    void SetUp() override {
        ui::InitApplication();
        KernelRun::SetUp();
        ide::editor::Binding().editorOptions->SetKeymap(0);
        ide::editor::KbdSelectKeymap(0);
        copy = dir / "project";
        fs::copy(TW_SAMPLES_DIR, copy, fs::copy_options::recursive);
        // The project's classes are the sample's, built for the tests.
        {
            std::ifstream in(copy / "sample.jpr", std::ios::binary);
            std::string jpr((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string key = "sys[0].OutPath=.\\classes";
            if (size_t at = jpr.find(key); at != std::string::npos) jpr.replace(at, key.size(), "sys[0].OutPath=" + kClasses);
            std::ofstream(copy / "sample.jpr", std::ios::binary) << jpr;
        }
        hill->SetProgramDirectory(ide::ToInternalPath(copy.string()));
        auto& h = ide::browser::BrowserHost();
        h = {};
        h.currentBrowser = [this] { return current; };
        h.showError = [this](const std::string& e) { host.errors.push_back(e); };
        ide::debugger::JoinDebugViews();
        first = Open();
        current = first.get();
    }
    void TearDown() override {
        if (TDebugProcess* p = global ? global->GetActiveProcess() : nullptr) {
            p->Reset();
            RunUntil([&] { return ended; }, 20000);
        }
        current = nullptr;
        second.reset();
        first.reset();
        KernelRun::TearDown();
        ide::browser::BrowserHost() = {};
    }
    std::unique_ptr<TBrowseForm> Open() {
        auto form = std::make_unique<TBrowseForm>("file:///" + ide::ToInternalPath((copy / "sample.jpr").string()));
        form->SetBounds(40, 40, 1100, 700);
        form->Show();
        form->Activate();
        ui::ProcessEvents();
        return form;
    }
    ide::debugger::TDebugViewPanes* Panes(TDebugProcess* p) {
        return p && p->GetCurrentView() ? ide::debugger::DebugViewPanesOf(p->GetCurrentView()) : nullptr;
    }
    static std::vector<std::string> Rows(ide::debugger::TmvcContextTree& t) {
        std::vector<std::string> out;
        std::function<void(ui::TreeView::Row)> walk = [&](ui::TreeView::Row r) {
            for (ui::TreeView::Row c : t.Tree().Children(r)) {
                out.push_back(t.Tree().Text(c));
                if (t.Tree().Expanded(c)) walk(c);
            }
        };
        walk(nullptr);
        return out;
    }
    static bool HasRow(ide::debugger::TmvcContextTree& t, const std::string& start) {
        for (const std::string& r : Rows(t))
            if (r.rfind(start, 0) == 0) return true;
        return false;
    }
    // The stop shown: the source pane on the line, the trees filled (posted after the stop).
    bool StoppedAt(TDebugProcess* p, ide::ants::TAnt_JavaFile* file, int line) {
        return RunUntil([&] {
            auto* panes = Panes(p);
            return (p->IsStopped() && Mark(file) == line && panes && HasRow(*panes->Tree(1), "i: int = ")) || ended;
        }) && !ended;
    }
    void Shot(const std::string& name) {
        ui::ProcessEvents();
        fs::create_directories(TW_SHOTS_DIR);
        current->Grab().SavePng(std::string(TW_SHOTS_DIR) + "/" + name + ".png");
    }
    fs::path copy;
    std::unique_ptr<TBrowseForm> first, second;
    TBrowseForm* current = nullptr;
};

// Debugging: the tabs come; the stop brings the Debug tab forward with the
// thread and its frame, the locals, and the stop line in its source pane
// (writable: an ordinary file); Step Over moves the mark and the pane; the
// end of the run takes the tabs away again.
TEST_F(DebugView, TheDebugTabShowsTheStopAndFollowsAStep) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 50, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors);
    TBrowserTab* debugTab = first->Intf().GetTabOfKind(ide::browser::kTabDebug);
    TBrowserTab* watchTab = first->Intf().GetTabOfKind(ide::browser::kTabWatch);
    ASSERT_NE(debugTab, nullptr);
    ASSERT_NE(watchTab, nullptr);
    EXPECT_EQ(debugTab->GetName(), "Debug");
    EXPECT_EQ(watchTab->GetName(), "Watch");
    ASSERT_TRUE(StoppedAt(p, main, 50)) << testing::PrintToString(host.log);
    auto* panes = Panes(p);
    ASSERT_NE(panes, nullptr);
    EXPECT_EQ(first->Intf().GetCurrentTab(), debugTab);
    EXPECT_TRUE(first->IsDebugTabActive());
    // The tool bar runs the main window's commands; none are joined here.
    EXPECT_EQ(panes->ToolBar(0)->ButtonCount(), 0);
    EXPECT_TRUE(HasRow(*panes->Tree(0), "* thread ")) << testing::PrintToString(Rows(*panes->Tree(0)));
    EXPECT_TRUE(HasRow(*panes->Tree(0), "main() : 50, sample.calc.Main, Main.java"))
        << testing::PrintToString(Rows(*panes->Tree(0)));
    EXPECT_TRUE(HasRow(*panes->Tree(1), "i: int = 0")) << testing::PrintToString(Rows(*panes->Tree(1)));
    EXPECT_TRUE(HasRow(*panes->Tree(1), "calc: sample.calc.Interpreter = "));
    // The source pane: Main.java's buffer with the mark on the stop line.
    ide::views::TStockEditor* e = debugTab->Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Buffer(), main->Buffer());
    EXPECT_FALSE(e->ReadOnly());
    EXPECT_EQ(panes->GetCaption(), "Debugging: Main.java");
    EXPECT_EQ(first->Intf().GetContextCurrent(), panes->SourceNode());
    // The word at the caret of the pane proposes what to evaluate, watch or inspect.
    const std::string text = e->GetLineText(50);
    const size_t at = text.find("lines[i]");
    ASSERT_NE(at, std::string::npos) << text;
    e->Editor()->GotoPos(50, int(at) + 3, 0);
    EXPECT_EQ(panes->GetWordAtCaret(), "lines[i]");
    // The trees fill the browse pane: the top one half of it, the bar below.
    const int mainHeight = panes->MainPanel(0)->ClientHeight();
    ASSERT_GT(mainHeight, 100);
    EXPECT_EQ(panes->TopPanel(0)->ClientHeight(), mainHeight / 2);
    Shot("debug-tab-stopped");

    // The pane's editor activated (as a click into it does) is no edit: the step asks nothing.
    debugTab->ActivateViewer();
    global->StepOver();
    ASSERT_TRUE(StoppedAt(p, main, 51));
    EXPECT_TRUE(host.questions.empty()) << testing::PrintToString(host.questions);
    EXPECT_EQ(first->Intf().GetCurrentTab(), debugTab);
    EXPECT_TRUE(HasRow(*panes->Tree(0), "main() : 51, sample.calc.Main, Main.java"))
        << testing::PrintToString(Rows(*panes->Tree(0)));
    Shot("debug-tab-stepped");
    // "Goto Method" of the frame row: the pane shows the frame's line with the caret on it.
    e->Editor()->GotoPos(1, 1, 0);
    panes->ShowFrame(p->GetCurrentView()->ThreadId(), 1);
    EXPECT_EQ(e->GetCaretLine(), 51);

    // Watch tab: the watch added from the source's word, the same source shown.
    panes->AddWatch("i");
    first->Intf().SelectTabOfKind(ide::browser::kTabWatch);
    ui::ProcessEvents();
    EXPECT_EQ(panes->CurrentTab(), 1);
    ASSERT_NE(watchTab->Editor(), nullptr);
    EXPECT_EQ(watchTab->Editor()->Buffer(), main->Buffer());
    EXPECT_TRUE(HasRow(*panes->Tree(2), "i: int = 0")) << testing::PrintToString(Rows(*panes->Tree(2)));
    EXPECT_EQ(p->ContextTreeSettings()[2]->watches, std::vector<std::string>{"i"});
    // At the stop line, which the Debug tab's pane showed.
    const int shownFrom = watchTab->Editor()->Editor()->TopLine();
    EXPECT_TRUE(shownFrom <= 51 && 51 < shownFrom + 40) << shownFrom;
    Shot("watch-tab-stopped");

    // Run to the end: the tabs go, the first tab is the current one again.
    global->SyncBreakpoint(main, 50, false);
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    EXPECT_EQ(first->Intf().GetTabOfKind(ide::browser::kTabDebug), nullptr);
    EXPECT_EQ(first->Intf().GetTabOfKind(ide::browser::kTabWatch), nullptr);
    EXPECT_FALSE(first->IsDebugTabActive());
    ASSERT_NE(first->Intf().GetCurrentTab(), nullptr);
    EXPECT_EQ(first->Intf().GetCurrentTab()->Index(), 0);
    // The watch stays with the process's settings for the next run.
    EXPECT_EQ(p->ContextTreeSettings()[2]->watches, std::vector<std::string>{"i"});

    // The next run's tabs start from those settings: the watch is there again.
    ended = false;
    global->SyncBreakpoint(main, 50, true);
    TDebugProcess* again = Start();
    ASSERT_NE(again, nullptr) << testing::PrintToString(host.errors);
    ASSERT_TRUE(StoppedAt(again, main, 50));
    EXPECT_TRUE(HasRow(*Panes(again)->Tree(2), "i: int = 0")) << testing::PrintToString(Rows(*Panes(again)->Tree(2)));
    EXPECT_EQ(first->Intf().GetCurrentTab(), first->Intf().GetTabOfKind(ide::browser::kTabDebug));
}

// Dragging the split bar: the grey bar follows the mouse within its limits
// and the release sets the top tree's height.
TEST_F(DebugView, DraggingTheSplitBarMovesTheTreesSplit) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 50, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(StoppedAt(p, main, 50));
    auto* panes = Panes(p);
    ui::Control* bar = panes->SplitBar(0);
    EXPECT_EQ(bar->GetCursorShape(), ui::CursorShape::VSplit);
    EXPECT_EQ(panes->SplitBar(1)->GetCursorShape(), ui::CursorShape::VSplit);
    const int mainHeight = panes->MainPanel(0)->ClientHeight();
    const int before = panes->TopPanel(0)->ClientHeight();
    ui::input::MouseDown(*bar, ui::MouseButton::Left, 20, 2);
    ui::input::MouseMove(*bar, 20, -before + 60);
    ui::input::MouseUp(*bar, ui::MouseButton::Left, 20, -before + 60);
    ui::ProcessEvents();
    EXPECT_EQ(panes->TopPanel(0)->ClientHeight(), 60);
    // Far past the bottom: it stops 6 pixels above the main panel's end.
    ui::input::MouseDown(*bar, ui::MouseButton::Left, 20, 2);
    ui::input::MouseMove(*bar, 20, 5000);
    ui::input::MouseUp(*bar, ui::MouseButton::Left, 20, 5000);
    ui::ProcessEvents();
    EXPECT_EQ(panes->TopPanel(0)->ClientHeight(), mainHeight - 6);
    EXPECT_EQ(panes->Tree(1)->Tree().BoundsRect().top, 4);
    // The browser window goes while the view lives: the view lets go of its tabs, the run goes on.
    current = nullptr;
    first.reset();
    EXPECT_EQ(panes->Form(), nullptr);
    EXPECT_EQ(ide::debugger::DebugViewPanesOf(p->GetCurrentView()), nullptr);
    global->StepOver();
    EXPECT_TRUE(RunUntil([&] { return (p->IsStopped() && Mark(main) == 51) || ended; }));
}

// "New View" for a thread in a new browser window: the window comes with
// its own Debug and Watch tabs on the thread, the first view keeps its own.
TEST_F(DebugView, ANewViewInANewBrowserWindowHasItsOwnTabs) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 50, true);
    browser.project = first->GetProject();
    host.openBrowser = [this](const std::string&) -> IDebugBrowser* {
        second = Open();
        current = second.get();
        return &browser;
    };
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(StoppedAt(p, main, 50));
    TDebugView* firstView = p->GetCurrentView();
    p->NewView(firstView->ThreadId(), true);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(p->Views().size(), 2u);
    TDebugView* newView = p->GetCurrentView();
    ASSERT_NE(newView, firstView);
    auto* panes = ide::debugger::DebugViewPanesOf(newView);
    ASSERT_NE(panes, nullptr);
    EXPECT_EQ(panes->Form(), second.get());
    ASSERT_NE(second->Intf().GetTabOfKind(ide::browser::kTabDebug), nullptr);
    EXPECT_EQ(ide::debugger::DebugViewPanesOf(firstView)->Form(), first.get());
    // The new view shows the stop at once: its source pane and its trees.
    ASSERT_TRUE(RunUntil([&] { return HasRow(*panes->Tree(1), "i: int = 0"); }, 10000))
        << testing::PrintToString(Rows(*panes->Tree(1)));
    ASSERT_NE(second->Intf().GetTabOfKind(ide::browser::kTabDebug)->Editor(), nullptr);
    EXPECT_EQ(second->Intf().GetTabOfKind(ide::browser::kTabDebug)->Editor()->Buffer(), main->Buffer());
    Shot("debug-new-view");
    // The new window closing takes its view's tabs with it; the run goes on.
    second->Intf().Destroy();
    EXPECT_EQ(panes->Form(), nullptr);
    EXPECT_TRUE(p->IsActive());
}

}  // namespace

namespace {

ui::Action* PopupItem(ide::debugger::TmvcContextTree& t, const std::string& caption) {
    for (const auto& a : t.PopupItems())
        if (a->Caption() == caption) return a.get();
    return nullptr;
}

ui::TreeView::Row RowStarting(ide::debugger::TmvcContextTree& t, const std::string& start) {
    std::function<ui::TreeView::Row(ui::TreeView::Row)> walk = [&](ui::TreeView::Row r) -> ui::TreeView::Row {
        for (ui::TreeView::Row c : t.Tree().Children(r)) {
            if (t.Tree().Text(c).rfind(start, 0) == 0) return c;
            if (t.Tree().Expanded(c))
                if (ui::TreeView::Row found = walk(c)) return found;
        }
        return nullptr;
    };
    return walk(nullptr);
}

// "Inspect" on the Debug tab's array row opens "Inspector: lines" with its
// elements; the inspector's own rows reach the view: "Watch" on an element
// adds it to the Watch tab's tree, "Inspect" opens a further inspector.
TEST_F(DebugView, AnInspectorsRowsWatchAndInspectThroughTheView) {
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 50, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(StoppedAt(p, main, 50));
    auto* panes = Panes(p);
    ide::debugger::TmvcContextTree& data = *panes->Tree(1);
    ui::TreeView::Row lines = RowStarting(data, "lines: java.lang.String[28]");
    ASSERT_NE(lines, nullptr) << testing::PrintToString(Rows(data));
    data.BuildPopup(lines);
    ui::Action* inspect = PopupItem(data, "Inspect");
    ASSERT_TRUE(inspect && inspect->Enabled());
    inspect->Execute();
    auto inspectors = ide::debugger::InspectorWindows();
    ASSERT_EQ(inspectors.size(), 1u);
    ide::debugger::TFormInspector& w = *inspectors[0];
    EXPECT_EQ(w.Title(), "Inspector: lines");
    ide::debugger::TmvcContextTree& tree = w.Tree();
    ui::TreeView::Row element = RowStarting(tree, "lines[0]: ");
    ASSERT_NE(element, nullptr) << testing::PrintToString(Rows(tree));
    tree.BuildPopup(element);
    ui::Action* watch = PopupItem(tree, "Watch");
    ASSERT_TRUE(watch && watch->Enabled());
    watch->Execute();
    EXPECT_TRUE(HasRow(*panes->Tree(2), "lines[0]")) << testing::PrintToString(Rows(*panes->Tree(2)));
    tree.BuildPopup(element);
    ui::Action* again = PopupItem(tree, "Inspect");
    ASSERT_TRUE(again && again->Enabled());
    again->Execute();
    ASSERT_EQ(ide::debugger::InspectorWindows().size(), 2u);
    EXPECT_EQ(ide::debugger::InspectorWindows()[1]->Title(), "Inspector: lines[0]");
    for (auto* i : ide::debugger::InspectorWindows()) i->Hide();
}

// "Inspect" on the Debug tab's array row: the window shows the row's own
// variable record (its inspector shared, nothing evaluated anew), keeps it
// across a step and closes when its thread ends at the end of the run.
TEST_F(DebugView, AnInspectorSharesItsRowsVariableRecord) {
    using ide::debugger::TcmgrVar;
    using ide::debugger::TcmgrWatch;
    auto* main = Source("sample/calc/Main.java");
    global->SyncBreakpoint(main, 50, true);
    TDebugProcess* p = Start();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(StoppedAt(p, main, 50));
    ide::debugger::TmvcContextTree& data = *Panes(p)->Tree(1);
    ui::TreeView::Row lines = RowStarting(data, "lines: java.lang.String[28]");
    ASSERT_NE(lines, nullptr) << testing::PrintToString(Rows(data));
    auto* variable = dynamic_cast<TcmgrVar*>(data.RecordOf(lines));
    ASSERT_NE(variable, nullptr);
    data.BuildPopup(lines);
    PopupItem(data, "Inspect")->Execute();
    ASSERT_EQ(ide::debugger::InspectorWindows().size(), 1u);
    ide::debugger::TFormInspector& w = *ide::debugger::InspectorWindows()[0];
    EXPECT_EQ(w.Title(), "Inspector: lines");
    auto shown = [&]() -> TcmgrWatch* {
        auto roots = w.Tree().Tree().Children(nullptr);
        return roots.empty() ? nullptr : dynamic_cast<TcmgrWatch*>(w.Tree().RecordOf(roots[0]));
    };
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->Bound(), variable);
    EXPECT_EQ(shown()->Inspector(), variable->Inspector());  // the row's inspector, not a new one
    EXPECT_NE(RowStarting(w.Tree(), "lines[0]: java.lang.String = "), nullptr) << testing::PrintToString(Rows(w.Tree()));
    // A step within the method keeps the record: the window still shows it, with its elements.
    global->StepOver();
    ASSERT_TRUE(StoppedAt(p, main, 51));
    ASSERT_EQ(ide::debugger::InspectorWindows().size(), 1u);
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->Bound(), variable);
    EXPECT_FALSE(shown()->Orphaned());
    EXPECT_NE(RowStarting(w.Tree(), "lines[0]: java.lang.String = "), nullptr) << testing::PrintToString(Rows(w.Tree()));
    // The value tip answers in the view's source pane only.
    ide::views::TStockEditor* pane = first->Intf().GetTabOfKind(ide::browser::kTabDebug)->Editor();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(ide::debugger::ValueTipTextFor(*global, *pane->Editor(), "lines"), "lines = {...}");
    ide::editor::TEditControl elsewhere(first.get());
    EXPECT_EQ(ide::debugger::ValueTipTextFor(*global, elsewhere, "lines"), "");
    Shot("debug-inspector-shared");
    // The main thread ends before the run does, and its inspector closes with it.
    global->SyncBreakpoint(main, 50, false);
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    EXPECT_TRUE(ide::debugger::InspectorWindows().empty());
}

// A thread that ends while the program runs on closes its inspectors: a
// worker thread stops in its loop, its array is inspected, and it ends while
// the main thread waits for it.
TEST_F(DebugView, AThreadsEndClosesItsInspectors) {
    const std::string source = std::string(TW_SAMPLES_DIR) + "/../ide/debugger/kernelclient/tests/java/Worker.java";
    auto* worker = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill->Factory().GetAnt(source));
    ASSERT_NE(worker, nullptr);
    worker->IncUsage();
    held.push_back(worker);
    worker->GetEditBuffer();
    global->SyncBreakpoint(worker, 20, true);
    if (!global->GetCurrentDebugProcess()) global->NewProcess(&browser, nullptr);
    TDebugProcess* p = global->StartDebugProcess(ide::ToInternalPath(kClasses + "/Worker.class"), nullptr,
                                                 [this] { ended = true; }, nullptr);
    ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors);
    ASSERT_TRUE(StoppedAt(p, worker, 20)) << testing::PrintToString(host.log);
    const int32_t workerThread = p->LastStoppedThread();
    ide::debugger::TmvcContextTree& data = *Panes(p)->Tree(1);
    ui::TreeView::Row parts = RowStarting(data, "parts: int[4]");
    ASSERT_NE(parts, nullptr) << testing::PrintToString(Rows(data));
    data.BuildPopup(parts);
    PopupItem(data, "Inspect")->Execute();
    ASSERT_EQ(ide::debugger::InspectorWindows().size(), 1u);
    EXPECT_EQ(ide::debugger::InspectorWindows()[0]->ThreadId(), workerThread);
    global->SyncBreakpoint(worker, 20, false);
    p->Run();
    ASSERT_TRUE(RunUntil([&] { return ide::debugger::InspectorWindows().empty() || ended; }));
    EXPECT_TRUE(ide::debugger::InspectorWindows().empty());
    RunUntil([&] { return ended; });
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "System Output:\ttotal 14"), host.log.end())
        << testing::PrintToString(host.log);
}

// A thread's end while the program runs: the views' trees drop its rows and
// the watch made while it was stopped (the texts stay for the next run); the
// main thread's rows and its watch stay.
TEST_F(DebugView, AThreadsEndDropsItsRowsAndWatches) {
    const std::string source = std::string(TW_SAMPLES_DIR) + "/../ide/debugger/kernelclient/tests/java/Joiner.java";
    auto* joiner = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill->Factory().GetAnt(source));
    ASSERT_NE(joiner, nullptr);
    joiner->IncUsage();
    held.push_back(joiner);
    joiner->GetEditBuffer();
    global->SyncBreakpoint(joiner, 13, true);  // main: the worker not started yet
    global->SyncBreakpoint(joiner, 25, true);  // the worker's loop
    if (!global->GetCurrentDebugProcess()) global->NewProcess(&browser, nullptr);
    TDebugProcess* p = global->StartDebugProcess(ide::ToInternalPath(kClasses + "/Joiner.class"), nullptr,
                                                 [this] { ended = true; }, nullptr);
    ASSERT_NE(p, nullptr) << testing::PrintToString(host.errors);
    auto stoppedAt = [&](int line, const char* local) {
        return RunUntil([&] {
            auto* panes = Panes(p);
            return (p->IsStopped() && Mark(joiner) == line && panes && HasRow(*panes->Tree(1), local)) || ended;
        }) && !ended;
    };
    ASSERT_TRUE(stoppedAt(13, "worker: ")) << testing::PrintToString(host.log);
    auto* panes = Panes(p);
    ASSERT_NE(panes, nullptr);
    ide::debugger::TmvcContextTree& threads = *panes->Tree(0);
    ide::debugger::TmvcContextTree& data = *panes->Tree(1);
    ide::debugger::TmvcContextTree& watches = *panes->Tree(2);
    panes->AddWatch("total");
    // An inspector of main's, which stays open while the worker comes and goes.
    panes->Inspect("args", p->LastStoppedThread(), nullptr);
    ASSERT_EQ(ide::debugger::InspectorWindows().size(), 1u);
    ide::debugger::TFormInspector& inspector = *ide::debugger::InspectorWindows()[0];
    p->Run();
    ASSERT_TRUE(stoppedAt(25, "sum: int = ")) << testing::PrintToString(host.log);
    panes->AddWatch("sum");
    EXPECT_TRUE(HasRow(watches, "total")) << testing::PrintToString(Rows(watches));
    EXPECT_TRUE(HasRow(watches, "sum: int = 0")) << testing::PrintToString(Rows(watches));
    EXPECT_TRUE(HasRow(threads, "* thread \"worker\"")) << testing::PrintToString(Rows(threads));
    EXPECT_TRUE(HasRow(threads, "thread \"main\"")) << testing::PrintToString(Rows(threads));
    global->SyncBreakpoint(joiner, 25, false);
    p->Run();
    // The worker ends; the main thread waits for the file.
    ASSERT_TRUE(RunUntil([&] { return !HasRow(threads, "* thread \"worker\"") || ended; }, 30000))
        << testing::PrintToString(Rows(threads));
    ASSERT_FALSE(ended);
    EXPECT_TRUE(HasRow(threads, "thread \"main\"")) << testing::PrintToString(Rows(threads));
    EXPECT_TRUE(Rows(data).empty()) << testing::PrintToString(Rows(data));
    // The running program's windows are greyed: nothing is read from it until the next stop.
    ASSERT_EQ(ide::debugger::InspectorWindows().size(), 1u);
    EXPECT_FALSE(inspector.Tree().Stopped());
    EXPECT_FALSE(watches.Stopped());
    // The main thread's watch (it waits in the library, so it shows no value).
    ASSERT_EQ(Rows(watches).size(), 1u) << testing::PrintToString(Rows(watches));
    EXPECT_EQ(Rows(watches)[0].rfind("total", 0), 0u);
    // The texts stay for the next run.
    EXPECT_EQ(watches.GetWatchList(), (std::vector<std::string>{"total", "sum"}));
    EXPECT_EQ(p->ContextTreeSettings()[2]->watches, (std::vector<std::string>{"total", "sum"}));
    std::ofstream(dir / "joiner.go") << "go";
    ASSERT_TRUE(RunUntil([&] { return ended; }));
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "System Output:\ttotal 3"), host.log.end())
        << testing::PrintToString(host.log);
}

}  // namespace
