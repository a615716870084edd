/*
 * Runs the whole launch in-process with a fake runtime and fake main entries, then looks at what
 * each was given. A test writes response files into its own directory and calls run, which builds
 * argv and hands it to launcherMain. Options end up in the runtime, program arguments in the
 * global received, and messages in err. These pile up or keep old values between runs, so a test
 * with several runs resets what it checks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/launcher/Launcher.h"

using namespace launcher;

namespace {

// Globals, because ToolMain is a plain function pointer and cannot carry state; SetUp clears them
// for each test.
std::vector<std::string> received;
bool called = false;

// Answers 1 only for the single argument "fail", so a test can ask for a failing tool.
int echoMain(const std::vector<std::string>& args) {
    called = true;
    received = args;
    return args.size() == 1 && args[0] == "fail" ? 1 : 0;
}

int throwingMain(const std::vector<std::string>&) { throw std::runtime_error("user abort"); }

// Answers result from create, so a test can make the start fail. Options are appended, so a second
// run on the same object adds to those of the first; assigning a new object starts afresh.
class RecordingRuntime : public ToolRuntime {
public:
    int32_t result = 0;
    std::vector<std::string> options;
    bool destroyed = false;
    int32_t create(const JavaVMInitArgs& args) override {
        EXPECT_EQ(args.version, JNI_VERSION_1_2);
        EXPECT_FALSE(args.ignoreUnrecognized);
        for (int32_t i = 0; i < args.nOptions; i++) options.push_back(args.options[i].optionString);
        return result;
    }
    void destroy() override { destroyed = true; }
};

class LauncherTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    RecordingRuntime runtime;
    std::ostringstream err;

    void SetUp() override {
        // The test's name keeps the directories of different tests apart.
        dir = std::filesystem::temp_directory_path() /
              ("tw_launcher_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        received.clear();
        called = false;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string file(const std::string& name, const std::string& content) {
        // Binary mode writes CR LF and a missing last line end just as given.
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    }

    int run(std::vector<std::string> args, ToolMain main = echoMain, const char* name = "Main") {
        // The launcher starts reading at argv[1], so a program name has to fill the first place.
        args.insert(args.begin(), "twcomp");
        std::vector<const char*> argv;
        // The pointers refer to the strings in args, which must not change from here until the
        // launch returns.
        for (auto& a : args) argv.push_back(a.c_str());
        return launcherMain(static_cast<int>(argv.size()), argv.data(), runtime, MainClass{name, main}, err);
    }
};

}  // namespace

TEST_F(LauncherTest, SplitsVmOptionsFromProgramArguments) {
    // The prefixes are matched with case, so -MX64m goes to the program. A lone = is too short to
    // name an option and stays an argument, while =Dx=1 loses just its first =.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> options;  // after the built-in mn2.5, mm1.5
        std::vector<std::string> program;
    } cases[] = {
        {{}, {}, {}},
        {{"-mx64m", "foo", "=verbose", "bar"}, {"mx64m", "verbose"}, {"foo", "bar"}},
        {{"-MX64m", "-ms8m", "-mn1", "-mm2"}, {"ms8m", "mn1", "mm2"}, {"-MX64m"}},
        {{"=", "=Dx=1", "-m", "-classpath"}, {"Dx=1"}, {"=", "-m", "-classpath"}},
    };
    for (const Case& c : cases) {
        runtime = RecordingRuntime();
        called = false;
        EXPECT_EQ(run(c.args), 0);
        std::vector<std::string> options{"mn2.5", "mm1.5"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(runtime.options, options);
        EXPECT_TRUE(called);
        EXPECT_EQ(received, c.program);
        EXPECT_TRUE(runtime.destroyed);
    }
    EXPECT_EQ(err.str(), "");
}

TEST_F(LauncherTest, ResponseFiles) {
    // The blank line becomes an empty argument, and -ms8m is sorted out as a VM option just as on
    // the command line.
    std::string plain = file("plain.rsp", "a\n\n-ms8m\n");
    EXPECT_EQ(run({"@" + plain, "z"}), 0);
    EXPECT_EQ(received, (std::vector<std::string>{"a", "", "z"}));
    EXPECT_EQ(runtime.options.back(), "ms8m");

    // An @ line switches files: the rest of the first file is never read.
    std::string inner = file("inner.rsp", "i1\ni2");
    // The @ line closes outer.rsp, so o3 is lost; after i2 reading returns to the command line and
    // finds c.
    std::string outer = file("outer.rsp", "o1\n@" + inner + "\no3\n");
    EXPECT_EQ(run({"@" + outer, "c"}), 0);
    EXPECT_EQ(received, (std::vector<std::string>{"o1", "i1", "i2", "c"}));

    // Blanks do not split; CR LF ends a line like LF; one line end is removed.
    std::string spaced = file("spaced.rsp", " a b \r\nlast");
    EXPECT_EQ(run({"@" + spaced}), 0);
    EXPECT_EQ(received, (std::vector<std::string>{" a b ", "last"}));
}

// A response file that cannot be read, and a chain of @ lines that comes
// back to one of its files, end the run before the tool starts: the first
// would lose arguments silently, the second would never end.
TEST_F(LauncherTest, UnreadableAndCyclicResponseFilesStopTheRun) {
    // The paths are built before the files exist, since each file has to contain the name of one
    // that leads back to it.
    std::string self = (dir / "self.rsp").string();
    file("self.rsp", "a\n@" + self + "\n");
    std::string second = (dir / "second.rsp").string();
    std::string first = file("first.rsp", "f\n@" + second + "\n");
    file("second.rsp", "s\n@" + first + "\n");
    std::string missing = (dir / "missing.rsp").string();
    // An empty err means that the message is not compared; a directory is refused like a missing
    // file.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"x", "@" + missing, "y"}, "cannot read response file " + missing + "\n"},
        {{"@" + first, "z"}, "response file " + first + " is named again by a response file it leads to\n"},
        {{"@" + self}, "response file " + self + " is named again by a response file it leads to\n"},
        {{"@" + dir.string()}, ""},
    };
    for (const Case& c : cases) {
        runtime = RecordingRuntime();
        called = false;
        err.str("");
        EXPECT_EQ(run(c.args), 1) << c.args.back();
        EXPECT_FALSE(called) << c.args.back();
        // Arguments are read before the runtime is created, so a failed read leaves no options
        // here.
        EXPECT_TRUE(runtime.options.empty()) << c.args.back();
        if (!c.err.empty()) {
            EXPECT_EQ(err.str(), c.err);
        }
    }

    // The same file named twice on the command line is no chain: both reads count.
    std::string plain = file("plain.rsp", "p\n");
    // Each command line argument starts a new chain, so the second @ is not taken for a cycle.
    err.str("");
    EXPECT_EQ(run({"@" + plain, "@" + plain}), 0);
    EXPECT_EQ(received, (std::vector<std::string>{"p", "p"}));
    EXPECT_EQ(err.str(), "");
}

TEST_F(LauncherTest, LongResponseLinesAreReadInPieces) {
    // The first line fills the limit of 4095 exactly, and its line end is taken with it; otherwise
    // an empty argument would follow. The second has 4098 characters and gives pieces of 4095 and
    // 3, so three arguments arrive in all.
    std::string exact(maxLineLength, 'x');
    std::string longer(maxLineLength + 3, 'y');
    std::string rsp = file("long.rsp", exact + "\n" + longer + "\n");
    EXPECT_EQ(run({"@" + rsp}), 0);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], exact);
    EXPECT_EQ(received[1], std::string(maxLineLength, 'y'));
    EXPECT_EQ(received[2], "yyy");
}

TEST_F(LauncherTest, TablesGrowAndFill) {
    ArgList list;
    argListInit(list, 30);
    // Thirty elements fit the starting capacity; the next one doubles it to 60.
    for (int i = 0; i < 30; i++) argListAdd(list, std::to_string(i));
    EXPECT_EQ(list.size, 30);
    argListAdd(list, "30");
    EXPECT_EQ(list.size, 60);
    EXPECT_EQ(list.count, 31);
    EXPECT_EQ(list.elements[30], "30");

    std::vector<std::string> args;
    // Two built-in options leave 30 of the 32 slots, so mx0m to mx29m fit and mx30m is reported.
    // The run still succeeds.
    for (int i = 0; i < 31; i++) args.push_back("-mx" + std::to_string(i) + "m");
    EXPECT_EQ(run(args), 0);
    ASSERT_EQ(runtime.options.size(), 32u);
    EXPECT_EQ(runtime.options[31], "mx29m");
    EXPECT_EQ(err.str(), "too many VM options; ignored: mx30m\n");
}

TEST_F(LauncherTest, Failures) {
    runtime.result = -1;
    EXPECT_EQ(run({"a"}), 1);
    EXPECT_FALSE(called);
    EXPECT_EQ(err.str(), "Error (-1) occurred while creating Java VM instance\n");

    runtime = RecordingRuntime();
    err.str("");
    // A missing main entry is noticed only after the runtime was created, so the runtime must
    // still be destroyed.
    EXPECT_EQ(run({"a"}, nullptr, "com.corvane.compiler.frontend.Main"), 1);
    EXPECT_EQ(err.str(), "In class com.corvane.compiler.frontend.Main: public static void main(String argv[]) is not defined\n");
    EXPECT_TRUE(runtime.destroyed);
    err.str("");
    EXPECT_EQ(run({"a"}, nullptr, nullptr), 1);
    EXPECT_EQ(err.str(), "In class <unknown>: public static void main(String argv[]) is not defined\n");

    runtime = RecordingRuntime();
    err.str("");
    // The exception is caught in the launcher and turned into status 1, so destroy still runs.
    EXPECT_EQ(run({"a"}, throwingMain), 1);
    EXPECT_EQ(err.str(), "Exception in thread \"main\" user abort\n");
    EXPECT_TRUE(runtime.destroyed);

    // The tool's own status is the process's.
    err.str("");
    // The silent err tells this 1 from the launcher's own failures, which print a message.
    EXPECT_EQ(run({"fail"}), 1);
    EXPECT_EQ(err.str(), "");
}
