// Java names to nodes on the real sample in a real browser under the strip:
// the symbol at the editor's cursor, Browse Symbol through the project's
// sources and the compiler's stub archive, and class hierarchies of sample
// classes and of java.util.ArrayList (checked against the JDK's javap).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ExecutionLog.h"
#include "FakeBrowser.h"
#include "TestSupport.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/app/CmdLineWindow.h"
#include "ide/app/ShellCommands.h"
#include "ide/app/Symbols.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserContext.h"
#include "ide/browser/BrowserHost.h"
#include "ide/browser/BrowserTab.h"
#include "ide/browser/program/BrowserProgram.h"
#include "ide/controls/dialogs/OpenDialog.h"
#include "ide/editor/EdKernel.h"
#include "ide/views/StockEditor.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/Keyboard.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/ProcessUtil.h"
#include "ui/Application.h"
#include "ui/Canvas.h"

namespace ide::app {
namespace {

namespace fs = std::filesystem;

// The hierarchy below a node as indented lines ("name" per level, two blanks deeper).
void Outline(ants::TAnt* n, int depth, std::string& out) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + n->DisplayName() + "\n";
    if (const auto* kids = n->getChildren())
        for (ants::TAnt* k : *kids) Outline(k, depth + 1, out);
}

class SymbolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        editor::EdSetLibraryDirectory(TWEDIT_DIR);
        editor::EditorsAddRef();
        editor::KbdSelectKeymap(0);
        ClearHistoryTable();
        fs::copy(TW_SAMPLES_DIR, dir.path() / "samples", fs::copy_options::recursive);
        // Shapes of our own beside the sample's packages.
        Write("samples/src/sample/shapes/A.java", "package sample.shapes;\npublic class A {}\n");
        Write("samples/src/sample/shapes/B.java", "package sample.shapes;\npublic class B extends A {}\n");
        Write("samples/src/sample/shapes/C.java",
              "package sample.shapes;\npublic class C extends A implements Missing {}\n");
        Write("samples/src/sample/loop/D.java", "package sample.loop;\npublic class D extends E {}\n");
        Write("samples/src/sample/loop/E.java", "package sample.loop;\npublic class E extends D {}\n");
        ants::SetJdkStubArchive(ToInternalPath(TW_JDK_STUBS));
        directories = std::make_unique<ants::TDirectoryManager>();
        options = testing::StripOptions(dir.path());
        stripForm = std::make_unique<ui::Form>();
        ui::Form& strip = *stripForm;
        strip.SetCaption("Tarnwick");
        hooks.createBrowser = browser::MakeBrowserFactory(
            {[this] { return frame.get(); }, [this] { return options.get(); }, [this] { return frame->IsCompiling(); }});
        TShellCommands::BindHooks(hooks, [this] { return shell.get(); });
        frame = std::make_unique<TMainFrame>(strip, *options, false, hooks);
        frame->LayoutBars();
        strip.SetBounds(0, 0, 1000, frame->HeightNeeded());
        strip.Show();
        TShellCommandSeams seams;
        seams.openProjects = [this](const std::vector<std::string>& f) { projectsOpened = f; };
        seams.stubArchive = TW_JDK_STUBS;
        shell = std::make_unique<TShellCommands>(*frame, *platform::MainDispatcher(), seams);
        ui::SetMessageHandler([this](const std::string& text) { messages.push_back(text); });
        // The program's model root outlives a test: it takes this test's program folder.
        if (ants::TAntHill* h = ants::TAntHill::Instance()) h->SetProgramDirectory(ToInternalPath((dir.path() / "bin").string()));
        b = frame->OpenBrowser(browser::BrowserUrlOfFile((dir.path() / "samples/sample.jpr").string()), false);
        ASSERT_NE(b, nullptr);
        b->Window().SetBounds(0, strip.BoundsRect().Height(), 1000, 600);
        form = dynamic_cast<browser::TBrowseForm*>(b);
        ASSERT_NE(form, nullptr);
        hill = ants::TAntHill::Instance();
        ASSERT_NE(hill, nullptr);
        JoinSymbolResolution(*hill);
        // The stub archive is the project's class library, as the program's defaults make it.
        ants::TJavaPaths& paths = hill->ProjectList().ActiveProject()->Paths();
        paths.Recompute();
        paths.ClassPath += (paths.ClassPath.empty() ? "" : ";") + ToInternalPath(TW_JDK_STUBS);
        // The context menu's item goes to this strip's symbol browser.
        hill->Hooks().ShowClassHierarchy = [this](ants::TAnt* n) { shell->Symbols().ShowClassHierarchy(n); };
    }
    void TearDown() override {
        ui::SetMessageHandler({});
        browser::BrowserHost().chooseFilesToSave = [](const std::vector<std::string>&, std::vector<bool>& ticked) {
            ticked.assign(ticked.size(), false);
            return true;
        };
        if (b) b->Close();
        ui::ProcessEvents();
        shell.reset();
        frame.reset();
        stripForm.reset();
        browser::BrowserHost() = {};
        editor::EditorsRelease();
    }
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((dir.path() / rel).parent_path());
        testing::WriteFile(dir.path() / rel, text);
    }
    std::string Source(const std::string& rel) { return (dir.path() / "samples/src/sample" / rel).string(); }
    std::string JavaUrl(const std::string& rel) { return "moxet:java//" + ToInternalPath(Source(rel)); }
    // Opens the source in the browser's editor.
    editor::TEditControl* OpenSource(const std::string& rel) {
        if (!form->Intf().SelectUrl(JavaUrl(rel), browser::kSelSearchTrees, true)) return nullptr;
        ui::ProcessEvents();
        browser::TBrowserTab* tab = form->Intf().GetCurrentTab();
        views::TStockEditor* e = tab ? tab->Editor() : nullptr;
        return e ? e->Editor() : nullptr;
    }
    std::string CurrentUrl() {
        ants::TAnt* n = form->Intf().GetContextCurrent();
        return n ? n->URL() : "";
    }
    std::string HierarchyOf(ants::TAnt* node) {
        std::string error, out;
        ants::TAnt* root = TSymbolBrowser::BuildClassHierarchy(node, error);
        if (!root) return "error: " + error;
        Outline(root, 0, out);
        root->DecUsage();
        return out;
    }
    ants::TAnt* Node(const std::string& url) {
        ants::TAnt* n = hill->Factory().GetAnt(hill->Factory().CanonicalURL(url));
        n->IncUsage();
        held.push_back(n);
        return n;
    }
    // Every row of the current tab's navigation tree open, as Expand All leaves it.
    void ExpandAll() {
        platform::ComPtr<browser::IBrowserContext> c;
        form->Intf().GetCurrentContext(c);
        auto* context = dynamic_cast<browser::TBrowserBaseContext*>(c.Get());
        ASSERT_NE(context, nullptr);
        ide::ITreeProvider* p = context->NavigationTree().GetProvider();
        ASSERT_NE(p, nullptr);
        for (int r = 0; r < p->GetStates()->GetCount(); ++r)
            if (!p->GetStates()->Get(r)->GetExpanded()) p->Expand(r);
    }
    void SaveShot(const std::string& name) {
        ExpandAll();
        ui::ProcessEvents();
        ui::Bitmap shot = b->Window().Grab();
        EXPECT_TRUE(shot.SavePng(std::string(TW_SCREENSHOT_DIR) + "/" + name));
    }

    testing::TempDir dir;
    std::unique_ptr<ants::TDirectoryManager> directories;
    std::unique_ptr<TEnvOpts> options;
    std::unique_ptr<ui::Form> stripForm;
    TFrameHooks hooks;
    std::unique_ptr<TMainFrame> frame;
    std::unique_ptr<TShellCommands> shell;
    IBrowserWindow* b = nullptr;
    browser::TBrowseForm* form = nullptr;
    ants::TAntHill* hill = nullptr;
    std::vector<ants::TAnt*> held;
    std::vector<std::string> messages;
    std::vector<std::string> projectsOpened;

    ~SymbolsTest() override {
        for (ants::TAnt* n : held) n->DecUsage();
    }
};

