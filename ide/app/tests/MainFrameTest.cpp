// The main window's strip: the actions' enable rules, menus, layout, status
// line, window arrangements and the browser registry, on real widgets.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "FakeBrowser.h"
#include "TestSupport.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/MainFrame.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "platform/Assert.h"
#include "ui/AppEvents.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeBrowser;

#ifndef TW_SCREENSHOT_DIR
// Unless the build names a directory, the screenshot goes to the working directory.
#define TW_SCREENSHOT_DIR "."
#endif

// Builds a real TMainFrame on a real form, with fake browsers behind the hooks. The tests set the
// public fields of a FakeBrowser to describe a project and node, then let the frame update and
// look at its actions, menus and lists.
class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        options = testing::StripOptions(dir.path());
        // The lambda looks up the frame when it is called, not now: the frame does not exist yet,
        // and a test may replace it later.
        testing::UseFakeBrowsers(hooks, [this] { return frame.get(); });
        formPtr = std::make_unique<ui::Form>();
        formPtr->SetCaption("Tarnwick");
        formPtr->SetBounds(0, 0, 1024, 100);
        frame = std::make_unique<TMainFrame>(*formPtr, *options, false, hooks);
        frame->LayoutBars();
    }
    // The hooks make every browser a FakeBrowser, which is what allows the cast. Without a project
    // name the browser has no project file either; with "P" the file is "P.jpr" in the temporary
    // directory.
    FakeBrowser* Open(const std::string& project = "") {
        auto* b = static_cast<FakeBrowser*>(frame->OpenBrowser("", false));
        b->project = project;
        if (!project.empty()) b->projectFile = (dir.path() / (project + ".jpr")).string();
        return b;
    }
    // The enabled state of every named action after an idle pass.
    std::map<std::string, bool> States(const std::vector<std::string>& names) {
        frame->Commands().UpdateAll();
        std::map<std::string, bool> out;
        for (const auto& n : names) out[n] = frame->Commands()[n].Enabled();
        return out;
    }

    testing::TempDir dir;
    std::unique_ptr<TEnvOpts> options;
    TFrameHooks hooks;
    std::unique_ptr<ui::Form> formPtr;
    std::unique_ptr<TMainFrame> frame;
    void TearDown() override {
        // The frame was built on the form and refers to it, so it must be destroyed first.
        frame = nullptr;
        formPtr = nullptr;
    }
};

TEST_F(MainFrameTest, ActionTableHoldsEveryActionOnceWithItsCaptionHintAndShortcut) {
    const auto& table = ActionTable();
    // The counts per category below add up to the same 113, and the frame's TCommands must hold as
    // many names. Adding or removing an action therefore means changing both totals and the count
    // of its category.
    EXPECT_EQ(table.size(), 113u);
    std::map<std::string, int> perCategory;
    for (const auto& a : table) ++perCategory[a.category];
    EXPECT_EQ(perCategory, (std::map<std::string, int>{{"File", 15}, {"Edit", 12}, {"Search", 9}, {"Project", 17},
                                                       {"Run", 17}, {"Debug", 5}, {"View", 22}, {"Go", 4},
                                                       {"Window", 6}, {"Tools", 2}, {"Help", 4}}));
    TCommands& c = frame->Commands();
    EXPECT_EQ(c.Names().size(), 113u);
    struct Case {
        const char *name, *caption, *hint, *shortcut;
    };
    for (const Case& k : {Case{"FileSave", "&Save", "Save", "Ctrl+S"}, Case{"FileSaveAs", "Save &As...", "Save As", ""},
                          Case{"SearchFileFind", "Find in &Source Path...", "Find in Files", ""},
                          Case{"GoBack", "&Back", "Back", "Alt+Left"}, Case{"GoForward", "&Forward", "Forward", "Alt+Right"},
                          Case{"GoRefresh", "&Refresh", "Refresh", "F5"}, Case{"HelpAbout", "&About...", "", ""},
                          Case{"RunPause", "Pro&gram Pause", "Pause", ""}, Case{"WindowCascade", "&Cascade", "", ""}}) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(c[k.name].Caption(), k.caption);
        EXPECT_EQ(c[k.name].Hint(), k.hint);
        EXPECT_EQ(c[k.name].Shortcut(), k.shortcut);
    }
    // These actions are in the table and can be looked up by name, but must not be visible.
    for (const char* hidden : {"RunTraceToSource", "RunAddExecutionBreakpoint", "ToolsTools", "HelpDirect",
                               "ViewClassHierarchy", "ViewPrevPage", "ViewNextPage", "ViewComponentPalette"})
        EXPECT_FALSE(c[hidden].Visible()) << hidden;
}

