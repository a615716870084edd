/*
 * Gives Java callers an object for a browser window and reports what happens in those windows to
 * the add-ins. ComBrowserOf makes a facade on first request and keeps it in a shared map until the
 * form's destruction hook erases it. JoinBrowserFacades installs the static hooks that lead to the
 * event, menu and add-in managers. In the other direction, the facade's methods do their work
 * through OnMain, test form_ there, and do nothing or return a default when the window has gone.
 */
#include "ide/addins/BrowserFacade.h"

#include <map>

#include "ide/addins/AddinEvents.h"
#include "ide/addins/AddinManager.h"
#include "ide/addins/AddinMenus.h"
#include "ide/addins/IdeEnvironment.h"
#include "ide/addins/OnMain.h"
#include "ide/ants/Ant.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/browser/BrowseForm.h"

namespace ide::addins {

namespace {

// Built at the first use; the map holds one reference to each facade.
std::map<browser::TBrowseForm*, bridge::ComPtr<TComBrowser>>& Facades() {
    static std::map<browser::TBrowseForm*, bridge::ComPtr<TComBrowser>> facades;
    return facades;
}

}  // namespace

TComBrowser* ComBrowserOf(app::IBrowserWindow* window) {
    // Null or another kind of window fails the cast and gets null. The pointer returned below is
    // borrowed from the map, so a caller that keeps it past the form's life needs its own
    // reference.
    auto* form = dynamic_cast<browser::TBrowseForm*>(window);
    if (!form) return nullptr;
    auto& facade = Facades()[form];
    if (!facade) facade = bridge::ComPtr<TComBrowser>(new TComBrowser(form));
    return facade.Get();
}

void JoinBrowserFacades() {
    browser::TBrowseForm::OnDestroying = [](browser::TBrowseForm* form) {
        auto it = Facades().find(form);
        if (it == Facades().end()) return;
        // Other references may keep the facade alive after the erase, so it is told to forget the
        // form first.
        it->second->Forget();
        Facades().erase(it);
    };
    // The add-in manager hears of a project's browser closing whenever there
    // is one; the browser events need the event manager too.
    auto& hooks = browser::TBrowseForm::AddinHooks;
    // The hooks look the managers up at each call, so they can be installed before the managers
    // exist and skip their calls while these are null.
    hooks.activation = [](browser::TBrowseForm& form, bool active) {
        if (TAddinEventMgr* events = AddinEventMgr()) events->FireBrowserEvent(active ? 400 : 401, &form, nullptr);
    };
    hooks.closingProject = [](browser::TBrowseForm& form) {
        if (TAddinManager* m = AddinManager()) m->ClosingProject(form.GetProject()->URL(), true);
    };
    hooks.closeQuery = [](browser::TBrowseForm& form) {
        TAddinEventMgr* events = AddinEventMgr();
        // Without an event manager no add-in can object, so the close goes on.
        return !events || events->BrowserCloseQuery(&form);
    };
    hooks.pageSwitched = [](browser::TBrowseForm& form) {
        if (TAddinEventMgr* events = AddinEventMgr()) events->FireBrowserEvent(404, &form, nullptr);
    };
    hooks.treeSelection = [](browser::TBrowseForm& form, bool structure, ants::TAnt* node) {
        if (TAddinEventMgr* events = AddinEventMgr()) events->FireBrowserEvent(structure ? 406 : 405, &form, node);
    };
    hooks.contextMenu = [](browser::TBrowseForm& form, bool structure, browser::TMenuModel& menu) {
        if (TAddinMenuMgr* menus = AddinMenuMgr()) menus->AddContextMenuItems(structure ? 1 : 0, menu, &form);
    };
    hooks.closed = [](browser::TBrowseForm& form) {
        // The window is closing already: its project comes from its panes.
        ants::TAnt_Project* project = form.Intf().GetProject();
        if (!project) return;
        if (TAddinEventMgr* events = AddinEventMgr()) events->BrowserClosing(&form);
        if (TAddinManager* m = AddinManager()) m->CloseProject(project->URL(), false);
    };
}

// Fetches a URL for the getters below. The lambda writes to a local by reference, which relies on
// OnMain returning only after it has run. A gone window and a null node both give an empty string.
template <class F>
std::string TComBrowser::UrlOf(F get) {
    std::string url;
    OnMain([&] {
        if (!form_) return;
        if (ants::TAnt* node = get(form_->Intf())) url = node->URL();
    });
    return url;
}

void TComBrowser::close() {
    OnMain([&] {
        if (form_) form_->Close();
    });
}

void TComBrowser::select() {
    OnMain([&] {
        if (form_) form_->Intf().ShowWindow();
    });
}

std::string TComBrowser::getProject() {
    return UrlOf([](browser::IBrowserWindow& w) -> ants::TAnt* { return w.GetProject(); });
}
std::string TComBrowser::getBrowserRoot() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetBrowserRoot(); });
}
std::string TComBrowser::getBrowserCurrent() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetBrowserCurrent(); });
}
std::string TComBrowser::getBrowserCurrentRoot() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetBrowserCurrentRoot(); });
}
std::string TComBrowser::getContextRoot() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetContextRoot(); });
}
std::string TComBrowser::getContextCurrent() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetContextCurrent(); });
}
std::string TComBrowser::getContextCurrentRoot() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetContextCurrentRoot(); });
}
std::string TComBrowser::getBrowserAnchorRoot() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetBrowserAnchorRoot(); });
}
std::string TComBrowser::getBrowserAnchorCurrent() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetBrowserAnchorCurrent(); });
}
std::string TComBrowser::getContextAnchorRoot() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetContextAnchorRoot(); });
}
std::string TComBrowser::getContextAnchorCurrent() {
    return UrlOf([](browser::IBrowserWindow& w) { return w.GetContextAnchorCurrent(); });
}

