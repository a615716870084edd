// The kernel client with the IDE's own evaluator on a JDK 1.1 program: the
// stand-in classic VM (dbgkernel/classicvm) runs under qemu-i386 through the
// real kernel module, and every expression that is more than a name or a path
// is compiled by the real build service (libjnitwmake.so) at the stop's line
// and run in this process's JDK 17 VM, which reads each value back through
// the kernel's JDK 1.1 evaluator.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ide/app/MakeDriver.h"
#include "ide/app/build/CompilerVmService.h"
#include "ide/bridge/JniVM.h"
#include "ide/debugger/eval/ExprEvaluator.h"
#include "ide/debugger/kernelclient/tests/ClientFixture.h"

using namespace kctest;

namespace {

const std::string kClasses = CLASSICVM_CLASSES;
const std::string kSources = CLASSICVM_SOURCES;

uint32_t lineOf(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    std::string line;
    for (uint32_t n = 1; std::getline(in, line); n++)
        if (line.find(text) != std::string::npos) return n;
    return 0;
}

// The debug process as the evaluator sees it: the back end names the
// source, found below the fixture's sources by its package path.
class View : public IEvalProcess {
public:
    ITDebugProcApi* api = nullptr;
    int stops = 0;
    TProcessExprCaches caches;
    std::string GetSourceName(const TDebugCodePos& pos) override {
        std::string name = api ? api->getSourceName(pos) : "";
        asked.push_back(name);
        if (name.empty()) return name;
        std::replace(name.begin(), name.end(), '\\', '/');
        const size_t file = name.rfind('/');
        const std::string base = file == std::string::npos ? name : name.substr(file + 1);
        return kSources + "/jdk11/" + base;
    }
    bool IsStubbedSource(const std::string&, std::string&) override { return false; }
    TExprCache& ExpressionCache() override { return caches.Of(this, stops); }
    std::vector<std::string> asked;
};

class Jdk11EvalSession : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        if (!std::filesystem::exists(std::filesystem::path(platform::HostProgramPath()).parent_path() / "crvdbkjv"))
            GTEST_SKIP() << "no stand-in VM host beside the test";
        bridge::StartMainVM({});
        service_ = std::make_unique<ide::app::CompilerVmService>(TW_JNITWMAKE);
        paths_.sourcePath = {kSources};
        paths_.classPath = {TW_JDK_STUBS, kClasses};
        evaluator_ = std::make_unique<TExpressionEvaluator>(
            [this](const std::string& package, const std::string& cls, bridge::ComStorage* storage, int32_t line,
                   const std::string& source, const std::string& expr) {
                return ide::app::CompileDebuggerExpression(*service_, paths_, {TW_EVALUATOR_JAR}, "", "", "", package,
                                                           cls, storage, line, source, expr);
            });
        ide_.onEvaluate = [this](const char* expr, ITDebugThread* t, const TDebugCodePos& pos, char* buf,
                                 int32_t size) -> int32_t {
            handed.push_back(expr);
            return evaluator_->EvaluateExpr(view_, expr, t, pos, buf, size) ? 1 : 0;
        };
        ide_.onStop = [this](ITDebugThread*) { ++view_.stops; };
    }
    void TearDown() override {
        ide_.onEvaluate = nullptr;
        ide_.onStop = nullptr;
        ide_.onHit = nullptr;
        ClientFixture::TearDown();
    }
    // The debuggee's environment: the IDE's own without the sanitizers'
    // preload (the emulator is no program of this build).
    static std::unique_ptr<TDebugEnvironment> Environment() {
        auto env = std::make_unique<TDebugEnvironment>();
        for (const std::string& line : platform::CurrentEnvironmentLines()) {
            if (line.rfind("CLASSPATH=", 0) == 0 || line.rfind("LD_PRELOAD=", 0) == 0 ||
                line.rfind("ASAN_OPTIONS=", 0) == 0)
                continue;
            env->push_back(line);
        }
        return env;
    }
    // A JDK 1.1 program: a JDK whose name selects the old VM.
    TMyDbkProcess* start(const std::string& cls) {
        const std::string program = kClasses + "/" + cls;
        process_ = CreateDebugProcApi(kBackEndKernel, &ide_, program.c_str(), "", Environment(), dir_.c_str(),
                                      "JDK1.1_Corvane", "");
        process_->setVMParam(("-classpath " + kClasses).c_str());
        process_->setVMOptions(LogOption(kLogProcessStart) | LogOption(kLogProcessExit) | LogOption(kLogOutput));
        view_.api = process_.get();
        return static_cast<TMyDbkProcess*>(process_.get());
    }
    // The thread's evaluate, as the windows call it: ok, and the text.
    std::pair<bool, std::string> eval(const std::string& expr) {
        std::vector<char> buffer(1024, 0);
        uint8_t modifiable = 0;
        int32_t errorPos = 0;
        bool ok =
            current->evaluate(current->getCodePos(), expr.c_str(), modifiable, buffer.data(), int32_t(buffer.size()),
                              errorPos);
        buffer.back() = 0;
        return {ok, buffer.data()};
    }
    // The stopped frame's line, as the call stack shows it.
    int32_t line() {
        int32_t handle = 0;
        return current->getCallCount() > 0 ? current->getCallPos(1, nullptr, nullptr, handle).line : 0;
    }
    bool runToStop() {
        const int before = ide_.stops;
        process_->run();
        if (!runUntil([&] { return ide_.stops > before || ide_.gone; }) || ide_.gone) return false;
        current = ide_.lastStopped;
        return true;
    }
    std::vector<TDebugEvent> events() {
        std::vector<TDebugEvent> all;
        TDebugEvent e;
        while (process_ && process_->getNextEvent(e)) all.push_back(e);
        return all;
    }

    std::unique_ptr<ide::app::CompilerVmService> service_;
    ide::app::TBuildPaths paths_;
    std::unique_ptr<TExpressionEvaluator> evaluator_;
    View view_;
    ITDebugThread* current = nullptr;
    std::vector<std::string> handed;
};

