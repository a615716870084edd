/*
 * Connects the browser windows to the rest of the program through hooks. JoinBrowsersToProgram
 * installs the entry points; the first request for a browser makes the factory, which fills the
 * browser, viewer and designer services. Each call of that factory runs StartModelAndEditor, whose
 * steps check what is already set up, and then creates, places and shows a window. The hooks look
 * up the main frame or current browser when they are called, so they cope with either being
 * absent. EndBrowsersOfProgram shuts down the worker and releases the IDL service.
 */
#include "ide/browser/program/BrowserProgram.h"

#include "ide/views/ViewerServices.h"
#include "ide/ants/designer/JavaDesigners.h"
#include "ui/Dialog.h"
#include "ui/StdCtrls.h"

#include <cstdio>
#include <filesystem>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/dialogs/ProjectProperties.h"
#include "ide/ants/JavaSettings.h"
#include "ide/ants/Url.h"
#include "ide/controls/dialogs/FileGrep.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/filenodes/dialogs/JavaSourceProperties.h"
#include "ide/ants/idl/IdlFileNode.h"
#include "ide/ants/idl/dialogs/IdlProperties.h"
#include "ide/app/MakeDriver.h"
#include "ide/util/Worker.h"
#include "ide/app/BrowseGoto.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/MainFrame.h"
#include "ide/app/MainWindow.h"
#include "ide/app/ShellSeams.h"
#include "ide/app/Symbols.h"
#include "ide/browser/BrowseForm.h"
#include "ide/browser/BrowserHost.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/completion/ClassResolver.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/Keyboard.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "platform/Dispatcher.h"
#include "ui/AppEvents.h"
#include "ui/Application.h"
#include "ui/Choices.h"
#include "ui/StdCtrls.h"

