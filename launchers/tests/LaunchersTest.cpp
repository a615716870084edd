// The launchers as a user runs them: real programs started with argument
// vectors, their children printing what they were given, and stand-ins of our
// own for the outside runtimes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "envlaunch/EnvLauncher.h"
#include "orbtool/OrbToolLauncher.h"
#include "platform/Process.h"

namespace {

// A code of -1 means that no exit status was obtained. When the program never started, err holds
// the reason for that instead of the program's own output.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// Runs a program with exactly these environment lines, collecting its output
// (and that of any child that keeps its streams) to the end.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment) {
    // The child sees only the environment lines passed in, so a test must name every variable it
    // relies on.
    platform::ProcessOptions o;
    o.program = program;
    o.arguments = arguments;
    o.environmentLines = environment;
    o.stdinMode = platform::StreamMode::Null;
    o.stdoutMode = platform::StreamMode::Pipe;
    o.stderrMode = platform::StreamMode::Pipe;
    std::string error;
    auto p = platform::Process::Start(o, error);
    Outcome r;
    if (!p) {
        // Code stays at -1, which no test expects, and the start error reaches the failure message
        // through the callers' "<< r.err".
        r.err = error;
        return r;
    }
    // Both pipes are read to their end before Wait; a child that fills an unread pipe would block
    // and never finish. EXPECT is used because the ASSERT macros return without a value and so
    // cannot stand in a function that returns an Outcome.
    EXPECT_TRUE(p->Communicate({}, &r.out, &r.err, error, 60000)) << error;
    auto status = p->Wait(60000);
    r.code = status ? status->Code() : -1;
    return r;
}

// Keeps the lines that begin with prefix, in order, with the prefix cut off. With the prefix
// "argv", the text "argc=1\nargv[0]=p\n" gives the single entry "[0]=p". An empty prefix keeps
// every line, blank ones included, but a closing newline adds no empty entry.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then becomes size + 1
        // and the loop ends.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a plain prefix test.
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        start = end + 1;
    }
    return lines;
}

// The order matters, since the tests compare whole lists. TEMP stands before B so that a
// replacement in place can be told from a removal followed by an append, and the entry whose name
// begins with '=' must come through unchanged.
const std::vector<std::string> kInherited = {"A=1", "=C:=C:\\work", "PATH=/usr/bin:/bin", "TEMP=/tmp", "B=2"};

