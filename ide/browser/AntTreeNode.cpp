#include "ide/browser/AntTreeNode.h"

#include <algorithm>

#include "ide/ants/AntContainer.h"
#include "ide/ants/Url.h"
#include "ide/util/PathForm.h"

namespace ide::browser {

using ants::AntKind;
using ants::TAnt;

TAntTreeNode::TAntTreeNode(TAnt* node, TAntTreeNode* parent) : TShownTreeNode(parent), node_(node) {
    node_->IncUsage();
    node_->AddListener(this);
}

ComPtr<TAntTreeNode> TAntTreeNode::Create(TAnt* node, TAntTreeNode* parent) {
    return ComPtr<TAntTreeNode>(new TAntTreeNode(node, parent));
}

TAntTreeNode::~TAntTreeNode() {
    node_->RemoveListener(this);
    node_->DecUsage();
}

TAnt* TAntTreeNode::NodeOf(ITreeNode* treeNode) {
    if (!treeNode) return nullptr;
    ComPtr<ants::IAntListener> l;
    // Only our rows answer the node listener interface.
    if (platform::FAILED(treeNode->QueryInterface(ants::IAntListener::IID, l.PutVoid())) || !l) return nullptr;
    return static_cast<TAntTreeNode*>(l.Get())->node_;
}

void TAntTreeNode::AddListener(ITreeNodeEvents* e) {
    if (std::find(listeners_.begin(), listeners_.end(), e) == listeners_.end()) listeners_.push_back(e);
}
void TAntTreeNode::RemoveListener(ITreeNodeEvents* e) { std::erase(listeners_, e); }

std::vector<TAnt*> TAntTreeNode::ChildNodes() {
    std::vector<TAnt*> out;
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
    return !parent_ || node_->ExpandedByDefault() || node_->Kind() == AntKind::Project ||
           node_->Kind() == AntKind::Folder;
}

uint8_t TAntTreeNode::GetChildState() {
    if (children_) return children_->GetCount() ? kHasChildren : kNoChildren;
    return ChildNodes().empty() ? kNoChildren : kHasChildren;
}

std::string TAntTreeNode::GetText() { return NodeName(node_); }

void TAntTreeNode::ChildrenChanged(TAnt*) {
    children_.Reset();
    auto copy = listeners_;
    for (auto* l : copy) l->ChildrenChanged();
}

void TAntTreeNode::AntGone(TAnt*) {}

void TAntTreeNode::AntChanged(TAnt*) {
    auto copy = listeners_;
    for (auto* l : copy) l->NodeChanged();
}

std::string NodeFilePath(TAnt* node) {
    if (!node) return {};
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
