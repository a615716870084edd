// The remote debug connection's transport and object table.
//
// One TCP connection carries the client's requests with their replies and the
// server's requests (callbacks into the IDE) at any time. `send` numbers a
// request, sends it and waits for the reply with the same sequence number;
// callbacks that arrive meanwhile are served inside the wait (they may send
// requests of their own, to any depth), and a reply that overtakes an inner
// wait is kept for the outer caller. Every wait has a time limit; a lost,
// silent or misbehaving peer closes the connection and every later send
// answers at once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RPacket.h"
#include "RPacketReader.h"

namespace platform {
class TcpConnection;
class TcpReadWatch;
}

namespace dbk::remote {

class RDbgEndPoint;

// A local object that the server can address: it enters its end point's
// table at construction, and its id is the slot it got.
class ProxyObj {
public:
    ProxyObj(RDbgEndPoint* ep, uint32_t kind);
    virtual ~ProxyObj();
    ProxyObj(const ProxyObj&) = delete;
    ProxyObj& operator=(const ProxyObj&) = delete;
    // Serves one incoming request addressed to this object.
    virtual void invoke(RPacket& rq) = 0;
    uint32_t objKind() const { return kind_; }
    uint32_t objId() const { return id_; }
    RDbgEndPoint* endPoint() const { return ep_; }
    // Leaves the table before the end point goes (the object may live on).
    void detach();

private:
    RDbgEndPoint* ep_;
    uint32_t kind_;
    uint32_t id_;
};

// Object ids: dense slot indices, a freed slot reused first.
class ProxyObjMap {
public:
    uint32_t add(ProxyObj* p);
    void remove(ProxyObj* p);
    // Null for an id that names no live object (a free slot or past the end).
    ProxyObj* find(uint32_t id) const;
    size_t live() const;

private:
    std::vector<ProxyObj*> slots_;
    std::vector<uint32_t> free_;  // most recently freed last
};

class RPacketTransp {
public:
    explicit RPacketTransp(RDbgEndPoint& owner);
    ~RPacketTransp();
    RPacketTransp(const RPacketTransp&) = delete;
    RPacketTransp& operator=(const RPacketTransp&) = delete;

    // Opens the connection; false with error on failure.
    bool clntInit(const std::string& host, uint16_t port, uint32_t connectTimeoutMs, std::string& error);
    // Takes a connection that is already open (the test server's side uses the same transport).
    void adopt(std::unique_ptr<platform::TcpConnection> conn);

    // Sends rq and fills reply from the matching reply. False when no reply
    // came: the transport is closed, sending failed, the connection was lost
    // or the wait ran out; reply is then left as constructed.
    bool send(RPacket& rq, RPacket& reply);
    // send, then the reply's result word at resultOff; when no reply came,
    // the broken-connection result (a DbkRc error 25), never an unfilled word.
    uint32_t call(RPacket& rq, RPacket& reply, uint32_t resultOff);
    void sendReply(RPacket& reply);
    // Serves every complete message that has arrived, without waiting
    // (called when the socket has input outside a wait).
    void serveInput();
    // True when input is waiting on the socket (or it was closed), after up to timeoutMs.
    bool inputReady(uint32_t timeoutMs) const;
    // A watch on the socket for another thread (null when not connected).
    std::unique_ptr<platform::TcpReadWatch> readWatch() const;

    void close();
    bool closed() const { return closed_; }
    // Messages already read from the socket and not served yet (the socket shows nothing for them).
    bool hasPending() const { return !closed_ && (!queue_.empty() || reader_.buffered() > 0); }
    // Why the connection ended ("" while open or closed by this side).
    const std::string& lostReason() const { return lostReason_; }
    void setReplyTimeout(uint32_t ms) { replyTimeoutMs_ = ms; }
    uint32_t lastSeq() const { return lastSeq_; }
    size_t stashed() const { return stash_.size(); }

private:
    // Reads what the socket holds (waiting up to timeoutMs); false when the
    // connection ended.
    bool pump(uint32_t timeoutMs);
    // Takes the next complete message; false when none is in.
    bool take(RPacket& m);
    void lose(const std::string& why, bool malformed);
    void handleIncoming(RPacket&& m);

    RDbgEndPoint& owner_;
    std::unique_ptr<platform::TcpConnection> conn_;
    RPacketReader reader_;
    std::deque<RPacket> queue_;          // complete messages not yet looked at
    std::map<uint32_t, RPacket> stash_;  // replies that overtook an inner wait
    std::vector<uint32_t> waiting_;      // sequence numbers of the waits in progress, outermost first
    uint32_t lastSeq_ = 0;
    bool closed_ = false;
    std::string lostReason_;
    uint32_t replyTimeoutMs_ = 30000;
};

// One connection's end: the transport and the table of addressable objects.
class RDbgEndPoint {
public:
    RDbgEndPoint();
    virtual ~RDbgEndPoint();
    RPacketTransp& transport() { return transp_; }
    ProxyObjMap& objects() { return map_; }

    // Hands an incoming request to the object its header names; a request
    // for no live object, or for one of another kind, is answered "not
    // implemented" so the server does not wait for ever.
    void dispatch(RPacket& rq);
    // Answers rq with an error result (E_NOTIMPL) in a 48-byte reply.
    void replyNotImplemented(RPacket& rq);

    // Input arrived outside a wait.
    virtual void handleAsyncInput() { transp_.serveInput(); }
    // The connection was closed or lost. Runs once, never inside a wait:
    // a loss seen inside a wait is handed to closeLater.
    virtual void handleClose() {}
    // Called by the transport when the connection ended inside a wait; the
    // default runs handleClose as soon as the outermost wait has returned.
    virtual void closeLater() { closePending_ = true; }
    // Called by the transport when the outermost wait returned.
    void waitsDone();
    // Complete messages were read along with a reply and wait in the
    // transport: they must be served although the socket shows no input.
    virtual void inputPending() {}
    // Runs handleClose once (the transport calls it for a loss outside a wait).
    void closeNow();

private:
    RPacketTransp transp_;
    ProxyObjMap map_;
    bool closePending_ = false;
    bool closeRun_ = false;
};

}  // namespace dbk::remote
