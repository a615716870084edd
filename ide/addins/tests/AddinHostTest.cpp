// Real add-ins in the IDE: the main VM hosts the Java add-in manager, which
// loads two add-ins written in Java 1.2 and compiled by twcomp in the build.
// One adds a menu of its own with an item and its accelerator, counts the
// lines of the browser's node through the node facade when the item is
// clicked, selects a URL through the browser facade, adds a node to the
// project, saves the file and makes the project; it records the events it
// hears. The other throws in its start and is reported by name and skipped;
// a third name has no class and is reported too. The browser is a real one
// on a copy of the sample project; the make is the main window's own make
// over a build service that accepts every make (the compiler lies outside).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "ide/addins/AddinEvents.h"
#include "ide/addins/AddinHost.h"
#include "ide/addins/AddinManager.h"
#include "ide/addins/AddinMenus.h"
#include "ide/addins/AddinShell.h"
#include "ide/addins/BrowserFacade.h"
#include "ide/addins/IdeEnvironment.h"
#include "ide/addins/NodeFacade.h"
#include "ide/ants/Ant.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/app/DirectoryLayer.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/MainFrame.h"
#include "ide/app/MakeDriver.h"
#include "ide/bridge/Jni.h"
#include "ide/bridge/JniVM.h"
#include "ide/bridge/Portal.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserContext.h"
#include "ide/ants/packtree/ClassTree.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/controls/SizeableDialog.h"
#include "ide/views/StockEditor.h"
#include "ide/views/ViewerServices.h"
#include "ide/browser/BrowserHost.h"
#include "ide/browser/program/BrowserProgram.h"
#include "ide/editor/EdKernel.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"
#include "ui/Canvas.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace ide::addins {
namespace {

namespace fs = std::filesystem;

bridge::IJniVM* AddinVM() {
    static bridge::IJniVM* vm = [] {
        ui::InitApplication();
        static ui::QtDispatcher dispatcher;
        platform::SetMainDispatcher(&dispatcher);
        bridge::MainVmOptions o;
        o.properties = {{"Djava.class.path", TW_ADDINS_TEST_JAR},
                        {"Dtarnwick.addins", "testaddins.LineCountAddin, testaddins.ThrowingAddin, testaddins.NoSuchAddin"},
                        {"Xss2m", ""}};
        return bridge::StartMainVM(o);
    }();
    return vm;
}

void SetJavaProperty(const std::string& name, const std::string& value) {
    bridge::JniScope s(AddinVM());
    jclass system = bridge::JniFindClass(s.env(), "java/lang/System");
    jmethodID set = bridge::JniGetStaticMethodID(s.env(), system, "setProperty",
                                                 "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
    jstring n = bridge::JniNewStringUTF(s.env(), name), v = bridge::JniNewStringUTF(s.env(), value);
    s->CallStaticObjectMethod(system, set, n, v);
    s.Check();
}

std::vector<std::string> TakeAddinLog() {
    bridge::JniScope s(AddinVM());
    jclass cls = bridge::JniFindClass(s.env(), "testaddins/LineCountAddin");
    s.Check();
    jmethodID take = bridge::JniGetStaticMethodID(s.env(), cls, "takeLog", "()Ljava/lang/String;");
    auto text = static_cast<jstring>(s->CallStaticObjectMethod(cls, take));
    s.Check();
    std::string all = bridge::JniGetUtf8(s.env(), text);
    std::vector<std::string> out;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The build service of the make: it accepts every make (the compiler itself
// is not what this test is about).
struct AcceptingService final : app::IBuildService {
    void DoStart() override {}
    void DoEnd() override {}
    void SetClassPath(const std::vector<std::string>&) override {}
    void SetSourcePath(const std::vector<std::string>&) override {}
    void SetParameter(const std::string&, const std::string&) override {}
    void Make(const std::vector<std::string>&, const std::vector<std::string>&, const std::vector<std::string>&,
              const std::vector<std::string>&, const std::string&, app::IBuildLog&, bool) override {}
};

struct MakeHost final : app::IMakeHost {
    app::TMainFrame* frame = nullptr;
    bool ended = false;
    app::IBrowserWindow* CurrentBrowser() override { return frame->CurrentBrowser(); }
    void ShowStatusText(const std::string& l, const std::string& t) override { frame->ShowStatusText(l, t); }
    void SetStatusPage(int) override {}
    void ShowCompilerStatus(const app::TCompilerStatusLine::Shown&) override {}
    void SetCompiling(bool) override {}
    void ClearMessages() override {}
    void AddMessage(const app::TBuildMessage&, bool) override {}
    void ViewNextError() override {}
    void SaveAll() override {}
    void CompileEnded(bool, app::TCompileKind) override { ended = true; }
};

template <class F>
bool PumpUntil(F done, int ms = 30000) {
    for (int waited = 0; !done() && waited < ms; waited += 5) {
        ui::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

std::size_t IndexOf(const std::vector<std::string>& log, const std::string& prefix) {
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind(prefix, 0) == 0) return i;
    return log.size();
}

TEST(AddinHost, ARealAddinAddsAMenuUsesTheFacadesAndHearsTheEventsInOrder) {
    ASSERT_NE(AddinVM(), nullptr);
    editor::EdSetLibraryDirectory(TWEDIT_DIR);
    fs::path dir = fs::temp_directory_path() / ("tw-addins-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::copy(TW_SAMPLES_DIR, dir / "samples", fs::copy_options::recursive);
    std::ofstream(dir / "samples" / "notes.txt") << "one\ntwo\n";
    std::vector<std::string> messages;
    bridge::ComPtr<TComBrowser> facade;
    ui::SetMessageHandler([&](const std::string& t) { messages.push_back(t); });
    {
        app::TEnvOpts options({AddTrailingBackslash(ToInternalPath((dir / "bin").string())),
                               AddTrailingBackslash(ToInternalPath((dir / "config").string()))});
        options.Palette = false;
        ui::Form strip;
        strip.SetCaption("Tarnwick");
        strip.SetBounds(0, 0, 1000, 100);
        std::unique_ptr<app::TMainFrame> frame;
        app::TFrameHooks hooks;
        hooks.createBrowser = browser::MakeBrowserFactory({[&] { return frame.get(); }, [&] { return &options; },
                                                           [] { return false; }});
        frame = std::make_unique<app::TMainFrame>(strip, options, true, hooks);
        frame->LayoutBars();
        strip.Show();

        MakeHost makeHost;
        makeHost.frame = frame.get();
        app::TMakeDriver make(makeHost, *platform::MainDispatcher(),
                              [](std::string&) { return std::make_unique<AcceptingService>(); }, "");
        AddinShell().frame = [&] { return frame.get(); };
        AddinShell().compile = [&](ants::TAnt* node, bool rebuild) {
            return make.CompileNode(node, app::TCompileKind::Build, rebuild);
        };
        JoinBrowserFacades();

        // The main window's steps: the managers at its creation, the add-in
        // manager after the directories, the loading on the loader thread.
        TAddinHost host;
        host.CreateManagers();
        host.CreateAndInit();
        EXPECT_TRUE(host.Loading());
        bool started = false;
        std::thread loader([&] {
            host.Start();
            started = true;
        });
        ASSERT_TRUE(PumpUntil([&] { return started; }));
        loader.join();
        EXPECT_FALSE(host.Loading());
        EXPECT_EQ(TakeAddinLog(), (std::vector<std::string>{"started 101"}));
        // The add-in that threw and the one that is missing are reported by
        // name; the last report stays in the status line.
        EXPECT_EQ(AddinReports(), (std::vector<std::string>{
                                      "Add-in testaddins.ThrowingAddin failed to start: java.lang.IllegalStateException: "
                                      "broken on purpose",
                                      "Add-in testaddins.NoSuchAddin was not found"}));
        EXPECT_EQ(frame->StatusTextShown(), "Add-ins:  Add-in testaddins.NoSuchAddin was not found");

        // The add-in's menu, before the 7th visible built-in menu (the Wizards
        // menu is hidden), with its item and accelerator.
        ui::Menu* addins = nullptr;
        std::vector<std::string> tops;
        for (ui::Menu* m : frame->MainMenu().Menus()) {
            tops.push_back(m->Caption());
            if (m->Caption() == "&Add-ins") addins = m;
        }
        ASSERT_NE(addins, nullptr);
        EXPECT_EQ(tops, (std::vector<std::string>{"&File", "&Edit", "&Search", "&View", "&Project", "&Run",
                                                  "&Wizards", "&Tools", "&Add-ins", "&Window", "&Help"}));
        EXPECT_EQ(addins->Captions(), (std::vector<std::string>{"&Count Lines", "Copy &Path...", "&Stamp"}));
        ASSERT_NE(AddinMenuMgr()->ItemAction("AddinsMenu", "CountLinesItem"), nullptr);
        EXPECT_EQ(AddinMenuMgr()->ItemAction("AddinsMenu", "CountLinesItem")->Shortcut(), "Ctrl+Shift+L");

        // A browser on the project, its current node a source file.
        std::string projectUrl = browser::BrowserUrlOfFile((dir / "samples" / "sample.jpr").string());
        auto* form = dynamic_cast<browser::TBrowseForm*>(frame->OpenBrowser(projectUrl, false));
        ASSERT_NE(form, nullptr);
        form->SetBounds(0, strip.BoundsRect().Height(), 1000, 600);
        fs::path mainFile = dir / "samples/src/sample/calc/Main.java";
        std::string mainUrl = "moxet:java//" + ToInternalPath(mainFile.string());
        ASSERT_TRUE(form->Intf().SelectUrl(mainUrl, browser::kSelSearchTrees, true));
        ui::ProcessEvents();
        std::string statsUrl = "moxet:java//" + ToInternalPath((dir / "samples/src/sample/calc/Statistics.java").string());
        std::string notesUrl = "file:///" + ToInternalPath((dir / "samples/notes.txt").string());
        SetJavaProperty("testaddins.select", statsUrl);
        SetJavaProperty("testaddins.add", notesUrl);

        // The click, as the user makes it.
        addins->ClickItem(0);
        bool ended = PumpUntil([&] { return makeHost.ended; }, 10000);
        ui::ProcessEvents();
        std::ifstream in(mainFile, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string lines = std::to_string(std::count(text.begin(), text.end(), '\n'));
        std::vector<std::string> log = TakeAddinLog();
        for (const std::string& l : log) std::cout << "  add-in: " << l << std::endl;
        for (const std::string& m : messages) std::cout << "  message: " << m << std::endl;
        EXPECT_TRUE(ended);
        EXPECT_NE(IndexOf(log, "lines " + lines), log.size());
        EXPECT_NE(IndexOf(log, "selected " + statsUrl), log.size());
        EXPECT_NE(IndexOf(log, "add 1"), log.size());
        EXPECT_EQ(form->Intf().GetBrowserCurrent()->URL(), statsUrl);
        // The events in the order they happened; the skipped add-in heard nothing.
        std::size_t added = IndexOf(log, "node added " + notesUrl),
                    saved = IndexOf(log, "file saved " + mainUrl), makeStarted = IndexOf(log, "make started"),
                    makeDone = IndexOf(log, "make done");
        EXPECT_LT(added, saved);
        EXPECT_LT(saved, makeStarted);
        EXPECT_LT(makeStarted, makeDone);
        EXPECT_LT(makeDone, log.size());
        EXPECT_EQ(IndexOf(log, "a skipped add-in was called"), log.size());

        // The IDE with the add-in's menu open and its count in the status line.
        ui::Bitmap top = strip.Grab(), bottom = form->Grab();
        ui::Bitmap whole(std::max(top.Width(), bottom.Width()), top.Height() + bottom.Height());
        {
            ui::Canvas c(whole);
            c.Draw(0, 0, top);
            c.Draw(0, top.Height(), bottom);
        }
        whole.SavePng(std::string(TW_SHOT_DIR) + "/addins-ide.png");

        // The project gained a node: saved, its file is written (504) and it is saved (503).
        std::string projectNode = form->GetProject()->URL();
        EXPECT_LT(IndexOf(log, "browser opened " + std::to_string(form->Intf().GetId())), log.size());
        form->GetProject()->Save(false, false);
        EXPECT_EQ(TakeAddinLog(), (std::vector<std::string>{"file saved " + projectNode}));
        // The browser makes its project the active one while it is made; it is listed after.
        EXPECT_LT(IndexOf(log, "project opened " + projectNode), IndexOf(log, "browser opened"));

        facade = ComBrowserOf(form);
        EXPECT_EQ(facade->getId(), form->Intf().GetId());
        EXPECT_EQ(facade->getProject(), projectNode);
        int id = form->Intf().GetId();
        TakeAddinLog();
        EXPECT_TRUE(form->Close());
        ui::ProcessEvents();
        // The project closing, the close query, the closing, the project closed, in that order.
        std::vector<std::string> closing = TakeAddinLog();
        closing.erase(std::remove_if(closing.begin(), closing.end(),
                                     [](const std::string& l) {
                                         for (const char* other : {"project opened", "navigation selected",
                                                                   "structure selected", "page switched"})
                                             if (l.rfind(other, 0) == 0) return true;
                                         return false;
                                     }),
                      closing.end());
        EXPECT_EQ(closing, (std::vector<std::string>{"closing project " + projectNode,
                                                     "browser close query " + projectNode,
                                                     "browser closing " + std::to_string(id),
                                                     "close project " + projectNode}));

        host.Closing();
        host.Shutdown();
        host.Free();
        AddinShell() = {};
        frame.reset();
    }
    // The facade forgot the browser that went: empty answers, no use of the window.
    EXPECT_EQ(facade->getProject(), "");
    EXPECT_EQ(facade->getId(), 0);
    EXPECT_EQ(facade->getFrameBounds(), "0,0,0,0");
    facade = nullptr;
    ui::SetMessageHandler({});
    browser::BrowserHost() = {};
    fs::remove_all(dir);
}

// The IDE on a copy of the sample with the add-ins loaded and a browser on
// the project, its current node Main.java.
struct SampleIde {
    app::TDirectoryLayer directories;  // the main window starts it first
    fs::path dir = fs::temp_directory_path() / ("tw-addins-ide-" + std::to_string(::getpid()));
    std::unique_ptr<app::TEnvOpts> options;
    ui::Form strip;
    std::unique_ptr<app::TMainFrame> frame;
    TAddinHost host;
    browser::TBrowseForm* form = nullptr;
    std::string mainUrl;

    SampleIde() {
        std::string error;
        directories.Start(error);
        editor::EdSetLibraryDirectory(TWEDIT_DIR);
        fs::remove_all(dir);
        fs::create_directories(dir / "bin");
        fs::copy(TW_SAMPLES_DIR, dir / "samples", fs::copy_options::recursive);
        options = std::make_unique<app::TEnvOpts>(app::OptionsLocations{
            AddTrailingBackslash(ToInternalPath((dir / "bin").string())),
            AddTrailingBackslash(ToInternalPath((dir / "config").string()))});
        options->Palette = false;
        strip.SetCaption("Tarnwick");
        strip.SetBounds(0, 0, 1000, 100);
        app::TFrameHooks hooks;
        hooks.createBrowser = browser::MakeBrowserFactory({[this] { return frame.get(); },
                                                           [this] { return options.get(); }, [] { return false; }});
        frame = std::make_unique<app::TMainFrame>(strip, *options, true, hooks);
        frame->LayoutBars();
        strip.Show();
        AddinShell().frame = [this] { return frame.get(); };
        JoinBrowserFacades();
        views::ViewerServices().methodBodySelect = [] { return MethodBodySelect(); };
        host.CreateManagers();
        host.CreateAndInit();
        host.Start();
        TakeAddinLog();
        form = dynamic_cast<browser::TBrowseForm*>(
            frame->OpenBrowser(browser::BrowserUrlOfFile((dir / "samples" / "sample.jpr").string()), false));
        form->SetBounds(0, strip.BoundsRect().Height(), 1000, 600);
        mainUrl = "moxet:java//" + ToInternalPath((dir / "samples/src/sample/calc/Main.java").string());
    }
    ~SampleIde() {
        // What a test changed is saved into the copy: nobody is asked about it.
        if (ants::TAntHill* hill = ants::TAntHill::Instance())
            for (ants::TAnt* a : hill->Factory().ListAnts(true, true)) a->Save();
        if (form) form->Close();
        ui::ProcessEvents();
        host.Closing();
        host.Shutdown();
        host.Free();
        AddinShell() = {};
        views::ViewerServices().methodBodySelect = nullptr;
        frame.reset();
        browser::BrowserHost() = {};
        fs::remove_all(dir);
    }
    browser::TBrowserBaseContext& Context() {
        platform::ComPtr<browser::IBrowserContext> c;
        form->Intf().GetCurrentContext(c);
        return *dynamic_cast<browser::TBrowserBaseContext*>(c.Get());
    }
    editor::TEditControl* Editor() {
        views::TStockEditor* e = Context().Tab() ? Context().Tab()->Editor() : nullptr;
        return e ? e->Editor() : nullptr;
    }
    // A right click on the tree's selected row, as the user makes it.
    void RightClickSelectedRow(TMVCTree& tree) {
        ui::Rect r = tree.GetTextRect(std::max(0, tree.Row()));
        ui::input::MouseDown(tree, ui::MouseButton::Right, r.left + 5, r.top + 3);
        ui::input::MouseUp(tree, ui::MouseButton::Right, r.left + 5, r.top + 3);
        ui::ProcessEvents();
    }
};

bool Logged(const std::vector<std::string>& log, const std::string& prefix) { return IndexOf(log, prefix) < log.size(); }

TEST(AddinHost, ContextMenuItemsComeFromTheAddinsAndTheirClickReachesThem) {
    ASSERT_NE(AddinVM(), nullptr);
    SampleIde ide;
    ASSERT_NE(ide.form, nullptr);
    ASSERT_TRUE(ide.form->Intf().SelectUrl(ide.mainUrl, browser::kSelSearchTrees, true));
    ui::ProcessEvents();
    // The user moves off the row and back: the navigation tree tells of its
    // row after its delay, event 405.
    TMVCTree& navigation = ide.Context().NavigationTree();
    ui::input::PressKey(navigation, ui::keys::Up);
    ui::input::PressKey(navigation, ui::keys::Down);
    std::vector<std::string> log;
    ASSERT_TRUE(PumpUntil([&] {
        for (const std::string& l : TakeAddinLog()) log.push_back(l);
        return Logged(log, "navigation selected " + ide.mainUrl);
    }, 5000));

    // The navigation tree's popup: the add-ins' items first, a separator, the node's own.
    browser::TBrowserBaseContext& context = ide.Context();
    ide.RightClickSelectedRow(context.NavigationTree());
    const browser::TMenuModel& menu = context.ContextMenu();
    ASSERT_GE(menu.items.size(), 4u) << ::testing::PrintToString(menu.Captions());
    EXPECT_EQ(menu.items[0].caption, "&Count Lines Here");
    EXPECT_TRUE(menu.items[0].enabled);
    EXPECT_EQ(menu.items[1].caption, "Not &Now");
    EXPECT_FALSE(menu.items[1].enabled);
    EXPECT_TRUE(menu.items[1].checked);
    EXPECT_EQ(menu.items[2].caption, "-");
    EXPECT_EQ(menu.Find("Again"), nullptr);  // a second item of the same name is refused
    EXPECT_EQ(TakeAddinLog(), (std::vector<std::string>{"context menu 0 " + ide.mainUrl + " true true false"}));
    // Its click reaches the add-in with the node the content viewer shows.
    menu.items[0].onClick();
    EXPECT_EQ(TakeAddinLog(), (std::vector<std::string>{"context item " + ide.mainUrl}));
    // No context menu is being filled now: nothing can be inserted.
    TComIdeEnvironment env;
    EXPECT_FALSE(env.insertContextMenuItem(0, "Late", "LateItem", true, false));

    // The structure tree asks with tree kind 1; selecting a member there is event 406.
    TMVCTree& structure = context.StructureTree();
    ASSERT_TRUE(PumpUntil([&] { return structure.GetProvider() && structure.GetProvider()->GetStates()->GetCount() > 1; }));
    ui::input::PressKey(structure, structure.Row() > 0 ? ui::keys::Up : ui::keys::Down);
    ui::ProcessEvents();
    ide.RightClickSelectedRow(structure);
    log = TakeAddinLog();
    EXPECT_TRUE(Logged(log, "structure selected moxet:java:")) << ::testing::PrintToString(log);
    EXPECT_TRUE(Logged(log, "context menu 1 " + ide.mainUrl + " true true false")) << ::testing::PrintToString(log);
    EXPECT_EQ(context.ContextMenu().items.at(0).caption, "&Count Lines Here");

    // Another page of the content area (the tab strip's step): event 404.
    TakeAddinLog();
    ide.form->Intf().SelectTab(1);
    ui::ProcessEvents();
    EXPECT_TRUE(Logged(TakeAddinLog(), "page switched " + std::to_string(ide.form->Intf().GetId())));
}

TEST(AddinHost, TheEnvironmentEditsMovesAndClicksForTheAddins) {
    ASSERT_NE(AddinVM(), nullptr);
    SampleIde ide;
    ASSERT_NE(ide.form, nullptr);
    ASSERT_TRUE(ide.form->Intf().SelectUrl(ide.mainUrl, browser::kSelSearchTrees, true));
    ui::ProcessEvents();
    editor::TEditControl* editor = ide.Editor();
    ASSERT_NE(editor, nullptr);
    TComIdeEnvironment env;

    // The add-in's "Stamp": the cursor to an offset, a text inserted there;
    // positionAtMethod answers false.
    std::string line3 = editor->GetLine(3);
    SetJavaProperty("testaddins.offset", "0");
    TakeAddinLog();
    ui::Menu* addins = nullptr;
    for (ui::Menu* m : ide.frame->MainMenu().Menus())
        if (m->Caption() == "&Add-ins") addins = m;
    ASSERT_NE(addins, nullptr);
    addins->ClickItem(2);
    ui::ProcessEvents();
    EXPECT_EQ(TakeAddinLog(), (std::vector<std::string>{"stamp true true false"}));
    EXPECT_EQ(editor->GetLine(1).rfind("/* stamped */", 0), 0u) << editor->GetLine(1);
    // The environment's own insertText goes to the current browser later, on the main thread.
    env.insertText("/* again */");
    ui::ProcessEvents();
    EXPECT_NE(editor->GetLine(1).find("/* again */"), std::string::npos) << editor->GetLine(1);
    EXPECT_EQ(editor->GetLine(3), line3);

    // gotoMethod: the member in the structure, the cursor inside its body
    // (line 46 opens main with "{": the body starts at 47).
    ants::TAnt* source = ants::TAntHill::Instance()->Factory().GetAnt(ide.mainUrl);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(dynamic_cast<ants::TAnt_JavaFile*>(source), nullptr);
    dynamic_cast<ants::TAnt_JavaFile*>(source)->parse();
    // The rows of main and printVariables: under the class, in their accessor groups.
    std::string memberUrl, otherUrl;
    std::function<void(const std::vector<ants::TAnt*>*)> find = [&](const std::vector<ants::TAnt*>* nodes) {
        if (nodes)
            for (ants::TAnt* n : *nodes) {
                if (n->URL().find(":method//main(") != std::string::npos) memberUrl = n->URL();
                if (n->URL().find(":method//printVariables(") != std::string::npos) otherUrl = n->URL();
                find(n->getChildren());
            }
    };
    find(source->getStructure());
    ASSERT_FALSE(memberUrl.empty());
    // The editor of the source page, when that page shows.
    auto caret = [&] {
        editor::TEditControl* e = ide.Editor();
        return e ? e->CaretY() : -1;
    };
    ASSERT_EQ(caret(), editor->CaretY());  // the source page shows
    editor->GotoPos(1, 1, 0);
    env.gotoMethod(memberUrl);
    ASSERT_TRUE(PumpUntil([&] { return caret() > 1; }, 5000)) << "the source's editor shows no more";
    EXPECT_EQ(caret(), 47) << memberUrl;
    EXPECT_FALSE(MethodBodySelect());
    EXPECT_EQ(TakeAddinLog(), (std::vector<std::string>{"structure selected " + memberUrl}));
    // A class named with its package is found within the source's package
    // (printVariables opens its body on line 61).
    std::string qualified = otherUrl;
    std::size_t cls = qualified.find(":class//Main:");
    ASSERT_NE(cls, std::string::npos) << otherUrl;
    qualified.replace(cls, 13, ":class//sample.calc.Main:");
    ide.Editor()->GotoPos(1, 1, 0);
    env.gotoMethod(qualified);
    ASSERT_TRUE(PumpUntil([&] { return caret() > 1; }, 5000)) << qualified;
    EXPECT_EQ(caret(), 62);
    TakeAddinLog();

    // processMenuKey clicks the add-in's item by its shortcut (Ctrl+Shift+L);
    // the shift and control keys alone and a key without an item click nothing.
    env.processMenuKey(17, false, true, false);
    env.processMenuKey('Q', true, true, true);
    EXPECT_EQ(TakeAddinLog(), std::vector<std::string>{});
    SetJavaProperty("testaddins.select", "");
    SetJavaProperty("testaddins.add", "");
    env.processMenuKey('L', true, true, false);
    ui::ProcessEvents();
    EXPECT_TRUE(Logged(TakeAddinLog(), "lines ")) ;
    PumpUntil([] { return false; }, 200);

    // The inspector style is the environment option; classCommit changes nothing.
    EXPECT_EQ(env.getInspectorStyle(), 1);
    env.classCommit("sample.calc.Main");
    env.classCommit("no.such.Class");
    EXPECT_EQ(caret(), 62);
}

TEST(AddinHost, ThePackageBrowserAnswersAClassOrAPackage) {
    ASSERT_NE(AddinVM(), nullptr);
    SampleIde ide;
    ASSERT_NE(ide.form, nullptr);
    // The dialog is driven once it shows: rows opened down the path, its last
    // one picked, then OK (when it is enabled) or Cancel.
    auto pick = [&](std::vector<std::string> path, bool ok) {
        controls::TSizeableDialog::SetShownHandler([path, ok](controls::TSizeableDialog& d) {
            auto& tree = dynamic_cast<ants::TClassTree&>(d);
            for (std::size_t p = 0; p < path.size(); ++p) {
                auto states = tree.ClassTree.GetProvider()->GetStates();
                for (int i = 0; i < states->GetCount(); ++i)
                    if (states->Get(i)->GetNode()->GetText() == path[p]) tree.ClassTree.SetRow(i);
                ui::RunFor(tree.ClassTree.ChangeDelay() + 20);
                if (p + 1 < path.size()) ui::input::PressKey(tree.ClassTree, ui::keys::Right);
            }
            (ok && tree.btnOk.Enabled() ? tree.btnOk : tree.Button2).Click();
        });
    };
    pick({"sample"}, true);
    EXPECT_EQ(BrowseForClass(true), "sample.*");
    pick({"sample", "calc", "Main"}, true);
    EXPECT_EQ(BrowseForClass(true), "sample.calc.Main");
    pick({"sample", "calc", "Main"}, true);
    EXPECT_EQ(BrowseForClass(false), "sample.calc.Main");
    // Classes only: a package is no answer.
    pick({"sample"}, true);
    EXPECT_EQ(BrowseForClass(false), "");
    pick({"sample"}, false);
    EXPECT_EQ(BrowseForClass(true), "");
    controls::TSizeableDialog::SetShownHandler(nullptr);
}

TEST(AddinHost, ACloseWhileAddinsLoadWaitsALittleThenTheUserDecides) {
    ASSERT_NE(AddinVM(), nullptr);
    TAddinHost host;
    host.closeWaitMs = 50;
    host.CreateManagers();
    host.CreateAndInit();
    ASSERT_TRUE(host.Loading());
    // The add-ins cannot answer while they load: no Java call, the question is false.
    EXPECT_FALSE(AddinManager()->FireIdeEvent(102, nullptr, "", false));
    std::vector<std::string> asked;
    bool answer = false;
    ui::SetQuestionHandler([&](const std::string&, const std::string& text) {
        asked.push_back(text);
        return answer;
    });
    EXPECT_FALSE(host.CloseQuery());
    answer = true;
    EXPECT_TRUE(host.CloseQuery());
    EXPECT_EQ(asked, (std::vector<std::string>(2, "The add-ins are still loading. Close Tarnwick anyway?")));
    // Loaded: the add-ins answer the close query themselves, nobody is asked.
    host.Start();
    EXPECT_FALSE(host.Loading());
    EXPECT_TRUE(host.CloseQuery());
    EXPECT_EQ(asked.size(), 2u);
    ui::SetQuestionHandler({});
    host.Shutdown();
    host.Free();
    EXPECT_EQ(AddinManager(), nullptr);
}

}  // namespace
}  // namespace ide::addins
