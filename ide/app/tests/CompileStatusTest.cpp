// A make's progress and outcome on the compile thread: Cancel, the hooks'
// states, an output directory that cannot be made, the outcome texts, and the
// end of a build whose thread is gone. The build service is a scripted one that asks for
// each source the way the real one does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <thread>

#include "TestSupport.h"
#include "ide/app/CompileStatus.h"
#include "ide/app/CompilerStatusView.h"
#include "ui/Canvas.h"
#include "ui/Form.h"
#include "ui/Application.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;

// Compiles each root source into "<out>/<name>.class" after asking for it;
// can hold after a number of files until released.
struct ScriptedService : IBuildService {
    int holdAfter = -1;
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false, released = false;
    int makes = 0;
    bool errorAfterCancel = false;

    void DoStart() override {}
    void DoEnd() override {}
    void SetClassPath(const std::vector<std::string>&) override {}
    void SetSourcePath(const std::vector<std::string>&) override {}
    void SetParameter(const std::string&, const std::string&) override {}
    void Make(const std::vector<std::string>& sources, const std::vector<std::string>&,
              const std::vector<std::string>&, const std::vector<std::string>&, const std::string& out,
              IBuildLog& log, bool) override {
        ++makes;
        for (size_t i = 0; i < sources.size(); ++i) {
            if (int(i) == holdAfter) {
                std::unique_lock<std::mutex> lock(mutex);
                held = true;
                cv.notify_all();
                cv.wait(lock, [&] { return released; });
                if (errorAfterCancel) log.Message({"/src/Late.java", 1, 1, 0, "late error", false});
            }
            if (!AuthorizeCompile(sources[i])) return;
            testing::WriteFile(fs::path(out) / (fs::path(sources[i]).stem().string() + ".class"), "class");
        }
    }
    void WaitHeld() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return held; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
};

// Nodes whose collect hook gives their URL as a source; a script may set
// other states or add files.
struct ScriptedNodes : IBuildNodes {
    std::map<std::string, uint8_t> collectState, prepareState;
    std::map<std::string, std::vector<std::string>> prepareAdds;
    std::vector<std::string> calls;
    void CollectBuild(const std::string& url, const std::string&, bool, TBuildLists& lists, uint8_t& state) override {
        calls.push_back("collect " + url);
        lists.sources.push_back(url);
        if (auto it = collectState.find(url); it != collectState.end()) state = it->second;
    }
    void PrepareBuild(const std::string& url, const std::string&, bool, TBuildLists& lists, uint8_t& state) override {
        calls.push_back("prepare " + url);
        if (auto it = prepareAdds.find(url); it != prepareAdds.end()) {
            for (const std::string& f : it->second) lists.sources.push_back(f);
            prepareAdds.erase(it);
            state = bsStartOver;
        } else if (auto st = prepareState.find(url); st != prepareState.end()) {
            state = st->second;
        }
    }
};

// The sources of each make the service was asked for.
struct RecordingService : ScriptedService {
    std::vector<std::vector<std::string>> made;
    void Make(const std::vector<std::string>& sources, const std::vector<std::string>& p,
              const std::vector<std::string>& ps, const std::vector<std::string>& pp, const std::string& out,
              IBuildLog& log, bool r) override {
        made.push_back(sources);
        ScriptedService::Make(sources, p, ps, pp, out, log, r);
    }
};

// One build: the controller, its status line, and the thread's end.
struct Build {
    std::shared_ptr<TCompilerStatusLine> line = std::make_shared<TCompilerStatusLine>(*platform::MainDispatcher());
    std::shared_ptr<TCompileStatus> status = std::make_shared<TCompileStatus>(line, *platform::MainDispatcher(), 0);
    std::vector<TCompilerStatusLine::Shown> shown;
    std::vector<std::thread::id> shownOn;
    std::vector<TCompileMessage> lines;
    bool finished = false;
    TJavaCompile::End end = TJavaCompile::End::Failed;
    std::unique_ptr<TJavaCompile> thread;

