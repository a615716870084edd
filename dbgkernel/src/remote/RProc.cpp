/*
 * Local faces of a process, its threads, registers, inspectors and breakpoints that live in a
 * remote debug server. A method typically packs its arguments into words from offset 44, just past
 * the header, waits for the reply and unpacks its output words, with the result in the last one.
 * Callbacks from the server enter through invoke, which asks the IDE's ops object and replies.
 * They can be served while a request waits, so the order of list changes, sends and releases
 * matters. Objects the IDE still holds after their owner went lose their back pointer, and their
 * requests then find no transport.
 */
#include "RProc.h"

#include <algorithm>
#include <cstring>

#include <platform/Com.h>

#include "DbkTrace.h"
#include "IDbk.h"
#include "RCall.h"

namespace dbk::remote {

// --- context -------------------------------------------------------------------

RTContext::RTContext(RThread* t, uint32_t id) : ITContext(t), serverId(id), rthread_(t) {}

// Fills regs_ unless haveRegs says it is still current. The reply has a buffer entry at 44 and the
// result at 48, hence 52 bytes. A record shorter than regs_ is refused, so the registers are never
// filled in part.
bool RTContext::fetch() {
    if (haveRegs) return true;
    RPacket rq = RPacket::request(RO_TCONTEXT, RT_TCONTEXT_REGS, serverId, 44);
    RPacket reply = RPacket::replyTo(rq, 52);
    RPacketTransp* t = rthread_->tp();
    // The length is tested before word 48 is read, since a shorter reply has no result there.
    if (!t || !t->send(rq, reply) || reply.fixedSize() < 52 || reply.word(48) != 0) return false;
    size_t len = 0;
    const uint8_t* rec = reply.buf(44, len);
    if (!rec || len < sizeof regs_) return false;
    std::memcpy(&regs_, rec, sizeof regs_);
    haveRegs = true;
    return true;
}

// The pointer handed out leads into this context: the next successful fetch overwrites what it
// shows, and it lasts no longer than the context does.
HRESULT RTContext::regs(DbkRegs** r) {
    haveRegs = false;  // every call asks the server: the thread may have moved
    *r = fetch() ? &regs_ : nullptr;
    return *r ? 0 : platform::E_FAIL;
}

HRESULT RTContext::faultNo(uint32_t* number) {
    *number = 0;
    return 0;
}

HRESULT RTContext::currAddr(uint32_t* addr) {
    haveRegs = false;
    *addr = eip();
    return 0;
}

// --- thread --------------------------------------------------------------------

RThread::RThread(RProc* p, uint32_t sid, uint32_t stid, uint32_t contextId)
    : IThread(p, 3), rproc(p), serverId(sid), serverTid(stid) {
    // Three numbers name a thread. This one is local and is what the IDE sees; serverId addresses
    // the thread object in requests, and serverTid is how the server names the thread when it
    // starts or ends.
    dbkThreadId_ = p->session->nextThreadId();
    ctx_ = new RTContext(this, contextId);
    // Creating the receiver enters it in the connection's object table. Its id goes back to the
    // server in the reply to the new-thread callback, and the thread's callbacks are addressed to
    // it.
    receiver = std::make_unique<ThreadClntProxy>(p->clnt, this);
}

// Giving no transport is how a released thread makes its later requests fail without touching
// rproc.
RPacketTransp* RThread::tp() { return released_ ? nullptr : rproc->tp(); }

// Covers a thread that is destroyed without DbkRelease; after DbkRelease cursor_ is null and only
// the context is left to give back.
RThread::~RThread() {
    if (ctx_) ctx_->Release();
    if (cursor_) {
        cursor_->proc = nullptr;
        cursor_->Release();
    }
}

// Cuts the ties to whatever the IDE may still hold before the base class lets go. The base call
// stays last so that nothing here uses members after it.
void RThread::DbkRelease() {
    released_ = true;  // the process lets it go; an IDE's reference answers E_FAIL
    if (cursor_) {
        cursor_->proc = nullptr;  // a cursor the IDE still holds answers E_FAIL
        cursor_->Release();
        cursor_ = nullptr;
    }
    receiver.reset();
    // The thread holds no reference on its inspectors, so it only clears their back pointers. An
    // inspector destroyed later then finds thread null and leaves the list alone.
    for (RInspect* in : inspectors) in->thread = nullptr;  // answers E_FAIL from now on
    inspectors.clear();
    IThread::DbkRelease();
}

// Shared by the queries with one output: the word at 44, the result at 48, 52 bytes in all.
HRESULT RThread::outWord(uint32_t code, uint32_t* out) {
    RCall c(RO_THREAD, code, serverId, 44, 52);
    c.send(tp());
    *out = c.out(44);
    return c.res();
}

HRESULT RThread::threadState(uint32_t* state) { return outWord(RT_THREAD_THREADSTATE, state); }
HRESULT RThread::whyStoppedMask(uint32_t* mask) { return outWord(RT_THREAD_WHYSTOPPEDMASK, mask); }

// Shared by the stepping calls, run and stop. A fixed size of 44 means no argument, and 48 means
// one word at 44. The reply has the DbkRc at 44 and the result at 48.
HRESULT RThread::step(uint32_t code, uint32_t fixed, uint32_t arg, DbkRc* rc) {
    // Done before the send, because callbacks served during the wait may ask for registers and
    // must not get those from before the step.
    ctx_->invalidate();
    RCall c(RO_THREAD, code, serverId, fixed, 52);
    if (fixed > 44) c.word(44, arg);
    c.send(tp());
    rc->w = c.rc(44);
    return c.res();
}

HRESULT RThread::instrStep(DbkRc* rc) { return step(RT_THREAD_INSTRSTEP, 44, 0, rc); }
HRESULT RThread::instrStepOver(DbkRc* rc) { return step(RT_THREAD_INSTRSTEPOVER, 44, 0, rc); }
HRESULT RThread::returnFromFunction(DbkRc* rc) { return step(RT_THREAD_RETURNFROMFUNCTION, 44, 0, rc); }
HRESULT RThread::stmtStep(uint32_t first, DbkRc* rc) { return step(RT_THREAD_STMTSTEP, 48, first, rc); }
HRESULT RThread::stmtStepOver(uint32_t first, DbkRc* rc) { return step(RT_THREAD_STMTSTEPOVER, 48, first, rc); }

// The 24-byte record in the reply's fixed part. Its sixth word says the
// layout: 1 for a Java thread, whose third and fourth words are texts (the
// thread's and its group's names); every thread's fifth word is a nested
// pointer to an 84-byte exception record when it has one. Pointer words
// reach the caller only as copies this thread keeps until the next call.
HRESULT RThread::threadOsInfo(void* record, DbkRc* rc) {
    // The reply's 76 bytes are the header, the six record words at 44 to 64, the DbkRc at 68 and
    // the result at 72.
    RCall c(RO_THREAD, RT_THREAD_THREADOSINFO, serverId, 44, 76);
    c.send(tp());
    rc->w = c.rc(68);
    const HRESULT hr = c.res();
    // On these paths the caller's record is left as it was; rc and the returned result tell why.
    if (!record || !c.got() || !rc->isOk() || hr != 0) return hr;
    auto* info = static_cast<DbkThreadOsInfo*>(record);
    *info = DbkThreadOsInfo{};
    info->handle = c.out(44);
    info->osThreadId = c.out(48);
    info->javaThread = c.out(64);
    if (info->javaThread == 1) {
        // The texts are copied into members because the reply ends with this call; the pointers in
        // the record stay good until the next threadOsInfo on this thread.
        osThreadName_ = c.str(52);
        osGroupName_ = c.str(56);
        info->threadName = osThreadName_.c_str();
        info->groupName = osGroupName_.c_str();
    }
    size_t len = 0;
    const uint8_t* ex = c.reply.buf(60, len);
    if (ex) {
        // Cleared first, so a record shorter than the array leaves zeros behind it instead of
        // parts of an earlier exception. A longer one is cut at the array's size.
        std::memset(exceptInfo_, 0, sizeof exceptInfo_);
        std::memcpy(exceptInfo_, ex, std::min(len, sizeof exceptInfo_));
        info->exceptionInfo = exceptInfo_;
    } else if (c.out(60) != 0 && c.out(60) != uint32_t(kNullEntry)) {
        // The word says there is a record but no entry carries it.
        DBK_ASSERT_TEXT("repl.dbkThreadOsInfo.threadExceptInfo != 0");
    }
    return hr;
}
// Shaped as the process's run and stop: no inputs, the DbkRc then the result.
HRESULT RThread::run(DbkRc* rc) { return step(RT_THREAD_RUN, 44, 0, rc); }
HRESULT RThread::stop(DbkRc* rc) { return step(RT_THREAD_STOP, 44, 0, rc); }
HRESULT RThread::evaluate(const char* expr, char* buf, uint32_t size, uint32_t* result, uint32_t value, uint32_t f,
                          uint32_t l, uint32_t s, uint32_t value2, uint32_t* out1, uint32_t* out2, uint32_t* out3,
                          DbkRc* rc) {
    // Seven inputs of one word each after the header give 44 + 28 = 72 bytes. The reply has the
    // text at 44, four words at 48 to 60, the DbkRc at 64 and the result at 68, which is 72 bytes
    // too.
    RCall c(RO_THREAD, RT_THREAD_EVALUATE, serverId, 72, 72);
    c.text(44, expr).word(48, size).word(52, value).word(56, f).word(60, l).word(64, s).word(68, value2);
    ctx_->invalidate();  // a call into the program moves the thread
    c.send(tp());
    // The caller's size goes to the server in the request and is given to the copy here as well,
    // so buf is not filled by the server's word alone.
    c.str(44, buf, size);
    if (result) *result = c.out(48);
    if (out1) *out1 = c.out(52);
    if (out2) *out2 = c.out(56);
    if (out3) *out3 = c.out(60);
    rc->w = c.rc(64);
    return c.res();
}

HRESULT RThread::modify(const char* expr, char* buf, uint32_t size, uint32_t* result, DbkRc* rc) {
    // Request: the expression at 44 and the buffer size at 48. Reply: the new text at 44, a word
    // at 48, the DbkRc at 52 and the result at 56.
    RCall c(RO_THREAD, RT_THREAD_MODIFY, serverId, 52, 60);
    c.text(44, expr).word(48, size);
    c.send(tp());
    c.str(44, buf, size);
    if (result) *result = c.out(48);
    rc->w = c.rc(52);
    return c.res();
}

HRESULT RThread::evalCondition(const char* cond, const char* text2, uint32_t value, uint32_t* result, DbkRc* rc) {
    // The two texts take the entries at 44 and 48, and value follows at 52. The condition's answer
    // comes back at 44, ahead of the DbkRc at 48 and the result at 52.
    RCall c(RO_THREAD, RT_THREAD_EVALCONDITION, serverId, 56, 56);
    c.text(44, cond).text(48, text2).word(52, value);
    c.send(tp());
    if (result) *result = c.out(44);
    rc->w = c.rc(48);
    return c.res();
}

// The text handed out belongs to this thread and holds until the next faultString replaces it.
HRESULT RThread::faultString(const char** text) {
    RCall c(RO_THREAD, RT_THREAD_FAULTSTRING, serverId, 44, 52);
    c.send(tp());
    faultText_ = c.str(44);  // kept: the reply goes when this call returns
    if (text) *text = faultText_.c_str();
    return c.res();
}

HRESULT RThread::getCallCount(uint32_t* count) {
    RCall c(RO_THREAD, RT_THREAD_GETCALLCOUNT, serverId, 44, 52);
    c.send(tp());
    *count = c.out(44);
    return c.res();
}

HRESULT RThread::getCallHeader(uint32_t frame, char* buf, uint32_t size) {
    RCall c(RO_THREAD, RT_THREAD_GETCALLHEADER, serverId, 52, 52);
    // The frame goes to 44 and the room in buf to 48; the header text comes back through the entry
    // at 44, with the result at 48.
    c.words({frame, size});
    c.send(tp());
    c.str(44, buf, size);
    return c.res();
}

HRESULT RThread::getCallPos(uint32_t frame, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* value, CodePos* pos) {
    // Each address travels as three words (offset first), the code position as its three words.
    RCall c(RO_THREAD, RT_THREAD_GETCALLPOS, serverId, 48, 88);
    // The 88 reply bytes are three words from 44, three from 56, the value at 68, the code
    // position at 72 to 80 and the result at 84.
    c.word(44, frame);
    c.send(tp());
    // A Java thread's first two outputs are code positions of three words,
    // as the server's Java thread writes them; a native thread's addresses.
    const bool positions = serverThreadType() == DbkTType_JAVA;
    if (funcStart) *funcStart = c.out(44);
    if (funcEnd) *funcEnd = c.out(56);
    // For a Java thread the caller must give room for three words behind funcStart and funcEnd,
    // although the parameters look like pointers to single words. For other threads one word is
    // written.
    if (positions && funcStart) funcStart[1] = c.out(48), funcStart[2] = c.out(52);
    if (positions && funcEnd) funcEnd[1] = c.out(60), funcEnd[2] = c.out(64);
    if (value) *value = c.out(68);
    if (pos) *pos = CodePos{c.out(72), c.out(76), c.out(80)};
    return c.res();
}

// The server thread's own type (asked once: it never changes).
uint32_t RThread::serverThreadType() {
    // A failed query is not remembered: this call answers the Win32 type and the next one asks the
    // server again.
    if (!haveServerType_) {
        RCall c(RO_THREAD, RT_THREAD_THREADTYPE, serverId, 44, 52);
        c.send(tp());
        if (!c.got() || c.res() != 0) return DbkTType_WIN32;
        serverType_ = c.out(44);
        haveServerType_ = true;
    }
    return serverType_;
}

// Finds the local thread for the object id the server answers. The pointer is borrowed, and null
// when the request failed or no thread here has that id; the two callers add the reference they
// hand out.
IThread* RThread::interp(uint32_t code) {
    RCall c(RO_THREAD, code, serverId, 44, 52);
    c.send(tp());
    return c.got() && c.res() == 0 ? rproc->findByServerId(c.out(44)) : nullptr;
}

// Having no such thread is not an error: the call returns 0 with a null thread, so the caller has
// to test the pointer.
HRESULT RThread::getInterpThread(IDbkThread** thread) {
    IThread* t = interp(RT_THREAD_GETINTERPTHREAD);
    if (t) t->AddRef();
    *thread = t;
    return 0;
}

HRESULT RThread::getInterpHostThread(IDbkThread** thread) {
    IThread* t = interp(RT_THREAD_GETINTERPHOSTTHREAD);
    if (t) t->AddRef();
    *thread = t;
    return 0;
}

// Common end of newInsp, subInsp and newInspLocals. An id of -1 means that the server made no
// inspector: if its result is 0 all the same, this returns 0 with a null insp, so callers must
// look at both.
HRESULT RThread::madeInsp(RCall& c, IDbkInspect** insp) {
    *insp = nullptr;
    if (!c.got() || c.res() != 0 || c.out(44) == uint32_t(-1)) return c.got() ? c.res() : platform::E_FAIL;
    // As with local threads the IDE holds the one reference, which delInsp
    // gives back; the thread only knows its inspectors.
    auto* in = new RInspect(this, c.out(44));
    // A plain pointer without a reference. It is taken off by delInsp, by DbkRelease or by the
    // inspector's own destructor.
    inspectors.push_back(in);
    *insp = in;
    return 0;
}

HRESULT RThread::newInsp(const char* expr, const CodePos* pos, uint32_t value, IDbkInspect** insp) {
    RCall c(RO_THREAD, RT_THREAD_NEWINSP, serverId, 56, 52);
    c.text(44, expr);
    // A missing position goes out as an entry of zero elements; otherwise the entry holds one
    // CodePos.
    c.rq.push(48, pos, pos ? 1 : 0, sizeof(CodePos));
    c.word(52, value);
    c.send(tp());
    return madeInsp(c, insp);
}

HRESULT RThread::subInsp(IDbkInspect* parent, uint32_t v1, uint32_t v2, IDbkInspect** insp) {
    // The parent must be one of this thread's inspectors. Looking it up in the list gives its
    // server id without casting a foreign pointer, and a stranger is turned down before anything
    // is sent.
    auto it = std::find(inspectors.begin(), inspectors.end(), parent);
    if (it == inspectors.end()) {
        *insp = nullptr;
        return platform::E_INVALIDARG;
    }
    RCall c(RO_THREAD, RT_THREAD_SUBINSP, serverId, 56, 52);
    c.words({(*it)->serverId, v1, v2});
    c.send(tp());
    return madeInsp(c, insp);
}

// Like newInsp without the expression, so the position entry moves up to 44 and the value to 48.
HRESULT RThread::newInspLocals(const CodePos* pos, uint32_t value, IDbkInspect** insp) {
    RCall c(RO_THREAD, RT_THREAD_NEWINSPLOCALS, serverId, 52, 52);
    c.rq.push(44, pos, pos ? 1 : 0, sizeof(CodePos));
    c.word(48, value);
    c.send(tp());
    return madeInsp(c, insp);
}

HRESULT RThread::delInsp(IDbkInspect* insp) {
    auto it = std::find(inspectors.begin(), inspectors.end(), insp);
    if (it == inspectors.end()) return platform::E_INVALIDARG;
    RInspect* in = *it;
    // Off the list before the request, so that code run by callbacks during the wait no longer
    // finds the inspector among the thread's.
    inspectors.erase(it);
    RCall c(RO_THREAD, RT_THREAD_DELINSP, serverId, 48, 48);
    c.word(44, in->serverId);
    c.send(tp());
    // Cleared before the release, so that the destructor, if this was the last reference, does not
    // search the list again. The inspector goes whatever the server answered.
    in->thread = nullptr;
    in->Release();  // the IDE's reference
    return c.res();
}

// 44; 52: the cursor's server id, the result.
HRESULT RThread::getDisasm(IDbkDisasm** d) {
    *d = nullptr;
    // A thread has one cursor, made at the first successful call; later calls send nothing and
    // share it. After a failure cursor_ is still null, so the next call asks again.
    if (!cursor_) {
        RCall c(RO_THREAD, RT_THREAD_GETDISASM, serverId, 44, 52);
        c.send(tp());
        if (!c.got() || c.res() != 0 || c.out(44) == uint32_t(-1)) return c.got() ? c.res() : platform::E_FAIL;
        cursor_ = new RDisasm(rproc);  // the thread's reference
        cursor_->serverId = c.out(44);
    }
    // A second reference, for the IDE. The thread keeps its own until DbkRelease, so either side
    // may let go first.
    cursor_->AddRef();
    *d = cursor_;
    return 0;
}

// The server lists the scopes and variables through THREADCLNT_SCOPEITER and
// THREADCLNT_VARINFOITER callbacks while the request waits; the IDE's cookie
// travels with the request and comes back with each item.
HRESULT RThread::getScopes(uint32_t f, uint32_t l, uint32_t s, uint32_t v1, uint32_t v2, uint32_t cookie,
                           uint32_t* result) {
    // Six words make 44 + 24 = 68 bytes, with the cookie last, at 64. The scopes are handed to the
    // IDE during send, so by the time result is written the listing is over.
    RCall c(RO_THREAD, RT_THREAD_GETSCOPES, serverId, 68, 52);
    c.words({f, l, s, v1, v2, cookie});
    c.send(tp());
    *result = c.out(44);
    return c.res();
}
HRESULT RThread::getVariableInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t cookie,
                                 uint32_t* result) {
    // Five words make 64 bytes, with the cookie at 60. The variables arrive through varInfoIter
    // inside send, as the scopes do through scopeIter.
    RCall c(RO_THREAD, RT_THREAD_GETVARIABLEINFO, serverId, 64, 52);
    c.words({v1, v2, v3, v4, cookie});
    c.send(tp());
    *result = c.out(44);
    return c.res();
}

