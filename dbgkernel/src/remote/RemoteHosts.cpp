/*
 * Keeps the open connections to debug servers and reuses one when the same host is asked for
 * again. A connection is matched by name, then by resolved address; otherwise a new client is
 * opened, whose socket callbacks just post a message with the host id. handleSocketMessage finds
 * the host by that id and reads or closes, so a message that arrives after its host has gone
 * matches nothing. Closed connections are removed before a connect and after a message.
 */
#include "RemoteHosts.h"

#include <platform/TcpSocket.h>

#include "DbkTrace.h"
#include "RDbgClnt.h"

namespace dbk::remote {

RemoteHosts::~RemoteHosts() { clear(); }

void RemoteHosts::clear() {
    // Disconnecting can serve callbacks; take the list first.
    std::vector<Host> hosts = std::move(hosts_);
    hosts_.clear();
    hosts.clear();
}

RDbgClnt* RemoteHosts::find(uint32_t id) const {
    for (const Host& h : hosts_)
        if (h.id == id && !h.clnt->transport().closed()) return h.clnt.get();
    return nullptr;
}

void RemoteHosts::connect(const char* spec, IDbkSessionClntOps* ops, uint32_t nextId, uint32_t* id, DbkRc* rc) {
    *id = 0;
    std::string s = spec ? spec : "";
    dropClosed();
    for (const Host& h : hosts_)
        if (h.name == s) {
            *id = h.id;
            *rc = DbkRc::ok();
            return;
        }
    std::string host;
    uint16_t port = 0;
    std::string address;
    if (RDbgClnt::parseHost(s, host, port)) address = platform::ResolveIPv4(host);
    if (!address.empty()) {
        address += ":" + std::to_string(port);
        for (const Host& h : hosts_)
            if (h.address == address) {
                *id = h.id;
                *rc = DbkRc::ok();
                return;
            }
    }
    std::string error;
    auto clnt = std::make_unique<RDbgClnt>(s, ops, RDbgClnt::Options{}, *rc, error);
    if (!rc->isOk()) {
        DBK_LOG("connectToHost %s: %s", s.c_str(), error.c_str());
        return;
    }
    // Copied so that the callbacks hold their own poster and id and do not depend on this object.
    Poster post = post_;
    uint32_t hostId = nextId;
    clnt->watch([post, hostId] { post(DBK_EV_RDBGSRV_SOCKET_MESSAGE, hostId, RDBG_FD_READ); });
    clnt->setClosePoster([post, hostId] { post(DBK_EV_RDBGSRV_SOCKET_MESSAGE, hostId, RDBG_FD_CLOSE); });
    hosts_.push_back(Host{hostId, s, address, std::move(clnt)});
    *id = hostId;
}

void RemoteHosts::handleSocketMessage(uintptr_t id, uintptr_t event) {
    for (Host& h : hosts_) {
        if (h.id != id) continue;
        if (event & RDBG_FD_CLOSE)
            h.clnt->closeNow();
        else
            h.clnt->handleAsyncInput();
        break;
    }
    // A lost connection leaves the list here, outside its own methods.
    dropClosed();
}

void RemoteHosts::dropClosed() {
    for (auto it = hosts_.begin(); it != hosts_.end();) {
        if (it->clnt->transport().closed()) {
            it->clnt->closeNow();  // the remote processes are reported gone (once)
            // Moved out so that the client is destroyed at the end of this block, after its entry
            // has left the list.
            std::unique_ptr<RDbgClnt> gone = std::move(it->clnt);
            it = hosts_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace dbk::remote
