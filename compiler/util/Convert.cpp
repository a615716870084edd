/*
 * Converts names and literals between UTF-16 strings, backslash-escaped source bytes and modified
 * UTF-8, and separately between UTF-16 and standard UTF-8. The in-place methods fill a shared
 * buffer and return the number of bytes written; the bytes beyond that count are leftovers.
 * Encoders write to source and the decoder writes to ascii, so string2ascii can chain them, with
 * the first buffer as input of the second step. A caller must use or copy a result before the next
 * conversion that writes the same buffer.
 */
#include "compiler/util/Convert.h"

namespace compiler {

ByteArray Convert::ascii(1024);
ByteArray Convert::source(1024);

namespace {
// Grows the buffer and leaves a larger one alone, so its size says nothing about the length of the
// last result. Growing can move the storage, which makes earlier data() pointers invalid.
void ensure(ByteArray& buffer, size_t n) {
    if (buffer.size() < n) buffer.resize(n);
}

// Zero takes the two-byte form C0 80, so the output holds no zero byte. Values up to 0xFFFF fit,
// and a surrogate is encoded by itself in three bytes. The caller provides the room; 0xE9 gives C3
// A9.
int32_t putModifiedUtf8(ByteArray& out, int32_t at, uint32_t v) {
    if (v >= 0x01 && v <= 0x7F) {
        out[at++] = static_cast<int8_t>(v);
    } else if (v <= 0x7FF) {
        out[at++] = static_cast<int8_t>(0xC0 | (v >> 6));
        out[at++] = static_cast<int8_t>(0x80 | (v & 0x3F));
    } else {
        out[at++] = static_cast<int8_t>(0xE0 | (v >> 12));
        out[at++] = static_cast<int8_t>(0x80 | ((v >> 6) & 0x3F));
        out[at++] = static_cast<int8_t>(0x80 | (v & 0x3F));
    }
    return at;
}
}  // namespace

// Gives -1 for a byte that is no digit in the radix. With radix 8, '8' fails the first test and
// the letter ranges are empty; with radix 16, 'f' gives 15.
int32_t Convert::digit2int(int8_t c, int32_t radix) {
    if (c >= '0' && c <= '9' && c < '0' + radix) return c - '0';
    if (c >= 'A' && c < 'A' + radix - 10) return c - 'A' + 10;
    if (c >= 'a' && c < 'a' + radix - 10) return c - 'a' + 10;
    return -1;
}

// Expects 0 to 35 and does not check it; 11 gives 'B'.
int8_t Convert::int2digit(int32_t d) { return static_cast<int8_t>(d <= 9 ? '0' + d : 'A' + d - 10); }

int32_t Convert::unicodeEscapeAt(const int8_t* bytes, int32_t len, int32_t i, uint32_t& value) {
    int32_t j = i + 1;
    if (j >= len || bytes[j] != 'u') return 0;
    while (j < len && bytes[j] == 'u') j++;
    if (j + 4 > len) return 0;
    uint32_t v = 0;
    for (int32_t k = j; k < j + 4; k++) {
        int32_t d = digit2int(bytes[k], 16);
        if (d < 0) return 0;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    // Set on success alone, so a failed call leaves the caller's variable unchanged.
    value = v;
    return j + 4 - i;
}

// The input must not lie in ascii, which is overwritten and may be moved by ensure. A negative
// length counts as empty.
int32_t Convert::source2ascii_inplace(const int8_t* bytes, int32_t off, int32_t len) {
    if (len < 0) len = 0;
    // Worst case: one escape of six bytes gives three, a Latin-1 byte gives two.
    ensure(ascii, static_cast<size_t>(len) * 2);
    int32_t out = 0;
    int32_t i = 0;
    while (i < len) {
        int8_t b = bytes[off + i];
        // A backslash that is the last byte has nothing to escape and is copied as it is.
        if (b == '\\' && i + 1 < len) {
            int8_t c = bytes[off + i + 1];
            int32_t simple = -1;
            switch (c) {
                case 'b': simple = 0x08; break;
                case 't': simple = 0x09; break;
                case 'n': simple = 0x0A; break;
                case 'f': simple = 0x0C; break;
                case 'r': simple = 0x0D; break;
                default: break;
            }
            if (simple >= 0) {
                ascii[out++] = static_cast<int8_t>(simple);
                i += 2;
                continue;
            }
            if (c == 'u') {
                uint32_t v = 0;
                if (int32_t n = unicodeEscapeAt(bytes + off, len, i, v); n > 0) {
                    out = putModifiedUtf8(ascii, out, v);
                    i += n;
                    continue;
                }
                // Not an escape: drop the backslash, keep the 'u'.
                ascii[out++] = 'u';
                i += 2;
                continue;
            }
            // Backslash before any other byte stands for that byte.
            i += 1;
            b = c;
        }
        uint8_t u = static_cast<uint8_t>(b);
        if (u >= 0x01 && u <= 0x7F) {
            ascii[out++] = b;
        } else {
            ascii[out++] = static_cast<int8_t>(0xC0 | (u >> 6));
            ascii[out++] = static_cast<int8_t>(0x80 | (u & 0x3F));
        }
        i += 1;
    }
    return out;
}

// The length counts bytes, not characters. Sequences are not validated: C0 80 gives U+0000, and a
// stray byte 80 to BF becomes the character of that value.
std::u16string Convert::ascii2string(const int8_t* bytes, int32_t off, int32_t len) {
    std::u16string s;
    s.reserve(len > 0 ? static_cast<size_t>(len) : 0);
    int32_t i = 0;
    while (i < len) {
        uint32_t c = static_cast<uint8_t>(bytes[off + i++]);
        if (c >= 0xE0) {
            // A sequence cut off by the end of the range takes what is there.
            uint32_t b1 = i < len ? static_cast<uint8_t>(bytes[off + i++]) : 0;
            uint32_t b2 = i < len ? static_cast<uint8_t>(bytes[off + i++]) : 0;
            s.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)));
        } else if (c >= 0xC0) {
            uint32_t b1 = i < len ? static_cast<uint8_t>(bytes[off + i++]) : 0;
            s.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (b1 & 0x3F)));
        } else {
            s.push_back(static_cast<char16_t>(c));
        }
    }
    return s;
}

