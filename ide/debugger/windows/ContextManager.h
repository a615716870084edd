// The context manager of a debug process: its cache of what a stopped
// debuggee shows (threads, their frames, each frame's scopes, their
// variables and members, and watches). Records keep their identity across
// stops, so that a view's expanded rows survive stepping; everything below
// the scope list is fetched only when a view reads it after a stop.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ide/debugger/api/DebugApi.h"
#include "ide/debugger/windows/DebugCaches.h"

namespace ide::debugger {

// What the manager asks of the debug process that owns it.
class IContextOwner {
public:
    virtual ~IContextOwner() = default;
    // The debuggee's thread list (given back with FreeThreads), or null.
    virtual TDebugThreadList* GetThreads() = 0;
    virtual void FreeThreads(TDebugThreadList* list) = 0;
    virtual ITDebugThread* GetCurrentThread() = 0;
    // The array ranges chosen by the user; may be null.
    virtual TVarCache* VarCache() = 0;
    virtual bool ShowHexValues() = 0;
    // The variables' popup flips between hex and decimal values.
    virtual void SetShowHexValues(bool) {}
    // Bit 0x0400 of the first context tree's option word.
    virtual bool AllThreads() = 0;
};

class TContextManager;
class TcmgrThread;
class TcmgrFrame;
class TcmgrScope;
class TcmgrVar;

// Reference-counted base of every record: 1 at creation (the owner's); a
// record its owner dropped while a view holds it is orphaned and never
// refreshed again.
class TcmgrBase {
public:
    virtual ~TcmgrBase() = default;
    void AddRef() { ++refs_; }
    virtual void Release(bool orphan);
    bool Orphaned() const { return orphaned_; }
    int32_t RefCount() const { return refs_; }

protected:
    int32_t refs_ = 1;
    bool orphaned_ = false;
};

class TcmgrVar : public TcmgrBase {
public:
    TcmgrVar(TcmgrScope* owner, ITDebugInspect* parentInspector, int32_t index, ITDebugThread* thread,
             IContextOwner* context);
    ~TcmgrVar() override;
    const std::string& GetName();
    const std::string& GetValue();
    const std::string& GetTypeName();
    uint16_t GetAttributes();
    uint8_t GetFlags();
    bool HasMembers();
    // Null when the item has no members.
    const std::vector<TcmgrVar*>* GetMembers();
    void MarkDirty() { dirty_ = true; }
    void ClearMembers();
    ITDebugInspect* Inspector() const { return inspector_; }
    TcmgrScope* Owner() const { return owner_; }
    ITDebugThread* Thread() const { return thread_; }
    virtual void Refresh();
    // An orphaned variable lets go of its inspector and members at once, so
    // nothing it shows can outlive the back end.
    void Release(bool orphan) override;

protected:
    void ReadInspector(bool limitArrays);
    void DropInspector();
    TcmgrScope* owner_;
    TcmgrFrame* ownerFrame_;
    IContextOwner* context_;
    bool dirty_ = true;
    ITDebugThread* thread_;
    int32_t index_;
    ITDebugInspect* inspector_ = nullptr;
    bool ownsInspector_ = true;
    ITDebugInspect* parentInspector_;
    std::string name_, value_, typeName_;
    uint16_t attributes_ = 0;
    uint8_t flags_ = 0;
    std::vector<TcmgrVar*>* members_ = nullptr;
};

// A watch: an expression evaluated in the thread's top frame on every
// refresh, or bound to a variable whose inspector it shares.
class TcmgrWatch : public TcmgrVar {
public:
    TcmgrWatch(TcmgrVar* bound, ITDebugThread* thread, const std::string& expression, IContextOwner* context);
    ~TcmgrWatch() override;
    void Refresh() override;
    const std::string& Expression() const { return expression_; }
    TcmgrVar* Bound() const { return bound_; }

private:
    void FollowBound();
    std::string expression_;
    TcmgrVar* bound_;
};

class TcmgrScope : public TcmgrBase {
public:
    TcmgrScope(TcmgrFrame* frame, const TDebugScope& record);
    ~TcmgrScope() override;
    const std::vector<TcmgrVar*>& GetVariables();
    int32_t GetVarCount() const { return record_.variableCount; }
    const TDebugScope& Record() const { return record_; }
    TcmgrFrame* Frame() const { return frame_; }
    void MarkDirty() { dirty_ = true; }
    bool matched = false;
    bool kind1, kind2, kind4;

private:
    TcmgrFrame* frame_;
    TDebugScope record_;
    bool dirty_ = true;
    std::vector<TcmgrVar*>* variables_ = nullptr;
};

class TcmgrFrame : public TcmgrBase {
public:
    TcmgrFrame(TcmgrThread* thread, const std::string& text);
    ~TcmgrFrame() override;
    // The identity key leaves out the line: a frame that merely advanced keeps its record.
    bool SameFrame(const std::string& text) const;
    // An orphaned frame gives its scopes up at once (their variables hold it).
    void Release(bool orphan) override;
    void SetText(const std::string& text);
    static void ParseFrameText(const std::string& text, std::string parts[4]);
    const std::string& Text() const { return text_; }
    const std::string& ShortKey() const { return shortKey_; }
    const std::string& IdentityKey() const { return identityKey_; }
    TcmgrThread* Thread() const { return thread_; }
    int32_t number = 0;   // 1 = top of the stack
    int32_t unitWord = -1, lineWord = -1;
    int32_t handle = 0;
    bool matched = true;
    std::vector<TcmgrScope*> scopes;

private:
    TcmgrThread* thread_;
    std::string text_, shortKey_, identityKey_;
};

class TcmgrThread : public TcmgrBase {
public:
    TcmgrThread(TContextManager* manager, ITDebugThread* thread);
    ~TcmgrThread() override;
    void Refresh();
    ITDebugThread* Thread() const { return thread_; }
    int32_t Id() const { return id_; }
    TContextManager* Manager() const { return manager_; }
    bool matched = false;
    std::vector<TcmgrFrame*> frames;

private:
    void RefreshScopes(TcmgrFrame* frame, const TDebugCodePos& pos);
    TContextManager* manager_;
    int32_t id_;
    ITDebugThread* thread_;
};

// Rank of a scope's kind for sorting: locals first.
int ScopeKindRank(const TcmgrScope* scope);

class TContextManager {
public:
    explicit TContextManager(IContextOwner* owner);
    ~TContextManager();
    void Refresh();
    void SetAllThreads(bool all);
    bool AllThreads() const { return allThreads_; }
    void Clear();
    void RemoveThread(int32_t id);
    const std::vector<TcmgrThread*>& Threads() const { return threads_; }
    IContextOwner* Owner() const { return owner_; }

private:
    IContextOwner* owner_;
    bool allThreads_;
    std::vector<TcmgrThread*> threads_;
};

}  // namespace ide::debugger
