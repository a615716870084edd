/*
 * Packs name=value version strings into nested binary blocks and reads them back. Writing goes
 * from the inside out, since a block's length covers its children: strings, then their table, then
 * the outer blocks. Reading goes down from the root, checks each block against the end of its
 * parent, and keeps the strings of one table. The program's own resource is built once and parsed
 * once, on first use, and later callers share the result.
 */
#include "ide/app/VersionInfo.h"

#include <cstdio>
#include <cstdlib>

#include "ide/util/TextConv.h"

#ifndef TW_VERSION
#define TW_VERSION "0.0.0"
#endif

namespace ide::app {

namespace {

constexpr uint32_t kSignature = 0xFEEF04BD;
const char* const kInvalid = "Invalid version info in project resource file";

// Reads two bytes, low byte first. The casts to unsigned char keep a byte such as 0xBD from being
// sign-extended into the high half.
uint16_t Word(const std::string& r, size_t at) {
    if (at + 2 > r.size()) throw EVersionInfoError(kInvalid);
    return static_cast<uint16_t>(static_cast<unsigned char>(r[at]) | static_cast<unsigned char>(r[at + 1]) << 8);
}
// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
size_t Align(size_t at) { return (at + 3) & ~size_t(3); }

struct Block {
    size_t start = 0, end = 0;  // the block's bytes
    uint16_t valueLength = 0, type = 0;
    std::u16string key;
    size_t value = 0;     // offset of the value
    size_t children = 0;  // offset of the first child
};

// Offsets count from the start of the whole resource, not of the block. They agree with the
// padding MakeBlock adds because each block itself starts on a multiple of 4.
Block ReadBlock(const std::string& r, size_t at, size_t limit) {
    Block b;
    b.start = at;
    uint16_t length = Word(r, at);
    // A length below the 6-byte header is refused, which also guarantees that the loop in Children
    // moves forward.
    if (length < 6 || at + length > limit) throw EVersionInfoError(kInvalid);
    b.end = at + length;
    b.valueLength = Word(r, at + 2);
    b.type = Word(r, at + 4);
    size_t p = at + 6;
    for (;;) {
        if (p + 2 > b.end) throw EVersionInfoError(kInvalid);
        uint16_t c = Word(r, p);
        p += 2;
        if (c == 0) break;
        b.key.push_back(static_cast<char16_t>(c));
    }
    b.value = Align(p);
    // The length counts UTF-16 units for text but bytes for binary, so a text length of 6 covers
    // 12 bytes.
    size_t valueBytes = b.type == 1 ? size_t(b.valueLength) * 2 : b.valueLength;
    if (b.value + valueBytes > b.end) throw EVersionInfoError(kInvalid);
    b.children = Align(b.value + valueBytes);
    return b;
}

std::vector<Block> Children(const std::string& r, const Block& parent) {
    std::vector<Block> out;
    // Fewer than 6 bytes left over cannot hold a header and end the list without an error.
    for (size_t p = parent.children; p + 6 <= parent.end; p = Align(out.back().end)) out.push_back(ReadBlock(r, p, parent.end));
    return out;
}

std::string KeyText(const Block& b) { return WideToUtf8(b.key); }

// A language is taken when it names one (the primary language is not neutral).
bool InstalledLanguage(uint16_t language) { return (language & 0x3FF) != 0; }

void PutWord(std::string& out, uint16_t w) {
    out.push_back(static_cast<char>(w & 0xFF));
    out.push_back(static_cast<char>(w >> 8));
}
void Pad(std::string& out) {
    while (out.size() % 4) out.push_back('\0');
}
// One block; `value` is raw bytes (type 0) or text (type 1).
std::string MakeBlock(const std::string& key, uint16_t type, const std::string& value, const std::string& children) {
    // Reserves the header; its three words are filled in at the end, when the sizes are known.
    std::string b(6, '\0');
    for (char16_t c : Utf8ToWide(key)) PutWord(b, c);
    PutWord(b, 0);
    Pad(b);
    uint16_t valueLength = 0;
    if (type == 1) {
        std::u16string text = Utf8ToWide(value);
        // Empty text is written without a terminator and with length 0.
        if (!value.empty()) {
            for (char16_t c : text) PutWord(b, c);
            PutWord(b, 0);
            // The terminator counts: "0.0.0" gives 6.
            valueLength = static_cast<uint16_t>(text.size() + 1);
        }
    } else {
        b += value;
        valueLength = static_cast<uint16_t>(value.size());
    }
    Pad(b);
    b += children;
    uint16_t length = static_cast<uint16_t>(b.size());
    b[0] = static_cast<char>(length & 0xFF);
    b[1] = static_cast<char>(length >> 8);
    b[2] = static_cast<char>(valueLength & 0xFF);
    b[3] = static_cast<char>(valueLength >> 8);
    b[4] = static_cast<char>(type);
    return b;
}

}  // namespace

void TVersionInfo::LoadFromResource(const std::string& r) {
    // Cleared before parsing, so after a failure the earlier strings are gone.
    strings_.clear();
    Block root = ReadBlock(r, 0, r.size());
    if (!AnsiSameText(KeyText(root), "VS_VERSION_INFO") || root.valueLength < 4 ||
        (uint32_t(Word(r, root.value)) | uint32_t(Word(r, root.value + 2)) << 16) != kSignature)
        throw EVersionInfoError(kInvalid);
    for (const Block& child : Children(r, root)) {
        if (!AnsiSameText(KeyText(child), "StringFileInfo")) continue;
        for (const Block& table : Children(r, child)) {
            std::string key = KeyText(table);
            char* end = nullptr;
            unsigned long id = key.size() == 8 ? std::strtoul(key.c_str(), &end, 16) : 0;
            // The size test must come first: for other sizes strtoul was not called and end is
            // still null. "040904B0" gives language 0x0409.
            if (key.size() != 8 || *end != '\0' || !InstalledLanguage(static_cast<uint16_t>(id >> 16))) continue;
            for (const Block& s : Children(r, table)) {
                if (s.valueLength <= 1) continue;
                std::u16string value;
                // Stops one unit short, since the last is the terminator; an earlier zero also
                // ends the text.
                for (size_t i = 0; i + 1 < s.valueLength; ++i) {
                    char16_t c = static_cast<char16_t>(Word(r, s.value + 2 * i));
                    if (c == 0) break;
                    value.push_back(c);
                }
                strings_.emplace_back(KeyText(s), WideToUtf8(value));
            }
            return;  // the first table with an installed language
        }
        return;
    }
}

// Names match exactly, including case; of duplicates the first wins.
std::string TVersionInfo::Value(const std::string& name) const {
    for (const auto& [k, v] : strings_)
        if (k == name) return v;
    return {};
}

std::string BuildVersionResource(uint16_t language, const std::vector<std::pair<std::string, std::string>>& strings) {
    std::string fixed(52, '\0');
    // These four bytes are kSignature, low byte first, as LoadFromResource checks it.
    fixed[0] = '\xBD';
    fixed[1] = '\x04';
    fixed[2] = '\xEF';
    fixed[3] = '\xFE';
    fixed[5] = 1;  // structure version 1.0
    std::string entries;
    for (const auto& [k, v] : strings) {
        entries += MakeBlock(k, 1, v, {});
        Pad(entries);
    }
    // Four hex digits of language, four fixed characters and the terminating zero.
    char tableKey[9];
    std::snprintf(tableKey, sizeof tableKey, "%04X04B0", language);
    std::string table = MakeBlock(tableKey, 1, {}, entries);
    std::string stringFileInfo = MakeBlock("StringFileInfo", 1, {}, table);
    return MakeBlock("VS_VERSION_INFO", 0, fixed, stringFileInfo);
}

const std::string& ProgramVersionResource() {
    static const std::string resource = BuildVersionResource(
        0x0409, {{"CompanyName", "Corvane"},
                 {"FileDescription", "Tarnwick, an integrated development environment for Java"},
                 {"FileVersion", TW_VERSION},
                 {"InternalName", "tarnwick"},
                 {"LegalCopyright", "Copyright (c) Corvane"},
                 {"ProductName", "Tarnwick"},
                 {"ProductVersion", TW_VERSION}});
    return resource;
}

const TVersionInfo& GetVersionInfo() {
    // If parsing fails, the object stays without strings and Value answers empty for every name.
    static const TVersionInfo info = [] {
        TVersionInfo v;
        try {
            v.LoadFromResource(ProgramVersionResource());
        } catch (const EVersionInfoError&) {
        }
        return v;
    }();
    return info;
}

}  // namespace ide::app