struct EnvCase {
    const char* what;
    std::vector<std::string> tokens;  // after the program
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

// Option names match in any case, while variable names are case-sensitive: setting Path adds an
// entry and leaves PATH alone. A repeated name keeps its first position and takes the last value,
// so A=x followed by A=y leaves A=y at the front.
TEST(EnvLaunch, ChildGetsTheArgumentsAndEnvironmentBuiltForIt) {
    const std::vector<EnvCase> cases = {
        {"replace in place", {"-SETENV:TEMP=/x"}, {}, {"A=1", "=C:=C:\\work", "PATH=/usr/bin:/bin", "TEMP=/x", "B=2"}},
        {"remove", {"-SETENV:TEMP="}, {}, {"A=1", "=C:=C:\\work", "PATH=/usr/bin:/bin", "B=2"}},
        {"add after the inherited", {"/setenv:NEW=v"}, {}, {"A=1", "=C:=C:\\work", "PATH=/usr/bin:/bin", "TEMP=/tmp", "B=2", "NEW=v"}},
        {"later wins", {"/SETENV:A=x", "/SetEnv:A=y"}, {}, {"A=y", "=C:=C:\\work", "PATH=/usr/bin:/bin", "TEMP=/tmp", "B=2"}},
        {"names keep their case", {"/setenv:Path=/opt"}, {}, {"A=1", "=C:=C:\\work", "PATH=/usr/bin:/bin", "TEMP=/tmp", "B=2", "Path=/opt"}},
        {"value holds '='", {"/SETENV:B=k=v"}, {}, {"A=1", "=C:=C:\\work", "PATH=/usr/bin:/bin", "TEMP=/tmp", "B=k=v"}},
        {"arguments in order, one each; minimise not passed on",
         {"x", "a b", "/minimize", "-SETENV:B=3", "\"q\"", ""},
         {"x", "a b", "\"q\"", ""},
         {"A=1", "=C:=C:\\work", "PATH=/usr/bin:/bin", "TEMP=/tmp", "B=3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {TW_PRINTARGS};
        args.insert(args.end(), c.tokens.begin(), c.tokens.end());
        Outcome r = RunProgram(TW_ENVLAUNCH, args, kInherited);
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<std::string> argv = {TW_PRINTARGS};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::vector<std::string> shown;
        // Built in the form Lines leaves once "argv" is cut off, such as "[1]=x". Comparing the
        // full lists also catches a surplus argument, and an empty one must still appear, as
        // "[4]=".
        for (std::size_t i = 0; i < argv.size(); ++i) shown.push_back("[" + std::to_string(i) + "]=" + argv[i]);
        EXPECT_EQ(Lines(r.out, "argv"), shown);
        EXPECT_EQ(Lines(r.out, "env="), c.environment);
    }
}

// Exit code 2 stands for a command line that cannot be used, and 1 for a usable one whose program
// could not be started.
TEST(EnvLaunch, BadInputAndFailedStartsAreReported) {
    Outcome none = RunProgram(TW_ENVLAUNCH, {}, kInherited);
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("no program given"), std::string::npos) << none.err;

    Outcome missing = RunProgram(TW_ENVLAUNCH, {"/nonexistent/program", "x"}, kInherited);
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot start '/nonexistent/program'"), std::string::npos) << missing.err;

    Outcome notOnPath = RunProgram(TW_ENVLAUNCH, {"tw-no-such-program"}, kInherited);
    EXPECT_EQ(notOnPath.code, 1);
    EXPECT_NE(notOnPath.err.find("not found on PATH"), std::string::npos) << notOnPath.err;

    // The first token has no '=' at all, the second has nothing before it; both are refused with
    // the same message.
    for (const char* token : {"/SETENV:NOVALUE", "-setenv:=x"}) {
        Outcome bad = RunProgram(TW_ENVLAUNCH, {TW_PRINTARGS, token}, kInherited);
        EXPECT_EQ(bad.code, 2) << token;
        EXPECT_NE(bad.err.find("names no variable"), std::string::npos) << bad.err;
        // The child prints its argc line before anything else, so empty output shows that it did
        // not run.
        EXPECT_EQ(bad.out, "") << "nothing is started on bad input";
    }
}

// ---- crvdbkjv ----------------------------------------------------------------------

TEST(OldVmHost, HandsItsWholeVectorToJavaMainUnderTheVmControlWord) {
    Outcome r = RunProgram(TW_CRVDBKJV, {"-classpath", "a b", "Main", "--exit=7"}, {std::string("TW_JAVAI=") + TW_FAKE_JAVAI});
    EXPECT_EQ(r.code, 7) << r.err;
    // The empty prefix compares the entire output, so an extra line fails too. The count of 5 is
    // the program itself plus the four arguments.
    EXPECT_EQ(Lines(r.out, ""), (std::vector<std::string>{"java_main argc=5", std::string("argv[0]=") + TW_CRVDBKJV,
                                                           "argv[1]=-classpath", "argv[2]=a b", "argv[3]=Main",
                                                           "argv[4]=--exit=7", "fpcw=0x023f"}));
}

TEST(OldVmHost, MissingRuntimeOrEntryIsNamedAndNeverCalled) {
    Outcome unset = RunProgram(TW_CRVDBKJV, {"Main"}, {});
    EXPECT_EQ(unset.code, 1);
    EXPECT_NE(unset.err.find("'libjavai.so' is missing: set TW_JAVAI"), std::string::npos) << unset.err;

    Outcome relative = RunProgram(TW_CRVDBKJV, {"Main"}, {"TW_JAVAI=libjavai.so"});
    EXPECT_EQ(relative.code, 1);
    EXPECT_NE(relative.err.find("is not an absolute path"), std::string::npos) << relative.err;

    Outcome gone = RunProgram(TW_CRVDBKJV, {"Main"}, {"TW_JAVAI=/nonexistent/libjavai.so"});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find("'/nonexistent/libjavai.so' is missing (named by TW_JAVAI)"), std::string::npos) << gone.err;

    // Here the library is present but lacks the function, so the failure comes after the path
    // checks exercised above.
    Outcome noEntry = RunProgram(TW_CRVDBKJV, {"Main"}, {std::string("TW_JAVAI=") + TW_FAKE_JAVAI_NO_ENTRY});
    EXPECT_EQ(noEntry.code, 1);
    EXPECT_NE(noEntry.err.find("has no entry java_main"), std::string::npos) << noEntry.err;
    EXPECT_EQ(noEntry.out, "");
}

// ---- ORB tool launchers ------------------------------------------------------------

std::vector<std::string> Expected(const char* program, std::vector<std::string> entries) {
    // Entry 0 is the program, so argc is one more than the entries, and the closing null sits at
    // index argc. The eight entries of the first tool below give argc=9 and a null at argv[9].
    std::vector<std::string> lines = {std::string("create ") + program, "init argc=" + std::to_string(entries.size() + 1),
                                      std::string("argv[0]=") + program};
    for (std::size_t i = 0; i < entries.size(); ++i) lines.push_back("argv[" + std::to_string(i + 1) + "]=" + entries[i]);
    lines.push_back("argv[" + std::to_string(entries.size() + 1) + "] is null");
    lines.push_back("launch");
    lines.push_back("destroy");
    return lines;
}

TEST(OrbTools, EachToolHandsTheRuntimeItsVectorAndEndsWithItsExitCode) {
    const std::vector<std::string> env = {std::string("TW_QZXRUNTIME=") + TW_FAKE_QZX};
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        std::vector<std::string> entries;  // after entry 0
        // The tools differ here: --status=5 makes the second end with 5, while the third is given
        // --status=3 and still ends with 0.
        int code;
    };
    const std::vector<Case> cases = {
        {TW_IDLTRANS, {"-d", "out", "x.idl"},
         {"-QZXaddJar", "qzxtools.jar", "-QZXprop", "ORBdisableLocator", "com.tessarine.kestrix.tools.idltrans", "-d", "out", "x.idl"},
         0},
        {TW_WMCONFIG, {"--status=5"},
         {"-QZXaddJar", "wmconfig.jar", "-QZXaddJar", "qzxwm.jar", "-QZXaddJar", "swingall.jar",
          "com.tessarine.kestrix.wardmoor.propertyeditor.PropertyEditor", "--status=5"},
         5},
        {TW_CERTASK, {"--status=3"},
         {"-QZXaddJar", "certask.jar", "-QZXaddJar", "swingall.jar", "com.tessarine.kestrix.ssl.certreq.certreqtool.CertReqTool", "--status=3"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        Outcome r = RunProgram(c.program, c.arguments, env);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(Lines(r.out, ""), Expected(c.program, c.entries));
    }
}

TEST(OrbTools, TheVectorsRoomBoundsTheArguments) {
    const std::vector<std::string> env = {std::string("TW_QZXRUNTIME=") + TW_FAKE_QZX};
    // certask: entry 0, four fixed entries and the main class leave room for 4090 arguments.
    std::vector<std::string> fits(4090, "a");
    Outcome ok = RunProgram(TW_CERTASK, fits, env);
    EXPECT_EQ(ok.code, 0) << ok.err;
    // The newline in the pattern pins the whole number, so a longer one starting with 4096 would
    // not match.
    EXPECT_NE(ok.out.find("init argc=4096\n"), std::string::npos);

    fits.push_back("b");
    Outcome tooMany = RunProgram(TW_CERTASK, fits, env);
    EXPECT_EQ(tooMany.code, 2);
    EXPECT_NE(tooMany.err.find("at most 4096 entries, 4097 were given"), std::string::npos) << tooMany.err;
    // The vector is refused as a whole, not cut short: no runtime call has printed anything.
    EXPECT_EQ(tooMany.out, "");
}

TEST(OrbTools, MissingRuntimeOrEntryIsNamedAndNothingIsCalled) {
    Outcome unset = RunProgram(TW_IDLTRANS, {"x.idl"}, {});
    EXPECT_EQ(unset.code, 1);
    EXPECT_NE(unset.err.find("'libqzxruntime.so' is missing: set TW_QZXRUNTIME"), std::string::npos) << unset.err;

    Outcome noLaunch = RunProgram(TW_CERTASK, {}, {std::string("TW_QZXRUNTIME=") + TW_FAKE_QZX_NO_LAUNCH});
    EXPECT_EQ(noLaunch.code, 1) << "a launcher that could not launch does not end with 0";
    EXPECT_NE(noLaunch.err.find("has no entry QZXRuntime_launch"), std::string::npos) << noLaunch.err;
    // The missing launch entry has to be noticed before create or init is called, otherwise their
    // lines would show here.
    EXPECT_EQ(noLaunch.out, "");
}

// The routine behind the programs, for what a child cannot show: /MINIMIZE is taken.
TEST(EnvLaunch, PlanTakesMinimizeInAnyCase) {
    launchers::EnvLaunchPlan plan;
    std::string error;
    // ASSERT stops the test on failure, as the plan is worth checking only after success. Neither
    // the program nor the switch counts among plan.arguments, hence the empty list.
    ASSERT_TRUE(launchers::PlanEnvLaunch({"prog", "/Minimize"}, {}, plan, error));
    EXPECT_TRUE(plan.minimize);
    EXPECT_TRUE(plan.arguments.empty());
}

}  // namespace
