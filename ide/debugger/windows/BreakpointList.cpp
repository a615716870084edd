#include "ide/debugger/windows/BreakpointList.h"

#include <algorithm>

#include "ide/util/PathForm.h"
#include "ui/Menus.h"

namespace ide::debugger {

namespace {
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
        if (row) t.Select(row);
        ShowPopup(row, t.ClientToScreen(p));
    };
    tree_->OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState) {
        if (key == ui::keys::Delete) {
            RemoveSelected();
            key = 0;
        }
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
    if (!rows_.empty() && selected >= 0) tree_->Select(rows_[size_t(std::min<int>(selected, int(rows_.size()) - 1))].first);
}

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
    updating_ = true;
    bp->owner->RemoveBreakpoint(bp);
    updating_ = false;
    Refill();
}

void TFormBreakpoints::ShowPopup(ui::TreeView::Row row, ui::Point at) {
    menu_ = std::make_unique<ui::PopupMenu>();
    if (MyBreakpoint* bp = BreakpointOf(row)) {
        if (!bp->enabled) menu_->AddItem("Enable", [this] { EnableSelected(true); });
        else if (bp->valid) menu_->AddItem("Disable", [this] { EnableSelected(false); });
        if (!bp->builtIn) menu_->AddItem("Remove", [this] { RemoveSelected(); });
    }
    TDebugProcess* p = global_.GetCurrentDebugProcess();
    if (p && p->GetBreakpoints().size() > 1) {
        menu_->AddItem("Disable All", [this, p] {
            p->EnableAllBreakpoints(false);
            Refill();
        });
        menu_->AddItem("Enable All", [this, p] {
            p->EnableAllBreakpoints(true);
            Refill();
        });
    }
    menu_->Popup(at);
}

}  // namespace ide::debugger
