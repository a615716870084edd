// The part of ITreeNode that both browser trees answer alike: their rows show
// what the model says, so the setters of text, hint, images, children and
// expansion change nothing; the view's data word and the parent are kept.
#pragma once

#include "ide/controls/MvcTreeNodes.h"

namespace ide::browser {

template <class... Interfaces>
class TShownTreeNode : public platform::ComObject<ITreeNode, Interfaces...> {
public:
    const void* GetObject() override { return this; }
    int32_t GetData() override { return data_; }
    ComPtr<ITreeNode> GetParent() override { return ComPtr<ITreeNode>(parent_); }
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

protected:
    explicit TShownTreeNode(ITreeNode* parent = nullptr) : parent_(parent) {}

    int32_t data_ = 0;
    ITreeNode* parent_;  // not counted
};

}  // namespace ide::browser
