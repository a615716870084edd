// The browser window: the browse panel (navigation toolbar, navigation and
// structure trees, the tab strip) beside the view panel (content pane,
// message pane, view tabs and status bar). TBrowseFormIntf is its
// IBrowserWindow: the tabs, the message pane and the pane layout. The form
// also answers the main window's browser seam.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/app/BrowserSeam.h"
#include "ide/browser/BrowserContext.h"
#include "ide/browser/BrowserTab.h"
#include "ide/browser/MessageNodes.h"
#include "ide/controls/MvcTree.h"
#include "ide/controls/Splitter.h"
#include "ide/controls/TabStrip.h"
#include "ui/Form.h"
#include "ui/Message.h"
#include "ui/StdCtrls.h"

namespace ide::browser {

// The tab strip and the splitter bar are the IDE's own controls.
using controls::TTabStrip;
using TSplitter = controls::TTWSplitter;

class TBrowseFormIntf : public platform::ComObject<IBrowserWindow> {
public:
    explicit TBrowseFormIntf(TBrowseForm* form);
    ~TBrowseFormIntf() override;

    int GetId() override { return id_; }
    void Close() override;
    bool SelectUrl(const std::string& url, uint8_t flags, bool focus) override;
    void ShowUrlLine(const std::string& url, int line) override;
    void ShowWindow() override;
    void SetTitle(const std::string& text) override;
    void ShowMessagePane(bool visible) override;
    bool IsMessagePaneVisible() override { return messagePaneShown_; }
    bool GetCurtain() override { return !IsNavigationPaneVisible() && !IsStructurePaneVisible(); }
    void SetCurtain(bool closed) override;
    void FocusNextPane() override;
    void FocusPrevPane() override;
    void PrintView() override;
    bool SetEditorText(const std::string& text) override;
    bool HighlightEditorLine(int mode, int line, int column) override;
    // Through the current content viewer's editor (false without one): the
    // text inserted at its cursor; its cursor to a line and column (kind 1)
    // or to a character offset (kind 2).
    bool InsertText(const std::string& text);
    bool PositionAt(int kind, int first, int second);
    TBrowserTab* AddTab(const std::string& caption, int imageIndex, uint8_t kind) override;
    void RemoveTab(TBrowserTab* tab) override;
    TBrowserTab* GetTabOfKind(uint8_t kind) override;
    TBrowserTab* GetCurrentTab() override;
    void SelectTabByName(const std::string& name) override;
    void SelectTab(int index) override;
    void SelectTabOfKind(uint8_t kind) override;
    void NextPage() override;
    void PrevPage() override;
    void NextMessage() override { StepMessage(true); }
    void PrevMessage() override { StepMessage(false); }
    TAnt_Project* GetProject() override;
    TAnt* GetBrowserRoot() override;
    TAnt* GetBrowserCurrent() override;
    TAnt* GetBrowserCurrentRoot() override;
    TAnt* GetContextRoot() override;
    TAnt_Container* GetContextContainer() override;
    TAnt* GetContextCurrent() override;
    TAnt* GetContextCurrentRoot() override;
    TBrowseForm* GetForm() override { return form_; }
    TAnt* GetBrowserAnchorRoot() override;
    TAnt* GetBrowserAnchorCurrent() override;
    TAnt* GetContextAnchorRoot() override;
    TAnt* GetContextAnchorCurrent() override;
    bool IsCurrentContext(IBrowserContext* context) override { return context && context == current_.Get(); }
    bool AddToOpened(const std::string& url) override;
    bool OpenInOpened(const std::string& url, uint8_t flag) override;
    bool AddUrlsToOpened(const std::vector<std::string>& urls) override;
    bool RemoveFromOpened(const std::string& url) override;
    void SetCurrentTabIndex(int index) override;
    void Activate() override;
    void Deactivate() override;
    void GetTabImageIndex(int tabIndex, int& imageIndex) override;
    void AdjustTabLabels() override;
    void RealignNavigation() override;
    void ShowStandardTabs(const std::string& url, bool browser, bool opened, bool directory) override;
    void FindInFiles(const std::string& text, const std::vector<std::string>& paths, bool recurse,
                     bool caseSensitive) override;
    void ShowHierarchy(TAnt* node) override;
    void FillTabPopup(TMenuModel& menu) override;
    void DropOnTab(const TDragSource& source, int tabIndex) override;
    void DragOverTab(const TDragSource& source, int tabIndex, int state, bool& accept) override;
    void AddViewerNodeToOpened(TAnt* viewerNode) override;
    void RefreshMessagePane() override;
    TMVCTree* GetMessageTree() override { return messageTree_.get(); }
    TBrowseFormIntf* GetObject() override { return this; }
    void RefreshViews(bool compiling) override;
    void NoOp() override {}
    bool SaveModifiedFiles() override;
    void ReactivateViews() override;
    void GoHome() override;
    void GoBack() override;
    void GoForward() override;
    void RefreshDirectory() override;
    void AddToProject() override;
    void RemoveFromProject() override;
    void GetBackHint(std::string& text) override;
    void GetForwardHint(std::string& text) override;
    bool CanGoBack() override;
    bool CanGoForward() override;
    bool CanGoHome() override;
    bool CanRefreshDirectory() override;
    bool CanAddToProject() override;
    bool CanRemoveFromProject() override;
    void SyncNavigationHeights(IBrowserContext* context) override;
    void GetAddinBrowser(ComPtr<platform::IInterface>& browser) override { browser.Reset(); }
    bool IsNavigationPaneVisible() override;
    bool IsStructurePaneVisible() override;
    void SetNavigationPaneVisible(bool visible) override;
    void SetStructurePaneVisible(bool visible) override;
    void SetPanes(bool navigation, bool structure) override;
    void UpdateTitle() override;
    void ShowSelection() override;
    void GetMessageProvider(ComPtr<ITreeProvider>& provider) override { provider = attached_; }
    void GetDesignMessages(ComPtr<ITreeProvider>& provider) override { provider = designProvider_; }
    void GetErrorMessages(ComPtr<ITreeProvider>& provider) override { provider = errorProvider_; }
    void ShowErrorMessages() override;
    void ShowDesignMessages() override;
    void AddDesignMessages(const std::string& title, const std::string& text) override;
    void ClearDesignMessages() override;
    void GetCurrentContext(ComPtr<IBrowserContext>& context) override { context = current_; }