namespace ide::browser {

namespace {

// Filled only when no hill exists yet at the first browser; a hill made elsewhere is used without
// being owned here.
std::unique_ptr<ants::TAntHill> gHill;
bool gEditorsStarted = false;

// Declared ahead because the external change check in StartModelAndEditor uses it before its
// definition.
bool ChooseFiles(const std::string& caption, const std::vector<std::string>& names, std::vector<bool>& ticked);

// The model root and the editor layer, started for the first browser and
// kept for the program's life.
void StartModelAndEditor(ide::app::TEnvOpts* options) {
    if (!ants::TAntHill::Instance()) {
        gHill = std::make_unique<ants::TAntHill>();
        if (options) gHill->SetProgramDirectory(ide::RemoveTrailingBackslash(options->ProgramDirectory));
        // Without a project the Java settings are the environment's default paths.
        if (options && options->DefaultPaths) {
            gHill->DefaultPaths() = *options->DefaultPaths;
            // The paths are a copy of the options' paths, so the owner link is cut after copying.
            gHill->DefaultPaths().Owner = nullptr;
        }
        // The model's error boxes (a class file a run cannot find, ...) reach the user.
        // Off the main thread, or once the application has gone, it goes to
        // the error stream as before.
        if (!gHill->Hooks().ShowError)
            gHill->Hooks().ShowError = [](const std::string& text) {
                platform::Dispatcher* d = platform::MainDispatcher();
                // A message box needs the main thread and a living application; if either is
                // missing, or there is no dispatcher, the text is printed instead.
                if (d && d->IsMainThread() && ui::ApplicationExists())
                    ui::ShowErrorMessage(text);
                else
                    std::fprintf(stderr, "%s\n", text.c_str());
            };
    }
    // The model's status texts ("Saved:", "Search:", the debugger's start-up
    // texts) go to the main window's status line; from another thread they
    // are posted there.
    if (auto* hill = ants::TAntHill::Instance(); hill && !hill->Hooks().ShowStatus)
        hill->Hooks().ShowStatus = [](const std::string& label, const std::string& text) {
            // The strings are captured by value because a posted call runs after the caller's
            // references may have ended. The frame is looked up inside, so a window closed in the
            // meantime just drops the text.
            auto show = [label, text] {
                ide::app::TMainFrame* f = ide::app::MainWindow() ? ide::app::MainWindow()->Frame() : nullptr;
                if (f) f->ShowStatusText(label, text);
            };
            platform::Dispatcher* d = platform::MainDispatcher();
            // Without a dispatcher the text is shown directly, unlike the error hook above, which
            // then prints.
            if (!d || d->IsMainThread())
                show();
            else
                d->Post(show);
        };
    // Class, package and hierarchy lookups of the model go through the editor's resolver.
    if (auto* hill = ants::TAntHill::Instance(); hill && !hill->Hooks().ResolveClassInSource)
        ide::app::JoinSymbolResolution(*hill);
    // Node menus ask which project the current browser shows and whether a make runs.
    if (auto* hill = ants::TAntHill::Instance(); hill && !hill->Hooks().BrowserProject) {
        // Gives null when there is no main window, no frame or no current browser, or when that
        // browser is not a TBrowseForm.
        hill->Hooks().BrowserProject = []() -> ants::TAnt_Project* {
            ide::app::TMainFrame* f = ide::app::MainWindow() ? ide::app::MainWindow()->Frame() : nullptr;
            auto* form = f ? dynamic_cast<TBrowseForm*>(f->CurrentBrowser()) : nullptr;
            return form ? form->GetProject() : nullptr;
        };
        hill->Hooks().IsCompiling = [] { return ide::app::MainWindow() && ide::app::MainWindow()->IsCompiling(); };
    }
    // Registration and the hooks below are done once per program, however many browsers are
    // opened.
    static bool nodesRegistered = false;
    if (!nodesRegistered) {
        // Text and Java sources get their own nodes; their parses run on the worker.
        ants::RegisterFileNodes();
        ants::RegisterIdlNodes();
        ide::app::NodeCollectBuildHook() = [](ants::TAnt* node, ants::TAnt_Project* project, bool rebuild,
                                              std::vector<std::string>& files, uint8_t& state) {
            // A node that is not a buildable IDL file returns false and leaves files and state
            // untouched.
            auto* idl = dynamic_cast<ants::TAnt_IDLFile*>(node);
            if (!idl || !idl->isBuildable()) return false;
            // An IDL node reports URLs. Those that resolve to Java file nodes are passed on as
            // native paths; the others are dropped.
            std::vector<std::string> urls;
            idl->collectBuild(project, rebuild, urls, state);
            for (const std::string& u : urls)
                if (ants::TAnt* g = idl->Hill()->Factory().GetAnt(u); g && g->Kind() == ants::AntKind::JavaFile)
                    files.push_back(ide::ToNativePath(g->ParsedURL()->GetLastTokenValue()));
            return true;
        };
        // The IDL structure service lives in the main VM.
        ants::AcquireIdeIDLStructure();
        ants::JavaSourcePropertiesHook() = [](ants::TAnt_JavaFile& file) { return ants::ShowJavaSourceProperties(file); };
        ants::IdlPropertiesHook() = [](ants::TAnt_IDLFile& file) {
            return ants::ShowIdlProperties(file, [](int context) {
                if (ide::app::MainWindow() && ide::app::MainWindow()->Frame())
                    ide::app::MainWindow()->Frame()->ShowHelpContext(context);
            });
        };
        ide::WorkerEndUpdate();
        // Coming back to the program, open files changed on disk are taken or offered.
        ide::app::ExternalChangeCheckHook() = [] {
            platform::Dispatcher* d = platform::MainDispatcher();
            // The hill is fetched when the check runs, not when it is posted, so a posted check
            // that finds no hill does nothing.
            auto check = [] {
                if (auto* hill = ants::TAntHill::Instance())
                    ants::CheckExternalChanges(hill->Factory(), [](const std::vector<std::string>& names,
                                                                   std::vector<bool>& ticked) {
                        return ChooseFiles("Reload Externally Updated Files", names, ticked);
                    });
            };
            // With a dispatcher the check is posted, so the dialog it may open does not run inside
            // the hook call.
            if (d) d->Post(check);
            else check();
        };
        nodesRegistered = true;
    }
    // Takes one editor reference, and only if nobody holds one yet; the flag keeps later browsers
    // from taking another or setting the keymap back to 0.
    if (!gEditorsStarted && ide::editor::EditorsRefCount() == 0) {
        ide::editor::EditorsAddRef();
        ide::editor::Binding().editorOptions->SetKeymap(0);
        ide::editor::KbdSelectKeymap(0);
        gEditorsStarted = true;
    }
}

// "Save Modified Files" (and "Reload Externally Updated Files"): the names
// in a check list, Select All, Select None, OK and Cancel.
bool ChooseFiles(const std::string& caption, const std::vector<std::string>& names, std::vector<bool>& ticked) {
    ide::app::TSaveFilesForm form(caption);
    // Only a form result of 1 counts as consent; any other way of closing it returns false.
    return form.Execute(names, ticked) == 1;
}

bool ChooseFilesToSave(const std::vector<std::string>& names, std::vector<bool>& ticked) {
    return ChooseFiles("Save Modified Files", names, ticked);
}

// Below the main window, 95% of the work area (as a new browser is placed).
void PlaceNewBrowser(TBrowseForm& b) {
    // On a 1920 x 1040 work area at 0,0 the width is (1920 - 200) * 95 / 100 = 1634. With the main
    // window at top 0 and bottom 120, 1040 / 4 = 260 is greater than 0, so the browser starts at
    // 120 and is (1040 - 120) * 95 / 100 = 874 high.
    ui::Rect work = ui::ScreenWorkArea();
    int width = std::max(0, work.Width() - 200) * 95 / 100;
    int top = 1;
    if (auto* w = ide::app::MainWindow()) {
        ui::Rect main = w->BoundsRect();
        // A main window that starts lower than the first quarter of the work area is not avoided;
        // the browser then starts at 1.
        if (work.Height() / 4 > main.top) top = main.bottom;
    }
    int height = (work.bottom - work.top - top) * 95 / 100;
    // The minimum of 640 x 400 wins over the work area: one 800 wide computes 570 and still gives
    // 640.
    b.SetBounds(work.left, top, std::max(width, 640), std::max(height, 400));
}

}  // namespace

std::string BrowserUrlOfFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports failure without throwing, and the path is then used as
    // given. Normalizing works on the text alone: "/work/src/../A.java" becomes "/work/A.java"
    // before the conversion to internal form.
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return "file:///" + ide::ToInternalPath((ec ? std::filesystem::path(path) : p).lexically_normal().string());
}

