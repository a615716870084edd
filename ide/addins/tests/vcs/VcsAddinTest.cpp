// The version-control add-in loaded by the add-in manager in a real main VM:
// the add-in (Java 1.2, compiled by twcomp into lib/tarnwick-vcs.jar) drives
// the version-control library named by TW_VCS_ADDIN through the natives of
// the bridge (libvcsbridge, found beside the jar). The library is our
// revision-store add-in (the outside library's counterpart): it keeps real
// revisions of the project's files in a folder, learning of the project
// only through the bridge's callbacks, which the IDE environment serves.
// Each test runs in its own process (one VM and one bridge per process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "ide/addins/AddinHost.h"
#include "ide/addins/AddinMenus.h"
#include "ide/addins/AddinShell.h"
#include "ide/addins/BrowserFacade.h"
#include "ide/addins/IdeEnvironment.h"
#include "ide/addins/NodeFacade.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/app/DirectoryLayer.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/MainFrame.h"
#include "ide/bridge/BuildStorage.h"
#include "ide/bridge/JniVM.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/browser/program/BrowserProgram.h"
#include "ide/editor/EdKernel.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"
#include "ui/Canvas.h"
#include "ui/Menus.h"

namespace ide::addins {
namespace {

namespace fs = std::filesystem;

const char* const kAddin = "com.corvane.tarnwick.vcs.VcsAddin";

// The main VM with the version-control add-in named; `library` is what
// TW_VCS_ADDIN names. The jar is on the class path, as an installed add-in's is.
bridge::IJniVM* StartVM(const std::string& library) {
    ui::InitApplication();
    static ui::QtDispatcher dispatcher;
    platform::SetMainDispatcher(&dispatcher);
    ::setenv("TW_VCS_ADDIN", library.c_str(), 1);
    bridge::MainVmOptions o;
    o.properties = {{"Djava.class.path", TW_VCS_ADDIN_JAR}, {"Dtarnwick.addins", kAddin}, {"Xss2m", ""}};
    return bridge::StartMainVM(o);
}

template <class F>
bool PumpUntil(F done, int ms = 20000) {
    for (int waited = 0; !done() && waited < ms; waited += 5) {
        ui::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text the IDE holds for a node (its editor's, when loaded).
std::string NodeText(const std::string& url) {
    bridge::ComPtr<bridge::ComAnt> node = FacadeOfUrl(url);
    if (!node) return "<no node>";
    bridge::ComPtr<bridge::ComStorage> storage = node->getStorage();
    std::string text(storage->getAvailable(), '\0');
    text.resize(std::max(0, storage->read(static_cast<int32_t>(text.size()), reinterpret_cast<uint8_t*>(text.data()))));
    node->decrementUsage();
    return text;
}

// The IDE on a copy of the sample: main-window strip, add-in host started, a
// browser on the project with Main.java current.
struct VcsIde {
    app::TDirectoryLayer directories;
    fs::path dir = fs::temp_directory_path() / ("tw-vcs-addin-" + std::to_string(::getpid()));
    std::unique_ptr<app::TEnvOpts> options;
    ui::Form strip;
    std::unique_ptr<app::TMainFrame> frame;
    TAddinHost host;
    browser::TBrowseForm* form = nullptr;
    fs::path mainFile;
    std::string mainUrl;

    VcsIde() {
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
        host.CreateManagers();
        host.CreateAndInit();
        bool started = false;
        std::thread loader([&] {
            host.Start();
            started = true;
        });
        PumpUntil([&] { return started; }, 30000);
        loader.join();
    }
    void OpenProject() {
        form = dynamic_cast<browser::TBrowseForm*>(
            frame->OpenBrowser(browser::BrowserUrlOfFile((dir / "samples" / "sample.jpr").string()), false));
        ASSERT_NE(form, nullptr);
        form->SetBounds(0, strip.BoundsRect().Height(), 1000, 600);
        mainFile = dir / "samples/src/sample/calc/Main.java";
        mainUrl = "moxet:java//" + ToInternalPath(mainFile.string());
        ASSERT_TRUE(form->Intf().SelectUrl(mainUrl, browser::kSelSearchTrees, true));
        ui::ProcessEvents();
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (ui::Menu* m : frame->MainMenu().Menus()) out.push_back(m->Caption());
        return out;
    }
    ui::Menu* TopMenu(const std::string& caption) {
        for (ui::Menu* m : frame->MainMenu().Menus())
            if (m->Caption() == caption) return m;
        return nullptr;
    }
    void Shot(const std::string& name) {
        ui::Bitmap top = strip.Grab(), bottom = form->Grab();
        ui::Bitmap whole(std::max(top.Width(), bottom.Width()), top.Height() + bottom.Height());
        {
            ui::Canvas c(whole);
            c.Draw(0, 0, top);
            c.Draw(0, top.Height(), bottom);
        }
        whole.SavePng(std::string(TW_SHOT_DIR) + "/" + name);
    }
    ~VcsIde() {
        // What a test changed is saved into the copy: nobody is asked about it.
        if (ants::TAntHill* hill = ants::TAntHill::Instance())
            for (ants::TAnt* a : hill->Factory().ListAnts(true, true)) a->Save();
        for (app::IBrowserWindow* b : std::vector<app::IBrowserWindow*>(frame->CreationList())) b->Window().Close();
        ui::ProcessEvents();
        host.Closing();
        host.Shutdown();
        host.Free();
        AddinShell() = {};
        frame.reset();
        browser::BrowserHost() = {};
        fs::remove_all(dir);
    }
};

bool Enabled(const std::string& item) {
    ui::Action* a = AddinMenuMgr()->ItemAction("VcsMenu", item);
    return a && a->Enabled();
}

TEST(VcsAddin, ItsMenuChecksInUndoesAndShowsTheHistoryThroughTheIde) {
    ASSERT_NE(StartVM(TW_REVISION_STORE), nullptr);
    VcsIde ide;
    EXPECT_EQ(AddinReports(), std::vector<std::string>{});
    // The library's menu and verbs, as a main menu of the IDE.
    // Its access letter: R and e are the Run and Edit menus', so the next free one.
    ui::Menu* menu = ide.TopMenu("Rev&isions");
    ASSERT_NE(menu, nullptr) << ::testing::PrintToString(ide.Captions());
    EXPECT_EQ(menu->Captions(), (std::vector<std::string>{"Check &In", "&Undo Changes", "Show &History"}));
    EXPECT_EQ(ide.frame->StatusTextShown(), "Version control:  Revision Store 1.0");
    ide.OpenProject();
    // The project became the active one: the library heard of the change and
    // asked for the project's name.
    ASSERT_TRUE(PumpUntil([&] { return ide.frame->StatusTextShown() == "Version control:  Project sample.jpr"; }))
        << ide.frame->StatusTextShown();

    // Opening the menu reads the verbs' states: nothing is checked in yet.
    menu->Popup();
    ui::ProcessEvents();
    EXPECT_TRUE(Enabled("VcsVerb0"));
    EXPECT_FALSE(Enabled("VcsVerb1"));
    EXPECT_FALSE(Enabled("VcsVerb2"));

    // An edit in the editor, not saved; Check In saves it and stores every unit.
    bridge::ComPtr<TComBrowser> browser = ComBrowserOf(ide.form);
    ASSERT_TRUE(browser->positionAtOffset(0));
    ASSERT_TRUE(browser->insertText("// checked in\n"));
    ui::ProcessEvents();
    const fs::path store = ide.dir / "samples" / ".revisions";
    menu->ClickItem(0);
    ASSERT_TRUE(PumpUntil([&] { return ide.frame->StatusTextShown().find("Checked in") != std::string::npos; }))
        << ide.frame->StatusTextShown();
    ui::ProcessEvents();
    const std::string checkedIn = ReadAll(ide.mainFile);
    EXPECT_EQ(checkedIn.rfind("// checked in\n", 0), 0u) << "the editor's text was saved first";
    EXPECT_EQ(ReadAll(store / "src/sample/calc/Main.java.1"), checkedIn);
    EXPECT_EQ(ReadAll(store / "src/sample/calc/Statistics.java.1"),
              ReadAll(ide.dir / "samples/src/sample/calc/Statistics.java"));
    // Every source file of the project is a unit; each was stored once.
    int sources = 0;
    for (auto& e : fs::recursive_directory_iterator(ide.dir / "samples/src"))
        if (e.path().extension() == ".java") ++sources;
    const std::string log = ReadAll(store / "log.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), sources) << log;
    EXPECT_NE(log.find("src/sample/calc/Main.java 1\n"), std::string::npos) << log;
    EXPECT_EQ(ide.frame->StatusTextShown(), "Version control:  Checked in " + std::to_string(sources) + " of " +
                                                std::to_string(sources) + " files");
    // The library's properties are the project's settings under "VCS.".
    std::string repository;
    ide.form->GetProject()->ReadSettingByName(ants::catSys, "VCS.Repository", repository);
    EXPECT_EQ(fs::path(repository), store);

    menu->Popup();
    ui::ProcessEvents();
    EXPECT_TRUE(Enabled("VcsVerb1"));
    EXPECT_TRUE(Enabled("VcsVerb2"));

    // Another edit in the editor, then Undo Changes: the file and the editor
    // are back at the checked-in text.
    ASSERT_TRUE(browser->positionAtOffset(0));
    ASSERT_TRUE(browser->insertText("// not wanted\n"));
    ui::ProcessEvents();
    menu->ClickItem(1);
    ASSERT_TRUE(PumpUntil([&] { return ide.frame->StatusTextShown() == "Version control:  Reverted 1 files"; }))
        << ide.frame->StatusTextShown();
    ui::ProcessEvents();
    EXPECT_EQ(ReadAll(ide.mainFile), checkedIn);
    EXPECT_EQ(NodeText(ide.mainUrl), checkedIn);

    // Show History: the library writes its file and the IDE shows it in a browser.
    const std::size_t browsers = static_cast<std::size_t>(ide.frame->BrowserCount());
    menu->ClickItem(2);
    ASSERT_TRUE(PumpUntil([&] { return static_cast<std::size_t>(ide.frame->BrowserCount()) > browsers; }));
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(static_cast<std::size_t>(ide.frame->BrowserCount()), browsers + 1);
    const std::string history = ReadAll(store / "history.txt");
    EXPECT_NE(history.find("src/sample/calc/Main.java: 1\n"), std::string::npos) << history;
    ide.Shot("addins-vcs.png");
}

TEST(VcsAddin, AMissingLibraryIsReportedByNameAndTheIdeCarriesOn) {
    const std::string missing = (fs::temp_directory_path() / "tw-no-such-vcs-library.so").string();
    ASSERT_NE(StartVM(missing), nullptr);
    VcsIde ide;
    EXPECT_EQ(AddinReports(), (std::vector<std::string>{std::string("Add-in ") + kAddin +
                                                        " failed to start: java.lang.Exception: the version-control "
                                                        "library " + missing + " could not be loaded"}));
    for (const std::string& caption : ide.Captions()) EXPECT_EQ(caption.find("visions"), std::string::npos);
    // The IDE goes on: its menus are there and a project opens.
    EXPECT_NE(ide.TopMenu("&Project"), nullptr);
    ide.OpenProject();
    EXPECT_NE(ide.form->GetProject(), nullptr);
}

}  // namespace
}  // namespace ide::addins
