// The PE module reader on mingw-built fixtures laid out as a loader would
// (headers and sections at their virtual addresses): module names, segments,
// debug-information kinds, the export table by name, address and index,
// forwarders, and images whose tables point outside what was read.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "PEFile.h"
#include "TraceFixture.h"

using dbk::PEFile;

namespace {

std::string fixture(const char* name) { return std::string(DBK_PE_DIR) + "/" + name; }

uint32_t rd32(const std::vector<uint8_t>& b, size_t off) {
    uint32_t v = 0;
    if (off + 4 <= b.size()) std::memcpy(&v, &b[off], 4);
    return v;
}

// The file mapped as the loader maps it.
std::vector<uint8_t> loadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f(std::istreambuf_iterator<char>(in), {});
    const uint32_t nt = rd32(f, 60);
    const uint32_t sizeOfImage = rd32(f, nt + 24 + 56), sizeOfHeaders = rd32(f, nt + 24 + 60);
    std::vector<uint8_t> img(sizeOfImage);
    std::memcpy(img.data(), f.data(), std::min<size_t>(sizeOfHeaders, f.size()));
    const uint16_t n = uint16_t(f[nt + 6] | (f[nt + 7] << 8));
    const uint16_t optSize = uint16_t(f[nt + 20] | (f[nt + 21] << 8));
    for (uint32_t i = 0; i < n; ++i) {
        const size_t sh = nt + 24 + optSize + 40 * i;
        const uint32_t va = rd32(f, sh + 12), raw = rd32(f, sh + 16), ptr = rd32(f, sh + 20);
        if (raw && ptr + raw <= f.size() && va + raw <= img.size()) std::memcpy(&img[va], &f[ptr], raw);
    }
    return img;
}

constexpr uint32_t kBase = 0x10000000;

PEFile::Reader readerOf(const std::vector<uint8_t>& img) {
    return [&img](uint32_t addr, void* buf, uint32_t n) -> uint32_t {
        if (addr < kBase || addr - kBase >= img.size()) return 0;
        const uint32_t got = std::min<uint32_t>(n, uint32_t(img.size() - (addr - kBase)));
        std::memcpy(buf, &img[addr - kBase], got);
        return got;
    };
}

class PEFileTest : public dbktest::TraceDir {
protected:
    void SetUp() override {
        TraceDir::SetUp();
        if (!DBK_HAVE_PE) GTEST_SKIP() << "no i686-w64-mingw32-gcc";
        PEFile::resetUnknownCounter();
    }
};

