// The breakpoint list ("Breakpoints"): the breakpoints of the current debug
// process under their group nodes, refilled after every change; its popup
// menu and keys enable, disable and remove them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/debugger/DebugGlobal.h"
#include "ui/Form.h"
#include "ui/TreeView.h"

namespace ide::debugger {

class TFormBreakpoints : public ui::Form {
public:
    explicit TFormBreakpoints(TDebugGlobal& global);
    ~TFormBreakpoints() override;
    void Refill();
    ui::TreeView& Tree() { return *tree_; }
    // The text of a breakpoint's row.
    static std::string NodeText(const MyBreakpoint& bp, bool processActive);
    // The actions of the popup menu, for the selected row.
    void EnableSelected(bool enable);
    void RemoveSelected();

private:
    MyBreakpoint* BreakpointOf(ui::TreeView::Row row) const;
    void ShowPopup(ui::TreeView::Row row, ui::Point at);
    TDebugGlobal& global_;
    bool updating_ = false;
    std::unique_ptr<ui::TreeView> tree_;
    std::unique_ptr<ui::PopupMenu> menu_;
    std::vector<std::pair<ui::TreeView::Row, MyBreakpoint*>> rows_;
};

}  // namespace ide::debugger
