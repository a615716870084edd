// The model/view tree: nodes (the model objects), node states (one node as one
// provider sees it: expansion and depth) and providers (the flat list of visible
// rows, selection and top row), with the listener interfaces between them.
// Pure model code: no widgets. TMVCTree (MvcTree.h) is the usual listener.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ide/util/Lock.h"
#include "platform/Com.h"

namespace ui {
class ImageList;
}

namespace ide {

using platform::ComPtr;
using platform::Guid;
using platform::IInterface;
using platform::MakeGuid;

struct ITreeNode;
struct ITreeNodeState;
struct ITreeProvider;
struct ITreeEvents;
struct ITreeNodeEvents;

// Child states of a node (ITreeNode::GetChildState).
constexpr uint8_t kHasChildren = 0;
constexpr uint8_t kNoChildren = 1;
constexpr uint8_t kChildrenUnknown = 2;

// A typed interface list. Get hands out a new reference.
template <class T>
struct ITreeListOf : IInterface {
    virtual int GetCount() = 0;
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual int Add(T* item) = 0;
    virtual void Insert(int index, T* item) = 0;
    virtual int IndexOf(T* item) = 0;  // by GetObject identity; -1 when absent
    virtual ComPtr<T> Get(int index) = 0;
    virtual void Put(int index, T* item) = 0;
};

struct ITreeNodeList : ITreeListOf<ITreeNode> {
    static constexpr Guid IID = MakeGuid("{A83EB385-4276-11D0-83FE-444553540000}");
};
struct ITreeStateList : ITreeListOf<ITreeNodeState> {
    static constexpr Guid IID = MakeGuid("{A83EB382-4276-11D0-83FE-444553540000}");
};
struct ITreeProviderList : ITreeListOf<ITreeProvider> {
    static constexpr Guid IID = MakeGuid("{F662F940-4276-11D0-83FE-444553540000}");
};

// Callbacks of a node to the states that show it.
struct ITreeNodeEvents : IInterface {
    static constexpr Guid IID = MakeGuid("{A83EB388-4276-11D0-83FE-444553540000}");
    virtual void NodeChanged() = 0;      // text or images changed
    virtual void ChildrenChanged() = 0;  // the children list changed
    virtual const void* GetObject() = 0;
};

struct ITreeNode : IInterface {
    static constexpr Guid IID = MakeGuid("{A83EB384-4276-11D0-83FE-444553540000}");
    // Listeners are plain references (no count held); each object at most once.
    virtual void AddListener(ITreeNodeEvents* events) = 0;
    virtual void RemoveListener(ITreeNodeEvents* events) = 0;
    virtual const void* GetObject() = 0;
    virtual ComPtr<ITreeNodeList> GetChildren() = 0;  // null when none
    virtual int32_t GetData() = 0;
    virtual bool GetExpanded() = 0;  // whether a new state starts expanded
    virtual uint8_t GetChildState() = 0;
    virtual ComPtr<ITreeNode> GetParent() = 0;
    virtual std::string GetText() = 0;
    virtual std::string GetHint() = 0;
    virtual std::string GetKey() = 0;
    virtual int32_t GetImageIndex() = 0;     // -1 = none
    virtual int32_t GetSelectedIndex() = 0;  // -1 = use GetImageIndex
    virtual bool CanShowChildren(ITreeProvider* provider) = 0;
    virtual void SetChildren(ITreeNodeList* children) = 0;
    virtual void SetData(int32_t data) = 0;
    virtual void SetExpanded(bool expanded) = 0;
    virtual void SetParent(ITreeNode* parent) = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetHint(const std::string& hint) = 0;
    virtual void SetImageIndex(int32_t index) = 0;
    virtual void SetSelectedIndex(int32_t index) = 0;
};

struct ITreeNodeState : IInterface {
    static constexpr Guid IID = MakeGuid("{A83EB381-4276-11D0-83FE-444553540000}");
    virtual const void* GetObject() = 0;
    virtual ComPtr<ITreeNode> GetNode() = 0;
    virtual bool GetExpanded() = 0;
    virtual int GetLevel() = 0;
    virtual ComPtr<ITreeNodeState> GetParent() = 0;
    virtual ComPtr<ITreeStateList> GetChildren() = 0;  // loads them on first use
    virtual bool CanShowChildren(ITreeProvider* provider) = 0;
    virtual void SetExpanded(bool expanded) = 0;
    virtual void SetNode(ITreeNode* node) = 0;
    virtual void SetLevel(int level) = 0;
    virtual void SetParent(ITreeNodeState* parent) = 0;
};

struct ITreeProvider : IInterface {
    static constexpr Guid IID = MakeGuid("{A83EB383-4276-11D0-83FE-444553540000}");
    virtual void Expand(int row) = 0;
    virtual int ExpandAll(int row) = 0;
    virtual void Collapse(int row) = 0;
    virtual void AddListener(ITreeEvents* events) = 0;
    virtual void RemoveListener(ITreeEvents* events) = 0;
    virtual ComPtr<ITreeNode> GetRoot() = 0;
    virtual ComPtr<ITreeNodeState> GetRootState() = 0;
    virtual ui::ImageList* GetImages() = 0;
    virtual int GetSelected() = 0;
    virtual ui::ImageList* GetSelectedImages() = 0;
    virtual bool GetShowRoot() = 0;
    virtual int GetTopRow() = 0;
    virtual ComPtr<ITreeStateList> GetStates() = 0;
    virtual bool GetDeepState() = 0;
    virtual void SetRoot(ITreeNode* root) = 0;
    virtual void SetImages(ui::ImageList* images) = 0;
    virtual void SetSelected(int row) = 0;
    virtual void SetSelectedImages(ui::ImageList* images) = 0;
    virtual void SetShowRoot(bool show) = 0;
    virtual void SetTopRow(int row) = 0;
    virtual void SetDeepState(bool deep) = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    virtual void Rebuild() = 0;
};

// What a provider tells the views that show it; each call names the provider.
struct ITreeEvents : IInterface {
    static constexpr Guid IID = MakeGuid("{A83EB386-4276-11D0-83FE-444553540000}");
    virtual void TreeChanged(ITreeProvider* p) = 0;
    virtual void SelectionChanged(ITreeProvider* p, int row) = 0;
    virtual void TopRowChanged(ITreeProvider* p, int row) = 0;
    virtual void RowInserted(ITreeProvider* p, int row) = 0;
    virtual void RowsDeleted(ITreeProvider* p) = 0;
    virtual void RowChanged(ITreeProvider* p, int row) = 0;  // -1 = the hidden root
    virtual void SubtreeChanged(ITreeProvider* p, int row, bool selectionMoved) = 0;
    virtual void RowExpanded(ITreeProvider* p, int row) = 0;
    virtual void RowCollapsed(ITreeProvider* p, int row) = 0;
    virtual const void* GetObject() = 0;
};

// ---- list implementations ------------------------------------------------

template <class I, class T>
class TMVCListOf : public platform::ComObject<I> {
public:
    int GetCount() override { return static_cast<int>(items_.size()); }
    void Clear() override { items_.clear(); }
    void Delete(int index) override {
        if (InRange(index)) items_.erase(items_.begin() + index);
    }
    int Add(T* item) override {
        items_.emplace_back(item);
        return GetCount() - 1;
    }
    void Insert(int index, T* item) override {
        if (index < 0 || index > GetCount()) return;
        items_.emplace(items_.begin() + index, item);
    }
    int IndexOf(T* item) override {
        if (!item) return -1;
        const void* id = Identity(item);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i] && Identity(items_[i].Get()) == id) return static_cast<int>(i);
        return -1;
    }
    ComPtr<T> Get(int index) override { return InRange(index) ? items_[index] : ComPtr<T>(); }
    void Put(int index, T* item) override {
        if (InRange(index)) items_[index] = item;
    }

    // Bulk forms for the provider, which moves whole subtrees at once.
    void InsertMany(int index, const std::vector<ComPtr<T>>& items) {
        items_.insert(items_.begin() + index, items.begin(), items.end());
    }
    void DeleteRange(int index, int count) {
        items_.erase(items_.begin() + index, items_.begin() + index + count);
    }
    T* At(int index) const { return items_[index].Get(); }