BrowserFactory MakeBrowserFactory(TBrowserProgramContext ctx) {
    TBrowserHost& h = BrowserHost();
    // This is a function that returns the frame, not the frame itself. The hooks below call it
    // each time and do nothing while it gives null.
    auto frame = ctx.frame;
    h.isCompiling = ctx.compiling;
    h.activated = [frame](TBrowseForm& b) {
        if (auto* f = frame()) f->BrowserActivated(&b);
    };
    h.closed = [frame](TBrowseForm& b) {
        if (auto* f = frame()) f->BrowserClosed(&b);
    };
    h.showStatus = [frame](const std::string& label, const std::string& text) {
        if (auto* f = frame()) f->ShowStatusText(label, text);
    };
    h.openBrowser = [frame](const std::string& url) {
        if (auto* f = frame())
            if (auto* b = f->OpenBrowser(url, false)) b->Window().Show();
    };
    h.currentBrowser = [frame]() -> TBrowseForm* {
        auto* f = frame();
        return f ? dynamic_cast<TBrowseForm*>(f->CurrentBrowser()) : nullptr;
    };
    h.executeAction = [frame](const std::string& action) {
        if (auto* f = frame()) f->Commands().Execute(action);
    };
    h.openFileDialog = [frame](bool addToProject) {
        if (auto* f = frame()) f->OpenFileDialog(addToProject);
    };
    h.chooseFilesToSave = ChooseFilesToSave;
    h.showError = [](const std::string& text) { ui::ShowErrorMessage(text); };
    h.editHandlers = [frame](const void* owner, const ide::editor::TEditCommandHandlers* handlers) {
        auto* f = frame();
        if (!f) return;
        // A null handler pointer means the owner gives its commands back.
        if (handlers)
            f->Commands().SetViewerHandlers(owner, *handlers);
        else
            f->Commands().ResetViewerHandlers(owner);
    };
    // What the viewers of the panes ask of the program.
    views::TViewerServices& vs = views::ViewerServices();
    vs.isCompiling = ctx.compiling;
    // Shows a target in the current browser, or in a new one if there is none. A target the model
    // knows is replaced by its node's URL; an unknown one is used as it came.
    vs.openTarget = [](const std::string& target) {
        TBrowseForm* b = BrowserHost().currentBrowser ? BrowserHost().currentBrowser() : nullptr;
        auto* hill = ants::TAntHill::Instance();
        TAnt* node = nullptr;
        // If the lookup throws, the user sees the reason and no browser is opened or changed.
        try {
            node = hill ? hill->Factory().GetAnt(target) : nullptr;
        } catch (const std::exception& e) {
            ui::ShowErrorMessage(e.what());
            return;
        }
        std::string url = node ? node->URL() : target;
        if (!b) {
            if (BrowserHost().openBrowser) BrowserHost().openBrowser(url);
            return;
        }
        TBrowseFormIntf& w = b->Intf();
        // Three attempts in order, each made only if the one before failed: select with the tree
        // search flag, use something already opened, then select in root mode alone.
        if (!w.SelectUrl(url, kSelSearchTrees | kSelRootMode, true) && !w.OpenInOpened(url, 0))
            w.SelectUrl(url, kSelRootMode, true);
        b->Show();
    };
    vs.openOutside = [](const std::string& url) {
        std::string error;
        if (!ui::OpenUrl(url, error)) ui::ShowErrorMessage(error);
    };
    vs.toggleCurtain = [frame] {
        if (auto* f = frame()) f->Commands().Execute("ViewToggleCurtain");
    };
    vs.message = [](const std::string& caption, const std::string& text) { ui::ShowErrorBox(caption, text); };
    auto current = [] { return BrowserHost().currentBrowser ? BrowserHost().currentBrowser() : nullptr; };
    vs.contextHasCurrent = [current] {
        TBrowseForm* b = current();
        // Without a browser the answer is true, the same as for a browser that has a current
        // context.
        return !b || b->Intf().GetContextCurrent() != nullptr;
    };
    // What the designer pages ask of the browser window.
    designer::TDesignerServices& ds = designer::DesignerServices();
    ds.showDesignerMessagePage = [current] {
        if (TBrowseForm* b = current()) b->Intf().ShowDesignMessages();
    };
    ds.projectUrl = [current]() -> std::string {
        TBrowseForm* b = current();
        ants::TAnt_Project* p = b ? b->GetProject() : nullptr;
        return p ? p->URL() : std::string();
    };
    ds.structureArea = [current]() -> ui::Control* {
        TBrowseForm* b = current();
        TBrowserBaseContext* c = b ? b->Intf().CurrentContextObject() : nullptr;
        return c ? &c->StructureTree() : nullptr;
    };
    // Passes on the function WatchResize returns. A pane that belongs to no browser gives an empty
    // function, so callers must test it before calling.
    ds.watchFormResize = [](ui::Control* pane, std::function<void()> onResize) -> std::function<void()> {
        TBrowseForm* b = TBrowseForm::OfPane(pane);
        return b ? b->WatchResize(std::move(onResize)) : std::function<void()>();
    };
    // The read-only settings are copied once, while the factory is being made; without options the
    // host keeps the values it has.
    if (auto* o = ctx.options ? ctx.options() : nullptr) {
        h.nonRootReadOnly = o->NonRootReadOnly;
        h.dirViewReadOnly = o->DirViewReadOnly;
        h.searchResultReadOnly = o->SearchResultReadOnly;
    }
    // The context is captured by value because the returned factory outlives this call. The model
    // and editor are started before the form is constructed, and the caller owns the window it
    // gets.
    return [ctx](const std::string& url) -> std::unique_ptr<ide::app::IBrowserWindow> {
        StartModelAndEditor(ctx.options ? ctx.options() : nullptr);
        auto b = std::make_unique<TBrowseForm>(url);
        PlaceNewBrowser(*b);
        b->Show();
        return b;
    };
}

