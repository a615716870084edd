// The main window's commands that reach the rest of the IDE, on real parts:
// the open dialog answered as a user would, editor windows over the editor
// kernel, the build service in the compiler VM, and a java child process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "FakeBrowser.h"
#include "ExecutionLog.h"
#include "TestSupport.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/AntContainer.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/RunEnv.h"
#include "ide/app/ConsoleWindow.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/ShellCommands.h"
#include "ide/app/build/CompilerVmService.h"
#include "ide/common/DebuggerServices.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/Keyboard.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "ui/Canvas.h"
#include "ide/controls/dialogs/OpenDialog.h"
#include "ui/StdCtrls.h"
#include "ide/app/FileCommands.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeBrowser;

using testing::ExecutionLog;
using controls::TTWOpenDialogForm;

// Answers the open dialog from inside its modal loop, as a user would.
void SetOpenDialogShownHandler(std::function<void(TTWOpenDialogForm&)> handler) {
    // The shown handler is called for sizeable dialogs in general, so the cast picks out the open
    // dialog and leaves other kinds unanswered. The handler is captured by value and stays
    // installed after this function returns, until another replaces it or TearDown clears it.
    controls::TSizeableDialog::SetShownHandler([handler](controls::TSizeableDialog& d) {
        if (auto* o = dynamic_cast<TTWOpenDialogForm*>(&d)) handler(*o);
    });
}

// Builds a real main frame and command shell around fake browsers, with an optional project on
// disk in a temporary folder. Tests drive it through the frame's command table or the shell's own
// methods and then look at editor windows, recorded messages, the status line, class files and
// child processes. Makes and runs finish through the event loop, so a test has to pump events
// before it checks their results.
class ShellCommandsTest : public ::testing::Test {
protected:
    // The order matters: the hooks are filled before the frame is constructed with them, and the
    // shell comes last because it works on the finished frame.
    void SetUp() override {
        testing::EnsureApplication();
        // Java sources are file nodes that can be built.
        ants::RegisterFileNodes();
        // The editor kernel's library folder, its reference and its keymap are state outside this
        // object, so they are set up again for each test. The reference taken here is given back
        // at the end of TearDown.
        editor::EdSetLibraryDirectory(TWEDIT_DIR);
        editor::EditorsAddRef();
        editor::KbdSelectKeymap(0);
        // The history table is shared too. Emptying it makes entry 0 of the open-files list the
        // one this test put there.
        ClearHistoryTable();
        dirs = std::make_unique<ants::TDirectoryManager>();
        options = testing::StripOptions(dir.path());
        // The frame does not exist yet, so the hooks get a function that looks it up when called
        // instead of a pointer.
        testing::UseFakeBrowsers(hooks, [this] { return frame.get(); });
        // The shell is also looked up at call time. That is why a test can destroy it and make
        // another on the same frame without binding the hooks again.
        TShellCommands::BindHooks(hooks, [this] { return shell.get(); });
        form = std::make_unique<ui::Form>();
        form->SetCaption("Tarnwick");
        form->SetBounds(0, 0, 820, 100);
        frame = std::make_unique<TMainFrame>(*form, *options, false, hooks);
        frame->LayoutBars();
        TShellCommandSeams seams;
        // Projects are recorded, not opened. The assignment replaces the earlier list, so
        // projectsOpened holds just the latest request.
        seams.openProjects = [this](const std::vector<std::string>& f) { projectsOpened = f; };
        // The real compiler service is used here. The string parameter is where a factory puts its
        // reason when it returns null; this one leaves it untouched.
        seams.makeBuildService = [](std::string&) -> std::unique_ptr<IBuildService> {
            return std::make_unique<CompilerVmService>(TW_JNITWMAKE);
        };
        seams.stubArchive = TW_JDK_STUBS;
        shell = std::make_unique<TShellCommands>(*frame, *platform::MainDispatcher(), seams);
        // Message texts are collected, so a test can compare them exactly, or check at its end
        // that nothing was reported.
        ui::SetMessageHandler([this](const std::string& text) { messages.push_back(text); });
    }
    // Takes things down in reverse order of dependence. The handlers go first because they may
    // refer to locals of a test that has already returned; then shell, frame and form, since each
    // was built on the next.
    void TearDown() override {
        controls::TSizeableDialog::SetShownHandler({});
        ui::SetMessageHandler({});
        SetDebuggerServices(nullptr);
        shell.reset();
        frame.reset();
        form.reset();
        // Gives back the usage counts taken in OpenProject. This has to come before hill.reset(),
        // while the hill whose factory supplied these nodes still exists.
        if (project) project->DecUsage();
        for (ants::TAnt* n : nodes) n->DecUsage();
        hill.reset();
        dirs.reset();
        editor::EditorsRelease();
    }
    // The folder that test files and the project live in. With sub empty the append leaves a
    // trailing separator, so /tmp/x becomes /tmp/x/; joining a relative name to it still works. A
    // test that sets sub must do so before its first Write, or its files land in different
    // folders.
    fs::path Base() { return dir.path() / sub; }
    // Creates missing parent folders, so a test can name src/app/Main.java straight away. The
    // result is the native path, as the dialogs and editors take it; Internal gives the form used
    // in project settings and node addresses.
    std::string Write(const std::string& rel, const std::string& text) {
        fs::path p = Base() / rel;
        fs::create_directories(p.parent_path());
        testing::WriteFile(p, text);
        return p.string();
    }
    std::string Internal(const std::string& rel) { return ToInternalPath((Base() / rel).string()); }
    // A project over src/ with its output in out/, its sources listed, made
    // active in the model and shown by an open browser.
    FakeBrowser* OpenProject(const std::vector<std::string>& sources, const std::string& extra = "") {
        fs::create_directories(Base() / "out");
        hill = std::make_unique<ants::TAntHill>();
        hill->SetProgramDirectory(ToInternalPath((dir.path() / "bin").string()));
        // The settings in extra are appended after the fixed ones as they stand, so each line
        // passed in must bring its own "\r\n", as in "sys[0].CompileOnRun=1\r\n".
        Write("P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                       "#0=P.jpr\r\n"
                       "sys[0].OutPath=" + Internal("out") + "\r\n"
                       "sys[0].SourcePath=" + Internal("src") + "\r\n" + extra);
        project = dynamic_cast<ants::TAnt_Project*>(hill->Factory().GetAnt("moxet:project//" + Internal("P.jpr")));
        EXPECT_NE(project, nullptr);
        // Holds a usage count for as long as the fixture keeps the raw pointer; TearDown returns
        // it. The source nodes below are handled the same way.
        project->IncUsage();
        // Nodes are stored in the order of the sources, so nodes[0] in a test is the first name it
        // passed. An empty list gives a project without children.
        for (const std::string& s : sources) {
            ants::TAnt* n = hill->Factory().GetFileAnt(Internal(s));
            n->IncUsage();
            nodes.push_back(n);
            project->AddChildNode(n, false);
        }
        hill->ProjectList().SetActiveProjectQuietly(project);
        // The static cast relies on SetUp having routed browser creation to the fake browsers.
        auto* b = static_cast<FakeBrowser*>(frame->OpenBrowser("", false));
        b->project = "P";
        b->projectFile = (Base() / "P.jpr").string();
        return b;
    }
    // Makes the node the browser's selection, which Run and Make then act on. The node record is
    // reset first, so flags from an earlier selection do not linger. The one flag sets Java,
    // buildable and runnable together; a page node needs other flags and is filled in by hand in
    // the applet test.
    void SelectNode(FakeBrowser* b, ants::TAnt* n, bool runnable) {
        b->hasNode = true;
        b->node = {};
        b->node.name = n->DisplayName();
        b->node.url = n->URL();
        b->node.isJava = b->node.canBuild = b->node.runnable = runnable;
    }
    // Pumps events until the frame no longer reports a compile, then joins the compile work so
    // that its results can be read. The assertion inside returns from this helper alone: on a
    // timeout the join is skipped, the failure is recorded and the test body carries on.
    void WaitForCompile() {
        ASSERT_TRUE(ui::RunUntil([&] { return !frame->IsCompiling(); }, 60000));
        shell->JoinCompile();
    }
    // Copies the text out, so the result stays valid after the reader is gone.
    std::string BufferText(editor::TEditWindow* w) {
        auto r = w->Buffer()->CreateReader();
        return std::string(r->Text().begin(), r->Text().end());
    }
    // The lowest bit of the state word marks a buffer changed since it was loaded or saved.
    bool Modified(editor::TEditWindow* w) { return w->Buffer()->GetState().stateWord & 1; }
    // The window is activated and focused, and events are processed, before the first key, so that
    // the keys reach this editor. Text goes in at the caret byte by byte: typing "A" into a
    // freshly opened "alpha" gives "Aalpha".
    void Type(editor::TEditWindow* w, const std::string& text) {
        w->Activate();
        w->Editor().SetFocus();
        ui::ProcessEvents();
        for (char c : text) ui::input::TypeChar(w->Editor(), c);
    }