private:
    bool InRange(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }
    static const void* Identity(T* item) {
        if constexpr (requires { item->GetObject(); })
            return item->GetObject();
        else
            return item;
    }
    std::vector<ComPtr<T>> items_;
};

class TMVCTreeNodeList : public TMVCListOf<ITreeNodeList, ITreeNode> {};
class TMVCTreeStateList : public TMVCListOf<ITreeStateList, ITreeNodeState> {};
class TMVCTreeProviderList : public TMVCListOf<ITreeProviderList, ITreeProvider> {};

class TMVCTreeProvider;

// ---- node state ------------------------------------------------------------

// One node inside one provider. Registers with its node while it lives. Parent
// and provider are plain references; both are cleared when the parent drops its
// children or the provider goes, so a state kept by someone else never points
// at a freed object.
class TTreeNodeState : public platform::ComObject<ITreeNodeState, ITreeNodeEvents> {
public:
    static ComPtr<TTreeNodeState> Create(TMVCTreeProvider* provider, TTreeNodeState* parent, int level,
                                         bool expanded, ITreeNode* node);

    // Own count, so that the node may take and drop temporary references while the
    // state unregisters from it in its last Release.
    uint32_t AddRef() override;
    uint32_t Release() override;

    const void* GetObject() override { return this; }
    ComPtr<ITreeNode> GetNode() override { return node_; }
    bool GetExpanded() override { return expanded_; }
    int GetLevel() override { return level_; }
    ComPtr<ITreeNodeState> GetParent() override;
    ComPtr<ITreeStateList> GetChildren() override;
    bool CanShowChildren(ITreeProvider* provider) override;
    void SetExpanded(bool expanded) override { expanded_ = expanded; }
    void SetNode(ITreeNode* node) override;
    void SetLevel(int level) override { level_ = level; }
    void SetParent(ITreeNodeState* parent) override;

