/*
 * Binds a source breakpoint to a class, method and location and has the JVMDI agent set it. verify
 * looks the line up and calls toggle, which either sends the request at once or puts it into
 * PendingBkPts when the channel cannot take calls. In the queued case the breakpoint stays
 * unsettled with awaiting_ set until PendingBkPts::apply sends the record and passes the answer to
 * setAnswered. setInVm_ already counts a queued set as present, so that a later clear is queued
 * behind it. The internal record at the end supplies file and line through client callbacks in
 * place of the IDE.
 */
#include "JavaSrcBkPt12.h"

#include <cstring>
#include <string>

#include "DbkApi.h"
#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"
#include "JavaEvaluator12.h"
#include "JavaFiles12.h"

namespace jvmdbk {

using dbk::DbkRc;
using dbk::HRESULT;

namespace {
// The file-name part of a path: behind the last backslash, else the last slash.
const char* fileNamePart(const char* name) {
    // A slash counts only when the name has no backslash: "src/a/Foo.java" and "src\a\Foo.java"
    // both give "Foo.java", but "a\b/Foo.java" gives "b/Foo.java". A name without either is
    // returned whole. The result points into the argument and lives no longer than it.
    const char* b = std::strrchr(name, '\\');
    if (!b) b = std::strrchr(name, '/');
    return b ? b + 1 : name;
}
}  // namespace

// ops may be null. One reference serves both clnt and callbacks and is released in the destructor.
JavaSrcBkPt12::JavaSrcBkPt12(dbk::IDbkSrcBkPtClntOps* ops, JavaEvaluator12* ev) : IBkPt(ev->process()), eval(ev) {
    DBK_LOG("JavaSrcBkPt::JavaSrcBkPt");
    DBK_LOG("JavaSrcBkPt12::JavaSrcBkPt");
    if (ops) ops->AddRef();
    clnt = ops;
    callbacks = ops;  // the base tells the IDE of verification through it
}

JavaSrcBkPt12::~JavaSrcBkPt12() {
    DBK_LOG("JavaSrcBkPt12::~JavaSrcBkPt");
    if (clnt) clnt->Release();
}

dbk::IInterface* JavaSrcBkPt12::findInterface(const dbk::Guid& iid) {
    if (iid == dbk::IDbkBkPt::IID || iid == dbk::IDbkSrcBkPt::IID) return static_cast<dbk::IDbkSrcBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT JavaSrcBkPt12::getFlags(uint32_t* f, uint32_t* o, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::getFlags");
    if (f) *f = flags;
    if (o) *o = options;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaSrcBkPt12::setOpt(uint32_t bits, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::setOpt");
    options |= bits;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaSrcBkPt12::setEnable(uint32_t enable, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::setEnable");
    if (process) {
        IBkPt::setEnable(enable);
        process->postBkptNtfyChanges();
    }
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaSrcBkPt12::isVerified(uint32_t* v) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::isVerified");
    *v = verified;
    return 0;
}

HRESULT JavaSrcBkPt12::isInvalid(uint32_t* v) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::isInvalid");
    *v = invalid;
    return 0;
}

HRESULT JavaSrcBkPt12::nLocations(uint32_t* count) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::nLocations");
    *count = nLocs;
    return 0;
}

// A Java breakpoint lists no code addresses.
HRESULT JavaSrcBkPt12::getLocs(uint32_t*, int32_t, int32_t* count) {
    dbk::DbkApiGuard g(session, "JavaSrcBkPt::getLocs");
    *count = 0;
    return 0;
}

void JavaSrcBkPt12::DbkRelease() {
    DBK_LOG(" JavaSrcBkPt12::DbkRelease");
    // A null process means the release was already done; the own reference must not be dropped
    // twice.
    if (!process) return;
    unverify();
    if (!process->unverifiedList.remove(this)) process->verifiedList.remove(this);
    // Queued sets point to this object without holding a reference. They must forget it before
    // Release, or apply would later call setAnswered on a destroyed breakpoint.
    eval->pending().forget(this);
    process = nullptr;
    Release();
}

const char* JavaSrcBkPt12::fileName() const {
    const char* fn = nullptr;
    if (clnt) clnt->getFn(&fn);
    return fn;
}

uint32_t JavaSrcBkPt12::line() const {
    uint32_t l = 0;
    if (clnt) clnt->getLn(&l);
    return l;
}

bool JavaSrcBkPt12::isAt(uint32_t classRef, uint32_t methodId, uint64_t loc) const {
    // cls and method are tested first because an unbound breakpoint has neither and so matches no
    // reported place.
    return cls && method && cls->classRef() == classRef && method->id() == methodId && location == loc;
}

void JavaSrcBkPt12::settle(bool isInvalid) {
    // A first verdict or a flipped one raises changed; settling twice with the same result does
    // not.
    if (!verified || invalid != uint32_t(isInvalid)) changed = 1;
    verified = 1;
    invalid = isInvalid ? 1 : 0;
    flags = 0;
}

void JavaSrcBkPt12::verify() {
    // With a set still queued, binding again could move cls, method and location away from the
    // place the agent is about to answer for. Such a breakpoint goes to the base only, as does a
    // verified or released one.
    if (!process || awaiting_ || verified) {
        IBkPt::verify();
        return;
    }
    const char* fn = fileName();
    const uint32_t ln = line();
    DBK_LOG("JavaSrcBkPt12::verify() (%s,%d) isVer %d isInv %d", fn ? fn : "", int(ln), int(verified), int(invalid));
    pos = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    JavaLinkUnit12* lu = eval->linkUnit();
    if (!lu) return;  // no class reported yet: stays unverified
    uint32_t fileIndex = 0;
    if (!clnt || !fn) {
        // A breakpoint without a client or file name has nothing to look up, so it is settled as
        // invalid at once instead of waiting for classes.
        settle(true);
    } else if (eval->getFileIndex(fn, &fileIndex), fileIndex == 0) {
        // No loaded class comes from the file: the agent reports its first one.
        eval->requestFileLoad(fileNamePart(fn));
        return;
    } else {
        pos = {fileIndex, ln, lu->key};
        JavaSourceFile12* file = eval->files().fileAt(fileIndex - 1);
        // The old binding is dropped before the search, so a failed lookup cannot leave toggle or
        // isAt working with a former class.
        cls = nullptr;
        method = nullptr;
        bool noCode = false;
        if (file->findLocation(static_cast<int32_t>(ln), &location, &cls, &method, &noCode)) {
            if (!cls || !method) {
                DBK_ASSERT_TEXT("clazz && meth");
                return;
            }
            if (!cls->debuggable) {
                // A class that is not debuggable gets its verdict without a request to the VM.
                settle(true);
            } else {
                toggle(true);
                // toggle leaves one of four results. Set at once, it is settled as valid; refused,
                // it is settled as invalid. Queued, setInVm() and awaiting_ are both true and
                // setAnswered settles it later. If nothing could be set and no refusal came, it
                // stays unverified and a later verify tries again.
                if (setInVm() && !awaiting_) settle(false);
                else if (!setInVm() && invalid) settle(true);
            }
        } else {
            // Perhaps a class loaded later (an inner class) has code there.
            if (!file->notifyRequested) {
                // The mark is kept on the file, so several breakpoints waiting for code in the
                // same file cause one request from here.
                file->notifyRequested = 1;
                eval->requestFileLoad(file->name);
            }
            return;
        }
    }
    DBK_LOG("JavaSrcBkPt12::bindToSymTab(%s) file %s->%d line %d nLoc %d", "JVM_SYMBOL_TABLE", fn ? fn : "",
            int(fileIndex), int(ln), int(nLocs));
    IBkPt::verify();
}

void JavaSrcBkPt12::toggle(bool on) {
    if (!cls || !method) return;
    CallJVMDIApi* api = eval->channel();
    const uint32_t c = cls->classRef(), m = method->id();
    const bool canSend = api && api->canCall();
    const bool live = process && process->alive;
    if (on && !setInVm()) {
        // An earlier refusal is wiped first, since verify reads invalid right after this call to
        // learn whether this attempt was refused.
        invalid = 0;
        if (canSend) {
            DBK_LOG("JavaSrcBkPt12::toggle on (0x%x,0x%x, 0x%x)", c, m, unsigned(location));
            if (api->setBreakpoint(c, m, location)) {
                setInVm_ = 1;
            } else {
                // The agent refused the place: the breakpoint cannot be set.
                DBK_LOG("ERROR JavaSrcBkPt12::toggle: %s", api->lastError().c_str());
                // Only an error text containing "refused" condemns the place; other errors leave
                // the breakpoint open for another try. The wording of lastError therefore decides
                // the outcome and must keep that word.
                if (api->lastError().find("refused") != std::string::npos) invalid = 1;
            }
        } else if (live) {
            // The answer comes when the agent takes the queued set.
            eval->pending().add(c, m, location, true, this);
            if (api) api->signalInterrupt();
            DBK_LOG("JavaSrcBkPt12::togglee deferred set (0x%x,0x%x, 0x%x)", c, m, unsigned(location));
            setInVm_ = 1;
            awaiting_ = true;
        }
    } else if (!on && setInVm()) {
        // Clearing awaiting_ makes setAnswered ignore a set that is still queued. With the queue
        // holding set then clear, apply sends both in that order and the VM ends up without the
        // breakpoint.
        setInVm_ = 0;
        awaiting_ = false;
        if (canSend) {
            DBK_LOG("JavaSrcBkPt12::toggle off (0x%x,0x%x, 0x%x)", c, m, unsigned(location));
            if (!api->clearBreakpoint(c, m, location))
                DBK_LOG("ERROR JavaSrcBkPt12::toggle off: %s", api->lastError().c_str());
        } else if (live) {
            eval->pending().add(c, m, location, false, nullptr);
            if (api) api->signalInterrupt();
            DBK_LOG("JavaSrcBkPt12::toggle deferred clear (0x%x,0x%x, 0x%x)", c, m, unsigned(location));
        }
    }
}

void JavaSrcBkPt12::setAnswered(bool ok) {
    if (!awaiting_) return;
    awaiting_ = false;
    // A failed set left nothing in the VM, so a later toggle(false) must not send a clear for it.
    if (!ok) setInVm_ = 0;
    settle(!ok);
    IBkPt::verify();
}

void JavaSrcBkPt12::unverify() {
    DBK_LOG("JavaSrcBkPt12::unVerify()");
    // A queued set has to be undone as well, although no verdict exists yet. In that case changed
    // is left alone, because no verified state is being withdrawn.
    if (verified || awaiting_) {
        toggle(false);
        nLocs = 0;
        if (verified) changed = 1;
        verified = 0;
        invalid = 0;
        flags = 1;
    }
    if (process) IBkPt::unverifyIfListed();
}

bool JavaSrcBkPt12::reVerify(uint32_t, bool) { return true; }

void JavaSrcBkPt12::print() {
    DBK_LOG("%s bkPt JavaSrc %x isVer %d isInv %d (%s,%d) class 0x%x method 0x%x loc 0x%x", verified ? "VER" : "UNVER",
            unsigned(uintptr_t(this)), int(verified), int(invalid), fileName() ? fileName() : "", int(line()),
            cls ? cls->classRef() : 0, method ? method->id() : 0, unsigned(location));
}

// ---- the queue ----------------------------------------------------------------

void PendingBkPts::add(uint32_t c, uint32_t m, uint64_t loc, bool set, JavaSrcBkPt12* bp) {
    // Class, method and location are stored as plain values, so the record can be sent even after
    // the breakpoint has gone.
    list_.push_back({c, m, loc, set, bp});
}

void PendingBkPts::forget(JavaSrcBkPt12* bp) {
    // The records stay in the queue; dropping a set here would leave the clear behind it without a
    // counterpart.
    for (auto& r : list_)
        if (r.bkpt == bp) r.bkpt = nullptr;
}

void PendingBkPts::apply(JavaEvaluator12* eval) {
    CallJVMDIApi* api = eval->channel();
    if (!api || !api->canCall()) {
        DBK_ASSERT_TEXT("eval->callJVMDI.canCall()");
        return;
    }
    bool answered = false;
    while (!list_.empty()) {
        // The record is copied and removed before it is sent, so the queue is consistent if the
        // answer leads to a new add. The loop tests empty() again each time and would send that
        // record too.
        PendingBkPt r = list_.front();
        list_.pop_front();
        DBK_LOG("PendingBkPts:: apply %s (0x%x,0x%x, 0x%x)", r.set ? "set" : "clear", r.classRef, r.methodId,
                unsigned(r.location));
        const bool ok = r.set ? api->setBreakpoint(r.classRef, r.methodId, r.location)
                              : api->clearBreakpoint(r.classRef, r.methodId, r.location);
        if (!ok) DBK_LOG("ERROR PendingBkPts::apply: %s", api->lastError().c_str());
        // Clears carry no breakpoint, and a forgotten set has lost its own; neither has anyone to
        // tell.
        if (r.set && r.bkpt) {
            r.bkpt->setAnswered(ok);
            answered = true;
        }
    }
    // One notification covers the whole batch, after the last record has been answered.
    if (answered) eval->process()->postBkptNtfyChanges();
}

// ---- the kernel's own breakpoints ------------------------------------------------

InternalJavaSrcBkPt12::InternalJavaSrcBkPt12(JavaSourceFile12* f, uint32_t l, dbk::IProc* p)
    : file(f), line(l), process(p), callbacks(new CallBacks(this)) {}

InternalJavaSrcBkPt12::~InternalJavaSrcBkPt12() {
    callbacks->rec = nullptr;
    callbacks->Release();
}

HRESULT InternalJavaSrcBkPt12::CallBacks::whenOccurs(uint32_t, dbk::IDbkThread*, uint32_t* stop) {
    *stop = 1;
    return 0;
}

HRESULT InternalJavaSrcBkPt12::CallBacks::onVerified(uint32_t onOff, uint32_t isInvalid) {
    DBK_LOG("InternalJavaSrcBkPt12:121 at %s %d onVerified onOff %d isInvalid %d", rec ? rec->file->name : "",
            rec ? int(rec->line) : 0, int(onOff), int(isInvalid));
    return 0;
}

HRESULT InternalJavaSrcBkPt12::CallBacks::getFn(const char** fileName) {
    *fileName = rec ? rec->file->name : nullptr;
    return 0;
}

HRESULT InternalJavaSrcBkPt12::CallBacks::getLn(uint32_t* l) {
    *l = rec ? rec->line : 0;
    return 0;
}

dbk::IInterface* InternalJavaSrcBkPt12::CallBacks::findInterface(const dbk::Guid& iid) {
    if (iid == dbk::IDbkSrcBkPtClntOps::IID || iid == dbk::IDbkBkPtClntOps::IID)
        return static_cast<dbk::IDbkSrcBkPtClntOps*>(this);
    return DbkCom::findInterface(iid);
}

}  // namespace jvmdbk
