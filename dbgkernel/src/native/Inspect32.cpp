/*
 * Inspects values of a stopped thread through a block that the evaluator library allocates and
 * fills. An inspection checks the position's owner, makes the block on first use, refuses to start
 * while the host is busy, and then goes through request(), which runs the library on the
 * evaluation thread and either finishes at once or leaves the rest to a completion callback. The
 * library's own answer lands in inspRc_, while result tells whether the request itself worked.
 * Once filled, the block is read by accessors that ask the library directly. An inspector marked
 * invalid stays so, and its accessors give defaults.
 */
#include "Inspect32.h"

#include <memory>

#include "DbEval32.h"
#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"
#include "IThread.h"
#include "NativeEvaluator.h"

namespace dbk {

namespace {
// Placeholder text for getMember and getProperty; being static, it stays valid after they return.
const char kEmpty[] = "{}";
}

// A null host is survivable because the methods test invalid_ or block_ before they use host_.
Inspect32::Inspect32(IThread* thread, NativeEvaluator* host) : IInspect(thread), host_(host) {
    if (!host_) {
        DBK_ASSERT_TEXT("!\"IInspect32:: unable to determine evaluator!\"");
        invalidate();
    }
}

Inspect32::~Inspect32() {
    DBK_LOG("~IInspect32, deleting inspector %x, with block %x", unsigned(reinterpret_cast<uintptr_t>(this)), block_);
    // A library still inside a request it was given up on keeps the block:
    // it must not be called from here at the same time.
    if (host_ && block_ && !host_->host().busy())
        if (DbEval32* l = lib()) l->disposeBlock(&block_);
}

void Inspect32::invalidate() {
    invalid_ = true;
    unavailable = 1;
}

// A given position is imported into the kernel's numbering; the evaluator
// that owns it must be this inspector's host.
bool Inspect32::hostFor(CodePos& pos) {
    if (!pos.f && !pos.l) return true;
    if (proc->codePosMap.importCodePos(&pos) == host_) return true;
    DBK_ASSERT_TEXT("!\"IInspect32:: unable to determine evaluator!\"");
    invalidate();
    return false;
}

DbEval32* Inspect32::lib() { return host_ ? host_->library() : nullptr; }

// The block is made once and reused by later inspections. A return of 0 from newBlock is not
// enough proof of success: EvalAsm::newBlock, for one, returns 0 without setting the block, so
// block_ itself is tested too.
bool Inspect32::blockInit() {
    if (block_) return true;
    DbEval32* l = lib();
    if (!l || l->newBlock(&block_, 0) != 0 || !block_) {
        DBK_ASSERT_TEXT("(!\"IInspect32:  inspBlockInit failed\")");
        block_ = 0;
        return false;
    }
    DBK_LOG("IInspect32, adding inspector %x, with block %x", unsigned(reinterpret_cast<uintptr_t>(this)), block_);
    return true;
}

// Runs op on the evaluation thread and passes its int to apply. A pending return means that apply
// has been left to the completion callback; otherwise apply has already run. Pass deferrable as
// false when the caller needs the answer before it returns.
DbkRc Inspect32::request(std::function<int(DbEval32*)> op, std::function<void(int)> apply, bool deferrable) {
    host_->bindThread(thread);
    // Shared rather than a plain local, because a parked request finishes after this frame is gone
    // and both the operation and the completion still use it.
    auto answer = std::make_shared<int>(0);
    // The operation's int travels in answer only; rc tells whether the request ran, not what the
    // library thought of it.
    DbkRc rc = host_->host().call([op, answer](DbEval32* l) {
        *answer = op(l);
        return DbkRc::ok();
    });
    if (rc.isPending() && deferrable && host_->host().deferred() && host_->callRunner()) {
        // The inspector stays alive until its request has ended.
        AddRef();
        DbkRc p = host_->callRunner()(thread, [this, answer, apply](int outcome) {
            // Only outcome 1 applies the answer; any other leaves the caller's value untouched and
            // sets DBKERR_EVAL. Release must come last, as it can drop the last reference while
            // this lambda still uses the inspector.
            if (outcome == 1) {
                if (apply) apply(*answer);
                result = DbkRc::ok();
            } else {
                result = DbkRc::error(DBKERR_EVAL);
            }
            Release();
        });
        // Stored only while pending, so that a result already set by the completion is not
        // overwritten.
        if (p.isPending()) result = p;
        return p;
    }
    // Nobody will run the debuggee for this request, so each call the library parks in is ended as
    // not returned. A library that makes two calls takes two rounds: resumeCall answers 0, then 1,
    // and deferred() turns false. A negative answer means it did not respond, and the loop gives
    // up.
    while (host_->host().deferred())
        if (host_->host().resumeCall(false) < 0) break;
    // This runs even when rc is an error, and the answer may then still be its initial 0, so
    // callers have to look at rc as well. A pending rc becomes ok on the next line, which is why a
    // caller that passed deferrable as false never sees pending.
    if (apply) apply(*answer);
    return rc.isPending() ? DbkRc::ok() : rc;
}

void Inspect32::inspect(const std::string& text, CodePos pos, uint32_t context) {
    DBK_LOG("IInspect32::inspect");
    if (invalid_) return;
    result = DbkRc::ok();
    if (!hostFor(pos)) return;
    if (!blockInit()) { invalidate(); return; }
    if (host_->host().busy()) {
        DBK_LOG("inspect : nested evaluation error");
        result = DbkRc::error(DBKERR_THREAD_STATE);
        return;
    }
    // Cleared before the request, so a deferred inspection reads as 0 until its completion stores
    // the real answer. refreshInspector takes a non-zero value as a failed inspection.
    inspRc_ = 0;
    // The block and the text are captured by value because the operation can still be running
    // after this method has returned.
    const uint32_t b = block_;
    DbkRc rc = request([b, text, pos, context](DbEval32* l) { return l->inspect(b, text.c_str(), pos, context); },
                       [this](int r) { inspRc_ = r; }, true);
    if (rc.isPending()) { DBK_LOG("inspect deferred"); return; }
    // On success result keeps the ok set above, even if the library answered non-zero; that answer
    // is found in inspRc_ alone.
    if (!rc.isOk()) result = rc;
    DBK_LOG("inspect completed _inspRc %d", inspRc_);
}

// Same route and same inspRc_ as inspect, without an expression text, so a non-zero answer here
// also stops later refreshes.
void Inspect32::inspectLocals(CodePos pos, uint32_t context) {
    DBK_LOG("IInspect32::inspectLocals");
    if (invalid_) return;
    result = DbkRc::ok();
    if (!hostFor(pos)) return;
    if (!blockInit()) { invalidate(); return; }
    if (host_->host().busy()) {
        DBK_LOG("inspect : nested evaluation error");
        result = DbkRc::error(DBKERR_THREAD_STATE);
        return;
    }
    inspRc_ = 0;
    const uint32_t b = block_;
    DbkRc rc = request([b, pos, context](DbEval32* l) { return l->inspectLocals(b, pos, context); },
                       [this](int r) { inspRc_ = r; }, true);
    if (rc.isPending()) { DBK_LOG("inspectLocals deferred"); return; }
    if (!rc.isOk()) result = rc;
    DBK_LOG("inspectLocals completed _inspRc %d", inspRc_);
}

void Inspect32::subInspect(Inspect32* parent, uint32_t kind, uint32_t index) {
    if (invalid_) return;
    DBK_LOG("IInspect32::subInspect");
    // Both blocks go to one library, so parent and child must share a host, and the parent must
    // already have a block. blockInit stands last so that no block is made for an unusable parent.
    if (!parent || !parent->host_ || parent->host_ != host_ || !parent->block_ || !blockInit()) {
        invalidate();
        return;
    }
    if (host_->host().busy()) {
        DBK_LOG("subinspect : nested evaluation error");
        result = DbkRc::error(DBKERR_THREAD_STATE);
        return;
    }
    result = DbkRc::ok();
    // With a range starting at 100, index 3 of the parent is passed on as 103.
    DbEval32* l = lib();
    // A ranged parent counts its members from its range's start.
    if (l->InspectFlags(parent->block_) & 0x10) index += l->InspectRangeIndex(parent->block_);
    inspRc_ = 0;
    const uint32_t pb = parent->block_, b = block_;
    DbkRc rc = request([pb, b, index, kind](DbEval32* lb) { return lb->subInspect(pb, b, index, kind); },
                       [this](int r) { inspRc_ = r; }, true);
    if (rc.isPending()) { DBK_LOG("subinspect deferred"); return; }
    if (!rc.isOk()) result = rc;
    DBK_LOG("subinspect completed _inspRc %d", inspRc_);
}

// ----- the read-only accessors: defaults when invalid, else the library's answer

#define INSPECT_ACCESSOR(method, type, def, call, guardName)   \
    HRESULT Inspect32::method(type* out) {                    \
        DbkApiGuard g(thread->session, guardName);            \
        *out = def;                                           \
        if (invalid_ || !block_ || !lib()) return 0;          \
        *out = lib()->call(block_);                           \
        return 0;                                             \
    }

// Each line expands to a method that stores its default first and then asks the library directly
// on the caller's thread, not through request(). Text results are the library's own pointers,
// handed on without a copy.
INSPECT_ACCESSOR(inspkind, uint32_t, 5, InspectKind, "W32Thread::inspkind")
INSPECT_ACCESSOR(flags, uint32_t, 4, InspectFlags, "W32Thread::flags")
INSPECT_ACCESSOR(memberCount, uint32_t, 0, InspectMemberCount, "IInspect32::memberCount")
INSPECT_ACCESSOR(propertyCount, uint32_t, 0, InspectPropertyCount, "IInspect32::propertyCount")
INSPECT_ACCESSOR(methodCount, uint32_t, 0, InspectMethodCount, "IInspect32::methodCount")
INSPECT_ACCESSOR(titleLine, const char*, nullptr, InspectTitleLine, "IInspect32::titleLine")
INSPECT_ACCESSOR(typeName, const char*, nullptr, InspectTypeName, "IInspect32::typeName")
INSPECT_ACCESSOR(address, uint32_t, 0, InspectAddress, "IInspect32::address")
INSPECT_ACCESSOR(value, const char*, nullptr, InspectValue, "IInspect32::value")
INSPECT_ACCESSOR(originalString, const char*, nullptr, InspectOriginalString, "IInspect32::originalString")
INSPECT_ACCESSOR(errStr, const char*, nullptr, inspectErrStr, "IInspect32::errStr")
INSPECT_ACCESSOR(inspectRangeStartIndex, uint32_t, 0, InspectRangeIndex, "IInspect32::inspectRangeIndex()")
#undef INSPECT_ACCESSOR

HRESULT Inspect32::setInspectRange(uint32_t first, uint32_t count) {
    DbkApiGuard g(thread->session, "IInspect32::setIspectRange");
    // Nothing is remembered here: the range is handed to the library, and subInspect asks the
    // library again for the start index.
    if (!invalid_ && block_ && lib()) lib()->InspectSetRange(block_, first, count);
    return 0;
}

HRESULT Inspect32::objectSourcePos(CodePos* pos) {
    DbkApiGuard g(thread->session, "IInspect32::objectSourcePos");
    *pos = CodePos{};
    if (invalid_ || !block_ || !lib()) return 0;
    *pos = lib()->InspectObjectSourcePos(block_);
    if (pos->l) proc->codePosMap.exportCodePos(host_, pos);
    return 0;
}

HRESULT Inspect32::getMember(uint32_t n, const char** name, const char** type, const char** text, uint32_t* w1,
                             uint32_t* w2, uint32_t* w3, uint32_t* status, DbkRc* rc) {
    DbkApiGuard g(thread->session, "IInspect32::getMember");
    *rc = DbkRc::ok();
    if (name) *name = kEmpty;
    if (type) *type = kEmpty;
    if (text) *text = kEmpty;
    for (uint32_t* w : {w1, w2, w3})
        if (w) *w = 0;
    // Stays in place if the request cannot be made or fails; the caller sees it as 0xFFFFFFFA.
    if (status) *status = uint32_t(-6);
    if (invalid_ || !block_) {
        *rc = DbkRc::error(DBKERR_EVAL);
        return 0;
    }
    DBK_LOG("        Inspect-getMember (%d)", int(n));
    if (host_->host().busy()) {
        DBK_LOG("nested evaluation error");
        *rc = DbkRc::error(DBKERR_THREAD_STATE);
        return 0;
    }
    // The library fills five words: three text pointers, then two numbers. They are read right
    // after the request, so it is not deferrable, and a call into the debuggee is ended instead of
    // awaited.
    uintptr_t outs[5] = {};
    int api = 0;
    const uint32_t b = block_;
    *rc = request([b, n, &outs](DbEval32* l) { return l->getInspectorMember(b, n, outs); },
                  [&api](int r) { api = r; }, false);
    if (!rc->isOk()) return 0;
    if (api == 0) {
        if (name) *name = reinterpret_cast<const char*>(outs[0]);
        if (type) *type = reinterpret_cast<const char*>(outs[1]);
        if (text) *text = reinterpret_cast<const char*>(outs[2]);
        if (w1) *w1 = uint32_t(outs[3]);
        if (w2) *w2 = uint32_t(outs[4]);
    }
    if (status) *status = uint32_t(api);
    DBK_LOG("GetMember completed apiRC %d", api);
    return 0;
}

HRESULT Inspect32::getProperty(uint32_t n, const char** name, const char** type, const char** text, uint32_t* w,
                               uint32_t* status, DbkRc* rc) {
    DbkApiGuard g(thread->session, "IInspect32::getProperty");
    *rc = DbkRc::ok();
    if (name) *name = kEmpty;
    if (type) *type = kEmpty;
    if (text) *text = kEmpty;
    if (w) *w = 0;
    if (status) *status = uint32_t(-6);
    if (invalid_ || !block_) {
        *rc = DbkRc::error(DBKERR_EVAL);
        return 0;
    }
    if (host_->host().busy()) {
        *rc = DbkRc::error(DBKERR_THREAD_STATE);
        return 0;
    }
    uintptr_t outs[5] = {};
    int api = 0;
    const uint32_t b = block_;
    *rc = request([b, n, &outs](DbEval32* l) { return l->getInspectorProperty(b, n, outs); },
                  [&api](int r) { api = r; }, false);
    // The word handed out is outs[4]; outs[3] is not passed on.
    if (rc->isOk() && api == 0) {
        if (name) *name = reinterpret_cast<const char*>(outs[0]);
        if (type) *type = reinterpret_cast<const char*>(outs[1]);
        if (text) *text = reinterpret_cast<const char*>(outs[2]);
        if (w) *w = uint32_t(outs[4]);
    }
    // Unlike in getMember, this also replaces the default after a failed request, so read rc
    // before status.
    if (status) *status = uint32_t(api);
    return 0;
}

HRESULT Inspect32::getMeth(uint32_t n, uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5,
                           uint32_t* result) {
    DbkApiGuard g(thread->session, "IInspect32::getMeth");
    *result = uint32_t(-1);
    if (invalid_ || !block_ || !lib()) return 0;
    *result = uint32_t(lib()->getInspectorMethod(block_, n, o1, o2, o3, o4, o5 ? *o5 : 0));
    return 0;
}

HRESULT Inspect32::inspRc(uint32_t* v) {
    DbkApiGuard g(thread->session, "W32Thread::inspRc");
    *v = invalid_ ? uint32_t(-1) : uint32_t(inspRc_);
    return 0;
}

HRESULT Inspect32::refreshInspector(uint32_t* status) {
    DbkApiGuard g(thread->session, "IInspect32::refreshInspector");
    DBK_LOG("IInspect32::refreshInspector(0x%x)", unsigned(reinterpret_cast<uintptr_t>(this)));
    *status = 0;
    if (invalid_ || !block_) {
        *status = uint32_t(-1);
        return 0;
    }
    result = DbkRc::ok();
    // A first inspection that failed keeps its answer.
    if (inspRc_ != 0) {
        *status = uint32_t(inspRc_);
        return 0;
    }
    if (host_->host().busy()) {
        DBK_LOG("inspect : nested evaluation error");
        result = DbkRc::error(DBKERR_THREAD_STATE);
        *status = uint32_t(-1);
        return 0;
    }
    const uint32_t b = block_;
    // A refresh that ends later gives its answer to the inspector's result.
    auto answer = std::make_shared<int>(0);
    // Tells the callback whether this method has already returned. If the library answers 3 at
    // once, status is 3 and inspRc_ stays 0, so the next refresh asks again. If the refresh is
    // deferred, status is 0 now, the callback later stores 3 in inspRc_, and the next refresh
    // returns that 3 without asking.
    auto later = std::make_shared<bool>(false);
    DbkRc rc = request([b](DbEval32* l) { return l->refreshInspector(b); },
                       [this, answer, later](int v) {
                           *answer = v;
                           if (*later) inspRc_ = v;
                       },
                       true);
    if (rc.isPending()) {
        *later = true;
        DBK_LOG("inspect refresh deferred");
        *status = 0;
        return 0;
    }
    const int r = *answer;
    if (!rc.isOk()) result = rc;
    *status = uint32_t(r);
    DBK_LOG("inspect refresh completed, result = %d", r);
    return 0;
}

HRESULT Inspect32::verifyInspector(uint32_t* r) {
    DbkApiGuard g(thread->session, "IInspect32::verifyInspector");
    *r = uint32_t(-1);
    if (!invalid_ && block_ && lib()) *r = uint32_t(lib()->verifyInspect(block_));
    return 0;
}

HRESULT Inspect32::changeInspectValue(uint32_t index, const char* text, uint32_t* status, DbkRc* rc) {
    DbkApiGuard g(thread->session, "IInspect32::changeInspectValue");
    *rc = DbkRc::ok();
    if (status) *status = 0;
    if (invalid_ || !block_) {
        *rc = DbkRc::error(DBKERR_EVAL);
        return 0;
    }
    if (host_->host().busy()) {
        DBK_LOG("nested evaluation error");
        *rc = DbkRc::error(DBKERR_THREAD_STATE);
        return 0;
    }
    // A new value that calls into the program: the change is pending (apiRc 0)
    // until the call and the assignment have ended.
    auto api = std::make_shared<int>(0);
    const uint32_t b = block_;
    // Copied because a deferred change can outlive the caller's buffer; null is treated as empty
    // text.
    const std::string value = text ? text : "";
    *rc = request([b, index, value](DbEval32* l) { return l->changeInspectValue(b, index, value.c_str()); },
                  [api](int r) { *api = r; }, true);
    // status keeps the 0 set above; how the deferred change ended shows in result.
    if (rc->isPending()) {
        DBK_LOG("changeInspect deferred");
        return 0;
    }
    if (status) *status = uint32_t(*api);
    DBK_LOG("ChangeInspect completed apiRC %d", *api);
    return 0;
}

HRESULT Inspect32::changePropertyValue(uint32_t index, const char* text, uint32_t* status, DbkRc* rc) {
    DbkApiGuard g(thread->session, "IInspect32::changePropertyValue");
    *rc = DbkRc::ok();
    if (status) *status = 0;
    if (invalid_ || !block_) {
        *rc = DbkRc::error(DBKERR_EVAL);
        return 0;
    }
    if (host_->host().busy()) {
        *rc = DbkRc::error(DBKERR_THREAD_STATE);
        return 0;
    }
    // Not deferrable, unlike changeInspectValue: a change that has to call into the debuggee gets
    // that call ended as not returned, and status carries what the library then answers. The local
    // can be captured by reference because request() applies the answer before it returns.
    int api = 0;
    const uint32_t b = block_;
    const std::string value = text ? text : "";
    *rc = request([b, index, value](DbEval32* l) { return l->changePropertyValue(b, index, value.c_str()); },
                  [&api](int r) { api = r; }, false);
    if (status) *status = uint32_t(api);
    return 0;
}

HRESULT Inspect32::setOptions(uint32_t a, uint32_t, uint32_t c, uint32_t d, uint32_t e, uint32_t* r) {
    DbkApiGuard g(thread->session, "IInspect32::setOptions");
    *r = uint32_t(-1);
    if (invalid_ || !block_ || !lib()) return 0;
    // The library's return value is dropped, so *r = 0 says only that the options were handed
    // over.
    lib()->setInspectOptions(block_, a, c, d, e);
    *r = 0;
    return 0;
}

HRESULT Inspect32::setDisplayFlags(uint32_t f, uint32_t* r) {
    // Checked ahead of everything else because r is written unconditionally below.
    if (!r) {
        DBK_ASSERT_TEXT("(setFlags != NULL)");
        return 0;
    }
    DbkApiGuard g(thread->session, "IInspect32::setDisplayFlags");
    *r = 0;
    // Only the block is tested, not invalid_, so an inspector invalidated after its block was made
    // still passes the flags on.
    if (block_ && lib()) *r = uint32_t(lib()->InspectDisplayFlags(block_, f));
    return 0;
}

}  // namespace dbk
