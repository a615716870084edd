// One connection from the kernel to a remote debug server: connecting
// ("host" or "host:port", port 8000 when none is given), registering the
// session with the server, the session's callback receiver, input outside a
// wait, and the end of the connection.
//
// The connection is unencrypted and unauthenticated (see README.md).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DbkClntOps.h"
#include "DbkRecords.h"
#include "RPacketTransp.h"

namespace dbk::remote {

class RDbgClnt;

// A remote process as the connection knows it: told when the connection is lost.
class RRemoteProc {
public:
    virtual ~RRemoteProc() = default;
    // Reports everything of the process gone to the IDE, in the order the
    // IDE expects (link units, evaluators, threads, the process).
    virtual void handleLostConnection() = 0;
    // The server's kernel process id.
    virtual uint32_t serverProcId() const = 0;
    // The process as the IDE's callbacks know it.
    virtual IDbkProc* face() = 0;
    // The server deleted the process (the IDE was told): the kernel lets it go.
    virtual void deleted() {}
    // The connection object goes: the process must not use it any more.
    virtual void connectionGone() {}
};

// The receiver of the session's callbacks (object kind SESSIONCLNT).
class DbkClntProxy : public ProxyObj {
public:
    explicit DbkClntProxy(RDbgClnt* clnt);
    void invoke(RPacket& rq) override;
    // The connection's remote processes, in creation order.
    std::vector<RRemoteProc*> procs;

private:
    RDbgClnt* clnt_;
};

class RDbgClnt : public RDbgEndPoint {
public:
    struct Options {
        uint32_t connectTimeoutMs = 10000;
        uint32_t replyTimeoutMs = 30000;
    };
    // Splits "host" or "host:port"; false for an empty host or a port that
    // is not a number from 1 to 65535.
    static bool parseHost(const std::string& spec, std::string& host, uint16_t& port);

    // Connects and registers the session; rc tells success (error 25 with
    // error's text otherwise: the object is then to be discarded).
    RDbgClnt(const std::string& hostSpec, IDbkSessionClntOps* ops, const Options& opt, DbkRc& rc, std::string& error);
    // Deregisters the session from the server (when still connected).
    ~RDbgClnt() override;

    const std::string& hostName() const { return hostName_; }
    IDbkSessionClntOps* sessionOps() const { return ops_; }
    DbkClntProxy* sessionProxy() { return proxy_.get(); }

    // SESSION_ENUMERATEOSPROCS: the server reports each process through the
    // session's osProcIter meanwhile.
    void enumerateOSProcs(uint32_t* count, DbkRc* rc);

    // Watches the socket from a thread of its own and calls post (from that
    // thread) when input arrives outside a wait; the poster must make
    // handleAsyncInput run on the IDE's thread. Watching pauses until then.
    void watch(std::function<void()> post);
    void handleAsyncInput() override;
    void inputPending() override;
    // Every remote process is reported gone; then onClosed runs.
    void handleClose() override;
    void setOnClosed(std::function<void()> fn) { onClosed_ = std::move(fn); }
    // Makes the session's process for one the server's kernel made by itself
    // (kernel id, object id), asks the IDE for its callbacks and answers its
    // callback receiver's id; none: such processes are refused.
    std::function<uint32_t(uint32_t serverProcId, uint32_t serverId)> spawnProc;
    // A loss seen inside a wait: handled as soon as the outermost wait returned
    // (closePost, when set, takes it to the IDE's message queue instead).
    void closeLater() override;
    void setClosePoster(std::function<void()> post) { closePost_ = std::move(post); }

private:
    void stopWatching();
    std::string hostName_;
    IDbkSessionClntOps* ops_;
    std::unique_ptr<DbkClntProxy> proxy_;
    std::function<void()> onClosed_;
    std::function<void()> closePost_;
    // The input watcher.
    std::thread watcher_;
    std::function<void()> watchPost_;
    std::mutex watchLock_;
    std::condition_variable watchCv_;
    bool armed_ = false;
    bool stop_ = false;
};

}  // namespace dbk::remote
