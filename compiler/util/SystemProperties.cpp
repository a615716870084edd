/*
 * Holds named settings in one map for the whole process. A lookup asks the map first, then works
 * out a default for two keys, so an explicit setting wins until it is cleared.
 */
#include "compiler/util/SystemProperties.h"

#include <cstdlib>
#include <map>

namespace compiler {

namespace {
// Built on the first call, so static initializers elsewhere can use it whatever their order.
std::map<std::string, std::string>& table() {
    static std::map<std::string, std::string> values;
    return values;
}

// The language of the locale environment, as the Java runtime derives it.
std::string localeLanguage() {
    // The first variable that is set and not empty decides: with LC_ALL empty and LANG
    // "de_DE.UTF-8", the result is "de".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string locale = value;
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "en";
        size_t end = locale.find_first_of("_.@");
        std::string language = locale.substr(0, end);
        return language.empty() ? "en" : language;
    }
    return "en";
}
}  // namespace

std::optional<std::string> SystemProperties::get(const std::string& key) {
    auto it = table().find(key);
    if (it != table().end()) return it->second;
    if (key == "user.language") return localeLanguage();
    if (key == "file.encoding") return std::string("UTF-8");
    return std::nullopt;
}

std::string SystemProperties::get(const std::string& key, const std::string& otherwise) {
    auto value = get(key);
    // A key set to the empty string counts as set, so the fallback is not used.
    return value ? *value : otherwise;
}

void SystemProperties::set(const std::string& key, const std::string& value) { table()[key] = value; }

void SystemProperties::clear(const std::string& key) { table().erase(key); }

}  // namespace compiler
