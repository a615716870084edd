// One tab of a browser window: its four host panels (navigation toolbar,
// navigation trees, content pane, view toolbar), the viewers the content
// pane holds for nodes (a source file shows in an editor), and the status
// panels the viewers write to.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ide/browser/BrowserWindow.h"
#include "ide/ants/AntViewer.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/views/StockEditor.h"
#include "ui/Control.h"

namespace ide::browser {

class TBrowseForm;

// The viewers of a tab's content pane are the project model's (the view
// list); these answer what the browser asks of a viewer.
using TViewer = ants::TAntViewer;
// The source editor of the viewer: itself, or a twin viewer's source page when it is shown.
views::TStockEditor* EditorPageOf(TViewer* v);
bool ViewerHasEditor(TViewer* v);
bool ViewerModified(TViewer* v);
bool ViewerReadOnly(TViewer* v);
bool SaveViewer(TViewer* v, std::string& error);

class TBrowserTab {
public:
    TBrowserTab(TBrowseForm* form, uint8_t kind, int imageIndex, std::string name);
    ~TBrowserTab();

    // Creates the content panel inside the view client page and readies the pane.
    void Setup(ui::Control* browseToolbar, ui::Control* navigation, ui::Control* content, ui::Control* viewToolbar);
    void SetView(IBrowserContext* context) { context_ = context; }
    IBrowserContext* GetView() const { return context_.Get(); }
    const std::string& GetName() const { return name_; }
    void SetName(const std::string& name);
    void SetIndex(int index) { index_ = index; }
    int Index() const { return index_; }
    uint8_t Kind() const { return kind_; }
    int ImageIndex() const { return imageIndex_; }
    void FireActivate() {
        if (onActivate) onActivate(index_);
    }
    std::function<void(int index, const std::string& name)> onNameChanged;
    std::function<void(int index)> onActivate;

    ui::Control* BrowseToolbarPage() const { return browseToolbar_; }
    ui::Control* NavigationPage() const { return navigation_; }
    ui::Control* ContentPage() const { return contentPage_; }
    ui::Control* ViewToolbarPage() const { return viewToolbar_; }
    ui::Control* ContentPanel() const { return panel_.get(); }

    void ActivateViewer();
    void ActivateViewerIfCurrent(bool focus);
    void PrintView();
    // Shows the node in the pane (null empties it); only for the browser's current tab.
    void ShowNode(TAnt* node, bool readOnly, bool focus, bool findOnly);
    bool HighlightEditorLine(int kind, int line, int column);
    bool SetEditorText(const std::string& text);
    // The editor's cursor: text inserted there (false when the editor is
    // read-only); moved to a line and column (kind 1) or an offset (kind 2).
    bool InsertEditorText(const std::string& text);
    bool PositionEditor(int kind, int first, int second);
    void DropNode(TAnt* node);
    void DropOnTab(const TDragSource& source);
    void DragOver(const TDragSource& source, int state, bool& accept);

    TViewer* CurrentViewer() const;
    TViewer* ViewerOf(TAnt* node) const;
    views::TStockEditor* Editor() const;  // the current viewer's source editor, when it shows
    // The content pane's tab row (the form's view-mode strip) and status panels.
    struct PaneTabs;
    struct PaneStatus;
    // Every viewer's read-only state follows the compile state again (or is fixed read-only).
    void RefreshReadOnly();

private:
    void LayoutPanel();
    bool IsCurrent() const;

    TBrowseForm* form_;
    std::string name_;
    int imageIndex_;
    int index_ = -1;
    platform::ComPtr<IBrowserContext> context_;
    bool paneReady_ = false;
    ui::Control *browseToolbar_ = nullptr, *navigation_ = nullptr, *contentPage_ = nullptr,
                *viewToolbar_ = nullptr;
    std::unique_ptr<ui::Control> panel_;
    uint8_t kind_;
    std::map<TAnt*, bool> fixedReadOnly_;
    std::unique_ptr<PaneTabs> paneTabs_;
    std::unique_ptr<PaneStatus> paneStatus_;
    bool registered_ = false;
};

}  // namespace ide::browser