// --- inspector -----------------------------------------------------------------

RInspect::~RInspect() {
    // True for an inspector whose last reference goes without delInsp while its thread is still in
    // use. Taking itself off keeps the thread's list free of a pointer to a destroyed object.
    if (thread) {
        auto& l = thread->inspectors;
        l.erase(std::remove(l.begin(), l.end(), this), l.end());
    }
}

IInterface* RInspect::findInterface(const Guid& iid) {
    if (iid == IDbkInspect::IID) return static_cast<IDbkInspect*>(this);
    return DbkCom::findInterface(iid);
}

// Holds texts so that the pointers given to the IDE outlast the reply. The key is the request
// code, the item's number and which of its texts it is, so asking for a value does not overwrite a
// title handed out before; asking for the same text again replaces it.
const char* RInspect::keep(uint32_t code, uint32_t n, uint32_t k, std::string s) {
    std::string& slot = texts_[{code, n, k}];
    slot = std::move(s);
    return slot.c_str();
}

namespace {
// Once the thread has cleared its inspectors' back pointers this answers null, and the inspector's
// requests fail instead of following a dead pointer.
RPacketTransp* inspTp(RThread* t) { return t ? t->tp() : nullptr; }
}  // namespace

// Serves the inspector's one-word queries: the answer at 44, the result at 48.
HRESULT RInspect::word(uint32_t code, uint32_t* out) {
    RCall c(RO_INSPECT, code, serverId, 44, 52);
    c.send(inspTp(thread));
    if (out) *out = c.out(44);
    return c.res();
}