    Build() {
        line->OnChanged = [this](const TCompilerStatusLine::Shown& s) {
            shown.push_back(s);
            shownOn.push_back(std::this_thread::get_id());
        };
        status->OnLine = [this](const TCompileMessage& m, bool) { lines.push_back(m); };
        SetCurrentCompileStatus(status);
    }
    ~Build() {
        thread.reset();
        SetCurrentCompileStatus(nullptr);
        line->OnChanged = nullptr;
    }
    void Start(IBuildService& service, IBuildNodes& nodes, const fs::path& out, int files) {
        TJavaCompile::Args a;
        a.outDir = out.string();
        for (int i = 0; i < files; ++i) a.nodeList.push_back("/src/C" + std::to_string(i) + ".java");
        thread = std::make_unique<TJavaCompile>(std::move(a), service, nodes, *status, *platform::MainDispatcher(),
                                                [this](TJavaCompile::End e) {
                                                    finished = true;
                                                    end = e;
                                                });
        line->EnableCancel(true);
        thread->Start();
    }
    bool Wait() { return ui::RunUntil([&] { return finished; }, 10000); }
};

class CompileStatusTest : public ::testing::Test {
protected:
    void SetUp() override { testing::EnsureApplication(); }
    testing::TempDir dir;
};

TEST_F(CompileStatusTest, CancelStopsAtTheNextFileAndSaysSo) {
    ScriptedService service;
    service.holdAfter = 2;
    service.errorAfterCancel = true;
    ScriptedNodes nodes;
    fs::path out = dir.path() / "out";
    Build run;
    run.Start(service, nodes, out, 5);
    service.WaitHeld();
    ASSERT_TRUE(ui::RunUntil([&] { return !run.shown.empty() && run.shown.back().cancelEnabled; }, 5000));
    run.line->Cancel();
    service.Release();
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(run.end, TJavaCompile::End::Cancelled);
    EXPECT_FALSE(run.status->Succeeded());
    EXPECT_EQ(run.status->Finish().text, "Aborted by user");
    // Two files were made before Cancel; the third was refused.
    EXPECT_TRUE(fs::exists(out / "C1.class"));
    EXPECT_FALSE(fs::exists(out / "C2.class"));
    // The error reported after Cancel is dropped: the cancel line is the last.
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines.back().message, "Compile terminated by user");
    EXPECT_EQ(run.lines.back().kind, 3);
    // What the status line showed, in order: the files it compiled, then aborting.
    bool sawFile = false, sawAborting = false;
    for (const auto& s : run.shown) {
        if (s.caption == "Compiling:" && s.detail == "[2] /src/C1.java") sawFile = true;
        if (s.aborting && s.detail == "Aborting...") sawAborting = true;
    }
    EXPECT_TRUE(sawFile);
    EXPECT_TRUE(sawAborting);
    // Every change reached the main thread, queued.
    for (auto id : run.shownOn) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_FALSE(run.line->Snapshot().cancelEnabled);
    // No prepare pass runs after a cancelled make.
    for (const std::string& c : nodes.calls) EXPECT_EQ(c.rfind("prepare", 0), std::string::npos) << c;
}

TEST_F(CompileStatusTest, TheHooksStateSteersTheBuild) {
    fs::path out = dir.path() / "out";
    {
        // State 2 from the first node ends the build without a make.
        RecordingService service;
        ScriptedNodes nodes;
        nodes.collectState["/src/C0.java"] = bsStop;
        Build run;
        run.Start(service, nodes, out, 3);
        ASSERT_TRUE(run.Wait());
        EXPECT_EQ(run.end, TJavaCompile::End::Stopped);
        EXPECT_EQ(service.makes, 0);
        // The hook that changed the state ended its pass: the others stay queued.
        EXPECT_EQ(nodes.calls, std::vector<std::string>{"collect /src/C0.java"});
    }
    {
        // A prepare hook that adds a file and sets 0: a second make of only that file.
        RecordingService service;
        ScriptedNodes nodes;
        nodes.prepareAdds["/src/C1.java"] = {"/src/Gen.java"};
        Build run;
        run.Start(service, nodes, out, 2);
        ASSERT_TRUE(run.Wait());
        EXPECT_EQ(run.end, TJavaCompile::End::Done);
        ASSERT_EQ(service.made.size(), 2u);
        EXPECT_EQ(service.made[0], (std::vector<std::string>{"/src/C0.java", "/src/C1.java"}));
        EXPECT_EQ(service.made[1], std::vector<std::string>{"/src/Gen.java"});
        EXPECT_TRUE(fs::exists(out / "Gen.class"));
    }
    {
        // State 3 from a collect hook ends as cancelled, without a make.
        RecordingService service;
        ScriptedNodes nodes;
        nodes.collectState["/src/C1.java"] = bsCancelled;
        Build run;
        run.Start(service, nodes, out, 3);
        ASSERT_TRUE(run.Wait());
        EXPECT_EQ(run.end, TJavaCompile::End::Cancelled);
        EXPECT_EQ(service.makes, 0);
    }
    {
        // State 1 from a prepare hook runs the prepare pass again over what is left.
        RecordingService service;
        ScriptedNodes nodes;
        nodes.prepareState["/src/C0.java"] = bsPrepareAgain;
        Build run;
        run.Start(service, nodes, out, 2);
        ASSERT_TRUE(run.Wait());
        EXPECT_EQ(run.end, TJavaCompile::End::Done);
        EXPECT_EQ(service.makes, 1);
        EXPECT_EQ(nodes.calls.back(), "prepare /src/C1.java");
    }
}