TEST_F(MainFrameTest, EnableTablesWithoutBrowserWithProjectEditorAndCompile) {
    const std::vector<std::string> names = {"FileClose", "FileSave", "FileSaveAs", "FileRename", "FileSaveAll",
                                            "WindowCloseAll", "ProjectProperties", "RunParameters", "RunRun",
                                            "RunDebug", "GoHome", "GoBack", "ViewCommandLine", "EditCopy",
                                            "FileNew", "EditAlign", "WindowCascade", "WindowArrangeAll",
                                            "RunReset", "ViewNewBrowser", "EditUndo", "EditRedo", "EditCut",
                                            "EditDelete", "EditPaste", "EditSelectAll", "SearchFind", "SearchGoTo"};
    using Row = std::map<std::string, bool>;
    // A row lists just the actions it checks, but each of them must also be in names. For a
    // missing name got[n] creates an entry that is false, so a row expecting false would pass
    // without testing anything.
    auto expect = [&](const Row& want, const char* what) {
        auto got = States(names);
        for (const auto& [n, on] : want) EXPECT_EQ(got[n], on) << what << ": " << n;
    };
    // Of the actions in this row, showing the command line is the one that needs no browser.
    expect({{"FileClose", false}, {"FileSave", false}, {"FileSaveAll", false}, {"GoHome", false}, {"GoBack", false},
            {"RunRun", false}, {"ViewCommandLine", true}, {"FileNew", false}, {"EditAlign", false},
            {"EditCopy", false}, {"WindowArrangeAll", false}},
           "no browser");

    FakeBrowser* b = Open("Welcome");
    b->hasNode = true;
    // The node's fields are filled by position, so a change to their order must be followed here.
    b->node = {"Hello.java", (dir.path() / "Hello.java").string(), "file:Hello.java", "hello", false, true, true,
               false, true, false, true};
    // With a single browser there is nothing to cascade, though arranging is already allowed.
    // EditCopy stays off because no editor has given it a handler.
    expect({{"FileClose", true}, {"FileSave", true}, {"FileSaveAs", true}, {"FileRename", true}, {"FileSaveAll", true},
            {"ProjectProperties", true}, {"RunParameters", true}, {"RunRun", true}, {"RunDebug", true},
            {"GoHome", true}, {"WindowCascade", false}, {"WindowArrangeAll", true}, {"RunReset", false},
            {"EditCopy", false}, {"ViewNewBrowser", true}},
           "project and node");

    // An editor gives the Edit actions their handlers; closing it takes them away.
    frame->Commands().SetHandler("EditCopy", [] {});
    expect({{"EditCopy", true}}, "editor");
    frame->Commands().ResetViewerHandlers();
    expect({{"EditCopy", false}}, "editor gone");

    // A shown editor's handlers follow what it can do, and only it (or a
    // reset for all) takes them away again.
    ide::editor::TEditControl::EditAbilities can;
    // Every handler is set, the others to empty functions, so that an action that is off below is
    // off because of the abilities or the reset and not for want of a handler.
    ide::editor::TEditCommandHandlers editor;
    int undone = 0;
    editor.undo = [&] { ++undone; };
    for (auto* fn : {&editor.redo, &editor.cut, &editor.copy, &editor.paste, &editor.clear, &editor.selectAll,
                     &editor.find, &editor.replace, &editor.searchAgain, &editor.incremental, &editor.goToLine})
        *fn = [] {};
    // Captures the variable by reference: assigning to it later is enough for the next UpdateAll
    // to see the new abilities.
    editor.abilities = [&] { return can; };
    // Only the addresses matter: they identify the viewer that set the handlers and one that did
    // not.
    int owner = 0, other = 0;
    frame->Commands().SetViewerHandlers(&owner, editor);
    expect({{"EditUndo", false}, {"EditCut", false}, {"EditPaste", false}, {"EditSelectAll", true},
            {"SearchFind", true}, {"SearchGoTo", true}},
           "nothing to undo, no block, empty clipboard");
    // A disabled action returns false and does not call its handler. The count of 1 further down
    // confirms this, since this attempt would have made it 2.
    EXPECT_FALSE(frame->Commands().Execute("EditUndo"));
    // The first flag turns undo on and the second leaves redo off. The other two, for a block and
    // the clipboard, enable cut, copy, delete and paste.
    can = {true, false, true, true};
    expect({{"EditUndo", true}, {"EditRedo", false}, {"EditCut", true}, {"EditCopy", true}, {"EditDelete", true},
            {"EditPaste", true}},
           "undo, block and clipboard");
    EXPECT_TRUE(frame->Commands().Execute("EditUndo"));
    EXPECT_EQ(undone, 1);
    // A viewer that goes away late must not take the handlers from the one now shown, so a reset
    // with another address changes nothing.
    frame->Commands().ResetViewerHandlers(&other);
    expect({{"EditUndo", true}, {"SearchFind", true}}, "another viewer's reset");
    frame->Commands().ResetViewerHandlers(&owner);
    expect({{"EditUndo", false}, {"EditSelectAll", false}, {"SearchFind", false}}, "owner gone");

    b->node.readOnly = true;
    expect({{"FileSave", false}, {"FileRename", false}, {"FileSaveAs", true}}, "read-only node");
    b->node.readOnly = false;

    // The browser still has its project and a writable node, so what turns off here is turned off
    // by compiling alone.
    frame->SetCompiling(true);
    expect({{"FileClose", false}, {"FileSave", false}, {"FileSaveAs", false}, {"FileRename", false},
            {"FileSaveAll", false}, {"WindowCloseAll", false}, {"ProjectProperties", false}, {"RunParameters", false},
            {"RunRun", false}, {"RunDebug", false}, {"ViewCommandLine", true}},
           "compiling");
    EXPECT_FALSE(frame->Commands().Execute("FileClose"));
    // The refused FileClose never reached the browser.
    EXPECT_EQ(b->closes, 0);
}