TEST_F(PEFileTest, ExportsByNameAddressAndIndexAndForwarders) {
    const auto img = loadImage(fixture("pelib.dll"));
    PEFile pe(readerOf(img), kBase, fixture("pelib.dll"));
    EXPECT_TRUE(pe.headersRead());
    EXPECT_EQ(pe.moduleName(), "vmprobe42.dll");  // from the export directory, not the file name
    EXPECT_EQ(pe.dbgInfoTy(), 1u);                // .debug sections
    ASSERT_EQ(pe.nNamedSyms(), 3);
    EXPECT_STREQ(pe.named(0)->name, "Alpha");
    EXPECT_STREQ(pe.named(2)->name, "Fwd");
    EXPECT_EQ(pe.named(3), nullptr);
    EXPECT_FALSE(dbktest::boxes().empty());

    const auto* beta = pe.findByName("Beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(pe.findByName("beta"), nullptr);
    EXPECT_EQ(pe.findByName("beta", strcasecmp), beta);
    EXPECT_EQ(pe.findByAddress(kBase + beta->rva), beta);
    EXPECT_EQ(pe.findByAddress(kBase + beta->rva + 1), nullptr);
    EXPECT_EQ(pe.getExportAddress("Beta"), kBase + beta->rva);
    EXPECT_EQ(pe.getExportAddress("Nope"), 0u);

    // The export by ordinal only has no name; it is found by address.
    bool unnamedFound = false;
    for (uint32_t rva = 0x1000; rva < 0x2000 && !unnamedFound; ++rva)
        if (const auto* s = pe.findByAddress(kBase + rva); s && !s->name) unnamedFound = true;
    EXPECT_TRUE(unnamedFound);

    const auto* fwd = pe.findByName("Fwd");
    ASSERT_NE(fwd, nullptr);
    EXPECT_TRUE(pe.isForwarder(fwd));
    EXPECT_FALSE(pe.isForwarder(beta));
    EXPECT_EQ(pe.forwarderText(fwd), "NTDLL.RtlUnwind");
    EXPECT_EQ(pe.getExportAddress("Fwd"), 0u);  // NTDLL is not loaded
    auto resolve = [](const std::string& m, const std::string& f) -> uint32_t {
        return m == "NTDLL" && f == "RtlUnwind" ? 0x77001234u : 0u;
    };
    EXPECT_EQ(pe.getExportAddress("Fwd", resolve), 0x77001234u);

    // Sections: .text is code; .rdata and .debug* are not taken.
    ASSERT_FALSE(pe.segments().empty());
    EXPECT_EQ(pe.segments()[0].code, 1u);
    for (const auto& s : pe.segments()) EXPECT_GE(s.start, kBase);
}

TEST_F(PEFileTest, NamesWithoutExportsAndDebugSymbolFiles) {
    const auto prog = loadImage(fixture("peprog.exe"));
    PEFile exe(readerOf(prog), kBase, fixture("peprog.exe"), "peprog.exe");
    EXPECT_EQ(exe.moduleName(), "peprog.exe");  // the program's name, not a numbered one
    EXPECT_EQ(exe.dbgInfoTy(), 4u);
    EXPECT_EQ(exe.nNamedSyms(), 0);
    PEFile noName(readerOf(prog), kBase, "");
    EXPECT_EQ(noName.moduleName(), "UNKNOWN");

    // A library whose headers cannot be read: numbered from 1.
    std::vector<uint8_t> nothing;
    PEFile lost1(readerOf(nothing), kBase, "");
    EXPECT_EQ(lost1.moduleName(), "UNKNOWN");  // not known to be a library

    // Symbol files beside the module, tried in order.
    const auto dll = dir_ / "lib.dll";
    std::filesystem::copy_file(fixture("pelib_nodbg.dll"), dll);
    const auto img = loadImage(dll.string());
    EXPECT_EQ(PEFile(readerOf(img), kBase, dll.string()).dbgInfoTy(), 4u);
    std::ofstream(dir_ / "lib.qwz") << "x";
    EXPECT_EQ(PEFile(readerOf(img), kBase, dll.string()).dbgInfoTy(), 1u);
    std::ofstream(dir_ / "lib.vkq") << "x";
    EXPECT_EQ(PEFile(readerOf(img), kBase, dll.string()).dbgInfoTy(), 0u);
    EXPECT_EQ(PEFile::findDbgSyms((dir_ / "noext").string()), 4u);
}

TEST_F(PEFileTest, TablesPointingOutsideTheExportBlockAreNotRead) {
    auto img = loadImage(fixture("pelib.dll"));
    const uint32_t nt = rd32(img, 60);
    const uint32_t exp = rd32(img, nt + 24 + 96);
    // Number of functions and the name table moved far away.
    auto bad = img;
    const uint32_t huge = 0x40000000;
    std::memcpy(&bad[exp + 20], &huge, 4);
    PEFile pe(readerOf(bad), kBase, "");
    EXPECT_EQ(pe.nNamedSyms(), 0);
    EXPECT_EQ(pe.findByName("Alpha"), nullptr);
    auto bad2 = img;
    const uint32_t far = 0x7FFFFFF0;
    std::memcpy(&bad2[exp + 32], &far, 4);
    PEFile pe2(readerOf(bad2), kBase, "");
    EXPECT_EQ(pe2.findByName("Alpha"), nullptr);
    // An ordinal beyond the functions leaves that name out.
    auto bad3 = img;
    const uint32_t ords = rd32(img, exp + 36);
    bad3[ords] = 0xFF;
    bad3[ords + 1] = 0x7F;
    PEFile pe3(readerOf(bad3), kBase, "");
    EXPECT_EQ(pe3.nNamedSyms(), 2);
    EXPECT_EQ(pe3.findByName("Alpha"), nullptr);
    // A library without a readable export directory gets a numbered name.
    auto bad4 = img;
    std::memset(&bad4[nt + 24 + 96], 0, 8);
    EXPECT_EQ(PEFile(readerOf(bad4), kBase, "").moduleName(), "UNKNOWN_MODULE_1");
    EXPECT_EQ(PEFile(readerOf(bad4), kBase, "").moduleName(), "UNKNOWN_MODULE_2");
}

}  // namespace
