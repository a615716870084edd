// The process-wide settings that the compiler reads by name ("user.language",
// "tarnwick.home", "file.encoding", "tarnwick.compiler.file.encoding", ...).
// The drivers and the build service set them from their options; unset
// settings fall back to what the environment says.
#pragma once

#include <optional>
#include <string>

namespace compiler {

class SystemProperties {
public:
    // The value, or nullopt when unset. "user.language" defaults to the
    // language of the locale environment (LC_ALL, LC_MESSAGES, LANG; "en" for
    // C, POSIX or none); "file.encoding" defaults to "UTF-8".
    static std::optional<std::string> get(const std::string& key);
    static std::string get(const std::string& key, const std::string& otherwise);
    static void set(const std::string& key, const std::string& value);
    // Makes the key unset again (its default applies).
    static void clear(const std::string& key);
};

}  // namespace compiler
