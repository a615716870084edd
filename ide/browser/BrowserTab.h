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
#include "ide/editor/widgets/EditWindow.h"
#include "ui/Control.h"

namespace ide::browser {

class TBrowseForm;

// A viewer of a node inside a tab's content pane.
class TViewer {
public:
    explicit TViewer(TAnt* node) : node_(node) {}
    virtual ~TViewer() = default;
    TAnt* Node() const { return node_; }
    virtual std::string Name() const = 0;
    virtual ui::Control& Control() = 0;
    virtual void SetReadOnly(bool readOnly) = 0;
    virtual bool ReadOnly() const = 0;
    virtual void Activate(bool focus) = 0;
    virtual bool Modified() const { return false; }
    virtual bool Save(std::string& error) { return true; }

private:
    TAnt* node_;
};

// The source editor of a file node ("IDE_Editor").
class TEditorViewer : public TViewer {
public:
    TEditorViewer(TAnt* node, ui::Control* parent, const std::string& fileName,
                  ide::editor::IEditStatusBar* statusBar);
    ~TEditorViewer() override;
    std::string Name() const override { return "IDE_Editor"; }
    ui::Control& Control() override { return *control_; }
    ide::editor::TEditControl& Editor() { return *control_; }
    ide::editor::TEditBuffer* Buffer() const { return buffer_; }
    void SetReadOnly(bool readOnly) override;
    bool ReadOnly() const override;
    void Activate(bool focus) override;
    bool Modified() const override;
    bool Save(std::string& error) override;

private:
    ide::editor::TStatus status_;
    std::unique_ptr<ide::editor::TEditControl> control_;
    std::unique_ptr<ide::editor::TEditView> view_;
    std::unique_ptr<ide::editor::TEditBuffer> owned_;
    ide::editor::TEditBuffer* buffer_ = nullptr;
    ide::editor::TEditCommandHandlers handlers_;
};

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
    void DropNode(TAnt* node);
    void DropOnTab(const TDragSource& source);
    void DragOver(const TDragSource& source, int state, bool& accept);

    TViewer* CurrentViewer() const { return current_; }
    TViewer* ViewerOf(TAnt* node) const;
    TEditorViewer* Editor() const;  // the current viewer when it is the source editor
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
    std::map<TAnt*, std::unique_ptr<TViewer>> viewers_;
    std::map<TAnt*, bool> fixedReadOnly_;
    TViewer* current_ = nullptr;
};

}  // namespace ide::browser
