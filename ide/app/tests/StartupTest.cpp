// The main window's start-up sequence, message channel and shutdown, traced
// step by step with doubles of the subsystems that join through the seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "TestSupport.h"
#include "ide/app/EncodingList.h"
#include "ide/app/FrameDesktop.h"
#include "ide/app/MainWindow.h"
#include "ide/common/MainWindow.h"
#include "ide/util/Event.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "ui/AppEvents.h"
#include "ui/Application.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

using Trace = std::vector<std::string>;

// Writes what the program asks of a VM into the shared trace under its own name, so a test that
// runs two VMs can tell their shutdowns apart.
class FakeVm : public IJavaVm {
public:
    FakeVm(Trace& t, std::string name) : trace(t), name(std::move(name)) {}
    bool CreateObject(const std::string& className, std::string&) override {
        trace.push_back(name + " object " + className);
        return true;
    }
    bool IsCharsetSupported(const std::string& n) override {
        // The throw plays a VM that dies during a query. FillEncodingNames has to survive it, and
        // the name being asked for must then be left out of its list.
        if (n == "Unicode") throw std::runtime_error("VM gone");
        return n != "Cp33722" && n != "Default";
    }
    void ShutdownPortal() override { trace.push_back(name + " shutdown"); }
    Trace& trace;
    std::string name;
};

// Kept apart from Fakes because its Start(std::string&) has the same signature as the editor's
// there; one override in a shared object would answer for both, and the trace could not tell them
// apart.
struct FakeDirectories : IDirectoryManager {
    explicit FakeDirectories(Trace& t) : trace(t) {}
    bool Start(std::string&) override { return true; }
    void Free() override { trace.push_back("fake directory manager free"); }
    Trace& trace;
};

struct FakeHelp : IHelpSystem {
    void ShowPage(const std::string& page) override { pages.push_back(page); }
    std::vector<std::string> pages;
};

// One object plays five subsystems and logs to one trace, so the order of calls across subsystems
// can be compared as a single list. The three Start overloads differ only in their parameters: the
// error string alone is the editor, the VM arguments are the build service, and no arguments means
// the add-ins.
struct Fakes : IVmHost, IEditorSubsystem, IBuildEnvironment, IAddins, IDesktop {
    explicit Fakes(Trace& t) : trace(t), directories(t) {}
    Trace& trace;
    FakeDirectories directories;
    FakeHelp help;
    std::vector<std::string> vmOptions, opened;
    std::string vmLibrary;
    // Tests set these before the step they want to influence. By default browsers close, add-ins
    // agree to exit, and Restore reports that there was no saved desktop.
    bool vmFails = false, browsersClose = true, hasDesktop = false, addinsRefuse = false;
    // Atomic because the loader thread increments it while the main thread reads it.
    std::atomic<int> addinStarts{0};

