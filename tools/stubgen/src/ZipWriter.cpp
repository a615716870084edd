/*
 * Writes a zip archive front to back, without seeking. add compresses an entry, writes its local
 * header and data, and notes its place in central_; finish writes the central directory from these
 * notes, then the end record, and closes the file. finish must be called once after the last add,
 * as readers find entries through the directory. offset_ follows the position in the file and is
 * held under 2 GB, so 32-bit fields suffice.
 */
#include "stubgen/ZipWriter.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

namespace stubgen {

namespace {

// Zip stores numbers low byte first, the opposite of class files: 0x0314 is written as 14 03.
void put2(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put4(std::vector<uint8_t>& b, uint32_t v) {
    put2(b, v & 0xFFFF);
    put2(b, v >> 16);
}

// Raw deflate data (no zlib header), as zip entries hold it.
std::vector<uint8_t> deflateRaw(const std::vector<uint8_t>& in) {
    z_stream z{};
    // The negative window size, -15, asks zlib for a 32 KB window without the zlib header and
    // checksum.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib: cannot initialise deflate");
    // deflateBound gives room for the worst case, so a single call with Z_FINISH must reach the
    // end; any other result is an error.
    std::vector<uint8_t> out(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int rc = deflate(&z, Z_FINISH);
    // Read before deflateEnd releases the stream's state.
    size_t n = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("zlib: deflate failed");
    out.resize(n);
    return out;
}

}  // namespace

// Packs the date into the upper 16 bits and the time into the lower. 2021-03-04 05:06:08 gives the
// date 41<<9 | 3<<5 | 4 = 0x5264 and the time 5<<11 | 6<<5 | 4 = 0x28C4, so 0x526428C4. Seconds
// are halved, so odd ones round down. The year has seven bits counted from 1980, and earlier dates
// become its first day.
uint32_t dosTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) return dosTime(1980, 1, 1, 0, 0, 0);
    uint32_t date = uint32_t((year - 1980) << 9 | month << 5 | day);
    uint32_t time = uint32_t(hour << 11 | minute << 5 | second / 2);
    return date << 16 | time;
}

ZipWriter::ZipWriter(const std::string& path, uint32_t dosTime) : path_(path), dosTime_(dosTime) {
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
}

// Closes the file when finish did not, for instance after an exception. The archive then has no
// directory, and removing it is left to the caller.
ZipWriter::~ZipWriter() {
    if (f_) std::fclose(f_);
}

void ZipWriter::write(const void* p, size_t n) {
    if (n && std::fwrite(p, 1, n, f_) != n) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    offset_ += n;
    // Keeps every offset and size within the 32-bit fields that add and finish cast them to.
    if (offset_ > 0x7FFFFFFF) throw std::runtime_error(path_ + ": archive would exceed 2 GB");
}

void ZipWriter::add(const std::string& name, const std::vector<uint8_t>& data) {
    if (!f_) throw std::runtime_error(path_ + ": archive already finished");
    // The end record counts entries in 16 bits.
    if (central_.size() >= 0xFFFF) throw std::runtime_error(path_ + ": more than 65535 entries");
    if (name.empty() || name.size() > 0xFFFF) throw std::runtime_error("bad zip entry name");
    if (data.size() > 0x7FFFFFFF) throw std::runtime_error(name + ": entry too large");

    Central c;
    c.name = name;
    c.crc = uint32_t(crc32(crc32(0, nullptr, 0), data.data(), uInt(data.size())));
    c.size = uint32_t(data.size());
    // Taken before the header is written, since the directory must point to the start of the local
    // header.
    c.offset = uint32_t(offset_);
    std::vector<uint8_t> packed = deflateRaw(data);
    const std::vector<uint8_t>* payload = &packed;
    c.method = 8;
    // Data that deflate does not shrink is stored as it is. This covers empty data, whose deflated
    // form still has a few bytes.
    if (packed.size() >= data.size()) {
        payload = &data;
        c.method = 0;
    }
    c.csize = uint32_t(payload->size());

    std::vector<uint8_t> h;
    put4(h, 0x04034B50);
    put2(h, c.method == 8 ? 20 : 10);  // version needed
    put2(h, 0);                        // flags: sizes are in this header
    put2(h, c.method);
    put4(h, dosTime_);
    put4(h, c.crc);
    put4(h, c.csize);
    put4(h, c.size);
    put2(h, uint32_t(name.size()));
    put2(h, 0);
    h.insert(h.end(), name.begin(), name.end());
    write(h.data(), h.size());
    write(payload->data(), payload->size());
    // Noted after both writes succeeded, so the directory lists no entry that is only partly
    // written.
    central_.push_back(std::move(c));
}

void ZipWriter::finish() {
    if (!f_) throw std::runtime_error(path_ + ": archive already finished");
    uint64_t start = offset_;
    std::vector<uint8_t> d;
    // Each record repeats the method, time, checksum and sizes of the local header and adds the
    // offset. The two must agree, as readers may compare them.
    for (const Central& c : central_) {
        put4(d, 0x02014B50);
        put2(d, 0x0314);  // made by: Unix, 2.0
        put2(d, c.method == 8 ? 20 : 10);
        put2(d, 0);
        put2(d, c.method);
        put4(d, dosTime_);
        put4(d, c.crc);
        put4(d, c.csize);
        put4(d, c.size);
        put2(d, uint32_t(c.name.size()));
        put2(d, 0);  // extra
        put2(d, 0);  // comment
        put2(d, 0);  // disk
        put2(d, 0);  // internal attributes
        // The Unix mode sits in the upper 16 bits; it is read as such because the made-by field
        // above names Unix.
        put4(d, 0100644u << 16);  // external attributes: a regular file, rw-r--r--
        put4(d, c.offset);
        d.insert(d.end(), c.name.begin(), c.name.end());
    }
    write(d.data(), d.size());
    std::vector<uint8_t> e;
    put4(e, 0x06054B50);
    put2(e, 0);
    put2(e, 0);
    // Written twice: the entries on this disk and those in the whole archive, which are the same
    // for an archive in one piece.
    put2(e, uint32_t(central_.size()));
    put2(e, uint32_t(central_.size()));
    put4(e, uint32_t(d.size()));
    put4(e, uint32_t(start));
    put2(e, 0);
    write(e.data(), e.size());
    std::FILE* f = f_;
    // Cleared before closing, since fclose ends the stream even when it fails and the destructor
    // must not close it again. fclose also flushes buffered data, so a full disk may show up only
    // here.
    f_ = nullptr;
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
}

}  // namespace stubgen
