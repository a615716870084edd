/*
 * Builds a tree of packages and classes level by level from the directories that the path settings
 * name, and completes typed package names against it. A node lists its children on the first
 * GetChildren call and keeps that list until SetChildren(nullptr) drops it. While a level is
 * built, each package node is handed its matching subdirectories, and those are what it reads when
 * its own turn comes. One provider behind a mutex holds the root; a reset either makes the
 * provider or empties the root, so the next read starts from the settings again.
 */
#include "ide/ants/packtree/PackTree.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "ide/ants/AntHill.h"
#include "ide/ants/JavaSettings.h"
#include "ide/util/PathList.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"

namespace ide::ants {

namespace {

std::mutex gProviderLock;
ComPtr<ide::TMVCTreeProvider> gProvider;

std::vector<std::string> Alphabetical(const StringList& list) {
    std::vector<std::string> v = list.Strings();
    // Names that differ only in case are equal to the text comparison, so the plain comparison
    // decides between them; without it their order would be left open.
    std::sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
        int c = AnsiCompareText(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return v;
}

// The directories of the paths that apply now, in the sorted order of their entries.
void AddPathDirectories(TDirectoryList& list) {
    TAntHill* hill = TAntHill::Instance();
    TDirectoryManager* dirs = TDirectoryManager::Instance();
    // With either singleton absent the list stays empty, and the root then has no children.
    if (!hill || !dirs) return;
    auto settings = TJavaSettings::Create(*hill);
    std::vector<std::string> entries;
    SplitPathToStrings(settings->GetSourcePath(), false, entries, false);
    if (!settings->GetOutPath().empty()) entries.push_back(settings->GetOutPath());
    SplitPathToStrings(settings->GetClassPath(), false, entries, false);
    std::sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
        int c = AnsiCompareText(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    // unique removes only equal neighbours. The sort above puts exact duplicates side by side, so
    // they go, while entries that differ in case both stay.
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    for (const auto& e : entries)
        if (auto d = dirs->GetDirectory(e)) list.Add(d);
}

}  // namespace

// A node without a parent is a package whatever isClass says, so the root can list children. The
// parent is a plain pointer and is not kept alive by its child.
TPackTreeNode::TPackTreeNode(std::string name, bool isClass, bool showClasses, TPackTreeNode* parent,
                             std::string fullName)
    : fullName_(std::move(fullName)),
      name_(std::move(name)),
      showClasses_(showClasses),
      parent_(parent),
      isClass_(isClass && parent != nullptr) {}

void TPackTreeNode::AddListener(ide::ITreeNodeEvents* events) {
    if (std::find(listeners_.begin(), listeners_.end(), events) == listeners_.end()) listeners_.push_back(events);
}

void TPackTreeNode::RemoveListener(ide::ITreeNodeEvents* events) { std::erase(listeners_, events); }

ComPtr<ide::ITreeNodeList> TPackTreeNode::GetChildren() {
    if (isClass_) return nullptr;
    if (!childrenBuilt_) BuildChildren();
    return children_;
}

// Answers 0 for a node with children and 1 for one without. For a package the first call builds
// the whole level, so it reads directories.
uint8_t TPackTreeNode::GetChildState() {
    if (isClass_) return 1;
    auto c = GetChildren();
    return c && c->GetCount() > 0 ? 0 : 1;
}

// A null list marks the level as unbuilt, so the next GetChildren scans again. Nothing is
// announced when the node is already in the wanted state.
void TPackTreeNode::SetChildren(ide::ITreeNodeList* children) {
    if (children_.Get() == children && childrenBuilt_ == (children != nullptr)) return;
    children_ = children;
    childrenBuilt_ = children != nullptr;
    // The loop runs over a copy, so a listener may add or remove listeners while it is being told.
    for (auto* l : std::vector<ide::ITreeNodeEvents*>(listeners_)) l->ChildrenChanged();
}

void TPackTreeNode::SetParent(ide::ITreeNode* parent) {
    // GetObject gives back a node's own address as an untyped pointer, so the parent passed here
    // has to be a TPackTreeNode too.
    parent_ = parent ? static_cast<TPackTreeNode*>(const_cast<void*>(parent->GetObject())) : nullptr;
}

void TPackTreeNode::SetText(const std::string& text) {
    if (text == name_) return;
    name_ = text;
    for (auto* l : std::vector<ide::ITreeNodeEvents*>(listeners_)) l->NodeChanged();
}

// Merges all directories of this node into one level. If two path entries both contain com, a
// single com node results and holds both com directories.
void TPackTreeNode::BuildChildren() {
    children_ = platform::MakeComObject<ide::TMVCTreeNodeList>();
    childrenBuilt_ = true;
    if (!parent_) {
        // The root follows the paths of now; entries removed since drop out.
        directories_.Clear();
        AddPathDirectories(directories_);
    }
    // Package names compare with their case: com.Foo and com.foo are two packages.
    std::map<std::string, TPackTreeNode*> packages;
    std::set<std::string> classes, visited;
    std::vector<ComPtr<TPackTreeNode>> classNodes;
    // Directly below the root the full name is the name alone, giving com and not .com; below com,
    // foo becomes com.foo.
    auto full = [this](const std::string& n) { return fullName_.empty() ? n : fullName_ + "." + n; };
    for (int i = 0; i < directories_.GetCount(); ++i) {
        ComPtr<IDirectory> dir = directories_.Get(i);
        // A directory that is reachable twice is read once.
        if (!visited.insert(dir->GetPath()).second) continue;
        dir->Refresh(true);
        StringList subs;
        dir->GetSubdirectoryNames(subs);
        for (const auto& name : Alphabetical(subs)) {
            auto sub = dir->GetSubdirectory(name);
            auto it = packages.find(name);
            TPackTreeNode* node;
            if (it == packages.end()) {
                auto made = platform::MakeComObject<TPackTreeNode>(name, false, showClasses_, this, full(name));
                children_->Add(made.Get());
                node = made.Get();
                packages.emplace(name, node);
            } else {
                node = it->second;
            }
            // The package is listed even if its subdirectory cannot be had; it then gains no
            // directory from this entry.
            if (sub) node->directories_.Add(sub);
        }
        if (!showClasses_) continue;
        StringList exts, files;
        exts.Add(".java");
        exts.Add(".class");
        dir->GetFileNamesWithExtensions(exts, files, true);
        for (const auto& name : Alphabetical(files))
            if (classes.insert(name).second)
                classNodes.push_back(platform::MakeComObject<TPackTreeNode>(name, true, showClasses_, this, full(name)));
    }
    // Classes were held back until every directory was read, so that all packages come before
    // them.
    for (auto& c : classNodes) children_->Add(c.Get());
}

// The first lock ends before the reset, because ResetPackageTree takes the same non-recursive
// mutex and would deadlock. If another thread made the provider in between, the reset merely
// empties its root.
ComPtr<ide::TMVCTreeProvider> GetPackageTreeProvider() {
    {
        std::lock_guard g(gProviderLock);
        if (gProvider) return gProvider;
    }
    ResetPackageTree();
    std::lock_guard g(gProviderLock);
    return gProvider;
}

void ResetPackageTree() {
    ComPtr<ide::TMVCTreeProvider> provider;
    {
        std::lock_guard g(gProviderLock);
        if (!gProvider) {
            auto root = platform::MakeComObject<TPackTreeNode>("root", false, true, nullptr, "");
            gProvider = ide::TMVCTreeProvider::Create(root.Get());
            gProvider->SetShowRoot(false);
            return;
        }
        provider = gProvider;
    }
    // SetChildren calls listeners, so it runs with the lock released; one that asks for the
    // provider would otherwise block. The local reference keeps the provider alive meanwhile.
    if (auto root = provider->GetRoot()) root->SetChildren(nullptr);
}

void FreePackageTree() {
    // Declared before the guard and so destroyed after it: the provider's last release happens
    // with the mutex already free.
    ComPtr<ide::TMVCTreeProvider> p;
    std::lock_guard g(gProviderLock);
    p = std::move(gProvider);
}

std::vector<std::string> CompletePackageName(const std::string& prefix, bool withClasses) {
    std::vector<std::string> out;
    ComPtr<ide::ITreeNode> node = GetPackageTreeProvider()->GetRoot();
    std::string rest = prefix;
    // Walks down one node per dotted segment, matching case exactly. For "com.fo" it steps to com
    // and leaves "fo" as the rest; an unknown segment makes node null and the result empty.
    for (size_t dot; node && (dot = rest.find('.')) != std::string::npos;) {
        std::string segment = rest.substr(0, dot);
        rest.erase(0, dot + 1);
        ComPtr<ide::ITreeNode> next;
        if (auto children = node->GetChildren())
            for (int i = 0; i < children->GetCount(); ++i)
                if (children->Get(i)->GetText() == segment) {
                    next = children->Get(i);
                    break;
                }
        node = next;
    }
    if (!node) return out;
    auto children = node->GetChildren();
    if (!children) return out;
    for (int i = 0; i < children->GetCount(); ++i) {
        auto c = children->Get(i);
        std::string text = c->GetText();
        // The last part ignores case, unlike the segments before it. With "com." the rest is
        // empty, so every child of com matches.
        if (text.size() < rest.size() || !AnsiSameText(text.substr(0, rest.size()), rest)) continue;
        auto* p = static_cast<TPackTreeNode*>(const_cast<void*>(c->GetObject()));
        if (p->IsPackageNode()) out.push_back(p->GetFullName() + ".");
        else if (withClasses) out.push_back(p->GetFullName());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ide::ants
