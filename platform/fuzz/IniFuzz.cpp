// Fuzz target: the order-preserving INI reader and writer. Settings files
// are edited by hand and by other programs, so any bytes may arrive.
// Checks that an untouched file is written back byte for byte, and that a
// key written through the API reads back after a save and a new load while
// every other key keeps its value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFile.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    platform::IniFile ini;
    ini.Parse(text);
    check(ini.ToString() == text);

    // The first keys of the file, with their values as read.
    std::vector<std::pair<std::string, std::string>> keys;
    for (const auto& s : ini.SectionNames()) {
        for (const auto& k : ini.KeyNames(s)) {
            if (keys.size() < 16) keys.emplace_back(s, k);
        }
    }
    for (size_t i = 0; i < keys.size(); i++) {
        platform::IniFile copy;
        copy.Parse(text);
        copy.WriteString(keys[i].first, keys[i].second, "fuzz value");
        platform::IniFile again;
        again.Parse(copy.ToString());
        check(again.ReadString(keys[i].first, keys[i].second) == "fuzz value");
        for (size_t j = 0; j < keys.size(); j++) {
            if (j == i) continue;
            std::string before = ini.ReadString(keys[j].first, keys[j].second);
            std::string after = again.ReadString(keys[j].first, keys[j].second);
            // Names compare without ASCII case: another spelling is the same key.
            bool alias = sameName(keys[i].first, keys[j].first) && sameName(keys[i].second, keys[j].second);
            check(alias || before == after);
        }
    }
    // A new section and key at the end of whatever was there.
    ini.WriteString("fuzz section", "fuzz key", "1");
    platform::IniFile last;
    last.Parse(ini.ToString());
    check(last.ReadString("fuzz section", "fuzz key") == "1");
    return 0;
}
