/*
 * Shows the breakpoints of the current debug process in a tree and runs commands on them from
 * keys, double clicks and a context menu. Refill rebuilds the tree together with rows_, which
 * pairs each row with its breakpoint, or with null for a group header. Commands look up their
 * breakpoint there, change it through its owner or the process, and then call Refill so that no
 * stale row or pointer stays behind. While updating_ is set, Refill does nothing, which keeps the
 * tree still during a removal or an addition.
 */
#include "ide/debugger/windows/BreakpointList.h"

#include <algorithm>

#include "ide/util/PathForm.h"
#include "ui/Menus.h"

namespace ide::debugger {

namespace {
// Accepts both separators, so C:\work\App.exe and work/App.exe both give App.exe. A path without
// one is returned whole, and one that ends in a separator gives an empty string.
std::string FileNameOf(const std::string& path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(at + 1);
}
}  // namespace

TFormBreakpoints::TFormBreakpoints(TDebugGlobal& global) : global_(global) {
    SetCaption("Breakpoints");
    SetBounds(200, 300, 780, 240);
    tree_ = std::make_unique<ui::TreeView>(this);
    tree_->SetBounds(0, 0, 780, 240);
    ui::SetResizeHandler(*this, [this] { tree_->SetBounds(0, 0, ClientWidth(), ClientHeight()); });
    tree_->OnContextMenu = [this](ui::TreeView& t, ui::TreeView::Row row, ui::Point p) {
        // The menu commands for a breakpoint act on the selected row, so the clicked row has to be
        // selected before the menu opens.
        if (row) t.Select(row);
        ShowPopup(row, t.ClientToScreen(p));
    };
    tree_->OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState) {
        if (key == ui::keys::Delete) {
            RemoveSelected();
            key = 0;
        } else if (key == ui::keys::Return) {
            GotoSelected();
            key = 0;
        } else if (key == ui::keys::Insert) {
            AddBreakpoint();
            key = 0;
        }
    };
    tree_->OnDoubleClick = [this](ui::TreeView& t, ui::TreeView::Row row) {
        if (!row) return;
        // Only a group header has children, so a double click folds or unfolds a group and goes to
        // the source for a breakpoint.
        if (!t.Children(row).empty()) t.SetExpanded(row, !t.Expanded(row));
        if (BreakpointOf(row)) GotoSelected();
    };
    menu_ = std::make_unique<ui::PopupMenu>();
}

TFormBreakpoints::~TFormBreakpoints() = default;

std::string TFormBreakpoints::NodeText(const MyBreakpoint& bp, bool processActive) {
    std::string text;
    if (!bp.name.empty()) text = "\"" + bp.name + "\" ";
    if (bp.IsSource()) {
        text += ide::ToNativePath(bp.location.source.fileName) + " " + std::to_string(bp.location.source.line);
        if (bp.location.loadLine != bp.location.source.line) text += " [" + std::to_string(bp.location.loadLine) + "]";
    } else if (bp.location.throwKind == kThrowHandled) {
        text += "Exception: handled throw  of " +
                (bp.location.handling == kHandleClass ? bp.location.className : std::string("all exceptions"));
    } else if (bp.location.throwKind == kThrowUnhandled) {
        text += "Exception: unhandled throw  of all exceptions";
    } else {
        text += "Exception:  of ";
    }
    if (bp.builtIn) text += ", Persistent";
    if (!bp.enabled) text += " (Disabled)";
    else if (!processActive || !bp.verified) text += " (Unverified)";
    else if (!bp.valid) text += " (Invalid)";
    return text;
}

