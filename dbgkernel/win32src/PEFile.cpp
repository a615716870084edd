/*
 * Parses a loaded 32-bit PE image through a reader of the debuggee's memory. The constructor reads
 * headers, sections and module name at once; the export table waits until a lookup calls
 * loadExports, which copies the export block and builds one index by name and one by address.
 * Lookups return pointers into syms_, whose names point into data_, so both must stay unchanged
 * once loaded. Only symbol files and long section names are taken from disk.
 */
#include "PEFile.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DbkTrace.h"

namespace dbk {

namespace {
std::atomic<int> g_unknownModules{0};
constexpr uint32_t kMaxExportBlock = 64u << 20;

// Copying the bytes allows fields at unaligned offsets.
uint32_t u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
}  // namespace

void PEFile::resetUnknownCounter() { g_unknownModules = 0; }

// The text after the last dot is replaced by each extension in turn, and the first file that
// exists decides: "prog.exe" tries "prog.vyx" first. A path without an extension gives 4.
uint32_t PEFile::findDbgSyms(const std::string& fullPath) {
    DBK_LOG("findDbgSyms(%s)", fullPath.c_str());
    const size_t dot = fullPath.rfind('.');
    if (dot == std::string::npos || dot + 1 == fullPath.size()) return 4;
    static const struct { const char* ext; uint32_t kind; } rows[] = {{"vyx", 0}, {"vkq", 0}, {"qwz", 1}};
    for (const auto& r : rows) {
        const std::string candidate = fullPath.substr(0, dot + 1) + r.ext;
        std::error_code ec;
        if (std::filesystem::exists(candidate, ec)) {
            DBK_LOG("findDbgSyms: %s: found %s symbols", fullPath.c_str(), evaluatorKindName(r.kind));
            return r.kind;
        }
    }
    return 4;
}

PEFile::PEFile(Reader reader, uint32_t base, std::string fullPath, std::string programName)
    : reader_(std::move(reader)), base_(base), fullName_(std::move(fullPath)) {
    DBK_LOG("PEfile::PEfile base 0x%x fullName %s", base_, fullName_.c_str());
    if (!fullName_.empty()) dbgInfoTy_ = findDbgSyms(fullName_);
    // A false answer means that no module name was found, not that the headers are unusable.
    // isDll_ is known only after the file header was read, so an image that fails earlier is named
    // like a program.
    if (!readHeaders()) {
        if (isDll_) moduleName_ = "UNKNOWN_MODULE_" + std::to_string(++g_unknownModules);
        else moduleName_ = programName.empty() ? "UNKNOWN" : programName.substr(0, 254);
    }
}

std::string PEFile::longSectionName(const uint8_t* hdr, const char* digits) {
    if (fullName_.empty()) return {};
    char* end = nullptr;
    const unsigned long off = std::strtoul(digits, &end, 10);
    // Refuses a name with no digits after the slash or with anything behind them.
    if (end == digits || *end) return {};
    const uint32_t symbols = u32(hdr + 12), count = u32(hdr + 16);
    if (!symbols || count > 0x1000000) return {};
    std::ifstream in(fullName_, std::ios::binary);
    // The string table follows the symbol table, whose entries take 18 bytes. With symbols at
    // 1024, 10 entries and "/4", the name starts at 1024 + 180 + 4 = 1208.
    in.seekg(std::streamoff(symbols) + std::streamoff(count) * 18 + std::streamoff(off));
    char buf[64] = {};
    in.read(buf, sizeof buf - 1);
    return in.gcount() > 0 ? std::string(buf, strnlen(buf, size_t(in.gcount()))) : std::string();
}

// Gives two separate results: headersRead_ says whether the sections were read, the return value
// whether the export directory gave a module name. A program without exports returns false and
// still has its segments.
bool PEFile::readHeaders() {
    uint8_t dos[64];
    if (!read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    const uint32_t nt = u32(dos + 60);
    uint8_t hdr[248];  // signature, file header, 224-byte optional header with the directories
    // The 248 bytes are 4 of signature, 20 of file header and 224 of optional header. The limit on
    // nt keeps the section offsets computed from it below from wrapping.
    if (nt > 0x10000000 || !read(nt, hdr, sizeof hdr) || std::memcmp(hdr, "PE\0\0", 4) != 0) return false;
    const uint16_t nsections = u16(hdr + 6);
    isDll_ = (u16(hdr + 22) & 0x2000) != 0;
    // The optional header starts at 24, and its first directory entry, the export table, lies 96
    // bytes into it.
    expRva_ = u32(hdr + 24 + 96);
    expSize_ = u32(hdr + 24 + 100);
    // Sections: code and data sections, and any that hold code.
    bool ok = true;
    for (uint32_t i = 0; i < nsections && ok; ++i) {
        uint8_t sh[40];
        if (!read(nt + 248 + 40 * i, sh, sizeof sh)) {
            ok = false;
            break;
        }
        char name[9] = {};
        std::memcpy(name, sh, 8);
        // A long name ("/offset") lies in the file's string table, which is
        // not loaded: read it there.
        const std::string full = name[0] == '/' ? longSectionName(hdr, name + 1) : std::string(name);
        const uint32_t flags = u32(sh + 36);
        // A symbol file found beside the module takes precedence; the section name counts only
        // while the kind is still 4.
        if (dbgInfoTy_ == 4 && full.rfind(".debug", 0) == 0) dbgInfoTy_ = 1;
        // Drops a section only if its name starts with a dot, has none of the four prefixes and
        // lacks the code flag. ".rsrc" without the flag goes, ".textbss" stays, and so does a name
        // without a dot.
        if (name[0] == '.' && std::strncmp(name + 1, "text", 4) != 0 && std::strncmp(name + 1, "CODE", 4) != 0 &&
            std::strncmp(name + 1, "tls", 3) != 0 && std::strncmp(name + 1, "data", 4) != 0 && !(flags & 0x20))
            continue;
        const uint32_t va = u32(sh + 12);
        DBK_LOG("Virtual flat address of segment #%2u ('%8s') = 0x%08X-> 0x%08X", unsigned(segments_.size() + 1),
                name, va, base_ + va);
        segments_.push_back({base_ + va, u32(sh + 16), (flags & 0x20) ? 1u : 0u, 0});
    }
    // Segments are all or nothing: one unreadable section header discards those already gathered.
    if (!ok) segments_.clear();
    headersRead_ = ok;
    if (!expRva_) return false;
    uint8_t ed[40];
    if (!read(expRva_, ed, sizeof ed)) return false;
    functionCount_ = u32(ed + 20);
    nameCount_ = u32(ed + 24);
    ordinalBase_ = u32(ed + 16);
    funcsRva_ = u32(ed + 28);
    namesRva_ = u32(ed + 32);
    ordinalsRva_ = u32(ed + 36);
    // The module name, at most 255 characters.
    char name[256] = {};
    uint32_t n = 0;
    // Reading byte by byte keeps the part of a name that lies before unreadable memory.
    for (const uint32_t at = u32(ed + 12); n < 255; ++n) {
        char c;
        if (!read(at + n, &c, 1) || c == 0) break;
        name[n] = c;
    }
    if (n == 0) return false;
    moduleName_.assign(name, n);
    return true;
}

// nsyms_ below zero means not loaded. An image without functions is recorded as an empty table,
// while a failed check or read leaves -1, so the next lookup tries again.
bool PEFile::loadExports() {
    if (nsyms_ >= 0) return true;
    DBK_LOG("ExpSymTab::doInit(%s)", fullName_.c_str());
    if (!headersRead_ || functionCount_ == 0) {
        nsyms_ = 0;
        nnamed_ = 0;
        return false;
    }
    // The tables and texts must lie in the export data, after its 40-byte
    // directory; counts must fit in it.
    if (expSize_ <= 40 || expSize_ > kMaxExportBlock) return false;
    const uint32_t start = expRva_ + 40, size = expSize_ - 40;
    // The offset is subtracted before the length is compared, so no sum can wrap. With a directory
    // at 0x5000 of size 0x200, start is 0x5028 and size 0x1D8; 16 bytes at 0x51F8 are refused
    // because only 8 are left.
    auto inside = [&](uint32_t rva, uint64_t n) { return rva >= start && rva - start <= size && n <= size - (rva - start); };
    if (!inside(funcsRva_, uint64_t(functionCount_) * 4) || !inside(namesRva_, uint64_t(nameCount_) * 4) ||
        !inside(ordinalsRva_, uint64_t(nameCount_) * 2))
        return false;
    data_.assign(size + 1, 0);  // a zero after the block ends every text
    if (!read(start, data_.data(), size)) {
        data_.clear();
        return false;
    }
    const auto* d = reinterpret_cast<const uint8_t*>(data_.data());
    syms_.assign(functionCount_, ExpSym{nullptr, 0});
    byAddress_.resize(functionCount_);
    for (uint32_t i = 0; i < functionCount_; ++i) {
        syms_[i].rva = u32(d + funcsRva_ - start + 4 * i);
        byAddress_[i] = i;
    }
    byName_.clear();
    for (uint32_t j = 0; j < nameCount_; ++j) {
        // The ordinal table holds plain indexes into the function table, without ordinalBase_
        // added.
        const uint32_t o = u16(d + ordinalsRva_ - start + 2 * j);
        const uint32_t nameRva = u32(d + namesRva_ - start + 4 * j);
        if (o >= functionCount_ || !inside(nameRva, 1)) continue;  // pointing outside: left out
        syms_[o].name = data_.data() + (nameRva - start);
        // byName_ keeps the order of the image's name table, which the PE format requires to be
        // sorted; findByName's binary search depends on it.
        byName_.push_back(o);
    }
    std::stable_sort(byAddress_.begin(), byAddress_.end(),
                     [this](uint32_t a, uint32_t b) { return syms_[a].rva < syms_[b].rva; });
    nsyms_ = int32_t(functionCount_);
    nnamed_ = int32_t(byName_.size());
    return true;
}

int32_t PEFile::nNamedSyms() {
    loadExports();
    return nnamed_ < 0 ? 0 : nnamed_;
}

const PEFile::ExpSym* PEFile::named(int32_t i) {
    if (!loadExports() && nsyms_ <= 0) return nullptr;
    if (i < 0 || i >= nnamed_) {
        DBK_ASSERT_TEXT("n >= 0 && n < _nnamedSyms");
        return nullptr;
    }
    return &syms_[byName_[size_t(i)]];
}

// compare must order names as the image's table does, since its sign steers the search. Without
// one, strcmp is used.
const PEFile::ExpSym* PEFile::findByName(const char* name, int (*compare)(const char*, const char*)) {
    if (!loadExports() || !name) return nullptr;
    if (!compare) compare = std::strcmp;
    int32_t lo = 0, hi = nnamed_;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const ExpSym& s = syms_[byName_[size_t(mid)]];
        const int c = compare(s.name, name);
        if (c == 0) return &s;
        if (c > 0) hi = mid;
        else lo = mid + 1;
    }
    return nullptr;
}

const PEFile::ExpSym* PEFile::findByAddress(uint32_t address) {
    if (!loadExports()) return nullptr;
    int32_t lo = 0, hi = nsyms_;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const ExpSym& s = syms_[byAddress_[size_t(mid)]];
        const uint32_t a = base_ + s.rva;
        if (a == address) return &s;
        if (a > address) hi = mid;
        else lo = mid + 1;
    }
    return nullptr;
}

