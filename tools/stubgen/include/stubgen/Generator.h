// The whole run of the tool: find the JDK, extract the modules, write the
// stub archive.
#pragma once

#include <string>
#include <vector>

namespace stubgen {

struct Options {
    std::string javaHome;  // empty: $JAVA_HOME, else the `java` on the PATH
    std::string output;    // the archive to write
    // The modules asked for; the modules they require transitively come along.
    std::vector<std::string> modules{"java.base", "java.desktop", "java.sql", "java.rmi"};
};

struct Result {
    std::vector<std::string> modules;  // the modules stubbed, sorted
    size_t classes = 0;
    size_t supertypesAdded = 0;
    unsigned long long bytes = 0;  // size of the archive
    double seconds = 0;
    std::vector<std::string> warnings;
};

// Throws JdkError, FormatError or std::runtime_error; the output file is
// either written whole or left as it was.
Result generate(const Options& options);

// The modules needed for roots: the roots and every module they require
// transitively, read from the module descriptors under dir
// (<dir>/<module>/module-info.class). Throws when a module is missing.
std::vector<std::string> moduleClosure(const std::string& dir, const std::vector<std::string>& roots);

}  // namespace stubgen