HRESULT RInspect::text(uint32_t code, const char** out) {
    RCall c(RO_INSPECT, code, serverId, 44, 52);
    c.send(inspTp(thread));
    // The pointer is never null: a missing text becomes an empty string held under this code.
    if (out) *out = keep(code, 0, 0, c.str(44));
    return c.res();
}

HRESULT RInspect::resultsAvailable(DbkRc* rc) {
    RCall c(RO_INSPECT, RT_INSPECT_RESULTSAVAILABLE, serverId, 44, 52);
    c.send(inspTp(thread));
    rc->w = c.rc(44);
    return c.res();
}
HRESULT RInspect::inspkind(uint32_t* v) { return word(RT_INSPECT_INSPKIND, v); }
HRESULT RInspect::flags(uint32_t* v) { return word(RT_INSPECT_FLAGS, v); }
HRESULT RInspect::memberCount(uint32_t* v) { return word(RT_INSPECT_MEMBERCOUNT, v); }
HRESULT RInspect::propertyCount(uint32_t* v) { return word(RT_INSPECT_PROPERTYCOUNT, v); }
HRESULT RInspect::methodCount(uint32_t* v) { return word(RT_INSPECT_METHODCOUNT, v); }
HRESULT RInspect::address(uint32_t* v) { return word(RT_INSPECT_ADDRESS, v); }
HRESULT RInspect::inspRc(uint32_t* v) { return word(RT_INSPECT_INSPRC, v); }
HRESULT RInspect::refreshInspector(uint32_t* v) { return word(RT_INSPECT_REFRESHINSPECTOR, v); }
HRESULT RInspect::verifyInspector(uint32_t* v) { return word(RT_INSPECT_VERIFYINSPECTOR, v); }
HRESULT RInspect::inspectRangeStartIndex(uint32_t* v) { return word(RT_INSPECT_INSPECTRANGESTARTINDEX, v); }
HRESULT RInspect::titleLine(const char** t) { return text(RT_INSPECT_TITLELINE, t); }
HRESULT RInspect::typeName(const char** t) { return text(RT_INSPECT_TYPENAME, t); }
HRESULT RInspect::value(const char** t) { return text(RT_INSPECT_VALUE, t); }
HRESULT RInspect::originalString(const char** t) { return text(RT_INSPECT_ORIGINALSTRING, t); }
HRESULT RInspect::errStr(const char** t) { return text(RT_INSPECT_ERRSTR, t); }

HRESULT RInspect::setInspectRange(uint32_t first, uint32_t count) {
    RCall c(RO_INSPECT, RT_INSPECT_SETINSPECTRANGE, serverId, 52, 48);
    c.words({first, count});
    c.send(inspTp(thread));
    return c.res();
}

HRESULT RInspect::objectSourcePos(CodePos* pos) {
    // The position's three words lie at 44, 48 and 52, so the result is at 56 and the reply has 60
    // bytes.
    RCall c(RO_INSPECT, RT_INSPECT_OBJECTSOURCEPOS, serverId, 44, 60);
    c.send(inspTp(thread));
    *pos = CodePos{c.out(44), c.out(48), c.out(52)};
    return c.res();
}

HRESULT RInspect::getMember(uint32_t n, const char** t1, const char** t2, const char** t3, uint32_t* w1,
                            uint32_t* w2, uint32_t* w3, uint32_t* status, DbkRc* rc) {
    // Reply: three texts at 44 to 52, three words at 56 to 64, the status at 68, the DbkRc at 72
    // and the result at 76.
    RCall c(RO_INSPECT, RT_INSPECT_GETMEMBER, serverId, 48, 80);
    c.word(44, n);
    c.send(inspTp(thread));
    // The last key part keeps a member's texts apart: the second text of member 3 is held under
    // the code, 3 and 1. Walking through the members therefore leaves the texts of earlier ones in
    // place.
    if (t1) *t1 = keep(RT_INSPECT_GETMEMBER, n, 0, c.str(44));
    if (t2) *t2 = keep(RT_INSPECT_GETMEMBER, n, 1, c.str(48));
    if (t3) *t3 = keep(RT_INSPECT_GETMEMBER, n, 2, c.str(52));
    if (w1) *w1 = c.out(56);
    if (w2) *w2 = c.out(60);
    if (w3) *w3 = c.out(64);
    if (status) *status = c.out(68);
    rc->w = c.rc(72);
    return c.res();
}

HRESULT RInspect::getProperty(uint32_t n, const char** t1, const char** t2, const char** t3, uint32_t* w,
                              uint32_t* status, DbkRc* rc) {
    // As getMember but with one word in place of three, which moves the status to 60, the DbkRc to
    // 64 and the result to 68.
    RCall c(RO_INSPECT, RT_INSPECT_GETPROPERTY, serverId, 48, 72);
    c.word(44, n);
    c.send(inspTp(thread));
    if (t1) *t1 = keep(RT_INSPECT_GETPROPERTY, n, 0, c.str(44));
    if (t2) *t2 = keep(RT_INSPECT_GETPROPERTY, n, 1, c.str(48));
    if (t3) *t3 = keep(RT_INSPECT_GETPROPERTY, n, 2, c.str(52));
    if (w) *w = c.out(56);
    if (status) *status = c.out(60);
    rc->w = c.rc(64);
    return c.res();
}

HRESULT RInspect::getMeth(uint32_t n, uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5,
                          uint32_t* result) {
    RCall c(RO_INSPECT, RT_INSPECT_GETMETH, serverId, 48, 72);
    c.word(44, n);
    c.send(inspTp(thread));
    // The order of this table is the order of the words in the reply: entry i is read from 44 + 4
    // * i, so o1 comes from 44 and result from 64. The returned HRESULT is a separate word at 68.
    // Null entries are skipped without shifting the others.
    uint32_t* outs[] = {o1, o2, o3, o4, o5, result};
    for (uint32_t i = 0; i < 6; ++i)
        if (outs[i]) *outs[i] = c.out(44 + 4 * i);
    return c.res();
}

namespace {
// Both change calls send the same message under different codes: value at 44 and the new text at
// 48. The reply has the status at 44, the DbkRc at 48 and the result at 52.
HRESULT changeValue(RInspect* in, uint32_t code, uint32_t value, const char* text, uint32_t* status, DbkRc* rc) {
    RCall c(RO_INSPECT, code, in->serverId, 52, 56);
    c.word(44, value).text(48, text);
    c.send(inspTp(in->thread));
    if (status) *status = c.out(44);
    rc->w = c.rc(48);
    return c.res();
}
}  // namespace

HRESULT RInspect::changeInspectValue(uint32_t value, const char* text, uint32_t* status, DbkRc* rc) {
    return changeValue(this, RT_INSPECT_CHANGEINSPECTVALUE, value, text, status, rc);
}
HRESULT RInspect::changePropertyValue(uint32_t value, const char* text, uint32_t* status, DbkRc* rc) {
    return changeValue(this, RT_INSPECT_CHANGEPROPERTYVALUE, value, text, status, rc);
}

// 64: the five option words; 52: the inspector's answer, the result.
HRESULT RInspect::setOptions(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t* result) {
    RCall rc(RO_INSPECT, RT_INSPECT_SETOPTIONS, serverId, 64, 52);
    rc.words({a, b, c, d, e});
    rc.send(inspTp(thread));
    // Without a reply the answer is -1, which keeps a lost request apart from an answer of 0.
    if (result) *result = rc.got() ? rc.out(44) : uint32_t(-1);
    return rc.res();
}

HRESULT RInspect::setDisplayFlags(uint32_t fl, uint32_t* result) {
    RCall c(RO_INSPECT, RT_INSPECT_SETDISPLAYFLAGS, serverId, 48, 52);
    c.word(44, fl);
    c.send(inspTp(thread));
    *result = c.out(44);
    return c.res();
}

