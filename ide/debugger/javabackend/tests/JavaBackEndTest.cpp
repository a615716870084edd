// The Java back end on the sample program (built by twcomp, run by JDK 17):
// the client starts the registry and the back-end server (our own server
// over JDI) with the installed JDK and talks to it through the session
// object in this process's VM. The debug process is the recording one of the
// kernel client's tests.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "ide/bridge/JniVM.h"
#include "ide/debugger/javabackend/JavaBackEnd.h"
#include "ide/debugger/kernelclient/tests/ClientFixture.h"
#include "platform/PortProbe.h"
#include "ui/Application.h"

namespace {

using namespace kctest;
namespace fs = std::filesystem;

const std::string kClasses = TW_SAMPLE_CLASSES;
const std::string kSources = std::string(TW_SAMPLES_DIR) + "/src";
const std::string kJdk = "JDK (jdi)";

// Connects to port on the IPv4 address; true when something accepted.
bool Reachable(in_addr_t address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = address;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

std::vector<in_addr_t> OtherAddresses() {
    std::vector<in_addr_t> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        in_addr_t a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(a) >> 24) != 127) out.push_back(a);
    }
    freeifaddrs(list);
    return out;
}

class JavaBackEnd : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        ui::InitApplication();
        bridge::StartMainVM({});
        // Exceptions stop only where a test asks (the IDE's exception breakpoints).
        ide_.onException = [this](const TDebugCodePos& pos, ITDebugThread*, uint8_t kind, const std::string& text) {
            exceptions_.push_back({text, kind, pos.line});
            return stopOnException_;
        };
        ide_.sourceFor = [](const std::string& cls) {
            std::string rel = cls;
            std::replace(rel.begin(), rel.end(), '.', '/');
            fs::path p = fs::path(kSources) / (rel + ".java");
            return fs::exists(p) ? p.string() : std::string();
        };
    }
    std::unique_ptr<TDebugEnvironment> Environment() {
        auto env = std::make_unique<TDebugEnvironment>();
        for (const std::string& l : platform::CurrentEnvironmentLines())
            if (l.rfind("CLASSPATH=", 0) != 0 && l.rfind("LD_PRELOAD=", 0) != 0) env->push_back(l);
        env->push_back("CLASSPATH=" + kClasses);
        return env;
    }
    // Starts Main with the arguments through the factory and waits for the breakpoint at the line.
    bool startAt(const char* args, int line = 50, const std::string& jdk = kJdk) {
        const std::string program = kClasses + "/sample/calc/Main.class";
        process_ = CreateDebugProcApi(kBackEndJava, &ide_, program.c_str(), args, Environment(), dir_.c_str(), jdk, "");
        if (!process_ || process_->creationFailed()) return false;
        handle_ = process_->breakpointAdd({kSources + "/sample/calc/Main.java", line}, &tag_);
        if (!handle_) return false;
        process_->setVMParam("");
        if (process_->prepareToRun(false) != kRunOk) {
            ADD_FAILURE() << output();
            return false;
        }
        // The program waits at its start for the first run, as the debug process gives it.
        process_->run();
        // The hit is decided first, then the thread's stop is reported.
        return runUntil([&] { return ide_.stops > 0 || ide_.gone; }) && !ide_.gone && ide_.lastStopped;
    }
    std::string output() {
        std::string all;
        TDebugEvent e;
        while (process_->getNextEvent(e)) all += e.text;
        return all;
    }
    std::map<std::string, std::string> locals(ITDebugThread* t) {
        std::map<std::string, std::string> out;
        const TDebugCodePos pos = t->getCodePos();
        int32_t handle = 0;
        t->getCallPos(1, nullptr, nullptr, handle);
        TDebugScopeList* scopes = t->getScopeList(pos);
        for (TDebugScope* s : *scopes)
            for (int32_t v = 1; v <= s->variableCount; ++v) {
                TDebugVarInfo info;
                if (t->getVariableInfo(*s, handle, v, info)) out[info.name] = info.value;
            }
        t->freeScopeList(scopes);
        return out;
    }
    // Evaluates in the stopped thread's top frame: the text, or "" when it is not evaluated.
    std::string eval(ITDebugThread* t, const char* expr, uint8_t* modifiable = nullptr) {
        char value[256];
        uint8_t m = 0;
        int32_t errorPos = 0;
        if (!t->evaluate(t->getCodePos(), expr, m, value, sizeof value, errorPos)) return "";
        if (modifiable) *modifiable = m;
        return value;
    }
    struct Thrown {
        std::string text;
        uint8_t kind;
        int line;
    };
    std::vector<Thrown> exceptions_;
    bool stopOnException_ = false;
    int tag_ = 0;
    TBreakpointHandle handle_ = nullptr;
};