    // Declared first and therefore destroyed last: the files are still there while the other
    // members go away.
    testing::TempDir dir;
    std::string sub;  // the project's folder inside dir
    std::unique_ptr<TEnvOpts> options;
    TFrameHooks hooks;
    std::unique_ptr<ui::Form> form;
    std::unique_ptr<TMainFrame> frame;
    std::unique_ptr<TShellCommands> shell;
    std::unique_ptr<ants::TDirectoryManager> dirs;
    std::unique_ptr<ants::TAntHill> hill;
    // Plain pointers into the hill's model, here and in nodes. They stay valid through the usage
    // counts taken in OpenProject, not through ownership.
    ants::TAnt_Project* project = nullptr;
    std::vector<ants::TAnt*> nodes;
    std::vector<std::string> projectsOpened, messages;
};

// Main calls Greeting.text(), so it needs Greeting to compile, and its output shows which version
// of Greeting was built.
const char* kMainSource = "package app;\npublic class Main {\n"
                          "    public static void main(String[] args) { System.out.println(Greeting.text()); }\n}\n";
// Asks for a name on its standard input, greets it and ends with code 7.
const char* kEchoSource = "package app;\nimport java.io.*;\npublic class Main {\n"
                          "    public static void main(String[] args) throws IOException {\n"
                          "        System.out.println(\"name?\");\n"
                          "        BufferedReader in = new BufferedReader(new InputStreamReader(System.in));\n"
                          "        System.out.println(\"hello \" + in.readLine());\n"
                          "        System.exit(7);\n    }\n}\n";
const std::string kSampleMain = std::string(TW_SAMPLES_DIR) + "/src/sample/calc/Main.java";

