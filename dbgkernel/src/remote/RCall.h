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
        return got_;
    }
    bool got() const { return got_; }
    uint32_t out(uint32_t off) const { return got_ ? reply.word(off) : 0; }
    // A DbkRc output: the broken-connection result when no reply came.
    uint32_t rc(uint32_t off) const { return got_ ? reply.word(off) : DbkRc::error(DBKERR_REMOTE_CONNECT).w; }
    // The operation's result word, the last of the reply.
    HRESULT res() const { return got_ ? HRESULT(reply.word(replyFixed_ - 4)) : platform::E_FAIL; }
    // A text output; "" when absent.
    std::string str(uint32_t off) const {
        const char* s = got_ ? reply.str(off) : nullptr;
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
        const uint8_t* p = got_ ? reply.buf(off, len) : nullptr;
        const uint32_t have = std::min<uint32_t>(n, uint32_t(len / 4));
        if (p && dst && have) std::memcpy(dst, p, size_t(have) * 4);
        return p ? have : 0;
    }

    RPacket rq;
    RPacket reply;

private:
    uint32_t replyFixed_;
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