    void NodeChanged() override;
    void ChildrenChanged() override;

    // 2 = not loaded, 1 = loaded and empty, 0 = loaded with children.
    uint8_t ChildrenLoaded() const { return childrenLoaded_; }
    // Drops the children so that the next GetChildren builds new states.
    void ResetChildren();
    // The provider is going: forget it here and below.
    void DetachProvider();
    TTreeNodeState* ParentState() const { return parent_; }

private:
    TTreeNodeState() = default;
    ~TTreeNodeState() override;
    void OrphanChildren();

    std::atomic<uint32_t> refs_{0};
    TMVCTreeProvider* provider_ = nullptr;
    ComPtr<ITreeNode> node_;
    bool expanded_ = false;
    int level_ = 0;
    TTreeNodeState* parent_ = nullptr;
    ComPtr<TMVCTreeStateList> children_;
    uint8_t childrenLoaded_ = 2;
};

// ---- provider --------------------------------------------------------------

class TMVCTreeProvider : public platform::ComObject<ITreeProvider> {
public:
    static ComPtr<TMVCTreeProvider> Create(ITreeNode* root = nullptr);

    void Expand(int row) override;
    int ExpandAll(int row) override;
    void Collapse(int row) override;
    void AddListener(ITreeEvents* events) override;
    void RemoveListener(ITreeEvents* events) override;
    ComPtr<ITreeNode> GetRoot() override { return root_; }
    ComPtr<ITreeNodeState> GetRootState() override { return rootState_; }
    ui::ImageList* GetImages() override { return images_; }
    int GetSelected() override { return selected_; }
    ui::ImageList* GetSelectedImages() override { return selectedImages_; }
    bool GetShowRoot() override { return showRoot_; }
    int GetTopRow() override { return topRow_; }
    ComPtr<ITreeStateList> GetStates() override { return rows_; }
    bool GetDeepState() override { return deepState_; }
    void SetRoot(ITreeNode* root) override;
    void SetImages(ui::ImageList* images) override { images_ = images; }
    void SetSelected(int row) override;
    void SetSelectedImages(ui::ImageList* images) override { selectedImages_ = images; }
    void SetShowRoot(bool show) override;
    void SetTopRow(int row) override;
    void SetDeepState(bool deep) override { deepState_ = deep; }
    void BeginUpdate() override { ++updateCount_; }
    void EndUpdate() override {
        if (updateCount_ > 0) --updateCount_;
    }
    void Rebuild() override;

    // From the node states.
    void NotifyNodeChanged(TTreeNodeState* state);
    void RefreshSubtree(TTreeNodeState* state);

    // Saved expansion and selection, keyed by "~~>"-joined node keys.
    using ExpansionMap = std::map<std::string, bool>;
    ExpansionMap SaveExpansion(ITreeNodeState* state);
    void RestoreExpansion(ITreeNodeState* state, const ExpansionMap& saved);
    std::vector<std::string> GetSelectedPath();
    bool SelectPath(const std::vector<std::string>& path);

    int RowCount() { return rows_->GetCount(); }

private:
    TMVCTreeProvider() = default;
    ~TMVCTreeProvider() override;

    void AddSubtreeRows(int row);
    int InsertChildRows(int row);
    void CollectChildRows(ITreeNodeState* state, std::vector<ComPtr<ITreeNodeState>>& out);
    int ExpandRowCounted(int row);
    int VisibleSubtreeSize(int row);
    bool SelectPathFrom(ITreeNodeState* state, const std::vector<std::string>& path, std::size_t depth);
    void SaveWalk(ITreeNodeState* state, const std::string& parentKey, ExpansionMap& out);
    void RestoreWalk(ITreeNodeState* state, const std::string& parentKey, const ExpansionMap& saved);
    bool Descends(ITreeNodeState* state);

    template <class F>
    void Notify(F&& f);

    ComPtr<ITreeNode> root_;
    ComPtr<TTreeNodeState> rootState_;
    ui::ImageList* images_ = nullptr;
    ui::ImageList* selectedImages_ = nullptr;
    ComPtr<TMVCTreeStateList> rows_;
    bool showRoot_ = true;
    int topRow_ = 0;
    int selected_ = 0;
    Lock listenerLock_;
    std::vector<ITreeEvents*> listeners_;
    int suppressCount_ = 0;
    bool deepState_ = false;
    int updateCount_ = 0;
    bool selectionSet_ = false;
};

}  // namespace ide
