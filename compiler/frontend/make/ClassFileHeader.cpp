/*
 * Walks the start of a class file once, front to back, recording offsets into the caller's buffer
 * instead of copying text. Lookups then return views of that buffer, so it must outlive them and
 * stay unchanged. They need a read that returned true: a failed one can leave offsets past the
 * end.
 */
#include "compiler/frontend/make/ClassFileHeader.h"

#include <algorithm>

namespace compiler {

bool ClassFileHeader::read(const ByteArray& b) {
    bytes = &b;
    size_t at = 0;
    bool bad = false;
    auto u1 = [&]() -> uint32_t {
        if (at >= b.size()) {
            bad = true;
            return 0;
        }
        return static_cast<uint8_t>(b[at++]);
    };
    auto u2 = [&]() { return (u1() << 8) | u1(); };
    auto skip = [&](size_t n) {
        // `at` may already lie past the end after an earlier bad skip; the min keeps the unsigned
        // subtraction from wrapping.
        if (b.size() - std::min(at, b.size()) < n) bad = true;
        at += n;
    };
    if (((u2() << 16) | u2()) != 0xCAFEBABEu) return false;
    skip(4);
    count = u2();
    utf8.assign(count, 0);
    classes.assign(count, 0);
    for (uint32_t i = 1; i < count && !bad; i++) {
        switch (u1()) {
            case 1: {
                uint32_t n = u2();
                // The first entry's text starts at 13 at the earliest (10 bytes of head, tag,
                // length), so 0 can mean none.
                utf8[i] = at;
                skip(n);
                break;
            }
            case 7: classes[i] = u2(); break;
            case 8:
            case 16: skip(2); break;
            case 15: skip(3); break;
            case 3:
            case 4:
            case 9:
            case 10:
            case 11:
            case 12:
            case 18: skip(4); break;
            case 5:
            case 6:
                skip(8);
                // Long and double constants occupy two pool indices.
                i++;
                break;
            default: return false;
        }
    }
    flags = static_cast<int32_t>(u2());
    thisClass = u2();
    superClass = u2();
    interfaces.resize(u2());
    for (uint32_t& i : interfaces) i = u2();
    fieldsAt = at;
    return !bad;
}

std::string_view ClassFileHeader::utf8At(uint32_t index) const {
    if (index == 0 || index >= count || utf8[index] == 0) return {};
    size_t p = utf8[index];
    // The length sits in the two bytes before the text: 0x01 0x02 gives 258.
    size_t n = (static_cast<size_t>(static_cast<uint8_t>((*bytes)[p - 2])) << 8) | static_cast<uint8_t>((*bytes)[p - 1]);
    return {reinterpret_cast<const char*>(bytes->data()) + p, n};
}

std::string_view ClassFileHeader::className(uint32_t index) const {
    if (index == 0 || index >= count) return {};
    return utf8At(classes[index]);
}

}  // namespace compiler