TEST_F(ShellCommandsTest, FileOpenShowsTheDialogAndOpensTheChosenFilesInEditors) {
    // The dialog as a user meets it: title, the IDE's filters, the add box
    // disabled without a project; the user picks the sample's main class.
    std::vector<std::string> filters;
    // Starts as the opposite of what is expected, so the test also fails if the dialog's handler
    // was not run.
    bool addEnabled = true;
    SetOpenDialogShownHandler([&](TTWOpenDialogForm& d) {
        filters = d.FileView1->FilterNames();
        addEnabled = d.AddToProjectCheck.Enabled();
        d.FileView1->SelectFiles({kSampleMain});
        d.ok.Click();
    });
    ASSERT_TRUE(frame->Commands().Execute("FileOpen"));
    ASSERT_FALSE(filters.empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the filter text is left open.
    EXPECT_EQ(filters.front().rfind("Tarnwick Files (*.jpr *.java", 0), 0u) << filters.front();
    EXPECT_EQ(filters.back(), "All Files (*)");
    EXPECT_FALSE(addEnabled);
    ASSERT_EQ(shell->Editors().Windows().size(), 1u);
    editor::TEditWindow* w = shell->Editors().Windows().front().get();
    EXPECT_NE(BufferText(w).find("package sample.calc;"), std::string::npos);
    EXPECT_EQ(GetHistoryList(hiOpenFiles).Get(0), kSampleMain);

    // The picture: the strip with the editor window below it.
    w->SetBounds(0, 100, 820, 420);
    // Lets the new size and pending painting take effect before the pictures are taken.
    ui::ProcessEvents();
    frame->ShowStatusText("Opened:", "Main.java");
    ui::Bitmap strip = form->Grab(), edit = w->Grab();
    // The two pictures are stacked: the wider one sets the width and the heights are added. Grey
    // shows where one is narrower than the other.
    ui::Bitmap shot(std::max(strip.Width(), edit.Width()), strip.Height() + edit.Height());
    shot.Fill(ui::Color(0x808080));
    ui::Canvas canvas(shot);
    canvas.Draw(0, 0, strip);
    canvas.Draw(0, strip.Height(), edit);
    EXPECT_TRUE(shot.SavePng(std::string(TW_SCREENSHOT_DIR) + "/mainwindow-editor.png"));

    // Cancelled: nothing opens. Several files at once, a project among them:
    // the sources open in editors (the first one last, so it is on top), the
    // project goes to a browser.
    SetOpenDialogShownHandler([](TTWOpenDialogForm& d) { d.cancel.Click(); });
    // Execute returns after the modal dialog has been answered, so the window count can be checked
    // at once. The one window is still the sample from above.
    frame->Commands().Execute("FileOpen");
    EXPECT_EQ(shell->Editors().Windows().size(), 1u);
    std::string a = Write("more/A.java", "class A {}\n"), t = Write("more/notes.txt", "notes\n"),
                p = Write("more/Q.jpr", "");
    SetOpenDialogShownHandler([&](TTWOpenDialogForm& d) {
        d.FileView1->SelectFiles({a, t, p});
        d.ok.Click();
    });
    frame->Commands().Execute("FileOpen");
    // The sample's window is still open, and A.java and notes.txt add two. The project file gets
    // no editor.
    ASSERT_EQ(shell->Editors().Windows().size(), 3u);
    // The list is in opening order, so its last window is the newest. A.java was picked first and
    // is opened last.
    EXPECT_EQ(shell->Editors().Windows().back()->Buffer()->FileName(), a);
    EXPECT_EQ(projectsOpened, std::vector<std::string>{p});
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ShellCommandsTest, FileOpenWithTheAddBoxAddsTheFilesToTheActiveProject) {
    std::string main = Write("src/app/Main.java", kMainSource);
    // The project starts without children, so the one child found below can only have come from
    // the dialog.
    OpenProject({});
    bool enabled = false;
    SetOpenDialogShownHandler([&](TTWOpenDialogForm& d) {
        enabled = d.AddToProjectCheck.Enabled();
        d.FileView1->SelectFiles({main});
        // The box must be ticked before OK is clicked, because the click ends the dialog with the
        // state it has then.
        d.AddToProjectCheck.SetChecked(true);
        d.ok.Click();
    });
    frame->Commands().Execute("FileOpen");
    EXPECT_TRUE(enabled);
    ASSERT_EQ(shell->Editors().Windows().size(), 1u);
    const auto* children = project->getChildren();
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->size(), 1u);
    EXPECT_NE(children->front()->URL().find("Main.java"), std::string::npos) << children->front()->URL();
}

// With a plain open, ".jpr" is tried before ".java": "Both" becomes "Both.jpr", and "Only", which
// has no project beside it, becomes "Only.java". When adding, the project is passed over and
// "Both" becomes "Both.java". A name that is already complete, one that matches no file and an
// empty one come back unchanged.
TEST(FileCommands, ANameWithoutExtensionTriesTheProjectBeforeTheSourceButAddingOnlyTheSource) {
    testing::TempDir dir;
    auto write = [&](const std::string& rel) {
        testing::WriteFile(dir.path() / rel, "x\n");
        return (dir.path() / rel).string();
    };
    std::string both = (dir.path() / "Both").string(), only = (dir.path() / "Only").string();
    write("Both.jpr");
    write("Both.java");
    write("Only.java");
    EXPECT_EQ(CompleteOpenName(both, false), both + ".jpr");
    EXPECT_EQ(CompleteOpenName(both, true), both + ".java");
    EXPECT_EQ(CompleteOpenName(only, false), only + ".java");
    EXPECT_EQ(CompleteOpenName(only + ".java", false), only + ".java");
    std::string none = (dir.path() / "None").string();
    EXPECT_EQ(CompleteOpenName(none, false), none);
    EXPECT_EQ(CompleteOpenName("", false), "");
}

TEST_F(ShellCommandsTest, FileOpenCompletesATypedNameAndAddingAProjectAsksToOpenItInstead) {
    std::string main = Write("src/app/Main.java", kMainSource);
    std::string other = Write("Other.jpr", "");
    OpenProject({});
    // "Main" handed over without ".java", as typed into the dialog's name
    // box: the source opens and is added.
    shell->OpenFiles({main.substr(0, main.size() - 5)}, true);
    // The path was passed with its last 5 characters, the length of ".java", cut off. One window
    // and one child show that the completed name was used both for opening and for adding.
    ASSERT_EQ(shell->Editors().Windows().size(), 1u);
    ASSERT_NE(project->getChildren(), nullptr);
    EXPECT_EQ(project->getChildren()->size(), 1u);
    // A project to add: the question; No leaves everything as it was, Yes opens it.
    std::vector<std::string> asked;
    // The question handler holds this by reference, so setting it to true further down changes the
    // answer without installing a new handler.
    bool answer = false;
    ui::SetQuestionHandler([&](const std::string&, const std::string& text) {
        asked.push_back(text);
        return answer;
    });
    SetOpenDialogShownHandler([&](TTWOpenDialogForm& d) {
        d.FileView1->SelectFiles({other});
        d.AddToProjectCheck.SetChecked(true);
        d.ok.Click();
    });
    frame->Commands().Execute("FileOpen");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "You cannot add a project to another project. Would you like to open project " + other +
                            " in a new browser?");
    EXPECT_TRUE(projectsOpened.empty());
    answer = true;
    frame->Commands().Execute("FileOpen");
    EXPECT_EQ(projectsOpened, std::vector<std::string>{other});
    // Still the one source added at the start: neither answer put the project file among the
    // children.
    EXPECT_EQ(project->getChildren()->size(), 1u);
    // TearDown does not reset the question handler, and this one refers to locals of the test, so
    // it is removed here.
    ui::SetQuestionHandler({});
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ShellCommandsTest, AddingWithNoActiveProjectSaysSoAndOpensNothing) {
    std::string main = Write("src/app/Main.java", kMainSource);
    OpenProject({});
    // Undoes just the last part of OpenProject: the project stays loaded and its browser open, but
    // the model has no active project to add to.
    hill->ProjectList().SetActiveProjectQuietly(nullptr);
    SetOpenDialogShownHandler([&](TTWOpenDialogForm& d) {
        d.FileView1->SelectFiles({main});
        d.AddToProjectCheck.SetChecked(true);
        d.ok.Click();
    });
    frame->Commands().Execute("FileOpen");
    EXPECT_EQ(messages, std::vector<std::string>{"Error, no current project."});
    // The check for a project comes before the opening, so the file does not get an editor either.
    EXPECT_TRUE(shell->Editors().Windows().empty());
}