// Serves the server's callbacks for one thread. A case that handles its code replies and returns;
// one that breaks out falls to the not-implemented reply at the end, so a request is answered once
// either way. With no ops object the IDE's part of the answer is 0.
void ThreadClntProxy::invoke(RPacket& rq) {
    RDbgEndPoint* ep = endPoint();
    IDbkThreadClntOps* ops = thread_->clntOps;
    switch (rq.code()) {
    case RT_THREADCLNT_NTFYTHREAD: {
        // Before the IDE hears of it, since it may read the registers from inside ntfyThread and
        // must get the present ones.
        thread_->context()->invalidate();
        uint32_t ret = ops ? uint32_t(ops->ntfyThread(rq.word(44))) : 0;
        RPacket r = RPacket::replyTo(rq, 48);
        r.setWord(44, ret);
        ep->transport().sendReply(r);
        return;
    }
    case RT_THREADCLNT_NTFY1STCHANCEEXCEPTION: {
        uint32_t stop = 0;
        uint32_t ret = ops ? uint32_t(ops->ntfy1stChanceException(&stop)) : 0;
        RPacket r = RPacket::replyTo(rq, 52);
        // The IDE's stop word goes ahead of the result; without an ops object both are 0.
        r.setWord(44, stop);
        r.setWord(48, ret);
        ep->transport().sendReply(r);
        return;
    }
    case RT_THREADCLNT_JAVAEVALUATEFCN: {
        // 64: the expression, the thread's server id, the position (a 12-byte
        // entry), the buffer's size, the output word's value in; 56: the
        // IDE's text, the output word, the result. The IDE writes at most
        // the size the server gave (capped) into a buffer of ours.
        const uint32_t size = std::min<uint32_t>(rq.word(56), 1u << 16);
        // One byte more than the IDE is told of, so the text stays terminated even when it fills
        // the buffer. A size of 100000 from the server is cut to 65536.
        std::string buf(size_t(size) + 1, '\0');
        size_t len = 0;
        const uint8_t* p = rq.buf(52, len);
        CodePos pos;
        // Copied rather than used in place, and only if the entry holds a whole CodePos.
        if (p && len >= sizeof pos) std::memcpy(&pos, p, sizeof pos);
        // If the id names no thread of this process, the thread this proxy belongs to is passed
        // instead, so the IDE does not get a null thread.
        IThread* t = thread_->rproc->findByServerId(rq.word(48));
        // Goes both ways: it starts with the server's word, the IDE may change it, and without an
        // ops object it returns unchanged.
        uint32_t out = rq.word(60);
        const char* expr = rq.str(44);
        const uint32_t ret = ops ? uint32_t(ops->javaEvaluateFcn(expr ? expr : "", t ? t : thread_, p ? &pos : nullptr,
                                                                 buf.data(), size, &out))
                                 : 0;
        RPacket r = RPacket::replyTo(rq, 56);
        r.pushString(44, buf.c_str());
        r.setWord(48, out);
        r.setWord(52, ret);
        ep->transport().sendReply(r);
        return;
    }
    case RT_THREADCLNT_SCOPEITER: {
        // 60: the scope record's three words, the cookie; 52: continue, result.
        DbkScopeRec scope;
        // The record is a local built from the request, so the IDE has to copy what it wants to
        // keep before scopeIter returns.
        scope.varCount = rq.word(44);
        scope.kindBits = rq.word(48);
        scope.scopeId = rq.word(52);
        uint32_t cont = 0;
        const uint32_t ret = ops ? uint32_t(ops->scopeIter(&scope, rq.word(56), &cont)) : 0;
        replyWords(ep, rq, {cont, ret});
        return;
    }
    case RT_THREADCLNT_VARINFOITER: {
        // 76: name, value and type texts, the four values, the cookie; 52:
        // continue, result. Absent texts reach the IDE as "".
        auto text = [&](uint32_t off) {
            const char* t = rq.str(off);
            return t ? t : "";
        };
        // Stays 0 without an ops object, so the server gets 0 as its continue word.
        uint32_t cont = 0;
        const uint32_t ret =
            ops ? uint32_t(ops->varInfoIter(text(44), text(48), text(52), rq.word(56), rq.word(60), rq.word(64),
                                            rq.word(68), rq.word(72), &cont))
                : 0;
        replyWords(ep, rq, {cont, ret});
        return;
    }
    default:
        DBK_ASSERT_TEXT("ThreadClntproxy : unhandled transTy");
        break;
    }
    ep->replyNotImplemented(rq);
}

// --- breakpoints -----------------------------------------------------------------

RStub::RStub(RProc* p, uint32_t kind, uint32_t sk) : ProxyObj(p->clnt, kind), proc(p), serverKind(sk) {}

// The request grows with its inputs, and the reply is read from both ends: outputs from 44
// upwards, the DbkRc and the result as the last two words. getFlags asks for 60 bytes: flags at
// 44, options at 48, the DbkRc at 52 and the result at 56.
HRESULT RStub::call(uint32_t code, std::initializer_list<uint32_t> in, uint32_t replySize,
                    std::initializer_list<uint32_t*> out, DbkRc* rc) {
    RCall c(serverKind, code, serverId, 44 + 4 * uint32_t(in.size()), replySize);
    c.words(in);
    // proc is null once the process has let the breakpoint go; the request then has no transport.
    c.send(proc ? proc->tp() : nullptr);
    uint32_t off = 44;
    for (uint32_t* o : out) {
        // A null output is skipped but still uses up its word, so the ones after it keep their
        // places.
        if (o) *o = c.out(off);
        off += 4;
    }
    // Calls without a DbkRc pass no rc, because that word is an output there: isVerified's 52
    // bytes have the answer at 44 and the result at 48.
    if (rc) rc->w = c.rc(replySize - 8);  // the word before the result
    return c.res();
}

// The breakpoint holds a reference on the IDE's callback object for its whole life and gives it
// back in the destructor; the other breakpoint classes do the same.
RAddrBkPt::RAddrBkPt(RProc* p, IDbkBkPtClntOps* o) : RStub(p, RO_BKPTCLNT, RO_ADDRBKPT), ops(o) {
    if (ops) ops->AddRef();
}

RAddrBkPt::~RAddrBkPt() {
    if (ops) ops->Release();
}

IInterface* RAddrBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkBkPt::IID || iid == IDbkAddrBkPt::IID) return static_cast<IDbkAddrBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT RAddrBkPt::getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) {
    return call(RT_ADDRBKPT_GETFLAGS, {}, 60, {flags, options}, rc);
}
HRESULT RAddrBkPt::setOpt(uint32_t bits, DbkRc* rc) { return call(RT_ADDRBKPT_SETOPT, {bits}, 52, {}, rc); }
HRESULT RAddrBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    return call(RT_ADDRBKPT_SETENABLE, {enable}, 52, {}, rc);
}
HRESULT RAddrBkPt::isVerified(uint32_t* v) { return call(RT_ADDRBKPT_ISVERIFIED, {}, 52, {v}); }
HRESULT RAddrBkPt::isInvalid(uint32_t* v) { return call(RT_ADDRBKPT_ISINVALID, {}, 52, {v}); }
HRESULT RAddrBkPt::occurInfo(uint32_t* effAddr, uint32_t* write, uint32_t* valid) {
    // Three outputs at 44 to 52 and the result at 56, with no DbkRc between them.
    return call(RT_ADDRBKPT_OCCURINFO, {}, 60, {effAddr, write, valid});
}

namespace {
// The callbacks of an address or exception-event breakpoint; false for another code.
bool bkptCallback(RStub* b, IDbkBkPtClntOps* ops, RPacket& rq) {
    // The address, exception-event and Orb-event classes share these callbacks. True means the
    // reply has been sent; on false nothing was sent and the caller must answer, or the server
    // would go on waiting.
    RDbgEndPoint* ep = b->endPoint();
    switch (rq.code()) {
    case RT_BKPTCLNT_WHENOCCURS: {
        // Starts as 1, so the program stops when there is no ops object or the callback leaves the
        // word alone.
        uint32_t stop = 1;
        // The process may already have let the breakpoint go, and the id may be unknown; both give
        // a null thread, which is reported and then passed on to whenOccurs.
        RThread* t = b->proc ? b->proc->findByServerId(rq.word(48)) : nullptr;
        if (!t) DBK_ASSERT_TEXT("( rThread )");
        uint32_t ret = ops ? uint32_t(ops->whenOccurs(rq.word(44), t, &stop)) : 0;
        replyWords(ep, rq, {stop, ret});
        return true;
    }
    case RT_BKPTCLNT_ONVERIFIED:
        replyWords(ep, rq, {ops ? uint32_t(ops->onVerified(rq.word(44), rq.word(48))) : 0});
        return true;
    default:
        return false;
    }
}
}  // namespace

void RAddrBkPt::invoke(RPacket& rq) {
    if (bkptCallback(this, ops, rq)) return;
    DBK_ASSERT_TEXT("RAddrBkPt : unhandled transTy");
    endPoint()->replyNotImplemented(rq);
}

// The two kinds serve opposite directions: RO_BKPTCLNT is what the server's callbacks must name to
// reach this object, and RO_XEVBKPT is what requests to the server name. Address breakpoints share
// the first and differ in the second.
RXEvBkPt::RXEvBkPt(RProc* p, IDbkBkPtClntOps* o) : RStub(p, RO_BKPTCLNT, RO_XEVBKPT), ops(o) {
    if (ops) ops->AddRef();
}

RXEvBkPt::~RXEvBkPt() {
    if (ops) ops->Release();
}

IInterface* RXEvBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkBkPt::IID || iid == IDbkXEvBkPt::IID) return static_cast<IDbkXEvBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT RXEvBkPt::getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) {
    return call(RT_XEVBKPT_GETFLAGS, {}, 60, {flags, options}, rc);
}
HRESULT RXEvBkPt::setOpt(uint32_t bits, DbkRc* rc) { return call(RT_XEVBKPT_SETOPT, {bits}, 52, {}, rc); }
HRESULT RXEvBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    return call(RT_XEVBKPT_SETENABLE, {enable}, 52, {}, rc);
}
HRESULT RXEvBkPt::isVerified(uint32_t* v) { return call(RT_XEVBKPT_ISVERIFIED, {}, 52, {v}); }
HRESULT RXEvBkPt::isInvalid(uint32_t* v) { return call(RT_XEVBKPT_ISINVALID, {}, 52, {v}); }

// The thread by its server id in; the event record (at most kXEvRecord
// bytes, as the server filled it), the DbkRc and the result out.
HRESULT RXEvBkPt::occurInfo(IDbkThread* thread, void* record, DbkRc* rc) {
    constexpr uint32_t kXEvRecord = 268;
    auto* t = dynamic_cast<RThread*>(thread);
    RCall c(RO_XEVBKPT, RT_XEVBKPT_OCCURINFO, serverId, 48, 56);
    // A null thread, or one that is not a remote thread, goes out as -1.
    c.word(44, t ? t->serverId : uint32_t(-1));
    c.send(proc ? proc->tp() : nullptr);
    size_t len = 0;
    // A zero word at 44 means that there is no record, so the entry is not followed.
    const uint8_t* data = c.out(44) ? c.reply.buf(44, len) : nullptr;
    // The caller's record must have room for 268 bytes; a shorter entry leaves the rest of it
    // untouched.
    if (record && data) std::memcpy(record, data, std::min<size_t>(len, kXEvRecord));
    rc->w = c.rc(48);
    return c.res();
}

void RXEvBkPt::invoke(RPacket& rq) {
    if (bkptCallback(this, ops, rq)) return;
    DBK_ASSERT_TEXT("RXEvBkPt : unhandled transTy");
    endPoint()->replyNotImplemented(rq);
}

// Has a callback kind of its own, though the callback codes are those of the other two, which is
// why invoke can share bkptCallback.
ROrbEvBkPt::ROrbEvBkPt(RProc* p, IDbkBkPtClntOps* o) : RStub(p, RO_ORBEVBKPTCLNT, RO_ORBEVBKPT), ops(o) {
    if (ops) ops->AddRef();
}

ROrbEvBkPt::~ROrbEvBkPt() {
    if (ops) ops->Release();
}

