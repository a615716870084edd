// A project-model node as a row of the model/view tree: its children are the
// node's children (a container's in list order), it follows the node's
// change notices and keeps the node in use while it exists.
#pragma once

#include <string>
#include <vector>

#include "ide/ants/Ant.h"
#include "ide/controls/MvcTreeNodes.h"

namespace ide::browser {

class TAntTreeNode : public platform::ComObject<ITreeNode, ants::IAntListener> {
public:
    static ComPtr<TAntTreeNode> Create(ants::TAnt* node, TAntTreeNode* parent = nullptr);
    ~TAntTreeNode() override;

    ants::TAnt* Node() const { return node_; }
    // The node behind a tree node, or null when it is no node row.
    static ants::TAnt* NodeOf(ITreeNode* treeNode);

    void AddListener(ITreeNodeEvents* e) override;
    void RemoveListener(ITreeNodeEvents* e) override;
    const void* GetObject() override { return this; }
    ComPtr<ITreeNodeList> GetChildren() override;
    int32_t GetData() override { return data_; }
    bool GetExpanded() override;
    uint8_t GetChildState() override;
    ComPtr<ITreeNode> GetParent() override { return ComPtr<ITreeNode>(parent_); }
    std::string GetText() override;
    std::string GetHint() override { return node_->URL(); }
    std::string GetKey() override { return node_->URL(); }
    int32_t GetImageIndex() override { return -1; }
    int32_t GetSelectedIndex() override { return -1; }
    bool CanShowChildren(ITreeProvider*) override { return true; }
    void SetChildren(ITreeNodeList*) override {}
    void SetData(int32_t d) override { data_ = d; }
    void SetExpanded(bool) override {}
    void SetParent(ITreeNode* p) override { parent_ = p; }
    void SetText(const std::string&) override {}
    void SetHint(const std::string&) override {}
    void SetImageIndex(int32_t) override {}
    void SetSelectedIndex(int32_t) override {}

    // IAntListener
    void StructureChanged(ants::TAnt*) override {}
    void ChildrenChanged(ants::TAnt* node) override;
    void AntGone(ants::TAnt* node) override;
    void AntChanged(ants::TAnt* node) override;

private:
    explicit TAntTreeNode(ants::TAnt* node, TAntTreeNode* parent);
    std::vector<ants::TAnt*> ChildNodes();

    ants::TAnt* node_;
    ITreeNode* parent_;
    int32_t data_ = 0;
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
