// A plain in-memory tree node for tests and the benchmark.
#pragma once

#include <algorithm>

#include "ide/controls/MvcTreeNodes.h"

namespace ide::testing {

class SimpleNode : public platform::ComObject<ITreeNode> {
public:
    static ComPtr<SimpleNode> Make(const std::string& text, int image = -1, SimpleNode* parent = nullptr) {
        ComPtr<SimpleNode> n(new SimpleNode());
        n->text_ = text;
        n->key_ = text;
        n->image_ = image;
        if (parent) parent->AddChild(n.Get());
        return n;
    }

    void AddChild(SimpleNode* child) {
        child->parent_ = this;
        children_.emplace_back(child);
    }
    // Replaces the children and tells the states.
    void ReplaceChildren(std::vector<ComPtr<SimpleNode>> children) {
        for (auto& c : children) c->parent_ = this;
        children_ = std::move(children);
        auto copy = listeners_;
        for (auto* l : copy) l->ChildrenChanged();
    }
    void Rename(const std::string& text) {
        text_ = text;
        auto copy = listeners_;
        for (auto* l : copy) l->NodeChanged();
    }
    std::size_t ListenerCount() const { return listeners_.size(); }
    std::vector<ComPtr<SimpleNode>>& Children() { return children_; }
    bool nilChildren = false;    // GetChildren answers null
    bool startExpanded = false;  // GetExpanded

    void AddListener(ITreeNodeEvents* e) override {
        for (auto* l : listeners_)
            if (l->GetObject() == e->GetObject()) return;
        listeners_.push_back(e);
    }
    void RemoveListener(ITreeNodeEvents* e) override {
        std::erase_if(listeners_, [&](ITreeNodeEvents* l) { return l->GetObject() == e->GetObject(); });
    }
    const void* GetObject() override { return this; }
    ComPtr<ITreeNodeList> GetChildren() override {
        if (nilChildren) return nullptr;
        auto list = platform::MakeComObject<TMVCTreeNodeList>();
        for (auto& c : children_) list->Add(c.Get());
        return list;
    }
    int32_t GetData() override { return data_; }
    bool GetExpanded() override { return startExpanded; }
    uint8_t GetChildState() override { return children_.empty() ? kNoChildren : kHasChildren; }
    ComPtr<ITreeNode> GetParent() override { return ComPtr<ITreeNode>(parent_); }
    std::string GetText() override { return text_; }
    std::string GetHint() override { return text_; }
    std::string GetKey() override { return key_; }
    int32_t GetImageIndex() override { return image_; }
    int32_t GetSelectedIndex() override { return selectedImage_; }
    bool CanShowChildren(ITreeProvider*) override { return true; }
    void SetChildren(ITreeNodeList*) override {}
    void SetData(int32_t d) override { data_ = d; }
    void SetExpanded(bool e) override { startExpanded = e; }
    void SetParent(ITreeNode*) override {}
    void SetText(const std::string& t) override { text_ = t; }
    void SetHint(const std::string&) override {}
    void SetImageIndex(int32_t i) override { image_ = i; }
    void SetSelectedIndex(int32_t i) override { selectedImage_ = i; }

private:
    SimpleNode() = default;
    std::string text_, key_;
    int image_ = -1, selectedImage_ = -1, data_ = 0;
    SimpleNode* parent_ = nullptr;
    std::vector<ComPtr<SimpleNode>> children_;
    std::vector<ITreeNodeEvents*> listeners_;
};

}  // namespace ide::testing
