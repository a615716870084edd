/*
 * Owns the event manager, the add-in manager and the menu manager, and publishes each through a
 * global pointer that other code looks up. CreateManagers turns add-ins on and has to run before
 * CreateAndInit, which otherwise builds no menus and ends the loading phase at once; Start then
 * loads the add-ins. A flag and a waitable event mark that phase, and a request to close waits on
 * it. JoinAddinsToProgram holds a static host and connects it to the program.
 */
#include "ide/addins/AddinHost.h"

#include "ide/addins/AddinEvents.h"
#include "ide/addins/AddinManager.h"
#include "ide/addins/AddinMenus.h"
#include "ide/addins/AddinShell.h"
#include "ide/addins/BrowserFacade.h"
#include "ide/addins/IdeEnvironment.h"
#include "ide/app/MainFrame.h"
#include "ide/app/MainWindow.h"
#include "ide/app/ShellCommands.h"
#include "ide/views/ViewerServices.h"
#include "platform/Dispatcher.h"
#include "ui/StdCtrls.h"

namespace ide::addins {

TAddinHost::TAddinHost() = default;

TAddinHost::~TAddinHost() { Free(); }

void TAddinHost::CreateManagers() {
    enabled_ = true;
    loading_ = true;
    loaded_.Reset();
    events_ = std::make_unique<TAddinEventMgr>();
    AddinEventMgr() = events_.get();
}

void TAddinHost::CreateAndInit() {
    // Joined here too, because without add-ins no event manager has done it, and 504 must still
    // reach the add-in manager made below.
    JoinProjectSaveEvent();
    manager_ = std::make_unique<TAddinManager>(loading_);
    AddinManager() = manager_.get();
    manager_->Init(0);
    app::TMainFrame* frame = AddinShell().frame ? AddinShell().frame() : nullptr;
    if (enabled_ && frame) {
        // Copied into the menu callbacks, which outlive this call; without a browser the project
        // is an empty string.
        auto project = [](TComBrowser* b) { return b ? b->getProject() : std::string(); };
        menus_ = std::make_unique<TAddinMenuMgr>(
            frame->MainMenu(),
            [project](const std::string& name, app::IBrowserWindow* window) {
                TComBrowser* b = ComBrowserOf(window);
                // Looked up on each call: Free destroys the add-in manager before the menus, so a
                // callback may find none.
                if (TAddinManager* m = AddinManager())
                    m->MainMenuCallback(name, b, project(b), b ? b->getBrowserCurrent() : std::string());
            },
            [project](const std::string& name, app::IBrowserWindow* window) {
                TComBrowser* b = ComBrowserOf(window);
                if (TAddinManager* m = AddinManager())
                    m->AddinMenuItemSelected(name, b, project(b), b ? b->getContextCurrent() : std::string());
            },
            [] {
                app::TMainFrame* f = AddinShell().frame ? AddinShell().frame() : nullptr;
                return f ? f->CurrentBrowser() : nullptr;
            },
            [project](int tree, app::IBrowserWindow* window) {
                TComBrowser* b = ComBrowserOf(window);
                if (TAddinManager* m = AddinManager())
                    m->AddToContextMenu(tree, b, project(b), b ? b->getBrowserCurrent() : std::string());
            });
        AddinMenuMgr() = menus_.get();
    }
    // Without add-ins nothing loads: the phase is over at once.
    if (!enabled_) DoneLoading();
}

void TAddinHost::Start() {
    try {
        if (manager_) manager_->Start();
    } catch (...) {
        // A failed start ends the loading phase as well; otherwise CloseQuery would go on treating
        // the add-ins as loading.
        DoneLoading();
        throw;
    }
    DoneLoading();
}

void TAddinHost::DoneLoading() {
    // The flag falls before the event is set, so a waiter woken by the event sees loading as over.
    loading_ = false;
    loaded_.Set();
}

// While add-ins load the add-ins cannot answer: the close waits a little for
// them, then the user decides, so a loading that hangs never keeps the IDE open.
bool TAddinHost::CloseQuery() {
    if (loading_) {
        platform::Dispatcher* main = platform::MainDispatcher();
        if (main)
            main->WaitServing(loaded_, static_cast<uint32_t>(closeWaitMs));
        else
            loaded_.Wait(static_cast<uint32_t>(closeWaitMs));
        // Read again after the wait: if loading ended in time the add-ins are asked below, if not
        // the user's answer stands alone.
        if (loading_) return ui::AskYesNo(AddinShell().programName,
                                          "The add-ins are still loading. Close " + AddinShell().programName + " anyway?");
    }
    return !events_ || events_->IdeCloseQuery();
}

void TAddinHost::Closing() {
    if (events_) events_->IdeClosing();
}

void TAddinHost::Shutdown() {
    if (manager_) manager_->Shutdown();
}

// The add-in manager (the Java object's last reference), the menu manager,
// the event manager, in that order.
void TAddinHost::Free() {
    // Each global pointer is cleared before its object goes, so a lookup during destruction finds
    // null, not a dying object. A second call, as from the destructor after an explicit Free,
    // finds everything empty.
    AddinManager() = nullptr;
    manager_.reset();
    AddinMenuMgr() = nullptr;
    menus_.reset();
    AddinEventMgr() = nullptr;
    events_.reset();
}

void JoinAddinsToProgram(app::ShellSeams& seams) {
    // Lives until the program ends, when its destructor frees what is left; being static, it can
    // be used by the doneLoading callback without a capture.
    static TAddinHost host;
    seams.addins = &host;
    TAddinShell& shell = AddinShell();
    shell.frame = [] { return app::MainWindow() ? app::MainWindow()->Frame() : nullptr; };
    shell.compile = [](ants::TAnt* node, bool rebuild) {
        app::TShellCommands* commands = app::MainWindow() ? app::MainWindow()->Shell() : nullptr;
        return commands && commands->CompileRequest(reinterpret_cast<uintptr_t>(node), rebuild ? 1 : 0);
    };
    shell.doneLoading = [] { host.DoneLoading(); };
    shell.showHelp = [](const std::string& topic) {
        if (app::MainWindow()) app::MainWindow()->ShowHelp(topic);
    };
    JoinBrowserFacades();
    views::ViewerServices().methodBodySelect = [] { return MethodBodySelect(); };
}

}  // namespace ide::addins