TEST_F(MainFrameTest, MakeCaptionsFollowTheSelectionAndKeepNoAmpersandInTheHint) {
    TCommands& c = frame->Commands();
    FakeBrowser* b = Open("Welcome");
    c.UpdateAll();
    // With no node selected, the "selected" action falls back to the project and takes the same
    // caption as the project's own.
    EXPECT_EQ(c["ProjectProjectMake"].Caption(), "&Make Project \"Welcome\"");
    EXPECT_EQ(c["ProjectMakeSelected"].Caption(), "&Make Project \"Welcome\"");
    // SelectedTarget names the action that the "selected" one stands for at the moment: the
    // project's make here, the node's make once a buildable node is current.
    EXPECT_EQ(c.SelectedTarget("ProjectMakeSelected"), "ProjectProjectMake");
    b->hasNode = true;
    b->node.name = "Hello.java";
    b->node.canBuild = true;
    c.UpdateAll();
    EXPECT_EQ(c["ProjectMakeSelected"].Caption(), "Ma&ke \"Hello.java\"");
    EXPECT_EQ(c["ProjectRebuildSelected"].Caption(), "Reb&uild \"Hello.java\"");
    EXPECT_EQ(c.SelectedTarget("ProjectMakeSelected"), "ProjectMake");
    for (const char* n : {"ProjectMake", "ProjectRebuild", "ProjectProjectMake", "ProjectProjectRebuild",
                          "ProjectMakeSelected", "ProjectRebuildSelected"})
        EXPECT_EQ(c[n].Hint().find('&'), std::string::npos) << n;
    std::vector<std::pair<bool, bool>> compiled;
    // The running frame was built with the earlier hooks, so a new one has to be made for this
    // hook to be used.
    hooks.compile = [&](bool project, bool rebuild) { compiled.push_back({project, rebuild}); };
    // Clearing the pointer first destroys the old frame. Assigning directly would build the second
    // on the same form while the first was still alive.
    frame = nullptr;
    frame = std::make_unique<TMainFrame>(*formPtr, *options, false, hooks);
    b = Open("Welcome");
    b->hasNode = true;
    b->node.name = "Hello.java";
    b->node.canBuild = true;
    EXPECT_TRUE(frame->Commands().Execute("ProjectMakeSelected"));
    b->hasNode = false;
    EXPECT_TRUE(frame->Commands().Execute("ProjectRebuildSelected"));
    // The pairs are project and rebuild. Make with a buildable node gives {false, false}; Rebuild
    // without a node falls back to the project and gives {true, true}.
    EXPECT_EQ(compiled, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}}));
}

