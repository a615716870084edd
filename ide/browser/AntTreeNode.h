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
    // In structure mode the row's children are the node's structure (the
    // members of a source file) instead of its children.
    static ComPtr<TAntTreeNode> Create(ants::TAnt* node, TAntTreeNode* parent = nullptr, bool structureMode = false);
    ~TAntTreeNode() override;

    // Null once the node was destroyed while still shown.
    ants::TAnt* Node() const { return node_; }
    // The provider of the structure pane for this row (made on first demand
    // and kept with the row); null when the node has no structure.
    TMVCTreeProvider* StructureProvider();
    // The node behind a tree node, or null when it is no node row.
    static ants::TAnt* NodeOf(ITreeNode* treeNode);
    // The row object behind a tree node, or null.
    static TAntTreeNode* RowOf(ITreeNode* treeNode);

    void AddListener(ITreeNodeEvents* e) override;
    void RemoveListener(ITreeNodeEvents* e) override;
    ComPtr<ITreeNodeList> GetChildren() override;
    bool GetExpanded() override;
    uint8_t GetChildState() override;
    std::string GetText() override;
    std::string GetHint() override { return node_ ? node_->URL() : std::string(); }
    std::string GetKey() override { return node_ ? node_->URL() : std::string(); }
    int32_t GetImageIndex() override { return -1; }

    // IAntListener
    void StructureChanged(ants::TAnt* node) override;
    void ChildrenChanged(ants::TAnt* node) override;
    void AntGone(ants::TAnt* node) override;
    void AntChanged(ants::TAnt* node) override;

private:
    TAntTreeNode(ants::TAnt* node, TAntTreeNode* parent, bool structureMode);
    void DropChildren();
    std::vector<ants::TAnt*> ChildNodes();

    ants::TAnt* node_;
    ComPtr<TMVCTreeNodeList> children_;
    std::vector<ITreeNodeEvents*> listeners_;
    bool structureMode_ = false;
    bool listening_ = false;
    ComPtr<TAntTreeNode> structureRoot_;
    ComPtr<TMVCTreeProvider> structureProvider_;
};

// The file behind a node (native path), empty when it has none.
std::string NodeFilePath(ants::TAnt* node);
// The name shown for a node.
std::string NodeName(ants::TAnt* node);
// Whether the node is one of the container kinds (project, folder, package, work set, directory, system,
// sub-directory, search).
bool IsContainerKind(ants::TAnt* node);

}  // namespace ide::browser
