// Context trees offscreen on the real kernel with the sample: the threads
// tree with the frame, the data tree with the locals, an object opened with
// the keyboard that stays open with its new values after steps, a watch tree
// that follows the steps; rows of an ended run say "not available"; a native
// program's thread row and frame rows.
#include <algorithm>
#include <filesystem>

#include "ide/debugger/windows/ContextTree.h"
#include "ide/debugger/windows/tests/KernelRun.h"
#include "ui/Application.h"
#include "ui/Canvas.h"
#include "ui/Form.h"

using namespace wintest;

namespace {

std::string Shot(ui::Control& c, const std::string& name) {
    std::filesystem::create_directories(TW_SHOTS_DIR);
    const std::string path = std::string(TW_SHOTS_DIR) + "/" + name;
    ui::ProcessEvents();
    c.Grab().SavePng(path);
    return path;
}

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

class ContextTreeOnKernel : public KernelRun {
protected:
    void SetUp() override {
        KernelRun::SetUp();
        ui::InitApplication();
    }
};

TEST(ContextTreeCaptions, FramesAndFilters) {
    const std::string text = "run() : 24, sample.calc.Interpreter, Interpreter.java";
    EXPECT_EQ(TmvcContextTree::FrameCaption(text, kCtClassName), "run() : sample.calc.Interpreter");
    EXPECT_EQ(TmvcContextTree::FrameCaption(text, kCtLineNumber | kCtClassName), "run() : 24, sample.calc.Interpreter");
    EXPECT_EQ(TmvcContextTree::FrameCaption(text, kCtLineNumber | kCtClassName | kCtSourceFile),
              "run() : 24, sample.calc.Interpreter, Interpreter.java");
    EXPECT_EQ(TmvcContextTree::FrameCaption("no colon", kCtSourceFile), ":no colon");
}

TEST_F(ContextTreeOnKernel, ThreadsFramesLocalsAndAnOpenObjectAcrossSteps) {
    ASSERT_TRUE(startAt("\"1 $ 2\" 3 4"));
    TContextManager cm(&owner_);
    cm.Refresh();
    const int32_t id = owner_.current->getId();
    ui::Form form;
    form.SetCaption("Debugger");
    form.SetBounds(100, 100, 560, 560);
    TmvcContextTree threads(&form, &cm, 0x05C3, id);
    TmvcContextTree data(&form, &cm, 0x0204, id);
    TmvcContextTree watches(&form, &cm, kCtWatches, id);
    threads.Tree().SetBounds(0, 0, 560, 90);
    data.Tree().SetBounds(0, 92, 560, 370);
    watches.Tree().SetBounds(0, 464, 560, 96);
    form.Show();
    for (TmvcContextTree* t : {&threads, &data, &watches}) t->SetStopped(true);
    threads.Rebuild();
    data.Rebuild();
    watches.AddWatch("i");
    watches.AddWatch("calc.errors");
    // The threads tree: this thread, marked, at its breakpoint, with its frame.
    const std::string shown = Lines(threads.Tree());
    EXPECT_NE(shown.find("* thread \""), std::string::npos) << shown;
    EXPECT_NE(shown.find("stopped at breakpoint"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  main() : 50, sample.calc.Main, Main.java"), std::string::npos) << shown;
    // The data tree: the frame's locals.
    ui::TreeView& tree = data.Tree();
    EXPECT_NE(FindRow(tree, nullptr, "Local"), nullptr) << Lines(tree);
    EXPECT_NE(FindRow(tree, nullptr, "i: int = 0"), nullptr) << Lines(tree);
    EXPECT_NE(FindRow(tree, nullptr, "lines: java.lang.String[3] = "), nullptr) << Lines(tree);
    ui::TreeView::Row calc = FindRow(tree, nullptr, "calc: sample.calc.Interpreter = ");
    ASSERT_NE(calc, nullptr) << Lines(tree);
    EXPECT_FALSE(tree.Expanded(calc));
    // Opened with the keyboard, as a user does.
    tree.SetFocus();
    tree.Select(calc);
    ui::input::PressKey(tree, ui::keys::Right);
    ui::ProcessEvents();
    ASSERT_TRUE(tree.Expanded(calc));
    EXPECT_NE(FindRow(tree, calc, "errors: int = 0"), nullptr) << Lines(tree);
    EXPECT_NE(FindRow(watches.Tree(), nullptr, "i: int = 0"), nullptr) << Lines(watches.Tree());
    Shot(form, "context-trees-stopped.png");

    // Step on to the next pass: the object stays open with its new values.
    for (int step = 0; step < 6; ++step) {
        ASSERT_TRUE(stepOver());
        cm.Refresh();
        threads.Rebuild();
        data.Rebuild();
        watches.Rebuild();
        if (FindRow(data.Tree(), nullptr, "i: int = 1")) break;
    }
    calc = FindRow(tree, nullptr, "calc: sample.calc.Interpreter = ");
    ASSERT_NE(calc, nullptr) << Lines(tree);
    EXPECT_TRUE(tree.Expanded(calc)) << Lines(tree);
    EXPECT_NE(FindRow(tree, calc, "errors: int = 1"), nullptr) << Lines(tree);
    EXPECT_NE(FindRow(watches.Tree(), nullptr, "i: int = 1"), nullptr) << Lines(watches.Tree());
    EXPECT_NE(FindRow(watches.Tree(), nullptr, "errors: int = 1"), nullptr) << Lines(watches.Tree());
    Shot(form, "context-trees-after-steps.png");

    // The run ends: the trees let go of every record and show nothing stale.
    ASSERT_TRUE(runToEnd());
    owner_.current = nullptr;
    for (TmvcContextTree* t : {&threads, &data, &watches}) t->SessionEnded();
    cm.Refresh();
    data.Rebuild();
    EXPECT_TRUE(data.Tree().VisibleLines().empty()) << Lines(data.Tree());
}

// A native program's thread in the threads tree: its row named by its OS
// thread id in the program's group, its frame rows with function, line and
// file as a Java thread's are.
TEST_F(ContextTreeOnKernel, ANativeThreadsRowAndFrames) {
    if (!TW_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386";
    auto env = std::make_unique<TDebugEnvironment>();
    env->push_back("PATH=/usr/bin:/bin");
    process_ = CreateDebugProcApi(kBackEndKernel, &ide_, TW_NATIVE_SAMPLE, "", std::move(env), dir_.c_str(), "", "");
    owner_.api = process_.get();
    ASSERT_TRUE(process_->breakpointAdd({TW_NATIVE_SAMPLE_SOURCE, 17}, &tag_));
    ASSERT_EQ(process_->prepareToRun(false), kRunOk);
    ASSERT_TRUE(runUntil([&] { return !ide_.hits.empty() || ide_.gone; }));
    ASSERT_TRUE(runUntil([&] { return ide_.stops >= 2 || ide_.gone; }));
    ASSERT_FALSE(ide_.gone);
    owner_.current = ide_.lastStopped;
    ASSERT_NE(owner_.current, nullptr);
    // Into square: two frames.
    const int before = ide_.stops;
    owner_.current->traceInto();
    ASSERT_TRUE(runUntil([&] { return ide_.stops > before || ide_.gone; }));
    TContextManager cm(&owner_);
    cm.Refresh();
    ui::Form form;
    form.SetCaption("Debugger");
    form.SetBounds(100, 100, 560, 200);
    TmvcContextTree threads(&form, &cm, 0x05C3, owner_.current->getId());
    threads.Tree().SetBounds(0, 0, 560, 200);
    form.Show();
    threads.SetStopped(true);
    threads.Rebuild();
    const std::string shown = Lines(threads.Tree());
    const std::string name = owner_.current->getInfo().threadName;
    EXPECT_NE(shown.find("* thread \"" + name + "\" in group \"sumsq\", id " +
                         std::to_string(owner_.current->getId()) + ", stopped (completed step)"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("  square() : 7, sumsq.c\n  main() : 17, sumsq.c\n"), std::string::npos) << shown;
    // Frames without source (the C library's) show their function alone.
    EXPECT_EQ(shown.find(":?" "?()"), std::string::npos) << shown;
    Shot(form, "context-tree-native.png");
    ide_.hitAnswer = false;
    ASSERT_TRUE(runToEnd());
    owner_.current = nullptr;
    threads.SessionEnded();
}

}  // namespace

namespace {

// The owner that notes whether the hourglass showed while the manager read a value.
class HourglassOwner : public Owner {
public:
    std::vector<bool> busy;
    TVarCache* VarCache() override {
        busy.push_back(ui::BusyCursorShown());
        return Owner::VarCache();
    }
};

class Hourglass : public KernelRun {
protected:
    void SetUp() override {
        KernelRun::SetUp();
        ui::InitApplication();
    }
};

// Opening an object's row reads its members under the hourglass; the
// cursor is back once they are shown.
TEST_F(Hourglass, OpeningARowReadsItsMembersUnderTheHourglass) {
    ASSERT_TRUE(startAt("3 4"));
    HourglassOwner owner;
    owner.api = owner_.api;
    owner.current = owner_.current;
    TContextManager cm(&owner);
    cm.Refresh();
    ui::Form form;
    TmvcContextTree data(&form, &cm, 0x0204, owner.current->getId());
    data.SetStopped(true);
    data.Rebuild();
    ui::TreeView::Row calc = FindRow(data.Tree(), nullptr, "calc: sample.calc.Interpreter");
    ASSERT_NE(calc, nullptr) << Lines(data.Tree());
    owner.busy.clear();
    data.OpenRow(calc);
    ASSERT_FALSE(owner.busy.empty());
    EXPECT_EQ(std::count(owner.busy.begin(), owner.busy.end(), false), 0);
    EXPECT_FALSE(ui::BusyCursorShown());
    EXPECT_TRUE(runToEnd());
}

}  // namespace