TEST_F(MainFrameTest, ReopenListOf40ShowsSixProjectsAndElevenFiles) {
    ClearHistoryTable();
    // The item added last comes first in the history, so counting down from 39 leaves number 0 at
    // the top of both lists.
    for (int i = 39; i >= 0; --i) {
        AddHistoryItem(hiOpenProjects, "/p/project" + std::to_string(i) + ".jpr");
        AddHistoryItem(hiOpenFiles, "/p/file" + std::to_string(i) + ".java");
    }
    frame->MenuNamed("File").Popup();
    auto items = BuildReopenItemsFromHistory();
    ASSERT_EQ(items.size(), 18u);  // 6 + separator + 11
    EXPECT_EQ(items[0].caption, "&0  /p/project0.jpr");
    EXPECT_EQ(items[5].caption, "&5  /p/project5.jpr");
    EXPECT_TRUE(items[6].separator);
    EXPECT_EQ(items[7].caption, "&6  /p/file0.java");
    // The access characters run on across the separator, from 0 to 9 and then from A. The six
    // projects take 0 to 5, so file0 gets 6, file3 gets 9, file4 gets A and file10 gets G. Its
    // index is 17, not 16, because the separator is an item too.
    EXPECT_EQ(items[17].caption, "&G  /p/file10.java");
    // Packages and classes continue the access characters; a group left empty gets no separator.
    auto mixed = BuildReopenItems({{}, {"a"}, {}, {"x.Y", "x.*"}});
    std::vector<std::string> captions;
    for (auto& m : mixed) captions.push_back(m.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"&0  a", "-", "&1  x.Y", "&2  x.*"}));
    ClearHistoryTable();
}

TEST_F(MainFrameTest, ArrangeAllForTwoAndFiveAndCascade) {
    ui::Rect work{0, 0, 1000, 900};
    ui::Point start{0, 100};
    // The area starts at the given top of 100, which leaves 800 of the height. Two browsers are
    // stacked at full width, each 400 high.
    auto two = ArrangeAllRects(work, start, 2);
    EXPECT_EQ(two, (std::vector<ui::Rect>{{0, 100, 1000, 500}, {0, 500, 1000, 900}}));
    // 800 div 3 is 266, so the rows begin at 100, 366 and 632 and the last ends at 898; the 2
    // pixels left over stay unused.
    auto five = ArrangeAllRects(work, start, 5);
    // Two columns, rest one: one full-width browser, then two rows of two; rows 800 div 3 high.
    EXPECT_EQ(five, (std::vector<ui::Rect>{{0, 100, 1000, 366}, {0, 366, 500, 632}, {500, 366, 1000, 632},
                                           {0, 632, 500, 898}, {500, 632, 1000, 898}}));
    // The left of -50 is moved into the work area. Three windows need two steps of 16 and 20, so
    // each is 1000 - 32 = 968 wide and 800 - 40 = 760 high, and the last one ends exactly at the
    // corner 1000, 900.
    auto cascade = CascadeRects(work, {-50, 100}, 3, 16, 20);
    EXPECT_EQ(cascade, (std::vector<ui::Rect>{{0, 100, 968, 860}, {16, 120, 984, 880}, {32, 140, 1000, 900}}));
    // The corner moves by one step from 900, 850 to 916, 870. The right and bottom would become
    // 1116 and 970 and are cut to the work area.
    EXPECT_EQ(CascadeFrom({900, 850, 1100, 950}, work, 16, 20), (ui::Rect{916, 870, 1000, 900}));
    // The divider snaps to whole buttons plus 1, between its minimum and the tool bar's width + 1.
    struct Snap {
        int width, expected;
    };
    // Buttons are 23 wide. 100 holds four of them, 4 * 23 + 1 = 93; 91 holds only three, 70. A
    // width of 5 is raised to the minimum of 23, and 1000 is cut to 308 + 1 = 309.
    for (Snap k : {Snap{100, 93}, Snap{91, 70}, Snap{5, 23}, Snap{1000, 309}})
        EXPECT_EQ(SnapDividerWidth(k.width, 23, 23, 308), k.expected) << k.width;
}

