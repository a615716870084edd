// A listener library of ours in place of the outside ORB event listener,
// for tests of the kernel's side. Two threads stand for the interceptors of
// a client program (pid 4101) and a server program (pid 4102) on 127.0.0.1:
// a call of the operation "add" goes from the client to the server, which
// answers a + b; each side reports the events of the call as an interceptor
// reports them, and each report returns only when the kernel lets that side
// go on. The test starts calls and reads their results through the two
// exports after the listener's.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "orb/OrbListener.h"

using dbk::OrbEvent;

namespace {

constexpr uint32_t kClientPid = 4101, kServerPid = 4102;

std::mutex gLock;
std::condition_variable gCv;
bool gStop = false;
std::deque<std::pair<int, int>> gCalls;    // the test's calls for the client
std::deque<std::pair<uint32_t, int>> gRequests;  // request id, a + b to compute: client -> server
std::deque<std::pair<uint32_t, int>> gReplies;   // server -> client
int gResult = 0;
int gResults = 0;
uint32_t gRequestId = 0;

OrbEvent event(uint32_t kind, uint32_t pid, uint32_t tid) {
    OrbEvent ev;
    ev.kind = kind;
    ev.pid = pid;
    ev.tid = tid;
    ev.machine = "127.0.0.1";
    ev.field(5).str = "IDL:Calc:1.0";
    ev.field(6).str = "calc";
    return ev;
}

template <class Q>
bool take(Q& q, typename Q::value_type& out) {
    std::unique_lock<std::mutex> g(gLock);
    gCv.wait(g, [&] { return gStop || !q.empty(); });
    if (gStop) return false;
    out = q.front();
    q.pop_front();
    return true;
}

void client(dbk::OrbEvListenerSink* sink, uint32_t tid) {
    sink->newInterceptor(kClientPid, tid, "127.0.0.1", 0);
    std::pair<int, int> call;
    while (take(gCalls, call)) {
        const uint32_t id = ++gRequestId;
        OrbEvent send = event(dbk::ORBEV_ClientSendRequest, kClientPid, tid);
        send.field(7).str = "add";
        send.field(8).num = id;
        sink->newEvent(kClientPid, tid, "127.0.0.1", &send);
        {
            std::lock_guard<std::mutex> g(gLock);
            gRequests.push_back({id, 0});
            gRequests.back().second = call.first + call.second;
        }
        gCv.notify_all();
        std::pair<uint32_t, int> reply;
        if (!take(gReplies, reply)) return;
        OrbEvent got = event(dbk::ORBEV_ClientRecieveREply, kClientPid, tid);
        got.field(7).num = reply.first;
        got.field(8).num = 0;  // reply status: no exception
        got.field(9).str = "";
        sink->newEvent(kClientPid, tid, "127.0.0.1", &got);
        std::lock_guard<std::mutex> g(gLock);
        gResult = reply.second;
        ++gResults;
        gCv.notify_all();
    }
}

void server(dbk::OrbEvListenerSink* sink, uint32_t tid) {
    sink->newInterceptor(kServerPid, tid, "127.0.0.1", 0);
    std::pair<uint32_t, int> req;
    while (take(gRequests, req)) {
        OrbEvent in = event(dbk::ORBEV_ServerReceiveRequest, kServerPid, tid);
        in.field(7).num = req.first;
        in.field(8).str = "add";
        sink->newEvent(kServerPid, tid, "127.0.0.1", &in);
        OrbEvent out = event(dbk::ORBEV_ServerSendReply, kServerPid, tid);
        out.field(7).num = req.first;
        out.field(8).num = 0;
        out.field(9).str = "add";
        sink->newEvent(kServerPid, tid, "127.0.0.1", &out);
        {
            std::lock_guard<std::mutex> g(gLock);
            gReplies.push_back(req);
        }
        gCv.notify_all();
    }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int _orbEventListen(uint32_t, uint32_t, dbk::OrbEvListenerSink* sink) {
    {
        std::lock_guard<std::mutex> g(gLock);
        gStop = false;
    }
    sink->log("listener double listening");
    std::thread c(client, sink, 7001), s(server, sink, 7002);
    c.join();
    s.join();
    // The next listening starts afresh.
    std::lock_guard<std::mutex> g(gLock);
    gCalls.clear();
    gRequests.clear();
    gReplies.clear();
    gResult = gResults = 0;
    gRequestId = 0;
    return 0;
}

__attribute__((visibility("default"))) void _orbEventShutdown() {
    std::lock_guard<std::mutex> g(gLock);
    gStop = true;
    gCv.notify_all();
}

// The test's side: start a call of add(a, b) in the client program.
__attribute__((visibility("default"))) void orbDoubleCall(int a, int b) {
    std::lock_guard<std::mutex> g(gLock);
    gCalls.push_back({a, b});
    gCv.notify_all();
}

// How many calls returned, and the last one's value.
__attribute__((visibility("default"))) int orbDoubleResults(int* last) {
    std::lock_guard<std::mutex> g(gLock);
    if (last) *last = gResult;
    return gResults;
}

}
