/*
 * Decides where a configurable library lives and loads it, with error texts that tell the user
 * which setting to change. An environment variable named by the caller wins over the default path,
 * and the result goes through a check that the file exists before DynamicLibrary loads it.
 */
#include "platform/ConfiguredLibrary.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/HostProcess.h"

namespace platform {

namespace {
std::string Hint(const std::string& setting) { return "set " + setting + " to the absolute path of its library"; }
}  // namespace

std::string ConfiguredLibraryPath(const std::string& what, const std::string& setting,
                                  const std::string& defaultPath, std::string& error) {
    const char* value = std::getenv(setting.c_str());
    // A variable set to empty text counts as unset and falls through to the default.
    if (value && *value) {
        if (value[0] != '/') {
            error = what + ": " + setting + "='" + value + "' is not an absolute path";
            return {};
        }
        return value;
    }
    if (defaultPath.empty()) {
        error = what + " is not configured: " + Hint(setting);
        return {};
    }
    return defaultPath;
}

std::unique_ptr<DynamicLibrary> LoadConfiguredLibrary(const std::string& what, const std::string& setting,
                                                      const std::string& defaultPath, std::string& error) {
    std::string path = ConfiguredLibraryPath(what, setting, defaultPath, error);
    if (path.empty()) return nullptr;
    struct stat st;
    // Checked before loading so that a missing file gets a message naming the setting instead of
    // the loader's text.
    if (::stat(path.c_str(), &st) != 0) {
        const std::string name = path.substr(path.rfind('/') + 1);
        const char* value = std::getenv(setting.c_str());
        if (value && *value)
            error = what + " '" + path + "' is missing (named by " + setting + ")";
        else
            error = what + " '" + name + "' is missing: " + Hint(setting) + " (looked for '" + path + "')";
        return nullptr;
    }
    std::string loadError;
    auto library = DynamicLibrary::Load(path, loadError);
    if (!library) error = "cannot load " + what + " '" + path + "': " + loadError;
    return library;
}

std::string BesideProgram(const std::string& name) {
    std::string program = HostProgramPath();
    auto slash = program.rfind('/');
    // With no slash there is no known directory; the empty result, passed as a default path, reads
    // as "not configured".
    if (slash == std::string::npos) return {};
    // Keeps the slash: "/opt/app/run" and "x.so" give "/opt/app/x.so".
    return program.substr(0, slash + 1) + name;
}

}  // namespace platform