// An address inside the export directory's own range points to forwarder text instead of code.
bool PEFile::isForwarder(const ExpSym* s) const { return s && s->rva >= expRva_ && s->rva - expRva_ < expSize_; }

std::string PEFile::forwarderText(const ExpSym* s) const {
    if (!isForwarder(s) || s->rva < expRva_ + 40) return {};
    // data_ begins after the 40-byte directory: with the directory at 0x5000, a text at 0x5100 is
    // at offset 0x100 - 0x28 = 0xD8.
    const uint32_t off = s->rva - expRva_ - 40;
    if (off >= data_.size()) return {};
    return std::string(data_.data() + off);  // the block ends with a zero
}

uint32_t PEFile::getExportAddress(const char* name,
                                  const std::function<uint32_t(const std::string&, const std::string&)>& resolve) {
    if (!headersRead_) return 0;
    const ExpSym* s = findByName(name);
    if (!s) return 0;
    if (!isForwarder(s)) return base_ + s->rva;
    const std::string text = forwarderText(s);
    const size_t dot = text.find('.');
    if (dot == std::string::npos) {
        DBK_ASSERT_TEXT("invalid forwarder");
        return 0;
    }
    // The split is at the first dot: "other.func" asks resolve for "func" in "other", and
    // "other.#5" passes "#5" on as it stands.
    return resolve ? resolve(text.substr(0, dot), text.substr(dot + 1)) : 0;
}

}  // namespace dbk
