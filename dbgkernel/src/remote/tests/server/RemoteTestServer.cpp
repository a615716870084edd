// A small remote debug server of ours for the loopback tests: it listens on
// 127.0.0.1 only, takes one client, and serves a real kernel session over the
// remote messages. Callbacks of that session (the IDE's side) are sent back
// to the client as callback requests, so the client's waits see real nested
// exchanges. Prints "port <n>" once it listens.
//
// Usage: dbk_remote_testsrv [port [agent]]   (port 0 or none: any free port;
// agent: the Java debug agent's path, for Java programs)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <platform/Com.h>
#include <platform/TcpSocket.h>

#include "DbkClntOps.h"
#include "IDbk.h"
#include "RPacketTransp.h"
#include "JavaProc.h"
#include "W32Proc.h"

#include <map>
#include <memory>
#include <vector>

using namespace dbk;
using namespace dbk::remote;

namespace {

// ForwardOps keeps a pointer to Server, while Server holds a ForwardOps by value. So ForwardOps
// must be complete first, and those of its methods that call into Server have their bodies near
// the end of the file.
class Server;

// Owner's handle on a forwarding callback object.
struct FwdBase {
    // Lets fwds_ own forwarders of unrelated kernel interfaces through one pointer type and still
    // run the right destructor for each.
    virtual ~FwdBase() = default;
};

// The session's callbacks on this side: each becomes a request to the
// client's session-callback receiver.
struct ForwardOps : IDbkSessionClntOps {
    // Set in Server's constructor. The forwarding methods use it without a check, so it must be in
    // place before the session is given this object.
    Server* srv = nullptr;
    // Answers every interface id with this same object and counts no reference.
    HRESULT QueryInterface(const platform::Guid&, void** o) override {
        *o = this;
        return 0;
    }
    // The count is a constant because the object is a member of Server: a Release by the kernel
    // must not delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT apiComplete(DbkErrInfo* c) override;
    // Answered here without a message to the client: the output is cleared so the kernel reads no
    // stale pointer, and the error says there is no such service.
    HRESULT getDbEval32(uint32_t, void*, void** t) override {
        *t = nullptr;
        return platform::E_NOTIMPL;
    }
    HRESULT evalDllHInst(uint32_t, void** m) override {
        *m = nullptr;
        return platform::E_NOTIMPL;
    }
    // Reports success with no ops object, and the client is not told. Forwarders for processes
    // come only from the create and attach requests.
    HRESULT procSpawn(IDbkProc*, IDbkProcClntOps** ops) override {
        *ops = nullptr;
        return 0;
    }
    HRESULT ntfyProcObjectDeleted(IDbkProc* p) override;
    HRESULT ntfyHostDisconnected() override { return 0; }
    // Success with a zero handle, also decided here without asking the client.
    HRESULT logFileHandle(intptr_t* h) override {
        *h = 0;
        return 0;
    }
    HRESULT osProcIter(const char* name, uint32_t pid, uint32_t* cont) override;
};

// The endpoint that joins one kernel session to one client. Session requests end in serveSession;
// each kernel object handed out is wrapped in a ProxyObj subclass, kept in objs_, and the client
// names it by that wrapper's objId in later requests. In the other direction the kernel calls
// forwarders that hold the id of a receiver on the client's side. Both directions run from the
// loop in run(), so a callback can go out while a request is still being served.
class Server : public RDbgEndPoint {
public:
    // Holds no state of its own: the session's state is in Server, because the loop and the
    // callbacks need it too.
    struct SessionObj : ProxyObj {
        Server* srv;
        explicit SessionObj(Server* s) : ProxyObj(s, RO_SESSION), srv(s) {}
        void invoke(RPacket& rq) override { srv->serveSession(rq); }
    };

    // The kernel first sees ops_ when RT_SESSION_START passes it to start(), so setting its back
    // pointer here is early enough.
    Server() : sessionObj_(this) {
        ops_.srv = this;
        session_ = new IDbk;
    }
    // Pops from the back so that the order of destruction is certain. An InspectObj is created by
    // a request to its ThreadObj and therefore stands behind it in objs_; its destructor still
    // calls the thread, which must not have been released yet.
    ~Server() override {
        while (!objs_.empty()) objs_.pop_back();  // inspectors before their threads
        DbkRc rc;
        // The members, among them fwds_, procOps_ and ops_, are destroyed only after this body
        // ends, so the forwarder pointers the kernel holds are still valid during this call.
        session_->destruct(&rc);
        session_->Release();
    }

    void serveSession(RPacket& rq);

    // A callback request to the client's session receiver.
    RPacket callClient(uint32_t code, uint32_t fixed, uint32_t replyFixed, const std::function<void(RPacket&)>& fill) {
        // Both sizes count from the start of the packet. Arguments begin at offset 44, so a fixed
        // size of 48 leaves room for one word and 52 for two.
        RPacket rq = RPacket::request(RO_SESSIONCLNT, code, clientSessionId_, fixed);
        fill(rq);
        RPacket reply = RPacket::replyTo(rq, replyFixed);
        // Callers read the reply's words right after this returns, so the call has to wait for the
        // client's answer.
        transport().send(rq, reply);
        return reply;
    }