TEST_F(CompileStatusTest, AnOutputDirectoryThatCannotBeMadeStopsTheBuildWithItsMessage) {
    ScriptedService service;
    ScriptedNodes nodes;
    testing::WriteFile(dir.path() / "plain", "a file, not a directory");
    fs::path out = dir.path() / "plain" / "out";
    Build run;
    run.Start(service, nodes, out, 1);
    ASSERT_TRUE(run.Wait());
    EXPECT_EQ(run.end, TJavaCompile::End::NoOutput);
    EXPECT_EQ(service.makes, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0].message, "Invalid output path: \"" + out.string() + "\"");
    EXPECT_TRUE(run.lines[0].file.empty());
    EXPECT_EQ(run.status->Finish().text, "Failed, with errors.");
}

TEST_F(CompileStatusTest, TheEndOfABuildWhoseThreadIsGoneDoesNotRun) {
    ScriptedService service;
    ScriptedNodes nodes;
    Build run;
    run.Start(service, nodes, dir.path() / "out", 2);
    run.thread->Join();  // the end is posted, not yet run
    run.thread.reset();
    ui::RunUntil([] { return false; }, 300);
    EXPECT_FALSE(run.finished);
}

// Nodes that look themselves up on the main thread, as the model's do.
struct SendingNodes : ScriptedNodes {
    void CollectBuild(const std::string& url, const std::string& p, bool r, TBuildLists& lists,
                      uint8_t& state) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platform::MainDispatcher()->Send([&] { ScriptedNodes::CollectBuild(url, p, r, lists, state); });
    }
};

TEST_F(CompileStatusTest, AThreadThatIsGoneWhileItAsksTheMainThreadEndsWithoutADeadlock) {
    ScriptedService service;
    SendingNodes nodes;
    Build run;
    run.Start(service, nodes, dir.path() / "out", 5);
    // Destroyed on the main thread while the thread sends to it: the wait
    // serves those calls, and the end is dropped.
    run.thread.reset();
    EXPECT_EQ(nodes.calls.size(), 10u);  // every collect and prepare hook ran
    ui::RunUntil([] { return false; }, 100);
    EXPECT_FALSE(run.finished);
}

TEST_F(CompileStatusTest, OutcomeTexts) {
    struct Case {
        int kind, errors, warnings;
        bool cancel;
        std::string label, text;
        bool bold;
    } cases[] = {
        {0, 0, 0, false, "Compiler:", "Successful, with no errors.", false},
        {1, 0, 0, false, "Running:", "Compiled successfully.", false},
        {0, 0, 2, false, "Compiler:", "Complete with warnings.", true},
        {1, 0, 1, false, "Running:", "Compiled with warnings.", true},
        {2, 0, 1, false, "Running:", "Compiled with warnings.", true},
        {0, 1, 1, false, "Compiler:", "Failed, with errors.", true},
        {2, 3, 0, false, "Compiler:", "Failed, with errors.", true},
        {1, 0, 0, true, "Compiler:", "Aborted by user", false},
    };
    for (const Case& c : cases) {
        auto line = std::make_shared<TCompilerStatusLine>(*platform::MainDispatcher());
        TCompileStatus status(line, *platform::MainDispatcher(), c.kind);
        line->EnableCancel(true);
        for (int i = 0; i < c.errors; ++i) status.AddError("e", 1, "/p/A.java", 1);
        for (int i = 0; i < c.warnings; ++i) status.AddWarning("w", 1, "/p/A.java", 1);
        if (c.cancel) line->Cancel();
        bool success = status.Succeeded();
        TCompileOutcome o = status.Finish();
        EXPECT_EQ(o.label, c.label) << c.text;
        EXPECT_EQ(o.text, c.text);
        EXPECT_EQ(o.bold, c.bold) << c.text;
        EXPECT_EQ(success, c.errors == 0 && !c.cancel) << c.text;
        EXPECT_EQ(status.Kind(), c.errors || c.cancel ? 0 : c.kind) << c.text;
    }
}

