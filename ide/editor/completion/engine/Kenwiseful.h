// The code-completion engine: follows the Java file being edited, keeps the
// caches that say which class each type name of that file stands for (kept
// fresh on the worker), and answers the completion commands' questions:
// the members after a qualifier, the classes of a package, the call and
// argument slot at the caret and the overloads of its method.
//
// Classes come from the sources (the project model's Java file nodes) and
// from class files (the stub archive, the project's output and libraries,
// read through the directory cache). A class address is
// "moxet:java:class//" + file path + "/" + dotted class name (nested levels
// joined by "$").
//
// Locks, always in this order and never the other way round: the buffer
// lock, then the editor kernel's section (a reader's snapshot); the parse
// lock is taken only after the snapshot is made; the engine's own lock is
// the innermost: it guards the caches and the class-file units only, and
// nothing else is called while it is held.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/ants/WorkerActions.h"
#include "ide/editor/completion/JavaSource.h"
#include "ide/editor/completion/SymbolRec.h"
#include "ide/util/Lock.h"

namespace ide::ants {
class TAnt;
class TAnt_JavaFile;
}  // namespace ide::ants

namespace ide::editor::completion {

// Symbol kinds of the caches.
enum : uint8_t { kResolved = 1, kUnresolved = 2 };

struct TKenwiseSymbol {
    std::string Name;
    std::string Address;
    uint8_t Kind = kResolved;
    int32_t First = 0, Second = 0;
    bool Stale = false;
};

// A class as the engine reaches it.
struct TClassRef {
    std::string Path;       // the file: a source, or a class file (in a folder or an archive)
    std::string ClassName;  // dotted, nested levels joined by "$"
    bool Valid() const { return !Path.empty() && !ClassName.empty(); }
    std::string Address() const { return "moxet:java:class//" + Path + "/" + ClassName; }
    static TClassRef FromAddress(const std::string& address);
};

// The call around the caret.
struct TCallInfo {
    std::string MethodName;
    TClassRef Class;
    std::string CallText;
    TMethodCallParams Slots;
    int SlotIndex = -1;
};

// Text taken backwards from the caret (column 1-based; the caret stands
// before that column). Kinds: 1 an expression (identifier characters, full
// stops, balanced parentheses and brackets, string literals), 2 an import
// name, 3 one identifier, 4 an identifier and "(", 5 as 1 with everything
// inside parentheses and brackets removed.
std::string TextBeforeCaret(const std::string& lineText, int column, int kind);
// Kind 5 text split at its last full stop.
void SplitQualifier(const std::string& text, std::string& qualifier, std::string& partial);

class TKenwiseful : public ants::ICompletionEngine {
public:
    TKenwiseful();
    ~TKenwiseful() override;

    // ---- the file followed ----
    // Takes only a Java source node (anything else follows nothing).
    void SetCurrentFile(ants::TAnt* node);
    ants::TAnt_JavaFile* CurrentFile() const { return current_; }
    std::string CurrentPath() const;
    // Forgets the file and everything found (the active project changed).
    void Reset() override;
    // Starts again from empty caches on the same file (new paths or options).
    void RefreshEngine();
    void FileChanged(ants::TAnt* node, bool research);
    // With PreResearch: the worker reads the project's directories again.
    void PreLoad(ants::TAnt_Project* project) override;
    // While another view edits the file, research is paused; queued research
    // is dropped. Resuming with `recheck` researches the current file again.
    void SuspendResearch();
    void ResumeResearch(bool recheck);
    bool ResearchSuspended() const { return suspended_; }
    // A designer viewer of the node shown or activated: research of the
    // current file pauses; an editor of it activated: research resumes.
    void ViewerOpened(ants::TAnt* node) override;
    void ViewerActivated(ants::TAnt* node) override;
    void EditorActivated(ants::TAnt* node) override;
    // Closes the member popup and hides the parameter hint (set by the widgets).
    std::function<void()> OnHidePopups;
    void ParseScheduled(ants::TAnt* node, bool flush);
    // Drops queued work and (when asked) researches the file again.
    void Recheck(bool research, bool forced);
    bool PreResearch = true;
    // The library archive searched when the project's paths find no class
    // (the JDK's stub archive; internal form).
    std::string FallbackArchive;

    // ---- the caches ----
    bool FindSymbol(const std::string& name, TKenwiseSymbol* out = nullptr);
    bool FindSymbolIn(const std::string& name, bool withClasses, TKenwiseSymbol* out = nullptr);
    bool FindClass(const std::string& dotted, TKenwiseSymbol* out = nullptr);
    void PutClass(const std::string& dotted, const std::string& address, uint8_t kind);
    void ClearCaches(bool withClasses);
    // Counts of the four caches: imports, type names, classes, own types.
    std::vector<int> CacheSizes();