    // Layout fields the contexts read and write.
    bool navigationPane = true, structurePane = true;
    bool rememberedNavigation = true, rememberedStructure = true;
    int navigationSplitHeight = 0, navigationSplitBase = 1;
    int browseWidth = 218;

    const std::vector<std::unique_ptr<TBrowserTab>>& Tabs() const { return tabs_; }
    TBrowserBaseContext* CurrentContextObject() const;
    // Opens the selected message's source (the message tree's double-click).
    void OpenSelectedMessage();
    // Shows a selected message's line when its file is the current node.
    void TrackMessage(ITreeNodeState* state);
    void Destroy();

private:
    void StepMessage(bool forward);
    IBrowserContext* BrowserContext();
    IBrowserContext* ContextOfKind(uint8_t kind);
    IBrowserContext* AddContextTab(const std::string& caption, const std::string& url, uint8_t kind, int image);
    void AttachProvider(const ComPtr<TMVCTreeProvider>& provider);

    TBrowseForm* form_;
    int id_;
    std::vector<std::unique_ptr<TBrowserTab>> tabs_;
    ComPtr<IBrowserContext> current_;
    std::unique_ptr<TMVCTree> messageTree_;
    ComPtr<TMsgTreeNode> errorRoot_;
    ComPtr<TDesignMsgTreeNode> designRoot_;
    ComPtr<TMVCTreeProvider> errorProvider_, designProvider_, attached_;
    bool messagePaneShown_ = false;
    bool errorView_ = false, designView_ = false;
    bool relabelling_ = false;
    int labelMode_ = 2;
    int stripWidths_[3] = {0, 0, 0};
    // The node of the last find in files (one reference held here).
    TAnt* searchNode_ = nullptr;
};

class TBrowseForm : public ui::Form, public ide::app::IBrowserWindow, public ide::editor::IEditStatusBar {
public:
    explicit TBrowseForm(const std::string& url);
    ~TBrowseForm() override;
    // Told first when a browser window goes (the add-ins' facade forgets it).
    static inline std::function<void(TBrowseForm*)> OnDestroying;
    // What the add-ins hear of a browser window (each may be empty): its
    // activation and deactivation; at its close query, before the views are
    // asked, that its project is closing, and after the IDE's own checks the
    // question (false keeps the window open); that it closed; the switch of
    // its content page; a selection in a tree (structure: the structure
    // tree); a tree's context menu being filled, before the node's own items.
    struct TAddinHooks {
        std::function<void(TBrowseForm&, bool active)> activation;
        std::function<void(TBrowseForm&)> closingProject;
        std::function<bool(TBrowseForm&)> closeQuery;
        std::function<void(TBrowseForm&)> closed;
        std::function<void(TBrowseForm&)> pageSwitched;
        std::function<void(TBrowseForm&, bool structure, TAnt* node)> treeSelection;
        std::function<void(TBrowseForm&, bool structure, TMenuModel& menu)> contextMenu;
    };
    static inline TAddinHooks AddinHooks;