IInterface* ROrbEvBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkBkPt::IID) return static_cast<IDbkOrbEvBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT ROrbEvBkPt::getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) {
    return call(RT_ORBEVBKPT_GETFLAGS, {}, 60, {flags, options}, rc);
}
HRESULT ROrbEvBkPt::setOpt(uint32_t bits, DbkRc* rc) { return call(RT_ORBEVBKPT_SETOPT, {bits}, 52, {}, rc); }
HRESULT ROrbEvBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    return call(RT_ORBEVBKPT_SETENABLE, {enable}, 52, {}, rc);
}
HRESULT ROrbEvBkPt::isVerified(uint32_t* v) { return call(RT_ORBEVBKPT_ISVERIFIED, {}, 52, {v}); }
HRESULT ROrbEvBkPt::isInvalid(uint32_t* v) { return call(RT_ORBEVBKPT_ISINVALID, {}, 52, {v}); }

HRESULT ROrbEvBkPt::occurInfo(void* record, DbkRc* rc) {
    // The record lies word by word in the fixed part.
    RCall c(RO_ORBEVBKPT, RT_ORBEVBKPT_OCCURINFO, serverId, 44, 92);
    c.send(proc ? proc->tp() : nullptr);
    if (record) {
        // Ten words from 44 reach up to 84, where the DbkRc follows; the result is at 88. The
        // caller's record must have room for these 40 bytes.
        uint32_t words[10];
        for (uint32_t i = 0; i < 10; ++i) words[i] = c.out(44 + 4 * i);
        std::memcpy(record, words, sizeof words);
    }
    rc->w = c.rc(84);
    return c.res();
}

void ROrbEvBkPt::invoke(RPacket& rq) {
    EntryTrace et;
    et.log(rq.code() == RT_BKPTCLNT_WHENOCCURS ? "ROrbEvkPt_whenOccurs_proxy" : "ROrbEvBkPt_onVerified_proxy");
    if (bkptCallback(this, ops, rq)) return;
    DBK_LOG("ROrbEvBkPt::invoke: unhandled transTy: %d", int(rq.code()));
    endPoint()->replyNotImplemented(rq);
}

// Source breakpoints have their own set of callback codes, with two more in which the server asks
// for the file and the line, so this class does not use bkptCallback.
RSrcBkPt::RSrcBkPt(RProc* p, IDbkSrcBkPtClntOps* o) : RStub(p, RO_SRCBKPTCLNT, RO_SRCBKPT), ops(o) {
    if (ops) ops->AddRef();
}

RSrcBkPt::~RSrcBkPt() {
    if (ops) ops->Release();
}

IInterface* RSrcBkPt::findInterface(const Guid& iid) {
    if (iid == IDbkBkPt::IID || iid == IDbkSrcBkPt::IID) return static_cast<IDbkSrcBkPt*>(this);
    return DbkCom::findInterface(iid);
}

HRESULT RSrcBkPt::getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) {
    return call(RT_SRCBKPT_GETFLAGS, {}, 60, {flags, options}, rc);
}
HRESULT RSrcBkPt::setOpt(uint32_t bits, DbkRc* rc) { return call(RT_SRCBKPT_SETOPT, {bits}, 52, {}, rc); }
HRESULT RSrcBkPt::setEnable(uint32_t enable, DbkRc* rc) {
    return call(RT_SRCBKPT_SETENABLE, {enable}, 52, {}, rc);
}
HRESULT RSrcBkPt::isVerified(uint32_t* v) { return call(RT_SRCBKPT_ISVERIFIED, {}, 52, {v}); }
HRESULT RSrcBkPt::isInvalid(uint32_t* v) { return call(RT_SRCBKPT_ISINVALID, {}, 52, {v}); }
HRESULT RSrcBkPt::nLocations(uint32_t* count) { return call(RT_SRCBKPT_NLOCATIONS, {}, 52, {count}); }

HRESULT RSrcBkPt::getLocs(uint32_t* addrs, int32_t capacity, int32_t* count) {
    // A negative capacity counts as 0 and a huge one is cut to 65536, before it is used as a size
    // in the request and for the copy.
    const uint32_t cap = capacity > 0 ? std::min<uint32_t>(uint32_t(capacity), 1u << 16) : 0;
    RCall c(RO_SRCBKPT, RT_SRCBKPT_GETLOCS, serverId, 48, 60);
    // Tells the server how many addresses fit; a null array asks for none. If there is room for 10
    // and the server counts 25 locations, at most 10 are copied and count says no more than that.
    c.word(44, addrs ? cap : 0);
    c.send(proc ? proc->tp() : nullptr);
    // Never more than the caller's room, nor than the reply's array holds.
    const uint32_t copied = c.array(48, addrs, addrs ? cap : 0);
    *count = int32_t(std::min<uint32_t>(c.out(52), copied));
    return c.res();
}

void RSrcBkPt::invoke(RPacket& rq) {
    RDbgEndPoint* ep = endPoint();
    switch (rq.code()) {
    case RT_SRCBKPTCLNT_WHENOCCURS: {
        uint32_t stop = 1;
        // As for the other breakpoints, the thread is looked up by its object id and passed as
        // null when unknown, and stop is 1 unless the IDE changes it.
        RThread* t = proc ? proc->findByServerId(rq.word(48)) : nullptr;
        if (!t) DBK_ASSERT_TEXT("( rThread )");
        uint32_t ret = ops ? uint32_t(ops->whenOccurs(rq.word(44), t, &stop)) : 0;
        replyWords(ep, rq, {stop, ret});
        return;
    }
    case RT_SRCBKPTCLNT_ONVERIFIED:
        replyWords(ep, rq, {ops ? uint32_t(ops->onVerified(rq.word(44), rq.word(48))) : 0});
        return;
    case RT_SRCBKPTCLNT_GETFN: {
        // This question and the one for the line can come while newSrcBkPt still waits, before
        // serverId is set, so they must be answered from ops alone. Without an ops object the name
        // goes out as a null string.
        const char* name = nullptr;
        uint32_t ret = ops ? uint32_t(ops->getFn(&name)) : 0;
        RPacket r = RPacket::replyTo(rq, 52);
        r.pushString(44, name);
        r.setWord(48, ret);
        ep->transport().sendReply(r);
        return;
    }
    case RT_SRCBKPTCLNT_GETLN: {
        uint32_t line = 0;
        uint32_t ret = ops ? uint32_t(ops->getLn(&line)) : 0;
        replyWords(ep, rq, {line, ret});
        return;
    }
    default:
        DBK_ASSERT_TEXT("SrcBkPtClntproxy : unhandled transTy");
        ep->replyNotImplemented(rq);
    }
}

// --- process -------------------------------------------------------------------

RProc::RProc(IDbk* s, RDbgClnt* c, DbkProcId_t id, IDbkProcClntOps* ops) : IProc(s, id, ops), clnt(c) {
    procType_ = DbkPType_CONSOLE;
    alive = 1;
}

RProc::~RProc() = default;

// Makes the local process first and then asks the server for the real one. The caller gets null on
// failure, with the reason in rc, and the half-made object is already released by open.
RProc* RProc::create(IDbk* session, RDbgClnt* clnt, DbkProcId_t id, IDbkProcClntOps* ops, const char* exe,
                     const char* args, const char* env, const char* dir, DbkRc* rc) {
    auto* p = new RProc(session, clnt, id, ops);
    // The receiver must exist before the request is built: its id travels at 44, so that the
    // server has an address for callbacks while it creates the process.
    p->receiver = std::make_unique<ProcClntProxy>(clnt, p);
    RPacket rq = RPacket::request(RO_SESSION, RT_SESSION_CREATEPROCESS, 0, 68);
    rq.setReservedFlag(1);
    rq.setWord(44, p->receiver->objId());
    rq.pushString(52, exe);
    rq.pushString(56, args);
    // The environment is a block of NUL-ended lines closed by an empty one:
    // it travels whole (its first line reads as the string field).
    if (env) {
        size_t n = 0;
        while (n < (1u << 20) && (env[n] || env[n + 1])) ++n;
        // n stops at the first of the two closing NULs, and both are sent. For the lines A=1 and
        // B=2, n is 7 and 9 bytes go out: two times three characters, a NUL after each, and the
        // final NUL.
        rq.push(60, env, n + 2, 1);
    } else {
        rq.pushString(60, nullptr);
    }
    rq.pushString(64, dir);
    return p->open(rq, rc);
}

RProc* RProc::attach(IDbk* session, RDbgClnt* clnt, DbkProcId_t id, IDbkProcClntOps* ops, uint32_t osPid,
                     DbkRc* rc) {
    auto* p = new RProc(session, clnt, id, ops);
    p->receiver = std::make_unique<ProcClntProxy>(clnt, p);
    RPacket rq = RPacket::request(RO_SESSION, RT_SESSION_ATTACHPROCESS, 0, 60);
    rq.setReservedFlag(1);
    rq.setWord(44, p->receiver->objId());
    rq.setWord(52, osPid);
    // Known from the start here, so osPid() need not ask the server.
    p->osPid_ = osPid;
    return p->open(rq, rc);
}

// For a process the server has already made: both of its ids are given, so nothing is sent, and
// open is not used. It has no ops object at first, so callbacks that arrive before one is set are
// answered with 0.
RProc* RProc::spawned(IDbk* session, RDbgClnt* clnt, DbkProcId_t id, uint32_t serverProcId, uint32_t sid) {
    auto* p = new RProc(session, clnt, id, nullptr);
    p->receiver = std::make_unique<ProcClntProxy>(clnt, p);
    p->serverProcId_ = serverProcId;
    p->serverId = sid;
    clnt->sessionProxy()->procs.push_back(p);
    return p;
}

RProc* RProc::open(RPacket& rq, DbkRc* rc) {
    // Listed first: the server reports the first thread while it still makes the process.
    clnt->sessionProxy()->procs.push_back(this);
    RPacket reply = RPacket::replyTo(rq, 56);
    const bool got = clnt->transport().send(rq, reply);
    rc->w = got && reply.fixedSize() >= 56 ? reply.word(48)
          : got ? DbkRc::error(DBKERR_INVALID).w  // a short answer: the server does not do it
                : DbkRc::error(DBKERR_REMOTE_CONNECT).w;
    if (rc->isOk() || rc->isPending()) {
        serverProcId_ = reply.word(44);
        // The first reply names the process by its process id, but requests address objects by
        // object id; this second request turns the one into the other.
        RPacket gp = RPacket::request(RO_SESSION, RT_SESSION_GETPROC, 0, 48);
        gp.setWord(44, serverProcId_);
        RPacket gr = RPacket::replyTo(gp, 56);
        // clnt is tested again because a connection lost in the first send may have led to
        // connectionGone, which clears it.
        if (clnt && clnt->transport().send(gp, gr)) serverId = gr.word(44);
        else *rc = DbkRc::error(DBKERR_REMOTE_CONNECT);
    }
    if (!(rc->isOk() || rc->isPending())) {
        DbkRelease();  // also takes it off the connection's list
        return nullptr;
    }
    return this;
}

