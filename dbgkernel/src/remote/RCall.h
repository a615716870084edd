// One forwarded operation of a remote proxy: the request with its input
// words and pointer entries, the reply of the operation's fixed size, and the
// readers of its outputs. A reply that did not come (connection closed, lost
// or silent) reads as zero outputs, the broken-connection DbkRc and E_FAIL,
// never as unfilled words.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include <platform/Com.h>

#include "DbkRecords.h"
#include "RPacket.h"
#include "RPacketTransp.h"

namespace dbk::remote {

class RCall {
public:
    RCall(uint32_t kind, uint32_t code, uint32_t objId, uint32_t fixed, uint32_t replyFixed)
        : rq(RPacket::request(kind, code, objId, fixed)), replyFixed_(replyFixed) {}
    // Input words from offset 44 on.
    RCall& words(std::initializer_list<uint32_t> in) {
        uint32_t off = 44;
        for (uint32_t w : in) {
            rq.setWord(off, w);
            off += 4;
        }
        return *this;
    }
    RCall& word(uint32_t off, uint32_t v) {
        rq.setWord(off, v);
        return *this;
    }
    RCall& text(uint32_t off, const char* s) {
        rq.pushString(off, s);
        return *this;
    }
    // Sends over t (none: the connection is gone); true when the reply came.
    bool send(RPacketTransp* t) {
        reply = RPacket::replyTo(rq, replyFixed_);
        got_ = t && t->send(rq, reply);
        if (!got_) reply = RPacket::replyTo(rq, replyFixed_);  // nothing half-filled is read
        // A shorter reply (the peer's "not implemented") ends with its own result word.
        sent_ = got_ ? std::min(reply.fixedSize(), replyFixed_) : replyFixed_;
        return got_;
    }
    bool got() const { return got_; }
    // Output words; those a short reply does not carry read 0.
    uint32_t out(uint32_t off) const { return got_ && off + 4 < sent_ ? reply.word(off) : 0; }
    // A DbkRc output: the broken-connection result when no reply came, an
    // invalid-request error when the reply is too short to carry it.
    uint32_t rc(uint32_t off) const {
        if (!got_) return DbkRc::error(DBKERR_REMOTE_CONNECT).w;
        return off + 4 < sent_ ? reply.word(off) : DbkRc::error(DBKERR_INVALID).w;
    }
    // The operation's result word, the last of the reply.
    platform::HRESULT res() const {
        if (!got_ || sent_ < 48) return platform::E_FAIL;
        return platform::HRESULT(reply.word(sent_ - 4));
    }
    // A text output; "" when absent.
    std::string str(uint32_t off) const {
        const char* s = got_ && off + 4 < sent_ ? reply.str(off) : nullptr;
        return s ? s : "";
    }
    // A text output into the caller's buffer, cut to its size.
    void str(uint32_t off, char* buf, uint32_t size) const {
        if (!buf || !size) return;
        const std::string s = str(off);
        const size_t n = std::min<size_t>(s.size(), size - 1);
        std::memcpy(buf, s.data(), n);
        buf[n] = 0;
    }
    // Up to n words of an array output; answers how many were copied.
    uint32_t array(uint32_t off, uint32_t* dst, uint32_t n) const {
        size_t len = 0;
        const uint8_t* p = got_ && off + 4 < sent_ ? reply.buf(off, len) : nullptr;
        const uint32_t have = std::min<uint32_t>(n, uint32_t(len / 4));
        if (p && dst && have) std::memcpy(dst, p, size_t(have) * 4);
        return p ? have : 0;
    }

    RPacket rq;
    RPacket reply;

private:
    uint32_t replyFixed_;
    uint32_t sent_ = 0;  // fixed bytes the peer's reply carried (at most replyFixed_)
    bool got_ = false;
};

// Replies to a callback request: words from offset 44 on (the last one the result).
inline void replyWords(RDbgEndPoint* ep, const RPacket& rq, std::initializer_list<uint32_t> out) {
    RPacket r = RPacket::replyTo(rq, 44 + 4 * uint32_t(out.size()));
    uint32_t off = 44;
    for (uint32_t w : out) {
        r.setWord(off, w);
        off += 4;
    }
    ep->transport().sendReply(r);
}

}  // namespace dbk::remote
