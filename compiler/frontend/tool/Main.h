// The driver of the command-line compiler twcomp: reads the options, compiles
// the named sources in one call of the compiler facade, with every class-path
// entry and the current directory wrapped so that needed sources are compiled
// along, and prints the error and warning counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compiler {

class Storage;

class Main {
public:
    // The native back end's options are recognised only while this is set;
    // nothing in this system sets it.
    static inline bool nativeBackend = false;
    // Arguments are expanded by the shell on this platform.
    static constexpr bool Win32 = false;

    // The tool's entry: 0 after a compile without errors or after the usage,
    // 1 when errors were counted. A failure that escapes the compile is
    // announced and passed on to the launcher.
    static int main(const std::vector<std::string>& args);
    // Leaves the compiler as a new process has it after a run of `main` in
    // this process (for callers that compile more than once: the tests, the
    // fuzz target). The caller's zone stays current.
    static void resetAfterRun();

    // Nothing for 0; else "<count> <singular|plural>" as one line.
    static void printCount(const std::string& singular, const std::string& plural, int32_t count);
    static void printBanner();

    static Storage* makeSmart(Storage* s);
    static std::vector<Storage*> makeSmart(const std::vector<Storage*>& s);
};

}  // namespace compiler
