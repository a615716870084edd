// Fuzz target: the PE module reader. The input is a module file; it is mapped
// as a loader maps it (headers, then each section at its address) and read
// through the reader, which sees only what the debuggee's memory holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PEFile.h"

namespace {
constexpr uint32_t kBase = 0x10000000;
// The image size comes from the input, so this caps what one input can make the target allocate.
constexpr uint32_t kMaxImage = 16u << 20;

// Answers 0 when the four bytes do not all lie in the file. Testing off <= n first keeps n - off
// from wrapping: with n 10 and off 7, three bytes are left and the result is 0.
uint32_t rd32(const uint8_t* b, size_t n, size_t off) {
    uint32_t v = 0;
    if (off <= n && n - off >= 4) std::memcpy(&v, b + off, 4);
    return v;
}
uint16_t rd16(const uint8_t* b, size_t n, size_t off) {
    uint16_t v = 0;
    if (off <= n && n - off >= 2) std::memcpy(&v, b + off, 2);
    return v;
}

// The word at 60 locates the PE header; 24 skips its signature and file header to reach the
// optional header.
std::vector<uint8_t> layout(const uint8_t* f, size_t n) {
    const uint32_t nt = rd32(f, n, 60);
    uint32_t sizeOfImage = std::min(rd32(f, n, size_t(nt) + 24 + 56), kMaxImage);
    const uint32_t sizeOfHeaders = rd32(f, n, size_t(nt) + 24 + 60);
    // A declared size that is tiny and below the file's falls back to the file size: a 600-byte
    // file declaring 0 gets a 600-byte image.
    if (sizeOfImage < n && sizeOfImage < 4096) sizeOfImage = uint32_t(std::min<size_t>(n, kMaxImage));
    std::vector<uint8_t> img(sizeOfImage);
    if (!img.empty()) std::memcpy(img.data(), f, std::min<size_t>({sizeOfHeaders, n, img.size()}));
    const uint16_t sections = rd16(f, n, size_t(nt) + 6);
    const uint16_t optSize = rd16(f, n, size_t(nt) + 20);
    for (uint32_t i = 0; i < sections && i < 96; ++i) {
        const size_t sh = size_t(nt) + 24 + optSize + 40 * i;
        // Held in 64 bits so the sums below cannot wrap. A section that does not fit in both file
        // and image is skipped, and its place stays zero.
        const uint64_t va = rd32(f, n, sh + 12), raw = rd32(f, n, sh + 16), ptr = rd32(f, n, sh + 20);
        if (raw && ptr + raw <= n && va + raw <= img.size()) std::memcpy(&img[va], f + ptr, raw);
    }
    return img;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> img = layout(data, size);
    // Reads are cut at the image's end: with a 0x1800-byte image, 0x1000 bytes asked at kBase +
    // 0x1000 give 0x800.
    auto reader = [&img](uint32_t addr, void* buf, uint32_t n) -> uint32_t {
        if (addr < kBase || addr - kBase >= img.size()) return 0;
        const uint32_t got = std::min<uint32_t>(n, uint32_t(img.size() - (addr - kBase)));
        std::memcpy(buf, &img[addr - kBase], got);
        return got;
    };
    dbk::PEFile pe(reader, kBase, "/nowhere/fuzz.dll", "fuzz.exe");
    (void)pe.moduleName();
    int32_t count = pe.nNamedSyms();
    for (int32_t i = 0; i < count && i < 4096; i++) {
        const dbk::PEFile::ExpSym* s = pe.named(i);
        if (!s) continue;
        if (s->name) (void)pe.findByName(s->name);
        (void)pe.findByAddress(kBase + s->rva);
        if (pe.isForwarder(s)) (void)pe.forwarderText(s);
        if (s->name) (void)pe.getExportAddress(s->name);
    }
    (void)pe.findByName("DllMain");
    (void)pe.findByAddress(kBase + 0x1000);
    return 0;
}
