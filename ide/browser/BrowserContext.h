// The standard navigation context of a browser tab: the navigation toolbar,
// the navigation tree with its history of roots, the structure tree, what a
// selection shows in the content pane, and the trees' menus, keys and drops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/browser/BrowserWindow.h"
#include "ide/controls/MvcTree.h"
#include "ui/Menus.h"

namespace ide::browser {

class TBrowserBaseContext;

// The navigation tree's file drops (uri-lists from a file manager).
class TProjDropTarget {
public:
    explicit TProjDropTarget(TBrowserBaseContext* context) : context_(context) {}
    // Whether files may be dropped now (the anchor root is a project or a work set).
    bool Accepts() const;
    // Adds the dropped files (folders, "." and ".." skipped) in front of the
    // anchor root's children; false when nothing could be added.
    bool Drop(const std::vector<std::string>& paths);

private:
    TBrowserBaseContext* context_;
};

class TBrowserBaseContext : public platform::ComObject<IBrowserContext> {
public:
    TBrowserBaseContext(TBrowseForm* form, TBrowserTab* tab);
    ~TBrowserBaseContext() override;

    void GetCaption(std::string& text) override;
    void Activate() override;
    void Deactivate() override;
    void Close() override;
    void SetRootNode(TAnt* node) override;
    void OpenUrl(const std::string& url, uint8_t reserved, bool switchViewer) override;
    void SetRootUrl(const std::string& url) override;
    bool SelectUrl(const std::string& url, bool structureOnly, bool prefix, bool switchViewer, bool activateTab,
                   bool reserved, bool focus) override;
    TAnt* GetProjectRoot() override { return projectRoot_; }
    TAnt* GetRoot() override { return anchorRoot_; }
    TAnt_Container* GetContainer() override;
    TAnt* GetCurrentRoot() override;
    TAnt* GetCurrent() override;
    TAnt* GetAnchorRoot() override;
    TAnt* GetAnchorCurrent() override;
    TAnt* GetHomeCurrent() override;
    TAnt* GetAnchorSelection() override { return GetAnchorCurrent(); }
    void NextFile() override { StepFile(true); }
    void PrevFile() override { StepFile(false); }
    void PrintView() override;
    bool SetEditorText(const std::string& text) override;
    bool HighlightEditorLine(int mode, int line, int column) override;
    void FocusNextPane() override;
    void FocusPrevPane() override;
    void AddTabMenuItems(bool viewDirectory, TMenuModel& menu) override;
    void DropOnTab(TBrowserTab* target, const TDragSource& source) override;
    void DragOver(TBrowserTab* target, const TDragSource& source, int state, bool& accept) override;
    void Refresh() override { ShowSelection(false, false, false); }
    void ReactivateView() override;
    void* GetObject() override { return this; }
    void CollectModified(std::vector<std::string>& urls) override;
    void RealignNavigation() override;
    void GoHome() override;
    void GoBack() override;
    void GoForward() override;
    void RefreshDirectory() override;
    void AddToProject() override;
    void RemoveFromProject() override;
    void GetBackHint(std::string& text) override;
    void GetForwardHint(std::string& text) override;
    bool CanGoBack() override { return position_ > 0; }
    bool CanGoForward() override { return position_ >= 0 && position_ < HistoryCount() - 1; }
    bool CanGoHome() override { return position_ > 0; }
    bool CanRefreshDirectory() override;
    bool CanAddToProject() override;
    bool CanRemoveFromProject() override;
    int GetNavigationHeight() override;
    void SetNavigationHeight(int height) override;
    bool IsNavigationVisible() override { return navigationShown_; }
    bool IsStructureVisible() override { return structureShown_; }
    void SetNavigationVisible(bool visible) override { SetPanes(visible, structureShown_); }
    void SetStructureVisible(bool visible) override { SetPanes(navigationShown_, visible); }
    void SetPanes(bool navigation, bool structure) override;
    void ApplyLayout() override;
    void* GetImplementation() override { return this; }
    void ForEachNode(void* argument, bool (*callback)(void*, TAnt*)) override;
    void UpdateTitle() override;
    void ShowSelectionQuiet() override { ShowSelection(false, false, false); }
    void ReshowSelection() override { NavigationChanged(); }
    void DetachTab() override { tab_ = nullptr; }
    void GetNavigationProvider(ComPtr<ITreeProvider>& p) override;
    void GetStructureProvider(ComPtr<ITreeProvider>& p) override;
    void SetStructureSwap(bool flag) override { structureSwap_ = flag; }
    bool IsStructureSwap() override { return structureSwap_; }

    // For the form, the tests and the drop target.
    TMVCTree& NavigationTree() { return *navigation_; }
    TMVCTree& StructureTree() { return *structure_; }
    TBrowserTab* Tab() const { return tab_; }
    TBrowseForm* Form() const { return form_; }
    int Position() const { return position_; }
    int HistoryCount() const { return static_cast<int>(history_.size()); }
    // The names of the back and forward drop-down menus, nearest first.
    std::vector<std::string> BackMenu();
    std::vector<std::string> ForwardMenu();
    void GoToEntry(int index);
    // Browses into the selected row (its node becomes the new root).
    void BrowseInto(TAnt* node);
    // The context menu as the last popup filled it, and opening it.
    const TMenuModel& ContextMenu() const { return menu_; }
    void PopupTreeMenu(int x, int y, TMVCTree& tree);
    TProjDropTarget& DropTarget() { return *dropTarget_; }
    ui::ToolBar& Toolbar() { return *toolbar_; }
    ui::Control& Splitter() { return *splitter_; }
    void UpdateButtons();
    // Double-click on a tree (opens the row's link or file).
    void TreeDoubleClick(TMVCTree& tree);
    void TreeKeyDown(TMVCTree& tree, uint16_t& key, ui::ShiftState shift);

private:
    void PushRoot(TAnt* node);
    void ShowHistoryEntry();
    void ShowSelection(bool fromStructure, bool existingOnly, bool focus);
    void NavigationChanged();
    void ShowStructureOfSelection();
    ITreeNodeState* structureState_ = nullptr;  // the structure row being selected
    void StructureChanged();
    void StepFile(bool forward);
    bool ContentReadOnly();
    std::string EntryName(int index);
    TAnt* SelectedNode(TMVCTree& tree);
    TAnt* DraggedNode(const TDragSource& source);
    bool Compiling() const;
    void PendingSelect();

    TBrowserTab* tab_;
    TBrowseForm* form_;
    std::unique_ptr<ui::ToolBar> toolbar_;
    std::unique_ptr<ui::Action> home_, back_, forward_, add_, remove_, refresh_;
    std::unique_ptr<TMVCTree> navigation_, structure_;
    std::unique_ptr<ui::Control> splitter_;
    std::vector<ComPtr<TMVCTreeProvider>> history_;
    int position_ = -1;
    std::string title_;
    TAnt* projectRoot_ = nullptr;
    TAnt* anchorRoot_ = nullptr;
    std::unique_ptr<TProjDropTarget> dropTarget_;
    bool structureSwap_ = false;
    TMenuModel menu_;
    std::vector<std::unique_ptr<ui::Action>> popupActions_;  // outlive the popup that shows them
    std::unique_ptr<ui::PopupMenu> popup_;
    bool activated_ = false;
    bool navigationShown_ = true, structureShown_ = true;
    // A request made before the first activation.
    bool pendingSelect_ = false;
    std::string pendingUrl_;
    bool pendingStructureOnly_ = false, pendingPrefix_ = false, pendingSwitch_ = false;
    bool closed_ = false;
};

}  // namespace ide::browser