TEST_F(JavaBackEnd, StopsAtTheBreakpointWithLocalsAndInspectorsStepsRunsToTheCursorAndToTheEnd) {
    ASSERT_TRUE(startAt("\"1 + 2\" 3")) << ::testing::PrintToString(ide_.log);
    ITDebugThread* t = ide_.lastStopped;
    EXPECT_EQ(ide_.hits[0].first, &tag_);
    EXPECT_EQ(ide_.lastState, kThreadAtBreakpoint);
    const TDebugCodePos pos = t->getCodePos();
    EXPECT_EQ(pos.line, 50);
    EXPECT_EQ(process_->getSourceName(pos), kSources + "/sample/calc/Main.java");
    EXPECT_GE(t->getCallCount(), 1);
    char header[256];
    t->getCallHeader(1, header, sizeof header);
    EXPECT_NE(std::string(header).find("sample.calc.Main.main"), std::string::npos) << header;
    TDebugThreadInfo info = t->getInfo();
    ASSERT_NE(info.threadName, nullptr);
    EXPECT_STREQ(info.threadName, "main");

    auto vars = locals(t);
    EXPECT_EQ(vars["i"], "0");
    EXPECT_EQ(vars["lines"], "java.lang.String[2]");
    EXPECT_TRUE(vars.count("calc") && vars.count("args"));
    // An expression the back end reads itself: a local by its name.
    char value[64];
    uint8_t modifiable = 0;
    int32_t errorPos = 0;
    EXPECT_TRUE(t->evaluate(pos, "i", modifiable, value, sizeof value, errorPos));
    EXPECT_STREQ(value, "0");

    // The inspectors of the locals: an array's elements, a sub-inspector's expression.
    TDebugScopeList* scopes = t->getScopeList(pos);
    ASSERT_EQ(scopes->size(), 1u);
    ITDebugInspect* linesInspector = nullptr;
    for (int32_t v = 1; v <= (*scopes)[0]->variableCount; ++v) {
        TDebugVarInfo vi;
        ITDebugInspect* i = t->getVariableInfoEx(*(*scopes)[0], 1, v, vi);
        ASSERT_NE(i, nullptr) << v;
        EXPECT_TRUE(i->isValid());
        if (vi.name == "lines")
            linesInspector = i;
        else
            i->deleteInspect();
    }
    t->freeScopeList(scopes);
    ASSERT_NE(linesInspector, nullptr);
    EXPECT_EQ(linesInspector->getMemberCount(), 2);
    EXPECT_EQ(linesInspector->getFlags() & kInspectArray, kInspectArray);
    TDebugVarInfo element;
    ASSERT_TRUE(linesInspector->getMember(1, element));
    EXPECT_EQ(element.name, "[1]");
    EXPECT_EQ(element.value, "\"3\"");
    ITDebugInspect* sub = linesInspector->getSubInspect(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getExpr(), "lines[0]");
    EXPECT_STREQ(sub->getValue(), "\"1 + 2\"");
    sub->deleteInspect();
    linesInspector->deleteInspect();
    TDebugCodePos at = pos;
    ITDebugInspect* named = t->newInspect("calc", at, 1);
    ASSERT_NE(named, nullptr);
    EXPECT_GT(named->getMemberCount(), 0);
    named->deleteInspect();
    EXPECT_EQ(t->newInspect("noSuchName", at, 1), nullptr);

    // Step Over: the next line, a step stop.
    const int stops = ide_.stops;
    t->stepOver();
    ASSERT_TRUE(runUntil([&] { return ide_.stops > stops || ide_.gone; }));
    EXPECT_EQ(ide_.lastStopped->getCodePos().line, 51);
    EXPECT_EQ(ide_.lastState, kThreadStepDone);

    // Run to Cursor past the loop (its breakpoint deleted): a stop at that line, no breakpoint asked.
    process_->breakpointDelete(handle_, &tag_);
    const int before = ide_.stops;
    const size_t hits = ide_.hits.size();
    EXPECT_TRUE(process_->runToCursor({kSources + "/sample/calc/Main.java", 53}));
    ASSERT_TRUE(runUntil([&] { return ide_.stops > before || ide_.gone; }));
    EXPECT_EQ(ide_.lastStopped->getCodePos().line, 53);
    EXPECT_EQ(ide_.hits.size(), hits);
    EXPECT_TRUE(ide_.has("onThreadCreate(java)") || ide_.has("onThreadGone(java)")) << ::testing::PrintToString(ide_.log);

    // No more stops: the program runs to its end, its output in the event log.
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    const std::string out = output();
    EXPECT_NE(out.find("[ 1] 1 + 2"), std::string::npos) << out;
    EXPECT_NE(out.find("lines failed"), std::string::npos) << out;
}

