// Fixtures of the storage tests: a scratch directory per test, running the
// real archive tools, and a builder for hand-made (often broken) archives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <optional>
#include <random>
#include <vector>

#include <zlib.h>

#include "compiler/interfaces/Storage.h"

namespace compiler::testing {

// The length comes from the container and not from a terminating zero, so zero bytes survive the
// trip through either helper.
inline ByteArray bytes(const std::string& s) { return ByteArray(s.begin(), s.end()); }
inline std::string text(const ByteArray& b) { return std::string(b.begin(), b.end()); }

class ScratchDir : public ::testing::Test {
protected:
    // The suite name, the test name and a random number form the directory name, so tests running
    // side by side do not share files. A fixture that overrides SetUp must call this one, or
    // path() has no directory to point into.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              (std::string("twstore-") + info->test_suite_name() + "-" + info->name() + "-" +
               std::to_string(std::random_device{}()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        // The error_code overloads keep cleanup from throwing. The owner's rights come back first,
        // since a directory without write permission cannot be emptied.
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    void writeFile(const std::string& name, const std::string& content) const {
        std::filesystem::create_directories((dir / name).parent_path());
        // The unnamed stream closes at the end of the statement, so the content is flushed before
        // the caller opens the file by name.
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    // A file that cannot be opened reads as an empty string, without a test failure.
    std::string readFile(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs a Python program (given on standard input) in the scratch directory.
    void python(const std::string& program) const {
        // The program is saved as make.py and run from there; a second call in the same test
        // overwrites it.
        std::string script = path("make.py");
        std::ofstream(script) << program;
        // Debian's own interpreter starts fastest; any python3 will do.
        std::string interpreter = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        // Changing directory first lets a program use plain names such as 'mixed.zip', which the
        // test then finds through path().
        std::string command = "cd '" + dir.string() + "' && " + interpreter + " '" + script + "'";
        // A failed ASSERT_EQ returns from this helper only. The calling test carries on and has to
        // cope with the missing output.
        ASSERT_EQ(std::system(command.c_str()), 0) << program;
    }
    std::filesystem::path dir;
};

// Little-endian archive writer for hand-made archives. Every field can be
// overridden to build broken ones.
struct ZipBuilder {
    struct Entry {
        std::string name;
        std::string data;           // as stored (already compressed when method != 0)
        uint16_t method = 0;
        uint16_t flags = 0;
        uint32_t dosTime = 0x4a215c30;  // 2017-01-01 11:33:32
        std::optional<uint32_t> crc;  // default: CRC-32 of `plain`, or of `data` when plain is empty
        std::string plain;            // the uncompressed content of a deflated entry
        int64_t size = -1;           // uncompressed size in the directory (-1: data size)
        int64_t csize = -1;          // compressed size in the directory (-1: data size)
        int64_t offset = -1;         // local header offset in the directory (-1: real)
        uint32_t localSignature = 0x04034B50;
        std::string extra;
    };
    std::vector<Entry> entries;
    std::string comment;
    // Minus one means the real value. The fields are 64 bits wide so that 0xFFFFFFFF counts as an
    // override and is not taken for -1.
    int64_t dirSize = -1, dirOffset = -1, count = -1;
    uint32_t centralSignature = 0x02014B50;

    // Writes the low 16 bits, low byte first, and drops the rest: 0x1234 becomes 34 12.
    static void put2(std::string& s, uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    }
    static void put4(std::string& s, uint32_t v) {
        put2(s, v & 0xFFFF);
        put2(s, v >> 16);
    }
    static uint32_t crcOf(const std::string& s) {
        return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
    }
    // Raw deflate data (no zlib header), as archives hold it.
    static std::string deflateRaw(const std::string& s) {
        z_stream z{};
        // Negative window bits make zlib leave out its own header and checksum trailer.
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // With at least deflateBound bytes of room, a single deflate call with Z_FINISH can
        // complete the stream; the string is cut to total_out afterwards.
        std::string out(deflateBound(&z, s.size()) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
        z.avail_in = static_cast<uInt>(s.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }
    static Entry stored(std::string name, std::string data) {
        Entry e;
        e.name = std::move(name);
        e.data = std::move(data);
        return e;
    }
    static Entry deflated(std::string name, std::string plain) {
        Entry e;
        e.name = std::move(name);
        e.data = deflateRaw(plain);
        // The size must be read before plain is moved away. If a test later replaces data, size
        // and CRC still describe the original content, while the compressed size follows the new
        // data.
        e.size = static_cast<int64_t>(plain.size());
        e.plain = std::move(plain);
        e.method = 8;
        return e;
    }
    // Local records go straight to out while the central records gather in a second string,
    // appended once the entries are done. For one stored entry "x" holding "y", the local record
    // takes 30 + 1 + 1 = 32 bytes, so the directory starts at 32, is 46 + 1 = 47 bytes long, and
    // the 22-byte end record starts at 79.
    std::string build() const {
        std::string out, central;
        for (const Entry& e : entries) {
            // Taken before the header is appended, because the central record must point at the
            // header's first byte.
            uint32_t at = static_cast<uint32_t>(out.size());
            // Overridden sizes go into both the local header and the central record, so the two
            // agree even when wrong. Only the offset is particular to the central record.
            uint32_t csize = e.csize >= 0 ? static_cast<uint32_t>(e.csize) : static_cast<uint32_t>(e.data.size());
            uint32_t size = e.size >= 0 ? static_cast<uint32_t>(e.size) : static_cast<uint32_t>(e.data.size());
            put4(out, e.localSignature);
            put2(out, 20);
            put2(out, e.flags);
            put2(out, e.method);
            put4(out, e.dosTime);
            uint32_t crc = e.crc ? *e.crc : crcOf(e.plain.empty() ? e.data : e.plain);
            put4(out, crc);
            put4(out, csize);
            put4(out, size);
            put2(out, static_cast<uint32_t>(e.name.size()));
            put2(out, static_cast<uint32_t>(e.extra.size()));
            out += e.name + e.extra + e.data;
            put4(central, centralSignature);
            put2(central, 20);
            put2(central, 20);
            put2(central, e.flags);
            put2(central, e.method);
            put4(central, e.dosTime);
            put4(central, crc);
            put4(central, csize);
            put4(central, size);
            put2(central, static_cast<uint32_t>(e.name.size()));
            // The central record declares no extra field even when the local header has one, so a
            // reader must take the local header's lengths to find where the data starts.
            put2(central, 0);
            put2(central, 0);
            put2(central, 0);
            put2(central, 0);
            put4(central, 0);
            put4(central, e.offset >= 0 ? static_cast<uint32_t>(e.offset) : at);
            central += e.name;
        }
        uint32_t centralAt = static_cast<uint32_t>(out.size());
        out += central;
        out += "PK\x05\x06";
        put2(out, 0);
        put2(out, 0);
        uint32_t n = count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(entries.size());
        // The count is written twice, for this disk and for the whole archive. An override changes
        // both.
        put2(out, n);
        put2(out, n);
        put4(out, dirSize >= 0 ? static_cast<uint32_t>(dirSize) : static_cast<uint32_t>(central.size()));
        put4(out, dirOffset >= 0 ? static_cast<uint32_t>(dirOffset) : centralAt);
        put2(out, static_cast<uint32_t>(comment.size()));
        out += comment;
        return out;
    }
};

}  // namespace compiler::testing
