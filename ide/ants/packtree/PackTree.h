// The package tree: the Java packages and classes reachable from the current
// class path, source path and output directory as one lazily built tree.
// A package node collects every directory (on disk or in an archive) whose
// place below its path entry spells the package's name.
#pragma once

#include <string>
#include <vector>

#include "ide/ants/Directory.h"
#include "ide/controls/MvcTreeNodes.h"

namespace ide::ants {

struct IPackTreeNode : ide::ITreeNode {
    using Base = ide::ITreeNode;
    static constexpr platform::Guid IID = platform::MakeGuid("{DD0CAB7D-E7FF-11D2-AF1C-00C04FB17609}");
    virtual TDirectoryList* GetDirectories() = 0;  // null for classes
};

class TPackTreeNode : public platform::ComObject<IPackTreeNode> {
public:
    TPackTreeNode(std::string name, bool isClass, bool showClasses, TPackTreeNode* parent, std::string fullName);

    void AddListener(ide::ITreeNodeEvents* events) override;
    void RemoveListener(ide::ITreeNodeEvents* events) override;
    const void* GetObject() override { return this; }
    ComPtr<ide::ITreeNodeList> GetChildren() override;
    int32_t GetData() override { return data_; }
    bool GetExpanded() override { return parent_ == nullptr; }
    uint8_t GetChildState() override;
    ComPtr<ide::ITreeNode> GetParent() override { return parent_; }
    std::string GetText() override { return name_; }
    std::string GetHint() override { return fullName_; }
    std::string GetKey() override { return name_; }
    int32_t GetImageIndex() override { return isClass_ ? 3 : 16; }
    int32_t GetSelectedIndex() override { return GetImageIndex(); }
    bool CanShowChildren(ide::ITreeProvider*) override { return true; }
    void SetChildren(ide::ITreeNodeList* children) override;
    void SetData(int32_t data) override { data_ = data; }
    void SetExpanded(bool) override {}
    void SetParent(ide::ITreeNode* parent) override;
    void SetText(const std::string& text) override;
    void SetHint(const std::string&) override {}
    void SetImageIndex(int32_t) override {}
    void SetSelectedIndex(int32_t) override {}
    TDirectoryList* GetDirectories() override { return isClass_ ? nullptr : &directories_; }

    const std::string& GetFullName() const { return fullName_; }
    bool IsPackageNode() const { return !isClass_; }

private:
    void BuildChildren();

    std::string fullName_;
    std::string name_;
    bool showClasses_;
    int32_t data_ = 0;
    TPackTreeNode* parent_;
    ComPtr<ide::ITreeNodeList> children_;
    bool childrenBuilt_ = false;
    std::vector<ide::ITreeNodeEvents*> listeners_;
    TDirectoryList directories_;
    bool isClass_;
};

// The program's one provider of the package tree (made on first use).
ComPtr<ide::TMVCTreeProvider> GetPackageTreeProvider();
// Drops the root's children, so the tree is built again from the paths of then.
void ResetPackageTree();
// Frees the provider (program end).
void FreePackageTree();
// Package names (with a final ".") and, when asked, class names that complete
// the prefix; sorted.
std::vector<std::string> CompletePackageName(const std::string& prefix, bool withClasses);

}  // namespace ide::ants
