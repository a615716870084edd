/*
 * Parses an ELF file once into plain tables and answers symbol queries from them. Read loads the
 * file and hands the bytes to Parse, whose parse method walks the segments and then the sections,
 * passing each symbol table to readSymbols. The bytes are dropped afterwards, so u16, u32 and text
 * are of use only during parsing. The queries return pointers into the symbol table, which stay
 * valid as long as the image does.
 */
#include "ElfImage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace dbk {

namespace {
constexpr uint32_t kMaxFile = 512u << 20;
constexpr uint32_t SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_DYNSYM = 11, SHT_DYNAMIC = 6;
constexpr uint32_t PT_LOAD = 1, PT_INTERP = 3;
constexpr uint32_t SHF_EXECINSTR = 4;
constexpr int32_t DT_SONAME = 14, DT_STRTAB = 5;
}  // namespace

// A read outside the file gives 0 instead of an error, so callers must treat 0 as a possible
// answer for a damaged file.
uint16_t ElfImage::u16(uint32_t off) const {
    if (!range(off, 2)) return 0;
    return uint16_t(bytes_[off] | (bytes_[off + 1] << 8));
}

uint32_t ElfImage::u32(uint32_t off) const {
    if (!range(off, 4)) return 0;
    uint32_t v;
    // Copied rather than read through a pointer, since an offset from the file need not be
    // aligned.
    std::memcpy(&v, &bytes_[off], 4);
    return v;
}

std::string ElfImage::text(uint32_t strOff, uint32_t strSize, uint32_t index) const {
    if (index >= strSize || !range(strOff, strSize)) return {};
    const char* p = reinterpret_cast<const char*>(&bytes_[strOff + index]);
    // The length is bounded by the table's end, so a name without a terminator cannot run past it:
    // with a table of 10 bytes and index 7, at most 3 bytes are taken.
    return std::string(p, strnlen(p, strSize - index));
}

std::unique_ptr<ElfImage> ElfImage::Read(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open '" + path + "'";
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // A failed tellg gives -1 and is turned away here as well, before the size is used for the
    // buffer.
    if (size < 0 || uint64_t(size) > kMaxFile) {
        error = "'" + path + "' is too large to be read";
        return nullptr;
    }
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in) {
        error = "cannot read '" + path + "'";
        return nullptr;
    }
    auto img = Parse(std::move(bytes), error);
    if (!img) error = "'" + path + "': " + error;
    return img;
}

std::unique_ptr<ElfImage> ElfImage::Parse(std::vector<uint8_t> bytes, std::string& error) {
    // The constructor is private, so make_unique could not call it.
    std::unique_ptr<ElfImage> img(new ElfImage);
    img->bytes_ = std::move(bytes);
    if (!img->parse(error)) return nullptr;
    img->bytes_.clear();
    img->bytes_.shrink_to_fit();
    return img;
}

