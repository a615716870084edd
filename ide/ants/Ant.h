// The node base of the project model: identity (URL), usage counts that decide
// when a node is freed (always on the main thread), change notifications to
// the model root and to listeners, and the default behaviour of every node.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ide/ants/Url.h"
#include "ide/util/Lock.h"

namespace ide::ants {

class TAnt;
class TAntHill;
class TAntQueen;
class TAntBreakPoint;

// Failures of node operations (usage counts, read-only containers, ...).
class EAntError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Seconds since 1970 (UTC); 0 = none.
using AntDate = int64_t;
AntDate AntNow();

// What a node stands for; the factory's makers pick the class by it.
enum class AntKind {
    Unknown, Base, TextFile, JavaFile, Project, Container, Folder, Package, WorkSet, Directory, System,
    HTMLFile, ImageFile, DeployableFile, BinaryDeployableFile, IDLFile, Grep, SubDir
};

// A node's context menu as the model builds it (the shell shows it).
struct TAntMenuItem {
    std::string Caption;  // "-" is a separator
    int Tag = 0;
    bool Enabled = true;
    bool Checked = false;
    std::function<void()> OnClick;
};

struct TAntMenu {
    std::vector<TAntMenuItem> Items;
    TAntMenuItem& Add(std::string caption, std::function<void()> onClick = {}, int tag = 0) {
        Items.push_back({std::move(caption), tag, true, false, std::move(onClick)});
        return Items.back();
    }
    void DeleteTagged(int tag) { std::erase_if(Items, [tag](const TAntMenuItem& i) { return i.Tag == tag; }); }
    const TAntMenuItem* Find(const std::string& caption) const {
        for (auto& i : Items)
            if (i.Caption == caption) return &i;
        return nullptr;
    }
};

// Change kinds of NotifyChanging / NotifyChanged.
enum : int { ckGone = 0, ckIdentity = 1, ckContent = 2, ckChildren = 3, ckStructure = 4 };

// The node listener. A node stores the plain pointer and holds no count.
struct IAntListener : platform::IInterface {
    static constexpr platform::Guid IID = platform::MakeGuid("{F8F123C0-5154-11D0-83FE-444553540000}");
    virtual void StructureChanged(TAnt* node) = 0;
    virtual void ChildrenChanged(TAnt* node) = 0;
    virtual void AntGone(TAnt* node) = 0;
    virtual void AntChanged(TAnt* node) = 0;
};

class TAnt {
public:
    TAnt(std::string url, TAntHill* hill, TAntQueen* queen);
    virtual ~TAnt();
    TAnt(const TAnt&) = delete;
    TAnt& operator=(const TAnt&) = delete;

    // ---- virtual operations (defaults of the base) ----
    virtual void closed() {}
    virtual void setDate(AntDate) = 0;
    virtual AntDate getDate() = 0;
    virtual void setText(const std::string& oldName, const std::string& newName) = 0;
    virtual bool isSpecial() { return false; }
    virtual void offerReload() = 0;
    virtual void load() = 0;
    virtual void unload() {}
    virtual bool isModified() { return false; }
    virtual void setModified(bool) = 0;
    virtual void print() = 0;
    virtual bool canPrint() { return false; }
    virtual void save(bool /*saveAs*/, bool /*flag*/) {}
    virtual bool isBuildable() { return false; }
    virtual void setGenerated(bool) {}
    virtual bool isGenerated() { return false; }
    virtual void setReadOnly(bool) = 0;
    virtual bool isReadOnly() { return true; }
    virtual bool isRunnable() { return false; }
    // The list belongs to the node and is valid until the next call.
    virtual const std::vector<TAnt*>* getChildren() { return nullptr; }
    virtual const std::vector<TAnt*>* getStructure() { return nullptr; }
    virtual void closeNode() {}
    virtual bool isLoaded() { return false; }
    virtual void showProperties(uint8_t /*page*/) {}
    virtual bool hasProperties() { return false; }
    virtual void markBreakpoint(TAntBreakPoint*, bool /*isNew*/) {}
    virtual void unmarkBreakpoint(TAntBreakPoint*) {}
    virtual void markLine(int) {}
    virtual void showExecutionPoint(int /*line*/, int /*column*/, bool /*refresh*/, int /*process*/) {}
    virtual void clearLineMarks() {}
    virtual void reload() { load(); }
    virtual bool isChangedOnDisk(bool& refreshViews) { refreshViews = false; return false; }
    virtual int getImageIndex() { return imageIndex_; }
    virtual void setPropertyText(const std::string&) {}
    virtual void addedToProject(TAnt* /*project*/) {}
    virtual bool skipsSave() { return false; }
    virtual bool hasStructure() { return false; }
    virtual void rebuildStructure() {}
    virtual bool canUndo() { return false; }
    virtual void undo() = 0;
    virtual bool canRedo() { return false; }
    virtual void redo() = 0;
    virtual void preventUndo() {}
    virtual bool closeQuery();
    virtual void viewed() {}
    // The text a drop of the node into an editor inserts; false when none.
    virtual bool getDropText(std::string& /*text*/, bool& /*flag*/) { return false; }
    // Adds the node's items; true when any was added.
    // The base adds "Class &Hierarchy" to Java sources and containers.
    virtual bool buildContextMenu(TAntMenu& menu, bool withCommands, TAnt* tagNode);
    virtual AntKind Kind() const = 0;

