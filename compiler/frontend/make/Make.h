// The driver of the command-line make tool twmake: reads the options into the
// make engine's switches and paths, runs one make over the named sources,
// classes and packages (or prints one package's dependency information), and
// prints the error and warning counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace compiler {

class Make {
public:
    // Arguments are expanded by the shell on this platform.
    static constexpr bool Win32 = false;

    // The tool's entry: 0 after a make without errors or after the usage
    // asked for by a run without targets; 1 when errors were counted or the
    // command line was wrong; -1 after a VMT clash of "-checkvmt". A failure
    // that escapes the make is announced and passed on to the launcher.
    static int main(const std::vector<std::string>& args);

    static void printCount(const std::string& singular, const std::string& plural, int32_t count);
    static void printBanner();
};

}  // namespace compiler
