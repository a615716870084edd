/*
 * Keeps the client end of a connection to a remote debug server. The constructor parses the host,
 * connects and registers a callback receiver; the server's callback requests then reach
 * DbkClntProxy::invoke, which turns them into calls on the session's operations and replies.
 * Outside a wait, a watcher thread looks for input and posts to the IDE's thread, where
 * handleAsyncInput serves it and arms the watcher again. The proxy's list of remote processes is
 * shared by the callbacks, the close handling and the destructor, and armed_ and stop_ are what
 * the two threads share under watchLock_.
 */
#include "RDbgClnt.h"

#include <cstring>

#include <platform/Com.h>
#include <platform/TcpSocket.h>

#include "DbkTrace.h"

namespace dbk::remote {

// --- the session's callback receiver -----------------------------------------

DbkClntProxy::DbkClntProxy(RDbgClnt* clnt) : ProxyObj(clnt, RO_SESSIONCLNT), clnt_(clnt) {}

// A case that returns has sent its own reply; one that breaks gets the shared not-implemented
// reply at the end. A new case must do exactly one of the two, or the server gets no answer or
// two.
void DbkClntProxy::invoke(RPacket& rq) {
    IDbkSessionClntOps* ops = clnt_->sessionOps();
    RPacketTransp& t = clnt_->transport();
    switch (rq.code()) {
    case RT_SESSIONCLNT_APICOMPLETE: {
        EntryTrace et;
        et.log("SessionClnt_apiComplete_proxy");
        DbkErrInfo info;
        size_t len = 0;
        // The copy is bounded by both sizes, because the peer's record may be shorter or longer
        // than the local one. The size field is then set to the local size, whatever the peer
        // wrote there.
        if (const uint8_t* rec = rq.buf(44, len)) std::memcpy(&info, rec, std::min(len, sizeof info));
        info.dbkErrInfoStructSize = sizeof info;
        // An inspector result names the server's inspector; this side has no
        // proxy for one, so the IDE is given none.
        if (info.infoTy == ERRINFO_INSPECT_RESULT) info.details[0] = 0;
        uint32_t ret = ops ? uint32_t(ops->apiComplete(&info)) : 0;
        RPacket r = RPacket::replyTo(rq, 48);
        r.setWord(44, ret);
        t.sendReply(r);
        return;
    }
    case RT_SESSIONCLNT_NTFYPROCOBJECTDELETED: {
        EntryTrace et;
        et.log("SessionClnt_ntfyProcObjectDeleted_proxy");
        RRemoteProc* pp = nullptr;
        for (auto it = procs.begin(); it != procs.end(); ++it)
            if ((*it)->serverProcId() == rq.word(44)) {
                pp = *it;
                // Taken off the list before the IDE is told, so a connection loss handled later
                // does not report this process gone a second time. The erase invalidates the
                // iterator, hence the break.
                procs.erase(it);
                break;
            }
        if (!pp) DBK_ASSERT_TEXT("(pp)");
        uint32_t ret = (ops && pp) ? uint32_t(ops->ntfyProcObjectDeleted(pp->face())) : 0;
        RPacket r = RPacket::replyTo(rq, 48);
        r.setWord(44, ret);
        t.sendReply(r);
        // Comes last because the callback above still needs the process's face, and deleted() lets
        // the kernel drop the process.
        if (pp) pp->deleted();
        return;
    }
    case RT_SESSIONCLNT_OSPROCITER: {
        EntryTrace et;
        et.log("DbkClntProxy_osProcIter_proxy");
        uint32_t cont = 0;
        uint32_t ret = ops ? uint32_t(ops->osProcIter(rq.str(44), rq.word(48), &cont)) : 0;
        RPacket r = RPacket::replyTo(rq, 52);
        r.setWord(44, cont);
        r.setWord(48, ret);
        t.sendReply(r);
        return;
    }
    case RT_SESSIONCLNT_GETDBEVAL32:
        DBK_ASSERT_TEXT("DBK not implemented: DbkClntProxy::getDbEval32_proxy");
        break;
    case RT_SESSIONCLNT_EVALDLLHINST:
        DBK_ASSERT_TEXT("DBK not implemented: DbkClntProxy::evalDllHInst_proxy");
        break;
    case RT_SESSIONCLNT_LOGFILEHANDLE:
        DBK_ASSERT_TEXT("DBK not implemented: DbkClntProxy::logFileHandle_proxy");
        break;
    case RT_SESSIONCLNT_NTFYHOSTDISCONNECTED:
        DBK_ASSERT_TEXT("DBK not implemented: DbkClntProxy::ntfyHostDisconnected_proxy");
        break;
    case RT_SESSIONCLNT_PROCSPAWN: {
        // 52: the server's kernel process id, its object id; 52: the
        // process's callback receiver id (0: refused), the result.
        EntryTrace et;
        et.log("DbkClntProxy_procSpawn_proxy");
        const uint32_t receiver = clnt_->spawnProc ? clnt_->spawnProc(rq.word(44), rq.word(48)) : 0;
        RPacket r = RPacket::replyTo(rq, 52);
        r.setWord(44, receiver);
        r.setWord(48, receiver ? 0 : uint32_t(platform::E_FAIL));
        t.sendReply(r);
        return;
    }
    default:
        DBK_ASSERT_TEXT("SessionClntproxy : unhandled transTy");
        break;
    }
    // Answered, so the server does not wait for ever.
    clnt_->replyNotImplemented(rq);
}

// --- the connection ------------------------------------------------------------

bool RDbgClnt::parseHost(const std::string& spec, std::string& host, uint16_t& port) {
    port = kDefaultPort;
    size_t colon = spec.rfind(':');
    // The last colon splits the text: "box:9000" gives "box" and 9000. Without a colon the
    // position is npos, so substr takes the whole text and the default port stays.
    host = spec.substr(0, colon);
    if (colon != std::string::npos) {
        std::string p = spec.substr(colon + 1);
        // At most five digits keep v at 99999 or less, so it cannot overflow before the range
        // test; "70000" gets through here and fails there.
        if (p.empty() || p.size() > 5) return false;
        unsigned v = 0;
        for (char c : p) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + unsigned(c - '0');
        }
        if (v == 0 || v > 65535) return false;
        port = uint16_t(v);
    }
    return !host.empty();
}