    // The add-ins hear of node events: 500 a text node loaded, 502 a modified
    // node asked whether it may close (false: it may not, nobody is asked),
    // 503 a text or project node saved, 504 a project file written (empty:
    // nobody; the answer counts only for 502).
    static inline std::function<bool(int code, TAnt* node)> OnAddinNodeEvent;

    // ---- usage counts ----
    void IncUsage();
    void DecUsage();
    void IncProjectUsage();
    void DecProjectUsage();
    bool IsInUse() const;
    bool IsInProjectUse() const { return projectUsage_.load() > 0; }
    int UsageCount() const;
    int ProjectUsageCount() const { return projectUsage_.load(); }

    void BeginReadWrite() { ++readerWriters_; }
    void EndReadWrite();
    void AddViewer() { ++viewers_; }
    void RemoveViewer();
    void SuspendNotifications() { ++notifySuspend_; }
    void ResumeNotifications();

    void AddListener(IAntListener* listener);
    void RemoveListener(IAntListener* listener);
    void NotifyChanging(int kind);
    void NotifyChanged(int kind);

    void Rename(const std::string& newName);
    void UnloadIfIdle();
    void Save() { save(false, false); }

    // ---- fields ----
    const std::string& URL() const { return url_; }
    const URLPtr& ParsedURL() const { return parsedUrl_; }
    TAntHill* Hill() const { return hill_; }
    TAntQueen* Queen() const { return queen_; }
    const std::string& DisplayName() const { return displayName_; }
    void SetDisplayName(std::string name) { displayName_ = std::move(name); }
    void SetImageIndex(int i) { imageIndex_ = i; }
    bool ExpandedByDefault() const { return expandedByDefault_; }
    bool Cached() const { return cached_; }
    bool Dying() const { return dying_; }
    bool InProject() const { return inProject_; }
    bool CloseHandled() const { return closeHandled_; }
    void SetCloseHandled(bool b) { closeHandled_ = b; }
    // Set while the node's run environment starts.
    bool RunStarting = false;

protected:
    // Changes the node's URL (callers uncache before and recache after).
    void SetURL(std::string url);

    bool expandedByDefault_ = false;

private:
    friend class TAntFactory;

    std::unique_ptr<XThreadList<IAntListener*>> listeners_;
    Lock listenerCreateLock_;
    int usage_ = 0;  // under the factory lock
    std::string url_;
    URLPtr parsedUrl_;
    TAntQueen* queen_;
    std::atomic<int> projectUsage_{0};
    TAntHill* hill_;
    std::string displayName_;
    int imageIndex_ = 0;
    std::atomic<int> readerWriters_{0};
    std::atomic<int> viewers_{0};
    std::atomic<int> notifySuspend_{0};
    bool cached_ = false;
    bool dying_ = false;
    bool inProject_ = false;
    bool closeHandled_ = false;
};

// Default behaviour of every operation the base leaves abstract.
class TAnt_Base : public TAnt {
public:
    TAnt_Base(std::string url, TAntHill* hill, TAntQueen* queen, AntKind kind = AntKind::Base)
        : TAnt(std::move(url), hill, queen), kind_(kind) {}

    void setDate(AntDate d) override { date_ = d; }
    AntDate getDate() override { return date_; }
    void setText(const std::string&, const std::string&) override {}
    void offerReload() override {}
    void load() override {}
    bool isModified() override { return modified_; }
    void setModified(bool m) override { modified_ = m; }
    void print() override;
    void setGenerated(bool g) override { generated_ = g; }
    bool isGenerated() override { return generated_; }
    void setReadOnly(bool) override {}
    void undo() override;
    void redo() override;
    AntKind Kind() const override { return kind_; }

private:
    AntKind kind_;
    bool generated_ = false;
    bool modified_ = false;
    AntDate date_ = 0;
};

// The node of a URL that no maker accepts or creates.
class TAnt_Unknown : public TAnt_Base {
public:
    TAnt_Unknown(std::string url, TAntHill* hill, TAntQueen* queen);
    void setDate(AntDate) override;
    AntDate getDate() override { return 0; }
    void load() override;
    void setModified(bool) override;
    AntKind Kind() const override { return AntKind::Unknown; }
};

// Child order: folders, then packages, then the rest, each by display name
// without regard to case. Negative, 0 or positive.
int CompareChildren(TAnt* a, TAnt* b);

}  // namespace ide::ants