std::u16string Convert::source2string(const int8_t* bytes, int32_t off, int32_t len) {
    int32_t n = source2ascii_inplace(bytes, off, len);
    return ascii2string(ascii.data(), 0, n);
}

namespace {
int32_t putUnicodeEscape(ByteArray& out, int32_t at, char16_t c) {
    out[at++] = '\\';
    out[at++] = 'u';
    out[at++] = Convert::int2digit((c >> 12) & 0xF);
    out[at++] = Convert::int2digit((c >> 8) & 0xF);
    out[at++] = Convert::int2digit((c >> 4) & 0xF);
    out[at++] = Convert::int2digit(c & 0xF);
    return at;
}
}  // namespace

int32_t Convert::string2source_inplace(std::u16string_view s) {
    // The longest output for one 16-bit unit is a six-byte unicode escape.
    ensure(source, s.size() * 6);
    int32_t out = 0;
    for (char16_t c : s) {
        int8_t escape = 0;
        switch (c) {
            case u'\n': escape = 'n'; break;
            case u'\t': escape = 't'; break;
            case u'\b': escape = 'b'; break;
            case u'\r': escape = 'r'; break;
            case u'\f': escape = 'f'; break;
            case u'\\': escape = '\\'; break;
            default: break;
        }
        if (escape != 0) {
            source[out++] = '\\';
            source[out++] = escape;
        } else if (c >= 0x20 && c <= 0x7F) {
            source[out++] = static_cast<int8_t>(c);
        } else {
            out = putUnicodeEscape(source, out, c);
        }
    }
    return out;
}

// Backslashes stay single and a newline becomes a unicode escape. Decoding does not restore every
// input: a backslash followed by 'n' would come back as a newline.
int32_t Convert::string2source_noescape_inplace(std::u16string_view s) {
    ensure(source, s.size() * 6);
    int32_t out = 0;
    for (char16_t c : s) {
        if (c >= 0x20 && c <= 0x7F) source[out++] = static_cast<int8_t>(c);
        else out = putUnicodeEscape(source, out, c);
    }
    return out;
}

ByteArray Convert::string2source(std::u16string_view s) {
    int32_t n = string2source_inplace(s);
    return ByteArray(source.begin(), source.begin() + n);
}

ByteArray Convert::string2source_noescape(std::u16string_view s) {
    int32_t n = string2source_noescape_inplace(s);
    return ByteArray(source.begin(), source.begin() + n);
}

int32_t Convert::string2ascii_inplace(std::u16string_view s) {
    // Overwrites both shared buffers; the result is in ascii.
    int32_t n = string2source_inplace(s);
    return source2ascii_inplace(source.data(), 0, n);
}

ByteArray Convert::string2ascii(std::u16string_view s) {
    int32_t n = string2ascii_inplace(s);
    return ByteArray(ascii.begin(), ascii.begin() + n);
}

// Each byte of the modified UTF-8 form becomes one character, so U+00E9 comes out as the two
// characters U+00C3 and U+00A9.
std::u16string Convert::escape(std::u16string_view s) {
    ByteArray bytes = string2ascii(s);
    std::u16string r;
    r.reserve(bytes.size());
    for (int8_t b : bytes) r.push_back(static_cast<char16_t>(static_cast<uint8_t>(b)));
    return r;
}

std::u16string Convert::escape(char16_t c) { return escape(std::u16string_view(&c, 1)); }

std::string Convert::utf8(std::u16string_view s) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); i++) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            r.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            r.push_back(static_cast<char>(0xC0 | (c >> 6)));
            r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            r.push_back(static_cast<char>(0xE0 | (c >> 12)));
            r.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            r.push_back(static_cast<char>(0xF0 | (c >> 18)));
            r.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            r.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return r;
}

std::u16string Convert::utf16(std::string_view s) {
    std::u16string r;
    r.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        uint32_t c = static_cast<uint8_t>(s[i]);
        uint32_t v;
        size_t extra;
        if (c < 0x80) { v = c; extra = 0; }
        else if ((c & 0xE0) == 0xC0) { v = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { v = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { v = c & 0x07; extra = 3; }
        else { r.push_back(0xFFFD); i++; continue; }
        bool ok = true;
        for (size_t k = 1; k <= extra; k++) {
            if (i + k >= s.size() || (static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
            v = (v << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        }
        // Skips the lead byte alone, so the byte that broke the sequence is read afresh: E2 41
        // gives U+FFFD and then 'A'.
        if (!ok) { r.push_back(0xFFFD); i++; continue; }
        i += extra + 1;
        if (v >= 0x10000) {
            // Splits the 20 bits left after the subtraction: 0x1F600 becomes 0xF600, which gives
            // D83D and DE00.
            v -= 0x10000;
            r.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            r.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            r.push_back(static_cast<char16_t>(v));
        }
    }
    return r;
}

void Convert::resetBuffers() {
    // assign shortens the buffer but keeps its capacity, so shrink_to_fit has to follow to ask for
    // the memory back.
    ascii.assign(1024, 0);
    source.assign(1024, 0);
    ascii.shrink_to_fit();
    source.shrink_to_fit();
}

}  // namespace compiler
