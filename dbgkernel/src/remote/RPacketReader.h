// Assembles incoming messages from the byte stream of a connection. The
// header is checked as soon as its 44 bytes are in, so a hostile length never
// makes the reader wait for (or allocate) more than a message may hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RPacket.h"

namespace dbk::remote {

class RPacketReader {
public:
    enum Result { NEED_MORE, MESSAGE, MALFORMED };
    void feed(const void* data, size_t n);
    // The next complete message, checked (RPacket::parse); MALFORMED with the
    // reason ends the stream: every later call answers MALFORMED again.
    Result next(RPacket& out, std::string& error);
    size_t buffered() const { return buf_.size() - start_; }

private:
    std::vector<uint8_t> buf_;
    size_t start_ = 0;
    std::string broken_;
};

}  // namespace dbk::remote
