// Whole programs built twice, by the installed twcomp and by the JDK's javac,
// each build run on the JDK's JVM with full verification: both runs must end
// the same way and print the same. The programs are the files of programs/
// (one program per .java file, main class named after the file), the
// directories of programs/ (a program of several packages; its file
// "main-class" names the main class) and the sample project under samples/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace {

namespace fs = std::filesystem;

struct Program {
    std::string name;       // the test's name
    fs::path root;          // the program's one file, or the root of its packages
    std::string mainClass;  // dotted
};

// gtest prints a parameter with this instead of its bytes.
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

std::string readFirstLine(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::vector<Program> discoverPrograms() {
    std::vector<Program> programs;
    std::error_code ec;
    fs::path corpus = TW_CORPUS_DIR;
    for (const auto& e : fs::directory_iterator(corpus, ec)) {
        fs::path p = e.path();
        if (e.is_regular_file() && p.extension() == ".java") {
            programs.push_back({p.stem().string(), p, p.stem().string()});  // one file
        } else if (e.is_directory() && fs::exists(p / "main-class")) {
            programs.push_back({p.filename().string(), p, readFirstLine(p / "main-class")});
        }
    }
    std::sort(programs.begin(), programs.end(), [](const Program& a, const Program& b) { return a.name < b.name; });
    fs::path samples = fs::path(TW_SAMPLES_DIR) / "src";
    if (fs::exists(samples, ec)) programs.push_back({"sample", samples, "sample.calc.Main"});
    return programs;
}

std::string javaTool(const char* tool) {
    const char* home = std::getenv("JAVA_HOME");
    if (home != nullptr && *home != '\0' && fs::exists(fs::path(home) / "bin" / tool)) {
        return (fs::path(home) / "bin" / tool).string();
    }
    return tool;  // from the PATH
}

using twtest::Outcome;

// Generous: twcomp runs under the sanitizers in the test build.
Outcome runProcess(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd) {
    return twtest::runProgram(program, args, cwd, 300000);
}

// The .java files below root, relative to it, in a stable order.
std::vector<std::string> sourcesBelow(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && e.path().extension() == ".java") {
            files.push_back(fs::relative(e.path(), root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

class TwcompCorpusTest : public ::testing::TestWithParam<Program> {
protected:
    fs::path dir;

    void SetUp() override {
        // Unique per run: two build trees may run this test at the same time.
        dir = fs::temp_directory_path() /
              ("tw_corpus_" + GetParam().name + "_" + std::to_string(std::random_device()()));
        fs::remove_all(dir);
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "javac");
        fs::create_directories(dir / "twcomp");
        // Each program compiles in a copy of its own, so that no other
        // program's sources are on its class path.
        const Program& p = GetParam();
        if (fs::is_regular_file(p.root)) {
            fs::copy_file(p.root, dir / "src" / p.root.filename());
        } else {
            fs::copy(p.root, dir / "src", fs::copy_options::recursive);
        }
    }

    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
};

TEST_P(TwcompCorpusTest, RunsAsWhenCompiledByJavac) {
    ASSERT_TRUE(fs::exists(TW_TWCOMP)) << TW_TWCOMP;
    const Program& p = GetParam();
    fs::path src = dir / "src";
    std::vector<std::string> files = sourcesBelow(src);
    ASSERT_FALSE(files.empty());

    std::vector<std::string> javacArgs = {"-source", "8", "-target", "8", "-nowarn", "-Xlint:none",
                                          "-encoding", "UTF-8", "-d", (dir / "javac").string()};
    javacArgs.insert(javacArgs.end(), files.begin(), files.end());
    Outcome javac = runProcess(javaTool("javac"), javacArgs, src);
    ASSERT_EQ(javac.status, 0) << "javac failed on " << p.name << ": " << javac.failure << javac.out << javac.err;

    std::vector<std::string> twArgs = {"-quiet", "-encoding", "UTF-8", "-classpath", ".", "-d",
                                       (dir / "twcomp").string()};
    twArgs.insert(twArgs.end(), files.begin(), files.end());
    Outcome tw = runProcess(TW_TWCOMP, twArgs, src);
    ASSERT_EQ(tw.status, 0) << "twcomp failed on " << p.name << ": " << tw.failure << tw.out << tw.err;

    std::vector<std::string> javaArgs = {"-Xverify:all", "-cp", "", p.mainClass};
    javaArgs[2] = (dir / "javac").string();
    Outcome expected = runProcess(javaTool("java"), javaArgs, dir);
    ASSERT_EQ(expected.status, 0) << "the javac build of " << p.name << " failed: " << expected.out << expected.err;
    javaArgs[2] = (dir / "twcomp").string();
    Outcome actual = runProcess(javaTool("java"), javaArgs, dir);
    EXPECT_EQ(actual.status, expected.status) << actual.err;
    EXPECT_EQ(actual.out, expected.out) << "stderr of the twcomp build:\n" << actual.err;
    EXPECT_EQ(actual.err, "");
}

std::string testName(const ::testing::TestParamInfo<Program>& info) {
    std::string n = info.param.name;
    for (char& c : n) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(Programs, TwcompCorpusTest, ::testing::ValuesIn(discoverPrograms()), testName);

}  // namespace
