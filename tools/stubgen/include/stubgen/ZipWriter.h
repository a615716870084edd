// A small writer of zip archives: entries deflated with zlib (or stored when
// that is not smaller), local headers, central directory, end record. No
// zip64: at most 65535 entries and archives below 2 GB.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace stubgen {

class ZipWriter {
public:
    // Opens path for writing; throws std::runtime_error with the reason.
    // dosTime is the DOS date (high half) and time (low half) of every entry.
    ZipWriter(const std::string& path, uint32_t dosTime);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void add(const std::string& name, const std::vector<uint8_t>& data);
    // Writes the central directory and closes the file; throws on any error.
    void finish();

    size_t entries() const { return central_.size(); }

private:
    struct Central {
        std::string name;
        uint16_t method;
        uint32_t crc, csize, size, offset;
    };
    void write(const void* p, size_t n);

    std::string path_;
    std::FILE* f_ = nullptr;
    uint32_t dosTime_;
    uint64_t offset_ = 0;
    std::vector<Central> central_;
};

// DOS date and time (local fields as given) packed as in zip headers.
uint32_t dosTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace stubgen