// Lets go of what the process owns, from the outside in: the connection's list, breakpoints,
// evaluators, threads and the callback receiver. The base release comes last, as members are used
// up to then.
void RProc::DbkRelease() {
    if (clnt && clnt->sessionProxy()) {
        auto& l = clnt->sessionProxy()->procs;
        l.erase(std::remove(l.begin(), l.end(), static_cast<RRemoteProc*>(this)), l.end());
    }
    for (RStub* b : bkpts) {
        // Cleared before drop, because the IDE may hold its own reference and go on calling the
        // breakpoint after the process is gone.
        b->proc = nullptr;  // an IDE's reference answers E_FAIL from now on
        b->drop();
    }
    bkpts.clear();
    // xev and orb point to entries of bkpts and own nothing themselves, so they must not outlive
    // the list.
    xev = nullptr;
    orb = nullptr;
    dropEvaluators(false);
    // Starts from the front each time, since delThread takes the thread off and an iterator would
    // be left on a removed link.
    while (ListLink* l = threads.first()) {
        auto* t = static_cast<RThread*>(l);
        delThread(t);  // lets the thread go
    }
    receiver.reset();
    IProc::DbkRelease();
}

// By the id of the server's thread object, as most callbacks name a thread; findByServerTid below
// takes the other number, used when a thread ends. Both give a borrowed pointer, or null when
// nothing matches.
RThread* RProc::findByServerId(uint32_t sid) {
    CircList::Iter it(threads);
    while (ListLink* l = it.next())
        if (static_cast<RThread*>(l)->serverId == sid) return static_cast<RThread*>(l);
    return nullptr;
}

RThread* RProc::findByServerTid(uint32_t stid) {
    CircList::Iter it(threads);
    while (ListLink* l = it.next())
        if (static_cast<RThread*>(l)->serverTid == stid) return static_cast<RThread*>(l);
    return nullptr;
}

namespace {
// A process request whose reply carries the DbkRc at 44 and the result at 48.
HRESULT procRc(RProc* p, uint32_t code, uint32_t fixed, uint32_t arg, DbkRc* rc) {
    RCall c(RO_PROC, code, p->serverId, fixed, 52);
    if (fixed > 44) c.word(44, arg);
    c.send(p->tp());
    rc->w = c.rc(44);
    // The whole process may have moved, so no thread may answer from cached registers. The list is
    // walked after the send because callbacks during the wait can add and remove threads.
    CircList::Iter it(p->threads);
    while (ListLink* l = it.next()) static_cast<RThread*>(l)->context()->invalidate();
    return c.res();
}
}  // namespace

HRESULT RProc::run(DbkRc* rc) { return procRc(this, RT_PROC_RUN, 44, 0, rc); }
HRESULT RProc::stop(DbkRc* rc) { return procRc(this, RT_PROC_STOP, 44, 0, rc); }
HRESULT RProc::runToFirstSource(DbkRc* rc) { return procRc(this, RT_PROC_RUNTOFIRSTSOURCE, 44, 0, rc); }
HRESULT RProc::terminate(uint32_t flag, DbkRc* rc) { return procRc(this, RT_PROC_TERMINATE, 48, flag, rc); }

HRESULT RProc::reStart(const char* args, DbkRc* rc) {
    RCall c(RO_PROC, RT_PROC_RESTART, serverId, 48, 52);
    c.text(44, args);
    c.send(tp());
    rc->w = c.rc(44);
    return c.res();
}

HRESULT RProc::procOsInfo(uint32_t* hProcess, uint32_t* pid, uint32_t* imageBase, DbkRc* rc) {
    // Handle, process id and image base at 44, 48 and 52, then the DbkRc at 56 and the result at
    // 60.
    RCall c(RO_PROC, RT_PROC_PROCOSINFO, serverId, 44, 64);
    c.send(tp());
    if (hProcess) *hProcess = c.out(44);
    if (pid) *pid = c.out(48);
    if (imageBase) *imageBase = c.out(52);
    rc->w = c.rc(56);
    return c.res();
}

// 0 stands for not known yet. An id once found is kept, while a query that brings back 0 is
// repeated at the next call.
uint32_t RProc::osPid() {
    if (!osPid_) {
        uint32_t h = 0, base = 0;
        DbkRc rc;
        procOsInfo(&h, &osPid_, &base, &rc);
    }
    return osPid_;
}

// Takes the local id that the IDE was told, not one of the server's. An unknown id gives a null
// thread with result 0; a found one carries a reference for the caller.
HRESULT RProc::getThread(DbkThreadId_t id, IDbkThread** thread) {
    IThread* t = findThreadById(id);
    if (t) t->AddRef();
    *thread = t;
    return 0;
}

HRESULT RProc::getMem(uint32_t addr, uint32_t n, void* buf, uint32_t* done, DbkRc* rc) {
    RCall c(RO_PROC, RT_PROC_GETMEM, serverId, 52, 64);
    c.words({addr, n});
    c.send(tp());
    // Never more than asked for, nor more than the reply carries.
    size_t len = 0;
    // The count at 52 decides first: if it is 0, the entry at 48 is not looked at.
    const uint8_t* data = c.out(52) ? c.reply.buf(48, len) : nullptr;
    // The smallest of three limits. With 100 bytes asked for, 120 claimed by the server and 80 in
    // the entry, 80 are copied and done is 80.
    uint32_t count = data ? std::min<uint32_t>({c.out(52), n, uint32_t(len)}) : 0;
    if (count) std::memcpy(buf, data, count);
    *done = count;
    rc->w = c.rc(56);
    return c.res();
}

HRESULT RProc::setMem(uint32_t addr, uint32_t n, const void* buf, uint32_t* done, DbkRc* rc) {
    RCall c(RO_PROC, RT_PROC_SETMEM, serverId, 56, 56);
    c.words({addr, n});
    // The address and the length fill 44 and 48, and the bytes themselves hang on the entry at 52.
    // The server's count at 44 of the reply is capped at n, so done cannot exceed what was
    // offered.
    c.rq.push(52, buf, n, 1);
    c.send(tp());
    *done = std::min(c.out(44), n);
    rc->w = c.rc(48);
    return c.res();
}

HRESULT RProc::setOpt(DbkOpt* opt, DbkRc* rc) {
    // Kept here as well: the local faces (the disassembler's texts) read them.
    IProc::setOpt(opt, rc);
    // An option refused here is not sent, so the server does not get a setting that the local side
    // lacks; rc has the reason.
    if (!rc->isOk()) return 0;
    DbkOptWire wire;
    wire.id = opt->id;
    wire.value = opt->value;
    // The range list belongs to the first-chance exception option; for other ids opt->ranges is
    // not used.
    const bool ranges = opt->id == DbkProcOpt_1STCHANCE_EXCPT && opt->ranges;
    if (ranges) wire.ptrOrCount = uint32_t(opt->count);
    RPacket rq = RPacket::request(RO_PROC, RT_PROC_SETOPT, serverId, 48);
    uint32_t at = 0;
    // push reports through at where the record landed in the message. The nested entries below are
    // fields of that record, so they are placed relative to it: the ranges at 16, eight bytes
    // apiece, and the text at 8.
    rq.push(44, &wire, 1, sizeof wire, &at);
    if (ranges) {
        rq.push(at + 16, opt->ranges, opt->count, 8);
    } else if (opt->id == DbkProcOpt_DISASM_HEX_CONST_OPTION) {
        rq.pushString(at + 8, opt->text);
    } else if (opt->id == DbkProcOpt_EVALUATOR_OPTION) {
        DBK_ASSERT_TEXT("DbkProcOpt_EVALUATOR_OPTION is not marshalled");
    }
    RCall c(RO_PROC, RT_PROC_SETOPT, serverId, 48, 52);
    // The request with the nested entries takes the place of the one RCall made; both name the
    // same object, code and size.
    c.rq = std::move(rq);
    c.send(tp());
    rc->w = c.rc(44);
    return c.res();
}

HRESULT RProc::newAddrBkPt(IDbkBkPtClntOps* ops, uint32_t addrOffset, uint32_t addrKind, uint32_t length,
                           uint32_t access, IDbkAddrBkPt** bp) {
    *bp = nullptr;
    if (!clnt) return platform::E_FAIL;
    // Made before the request, because its own object id is the first word sent: the server
    // addresses the breakpoint's callbacks to it.
    auto* b = new RAddrBkPt(this, ops);
    RCall c(RO_PROC, RT_PROC_NEWADDRBKPT, serverId, 64, 52);
    c.words({b->objId(), addrOffset, addrKind, length, access});
    // A breakpoint the server did not make is none here either.
    if (!c.send(tp()) || c.res() != 0 || c.out(44) == uint32_t(-1)) {
        // The creation reference is the only one so far, so this ends the object and takes it out
        // of the object table.
        b->Release();
        // The server's own error is passed on if there is one. A result of 0 with an id of -1
        // would look like success, so E_FAIL replaces it.
        return c.got() && c.res() ? c.res() : platform::E_FAIL;
    }
    b->serverId = c.out(44);
    bkpts.push_back(b);  // the kernel's reference
    // The creation reference now belongs to bkpts, and this second one goes to the IDE with the
    // pointer.
    b->AddRef();
    *bp = b;
    return 0;
}

// Breakpoints are recognised by the interface pointer the IDE was given, compared with face(). An
// unknown pointer is an error only while the process is alive and connected.
HRESULT RProc::delBkPt(IInterface* bp) {
    auto it = std::find_if(bkpts.begin(), bkpts.end(), [&](RStub* b) { return b->face() == bp; });
    // A process that has gone let its breakpoints go already: nothing to do.
    if (it == bkpts.end() && (exited || !clnt)) return 0;
    if (it == bkpts.end()) {
        DBK_ASSERT_TEXT("stub");
        return platform::E_INVALIDARG;
    }
    RStub* b = *it;
    bkpts.erase(it);  // first: callbacks served during the wait may look at the list
    if (b == xev) xev = nullptr;
    if (b == orb) orb = nullptr;
    RCall c(RO_PROC, RT_PROC_DELBKPT, serverId, 48, 48);
    c.word(44, b->serverId);
    c.send(tp());
    // Dropped after the wait, not before: the server may still report a hit while the delete
    // request is under way, and the object must be there to answer it.
    b->drop();
    return c.res();
}