TEST_F(JavaBackEnd, EvaluatesPathsAndRefusesWhatItDoesNotRead) {
    ASSERT_TRUE(startAt("\"1 + 2\" 3"));
    ITDebugThread* t = ide_.lastStopped;
    struct Case {
        const char* expr;
        const char* want;  // "" = not evaluated
        uint8_t modifiable;
    } cases[] = {
        {"i", "0", 1},
        {"lines[1]", "\"3\"", 1},
        {"lines[i + 1]", "\"3\"", 1},
        {"lines.length", "2", 0},
        {"calc.errors", "0", 1},
        {"SESSION[2]", "\"x = 6 * 7\"", 1},
        {"sample.calc.Main.SESSION.length * 2 - 6", "50", 0},
        {"Main.SESSION.length", "28", 0},
        {"i + 1 == 1 && lines[0] != null", "true", 0},
        {"!(i >= 0) || lines.length % 2 != 0", "false", 0},
        {"\"n=\" + (i + 7) + 'c'", "\"n=7c\"", 0},
        {"10 / 4 * 1.5", "3.0", 0},
        {"args == lines", "true", 0},
        // Refused: calls, assignments, new objects, shifts, an element past the end, an unknown name.
        {"calc.run(\"1\")", "", 0},
        {"i = 3", "", 0},
        {"i++", "", 0},
        {"new Object()", "", 0},
        {"i << 2", "", 0},
        {"lines[2]", "", 0},
        {"noSuchName", "", 0},
        {"1 / 0", "", 0},
        {"calc.", "", 0},
    };
    for (const Case& c : cases) {
        uint8_t modifiable = 9;
        EXPECT_EQ(eval(t, c.expr, &modifiable), c.want) << c.expr;
        if (*c.want) EXPECT_EQ(modifiable, c.modifiable) << c.expr;
    }
    // An inspector of a path: its members and its expression.
    TDebugCodePos at = t->getCodePos();
    ITDebugInspect* path = t->newInspect("calc.statistics", at, 1);
    ASSERT_NE(path, nullptr);
    EXPECT_GT(path->getMemberCount(), 0);
    path->deleteInspect();
    EXPECT_EQ(t->newInspect("calc.run(\"1\")", at, 1), nullptr);
    process_->terminate();
}