    std::unique_ptr<IJavaVm> CreateMainVm(const std::string& lib, const std::vector<std::string>& opts,
                                          std::string& error) override {
        vmLibrary = lib;
        vmOptions = opts;
        if (vmFails) {
            error = "no VM here";
            return nullptr;
        }
        return std::make_unique<FakeVm>(trace, "main vm");
    }
    std::unique_ptr<IJavaVm> CreateCompilerVm(const std::string&, std::string&) override {
        return std::make_unique<FakeVm>(trace, "compiler vm");
    }
    bool EnumEditorFonts(std::string&) override { return true; }
    bool Start(std::string&) override {
        trace.push_back("fake editor start");
        return true;
    }
    void LoadOptions(platform::IniFile&) override { trace.push_back("fake editor options loaded"); }
    // Leaves a recognisable entry in the file, so a test can prove that the editor's group is
    // written through this seam when the options are saved.
    void SaveOptions(platform::IniFile& ini) override { ini.WriteString("Editor", "FontName", "Mono"); }
    void Stop() override { trace.push_back("fake editor stop"); }
    // A null compilerVm means the service shares the main VM; the trace entry records which of the
    // two cases was chosen.
    bool Start(IJavaVm&, IJavaVm* compilerVm, std::string&) override {
        trace.push_back(compilerVm ? "fake build service in the compiler vm" : "fake build service in the main vm");
        return true;
    }
    bool HasBuildService() const override { return true; }
    void ReleaseBuildServices() override { trace.push_back("fake build services released"); }
    void Free() override { trace.push_back("fake addins free"); }
    void CreateManagers() override {}
    void CreateAndInit() override {}
    // Counts instead of tracing: the trace is a plain vector without a lock, and an entry from
    // this thread would also land at an unpredictable place in the exact lists the tests compare.
    void Start() override { ++addinStarts; }  // the loader thread
    bool CloseQuery() override { return !addinsRefuse; }
    void Closing() override { trace.push_back("fake addins closing"); }
    void Shutdown() override { trace.push_back("fake addins shutdown"); }
    bool Restore(bool reopen) override {
        trace.push_back(std::string("fake desktop restore") + (reopen ? " with browsers" : ""));
        return hasDesktop;
    }
    void Save() override { trace.push_back("fake desktop save"); }
    bool CloseAllBrowsers() override { return browsersClose; }
    // Appends, so files from several calls add up; a test that wants only the later ones clears
    // the list first.
    void OpenFiles(const std::vector<std::string>& files) override {
        for (auto& f : files) opened.push_back(f);
    }
    bool RunEnvironmentStarting() override { return false; }

    // The slots are matched by position, and "this" converts to whichever interface a slot
    // expects. The seams hold plain pointers into this object, which the fixture keeps longer than
    // its window.
    ShellSeams Seams() { return ShellSeams{this, this, this, &directories, this, nullptr, this, &help, {}}; }
};

// Gives each test a private bin and config folder with a minimal options file, then lets it build
// the window through Start. Messages from both reporting channels end up in one list, so a test
// can check the exact wording and that nothing else was reported.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        ui::SetApplicationTitle("Tarnwick");
        fs::create_directories(dir.path() / "bin");
        fs::create_directories(dir.path() / "config");
        // The options file has to exist, or start-up stops before the VM step. The library path is
        // only handed to the fake host, so nothing needs to be installed there. "Xmx64m" is a key
        // with an empty value and must reach the VM as "-Xmx64m".
        WriteFile(ini(), "[Java_Global]\nJavaVM=/opt/jdk/lib/server/libjvm.so\n[JavaVM_Properties]\nXmx64m=\n");
        // This handler is static and outlives the test. Joining caption and text with ": " gives
        // entries such as "Startup Aborted: ...".
        TEnvOpts::ShowMessage = [this](const std::string& caption, const std::string& text) {
            messages.push_back(caption + ": " + text);
        };
        ui::SetMessageHandler([this](const std::string& text) { messages.push_back(text); });
    }
    // The window goes first, while the handlers still collect what its shutdown reports. The
    // handlers are then cleared because they capture this fixture, which is about to be destroyed.
    void TearDown() override {
        window.reset();
        TEnvOpts::ShowMessage = nullptr;
        ui::SetMessageHandler(nullptr);
    }
    fs::path ini() const { return dir.path() / "config" / "Tarnwick.INI"; }
    // Builds fresh options from the files on disk and then the window, whose constructor runs the
    // start-up steps, so StartupFailed can be asked as soon as this returns. A test that starts
    // twice must reset the window first, because replacing the options destroys the object the old
    // window was given. Without explicit seams the fakes are used.
    void Start(std::vector<std::string> args = {"/usr/bin/tarnwick"}, ShellSeams* seams = nullptr) {
        options = std::make_unique<TEnvOpts>(
            OptionsLocations{AddTrailingBackslash(ToInternalPath((dir.path() / "bin").string())),
                             AddTrailingBackslash(ToInternalPath((dir.path() / "config").string()))});
        context.args = std::move(args);
        context.options = options.get();
        context.seams = seams ? *seams : fakes.Seams();
        context.trace = &trace;
        window = std::make_unique<TTarnwick>(context);
    }
    // Runs the loop until the desktop has been opened.
    void RunToDesktop() { ASSERT_TRUE(ui::RunUntil([&] { return window->DesktopOpened(); }, 20000)); }
    // The trace from the first step of that name on.
    Trace From(const std::string& first) const {
        // If the step never happened, the result is an empty trace, so the comparison fails with a
        // readable difference.
        auto it = std::find(trace.begin(), trace.end(), first);
        return Trace(it, trace.end());
    }

    testing::TempDir dir;
    // Declared before the fakes, which bind a reference to it, and before the window. Members are
    // destroyed in reverse order, so shutdown steps can still be recorded.
    Trace trace;
    Fakes fakes{trace};
    std::vector<std::string> messages;
    std::unique_ptr<TEnvOpts> options;
    TStartupContext context;
    std::unique_ptr<TTarnwick> window;
};