TEST_F(SymbolsTest, TheSymbolAtTheCursorIsTheWholeChainOfNames) {
    editor::TEditControl* e = OpenSource("calc/Main.java");
    ASSERT_NE(e, nullptr);
    std::string text = "        java.util.ArrayList list = a.parse(x, y[2]).  value + new   Foo.Bar;\n";
    e->GotoPos(3, 1);
    e->InsertText(text);
    struct Case {
        int column;  // the caret (1 based) on line 3
        const char* symbol;
    } cases[] = {
        {14, "java.util.ArrayList"},       // at the start of "util"
        {27, "java.util.ArrayList"},       // on the last name's last letter
        {31, "list"},                      // a local variable
        {58, "a.parse(x, y[2]).  value"},  // the chain, its argument list and index included
        {74, "Foo.Bar"},                   // "new" and the blanks are not part of it
    };
    for (const Case& c : cases) {
        e->GotoPos(3, c.column);
        EXPECT_EQ(GetTextAtCursor(255, e->View()), c.symbol) << "column " << c.column;
    }
    e->GotoPos(3, 20);
    EXPECT_EQ(GetTextAtCursor(9, e->View()), "java.util");
    // Without an editor window and no view there is no symbol.
    EXPECT_EQ(GetTextAtCursor(255, nullptr), "");
}

