// TMVCTree: the tree control of every tree pane. A one-column ui::Grid whose rows
// are the rows of an attached ITreeProvider, drawn with indentation, dotted
// connector lines, a plus/minus box, an image and the node text. The provider
// owns rows, expansion and selection; the control follows its notifications,
// so several trees on one provider follow each other.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ide/controls/GuiTestHook.h"
#include "ide/controls/MvcTreeNodes.h"
#include "ide/util/Mask.h"
#include "ui/Grid.h"

namespace ide {

class TMVCTree;
class TSearchEdit;

using TmvcChangeEvent = std::function<void(TMVCTree& sender, int index, ITreeNodeState* nodeState)>;
using TMenuKeyEvent = std::function<void(TMVCTree& sender, uint16_t& key, ui::ShiftState shift, bool& accept)>;

class TMVCTree : public ui::Grid, public ITestMessageTarget {
public:
    static constexpr int kIndent = 19;  // pixels per level

    explicit TMVCTree(ui::Control* parent = nullptr);
    ~TMVCTree() override;

    void SetProvider(ITreeProvider* provider);
    ITreeProvider* GetProvider() const { return provider_.Get(); }

    ComPtr<ITreeNodeState> GetSelectedNode();
    int SelectedIndex();
    int RowAtPos(int x, int y) const;
    // x = level * 19 in the low 16 bits, y = (selected - top) * row height in the high ones.
    uint32_t GetSelectedItemPos();
    void BeginPaintLock() { ++paintLock_; }
    void EndPaintLock();
    // Moves the current row without the change delay.
    void SetRowQuiet(int row);

    // Text rectangle of a row in client coordinates (from the text's left edge to
    // its end + 4), and the row's state.
    ui::Rect GetTextRect(int row, ComPtr<ITreeNodeState>* state = nullptr);
    void ShowRowHint(int col, int row);
    void CopyTreeToClipboard();
    // Finds a row whose text matches the mask, for the search popup.
    void SearchRows(TSearchEdit& popup, const AnsiMask& mask, int direction, bool cont);
    TSearchEdit* SearchPopup() const { return search_.get(); }

    // The GUI-test request of the test hook: reads TestData.Dat in `directory`,
    // answers into it (see TestHarness.h). False (with *error) when the answer
    // could not be saved.
    bool HandleTestRequest(const std::string& directory, std::string* error = nullptr);
    // The tree's handle for the test hook (GuiTestHook.h); it answers WM_GUI_TEST.
    uint32_t TestHandle() const { return testHandle_; }
    std::string TestClassName() const override { return "TMVCTree"; }
    std::string TestWindowName() const override { return name; }
    bool AnswersTestMessage(unsigned message) const override;
    bool HandleTestMessage(unsigned message, const std::string& dataDirectory, std::string& error) override;

    void SetChangeDelay(int ms) { changeTimer_.SetInterval(ms); }
    int ChangeDelay() const { return changeTimer_.Interval(); }
    int MaxRowWidth() const { return maxRowWidth_; }

    bool autoDrag = false;
    bool doubleBuffer = true;
    TmvcChangeEvent OnChange, OnReselect;
    TMenuKeyEvent OnMenuKey;

    // ui handlers
    void MouseDown(ui::MouseButton b, ui::ShiftState s, int x, int y) override;
    void MouseUp(ui::MouseButton b, ui::ShiftState s, int x, int y) override;
    void DblClick() override;
    void KeyDown(uint16_t& key, ui::ShiftState s) override;
    void KeyPress(char& key) override;
    void KeyUp(uint16_t& key, ui::ShiftState s) override;
    bool GetHintInfo(ui::Point p, ui::HintInfo& info) override;

    // Provider notifications (through the listener).
    void TreeChanged();
    void SelectionChanged(int row);
    void TopRowChanged(int row);
    void RowInserted(int row);
    void RowsDeleted();
    void RowChanged(int row);
    void SubtreeChanged(int row, bool selectionMoved);
    void RowExpanded(int row);
    void RowCollapsed(int row);

protected:
    void DrawCell(ui::Canvas& canvas, int col, int row, const ui::Rect& rect, ui::GridDrawState state) override;
    bool SelectCell(int col, int row) override;
    void TopLeftChanged() override;
    virtual bool SelectRow(int col, int row);

private:
    void ResetGrid();
    void ApplyPendingSelection();
    void SyncRowCount();
    int RowWidth(int row);
    void UpdateRowWidth(int row);
    void UpdateAllRowWidths();
    int ProviderRows() const;
    ComPtr<ITreeNodeState> StateAt(int row) const;
    void DrawRow(ui::Canvas& c, int row, const ui::Rect& rect, ui::GridDrawState st);
    void ToggleByMouse(int row);
    void CharCommand(char ch);
    void OpenSearch(const std::string& text);
    bool DoMenuKey(uint16_t& key, ui::ShiftState s);

    ComPtr<ITreeProvider> provider_;
    int maxRowWidth_ = 0;
    int reentry_ = 0;
    bool expandingByMouse_ = false;
    bool syncingSubtree_ = false;
    ComPtr<ITreeEvents> listener_;
    int lastSelected_ = -1;
    int paintLock_ = 0;
    ui::Bitmap buffer_;
    int pendingCol_ = 0, pendingRow_ = 0;
    int quietMove_ = 0;
    bool inputSelecting_ = false;
    bool showHintOnSelect_ = false;
    ui::Timer changeTimer_;
    std::unique_ptr<TSearchEdit> search_;
    uint32_t testHandle_ = 0;
};

}  // namespace ide
