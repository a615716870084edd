// The context trees' popup menus offscreen on the real kernel with the
// sample: the items of thread, frame, variable and watch rows and of empty
// space, each item's effect ("Modify Value...", "Show Hex Value", "Adjust
// Range...", the watch items, "Save to File...", "Properties..." with its
// filter words), Shift+F10, and the dialogs' own checks.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ide/debugger/windows/ContextTree.h"
#include "ide/debugger/windows/ContextTreeOptions.h"
#include "ide/debugger/windows/DebugContext.h"
#include "ide/debugger/windows/ValueDialogs.h"
#include "ide/debugger/windows/tests/KernelRun.h"
#include "ui/Application.h"
#include "ui/Canvas.h"
#include "ui/Dialog.h"
#include "ui/Form.h"

using namespace wintest;

namespace {

std::vector<std::string> gMessages;

ui::TreeView::Row FindRow(ui::TreeView& t, ui::TreeView::Row under, const std::string& prefix) {
    for (ui::TreeView::Row r : t.Children(under)) {
        if (t.Text(r).rfind(prefix, 0) == 0) return r;
        if (ui::TreeView::Row found = FindRow(t, r, prefix)) return found;
    }
    return nullptr;
}

std::string Lines(ui::TreeView& t) {
    std::string all;
    for (const auto& [level, text] : t.VisibleLines()) all += std::string(size_t(level) * 2, ' ') + text + "\n";
    return all;
}

std::vector<std::string> Captions(const TmvcContextTree& t, bool enabledOnly = false) {
    std::vector<std::string> out;
    for (const auto& a : t.PopupItems())
        if (!enabledOnly || a->Enabled()) out.push_back(a->Caption());
    return out;
}

bool Click(TmvcContextTree& t, const std::string& caption) {
    for (const auto& a : t.PopupItems())
        if (a->Caption() == caption) return a->Execute();
    return false;
}

// The view as the trees' popups see it: what they asked for is kept.
class Host : public IContextTreeHost {
public:
    std::vector<std::pair<int32_t, int32_t>> frames;
    std::vector<int32_t> selected;
    std::vector<std::string> watches, inspected;
    std::vector<TmvcContextTree*> frameTrees;
    int refreshes = 0, settingsChanged = 0;
    void ShowFrame(int32_t id, int32_t n) override { frames.push_back({id, n}); }
    void SelectThread(int32_t id) override { selected.push_back(id); }
    std::vector<TmvcContextTree*> FrameTrees() override { return frameTrees; }
    void AddWatch(const std::string& e) override { watches.push_back(e); }
    void Inspect(const std::string& e, int32_t, TcmgrVar*) override { inspected.push_back(e); }
    void RefreshAll() override { ++refreshes; }
    void TreeSettingsChanged(TmvcContextTree&) override { ++settingsChanged; }
    std::string WordAtCaret() override { return "calc"; }
};

class ContextTreePopup : public KernelRun {
protected:
    void SetUp() override {
        KernelRun::SetUp();
        ui::InitApplication();
        gMessages.clear();
        ui::SetMessageHandler([](const std::string& t) { gMessages.push_back(t); });
    }
    void TearDown() override {
        // The trees and the records go before the back end does.
        TearTrees();
        cm.reset();
        SetDebugDialogRunner(nullptr);
        ui::SetMessageHandler(nullptr);
        ui::SetInputQueryPrompt(nullptr);
        ui::SetSaveFilePrompt(nullptr);
        KernelRun::TearDown();
    }
    // The three trees of a view over the stop, with their popups' host.
    void Open() {
        cm = std::make_unique<TContextManager>(&owner_);
        cm->Refresh();
        const int32_t id = owner_.current->getId();
        form = std::make_unique<ui::Form>();
        form->SetBounds(100, 100, 560, 560);
        threads = std::make_unique<TmvcContextTree>(form.get(), cm.get(), 0x05C3, id);
        data = std::make_unique<TmvcContextTree>(form.get(), cm.get(), 0x0204, id);
        watches = std::make_unique<TmvcContextTree>(form.get(), cm.get(), kCtWatches, id);
        threads->Tree().SetBounds(0, 0, 560, 90);
        data->Tree().SetBounds(0, 92, 560, 370);
        watches->Tree().SetBounds(0, 464, 560, 96);
        host.frameTrees = {data.get()};
        form->Show();
        for (TmvcContextTree* t : {threads.get(), data.get(), watches.get()}) {
            t->SetHost(&host);
            t->SetStopped(true);
            t->Rebuild();
        }
    }
    void RebuildAll() {
        cm->Refresh();
        for (TmvcContextTree* t : {threads.get(), data.get(), watches.get()}) t->Rebuild();
    }
    void TearTrees() {
        watches.reset();
        data.reset();
        threads.reset();
        form.reset();
    }
    Host host;
    std::unique_ptr<TContextManager> cm;
    std::unique_ptr<ui::Form> form;
    std::unique_ptr<TmvcContextTree> threads, data, watches;
};

const std::vector<std::string> kTreeItems = {"Collapse All", "Save to File...", "Properties..."};

// A row's items followed by the tree's ("-" entries are not among the items).
std::vector<std::string> With(std::vector<std::string> node, const std::vector<std::string>& tree) {
    node.insert(node.end(), tree.begin(), tree.end());
    return node;
}

TEST_F(ContextTreePopup, ItemsOfThreadFrameVariableAndWatchRows) {
    ASSERT_TRUE(startAt("\"1 $ 2\" 3 4"));
    Open();
    const int32_t id = owner_.current->getId();

    // The tree's own thread: "New View" is never enabled, "Select Thread" not on it.
    ui::TreeView::Row thread = FindRow(threads->Tree(), nullptr, "* thread");
    ASSERT_NE(thread, nullptr) << Lines(threads->Tree());
    threads->BuildPopup(thread);
    EXPECT_EQ(Captions(*threads), With({"Goto Thread", "New View", "Select Thread"}, kTreeItems));
    EXPECT_EQ(Captions(*threads, true), With({"Goto Thread"}, kTreeItems));
    ASSERT_TRUE(Click(*threads, "Goto Thread"));
    EXPECT_EQ(host.frames, (std::vector<std::pair<int32_t, int32_t>>{{id, 1}}));
    // A frame with a line: "Goto Method" moves the frame trees and shows it.
    ui::TreeView::Row frame = FindRow(threads->Tree(), thread, "main()");
    ASSERT_NE(frame, nullptr) << Lines(threads->Tree());
    threads->BuildPopup(frame);
    EXPECT_EQ(Captions(*threads, true), With({"Goto Method"}, kTreeItems));
    EXPECT_EQ(data->GetShownFrame(), 1);
    ASSERT_TRUE(Click(*threads, "Goto Method"));
    EXPECT_EQ(host.frames.back(), std::make_pair(id, 1));

    // An int local: hex, modify, watch, inspect.
    ui::TreeView::Row i = FindRow(data->Tree(), nullptr, "i: int = 0");
    ASSERT_NE(i, nullptr) << Lines(data->Tree());
    data->BuildPopup(i);
    EXPECT_EQ(Captions(*data, true), With({"Show Hex Value", "Modify Value...", "Watch", "Inspect"}, kTreeItems));
    ASSERT_TRUE(Click(*data, "Watch"));
    ASSERT_TRUE(Click(*data, "Inspect"));
    EXPECT_EQ(host.watches, std::vector<std::string>{"i"});
    EXPECT_EQ(host.inspected, std::vector<std::string>{"i"});
    // An array of strings: its range, no hex.
    ui::TreeView::Row lines = FindRow(data->Tree(), nullptr, "lines: java.lang.String[3]");
    ASSERT_NE(lines, nullptr) << Lines(data->Tree());
    data->BuildPopup(lines);
    EXPECT_EQ(Captions(*data).front(), "Adjust Range...");
    EXPECT_EQ(Captions(*data, true).size(), 6u) << testing::PrintToString(Captions(*data, true));
    // A scope row has no items of its own; neither has empty space.
    data->BuildPopup(FindRow(data->Tree(), nullptr, "Local"));
    EXPECT_EQ(Captions(*data), kTreeItems);

    // The watch tree: empty space offers the watch list's items.
    watches->BuildPopup(nullptr);
    EXPECT_EQ(Captions(*watches), With({}, {"Add New Watch...", "Remove All Watches", "Collapse All",
                                            "Save to File...", "Properties..."}));
    EXPECT_EQ(Captions(*watches, true)[1], "Collapse All") << "nothing to remove yet";
    watches->AddWatch("i");
    watches->AddWatch("calc");
    ui::TreeView::Row w = FindRow(watches->Tree(), nullptr, "i: int = 0");
    ASSERT_NE(w, nullptr) << Lines(watches->Tree());
    watches->BuildPopup(w);
    EXPECT_EQ(Captions(*watches), With({"Show Hex Value", "Modify Value...", "Edit Watch...", "Remove Watch...",
                                        "Watch", "Inspect"},
                                       {"Add New Watch...", "Remove All Watches", "Collapse All", "Save to File...",
                                        "Properties..."}));
    // Shift+F10 without a selected row: the tree's own popup; with one, the row's.
    watches->Tree().SetFocus();
    watches->Tree().Select(nullptr);
    ui::input::PressKey(watches->Tree(), 121, ui::ssShift);
    EXPECT_EQ(Captions(*watches).front(), "Add New Watch...");
    watches->Tree().Select(w);
    ui::input::PressKey(watches->Tree(), 121, ui::ssShift);
    EXPECT_EQ(Captions(*watches).front(), "Show Hex Value");
    // While the debuggee runs the tree takes no popup.
    watches->SetStopped(false);
    watches->BuildPopup(nullptr);
    ui::input::PressKey(watches->Tree(), 121, ui::ssShift);
    EXPECT_EQ(Captions(*watches).front(), "Add New Watch...");
}

TEST_F(ContextTreePopup, ModifyHexRangeAndTheWatchItems) {
    ASSERT_TRUE(startAt("\"1 $ 2\" 3 4"));
    Open();

    // "Modify Value...": the dialog shows the current value; a bad escape is refused.
    ui::TreeView::Row i = FindRow(data->Tree(), nullptr, "i: int = 0");
    ASSERT_NE(i, nullptr) << Lines(data->Tree());
    std::string fullName, current;
    SetDebugDialogRunner([&](ui::Form& f) {
        auto& d = dynamic_cast<TFormChangeValue&>(f);
        fullName = d.FullName->Caption();
        current = d.CurrentValueBox->Text();
        EXPECT_FALSE(d.ButtonOk->Enabled());
        d.ComboBoxNewValue->SetText("\\q");
        d.ButtonOk->Click();
        EXPECT_FALSE(d.accepted);
        d.ComboBoxNewValue->SetText("10");
        d.ButtonOk->Click();
    });
    data->BuildPopup(i);
    ASSERT_TRUE(Click(*data, "Modify Value..."));
    EXPECT_EQ(fullName, "int i");
    EXPECT_EQ(current, "0");
    EXPECT_EQ(gMessages, std::vector<std::string>{"You must fill in a valid new value"});
    EXPECT_EQ(host.refreshes, 1);
    i = FindRow(data->Tree(), nullptr, "i: int = ");
    ASSERT_NE(i, nullptr) << Lines(data->Tree());
    EXPECT_EQ(data->Tree().Text(i), "i: int = 10");

    // "Show Hex Value" flips the owner's choice; the menu then offers decimal.
    data->BuildPopup(i);
    ASSERT_TRUE(Click(*data, "Show Hex Value"));
    EXPECT_TRUE(owner_.hex);
    i = FindRow(data->Tree(), nullptr, "i: int = ");
    EXPECT_EQ(data->Tree().Text(i), "i: int = 0xa") << Lines(data->Tree());
    data->BuildPopup(i);
    EXPECT_EQ(Captions(*data).front(), "Show Decimal Value");
    ASSERT_TRUE(Click(*data, "Show Decimal Value"));
    EXPECT_EQ(data->Tree().Text(FindRow(data->Tree(), nullptr, "i: int = ")), "i: int = 10");

    // "Adjust Range...": elements 1 and 2 of the three; a count past the end keeps OK disabled.
    ui::TreeView::Row lines = FindRow(data->Tree(), nullptr, "lines: java.lang.String[3]");
    ASSERT_NE(lines, nullptr);
    bool pastEndRefused = false;
    std::string actualCount;
    SetDebugDialogRunner([&](ui::Form& f) {
        auto& d = dynamic_cast<TFormAdjustRange&>(f);
        actualCount = d.LabelActualCount->Caption();
        d.Edit1->SetText("1");
        d.Edit2->SetText("3");
        pastEndRefused = !d.ButtonOk->Enabled();
        d.Edit2->SetText("2");
        d.ButtonOk->Click();
    });
    data->BuildPopup(lines);
    ASSERT_TRUE(Click(*data, "Adjust Range..."));
    EXPECT_TRUE(pastEndRefused);
    EXPECT_EQ(actualCount, "3");
    const TVarCacheItem* item = owner_.cache.Find("lines");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->first, 1);
    EXPECT_EQ(item->count, 2);
    lines = FindRow(data->Tree(), nullptr, "lines: java.lang.String[3]");
    data->OpenRow(lines);
    std::vector<std::string> elements;
    for (ui::TreeView::Row r : data->Tree().Children(lines)) elements.push_back(data->Tree().Text(r));
    EXPECT_EQ(elements, (std::vector<std::string>{"lines[1]: java.lang.String = \"3\"", "lines[2]: java.lang.String = \"4\""}))
        << Lines(data->Tree());
    // The range holds after a step.
    ASSERT_TRUE(stepOver());
    RebuildAll();
    lines = FindRow(data->Tree(), nullptr, "lines: java.lang.String[3]");
    EXPECT_EQ(data->Tree().Children(lines).size(), 2u) << Lines(data->Tree());

