// Test-side reader of zip archives: checks what a reader of the archive relies
// on (end record, central records, local headers agreeing with them, CRC-32).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace stubgen::test {

struct ZipEntryInfo {
    uint16_t method = 0, flags = 0;
    uint32_t dosTime = 0, crc = 0, csize = 0, size = 0, offset = 0;
};

class ZipReader {
public:
    // Reads the archive's directory; throws std::runtime_error on any fault.
    explicit ZipReader(const std::string& path);
    const std::map<std::string, ZipEntryInfo>& entries() const { return entries_; }
    const std::vector<std::string>& order() const { return order_; }
    // The entry's bytes, inflated and CRC-checked; throws on any fault.
    std::vector<uint8_t> read(const std::string& name) const;

private:
    std::vector<uint8_t> data_;
    std::map<std::string, ZipEntryInfo> entries_;
    std::vector<std::string> order_;
};

// Test helpers shared by the test files.
std::string makeTempDir();
void writeText(const std::string& path, const std::string& text);
std::string readText(const std::string& path);
std::string javaHome();  // the JDK the stubs were made from
}  // namespace stubgen::test