TEST_F(Startup, RunsInTheSpecifiedOrderAndShutsDownInOrder) {
    Start();
    // Stops here on failure, because RunToDesktop would otherwise wait its full 20 seconds for a
    // desktop that cannot open.
    ASSERT_FALSE(window->StartupFailed());
    EXPECT_FALSE(window->StartingUp());
    RunToDesktop();
    // Comparing the whole list makes a step that is added, lost or moved fail the test.
    EXPECT_EQ(trace, (Trace{"addin managers", "options", "log", "vm", "fake editor start", "editor", "fake editor options loaded",
                            "history and option groups", "fake build service in the main vm", "build environment",
                            "directory manager", "addin manager", "post WM_USER+0x107", "WM_USER+0x107",
                            "WM_USER+0x101", "WM_USER+0x106", "fake desktop restore with browsers", "desktop restored",
                            "splash stopped"}));
    EXPECT_EQ(fakes.addinStarts.load(), 1);  // on the loader thread, before the desktop opened
    EXPECT_EQ(fakes.vmLibrary, "/opt/jdk/lib/server/libjvm.so");
    // Searched for rather than compared as a whole list, so other options may stand beside it.
    EXPECT_NE(std::find(fakes.vmOptions.begin(), fakes.vmOptions.end(), "-Xmx64m"), fakes.vmOptions.end());
    EXPECT_FALSE(options->ChildEnvironment.Get("JAVA_HOME").has_value());

    trace.clear();
    EXPECT_TRUE(window->CloseQuery());
    window.reset();
    // The editor stops only after the options are saved, because its own group is written through
    // it during that save. The VM goes last, after the build services, add-ins and editor have
    // been released.
    EXPECT_EQ(trace, (Trace{"fake desktop save", "desktop saved", "fake addins closing", "fake build services released",
                            "fake addins shutdown", "fake addins free", "close handler", "instance released",
                            "history saved", "options saved", "option groups saved", "fake directory manager free",
                            "directory manager freed",
                            "fake editor stop", "editor released", "main vm shutdown", "vm shut down"}));
    std::string saved = ReadFile(ini());
    EXPECT_NE(saved.find("[CodeKenwises]"), std::string::npos);  // the first save writes the file in full
    EXPECT_NE(saved.find("FontName=Mono"), std::string::npos);    // the editor's group went through the seam
    EXPECT_NE(saved.find("Xmx64m="), std::string::npos);          // never written, kept
}

