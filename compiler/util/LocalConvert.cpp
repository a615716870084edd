#include "compiler/util/LocalConvert.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "compiler/util/SystemProperties.h"
#include "platform/TextCodec.h"

namespace compiler {

namespace {
const char hexChars[] = "0123456789abcdef";

// An unset member means "not looked up yet", so a change of the system properties after the first
// use has no effect until the defaults are reset.
struct Defaults {
    std::optional<std::string> read;
    std::optional<std::string> write;
};

Defaults& defaults() {
    static Defaults d;
    return d;
}

void checkRange(const ByteArray& bytes, int32_t offset, int32_t length) {
    // The signs are tested before the casts, and the sum is taken in size_t, where two large
    // int32_t values cannot overflow.
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size())
        throw IOError("conversion range outside the bytes");
}

void appendEscape(ByteArray& out, char16_t c) {
    out.push_back('\\');
    out.push_back('u');
    out.push_back(hexChars[(c >> 12) & 0xF]);
    out.push_back(hexChars[(c >> 8) & 0xF]);
    out.push_back(hexChars[(c >> 4) & 0xF]);
    out.push_back(hexChars[c & 0xF]);
}
}  // namespace

const std::string& LocalConvert::getDefaultReadEncoding() {
    Defaults& d = defaults();
    if (!d.read) {
        auto own = SystemProperties::get("tarnwick.compiler.file.encoding");
        // The compiler's own property wins over the general one, and 8859_1 is the last resort.
        d.read = own ? *own : SystemProperties::get("file.encoding", "8859_1");
    }
    return *d.read;
}

const std::string& LocalConvert::getDefaultWriteEncoding() {
    Defaults& d = defaults();
    if (!d.write) {
        auto own = SystemProperties::get("tarnwick.compiler.file.encoding.write");
        // Without a write property the read default is copied, which also fixes the read default
        // if it was still unset.
        d.write = own ? *own : getDefaultReadEncoding();
    }
    return *d.write;
}

// Replaces the cached strings, so references obtained earlier from the two getters must not be
// used afterwards.
void LocalConvert::resetDefaults() { defaults() = Defaults(); }

// An empty result tells local2source to leave the bytes alone. The default encoding also becomes
// empty when it is 8859_1, whereas an 8859_1 named outright is returned as it is.
std::string LocalConvert::getEncoding(const std::string& name) {
    if (name.empty() || name == "null") return {};
    if (name == "default") {
        const std::string& d = getDefaultReadEncoding();
        return d == "8859_1" ? std::string() : d;
    }
    return name;
}

