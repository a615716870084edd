// The source editor viewer ("IDE_Editor") and the empty viewer ("IDE_Empty").
// A pane has one edit control, owned by the editor master; each editor
// viewer has its own view on its node's buffer and attaches it while shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/ants/AntViewer.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ui/Control.h"

namespace ide::views {

using ants::TAnt;
using ants::TAntMasterViewer;
using ants::TAntViewer;
using ants::TPaneControl;

// The editor's status (position, mode, modified) in the pane's status panels.
class TPaneEditStatus : public ide::editor::IEditStatusBar {
public:
    explicit TPaneEditStatus(ants::IPaneStatus** status) : status_(status) {}
    void SetPositionText(const std::string& t) override { Set(0, t); }
    void SetModeText(const std::string& t) override { Set(1, t); }
    void SetModifiedText(const std::string& t) override { Set(2, t); }
    void SetMessageText(const std::string&) override {}
    int MessageWidth() override { return 50; }
    int TextWidth(const std::string& text) override;

private:
    void Set(int panel, const std::string& t) {
        if (*status_) (*status_)->SetPanelText(panel, t);
    }
    ants::IPaneStatus** status_;
};

class TStockMasterEditor : public TAntMasterViewer {
public:
    explicit TStockMasterEditor(TPaneControl* pane);
    ~TStockMasterEditor() override;
    void show() override;
    void hide() override;
    void activate(bool focus) override;
    void print() override;

    std::unique_ptr<ide::editor::TEditView> CreateView(ide::editor::TEditBuffer* buffer);
    void AttachView(ide::editor::TEditView* view);
    void DetachView(ide::editor::TEditView* view);
    void SetReadOnly(bool readOnly);
    int GetCaretLine() const;
    int GetCaretColumn() const;
    int PixelToColumn(int x) const;
    int PixelToLine(int y) const;
    std::string GetLineText(int line);
    void ShowLine(int line);
    void ShowBody(int start);
    void LocateLine(ide::editor::TEditBuffer* buffer, int line);
    void Repaint();
    ide::editor::TEditControl& Editor() { return *control_; }
    // The pane's size changed: the control fills it.
    void Fit();

private:
    void InstallHandlers();
    ants::IPaneStatus* statusRef_ = nullptr;
    TPaneEditStatus bar_{&statusRef_};
    ide::editor::TStatus editStatus_;
    std::unique_ptr<ide::editor::TEditControl> control_;
};

class TStockEditor : public TAntViewer {
public:
    TStockEditor(TAnt* node, TPaneControl* pane);
    ~TStockEditor() override;
    void* getEditView() override { return editView_.get(); }
    std::string getMasterName() override { return "IDE_Editor"; }
    TAntMasterViewer* createMasterViewer() override;
    void show() override;
    void hide() override;
    void activate(bool takeFocus, bool flag) override;
    void focus() override;
    void print() override;
    void setReadOnly(bool readOnly) override;

    void SetBuffer(ide::editor::TEditBuffer* buffer);
    ide::editor::TEditBuffer* Buffer() const { return buffer_; }
    ide::editor::TEditView* EditView() const { return editView_.get(); }
    void ViewChanged();
    void ShowLine(int line);
    void ShowBody(int line);
    void ShowElementLine(int line);
    void LocateLine(int line);
    void Repaint();
    int GetCaretLine();
    int GetCaretColumn();
    int PixelToColumn(int x);
    int PixelToLine(int y);
    std::string GetLineText(int line);
    // The master's edit control (null before the viewer has a master).
    ide::editor::TEditControl* Editor();
    TStockMasterEditor* EditorMaster() const;
    bool Modified() const;
    bool ReadOnly() const;
    void Save();
    // Set on the view's change callback while the viewer owns it (a twin sets its own).
    std::function<void()> onViewChanged;

private:
    bool Guarded() const;
    ide::editor::TEditBuffer* buffer_ = nullptr;
    std::unique_ptr<ide::editor::TEditView> editView_;
    std::vector<std::string> tabTexts_{"Source"};
};

class TStockMasterEmpty : public TAntMasterViewer {
public:
    explicit TStockMasterEmpty(TPaneControl* pane);
    ~TStockMasterEmpty() override;
    void show() override;
    void hide() override;
    void activate(bool focus) override;

private:
    std::unique_ptr<ui::Control> panel_;
};

class TStockEmpty : public TAntViewer {
public:
    using TAntViewer::TAntViewer;
    std::string getMasterName() override { return "IDE_Empty"; }
    TAntMasterViewer* createMasterViewer() override;
    void show() override;
    void hide() override;
    void activate(bool takeFocus, bool flag) override;
};

}  // namespace ide::views