    // The watch items: the same text leaves the record, a new one replaces it.
    watches->AddWatch("i");
    const int changedBefore = host.settingsChanged;
    ui::SetInputQueryPrompt([](const std::string& title, const std::string& prompt, std::string& text) {
        EXPECT_EQ(title, "Edit Watch Expression");
        EXPECT_EQ(prompt, "Modify expression to watch");
        return true;  // unchanged
    });
    watches->BuildPopup(FindRow(watches->Tree(), nullptr, "i: int"));
    ASSERT_TRUE(Click(*watches, "Edit Watch..."));
    EXPECT_EQ(host.settingsChanged, changedBefore + 1);
    EXPECT_EQ(watches->GetWatchList(), std::vector<std::string>{"i"});
    ui::SetInputQueryPrompt([](const std::string&, const std::string&, std::string& text) {
        text = "i + 1";
        return true;
    });
    watches->BuildPopup(FindRow(watches->Tree(), nullptr, "i: int"));
    ASSERT_TRUE(Click(*watches, "Edit Watch..."));
    EXPECT_EQ(watches->GetWatchList(), std::vector<std::string>{"i + 1"});
    ASSERT_EQ(watches->Tree().Children(nullptr).size(), 1u);
    EXPECT_EQ(watches->Tree().Text(watches->Tree().Children(nullptr)[0]).rfind("i + 1", 0), 0u) << Lines(watches->Tree());
    watches->BuildPopup(watches->Tree().Children(nullptr)[0]);
    ASSERT_TRUE(Click(*watches, "Remove Watch..."));
    EXPECT_TRUE(watches->GetWatchList().empty());
    EXPECT_TRUE(watches->Tree().Children(nullptr).empty());
    watches->AddWatch("i");
    watches->AddWatch("calc");
    watches->BuildPopup(nullptr);
    ASSERT_TRUE(Click(*watches, "Remove All Watches"));
    EXPECT_TRUE(watches->GetWatchList().empty());