TEST_F(MainFrameTest, WindowMenuListsBrowsersInCreationOrderAndChecksTheCurrentOne) {
    ui::Menu& window = frame->MenuNamed("Window");
    window.Popup();
    auto plain = window.Captions();
    EXPECT_EQ(plain.back(), "&Minimize All");  // the separator is hidden without browsers
    FakeBrowser* a = Open("Alpha");
    FakeBrowser* b = Open("");
    // A browser without a project is listed by its display text. The third one has neither, so its
    // item is just the number.
    b->display = "Notes.txt";
    Open("");
    frame->BrowserActivated(a);
    window.Popup();
    auto captions = window.Captions();
    ASSERT_GE(captions.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(captions.end() - 4, captions.end()),
              (std::vector<std::string>{"-", "&0 Alpha", "&1 Notes.txt", "&2"}));
    // The three browsers are the last items, so Count() - 3 is Alpha. It was opened first but
    // activated last, and the check mark follows activation, not creation.
    EXPECT_TRUE(window.ItemChecked(window.Count() - 3));
    EXPECT_FALSE(window.ItemChecked(window.Count() - 1));
}

TEST_F(MainFrameTest, RegistryActivationAndClosing) {
    FakeBrowser* a = Open("A");
    FakeBrowser* b = Open("B");
    FakeBrowser* c = Open("C");
    frame->BrowserActivated(a);
    frame->BrowserActivated(c);
    // The activation list has the most recently active browser first, while the creation list
    // further down keeps the order of opening.
    EXPECT_EQ(frame->ActivationList(), (std::vector<IBrowserWindow*>{c, a, b}));
    std::vector<std::string> saved;
    // Closing the current browser activates the one active before it.
    c->Close();
    EXPECT_EQ(frame->CurrentBrowser(), a);
    EXPECT_EQ(frame->CreationList(), (std::vector<IBrowserWindow*>{a, b}));
    // While the IDE closes, closing browsers activate nothing.
    frame->SetClosing(true);
    a->Close();
    EXPECT_EQ(frame->CurrentBrowser(), nullptr);
    frame->SetClosing(false);
    // Close All stops when a browser refuses instead of looping.
    b->refuseClose = true;
    frame->BrowserActivated(b);
    EXPECT_TRUE(frame->Commands().Execute("WindowCloseAll"));
    EXPECT_EQ(b->closes, 1);
    EXPECT_EQ(frame->BrowserCount(), 1);
}

