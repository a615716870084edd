// Reading the build-time corpus: the .text section of a 32-bit ELF file and
// objdump's listing of it (one instruction per line, -w).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace dbktest {

// Two separate readers turn files on disk into plain structures of an address and its bytes.
// readElfText loads the whole file, finds the section by its name and copies its contents out;
// readDump goes through a listing line by line and keeps the lines that carry instruction bytes. A
// file that can't be opened raises no error of its own: the first returns false, the second an
// empty vector.
struct TextSection {
    uint32_t addr = 0;
    std::vector<uint8_t> bytes;
};

inline bool readElfText(const std::string& path, TextSection* out) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t o) { return o + 2 <= f.size() ? uint32_t(f[o] | f[o + 1] << 8) : 0u; };
    // Reads past the end of the file give 0 instead of touching memory, so a truncated header
    // falls through to the checks below.
    auto u32 = [&](size_t o) {
        return o + 4 <= f.size() ? uint32_t(f[o]) | uint32_t(f[o + 1]) << 8 | uint32_t(f[o + 2]) << 16 |
                                       uint32_t(f[o + 3]) << 24
                                 : 0u;
    };
    // 52 bytes is the size of a 32-bit ELF header, and 1 in byte 4 marks the 32-bit class.
    if (f.size() < 52 || std::memcmp(f.data(), "\x7f" "ELF", 4) != 0 || f[4] != 1) return false;
    uint32_t shoff = u32(32), shentsize = u16(46), shnum = u16(48), shstrndx = u16(50);
    // This also rejects a file without section headers, since 0 >= 0.
    if (shstrndx >= shnum) return false;
    uint32_t strOff = u32(shoff + shstrndx * shentsize + 16);
    for (uint32_t i = 0; i < shnum; ++i) {
        size_t sh = shoff + size_t(i) * shentsize;
        uint32_t nameOff = strOff + u32(sh);
        if (nameOff >= f.size()) continue;
        if (std::strcmp(reinterpret_cast<const char*>(f.data() + nameOff), ".text") != 0) continue;
        uint32_t addr = u32(sh + 12), off = u32(sh + 16), size = u32(sh + 20);
        // The sum is formed in size_t, so with a 64-bit size_t two large 32-bit fields can't wrap
        // round and pass.
        if (size_t(off) + size > f.size()) return false;
        out->addr = addr;
        out->bytes.assign(f.begin() + off, f.begin() + off + size);
        return true;
    }
    return false;
}

struct DumpLine {
    uint32_t addr = 0;
    std::vector<uint8_t> bytes;
    std::string text;  // mnemonic and operands, blanks squeezed
};

inline std::vector<DumpLine> readDump(const std::string& path) {
    std::vector<DumpLine> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // "  8049000:\t55                   \tpush   ebp"
        size_t colon = line.find(":\t");
        // A label line such as "08049000 <_start>:" has no tab after its colon and is dropped
        // here.
        if (colon == std::string::npos) continue;
        std::string a = line.substr(0, colon);
        size_t s = a.find_first_not_of(' ');
        // What stands before the colon must be blanks and then lower-case hex digits alone, which
        // also keeps stoul below from throwing on it.
        if (s == std::string::npos || a.find_first_not_of("0123456789abcdef", s) != std::string::npos)
            continue;
        DumpLine d;
        d.addr = uint32_t(std::stoul(a.substr(s), nullptr, 16));
        size_t tab = line.find('\t', colon + 2);
        std::string hex = line.substr(colon + 2, tab == std::string::npos ? std::string::npos : tab - colon - 2);
        std::istringstream hs(hex);
        std::string byte;
        while (hs >> byte) d.bytes.push_back(uint8_t(std::stoul(byte, nullptr, 16)));
        if (tab != std::string::npos) {
            std::string t = line.substr(tab + 1);
            std::string sq;
            bool blank = false;
            for (char ch : t) {
                if (ch == ' ' || ch == '\t') {
                    blank = true;
                    continue;
                }
                // A blank is written only when a further character follows, so leading and
                // trailing blanks vanish and "push   ebp" becomes "push ebp".
                if (blank && !sq.empty()) sq += ' ';
                blank = false;
                sq += ch;
            }
            d.text = sq;
        }
        if (!d.bytes.empty()) out.push_back(d);
    }
    return out;
}

}  // namespace dbktest