void TComBrowser::selectUrl(const std::string& url) {
    OnMain([&] {
        if (!form_) return;
        std::string u = url;
        // The node's own form of the URL is selected.
        if (ants::TAntHill* hill = ants::TAntHill::Instance()) {
            // The usage count holds the node while its URL is copied into u; after DecUsage only
            // the copy is used. A URL without a node stays as given.
            if (ants::TAnt* node = hill->Factory().GetAnt(url)) {
                node->IncUsage();
                u = node->URL();
                node->DecUsage();
            }
        }
        browser::IBrowserWindow& w = form_->Intf();
        // Three attempts, each made only when the one before answered false: select with a tree
        // search, open the URL, then select without the search.
        if (w.SelectUrl(u, browser::kSelSearchTrees | browser::kSelRootMode, true)) return;
        if (w.AddToOpened(u)) return;
        w.SelectUrl(u, browser::kSelRootMode, true);
    });
}

// Kind 1 carries a line and a column, kind 2 an offset and a 0.
bool TComBrowser::positionAtLocation(int32_t line, int32_t column) { return PositionAt(1, line, column); }

bool TComBrowser::positionAtOffset(int32_t offset) { return PositionAt(2, offset, 0); }

bool TComBrowser::PositionAt(int kind, int32_t first, int32_t second) {
    bool done = false;
    OnMain([&] { done = form_ && form_->Intf().PositionAt(kind, first, second); });
    return done;
}

bool TComBrowser::insertText(const std::string& text) {
    bool done = false;
    OnMain([&] { done = form_ && form_->Intf().InsertText(text); });
    return done;
}

std::string TComBrowser::getFrameBounds() {
    std::string text = "0,0,0,0";  // the window has gone
    OnMain([&] {
        if (!form_) return;
        // The four numbers are edges, not a size: a window from 10,20 to 810,620 gives
        // "10,20,810,620".
        ui::Rect r = form_->BoundsRect();
        text = std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    });
    return text;
}

int32_t TComBrowser::getId() {
    // 0 is the answer for a window that has gone.
    int32_t id = 0;
    OnMain([&] {
        if (form_) id = form_->Intf().GetId();
    });
    return id;
}

}  // namespace ide::addins