    // "Save to File...": one line per visible row, two blanks per level, CR LF.
    const std::string path = (dir_ / "tree.log").string();
    ui::SetSaveFilePrompt([&](const ui::SaveFileRequest& r, std::string& chosen) {
        EXPECT_EQ(r.filter, "Log File (*.log)|*.log|Text File (*.txt)|*.txt|All Files (*.*)|*.*");
        chosen = path;
        return true;
    });
    threads->BuildPopup(nullptr);
    ASSERT_TRUE(Click(*threads, "Save to File..."));
    std::ifstream in(path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    std::string expected;
    for (const auto& [level, text] : threads->Tree().VisibleLines())
        expected += std::string(size_t(level) * 2, ' ') + text + "\r\n";
    EXPECT_EQ(saved.str(), expected);
    EXPECT_NE(saved.str().find("\r\n  main()"), std::string::npos) << saved.str();
}

// "Properties...": only "Static" ticked in the "Public" row shows public
// statics and hides protected and private members with any modifier.
TEST_F(ContextTreePopup, PropertiesRebuildTheOptionAndFilterWords) {
    ASSERT_TRUE(startAt("\"1 $ 2\" 3 4"));
    Open();
    ui::TreeView::Row calc = FindRow(data->Tree(), nullptr, "calc: sample.calc.Interpreter");
    ASSERT_NE(calc, nullptr) << Lines(data->Tree());
    data->OpenRow(calc);
    EXPECT_NE(FindRow(data->Tree(), calc, "globals: "), nullptr) << "private final shown by default";
    EXPECT_NE(FindRow(data->Tree(), calc, "errors: int"), nullptr);
    bool gridEnabled = false, threadsDisabled = false;
    SetDebugDialogRunner([&](ui::Form& f) {
        auto& d = dynamic_cast<TFormContextTreeOptions&>(f);
        EXPECT_TRUE(d.RadioContext->Checked());
        EXPECT_TRUE(d.CheckData->Checked());
        EXPECT_FALSE(d.CheckThreads->Checked());
        threadsDisabled = !d.RadioAllThreads->Enabled() && !d.CheckLine->Enabled();
        gridEnabled = d.grid[0][0]->Enabled();
        // The default words: every modifier but static.
        EXPECT_FALSE(d.grid[0][0]->Checked());
        EXPECT_TRUE(d.grid[2][1]->Checked());
        // A click on a row label toggles its five boxes (Static on, the rest
        // off); then Static is unticked again in "Protected" and "Private".
        d.rowLabels[0]->MouseDown(ui::MouseButton::Left, 0, 1, 1);
        d.rowLabels[1]->MouseDown(ui::MouseButton::Left, 0, 1, 1);
        d.rowLabels[2]->MouseDown(ui::MouseButton::Left, 0, 1, 1);
        EXPECT_TRUE(d.grid[1][0]->Checked());
        EXPECT_FALSE(d.grid[1][1]->Checked());
        d.grid[1][0]->Click();
        d.grid[2][0]->Click();
        // A column label toggles its three boxes.
        d.columnLabels[1]->MouseDown(ui::MouseButton::Left, 0, 1, 1);
        EXPECT_TRUE(d.grid[2][1]->Checked());
        d.columnLabels[1]->MouseDown(ui::MouseButton::Left, 0, 1, 1);
        EXPECT_TRUE(d.grid[0][0]->Checked());
        for (int r = 1; r < 3; ++r)
            for (int c = 0; c < 5; ++c) EXPECT_FALSE(d.grid[r][c]->Checked()) << r << c;
        d.Show();
        std::filesystem::create_directories(TW_SHOTS_DIR);
        ui::ProcessEvents();
        d.Grab().SavePng(std::string(TW_SHOTS_DIR) + "/context-tree-properties.png");
        d.ButtonOk->Click();
    });
    data->BuildPopup(nullptr);
    ASSERT_TRUE(Click(*data, "Properties..."));
    EXPECT_TRUE(threadsDisabled);
    EXPECT_TRUE(gridEnabled);
    EXPECT_EQ(data->GetOptions(), 0x0204);
    EXPECT_EQ(data->GetFilters()[0], 0x109);
    EXPECT_EQ(data->GetFilters()[1], 0x104);
    EXPECT_EQ(data->GetFilters()[2], 0x102);
    EXPECT_EQ(host.settingsChanged, 1);
    calc = FindRow(data->Tree(), nullptr, "calc: sample.calc.Interpreter");
    ASSERT_NE(calc, nullptr);
    data->OpenRow(calc);
    EXPECT_EQ(FindRow(data->Tree(), calc, "globals: "), nullptr) << Lines(data->Tree());
    EXPECT_NE(FindRow(data->Tree(), calc, "errors: int"), nullptr) << Lines(data->Tree());

    // The threads tree: "Current Thread" clears the all-threads bit and the manager follows.
    cm->SetAllThreads(true);
    SetDebugDialogRunner([&](ui::Form& f) {
        auto& d = dynamic_cast<TFormContextTreeOptions&>(f);
        EXPECT_TRUE(d.RadioAllThreads->Enabled());
        EXPECT_FALSE(d.grid[0][0]->Enabled()) << "no data: no grid";
        d.RadioCurrentThread->Click();
        d.CheckSource->Click();
        d.ButtonOk->Click();
    });
    threads->BuildPopup(nullptr);
    ASSERT_TRUE(Click(*threads, "Properties..."));
    EXPECT_EQ(threads->GetOptions(), 0x00C3);
    EXPECT_FALSE(cm->AllThreads());
    EXPECT_NE(Lines(threads->Tree()).find("  main() : 50, sample.calc.Main\n"), std::string::npos)
        << Lines(threads->Tree());
}

// The context window's trees take a debug process's saved settings: the
// words, and the watches of the watch tree.
TEST_F(ContextTreePopup, TheContextWindowTakesTheSavedTreeSettings) {
    ASSERT_TRUE(startAt("\"1 $ 2\" 3 4"));
    Open();
    TContextTreeSettings threadsTree, dataTree, watchTree;
    threadsTree.flags = 0x00C3;
    dataTree.flags = 0x0204;
    dataTree.varTyA = 0x109;
    watchTree.flags = kCtWatches;
    watchTree.watches = {"i", "calc"};
    const TContextTreeSettings* settings[3] = {&threadsTree, &dataTree, &watchTree};
    TFormDebugContext window;
    window.Bind(cm.get(), owner_.current->getId(), settings);
    EXPECT_EQ(window.Threads().GetOptions(), 0x00C3);
    EXPECT_EQ(window.Data().GetFilters()[0], 0x109);
    EXPECT_EQ(window.Watches().GetWatchList(), (std::vector<std::string>{"i", "calc"}));
    window.SetStopped(true);
    window.Rebuild();
    EXPECT_NE(FindRow(window.Watches().Tree(), nullptr, "i: int = 0"), nullptr) << Lines(window.Watches().Tree());
}

TEST(ValueDialogs, EscapesAndRanges) {
    EXPECT_TRUE(ValidEscapes("a\\u00e9 b"));
    EXPECT_TRUE(ValidEscapes("\\n\\t\\\\"));
    EXPECT_FALSE(ValidEscapes("\\u00e9b"));
    EXPECT_FALSE(ValidEscapes("\\q"));
    EXPECT_FALSE(ValidEscapes("end\\"));
    ui::InitApplication();
    TFormAdjustRange d;
    d.Setup("int[] a", 0, 10, 0, 10);
    EXPECT_TRUE(d.ButtonOk->Enabled());
    for (const auto& [start, count, ok] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"9", "1", true}, {"9", "2", false}, {"0", "0", false}, {" 3 ", "4", true}, {"x", "1", false}, {"", "1", false}}) {
        d.Edit1->SetText(start);
        d.Edit2->SetText(count);
        EXPECT_EQ(d.ButtonOk->Enabled(), ok) << start << "/" << count;
    }
    // The up-downs' limits follow the entered range: the count up to what is left after the start.
    d.Edit1->SetText("6");
    d.Edit2->SetText("3");
    EXPECT_EQ(d.UpDown2->Maximum(), 4);
    EXPECT_EQ(d.UpDown1->Maximum(), 7);
    d.UpDown2->Step(true);
    d.UpDown2->Step(true);
    EXPECT_EQ(d.Edit2->Text(), "4");
    EXPECT_TRUE(d.ButtonOk->Enabled());
    d.UpDown1->Step(true);  // no room left for the count
    EXPECT_EQ(d.Edit1->Text(), "6");
}

}  // namespace
