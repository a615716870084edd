/*
 * Shows one expression in a context tree that fills the window and follows its size. The
 * constructor adds the single watch, bound to a given variable or evaluated from its text, and
 * Rebuild refreshes the tree and opens its top rows.
 */
#include "ide/debugger/windows/Inspector.h"

#include "ui/Menus.h"

namespace ide::debugger {

TFormInspector::TFormInspector(TContextManager* manager, int32_t threadId, const std::string& expression,
                               TcmgrVar* variable)
    : manager_(manager), threadId_(threadId), title_("Inspector: " + expression) {
    SetCaption(title_);
    SetBounds(160, 160, 420, 360);
    tree_ = std::make_unique<TmvcContextTree>(this, manager, kCtFloatingWatches, threadId);
    tree_->Tree().SetBounds(0, 0, 420, 360);
    ui::SetResizeHandler(*this, [this] { tree_->Tree().SetBounds(0, 0, ClientWidth(), ClientHeight()); });
    if (variable)
        tree_->AddBoundWatch(expression, variable);
    else
        tree_->AddWatch(expression);
    // The watch must be added first, or there would be no row to open.
    Rebuild();
}

void TFormInspector::Rebuild() {
    tree_->SetStopped(true);
    tree_->Rebuild();
    // The inspected value shows its members at once.
    for (ui::TreeView::Row r : tree_->Tree().Children(nullptr)) tree_->OpenRow(r);
}

void TFormInspector::SessionEnded() { tree_->SessionEnded(); }

}  // namespace ide::debugger
