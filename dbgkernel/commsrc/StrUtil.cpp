/*
 * Cuts, joins, compares and converts C strings, with new[] behind each result that needs room of
 * its own. The UTF-16 conversions mirror each other: unicodeToAscii measures and then writes under
 * the same case split, and utf8ToUnicode calls decodeJavaCharAt until the terminator, moving on by
 * the byte count it reports. Both directions share one pair of escape tables. The string array
 * functions work as a pair too, since strArrayPack relies on the lengths that strArrayTotalSize
 * has stored in the slots.
 */
#include "StrUtil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace dbk {

// Cuts the text in place by overwriting the separator, so the buffer must be writable. Adjacent
// separators give an empty token: "a;;b" split at ";" yields "a", "" and "b". With a null cursor
// the result is null and *found stays untouched.
char* strNextToken(char** cursor, const char* separators, char* found) {
    char* s = *cursor;
    if (!s) return nullptr;
    char* sep = s + std::strcspn(s, separators);
    if (*sep) {
        *found = *sep;
        *sep = '\0';
        *cursor = sep + 1;
    } else {
        *found = '\0';
        *cursor = sep;
    }
    return s;
}

char* strDup(const char* s) {
    if (!s) return nullptr;
    size_t n = std::strlen(s) + 1;
    char* p = new char[n];
    std::memcpy(p, s, n);
    return p;
}

char* strJoinArgs(const char* first, ...) {
    // The arguments are collected first because their lengths are needed before the allocation and
    // again for the copy.
    std::vector<const char*> parts{first};
    va_list ap;
    va_start(ap, first);
    while (const char* s = va_arg(ap, const char*)) parts.push_back(s);
    va_end(ap);
    size_t len = 0;
    // The extra byte per part pays for the blank behind it; the last one becomes the terminator.
    // "ab" and "c" need 3 + 2 = 5 bytes for "ab c".
    for (const char* s : parts) len += std::strlen(s) + 1;
    char* out = new char[len];
    char* p = out;
    for (const char* s : parts) {
        size_t n = std::strlen(s);
        std::memcpy(p, s, n);
        p += n;
        *p++ = ' ';
    }
    p[-1] = '\0';
    return out;
}

int pathTailEqual(const char* a, const char* b) {
    const size_t la = std::strlen(a), lb = std::strlen(b);
    // Limiting the steps to the shorter length keeps both pointers from moving ahead of the start
    // of their text.
    const size_t m = la < lb ? la : lb;
    const char* pa = a + la;
    const char* pb = b + lb;
    size_t n = 0;
    // Starts on the two terminators, so "a/Foo.c" and "a/zoo.c" score 5: terminator, c, dot, o, o.
    // The casts matter because toupper is undefined for negative char values.
    while (n < m && std::toupper(static_cast<unsigned char>(*pa)) ==
                        std::toupper(static_cast<unsigned char>(*pb))) {
        ++n;
        --pa;
        --pb;
    }
    return int(n);
}