TEST_F(CompileStatusTest, TheFileCounterRunsThroughABuildAndStartsAgainWithReset) {
    TCompilerStatusLine line(*platform::MainDispatcher());
    line.ShowFile("/src/A.java");
    line.ShowFile("Update: p.B");
    EXPECT_EQ(line.Snapshot().detail, "[2] Update: p.B");
    line.CountError();
    line.Reset();
    EXPECT_EQ(line.Snapshot().errors, 0);
    line.ShowFile("/src/C.java");
    EXPECT_EQ(line.Snapshot().detail, "[1] /src/C.java");
    EXPECT_EQ(line.Snapshot().caption, "Compiling:");
}

TEST_F(CompileStatusTest, NamesInsideAnExistingArchiveTakeTheBracketForm) {
    testing::WriteFile(dir.path() / "lib.jar", "PK");
    std::string inside = (dir.path() / "lib.jar" / "p" / "A.java").string();
    EXPECT_EQ(ArchiveForm(inside), "[" + (dir.path() / "lib.jar").string() + "]/p/A.java");
    std::string missing = (dir.path() / "gone.zip" / "A.java").string();
    EXPECT_EQ(ArchiveForm(missing), missing);
    // Without a build, nothing is authorised.
    EXPECT_FALSE(AuthorizeCompile("/p/A.java"));
}

// The status line's panels as a person sees them: the detail in navy, in
// maroon while aborting; the counts' panels as wide as their label and four
// wide letters.
TEST_F(CompileStatusTest, TheStatusLineDrawsTheDetailInItsColourAndTheCounts) {
    ui::Form form;
    form.SetBounds(0, 0, 700, 22);
    TCompilerStatusView view(&form);
    view.SetBounds(0, 0, 700, 22);
    form.Show();
    ui::ProcessEvents();
    // Pixels of the colour's hue (the text is smoothed into the background).
    auto count = [](const ui::Bitmap& b, const ui::Rect& r, ui::Color c) {
        int n = 0;
        for (int y = r.top; y < r.bottom && y < b.Height(); ++y)
            for (int x = r.left; x < r.right && x < b.Width(); ++x) {
                ui::Color p = b.Pixel(x, y);
                int red = int(p >> 16 & 0xFF), blue = int(p & 0xFF);
                n += c == TCompilerStatusView::kNavy ? blue - red > 40 : red - blue > 40;
            }
        return n;
    };
    TCompilerStatusLine::Shown s;
    s.caption = "Compiling:";
    s.detail = "[3] /src/A.java";
    s.errors = 2;
    view.Show(s);
    ui::Bitmap shot = view.Grab();
    ui::Rect first = view.PanelRect(0);
    EXPECT_GT(count(shot, first, TCompilerStatusView::kNavy), 10);
    EXPECT_EQ(count(shot, first, TCompilerStatusView::kMaroon), 0);
    EXPECT_EQ(view.ShownText(), "Compiling: [3] /src/A.java   Errors: 2   Warnings: 0");
    EXPECT_EQ(view.PanelRect(1).Width(), ui::TextWidth(view.GetFont(), "Errors: WMWM"));
    EXPECT_EQ(view.PanelRect(2).right, view.ClientWidth());
    shot.SavePng(std::string(TW_SCREENSHOT_DIR) + "/compiler-status-line.png");
    s.aborting = true;
    s.detail = "Aborting...";
    view.Show(s);
    shot = view.Grab();
    EXPECT_GT(count(shot, first, TCompilerStatusView::kMaroon), 10);
    EXPECT_EQ(count(shot, first, TCompilerStatusView::kNavy), 0);
}

}  // namespace
}  // namespace ide::app
