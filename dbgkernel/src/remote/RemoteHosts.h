// The session's connections to remote debug servers, numbered by host id
// (0 is this machine). Socket notifications reach the session's message
// queue as message 0x71B (host id, event) and are served on the IDE's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DbkClntOps.h"
#include "DbkRecords.h"
#include "RDbgClnt.h"

namespace dbk::remote {



inline constexpr uint32_t DBK_EV_RDBGSRV_SOCKET_MESSAGE = 0x71B;
inline constexpr uint32_t RDBG_FD_READ = 0x01, RDBG_FD_CLOSE = 0x20;

class RemoteHosts {
public:
    // post(msg, w, l) queues a message for the IDE's thread; any thread.
    using Poster = std::function<void(uint32_t msg, uintptr_t w, uintptr_t l)>;
    explicit RemoteHosts(Poster post) : post_(std::move(post)) {}
    ~RemoteHosts();

    // The host id of a connection to spec ("host" or "host:port"): an
    // existing one to the same host (by name or by address and port), else
    // a new connection numbered nextId. rc: ok, or error 25 with id 0.
    void connect(const char* spec, IDbkSessionClntOps* ops, uint32_t nextId, uint32_t* id, DbkRc* rc);
    // Null for an unknown (or lost) host id.
    RDbgClnt* find(uint32_t id) const;
    // Serves message 0x71B.
    void handleSocketMessage(uintptr_t id, uintptr_t event);
    // Disconnects every host.
    void clear();
    size_t size() const { return hosts_.size(); }

private:
    struct Host {
        uint32_t id;
        std::string name, address;  // as given; resolved "a.b.c.d:port"
        std::unique_ptr<RDbgClnt> clnt;
    };
    void dropClosed();
    Poster post_;
    std::vector<Host> hosts_;
};

}  // namespace dbk::remote
