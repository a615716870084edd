// The ELF module reader on -m32 programs and libraries built here: entry,
// symbols, exports, library name, debug-information marker, and files that
// are refused or cut short.
#include <gtest/gtest.h>

#include "Debuggees.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "ElfImage.h"

using dbk::ElfImage;

using dbktest::debuggee;

namespace {

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ElfImageTest, ProgramSymbolsAndDebugInfo) {
    std::string err;
    auto img = ElfImage::Read(debuggee("counter"), err);
    ASSERT_TRUE(img) << err;
    EXPECT_FALSE(img->isLibrary());
    EXPECT_EQ(img->imageBase(), 0x8048000u);
    EXPECT_TRUE(img->hasDebugInfo());
    EXPECT_EQ(img->interpreter(), "/lib/ld-linux.so.2");
    const auto* add = img->find("add");
    const auto* main = img->find("main");
    const auto* counter = img->find("counter");
    ASSERT_TRUE(add && main && counter);
    EXPECT_EQ(add->type, 2);
    EXPECT_EQ(counter->type, 1);
    EXPECT_EQ(counter->size, 4u);
    EXPECT_GE(img->entry(), img->imageBase());
    EXPECT_LT(img->entry(), img->imageEnd());
    EXPECT_EQ(img->nearest(add->value + 3), add);
    EXPECT_EQ(img->nearest(counter->value + 2), counter);
    bool inText = false;
    for (const auto& r : img->codeRanges()) inText |= r.name == ".text" && add->value - r.start < r.size;
    EXPECT_TRUE(inText);
    EXPECT_EQ(img->find("printf"), nullptr);  // imported, not defined here

    auto stripped = ElfImage::Read(debuggee("counter.stripped"), err);
    ASSERT_TRUE(stripped) << err;
    EXPECT_FALSE(stripped->hasDebugInfo());
    EXPECT_EQ(stripped->find("add"), nullptr);
}

TEST(ElfImageTest, LibraryExportsAndName) {
    std::string err;
    auto img = ElfImage::Read(debuggee("libshared.so"), err);
    ASSERT_TRUE(img) << err;
    EXPECT_TRUE(img->isLibrary());
    EXPECT_EQ(img->soname(), "libshared.so.1");
    std::vector<std::string> names;
    for (const auto* s : img->exports()) names.push_back(s->name);
    EXPECT_EQ(names, (std::vector<std::string>{"shared_square", "shared_triple"}));
    EXPECT_EQ(img->imageBase(), 0u);
}

TEST(ElfImageTest, RefusedAndDamagedFiles) {
    std::string err;
    EXPECT_FALSE(ElfImage::Read("/nonexistent", err));
    EXPECT_FALSE(ElfImage::Read("/bin/true", err));  // x86-64
    EXPECT_NE(err.find("not a 32-bit x86 ELF file"), std::string::npos);

    // Every prefix of a real file, and a file whose table offsets and sizes
    // point far outside it, is read without touching bytes beyond its end.
    const auto bytes = bytesOf(debuggee("libshared.so"));
    ASSERT_GT(bytes.size(), 1000u);
    for (size_t n : {0ul, 20ul, 52ul, 100ul, 500ul, bytes.size() / 2, bytes.size() - 1}) {
        auto img = ElfImage::Parse(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)), err);
        if (n < 52) {
            EXPECT_FALSE(img) << n;
        }
    }
    auto bad = bytes;
    for (uint32_t off : {28u, 32u}) {  // program and section header offsets
        bad[off] = 0xF0;
        bad[off + 1] = 0xFF;
        bad[off + 2] = 0xFF;
        bad[off + 3] = 0x7F;
    }
    auto img = ElfImage::Parse(bad, err);
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->symbols().empty());
    // Symbol and string indexes out of range.
    auto bad2 = bytes;
    for (size_t i = 0x100; i < bad2.size(); i += 7) bad2[i] = 0xFF;
    EXPECT_NO_FATAL_FAILURE(ElfImage::Parse(bad2, err));

    // A symbol table whose entry size carries the walk past 32 bits lists
    // nothing from it, instead of reading at a wrapped-around offset.
    auto rd = [](const std::vector<uint8_t>& b, size_t at) {
        uint32_t v;
        std::memcpy(&v, &b[at], 4);
        return v;
    };
    auto wide = bytes;
    const uint32_t shoff = rd(wide, 32), shentsize = uint16_t(wide[46] | wide[47] << 8),
                   shnum = uint16_t(wide[48] | wide[49] << 8);
    bool patched = false;
    for (uint32_t i = 0; i < shnum; ++i) {
        const size_t h = shoff + size_t(i) * shentsize;
        if (rd(wide, h + 4) != 11) continue;  // SHT_DYNSYM
        const uint32_t entsize = 0xFFFFFFF2u - rd(wide, h + 16);  // first entry + 16 wraps, + 12 does not
        std::memcpy(&wide[h + 36], &entsize, 4);
        patched = true;
    }
    ASSERT_TRUE(patched);
    auto wrapped = ElfImage::Parse(wide, err);
    ASSERT_TRUE(wrapped);
    for (const auto& sym : wrapped->symbols()) EXPECT_FALSE(sym.dynamic) << sym.name;
}

}  // namespace