    browser::IBrowserWindow& GetBrowserWindow() { return *intf_; }
    TBrowseFormIntf& Intf() { return *intf_; }
    TAnt_Project* GetProject();
    std::string GetProjectName();
    bool IsClosing() const { return closing_; }
    bool IsCreating() const { return creating_; }
    bool closeBlocked = false;
    // The close query: false when the window must stay.
    bool CloseQuery();
    void FireLayoutChanged() {}
    // The form commands the editor's key bindings send (WM_USER+0x100 with wParam).
    void FormCommand(int command);
    bool IsDebugTabActive() override;

    // Controls (the tests and the contexts reach them).
    ui::Control& PanelBrowse() { return *panelBrowse_; }
    ui::Control& BrowseToolbarHost() { return *browseToolbarHost_; }
    ui::Control& NavigationHost() { return *navigationHost_; }
    TTabStrip& TabBrowseModes() { return *tabBrowseModes_; }
    ui::Control& ViewToolbarHost() { return *viewToolbarHost_; }
    ui::Control& ViewClient() { return *viewClient_; }
    ui::Control& PanelViewMessages() { return *panelViewMessages_; }
    TTabStrip& TabViewModes() { return *tabViewModes_; }
    TSplitter& SplitBrowseAndView() { return *splitBrowseAndView_; }
    std::string StatusText(int panel) const { return status_[panel]->Caption(); }
    void SetStatusText(int panel, const std::string& text);
    void Layout();
    void Resized() override;
    void DoEnter() override;
    // Calls onResize after every resize of the form; the answer ends the watch
    // (it does nothing once the form has gone).
    std::function<void()> WatchResize(std::function<void()> onResize);
    // The browser window whose tab shows this content pane, or null.
    static TBrowseForm* OfPane(const ui::Control* pane);

