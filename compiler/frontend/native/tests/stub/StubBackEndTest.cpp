// The shipped back end and the tools over it: every operation but init
// raises InternalError, whatever its arguments; twmake "-native" stops at the
// first class's beginCompilation with a failing status and writes no VMT or
// trace file; twcomp's "-printtree" opens its trace file in the native
// output directory.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <type_traits>

#include "compiler/frontend/native/BE.h"
#include "compiler/frontend/native/tests/ShellRun.h"

#ifndef TW_TWMAKE
#define TW_TWMAKE ""
#endif
#ifndef TW_TWCOMP
#define TW_TWCOMP ""
#endif
#ifndef TW_SAMPLES_DIR
#define TW_SAMPLES_DIR ""
#endif

namespace compiler::native {
namespace {

namespace fs = std::filesystem;

// Calls an operation with every argument zero, empty or null.
template <typename R, typename... A>
bool raisesWithNothing(R (*op)(A...)) {
    try {
        op(std::decay_t<A>{}...);
    } catch (const InternalError& e) {
        return std::string(e.what()) == "InternalError";
    }
    return false;
}

TEST(StubBackEndTest, EveryOperationButInitRaisesInternalError) {
    EXPECT_FALSE(BE::nativeBackend);
    EXPECT_NO_THROW(BE::init());
    int operations = 0;
#define TW_EXPECT_RAISES(result, name, params) \
    EXPECT_TRUE(raisesWithNothing(&BE::name)) << #name; \
    operations++;
    TW_BE_OPERATIONS(TW_EXPECT_RAISES)
#undef TW_EXPECT_RAISES
    EXPECT_EQ(operations, 75);
    // Arguments make no difference.
    EXPECT_THROW(BE::genLong(5), InternalError);
    EXPECT_THROW(BE::genSym(1, 2, 3, 4, 5, 6, nullptr, ByteArray{'x'}, 1), InternalError);
    EXPECT_FALSE(BE::nativeBackend);
}

using Result = nativetest::ShellResult;

// Standard output and error together.
Result shell(const std::string& command) { return nativetest::RunShell(command + " 2>&1"); }

class ToolsOverTheStubTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        if (std::string(TW_TWMAKE).empty() || std::string(TW_TWCOMP).empty()) GTEST_SKIP() << "tools not built";
        std::string pattern = (fs::temp_directory_path() / "tw_native_stub_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    std::vector<fs::path> filesNamed(const std::string& name, const std::string& extension) const {
        std::vector<fs::path> r;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().filename() == name || (!extension.empty() && e.path().extension() == extension))
                r.push_back(e.path());
        return r;
    }
};

TEST_F(ToolsOverTheStubTest, TwmakeNativeOnTheSampleStopsAtTheFirstBackEndCall) {
    std::string src = std::string(TW_SAMPLES_DIR) + "/src";
    Result r = shell("cd '" + dir.string() + "' && '" + TW_TWMAKE + "' -native -checkvmt -printtree -d classes -sourcepath '" +
                     src + "' '" + src + "/sample/calc/Main.java'");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("internal compiler error: InternalError"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 error"), std::string::npos) << r.out;
    // Nothing was traced (the gateway prints after the call returns) and no
    // VMT file was begun.
    EXPECT_EQ(r.out.find("BE."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("allocating vmt"), std::string::npos) << r.out;
    EXPECT_TRUE(filesNamed("dump.xxx", ".vmt").empty());
    // Without "-native" the same make succeeds.
    fs::remove_all(dir / "classes");
    Result plain = shell("cd '" + dir.string() + "' && '" + TW_TWMAKE + "' -d classes -sourcepath '" + src + "' '" +
                         src + "/sample/calc/Main.java'");
    EXPECT_EQ(plain.status, 0) << plain.out;
}

TEST_F(ToolsOverTheStubTest, TwcompTraceFileGoesToTheNativeOutputDirectory) {
    std::ofstream(dir / "A.java") << "class A {}\n";
    fs::create_directories(dir / "natout");
    Result r = shell("cd '" + dir.string() + "' && '" + TW_TWCOMP + "' -printtree -n natout A.java");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir / "natout" / "dump.xxx"));
    EXPECT_FALSE(fs::exists(dir / "dump.xxx"));
    // The compiler tool knows none of the native-only options.
    Result native = shell("cd '" + dir.string() + "' && '" + TW_TWCOMP + "' -native A.java");
    EXPECT_EQ(native.status, 1);
    EXPECT_NE(native.out.find("unrecognized option: -native"), std::string::npos) << native.out;
}

}  // namespace
}  // namespace compiler::native
