// A debugger view's panes in its browser window: the "Debug" and "Watch"
// tabs, each with a tool bar of run commands and two context trees split by
// a bar the user drags; the source of the followed thread's stop shows
// read-only where it must not be edited, in the tab's viewer pane, with the
// execution point marked. TContextTab is each tab's browser context.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "ide/browser/BrowserWindow.h"
#include "ide/debugger/DebugProcess.h"
#include "ide/debugger/windows/ContextTree.h"
#include "ui/Control.h"
#include "ui/Menus.h"

namespace ide::browser {
class TBrowseForm;
class TBrowserTab;
}  // namespace ide::browser

namespace ide::debugger {

class TContextTab;

// What the panes ask of the debugger's windows around them.
class IDebugViewWindows {
public:
    virtual ~IDebugViewWindows() = default;
    // variable: the row's record the inspector shares, or null.
    virtual void OpenInspector(TDebugProcess* process, int32_t threadId, const std::string& expression,
                               TcmgrVar* variable) = 0;
    // Every view and window of the process shows its stop again.
    virtual void RefreshProcess(TDebugProcess* process) = 0;
};

// The main window's actions the tool bars run ("RunRun", "RunStepOver",
// "RunTraceInto", "RunPause", "RunPostResetMessage"); the program sets it.
std::function<ui::Action*(const std::string& name)>& DebugViewActions();

class TDebugViewPanes : public IContextTreeHost {
public:
    enum { kDebug = 0, kWatch = 1 };
    TDebugViewPanes(TDebugView& view, TContextManager& manager, browser::TBrowseForm& form, IDebugViewWindows& windows);
    ~TDebugViewPanes() override;

    TDebugView& View() { return view_; }
    // Null once the browser window has gone.
    browser::TBrowseForm* Form() const { return form_; }
    browser::TBrowserTab* Tab(int kind) const { return tabs_[size_t(kind)]; }
    // The four trees: Debug top and bottom, Watch top and bottom.
    TmvcContextTree* Tree(int index) const { return trees_[size_t(index)].get(); }
    ui::ToolBar* ToolBar(int kind) const { return pages_[size_t(kind)].toolbar.get(); }
    ui::Control* SplitBar(int kind) const { return pages_[size_t(kind)].split.get(); }
    ui::Control* TopPanel(int kind) const { return pages_[size_t(kind)].top.get(); }
    ui::Control* MainPanel(int kind) const { return pages_[size_t(kind)].main.get(); }
    int CurrentTab() const { return current_; }

    // The stop: the trees take the stopped state, rebuild and the view's tab comes forward.
    void Refresh();
    // The browser window comes to the front (a stop of the followed thread).
    void BringToFront();
    // The debuggee runs: the trees are greyed.
    void RefreshState();
    // Shows the file at the line in the source pane (the view's tab brought
    // forward first); the file's node, or null when it cannot be shown.
    ants::TAnt* ShowSource(const std::string& file, int line, bool moveCaret);
    std::string SourceFileName() const { return sourceFile_; }
    ants::TAnt* SourceNode() const { return source_; }
    std::string GetWordAtCaret();
    std::string GetCaption() const;
    // Each tree's options, filters and watches into the process's settings.
    void SaveTreeSettings();
    // A thread ended: each tree's settings are saved, then it drops that
    // thread's watches and rows.
    void RemoveThreadWatches(int32_t threadId);

    // From the tabs' contexts.
    void TabActivated(int kind);
    void BrowserGone();

    // IContextTreeHost
    void ShowFrame(int32_t threadId, int32_t frameNumber) override;
    void SelectThread(int32_t threadId) override;
    std::vector<TmvcContextTree*> FrameTrees() override;
    void AddWatch(const std::string& expression) override;
    void Inspect(const std::string& expression, int32_t threadId, TcmgrVar* variable) override;
    void RefreshAll() override;
    void TreeSettingsChanged(TmvcContextTree& tree) override;
    std::string WordAtCaret() override { return GetWordAtCaret(); }

private:
    struct Page {
        std::unique_ptr<ui::ToolBar> toolbar;
        std::unique_ptr<ui::Control> main, top, bottom, split, dragBar;
        int asked = 0;       // the stored top height until the page first has a size
        int topHeight = -1;  // -1: not laid out yet
    };
    void BuildPage(int kind, int askedTop);
    void LayoutPage(int kind);
    void ActivateTab();
    void SaveTree(size_t index);
    void DropControls();

    TDebugView& view_;
    TContextManager& manager_;
    browser::TBrowseForm* form_;
    IDebugViewWindows& windows_;
    std::array<browser::TBrowserTab*, 2> tabs_{};
    std::array<platform::ComPtr<TContextTab>, 2> contexts_;
    std::array<Page, 2> pages_;
    std::array<std::unique_ptr<TmvcContextTree>, 4> trees_;
    int current_ = kDebug;
    bool busy_ = false;
    ants::TAnt* source_ = nullptr;  // one usage held
    std::string sourceFile_;
    int sourceLine_ = 0;
};

}  // namespace ide::debugger