TEST_F(ShellCommandsTest, SaveAllWritesEveryModifiedBufferAndKeepsGoingPastOneThatFails) {
    std::string a = Write("a.txt", "alpha\n"), b = Write("b.txt", "beta\n"), c = Write("c.txt", "gamma\n");
    // Keys go to the newest editor window: each is typed into as it opens.
    auto* wa = shell->Editors().Open(a);
    Type(wa, "A");
    auto* wb = shell->Editors().Open(b);
    auto* wc = shell->Editors().Open(c);
    Type(wc, "C");
    ASSERT_TRUE(Modified(wa));
    ASSERT_FALSE(Modified(wb));
    // Save All wants a browser window (and no compile running).
    frame->Commands().UpdateAll();
    // Enabled states are refreshed by UpdateAll, hence the call before this check. Modified
    // buffers alone do not enable the command.
    EXPECT_FALSE(frame->Commands()["FileSaveAll"].Enabled());
    frame->OpenBrowser("", false);
    fs::permissions(c, fs::perms::owner_read);
    // Execute reports that the command ran, not that the files were saved: it is true although
    // c.txt cannot be written.
    ASSERT_TRUE(frame->Commands().Execute("FileSaveAll"));
    EXPECT_EQ(testing::ReadFile(a), "Aalpha\n");
    EXPECT_EQ(testing::ReadFile(b), "beta\n");
    // A successful save clears the modified mark, while the failed one below keeps it, so that
    // text can still be saved later.
    EXPECT_FALSE(Modified(wa));
    // The read-only file: its message is shown, its text stays in the buffer.
    EXPECT_EQ(testing::ReadFile(c), "gamma\n");
    EXPECT_TRUE(Modified(wc));
    // One message for three buffers: the saved one and the unmodified one are passed over in
    // silence.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("read-only"), std::string::npos) << messages[0];
}

const char* kGreetingBad = "package app;\nclass Greeting {\n    static String text() { return 42; }\n}\n";
const char* kGreetingGood = "package app;\nclass Greeting {\n    static String text() { return \"hello from main\"; }\n}\n";

TEST_F(ShellCommandsTest, MakeReportsMessagesOnTheStatusLineAndCompilesWhatTheEditorShows) {
    // Without a browser there is nothing to make.
    frame->CompileTarget(true, false);
    ASSERT_EQ(messages, std::vector<std::string>{"What do you want to compile?"});
    // Emptied so that the check at the end covers what comes after this point.
    messages.clear();

    Write("src/app/Main.java", kMainSource);
    std::string greeting = Write("src/app/Greeting.java", kGreetingBad);
    FakeBrowser* b = OpenProject({"src/app/Main.java", "src/app/Greeting.java"});
    SelectNode(b, nodes[0], true);
    ASSERT_TRUE(frame->Commands().Execute("ProjectProjectMake"));
    // The command comes back while the compile is still going on, which is why the results are
    // read after WaitForCompile.
    EXPECT_TRUE(frame->IsCompiling());
    frame->Commands().UpdateAll();
    EXPECT_FALSE(frame->Commands()["FileSaveAll"].Enabled());  // read-only while compiling
    WaitForCompile();
    ASSERT_EQ(shell->Compiler()->ErrorCount(), 1);
    const TBuildMessage& m = shell->Compiler()->Messages().front();
    EXPECT_EQ(fs::path(m.file).filename(), "Greeting.java");
    EXPECT_EQ(m.line, 3) << m.text << " " << m.column << " " << m.number;
    EXPECT_EQ(frame->StatusTextShown(), "Compiler:  Failed, with errors.");
    EXPECT_EQ(frame->StatusLine().PageIndex(), 0);

    // The fix is typed into an editor and not saved: the make compiles the
    // buffer, and the class runs with the new text.
    auto* w = shell->Editors().Open(greeting);
    w->Editor().GotoPos(3, 37);
    for (int i = 0; i < 2; ++i) ui::input::PressKey(w->Editor(), ui::keys::Back);
    Type(w, "\"hello from main\"");
    ASSERT_NE(BufferText(w).find("return \"hello from main\";"), std::string::npos) << BufferText(w);
    frame->Commands().Execute("ProjectProjectMake");
    WaitForCompile();
    EXPECT_EQ(shell->Compiler()->ErrorCount(), 0);
    EXPECT_EQ(frame->StatusTextShown(), "Compiler:  Successful, with no errors.");
    EXPECT_TRUE(fs::exists(dir.path() / "out/app/Main.class"));
    // The file still holds the version that does not compile, so the successful make must have
    // read the editor's buffer.
    EXPECT_EQ(testing::ReadFile(greeting), kGreetingBad);  // the disk was not touched
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ShellCommandsTest, AProjectWithNothingToBuildStartsNoCompile) {
    OpenProject({});
    frame->Commands().Execute("ProjectProjectMake");
    // The refusal comes before any compile starts, so there is nothing to wait for.
    EXPECT_FALSE(frame->IsCompiling());
    EXPECT_EQ(messages, std::vector<std::string>{"No Public or Package local classes found to build!"});
    EXPECT_EQ(frame->StatusTextShown(), "Compiler:  Not started, no classes found");
}