TEST_F(MainFrameTest, StatusTextAndCommandLineToggle) {
    // The label is trimmed and gets a colon unless it already ends in one, then two spaces and the
    // text follow. Without a label the text stands alone; without a text nothing is shown,
    // whatever the label.
    frame->ShowStatusText(" Saved \t", "/p/Hello.java");
    EXPECT_EQ(frame->StatusTextShown(), "Saved:  /p/Hello.java");
    frame->ShowStatusText("Not saved:", "x");
    EXPECT_EQ(frame->StatusTextShown(), "Not saved:  x");
    frame->ShowStatusText("", "plain");
    EXPECT_EQ(frame->StatusTextShown(), "plain");
    frame->ShowStatusText("Label", "");
    EXPECT_EQ(frame->StatusTextShown(), "");

    options->CommandLine = false;
    // While the option is off, the first four toggles leave page 0 showing. The fifth turns the
    // option on and shows page 1, the command line.
    for (int i = 0; i < 4; ++i) {
        frame->ToggleCommandLine();
        EXPECT_EQ(frame->StatusLine().PageIndex(), 0) << i;
    }
    frame->ToggleCommandLine();
    EXPECT_EQ(frame->StatusLine().PageIndex(), 1);
    EXPECT_TRUE(options->CommandLine);
    frame->Commands().UpdateAll();
    EXPECT_TRUE(frame->Commands()["ViewCommandLine"].Checked());
    frame->Deactivated();
    EXPECT_EQ(frame->StatusLine().PageIndex(), 0);
    // Deactivating went back to page 0 but kept the option on, so a single toggle is now enough in
    // either direction.
    frame->ToggleCommandLine();
    EXPECT_EQ(frame->StatusLine().PageIndex(), 1);
    frame->ToggleCommandLine();
    EXPECT_EQ(frame->StatusLine().PageIndex(), 0);
}

TEST_F(MainFrameTest, HeightFollowsTheBarsAndToolBarMustHold14Buttons) {
    // Height with both bars shown, kept to check that switching them off and on again leads back
    // to it. A changed option takes effect only through LayoutBars, hence the call after each
    // change.
    int full = frame->HeightNeeded();
    options->SpeedBar = false;
    options->StatusBar = false;
    frame->LayoutBars();
    EXPECT_EQ(frame->HeightNeeded(), frame->MainMenu().PreferredHeight());  // menu alone
    options->StatusBar = true;
    frame->LayoutBars();
    // The status bar adds 22 pixels to the menu.
    EXPECT_EQ(frame->HeightNeeded(), frame->MainMenu().PreferredHeight() + 22);
    options->SpeedBar = true;
    frame->LayoutBars();
    EXPECT_EQ(frame->HeightNeeded(), full);
    EXPECT_GT(full, frame->MainMenu().PreferredHeight() + 22);
    const auto& hidden = ToolBarActions(false);
    // Buttons and actions are matched by position, and the addresses are compared: each button
    // must hold the frame's own action, not one that merely looks the same.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(frame->ToolBarControl().ButtonAction(i), &frame->Commands()[hidden[i]]) << i;
    // LayoutBars relies on the 14 buttons it assigns actions to, so one too few has to end in an
    // assertion failure.
    frame->ToolBarControl().SetButtonCount(13);
    EXPECT_THROW(frame->LayoutBars(), platform::AssertionFailure);
    frame->ToolBarControl().SetButtonCount(14);
}

TEST_F(MainFrameTest, RenameDeletesTheOldFileOnlyAfterTheNewOneIsWritten) {
    std::string oldFile = (dir.path() / "Old.java").string(), newFile = (dir.path() / "New.java").string();
    testing::WriteFile(oldFile, "class Old {}\n");
    FakeBrowser* b = Open("P");
    b->hasNode = true;
    b->node.fileName = oldFile;
    // The fake saves under this name, which stands for the answer to a file prompt.
    b->savedAs = newFile;
    b->writeFails = true;
    frame->Commands().Execute("FileRename");
    EXPECT_TRUE(fs::exists(oldFile));  // the failed save keeps the old file
    EXPECT_FALSE(fs::exists(newFile));
    b->writeFails = false;
    frame->Commands().Execute("FileRename");
    EXPECT_TRUE(fs::exists(newFile));
    EXPECT_FALSE(fs::exists(oldFile));
    // Save shows its status text.
    frame->Commands().Execute("FileSave");
    EXPECT_EQ(frame->StatusTextShown(), "Saved:  " + newFile);
}

