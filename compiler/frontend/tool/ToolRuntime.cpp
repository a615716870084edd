/*
 * Sets up and ends the process-wide settings of the tools. create() checks the VM options in order
 * and stores "D" options as system properties, then fills in the class path properties that are
 * still absent. destroy() stops the background writer and closes the open outputs.
 */
#include "compiler/frontend/tool/ToolRuntime.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "compiler/frontend/tool/SmartDir.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/util/SystemProperties.h"

namespace compiler {

namespace {

// Tests the range from "from" up to but not including "to". An empty range fails, which is why "m"
// is no size and neither "2." nor ".5" is a decimal. The cast keeps negative char values away from
// isdigit, for which they are undefined.
bool allDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; i++) if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// A number with an optional unit: 64m, 4096, 1g.
bool isSize(const std::string& s) {
    if (s.empty()) return false;
    size_t end = s.size();
    if (std::string("kKmMgG").find(s.back()) != std::string::npos) end--;
    return allDigits(s, 0, end);
}

// A decimal number: 2, 2.5.
bool isDecimal(const std::string& s) {
    size_t dot = s.find('.');
    if (dot == std::string::npos) return allDigits(s, 0, s.size());
    return allDigits(s, 0, dot) && allDigits(s, dot + 1, s.size());
}

}  // namespace

// The writes are finished before the outputs are closed, so the writer does not lose a file it is
// still using.
void ToolRuntime::destroy() {
    SmartDir::compiler = nullptr;
    PlainFile::finishBackgroundWrites(false);
    PlainFile::closeOpenOutputs();
}

std::string ToolRuntime::defaultBootClassPath(const std::string& programPath) {
    if (programPath.empty()) return {};
    std::filesystem::path dir = std::filesystem::path(programPath).parent_path();
    // /opt/tool/bin/twcomp gives /opt/tool/lib/jdkstubs.jar; a bare "twcomp" has no parent and
    // gives ../lib/jdkstubs.jar, relative to the current directory.
    return (dir / ".." / "lib" / "jdkstubs.jar").lexically_normal().string();
}

int32_t ToolRuntime::create(const std::vector<std::string>& options, const std::string& programPath,
                            std::ostream& err) {
    // Stops at the first bad option; properties set by the options before it stay set.
    for (const std::string& o : options) {
        std::string head = o.substr(0, 2);
        if (!o.empty() && o[0] == 'D' && o.size() > 1) {
            // Only the first "=" separates: "Da=b=c" sets a to "b=c", and "Da" sets a to an empty
            // value. "D=x" has no name and is a bad value, while a lone "D" ends as an
            // unrecognized option.
            size_t eq = o.find('=');
            std::string key = o.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
            std::string value = eq == std::string::npos ? std::string() : o.substr(eq + 1);
            if (key.empty()) {
                err << "invalid VM option: " << o << "\n";
                return JNI_EINVAL;
            }
            SystemProperties::set(key, value);
        } else if (head == "ms" || head == "mx") {
            if (!isSize(o.substr(2))) {
                err << "invalid VM option: " << o << "\n";
                return JNI_EINVAL;
            }
        } else if (head == "mn" || head == "mm") {
            if (!isDecimal(o.substr(2))) {
                err << "invalid VM option: " << o << "\n";
                return JNI_EINVAL;
            }
        } else {
            err << "unrecognized VM option: " << o << "\n";
            return JNI_ERR;
        }
    }
    // The defaults come after the loop so that a "D" option wins over them. An empty CLASSPATH
    // counts as unset and gives ".".
    if (!SystemProperties::get("java.class.path")) {
        const char* env = std::getenv("CLASSPATH");
        SystemProperties::set("java.class.path", env != nullptr && *env != '\0' ? env : ".");
    }
    if (!SystemProperties::get("sun.boot.class.path")) {
        std::string boot = defaultBootClassPath(programPath);
        if (!boot.empty()) SystemProperties::set("sun.boot.class.path", boot);
    }
    return JNI_OK;
}

}  // namespace compiler
