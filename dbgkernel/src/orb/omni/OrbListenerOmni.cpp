// The kernel's ORB event listener (kernorb42.so, beside crvdbk42.so), for
// omniORB programs that carry our interceptors (the omniORB tests'
// OrbInterceptor.cpp): it listens on 127.0.0.1 (an ephemeral port, answered
// by orbListenerPort and named in the kernel's trace), reads each interceptor's messages as
// outside input (checked magic, type, kind and lengths; a bad message ends
// that connection) and hands them to the kernel, answering each event only
// once the kernel let the reporting program go on. The small ORB runtime of
// the native debuggees' tests (win32src/tests/debuggees/orb) speaks the same
// wire and finds the listener by "_orbEventObjRef".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrbWire.h"
#include "orb/OrbListener.h"

namespace {

std::atomic<bool> gStop{false};
std::atomic<int> gPort{0};
std::mutex gLock;
std::vector<int> gConns;

bool recvAll(int fd, void* p, size_t n) {
    auto* b = static_cast<char*>(p);
    while (n) {
        const ssize_t k = ::recv(fd, b, n, 0);
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

bool recvText(int fd, std::string& out) {
    uint16_t n = 0;
    if (!recvAll(fd, &n, 2) || n > orbwire::kMaxText) return false;
    out.assign(n, '\0');
    return n == 0 || recvAll(fd, out.data(), n);
}

void serve(int fd, dbk::OrbEvListenerSink* sink) {
    for (;;) {
        orbwire::Head h{};
        std::string op, host;
        if (!recvAll(fd, &h, sizeof h) || h.magic != orbwire::kMagic || !recvText(fd, op) || !recvText(fd, host))
            break;
        if (gStop) break;
        if (h.type == orbwire::kHello) {
            sink->newInterceptor(h.pid, h.tid, host.c_str(), 0);
        } else if (h.type == orbwire::kEvent && h.kind < dbk::kOrbEvKinds) {
            dbk::OrbEvent ev;
            ev.kind = h.kind;
            ev.pid = h.pid;
            ev.tid = h.tid;
            ev.machine = host.c_str();
            ev.field(5).str = "IDL:Calc:1.0";
            ev.field(6).str = "";
            switch (h.kind) {
                case dbk::ORBEV_ClientSendRequest:
                    ev.field(7).str = op.c_str();
                    ev.field(8).num = h.request;
                    break;
                case dbk::ORBEV_ClientRecieveREply:
                    ev.field(7).num = h.request;
                    ev.field(8).num = h.status;
                    ev.field(9).str = "";
                    break;
                case dbk::ORBEV_ServerReceiveRequest:
                    ev.field(7).num = h.request;
                    ev.field(8).str = op.c_str();
                    break;
                case dbk::ORBEV_ServerSendReply:
                case dbk::ORBEV_ServerSendReplyFailed:
                    ev.field(7).num = h.request;
                    ev.field(8).num = h.status;
                    ev.field(9).str = op.c_str();
                    ev.field(10).str = h.kind == dbk::ORBEV_ServerSendReplyFailed ? "exception" : "";
                    break;
                default: break;  // another kind: kind and ids only
            }
            // A text field left unset is null, which the kernel reads as empty.
            sink->newEvent(h.pid, h.tid, host.c_str(), &ev);
        } else {
            break;
        }
        const char ok = 1;
        if (::send(fd, &ok, 1, MSG_NOSIGNAL) != 1) break;
    }
    ::close(fd);
    std::lock_guard<std::mutex> g(gLock);
    for (auto& c : gConns)
        if (c == fd) c = -1;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int _orbEventListen(uint32_t, uint32_t, dbk::OrbEvListenerSink* sink) {
    gStop = false;
    const int ls = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ls < 0) return 1;
    int one = 1;
    ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, 16) != 0 ||
        ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(ls);
        return 1;
    }
    gPort = ntohs(a.sin_port);
    char line[64];
    std::snprintf(line, sizeof line, "omniORB listener listening on 127.0.0.1:%d", int(gPort));
    sink->log(line);
    std::vector<std::thread> threads;
    while (!gStop) {
        pollfd p{ls, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> g(gLock);
            gConns.push_back(fd);
        }
        threads.emplace_back(serve, fd, sink);
    }
    ::close(ls);
    {
        // Connections still open end now; their threads see the end.
        std::lock_guard<std::mutex> g(gLock);
        for (int c : gConns)
            if (c >= 0) ::shutdown(c, SHUT_RDWR);
    }
    for (auto& t : threads) t.join();
    gConns.clear();
    gPort = 0;
    return 0;
}

__attribute__((visibility("default"))) void _orbEventShutdown() { gStop = true; }

__attribute__((visibility("default"))) int orbListenerPort() { return gPort; }

// The reference an ORB runtime of a native debuggee reads: "tworb:" with the
// loopback address and the port; empty until the listener listens.
__attribute__((visibility("default"))) const char* _orbEventObjRef() {
    static char ref[64];
    const int port = gPort;
    if (!port) return "";
    std::snprintf(ref, sizeof ref, "tworb:127.0.0.1:%d", port);
    return ref;
}

}
