// The runtime settings of the command-line tools, taken from the VM options
// that their launcher separates from the arguments, and the defaults that a
// Java runtime would supply: the class path from CLASSPATH (else "."), and
// the boot class path, the stub class library installed beside the program.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace compiler {

class ToolRuntime {
public:
    static constexpr int32_t JNI_OK = 0;
    static constexpr int32_t JNI_ERR = -1;
    static constexpr int32_t JNI_EINVAL = -6;

    // Accepted options: "D<name>=<value>" sets a system property;
    // "ms<size>" and "mx<size>" (a number with an optional k, m or g) and
    // "mn<n>" and "mm<n>" (a decimal number) are memory settings of a Java
    // heap, which this native runtime does not have: checked, no effect.
    // Answers JNI_OK, JNI_ERR for an unknown option or JNI_EINVAL for a bad
    // value, naming the option on `err`. `programPath` is the path of the
    // running program (empty: no boot class path default).
    static int32_t create(const std::vector<std::string>& options, const std::string& programPath, std::ostream& err);

    // Ends the runtime, and with it the process: open outputs are closed,
    // and the compile's objects are left to the end of the process, whose
    // exit gives back their memory and files at once. Destroying them one by
    // one would cost a tenth of a large compile and change nothing.
    static void destroy();

    // "<dir of program>/../lib/jdkstubs.jar".
    static std::string defaultBootClassPath(const std::string& programPath);
};

}  // namespace compiler
