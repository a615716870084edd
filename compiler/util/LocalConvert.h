// Source files in a local character set become the 8-bit text the scanner
// reads, in which every character above 0x7F is a \uXXXX escape; and back.
//
// Encodings are named by text as Java names them ("8859_1", "Cp1252",
// "UTF8", "SJIS", or any name the system's character sets know). The empty
// text stands for "no encoding": bytes pass unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/interfaces/Storage.h"
#include "compiler/util/Errors.h"

namespace platform {
class TextCodec;
}

namespace compiler {

// No converter exists for the encoding name (message 111).
class UnsupportedEncodingError : public IOError {
public:
    explicit UnsupportedEncodingError(const std::string& encoding) : IOError(encoding) {}
};

// Bytes that are not valid in the encoding (message 112). The text names the
// encoding and the offset of the first bad byte.
class MalformedInputError : public IOError {
public:
    explicit MalformedInputError(const std::string& text) : IOError(text) {}
};

// An encoder that ran out of room (unicodeToNative).
class ConversionBufferFullError : public IOError {
public:
    ConversionBufferFullError() : IOError("conversion buffer full") {}
};

class LocalConvert {
public:
    // "tarnwick.compiler.file.encoding", else "file.encoding", else "8859_1";
    // read once.
    static const std::string& getDefaultReadEncoding();
    // "tarnwick.compiler.file.encoding.write", else the read encoding.
    static const std::string& getDefaultWriteEncoding();

    // "" or "null": none. "default": the read encoding, none when it is
    // "8859_1". Anything else unchanged (checked at the first conversion).
    static std::string getEncoding(const std::string& name);

    // Whether the encoding reads every byte below 0x80 as that ASCII
    // character (UTF-8, ASCII and the ISO-8859 parts).
    static bool asciiCompatible(const std::string& encoding);

    // With no encoding answers the bytes unchanged. Otherwise decodes the
    // first *length bytes (all when length is nullptr), re-encodes the text
    // with \uXXXX escapes above 0x7F, appends the terminator unless it is a
    // space, stores the new length in *length and answers the bytes.
    // Raises UnsupportedEncodingError or MalformedInputError.
    static ByteArray local2source(const ByteArray& bytes, int32_t* length, const std::string& encoding,
                                  int8_t terminator);
    static ByteArray local2source(const ByteArray& bytes, const std::string& encoding);

    // A converter of that Java name (UnsupportedEncodingError when none).
    static std::unique_ptr<platform::TextCodec> getByteToCharConverter();
    static std::unique_ptr<platform::TextCodec> getByteToCharConverter(const std::string& encoding);
    static std::unique_ptr<platform::TextCodec> getCharToByteConverter();
    static std::unique_ptr<platform::TextCodec> getCharToByteConverter(const std::string& encoding);
    // The system's character-set name for a Java encoding name.
    static std::string charsetName(const std::string& encoding);

    // Decodes bytes[offset, offset + length). Undecodable input raises
    // MalformedInputError rather than answering an empty text.
    static std::u16string nativeToString(const ByteArray& bytes, int32_t offset, int32_t length,
                                         const std::string& encoding);
    static std::u16string nativeToString(const ByteArray& bytes);
    static std::u16string nativeToString(const ByteArray& bytes, int32_t offset, int32_t length);
    static std::u16string nativeToString(const ByteArray& bytes, const std::string& encoding);

    static ByteArray nativeToASCII(const ByteArray& bytes, int32_t offset, int32_t length,
                                   const std::string& encoding, int8_t terminator);
    static ByteArray nativeToASCII(const ByteArray& bytes);
    static ByteArray nativeToASCII(const ByteArray& bytes, const std::string& encoding);
    static ByteArray nativeToASCII(const ByteArray& bytes, int32_t offset, int32_t length);

    // Backslash, 'u', four lower-case hex digits.
    static ByteArray toUnicodeEscape(char16_t c);
    static ByteArray& toUnicodeEscape(char16_t c, ByteArray& bytes, int32_t position);

    // Characters up to 0x7F as bytes, others as escapes; the terminator
    // appended unless it is 0x20.
    static ByteArray stringToASCII(const std::u16string& s, int8_t terminator);

    // Encodes chars[start, end) into bytes[byteStart, byteEnd); characters the
    // encoding cannot map become escapes. Answers the position after the last
    // byte written. ConversionBufferFullError when the bytes do not fit.
    static int32_t unicodeToNative(const std::u16string& chars, int32_t start, int32_t end, ByteArray& bytes,
                                   int32_t byteStart, int32_t byteEnd, const std::string& encoding);
    static ByteArray stringToNative(const std::u16string& s, const std::string& encoding);
    static ByteArray stringToNative(const std::u16string& s);

    // 0-15 for a hex digit, -1 otherwise.
    static int32_t hexdigit2int(char16_t c);
    // \uXXXX (one or more u) -> the character; backslash + other -> other.
    static std::u16string parseUnicodeEscapes(const std::u16string& s);
    // \n \t \b \r \f -> the control characters; backslash + other -> other.
    static std::u16string parseEscapes(const std::u16string& s);

    // Forgets the defaults read from the settings (tests).
    static void resetDefaults();
};

}  // namespace compiler
