/*
 * Presents project nodes as rows of a model/view tree. A row makes its child rows on the first
 * GetChildren call and keeps them until a notice from the node drops the list; the tree's
 * listeners are then told and ask again. A row in structure mode takes its children from the
 * parsed structure and heeds structure notices instead of child notices. Each row holds one usage
 * reference on its node from construction to destruction, unless the node goes first and AntGone
 * clears the pointer.
 */
#include "ide/browser/AntTreeNode.h"

#include <algorithm>

#include "ide/ants/AntContainer.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/Url.h"
#include "ide/util/PathForm.h"

namespace ide::browser {

using ants::AntKind;
using ants::TAnt;

TAntTreeNode::TAntTreeNode(TAnt* node, TAntTreeNode* parent, bool structureMode)
    : TShownTreeNode(parent), node_(node), structureMode_(structureMode) {
    // Pairs with DecUsage in the destructor. For element rows listening_ stays false, so the
    // destructor does not remove a listener that was never added.
    node_->IncUsage();
    // Element rows are replaced when their structure is rebuilt; they do not listen.
    if (!dynamic_cast<ants::TAnt_JavaChild*>(node_)) {
        node_->AddListener(this);
        listening_ = true;
    }
}

ComPtr<TAntTreeNode> TAntTreeNode::Create(TAnt* node, TAntTreeNode* parent, bool structureMode) {
    return ComPtr<TAntTreeNode>(new TAntTreeNode(node, parent, structureMode));
}

TAntTreeNode::~TAntTreeNode() {
    // The structure view and child rows go first, while this row is still whole. node_ is then
    // cleared before the node is released, so a child or structure notice arriving during
    // RemoveListener or DecUsage finds no node and does nothing.
    structureProvider_.Reset();
    structureRoot_.Reset();
    children_.Reset();
    if (!node_) return;
    TAnt* n = node_;
    node_ = nullptr;
    if (listening_) n->RemoveListener(this);
    n->DecUsage();
}

TMVCTreeProvider* TAntTreeNode::StructureProvider() {
    if (!node_ || !node_->hasStructure()) return nullptr;
    node_->viewed();  // parses the source the first time it is shown
    if (!structureProvider_) {
        // A second row over the same node, without a parent and in structure mode, serves as the
        // hidden root. It takes its own usage reference and listens for structure changes itself;
        // its children are made as ordinary rows.
        structureRoot_ = Create(node_, nullptr, true);
        structureProvider_ = TMVCTreeProvider::Create();
        structureProvider_->SetShowRoot(false);
        structureProvider_->SetRoot(structureRoot_.Get());
    }
    return structureProvider_.Get();
}

void TAntTreeNode::DropChildren() {
    children_.Reset();
    // Iterates over a copy because a listener may add or remove itself while it is told.
    auto copy = listeners_;
    for (auto* l : copy) l->ChildrenChanged();
}

void TAntTreeNode::StructureChanged(TAnt*) {
    // Counterpart of ChildrenChanged: the mode decides which of the two notices makes the cached
    // rows stale.
    if (structureMode_ && node_) DropChildren();
}

// Null also comes back for a real row whose node has been destroyed, so callers can't tell that
// case from a foreign tree node; RowOf can.
TAnt* TAntTreeNode::NodeOf(ITreeNode* treeNode) {
    if (!treeNode) return nullptr;
    ComPtr<ants::IAntListener> l;
    // Only our rows answer the node listener interface.
    if (platform::FAILED(treeNode->QueryInterface(ants::IAntListener::IID, l.PutVoid())) || !l) return nullptr;
    return static_cast<TAntTreeNode*>(l.Get())->node_;
}

TAntTreeNode* TAntTreeNode::RowOf(ITreeNode* treeNode) {
    if (!treeNode) return nullptr;
    ComPtr<ants::IAntListener> l;
    if (platform::FAILED(treeNode->QueryInterface(ants::IAntListener::IID, l.PutVoid())) || !l) return nullptr;
    // The reference held here ends on return, so the pointer is good only while the caller keeps
    // treeNode alive.
    return static_cast<TAntTreeNode*>(l.Get());
}

void TAntTreeNode::AddListener(ITreeNodeEvents* e) {
    // A listener is entered once however often it registers, so a single RemoveListener ends its
    // notices.
    if (std::find(listeners_.begin(), listeners_.end(), e) == listeners_.end()) listeners_.push_back(e);
}
void TAntTreeNode::RemoveListener(ITreeNodeEvents* e) { std::erase(listeners_, e); }

std::vector<TAnt*> TAntTreeNode::ChildNodes() {
    std::vector<TAnt*> out;
    if (!node_) return out;
    if (structureMode_) {
        if (const auto* s = node_->getStructure()) out = *s;
        return out;
    }
    // A container with a filled list gives its children in list order, skipping entries that have
    // no node yet. With an empty list it falls through to getChildren like other nodes.
    if (auto* c = dynamic_cast<ants::TAnt_Container*>(node_); c && !c->ChildList().empty()) {
        for (auto& [url, n] : c->ChildList())
            if (n) out.push_back(n);
        return out;
    }
    if (const auto* kids = node_->getChildren()) out = *kids;
    return out;
}

ComPtr<ITreeNodeList> TAntTreeNode::GetChildren() {
    if (!children_) {
        children_ = platform::MakeComObject<TMVCTreeNodeList>();
        for (TAnt* n : ChildNodes()) children_->Add(Create(n, this).Get());
    }
    return children_;
}

bool TAntTreeNode::GetExpanded() {
    if (!node_) return false;
    // A row without a parent starts expanded whatever its kind.
    return !parent_ || node_->ExpandedByDefault() || node_->Kind() == AntKind::Project ||
           node_->Kind() == AntKind::Folder;
}

uint8_t TAntTreeNode::GetChildState() {
    // Answers from the cached rows when there are any, otherwise by asking the node, so drawing an
    // expand mark does not create child rows.
    if (children_) return children_->GetCount() ? kHasChildren : kNoChildren;
    return ChildNodes().empty() ? kNoChildren : kHasChildren;
}

std::string TAntTreeNode::GetText() { return node_ ? NodeName(node_) : std::string(); }

void TAntTreeNode::ChildrenChanged(TAnt*) {
    if (!structureMode_ && node_) DropChildren();
}

// The node is being destroyed: it is never used again (no usage reference to drop).
void TAntTreeNode::AntGone(TAnt*) { node_ = nullptr; }

void TAntTreeNode::AntChanged(TAnt*) {
    // Only the row's look has changed, so the cached children stay.
    auto copy = listeners_;
    for (auto* l : copy) l->NodeChanged();
}

std::string NodeFilePath(TAnt* node) {
    if (!node) return {};
    // These kinds have no single file behind them, even where their URL holds a path, so they are
    // ruled out before the URL is looked at.
    switch (node->Kind()) {
        case AntKind::Project: case AntKind::Container: case AntKind::Folder: case AntKind::Package:
        case AntKind::WorkSet: case AntKind::Directory: case AntKind::System: case AntKind::Grep:
        case AntKind::SubDir: case AntKind::Unknown:
            return {};
        default:
            break;
    }
    const auto& url = node->ParsedURL();
    if (!url) return {};
    std::string path = url->GetLastTokenValue();
    if (path.empty()) return {};
    return ToNativePath(path);
}

std::string NodeName(TAnt* node) {
    if (!node) return {};
    const std::string& d = node->DisplayName();
    // File nodes carry their whole path as the display name; a row shows the file's name.
    if (!d.empty()) return d.find('\\') != std::string::npos ? ants::ExtractFileName(d) : d;
    return ants::ExtractFileName(node->URL());
}

bool IsContainerKind(TAnt* node) {
    if (!node) return false;
    // Not the same set as in NodeFilePath: an Unknown node has no file path there, yet it does not
    // count as a container here.
    switch (node->Kind()) {
        case AntKind::Project: case AntKind::Folder: case AntKind::Package: case AntKind::WorkSet:
        case AntKind::Directory: case AntKind::System: case AntKind::Grep: case AntKind::SubDir:
        case AntKind::Container:
            return true;
        default:
            return false;
    }
}

}  // namespace ide::browser