// A build service whose make cannot run (its library failed mid-way).
struct BrokenService : IBuildService {
    // The set-up calls succeed and do nothing, so the failure comes from Make itself.
    void DoStart() override {}
    void DoEnd() override {}
    void SetClassPath(const std::vector<std::string>&) override {}
    void SetSourcePath(const std::vector<std::string>&) override {}
    void SetParameter(const std::string&, const std::string&) override {}
    void Make(const std::vector<std::string>&, const std::vector<std::string>&, const std::vector<std::string>&,
              const std::vector<std::string>&, const std::string&, IBuildLog&, bool) override {
        // The text of the exception becomes the end of the build's message: "The make could not
        // run: the compiler VM is gone".
        throw std::runtime_error("the compiler VM is gone");
    }
};

TEST_F(ShellCommandsTest, AMakeThatCouldNotRunIsNoSuccessAndStartsNoRun) {
    Write("src/app/Main.java", kMainSource);
    Write("src/app/Greeting.java", kGreetingGood);
    // CompileOnRun makes Run build first, so a run depends on the result of the make.
    FakeBrowser* b = OpenProject({"src/app/Main.java", "src/app/Greeting.java"}, "sys[0].CompileOnRun=1\r\n");
    SelectNode(b, nodes[0], true);
    struct Case {
        bool noService;
        std::string text;
    } cases[] = {
        {false, "The make could not run: the compiler VM is gone"},
        {true, "The make could not run: the compiler VM did not start"},
    };
    for (const Case& c : cases) {
        // The shell anew, with a service whose make fails, or none at all.
        shell.reset();
        TShellCommandSeams seams;
        seams.stubArchive = TW_JDK_STUBS;
        // The flag is copied into the factory, so it does not depend on the loop variable. In the
        // second case the factory returns null and passes its reason through the error parameter.
        seams.makeBuildService = [noService = c.noService](std::string& error) -> std::unique_ptr<IBuildService> {
            if (!noService) return std::make_unique<BrokenService>();
            error = "the compiler VM did not start";
            return nullptr;
        };
        // The old shell was destroyed before this one was made, so two shells do not share the
        // frame. The hooks bound in SetUp find the new one by themselves.
        shell = std::make_unique<TShellCommands>(*frame, *platform::MainDispatcher(), seams);
        ASSERT_TRUE(frame->Commands().Execute("RunRun"));
        WaitForCompile();
        // The reason is the build's one message, a fatal error without a file.
        ASSERT_EQ(shell->Compiler()->ErrorCount(), 1) << c.text;
        EXPECT_EQ(shell->Compiler()->Messages().front().text, c.text);
        EXPECT_TRUE(shell->Compiler()->Messages().front().file.empty());
        EXPECT_EQ(frame->StatusTextShown(), "Compiler:  Failed, with errors.");
        // No runner has been started in either pass, so null is the right answer both times round
        // the loop.
        EXPECT_EQ(hill->RunEnvs().LastRunner(), nullptr) << "a failed make started a run";
    }
}

// The add-in host's compile request names a node by its address: a make of
// it, a rebuild with mode 1, nothing for an address the model does not hold.
TEST_F(ShellCommandsTest, ACompileRequestMakesOrRebuildsTheNodeItNames) {
    Write("src/app/Main.java", kMainSource);
    Write("src/app/Greeting.java", kGreetingGood);
    FakeBrowser* b = OpenProject({"src/app/Main.java", "src/app/Greeting.java"});
    // Main is the selected node, while the requests below name other nodes. What gets built
    // therefore shows that the address counts, not the selection.
    SelectNode(b, nodes[0], true);
    fs::path greeting = dir.path() / "out/app/Greeting.class";
    // Whether the request wrote Greeting.class.
    auto compiled = [&](uintptr_t address, intptr_t mode) {
        // A class file that does not exist yet gets the earliest possible time, so a file written
        // by the request counts as changed.
        fs::file_time_type before = fs::exists(greeting) ? fs::last_write_time(greeting) : fs::file_time_type::min();
        bool started = shell->CompileRequest(address, mode);
        if (started) WaitForCompile();
        // False can mean two things: the request was refused, or it ran and left Greeting.class as
        // it was.
        return started && fs::exists(greeting) && fs::last_write_time(greeting) != before;
    };
    // The address of a local variable is a real address but belongs to no node, so the request has
    // to look it up in the model and must not simply use it as a pointer.
    EXPECT_FALSE(shell->CompileRequest(reinterpret_cast<uintptr_t>(&greeting), 0));
    EXPECT_FALSE(shell->CompileRequest(0, 0));
    EXPECT_FALSE(frame->IsCompiling());
    // The file node: that file is built, not the rest of the project.
    EXPECT_TRUE(compiled(reinterpret_cast<uintptr_t>(nodes[1]), 0));
    EXPECT_EQ(shell->Compiler()->ErrorCount(), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "out/app/Main.class"));
    // The project: a make builds what is missing, then finds it up to date;
    // a rebuild writes everything again.
    auto address = reinterpret_cast<uintptr_t>(static_cast<ants::TAnt*>(project));
    // The project was cast to TAnt before its address was taken, since a derived pointer may
    // differ from its base pointer. The request is called directly here because this make is
    // judged by Main.class, while the helper watches Greeting.class.
    ASSERT_TRUE(shell->CompileRequest(address, 0));
    WaitForCompile();
    EXPECT_TRUE(fs::exists(dir.path() / "out/app/Main.class"));
    // Main.class and Greeting.class are now both up to date, so a make leaves the time of
    // Greeting.class alone; the rebuild below changes it.
    EXPECT_FALSE(compiled(address, 0));
    EXPECT_TRUE(compiled(address, 1));
    EXPECT_EQ(frame->StatusTextShown(), "Compiler:  Successful, with no errors.");
    EXPECT_EQ(hill->RunEnvs().LastRunner(), nullptr) << "a compile request started a run";
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ShellCommandsTest, RunBuildsFirstAndStartsJavaWhoseOutputReachesTheLog) {
    ExecutionLog log;
    // With UseExecutionLog set in the project, the program's output goes to these services and not
    // to a console window.
    SetDebuggerServices(&log);
    Write("src/app/Main.java", kMainSource);
    std::string greeting = Write("src/app/Greeting.java", kGreetingBad);
    FakeBrowser* b = OpenProject({"src/app/Main.java", "src/app/Greeting.java"},
                                 "sys[0].CompileOnRun=1\r\nsys[0].UseExecutionLog=1\r\n");
    SelectNode(b, nodes[0], true);
    // A build that fails starts nothing.
    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    WaitForCompile();
    EXPECT_EQ(shell->Compiler()->ErrorCount(), 1);
    EXPECT_EQ(hill->RunEnvs().LastRunner(), nullptr);

    // The file is changed on disk this time. No editor has it open, so the make takes the text
    // from there.
    testing::WriteFile(greeting, kGreetingGood);
    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    WaitForCompile();
    ASSERT_EQ(shell->Compiler()->ErrorCount(), 0);
    ide::LoggingRunner* runner = hill->RunEnvs().LastRunner();
    ASSERT_NE(runner, nullptr) << (messages.empty() ? "" : messages.front());
    // Waits for the child process to end; its exit code and output are read after that.
    runner->Join();
    EXPECT_EQ(runner->ExitCode(), 0);
    EXPECT_TRUE(log.Has("hello from main"));
    EXPECT_TRUE(log.Has("Process ended with exit code 0."));
    // The status line follows the program: its end comes through the event loop.
    EXPECT_EQ(frame->StatusTextShown(), "Running:  Main.java");
    // The result of the wait is not checked, since the comparison below fails with the actual text
    // if the status line did not change.
    ui::RunUntil([&] { return frame->StatusTextShown() != "Running:  Main.java"; }, 5000);
    EXPECT_EQ(frame->StatusTextShown(), "Finished:  Main.java (exit code 0)");
}