void TFormBreakpoints::Refill() {
    if (updating_) return;
    TDebugProcess* p = global_.GetCurrentDebugProcess();
    const std::string target = p ? p->GetRunTarget() : std::string();
    SetCaption(target.empty() ? "Breakpoints (no Process to Run/Debug)" : "Breakpoints for Process " + FileNameOf(target));
    int selected = -1;
    // The selection is kept as an index, because the row handles die with the Clear below. This
    // has to run before rows_ is emptied.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].first == tree_->Selected()) selected = int(i);
    rows_.clear();
    tree_->Clear();
    if (!p) return;
    std::vector<std::pair<std::string, ui::TreeView::Row>> groups;
    for (MyBreakpoint* bp : p->GetBreakpoints()) {
        ui::TreeView::Row parent = nullptr;
        if (!bp->group.empty()) {
            auto it = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.first == bp->group; });
            if (it == groups.end()) {
                // A header is made when the first member of its group turns up, so groups appear
                // in the order of their first breakpoint. The null entry in rows_ is what marks
                // the row as a header.
                groups.push_back({bp->group, tree_->AddRow(nullptr, bp->group, "G(" + bp->group + ")", true)});
                it = groups.end() - 1;
                rows_.push_back({it->second, nullptr});
            }
            parent = it->second;
        }
        ui::TreeView::Row r = tree_->AddRow(parent, NodeText(*bp, p->IsActive()), std::to_string(rows_.size()), false);
        rows_.push_back({r, bp});
        if (parent) tree_->SetExpanded(parent, true);
    }
    // The index is clamped to the new last row: with five rows and index 4 selected, removing that
    // one leaves four rows and selects index 3.
    if (!rows_.empty() && selected >= 0) tree_->Select(rows_[size_t(std::min<int>(selected, int(rows_.size()) - 1))].first);
}

// Gives null for a group header as well as for no row or an unknown one, so callers that must tell
// these apart also test the row.
MyBreakpoint* TFormBreakpoints::BreakpointOf(ui::TreeView::Row row) const {
    for (const auto& [r, bp] : rows_)
        if (r == row) return bp;
    return nullptr;
}

void TFormBreakpoints::EnableSelected(bool enable) {
    if (MyBreakpoint* bp = BreakpointOf(tree_->Selected())) {
        bp->SetEnabled(enable, false);
        Refill();
    }
}

void TFormBreakpoints::RemoveSelected() {
    MyBreakpoint* bp = BreakpointOf(tree_->Selected());
    if (!bp || bp->builtIn || !bp->owner) return;
    // A Refill reached from within the removal would rebuild rows_ halfway through; it is put off
    // until the breakpoint is out of the list.
    updating_ = true;
    bp->owner->RemoveBreakpoint(bp);
    updating_ = false;
    Refill();
}

// With an active process the browser of its current view is used, or the host's active one if that
// view has none; without a current view nothing happens. With no active process the host's active
// browser is asked directly.
void TFormBreakpoints::GotoBreakpoint(TDebugGlobal& global, const MyBreakpoint& bp) {
    if (!bp.IsSource()) return;
    if (TDebugProcess* p = global.GetActiveProcess()) {
        TDebugView* v = p->GetCurrentView();
        IDebugBrowser* b = v ? v->Browser() : nullptr;
        if (!b && v) b = global.Host().ActiveBrowser();
        if (b) b->ShowSourceLine(bp.FileName(), bp.Line());
        return;
    }
    if (IDebugBrowser* b = global.Host().ActiveBrowser()) b->ShowSourceLine(bp.FileName(), bp.Line());
}

void TFormBreakpoints::GotoSelected() {
    if (MyBreakpoint* bp = BreakpointOf(tree_->Selected())) GotoBreakpoint(global_, *bp);
}

void TFormBreakpoints::OptionsOfSelected() {
    MyBreakpoint* bp = BreakpointOf(tree_->Selected());
    if (!bp || !bp->owner) return;
    // The dialog edits a copy; OK puts it in place of the listed one.
    MyBreakpoint* copy = bp->Copy();
    // On false the copy was not taken over and still belongs to this method. On true it must not
    // be freed here, and bp may have been replaced, so it is not used again.
    if (!bp->owner->AddBreakpoint(copy, bp, false, bp->enabled, true)) delete copy;
    Refill();
}

void TFormBreakpoints::AddBreakpoint() {
    updating_ = true;
    global_.AddBreakpoint();
    updating_ = false;
    Refill();
}

void TFormBreakpoints::EnableGroup(const std::string& group, bool enable) {
    if (TDebugProcess* p = global_.GetCurrentDebugProcess()) p->EnableGroup(group, enable);
    Refill();
}

