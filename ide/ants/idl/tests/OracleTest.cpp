// Our translator's verdicts and error lines against omniidl's over a corpus
// of valid and broken IDL files (omniidl is only the oracle; the test is
// skipped where it is not installed).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Runs both translators on each IDL file of the test data folder and reduces each run to a success
// flag and the line of its first error, 0 if none is found. The two results must agree, and the
// flag must also fit the file name, where the prefix ok_ marks a valid file.
struct Verdict {
    bool ok;
    int firstErrorLine;
};

std::string RunCapture(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // pclose waits for the command and gives its exit status, so it comes after all output has
    // been read.
    status = ::pclose(p);
    return out;
}

Verdict Read(const std::string& out, int status, const std::regex& line) {
    std::smatch m;
    int first = 0;
    // Group 1 of the pattern is the line number: "a.idl":7: gives 7.
    if (std::regex_search(out, m, line)) first = std::stoi(m[1]);
    return {status == 0, first};
}

}  // namespace

TEST(IdlOracle, VerdictsAndErrorLinesEqualOmniidls) {
    int st = 0;
    RunCapture("omniidl -V >/dev/null 2>&1", st);
    if (st != 0) GTEST_SKIP() << "omniidl is not installed (scripts/setup installs it)";
    fs::path out = fs::temp_directory_path() / ("tw-idl-oracle-" + std::to_string(::getpid()));
    int files = 0;
    for (const auto& e : fs::directory_iterator(TW_IDL_TESTDATA)) {
        if (e.path().extension() != ".idl") continue;
        ++files;
        // Both commands change into the folder and pass the bare name, because the patterns below
        // expect it without a path.
        std::string name = e.path().filename().string();
        int s1 = 0, s2 = 0;
        std::string theirs = RunCapture("cd " + std::string(TW_IDL_TESTDATA) + " && omniidl -bdump " + name + " 2>&1", s1);
        std::string ours = RunCapture("cd " + std::string(TW_IDL_TESTDATA) + " && java -Xbootclasspath/a:" +
                                          TW_QZXTOOLS_JAR + " com.tessarine.kestrix.tools.idltrans -root_dir " +
                                          out.string() + " " + name + " 2>&1", s2);
        Verdict a = Read(theirs, s1, std::regex(name + ":(\\d+):"));
        Verdict b = Read(ours, s2, std::regex("\"" + name + "\":(\\d+):"));
        EXPECT_EQ(a.ok, b.ok) << name << "\nomniidl: " << theirs << "\nours: " << ours;
        EXPECT_EQ(a.firstErrorLine, b.firstErrorLine) << name << "\nomniidl: " << theirs << "\nours: " << ours;
        EXPECT_EQ(a.ok, name.rfind("ok_", 0) == 0) << name;
    }
    // Without this, an empty folder would pass with nothing compared.
    EXPECT_GE(files, 10);
    fs::remove_all(out);
}
