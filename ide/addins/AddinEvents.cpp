/*
 * Turns the IDE's own notifications into numbered events for the add-in manager. Constructing the
 * event manager puts callbacks into static hooks of the model, the main frame, the make and the
 * shell commands; destroying it empties them. The callbacks end in the Fire methods, which look
 * the add-in manager up on each call and pass nodes on as URLs and browsers as their COM facades.
 * Node events come in through a free function instead, which stays joined without an event
 * manager.
 */
#include "ide/addins/AddinEvents.h"

#include "ide/addins/AddinManager.h"
#include "ide/addins/BrowserFacade.h"
#include "ide/ants/Ant.h"
#include "ide/ants/AntContainer.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/app/MainFrame.h"
#include "ide/app/MakeDriver.h"
#include "ide/app/ShellCommands.h"
#include "ide/app/ShellSeams.h"

namespace ide::addins {

// The reference lets the owner publish and withdraw its manager here; the pointer itself owns
// nothing.
TAddinEventMgr*& AddinEventMgr() {
    static TAddinEventMgr* manager = nullptr;
    return manager;
}

namespace {

std::string UrlOf(ants::TAnt* node) { return node ? node->URL() : std::string(); }

// The node events: 504 goes to the add-in manager whenever there is one; the
// others only while the event manager exists. A modified node may close
// when nobody answers 502.
bool NodeEvent(int code, ants::TAnt* node) {
    if (code == 504) {
        // The add-ins' answer to 504 is dropped, so they cannot hold up the save.
        if (TAddinManager* m = AddinManager()) m->FireNodeEvent(504, UrlOf(node));
        return true;
    }
    TAddinEventMgr* events = AddinEventMgr();
    // Nobody to ask means yes here, while the Fire methods answer false without an add-in manager;
    // so both are checked before their answer counts.
    if (!events || !AddinManager()) return true;
    return events->FireNodeEvent(code, node);
}

}  // namespace

void JoinProjectSaveEvent() { ants::TAnt::OnAddinNodeEvent = NodeEvent; }

TAddinEventMgr::TAddinEventMgr() {
    JoinProjectSaveEvent();
    // The callbacks capture this and each hook holds just one, so only one event manager may be
    // joined at a time.
    ants::TAnt_Container::OnAddinEvent = [this](int code, ants::TAnt_Container* container, ants::TAnt* child) {
        FireContainerEvent(code, container, child);
    };
    ants::TAnt_Project::OnSettingsEvent = [this](ants::TAnt_Project* project, int detail) {
        FireProjectEvent(302, project, detail);
    };
    ants::TAntProjectList::OnAddinActiveProject = [this](ants::TAnt_Project* project) {
        FireProjectEvent(301, project, 0);
    };
    app::TMainFrame::OnBrowserOpened = [this](app::IBrowserWindow* browser) { BrowserOpened(browser); };
    app::AddinActivationHook() = [this](bool active) { FireIdeEvent(active ? 100 : 101, nullptr, false, {}); };
    app::TMakeDriver::OnCompileStarting = [this](const std::string& url) { CompileStarting(url); };
    app::TMakeDriver::OnCompileFinished = [this](const std::string& url, bool ok) { CompileFinished(url, ok); };
    app::TShellCommands::OnRunStarting = [this](int kind, const std::string& url) { RunStarting(kind, url); };
}

TAddinEventMgr::~TAddinEventMgr() {
    // The hooks are static and outlive this object; a callback left in one would use a dead this.
    // The node event hook stays, as its function holds no object and 504 must still get through.
    ants::TAnt_Container::OnAddinEvent = nullptr;
    ants::TAnt_Project::OnSettingsEvent = nullptr;
    ants::TAntProjectList::OnAddinActiveProject = nullptr;
    app::TMainFrame::OnBrowserOpened = nullptr;
    app::AddinActivationHook() = nullptr;
    app::TMakeDriver::OnCompileStarting = nullptr;
    app::TMakeDriver::OnCompileFinished = nullptr;
    app::TShellCommands::OnRunStarting = nullptr;
}

// Every event checks for the add-in manager: none answers false.
bool TAddinEventMgr::FireIdeEvent(int code, app::IBrowserWindow* browser, bool flag, const std::string& text) {
    TAddinManager* m = AddinManager();
    // The add-in manager takes the text before the flag, the reverse of this method's order.
    return m && m->FireIdeEvent(code, ComBrowserOf(browser), text, flag);
}

bool TAddinEventMgr::FireContainerEvent(int code, ants::TAnt* container, ants::TAnt* child) {
    TAddinManager* m = AddinManager();
    return m && m->FireContainerEvent(code, UrlOf(container), UrlOf(child));
}

bool TAddinEventMgr::FireProjectEvent(int code, ants::TAnt* node, int detail) {
    TAddinManager* m = AddinManager();
    return m && m->FireProjectEvent(code, UrlOf(node), detail);
}

bool TAddinEventMgr::FireBrowserEvent(int code, app::IBrowserWindow* browser, ants::TAnt* node) {
    TAddinManager* m = AddinManager();
    return m && m->FireBrowserEvent(code, ComBrowserOf(browser), UrlOf(node));
}

bool TAddinEventMgr::FireNodeEvent(int code, ants::TAnt* node) {
    TAddinManager* m = AddinManager();
    return m && m->FireNodeEvent(code, UrlOf(node));
}

}  // namespace ide::addins