// Only a wrong header is an error. A file without usable program or section headers still parses,
// and what they would have supplied stays empty or zero.
bool ElfImage::parse(std::string& error) {
    const auto& b = bytes_;
    // 52 bytes is the size of the 32-bit ELF header, so the fixed-offset reads below stay inside
    // the file.
    if (b.size() < 52 || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F') {
        error = "not an ELF file";
        return false;
    }
    if (b[4] != 1 || b[5] != 1 || u16(18) != 3) {
        error = "not a 32-bit x86 ELF file";
        return false;
    }
    type_ = u16(16);
    entry_ = u32(24);
    const uint32_t phoff = u32(28), shoff = u32(32);
    const uint16_t phentsize = u16(42), phnum = u16(44), shentsize = u16(46), shnum = u16(48), shstrndx = u16(50);

    // Loadable segments and the interpreter.
    bool haveLoad = false;
    if (phnum && phentsize >= 32 && range(phoff, uint64_t(phnum) * phentsize)) {
        for (uint32_t i = 0; i < phnum; ++i) {
            const uint32_t p = phoff + i * phentsize;
            const uint32_t ptype = u32(p), off = u32(p + 4), vaddr = u32(p + 8), filesz = u32(p + 16),
                           memsz = u32(p + 20);
            if (ptype == PT_LOAD) {
                // The first loadable segment always sets the base, so the initial 0 cannot win as
                // the lowest address. The base is rounded down to its page: 0x08048034 gives
                // 0x08048000.
                if (!haveLoad || vaddr < base_) base_ = vaddr & ~0xFFFu;
                // The sum is made in 64 bits and capped: 0xFFFFF000 plus 0x2000 gives 0xFFFFFFFF
                // instead of wrapping to 0x1000. The size in memory counts, so zero-filled data is
                // included.
                end_ = std::max<uint32_t>(end_, uint32_t(std::min<uint64_t>(uint64_t(vaddr) + memsz, 0xFFFFFFFFu)));
                haveLoad = true;
            } else if (ptype == PT_INTERP && range(off, filesz) && filesz > 0) {
                interp_ = text(off, filesz, 0);
            }
        }
    }

    // Sections: names, code ranges, symbol tables, the dynamic table.
    if (shnum == 0 || shentsize < 40 || !range(shoff, uint64_t(shnum) * shentsize)) return true;
    // The check above covers shnum entries only, so an index taken from the file must be compared
    // with shnum before it is passed here.
    auto sh = [&](uint32_t i, uint32_t field) { return u32(shoff + i * shentsize + field); };
    // With a bad index the name table has size 0 and every section name comes out empty; sections
    // are still recognised by type and flags.
    const uint32_t namesOff = shstrndx < shnum ? sh(shstrndx, 16) : 0;
    const uint32_t namesSize = shstrndx < shnum ? sh(shstrndx, 20) : 0;
    for (uint32_t i = 0; i < shnum; ++i) {
        const std::string name = text(namesOff, namesSize, sh(i, 0));
        const uint32_t stype = sh(i, 4), flags = sh(i, 8), addr = sh(i, 12), off = sh(i, 16), size = sh(i, 20),
                       link = sh(i, 24), entsize = sh(i, 36);
        if (name.rfind(".debug", 0) == 0) debugInfo_ = true;
        if ((flags & SHF_EXECINSTR) && size) code_.push_back({addr, size, name});
        // A symbol table's link names the section with its strings, which must really be a string
        // table.
        if ((stype == SHT_SYMTAB || stype == SHT_DYNSYM) && link < shnum && sh(link, 4) == SHT_STRTAB)
            readSymbols(off, size, entsize, sh(link, 16), sh(link, 20), stype == SHT_DYNSYM);
        if (stype == SHT_DYNAMIC && link < shnum && range(off, size)) {
            for (uint32_t d = off; d + 8 <= off + size; d += 8) {
                const int32_t tag = int32_t(u32(d));
                if (tag == 0) break;
                // The entry's value is an index into the linked string table, not a file offset.
                if (tag == DT_SONAME) soname_ = text(sh(link, 16), sh(link, 20), u32(d + 4));
                (void)DT_STRTAB;
            }
        }
    }
    return true;
}

void ElfImage::readSymbols(uint32_t symOff, uint32_t symSize, uint32_t entSize, uint32_t strOff, uint32_t strSize,
                           bool dynamic) {
    if (entSize < 16 || !range(symOff, symSize) || !range(strOff, strSize)) return;
    // 64-bit positions: a huge entry size must end the walk, not wrap it
    // around to an offset past the file.
    const uint64_t end = uint64_t(symOff) + symSize;
    // Entry 0 is the reserved null symbol and is skipped. An incomplete last entry is dropped:
    // with 40 bytes and entries of 16, the one at 16 is read and the one at 32 is not.
    for (uint64_t s = uint64_t(symOff) + entSize; s + 16 <= end; s += entSize) {
        Symbol sym;
        sym.name = text(strOff, strSize, u32(s));
        sym.value = u32(s + 4);
        sym.size = u32(s + 8);
        // One byte holds both: 0x12 is type 2, a function, with binding 1, global.
        const uint8_t info = bytes_[s + 12];
        sym.type = info & 0xF;
        sym.bind = info >> 4;
        // Section index 0 marks a symbol the module needs from elsewhere.
        sym.defined = u16(s + 14) != 0;
        sym.dynamic = dynamic;
        if (!sym.name.empty()) symbols_.push_back(std::move(sym));
    }
}

const ElfImage::Symbol* ElfImage::find(const std::string& name) const {
    // Two passes, so a match in the full table wins wherever it stands; within a table the first
    // match is returned.
    for (bool dyn : {false, true})
        for (const Symbol& s : symbols_)
            if (s.dynamic == dyn && s.defined && s.name == name) return &s;
    return nullptr;
}

const ElfImage::Symbol* ElfImage::nearest(uint32_t addr) const {
    const Symbol* best = nullptr;
    for (const Symbol& s : symbols_) {
        if (!s.defined || (s.type != 1 && s.type != 2)) continue;
        // Subtracting avoids the overflow that value + size could have. A symbol of size 0 never
        // holds an address.
        if (addr >= s.value && addr - s.value < s.size) return &s;
        // The fallback takes functions only. For one at 0x1000 of size 0x20, 0x1020 is outside but
        // still answers with it if no function starts closer.
        if (s.type == 2 && s.value <= addr && (!best || s.value > best->value)) best = &s;
    }
    return best;
}

std::vector<const ElfImage::Symbol*> ElfImage::exports() const {
    std::vector<const Symbol*> out;
    for (const Symbol& s : symbols_)
        if (s.dynamic && s.defined && (s.bind == 1 || s.bind == 2)) out.push_back(&s);
    // The sort is not stable, so symbols of equal name come in no fixed order.
    std::sort(out.begin(), out.end(), [](const Symbol* a, const Symbol* b) { return a->name < b->name; });
    return out;
}

}  // namespace dbk
