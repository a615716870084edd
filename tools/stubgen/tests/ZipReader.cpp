/*
 * Checks a zip archive strictly and hands out its entries; the free functions below give tests a
 * scratch directory, text file access and a JDK path. The constructor loads the whole file, works
 * back from the end record to the central directory, and compares each central record with the
 * local header it points to. What it gathers there is what read() later uses to find, unpack and
 * CRC-check one entry from the same bytes. Faults in the archive surface as std::runtime_error.
 */
#include "ZipReader.h"

#include "stubgen/Jdk.h"
#include "stubgen/StubLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

namespace stubgen::test {

namespace {

uint32_t get2(const std::vector<uint8_t>& d, size_t p) {
    if (p + 2 > d.size()) throw std::runtime_error("zip: read beyond the end");
    return uint32_t(d[p]) | uint32_t(d[p + 1]) << 8;
}
// Little-endian, low half first: the bytes 50 4B 05 06 give 0x06054B50. Both halves go through
// get2, so its bounds check covers all four bytes.
uint32_t get4(const std::vector<uint8_t>& d, size_t p) { return get2(d, p) | get2(d, p + 2) << 16; }

}  // namespace

ZipReader::ZipReader(const std::string& path) : data_(readFile(path)) {
    if (data_.size() < 22) throw std::runtime_error("zip: too short");
    size_t end = data_.size() - 22;  // the writer adds no comment
    if (get4(data_, end) != 0x06054B50) throw std::runtime_error("zip: no end record at the end");
    uint32_t count = get2(data_, end + 10);
    if (get2(data_, end + 8) != count) throw std::runtime_error("zip: entry counts differ");
    uint32_t dirSize = get4(data_, end + 12), dirOff = get4(data_, end + 16);
    // The directory must end exactly where the end record starts: in a 1000-byte file end is 978,
    // so a 100-byte directory has to start at 878. Widening to size_t keeps the sum from wrapping
    // at 32 bits.
    if (size_t(dirOff) + dirSize != end) throw std::runtime_error("zip: central directory not before the end record");
    size_t p = dirOff;
    for (uint32_t i = 0; i < count; ++i) {
        if (get4(data_, p) != 0x02014B50) throw std::runtime_error("zip: bad central record");
        ZipEntryInfo e;
        e.flags = uint16_t(get2(data_, p + 8));
        e.method = uint16_t(get2(data_, p + 10));
        e.dosTime = get4(data_, p + 12);
        e.crc = get4(data_, p + 16);
        e.csize = get4(data_, p + 20);
        e.size = get4(data_, p + 24);
        uint32_t n = get2(data_, p + 28), x = get2(data_, p + 30), c = get2(data_, p + 32);
        e.offset = get4(data_, p + 42);
        if (p + 46 + n > data_.size()) throw std::runtime_error("zip: name beyond the end");
        std::string name(data_.begin() + p + 46, data_.begin() + p + 46 + n);
        // Records vary in length: 46 fixed bytes, then name, extra field and comment.
        p += 46 + n + x + c;
        // The local header must agree.
        size_t l = e.offset;
        if (get4(data_, l) != 0x04034B50) throw std::runtime_error("zip: bad local header for " + name);
        if (get2(data_, l + 6) != e.flags || get2(data_, l + 8) != e.method || get4(data_, l + 14) != e.crc ||
            get4(data_, l + 18) != e.csize || get4(data_, l + 22) != e.size || get2(data_, l + 26) != n)
            throw std::runtime_error("zip: local header differs from the central record for " + name);
        if (std::string(data_.begin() + l + 30, data_.begin() + l + 30 + n) != name)
            throw std::runtime_error("zip: local name differs for " + name);
        // The map sorts by name while order_ keeps the directory's sequence; refusing duplicates
        // keeps the two in step.
        if (!entries_.emplace(name, e).second) throw std::runtime_error("zip: duplicate entry " + name);
        order_.push_back(name);
    }
    if (p != end) throw std::runtime_error("zip: central directory size is wrong");
}

std::vector<uint8_t> ZipReader::read(const std::string& name) const {
    auto it = entries_.find(name);
    if (it == entries_.end()) throw std::runtime_error("zip: no entry " + name);
    const ZipEntryInfo& e = it->second;
    // The extra field's length is taken from the local header, since it may differ from the
    // central one. With offset 100, a 5-byte name and 4 extra bytes, the data starts at 139.
    size_t start = e.offset + 30 + get2(data_, e.offset + 26) + get2(data_, e.offset + 28);
    if (start + e.csize > data_.size()) throw std::runtime_error("zip: data beyond the end for " + name);
    std::vector<uint8_t> out(e.size);
    if (e.method == 0) {
        if (e.csize != e.size) throw std::runtime_error("zip: stored sizes differ for " + name);
        std::copy(data_.begin() + start, data_.begin() + start + e.size, out.begin());
    } else if (e.method == 8) {
        z_stream z{};
        // Negative window bits select raw deflate, as zip entries carry no zlib header or trailer.
        if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("zlib init");
        z.next_in = const_cast<Bytef*>(data_.data() + start);
        z.avail_in = e.csize;
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        int rc = inflate(&z, Z_FINISH);
        // The stream must end, fill the declared size exactly and use up all its input. The result
        // is taken before inflateEnd so that zlib's state is released on failure too.
        bool whole = rc == Z_STREAM_END && z.total_out == e.size && z.avail_in == 0;
        inflateEnd(&z);
        if (!whole) throw std::runtime_error("zip: bad deflate data for " + name);
    } else {
        throw std::runtime_error("zip: unknown method for " + name);
    }
    if (uint32_t(crc32(0, out.data(), uInt(out.size()))) != e.crc) throw std::runtime_error("zip: CRC mismatch for " + name);
    return out;
}

std::string makeTempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X's in place, so the template must be a writable string, which
    // then holds the final path.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/stubgen_test.XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << text;
    if (!f) throw std::runtime_error("cannot write " + path);
}

std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string javaHome() {
    const char* h = std::getenv("TW_STUBGEN_JAVA_HOME");
    return locateJdk(h && *h ? h : "").home;
}

}  // namespace stubgen::test
