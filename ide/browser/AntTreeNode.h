// A project-model node as a row of the model/view tree: its children are the
// node's children (a container's in list order), it follows the node's
// change notices and keeps the node in use while it exists.
#pragma once

#include <string>
#include <vector>

#include "ide/ants/Ant.h"
#include "ide/browser/ShownTreeNode.h"

namespace ide::browser {

class TAntTreeNode : public TShownTreeNode<ants::IAntListener> {
public:
    static ComPtr<TAntTreeNode> Create(ants::TAnt* node, TAntTreeNode* parent = nullptr);
    ~TAntTreeNode() override;

    ants::TAnt* Node() const { return node_; }
    // The node behind a tree node, or null when it is no node row.
    static ants::TAnt* NodeOf(ITreeNode* treeNode);

    void AddListener(ITreeNodeEvents* e) override;
    void RemoveListener(ITreeNodeEvents* e) override;
    ComPtr<ITreeNodeList> GetChildren() override;
    bool GetExpanded() override;
    uint8_t GetChildState() override;
    std::string GetText() override;
    std::string GetHint() override { return node_->URL(); }
    std::string GetKey() override { return node_->URL(); }
    int32_t GetImageIndex() override { return -1; }

    // IAntListener
    void StructureChanged(ants::TAnt*) override {}
    void ChildrenChanged(ants::TAnt* node) override;
    void AntGone(ants::TAnt* node) override;
    void AntChanged(ants::TAnt* node) override;

private:
    explicit TAntTreeNode(ants::TAnt* node, TAntTreeNode* parent);
    std::vector<ants::TAnt*> ChildNodes();

    ants::TAnt* node_;
    ComPtr<TMVCTreeNodeList> children_;
    std::vector<ITreeNodeEvents*> listeners_;
};

// The file behind a node (native path), empty when it has none.
std::string NodeFilePath(ants::TAnt* node);
// The name shown for a node.
std::string NodeName(ants::TAnt* node);
// Whether the node is one of the container kinds (project, folder, package, work set, directory, system,
// sub-directory, search).
bool IsContainerKind(ants::TAnt* node);

}  // namespace ide::browser