TEST_F(JavaBackEnd, AModifiedLocalAndElementAreWhatTheProgramPrints) {
    ASSERT_TRUE(startAt("\"1 + 2\" 3"));
    ITDebugThread* t = ide_.lastStopped;
    char result[64];
    int32_t errorPos = -1;
    // Evaluate/Modify: the last expression evaluated takes the new value.
    ASSERT_EQ(eval(t, "i"), "0");
    EXPECT_FALSE(t->modify("\"one\"", result, sizeof result, errorPos));
    EXPECT_FALSE(t->modify("3000000000", result, sizeof result, errorPos));
    ASSERT_TRUE(t->modify("lines.length - 1", result, sizeof result, errorPos));
    EXPECT_STREQ(result, "1");
    EXPECT_EQ(errorPos, 0);
    EXPECT_EQ(eval(t, "i"), "1");
    // The element's inspector takes a new text; its value shows it.
    ITDebugInspect* lines = nullptr;
    TDebugCodePos at = t->getCodePos();
    lines = t->newInspect("lines", at, 1);
    ASSERT_NE(lines, nullptr);
    ITDebugInspect* second = lines->getSubInspect(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getFlags() & kInspectModifiable, kInspectModifiable);
    EXPECT_EQ(lines->getFlags() & kInspectModifiable, 0);
    EXPECT_TRUE(second->changeValue("\"4 * 5\""));
    EXPECT_TRUE(second->refresh());
    EXPECT_STREQ(second->getValue(), "\"4 * 5\"");
    // A string also takes its bare text; an int refuses a text.
    ITDebugInspect* first = lines->getSubInspect(0);
    EXPECT_TRUE(first->changeValue("not run"));
    EXPECT_STREQ(first->getValue(), "\"not run\"");
    ITDebugInspect* index = t->newInspect("i", at, 1);
    ASSERT_NE(index, nullptr);
    EXPECT_FALSE(index->changeValue("\"x\""));
    EXPECT_TRUE(index->changeValue("i"));
    for (ITDebugInspect* i : {first, second, index, lines}) i->deleteInspect();

    // The program goes on with the values set: the second line only, and its result.
    process_->breakpointDelete(handle_, &tag_);
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    const std::string out = output();
    EXPECT_EQ(out.find("[ 1]"), std::string::npos) << out;
    EXPECT_NE(out.find("[ 2] 4 * 5"), std::string::npos) << out;
    EXPECT_NE(out.find("(4 * 5) => 20"), std::string::npos) << out;
}

TEST_F(JavaBackEnd, ABreakpointWithAConditionStopsOnlyWhenItHolds) {
    // The IDE's hit test asks the thread, as it does for a breakpoint with a condition.
    std::vector<std::string> seen;
    std::string condition = "i == 1 || lines[i] == null";
    ide_.onHit = [&](ITDebugThread* t) {
        seen.push_back(eval(t, "i"));
        return t->evalCondition(condition.c_str());
    };
    ASSERT_TRUE(startAt("a b c d"));
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(eval(ide_.lastStopped, "i"), "1");
    // A condition the back end cannot read (a call) stops, and the log says why.
    condition = "lines[i].length() > 0";
    int stops = ide_.stops;
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.stops > stops || ide_.gone; }));
    ASSERT_FALSE(ide_.gone);
    EXPECT_EQ(eval(ide_.lastStopped, "i"), "2");
    const std::string log = output();
    EXPECT_NE(log.find("Breakpoint condition \"lines[i].length() > 0\" cannot be evaluated"), std::string::npos)
        << log;
    condition = "i > 3";
    stops = ide_.stops;
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    EXPECT_EQ(ide_.stops, stops);
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "1", "2", "3"}));
}

TEST_F(JavaBackEnd, ExceptionsAreReportedHandledOrNotAndStopWhenTheIdeSays) {
    ASSERT_TRUE(startAt("\"1 / 0\"", 51));
    process_->breakpointDelete(handle_, &tag_);
    stopOnException_ = true;
    process_->run();
    // The division's exception, caught by the program: it stopped the thread there.
    ASSERT_TRUE(runUntil([&] { return ide_.stops > 1 || ide_.gone; })) << ::testing::PrintToString(ide_.log);
    ASSERT_FALSE(ide_.gone);
    ASSERT_FALSE(exceptions_.empty());
    EXPECT_EQ(exceptions_[0].text, "java.lang.ArithmeticException");
    EXPECT_EQ(exceptions_[0].kind, 2);
    EXPECT_EQ(ide_.lastState, kThreadAtException);
    EXPECT_EQ(ide_.lastStopped->getCodePos().line, exceptions_[0].line);
    EXPECT_EQ(process_->getSourceName(ide_.lastStopped->getCodePos()), kSources + "/sample/eval/Evaluator.java");
    // Not stopping: the program goes on to its end through the rest of them.
    stopOnException_ = false;
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    EXPECT_GT(exceptions_.size(), 1u);
    bool evalError = false;
    for (const Thrown& e : exceptions_) evalError = evalError || e.text == "sample.eval.EvalError";
    EXPECT_TRUE(evalError);
    EXPECT_NE(output().find("division by zero"), std::string::npos);
}