    // ---- the main window's browser seam ----
    ui::Form& Window() override { return *this; }
    bool HasProject() override { return GetProject() != nullptr; }
    std::string ProjectName() override { return GetProjectName(); }
    std::string ProjectFile() override;
    std::string DefaultRunnable() override;
    bool RemoteDebugging() override { return false; }
    bool CurrentNode(ide::app::TNodeInfo& node) override;
    std::string DisplayName() override;
    bool Printing() override { return closeBlocked; }
    bool CanGoHome() override { return intf_->CanGoHome(); }
    bool CanGoBack() override { return intf_->CanGoBack(); }
    bool CanGoForward() override { return intf_->CanGoForward(); }
    bool CanRefresh() override { return intf_->CanRefreshDirectory(); }
    std::string BackDescription() override;
    std::string ForwardDescription() override;
    bool CanAddToProject() override { return intf_->CanAddToProject(); }
    bool CanRemoveFromProject() override { return intf_->CanRemoveFromProject(); }
    bool CurtainDown() override { return intf_->GetCurtain(); }
    bool MessagePaneShown() override { return intf_->IsMessagePaneVisible(); }
    bool NavigationPaneShown() override { return intf_->IsNavigationPaneVisible(); }
    bool StructurePaneShown() override { return intf_->IsStructurePaneVisible(); }
    bool HasTab(int kind) override { return intf_->GetTabOfKind(static_cast<uint8_t>(kind)) != nullptr; }
    int CurrentTabKind() override;
    int MessageCount() override;
    bool EditorViewerOnCurrentTab() override;
    bool Close() override;
    void Print() override { intf_->PrintView(); }
    void GoHome() override { intf_->GoHome(); }
    void GoBack() override { intf_->GoBack(); }
    void GoForward() override { intf_->GoForward(); }
    void Refresh() override { intf_->RefreshDirectory(); }
    void AddToProject() override { intf_->AddToProject(); }
    void RemoveFromProject() override { intf_->RemoveFromProject(); }
    void ToggleCurtain() override { intf_->SetCurtain(!intf_->GetCurtain()); }
    void NextPage(bool forward) override { forward ? intf_->NextPage() : intf_->PrevPage(); }
    void NextMessage(bool forward) override { forward ? intf_->NextMessage() : intf_->PrevMessage(); }
    void ToggleMessagePane() override { intf_->ShowMessagePane(!intf_->IsMessagePaneVisible()); }
    void ToggleNavigationPane() override { intf_->SetNavigationPaneVisible(!intf_->IsNavigationPaneVisible()); }
    void ToggleStructurePane() override { intf_->SetStructurePaneVisible(!intf_->IsStructurePaneVisible()); }
    void ActivateTab(int kind) override;
    void FocusNextPane(bool forward) override { forward ? intf_->FocusNextPane() : intf_->FocusPrevPane(); }
    void ShowUrl(const std::string& url) override { intf_->ShowUrlLine(url, 0); }
    bool SelectUrl(const std::string& url, int flags) override {
        return intf_->SelectUrl(url, static_cast<uint8_t>(flags), true);
    }
    bool OpenInOpened(const std::string& url, int flag) override {
        return intf_->OpenInOpened(url, static_cast<uint8_t>(flag));
    }
    void ShowHierarchy(TAnt* root) override { intf_->ShowHierarchy(root); }
    ide::editor::TEditView* EditorView() override;
    bool SaveCurrentNode(ide::app::TSaveKind kind, std::string& newFileName, std::string& error) override;
    void NodeSaved() override {}
    void WriteDesktop(platform::IniFile& ini) override;
    void ReadDesktop(const platform::IniFile& ini) override;

    // ---- the editor's status, on the status bar ----
    void SetPositionText(const std::string& text) override { SetStatusText(0, text); }
    void SetModeText(const std::string& text) override { SetStatusText(1, text); }
    void SetModifiedText(const std::string& text) override { SetStatusText(2, text); }
    void SetMessageText(const std::string&) override {}
    int MessageWidth() override { return 50; }
    int TextWidth(const std::string& text) override;

private:
    void Activated();
    void MakeProjectActive();
    void TellActivated();
    void Closed();

    bool closing_ = false, creating_ = true, closedTold_ = false;
    // The activation was told (the window's activation and the form's focus both report it).
    bool activeTold_ = false;
    std::shared_ptr<std::map<int, std::function<void()>>> resizeWatchers_ =
        std::make_shared<std::map<int, std::function<void()>>>();
    int nextWatch_ = 0;
    std::unique_ptr<ui::Control> panelBrowse_, browseToolbarHost_, navigationHost_, panelView_, viewToolbarHost_,
        viewClient_, panelViewMessages_, panelViewBottom_;
    std::unique_ptr<TTabStrip> tabBrowseModes_, tabViewModes_;
    std::unique_ptr<TSplitter> splitBrowseAndView_;
    std::unique_ptr<ui::Label> status_[3];
    ComPtr<TBrowseFormIntf> intf_;
    std::unique_ptr<ui::MessageReceiver> receiver_;
};

// Shows a message's file position in the current browser (opening the file
// when `open`, else only when it is the browser's current node already).
void ShowFilePosition(const std::string& file, int line, int column, bool open);

}  // namespace ide::browser