void EndBrowsersOfProgram() {
    // The worker is shut down first, so that it is not still running when the IDL service acquired
    // in StartModelAndEditor is released.
    ide::WorkerShutdown();
    ants::ReleaseIdeIDLStructure();
}

void JoinBrowsersToProgram() {
    using ide::app::MainWindow;
    ide::app::BrowserFactoryHook() = [](const std::string& url) {
        // The static makes the wiring run once, at the first browser rather than at program start.
        // The lambdas ask for the main window on each call, so it need not exist when the hook is
        // installed.
        static BrowserFactory factory = MakeBrowserFactory(
            {[] { return MainWindow() ? MainWindow()->Frame() : nullptr; },
             [] { return MainWindow() ? &MainWindow()->Options() : nullptr; },
             [] { return MainWindow() && MainWindow()->IsCompiling(); }});
        return factory(url);
    };
    // Find in Source Path: the active project's source path (or the default
    // one), searched in the current browser or a new one.
    ide::app::FindInFilesHook() = [](ide::app::IBrowserWindow* current) {
        ants::TAntHill* hill = ants::TAntHill::Instance();
        // A null current browser also gives a null form here, which the start handler below takes
        // as the sign to open one.
        auto* form = dynamic_cast<TBrowseForm*>(current);
        ants::TAnt_Project* project = hill ? hill->ProjectList().ActiveProject() : nullptr;
        std::string path;
        if (hill) {
            // An active project's own settings go before the general ones; without a hill or
            // settings the source path stays empty.
            auto settings = project ? ants::TJavaSettings::CreateForProject(*hill, project) : ants::TJavaSettings::Create(*hill);
            if (settings) path = settings->GetSourcePath();
        }
        // The base directory follows the browser's project, which can differ from the active
        // project that supplied the path. Next comes the program directory, then an empty string.
        ants::TAnt_Project* browserProject = form ? form->GetProject() : nullptr;
        std::string base = browserProject ? ToNativePath(browserProject->ProjectDir())
                           : MainWindow() ? ToNativePath(MainWindow()->Options().ProgramDirectory) : std::string();
        ide::controls::TFileGrepWindow dialog(path, base);
        dialog.onStart = [form](const ide::controls::TFileGrepRequest& r) {
            TBrowseForm* target = form;
            // A new browser is opened when the search starts, not when the dialog appears, so
            // leaving the dialog without starting opens nothing.
            if (!target && MainWindow() && MainWindow()->Frame()) {
                target = dynamic_cast<TBrowseForm*>(MainWindow()->Frame()->OpenBrowser("", false));
                if (target) target->Show();
            }
            if (!target) return;
            target->Intf().FindInFiles(r.text, r.entries, r.recurse, r.caseSensitive);
            target->Activate();
        };
        // Runs last because onStart must be in place before the user can start a search.
        dialog.Run();
    };
    // Project Properties and Run Parameters of the browser's project.
    ide::app::ProjectPropertiesHook() = [](ide::app::IBrowserWindow& b, int page) {
        auto* form = dynamic_cast<TBrowseForm*>(&b);
        // A browser without a project, or a window of another type, shows no dialog.
        if (ants::TAnt_Project* project = form ? form->GetProject() : nullptr)
            ants::ShowProjectProperties(*project, page, ide::app::LibraryDialogHook());
    };
}

}  // namespace ide::browser