TEST_F(JavaBackEnd, AStartThatStaysStopsAtTheFirstLineOfMain) {
    const std::string program = kClasses + "/sample/calc/Main.class";
    process_ = CreateDebugProcApi(kBackEndJava, &ide_, program.c_str(), "", Environment(), dir_.c_str(), kJdk, "");
    ASSERT_TRUE(process_ && !process_->creationFailed());
    // A breakpoint on that line too: the stop is still reported once.
    handle_ = process_->breakpointAdd({kSources + "/sample/calc/Main.java", 47}, &tag_);
    process_->setVMParam("");
    ASSERT_EQ(process_->prepareToRun(true), kRunOk) << output();
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.stops > 0 || ide_.gone; }));
    ASSERT_FALSE(ide_.gone);
    EXPECT_EQ(ide_.lastStopped->getCodePos().line, 47);
    EXPECT_FALSE(runUntil([&] { return ide_.stops > 1 || ide_.gone; }, 1000));
    process_->breakpointDelete(handle_, &tag_);
    // A step from there, then on to the end.
    ide_.lastStopped->stepOver();
    ASSERT_TRUE(runUntil([&] { return ide_.stops > 1 || ide_.gone; }));
    EXPECT_EQ(ide_.lastStopped->getCodePos().line, 48);
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    EXPECT_EQ(ide_.stops, 2);
}

TEST_F(JavaBackEnd, AttachesToAProgramWhoseVmListensForADebugger) {
    // The program started elsewhere: its VM waits for a debugger on a loopback port it prints.
    platform::ProcessOptions o;
    o.program = "java";
    o.arguments = {"-agentlib:jdwp=transport=dt_socket,server=y,suspend=y,address=127.0.0.1:0", "-cp", kClasses,
                   "sample.calc.Main", "1 + 2", "3"};
    o.stdoutMode = platform::StreamMode::Pipe;
    std::string error;
    auto program = platform::Process::Start(o, error);
    ASSERT_TRUE(program) << error;
    std::string first;
    char c;
    while (first.find('\n') == std::string::npos && program->Read(platform::ProcessStream::Stdout, &c, 1, 20000) == 1)
        first += c;
    const size_t colon = first.rfind(':');
    ASSERT_NE(colon, std::string::npos) << first;
    const std::string port = first.substr(colon + 1, first.find_first_of("\r\n", colon) - colon - 1);

    const std::string main = kClasses + "/sample/calc/Main.class";
    process_ = CreateDebugProcApi(kBackEndJava, &ide_, main.c_str(), "", Environment(), dir_.c_str(), kJdk, "");
    ASSERT_TRUE(process_ && !process_->creationFailed());
    handle_ = process_->breakpointAdd({kSources + "/sample/calc/Main.java", 50}, &tag_);
    // No port, then the program's port.
    EXPECT_NE(process_->attachProcess("127.0.0.1", "no port"), kRunOk);
    ASSERT_EQ(process_->attachProcess("127.0.0.1", port), kRunOk) << output();
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.stops > 0 || ide_.gone; }));
    ASSERT_FALSE(ide_.gone);
    EXPECT_EQ(ide_.hits.size(), 1u);
    EXPECT_EQ(eval(ide_.lastStopped, "lines[0]"), "\"1 + 2\"");
    EXPECT_NE(std::find(ide_.classes.begin(), ide_.classes.end(), "sample.calc.Main"), ide_.classes.end());
    process_->breakpointDelete(handle_, &tag_);
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    std::string out;
    ASSERT_TRUE(program->Communicate("", &out, nullptr, error, 30000)) << error;
    EXPECT_NE(out.find("[ 2] 3"), std::string::npos) << out;
}

