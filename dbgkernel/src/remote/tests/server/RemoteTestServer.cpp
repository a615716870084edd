// A small remote debug server of ours for the loopback tests: it listens on
// 127.0.0.1 only, takes one client, and serves a real kernel session over the
// remote messages. Callbacks of that session (the IDE's side) are sent back
// to the client as callback requests, so the client's waits see real nested
// exchanges. Prints "port <n>" once it listens.
//
// Usage: dbk_remote_testsrv [port]   (0 or none: any free port)
#include <cstdio>
#include <cstdlib>
#include <string>

#include <platform/Com.h>
#include <platform/TcpSocket.h>

#include "DbkClntOps.h"
#include "IDbk.h"
#include "RPacketTransp.h"

using namespace dbk;
using namespace dbk::remote;

namespace {

class Server;

// The session's callbacks on this side: each becomes a request to the
// client's session-callback receiver.
struct ForwardOps : IDbkSessionClntOps {
    Server* srv = nullptr;
    HRESULT QueryInterface(const platform::Guid&, void** o) override {
        *o = this;
        return 0;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT apiComplete(DbkErrInfo* c) override;
    HRESULT getDbEval32(uint32_t, void*, void** t) override {
        *t = nullptr;
        return platform::E_NOTIMPL;
    }
    HRESULT evalDllHInst(uint32_t, void** m) override {
        *m = nullptr;
        return platform::E_NOTIMPL;
    }
    HRESULT procSpawn(IDbkProc*, IDbkProcClntOps** ops) override {
        *ops = nullptr;
        return 0;
    }
    HRESULT ntfyProcObjectDeleted(IDbkProc*) override { return 0; }
    HRESULT ntfyHostDisconnected() override { return 0; }
    HRESULT logFileHandle(intptr_t* h) override {
        *h = 0;
        return 0;
    }
    HRESULT osProcIter(const char* name, uint32_t pid, uint32_t* cont) override;
};

class Server : public RDbgEndPoint {
public:
    struct SessionObj : ProxyObj {
        Server* srv;
        explicit SessionObj(Server* s) : ProxyObj(s, RO_SESSION), srv(s) {}
        void invoke(RPacket& rq) override { srv->serveSession(rq); }
    };

    Server() : sessionObj_(this) {
        ops_.srv = this;
        session_ = new IDbk;
    }
    ~Server() override {
        DbkRc rc;
        session_->destruct(&rc);
        session_->Release();
    }

    void serveSession(RPacket& rq) {
        switch (rq.code()) {
        case RT_SESSION_START: {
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
                listAfterReply_ = true;
            } else {
                session_->enumerateOSProcs(0, &count, &rc);
            }
            RPacket r = RPacket::replyTo(rq, 56);
            r.setWord(44, count);
            r.setWord(48, rc.w);
            transport().sendReply(r);
            return;
        }
        case RT_SESSION_DESTRUCT: {
            RPacket r = RPacket::replyTo(rq, 52);
            transport().sendReply(r);
            done_ = true;
            return;
        }
        default:
            replyNotImplemented(rq);
        }
    }

    // A callback request to the client's session receiver.
    RPacket callClient(uint32_t code, uint32_t fixed, uint32_t replyFixed, const std::function<void(RPacket&)>& fill) {
        RPacket rq = RPacket::request(RO_SESSIONCLNT, code, clientSessionId_, fixed);
        fill(rq);
        RPacket reply = RPacket::replyTo(rq, replyFixed);
        transport().send(rq, reply);
        return reply;
    }

    void run() {
        while (!done_ && !transport().closed()) {
            if (transport().inputReady(200)) transport().serveInput();
            if (listAfterReply_) {
                listAfterReply_ = false;
                uint32_t count = 0;
                DbkRc rc;
                session_->enumerateOSProcs(0, &count, &rc);
            }
        }
    }
    void handleClose() override { done_ = true; }

private:
    ForwardOps ops_;
    SessionObj sessionObj_;
    IDbk* session_ = nullptr;
    uint32_t clientSessionId_ = 0;
    bool done_ = false;
    bool listAfterReply_ = false;
};

HRESULT ForwardOps::apiComplete(DbkErrInfo* c) {
    RPacket r = srv->callClient(RT_SESSIONCLNT_APICOMPLETE, 48, 48, [&](RPacket& rq) { rq.push(44, c, 1, sizeof *c); });
    return HRESULT(r.word(44));
}

HRESULT ForwardOps::osProcIter(const char* name, uint32_t pid, uint32_t* cont) {
    RPacket r = srv->callClient(RT_SESSIONCLNT_OSPROCITER, 52, 52, [&](RPacket& rq) {
        rq.pushString(44, name);
        rq.setWord(48, pid);
    });
    *cont = r.word(44);
    return HRESULT(r.word(48));
}

}  // namespace

int main(int argc, char** argv) {
    uint16_t port = argc > 1 ? uint16_t(std::atoi(argv[1])) : 0;
    std::string err;
    auto listener = platform::TcpListener::ListenLoopback(port, err);
    if (!listener) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 2;
    }
    std::printf("port %u\n", unsigned(listener->Port()));
    std::fflush(stdout);
    auto conn = listener->Accept(20000);
    if (!conn) {
        std::fprintf(stderr, "no client came\n");
        return 3;
    }
    Server srv;
    srv.transport().setReplyTimeout(20000);
    srv.transport().adopt(std::move(conn));
    srv.run();
    return 0;
}
