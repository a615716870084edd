/*
 * Cuts a connection's byte stream into whole messages. feed appends raw bytes to one buffer, and
 * next takes one message off its front, finding its end from the two sizes in the header; start_
 * marks how much of the buffer is used up. The first bad header or failed parse is kept in
 * broken_: from then on feed ignores its input and next repeats that error.
 */
#include "RPacketReader.h"

#include <cstring>

namespace dbk::remote {

void RPacketReader::feed(const void* data, size_t n) {
    if (!broken_.empty() || n == 0) return;
    if (start_ > 0 && start_ == buf_.size()) {
        buf_.clear();
        start_ = 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + n);
}

RPacketReader::Result RPacketReader::next(RPacket& out, std::string& error) {
    if (!broken_.empty()) {
        error = broken_;
        return MALFORMED;
    }
    size_t have = buf_.size() - start_;
    if (have < kHeaderSize) return NEED_MORE;
    const uint8_t* h = buf_.data() + start_;
    auto rd = [&](uint32_t off) { return uint32_t(h[off]) | uint32_t(h[off + 1]) << 8 | uint32_t(h[off + 2]) << 16 | uint32_t(h[off + 3]) << 24; };
    uint32_t fixed = rd(HDR_FIXEDSIZE), var = rd(HDR_VARSIZE);
    if (fixed < kHeaderSize || fixed > kMaxFixedSize || (var != 0 && var < kVarHeaderSize) || var > kMaxMessageSize) {
        broken_ = "bad message sizes (fixed " + std::to_string(fixed) + ", variable " + std::to_string(var) + ")";
        error = broken_;
        return MALFORMED;
    }
    // With a fixed size of 48 and a variable size of 20, 68 bytes must be in; if 80 are buffered,
    // the other 12 stay for the next call.
    size_t total = size_t(fixed) + var;
    if (have < total) return NEED_MORE;
    // Copied out because h points into buf_, which the clear or erase below invalidates.
    std::vector<uint8_t> msg(h, h + total);
    start_ += total;
    if (start_ == buf_.size()) {
        buf_.clear();
        start_ = 0;
    } else if (start_ > (1u << 16)) {
        // Used bytes are shifted out only once they pass 65536, so a run of small messages does
        // not move the rest of the buffer every time.
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(start_));
        start_ = 0;
    }
    if (!RPacket::parse(std::move(msg), out, error)) {
        broken_ = error;
        return MALFORMED;
    }
    return MESSAGE;
}

}  // namespace dbk::remote