RDbgClnt::RDbgClnt(const std::string& hostSpec, IDbkSessionClntOps* ops, const Options& opt, DbkRc& rc,
                   std::string& error)
    : ops_(ops) {
    // Failure is the preset result: each early return below leaves it standing, and only the last
    // line of the constructor turns it into success.
    rc = DbkRc::error(DBKERR_REMOTE_CONNECT);
    std::string host;
    uint16_t port = kDefaultPort;
    if (!parseHost(hostSpec, host, port)) {
        error = "not a host or host:port: " + hostSpec;
        DBK_LOG("unknown hostname %s", hostSpec.c_str());
        return;
    }
    transport().setReplyTimeout(opt.replyTimeoutMs);
    if (!transport().clntInit(host, port, opt.connectTimeoutMs, error)) return;
    hostName_ = host;
    // The receiver must exist before the start request, which carries its object id for the server
    // to address callbacks to.
    proxy_ = std::make_unique<DbkClntProxy>(this);
    RPacket rq = RPacket::request(RO_SESSION, RT_SESSION_START, 0, 48);
    rq.setWord(44, proxy_->objId());
    RPacket reply = RPacket::replyTo(rq, 48);
    if (!transport().send(rq, reply)) {
        error = "the debug server did not answer: " + transport().lostReason();
        return;
    }
    rc = DbkRc::ok();
}