TEST_F(SymbolsTest, BrowseSymbolFindsPackagesAndClassesInTheSourcesAndTheStubArchive) {
    TSymbolBrowser& s = shell->Symbols();
    // A qualified library class surrounded by blanks: its class file in the stub archive.
    ASSERT_TRUE(s.BrowseSymbol("  java.util.ArrayList  ", {}, "java.util.ArrayList"));
    EXPECT_NE(CurrentUrl().find("java\\util\\ArrayList.class"), std::string::npos) << CurrentUrl();
    EXPECT_NE(CurrentUrl().find("jdkstubs.jar"), std::string::npos) << CurrentUrl();
    // A package followed by ".".
    ASSERT_TRUE(s.BrowseSymbol("sample.lang.", {}, "sample.lang."));
    EXPECT_EQ(hill->GetURL(CurrentUrl())->GetToken(ants::tkPackage), "sample.lang") << CurrentUrl();
    // A sample class: it is selected in the project's tree and shown in the editor.
    ASSERT_TRUE(s.BrowseSymbol("sample.lang.Parser", {}, "sample.lang.Parser"));
    EXPECT_EQ(CurrentUrl(), JavaUrl("lang/Parser.java"));
    // A method of a class: found with the shorten flag, not without it.
    EXPECT_FALSE(s.BrowseSymbol("sample.lang.Parser.parse", {}, "sample.lang.Parser.parse"));
    EXPECT_EQ(messages, std::vector<std::string>{"Java Symbol Not Found: sample.lang.Parser.parse"});
    TBrowseSymbolFlags shorten;
    shorten.shorten = true;
    ASSERT_TRUE(s.BrowseSymbol("sample.calc.Interpreter.run", shorten, "sample.calc.Interpreter.run"));
    EXPECT_EQ(CurrentUrl(), JavaUrl("calc/Interpreter.java"));
    // A plain name is resolved in the context of the current Java file (its package).
    ASSERT_TRUE(OpenSource("calc/Main.java"));
    ASSERT_TRUE(s.BrowseSymbol("Statistics", {}, "Statistics"));
    EXPECT_EQ(CurrentUrl(), JavaUrl("calc/Statistics.java"));
    messages.clear();
    // A local variable's name is no symbol; "." and blanks are no name at all.
    EXPECT_FALSE(s.BrowseSymbol("lines", {}, "lines"));
    EXPECT_FALSE(s.BrowseSymbol(".", {}, "."));
    EXPECT_FALSE(s.BrowseSymbol("   ", {}, "   "));
    EXPECT_EQ(messages, (std::vector<std::string>{"Java Symbol Not Found: lines", "Invalid Search Symbol: .",
                                                  "Invalid Search Symbol:    "}));
    messages.clear();
    // Adding to the project.
    TBrowseSymbolFlags add;
    add.addToProject = true;
    ASSERT_TRUE(s.BrowseSymbol("sample.shapes.B", add, "sample.shapes.B"));
    ants::TAnt_Project* p = hill->ProjectList().ActiveProject();
    EXPECT_TRUE(p->HasChild(JavaUrl("shapes/B.java")));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(SymbolsTest, TheOpenDialogsPackagesTabBrowsesToWhatIsNamedOrAddsIt) {
    using controls::TTWOpenDialogForm;
    // Each File Open: the user's steps on the "Packages" tab.
    std::function<void(TTWOpenDialogForm&)> user;
    controls::TSizeableDialog::SetShownHandler([&](controls::TSizeableDialog& s) {
        if (auto* d = dynamic_cast<TTWOpenDialogForm*>(&s)) user(*d);
    });
    auto name = [&](const std::string& text, bool add) {
        user = [&, text, add](TTWOpenDialogForm& d) {
            d.SelectTab(TTWOpenDialogForm::tabPackages);
            d.AddToProjectCheck.SetChecked(add);
            d.ClassEdit->SetText(text);
            d.ok.Click();
        };
        frame->Commands().Execute("FileOpen");
    };
    ClearHistoryTable();
    // A class: its source is shown; a package: the package.
    name("sample.calc.Statistics", false);
    EXPECT_EQ(CurrentUrl(), JavaUrl("calc/Statistics.java"));
    name("sample.lang.*", false);
    EXPECT_EQ(hill->GetURL(CurrentUrl())->GetToken(ants::tkPackage), "sample.lang") << CurrentUrl();
    EXPECT_EQ(GetHistoryList(hiOpenClasses).Get(0), "sample.calc.Statistics");
    EXPECT_EQ(GetHistoryList(hiOpenPackages).Get(0), "sample.lang.*");
    // Not found: the error names what was typed, and nothing enters the history.
    name("sample.nowhere.X", false);
    EXPECT_EQ(messages, std::vector<std::string>{"Java Symbol Not Found: sample.nowhere.X"});
    EXPECT_EQ(GetHistoryList(hiOpenClasses).Count(), 1);
    messages.clear();
    // With the add box: the class's source joins the project.
    name("sample.shapes.C", true);
    EXPECT_TRUE(hill->ProjectList().ActiveProject()->HasChild(JavaUrl("shapes/C.java")));

    // The tree lists the sample's packages; the row the user clicks names its
    // package, and a double click opens it.
    std::string picked;
    user = [&](TTWOpenDialogForm& d) {
        d.SetBounds(0, 0, 560, 420);
        d.SelectTab(TTWOpenDialogForm::tabPackages);
        ui::ProcessEvents();
        EXPECT_EQ(d.ClassEdit->Text(), "") << "the tree's own first row names nothing";
        // The roots follow the sorted paths: the sample's row is looked up.
        auto rows = d.PackageTree->GetProvider()->GetStates();
        int sample = -1;
        for (int r = 0; rows && r < rows->GetCount() && sample < 0; ++r)
            if (rows->Get(r)->GetNode()->GetText() == "sample") sample = r;
        ASSERT_GE(sample, 0);
        const int h = d.PackageTree->DefaultRowHeight(), y = sample * h + h / 2;
        ui::input::Click(*d.PackageTree, 40, y);
        ui::ProcessEvents();
        picked = d.ClassEdit->Text();
        EXPECT_TRUE(d.Grab().SavePng(std::string(TW_APP_DOCS) + "/open-dialog-packages.png"));
        ui::input::DoubleClick(*d.PackageTree, 40, y);
    };
    frame->Commands().Execute("FileOpen");
    EXPECT_EQ(picked, "sample.*");
    EXPECT_EQ(hill->GetURL(CurrentUrl())->GetToken(ants::tkPackage), "sample") << CurrentUrl();
    controls::TSizeableDialog::SetShownHandler({});
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(SymbolsTest, SearchBrowseSymbolOffersTheSymbolAtTheCursor) {
    editor::TEditControl* e = OpenSource("calc/Main.java");
    ASSERT_NE(e, nullptr);
    e->GotoPos(3, 1);
    e->InsertText("java.util.Vector v;\n");
    e->GotoPos(3, 14);
    std::string offered, caption;
    BrowseGotoDialogHook() = [&](const std::string& c, std::string& text) {
        caption = c;
        offered = text;
        return true;
    };
    ASSERT_TRUE(frame->Commands().Execute("SearchSymbol"));
    BrowseGotoDialogHook() = {};
    EXPECT_EQ(caption, "Browse Goto");
    EXPECT_EQ(offered, "java.util.Vector");
    EXPECT_NE(CurrentUrl().find("java\\util\\Vector.class"), std::string::npos) << CurrentUrl();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(SymbolsTest, ClassHierarchiesOfPackagesFilesAndLibraryClasses) {
    // B and C extend A: two roots, each with A below; C's interface that was
    // not found shows under its name as written.
    EXPECT_EQ(HierarchyOf(Node("moxet:java:package///sample.shapes")),
              "Class Hierarchy\n"
              "  sample.shapes.B\n"
              "    sample.shapes.A\n"
              "      java.lang.Object\n"
              "  sample.shapes.C\n"
              "    Missing\n"
              "    sample.shapes.A\n"
              "      java.lang.Object\n");
    // A sample class: its super class and its interfaces with theirs.
    EXPECT_EQ(HierarchyOf(Node(JavaUrl("lang/Lexer.java"))),
              "sample.lang.Lexer\n"
              "  java.lang.Object\n"
              "  sample.lang.TokenKinds\n");
    // Classes that extend each other have no root.
    EXPECT_EQ(HierarchyOf(Node("moxet:java:package///sample.loop")),
              "error: No root classes found (may be caused by circular class references).");
}

TEST_F(SymbolsTest, TheHierarchyOfArrayListIsTheJdksOwn) {
    ants::TAnt* arrayList = Node("moxet:java:class///java.util.ArrayList");
    std::string tree = HierarchyOf(arrayList);
    // The direct supertypes are the ones javap names for the JDK's class.
    ide::ConsoleProcess javap;
    javap.SetArguments({"javap", "-public", "java.util.ArrayList"});
    javap.Execute();
    std::string header;
    for (const std::string& l : javap.OutputLines())
        if (l.find("class java.util.ArrayList") != std::string::npos) header = l;
    ASSERT_FALSE(header.empty());
    for (const char* super : {"java.util.AbstractList", "java.util.List", "java.util.RandomAccess",
                              "java.lang.Cloneable", "java.io.Serializable"}) {
        EXPECT_NE(header.find(super), std::string::npos) << header;
        EXPECT_NE(tree.find("\n  " + std::string(super) + "\n"), std::string::npos) << tree;
    }
    EXPECT_EQ(tree.rfind("java.util.ArrayList\n", 0), 0u) << tree;
    EXPECT_NE(tree.find("\n    java.util.AbstractCollection\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("java.lang.Iterable"), std::string::npos) << tree;

    // Shown in the browser's Hierarchy tab, as the View menu's item does it.
    ASSERT_TRUE(shell->Symbols().BrowseSymbol("java.util.ArrayList", {}, "java.util.ArrayList"));
    shell->ShowClassHierarchy();
    EXPECT_EQ(b->CurrentTabKind(), browser::kTabHierarchy);
    ASSERT_NE(form->Intf().GetContextCurrent(), nullptr);
    SaveShot("class-hierarchy-arraylist.png");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(SymbolsTest, TheContextMenuOfASourceOffersItsClassHierarchy) {
    ants::TAnt* binary = Node(JavaUrl("tree/Binary.java"));
    ants::TAntMenu menu;
    ASSERT_TRUE(binary->buildContextMenu(menu, true, binary));
    const ants::TAntMenuItem* item = menu.Find("Class &Hierarchy");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(OpenSource("tree/Binary.java"));
    item->OnClick();
    EXPECT_EQ(b->CurrentTabKind(), browser::kTabHierarchy);
    SaveShot("class-hierarchy-sample.png");
    // A hierarchy's own class nodes offer no hierarchy of their own.
    std::string error;
    ants::TAnt* root = TSymbolBrowser::BuildClassHierarchy(binary, error);
    ASSERT_NE(root, nullptr);
    ants::TAntMenu none;
    EXPECT_FALSE(root->buildContextMenu(none, true, root));
    root->DecUsage();
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// ---- the command line ----------------------------------------------------------------------

// The command line as the user finds it: asked for five times on the status line.
ui::Edit& OpenCommandLine(TMainFrame& frame) {
    for (int i = 0; i < 5 && frame.StatusLine().PageIndex() != 1; ++i) frame.ToggleCommandLine();
    ui::ProcessEvents();
    return frame.CommandLineWindow();
}

void TypeInto(ui::Edit& e, const std::string& text) {
    for (char c : text) ui::input::TypeChar(e, c);
}

void Enter(ui::Edit& e) {
    ui::input::PressKey(e, ui::keys::Return);
    ui::ProcessEvents();
}

TEST_F(SymbolsTest, TheCommandLineCompletesFileNamesWithBlankAndSlashAndPackageNamesWithDotAndComma) {
    Write("cl/albatross.java", "");
    Write("cl/alpha.txt", "");
    Write("cl/.alhidden", "");
    Write("cl/alder/inner.txt", "");
    Write("cl/beta/x.txt", "");
    std::string cl = (dir.path() / "cl").string();
    ui::Edit& e = OpenCommandLine(*frame);
    EXPECT_EQ(e.Text(), "");
    // A blank cycles through the files and folders the name begins, in order, and starts again.
    TypeInto(e, cl + "/al");
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        TypeInto(e, " ");
        seen.push_back(e.Text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{cl + "/albatross.java", cl + "/alder/", cl + "/alpha.txt",
                                              cl + "/albatross.java"}));
    // "/" completes folders only; hidden entries are never offered.
    e.SetText(cl + "/al");
    TypeInto(e, "/");
    EXPECT_EQ(e.Text(), cl + "/alder/");
    e.SetText(cl + "/.al");
    TypeInto(e, " ");
    EXPECT_EQ(e.Text(), cl + "/.al");
    // "." stays and "..." climbs two folders.
    e.SetText(cl + "/alder/...");
    TypeInto(e, " ");
    EXPECT_EQ(e.Text(), dir.path().string() + "/");
    // Blanks and "/" in an empty field and "*" and "?" anywhere are swallowed.
    e.SetText("");
    TypeInto(e, " *?");
    EXPECT_EQ(e.Text(), "");
    // "~" in an empty field: the active project's folder.
    TypeInto(e, "~");
    EXPECT_EQ(e.Text(), (dir.path() / "samples").string() + "/");
    // Without a project: the "myprojects" folder beside the program's root.
    ants::TAnt_Project* active = hill->ProjectList().ActiveProject();
    hill->ProjectList().SetActiveProjectQuietly(nullptr);
    e.SetText("");
    TypeInto(e, "~");
    hill->ProjectList().SetActiveProjectQuietly(active);
    fs::path root = fs::path(ToNativePath(options->RootDirectory)).lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    EXPECT_EQ(e.Text(), (root.parent_path() / "myprojects").string() + "/");
    // "." completes a package of the sources, "," a class as well.
    e.SetText("sample.ca");
    TypeInto(e, ".");
    EXPECT_EQ(e.Text(), "sample.calc.");
    TypeInto(e, "St");
    TypeInto(e, ",");
    EXPECT_EQ(e.Text(), "sample.calc.Statistics");
    e.SetText("java.uti");
    TypeInto(e, ".");
    EXPECT_EQ(e.Text(), "java.util.");
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST_F(SymbolsTest, TheCommandLineOpensProjectsFoldersFilesAndSymbolsAndSaysWhatItCannot) {
    ui::Edit& e = OpenCommandLine(*frame);
    auto run = [&](const std::string& text) {
        e.SetText(text);
        Enter(e);
    };
    // A Java name: browsed as Browse Symbol does.
    run("sample.lang.Parser");
    EXPECT_EQ(CurrentUrl(), JavaUrl("lang/Parser.java"));
    // A source file by its path.
    run(Source("calc/Statistics.java"));
    EXPECT_EQ(CurrentUrl(), JavaUrl("calc/Statistics.java"));
    // A node's URL.
    run(JavaUrl("eval/Scope.java"));
    EXPECT_EQ(CurrentUrl(), JavaUrl("eval/Scope.java"));
    // A folder of the source path is its package.
    run(Source("eval"));
    EXPECT_EQ(hill->GetURL(CurrentUrl())->GetToken(ants::tkPackage), "sample.eval") << CurrentUrl();
    EXPECT_TRUE(messages.empty()) << messages.front();
    // A project file opens the project.
    run("  " + (dir.path() / "samples/sample.jpr").string() + " ");
    EXPECT_EQ(projectsOpened, std::vector<std::string>{(dir.path() / "samples/sample.jpr").string()});
    // A folder outside the sources, a missing file, an unknown name.
    fs::create_directories(dir.path() / "elsewhere");
    run((dir.path() / "elsewhere").string());
    run((dir.path() / "nothing/here.txt").string());
    run("sample.lang.Nothing");
    EXPECT_EQ(messages, (std::vector<std::string>{
                            TCommandLineWindow::kNoPackageDirectory,
                            "Cannot load the file \"" + (dir.path() / "nothing/here.txt").string() + "\" (don't know how)",
                            "Java Symbol Not Found: sample.lang.Nothing"}));
    // Every command went into the history, the newest first.
    StringList& h = GetHistoryList(hiCommandLine);
    ASSERT_GE(h.Count(), 3);
    EXPECT_EQ(h.Get(0), "sample.lang.Nothing");
    EXPECT_NE(h.IndexOf("sample.lang.Parser"), -1);
    // The button at the field's right end drops the history down; a chosen
    // entry fills the field, all of it selected.
    frame->CommandLineHistoryButton().Click();
    ui::ProcessEvents();
    TCommandLineWindow& cl = shell->CommandLine();
    EXPECT_TRUE(cl.HistoryMenu().IsShown());
    std::vector<std::string> shown = cl.HistoryMenu().Items().Captions();
    ASSERT_EQ(static_cast<int>(shown.size()), h.Count());
    EXPECT_EQ(shown.front(), "sample.lang.Nothing");
    cl.HistoryMenu().Items().ClickItem(static_cast<int>(shown.size()) - 1);
    ui::ProcessEvents();
    EXPECT_EQ(e.Text(), "sample.lang.Parser");
    EXPECT_EQ(e.SelectedText(), "sample.lang.Parser");
    cl.HistoryMenu().Hide();
}

// The hidden commands: without the main VM the first does nothing and says
// nothing (tests/vm has it with the VM); the second answers "hit".
TEST_F(SymbolsTest, TheHiddenCommandsMakeTheHiddenClassOrAnswerHit) {
    ui::Edit& e = OpenCommandLine(*frame);
    auto run = [&](const std::string& text) {
        e.SetText(text);
        Enter(e);
        ui::ProcessEvents();
        shell->CommandLine().JoinVuvoz();
    };
    StringList& history = GetHistoryList(hiCommandLine);
    frame->ShowStatusText("Compiler:", "busy");
    run(" " + TCommandLineWindow::VuvozCommand() + " ");
    EXPECT_EQ(frame->StatusTextShown(), "");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(history.IndexOf(TCommandLineWindow::VuvozCommand()), -1);  // never kept

    // The second one answers with an error box, and stays in the history.
    run(TCommandLineWindow::HitCommand());
    EXPECT_EQ(messages, std::vector<std::string>{"hit"});
    EXPECT_EQ(history.Get(0), TCommandLineWindow::HitCommand());
    // Only the whole text is a command.
    messages.clear();
    run(TCommandLineWindow::HitCommand() + " again");
    EXPECT_EQ(messages, std::vector<std::string>{"Java Symbol Not Found: " + TCommandLineWindow::HitCommand() + " again"});
}

}  // namespace
}  // namespace ide::app