    // Serves the client's requests first and turns to the kernel only when no input came within
    // the wait. It ends when RT_SESSION_DESTRUCT or handleClose sets done_, or when the transport
    // is closed. The flags are tested between steps, so a request or callback in progress is
    // finished first.
    void run() {
        while (!done_ && !transport().closed()) {
            if (transport().inputReady(20)) {
                transport().serveInput();
            } else if (!awaitingGetProc_) {
                // The kernel's events, once the client knows every process it made.
                uint32_t made = 0;
                // Not reached while a created or attached process still waits for its getProc
                // request; until then only input is served. With two processes created, the count
                // goes 2, 1, 0 as the two getProc requests arrive, and events flow again at 0.
                session_->waitForNextCallback(20, &made);
            }
            // Runs one round after the request was served, so its reply has already left. The flag
            // is cleared before the call, so that setting it again during the enumeration would
            // not be lost. Count and rc have no one left to go to and are dropped.
            if (listAfterReply_) {
                listAfterReply_ = false;
                uint32_t count = 0;
                DbkRc rc;
                session_->enumerateOSProcs(0, &count, &rc);
            }
        }
    }
    // Only marks the end; the session is taken apart in the destructor, after the loop has
    // returned.
    void handleClose() override { done_ = true; }

private:
public:
    // Server objects of the kernel's process, threads, contexts and breakpoints.
    struct ProcObj;
    struct ThreadObj;
    struct CtxObj;
    struct BkPtObj;
    struct ProcOpsFwd;
    struct ThreadOpsFwd;
    struct BkPtOpsFwd;
    uint32_t threadObjId(IDbkThread* t);
    // Owns the wrappers in the order they were made. Single entries are not removed while the
    // session runs, so an id stays bound to its object until the destructor, which depends on this
    // order.
    std::vector<std::unique_ptr<ProxyObj>> objs_;
    // The kernel holds plain pointers to these and their reference counts do nothing, so they are
    // kept until the server ends, even after the thread or breakpoint they served is gone.
    std::vector<std::unique_ptr<FwdBase>> fwds_;
    // The ops objects passed to createProcess and attachProcess, kept also when the call failed.
    std::vector<std::unique_ptr<ProcOpsFwd>> procOps_;
    // Gives a kernel thread one id for the whole session. The ThreadObj behind an entry holds a
    // reference, so the address used as key cannot be reused for another thread.
    std::map<IDbkThread*, uint32_t> threadIds_;
    // Number of processes made but not yet fetched. Create and attach raise it when their rc is ok
    // or pending, each getProc request lowers it, and run() holds back kernel events while it is
    // not zero.
    uint32_t awaitingGetProc_ = 0;

private:
    ForwardOps ops_;
    SessionObj sessionObj_;
    IDbk* session_ = nullptr;
    // The client's session receiver, learned from RT_SESSION_START and used as the target of each
    // callClient request.
    uint32_t clientSessionId_ = 0;
    bool done_ = false;
    // Set by an RT_SESSION_ENUMERATEOSPROCS request whose word is 1, and used up by run().
    bool listAfterReply_ = false;
};

// A callback request to one of the client's receivers.
RPacket callback(Server* srv, uint32_t kind, uint32_t id, uint32_t code, std::initializer_list<uint32_t> words,
                 uint32_t replyFixed) {
    // The size follows from the number of words: {addr, thread id} gives 44 + 8 = 52, with the
    // words at 44 and 48. Callbacks that carry strings or records cannot use this helper and build
    // their packets themselves.
    RPacket rq = RPacket::request(kind, code, id, 44 + 4 * uint32_t(words.size()));
    uint32_t off = 44;
    for (uint32_t w : words) {
        rq.setWord(off, w);
        off += 4;
    }
    RPacket reply = RPacket::replyTo(rq, replyFixed);
    srv->transport().send(rq, reply);
    return reply;
}

template <class I>
struct Fwd : I, FwdBase {
    HRESULT QueryInterface(const platform::Guid& iid, void** o) override {
        *o = (iid == I::IID || iid == IInterface::IID) ? this : nullptr;
        return *o ? 0 : platform::E_NOINTERFACE;
    }
    // The kernel's references are not counted; the server's vectors decide how long a forwarder
    // lives.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

// Carries a thread's events to the client's thread receiver, whose id the client returned from
// ntfyNewThread. As in the other forwarders, the HRESULT the kernel gets back is the last word of
// the client's reply.
struct Server::ThreadOpsFwd : Fwd<IDbkThreadClntOps> {
    ThreadOpsFwd(Server* s, uint32_t id) : srv(s), clientId(id) {}
    Server* srv;
    uint32_t clientId;
    HRESULT ntfyThread(uint32_t ev) override {
        // A reply size of 48 means one word, here the HRESULT at 44.
        return HRESULT(callback(srv, RO_THREADCLNT, clientId, RT_THREADCLNT_NTFYTHREAD, {ev}, 48).word(44));
    }
    HRESULT ntfy1stChanceException(uint32_t* doStop) override {
        // Two words come back: the client's decision at 44 and the HRESULT at 48.
        RPacket r = callback(srv, RO_THREADCLNT, clientId, RT_THREADCLNT_NTFY1STCHANCEEXCEPTION, {}, 52);
        *doStop = r.word(44);
        return HRESULT(r.word(48));
    }
    HRESULT javaEvaluateFcn(const char* expr, IDbkThread* t, CodePos* pos, char* buf, uint32_t size,
                            uint32_t* out) override {
        // Packed by hand because it mixes a string, a record and plain words. The fixed part has
        // five slots from 44 to 60, hence the size of 64.
        RPacket rq = RPacket::request(RO_THREADCLNT, RT_THREADCLNT_JAVAEVALUATEFCN, clientId, 64);
        rq.pushString(44, expr);
        // The client cannot use a kernel pointer, so the thread travels as its object id. A thread
        // not seen before gets its ThreadObj here, in the middle of the callback.
        rq.setWord(48, srv->threadObjId(t));
        // A missing position is sent as an entry with no elements, which the receiver can tell
        // from a position of zeros.
        rq.push(52, pos, pos ? 1 : 0, sizeof(CodePos));
        rq.setWord(56, size);
        // out is read as well as written: its old value goes to the client, and the reply's word
        // 48 replaces it.
        rq.setWord(60, out ? *out : 0);
        RPacket r = RPacket::replyTo(rq, 56);
        srv->transport().send(rq, r);
        // Cuts the client's text to the kernel's buffer and terminates it: with size 4, "hello"
        // arrives as "hel". A reply without text gives an empty string. The value stored through
        // out is the client's word as sent and is not adjusted to the cut.
        if (buf && size) {
            const char* text = r.str(44);
            std::snprintf(buf, size, "%s", text ? text : "");
        }
        if (out) *out = r.word(48);
        return HRESULT(r.word(52));
    }
    HRESULT scopeIter(const DbkScopeRec* sc, uint32_t cookie, uint32_t* cont) override {
        // Three fields of the record and the cookie are sent as plain words; the record itself
        // does not travel. Word 44 of the reply goes back through cont.
        RPacket r = callback(srv, RO_THREADCLNT, clientId, RT_THREADCLNT_SCOPEITER,
                             {sc->varCount, sc->kindBits, sc->scopeId, cookie}, 52);
        *cont = r.word(44);
        return HRESULT(r.word(48));
    }
    HRESULT varInfoIter(const char* name, const char* value, const char* type, uintptr_t v3, uintptr_t v2,
                        uint32_t attributes, uint32_t v1, uint32_t cookie, uint32_t* cont) override {
        // Three strings at 44, 48 and 52, then five words up to 72, so the fixed part is 76. v3
        // goes before v2, and v1 follows the attributes; the receiver must read them in this
        // order.
        RPacket rq = RPacket::request(RO_THREADCLNT, RT_THREADCLNT_VARINFOITER, clientId, 76);
        rq.pushString(44, name);
        rq.pushString(48, value);
        rq.pushString(52, type);
        // The packet's slots are 32 bits wide, so the pointer-sized values are sent as their low
        // 32 bits.
        rq.setWord(56, uint32_t(v3));
        rq.setWord(60, uint32_t(v2));
        rq.setWord(64, attributes);
        rq.setWord(68, v1);
        rq.setWord(72, cookie);
        RPacket r = RPacket::replyTo(rq, 52);
        srv->transport().send(rq, r);
        *cont = r.word(44);
        return HRESULT(r.word(48));
    }
};

// Reports the contents of one link unit to the client. Made in EvaluatorOpsFwd::ntfyLinkUnitDelta,
// when the client names a receiver for a new unit.
struct LinkUnitOpsFwd : Fwd<IDbkLinkUnitClntOps> {
    LinkUnitOpsFwd(Server* s, uint32_t id) : srv(s), clientId(id) {}
    Server* srv;
    uint32_t clientId;
    // Shared by entryPointInfo and compUnitInfo, whose requests have the same layout and differ
    // only in the code.
    HRESULT info(uint32_t code, const char* a, uint32_t b, uint32_t c, uint32_t d, uint32_t* cont) {
        RPacket rq = RPacket::request(RO_LINKUNITCLNT, code, clientId, 60);
        rq.pushString(44, a);
        rq.setWord(48, b);
        rq.setWord(52, c);
        rq.setWord(56, d);
        RPacket r = RPacket::replyTo(rq, 52);
        srv->transport().send(rq, r);
        *cont = r.word(44);
        return HRESULT(r.word(48));
    }
    HRESULT entryPointInfo(const char* a, uint32_t b, uint32_t c, uint32_t d, uint32_t* cont) override {
        return info(RT_LINKUNITCLNT_ENTRYPOINTINFO, a, b, c, d, cont);
    }
    HRESULT compUnitInfo(const char* a, uint32_t b, uint32_t c, uint32_t d, uint32_t* cont) override {
        return info(RT_LINKUNITCLNT_COMPUNITINFO, a, b, c, d, cont);
    }
    HRESULT compUnitEntryPointInfo() override {
        // There are no arguments, so the request ends at 44, where they would begin.
        RPacket rq = RPacket::request(RO_LINKUNITCLNT, RT_LINKUNITCLNT_COMPUNITENTRYPOINTINFO, clientId, 44);
        RPacket r = RPacket::replyTo(rq, 48);
        srv->transport().send(rq, r);
        return HRESULT(r.word(44));
    }
    HRESULT ntfyCompUnitDelta(uint32_t index, const char* name, uint32_t added, uint32_t* out) override {
        RPacket rq = RPacket::request(RO_LINKUNITCLNT, RT_LINKUNITCLNT_NTFYCOMPUNITDELTA, clientId, 56);
        rq.setWord(44, index);
        rq.pushString(48, name);
        rq.setWord(52, added);
        RPacket r = RPacket::replyTo(rq, 52);
        srv->transport().send(rq, r);
        // The client sends this word in any case; it is dropped when the kernel passed no place
        // for it.
        if (out) *out = r.word(44);
        return HRESULT(r.word(48));
    }
};

// Reports link units coming and going in one evaluator. Made in ntfyEvaluatorDelta, so its
// clientId is not zero.
struct EvaluatorOpsFwd : Fwd<IDbkEvaluatorClntOps> {
    EvaluatorOpsFwd(Server* s, uint32_t id) : srv(s), clientId(id) {}
    Server* srv;
    uint32_t clientId;
    HRESULT ntfyLinkUnitDelta(uint32_t id, uint32_t added, uint32_t dbg, IDbkLinkUnitClntOps** ops) override;
};

// Carries a process's events to the client. Its receiver id comes with the create or attach
// request, so the forwarder exists before the process does and the kernel can use it from the
// start. It is also where the forwarders for threads and evaluators are made.
struct Server::ProcOpsFwd : Fwd<IDbkProcClntOps> {
    ProcOpsFwd(Server* s, uint32_t id) : srv(s), clientId(id) {}
    Server* srv;
    uint32_t clientId;
    // For callbacks whose reply holds nothing but the HRESULT.
    HRESULT call1(uint32_t code, std::initializer_list<uint32_t> w) {
        return HRESULT(callback(srv, RO_PROCCLNT, clientId, code, w, 48).word(44));
    }
    HRESULT ntfyNewEventLogData() override { return call1(RT_PROCCLNT_NTFYNEWEVENTLOGDATA, {}); }
    HRESULT ntfyProcGone() override { return call1(RT_PROCCLNT_NTFYPROCGONE, {}); }
    HRESULT ntfyThreadGone(uint32_t id) override { return call1(RT_PROCCLNT_NTFYTHREADGONE, {id}); }
    HRESULT ntfyNewThread(uint32_t id, IDbkThreadClntOps** ops) override {
        // The client answers with the id of its receiver for the new thread at word 44. The kernel
        // gets a plain pointer to the forwarder, taken before the unique_ptr is moved into fwds_;
        // the move leaves the object where it is.
        RPacket r = callback(srv, RO_PROCCLNT, clientId, RT_PROCCLNT_NTFYNEWTHREAD, {id}, 52);
        auto f = std::make_unique<ThreadOpsFwd>(srv, r.word(44));
        *ops = f.get();
        srv->fwds_.push_back(std::move(f));
        return HRESULT(r.word(48));
    }
    HRESULT stopOnFirstAddr(uint32_t addr, IDbkThread* t, uint32_t* answer) override {
        RPacket r = callback(srv, RO_PROCCLNT, clientId, RT_PROCCLNT_STOPONFIRSTADDR, {addr, srv->threadObjId(t)}, 52);
        *answer = r.word(44);
        return HRESULT(r.word(48));
    }
    HRESULT addrToString(uint32_t, uint32_t, uint32_t, char* buf, uint32_t size, uint32_t* answered) override {
        // Answered here without asking the client: an empty text and an answered flag of 0.
        if (buf && size) buf[0] = 0;
        *answered = 0;
        return 0;
    }
    HRESULT ntfyEvaluatorDelta(uint32_t kind, uint32_t added, IDbkEvaluatorClntOps** ops) override {
        // A forwarder is made only when an evaluator was added and the client returned an id other
        // than 0. On removal the client is still told, but the kernel gets a null ops pointer and
        // the earlier forwarder stays in fwds_.
        RPacket r = callback(srv, RO_PROCCLNT, clientId, RT_PROCCLNT_NTFYEVALUATORDELTA, {kind, added}, 52);
        *ops = nullptr;
        if (added && r.word(44)) {
            auto f = std::make_unique<EvaluatorOpsFwd>(srv, r.word(44));
            *ops = f.get();
            srv->fwds_.push_back(std::move(f));
        }
        return HRESULT(r.word(48));
    }
    HRESULT findLineCodesIter(uint32_t addr, uint32_t* cont) override {
        RPacket r = callback(srv, RO_PROCCLNT, clientId, RT_PROCCLNT_FINDLINECODESITER, {addr}, 52);
        *cont = r.word(44);
        return HRESULT(r.word(48));
    }
    HRESULT getSrcLinesIter(uint32_t line, uint32_t cookie, uint32_t* cont) override {
        // The cookie is passed on exactly as the kernel gave it, next to the line.
        RPacket r = callback(srv, RO_PROCCLNT, clientId, RT_PROCCLNT_GETSRCLINESITER, {line, cookie}, 52);
        *cont = r.word(44);
        return HRESULT(r.word(48));
    }
};

// Serves address breakpoints and the ones made by RT_PROC_SETXEVBKPT alike; both report to a
// client receiver of kind RO_BKPTCLNT.
struct Server::BkPtOpsFwd : Fwd<IDbkBkPtClntOps> {
    BkPtOpsFwd(Server* s, uint32_t id) : srv(s), clientId(id) {}
    Server* srv;
    uint32_t clientId;
    HRESULT whenOccurs(uint32_t addr, IDbkThread* t, uint32_t* stop) override {
        // The kernel waits here for the client's verdict: word 44 goes back through stop. The
        // thread's id may be created by this very call, so the client can use it in requests at
        // once.
        RPacket r = callback(srv, RO_BKPTCLNT, clientId, RT_BKPTCLNT_WHENOCCURS, {addr, srv->threadObjId(t)}, 52);
        *stop = r.word(44);
        return HRESULT(r.word(48));
    }
    HRESULT onVerified(uint32_t v, uint32_t inv) override {
        return HRESULT(callback(srv, RO_BKPTCLNT, clientId, RT_BKPTCLNT_ONVERIFIED, {v, inv}, 48).word(44));
    }
};

// The counterpart for source breakpoints. Besides reporting hits, it lets the kernel ask the
// client for the file and line of the breakpoint.
struct SrcBkPtOpsFwd : Fwd<IDbkSrcBkPtClntOps> {
    SrcBkPtOpsFwd(Server* s, uint32_t id) : srv(s), clientId(id) {}
    Server* srv;
    uint32_t clientId;
    std::string file;  // the IDE's answer, kept while the kernel may read it
    HRESULT whenOccurs(uint32_t addr, IDbkThread* t, uint32_t* stop) override;
    HRESULT onVerified(uint32_t v, uint32_t inv) override {
        return HRESULT(callback(srv, RO_SRCBKPTCLNT, clientId, RT_SRCBKPTCLNT_ONVERIFIED, {v, inv}, 48).word(44));
    }
    HRESULT getFn(const char** name) override {
        RPacket r = callback(srv, RO_SRCBKPTCLNT, clientId, RT_SRCBKPTCLNT_GETFN, {}, 52);
        const char* s = r.str(44);
        // The text belongs to the reply packet, which ends with this method, so it is copied into
        // a member. The pointer given out holds until the next getFn on this object. A reply
        // without a name gives a null pointer, not an empty string.
        file = s ? s : "";
        *name = s ? file.c_str() : nullptr;
        return HRESULT(r.word(48));
    }
    HRESULT getLn(uint32_t* line) override {
        RPacket r = callback(srv, RO_SRCBKPTCLNT, clientId, RT_SRCBKPTCLNT_GETLN, {}, 52);
        *line = r.word(44);
        return HRESULT(r.word(48));
    }
};

// Same rule as for evaluators: a forwarder only for an added unit with an id other than 0, and
// null in all other cases.
HRESULT EvaluatorOpsFwd::ntfyLinkUnitDelta(uint32_t id, uint32_t added, uint32_t dbg, IDbkLinkUnitClntOps** ops) {
    RPacket r = callback(srv, RO_EVALUATORCLNT, clientId, RT_EVALUATORCLNT_NTFYLINKUNITDELTA, {id, added, dbg}, 52);
    *ops = nullptr;
    if (added && r.word(44)) {
        auto f = std::make_unique<LinkUnitOpsFwd>(srv, r.word(44));
        *ops = f.get();
        srv->fwds_.push_back(std::move(f));
    }
    return HRESULT(r.word(48));
}

// Replies with the given words from offset 44 on.
void answer(Server* srv, RPacket& rq, std::initializer_list<uint32_t> words) {
    // Callers put the result code last, so its offset follows from the count: {rc.w, hr} makes a
    // reply of 52 with hr at 48, and {a, b, rc.w, hr} one of 60 with hr at 56.
    RPacket r = RPacket::replyTo(rq, 44 + 4 * uint32_t(words.size()));
    uint32_t off = 44;
    for (uint32_t w : words) {
        r.setWord(off, w);
        off += 4;
    }
    srv->transport().sendReply(r);
}

// Serves one thread context. It takes over the reference that getContext returned and gives it up
// in the destructor.
struct Server::CtxObj : ProxyObj {
    CtxObj(Server* s, IDbkTContext* c) : ProxyObj(s, RO_TCONTEXT), srv(s), ctx(c) {}
    ~CtxObj() override { ctx->Release(); }
    Server* srv;
    IDbkTContext* ctx;
    void invoke(RPacket& rq) override {
        if (rq.code() != RT_TCONTEXT_REGS) {
            srv->replyNotImplemented(rq);
            return;
        }
        DbkRegs* regs = nullptr;
        HRESULT hr = ctx->regs(&regs);
        RPacket r = RPacket::replyTo(rq, 52);
        // Without registers an entry of no elements is sent and the result is set to E_FAIL
        // whatever hr says, so the client does not see success without data.
        r.push(44, regs, regs ? 1 : 0, sizeof(DbkRegs));
        r.setWord(48, regs ? uint32_t(hr) : uint32_t(platform::E_FAIL));
        srv->transport().sendReply(r);
    }
};

// Gives an inspector back to its thread with every reference this server
// holds: a native thread's delInsp takes the holder's reference, a Java
// thread's only drops its own list's and leaves the holder's to release.
HRESULT giveBack(IDbkThread* thread, IDbkInspect* insp) {
    // The extra reference keeps the inspector alive across delInsp, so that Release can be asked
    // what is left. Native thread: 1 becomes 2, delInsp takes the holder's and leaves 1, Release
    // gives 0 and the work is done. Java thread: holder and list make 2, AddRef 3, delInsp leaves
    // 2, Release gives 1, and the second Release drops the holder's.
    insp->AddRef();
    const HRESULT hr = thread->delInsp(insp);
    if (insp->Release() != 0) insp->Release();
    return hr;
}

// Serves one inspector. The wrapper stays in objs_ after RT_THREAD_DELINSP, with insp set to null,
// so its id does not pass to another object.
struct InspectObj : ProxyObj {
    InspectObj(Server* s, IDbkThread* t, IDbkInspect* i) : ProxyObj(s, RO_INSPECT), srv(s), thread(t), insp(i) {}
    ~InspectObj() override {
        // After RT_THREAD_DELINSP the pointer is null and the inspector must not be given back a
        // second time.
        if (insp) giveBack(thread, insp);
    }
    Server* srv;
    IDbkThread* thread;  // the thread's server object holds it
    IDbkInspect* insp;   // ours (delInsp gives it back); null once deleted
    // Reply layout for the text operations: the string at 44 and the HRESULT at 48.
    void text(RPacket& rq, HRESULT hr, const char* t) {
        RPacket r = RPacket::replyTo(rq, 52);
        r.pushString(44, t);
        r.setWord(48, uint32_t(hr));
        srv->transport().sendReply(r);
    }
    void invoke(RPacket& rq) override {
        // Reached when the client uses an inspector's id after deleting it; the request is
        // answered, since the client waits for a reply.
        if (!insp) {
            srv->replyNotImplemented(rq);
            return;
        }
        uint32_t v = 0;
        const char* t = nullptr;
        DbkRc rc;
        switch (rq.code()) {
        case RT_INSPECT_RESULTSAVAILABLE: {
            HRESULT hr = insp->resultsAvailable(&rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
// One case for a method that yields a single word, answered as {word, HRESULT}. The braces give
// each hr its own scope, and both macros use the local names v, t and rq of this method.
#define WORD_OP(code, fn)                        \
    case code: {                                 \
        HRESULT hr = insp->fn(&v);               \
        answer(srv, rq, {v, uint32_t(hr)});      \
        return;                                  \
    }
// The same for a method that yields a string, answered through text().
#define TEXT_OP(code, fn)                        \
    case code: {                                 \
        HRESULT hr = insp->fn(&t);               \
        text(rq, hr, t);                         \
        return;                                  \
    }
            WORD_OP(RT_INSPECT_INSPKIND, inspkind)
            WORD_OP(RT_INSPECT_FLAGS, flags)
            WORD_OP(RT_INSPECT_MEMBERCOUNT, memberCount)
            WORD_OP(RT_INSPECT_PROPERTYCOUNT, propertyCount)
            WORD_OP(RT_INSPECT_METHODCOUNT, methodCount)
            WORD_OP(RT_INSPECT_ADDRESS, address)
            WORD_OP(RT_INSPECT_INSPRC, inspRc)
            WORD_OP(RT_INSPECT_REFRESHINSPECTOR, refreshInspector)
            WORD_OP(RT_INSPECT_VERIFYINSPECTOR, verifyInspector)
            WORD_OP(RT_INSPECT_INSPECTRANGESTARTINDEX, inspectRangeStartIndex)
            TEXT_OP(RT_INSPECT_TITLELINE, titleLine)
            TEXT_OP(RT_INSPECT_TYPENAME, typeName)
            TEXT_OP(RT_INSPECT_VALUE, value)
            TEXT_OP(RT_INSPECT_ORIGINALSTRING, originalString)
            TEXT_OP(RT_INSPECT_ERRSTR, errStr)
#undef WORD_OP
#undef TEXT_OP
        case RT_INSPECT_SETOPTIONS: {
            uint32_t r = 0;
            HRESULT hr = insp->setOptions(rq.word(44), rq.word(48), rq.word(52), rq.word(56), rq.word(60), &r);
            answer(srv, rq, {r, uint32_t(hr)});
            return;
        }
        case RT_INSPECT_SETINSPECTRANGE:
            answer(srv, rq, {uint32_t(insp->setInspectRange(rq.word(44), rq.word(48)))});
            return;
        case RT_INSPECT_OBJECTSOURCEPOS: {
            CodePos pos;
            HRESULT hr = insp->objectSourcePos(&pos);
            // A position travels as its three words in the order f, l, s, followed by the HRESULT
            // at 56.
            answer(srv, rq, {pos.f, pos.l, pos.s, uint32_t(hr)});
            return;
        }
        case RT_INSPECT_GETMEMBER:
        case RT_INSPECT_GETPROPERTY: {
            const char *t1 = nullptr, *t2 = nullptr, *t3 = nullptr;
            uint32_t w1 = 0, w2 = 0, w3 = 0, st = 0;
            // Both requests start alike, with three strings and a first word, but a member has two
            // words more. Its tail of st, rc and HRESULT is at 68, 72 and 76 in a reply of 80; a
            // property's is at 60, 64 and 68 in a reply of 72.
            const bool member = rq.code() == RT_INSPECT_GETMEMBER;
            HRESULT hr = member ? insp->getMember(rq.word(44), &t1, &t2, &t3, &w1, &w2, &w3, &st, &rc)
                                : insp->getProperty(rq.word(44), &t1, &t2, &t3, &w1, &st, &rc);
            RPacket r = RPacket::replyTo(rq, member ? 80 : 72);
            r.pushString(44, t1);
            r.pushString(48, t2);
            r.pushString(52, t3);
            r.setWord(56, w1);
            if (member) {
                r.setWord(60, w2);
                r.setWord(64, w3);
            }
            const uint32_t at = member ? 68 : 60;
            r.setWord(at, st);
            r.setWord(at + 4, rc.w);
            r.setWord(at + 8, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_INSPECT_GETMETH: {
            uint32_t o[6] = {};
            HRESULT hr = insp->getMeth(rq.word(44), &o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
            answer(srv, rq, {o[0], o[1], o[2], o[3], o[4], o[5], uint32_t(hr)});
            return;
        }
        case RT_INSPECT_CHANGEINSPECTVALUE:
        case RT_INSPECT_CHANGEPROPERTYVALUE: {
            // The new text is at 48 in both requests, and both replies are {v, rc, HRESULT}.
            HRESULT hr = rq.code() == RT_INSPECT_CHANGEINSPECTVALUE
                             ? insp->changeInspectValue(rq.word(44), rq.str(48), &v, &rc)
                             : insp->changePropertyValue(rq.word(44), rq.str(48), &v, &rc);
            answer(srv, rq, {v, rc.w, uint32_t(hr)});
            return;
        }
        case RT_INSPECT_SETDISPLAYFLAGS: {
            HRESULT hr = insp->setDisplayFlags(rq.word(44), &v);
            answer(srv, rq, {v, uint32_t(hr)});
            return;
        }
        default:
            srv->replyNotImplemented(rq);
        }
    }
};

// A code position record of a request, or none.
const CodePos* posArg(const RPacket& rq, uint32_t off) {
    // The result points into the request's own buffer, so it is valid only as long as rq. Callers
    // copy the bytes out with memcpy, which does not depend on their alignment. An entry shorter
    // than a CodePos counts as none.
    size_t len = 0;
    const uint8_t* p = rq.buf(off, len);
    return p && len >= sizeof(CodePos) ? reinterpret_cast<const CodePos*>(p) : nullptr;
}

// Serves a disassembler and owns the reference it was made with. Operations that yield an address
// leave the switch and share the answer at the bottom; the others reply and return inside their
// case.
struct DisasmObj : ProxyObj {
    DisasmObj(Server* s, IDbkDisasm* d) : ProxyObj(s, RO_DISASM), srv(s), d(d) {}
    ~DisasmObj() override { d->Release(); }
    Server* srv;
    IDbkDisasm* d;
    void invoke(RPacket& rq) override {
        // An address is two words here. They start at zero, so a call that fails without writing
        // them sends zeros.
        uint32_t a[2] = {};
        int32_t hr = 0;
        switch (rq.code()) {
        case RT_DISASM_GETNEXTADDR: hr = d->GetNextAddr(a); break;
        case RT_DISASM_TONEXT: hr = d->ToNext(a); break;
        case RT_DISASM_TOPREV: hr = d->ToPrev(a); break;
        case RT_DISASM_TOTARGET: hr = d->ToTarget(a); break;
        case RT_DISASM_TOADDRESS: {
            const uint32_t in[2] = {rq.word(44), rq.word(48)};
            hr = d->ToAddress(in, a);
            break;
        }
        case RT_DISASM_GETXFERADDR: hr = d->GetXferAddr(a); break;
        case RT_DISASM_ISVALID:
        case RT_DISASM_GETNUMARGS:
        case RT_DISASM_GETLENGTH:
        case RT_DISASM_ISCONDITIONAL:
        case RT_DISASM_ISCALLLIKE:
        case RT_DISASM_ISCONDITIONTRUE: {
            // These six return one int each and share one reply. The inner default is
            // RT_DISASM_ISCONDITIONTRUE, the only label of the group not named above it; a label
            // added to the group needs its own inner case.
            int32_t v = 0;
            switch (rq.code()) {
            case RT_DISASM_ISVALID: hr = d->IsValid(&v); break;
            case RT_DISASM_GETNUMARGS: hr = d->GetNumArgs(&v); break;
            case RT_DISASM_GETLENGTH: hr = d->GetLength(&v); break;
            case RT_DISASM_ISCONDITIONAL: hr = d->IsConditional(&v); break;
            case RT_DISASM_ISCALLLIKE: hr = d->IsCallLike(&v); break;
            default: hr = d->IsConditionTrue(&v); break;
            }
            answer(srv, rq, {uint32_t(v), uint32_t(hr)});
            return;
        }
        case RT_DISASM_GETPREVADDR: {
            int32_t count = 0;
            hr = d->GetPrevAddr(&count, a);
            answer(srv, rq, {uint32_t(count), a[0], a[1], uint32_t(hr)});
            return;
        }
        case RT_DISASM_GETPREFIX:
        case RT_DISASM_GETMNEMONIC:
        case RT_DISASM_GETARGUMENTS:
        case RT_DISASM_GETARGSTRING:
        case RT_DISASM_GETDISASSEMBLYAT: {
            // The buffer size comes after the operation's own arguments: none in the plain cases
            // (44), one index for GETARGSTRING (48), a two-word address for GETDISASSEMBLYAT (52).
            const uint32_t sizeOff = rq.code() == RT_DISASM_GETARGSTRING ? 48
                                     : rq.code() == RT_DISASM_GETDISASSEMBLYAT ? 52 : 44;
            // Limited as an unsigned value before the cast: a request for 0xFFFFFFFF becomes
            // 65536, where casting first would give -1.
            const int32_t size = int32_t(std::min<uint32_t>(rq.word(sizeOff), 1u << 16));
            // The extra zero byte keeps the text terminated even if the call fills all size bytes.
            std::string buf(size_t(size) + 1, '\0');
            char* text = nullptr;
            switch (rq.code()) {
            case RT_DISASM_GETPREFIX: hr = d->GetPrefix(buf.data(), size, &text); break;
            case RT_DISASM_GETMNEMONIC: hr = d->GetMnemonic(buf.data(), size, &text); break;
            case RT_DISASM_GETARGUMENTS: hr = d->GetArguments(buf.data(), size, &text); break;
            case RT_DISASM_GETARGSTRING: hr = d->GetArgString(int32_t(rq.word(44)), buf.data(), size, &text); break;
            default: {
                const uint32_t at[2] = {rq.word(44), rq.word(48)};
                hr = d->GetDisassemblyAt(at, buf.data(), size, &text);
                break;
            }
            }
            RPacket r = RPacket::replyTo(rq, 52);
            // The call may hand back a pointer of its own; if it gives none, the buffer is sent up
            // to its first zero.
            r.pushString(44, text ? text : buf.c_str());
            r.setWord(48, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_DISASM_GETARGVALUE: {
            uint32_t v = 0;
            hr = d->GetArgValue(rq.word(44), rq.word(48), &v);
            answer(srv, rq, {v, uint32_t(hr)});
            return;
        }
        case RT_DISASM_GETMEMORYOPERAND: {
            uint32_t v = 0, sz = 0;
            int32_t found = 0;
            hr = d->GetMemoryOperand(&v, &sz, &found);
            answer(srv, rq, {v, sz, uint32_t(found), uint32_t(hr)});
            return;
        }
        default:
            srv->replyNotImplemented(rq);
            return;
        }
        // Only the operations that yield an address arrive here.
        answer(srv, rq, {a[0], a[1], uint32_t(hr)});
    }
};

// Serves one kernel thread. It is made only by threadObjId, whose AddRef its destructor balances.
// The inspectors, disassemblers and contexts asked for here are appended to objs_ behind it, so
// they are destroyed before it.
struct Server::ThreadObj : ProxyObj {
    ThreadObj(Server* s, IDbkThread* t) : ProxyObj(s, RO_THREAD), srv(s), thread(t) {}
    ~ThreadObj() override { thread->Release(); }
    Server* srv;
    IDbkThread* thread;
    // Ids come from the client and may name an object of another kind, so the kind is tested
    // before the cast. A wrapper whose inspector was already deleted is still found.
    InspectObj* findInsp(uint32_t id) {
        ProxyObj* o = srv->objects().find(id);
        return o && o->objKind() == RO_INSPECT ? static_cast<InspectObj*>(o) : nullptr;
    }
    void invoke(RPacket& rq) override {
        uint32_t v = 0;
        DbkRc rc;
        switch (rq.code()) {
        case RT_THREAD_THREADTYPE: {
            HRESULT hr = thread->threadType(&v);
            answer(srv, rq, {v, uint32_t(hr)});
            return;
        }
        case RT_THREAD_THREADSTATE: {
            HRESULT hr = thread->threadState(&v);
            answer(srv, rq, {v, uint32_t(hr)});
            return;
        }
        case RT_THREAD_WHYSTOPPEDMASK: {
            HRESULT hr = thread->whyStoppedMask(&v);
            answer(srv, rq, {v, uint32_t(hr)});
            return;
        }
        case RT_THREAD_INSTRSTEP: {
            HRESULT hr = thread->instrStep(&rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_THREAD_INSTRSTEPOVER: {
            HRESULT hr = thread->instrStepOver(&rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_THREAD_STMTSTEP:
        case RT_THREAD_STMTSTEPOVER: {
            HRESULT hr = rq.code() == RT_THREAD_STMTSTEP ? thread->stmtStep(rq.word(44), &rc)
                                                         : thread->stmtStepOver(rq.word(44), &rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_THREAD_RUN:
        case RT_THREAD_STOP: {
            HRESULT hr = rq.code() == RT_THREAD_RUN ? thread->run(&rc) : thread->stop(&rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_THREAD_RETURNFROMFUNCTION: {
            HRESULT hr = thread->returnFromFunction(&rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_THREAD_EVALUATE: {
            // The client's buffer size is limited to 65536, and the spare byte in the string below
            // keeps the text terminated.
            uint32_t size = std::min<uint32_t>(rq.word(48), 1u << 16), result = 0, o1 = 0, o2 = 0, o3 = 0;
            std::string buf(size_t(size) + 1, '\0');
            HRESULT hr = thread->evaluate(rq.str(44), buf.data(), size, &result, rq.word(52), rq.word(56),
                                          rq.word(60), rq.word(64), rq.word(68), &o1, &o2, &o3, &rc);
            RPacket r = RPacket::replyTo(rq, 72);
            // Sent as a C string, so only the text up to the first zero travels and not the whole
            // buffer. The kernel's own count goes separately at 48.
            r.pushString(44, buf.c_str());
            r.setWord(48, result);
            r.setWord(52, o1);
            r.setWord(56, o2);
            r.setWord(60, o3);
            r.setWord(64, rc.w);
            r.setWord(68, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_THREAD_MODIFY: {
            uint32_t size = std::min<uint32_t>(rq.word(48), 1u << 16), result = 0;
            std::string buf(size_t(size) + 1, '\0');
            HRESULT hr = thread->modify(rq.str(44), buf.data(), size, &result, &rc);
            // A shorter form of the evaluate reply: text, count, rc and HRESULT at 44 to 56.
            RPacket r = RPacket::replyTo(rq, 60);
            r.pushString(44, buf.c_str());
            r.setWord(48, result);
            r.setWord(52, rc.w);
            r.setWord(56, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_THREAD_EVALCONDITION: {
            HRESULT hr = thread->evalCondition(rq.str(44), rq.str(48), rq.word(52), &v, &rc);
            answer(srv, rq, {v, rc.w, uint32_t(hr)});
            return;
        }
        case RT_THREAD_FAULTSTRING: {
            const char* text = nullptr;
            HRESULT hr = thread->faultString(&text);
            RPacket r = RPacket::replyTo(rq, 52);
            r.pushString(44, text);
            r.setWord(48, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_THREAD_THREADOSINFO: {
            // The record's words in the fixed part; its pointers as entries:
            // the names of a Java thread (sixth word 1) and the exception record.
            DbkThreadOsInfo info;
            HRESULT hr = thread->threadOsInfo(&info, &rc);
            RPacket r = RPacket::replyTo(rq, 76);
            r.setWord(44, uint32_t(info.handle));
            r.setWord(48, uint32_t(info.osThreadId));
            // The two name pointers are read only when the sixth word marks a Java thread;
            // otherwise their slots get no entry.
            if (info.javaThread == 1) {
                r.pushString(52, info.threadName);
                r.pushString(56, info.groupName);
            }
            if (info.exceptionInfo) {
                // The record always takes 84 bytes on the wire. The smaller of the two sizes is
                // copied, so neither array is overrun, and the rest stays zero if the structure is
                // shorter.
                uint8_t ex[84] = {};
                std::memcpy(ex, info.exceptionInfo, std::min(sizeof ex, sizeof(w32::DebugEvent)));
                r.push(60, ex, sizeof ex, 1);
            }
            r.setWord(64, uint32_t(info.javaThread));
            r.setWord(68, rc.w);
            r.setWord(72, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_THREAD_GETCALLCOUNT: {
            HRESULT hr = thread->getCallCount(&v);
            answer(srv, rq, {v, uint32_t(hr)});
            return;
        }
        case RT_THREAD_GETCALLHEADER: {
            // Same buffer handling as in evaluate, but the call returns no length, so the reply is
            // just text and HRESULT.
            uint32_t size = std::min<uint32_t>(rq.word(48), 1u << 16);
            std::string buf(size_t(size) + 1, '\0');
            HRESULT hr = thread->getCallHeader(rq.word(44), buf.data(), size);
            RPacket r = RPacket::replyTo(rq, 52);
            r.pushString(44, buf.c_str());
            r.setWord(48, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_THREAD_GETSCOPES: {
            HRESULT hr = thread->getScopes(rq.word(44), rq.word(48), rq.word(52), rq.word(56), rq.word(60),
                                           rq.word(64), &v);
            answer(srv, rq, {v, uint32_t(hr)});
            return;
        }
        case RT_THREAD_GETVARIABLEINFO: {
            HRESULT hr = thread->getVariableInfo(rq.word(44), rq.word(48), rq.word(52), rq.word(56), rq.word(60), &v);
            answer(srv, rq, {v, uint32_t(hr)});
            return;
        }
        case RT_THREAD_GETCALLPOS: {
            // A Java thread writes three words at each of the first two
            // (positions), a native one a single word (an address).
            CodePos a, b;
            // A whole CodePos behind each pointer gives the callee room for three words as well as
            // for one. Both forms use the same reply of eleven words: two positions, w, a third
            // position and the HRESULT at 84.
            uint32_t w = 0;
            CodePos pos;
            HRESULT hr = thread->getCallPos(rq.word(44), &a.f, &b.f, &w, &pos);
            answer(srv, rq, {a.f, a.l, a.s, b.f, b.l, b.s, w, pos.f, pos.l, pos.s, uint32_t(hr)});
            return;
        }
        case RT_THREAD_GETINTERPTHREAD:
        case RT_THREAD_GETINTERPHOSTTHREAD: {
            IDbkThread* t = nullptr;
            HRESULT hr = rq.code() == RT_THREAD_GETINTERPTHREAD ? thread->getInterpThread(&t)
                                                               : thread->getInterpHostThread(&t);
            // Ask for the id first, release afterwards: threadObjId takes its own reference if it
            // has to make a ThreadObj, and releasing earlier could free the thread before that. A
            // null thread gives the id 0xFFFFFFFF.
            uint32_t id = srv->threadObjId(t);
            if (t) t->Release();
            answer(srv, rq, {id, uint32_t(hr)});
            return;
        }
        case RT_THREAD_NEWINSP:
        case RT_THREAD_SUBINSP:
        case RT_THREAD_NEWINSPLOCALS: {
            IDbkInspect* in = nullptr;
            // This value stands when RT_THREAD_SUBINSP names a parent that is not an inspector,
            // since then no call replaces it.
            HRESULT hr = platform::E_INVALIDARG;
            if (rq.code() == RT_THREAD_NEWINSP) {
                CodePos pos;
                const CodePos* at = posArg(rq, 48);
                // The record is copied to a properly aligned local before the kernel reads it. If
                // the request has none, the kernel gets a null pointer.
                if (at) std::memcpy(&pos, at, sizeof pos);
                hr = thread->newInsp(rq.str(44), at ? &pos : nullptr, rq.word(52), &in);
            } else if (rq.code() == RT_THREAD_NEWINSPLOCALS) {
                CodePos pos;
                const CodePos* at = posArg(rq, 44);
                if (at) std::memcpy(&pos, at, sizeof pos);
                hr = thread->newInspLocals(at ? &pos : nullptr, rq.word(48), &in);
            } else if (InspectObj* parent = findInsp(rq.word(44))) {
                hr = thread->subInsp(parent->insp, rq.word(48), rq.word(52), &in);
            }
            if (!in) {
                // The id -1 means no object. If the call made nothing yet returned 0, E_FAIL is
                // sent in its place, so success comes only with a usable id.
                answer(srv, rq, {uint32_t(-1), uint32_t(hr ? hr : platform::E_FAIL)});
                return;
            }
            // The wrapper takes over the reference in 'in'. It keeps the thread as a plain
            // pointer, which holds because this ThreadObj stands earlier in objs_ and is destroyed
            // later.
            srv->objs_.push_back(std::make_unique<InspectObj>(srv, thread, in));
            answer(srv, rq, {srv->objs_.back()->objId(), uint32_t(hr)});
            return;
        }
        case RT_THREAD_DELINSP: {
            InspectObj* in = findInsp(rq.word(44));
            HRESULT hr = in ? giveBack(thread, in->insp) : platform::E_INVALIDARG;
            // Null tells the wrapper's destructor that the inspector has already gone back to its
            // thread.
            if (in) in->insp = nullptr;
            answer(srv, rq, {uint32_t(hr)});
            return;
        }
        case RT_THREAD_GETDISASM: {
            IDbkDisasm* d = nullptr;
            HRESULT hr = thread->getDisasm(&d);
            if (!d) {
                answer(srv, rq, {uint32_t(-1), uint32_t(hr ? hr : platform::E_FAIL)});
                return;
            }
            // The wrapper takes over the reference from getDisasm; the new id is then read from
            // the entry just added.
            srv->objs_.push_back(std::make_unique<DisasmObj>(srv, d));
            answer(srv, rq, {srv->objs_.back()->objId(), uint32_t(hr)});
            return;
        }
        case RT_THREAD_GETCONTEXT: {
            IDbkTContext* ctx = nullptr;
            // The returned code is not used: whether a context came back decides. Note that
            // failure is reported here with id 0, unlike the -1 used for inspectors and
            // disassemblers.
            thread->getContext(&ctx);
            if (!ctx) {
                answer(srv, rq, {0, uint32_t(platform::E_FAIL)});
                return;
            }
            srv->objs_.push_back(std::make_unique<CtxObj>(srv, ctx));
            answer(srv, rq, {srv->objs_.back()->objId(), 0});
            return;
        }
        default:
            srv->replyNotImplemented(rq);
        }
    }
};

// Serves an address breakpoint and owns the reference newAddrBkPt returned. ProcObj::bkpts keeps a
// plain copy of the same pointer for deletion requests.
struct Server::BkPtObj : ProxyObj {
    BkPtObj(Server* s, IDbkAddrBkPt* b) : ProxyObj(s, RO_ADDRBKPT), srv(s), bp(b) {}
    ~BkPtObj() override { bp->Release(); }
    Server* srv;
    IDbkAddrBkPt* bp;
    void invoke(RPacket& rq) override {
        uint32_t a = 0, b = 0;
        DbkRc rc;
        switch (rq.code()) {
        case RT_ADDRBKPT_ISVERIFIED: {
            HRESULT hr = bp->isVerified(&a);
            answer(srv, rq, {a, uint32_t(hr)});
            return;
        }
        case RT_ADDRBKPT_GETFLAGS: {
            HRESULT hr = bp->getFlags(&a, &b, &rc);
            answer(srv, rq, {a, b, rc.w, uint32_t(hr)});
            return;
        }
        case RT_ADDRBKPT_SETENABLE: {
            HRESULT hr = bp->setEnable(rq.word(44), &rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        default:
            srv->replyNotImplemented(rq);
        }
    }
};

// Like the address breakpoint's version, but sent to a receiver of kind RO_SRCBKPTCLNT, with the
// thread turned into its object id.
HRESULT SrcBkPtOpsFwd::whenOccurs(uint32_t addr, IDbkThread* t, uint32_t* stop) {
    RPacket r = callback(srv, RO_SRCBKPTCLNT, clientId, RT_SRCBKPTCLNT_WHENOCCURS, {addr, srv->threadObjId(t)}, 52);
    *stop = r.word(44);
    return HRESULT(r.word(48));
}

// Serves a source breakpoint, which can stand for several addresses, and releases it in the
// destructor.
struct SrcBkPtObj : ProxyObj {
    SrcBkPtObj(Server* s, IDbkSrcBkPt* b) : ProxyObj(s, RO_SRCBKPT), srv(s), bp(b) {}
    ~SrcBkPtObj() override { bp->Release(); }
    Server* srv;
    IDbkSrcBkPt* bp;
    void invoke(RPacket& rq) override {
        uint32_t a = 0, b = 0;
        DbkRc rc;
        switch (rq.code()) {
        case RT_SRCBKPT_ISVERIFIED: {
            HRESULT hr = bp->isVerified(&a);
            answer(srv, rq, {a, uint32_t(hr)});
            return;
        }
        case RT_SRCBKPT_ISINVALID: {
            HRESULT hr = bp->isInvalid(&a);
            answer(srv, rq, {a, uint32_t(hr)});
            return;
        }
        case RT_SRCBKPT_NLOCATIONS: {
            HRESULT hr = bp->nLocations(&a);
            answer(srv, rq, {a, uint32_t(hr)});
            return;
        }
        case RT_SRCBKPT_GETLOCS: {
            // At most 1024 addresses are read, whatever the client asks for. The vector below has
            // one element more, so it is not empty when the client asks for none.
            int32_t cap = int32_t(std::min<uint32_t>(rq.word(44), 1024)), n = 0;
            std::vector<uint32_t> locs(size_t(cap) + 1);
            // With a limit of 0 the kernel gets a null array, while n can still receive its count.
            HRESULT hr = bp->getLocs(cap ? locs.data() : nullptr, cap, &n);
            RPacket r = RPacket::replyTo(rq, 60);
            // Only filled entries are sent, but word 52 carries n unchanged. With a limit of 3 and
            // 5 locations, 3 addresses go out and the word says 5; a negative n sends none.
            r.push(48, locs.data(), size_t(std::min(std::max(n, 0), cap)), 4);
            r.setWord(52, uint32_t(n));
            r.setWord(56, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_SRCBKPT_GETFLAGS: {
            HRESULT hr = bp->getFlags(&a, &b, &rc);
            answer(srv, rq, {a, b, rc.w, uint32_t(hr)});
            return;
        }
        case RT_SRCBKPT_SETENABLE: {
            HRESULT hr = bp->setEnable(rq.word(44), &rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_SRCBKPT_SETOPT: {
            HRESULT hr = bp->setOpt(rq.word(44), &rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        default:
            srv->replyNotImplemented(rq);
        }
    }
};

// Serves one module of the process. As in DisasmObj, the cases that yield one word leave the
// switch for a common answer, and the others reply themselves.
struct LinkUnitObj : ProxyObj {
    LinkUnitObj(Server* s, IDbkLinkUnit* u) : ProxyObj(s, RO_LINKUNIT), srv(s), unit(u) {}
    ~LinkUnitObj() override { unit->Release(); }
    Server* srv;
    IDbkLinkUnit* unit;
    // Handles two layouts, told apart by the size: 52 holds text and HRESULT, 56 has the word w
    // between them at 48. The HRESULT is the last word in both, so it is at fixed - 4, that is 48
    // or 52.
    void text(RPacket& rq, uint32_t fixed, HRESULT hr, const char* t, uint32_t w = 0) {
        RPacket r = RPacket::replyTo(rq, fixed);
        r.pushString(44, t);
        if (fixed > 52) r.setWord(48, w);
        r.setWord(fixed - 4, uint32_t(hr));
        srv->transport().sendReply(r);
    }
    void invoke(RPacket& rq) override {
        uint32_t v = 0, w = 0;
        const char* t = nullptr;
        DbkRc rc;
        HRESULT hr = 0;
        switch (rq.code()) {
        case RT_LINKUNIT_ENTRYPOINT: hr = unit->entryPoint(&v); break;
        case RT_LINKUNIT_BASEADDRESS: hr = unit->baseAddress(&v); break;
        case RT_LINKUNIT_HASDBGINFO: hr = unit->hasDbgInfo(&v); break;
        case RT_LINKUNIT_GETFUNCENTRYPOINTS: hr = unit->getFuncEntryPoints(&v); break;
        case RT_LINKUNIT_GETFILECNT: hr = unit->getFileCnt(&v); break;
        case RT_LINKUNIT_GETFILEINDEX: hr = unit->getFileIndex(rq.str(44), &v); break;
        case RT_LINKUNIT_GETCOMPUNITNAMES: hr = unit->getCompUnitNames(rq.word(44), &v); break;
        case RT_LINKUNIT_SETFILENAME:
            hr = unit->setFileName(rq.word(44), rq.str(48), &rc);
            // This call yields an rc and no value, so rc is put in v to fit the common {v,
            // HRESULT} answer.
            v = rc.w;
            break;
        case RT_LINKUNIT_GETCOMPUNITCNT:
            hr = unit->getCompUnitCnt(&v, &rc);
            answer(srv, rq, {v, rc.w, uint32_t(hr)});
            return;
        case RT_LINKUNIT_MODULENAME:
            hr = unit->moduleName(&t);
            text(rq, 52, hr, t);
            return;
        case RT_LINKUNIT_PATHNAME:
            hr = unit->pathName(&t, &w);
            text(rq, 56, hr, t, w);
            return;
        case RT_LINKUNIT_GETFILENAME:
            hr = unit->getFileName(rq.word(44), &t);
            text(rq, 52, hr, t);
            return;
        default:
            srv->replyNotImplemented(rq);
            return;
        }
        answer(srv, rq, {v, uint32_t(hr)});
    }
};

// Serves one evaluator and releases it in the destructor.
struct EvaluatorObj : ProxyObj {
    EvaluatorObj(Server* s, IDbkEvaluator* e) : ProxyObj(s, RO_EVALUATOR), srv(s), eval(e) {}
    ~EvaluatorObj() override { eval->Release(); }
    Server* srv;
    IDbkEvaluator* eval;
    void invoke(RPacket& rq) override {
        switch (rq.code()) {
        case RT_EVALUATOR_GETLINKUNITIDS: {
            // The list is limited to 4096 ids.
            uint32_t cap = std::min<uint32_t>(rq.word(44), 4096), n = 0;
            std::vector<uint32_t> ids(size_t(cap) + 1);
            HRESULT hr = eval->getLinkUnitIds(ids.data(), cap, &n);
            RPacket r = RPacket::replyTo(rq, 60);
            // No more than the array holds is sent, while the next word carries the kernel's own
            // count. A count above the number of entries received therefore shows the client that
            // the list was cut.
            r.push(48, ids.data(), std::min(n, cap), 4);
            r.setWord(52, n);
            r.setWord(56, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_EVALUATOR_ISCLASSDERIVED: {
            uint32_t v = 0;
            HRESULT hr = eval->isClassDerived(rq.word(44), rq.word(48), &v);
            answer(srv, rq, {v, uint32_t(hr)});
            return;
        }
        default:
            srv->replyNotImplemented(rq);
        }
    }
};


// Serves a breakpoint made by RT_PROC_SETXEVBKPT and releases it in the destructor.
struct XEvBkPtObj : ProxyObj {
    XEvBkPtObj(Server* s, IDbkXEvBkPt* b) : ProxyObj(s, RO_XEVBKPT), srv(s), bp(b) {}
    ~XEvBkPtObj() override { bp->Release(); }
    Server* srv;
    IDbkXEvBkPt* bp;
    void invoke(RPacket& rq) override;
};

// Serves one process and is where most other objects begin: threads, evaluators, link units,
// disassemblers and the three kinds of breakpoints are all asked for here. Each becomes an entry
// in objs_ and its id goes back to the client.
struct Server::ProcObj : ProxyObj {
    ProcObj(Server* s, IDbkProc* p) : ProxyObj(s, RO_PROC), srv(s), proc(p) {}
    ~ProcObj() override { proc->Release(); }
    Server* srv;
    IDbkProc* proc;
    // Maps the id the client knows to the pointer delBkPt needs. The three breakpoint interfaces
    // are kept as their common base, and the map holds no references; those belong to the wrappers
    // in objs_.
    std::map<uint32_t, IInterface*> bkpts;  // by server object id
    void invoke(RPacket& rq) override {
        DbkRc rc;
        switch (rq.code()) {
        case RT_PROC_RUN: {
            HRESULT hr = proc->run(&rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_PROC_STOP: {
            HRESULT hr = proc->stop(&rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_PROC_TERMINATE: {
            HRESULT hr = proc->terminate(rq.word(44), &rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_PROC_PROCOSINFO: {
            uint32_t h = 0, pid = 0, base = 0;
            HRESULT hr = proc->procOsInfo(&h, &pid, &base, &rc);
            answer(srv, rq, {h, pid, base, rc.w, uint32_t(hr)});
            return;
        }
        case RT_PROC_GETMEM: {
            // One request reads at most 65536 bytes. A client asking for 100000 gets no more than
            // that and learns from word 52 how many bytes came, so it has to ask again for the
            // rest.
            uint32_t n = std::min<uint32_t>(rq.word(48), 1u << 16), done = 0;
            std::vector<uint8_t> buf(n);
            HRESULT hr = proc->getMem(rq.word(44), n, buf.data(), &done, &rc);
            RPacket r = RPacket::replyTo(rq, 64);
            // The count is limited by n, so the entry cannot reach past the buffer, and word 52
            // matches the entry's length.
            r.push(48, buf.data(), std::min(done, n), 1);
            r.setWord(52, std::min(done, n));
            r.setWord(56, rc.w);
            r.setWord(60, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_PROC_SETMEM: {
            size_t len = 0;
            const uint8_t* data = rq.buf(52, len);
            // The length is limited to the bytes that really came with the request: a count of 16
            // with 4 bytes attached writes 4. With no data entry the kernel is not called, and the
            // answer is E_INVALIDARG with a count of 0.
            uint32_t n = std::min<uint32_t>(rq.word(48), uint32_t(len)), done = 0;
            HRESULT hr = data ? proc->setMem(rq.word(44), n, data, &done, &rc) : platform::E_INVALIDARG;
            answer(srv, rq, {done, rc.w, uint32_t(hr)});
            return;
        }
        case RT_PROC_GETMEMPADDR: {
            // The address takes two words here, so the length is at 52 and not at 48. The reply is
            // packed from 44 on, one slot earlier than the getMem reply.
            uint32_t n = std::min<uint32_t>(rq.word(52), 1u << 16), done = 0;
            std::vector<uint8_t> buf(n);
            HRESULT hr = proc->getMemPAddr(rq.word(44), rq.word(48), n, buf.data(), &done, &rc);
            RPacket r = RPacket::replyTo(rq, 60);
            r.push(44, buf.data(), std::min(done, n), 1);
            r.setWord(48, std::min(done, n));
            r.setWord(52, rc.w);
            r.setWord(56, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_PROC_SETMEMPADDR: {
            size_t len = 0;
            // Two address words and the count come first, which puts the data at 56. The length
            // rule is the same as for setMem.
            const uint8_t* data = rq.buf(56, len);
            uint32_t n = std::min<uint32_t>(rq.word(52), uint32_t(len)), done = 0;
            HRESULT hr = data ? proc->setMemPAddr(rq.word(44), rq.word(48), n, data, &done, &rc) : platform::E_INVALIDARG;
            answer(srv, rq, {done, rc.w, uint32_t(hr)});
            return;
        }
        case RT_PROC_RUNTOFIRSTSOURCE: {
            HRESULT hr = proc->runToFirstSource(&rc);
            answer(srv, rq, {rc.w, uint32_t(hr)});
            return;
        }
        case RT_PROC_GETDISASM: {
            IDbkDisasm* d = nullptr;
            HRESULT hr = proc->getDisasm(&d);
            if (!d) {
                answer(srv, rq, {uint32_t(-1), uint32_t(hr ? hr : platform::E_FAIL)});
                return;
            }
            srv->objs_.push_back(std::make_unique<DisasmObj>(srv, d));
            answer(srv, rq, {srv->objs_.back()->objId(), uint32_t(hr)});
            return;
        }
        case RT_PROC_GETEVALUATORIDS: {
            // Limited to 64 ids; as with link units, the count in the reply may exceed the number
            // of entries sent.
            uint32_t cap = std::min<uint32_t>(rq.word(44), 64), n = 0;
            std::vector<uint32_t> ids(size_t(cap) + 1);
            HRESULT hr = proc->getEvaluatorIds(ids.data(), cap, &n, &rc);
            RPacket r = RPacket::replyTo(rq, 64);
            r.push(48, ids.data(), std::min(n, cap), 4);
            r.setWord(52, n);
            r.setWord(56, rc.w);
            r.setWord(60, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_PROC_GETEVALUATOR: {
            IDbkEvaluator* e = nullptr;
            HRESULT hr = proc->getEvaluator(rq.word(44), &e);
            if (!e) {
                answer(srv, rq, {uint32_t(-1), uint32_t(hr ? hr : platform::E_FAIL)});
                return;
            }
            // Each request makes a new wrapper with a new id, even for an evaluator fetched
            // before. Only threads are shared, through threadIds_.
            srv->objs_.push_back(std::make_unique<EvaluatorObj>(srv, e));
            answer(srv, rq, {srv->objs_.back()->objId(), uint32_t(hr)});
            return;
        }
        case RT_PROC_GETLINKUNIT: {
            IDbkLinkUnit* u = nullptr;
            HRESULT hr = proc->getLinkUnit(rq.word(44), &u);
            if (!u) {
                answer(srv, rq, {uint32_t(-1), uint32_t(hr ? hr : platform::E_FAIL)});
                return;
            }
            // The wrapper owns the reference from getLinkUnit. As with evaluators, asking twice
            // gives two ids for the same unit.
            srv->objs_.push_back(std::make_unique<LinkUnitObj>(srv, u));
            answer(srv, rq, {srv->objs_.back()->objId(), uint32_t(hr)});
            return;
        }
        case RT_PROC_FINDLINECODES: {
            uint32_t r = 0;
            HRESULT hr = proc->findLineCodes(rq.word(44), rq.word(48), rq.word(52), &r);
            answer(srv, rq, {r, uint32_t(hr)});
            return;
        }
        case RT_PROC_FINDSOURCELINE: {
            CodePos pos;
            HRESULT hr = proc->findSourceLine(rq.word(44), 0, 0, &pos);
            // The first two words are fixed zeros. The position follows at 52, 56 and 60, and the
            // HRESULT at 64.
            answer(srv, rq, {0, 0, pos.f, pos.l, pos.s, uint32_t(hr)});
            return;
        }
        case RT_PROC_GETSRCLINES: {
            uint32_t r = 0;
            HRESULT hr = proc->getSrcLines(rq.word(44), rq.word(48), rq.word(52), rq.word(56), &r);
            answer(srv, rq, {r, uint32_t(hr)});
            return;
        }
        case RT_PROC_GETNEARESTSYMNAME:
        case RT_PROC_GETLINKNAME: {
            // Both name lookups share the request and reply layout, so only the kernel call
            // differs. The size limit and the spare byte work as in the thread's evaluate.
            uint32_t size = std::min<uint32_t>(rq.word(48), 1u << 16), r = 0;
            std::string buf(size_t(size) + 1, '\0');
            HRESULT hr = rq.code() == RT_PROC_GETLINKNAME ? proc->getLinkName(rq.word(44), buf.data(), size, &r)
                                                          : proc->getNearestSymName(rq.word(44), buf.data(), size, &r);
            RPacket rp = RPacket::replyTo(rq, 56);
            rp.pushString(44, buf.c_str());
            rp.setWord(48, r);
            rp.setWord(52, uint32_t(hr));
            srv->transport().sendReply(rp);
            return;
        }
        case RT_PROC_DISASMAT: {
            uint32_t size = std::min<uint32_t>(rq.word(52), 1u << 16), len = 0, flags = 0;
            std::string buf(size_t(size) + 1, '\0');
            HRESULT hr = proc->disasmAt(rq.word(44), rq.word(48), &len, &flags, buf.data(), size, rq.word(56), &rc);
            RPacket rp = RPacket::replyTo(rq, 64);
            // Here the two words come before the text, unlike the other text replies: length at
            // 44, flags at 48, text at 52.
            rp.setWord(44, len);
            rp.setWord(48, flags);
            rp.pushString(52, buf.c_str());
            rp.setWord(56, rc.w);
            rp.setWord(60, uint32_t(hr));
            srv->transport().sendReply(rp);
            return;
        }
        case RT_PROC_GETNEXTEVENT: {
            DbkLogEvent ev;
            uint32_t got = 0;
            HRESULT hr = proc->getNextEvent(&ev, &got);
            RPacket r = RPacket::replyTo(rq, 332);
            // The event travels as 70 plain words, 280 bytes. They fill 44 to 323, so got follows
            // at 324 and the HRESULT at 328, which makes 332. The event structure must not become
            // smaller than 280 bytes, or the copy would read past it.
            uint32_t words[70];
            std::memcpy(words, &ev, sizeof words);
            for (uint32_t i = 0; i < 70; ++i) r.setWord(44 + 4 * i, words[i]);
            r.setWord(324, got);
            r.setWord(328, uint32_t(hr));
            srv->transport().sendReply(r);
            return;
        }
        case RT_PROC_CLEARPENDINGLOGEVENTS:
            answer(srv, rq, {uint32_t(proc->clearPendingLogEvents())});
            return;
        case RT_PROC_ISEVALUATORBUSY: {
            uint32_t busy = 0;
            HRESULT hr = proc->isEvaluatorBusy(&busy);
            answer(srv, rq, {busy, uint32_t(hr)});
            return;
        }
        case RT_PROC_ADDROFENCLOSINGPROCEDURE: {
            uint32_t start = 0;
            HRESULT hr = proc->addrOfEnclosingProcedure(rq.word(44), &start);
            answer(srv, rq, {start, uint32_t(hr)});
            return;
        }
        case RT_PROC_GETTHREAD: {
            IDbkThread* t = nullptr;
            // The returned code is not used; a null thread means failure and is answered with id
            // 0.
            proc->getThread(rq.word(44), &t);
            if (!t) {
                answer(srv, rq, {0, uint32_t(platform::E_FAIL)});
                return;
            }
            // The id is fetched before the reference from getThread is released, so a thread seen
            // for the first time is kept by its new ThreadObj.
            answer(srv, rq, {srv->threadObjId(t), 0});
            t->Release();
            return;
        }
        case RT_PROC_NEWADDRBKPT: {
            // The forwarder must exist before the kernel is called, because its pointer is an
            // argument. Word 44 names the client's receiver for this breakpoint.
            auto ops = std::make_unique<BkPtOpsFwd>(srv, rq.word(44));
            IDbkAddrBkPt* bp = nullptr;
            HRESULT hr = proc->newAddrBkPt(ops.get(), rq.word(48), rq.word(52), rq.word(56), rq.word(60), &bp);
            // Done before the result is looked at, so the forwarder stays alive even if no
            // breakpoint came back. The move changes the owner, not the address the kernel was
            // given.
            srv->fwds_.push_back(std::move(ops));
            if (!bp) {
                answer(srv, rq, {uint32_t(-1), uint32_t(hr ? hr : platform::E_FAIL)});
                return;
            }
            srv->objs_.push_back(std::make_unique<BkPtObj>(srv, bp));
            // The id sent to the client is also the key for a later RT_PROC_DELBKPT.
            bkpts[srv->objs_.back()->objId()] = bp;
            answer(srv, rq, {srv->objs_.back()->objId(), uint32_t(hr)});
            return;
        }
        case RT_PROC_SETXEVBKPT: {
            // Uses the forwarder type of address breakpoints, so hits reach the client in the same
            // messages.
            auto ops = std::make_unique<BkPtOpsFwd>(srv, rq.word(44));
            IDbkXEvBkPt* bp = nullptr;
            HRESULT hr = proc->setXEvBkPt(ops.get(), &bp);
            srv->fwds_.push_back(std::move(ops));
            if (!bp) {
                answer(srv, rq, {uint32_t(-1), uint32_t(hr ? hr : platform::E_FAIL)});
                return;
            }
            srv->objs_.push_back(std::make_unique<XEvBkPtObj>(srv, bp));
            bkpts[srv->objs_.back()->objId()] = bp;
            answer(srv, rq, {srv->objs_.back()->objId(), uint32_t(hr)});
            return;
        }
        case RT_PROC_NEWSRCBKPT: {
            // Source breakpoints need their own forwarder type, because the kernel can also ask it
            // for file and line.
            auto ops = std::make_unique<SrcBkPtOpsFwd>(srv, rq.word(44));
            IDbkSrcBkPt* bp = nullptr;
            HRESULT hr = proc->newSrcBkPt(ops.get(), rq.word(48), &bp);
            srv->fwds_.push_back(std::move(ops));
            if (!bp) {
                answer(srv, rq, {uint32_t(-1), uint32_t(hr ? hr : platform::E_FAIL)});
                return;
            }
            srv->objs_.push_back(std::make_unique<SrcBkPtObj>(srv, bp));
            bkpts[srv->objs_.back()->objId()] = bp;
            answer(srv, rq, {srv->objs_.back()->objId(), uint32_t(hr)});
            return;
        }
        case RT_PROC_DELBKPT: {
            // Only ids of breakpoints made through this same ProcObj are found. One made through
            // another wrapper, even of the same process, is answered with E_INVALIDARG.
            auto it = bkpts.find(rq.word(44));
            HRESULT hr = it == bkpts.end() ? platform::E_INVALIDARG : proc->delBkPt(it->second);
            answer(srv, rq, {uint32_t(hr)});
            return;
        }
        default:
            srv->replyNotImplemented(rq);
        }
    }
};

void XEvBkPtObj::invoke(RPacket& rq) {
    uint32_t a = 0, b = 0;
    DbkRc rc;
    switch (rq.code()) {
    case RT_XEVBKPT_ISVERIFIED: {
        HRESULT hr = bp->isVerified(&a);
        answer(srv, rq, {a, uint32_t(hr)});
        return;
    }
    case RT_XEVBKPT_ISINVALID: {
        HRESULT hr = bp->isInvalid(&a);
        answer(srv, rq, {a, uint32_t(hr)});
        return;
    }
    case RT_XEVBKPT_GETFLAGS: {
        HRESULT hr = bp->getFlags(&a, &b, &rc);
        answer(srv, rq, {a, b, rc.w, uint32_t(hr)});
        return;
    }
    case RT_XEVBKPT_SETENABLE: {
        HRESULT hr = bp->setEnable(rq.word(44), &rc);
        answer(srv, rq, {rc.w, uint32_t(hr)});
        return;
    }
    case RT_XEVBKPT_OCCURINFO: {
        // Zeroed first and sent in full whatever the result, so the reply has the same size each
        // time.
        uint8_t record[268] = {};
        ProxyObj* o = srv->objects().find(rq.word(44));
        // Turns the client's thread id back into the kernel's pointer, testing the kind before the
        // cast. If the id is unknown or names something else, the breakpoint is asked with a null
        // thread.
        IDbkThread* t = o && o->objKind() == RO_THREAD ? static_cast<Server::ThreadObj*>(o)->thread : nullptr;
        HRESULT hr = bp->occurInfo(t, record, &rc);
        RPacket r = RPacket::replyTo(rq, 56);
        r.push(44, record, sizeof record, 1);
        r.setWord(48, rc.w);
        r.setWord(52, uint32_t(hr));
        srv->transport().sendReply(r);
        return;
    }
    default:
        srv->replyNotImplemented(rq);
    }
}

// Serves the session's own requests. Start has to come first, since it gives the kernel its
// callbacks and this server the client's receiver id. After each successful create or attach the
// client has to send getProc, or run() delivers no kernel events.
void Server::serveSession(RPacket& rq) {
    switch (rq.code()) {
    case RT_SESSION_START: {
        // Stored before start(), so a callback made from within it already has the right receiver.
        clientSessionId_ = rq.word(44);
        DbkRc rc;
        session_->start(&ops_);
        RPacket r = RPacket::replyTo(rq, 48);
        r.setWord(44, rc.w);
        transport().sendReply(r);
        return;
    }
    case RT_SESSION_ENUMERATEOSPROCS: {
        uint32_t count = 0;
        DbkRc rc;
        // A switch of this test server: 1 in the request's word lists the
        // processes after the reply, so the callbacks reach an idle client.
        if (rq.word(44) == 1) {
            // In this mode the reply carries a count of 0, because nothing has been listed yet;
            // the client learns of the processes through osProcIter alone.
            listAfterReply_ = true;
        } else {
            // Here osProcIter calls reach the client while it still waits for this reply.
            session_->enumerateOSProcs(0, &count, &rc);
        }
        RPacket r = RPacket::replyTo(rq, 56);
        r.setWord(44, count);
        r.setWord(48, rc.w);
        transport().sendReply(r);
        return;
    }
    case RT_SESSION_CREATEPROCESS: {
        auto ops = std::make_unique<ProcOpsFwd>(this, rq.word(44));
        DbkProcId_t id = 0;
        DbkRc rc;
        session_->createProcess(&id, ops.get(), 0, rq.str(52), rq.str(56), rq.str(60), rq.str(64), &rc);
        // Kept whatever rc says, since the kernel has been given the pointer.
        procOps_.push_back(std::move(ops));
        // A pending start counts too, as its process is still to come. A failed one must not
        // count: no getProc would follow, and run() would hold back events for good.
        if (rc.isOk() || rc.isPending()) ++awaitingGetProc_;
        RPacket r = RPacket::replyTo(rq, 56);
        r.setWord(44, id);
        r.setWord(48, rc.w);
        transport().sendReply(r);
        return;
    }
    case RT_SESSION_ATTACHPROCESS: {
        auto ops = std::make_unique<ProcOpsFwd>(this, rq.word(44));
        DbkProcId_t id = 0;
        DbkRc rc;
        session_->attachProcess(&id, ops.get(), 0, rq.word(52), 0, &rc);
        procOps_.push_back(std::move(ops));
        // Same bookkeeping as for a created process: the client has to fetch the process before
        // events go on.
        if (rc.isOk() || rc.isPending()) ++awaitingGetProc_;
        RPacket r = RPacket::replyTo(rq, 56);
        r.setWord(44, id);
        r.setWord(48, rc.w);
        transport().sendReply(r);
        return;
    }
    case RT_SESSION_GETPROC: {
        IDbkProc* p = nullptr;
        DbkRc rc;
        session_->getProc(rq.word(44), &p, &rc);
        // The id -1 stands for no process; rc goes along in the next word.
        uint32_t objId = uint32_t(-1);
        if (p) {
            // The wrapper takes over the reference from getProc. A repeated request for the same
            // process makes a further wrapper with its own id and its own breakpoint map.
            objs_.push_back(std::make_unique<ProcObj>(this, p));
            objId = objs_.back()->objId();
        }
        // Lowered even when no process was found, so a failed fetch does not block the events. The
        // test keeps the counter from wrapping below 0 when the client fetches a process again.
        if (awaitingGetProc_) --awaitingGetProc_;
        RPacket r = RPacket::replyTo(rq, 56);
        r.setWord(44, objId);
        r.setWord(48, rc.w);
        transport().sendReply(r);
        return;
    }
    case RT_SESSION_DESTRUCT: {
        RPacket r = RPacket::replyTo(rq, 52);
        // The reply goes out first, while the loop and the connection still run. The kernel
        // session itself is destructed later, in ~Server.
        transport().sendReply(r);
        done_ = true;
        return;
    }
    default:
        replyNotImplemented(rq);
    }
}


// Returns the same id for the same thread each time, so the client can compare threads by id; no
// thread gives 0xFFFFFFFF. The caller's own reference is left untouched, and a caller that has one
// must still release it.
uint32_t Server::threadObjId(IDbkThread* t) {
    if (!t) return uint32_t(-1);
    auto it = threadIds_.find(t);
    if (it != threadIds_.end()) return it->second;
    // This reference belongs to the new ThreadObj, whose destructor releases it.
    t->AddRef();
    objs_.push_back(std::make_unique<ThreadObj>(this, t));
    threadIds_[t] = objs_.back()->objId();
    return objs_.back()->objId();
}

HRESULT ForwardOps::apiComplete(DbkErrInfo* c) {
    // The whole record is sent as one entry of sizeof *c bytes, so both sides need the same
    // layout. The count is fixed at 1, so c must point to a record.
    RPacket r = srv->callClient(RT_SESSIONCLNT_APICOMPLETE, 48, 48, [&](RPacket& rq) { rq.push(44, c, 1, sizeof *c); });
    return HRESULT(r.word(44));
}

HRESULT ForwardOps::ntfyProcObjectDeleted(IDbkProc* p) {
    DbkProcId_t id = 0;
    // Only the id is sent, as the client cannot use the pointer. A null process is reported with
    // id 0.
    if (p) p->dbkProcId(&id);
    RPacket r = srv->callClient(RT_SESSIONCLNT_NTFYPROCOBJECTDELETED, 48, 48, [&](RPacket& rq) { rq.setWord(44, id); });
    return HRESULT(r.word(44));
}

HRESULT ForwardOps::osProcIter(const char* name, uint32_t pid, uint32_t* cont) {
    // Called once for each process listed, with name and pid. Each call is a full exchange, and
    // the client's word 44 goes back to the kernel through cont.
    RPacket r = srv->callClient(RT_SESSIONCLNT_OSPROCITER, 52, 52, [&](RPacket& rq) {
        rq.pushString(44, name);
        rq.setWord(48, pid);
    });
    *cont = r.word(44);
    return HRESULT(r.word(48));
}

}  // namespace

int main(int argc, char** argv) {
    // The debuggee kinds are installed before Server's constructor creates the kernel session.
    dbkInstallNativeDebuggee();
    if (argc > 2) jvmdbk::dbkInstallJavaDebuggee(argv[2]);  // the debug agent for Java programs
    // Text that is not a number gives 0 and so a free port. The cast keeps the low 16 bits: 70000
    // would become 4464.
    uint16_t port = argc > 1 ? uint16_t(std::atoi(argv[1])) : 0;
    std::string err;
    auto listener = platform::TcpListener::ListenLoopback(port, err);
    if (!listener) {
        std::fprintf(stderr, "%s\n", err.c_str());
        // Exit codes: 2 when the server cannot listen, 3 when no client connects in time, 0 after
        // a served session.
        return 2;
    }
    std::printf("port %u\n", unsigned(listener->Port()));
    // Standard output to a pipe is normally buffered in full, so without the flush a test waiting
    // for the port line would not see it before Accept blocks.
    std::fflush(stdout);
    // Called only once, which is what limits the server to a single client.
    auto conn = listener->Accept(20000);
    if (!conn) {
        std::fprintf(stderr, "no client came\n");
        return 3;
    }
    // Created only when a client is there, so a run without one makes no kernel session.
    Server srv;
    // Set before the connection is handed over, so that it holds for the first exchange as well.
    srv.transport().setReplyTimeout(20000);
    srv.transport().adopt(std::move(conn));
    srv.run();
    return 0;
}