// The project's Java VM parameters go to the program's VM (a quoted one stays
// one parameter); the log options decide which of its events are kept.
TEST_F(JavaBackEnd, TheVmParametersReachTheProgramAndTheLogOptionsChooseItsEvents) {
    const std::string dir = TW_JAVABACKEND_TEST_CLASSES;
    auto run = [&](TLogOptions options) {
        auto env = std::make_unique<TDebugEnvironment>();
        for (const std::string& l : platform::CurrentEnvironmentLines())
            if (l.rfind("CLASSPATH=", 0) != 0 && l.rfind("LD_PRELOAD=", 0) != 0) env->push_back(l);
        env->push_back("CLASSPATH=" + dir);
        ide_.gone = false;
        process_ = CreateDebugProcApi(kBackEndJava, &ide_, (dir + "/PropertyPrinter.class").c_str(), "",
                                      std::move(env), dir_.c_str(), kJdk, "");
        EXPECT_TRUE(process_ && !process_->creationFailed());
        if (!process_ || process_->creationFailed()) return std::string();
        process_->setVMParam("-Dtw.greeting=hello \"-Dtw.words=two words\"");
        process_->setVMOptions(options);
        EXPECT_EQ(process_->prepareToRun(false), kRunOk);
        process_->run();
        EXPECT_TRUE(runUntil([&] { return ide_.gone; }));
        std::string out = output();
        process_.reset();
        return out;
    };
    const std::string all = run(LogOption(kLogProcessStart) | LogOption(kLogProcessExit) | LogOption(kLogOutput) |
                                LogOption(kLogErrorOutput));
    EXPECT_NE(all.find("greeting=hello"), std::string::npos) << all;
    EXPECT_NE(all.find("words=two words"), std::string::npos) << all;
    EXPECT_NE(all.find("exit code 0"), std::string::npos) << all;
    const std::string exitOnly = run(LogOption(kLogProcessExit));
    EXPECT_EQ(exitOnly.find("greeting="), std::string::npos) << exitOnly;
    EXPECT_NE(exitOnly.find("exit code 0"), std::string::npos) << exitOnly;
}

TEST_F(JavaBackEnd, AClassTheProgramLetsGoOfIsReportedUnloaded) {
    const std::string dir = TW_JAVABACKEND_TEST_CLASSES;
    auto env = std::make_unique<TDebugEnvironment>();
    for (const std::string& l : platform::CurrentEnvironmentLines())
        if (l.rfind("CLASSPATH=", 0) != 0 && l.rfind("LD_PRELOAD=", 0) != 0) env->push_back(l);
    env->push_back("CLASSPATH=" + dir);
    const std::string program = dir + "/ClassDropper.class";
    process_ = CreateDebugProcApi(kBackEndJava, &ide_, program.c_str(), ("\"" + dir + "\"").c_str(), std::move(env),
                                  dir_.c_str(), kJdk, "");
    ASSERT_TRUE(process_ && !process_->creationFailed());
    process_->setVMParam("");
    ASSERT_EQ(process_->prepareToRun(false), kRunOk) << output();
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    EXPECT_NE(output().find("collected"), std::string::npos);
    EXPECT_NE(std::find(ide_.classes.begin(), ide_.classes.end(), "DroppedClass"), ide_.classes.end());
    EXPECT_TRUE(ide_.has("onClassUnload(DroppedClass)")) << ::testing::PrintToString(ide_.log);
}

TEST_F(JavaBackEnd, TheRegistryAnswersOnLoopbackOnly) {
    ASSERT_TRUE(startAt(""));
    const int port = JavaBackEndRegistryPort();
    ASSERT_GE(port, 1099);
    ASSERT_LT(port, 5000);
    EXPECT_TRUE(Reachable(htonl(INADDR_LOOPBACK), port));
    std::vector<in_addr_t> others = OtherAddresses();
    for (in_addr_t a : others) EXPECT_FALSE(Reachable(a, port));
    if (others.empty()) GTEST_LOG_(INFO) << "no address but loopback to try";
    process_->terminate();
}

