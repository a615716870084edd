// Node viewers and view panes, free of widgets: a viewer shows one node in one
// pane, the viewers of one kind in a pane share a master that owns what the
// kind has once per pane, and the view list keeps the panes, at most one
// viewer per node in each, decides the pane's current viewer and routes the
// main window's Edit and Search commands to the active one. Viewer classes
// that use widgets live above the model and reach it through the viewer
// registry, so nodes never name a widget.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/ants/Ant.h"
#include "ide/util/Lock.h"

namespace ui {
class Control;  // a pane is only a key here
}

namespace ide::ants {

using TPaneControl = ui::Control;

// The four client areas of a pane (tool bar, client space, tab row, status line).
struct IPaneClient {
    virtual ~IPaneClient() = default;
    virtual void SetVisible(bool visible) = 0;
};
struct IPaneStatus : IPaneClient {
    virtual void SetPanelText(int panel, const std::string& text) = 0;
    void ClearPanels() {
        for (int i = 0; i < 3; ++i) SetPanelText(i, "");
    }
};
struct IPaneTabs : IPaneClient {
    virtual int Count() = 0;
    virtual void Add(const std::string& text) = 0;
    virtual void Delete(int index) = 0;
    virtual void SetText(int index, const std::string& text) = 0;
    virtual void Clear() = 0;
    // Selects a tab and fires the changing handler as a click does.
    virtual void Select(int index) = 0;
    virtual int Selected() = 0;
    // The row hides itself when it has no tabs.
    virtual void Adjust() = 0;
    // Runs before the selection moves to index; clearing allow keeps the old tab.
    virtual void SetChangingHandler(std::function<void(int index, bool& allow)> handler) = 0;
};

// The main window's Edit and Search commands as the active viewer handles
// them; an empty function leaves the command without a handler.
struct TViewCommandHandlers {
    std::function<void()> undo, redo, cut, copy, paste, clear, selectAll;
    std::function<void()> find, replace, searchAgain, incremental, goToLine;
    // What the Edit commands can do now (undo, redo, cut/copy/delete, paste); unset: all.
    std::function<void(bool& undo, bool& redo, bool& block, bool& paste)> abilities;
};

class TAntMasterViewer;
class TAntViewList;

class TAntViewer {
public:
    TAntViewer(TAnt* node, TPaneControl* pane);
    virtual ~TAntViewer();
    TAntViewer(const TAntViewer&) = delete;
    TAntViewer& operator=(const TAntViewer&) = delete;

    virtual void tabChanging(int /*index*/, bool& /*allow*/) {}
    // The editor view inside the viewer (opaque to the model), or null.
    virtual void* getEditView() { return nullptr; }
    virtual std::string getMasterName() { return ""; }
    virtual TAntMasterViewer* createMasterViewer();
    virtual void setMaster(TAntMasterViewer* master);
    virtual void show();
    virtual void hide();
    virtual void focus() {}
    virtual void activate(bool /*takeFocus*/, bool /*flag*/) {}
    virtual void print() {}
    virtual void setReadOnly(bool) {}
    virtual void holdMaster();
    virtual void releaseMaster();
    virtual bool canBecomeCurrent() { return true; }
    virtual void setup(IPaneClient* toolbar, IPaneClient* space, IPaneStatus* status, IPaneTabs* tabs);

    TAnt* GetAnt() const { return node_; }
    TAnt* GetShownAnt() const { return shown_; }
    TPaneControl* GetPaneControl() const { return pane_; }
    TAntMasterViewer* Master() const { return master_; }
    // Shows another node: the viewer's key and viewer count move to it.
    void Retarget(TAnt* node);
    void FireShowEvents();
    // Puts the texts in the pane's tab row (null empties it) and selects index.
    void SetTabs(const std::vector<std::string>* texts, int index);

    std::function<void(TAntViewer*)> OnShow, OnFirstShow;
    bool FirstShowDone = false;
    bool Embedded = false;
    int ShowCount = 0;

protected:
    IPaneClient* toolbar_ = nullptr;
    IPaneClient* space_ = nullptr;
    IPaneStatus* status_ = nullptr;
    IPaneTabs* tabs_ = nullptr;

private:
    TAnt* node_;
    TAnt* shown_;
    TPaneControl* pane_;
    TAntMasterViewer* master_ = nullptr;
};

class TAntMasterViewer {
public:
    TAntMasterViewer(std::string name, TPaneControl* pane);
    virtual ~TAntMasterViewer() = default;
    TAntMasterViewer(const TAntMasterViewer&) = delete;
    TAntMasterViewer& operator=(const TAntMasterViewer&) = delete;

    virtual void show();
    virtual void hide();
    virtual void reserved() {}
    virtual void activate(bool /*focus*/) {}
    virtual void print() {}
    virtual void RegisterChild() { ++childCount_; }
    virtual void UnregisterChild();

