// Conversions between strings (16-bit characters), the escaped source form
// (bytes with backslash escapes) and modified UTF-8 (names and class files).
// The in-place forms write into shared buffers that are valid until the next
// conversion writing the same buffer; one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace compiler {

using ByteArray = std::vector<int8_t>;

class Convert {
public:
    // Shared output of the modified UTF-8 conversions (1024 bytes at start).
    static ByteArray ascii;
    // Shared output of the source encoders (1024 bytes at start).
    static ByteArray source;

    static int32_t digit2int(int8_t c, int32_t radix);
    // The unicode escape whose backslash is bytes[i] (a backslash, one or more
    // 'u', four hexadecimal digits): its length, with the character in value;
    // 0 when none starts there.
    static int32_t unicodeEscapeAt(const int8_t* bytes, int32_t len, int32_t i, uint32_t& value);
    static int8_t int2digit(int32_t d);

    static int32_t source2ascii_inplace(const int8_t* bytes, int32_t offset, int32_t length);
    static int32_t source2ascii_inplace(const ByteArray& bytes, int32_t offset, int32_t length) {
        return source2ascii_inplace(bytes.data(), offset, length);
    }
    static std::u16string ascii2string(const int8_t* bytes, int32_t offset, int32_t length);
    static std::u16string ascii2string(const ByteArray& bytes, int32_t offset, int32_t length) {
        return ascii2string(bytes.data(), offset, length);
    }
    static std::u16string source2string(const int8_t* bytes, int32_t offset, int32_t length);
    static std::u16string source2string(const ByteArray& bytes, int32_t offset, int32_t length) {
        return source2string(bytes.data(), offset, length);
    }

    static int32_t string2source_inplace(std::u16string_view s);
    static int32_t string2source_noescape_inplace(std::u16string_view s);
    static ByteArray string2source(std::u16string_view s);
    static ByteArray string2source_noescape(std::u16string_view s);
    static int32_t string2ascii_inplace(std::u16string_view s);
    static ByteArray string2ascii(std::u16string_view s);

    static std::u16string escape(std::u16string_view s);
    static std::u16string escape(char16_t c);

    // Text for people: UTF-16 <-> UTF-8 (unpaired surrogates become U+FFFD).
    static std::string utf8(std::u16string_view s);
    static std::u16string utf16(std::string_view utf8);

    // Drops the buffers back to their initial size (test isolation).
    static void resetBuffers();
};

}  // namespace compiler