TEST_F(Jdk11EvalSession, TheIdesEvaluatorDecidesConditionsEvaluatesAndModifiesOnTheOldVm) {
    const std::string source = kSources + "/jdk11/Inspect.java";
    const int32_t inTwice = int32_t(lineOf(source, "int t = k * 2;"));
    const int32_t afterLoop = int32_t(lineOf(source, "Base other = new Base();"));
    ASSERT_GT(inTwice, 0);
    ASSERT_GT(afterLoop, 0);
    TMyDbkProcess* p = start("jdk11/Inspect.class");
    int conditionalSlot = 0, plainSlot = 0;
    const TBreakpointTag conditional = &conditionalSlot, plain = &plainSlot;
    ASSERT_TRUE(process_->breakpointAdd({source, inTwice}, conditional));
    ASSERT_TRUE(process_->breakpointAdd({source, afterLoop}, plain));
    // The condition at twice's second statement: calls was raised to k + 1,
    // so it holds once, on the fourth call (k = 3).
    std::vector<bool> verdicts;
    ide_.onHit = [&](ITDebugThread* t) {
        if (ide_.hits.back().first != conditional) return true;
        const bool holds = t && t->evalCondition("calls + k * 2 == 10");
        verdicts.push_back(holds);
        return holds;
    };
    ASSERT_EQ(p->prepareToRun(false), kRunOk);
    const bool reached = runUntil([&] { return !verdicts.empty() && verdicts.back() ? true : ide_.gone; }, 20000);
    if (!reached && ide_.lastStopped) {
        char header[256] = {};
        ide_.lastStopped->getCallHeader(1, header, 256);
        ADD_FAILURE() << "hits " << ide_.hits.size() << " stops " << ide_.stops << " at " << header << " line "
                      << ide_.lastStopped->getCodePos().line << " state " << int(ide_.lastState);
    }
    ASSERT_TRUE(reached) << testing::PrintToString(ide_.log);
    ASSERT_FALSE(ide_.gone) << testing::PrintToString(ide_.log);
    ASSERT_TRUE(runUntil([&] { return ide_.lastStopped != nullptr && ide_.stops > 1; }) && !ide_.gone);
    current = ide_.lastStopped;
    EXPECT_EQ(verdicts, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(line(), inTwice);
    EXPECT_EQ(current->getCodePos().line, inTwice);

    // A name is the kernel's own answer; arithmetic over a local and a
    // static, a comparison and a cast are compiled and run by the IDE.
    EXPECT_EQ(eval("k"), std::make_pair(true, std::string("3")));
    handed.clear();
    EXPECT_EQ(eval("calls + k * 2"), std::make_pair(true, std::string("10")));
    EXPECT_EQ(eval("k * 2 > calls"), std::make_pair(true, std::string("true")));
    EXPECT_EQ(eval("(long) k - calls * 3"), std::make_pair(true, std::string("-9")));
    EXPECT_EQ(eval("table[k] + k * 1000"), std::make_pair(true, std::string("3000")));
    // An array's length, which the kernel reads from the array's header.
    EXPECT_EQ(eval("table.length + k"), std::make_pair(true, std::string("1003")));
    EXPECT_EQ(handed.size(), 5u) << "each expression beyond a path goes to the IDE";
    // The compiler's error comes back as the kernel's error.
    auto unknown = eval("nosuch + 1");
    EXPECT_FALSE(unknown.first);
    EXPECT_NE(unknown.second.find("nosuch"), std::string::npos) << unknown.second;

    // The next stop is the plain breakpoint after the loop (k = 4 does not hold).
    ASSERT_TRUE(runToStop()) << testing::PrintToString(ide_.log);
    EXPECT_EQ(verdicts.size(), 5u);
    EXPECT_EQ(line(), afterLoop);
    EXPECT_EQ(current->getCodePos().line, afterLoop);
    EXPECT_EQ(eval("sum"), std::make_pair(true, std::string("20")));
    // Fields of an object a local holds, one of them inherited, and an element.
    EXPECT_EQ(eval("sum * 2 + box.inherited"), std::make_pair(true, std::string("43")));
    EXPECT_EQ(eval("box.v[1] + sum == calls * 4"), std::make_pair(true, std::string("true")));
    // Modify: the local takes the value the IDE computed, and the program prints it.
    ASSERT_EQ(eval("sum").second, "20");
    std::vector<char> result(256, 0);
    int32_t errorPos = 0;
    EXPECT_TRUE(current->modify("sum * 2 + 1", result.data(), int32_t(result.size()), errorPos))
        << result.data();
    EXPECT_EQ(eval("sum"), std::make_pair(true, std::string("41")));

    ide_.hitAnswer = false;
    process_->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; })) << testing::PrintToString(ide_.log);
    std::string output, exit;
    for (const auto& e : events()) {
        if (e.kind == kEventOutput) output += e.text;
        if (e.kind == kEventProcessExit) exit += e.text;
    }
    EXPECT_EQ(output, "41\n0\n8\n");
    EXPECT_EQ(exit, "jdk11.Inspect, exit code 0");
}

}  // namespace