    // ---- pending lists (served after the next parse) ----
    std::atomic<bool> MemberListPending{false}, ParamListPending{false};
    // Main thread: asks the editor of the current file for a list now (kind
    // 1 members, 2 parameters). Set by the widgets.
    std::function<void(int kind)> OnRePop;
    void RePopPending();
    // Main thread: the list form shows the data at the caret again (set by
    // the widgets; nothing without the form).
    std::function<void()> OnRefreshList;
    void RefreshKenwiseList();
    // The current file's editors paint again (with `full` their colours too),
    // so that names the research resolved or not are coloured as they are now.
    // From another thread the call is sent to the main thread.
    void RefreshEditorViews(bool full);
    // The caret of an editor moved to another line or column: while a
    // parameter hint shows, the worker asks for the list form at the new place.
    void EditorLineChanged();
    // True while the parameter hint shows (set by the widgets).
    std::function<bool()> ParamWindowShown;

    // ---- resolution ----
    // The current file's unit at a level; a parse when the text changed since.
    TUnitRef CurrentUnit(int level);
    // Parses the current file now (after an edit made by a command).
    void Reparse();
    // The unit of a source or class file; empty when the file has gone.
    TUnitRef UnitOfFile(const std::string& path, int level);
    std::string ResolveTypeName(const std::string& name, const std::string& filePath, bool useCache,
                                TCompilationUnit* unit, TType* context = nullptr);
    // The class of a dotted expression at the line of the current file; with
    // wantAnchor a method named last becomes the "#" anchor of the address.
    std::string ResolveExpression(const std::string& expression, int line, bool resolve, bool wantAnchor,
                                  bool keepMethodContext);
    // Members of a class and its supertypes with the access rules applied.
    void CollectMembers(TMemberList& list, const TClassRef& cls, const TMember* excluded, bool noMethods,
                        bool staticOnly, bool valuesOnly, const std::string& callerPackage, bool protectedVisible,
                        bool privateVisible, bool withInterfaces, bool withSupertypes, int line, bool withLocals,
                        int depth = 0);
    // The members offered after the qualifier at the position; null when nothing.
    std::unique_ptr<TMemberList> BuildMemberList(int line, int column, std::string* outType, bool noMethods,
                                                 const std::string& qualifier, const std::string& lineText);
    // The subpackages and classes of a dotted package along the paths ("*" first).
    std::unique_ptr<TMemberList> BuildImportList(const std::string& qualifier);
    // With the caret line's text, the call's qualifier is read from it.
    bool FindCallAtPosition(int line, int column, TCallInfo& out, const std::string* lineText = nullptr);
    // Parameter lists ("type name" joined by CR LF) of the method's overloads.
    std::vector<std::string> CollectOverloads(const TClassRef& cls, const std::string& methodName,
                                              bool protectedVisible, bool privateVisible,
                                              const std::string& callerPackage, int depth = 0);
    // The parameter slots of the last FindCallAtPosition.
    TMethodCallParams ParamSlots() const;

    // ---- ICompletionEngine (the worker's research actions) ----
    bool KnowsSymbol(const std::string& name) override;
    void TouchSymbol(const std::string& name) override;
    std::vector<std::string> Imports() override;
    void SetImports(const std::vector<std::string>& imports) override;
    void AddOwnClass(const std::string& name, const std::string& url, int position) override;
    void AddReferencedClass(const std::string& name, bool resolved, const std::string& url) override;
    void ClearReferencedClasses() override;
    void AddLoadedFileClass(const std::string& name, ants::TAnt* node) override;
    void AddPackage(const std::string& name, bool resolved, const std::string& url) override;
    void DropStale() override;
    void RefreshEnded() override;
    // The worker's research ended: the list form is refreshed on the main
    // thread, before the pending lists.
    void UpdateListView() override { listPending_ = true; }
    void UpdateListViewForLine() override;
    void PopupCheck() override { RePopPending(); }
    void ParseScheduled(ants::TAnt* node) override { ParseScheduled(node, false); }
    void FileChanged(ants::TAnt* node) override { FileChanged(node, true); }

private:
    using Cache = std::map<std::string, TKenwiseSymbol>;
    void StartResearch(bool research);
    void FlagStale();
    void PurgeUnresolved();
    TUnitRef ClassFileUnit(const std::string& path);
    TClassRef ResolveToRef(const std::string& name, const std::string& filePath, bool useCache, TCompilationUnit* unit,
                           TType* context);
    TType* TypeOf(TCompilationUnit* unit, const std::string& className) const;
    std::string TypeOfMember(const TClassRef& cls, const std::string& member, bool method, int depth);

    Lock lock_;  // the caches, busy and the class-file units
    Cache imports_, typeNames_, classes_, ownTypes_;
    std::vector<std::string> importList_;
    bool busy_ = false;
    std::map<std::string, TUnitRef> classUnits_;
    TMethodCallParams slots_;
    ants::TAnt_JavaFile* current_ = nullptr;
    uint64_t parsedForDue_ = 0;
    std::atomic<bool> listPending_{false};  // the due time of the edit the last forced parse saw
    std::atomic<bool> suspended_{false};
    void HidePopups();
};

// The one engine of the program (made on first use, registered with the
// worker's research actions and as the Java highlighter's symbol lookup);
// ReleaseKenwiseful frees it at shutdown.
TKenwiseful& GetKenwiseful();
void ReleaseKenwiseful();

}  // namespace ide::editor::completion
