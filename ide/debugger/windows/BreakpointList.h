// The breakpoint list ("Breakpoints"): the breakpoints of the current debug
// process under their group nodes, refilled after every change; its popup
// menu and keys go to, enable, disable, edit (the options dialog), add and
// remove breakpoints and groups.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ide/debugger/DebugGlobal.h"
#include "ui/Form.h"
#include "ui/Menus.h"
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
    // The actions of the popup menu and the keys, for the selected row.
    void EnableSelected(bool enable);
    void RemoveSelected();
    void GotoSelected();
    void OptionsOfSelected();
    void AddBreakpoint();
    void EnableGroup(const std::string& group, bool enable);
    void RemoveGroup(const std::string& group);
    // The popup menu for a row (null: empty space), built as it opens.
    ui::PopupMenu& BuildPopup(ui::TreeView::Row row);
    // The items of the menu last built ("-" entries are not among them).
    const std::vector<std::unique_ptr<ui::Action>>& PopupItems() const { return items_; }
    MyBreakpoint* BreakpointOf(ui::TreeView::Row row) const;
    // Shows a source breakpoint's line: in the active debug process's view,
    // else in the active browser.
    static void GotoBreakpoint(TDebugGlobal& global, const MyBreakpoint& bp);

private:
    void ShowPopup(ui::TreeView::Row row, ui::Point at);
    void Item(const std::string& caption, bool enabled, std::function<void()> run);
    TDebugGlobal& global_;
    bool updating_ = false;
    std::unique_ptr<ui::TreeView> tree_;
    std::unique_ptr<ui::PopupMenu> menu_;
    std::vector<std::unique_ptr<ui::Action>> items_;
    std::vector<std::pair<ui::TreeView::Row, MyBreakpoint*>> rows_;
};

}  // namespace ide::debugger