namespace {

// Paired by index with kEscChars; both tables and the bound 5 in the two lookups must change
// together.
constexpr char kEscLetters[] = {'t', 'r', 'n', 'b', 'f'};
constexpr uint16_t kEscChars[] = {'\t', '\r', '\n', '\b', '\f'};

int escapeLetterOf(uint16_t u) {
    for (int i = 0; i < 5; ++i)
        if (kEscChars[i] == u) return kEscLetters[i];
    return 0;
}

int escapeCharOf(char c) {
    for (int i = 0; i < 5; ++i)
        if (kEscLetters[i] == c) return kEscChars[i];
    return -1;
}

bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

char* unicodeToAscii(const uint16_t* units, uint32_t count) {
    // Starts at 1 for the terminator. The sum is an upper bound, as a control character counts 6
    // bytes even when a two-byte escape such as \n is written.
    size_t size = 1;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t u = units[i];
        if (u < 0x20 || u == 0x7F) size += 6;
        else if (u == '\\') size += 2;
        else if (u < 0x80) size += 1;
        else if (u < 0x800) size += 2;
        else size += 3;
    }
    char* out = new char[size];
    char* p = out;
    // The branches must match those of the measuring loop, or the output could outgrow the buffer.
    // Units are encoded singly, so each half of a surrogate pair becomes three bytes of its own.
    // U+00E9 becomes C3 A9.
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t u = units[i];
        if (u < 0x20 || u == 0x7F) {
            if (int esc = escapeLetterOf(u)) {
                *p++ = '\\';
                *p++ = char(esc);
            } else {
                std::snprintf(p, 7, "\\u%04x", unsigned(u));
                p += 6;
            }
        } else if (u == '\\') {
            *p++ = '\\';
            *p++ = '\\';
        } else if (u < 0x80) {
            *p++ = char(u);
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else {
            *p++ = char(0xE0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
        }
    }
    *p = '\0';
    return out;
}

uint16_t decodeJavaCharAt(const char* s, uint32_t* used) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned char lead = p[0];
    // A continuation byte without a lead, or a lead of F0 and above, uses up one byte and gives
    // the replacement value, so decoding can go on behind it.
    if ((lead >= 0x80 && lead <= 0xBF) || lead >= 0xF0) {
        *used = 1;
        return 0x80;
    }
    if (lead >= 0xC0 && lead <= 0xDF) {
        // The terminator is no continuation byte, so a sequence cut short by the end of the text
        // fails here before anything behind it is read.
        if (isCont(p[1])) {
            *used = 2;
            return uint16_t(((lead & 0x1F) << 6) + (p[1] & 0x3F));
        }
        *used = 1;
        return 0x80;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (isCont(p[1]) && isCont(p[2])) {
            *used = 3;
            // Takes 4 + 6 + 6 payload bits: E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
            return uint16_t(((lead & 0x0F) << 12) + ((p[1] & 0x3F) << 6) + (p[2] & 0x3F));
        }
        *used = isCont(p[1]) ? 2 : 1;
        return 0x80;
    }
    if (lead != '\\') {
        *used = 1;
        return lead;
    }
    const char c = s[1];
    if (c == '\0') {  // a backslash ending the text stands for itself
        *used = 1;
        return '\\';
    }
    if (int ch = escapeCharOf(c); ch >= 0) {
        *used = 2;
        return uint16_t(ch);
    }
    if (c == '"' || c == '\\') {
        *used = 2;
        return uint16_t(c);
    }
    if (c == 'u' || c == 'x') {
        const int maxDigits = c == 'u' ? 4 : 2;
        uint32_t v = 0;
        int n = 0;
        // Accepts fewer digits than the maximum and stops at the first other character, including
        // the terminator. \x41 gives 0x41 with 4 bytes used; no digit at all gives 0x80 with 2
        // used.
        while (n < maxDigits) {
            int h = hexValue(s[2 + n]);
            if (h < 0) break;
            v = v * 16 + uint32_t(h);
            ++n;
        }
        *used = 2 + uint32_t(n);
        return n ? uint16_t(v) : uint16_t(0x80);
    }
    if (c >= '0' && c <= '7') {
        uint32_t v = 0;
        int n = 0;
        // Up to three octal digits: \101 gives 65, and the largest, \777, gives 511, which fits
        // the 16-bit result.
        while (n < 3 && s[1 + n] >= '0' && s[1 + n] <= '7') {
            v = v * 8 + uint32_t(s[1 + n] - '0');
            ++n;
        }
        *used = 1 + uint32_t(n);
        return uint16_t(v);
    }
    // For other characters the backslash is dropped and what follows is decoded, possibly as a
    // multi-byte sequence. A second backslash was handled above, so the recursion goes one level
    // deep.
    uint32_t inner = 0;
    uint16_t v = decodeJavaCharAt(s + 1, &inner);
    *used = 1 + inner;
    return v;
}

uint16_t* utf8ToUnicode(const char* s, uint32_t* count) {
    std::vector<uint16_t> work;
    // Each decoded unit consumes at least one byte, so the byte length bounds the unit count.
    work.reserve(std::strlen(s) + 1);
    while (*s) {
        uint32_t used = 0;
        work.push_back(decodeJavaCharAt(s, &used));
        s += used;
    }
    uint16_t* out = new uint16_t[work.size() + 1];
    for (size_t i = 0; i < work.size(); ++i) out[i] = work[i];
    out[work.size()] = 0;
    *count = uint32_t(work.size());
    return out;
}

uint16_t decodeJavaChar(const char* p) {
    uint32_t used = 0;
    return decodeJavaCharAt(p, &used);
}

uint32_t strArrayTotalSize(std::span<StrArraySlot> slots) {
    uint32_t total = 0;
    for (StrArraySlot& s : slots) {
        // The length includes the terminator: "ab" and "" add up to 3 + 1 = 4.
        s.len = uint32_t(std::strlen(*s.str) + 1);
        total += s.len;
    }
    return total;
}

char* strArrayPack(std::span<StrArraySlot> slots, char* dest) {
    // Needs the lengths set beforehand and at least their sum of bytes at dest. The write through
    // str redirects the owner's own pointer; the former string is not freed.
    for (StrArraySlot& s : slots) {
        std::memcpy(dest, *s.str, s.len);
        *s.str = dest;
        dest += s.len;
    }
    return dest;
}

}  // namespace dbk
