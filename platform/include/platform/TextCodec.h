// Character-set conversion between a named character set of the system and
// UTF-16, over iconv.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class TextCodec {
public:
    // How a conversion ended.
    enum class Status {
        ok,          // everything converted
        malformed,   // decoding: a byte sequence that is not valid in the character set
        incomplete,  // decoding: the input ends inside a character
        unmappable,  // encoding: a character the character set cannot represent
    };

    struct Result {
        Status status;
        // Units of the input consumed: bytes when decoding, UTF-16 units when
        // encoding. On failure, the position of the offending input.
        size_t consumed;
    };

    // A codec for the character set of that name (as the system's iconv names
    // it, case-insensitive), or nullptr when the system knows none.
    static std::unique_ptr<TextCodec> open(const std::string& charset);

    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    // Appends the decoded text of in[0, length) to `out`; stops at the first
    // malformed or incomplete sequence.
    Result decode(const char* in, size_t length, std::u16string& out);
    // Appends the encoded bytes of in[0, length) to `out`; stops before the
    // first character it cannot map.
    Result encode(const char16_t* in, size_t length, std::string& out);

    const std::string& charset() const { return charset_; }

private:
    TextCodec(std::string charset, void* decoder, void* encoder);
    void reset();

    std::string charset_;
    void* decoder_;  // iconv_t: charset -> UTF-16
    void* encoder_;  // iconv_t: UTF-16 -> charset
};

}  // namespace platform
