/*
 * Carries requests, replies and callbacks over one connection and routes incoming requests to
 * local objects by slot number. send is the centre: while it waits it pulls messages through pump
 * and take, hands requests to the end point's dispatch, and stashes replies meant for a send
 * further up the stack. waiting_ lists the sends in progress, and its being empty decides whether
 * a lost connection is reported at once or after the outermost send has finished.
 */
#include "RPacketTransp.h"

#include <algorithm>
#include <chrono>

#include <platform/Com.h>
#include <platform/TcpSocket.h>

#include "DbkRecords.h"
#include "DbkTrace.h"

namespace dbk::remote {

// --- objects -----------------------------------------------------------------

ProxyObj::ProxyObj(RDbgEndPoint* ep, uint32_t kind) : ep_(ep), kind_(kind) { id_ = ep_->objects().add(this); }

ProxyObj::~ProxyObj() { detach(); }

// Clearing ep_ makes a second call harmless, such as the destructor's after an explicit detach;
// endPoint() answers null from then on.
void ProxyObj::detach() {
    if (ep_) ep_->objects().remove(this);
    ep_ = nullptr;
}

// The newest free slot is taken first. If slots 0, 1 and 2 are in use and 1 and then 0 are
// removed, free_ holds 1, 0, and the next ids are 0, 1 and then 3.
uint32_t ProxyObjMap::add(ProxyObj* p) {
    if (!free_.empty()) {
        uint32_t id = free_.back();
        free_.pop_back();
        slots_[id] = p;
        DBK_LOG("ProxyObjMap::add (reused) [%u] %s", id, robjName(p->objKind()));
        return id;
    }
    slots_.push_back(p);
    DBK_LOG("ProxyObjMap::add (new) [%zu] %s", slots_.size() - 1, robjName(p->objKind()));
    return static_cast<uint32_t>(slots_.size() - 1);
}

void ProxyObjMap::remove(ProxyObj* p) {
    auto it = std::find(slots_.begin(), slots_.end(), p);
    if (it == slots_.end()) {
        DBK_ASSERT_TEXT("ProxyObjMap::remove : could not find proxyObj");
        return;
    }
    *it = nullptr;
    // The emptied slot stays in the vector as null: the other ids are indices into it and must not
    // move.
    free_.push_back(static_cast<uint32_t>(it - slots_.begin()));
}

ProxyObj* ProxyObjMap::find(uint32_t id) const { return id < slots_.size() ? slots_[id] : nullptr; }

size_t ProxyObjMap::live() const { return slots_.size() - free_.size(); }

// --- end point ---------------------------------------------------------------

RDbgEndPoint::RDbgEndPoint() : transp_(*this) {}

RDbgEndPoint::~RDbgEndPoint() = default;

void RDbgEndPoint::dispatch(RPacket& rq) {
    ProxyObj* obj = map_.find(rq.objId());
    // The kind is compared too because ids are reused: a late request for a removed object could
    // otherwise reach a different object that took its slot.
    if (!obj || obj->objKind() != rq.kind()) {
        DBK_LOG("remote request %s for object %u (%s): no such object", rtransName(rq.code()), rq.objId(),
                robjName(rq.kind()));
        replyNotImplemented(rq);
        return;
    }
    obj->invoke(rq);
}

void RDbgEndPoint::replyNotImplemented(RPacket& rq) {
    RPacket r = RPacket::replyTo(rq, 48);
    // The 44-byte header followed by one word, the result.
    r.setWord(44, static_cast<uint32_t>(platform::E_NOTIMPL));
    transp_.sendReply(r);
}

void RDbgEndPoint::waitsDone() {
    if (closePending_) closeNow();
}

void RDbgEndPoint::closeNow() {
    closePending_ = false;
    if (closeRun_) return;
    // Set before the calls below, so a closeNow that they cause returns at once and handleClose
    // runs a single time.
    closeRun_ = true;
    transp_.close();
    handleClose();
}

// --- transport ---------------------------------------------------------------

RPacketTransp::RPacketTransp(RDbgEndPoint& owner) : owner_(owner) {}

RPacketTransp::~RPacketTransp() { close(); }

bool RPacketTransp::clntInit(const std::string& host, uint16_t port, uint32_t connectTimeoutMs, std::string& error) {
    conn_ = platform::TcpConnection::Connect(host, port, connectTimeoutMs, error);
    if (!conn_) {
        DBK_LOG("%s", error.c_str());
        closed_ = true;
        return false;
    }
    closed_ = false;
    return true;
}

void RPacketTransp::adopt(std::unique_ptr<platform::TcpConnection> conn) {
    conn_ = std::move(conn);
    closed_ = !conn_;
}

// Does not run handleClose and leaves lostReason_ alone; those belong to lose and closeNow. conn_
// keeps its object, so closed_ is what tells the other methods that the connection is over.
void RPacketTransp::close() {
    if (conn_) conn_->Close();
    closed_ = true;
    queue_.clear();
    stash_.clear();
}

bool RPacketTransp::inputReady(uint32_t timeoutMs) const {
    return !closed_ && conn_ && (!queue_.empty() || reader_.buffered() > 0 || conn_->WaitReadable(timeoutMs));
}

std::unique_ptr<platform::TcpReadWatch> RPacketTransp::readWatch() const {
    if (closed_ || !conn_) return nullptr;
    return std::make_unique<platform::TcpReadWatch>(*conn_);
}

void RPacketTransp::lose(const std::string& why, bool malformed) {
    // The first cause wins: once closed, later failures change neither lostReason_ nor the state.
    if (closed_) return;
    lostReason_ = why;
    DBK_LOG("remote connection ended: %s", why.c_str());
    if (malformed) {
        std::string text = "The remote debug server sent a malformed message (" + why + "); the connection is closed.";
        dbkWarning(text.c_str(), __FILE__, __LINE__);
    }
    close();
    // With a send still on the stack, handleClose has to wait until waitsDone, since the callers
    // up there are still using their objects.
    if (waiting_.empty())
        owner_.closeNow();
    else
        owner_.closeLater();
}

bool RPacketTransp::pump(uint32_t timeoutMs) {
    if (closed_) return false;
    uint8_t buf[16384];
    long r = conn_->Receive(buf, sizeof buf, timeoutMs);
    if (r > 0) {
        reader_.feed(buf, static_cast<size_t>(r));
        return true;
    }
    // A receive result of -2 leaves the connection open although no bytes came, and the caller
    // decides whether to go on. Zero and the other negative results end the connection.
    if (r == -2) return true;
    lose(r == 0 ? "the server closed the connection" : "the connection was lost", false);
    return false;
}

bool RPacketTransp::take(RPacket& m) {
    if (!queue_.empty()) {
        m = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }
    std::string err;
    switch (reader_.next(m, err)) {
    case RPacketReader::MESSAGE:
        // The next request of this end is numbered above every number seen from the peer.
        if (m.seq() > lastSeq_) lastSeq_ = m.seq();
        return true;
    case RPacketReader::MALFORMED: lose(err, true); return false;
    default: return false;
    }
}

void RPacketTransp::handleIncoming(RPacket&& m) {
    if (m.isRequest()) {
        owner_.dispatch(m);
        return;
    }
    // The number belongs to a send further up the stack. That send looks into stash_ before it
    // reads again, so the reply waits there for it.
    if (std::find(waiting_.begin(), waiting_.end(), m.seq()) != waiting_.end()) {
        DBK_LOG("unexpected reply: expected %u got %u", waiting_.empty() ? 0 : waiting_.back(), m.seq());
        stash_[m.seq()] = std::move(m);
        return;
    }
    // A reply nobody waits for is dropped, never served as a request.
    DBK_LOG("reply %u (%s) awaited by no one: dropped", m.seq(), rtransName(m.code()));
}

bool RPacketTransp::send(RPacket& rq, RPacket& reply) {
    if (closed_ || !conn_) return false;
    // If lastSeq_ is 4 and the peer then sends a request numbered 7, take raises it to 7 and this
    // request becomes 8.
    uint32_t seq = ++lastSeq_;
    rq.setSeq(seq);
    std::vector<uint8_t> bytes = rq.wire();
    if (!conn_->Send(bytes.data(), bytes.size())) {
        DBK_LOG("send failed");
        lose("sending to the server failed", false);
        return false;
    }
    DBK_LOG("==send trans %u %s -> %u (fixed) %u bytes", seq, rtransName(rq.code()), rq.objId(), rq.fixedSize());
    // Entered only after the bytes have gone out, so the failed send above has nothing to take
    // back.
    waiting_.push_back(seq);
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs_);
    bool got = false;
    while (!closed_) {
        // Looked at on every turn before reading: a callback served in the last turn may have run
        // a send of its own, which read this reply and stashed it.
        auto st = stash_.find(seq);
        if (st != stash_.end()) {
            reply.takeReply(std::move(st->second));
            stash_.erase(st);
            got = true;
            break;
        }
        RPacket m;
        if (take(m)) {
            // The request test matters because both ends number their requests in the same range,
            // so a callback may carry a number equal to seq.
            if (!m.isRequest() && m.seq() == seq) {
                if (m.code() != rq.code() || m.objId() != rq.objId()) {
                    lose("reply " + std::to_string(seq) + " answers another transaction", true);
                    break;
                }
                reply.takeReply(std::move(m));
                got = true;
                break;
            }
            handleIncoming(std::move(m));
            // A callback was served: the server is alive, its own time starts again.
            deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs_);
            continue;
        }
        if (closed_) break;
        // Bytes that do not complete a message leave the deadline alone. With a limit of 30000 ms
        // and 12000 ms gone, pump waits at most 18000 ms more.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            lose("no reply to " + std::string(rtransName(rq.code())) + " within " + std::to_string(replyTimeoutMs_) +
                     " ms",
                 false);
            break;
        }
        pump(static_cast<uint32_t>(left));
    }
    // Inner sends have returned by now and taken their numbers off, so the last entry is this
    // send's own.
    waiting_.pop_back();
    // Only the outermost send reports, first the messages that were read but not served, then a
    // close that was put off.
    if (waiting_.empty()) {
        if (hasPending()) owner_.inputPending();
        owner_.waitsDone();
    }
    return got;
}

uint32_t RPacketTransp::call(RPacket& rq, RPacket& reply, uint32_t resultOff) {
    if (!send(rq, reply)) return DbkRc::error(DBKERR_REMOTE_CONNECT).w;
    return reply.word(resultOff);
}

void RPacketTransp::sendReply(RPacket& reply) {
    if (closed_ || !conn_) return;
    std::vector<uint8_t> bytes = reply.wire();
    DBK_LOG("== reply packet trans %u %s -> %u size %zu", reply.seq(), rtransName(reply.code()), reply.objId(),
            bytes.size());
    if (!conn_->Send(bytes.data(), bytes.size())) lose("reply:: fixed send failed", false);
}

void RPacketTransp::serveInput() {
    if (closed_ || !conn_) return;
    // Read what is there now, then serve each complete message.
    while (!closed_ && conn_->WaitReadable(0)) {
        // One pump reads at most 16384 bytes, so the loop goes on until the socket has nothing
        // more to give.
        if (!pump(0)) break;
    }
    RPacket m;
    while (!closed_ && take(m)) handleIncoming(std::move(m));
}

}  // namespace dbk::remote
