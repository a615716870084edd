/*
 * Converts text between a named character set and UTF-16 with a pair of iconv descriptors, one for
 * each direction. open() either gets both descriptors or returns null, so the other methods need
 * no check. decode() and encode() first return the descriptors to their initial state, then
 * convert through a 4096-byte buffer and append to the caller's string. The descriptors carry
 * state, so one object can serve only one conversion at a time.
 */
#include "platform/TextCodec.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {
// The byte order is named because plain "UTF-16" may bring a byte order mark into the output; this
// way the bytes match char16_t in memory.
const char* utf16Name() { return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE"; }

const iconv_t invalid = reinterpret_cast<iconv_t>(-1);
}  // namespace

std::unique_ptr<TextCodec> TextCodec::open(const std::string& charset) {
    if (charset.empty()) return nullptr;
    iconv_t decoder = iconv_open(utf16Name(), charset.c_str());
    if (decoder == invalid) return nullptr;
    iconv_t encoder = iconv_open(charset.c_str(), utf16Name());
    if (encoder == invalid) {
        // No object owns the decoder yet, so it has to be closed here.
        iconv_close(decoder);
        return nullptr;
    }
    return std::unique_ptr<TextCodec>(new TextCodec(charset, decoder, encoder));
}

TextCodec::TextCodec(std::string charset, void* decoder, void* encoder)
    : charset_(std::move(charset)), decoder_(decoder), encoder_(encoder) {}

TextCodec::~TextCodec() {
    iconv_close(static_cast<iconv_t>(decoder_));
    iconv_close(static_cast<iconv_t>(encoder_));
}

// A conversion that stopped on an error can leave a shift state behind, which would garble the
// next text.
void TextCodec::reset() {
    iconv(static_cast<iconv_t>(decoder_), nullptr, nullptr, nullptr, nullptr);
    iconv(static_cast<iconv_t>(encoder_), nullptr, nullptr, nullptr, nullptr);
}

TextCodec::Result TextCodec::decode(const char* in, size_t length, std::u16string& out) {
    reset();
    auto cd = static_cast<iconv_t>(decoder_);
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = length;
    // Holds 2048 UTF-16 units: 5000 ASCII bytes come out in rounds of 2048, 2048 and 904.
    char chunk[4096];
    while (inLeft > 0) {
        char* outPtr = chunk;
        size_t outLeft = sizeof chunk;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Saved at once, since growing the string below may change errno.
        int error = errno;
        size_t produced = sizeof chunk - outLeft;
        size_t start = out.size();
        out.resize(start + produced / 2);
        std::memcpy(out.data() + start, chunk, produced / 2 * 2);
        if (rc != static_cast<size_t>(-1)) continue;
        if (error == E2BIG) continue;
        // Counts the bytes before the faulty sequence. In UTF-8, "ab" and a lone lead byte give
        // incomplete with 2, and out has gained both letters.
        size_t consumed = static_cast<size_t>(inPtr - in);
        if (error == EINVAL) return {Status::incomplete, consumed};
        return {Status::malformed, consumed};
    }
    return {Status::ok, length};
}

TextCodec::Result TextCodec::encode(const char16_t* in, size_t length, std::string& out) {
    reset();
    auto cd = static_cast<iconv_t>(encoder_);
    char* inPtr = reinterpret_cast<char*>(const_cast<char16_t*>(in));
    char* inStart = inPtr;
    // iconv counts bytes; the position in the result is halved back to units.
    size_t inLeft = length * 2;
    char chunk[4096];
    Result result{Status::ok, length};
    while (inLeft > 0) {
        char* outPtr = chunk;
        size_t outLeft = sizeof chunk;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        int error = errno;
        out.append(chunk, sizeof chunk - outLeft);
        if (rc != static_cast<size_t>(-1) || error == E2BIG) continue;
        // An unmappable character, or an unpaired surrogate (EINVAL at the end).
        result = {Status::unmappable, static_cast<size_t>(inPtr - inStart) / 2};
        break;
    }
    // Stateful character sets end in their initial shift state.
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    // A null input with an output buffer writes the closing sequence, also after an unmappable
    // character, so the text before it ends properly.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(chunk, sizeof chunk - outLeft);
    return result;
}

}  // namespace platform
