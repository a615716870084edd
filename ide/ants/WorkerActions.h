// The units of work the background worker runs for code completion: parse
// requests of edited files, the refresh of one file's completion data with
// its class and import resolvers, the finishing actions, caret line changes
// and the re-reading of a project's directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ide/ants/Ant.h"
#include "ide/util/Worker.h"

namespace ide::ants {

class TAnt_Project;

// What a text-file node offers its parse requests.
class IParseTarget {
public:
    virtual ~IParseTarget() = default;
    // Monotonic milliseconds (64 bits, never wrapping) at which the scheduled
    // parse is due; 0 when none is scheduled.
    virtual uint64_t ParseDueTime() = 0;
    virtual bool AutoStructure() = 0;
    virtual void parseAndUpdate(bool force) = 0;
    // Main thread, after the parse.
    virtual void structureChanged() = 0;
};

// The code-completion engine as the worker actions feed it.
class ICompletionEngine {
public:
    virtual ~ICompletionEngine() = default;
    virtual bool KnowsSymbol(const std::string& name) = 0;
    virtual void TouchSymbol(const std::string& name) = 0;
    virtual std::vector<std::string> Imports() = 0;
    virtual void SetImports(const std::vector<std::string>& imports) = 0;
    virtual void AddOwnClass(const std::string& name, const std::string& url, int position) = 0;
    virtual void AddReferencedClass(const std::string& name, bool resolved, const std::string& url) = 0;
    virtual void ClearReferencedClasses() = 0;
    virtual void AddLoadedFileClass(const std::string& name, TAnt* node) = 0;
    virtual void AddPackage(const std::string& name, bool resolved, const std::string& url) = 0;
    virtual void DropStale() = 0;
    virtual void RefreshEnded() = 0;
    virtual void UpdateListView() = 0;
    virtual void UpdateListViewForLine() = 0;
    // Main thread: re-opens the completion popup when one was showing.
    virtual void PopupCheck() = 0;
    // Main thread: an edit of the node scheduled a parse.
    virtual void ParseScheduled(TAnt* node) { (void)node; }
    // Main thread: the worker parsed the node again.
    virtual void FileChanged(TAnt* node) { (void)node; }
    // Main thread: the active project changed or a container lost a child;
    // the engine forgets its file and what it found.
    virtual void Reset() {}
    // Main thread: a project was opened or built; its directories are read again.
    virtual void PreLoad(TAnt_Project* project) { (void)project; }
    // Main thread: another viewer of the node (a designer) was shown or
    // activated; research of the node pauses until an editor of it is active.
    virtual void ViewerOpened(TAnt* node) { (void)node; }
    virtual void ViewerActivated(TAnt* node) { (void)node; }
    virtual void EditorActivated(TAnt* node) { (void)node; }
};

ICompletionEngine* CompletionEngine();
void SetCompletionEngine(ICompletionEngine* engine);

// A parse result as the refresh walks it.
struct TKwMember {
    std::string Name, Type;
};
struct TKwClass {
    std::string Name;
    std::string NestedName;  // "Outer.Inner"
    int Position = 0;
    bool IsInterface = false;
    std::string SuperClass;
    std::vector<std::string> Interfaces;
    std::vector<TKwMember> Members;
    std::vector<TKwClass> Inner;
};
struct TKwUnit {
    std::string Package;
    std::vector<std::string> Imports;
    std::vector<std::string> TypeNames;
    std::vector<TKwClass> Classes;
    std::vector<std::string> FieldTypes;
};

// Follows one node: the node reference is cleared when the node goes.
class TAntActionLink : private IAntListener {
public:
    explicit TAntActionLink(TAnt* node);
    virtual ~TAntActionLink();
    TAntActionLink(const TAntActionLink&) = delete;
    TAntActionLink& operator=(const TAntActionLink&) = delete;

protected:
    // Under the link's lock: the node, or null once it went.
    TAnt* linked_;
    Lock linkLock_;
    // Stops following the node (lock held).
    void Forget();

private:
    platform::HRESULT QueryInterface(const platform::Guid&, void** o) override {
        *o = nullptr;
        return platform::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void StructureChanged(TAnt*) override {}
    void ChildrenChanged(TAnt*) override {}
    void AntGone(TAnt* node) override;
    void AntChanged(TAnt*) override {}
};

class TWorkerAntParser : public WorkerParseRequest, public TAntActionLink {
public:
    explicit TWorkerAntParser(TAnt* node);
    bool IsReady() override;
    void Execute() override;
};

class TWorkerKenwise : public WorkerAction {
public:
    // Takes a usage reference on the Java file node for its life.
    TWorkerKenwise(TKwUnit unit, TAnt* javaFile, bool startPause);
    ~TWorkerKenwise() override;
    void Execute() override;

private:
    TKwUnit unit_;
    TAnt* node_;
    bool startPause_;
};

class TWorkerClassResolver : public WorkerAction {
public:
    TWorkerClassResolver(std::string name, std::string filePath, bool fromImport)
        : name_(std::move(name)), path_(std::move(filePath)), fromImport_(fromImport) {}
    void Execute() override;

private:
    std::string name_, path_;
    bool fromImport_;
};

class TWorkerImportResolver : public WorkerAction {
public:
    TWorkerImportResolver(std::string import, std::string filePath) : import_(std::move(import)), path_(std::move(filePath)) {}
    void Execute() override;

private:
    std::string import_, path_;
};

class TWorkerFinallyDone : public WorkerAction {
public:
    void Execute() override;
};

class TWorkerCheckRePop : public WorkerAction {
public:
    void Execute() override;
};

class TWorkerEditorLineChange : public WorkerAction {
public:
    bool SameAs(const WorkerAction* other) const override;
    void Execute() override;
};

class TWorkerStartPause : public WorkerAction {
public:
    void Execute() override;
};

class TWorkerPreLoad : public WorkerAction {
public:
    // Takes a usage reference on the project for its life.
    explicit TWorkerPreLoad(TAnt_Project* project);
    ~TWorkerPreLoad() override;
    bool SameAs(const WorkerAction* other) const override;
    void Execute() override;

private:
    TAnt_Project* project_;
    // The paths' entries, read on the thread that posts (the project's
    // settings belong to the main thread).
    std::vector<std::string> entries_;
};

// An import stripped of a trailing ".*" or "." (texts under three characters stay).
std::string StripImport(const std::string& import);
// Makes WorkerQueueParse post TWorkerAntParser requests.
void RegisterParseRequests();

}  // namespace ide::ants