void TFormBreakpoints::RemoveGroup(const std::string& group) {
    TDebugProcess* p = global_.GetCurrentDebugProcess();
    if (!p) return;
    updating_ = true;
    // Works on a copy of the list, since each removal changes the process's own. The index runs
    // from the last entry down to 0, and an empty list gives no pass.
    const std::vector<MyBreakpoint*> all = p->GetBreakpoints();
    for (size_t i = all.size(); i-- > 0;)
        if (all[i]->group == group && all[i]->owner) all[i]->owner->RemoveBreakpoint(all[i]);
    updating_ = false;
    Refill();
}

void TFormBreakpoints::Item(const std::string& caption, bool enabled, std::function<void()> run) {
    if (caption == "-") {
        menu_->Items().AddSeparator();
        return;
    }
    auto a = std::make_unique<ui::Action>();
    a->SetCaption(caption);
    a->SetEnabled(enabled && run);
    // The move has to follow the SetEnabled line, which still tests run.
    a->OnExecute = [run = std::move(run)](ui::Action&) {
        if (run) run();
    };
    menu_->Items().AddAction(*a);
    // The menu was given only a reference to the action, so items_ keeps it alive for as long as
    // the menu can use it.
    items_.push_back(std::move(a));
}

ui::PopupMenu& TFormBreakpoints::BuildPopup(ui::TreeView::Row row) {
    // Rebuilt every time it opens (never from one of its own items).
    menu_ = std::make_unique<ui::PopupMenu>();
    // The old menu is replaced first, so it is gone before the actions it refers to are destroyed.
    items_.clear();
    TDebugProcess* p = global_.GetCurrentDebugProcess();
    if (MyBreakpoint* bp = BreakpointOf(row)) {
        if (bp->IsSource() && global_.GetActiveProcess()) Item("Goto Breakpoint", true, [this] { GotoSelected(); });
        // Enabling is always offered, but Disable is greyed for a breakpoint that is not valid.
        if (!bp->enabled)
            Item("Enable", true, [this] { EnableSelected(true); });
        else
            Item("Disable", bp->valid, [this] { EnableSelected(false); });
        Item("Remove", !bp->builtIn, [this] { RemoveSelected(); });
        Item("Options...", true, [this] { OptionsOfSelected(); });
    } else if (row) {
        // The header's text is the group name itself. It is captured by value, so the commands do
        // not depend on the row still existing.
        const std::string group = tree_->Text(row);
        Item("Disable Group", true, [this, group] { EnableGroup(group, false); });
        Item("Enable Group", true, [this, group] { EnableGroup(group, true); });
        Item("Remove Group", true, [this, group] { RemoveGroup(group); });
    }
    if (row) Item("-", true, nullptr);
    Item("Add Breakpoint...", true, [this] { AddBreakpoint(); });
    // The commands for the whole list are greyed unless there are at least two breakpoints.
    const bool many = p && p->GetBreakpoints().size() > 1;
    Item("Disable All", many, [this] {
        // The process is looked up again when the item is chosen, so the menu holds no pointer
        // from the time it was built.
        if (TDebugProcess* q = global_.GetCurrentDebugProcess()) q->EnableAllBreakpoints(false);
        Refill();
    });
    Item("Enable All", many, [this] {
        if (TDebugProcess* q = global_.GetCurrentDebugProcess()) q->EnableAllBreakpoints(true);
        Refill();
    });
    Item("Remove All", many, [this] {
        if (TDebugProcess* q = global_.GetCurrentDebugProcess()) q->RemoveAllBreakpoints(true, true);
        Refill();
    });
    Item("Expand All", many, [this] {
        for (const auto& [r, bp] : rows_)
            if (!bp) tree_->SetExpanded(r, true);
    });
    Item("Collapse All", many, [this] { tree_->CollapseAll(); });
    return *menu_;
}

void TFormBreakpoints::ShowPopup(ui::TreeView::Row row, ui::Point at) { BuildPopup(row).Popup(at); }

}  // namespace ide::debugger