TEST_F(MainFrameTest, ScreenshotOfTheStrip) {
    FakeBrowser* b = Open("Welcome");
    b->hasNode = true;
    b->node.name = "Welcome.java";
    b->node.fileName = (dir.path() / "Welcome.java").string();
    // The node must be runnable for the caption of RunRun to name it.
    b->node.runnable = b->node.canBuild = b->node.isJava = true;
    formPtr->Show();
    frame->Commands().UpdateAll();
    frame->UpdateRunCaptions();
    frame->ShowStatusText("Saved:", "samples/welcome/src/Welcome.java");
    // Lets pending layout and painting finish before the form is grabbed.
    ui::ProcessEvents();
    EXPECT_EQ(frame->Commands()["RunRun"].Caption(), "&Run \"Welcome\"");
    ui::Bitmap shot = formPtr->Grab();
    // SetUp made the form 100 high, so this also checks that the frame gives the form the height
    // it needs.
    EXPECT_EQ(shot.Height(), frame->HeightNeeded());
    EXPECT_TRUE(shot.SavePng(std::string(TW_SCREENSHOT_DIR) + "/mainwindow.png"));
}

TEST_F(MainFrameTest, RunCaptionsNameTheFileNeverItsPath) {
    FakeBrowser* b = Open("P");
    struct Case {
        bool node;            // a runnable current node, else the project's default
        std::string path;
        std::string run, debug;
    } cases[] = {
        {true, "/home/u/p/src/app/Main.java", "&Run \"Main\"", "&Debug \"Main\""},
        {true, "/home/u/p/web/page.html", "&Run Applet in \"page.html\"", "&Debug Applet in \"page.html\""},
        {false, "/home/u/p/src/sample/calc/Main.java", "&Run \"Main\"", "&Debug \"Main\""},
        // The model's own form of a path, should one come through.
        {false, "\\home\\u\\p\\src\\Main.java", "&Run \"Main\"", "&Debug \"Main\""},
        {false, "\\home\\u\\p\\Applet.HTM", "&Run Applet in \"Applet.HTM\"", "&Debug Applet in \"Applet.HTM\""},
        {false, "", "&Run", "&Debug"},
    };
    // A path ending in ".java" is cut down to the bare class name. A page keeps its extension and
    // is announced as an applet, with ".HTM" in capitals treated like ".html". Slashes and
    // backslashes both end the directory part, and with no path the captions name nothing.
    for (const auto& c : cases) {
        b->hasNode = c.node;
        // Starts from an empty node, so that nothing set by the case before carries over.
        b->node = {};
        b->node.fileName = c.path;
        b->node.runnable = c.node;
        // Where the node is not the one to run, the path comes in as the project's default
        // instead, which must lead to the same kind of caption.
        b->defaultRunnable = c.node ? "" : c.path;
        frame->UpdateRunCaptions();
        EXPECT_EQ(frame->Commands()["RunRun"].Caption(), c.run) << c.path;
        EXPECT_EQ(frame->Commands()["RunDebug"].Caption(), c.debug) << c.path;
    }
}

TEST_F(MainFrameTest, DefaultProjectDirectoryFollowsTheCurrentNode) {
    // The root directory is "bin": its "../myprojects".
    EXPECT_EQ(frame->DefaultProjectDir(), (dir.path() / "myprojects").string());
    FakeBrowser* b = Open("P");
    // The directory has to exist on disk for the last check, where the node itself is a directory.
    fs::create_directories(dir.path() / "p" / "src");
    // The browser has no current node yet, so the place of "P.jpr" decides, which Open put
    // directly in the temporary directory.
    EXPECT_EQ(frame->DefaultProjectDir(), dir.path().string());  // the project's directory
    b->hasNode = true;
    b->node.fileName = (dir.path() / "p" / "src" / "A.java").string();
    // A node that is a file gives the directory it is in.
    EXPECT_EQ(frame->DefaultProjectDir(), (dir.path() / "p" / "src").string());
    b->node.fileName = (dir.path() / "p" / "src").string();
    // A node that is a directory is taken as it stands, not replaced by its parent "p".
    EXPECT_EQ(frame->DefaultProjectDir(), (dir.path() / "p" / "src").string());
}

}  // namespace
}  // namespace ide::app
