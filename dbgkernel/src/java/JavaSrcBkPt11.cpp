/*
 * Binds a source breakpoint to a byte-code address and patches the VM there. verify asks the
 * client for file and line, turns them into an address through the link unit and the source file,
 * and has toggle write the opcode; unverify takes it out again. The flags verified, invalid and
 * changed carry the outcome to the base class, while setInVm_ records whether the patch is in
 * place. DbkRelease has to run while process is still set, because undoing the binding and leaving
 * the lists both need it.
 */
#include "JavaSrcBkPt11.h"

#include "DbkApi.h"
#include "IDbk.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "JavaProc11.h"

namespace jvmdbk {

using dbk::DbkRc;
using dbk::HRESULT;

// ops may be null. clnt and callbacks share the one reference taken here, which the destructor
// gives back.
JavaSrcBkPt11::JavaSrcBkPt11(dbk::IDbkSrcBkPtClntOps* ops, JavaSessionEvaluator11* ev)
    : IBkPt(ev->process()), eval(ev) {
    DBK_LOG("JavaSrcBkPt11::JavaSrcBkPt");
    if (ops) ops->AddRef();
    clnt = ops;
    callbacks = ops;  // the base tells the IDE of verification through it
}

JavaSrcBkPt11::~JavaSrcBkPt11() {
    DBK_LOG("JavaSrcBkPt11::~JavaSrcBkPt");
    if (clnt) clnt->Release();
}

dbk::IInterface* JavaSrcBkPt11::findInterface(const dbk::Guid& iid) {
    if (iid == dbk::IDbkBkPt::IID || iid == dbk::IDbkSrcBkPt::IID) return static_cast<dbk::IDbkSrcBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT JavaSrcBkPt11::getFlags(uint32_t* f, uint32_t* o, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::getFlags");
    if (f) *f = flags;
    if (o) *o = options;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaSrcBkPt11::setOpt(uint32_t bits, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::setOpt");
    // Bits are only added: options 1 followed by a call with 4 gives 5.
    options |= bits;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaSrcBkPt11::setEnable(uint32_t enable, DbkRc* rc) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::setEnable");
    // After DbkRelease process is null; the call then changes nothing and still reports ok.
    if (process) {
        IBkPt::setEnable(enable);
        process->postBkptNtfyChanges();
    }
    *rc = DbkRc::ok();
    return 0;
}

HRESULT JavaSrcBkPt11::isVerified(uint32_t* v) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::isVerified");
    *v = verified;
    return 0;
}

HRESULT JavaSrcBkPt11::isInvalid(uint32_t* v) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::isInvalid");
    *v = invalid;
    return 0;
}

HRESULT JavaSrcBkPt11::nLocations(uint32_t* count) {
    dbk::DbkApiGuard g(session, "ISrcBkPt::nLocations");
    *count = 0;
    return 0;
}

// A Java breakpoint lists no code addresses.
HRESULT JavaSrcBkPt11::getLocs(uint32_t*, int32_t, int32_t* count) {
    dbk::DbkApiGuard g(session, "JavaSrcBkPt::getLocs");
    *count = 0;
    return 0;
}

void JavaSrcBkPt11::DbkRelease() {
    // A null process marks a breakpoint already released, so a second call does not drop a second
    // reference.
    if (!process) return;
    unverify();
    // The breakpoint must leave its list before Release, which may destroy it and would leave the
    // list with a dangling pointer.
    if (!process->unverifiedList.remove(this)) process->verifiedList.remove(this);
    process = nullptr;
    Release();
}

void JavaSrcBkPt11::toggle(bool on) {
    if (on && !setInVm_) {
        if (!codeAddr) {
            DBK_ASSERT_TEXT("( pc )");
            return;
        }
        // The evaluator keeps the replaced opcode with the patch.
        if (!eval->core().plantBreak(codeAddr, false)) DBK_ASSERT_TEXT("( nWritten == 1 )");
        DBK_LOG("JavaSrcBkPt11::toggle on addr 0x%x", codeAddr);
        setInVm_ = 1;
    } else if (!on && setInVm_) {
        // Without a host no opcode is written back; only the flag below is cleared.
        if (eval->core().host()) eval->core().removeBreak(codeAddr);
        DBK_LOG("JavaSrcBkPt11::toggle off addr 0x%x", codeAddr);
        setInVm_ = 0;
    }
}

void JavaSrcBkPt11::setInvalid() {
    // changed rises only when the state really moves, so repeating the verdict announces nothing
    // new.
    if (!verified || !invalid) changed = 1;
    verified = 1;
    invalid = 1;
    flags = 0;
}

void JavaSrcBkPt11::verify() {
    if (!process || verified) {
        IBkPt::verify();
        return;
    }
    const char* fn = nullptr;
    uint32_t ln = 0;
    if (clnt) {
        clnt->getFn(&fn);
        clnt->getLn(&ln);
    }
    DBK_LOG("JavaSrcBkPt11::verify() (%s,%d) isVer %d isInv %d", fn ? fn : "", int(ln), int(verified), int(invalid));
    pos = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    JavaLinkUnit11* lu = eval->linkUnit();
    if (!lu) return;  // the VM library has not loaded
    uint32_t fileIndex = 0;
    if (!fn) {
        setInvalid();
    } else {
        lu->getFileIndex(fn, &fileIndex);
        if (!fileIndex) return;  // no class of that file yet: the next class load tries again
        // File indexes start at 1, with 0 for an unknown file: index 3 reads fileAt(2).
        JavaSourceFile11* file = eval->core().files().fileAt(fileIndex - 1);
        JavaClass11* cls = nullptr;
        bool inexact = false;
        codeAddr = file ? file->findLineCode(int32_t(ln), &cls, nullptr, &inexact) : 0;
        // Code in a class outside the user's program is treated like an inexact line, so it is not
        // patched.
        if (cls && !cls->isUserClass) inexact = true;
        if (codeAddr && !inexact) {
            pos = {fileIndex, ln, lu->key};
            toggle(true);
            if (!verified && !invalid) changed = 1;
            verified = 1;
            invalid = 0;
            flags = 0;
        } else if (!verified && !invalid) {
            codeAddr = 0;
            setInvalid();
        }
    }
    DBK_LOG("JavaSrcBkPt11::bindToSymTab(%s) file %s->%d line %d nLoc %d", "JVM_SYMBOL_TABLE", fn ? fn : "",
            int(fileIndex), int(ln), 0);
    // The base runs last, when verified, invalid and changed have their final values.
    IBkPt::verify();
}

void JavaSrcBkPt11::unverify() {
    DBK_LOG("JavaSrcBkPt11::unVerify()");
    if (verified) {
        // toggle goes first, while codeAddr still names the patched byte-code.
        toggle(false);
        verified = 0;
        invalid = 0;
    }
    unverifyIfListed();
}

bool JavaSrcBkPt11::reVerify(uint32_t, bool) { return true; }

}  // namespace jvmdbk