TEST_F(JavaBackEnd, TheServerRefusesCallsWithoutTheSessionsKey) {
    ASSERT_TRUE(startAt(""));
    platform::ProcessOptions o;
    o.program = "java";
    o.arguments = {"-cp", JavaBackEndArchive() + ":" + TW_JAVABACKEND_TEST_CLASSES, "KeylessCaller",
                   std::to_string(JavaBackEndRegistryPort())};
    o.stdoutMode = platform::StreamMode::Pipe;
    std::string error;
    auto caller = platform::Process::Start(o, error);
    ASSERT_TRUE(caller) << error;
    std::string out, err;
    ASSERT_TRUE(caller->Communicate("", &out, nullptr, error, 60000)) << error;
    EXPECT_EQ(out, "refused\nrefused\n");
    // The session itself goes on.
    EXPECT_EQ(ide_.lastStopped->getCodePos().line, 50);
    process_->terminate();
}

TEST_F(JavaBackEnd, ABackEndThatDiesEndsTheSessionWithAMessageAndANewOneStarts) {
    ASSERT_TRUE(startAt(""));
    const pid_t server = JavaBackEndServerPid(kJdk);
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(server, SIGKILL), 0);
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }, 20000));
    EXPECT_EQ(std::count(ide_.log.begin(), ide_.log.end(), "onProcessGone"), 1);
    EXPECT_NE(output().find("The debugger back end ended unexpectedly."), std::string::npos);
    // The next debuggee gets a server of its own.
    process_.reset();
    ide_.hits.clear();
    ide_.stops = 0;
    ide_.gone = false;
    ASSERT_TRUE(startAt(""));
    EXPECT_NE(JavaBackEndServerPid(kJdk), server);
    process_->terminate();
    EXPECT_TRUE(ide_.gone);
}

TEST_F(JavaBackEnd, ASessionServesEveryProcessOfItsJdkText) {
    ASSERT_TRUE(startAt(""));
    const pid_t server = JavaBackEndServerPid(kJdk);
    process_->terminate();
    process_.reset();
    ide_.stops = 0;
    ide_.gone = false;
    ASSERT_TRUE(startAt(""));
    EXPECT_EQ(JavaBackEndServerPid(kJdk), server);
    process_->terminate();
    process_.reset();
    ide_.stops = 0;
    ide_.gone = false;
    // Another JDK text: a session and a server of its own.
    ASSERT_TRUE(startAt("", 50, "JDK (other)"));
    EXPECT_GT(JavaBackEndServerPid("JDK (other)"), 0);
    EXPECT_NE(JavaBackEndServerPid("JDK (other)"), server);
    EXPECT_EQ(JavaBackEndServerPid(kJdk), server);
    process_->terminate();
}

TEST_F(JavaBackEnd, EndingReportsTheProcessGoneOnceAfterTerminateAndKeepsTheCurrentDirectory) {
    const fs::path before = fs::current_path();
    ASSERT_TRUE(startAt(""));
    EXPECT_EQ(fs::current_path(), before);
    process_->terminate();
    EXPECT_EQ(std::count(ide_.log.begin(), ide_.log.end(), "onProcessGone"), 1);
    // Ending the back ends ends the server and the registry, by their own handles.
    const pid_t server = JavaBackEndServerPid(kJdk), registry = JavaBackEndRegistryPid();
    process_.reset();
    FreeDebuggerBackEnds();
    EXPECT_NE(::kill(server, 0) == 0 && fs::exists("/proc/" + std::to_string(server)), true);
    EXPECT_NE(::kill(registry, 0) == 0 && fs::exists("/proc/" + std::to_string(registry)), true);
}

