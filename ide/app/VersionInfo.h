// The program's version information: a version resource in the Windows
// layout (blocks of length, value length, type, UTF-16 key, value and
// children, each part aligned to 4 bytes), read into name=value pairs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ide::app {

struct EVersionInfoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TVersionInfo {
public:
    // Reads a version resource; raises "Invalid version info in project
    // resource file" when its format is wrong.
    void LoadFromResource(const std::string& resource);
    // The value of a version string ("ProductName"), or empty.
    std::string Value(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& Strings() const { return strings_; }

private:
    std::vector<std::pair<std::string, std::string>> strings_;
};

// Builds a version resource with one string table of the given language
// (the program's own resource is built this way).
std::string BuildVersionResource(uint16_t language, const std::vector<std::pair<std::string, std::string>>& strings);

// The program's own version resource and its strings (ProductName "Tarnwick", ...).
const std::string& ProgramVersionResource();
// Created on first use from the program's version resource.
const TVersionInfo& GetVersionInfo();

}  // namespace ide::app
