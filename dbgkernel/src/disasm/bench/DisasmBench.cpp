// Instructions decoded (and formatted) per second over a large 32-bit code
// section: the .text of an ELF file (default: the 32-bit libc).
// Usage: dbk_disasm_bench [elf-file] [passes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/CorpusFiles.h"
#include "InstrDesc.h"

namespace {

// Times a linear sweep of the instruction decoder over one ELF text section, first decoding only,
// then formatting as well. main loads the section, this client serves its bytes by address, and
// the walk steps by the length of the instruction just handled. The remaining callbacks give
// trivial answers: registers read as zero and no symbol is found.
class SectionClient : public dbk::InstrDesc {
public:
    explicit SectionClient(const dbktest::TextSection& t) : t_(t) {}
    const uint8_t* readCode(const dbk::DbkAddr& a, uint32_t* count) override {
        // Unsigned, so an address below the section wraps to a large value; the a.offset test
        // rejects that case whatever the section's size.
        uint32_t off = a.offset - t_.addr;
        if (a.offset < t_.addr || off >= t_.bytes.size()) {
            *count = 0;
            return nullptr;
        }
        uint32_t left = uint32_t(t_.bytes.size() - off);
        // Shortens a request that runs past the end: at offset 96 of a 100-byte section, asking
        // for 16 bytes yields 4.
        if (*count > left) *count = left;
        return t_.bytes.data() + off;
    }
    uint32_t registerValue(int) override { return 0; }
    bool codeReadable() override { return true; }
    dbk::DbkAddr regionStart(const dbk::DbkAddr& a) override { return a; }
    bool symbolName(const dbk::DbkAddr&, int, char*, size_t) override { return false; }
    const char* hexPrefix() override { return nullptr; }

private:
    // Held by reference, so the section must outlive the client.
    const dbktest::TextSection& t_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : "/usr/lib32/libc.so.6";
    int passes = argc > 2 ? std::atoi(argv[2]) : 5;
    dbktest::TextSection text;
    if (!dbktest::readElfText(path, &text)) {
        std::fprintf(stderr, "cannot read the .text section of %s\n", path.c_str());
        return 1;
    }
    SectionClient c(text);
    auto walk = [&](bool format) {
        uint64_t n = 0;
        char line[1200];
        dbk::DbkAddr a;
        a.kind = dbk::DbkAddr::FLAT32;
        a.offset = text.addr;
        const uint32_t end = text.addr + uint32_t(text.bytes.size());
        while (a.offset < end) {
            if (format)
                c.format(a, line, sizeof line);
            else
                c.decodeAt(a);
            // A zero length still advances one byte, otherwise the loop would never end.
            a.offset += c.length() ? c.length() : 1;
            ++n;
        }
        return n;
    };
    for (int mode = 0; mode < 2; ++mode) {
        uint64_t total = 0;
        auto t0 = std::chrono::steady_clock::now();
        // total sums the instructions of all passes, matching the time span measured around them.
        for (int p = 0; p < passes; ++p) total += walk(mode == 1);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%s: %zu bytes of .text, %llu instructions in %.3f s: %.1f million instructions/s\n",
                    mode ? "decode+format" : "decode", text.bytes.size(), (unsigned long long)total, s,
                    total / s / 1e6);
    }
    return 0;
}