TEST(JavaBackEndVersions, CompareAsNumbers) {
    struct Case {
        const char *a, *b;
        int want;
    } cases[] = {{"1.1.10", "1.1.5", 1}, {"1.1.5", "1.1.5", 0}, {"1.1", "1.1.0", 0}, {"1.1.4", "1.1.5", -1},
                 {"17.0.2", "1.1.5", 1}, {"1.2", "1.10", -1}, {"1.1.6_01", "1.1.6", 0}};
    for (const Case& c : cases) EXPECT_EQ(CompareJdkVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

bool Known(const std::string& name) { return name == "JDK \"1.1.3\""; }

TEST(JavaBackEndVersions, RemoteJdkChecks) {
    std::string error;
    EXPECT_EQ(CheckRemoteJdk("JDK \"1.1.8\"", "JDK \"1.1.8\"", Known, error), "JDK \"1.1.8\"");
    // Both after 1.1.5 (as numbers: 1.1.10 is): the local one.
    EXPECT_EQ(CheckRemoteJdk("JDK \"1.1.10\"", "JDK \"1.1.7\"", Known, error), "JDK \"1.1.7\"");
    EXPECT_EQ(CheckRemoteJdk("Halvorn \"1.1.7\"", "JDK \"1.1.7\"", Known, error), "");
    EXPECT_EQ(error, "Remote debugging error: Cannot use modified \"Halvorn \"1.1.7\"\" for remote debugging.");
    // An older remote one only through a local definition of its exact name.
    EXPECT_EQ(CheckRemoteJdk("JDK \"1.1.3\"", "JDK \"1.1.7\"", Known, error), "JDK \"1.1.3\"");
    EXPECT_EQ(CheckRemoteJdk("JDK \"1.1.4\"", "JDK \"1.1.7\"", Known, error), "");
    EXPECT_NE(error.find("Couldn't find compatible jdk."), std::string::npos);
    EXPECT_EQ(CheckRemoteJdk("", "JDK \"1.1.7\"", Known, error), "");
}

// The remote machine's JDK against the local JDK text, with the texts the user sees.
TEST(JavaBackEndVersions, RemoteJdkTable) {
    const std::string modified = "Remote debugging error: Cannot use modified \"%s\" for remote debugging.";
    const std::string incompatible = "Remote debugging error: Couldn't find compatible jdk.\r\rRemote machine is "
                                     "using \"%s\".\rThis jdk needs to be available locally.";
    struct Case {
        const char *remote, *local, *want, *message;
    } cases[] = {
        {"java version \"17.0.2\"", "java version \"17.0.2\"", "java version \"17.0.2\"", ""},
        // Both above 1.1.5, compared as numbers: the local JDK, even when they differ.
        {"java version \"17.0.2\"", "openjdk version \"11.0.1\"", "openjdk version \"11.0.1\"", ""},
        {"java version \"1.1.10\"", "java version \"1.1.6\"", "java version \"1.1.6\"", ""},
        // A VM modified for remote debugging, whatever its version.
        {"Corvane VM \"17.0.2\"", "java version \"17.0.2\"", "", modified.c_str()},
        {"Halvorn \"1.1.3\"", "JDK \"1.1.3\"", "", modified.c_str()},
        // 1.1.5 and older (or a local text without a version): only a local definition of that exact name.
        {"JDK \"1.1.3\"", "java version \"17.0.2\"", "JDK \"1.1.3\"", ""},
        {"java version \"1.1.5\"", "java version \"17.0.2\"", "", incompatible.c_str()},
        {"java version \"17.0.2\"", "JDK (jdi)", "", incompatible.c_str()},
        {"", "JDK (jdi)", "", ""},
        {"java version \"17.0.2\"", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CheckRemoteJdk(c.remote, c.local, Known, error), c.want) << c.remote << " / " << c.local;
        std::string message = c.message;
        if (size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, c.remote);
        EXPECT_EQ(error, message) << c.remote << " / " << c.local;
    }
}

TEST(JavaBackEndPorts, ABusyPortIsSkippedByItsErrorNumber) {
    const int first = platform::FindFreeLoopbackPort(20000, 30000);
    ASSERT_GT(first, 0);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(first));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    EXPECT_GT(platform::FindFreeLoopbackPort(first, first + 100), first);
    // Every port of the range busy: none.
    EXPECT_EQ(platform::FindFreeLoopbackPort(first, first + 1), -1);
    ::close(fd);
}

}  // namespace