    const std::string& GetName() const { return name_; }
    TPaneControl* GetPaneControl() const { return pane_; }
    void Setup(IPaneClient* toolbar, IPaneClient* space, IPaneStatus* status, IPaneTabs* tabs);
    void IncShow() { ++ShowCount; }
    void DecShow();
    int GetChildCount() const { return childCount_; }
    int ShowCount = 0;

protected:
    IPaneClient* toolbar_ = nullptr;
    IPaneClient* space_ = nullptr;
    IPaneStatus* status_ = nullptr;
    IPaneTabs* tabs_ = nullptr;

private:
    std::string name_;
    TPaneControl* pane_;
    int childCount_ = 0;
};

// One registered pane: its viewers by shown node (owned), its masters newest
// first (owned), the current viewer and the client areas.
struct TAntViewPane {
    TPaneControl* PaneControl = nullptr;
    std::map<TAnt*, std::unique_ptr<TAntViewer>> Viewers;
    std::vector<std::unique_ptr<TAntMasterViewer>> Masters;
    bool KeepViewers = false;
    TAntViewer* CurrentViewer = nullptr;
    Lock ViewersLock, MastersLock;
    IPaneClient* Toolbar = nullptr;
    IPaneClient* Space = nullptr;
    IPaneStatus* Status = nullptr;
    IPaneTabs* Tabs = nullptr;
    ~TAntViewPane();
};

// Makes the viewer of a node for a pane (null: the node has no viewer). The
// viewer classes register one maker per node kind.
using TViewerMaker = std::function<TAntViewer*(TAnt* node, TPaneControl* pane, bool flag)>;
void RegisterViewerMaker(AntKind kind, TViewerMaker maker);
// The maker of kinds without their own (the empty viewer).
void RegisterDefaultViewerMaker(TViewerMaker maker);
TAntViewer* CreateViewer(TAnt* node, TPaneControl* pane, bool flag);

class TAntViewList {
public:
    TAntViewList() = default;
    ~TAntViewList();
    TAntViewList(const TAntViewList&) = delete;
    TAntViewList& operator=(const TAntViewList&) = delete;

    // The pane's client areas belong to the caller and outlive the registration.
    void RegisterPane(TPaneControl* pane, bool keepViewers, IPaneStatus* status, IPaneTabs* tabs,
                      IPaneClient* space, IPaneClient* toolbar);
    void UnregisterPane(TPaneControl* pane);
    bool IsRegistered(TPaneControl* pane);
    TAntViewer* ShowAnt(TAnt* node, TPaneControl* pane, bool takeFocus, bool prepareOnly, bool flag);
    TAntViewer* FindViewer(TPaneControl* pane, TAnt* node);
    TAntViewer* GetCurrentViewer(TPaneControl* pane);
    TAntMasterViewer* FindMasterViewer(TPaneControl* pane, const std::string& name);
    void AddMasterViewer(TPaneControl* pane, const std::string& name, TAntMasterViewer* master);
    void ListPaneAnts(TPaneControl* pane, std::vector<TAnt*>& list);
    void DropAntFromPane(TPaneControl* pane, TAnt* node);
    void DropNodeViewers(TAnt* node);
    void dropCurrentViewer(TPaneControl* pane);
    void dropAntViewer(TAntViewer* viewer);
    // Prints the node through its viewer (a pane's current one first); false
    // when no pane shows it.
    bool PrintNode(TAnt* node);
    void FocusPane(TPaneControl* pane);
    void ActivatePaneViewer(TPaneControl* pane, bool takeFocus);

    void SetEditHandlers(const TViewCommandHandlers& handlers);
    void SetSearchHandlers(const TViewCommandHandlers& handlers);
    void ClearEditHandlers();
    void ClearSearchHandlers();
    void ResetActionHandlers();
    const TViewCommandHandlers& Handlers() const { return handlers_; }

    // What the view list asks of the shell; unset members are skipped.
    // The handlers changed (the main window's actions take them).
    std::function<void(const TViewCommandHandlers&)> OnHandlersChanged;
    // The keyboard focus is on a top-level window or inside the pane.
    std::function<bool(TPaneControl* pane)> FocusInPane;
    // The code-completion engine's current file (null: none).
    std::function<void(TAnt* node)> OnCurrentFile;

private:
    TAntViewPane* Pane(TPaneControl* pane);  // under lock_
    TAntViewPane& RegisteredPane(TPaneControl* pane, const char* error);
    void HandlersChanged();

    Lock lock_;
    std::map<TPaneControl*, std::unique_ptr<TAntViewPane>> panes_;
    TViewCommandHandlers handlers_;
};

}  // namespace ide::ants