TEST_F(Startup, NoAddinsOpensTheDesktopAtOnceWithTheFiles) {
    fakes.hasDesktop = true;
    // Covers the argument rules: the switch also works with "-" and in capitals, "  /p/A.java " is
    // trimmed, the blank argument is dropped, and "/multi" is not taken for a file although
    // "/p/A.java" also begins with a slash. Two files remain.
    Start({"/usr/bin/tarnwick", "-NOADDINS", "  /p/A.java ", "   ", "/multi", "B.java"});
    RunToDesktop();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "addin managers"), 0);
    EXPECT_EQ(fakes.addinStarts.load(), 0);
    // With no add-ins to wait for, the restore follows WM_USER+0x101 directly, without the
    // WM_USER+0x106 step of a normal start.
    EXPECT_EQ(From("WM_USER+0x101"),
              (Trace{"WM_USER+0x101", "fake desktop restore", "desktop restored", "files opened", "splash stopped"}));
    EXPECT_EQ(fakes.opened, (std::vector<std::string>{"/p/A.java", "B.java"}));
}

TEST_F(Startup, FastCompilerHostsTheBuildServiceInItsOwnVm) {
    // Replaces the file from SetUp, so it has to happen before Start reads it.
    WriteFile(ini(), "[Java_Global]\nFastCompiler=1\n");
    Start();
    ASSERT_FALSE(window->StartupFailed());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "fake build service in the compiler vm"), trace.end());
    RunToDesktop();
    trace.clear();
    window.reset();
    auto compiler = std::find(trace.begin(), trace.end(), "compiler vm shutdown");
    auto main = std::find(trace.begin(), trace.end(), "main vm shutdown");
    ASSERT_NE(compiler, trace.end());
    // Both iterators point into the same vector, so the smaller one is the earlier step.
    EXPECT_LT(compiler, main);  // the compiler's VM goes first
}

TEST_F(Startup, WithoutAVmStartupStopsAndSavesNothing) {
    std::string before = ReadFile(ini());
    // The default seams replace the fakes here, and their VM host reports that it cannot create a
    // VM.
    ShellSeams seams = DefaultShellSeams();
    Start({"/usr/bin/tarnwick"}, &seams);
    EXPECT_TRUE(window->StartupFailed());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Cannot create the Java VM from /opt/jdk/lib/server/libjvm.so: this program was built without the Java "
              "VM hosting.");
    window.reset();
    // Destroying a window whose start-up failed must leave the options file exactly as it was,
    // since the session never got far enough to have settings worth keeping.
    EXPECT_EQ(ReadFile(ini()), before);
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "history saved"), trace.end());
}

TEST_F(Startup, MissingOptionsFileStopsStartupWithItsMessage) {
    fs::remove(ini());
    Start();
    EXPECT_TRUE(window->StartupFailed());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Startup Aborted: " + ini().string() + " is missing, cannot run.");
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "vm"), trace.end());
    window.reset();
    // Shutdown must not create the file either; otherwise the next start would find one and no
    // longer report it missing.
    EXPECT_FALSE(fs::exists(ini()));
}

TEST_F(Startup, ExitIsRefusedWhileACompileRunsOrABrowserStaysOpen) {
    Start();
    RunToDesktop();
    trace.clear();
    window->SetCompiling(true);
    EXPECT_FALSE(window->CloseQuery());
    // A running compile is checked before the desktop save, so the trace holds nothing but the
    // refusal.
    EXPECT_EQ(trace, Trace{"close refused"});  // nothing saved
    ASSERT_TRUE(window->Visible());
    window->Exit();  // FileExit and the window's own close ask the same query
    EXPECT_TRUE(window->Visible());
    window->SetCompiling(false);
    fakes.addinsRefuse = true;
    EXPECT_FALSE(window->CloseQuery());
    fakes.addinsRefuse = false;
    fakes.browsersClose = false;
    trace.clear();
    EXPECT_FALSE(window->CloseQuery());
    // Browsers are asked only after the desktop has been saved, so a refusal at this point leaves
    // a saved desktop behind.
    EXPECT_EQ(trace, (Trace{"fake desktop save", "desktop saved", "close refused by a browser"}));
    fakes.browsersClose = true;
    // Earlier refusals leave no lasting state: once nothing objects, the same window agrees to
    // close.
    EXPECT_TRUE(window->CloseQuery());
}