TEST_F(ShellCommandsTest, RunShowsOutputInAConsoleUntilClosedAndDebugWithoutADebuggerSaysSo) {
    // Makes console windows available to runs. The project leaves UseExecutionLog unset, so its
    // output goes to one of them.
    InstallConsoleWindows();
    Write("src/app/Main.java", kEchoSource);
    FakeBrowser* b = OpenProject({"src/app/Main.java"}, "sys[0].CompileOnRun=1\r\nsys[0].CompileOnDebug=1\r\n");
    SelectNode(b, nodes[0], true);
    // Debug asks the debugger controller; without one nothing is built or started.
    ASSERT_EQ(ants::DebugController(), nullptr);
    // The command counts as executed although it ends in a message. CompileOnDebug is set too, so
    // the absence of a compile shows that the debugger is asked for before the build.
    ASSERT_TRUE(frame->Commands().Execute("RunDebug"));
    EXPECT_FALSE(frame->IsCompiling());
    EXPECT_TRUE(ConsoleWindows().empty());
    EXPECT_EQ(messages, std::vector<std::string>{kNoDebugger});
    messages.clear();

    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    WaitForCompile();
    ASSERT_EQ(shell->Compiler()->ErrorCount(), 0);
    ASSERT_FALSE(ConsoleWindows().empty()) << (messages.empty() ? "" : messages.front());
    TConsoleWindow* w = ConsoleWindows().back();
    EXPECT_EQ(frame->StatusTextShown(), "Running:  Main.java");
    // The program asks; the typed line goes to its standard input.
    ASSERT_TRUE(ui::RunUntil([&] { return w->Output().Text().find("name?") != std::string::npos; }, 20000))
        << w->Output().Text();
    w->Input().SetText("Ada");
    // Sends the text of the input box as a line. The window also echoes it, so "Ada" appears in
    // the output although the program does not print it.
    w->SendInputLine();
    ASSERT_TRUE(ui::RunUntil([&] { return w->Ended(); }, 20000)) << w->Output().Text();
    ui::ProcessEvents();
    // In order: the program's question, the echoed input, the greeting, a blank line and the
    // window's own note of the exit code.
    EXPECT_EQ(w->Output().Text(), "name?\nAda\nhello Ada\n\nProcess ended with exit code 7.\n");
    EXPECT_EQ(frame->StatusTextShown(), "Finished:  Main.java (exit code 7)");
    // Kept until the user closes it.
    EXPECT_TRUE(w->Visible());
    w->Close();
    // Closing finishes through the event loop, so events are pumped until the window has left the
    // list.
    ui::RunUntil([&] { return ConsoleWindows().empty(); }, 2000);
    EXPECT_TRUE(ConsoleWindows().empty());
    CloseConsoleWindows();
}

// Says goodbye and ends with code 3.
const char* kThreeSource = "package app;\npublic class Three {\n"
                           "    public static void main(String[] args) { System.out.println(\"bye\"); System.exit(3); }\n}\n";
// Says it is up and never ends.
const char* kForeverSource = "package app;\npublic class Forever {\n"
                             "    public static void main(String[] args) throws Exception {\n"
                             "        System.out.println(\"up\");\n"
                             "        while (true) Thread.sleep(100);\n    }\n}\n";

// Signal 0 delivers nothing and only asks whether the process can be signalled. ESRCH means the
// process does not exist; any other error, such as a missing permission, does not count as gone. A
// process that has ended but has not been waited for still exists, so true also means that it was
// reaped.
bool ProcessGone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

