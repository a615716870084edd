#include "ide/debugger/windows/LoadedClasses.h"

#include <algorithm>

#include "ui/Menus.h"

namespace ide::debugger {

TFormLoadedClasses::TFormLoadedClasses() {
    SetCaption("Loaded Classes");
    SetBounds(240, 120, 420, 480);
    tree_ = std::make_unique<ui::TreeView>(this);
    tree_->SetBounds(0, 0, 420, 480);
    ui::SetResizeHandler(*this, [this] { tree_->SetBounds(0, 0, ClientWidth(), ClientHeight()); });
}

void TFormLoadedClasses::Setup(const std::vector<std::string>& noTrace) {
    noTrace_ = noTrace;
    nodes_.clear();
    shown_ = 0;
    tree_->Clear();
}

bool TFormLoadedClasses::Traced(const std::string& name) const {
    for (std::string n = name;;) {
        if (std::find(noTrace_.begin(), noTrace_.end(), n) != noTrace_.end()) return false;
        const size_t dot = n.rfind('.');
        if (dot == std::string::npos) return true;
        n.resize(dot);
    }
}

ui::TreeView::Row TFormLoadedClasses::AddClass(const std::string& name) {
    auto it = nodes_.find(name);
    if (it != nodes_.end()) return it->second;
    const size_t dot = name.rfind('.');
    ui::TreeView::Row parent = dot == std::string::npos ? nullptr : AddClass(name.substr(0, dot));
    ui::TreeView::Row r = tree_->AddRow(parent, name, name, false);
    nodes_[name] = r;
    if (parent && Traced(tree_->Id(parent))) tree_->SetExpanded(parent, true);
    return r;
}

std::string TFormLoadedClasses::NodeText(const std::string& name, bool hasChildren) const {
    std::string own = name;
    const bool ownTraced = std::find(noTrace_.begin(), noTrace_.end(), name) == noTrace_.end();
    if (!hasChildren && ownTraced && !Traced(name)) {
        std::string package = name;
        while (true) {
            const size_t dot = package.rfind('.');
            if (dot == std::string::npos) break;
            package.resize(dot);
            if (std::find(noTrace_.begin(), noTrace_.end(), package) != noTrace_.end()) break;
        }
        own += " (Tracing disabled for package " + package + ")";
    }
    return own;
}

void TFormLoadedClasses::AddNewClasses(const std::vector<std::string>& classes) {
    for (size_t i = std::min(shown_, classes.size()); i < classes.size(); ++i) AddClass(classes[i]);
    shown_ = classes.size();
    for (auto& [name, row] : nodes_) tree_->SetText(row, NodeText(name, !tree_->Children(row).empty()));
}

}  // namespace ide::debugger