TEST_F(Startup, MessageChannel) {
    Start();
    // A DDE open during start-up waits for the desktop; a second one replaces it.
    window->DdeExecute("/p/First.java");
    window->DdeExecute("/p/Second.java");
    RunToDesktop();
    // Waits separately, because the queued file may be opened only after the desktop counts as
    // open.
    ASSERT_TRUE(ui::RunUntil([&] { return !fakes.opened.empty(); }, 10000));
    EXPECT_EQ(fakes.opened, std::vector<std::string>{"/p/Second.java"});
    EXPECT_TRUE(window->OpenQueue().empty());

    // Two realign requests before the first is handled: one realign.
    ui::PostMessage(*window, WM_REALIGN);
    ui::PostMessage(*window, WM_REALIGN);
    // Posted after both realign requests, so once its listener has fired they have been handled
    // and the count can be read.
    ui::PostMessage(*window, WM_GENERAL_EVENT);
    int fired = 0;
    struct Listener {
        int* count;
        void OnEvent(void*) { ++*count; }
    } listener{&fired};
    // Registered after the post but before the loop runs again, which is early enough because
    // posted messages wait for the loop.
    window->GeneralEvent.Add<&Listener::OnEvent>(&listener);
    ASSERT_TRUE(ui::RunUntil([&] { return fired == 1; }, 10000));
    EXPECT_EQ(window->RealignCount(), 1);
    // The listener and its counter are locals of this test, so the window must not keep a pointer
    // to them.
    window->GeneralEvent.Remove<&Listener::OnEvent>(&listener);

    // A worker reaches the main thread through WM_USER+0x100, sent and posted.
    std::thread::id ranOn, posted;
    std::thread worker([&] {
        ide::SyncObj sync;
        sync.SetMethod([&](ide::SyncObj*) { ranOn = std::this_thread::get_id(); });
        // Returns only after the main thread has run the method, which is why the SyncObj can live
        // on the worker's stack.
        ide::SendSync(&sync);
        ide::MainWindowDispatcher()->Post([&] { posted = std::this_thread::get_id(); });
    });
    // The loop has to run before the join: the worker is blocked in SendSync until the main thread
    // handles its message, so joining first would deadlock. A default-constructed id equals no
    // running thread and therefore means "not yet run".
    ASSERT_TRUE(ui::RunUntil([&] { return posted != std::thread::id(); }, 10000));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(posted, std::this_thread::get_id());

    // WM_COPYDATA: an empty piece ends the list; no data opens nothing.
    fakes.opened.clear();
    // The explicit length keeps the embedded nulls, which a plain C string would cut at. It is 9
    // characters, 2 nulls, 9 characters and 1 null, 21 in all. The second null forms the empty
    // piece, so B.java is never reached.
    window->CopyData(std::string("/p/A.java\0\0/p/B.java\0", 21));
    window->CopyData(std::string());
    EXPECT_EQ(fakes.opened, std::vector<std::string>{"/p/A.java"});

    // The caption is the application's title, set when the loop is idle.
    ui::ProcessEvents();
    window->Idle();
    EXPECT_EQ(window->IdleCaption(), "Tarnwick");
}

TEST_F(Startup, HelpContextsSelectTheirPages) {
    Start();
    EXPECT_TRUE(window->HelpRequest(0));  // nothing to show
    EXPECT_TRUE(window->HelpRequest(99999));
    EXPECT_TRUE(window->HelpRequest(24821));
    window->ShowHelp("#24801");
    window->ShowHelp("#-1");
    window->ShowHelp("#x");
    // Six requests give three pages: the unknown context 99999 falls back to the default topic,
    // 24821 and "#24801" have their own pages, and 0, "#-1" and "#x" show none.
    EXPECT_EQ(fakes.help.pages,
              (std::vector<std::string>{"ui\\defaultf1topic.html", "ui\\dlgmainwin.html", "qs\\shortcuts.html"}));
}

