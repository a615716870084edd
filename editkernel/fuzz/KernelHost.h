// The editor kernel bound by absolute path, as the IDE binds it, for the fuzz
// targets: one kernel record per process and a tiny command-sequence builder.
#pragma once

#include <editkernel/EkKernel.h>
#include <platform/DynamicLibrary.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ekfuzz {

inline int cbUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
inline int cbLower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
inline int cbIsUpper(int c) { return c >= 'A' && c <= 'Z'; }
inline int cbWord(int c) { return c >= 0 && c < 256 && (std::isalnum(c) || c == '_'); }
inline int cbBlank(int c) { return c == ' ' || c == '\t'; }
inline int cbDelim(int c) { return !cbWord(c) && !cbBlank(c); }
inline int cbLead(int) { return 0; }
inline void* cbAlloc(size_t n) { return std::malloc(n ? n : 1); }
inline void cbFree(void* p) { std::free(p); }
inline void* cbMove(size_t n, const void* s, void* d) { return std::memmove(d, s, n); }

inline EkKernel* kernel() {
    static std::unique_ptr<platform::DynamicLibrary> lib;
    static EkKernel* k = [] {
        std::string err;
        lib = platform::DynamicLibrary::Load(TWEDIT_PATH, err);
        if (!lib) {
            std::fprintf(stderr, "cannot load %s: %s\n", TWEDIT_PATH, err.c_str());
            std::abort();
        }
        auto init = reinterpret_cast<EkInitProc>(lib->Symbol("EK_INIT", err));
        if (!init) std::abort();
        return init(1, 0, cbLead, cbDelim, cbBlank, cbWord, cbIsUpper, cbLower, cbUpper, cbMove, cbFree, cbAlloc,
                    EK_VERSION);
    }();
    return k;
}

// The input handed to the kernel's read callbacks in chunks of a fixed odd
// size, so that records split across reads are exercised.
struct ByteSource {
    const uint8_t* p;
    size_t n, pos;
    size_t chunk;
};
inline int32_t readChunk(int32_t count, char* buf, void* ctx) {
    auto* s = static_cast<ByteSource*>(ctx);
    size_t n = std::min<size_t>({size_t(count), s->chunk, s->n - s->pos});
    std::memcpy(buf, s->p + s->pos, n);
    s->pos += n;
    return int32_t(n);
}

class Seq {
public:
    Seq& op(uint8_t code) {
        starts_.push_back(bytes_.size());
        bytes_.push_back(code);
        bytes_.push_back(0xEE);
        return *this;
    }
    template <class T>
    Seq& arg(T v) {
        size_t at = bytes_.size();
        bytes_.resize(at + sizeof v);
        std::memcpy(bytes_.data() + at, &v, sizeof v);
        return *this;
    }
    Seq& end(uint8_t code = EK_OP_NullCmd) { return op(code); }
    uint8_t* data() { return bytes_.data(); }
    uint8_t status(size_t i) const { return bytes_[starts_[i] + 1]; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> starts_;
};

}  // namespace ekfuzz
