// The kernel's ORB event listener (kernorb42.so, beside crvdbk42.so), for
// omniORB programs that carry our interceptors (the omniORB tests'
// OrbInterceptor.cpp): it listens on 127.0.0.1 (an ephemeral port, answered
// by orbListenerPort and named in the kernel's trace), reads each
// interceptor's messages as outside input (checked magic, type, kind and lengths; a bad message ends
// that connection) and hands them to the kernel, answering each event only
// once the kernel let the reporting program go on. Each start makes a new
// random key (orbListenerKey); a connection is served only after a hello
// that carries it. The small ORB runtime of
// the native debuggees' tests (win32src/tests/debuggees/orb) speaks the same
// wire and finds the listener by "_orbEventObjRef".
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OrbWire.h"
#include "orb/OrbListener.h"
#include "platform/TcpSocket.h"

namespace {

std::atomic<bool> gStop{false};
std::atomic<int> gPort{0};
// The key of the current listening; written before the port is published.
char gKey[orbwire::kKeyLength + 1];

// 128 bits from the system's random source, as hex digits.
void makeKey() {
    std::random_device rd;
    static const char digits[] = "0123456789abcdef";
    for (unsigned i = 0; i < orbwire::kKeyLength; i += 8) {
        uint32_t r = rd();
        for (unsigned j = 0; j < 8; ++j, r >>= 4) gKey[i + j] = digits[r & 15];
    }
    gKey[orbwire::kKeyLength] = 0;
}

// Compares in time that does not depend on where the texts differ.
bool keyMatches(const std::string& got) {
    if (got.size() != orbwire::kKeyLength) return false;
    unsigned diff = 0;
    for (unsigned i = 0; i < orbwire::kKeyLength; ++i) diff |= unsigned(uint8_t(got[i]) ^ uint8_t(gKey[i]));
    return diff == 0;
}

// Reads all n bytes; false at the peer's end, on an error, or once the
// listener is asked to stop (waits are short, so a stop is seen at once).
bool recvAll(platform::TcpConnection& c, void* p, size_t n) {
    auto* b = static_cast<char*>(p);
    while (n) {
        const long k = c.Receive(b, n, 50);
        if (k == -2 && !gStop) continue;
        if (k <= 0) return false;
        b += k;
        n -= size_t(k);
    }
    return true;
}

bool recvText(platform::TcpConnection& c, std::string& out) {
    uint16_t n = 0;
    if (!recvAll(c, &n, 2) || n > orbwire::kMaxText) return false;
    out.assign(n, '\0');
    return n == 0 || recvAll(c, out.data(), n);
}

void serve(std::unique_ptr<platform::TcpConnection> conn, dbk::OrbEvListenerSink* sink) {
    platform::TcpConnection& c = *conn;
    bool admitted = false;  // a hello with the listener's key came
    for (;;) {
        orbwire::Head h{};
        std::string op, host, iface;
        if (!recvAll(c, &h, sizeof h) || h.magic != orbwire::kMagic || !recvText(c, op) || !recvText(c, host) ||
            !recvText(c, iface))
            break;
        if (gStop) break;
        if (h.type == orbwire::kHello) {
            if (!keyMatches(op)) break;
            admitted = true;
            sink->newInterceptor(h.pid, h.tid, host.c_str(), 0);
        } else if (!admitted) {
            break;
        } else if (h.type == orbwire::kEvent && h.kind < dbk::kOrbEvKinds) {
            dbk::OrbEvent ev;
            ev.kind = h.kind;
            ev.pid = h.pid;
            ev.tid = h.tid;
            ev.machine = host.c_str();
            ev.field(5).str = iface.c_str();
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
        if (!c.Send(&ok, 1)) break;
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int _orbEventListen(uint32_t, uint32_t, dbk::OrbEvListenerSink* sink) {
    gStop = false;
    std::string err;
    auto listener = platform::TcpListener::ListenLoopback(0, err);
    if (!listener) {
        sink->log(("omniORB listener: " + err).c_str());
        return 1;
    }
    makeKey();
    gPort = listener->Port();
    char line[64];
    std::snprintf(line, sizeof line, "omniORB listener listening on 127.0.0.1:%d", int(gPort));
    sink->log(line);
    // One thread per connection; each ends at its peer's end or at the stop.
    std::vector<std::thread> threads;
    while (!gStop)
        if (auto c = listener->Accept(50)) threads.emplace_back(serve, std::move(c), sink);
    listener.reset();
    for (auto& t : threads) t.join();
    gPort = 0;
    return 0;
}

__attribute__((visibility("default"))) void _orbEventShutdown() { gStop = true; }

__attribute__((visibility("default"))) int orbListenerPort() { return gPort; }

// The key a debuggee's hello must carry; empty until the listener listens.
__attribute__((visibility("default"))) const char* orbListenerKey() { return gPort ? gKey : ""; }

// The reference an ORB runtime of a native debuggee reads: "tworb:" with the
// loopback address, the port and, after a '/', the key; empty until the
// listener listens.
__attribute__((visibility("default"))) const char* _orbEventObjRef() {
    static char ref[96];
    const int port = gPort;
    if (!port) return "";
    std::snprintf(ref, sizeof ref, "tworb:127.0.0.1:%d/%s", port, gKey);
    return ref;
}

}