namespace {
// Encoding names are compared without regard to case.
std::string upperCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// Maps Java's encoding names to the system's: "SJIS" gives "SHIFT_JIS", "8859_2" gives
// "ISO-8859-2" and "Cp1252" gives "CP1252". A name that fits no rule comes back unchanged, in its
// own case, and is left for the codec to accept or refuse.
std::string LocalConvert::charsetName(const std::string& encoding) {
    std::string upper = upperCase(encoding);
    static const std::pair<const char*, const char*> aliases[] = {
        {"UTF8", "UTF-8"},          {"ASCII", "ASCII"},         {"SJIS", "SHIFT_JIS"},
        {"MS932", "CP932"},         {"EUC_JP", "EUC-JP"},       {"EUC_KR", "EUC-KR"},
        {"EUC_CN", "EUC-CN"},       {"EUC_TW", "EUC-TW"},       {"KOI8_R", "KOI8-R"},
        {"ISO2022JP", "ISO-2022-JP"}, {"ISO2022KR", "ISO-2022-KR"}, {"UNICODE", "UTF-16"},
        {"UNICODEBIG", "UTF-16"},   {"UNICODEBIGUNMARKED", "UTF-16BE"},
        {"UNICODELITTLEUNMARKED", "UTF-16LE"}, {"UNICODELITTLE", "UTF-16LE"},
    };
    for (auto [java, system] : aliases)
        if (upper == java) return system;
    // 8859_N and ISO8859_N are the ISO-8859 parts.
    for (const char* prefix : {"ISO8859_", "8859_"}) {
        std::string p = prefix;
        // The size test keeps a bare prefix without a part number from matching.
        if (upper.rfind(p, 0) == 0 && upper.size() > p.size()) return "ISO-8859-" + upper.substr(p.size());
    }
    // CpNNN are the code pages.
    if (upper.size() > 2 && upper.rfind("CP", 0) == 0 &&
        std::all_of(upper.begin() + 2, upper.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return upper;
    return encoding;
}

// Tells whether bytes 0 to 0x7F stand for themselves. The comparison is exact, so "utf-8" in lower
// case answers false; in local2source that costs a decoder run but gives the same text.
bool LocalConvert::asciiCompatible(const std::string& encoding) {
    std::string name = charsetName(encoding);
    if (name == "UTF-8" || name == "ASCII") return true;
    static const char* const latin[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "13", "14", "15", "16"};
    for (const char* n : latin)
        if (name == std::string("ISO-8859-") + n) return true;
    return false;
}

std::unique_ptr<platform::TextCodec> LocalConvert::getByteToCharConverter(const std::string& encoding) {
    if (encoding.empty()) throw UnsupportedEncodingError("null");
    auto codec = platform::TextCodec::open(charsetName(encoding));
    // The error carries the caller's name for the encoding, not the mapped one.
    if (!codec) throw UnsupportedEncodingError(encoding);
    return codec;
}

std::unique_ptr<platform::TextCodec> LocalConvert::getByteToCharConverter() {
    return getByteToCharConverter(getDefaultReadEncoding());
}

// The codec both decodes and encodes, so the two directions share the lookup and its errors.
std::unique_ptr<platform::TextCodec> LocalConvert::getCharToByteConverter(const std::string& encoding) {
    return getByteToCharConverter(encoding);
}

std::unique_ptr<platform::TextCodec> LocalConvert::getCharToByteConverter() {
    return getCharToByteConverter(getDefaultWriteEncoding());
}

// Rewrites source bytes as ASCII with escapes. `length`, if given, holds the number of bytes to
// read and receives the size of the result, which includes a terminator. With an empty encoding
// the bytes come back whole, and neither the terminator nor `length` is applied.
ByteArray LocalConvert::local2source(const ByteArray& bytes, int32_t* length, const std::string& encoding,
                                     int8_t terminator) {
    if (encoding.empty()) return bytes;
    int32_t count = length ? *length : static_cast<int32_t>(bytes.size());
    ByteArray result;
    // ByteArray elements are signed, so b >= 0 means a byte below 0x80. The count is checked
    // before the iterators are formed; a count out of range goes to the other branch, where
    // checkRange raises the error.
    if (asciiCompatible(encoding) && count >= 0 && static_cast<size_t>(count) <= bytes.size() &&
        std::all_of(bytes.begin(), bytes.begin() + count, [](int8_t b) { return b >= 0; })) {
        // Plain ASCII reads as itself in these encodings: no decoder needed.
        result.assign(bytes.begin(), bytes.begin() + count);
        // 0x20 stands for "no terminator", here and in stringToASCII.
        if (terminator != 0x20) result.push_back(terminator);
    } else {
        result = nativeToASCII(bytes, 0, count, encoding, terminator);
    }
    if (length) *length = static_cast<int32_t>(result.size());
    return result;
}

ByteArray LocalConvert::local2source(const ByteArray& bytes, const std::string& encoding) {
    return local2source(bytes, nullptr, encoding, 0x20);
}

namespace {

// The byte order that a UTF-16 encoding without a byte-order mark reads in,
// for the encodings that read a mark and take it away; null for the others.
// Java's UTF-16 (Unicode, UnicodeBig) is big-endian without a mark on every
// machine, while the system's UTF-16 would take the machine's order.
const char* markedUtf16Order(const std::string& encoding, const std::string& charset) {
    // The test is on the caller's name because charsetName maps both UnicodeLittle and
    // UnicodeLittleUnmarked to UTF-16LE, and only the first takes a mark away.
    if (upperCase(encoding) == "UNICODELITTLE") return "UTF-16LE";
    return upperCase(charset) == "UTF-16" ? "UTF-16BE" : nullptr;
}

// The system's Shift_JIS names.
bool readsJisRoman(const std::string& charset) {
    std::string upper = upperCase(charset);
    return upper == "SHIFT_JIS" || upper == "SHIFT-JIS" || upper == "MS_KANJI" || upper == "CSSHIFTJIS";
}

}  // namespace

// Decodes a range of the bytes or throws; a partial text is not returned. An unknown encoding is
// reported before a bad range, since the codec is opened first.
std::u16string LocalConvert::nativeToString(const ByteArray& bytes, int32_t offset, int32_t length,
                                            const std::string& encoding) {
    auto decoder = getByteToCharConverter(encoding);
    checkRange(bytes, offset, length);
    const char* data = reinterpret_cast<const char*>(bytes.data()) + offset;
    size_t size = static_cast<size_t>(length);
    size_t skipped = 0;
    // A mark overrides the order implied by the name and is not decoded: FE FF 00 41 reads as "A"
    // in big-endian order even for UnicodeLittle. The codec opened above is then replaced by one
    // with a fixed order.
    if (const char* order = markedUtf16Order(encoding, charsetName(encoding))) {
        auto byte = [data](size_t i) { return static_cast<unsigned char>(data[i]); };
        if (size >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
            order = "UTF-16BE";
            skipped = 2;
        } else if (size >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
            order = "UTF-16LE";
            skipped = 2;
        }
        decoder = platform::TextCodec::open(order);
        if (!decoder) throw UnsupportedEncodingError(encoding);
    }
    std::u16string text;
    auto result = decoder->decode(data + skipped, size - skipped, text);
    // Undecodable text is an error, never an empty or shortened text.
    if (result.status != platform::TextCodec::Status::ok)
        throw MalformedInputError(encoding + " at byte " + std::to_string(result.consumed + skipped));
    if (readsJisRoman(charsetName(encoding))) {
        // Java's Shift_JIS reads the bytes 0x5C and 0x7E as ASCII; the
        // system's gives the yen sign and the overline for them, and for no
        // other bytes.
        for (char16_t& c : text) {
            if (c == 0xA5) c = u'\\';
            else if (c == 0x203E) c = u'~';
        }
    }
    return text;
}

std::u16string LocalConvert::nativeToString(const ByteArray& bytes) {
    return nativeToString(bytes, 0, static_cast<int32_t>(bytes.size()), getDefaultReadEncoding());
}

std::u16string LocalConvert::nativeToString(const ByteArray& bytes, int32_t offset, int32_t length) {
    return nativeToString(bytes, offset, length, getDefaultReadEncoding());
}

std::u16string LocalConvert::nativeToString(const ByteArray& bytes, const std::string& encoding) {
    return nativeToString(bytes, 0, static_cast<int32_t>(bytes.size()), encoding);
}

// Goes through UTF-16, so undecodable input raises the errors of nativeToString before any ASCII
// is produced.
ByteArray LocalConvert::nativeToASCII(const ByteArray& bytes, int32_t offset, int32_t length,
                                      const std::string& encoding, int8_t terminator) {
    return stringToASCII(nativeToString(bytes, offset, length, encoding), terminator);
}

ByteArray LocalConvert::nativeToASCII(const ByteArray& bytes) {
    return nativeToASCII(bytes, 0, static_cast<int32_t>(bytes.size()), getDefaultReadEncoding(), 0x20);
}

ByteArray LocalConvert::nativeToASCII(const ByteArray& bytes, const std::string& encoding) {
    return nativeToASCII(bytes, 0, static_cast<int32_t>(bytes.size()), encoding, 0x20);
}

ByteArray LocalConvert::nativeToASCII(const ByteArray& bytes, int32_t offset, int32_t length) {
    return nativeToASCII(bytes, offset, length, getDefaultReadEncoding(), 0x20);
}

ByteArray LocalConvert::toUnicodeEscape(char16_t c) {
    ByteArray out;
    appendEscape(out, c);
    return out;
}

ByteArray& LocalConvert::toUnicodeEscape(char16_t c, ByteArray& bytes, int32_t position) {
    // An escape needs six bytes: in a buffer of 10 the last position that fits is 4. The check
    // comes first, so a refused call leaves the buffer as it was.
    if (position < 0 || static_cast<size_t>(position) + 6 > bytes.size()) throw ConversionBufferFullError();
    ByteArray escape = toUnicodeEscape(c);
    std::copy(escape.begin(), escape.end(), bytes.begin() + position);
    return bytes;
}

ByteArray LocalConvert::stringToASCII(const std::u16string& s, int8_t terminator) {
    ByteArray out;
    out.reserve(s.size() * 2 + 1);
    // After an odd run of backslashes the escape written for a character
    // would start none: the run's last backslash is written as an escape too,
    // so the text still reads as the backslash and the character.
    size_t backslashes = 0;
    for (char16_t c : s) {
        if (c > 0x7F) {
            if (backslashes % 2 == 1) {
                // An odd count means the previous character was a backslash, so the byte taken
                // away is that one.
                out.pop_back();
                appendEscape(out, u'\\');
            }
            appendEscape(out, c);
            backslashes = 0;
        } else {
            out.push_back(static_cast<int8_t>(c));
            // The run restarts at any other character, because only adjacent backslashes pair up.
            backslashes = c == '\\' ? backslashes + 1 : 0;
        }
    }
    if (terminator != 0x20) out.push_back(terminator);
    return out;
}

// Encodes into a buffer the caller provides and answers the position after the last byte written.
// Both ends are clamped to the sizes of their containers. When the space runs out it throws, and
// bytes written before that stay in the buffer.
int32_t LocalConvert::unicodeToNative(const std::u16string& chars, int32_t start, int32_t end, ByteArray& bytes,
                                      int32_t byteStart, int32_t byteEnd, const std::string& encoding) {
    auto encoder = getCharToByteConverter(encoding);
    end = std::min<int32_t>(end, static_cast<int32_t>(chars.size()));
    byteEnd = std::min<int32_t>(byteEnd, static_cast<int32_t>(bytes.size()));
    if (start < 0 || byteStart < 0) throw ConversionBufferFullError();
    while (start < end) {
        std::string out;
        // Each round encodes as far as the codec gets; `consumed` then points at the character it
        // stopped on. For "aéb" in ASCII from position 0, "a" goes to 0, the escape to 1 through 6
        // and "b" to 7, so the answer is 8.
        auto result = encoder->encode(chars.data() + start, static_cast<size_t>(end - start), out);
        if (static_cast<int64_t>(out.size()) > byteEnd - byteStart) throw ConversionBufferFullError();
        std::copy(out.begin(), out.end(), bytes.begin() + byteStart);
        byteStart += static_cast<int32_t>(out.size());
        start += static_cast<int32_t>(result.consumed);
        if (result.status == platform::TextCodec::Status::ok) break;
        // Tested here as well because toUnicodeEscape checks against the whole buffer and knows
        // nothing of byteEnd.
        if (byteEnd - byteStart < 6) throw ConversionBufferFullError();
        toUnicodeEscape(chars[start], bytes, byteStart);
        start += 1;
        byteStart += 6;
    }
    return byteStart;
}

// The same loop as in unicodeToNative, but the output grows as needed, so there is no buffer-full
// error.
ByteArray LocalConvert::stringToNative(const std::u16string& s, const std::string& encoding) {
    auto encoder = getCharToByteConverter(encoding);
    ByteArray out;
    size_t start = 0;
    while (start < s.size()) {
        std::string bytes;
        auto result = encoder->encode(s.data() + start, s.size() - start, bytes);
        out.insert(out.end(), bytes.begin(), bytes.end());
        start += result.consumed;
        if (result.status == platform::TextCodec::Status::ok) break;
        appendEscape(out, s[start]);
        start += 1;
    }
    return out;
}

ByteArray LocalConvert::stringToNative(const std::u16string& s) { return stringToNative(s, getDefaultWriteEncoding()); }

// Answers -1 for a character that is no hex digit, which parseUnicodeEscapes uses to detect a
// malformed escape.
int32_t LocalConvert::hexdigit2int(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

std::u16string LocalConvert::parseUnicodeEscapes(const std::u16string& s) {
    std::u16string out;
    size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        char16_t c = s[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == n) {
            out += c;
            ++i;
            continue;
        }
        if (s[i + 1] == u'u') {
            size_t j = i + 1;
            while (j < n && s[j] == u'u') ++j;
            if (j + 4 <= n) {
                int32_t value = 0;
                bool ok = true;
                for (size_t k = j; k < j + 4 && ok; ++k) {
                    int32_t d = hexdigit2int(s[k]);
                    ok = d >= 0;
                    value = value * 16 + d;
                }
                if (ok) {
                    out += static_cast<char16_t>(value);
                    i = j + 4;
                    continue;
                }
            }
        }
        // Backslash dropped, the next character copied as it is.
        out += s[i + 1];
        i += 2;
    }
    return out;
}

std::u16string LocalConvert::parseEscapes(const std::u16string& s) {
    std::u16string out;
    size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        char16_t c = s[i];
        if (c != u'\\' || i + 1 == n) {
            out += c;
            ++i;
            continue;
        }
        char16_t next = s[i + 1];
        switch (next) {
            case u'n': out += u'\n'; break;
            case u't': out += u'\t'; break;
            case u'b': out += u'\b'; break;
            case u'r': out += u'\r'; break;
            case u'f': out += u'\f'; break;
            // Quotes, backslashes and unknown letters all stand for themselves once the backslash
            // is dropped.
            default: out += next;
        }
        i += 2;
    }
    return out;
}

}  // namespace compiler