// delBkPt takes the entry off the list before it sends, so this loop ends even if the server
// refuses the requests or the connection is lost on the way.
HRESULT RProc::delAllBkPts() {
    while (!bkpts.empty()) delBkPt(bkpts.back()->face());
    return 0;
}

HRESULT RProc::newSrcBkPt(IDbkSrcBkPtClntOps* ops, uint32_t createDisabled, IDbkSrcBkPt** bp) {
    *bp = nullptr;
    if (!clnt) return platform::E_FAIL;
    auto* b = new RSrcBkPt(this, ops);
    // Listed before the request: the server asks for the file and line and
    // may report the binding while it creates the breakpoint.
    bkpts.push_back(b);  // the kernel's reference
    RCall c(RO_PROC, RT_PROC_NEWSRCBKPT, serverId, 52, 52);
    c.words({b->objId(), createDisabled});
    // Here a missing reply or an id of -1 counts as failure, while a non-zero result with a valid
    // id does not: the breakpoint is then handed out and the result returned beside it.
    if (!c.send(tp()) || c.out(44) == uint32_t(-1)) {
        // Searched for rather than popped off the end, since callbacks served during the wait may
        // have changed the list.
        bkpts.erase(std::remove(bkpts.begin(), bkpts.end(), static_cast<RStub*>(b)), bkpts.end());
        b->Release();
        return c.got() ? c.res() : platform::E_FAIL;
    }
    b->serverId = c.out(44);
    b->AddRef();  // the IDE's reference
    *bp = b;
    return c.res();
}

// Not carried over a connection by this kernel.
// As getMem and setMem with the address record's two words in front: the
// server turns them into its linear address.
HRESULT RProc::getMemPAddr(uint32_t off, uint32_t kind, uint32_t n, void* buf, uint32_t* done, DbkRc* rc) {
    // The reply is one word shorter in front than getMem's: data entry at 44, count at 48, DbkRc
    // at 52, result at 56. The copy is bounded in the same three ways, and a null buf yields a
    // count of 0.
    RCall c(RO_PROC, RT_PROC_GETMEMPADDR, serverId, 56, 60);
    c.words({off, kind, n});
    c.send(tp());
    size_t len = 0;
    const uint8_t* data = c.out(48) ? c.reply.buf(44, len) : nullptr;
    const uint32_t count = data && buf ? std::min<uint32_t>({c.out(48), n, uint32_t(len)}) : 0;
    if (count) std::memcpy(buf, data, count);
    *done = count;
    rc->w = c.rc(52);
    return c.res();
}
HRESULT RProc::setMemPAddr(uint32_t off, uint32_t kind, uint32_t n, const void* buf, uint32_t* done, DbkRc* rc) {
    // Three address and length words push the data entry to 56, which makes the request 60 bytes.
    RCall c(RO_PROC, RT_PROC_SETMEMPADDR, serverId, 60, 56);
    c.words({off, kind, n});
    c.rq.push(56, buf, n, 1);
    c.send(tp());
    *done = std::min(c.out(44), n);
    rc->w = c.rc(48);
    return c.res();
}
HRESULT RProc::findLineCodes(uint32_t f, uint32_t l, uint32_t st, uint32_t* result) {
    // The server lists the addresses through findLineCodesIter callbacks meanwhile.
    RCall c(RO_PROC, RT_PROC_FINDLINECODES, serverId, 56, 52);
    // The IDE's findLineCodesIter runs inside this send, so the whole listing has been delivered
    // when result is written.
    c.words({f, l, st});
    c.send(tp());
    *result = c.out(44);
    return c.res();
}

HRESULT RProc::findSourceLine(uint32_t addr, uint32_t, uint32_t, CodePos* pos) {
    // Only the address's first word is sent; the two unnamed parameters are not used. The position
    // is read from 52 to 60, and the result is at 64.
    RCall c(RO_PROC, RT_PROC_FINDSOURCELINE, serverId, 48, 68);
    c.word(44, addr);
    c.send(tp());
    *pos = CodePos{c.out(52), c.out(56), c.out(60)};
    DBK_LOG("RProc::findSourceLine codeAddr 0x%x -> ( %d, %d, %d ) ", addr, int(pos->f), int(pos->l), int(pos->s));
    return c.res();
}

HRESULT RProc::getSrcLines(uint32_t f, uint32_t l, uint32_t st, uint32_t cookie, uint32_t* result) {
    RCall c(RO_PROC, RT_PROC_GETSRCLINES, serverId, 60, 52);
    c.words({f, l, st, cookie});
    c.send(tp());
    *result = c.out(44);
    return c.res();
}

namespace {
// getNearestSymName and getLinkName: the address and the buffer size in, the text and a word out.
HRESULT nameAt(RProc* p, uint32_t code, uint32_t addr, char* buf, uint32_t size, uint32_t* result) {
    // The text comes back at 44, cut to the caller's buffer, with the extra word at 48 and the
    // result at 52.
    RCall c(RO_PROC, code, p->serverId, 52, 56);
    c.words({addr, size});
    c.send(p->tp());
    c.str(44, buf, size);
    *result = c.out(48);
    return c.res();
}
}  // namespace

HRESULT RProc::getNearestSymName(uint32_t addr, char* buf, uint32_t size, uint32_t* result) {
    return nameAt(this, RT_PROC_GETNEARESTSYMNAME, addr, buf, size, result);
}

HRESULT RProc::getLinkName(uint32_t addr, char* buf, uint32_t size, uint32_t* result) {
    return nameAt(this, RT_PROC_GETLINKNAME, addr, buf, size, result);
}

HRESULT RProc::disasmAt(uint32_t addrOffset, uint32_t addrKind, uint32_t* len, uint32_t* flags, char* buf,
                        uint32_t size, uint32_t opts, DbkRc* rc) {
    // Reply: length at 44, flags at 48, text at 52, DbkRc at 56 and result at 60.
    RCall c(RO_PROC, RT_PROC_DISASMAT, serverId, 60, 64);
    c.words({addrOffset, addrKind, size, opts});
    c.send(tp());
    *len = c.out(44);
    *flags = c.out(48);
    c.str(52, buf, size);
    rc->w = c.rc(56);
    // buf may be null or have no room, in which case nothing was written to it and an empty text
    // is logged.
    DBK_LOG("RProc::disasmAt 0x%x->%s", addrOffset, buf && size ? buf : "");
    return c.res();
}

HRESULT RProc::setXEvBkPt(IDbkBkPtClntOps* ops, IDbkXEvBkPt** bp) {
    // One per process: the first call makes it, every call hands it out.
    *bp = nullptr;
    if (!xev) {
        if (!clnt) return platform::E_FAIL;
        // The breakpoint keeps the ops of the call that made it; the ops given to later calls are
        // not used while it exists.
        auto* b = new RXEvBkPt(this, ops);
        bkpts.push_back(b);  // the kernel's reference; listed first, the server may report its binding
        RCall c(RO_PROC, RT_PROC_SETXEVBKPT, serverId, 48, 52);
        c.word(44, b->objId());
        if (!c.send(tp()) || c.res() != 0 || c.out(44) == uint32_t(-1)) {
            bkpts.erase(std::remove(bkpts.begin(), bkpts.end(), static_cast<RStub*>(b)), bkpts.end());
            b->Release();
            return c.got() && c.res() ? c.res() : platform::E_FAIL;
        }
        b->serverId = c.out(44);
        // Set only when the server's id is in place, so a failed attempt leaves xev null and the
        // next call tries again. The reference belongs to bkpts; this is a shortcut to the entry.
        xev = b;
    }
    xev->AddRef();  // the IDE's reference
    *bp = xev;
    return 0;
}
HRESULT RProc::setOrbEvBkPt(IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** bp) {
    // One per process: the first call makes it, every later one sends nothing.
    *bp = nullptr;
    if (!orb) {
        if (!clnt) return platform::E_FAIL;
        auto* b = new ROrbEvBkPt(this, ops);
        bkpts.push_back(b);  // the kernel's reference
        RCall c(RO_PROC, RT_PROC_SETORBEVBKPT, serverId, 48, 52);
        c.word(44, b->objId());
        // The length is tested because a 48-byte not-implemented reply has its error code at 44,
        // where the id is expected. Unlike setXEvBkPt, a non-zero result in a full reply does not
        // count as failure.
        if (!c.send(tp()) || c.reply.fixedSize() < 52 || c.out(44) == uint32_t(-1)) {
            bkpts.erase(std::remove(bkpts.begin(), bkpts.end(), static_cast<RStub*>(b)), bkpts.end());
            b->Release();
            return c.got() && c.res() ? c.res() : platform::E_FAIL;
        }
        b->serverId = c.out(44);
        orb = b;
    }
    orb->AddRef();  // the IDE's reference
    *bp = orb;
    return 0;
}
HRESULT RProc::getNextEvent(DbkLogEvent* ev, uint32_t* got) {
    // The server keeps the event log; its record comes whole in the fixed part.
    *got = 0;
    // With no connection there is just no event: got is 0 and the result is success.
    if (!clnt) return 0;
    // The caller sets structSize beforehand. A different value means that its buffer has another
    // size than the one copied below, so nothing is fetched.
    if (!ev || ev->structSize != sizeof *ev) {
        DBK_ASSERT_TEXT("DbkLogEvent size");
        return 0;
    }
    RCall c(RO_PROC, RT_PROC_GETNEXTEVENT, serverId, 44, 332);
    c.send(tp());
    *got = c.out(324);
    if (*got && c.res() == 0) {
        // Seventy words are 280 bytes, from 44 up to the got word at 324; the result follows at
        // 328. The copy takes sizeof *ev bytes, so the struct must not grow past these 280.
        uint32_t words[70];
        for (uint32_t i = 0; i < 70; ++i) words[i] = c.out(44 + 4 * i);
        std::memcpy(ev, words, sizeof *ev);
        ev->structSize = sizeof *ev;  // ours, whatever the server wrote there
    }
    return c.res();
}

