// What the translated trees mean: each program under tests/programs is
// compiled by twcomp and run on the JDK's JVM, and made by twmake-native
// with "-native", whose runner then runs the recorded trees of its main
// method; both runs print the same and end with the same status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/frontend/native/tests/ShellRun.h"

#ifndef TW_TWCOMP
#define TW_TWCOMP ""
#endif

namespace {

namespace fs = std::filesystem;

using Shell = nativetest::ShellResult;

// stdout only; stderr goes to `errFile`.
Shell shell(const std::string& command, const fs::path& errFile) {
    return nativetest::RunShell(command + " 2>'" + errFile.string() + "'");
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string java() {
    if (const char* home = std::getenv("JAVA_HOME")) return std::string(home) + "/bin/java";
    if (fs::exists("/usr/lib/jvm/java-17-openjdk-amd64/bin/java")) return "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";
    return "java";
}

std::vector<std::string> programs() {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(TW_NATIVE_PROGRAMS, ec))
        if (e.path().extension() == ".java") r.push_back(e.path().stem().string());
    std::sort(r.begin(), r.end());
    return r;
}

class ProgramRun : public ::testing::TestWithParam<std::string> {
protected:
    fs::path dir;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tw_native_run_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Compiles and runs one program both ways; `options` go to twmake-native.
void expectSameAsJvm(const fs::path& dir, const std::string& name, const std::string& options) {
    fs::copy_file(fs::path(TW_NATIVE_PROGRAMS) / (name + ".java"), dir / (name + ".java"),
                  fs::copy_options::overwrite_existing);
    std::string cd = "cd '" + dir.string() + "' && ";

    Shell comp = shell(cd + "'" TW_TWCOMP "' -nowarn -d jvm " + name + ".java", dir / "comp.err");
    ASSERT_EQ(comp.status, 0) << comp.out << readAll(dir / "comp.err");
    Shell jvm = shell(cd + "'" + java() + "' -Xverify:all -cp jvm " + name, dir / "jvm.err");
    ASSERT_FALSE(jvm.out.empty()) << readAll(dir / "jvm.err");

    Shell nat = shell(cd + "ASAN_OPTIONS=detect_leaks=0 '" TW_TWMAKE_NATIVE "' -run " + name +
                          " -quiet -nowarn -native " + options + " -d nat " + name + ".java",
                      dir / "nat.err");
    EXPECT_EQ(nat.out, jvm.out) << name << " " << options << "\n" << readAll(dir / "nat.err");
    EXPECT_EQ(nat.status, jvm.status) << name << " " << options << "\n" << readAll(dir / "nat.err");
    // The checked build reports undefined behaviour and goes on.
    std::string err = readAll(dir / "nat.err");
    EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
    EXPECT_EQ(err.find("runner:"), std::string::npos) << err;
}

TEST_P(ProgramRun, PrintsWhatTheJvmPrints) {
    if (std::string(TW_TWCOMP).empty()) GTEST_SKIP() << "twcomp not built";
    expectSameAsJvm(dir, GetParam(), "");
}

// With "-unsafe" references are cast and stored into arrays unchecked; the
// programs that need no failed cast print the same.
TEST_F(ProgramRun, UnsafeOptimisationsKeepTheMeaning) {
    if (std::string(TW_TWCOMP).empty()) GTEST_SKIP() << "twcomp not built";
    for (const char* name : {"ObjectArrays", "Virtual", "Interfaces", "Sorting", "ArraysOfArrays"})
        expectSameAsJvm(dir, name, "-unsafe");
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramRun, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace

namespace {

// The test build of the make tool says it has a native back end, and a
// program whose make fails is not run.
TEST(TwmakeNative, BannerAndAFailedMake) {
    fs::path tmp = fs::temp_directory_path();
    Shell banner = shell("ASAN_OPTIONS=detect_leaks=0 '" TW_TWMAKE_NATIVE "'", tmp / "tw_native_banner.err");
    EXPECT_NE(banner.out.find("Corvane Make 1.2.006n for Java"), std::string::npos) << banner.out;

    std::string pattern = (tmp / "tw_native_bad_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path dir = pattern;
    std::ofstream(dir / "Bad.java") << "public class Bad { public static void main(String[] a) { int x = ; } }\n";
    Shell bad = shell("cd '" + dir.string() + "' && ASAN_OPTIONS=detect_leaks=0 '" TW_TWMAKE_NATIVE
                      "' -run Bad -nowarn -native -d nat Bad.java",
                      dir / "err");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.find("runner:"), std::string::npos);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
