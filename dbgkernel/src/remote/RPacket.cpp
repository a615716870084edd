/*
 * Builds, serialises, checks and reads the messages of the remote debug protocol. An outgoing
 * message keeps its fixed part in msg_ and its pointer data in entries_, which wire() joins with a
 * variable header between them. A received one goes through parse, which checks it and notes in
 * refs_ where each pointer field's data lies, so that str and buf need only a lookup. Pointer
 * fields are named by their offset from the start of the message, and limit_ bounds the fixed part
 * that word and setWord may touch.
 */
#include "RPacket.h"

#include <cstring>

namespace dbk::remote {

namespace {
// Puts the word together byte by byte, so neither the host's byte order nor the alignment of p
// matters.
uint32_t rd(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void wr(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
}  // namespace

RPacket RPacket::request(uint32_t kind, uint32_t code, uint32_t objId, uint32_t fixedSize) {
    RPacket p;
    // The size is raised to the header's at least and rounded up to whole words: 45 becomes 48.
    // The header records the rounded size.
    p.msg_.assign(fixedSize < kHeaderSize ? kHeaderSize : (fixedSize + 3) & ~3u, 0);
    p.limit_ = static_cast<uint32_t>(p.msg_.size());
    p.setWord(HDR_KIND, kind);
    p.setWord(HDR_OBJID, objId);
    p.setWord(HDR_REQUEST, 1);
    p.setWord(HDR_CODE, code);
    p.setWord(HDR_FIXEDSIZE, static_cast<uint32_t>(p.msg_.size()));
    return p;
}

RPacket RPacket::replyTo(const RPacket& rq, uint32_t fixedSize) {
    RPacket p = request(rq.kind(), rq.code(), rq.objId(), fixedSize);
    p.setWord(HDR_REQUEST, 0);
    p.setWord(HDR_SEQ, rq.seq());
    return p;
}

uint32_t RPacket::word(uint32_t off) const {
    // The sum is made in size_t, so where that has 64 bits an offset such as 0xFFFFFFFE cannot
    // wrap to a small number and pass.
    if (size_t(off) + 4 > limit_) return 0;
    return rd(msg_.data() + off);
}

void RPacket::setWord(uint32_t off, uint32_t v) {
    if (size_t(off) + 4 <= limit_) wr(msg_.data() + off, v);
}

int32_t RPacket::push(uint32_t fieldOff, const void* data, size_t count, size_t elemSize, uint32_t* dataOffset) {
    if (dataOffset) *dataOffset = 0;
    size_t len = count * elemSize;
    // Dividing back shows whether the product wrapped. The maximum used in its place always fails
    // the size check below, because the headers are added to it.
    if (elemSize != 0 && len / elemSize != count) len = kMaxMessageSize;  // overflow: refuse below
    size_t start = entries_.size();
    // A null entry is just the 4-byte field offset with no data behind it; the field itself holds
    // kNullEntry.
    if (len == 0 || !data) {
        entries_.resize(start + 4);
        wr(entries_.data() + start, fieldOff);
        setFieldWord(fieldOff, uint32_t(kNullEntry));
        return kNullEntry;
    }
    // An entry is the field offset and the data padded to whole words: 5 bytes of data make 4 + 8
    // = 12, which is also the value written to the field.
    size_t entryLen = 4 + ((len + 3) & ~size_t(3));
    if (msg_.size() + kVarHeaderSize + start + entryLen > kMaxMessageSize) {
        setFieldWord(fieldOff, uint32_t(-1));
        return -1;
    }
    entries_.resize(start + entryLen, 0);
    wr(entries_.data() + start, fieldOff);
    std::memcpy(entries_.data() + start + 4, data, len);
    // Counts the variable header although wire() adds it only later. With a fixed part of 48 bytes
    // the first entry's data is at 48 + 16 + 0 + 4 = 68, and a nested pointer in that data is
    // pushed with such an offset as its fieldOff.
    uint32_t at = static_cast<uint32_t>(msg_.size() + kVarHeaderSize + start + 4);
    if (dataOffset) *dataOffset = at;
    setFieldWord(fieldOff, static_cast<uint32_t>(entryLen));
    return static_cast<int32_t>(entryLen);
}

int32_t RPacket::pushString(uint32_t fieldOff, const char* s) {
    // The terminator is sent too, so an empty string makes an entry of 8 bytes and stays distinct
    // from a null pointer.
    return push(fieldOff, s, s ? std::strlen(s) + 1 : 0, 1);
}

void RPacket::setFieldWord(uint32_t fieldOff, uint32_t v) {
    if (size_t(fieldOff) + 4 <= limit_) {
        wr(msg_.data() + fieldOff, v);
        return;
    }
    // A nested pointer: the field lies in the data of an earlier entry.
    size_t base = size_t(limit_) + kVarHeaderSize;
    // Turns the message offset into an index of entries_: with a 48-byte fixed part, 68 becomes 4,
    // just behind the first entry's own field offset.
    if (fieldOff >= base && size_t(fieldOff - base) + 4 <= entries_.size()) wr(entries_.data() + (fieldOff - base), v);
}

std::vector<uint8_t> RPacket::wire() {
    uint32_t varSize = entries_.empty() ? 0 : static_cast<uint32_t>(entries_.size() + kVarHeaderSize);
    setWord(HDR_VARSIZE, varSize);
    setWord(HDR_VARWORD, 0);
    std::vector<uint8_t> out(msg_);
    if (varSize) {
        out.resize(msg_.size() + kVarHeaderSize, 0);
        wr(out.data() + msg_.size() + 8, static_cast<uint32_t>(entries_.size()));  // capacity: what is used
        wr(out.data() + msg_.size() + 12, static_cast<uint32_t>(entries_.size()));
        out.insert(out.end(), entries_.begin(), entries_.end());
    }
    return out;
}

bool RPacket::parse(std::vector<uint8_t> bytes, RPacket& out, std::string& error) {
    out = RPacket();
    auto fail = [&](const std::string& why) {
        error = why;
        return false;
    };
    if (bytes.size() < kHeaderSize) return fail("message shorter than its header");
    const uint8_t* m = bytes.data();
    uint32_t fixed = rd(m + HDR_FIXEDSIZE), var = rd(m + HDR_VARSIZE);
    if (fixed < kHeaderSize || fixed > kMaxFixedSize || fixed % 4 != 0)
        return fail("bad fixed-part size " + std::to_string(fixed));
    // A variable part is either absent or holds its whole header, so the used length at fixed + 12
    // can be read once the total size is confirmed.
    if (var != 0 && (var < kVarHeaderSize || var > kMaxMessageSize)) return fail("bad variable-part size " + std::to_string(var));
    if (size_t(fixed) + var != bytes.size()) return fail("message length differs from its header");
    uint32_t req = rd(m + HDR_REQUEST);
    if (req > 1) return fail("bad request flag " + std::to_string(req));
    if (rd(m + HDR_KIND) >= kRObjCount) return fail("unknown object kind " + std::to_string(rd(m + HDR_KIND)));
    if (rd(m + HDR_CODE) >= kRTransCount) return fail("unknown transaction code " + std::to_string(rd(m + HDR_CODE)));
    if (var == 0 && rd(m + HDR_VARWORD) != 0) return fail("variable-part word set without a variable part");
    std::map<uint32_t, Ref> refs;
    if (var) {
        uint32_t used = rd(m + fixed + 12);
        if (used != var - kVarHeaderSize) return fail("variable part's used length differs from its size");
        uint32_t first = fixed + kVarHeaderSize, end = fixed + var;
        // Data spans of resolved entries, where a nested pointer field may lie.
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        uint32_t pos = first;
        while (pos < end) {
            if (end - pos < 4) return fail("variable-part entry cut off");
            uint32_t field = rd(m + pos);
            // Header words cannot be pointer fields. The subtraction cannot wrap, as fixed is at
            // least the header size.
            bool inFixed = field >= kHeaderSize && field <= fixed - 4;
            bool inData = false;
            for (auto& s : spans)
                if (field >= s.first && field <= s.second - 4) inData = true;
            // A nested field counts only inside data already walked, so the outer entry must come
            // before the entries its data points to.
            if (field % 4 != 0 || !(inFixed || inData))
                return fail("entry names field offset " + std::to_string(field) + " outside the message's fields");
            if (refs.count(field)) return fail("two entries for field offset " + std::to_string(field));
            // The length stands in the field, not in the entry; the field was just shown to lie
            // inside the message, so this read is in bounds.
            int32_t v = static_cast<int32_t>(rd(m + field));
            if (v < 0) {
                if (v != kNullEntry) return fail("bad null entry length " + std::to_string(v));
                refs[field] = Ref{0, 0};
                pos += 4;
                continue;
            }
            // At least 8 means a field offset and one data word, which also keeps s.second - 4
            // from falling below a span's start. With pos 64 and v 12, the data is 8 bytes at 68
            // and the next entry starts at 76.
            if (v < 8 || v % 4 != 0 || uint32_t(v) > end - pos)
                return fail("entry length " + std::to_string(v) + " outside the variable part");
            refs[field] = Ref{pos + 4, uint32_t(v) - 4};
            spans.emplace_back(pos + 4, pos + uint32_t(v));
            pos += uint32_t(v);
        }
    }
    // Filled only after the last check, so each failure leaves out empty. m points into bytes and
    // must not be used after the move.
    out.msg_ = std::move(bytes);
    out.refs_ = std::move(refs);
    out.limit_ = fixed;
    return true;
}

const char* RPacket::str(uint32_t fieldOff) const {
    size_t len = 0;
    const uint8_t* p = buf(fieldOff, len);
    // The terminator must lie inside the entry, or reading the result as a C string would run past
    // its data.
    if (!p || !std::memchr(p, 0, len)) return nullptr;
    return reinterpret_cast<const char*>(p);
}

const uint8_t* RPacket::buf(uint32_t fieldOff, size_t& len) const {
    len = 0;
    auto it = refs_.find(fieldOff);
    // A null entry and a missing one look the same here; hasEntry tells them apart.
    if (it == refs_.end() || it->second.len == 0) return nullptr;
    len = it->second.len;
    return msg_.data() + it->second.dataOff;
}

void RPacket::takeReply(RPacket&& received) {
    uint32_t mine = limit_;
    uint32_t theirs = received.fixedSizeRaw();
    std::vector<uint8_t> bytes = std::move(received.msg_);
    // Keep the whole received message (entries are addressed by offset) but
    // read only as many fixed words as this reply class has.
    if (theirs < mine) bytes.insert(bytes.begin() + theirs, mine - theirs, 0);
    refs_.clear();
    for (auto& [field, ref] : received.refs_) {
        if (field >= mine && field < theirs) continue;  // a field beyond this class
        uint32_t shift = theirs < mine ? mine - theirs : 0;
        // An offset at or past the peer's fixed part is a nested field in the variable part, so it
        // moves by the same shift as the data.
        uint32_t f = field >= theirs ? field + shift : field;
        refs_[f] = Ref{ref.len ? ref.dataOff + shift : 0, ref.len};
    }
    msg_ = std::move(bytes);
    limit_ = mine;
}

}  // namespace dbk::remote
