// One message of the remote debug protocol: a fixed part (the 44-byte header
// and one 32-bit little-endian word per operation field) and an optional
// variable part of entries that carry pointer arguments. Outgoing messages are
// built field by field; incoming ones are checked completely before any field
// is used, since the peer is outside this system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RCodes.h"

namespace dbk::remote {

class RPacket {
public:
    RPacket() = default;
    // A request to object objId of kind `kind`, fixed part fixedSize bytes.
    static RPacket request(uint32_t kind, uint32_t code, uint32_t objId, uint32_t fixedSize);
    // The reply to rq: kind, id, code and sequence number copied, request flag 0.
    static RPacket replyTo(const RPacket& rq, uint32_t fixedSize);

    uint32_t kind() const { return word(HDR_KIND); }
    uint32_t objId() const { return word(HDR_OBJID); }
    bool isRequest() const { return word(HDR_REQUEST) != 0; }
    uint32_t code() const { return word(HDR_CODE); }
    uint32_t seq() const { return word(HDR_SEQ); }
    void setSeq(uint32_t s) { setWord(HDR_SEQ, s); }
    void setReservedFlag(uint32_t v) { setWord(HDR_RESERVED, v); }
    uint32_t fixedSize() const { return word(HDR_FIXEDSIZE); }
    bool empty() const { return msg_.empty(); }

    // A word of the fixed part; 0 for an offset outside it (a reply shorter
    // than its class reads as zeros rather than past its end).
    uint32_t word(uint32_t off) const;
    void setWord(uint32_t off, uint32_t v);

    // Adds a variable-part entry for the pointer field at fieldOff (an offset
    // in the message: the fixed part, or the data of an earlier entry for a
    // nested pointer) and writes the field. Answers the entry length, or -4
    // for a null pointer or no data. dataOffset (optional) receives the
    // offset of the copied data from the start of the message.
    int32_t push(uint32_t fieldOff, const void* data, size_t count, size_t elemSize, uint32_t* dataOffset = nullptr);
    int32_t pushString(uint32_t fieldOff, const char* s);

    // The bytes to send: fixed part, then (when there are entries) the
    // 16-byte variable header and the entries. Sets the variable-part size.
    std::vector<uint8_t> wire();

    // Checks one complete received message and resolves its pointer fields.
    // False with a reason when any header word, size, entry, field offset or
    // length is out of bounds; out is then left empty.
    static bool parse(std::vector<uint8_t> bytes, RPacket& out, std::string& error);

    // Received pointer fields. str: null for a null pointer, for a field that
    // carries no entry, or for data without a terminator inside its entry.
    const char* str(uint32_t fieldOff) const;
    // Data of a pointer field and its length (entry length less 4, padding
    // included); null and 0 for a null pointer or a field without entry.
    const uint8_t* buf(uint32_t fieldOff, size_t& len) const;
    bool hasEntry(uint32_t fieldOff) const { return refs_.count(fieldOff) != 0; }

    // Copies the fixed part of a received reply into this reply object, cut
    // to this object's own fixed size; words the peer did not send stay 0.
    void takeReply(RPacket&& received);

private:
    struct Ref {
        uint32_t dataOff;  // offset of the data from the message start
        uint32_t len;      // data bytes (0 for null)
    };
    std::vector<uint8_t> msg_;      // fixed part; a received message keeps its variable part behind it
    std::vector<uint8_t> entries_;  // outgoing entries
    std::map<uint32_t, Ref> refs_;  // resolved pointer fields of a received message
    uint32_t limit_ = 0;            // bytes of the fixed part this object reads and writes
    uint32_t fixedSizeRaw() const { return limit_; }
    void setFieldWord(uint32_t fieldOff, uint32_t v);
};

}  // namespace dbk::remote
