#include "ide/ants/packtree/ClassTree.h"

#include "ide/ants/packtree/PackTree.h"
#include "ui/Application.h"

namespace ide::ants {

namespace {
constexpr int kWidth = 335, kHeight = 323;
constexpr int kButtonWidth = 75, kButtonHeight = 25, kMargin = 8;
}  // namespace

TClassTree::TClassTree() : TSizeableDialog(kWidth, kHeight), btnOk(this), Button2(this), ClassTree(this) {
    SetCaption("Package Browser");
    name = "TClassTree";
    btnOk.name = "btnOk";
    btnOk.SetCaption("OK");
    btnOk.SetDefault(true);
    btnOk.modalResult = controls::mrOK;
    Button2.name = "Button2";
    Button2.SetCaption("Cancel");
    Button2.SetCancel(true);
    Button2.modalResult = controls::mrCancel;
    BindModalButton(btnOk);
    BindModalButton(Button2);
    ClassTree.name = "ClassTree";
    ClassTree.OnChange = [this](TMVCTree&, int, ITreeNodeState*) { UpdateOk(); };
    // The row under a key or click, even one whose change the tree has not
    // told yet, decides too.
    ClassTree.OnKeyUp = [this](ui::Control&, uint16_t&, ui::ShiftState) { UpdateOk(); };
    ClassTree.OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) { UpdateOk(); };
    ClassTree.OnDblClick = [this](ui::Control&) {
        UpdateOk();
        if (btnOk.Enabled()) btnOk.Click();
    };
    Resized();
}

TClassTree::~TClassTree() {
    // The provider lives on for the next browser; this tree lets go of it.
    ClassTree.SetProvider(nullptr);
}

void TClassTree::Resized() {
    TSizeableDialog::Resized();
    int w = ClientWidth(), h = ClientHeight();
    int buttonsTop = h - kMargin - kButtonHeight;
    Button2.SetBounds(w - kMargin - 13 - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
    btnOk.SetBounds(w - 2 * kMargin - 13 - 2 * kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
    ClassTree.SetBounds(kMargin, kMargin, w - 2 * kMargin, buttonsTop - 2 * kMargin);
}

void TClassTree::SetClassesOnly(bool classesOnly) {
    classesOnly_ = classesOnly;
    UpdateOk();
}

int TClassTree::Execute() {
    FormShow();
    return TSizeableDialog::Execute();
}

void TClassTree::FormShow() {
    ui::BusyCursor busy;
    // The paths may have changed since the last browser: the tree is built again.
    ResetPackageTree();
    ClassTree.SetProvider(GetPackageTreeProvider().Get());
    // The visible rows are built while the hourglass shows.
    ClassTree.Grab();
    UpdateOk();
    ClassTree.SetFocus();
}

TPackTreeNode* TClassTree::SelectedNode() {
    ComPtr<ITreeNodeState> state = ClassTree.GetSelectedNode();
    ComPtr<ITreeNode> node = state ? state->GetNode() : nullptr;
    if (!node) return nullptr;
    // Only the package tree's own nodes answer.
    ComPtr<IPackTreeNode> pack;
    if (node.As(pack) != platform::S_OK) return nullptr;
    return static_cast<TPackTreeNode*>(pack.Get());
}

std::string TClassTree::GetSelectedName() {
    TPackTreeNode* n = SelectedNode();
    return n ? n->GetFullName() : std::string();
}

bool TClassTree::IsPackageSelected() {
    TPackTreeNode* n = SelectedNode();
    return n && n->IsPackageNode();
}

void TClassTree::UpdateOk() {
    bool enabled = true;
    if (classesOnly_) {
        TPackTreeNode* n = SelectedNode();
        if (n && n->IsPackageNode()) enabled = false;
    }
    btnOk.SetEnabled(enabled);
}

}  // namespace ide::ants