RDbgClnt::~RDbgClnt() {
    // The watcher goes first, since its thread uses this object's members. onClosed_ is cleared
    // next, so that a close during the goodbye does not call it.
    stopWatching();
    onClosed_ = nullptr;
    if (!transport().closed() && proxy_) {
        // A goodbye that is not answered soon is not waited for long.
        transport().setReplyTimeout(5000);
        RPacket rq = RPacket::request(RO_SESSION, RT_SESSION_DESTRUCT, 0, 44);
        RPacket reply = RPacket::replyTo(rq, 52);
        transport().send(rq, reply);
    }
    transport().close();
    if (proxy_) {
        std::vector<RRemoteProc*> procs = std::move(proxy_->procs);
        proxy_->procs.clear();
        // Only connectionGone is called here, so the processes let go of the connection without
        // reporting a loss to the IDE, unlike in handleClose. The list was moved out first, so a
        // call that changes proxy_->procs cannot disturb the loop.
        for (RRemoteProc* p : procs) p->connectionGone();
    }
    proxy_.reset();
}

void RDbgClnt::enumerateOSProcs(uint32_t* count, DbkRc* rc) {
    RPacket rq = RPacket::request(RO_SESSION, RT_SESSION_ENUMERATEOSPROCS, 0, 48);
    RPacket reply = RPacket::replyTo(rq, 56);
    rc->w = transport().call(rq, reply, 48);
    *count = reply.word(44);
}

void RDbgClnt::watch(std::function<void()> post) {
    // An earlier watcher is joined before the flags are reset, which is why the two writes below
    // can do without the lock.
    stopWatching();
    stop_ = false;
    armed_ = true;
    std::shared_ptr<platform::TcpReadWatch> w = transport().readWatch();
    if (!w) return;
    watchPost_ = post;
    // Requests that came with the session's first reply wait in the reader:
    // the socket will show nothing for them.
    // Posted once; the watcher waits until the IDE's thread has served them.
    if (transport().hasPending()) {
        armed_ = false;
        post();
    }
    // The thread holds its own share of the read watch, so the watch stays alive as long as the
    // thread uses it.
    watcher_ = std::thread([this, w, post = std::move(post)] {
        for (;;) {
            {
                std::unique_lock<std::mutex> l(watchLock_);
                watchCv_.wait(l, [&] { return stop_ || armed_; });
                if (stop_) return;
            }
            // A wait without input goes back to the top, where stop_ is tested, so a stop request
            // is noticed between waits.
            if (!w->Wait(100)) continue;
            {
                std::lock_guard<std::mutex> l(watchLock_);
                if (stop_) return;
                // Disarmed before post() and not after: handleAsyncInput may run on the IDE's
                // thread at once and set armed_, and clearing it later would leave the watcher
                // asleep. post() itself runs outside the lock, which handleAsyncInput takes too.
                armed_ = false;
            }
            post();
        }
    });
}

void RDbgClnt::stopWatching() {
    {
        std::lock_guard<std::mutex> l(watchLock_);
        // Set under the lock so that the watcher cannot miss the notify between testing its
        // condition and going to sleep. This method must not run on the watcher's own thread,
        // which cannot join itself; without a watcher it does no harm.
        stop_ = true;
    }
    watchCv_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

void RDbgClnt::handleAsyncInput() {
    transport().serveInput();
    if (transport().closed()) return;  // nothing more to watch for
    std::lock_guard<std::mutex> l(watchLock_);
    // Armed only after the input was served; sooner, the watcher would see the same unread bytes
    // and post again.
    armed_ = true;
    watchCv_.notify_all();
}

void RDbgClnt::inputPending() {
    // Read with the last reply: the socket shows nothing, so tell the IDE's thread directly.
    if (watchPost_) watchPost_();
}

void RDbgClnt::closeLater() {
    if (closePost_)
        closePost_();
    else
        RDbgEndPoint::closeLater();
}

void RDbgClnt::handleClose() {
    EntryTrace et;
    et.log("RDbgClnt::handleClose()");
    // Every remote process is reported gone, oldest first.
    if (proxy_) {
        // Moving the list out makes a second call find no processes, so none is reported twice.
        // Within the loop connectionGone comes first, so a process no longer uses the connection
        // while it reports its loss.
        std::vector<RRemoteProc*> procs = std::move(proxy_->procs);
        proxy_->procs.clear();
        for (RRemoteProc* p : procs) {
            p->connectionGone();
            p->handleLostConnection();
        }
    }
    if (onClosed_) onClosed_();
}

}  // namespace dbk::remote
