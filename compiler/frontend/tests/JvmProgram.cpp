/*
 * Test harness that drives Java sources through two compilers and a JVM. javac, java and javap run
 * as child processes through runCommand, while the compiler under test runs inside the test
 * process, on a zone of its own and with its stdout captured. The methods share the temporary
 * directory and the list of written sources, so write comes before a compile, and a compile before
 * run or javap, which read the class files it left. The directory goes away with the object.
 */
#include "compiler/frontend/tests/JvmProgram.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/wait.h>

#include "compiler/frontend/tool/Main.h"
#include "compiler/frontend/tool/SmartDir.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Object.h"
#include "compiler/util/Report.h"
#include "compiler/util/SystemLog.h"
#include "compiler/util/SystemProperties.h"

namespace fs = std::filesystem;

namespace compiler::test {

int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return -1;
    std::array<char, 4096> chunk;
    // Reading to end of file before pclose keeps a talkative child from blocking on a full pipe.
    size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) output.append(chunk.data(), got);
    int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string javaTool(const char* tool) {
    const char* home = std::getenv("JAVA_HOME");
    // An empty JAVA_HOME counts as unset.
    std::string root = home != nullptr && *home != 0 ? home : "/usr/lib/jvm/java-17-openjdk-amd64";
    return root + "/bin/" + tool;
}

bool haveJdkStubs() { return fs::exists(TW_JDK_STUBS); }

// Scans for the marker ": error #" and cuts the fields around it. "A.java:3: error #550: statement
// not reachable" gives "550 statement not reachable @3": the line number sits between the marker
// and the colon before it, the error number starts 9 characters after the marker's start.
std::string toolErrors(const std::string& out, bool withColumn) {
    std::string r;
    size_t at = 0;
    while ((at = out.find(": error #", at)) != std::string::npos) {
        size_t lineStart = out.rfind(':', at - 1);
        std::string line = out.substr(lineStart + 1, at - lineStart - 1);
        size_t numStart = at + 9;
        size_t colon = out.find(": ", numStart);
        size_t eol = out.find('\n', colon);
        r += out.substr(numStart, colon - numStart) + " " + out.substr(colon + 2, eol - colon - 2) + " @" + line;
        if (withColumn) {
            std::string column = "?";
            // The quoted source line follows the message and the caret line follows that. A caret
            // at offset 4 gives column 5; without a caret line the column stays "?".
            size_t srcEnd = eol == std::string::npos ? eol : out.find('\n', eol + 1);
            if (srcEnd != std::string::npos) {
                size_t caretEnd = out.find('\n', srcEnd + 1);
                size_t caret = out.substr(srcEnd + 1, caretEnd - srcEnd - 1).find('^');
                if (caret != std::string::npos) column = std::to_string(caret + 1);
            }
            r += ":" + column;
        }
        r += "\n";
        // When the message ends the output without a newline, eol is npos and the next find ends
        // the loop.
        at = eol;
    }
    return r;
}

namespace {
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }
}  // namespace

JvmProgram::JvmProgram() {
    std::string pattern = (fs::temp_directory_path() / "tw_jvmprog_XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real directory name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    dir_ = pattern;
    fs::create_directories(src());
}

JvmProgram::~JvmProgram() {
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void JvmProgram::write(const std::string& relPath, const std::string& text) {
    fs::path p = src() / relPath;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    // Writing a path again replaces its text but lists it twice; tests that do so name the file in
    // `files` when they recompile.
    sources_.push_back(relPath);
}

void JvmProgram::compileWithJavac(const std::vector<std::string>& options) {
    std::string command = javaTool("javac") + " -nowarn -encoding ISO-8859-1 -d " + quoted(dir_ / "javac");
    for (const std::string& o : options) command += " " + o;
    for (const std::string& s : sources_) command += " " + quoted(src() / s);
    std::string output;
    // A fatal assertion leaves only this function, so expectSameAsJavac still goes on after javac
    // fails.
    ASSERT_EQ(runCommand(command, output), 0) << output;
}

int JvmProgram::compileWithOurs(std::string& output, const std::vector<std::string>& options,
                                const std::vector<std::string>& files) {
    fs::create_directories(dir_ / "ours");
    std::vector<std::string> args = {"-d", (dir_ / "ours").string(), "-classpath", src().string()};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& s : files.empty() ? sources_ : files) args.push_back((src() / s).string());

    // One compile in a zone of its own, from a clean state, as the tool runs.
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    resetCompilerState();
    SystemProperties::set("sun.boot.class.path", TW_JDK_STUBS);
    SystemProperties::set("java.class.path", src().string());
    ::testing::internal::CaptureStdout();
    int status = Main::main(args);
    // Only stdout is captured here, whereas runCommand merges stderr as well.
    output = ::testing::internal::GetCapturedStdout();
    Main::resetAfterRun();
    // The previous zone must be current again before the return destroys the local one.
    Zone::setCurrent(previous);
    SystemProperties::clear("sun.boot.class.path");
    SystemProperties::clear("java.class.path");
    return status;
}

// `args` reaches the shell unquoted, so it splits into separate program arguments.
int JvmProgram::run(const std::string& build, const std::string& mainClass, std::string& output,
                    const std::string& args) {
    return runCommand(javaTool("java") + " -Xverify:all -cp " + quoted(dir_ / build) + " " + mainClass + " " + args,
                      output);
}

std::string JvmProgram::expectSameAsJavac(const std::string& mainClass) {
    compileWithJavac();
    std::string compileOutput;
    EXPECT_EQ(compileWithOurs(compileOutput), 0) << compileOutput;
    std::string expected, actual;
    int expectedStatus = run("javac", mainClass, expected);
    int actualStatus = run("ours", mainClass, actual);
    // Exit statuses must agree too, so a program that ends with an exception passes if both builds
    // fail alike.
    EXPECT_EQ(actualStatus, expectedStatus) << actual;
    EXPECT_EQ(actual, expected);
    return actual;
}

std::string JvmProgram::javap(const std::string& className, const std::string& options) {
    std::string output;
    EXPECT_EQ(runCommand(javaTool("javap") + " " + options + " -cp " + quoted(dir_ / "ours") + " " + className,
                         output),
              0)
        << output;
    return output;
}

}  // namespace compiler::test