TEST_F(ShellCommandsTest, TheExitCodeIsShownAndProgramResetEndsAProgramThatNeverEnds) {
    InstallConsoleWindows();
    Write("src/app/Three.java", kThreeSource);
    Write("src/app/Forever.java", kForeverSource);
    FakeBrowser* b = OpenProject({"src/app/Three.java", "src/app/Forever.java"}, "sys[0].CompileOnRun=1\r\n");
    SelectNode(b, nodes[0], true);
    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    WaitForCompile();
    ASSERT_EQ(ConsoleWindows().size(), 1u) << (messages.empty() ? "" : messages.front());
    TConsoleWindow* w = ConsoleWindows().back();
    ASSERT_TRUE(ui::RunUntil([&] { return w->Ended(); }, 20000)) << w->Output().Text();
    ui::ProcessEvents();
    EXPECT_EQ(w->Output().Text(), "bye\n\nProcess ended with exit code 3.\n");
    EXPECT_EQ(frame->StatusTextShown(), "Finished:  Three.java (exit code 3)");
    frame->Commands().UpdateAll();
    EXPECT_FALSE(frame->Commands()["RunReset"].Enabled());  // nothing runs
    w->Close();
    ui::RunUntil([&] { return ConsoleWindows().empty(); }, 2000);

    // A program that never ends: Program Reset ends it, and its process is gone.
    SelectNode(b, nodes[1], true);
    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    WaitForCompile();
    ASSERT_EQ(ConsoleWindows().size(), 1u);
    w = ConsoleWindows().back();
    // Waits for the program's own output, so the reset hits a running Java program and not one
    // that is still starting.
    ASSERT_TRUE(ui::RunUntil([&] { return w->Output().Text().find("up") != std::string::npos; }, 20000));
    pid_t pid = w->Program().Pid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(ProcessGone(pid));
    frame->Commands().UpdateAll();
    EXPECT_TRUE(frame->Commands()["RunReset"].Enabled());
    ASSERT_TRUE(frame->Commands().Execute("RunReset"));
    ASSERT_TRUE(ui::RunUntil([&] { return w->Ended(); }, 10000));
    ui::ProcessEvents();
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_FALSE(IsStartedByIde(pid));
    // 137 is 128 + 9, the usual way to report a process ended by signal 9, SIGKILL.
    EXPECT_EQ(frame->StatusTextShown(), "Finished:  Forever.java (exit code 137)");
    frame->Commands().UpdateAll();
    EXPECT_FALSE(frame->Commands()["RunReset"].Enabled());
    w->Close();
    ui::RunUntil([&] { return ConsoleWindows().empty(); }, 2000);

    // The same with the output going to the execution log.
    ExecutionLog log;
    SetDebuggerServices(&log);
    // The setting is changed on the loaded project, so the next run uses it without the project
    // file being read again. Forever is still the selected node.
    project->SetSetting("UseExecutionLog", "1");
    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    WaitForCompile();
    ide::LoggingRunner* runner = hill->RunEnvs().LastRunner();
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(ui::RunUntil([&] { return log.Has("up"); }, 20000));
    pid = runner->ProcessId();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(frame->Commands().Execute("RunReset"));
    // Join returns because the reset ended the program, which would otherwise loop for good.
    runner->Join();
    EXPECT_TRUE(ProcessGone(pid));
    EXPECT_TRUE(log.Has("Process ended with exit code 137."));
    CloseConsoleWindows();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ShellCommandsTest, ARunWhileAMakeWritesClassFilesIsRefusedWithAMessage) {
    ExecutionLog log;
    SetDebuggerServices(&log);
    Write("src/app/Main.java", kMainSource);
    Write("src/app/Greeting.java", kGreetingGood);
    // CompileOnRun is left out, so the run at the end starts at once and needs no wait for a
    // build.
    FakeBrowser* b = OpenProject({"src/app/Main.java", "src/app/Greeting.java"}, "sys[0].UseExecutionLog=1\r\n");
    SelectNode(b, nodes[0], true);
    ASSERT_TRUE(frame->Commands().Execute("ProjectProjectMake"));
    ASSERT_TRUE(frame->IsCompiling());
    // The keys and buttons of Run and Debug are refused with the message; so is a
    // run that comes by another road (a debug restart, the command line).
    EXPECT_FALSE(frame->Commands().Execute("RunRun"));
    shell->Run();
    shell->Debug();
    // One message each for the command, Run and Debug. Debug gives this message and not the one
    // about the missing debugger, so the running make is checked first.
    EXPECT_EQ(messages, std::vector<std::string>(3, kRunWhileMaking));
    EXPECT_EQ(hill->RunEnvs().LastRunner(), nullptr);
    WaitForCompile();
    messages.clear();
    // Once the make has ended the run goes.
    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    ASSERT_NE(hill->RunEnvs().LastRunner(), nullptr);
    hill->RunEnvs().LastRunner()->Join();
    EXPECT_TRUE(log.Has("hello from main"));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// Prints each argument in brackets and the working directory.
const char* kArgsSource = "package app;\npublic class Args {\n"
                          "    public static void main(String[] args) {\n"
                          "        for (int i = 0; i < args.length; i++) System.out.println(\"[\" + args[i] + \"]\");\n"
                          "        System.out.println(\"cwd=\" + System.getProperty(\"user.dir\"));\n    }\n}\n";

TEST_F(ShellCommandsTest, ArgumentsAndPathsWithBlanksQuotesAndNonAsciiReachTheProgramExactly) {
    // The project lives in a folder whose name has blanks, quotes and non-ASCII letters.
    sub = "my proj 'ü' \"q\" ß";
    Write("src/app/Args.java", kArgsSource);
    // The parameter line reads "a b" "say \"hi\"" grüße 'single' "" end. Blanks separate arguments
    // and double quotes keep blanks inside one. A backslash before a quote makes it part of the
    // text, single quotes are ordinary characters, and an empty pair of quotes is an argument of
    // its own. That gives six arguments.
    FakeBrowser* b = OpenProject(
        {"src/app/Args.java"},
        "sys[0].CompileOnRun=1\r\nsys[0].UseExecutionLog=1\r\n"
        "sys[0].RunParameters=\"a b\" \"say \\\"hi\\\"\" grüße 'single' \"\" end\r\n");
    SelectNode(b, nodes[0], true);
    // The programs start where the debugger services say: the project's folder.
    struct Services : ExecutionLog {
        TMainFrame* frame = nullptr;
        // Follows the current browser, whose project file lies in the folder with the difficult
        // name, so that path is tested as working directory as well.
        std::string DebugWorkingDirectory() override {
            return ToInternalPath(RunWorkingDirectory(frame->CurrentBrowser()));
        }
    } log;
    log.frame = frame.get();
    SetDebuggerServices(&log);
    EXPECT_EQ(RunWorkingDirectory(b), Base().string());
    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    WaitForCompile();
    ASSERT_EQ(shell->Compiler()->ErrorCount(), 0);
    ide::LoggingRunner* runner = hill->RunEnvs().LastRunner();
    ASSERT_NE(runner, nullptr) << (messages.empty() ? "" : messages.front());
    runner->Join();
    EXPECT_EQ(runner->ExitCode(), 0);
    // The six arguments in brackets and the working directory. The brackets make the empty
    // argument visible as "[]" and would reveal a lost or added blank.
    for (const std::string& line : {std::string("[a b]"), std::string("[say \"hi\"]"), std::string("[grüße]"),
                                    std::string("['single']"), std::string("[]"), std::string("[end]"),
                                    "cwd=" + Base().string()})
        EXPECT_TRUE(log.Has(line)) << line;
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(ShellCommandsTest, AnAppletPageSaysTheAppletViewerIsMissingAndItsCommandEndsWithThePage) {
    std::string page = Write("src/app/a.html", "<applet code=\"app.A\"></applet>\n");
    FakeBrowser* b = OpenProject({"src/app/a.html"});
    // Filled in by hand, because SelectNode would mark the page as Java and buildable.
    b->hasNode = true;
    b->node.url = nodes[0]->URL();
    b->node.isHtml = b->node.runnable = true;
    shell->Run();
    ASSERT_EQ(messages.size(), 1u);
    // The folder of the viewer depends on the Java installation, so only the start of the message
    // and the name at the end of the path are checked.
    EXPECT_EQ(messages[0].rfind("Cannot find /", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("/appletviewer"), std::string::npos) << messages[0];
    auto argv = AppletViewerCommand("/jdk/bin/appletviewer", "/p/out:/p/lib.jar", "-Xmx64m", "/p/a.html", "x \"y z\"");
    EXPECT_EQ(argv, (std::vector<std::string>{"/jdk/bin/appletviewer", "-J-Djava.class.path=/p/out:/p/lib.jar",
                                              "-Xmx64m", "file:///p/a.html", "x", "y z"}));
}

TEST_F(ShellCommandsTest, TheRunNoticeNamesTheTargetJustBeforeItStarts) {
    std::vector<std::pair<int, std::string>> heard;
    // The notice is a static member, shared by all shells, and this function refers to a local. It
    // is therefore taken out again before the test ends.
    TShellCommands::OnRunStarting = [&](int kind, const std::string& url) { heard.emplace_back(kind, url); };
    ExecutionLog log;
    SetDebuggerServices(&log);
    Write("src/app/a.html", "<applet code=\"app.A\"></applet>\n");
    Write("src/app/Main.java", kMainSource);
    OpenProject({"src/app/a.html", "src/app/Main.java"}, "sys[0].UseExecutionLog=1\r\n");
    shell->RunNode(nodes[0]);  // a page: kind 1, even when its viewer is missing
    shell->RunNode(nodes[1]);  // any other target: kind 2
    // Nothing was built, so how the Java program fares is not checked. It is just waited for,
    // because its output goes to a log that lives in this test.
    if (ide::LoggingRunner* runner = hill->RunEnvs().LastRunner()) runner->Join();
    shell->DebugNode(nodes[1]);  // no debugger: nothing starts, nothing is told
    TShellCommands::OnRunStarting = nullptr;
    // Exactly two entries in order: the page was announced although its viewer is missing, and the
    // debug request added nothing.
    EXPECT_EQ(heard, (std::vector<std::pair<int, std::string>>{{1, nodes[0]->URL()}, {2, nodes[1]->URL()}}));
}

TEST_F(ShellCommandsTest, ClosingAConsoleEndsItsProgramAndCloseOnExitClosesIt) {
    InstallConsoleWindows();
    Write("src/app/Main.java", kEchoSource);
    FakeBrowser* b = OpenProject({"src/app/Main.java"}, "sys[0].CompileOnRun=1\r\n");
    SelectNode(b, nodes[0], true);
    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    WaitForCompile();
    ASSERT_EQ(ConsoleWindows().size(), 1u);
    TConsoleWindow* w = ConsoleWindows().back();
    ASSERT_TRUE(ui::RunUntil([&] { return w->Output().Text().find("name?") != std::string::npos; }, 20000));
    pid_t pid = w->Program().Pid();
    // Shares ownership of the program, so it can still be asked for its state after its window has
    // been closed and destroyed.
    std::shared_ptr<ConsoleProgram> program = w->Program().shared_from_this();
    w->Close();  // while the program waits for its input
    ASSERT_TRUE(ui::RunUntil([&] { return !program->Running(); }, 5000));
    EXPECT_FALSE(IsStartedByIde(pid));
    // The end of the program reaches the status line through the event loop. Its code is again
    // 137: closing the console killed it, it did not exit by itself.
    ui::RunUntil([&] { return frame->StatusTextShown() != "Running:  Main.java"; }, 5000);
    EXPECT_EQ(frame->StatusTextShown(), "Finished:  Main.java (exit code 137)");
    EXPECT_TRUE(ConsoleWindows().empty());

    // With "Close Console Window on exit" the window goes with its program.
    project->SetSetting("CloseConsole", "1");
    ASSERT_TRUE(frame->Commands().Execute("RunRun"));
    WaitForCompile();
    ASSERT_EQ(ConsoleWindows().size(), 1u);
    w = ConsoleWindows().back();
    program = w->Program().shared_from_this();
    // Ctrl+D in the input line ends the program's input: it reads no name.
    ui::input::PressKey(w->Input(), 'D', ui::ssCtrl);
    ASSERT_TRUE(ui::RunUntil([&] { return ConsoleWindows().empty(); }, 20000));
    // At the end of its input readLine returns null, so the program prints "hello null" and goes
    // on to System.exit(7). A 7 and not 137 shows that it ended by itself and the window followed.
    EXPECT_EQ(program->ExitCode(), 7);
    CloseConsoleWindows();
}

}  // namespace
}  // namespace ide::app
