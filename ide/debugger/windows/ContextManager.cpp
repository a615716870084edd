/*
 * Mirrors the state of the debugged program as a tree of records: threads, their call frames, the
 * scopes of a frame and the variables in them. TContextManager::Refresh matches the tree against
 * the current threads and calls, keeps the records that still fit and marks scopes dirty; values
 * are read later, when a getter asks. Records are reference counted. One that the tree drops while
 * a watch still holds it is orphaned: it no longer refreshes, and lives until its last reference
 * goes. A watch either follows such a variable or evaluates an expression of its own.
 */
#include "ide/debugger/windows/ContextManager.h"
#include "ide/debugger/windows/EvalMod.h"

#include <algorithm>
#include <cstring>

namespace ide::debugger {

namespace {

// Bytes up to the space character count as blank, control characters included. The cast keeps
// bytes from 0x80 up from turning negative where char is signed, which would trim them too.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

std::string TrimLeft(const std::string& s) {
    size_t a = 0;
    while (a < s.size() && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    return s.substr(a);
}

// The number of elements to which the first read of a larger array is cut, unless a range was
// chosen for it.
constexpr int32_t kArrayLimit = 100;

}  // namespace

// Passing orphan means that the owner gives the record up for good, not that a holder drops its
// reference. After the delete no member may be touched, hence the early return.
void TcmgrBase::Release(bool orphan) {
    if (--refs_ == 0) {
        delete this;
        return;
    }
    if (orphan) orphaned_ = true;
}

// ---- variables -------------------------------------------------------------------------

TcmgrVar::TcmgrVar(TcmgrScope* owner, ITDebugInspect* parentInspector, int32_t index, ITDebugThread* thread,
                   IContextOwner* context)
    : owner_(owner), ownerFrame_(owner ? owner->Frame() : nullptr), context_(context), thread_(thread),
      index_(index), parentInspector_(parentInspector) {
    // A record that descends from a scope keeps its frame alive.
    if (ownerFrame_) ownerFrame_->AddRef();
}

TcmgrVar::~TcmgrVar() {
    DropInspector();
    // Only the reference goes: a variable that ends must not orphan a live frame.
    if (ownerFrame_) ownerFrame_->Release(false);
}

// Members go first, as they read through this inspector. One borrowed from a bound variable is
// only forgotten, not deleted.
void TcmgrVar::DropInspector() {
    ClearMembers();
    if (inspector_ && ownsInspector_) inspector_->deleteInspect();
    inspector_ = nullptr;
    parentInspector_ = nullptr;
}

// If other holders remain, the inspector is let go now instead of at the last release, because
// what it inspects is ending. The record keeps the texts last read. Without other holders the
// destructor does the same work.
void TcmgrVar::Release(bool orphan) {
    if (refs_ > 1 && orphan) DropInspector();
    TcmgrBase::Release(orphan);
}

// The getters read lazily: Refresh returns at once unless the record is dirty. The reference
// returned is to a field that a later refresh overwrites.
const std::string& TcmgrVar::GetName() {
    Refresh();
    return name_;
}
const std::string& TcmgrVar::GetValue() {
    Refresh();
    return value_;
}
const std::string& TcmgrVar::GetTypeName() {
    Refresh();
    return typeName_;
}
uint16_t TcmgrVar::GetAttributes() {
    Refresh();
    return attributes_;
}
uint8_t TcmgrVar::GetFlags() {
    Refresh();
    return flags_;
}

bool TcmgrVar::HasMembers() {
    if (orphaned_) return false;
    Refresh();
    return members_ && !members_->empty();
}

// HasMembers is called for its refresh; its result is not needed. The pointer is null when there
// are no members, and ClearMembers deletes the vector, so do not keep it across a refresh.
const std::vector<TcmgrVar*>* TcmgrVar::GetMembers() {
    HasMembers();
    return members_;
}

// Takes the subtree down from the deepest level up. A member that a watch still holds is orphaned
// by Release(true) instead of deleted.
void TcmgrVar::ClearMembers() {
    if (!members_) return;
    for (TcmgrVar* m : *members_) {
        m->ClearMembers();
        m->dirty_ = true;
        m->Release(true);
    }
    delete members_;
    members_ = nullptr;
    // Asks for a new read, so a caller that has just finished reading must set dirty_ to false
    // after this call, not before.
    dirty_ = true;
}

// Copies value, name and type from the inspector and fits the member list to its member count. The
// inspector must not be null.
void TcmgrVar::ReadInspector(bool limitArrays) {
    bool chosen = false;  // a range the user chose is not cut to the first elements
    if (TVarCache* cache = context_ ? context_->VarCache() : nullptr)
        if (const TVarCacheItem* item = cache->Find(inspector_->getExpr()))
            if (item->first + item->count != 0) {
                // An item whose first and count are both 0 holds no range. One with first 200 and
                // count 50 leads to setRange(200, 50) and rules out the cut below.
                inspector_->setRange(item->first, item->count);
                chosen = true;
            }
    inspector_->setOptions(!(context_ && context_->ShowHexValues()));
    value_ = inspector_->getValue();
    name_ = inspector_->getTitleLine();
    typeName_ = inspector_->getTypeName();
    const int32_t m = inspector_->getMemberCount();
    if (m < 1) {
        ClearMembers();
        dirty_ = false;
        return;
    }
    // An array of 5000 elements is cut to the range (0, 100), one of exactly 100 is left whole.
    // Once member records exist the cut is not made again.
    if (limitArrays && !chosen && m > kArrayLimit && !members_ && (flags_ & kInspectArray)) {
        inspector_->setRange(0, kArrayLimit);
        flags_ |= kInspectRange;
    }
    if (!members_) members_ = new std::vector<TcmgrVar*>;
    // The count is asked for again, since setting a range may have changed it.
    const size_t want = size_t(std::max(0, inspector_->getMemberCount()));
    // Only the difference is added or released at the end, so a member that remains keeps its
    // record and a watch bound to it goes on working. Indexes start at 0 here, but at 1 for the
    // variables of a scope.
    while (members_->size() < want)
        members_->push_back(new TcmgrVar(owner_, inspector_, int32_t(members_->size()), thread_, context_));
    while (members_->size() > want) {
        members_->back()->Release(true);
        members_->pop_back();
    }
    // Members are only marked; each is read when its own getter is called, so unopened ones cost
    // nothing.
    for (TcmgrVar* v : *members_) v->dirty_ = true;
}

// Gets or refreshes the inspector, tries a second way if that yields none, then reads it or drops
// the members. An orphaned record is left as it is.
void TcmgrVar::Refresh() {
    if (!dirty_ || orphaned_) return;
    if (!inspector_) {
        TDebugVarInfo info;
        // A member comes from its parent's inspector, a scope's variable from the thread by scope
        // record, frame handle and index. The texts are taken from info even if no inspector was
        // returned.
        if (parentInspector_) {
            inspector_ = parentInspector_->getMemberInspect(index_, info);
        } else if (owner_) {
            TcmgrFrame* f = owner_->Frame();
            inspector_ = thread_->getVariableInfoEx(owner_->Record(), f ? f->handle : 0, index_, info);
        }
        name_ = info.name;
        typeName_ = info.typeName;
        attributes_ = info.attributes;
        value_ = info.value;
    } else if (inspector_->isValid() && !inspector_->refresh()) {
        // The members go before the inspector they read through. The null pointer then leads into
        // the second attempt below.
        ClearMembers();
        inspector_->deleteInspect();
        inspector_ = nullptr;
    }
    if (!inspector_) {
        if (parentInspector_) {
            inspector_ = parentInspector_->getSubInspect(index_);
        } else if (owner_ && owner_->Frame() && thread_->getCallCount() > 0) {
            int32_t handle = 0;
            // The variable is looked up by name at the position of its own frame, not of the
            // innermost call.
            TDebugCodePos pos = thread_->getCallPos(owner_->Frame()->number, nullptr, nullptr, handle);
            inspector_ = thread_->newInspect(name_.c_str(), pos, handle);
        }
    }
    flags_ = 0;
    if (inspector_ && inspector_->isValid()) {
        flags_ = inspector_->getFlags();
        ReadInspector(true);
    } else {
        ClearMembers();
    }
    // Set last, because ClearMembers may have turned it on again.
    dirty_ = false;
}

// ---- watches ---------------------------------------------------------------------------

TcmgrWatch::TcmgrWatch(TcmgrVar* bound, ITDebugThread* thread, const std::string& expression,
                       IContextOwner* context)
    : TcmgrVar(nullptr, nullptr, 0, thread, context), expression_(expression), bound_(bound) {
    // Stands as the name until an inspector supplies its title line.
    name_ = expression;
    attributes_ = 0x01FF;
    if (bound_) bound_->AddRef();
}

// For a bound watch the order matters: members go while the inspector exists, the pointer is
// cleared so that the base destructor leaves it alone, and the variable, which may free it, is
// released last. An unbound watch leaves its own inspector to the base destructor.
TcmgrWatch::~TcmgrWatch() {
    if (bound_) {
        ClearMembers();
        inspector_ = nullptr;  // shared with the bound variable
        bound_->Release(false);
    }
}

// The variable's refresh may fetch its inspector anew, and its end frees it:
// the watch then lets go of the old one and of the members read through it
// before anything touches them.
void TcmgrWatch::FollowBound() {
    if (!bound_->Orphaned()) bound_->Refresh();
    ITDebugInspect* now = bound_->Orphaned() ? nullptr : bound_->Inspector();
    // With the same inspector the members read through it still hold, so they stay.
    if (now == inspector_ && !bound_->Orphaned()) return;
    ClearMembers();
    inspector_ = nullptr;
    dirty_ = true;
    // The variable is gone for good (its frame or its run ended): so is what the watch shows.
    if (bound_->Orphaned()) orphaned_ = true;
}

void TcmgrWatch::Refresh() {
    // Done even when the watch is not dirty, since the variable may have changed its inspector in
    // the meantime.
    if (bound_ && !orphaned_) FollowBound();
    if (!dirty_ || orphaned_) return;
    // An unbound watch starts over at each refresh, because its expression is resolved at the
    // position of the innermost call, which moves as the program runs.
    if (!bound_ && inspector_) {
        ClearMembers();
        inspector_->deleteInspect();
        inspector_ = nullptr;
    }
    std::string text;  // the value of an expression that has no inspector
    if (!inspector_) {
        if (bound_) {
            bound_->Refresh();
            inspector_ = bound_->Inspector();
            // Keeps DropInspector from deleting an inspector that belongs to the bound variable.
            ownsInspector_ = false;
        } else if (thread_ && thread_->getCallCount() > 0) {
            int32_t handle = 0;
            TDebugCodePos pos = thread_->getCallPos(1, nullptr, nullptr, handle);
            inspector_ = thread_->newInspect(expression_.c_str(), pos, 0);
            // An expression with operators has no inspector: its value is evaluated as text.
            if (!inspector_) text = EvaluateWithThread(thread_, pos, expression_);
        }
    } else if (inspector_->isValid()) {
        inspector_->refresh();
    }
    if (inspector_ && inspector_->isValid()) {
        flags_ = inspector_->getFlags();
        // Passing false means a watched array is not cut to kArrayLimit elements.
        ReadInspector(false);
        attributes_ = 0x01FF;
    } else if (!text.empty()) {
        typeName_.clear();
        value_ = text;
        ClearMembers();
    } else {
        typeName_ = kUnknownValue;
        value_ = kUnknownValue;
        ClearMembers();
    }
    dirty_ = false;
}

// ---- scopes ----------------------------------------------------------------------------

TcmgrScope::TcmgrScope(TcmgrFrame* frame, const TDebugScope& record)
    : kind1((record.kindBits & 1) != 0), kind2((record.kindBits & 2) != 0), kind4((record.kindBits & 4) != 0),
      frame_(frame), record_(record) {}

TcmgrScope::~TcmgrScope() {
    if (!variables_) return;
    for (TcmgrVar* v : *variables_) v->Release(true);
    delete variables_;
}

// The first request creates the records, with indexes from 1 to variableCount (1, 2, 3 for three
// variables). Later requests keep them and, if the scope was marked dirty, mark them for reading.
// The shared empty vector lets a scope without records still return a reference.
const std::vector<TcmgrVar*>& TcmgrScope::GetVariables() {
    static const std::vector<TcmgrVar*> none;
    if (dirty_ && !orphaned_) {
        if (!variables_) {
            variables_ = new std::vector<TcmgrVar*>;
            for (int32_t i = 1; i <= record_.variableCount; ++i)
                variables_->push_back(new TcmgrVar(this, nullptr, i, frame_->Thread()->Thread(),
                                                   frame_->Thread()->Manager()->Owner()));
        }
        for (TcmgrVar* v : *variables_) v->MarkDirty();
        dirty_ = false;
    }
    return variables_ ? *variables_ : none;
}

// The lowest bit set decides: kind bits 6 give rank 1, and none of the three gives rank 3.
int ScopeKindRank(const TcmgrScope* s) {
    if (s->kind1) return 0;
    if (s->kind2) return 1;
    if (s->kind4) return 2;
    return 3;
}

// ---- frames ----------------------------------------------------------------------------

TcmgrFrame::TcmgrFrame(TcmgrThread* thread, const std::string& text) : thread_(thread) { SetText(text); }

TcmgrFrame::~TcmgrFrame() {
    for (TcmgrScope* s : scopes) s->Release(true);
}

// Breaks a cycle: the frame owns scopes, these own variables, and each variable holds the frame.
// With three variables the count is 1 + 3; it rises to 5 for the guard, falls to 2 as the
// variables go and to 1 after it, and the last call deletes the frame. If a watch holds one
// variable, the frame survives as an orphan.
void TcmgrFrame::Release(bool orphan) {
    if (refs_ > 1 && orphan && !orphaned_) {
        orphaned_ = true;
        AddRef();  // the scopes' variables release this frame while it lets them go
        std::vector<TcmgrScope*> gone;
        gone.swap(scopes);
        for (TcmgrScope* s : gone) s->Release(true);
        // A plain decrement, so that the base Release below stays the one place that can delete
        // the frame here.
        --refs_;
    }
    TcmgrBase::Release(orphan);
}

// Splits "a: b, c, d" into its four parts. "a: b, c" leaves the last one empty, "a: b" fills only
// the first, and a text without a colon fills none. Further commas stay in the last part.
void TcmgrFrame::ParseFrameText(const std::string& text, std::string parts[4]) {
    for (int i = 0; i < 4; ++i) parts[i].clear();
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return;
    parts[0] = Trim(text.substr(0, colon));
    std::string rest = TrimLeft(text.substr(colon + 1));
    const size_t c1 = rest.find(',');
    if (c1 == std::string::npos) return;
    parts[1] = Trim(rest.substr(0, c1));
    rest = TrimLeft(rest.substr(c1 + 1));
    const size_t c2 = rest.find(',');
    if (c2 == std::string::npos) {
        parts[2] = rest;
        return;
    }
    parts[2] = Trim(rest.substr(0, c2));
    parts[3] = Trim(rest.substr(c2 + 1));
}

// The second part is left out of both keys, as it may change while the frame stays the same: "a:
// 1, c, d" and "a: 2, c, d" share the identity "a,c,d".
void TcmgrFrame::SetText(const std::string& text) {
    text_ = text;
    std::string p[4];
    ParseFrameText(text, p);
    shortKey_ = p[0] + "," + p[2];
    identityKey_ = p[0] + "," + p[2] + "," + p[3];
}

bool TcmgrFrame::SameFrame(const std::string& text) const {
    std::string p[4];
    ParseFrameText(text, p);
    return identityKey_ == p[0] + "," + p[2] + "," + p[3];
}

// ---- threads ---------------------------------------------------------------------------

TcmgrThread::TcmgrThread(TContextManager* manager, ITDebugThread* thread)
    : manager_(manager), id_(thread->getId()), thread_(thread) {}

TcmgrThread::~TcmgrThread() {
    for (TcmgrFrame* f : frames) f->Release(true);
}

// Rebuilds the frame list from the thread's calls. If the thread is not suspended or has no calls,
// the new list stays empty and the old frames are released.
void TcmgrThread::Refresh() {
    for (TcmgrFrame* f : frames) f->matched = false;
    const int32_t n = thread_->getCallCount();
    const uint8_t state = thread_->getState();
    std::vector<TcmgrFrame*> fresh;
    if (n > 0 && (state & kThreadSuspended)) {
        // Matched position by position from the bottom of the stack, so the
        // outer frames keep their records while the inner ones change.
        ptrdiff_t cursor = ptrdiff_t(frames.size()) - 1;
        // With old frames C, B, A and a new stack D, C, B, A, call 4 meets A, 3 meets B, 2 meets
        // C, and call 1 finds no old record left, so D gets a new one.
        for (int32_t k = n; k >= 1; --k) {
            char buffer[512] = {};
            thread_->getCallHeader(k, buffer, sizeof buffer);
            buffer[sizeof buffer - 1] = 0;
            const std::string text = buffer;
            TcmgrFrame* record = nullptr;
            if (cursor >= 0) {
                TcmgrFrame* old = frames[size_t(cursor)];
                if (old->SameFrame(text)) {
                    old->matched = true;
                    old->SetText(text);
                    record = old;
                    // Matched records leave the old list, so what remains in it after the loop is
                    // what to release. Erasing at the cursor shifts only positions already passed.
                    frames.erase(frames.begin() + cursor);
                }
                // Moves on after a mismatch too: each old frame is compared with one call only.
                --cursor;
            }
            if (!record) record = new TcmgrFrame(this, text);
            fresh.insert(fresh.begin(), record);
        }
    }
    for (TcmgrFrame* f : frames) f->Release(true);
    frames = std::move(fresh);
    // Kept frames are renumbered as well, since a call added or ended below them in the list
    // shifts their position and may change the handle.
    for (size_t i = 0; i < frames.size(); ++i) {
        TcmgrFrame* f = frames[i];
        const int32_t k = int32_t(i) + 1;
        int32_t handle = 0;
        const TDebugCodePos pos = thread_->getCallPos(k, nullptr, nullptr, handle);
        f->number = k;
        f->handle = handle;
        if (pos.unitId > 0) RefreshScopes(f, pos);
    }
}

void TcmgrThread::RefreshScopes(TcmgrFrame* f, const TDebugCodePos& pos) {
    // At an unchanged position the scopes stay the same and only their values may differ, so no
    // new list is requested.
    if (pos.unitId == f->unitWord && pos.line == f->lineWord) {
        for (TcmgrScope* s : f->scopes) s->MarkDirty();
        return;
    }
    TDebugScopeList* list = thread_->getScopeList(pos);
    f->unitWord = pos.unitId;
    f->lineWord = pos.line;
    if (f->scopes.empty()) {
        for (TDebugScope* r : *list) f->scopes.push_back(new TcmgrScope(f, *r));
    } else {
        for (TcmgrScope* s : f->scopes) s->matched = false;
        for (TDebugScope* r : *list) {
            auto it = std::find_if(f->scopes.begin(), f->scopes.end(), [&](TcmgrScope* s) {
                // Testing matched as well lets two entries with the same id claim two different
                // records.
                return !s->matched && s->Record().scopeId == r->scopeId;
            });
            if (it != f->scopes.end()) (*it)->matched = true;
            else {
                auto* s = new TcmgrScope(f, *r);
                s->matched = true;
                f->scopes.push_back(s);
            }
        }
        bool removed = false;
        // Runs backwards so that an erase does not move the entries still to be visited.
        for (ptrdiff_t i = ptrdiff_t(f->scopes.size()) - 1; i >= 0; --i) {
            TcmgrScope* s = f->scopes[size_t(i)];
            if (s->matched) {
                s->MarkDirty();
            } else {
                s->Release(true);
                f->scopes.erase(f->scopes.begin() + i);
                removed = true;
            }
        }
        if (removed && !f->scopes.empty())
            std::sort(f->scopes.begin(), f->scopes.end(),
                      [](TcmgrScope* a, TcmgrScope* b) { return ScopeKindRank(a) < ScopeKindRank(b); });
    }
    thread_->freeScopeList(list);
}

// ---- the manager -----------------------------------------------------------------------

TContextManager::TContextManager(IContextOwner* owner) : owner_(owner), allThreads_(owner->AllThreads()) {}

TContextManager::~TContextManager() { Clear(); }

// Matches thread records by the thread's address, adds new ones, drops those no longer listed and
// refreshes the rest. Without a list every record is dropped.
void TContextManager::Refresh() {
    for (TcmgrThread* t : threads_) t->matched = false;
    TDebugThreadList* list = nullptr;
    TDebugThreadList one;
    if (allThreads_) {
        list = owner_->GetThreads();
    } else if (ITDebugThread* current = owner_->GetCurrentThread()) {
        // Wraps the current thread in a local list so that both modes share the loop; only a list
        // from GetThreads is handed to FreeThreads.
        one.push_back(current);
        list = &one;
    }
    if (list) {
        for (ITDebugThread* bt : *list) {
            auto it = std::find_if(threads_.begin(), threads_.end(),
                                   [&](TcmgrThread* r) { return r->Thread() == bt; });
            if (it != threads_.end()) {
                (*it)->matched = true;
            } else {
                auto* r = new TcmgrThread(this, bt);
                r->matched = true;
                threads_.push_back(r);
            }
        }
        if (allThreads_) owner_->FreeThreads(list);
    }
    for (ptrdiff_t i = ptrdiff_t(threads_.size()) - 1; i >= 0; --i) {
        TcmgrThread* r = threads_[size_t(i)];
        if (r->matched) {
            r->Refresh();
        } else {
            r->Release(true);
            threads_.erase(threads_.begin() + i);
        }
    }
}

// Going to all threads rebuilds the records from nothing; going back keeps the current thread's
// record, and Refresh drops the others.
void TContextManager::SetAllThreads(bool all) {
    if (all == allThreads_) return;
    if (all) Clear();
    allThreads_ = all;
    Refresh();
}

void TContextManager::Clear() {
    while (!threads_.empty()) {
        threads_.back()->Release(true);
        threads_.pop_back();
    }
}

// An unknown id changes nothing. A later Refresh adds the thread again if the owner still reports
// it.
void TContextManager::RemoveThread(int32_t id) {
    auto it = std::find_if(threads_.begin(), threads_.end(), [&](TcmgrThread* r) { return r->Id() == id; });
    if (it == threads_.end()) return;
    (*it)->Release(true);
    threads_.erase(it);
}

}  // namespace ide::debugger
