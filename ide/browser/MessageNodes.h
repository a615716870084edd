// The tree nodes of a browser's message pane: the compiler messages grouped
// by file (TMsgTreeNode over the program's message lines) and the design
// messages other parts of the IDE post (TDesignMsgTreeNode).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ide/browser/MessageLines.h"
#include "ide/browser/ShownTreeNode.h"

namespace ide::browser {

// Node kinds of both trees.
enum : uint8_t { kMsgRoot = 0, kMsgGroup = 1, kMsgItem = 2 };

// A compiler message row opens its source position.
struct IMessageSource : platform::IInterface {
    static constexpr platform::Guid IID = platform::MakeGuid("{08B28520-681A-11D0-83FE-444553540000}");
    virtual void ShowSource() = 0;           // in the current view
    virtual void ShowSourceSwitching() = 0;  // switching views
};

// The design-message root's own operations.
struct IDesignMessages : platform::IInterface {
    static constexpr platform::Guid IID = platform::MakeGuid("{5249990D-D6C3-11D2-AF05-00C04FB17609}");
    virtual void AddMessage(const std::string& text, const std::vector<std::string>* details) = 0;
    virtual void ClearMessages() = 0;
};

// What both node classes share: fields, listeners and the ITreeNode answers.
template <class... Extra>
class TMessageNodeBase : public TShownTreeNode<Extra...> {
public:
    void AddListener(ITreeNodeEvents* e) override {
        std::lock_guard<std::mutex> g(listenerLock_);
        for (auto* l : listeners_)
            if (l == e) return;
        listeners_.push_back(e);
    }
    void RemoveListener(ITreeNodeEvents* e) override {
        std::lock_guard<std::mutex> g(listenerLock_);
        std::erase(listeners_, e);
    }
    ComPtr<ITreeNodeList> GetChildren() override { return children_; }
    uint8_t GetChildState() override { return children_->GetCount() == 0 ? kNoChildren : kHasChildren; }
    std::string GetText() override { return text_; }
    std::string GetHint() override { return text_; }
    std::string GetKey() override { return text_; }
    int32_t GetImageIndex() override { return image_; }

    uint8_t NodeKind() const { return kind_; }
    int Index() const { return index_; }
    const std::string& FileName() const { return fileName_; }
    int ListenerCount() {
        std::lock_guard<std::mutex> g(listenerLock_);
        return static_cast<int>(listeners_.size());
    }

protected:
    TMessageNodeBase(uint8_t kind, int index, std::string text, std::string fileName, int image)
        : kind_(kind), index_(index), image_(image), text_(std::move(text)), fileName_(std::move(fileName)),
          children_(platform::MakeComObject<TMVCTreeNodeList>()) {}
    void TellChildrenChanged() {
        std::vector<ITreeNodeEvents*> copy;
        {
            std::lock_guard<std::mutex> g(listenerLock_);
            copy = listeners_;
        }
        for (auto* l : copy) l->ChildrenChanged();
    }

    uint8_t kind_;
    int index_;
    int32_t image_;
    std::string text_, fileName_;
    ComPtr<TMVCTreeNodeList> children_;

private:
    std::mutex listenerLock_;
    std::vector<ITreeNodeEvents*> listeners_;
};

class TMsgTreeNode : public TMessageNodeBase<IMessageSource> {
public:
    // The root: listens to the lines and builds its children now.
    static ComPtr<TMsgTreeNode> CreateRoot(TLineBuffer& lines, const std::string& text = "ErrorMsgRoot");
    ~TMsgTreeNode() override;

    bool GetExpanded() override { return true; }
    void ShowSource() override;
    void ShowSourceSwitching() override;
    // The message line of an item (null for roots and groups, or when gone).
    TLine* Line() const;

private:
    TMsgTreeNode(TLineBuffer* lines, uint8_t kind, int index, std::string text, std::string fileName, int image);
    void Rebuild();
    void BuildGroup();
    void Append(const ComPtr<TMsgTreeNode>& child);

    TLineBuffer* lines_;
    int listenerId_ = 0;
};

class TDesignMsgTreeNode : public TMessageNodeBase<IDesignMessages> {
public:
    static ComPtr<TDesignMsgTreeNode> CreateRoot(const std::string& text = "DesignMsgRoot");

    bool GetExpanded() override { return false; }
    void AddMessage(const std::string& text, const std::vector<std::string>* details) override;
    void ClearMessages() override;

private:
    TDesignMsgTreeNode(uint8_t kind, int index, std::string text, int image);
};

}  // namespace ide::browser