TEST(Encodings, FilteredByTheVmAndAppendedAfterTheCallersItems) {
    Trace t;
    std::vector<std::string> items{"(default)", "(none)"};
    FillEncodingNames(items, nullptr);
    EXPECT_EQ(items.size(), 136u);  // without a VM: all 134 names
    EXPECT_EQ(items[2], "ASCII");
    EXPECT_EQ(items.back(), "Unicode");
    FakeVm vm(t, "vm");
    std::vector<std::string> filtered{"(default)"};
    FillEncodingNames(filtered, &vm);  // Cp33722 and Default unsupported; the VM fails at "Unicode"
    EXPECT_EQ(std::count(filtered.begin(), filtered.end(), "Cp33722"), 0);
    EXPECT_EQ(filtered.front(), "(default)");
    EXPECT_EQ(filtered.back(), "UTF8");
    // The caller's one item plus 134 names, less Cp33722, Default and Unicode, makes 132. Unicode
    // is the last of the full list, which is why UTF8 now ends it.
    EXPECT_EQ(filtered.size(), 1u + 134u - 3u);
}

TEST_F(Startup, TheMainWindowIsAStripWithMenusToolBarAndStatusLineAndItsDesktopIsKept) {
    TFrameDesktop desktop;
    ShellSeams seams = fakes.Seams();
    // Only the desktop is the real one, because this test needs the layout actually written to
    // disk and read back; the other subsystems stay fakes.
    seams.desktop = &desktop;
    Start({"/usr/bin/tarnwick", "/noaddins"}, &seams);
    RunToDesktop();
    ASSERT_NE(window->Frame(), nullptr);
    TMainFrame& frame = *window->Frame();
    std::vector<std::string> menus;
    for (ui::Menu* m : frame.MainMenu().Menus())
        if (m->Visible()) menus.push_back(m->Caption());
    EXPECT_EQ(menus, (std::vector<std::string>{"&File", "&Edit", "&Search", "&View", "&Project", "&Run", "&Tools",
                                               "&Window", "&Help"}));
    window->Idle();  // the idle pass sets the actions
    EXPECT_FALSE(frame.Commands()["FileClose"].Enabled());
    EXPECT_TRUE(frame.Commands()["ViewCommandLine"].Enabled());
    EXPECT_FALSE(frame.Commands()["ViewComponentPalette"].Visible());  // "/noaddins"
    frame.ShowStatusText("Ready:", "no project open");
    ui::ProcessEvents();
    ui::Bitmap shot = window->Grab();
    // The window is only a strip: it is exactly as tall as its bars need, with no client area
    // below.
    EXPECT_EQ(shot.Height(), frame.HeightNeeded());
    EXPECT_TRUE(shot.SavePng(std::string(TW_SCREENSHOT_DIR) + "/tarnwick.png"));

    // Closing writes "Tarnwick.DSK" beside the options file; the next start puts the window back.
    window->SetBounds(30, 20, 900, window->BoundsRect().Height());
    ui::ProcessEvents();
    EXPECT_TRUE(window->CloseQuery());
    // Has to come before the second Start, which replaces the options this window uses. The second
    // run shares the same folders and so finds the desktop file.
    window.reset();
    fs::path dsk = dir.path() / "config" / "Tarnwick.DSK";
    ASSERT_TRUE(fs::exists(dsk));
    EXPECT_NE(ReadFile(dsk).find("[MainWindow]\nCreate=1\nVisible=1\n"), std::string::npos);
    Start({"/usr/bin/tarnwick", "/noaddins"}, &seams);
    RunToDesktop();
    EXPECT_EQ(window->BoundsRect().left, 30);
    EXPECT_EQ(window->BoundsRect().top, 20);
    EXPECT_EQ(window->BoundsRect().Width(), 900);
}

}  // namespace
}  // namespace ide::app
