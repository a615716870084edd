// Whole Java programs in tests: sources written to a temporary directory,
// compiled once by javac and once by this compiler's tool driver, each build
// run on the JDK's JVM with full verification, so a test compares what the
// two builds print. Use this for every test that compiles source text to
// class files and runs them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace compiler::test {

// Runs a shell command with stderr merged into stdout; answers the exit
// status (-1 when it did not end normally).
int runCommand(const std::string& command, std::string& output);

// A tool of the installed JDK (JAVA_HOME, else the Debian OpenJDK 17).
std::string javaTool(const char* tool);

// True when the stub library the compiler reads as its boot class path is
// there (it is built with the tests).
bool haveJdkStubs();

// "N text @line" for each error the tool printed (`path:line: error #N: text`),
// one per line; with `withColumn`, "@line:column", the column read from the
// caret under the quoted source line.
std::string toolErrors(const std::string& out, bool withColumn = false);

class JvmProgram {
public:
    JvmProgram();
    ~JvmProgram();
    JvmProgram(const JvmProgram&) = delete;
    JvmProgram& operator=(const JvmProgram&) = delete;

    // The root; sources go to src/, javac's classes to javac/, ours to ours/.
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path src() const { return dir_ / "src"; }

    // Writes a source below src/ ("p/A.java") and remembers it for compiling.
    void write(const std::string& relPath, const std::string& text);

    // javac over every written source; a failure fails the test.
    void compileWithJavac(const std::vector<std::string>& options = {});

    // This compiler over every written source (or `files`, relative to src/),
    // through the twcomp driver with -d ours and src/ on the class path.
    // Answers the driver's exit status; `output` gets what it printed.
    int compileWithOurs(std::string& output, const std::vector<std::string>& options = {},
                        const std::vector<std::string>& files = {});

    // Runs `mainClass` from "javac" or "ours" with -Xverify:all; answers the
    // exit status, `output` gets stdout and stderr.
    int run(const std::string& build, const std::string& mainClass, std::string& output,
            const std::string& args = "");

    // Both builds, both runs: expects our compile to succeed and both runs to
    // print the same. Answers our run's output.
    std::string expectSameAsJavac(const std::string& mainClass);

    // javap of a class of our build (options such as "-p -c" or "-v").
    std::string javap(const std::string& className, const std::string& options = "-p -c");

private:
    std::filesystem::path dir_;
    std::vector<std::string> sources_;
};

}  // namespace compiler::test