HRESULT RProc::clearPendingLogEvents() {
    RCall c(RO_PROC, RT_PROC_CLEARPENDINGLOGEVENTS, serverId, 44, 48);
    c.send(tp());
    return c.res();
}

HRESULT RProc::isEvaluatorBusy(uint32_t* busy) {
    RCall c(RO_PROC, RT_PROC_ISEVALUATORBUSY, serverId, 44, 52);
    c.send(tp());
    *busy = c.out(44);
    return c.res();
}

HRESULT RProc::addrOfEnclosingProcedure(uint32_t addr, uint32_t* start) {
    RCall c(RO_PROC, RT_PROC_ADDROFENCLOSINGPROCEDURE, serverId, 48, 52);
    c.word(44, addr);
    c.send(tp());
    *start = c.out(44);
    return c.res();
}

// Plays the end of the process for the IDE when the server can no longer report it: evaluators
// first, then a notice for each thread, then the one for the process. removeProcess may give up
// the last reference, so nothing may follow it.
void RProc::handleLostConnection() {
    EntryTrace et;
    et.log("RProc::handleLostConnection()");
    dropEvaluators(true);
    while (ListLink* l = threads.first()) {
        auto* t = static_cast<RThread*>(l);
        if (clntOps) {
            EntryTrace e2;
            e2.log("ntfyThreadGone");
            // Told before delThread, while t and its id still exist.
            clntOps->ntfyThreadGone(t->dbkThreadId_);
        }
        delThread(t);  // lets the thread go
    }
    if (clntOps) {
        EntryTrace e3;
        e3.log("ntfyProcGone");
        clntOps->ntfyProcGone();
    }
    // Set before the process is removed, so that an IDE deleting breakpoints it no longer has
    // listed here gets 0 instead of an error.
    alive = 0;
    exited = 1;
    // The session tells the IDE the process object is deleted and lets it go.
    session->removeProcess(this);
}

// Takes the process's callback objects out of the end point's table while that still exists; a
// proxy destroyed later would otherwise reach into a table that is gone. Setting clnt to null last
// makes the process refuse new breakpoints.
void RProc::connectionGone() {
    receiver.reset();
    CircList::Iter it(threads);
    while (ListLink* l = it.next()) static_cast<RThread*>(l)->receiver.reset();
    // Breakpoints are themselves entries in the table and may be held by the IDE, so they are
    // detached, not destroyed. The other objects have a separate receiver that can go.
    for (RStub* b : bkpts) b->detach();
    for (REvaluator* e : evaluators) {
        e->receiver.reset();
        for (RLinkUnit* u : e->units) u->receiver.reset();
    }
    for (RLinkUnit* u : looseUnits) u->receiver.reset();
    clnt = nullptr;
}

void RProc::deleted() {
    alive = 0;
    exited = 1;
    // remove tells whether the session still had the process, so one that was taken off earlier is
    // not released a second time.
    if (session->procs.remove(this)) DbkRelease();
}

// --- the process's callbacks -----------------------------------------------------

void ProcClntProxy::invoke(RPacket& rq) {
    RDbgEndPoint* ep = endPoint();
    IDbkProcClntOps* ops = proc_->clntOps;
    // The two reply shapes of most cases below: 48 bytes with just the result, or 52 with an
    // output word ahead of it.
    auto reply1 = [&](uint32_t ret) {
        RPacket r = RPacket::replyTo(rq, 48);
        r.setWord(44, ret);
        ep->transport().sendReply(r);
    };
    auto reply2 = [&](uint32_t out, uint32_t ret) {
        RPacket r = RPacket::replyTo(rq, 52);
        r.setWord(44, out);
        r.setWord(48, ret);
        ep->transport().sendReply(r);
    };
    switch (rq.code()) {
    case RT_PROCCLNT_NTFYNEWTHREAD: {
        uint32_t stid = rq.word(44);
        // The thread's and its context's object ids on the server (a short
        // answer, or a process whose own id is not known yet, gives none).
        RCall gt(RO_PROC, RT_PROC_GETTHREAD, proc_->serverId, 48, 52);
        gt.word(44, stid);
        // Requests sent from inside a callback: the server has to serve them while it waits for
        // this reply. Each step depends on the one before, so a failure skips the rest and no
        // thread is made.
        bool ok = proc_->serverId != uint32_t(-1) && gt.send(&ep->transport()) && gt.res() == 0;
        const uint32_t sid = gt.out(44);
        RCall gc(RO_THREAD, RT_THREAD_GETCONTEXT, sid, 44, 52);
        ok = ok && gc.send(&ep->transport()) && gc.res() == 0;
        if (!ok) {
            reply2(0, uint32_t(platform::E_FAIL));
            return;
        }
        auto* t = new RThread(proc_, sid, stid, gc.out(44));
        // Listed before the IDE is told, so that it can already ask for the thread by its id
        // inside ntfyNewThread.
        proc_->addThread(t);
        IDbkThreadClntOps* tops = nullptr;
        uint32_t ret = ops ? uint32_t(ops->ntfyNewThread(t->dbkThreadId_, &tops)) : 0;
        // The thread's later callbacks go to this object; it stays null if the IDE gave none, and
        // ThreadClntProxy then answers 0.
        t->clntOps = tops;
        // Gives the server the object id to which it must address this thread's callbacks.
        reply2(t->receiver->objId(), ret);
        return;
    }
    case RT_PROCCLNT_STOPONFIRSTADDR: {
        // This callback names the thread by object id at 48, after the address at 44; the one for
        // a thread's end below uses the server's thread id instead.
        RThread* t = proc_->findByServerId(rq.word(48));
        if (!t) DBK_ASSERT_TEXT("( rThread )");
        uint32_t answer = 0;
        uint32_t ret = ops ? uint32_t(ops->stopOnFirstAddr(rq.word(44), t, &answer)) : 0;
        reply2(answer, ret);
        return;
    }
    case RT_PROCCLNT_NTFYTHREADGONE: {
        RThread* t = proc_->findByServerTid(rq.word(44));
        uint32_t ret = 0;
        if (t) {
            // The IDE hears of it while the thread can still be looked up; only then is it let go.
            // For a thread not known here the answer is 0 and the IDE is not called.
            ret = ops ? uint32_t(ops->ntfyThreadGone(t->dbkThreadId_)) : 0;
            proc_->delThread(t);  // lets the thread go
        }
        reply1(ret);
        return;
    }
    case RT_PROCCLNT_NTFYPROCGONE:
        // The process is marked dead before the IDE is told, but the object stays: deleted or
        // handleLostConnection takes it away.
        proc_->alive = 0;
        reply1(ops ? uint32_t(ops->ntfyProcGone()) : 0);
        return;
    case RT_PROCCLNT_ADDRTOSTRING: {
        // The IDE writes into a buffer of the size the server gives (one more
        // byte for the terminator; the size is bounded, it comes from outside).
        uint32_t n = std::min<uint32_t>(rq.word(56), 1u << 16);
        std::string buf(size_t(n) + 1, '\0');
        uint32_t answered = 0;
        uint32_t ret = ops ? uint32_t(ops->addrToString(rq.word(44), rq.word(48), rq.word(52), buf.data(),
                                                        n, &answered))
                           : 0;
        // Whatever the IDE wrote into the extra byte is overwritten, so the text sent back has at
        // most n characters.
        buf[n] = '\0';
        RPacket r = RPacket::replyTo(rq, 56);
        r.pushString(44, buf.c_str());
        r.setWord(48, answered);
        r.setWord(52, ret);
        ep->transport().sendReply(r);
        return;
    }
    case RT_PROCCLNT_NTFYEVALUATORDELTA: {
        EntryTrace et;
        et.log("ProcClnt_ntfyEvaluatorDelta_proxy");
        const uint32_t kind = rq.word(44), added = rq.word(48);
        REvaluator* e = proc_->findEvaluatorProxy(kind);
        // An evaluator of a kind already listed is reused, so being told twice about the same kind
        // does not make a second one.
        if (added && !e) {
            e = new REvaluator(proc_, kind);
            proc_->evaluators.push_back(e);
        }
        IDbkEvaluatorClntOps* eops = nullptr;
        uint32_t ret = ops ? uint32_t(ops->ntfyEvaluatorDelta(kind, added, &eops)) : 0;
        if (!added) {
            // On removal nobody here keeps an ops object, so a reference the IDE handed out is
            // given straight back.
            if (eops) eops->Release();
            if (!e) DBK_ASSERT_TEXT("(rEvaluator)");
            if (e) {
                auto& l = proc_->evaluators;
                l.erase(std::remove(l.begin(), l.end(), e), l.end());
                // Its units go first, then its receiver leaves the object table, then the link to
                // the process is cut, and last the list's reference is released. An IDE that still
                // holds the evaluator keeps an object without a process.
                e->dropUnits(false);
                e->receiver.reset();
                e->proc = nullptr;
                e->Release();
            }
            reply2(0, ret);
            return;
        }
        // A reused evaluator may already have an ops object; its reference is returned before the
        // new one takes its place.
        if (e->clntOps) e->clntOps->Release();
        e->clntOps = eops;  // the reference the IDE gave
        // The receiver can be missing if the connection went away while the IDE was being asked;
        // the id sent is then 0.
        reply2(e->receiver ? e->receiver->objId() : 0, ret);
        return;
    }
    case RT_PROCCLNT_FINDLINECODESITER: {
        // Remains 0 when there is no ops object to ask, and so does the result.
        uint32_t more = 0;
        uint32_t ret = ops ? uint32_t(ops->findLineCodesIter(rq.word(44), &more)) : 0;
        reply2(more, ret);
        return;
    }
    case RT_PROCCLNT_GETSRCLINESITER: {
        uint32_t more = 0;
        uint32_t ret = ops ? uint32_t(ops->getSrcLinesIter(rq.word(44), rq.word(48), &more)) : 0;
        reply2(more, ret);
        return;
    }
    case RT_PROCCLNT_NTFYNEWEVENTLOGDATA:
        reply1(ops ? uint32_t(ops->ntfyNewEventLogData()) : 0);
        return;
    default:
        // An unknown code still needs an answer, because the server waits for the reply to each
        // callback it sends.
        DBK_ASSERT_TEXT("ProcClntproxy : unhandled transTy");
        ep->replyNotImplemented(rq);
    }
}

}  // namespace dbk::remote
