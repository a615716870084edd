// A real JVM 17 started by the kernel's launch code with the agent loaded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>

#include "JavaEvaluator12.h"
#include "JavaProc.h"

using namespace jvmdbk;

namespace {

// The kernel's process of the VM, in a session without an IDE.
struct Host {
    Host() {
        // The session exists before this body runs, through its member initializer; it must be
        // started before the process is built on it.
        session->start(nullptr);
        proc = new JavaProc(session, 1, nullptr);
    }
    // The process goes first, while the session it was built on still exists; the session is then
    // destructed and its reference released last.
    ~Host() {
        proc->DbkRelease();
        dbk::DbkRc rc;
        session->destruct(&rc);
        session->Release();
    }
    // The process owns the evaluator from now on.
    JavaEvaluator12* adopt(JavaEvaluator12* ev) {
        // A null evaluator passes straight through, so the caller's own check can still report the
        // creation error.
        if (ev) proc->addEvaluator(ev);
        return ev;
    }
    dbk::IDbk* session = new dbk::IDbk;
    JavaProc* proc;
};

const std::string kClasses = TW_JAVA_TEST_CLASSES;

// Gives the 1-based number of the first line holding the marker, so Debuggee.java can be edited
// without touching the test. A missing file or marker gives -1.
int stopLine() {
    std::ifstream in(std::string(TW_JAVA_SOURCE_DIR) + "/Debuggee.java");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find("STOP HERE") != std::string::npos) return n;
    return -1;
}

// Settings shared by the VM launches in this file; callers choose the output modes themselves.
platform::ProcessOptions childOptions() {
    platform::ProcessOptions base;
    base.environment = platform::Environment::Current();
    base.environment->Set("CLASSPATH", kClasses);
    std::string preload = TW_SANITIZER_PRELOAD;
    if (!preload.empty()) {
        // With a preload named, the sanitizer runtime enters the VM ahead of other libraries.
        // handle_segv=0 leaves SIGSEGV to the JVM, which uses that signal in normal running, and
        // detect_leaks=0 stops leak findings from changing the exit code.
        base.environment->Set("LD_PRELOAD", preload);
        base.environment->Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
    // No input, so the program can't wait on the test's terminal.
    base.stdinMode = platform::StreamMode::Null;
    return base;
}

// Filled in by the report loop and judged after the VM has ended, when the whole order of arrivals
// is known.
struct Seen {
    std::vector<std::string> order;  // kinds and class signatures in arrival order
    std::vector<std::string> stdoutLines, stderrLines;
    uint32_t initClasses = 0, initThreads = 0;
    bool sawMainThread = false, sawThreadClass = false;
    bool breakHit = false;
    uint32_t breakClass = 0, breakMethod = 0;
    uint64_t breakLocation = 0;
    bool workerBeforeBreak = false;
};

}  // namespace

// Plays the kernel by hand: it takes one report at a time from the mailbox, answers it, and goes
// on until the VM is gone. The program argument 5 comes back as the exit code, which shows that
// arguments and exit status pass through the launch intact.
TEST(AgentJvm, RunsAProgramUnderTheAgent) {
    Host host;
    std::string err;
    JavaLaunchOptions opts;
    opts.agentPath = TW_AGENT_PATH;
    JavaEvaluator12* ev = host.adopt(JavaEvaluator12::create(host.proc, opts, err));
    ASSERT_TRUE(ev) << err;
    JavaLaunch launch;
    ASSERT_TRUE(ev->checkPathArgs(kClasses + "/Debuggee.class", "5", launch, err)) << err;
    EXPECT_EQ(launch.mainClassName, "Debuggee");

    platform::ProcessOptions base = childOptions();
    base.stdoutMode = platform::StreamMode::Pipe;
    base.stderrMode = platform::StreamMode::Pipe;
    ASSERT_TRUE(ev->start(launch, base, err)) << err;
    ASSERT_TRUE(ev->waitOnLoad(60000, err)) << err;
    AgentSegment& seg = *ev->segment();
    CallJVMDIApi& api = *ev->channel();
    // Once the load handshake is over, none of the event words may be left set, or a later wait
    // could return at once.
    for (size_t off : {mb::BlockEv, mb::CmdCompleteEv, mb::InterruptEv}) EXPECT_EQ(getU32(seg.mailbox(), off), 0u);

    const int line = stopLine();
    ASSERT_GT(line, 0);
    Seen seen;
    // The stream holds the class records first and, for INTERP_INIT, the thread records after
    // them, so they must be read in that order. The final isEmpty check catches a record read too
    // short. ASSERT macros need a void function and leave only this lambda.
    auto readClasses = [&](uint32_t n, std::vector<JSClassData>& out) {
        JsStreamReader* r = ev->attachStream(getU32(seg.mailbox(), mb::Stream), err);
        ASSERT_TRUE(r) << err;
        out.resize(n);
        for (auto& c : out) ASSERT_TRUE(c.read(*r)) << r->error();
        if (getU32(seg.mailbox(), mb::Kind) == EV_INTERP_INIT) {
            // For INTERP_INIT the first payload word counts classes and the next one, at +4,
            // counts threads.
            uint32_t nt = getU32(seg.mailbox(), mb::Payload + 4);
            for (uint32_t i = 0; i < nt; ++i) {
                JavaThread12* t = ev->newThread(*r, err);
                ASSERT_TRUE(t) << err;
                if (t->name == "main") seen.sawMainThread = true;
                EXPECT_NE(t->name, "dbk thread") << "the service thread is never a thread record";
            }
        }
        EXPECT_TRUE(r->isEmpty());
    };

    for (;;) {
        auto w = seg.waitReport(120000);
        // The VM's exit is the normal way out of the loop; a timeout fails the test instead.
        if (w == AgentSegment::Wait::PeerGone) break;
        ASSERT_EQ(w, AgentSegment::Wait::Report) << "no report from the agent";
        uint8_t* m = seg.mailbox();
        uint32_t kind = getU32(m, mb::Kind);
        switch (kind) {
        case EV_INTERP_INIT: {
            seen.order.push_back("INTERP_INIT");
            seen.initClasses = getU32(m, mb::Payload);
            seen.initThreads = getU32(m, mb::Payload + 4);
            std::vector<JSClassData> classes;
            readClasses(seen.initClasses, classes);
            for (auto& c : classes) {
                if (std::string(c.sig) == "Ljava/lang/Thread;") seen.sawThreadClass = true;
                // Classes are reported without their fields and local variables: the counts hold
                // the kNotLoaded mark, which is different from a count of zero.
                EXPECT_EQ(c.nFields, kNotLoaded);
                for (auto& md : c.methods) EXPECT_EQ(md.nLocals, kNotLoaded);
            }
            // CMD_NONE answers the report but keeps the program held, so commands can follow. The
            // order is fixed: answer, mark the channel ready, send the commands, then resume.
            // Reports that need no command get CMD_NONE_ANSWER and no resume.
            seg.answer(CMD_NONE);
            api.setReady(true);
            EXPECT_TRUE(api.ignorePackage("java")) << api.lastError();
            EXPECT_TRUE(api.ntyIfFileLoaded("Debuggee.java")) << api.lastError();
            ev->resumeBlockedThreads();
            break;
        }
        case EV_CLASS_LOAD: {
            std::vector<JSClassData> classes;
            readClasses(getU32(m, mb::Payload), classes);
            seen.order.push_back("CLASS_LOAD(" + std::to_string(classes.size()) + ")");
            // Points into the vector of this report, so it is good only until the end of this
            // case.
            const JSClassData* debuggee = nullptr;
            for (auto& c : classes) {
                std::string sig = c.sig;
                if (sig == "LDebuggee;") debuggee = &c;
                if (sig == "LDebuggee$Worker;" && !seen.breakHit) seen.workerBeforeBreak = true;
                // Ignored packages carry no line tables.
                if (sig.rfind("Ljava/", 0) == 0) {
                    for (auto& md : c.methods) EXPECT_EQ(md.nLines, 0u) << sig;
                }
            }
            if (!debuggee) {
                seg.answer(CMD_NONE_ANSWER);
                break;
            }
            EXPECT_STREQ(debuggee->source, "Debuggee.java");
            uint32_t method = 0;
            // Method 0 and an all-ones location mean not found. If several entries carry the line,
            // the last one wins.
            uint64_t location = ~0ull;
            for (auto& md : debuggee->methods)
                if (std::string(md.name) == "main")
                    for (auto& l : md.lines)
                        if (static_cast<int>(l.line) == line) {
                            method = md.id;
                            location = l.location;
                        }
            ASSERT_NE(method, 0u) << "no line " << line << " in main";
            seg.answer(CMD_NONE);
            api.setReady(true);
            // Set while the program is still held at the class load, so main can't run past the
            // line before the breakpoint is in.
            EXPECT_TRUE(api.setBreakpoint(debuggee->classRef, method, location)) << api.lastError();
            seen.breakClass = debuggee->classRef;
            seen.breakMethod = method;
            seen.breakLocation = location;
            ev->resumeBlockedThreads();
            break;
        }
        case EV_THREAD_DELTA: {
            JsStreamReader* r = ev->attachStream(getU32(m, mb::Stream), err);
            ASSERT_TRUE(r) << err;
            // Payload 1 means the stream carries one thread record to read; with another value
            // nothing is read from it.
            if (getU32(m, mb::Payload) == 1) {
                ASSERT_TRUE(ev->newThread(*r, err)) << err;
            }
            seg.answer(CMD_NONE_ANSWER);
            break;
        }
        case EV_BREAK:
            seen.order.push_back("BREAK");
            seen.breakHit = true;
            // The stop's payload holds the class at +4, the method at +8 and the 64-bit location
            // at +0x10; all three must match what setBreakpoint was given.
            EXPECT_EQ(getU32(m, mb::Payload + 4), seen.breakClass);
            EXPECT_EQ(getU32(m, mb::Payload + 8), seen.breakMethod);
            EXPECT_EQ(getU64(m, mb::Payload + 0x10), seen.breakLocation);
            {
                JsStreamReader* r = ev->attachStream(getU32(m, mb::Stream), err);
                ASSERT_TRUE(r) << err;
                EXPECT_TRUE(r->isEmpty()) << "a BREAK's stream is empty";
            }
            seg.answer(CMD_NONE);
            api.setReady(true);
            ev->resumeBlockedThreads();
            break;
        // The text lies zero-terminated in the mailbox itself, so it is copied before the answer
        // lets the agent use the mailbox again.
        case EV_STD_OUTPUT:
        case EV_ERR_OUTPUT:
            (kind == EV_STD_OUTPUT ? seen.stdoutLines : seen.stderrLines)
                .push_back(reinterpret_cast<const char*>(m + mb::Payload));
            if (kind == EV_STD_OUTPUT) seen.order.push_back("OUTPUT");
            seg.answer(CMD_NONE_ANSWER);
            break;
        default:
            ADD_FAILURE() << "unexpected report " << kind;
            seg.answer(CMD_NONE_ANSWER);
        }
    }
    auto status = ev->vmProcess()->Wait(60000);
    ASSERT_TRUE(status);
    // Reading only after the exit works because the output is small: 300 x's, a newline and the 9
    // characters of the second line make 310 bytes, which a pipe holds without blocking the
    // writer.
    std::string out = ev->vmProcess()->ReadAll(platform::ProcessStream::Stdout);
    std::string errText = ev->vmProcess()->ReadAll(platform::ProcessStream::Stderr);
    EXPECT_EQ(status->Code(), 5) << errText;

    EXPECT_GT(seen.initClasses, 100u);
    EXPECT_TRUE(seen.sawThreadClass);
    EXPECT_TRUE(seen.sawMainThread);
    EXPECT_TRUE(seen.breakHit);
    EXPECT_TRUE(seen.workerBeforeBreak) << "the class loaded before the stop is reported before it";
    // The stop is preceded by the CLASS_LOAD of the classes it may name.
    auto brk = std::find(seen.order.begin(), seen.order.end(), "BREAK");
    ASSERT_NE(brk, seen.order.end());
    // A BREAK in first place would leave std::prev nothing to point to.
    ASSERT_NE(brk, seen.order.begin());
    EXPECT_EQ(std::prev(brk)->rfind("CLASS_LOAD(", 0), 0u) << ::testing::PrintToString(seen.order);

    // Console output: reported line by line, cut to 254 characters, and all
    // of it reaches the real console.
    ASSERT_EQ(seen.stdoutLines.size(), 2u) << ::testing::PrintToString(seen.stdoutLines);
    // The line of 300 is reported as 254 characters and a newline. The other 46 do not come as a
    // further report, since just two lines were counted, but the pipe below has all 300.
    EXPECT_EQ(seen.stdoutLines[0], std::string(254, 'x') + "\n");
    EXPECT_EQ(seen.stdoutLines[1], "value 42\n");
    EXPECT_EQ(seen.stderrLines, (std::vector<std::string>{"to stderr\n"}));
    EXPECT_EQ(out, std::string(300, 'x') + "\nvalue 42\n");
    // Only searched for, as the pipe may also hold messages of the VM itself.
    EXPECT_NE(errText.find("to stderr\n"), std::string::npos);
}

namespace {

// The kernel of KernelGoneTheProgramRunsOn, in a child process: it starts the
// VM, sets the breakpoint, and ends without answering the BREAK.
[[noreturn]] void kernelThatDies(int pidPipe, const std::string& outFile) {
    int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The VM writes to this file through the inherited descriptor 1; a pipe to this process would
    // lose its reader when the process ends, and the program's last output with it.
    if (out < 0 || ::dup2(out, 1) < 0) ::_exit(10);
    Host host;
    std::string err;
    JavaLaunchOptions opts;
    opts.agentPath = TW_AGENT_PATH;
    // Without console reports, the program can finish printing with no kernel to answer it.
    opts.reportConsole = false;
    JavaEvaluator12* ev = host.adopt(JavaEvaluator12::create(host.proc, opts, err));
    JavaLaunch launch;
    if (!ev || !ev->checkPathArgs(kClasses + "/Debuggee.class", "", launch, err)) ::_exit(11);
    platform::ProcessOptions base = childOptions();
    base.stderrMode = platform::StreamMode::Null;
    if (!ev->start(launch, base, err) || !ev->waitOnLoad(60000, err)) ::_exit(12);
    int32_t pid = ev->vmProcess()->Pid();
    // Sent once the agent has loaded. If an earlier step fails, the parent's read ends short
    // instead of waiting.
    if (::write(pidPipe, &pid, sizeof pid) != sizeof pid) ::_exit(13);
    AgentSegment& seg = *ev->segment();
    CallJVMDIApi& api = *ev->channel();
    const int line = stopLine();
    for (;;) {
        if (seg.waitReport(120000) != AgentSegment::Wait::Report) ::_exit(14);
        uint8_t* m = seg.mailbox();
        uint32_t kind = getU32(m, mb::Kind);
        // Stays null for kinds without records; the branches below that read from it are the ones
        // for which it was attached.
        JsStreamReader* r = nullptr;
        if (kind == EV_INTERP_INIT || kind == EV_CLASS_LOAD || kind == EV_THREAD_DELTA) {
            r = ev->attachStream(getU32(m, mb::Stream), err);
            if (!r) ::_exit(15);
        }
        if (kind == EV_THREAD_DELTA) {
            if (getU32(m, mb::Payload) == 1 && !ev->newThread(*r, err)) ::_exit(16);
            seg.answer(CMD_NONE_ANSWER);
        } else if (kind == EV_INTERP_INIT || kind == EV_CLASS_LOAD) {
            std::vector<JSClassData> classes(getU32(m, mb::Payload));
            for (auto& c : classes)
                if (!c.read(*r)) ::_exit(17);
            if (kind == EV_INTERP_INIT) {
                // Thread records follow the classes in the stream and are read in that order,
                // though this kernel makes no use of them.
                for (uint32_t i = 0, n = getU32(m, mb::Payload + 4); i < n; ++i) ev->newThread(*r, err);
                seg.answer(CMD_NONE);
                api.setReady(true);
                api.ntyIfFileLoaded("Debuggee.java");
                ev->resumeBlockedThreads();
                continue;
            }
            const JSClassData* d = nullptr;
            for (auto& c : classes)
                if (std::string(c.sig) == "LDebuggee;") d = &c;
            if (!d) {
                seg.answer(CMD_NONE_ANSWER);
                continue;
            }
            seg.answer(CMD_NONE);
            api.setReady(true);
            for (auto& md : d->methods)
                for (auto& l : md.lines)
                    if (std::string(md.name) == "main" && static_cast<int>(l.line) == line)
                        api.setBreakpoint(d->classRef, md.id, l.location);
            ev->resumeBlockedThreads();
        } else if (kind == EV_BREAK) {
            ::_exit(0);  // gone, with the program stopped in the agent
        } else {
            seg.answer(CMD_NONE_ANSWER);
        }
    }
}

}  // namespace

// The agent never waits for ever on a kernel that went away: the program
// stopped at a breakpoint runs on to its end.
TEST(AgentJvm, KernelGoneTheProgramRunsOn) {
    // The process id keeps test runs going on at the same time from sharing a file.
    std::string outFile = ::testing::TempDir() + "kernel_gone_out." + std::to_string(::getpid()) + ".txt";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t kernel = ::fork();
    ASSERT_GE(kernel, 0);
    if (kernel == 0) {
        ::close(fds[0]);
        kernelThatDies(fds[1], outFile);
    }
    ::close(fds[1]);
    int32_t vmPid = 0;
    // The parent has closed its own write end, so a child that dies early gives end of file here
    // and a failed check, not a hang.
    ASSERT_EQ(::read(fds[0], &vmPid, sizeof vmPid), static_cast<ssize_t>(sizeof vmPid));
    ::close(fds[0]);
    std::string err;
    // The VM is a grandchild, which waitpid can't wait for, so its end is watched by process id.
    // The watch is opened before the kernel is waited for.
    auto vm = platform::PeerWatch::Open(vmPid, err);
    ASSERT_TRUE(vm) << err;
    int status = 0;
    ASSERT_EQ(::waitpid(kernel, &status, 0), kernel);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the kernel did not reach the BREAK";
    // Nothing sets this event, so the wait can end only by the VM's exit or after 120 seconds.
    uint32_t never = 0;
    EXPECT_EQ(platform::SharedEvent(&never).Wait(120000, vm.get()), platform::SharedEvent::WaitResult::PeerGone)
        << "the VM still waits for the kernel";
    // Read only after the VM is gone, when its output is complete.
    std::ifstream in(outFile);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(out.find("value 42\n"), std::string::npos) << out;
    ::unlink(outFile.c_str());
}

// Loaded with -Xrun the VM calls JVM_OnLoad and gives no debugging
// interface: the agent reports ONLOAD all the same and the program runs.
// Trace mode (d) creates an empty js.out in the working directory.
TEST(AgentJvm, XrunLoadsThroughJvmOnLoad) {
    std::string err;
    auto seg = AgentSegment::Create(true, err);
    ASSERT_TRUE(seg) << err;
    std::string agentDir = TW_AGENT_PATH;
    // Cuts the path at its last slash: -Xrun takes a bare library name, so the VM has to find the
    // file through LD_LIBRARY_PATH.
    agentDir.resize(agentDir.rfind('/'));
    platform::ProcessOptions o = childOptions();
    o.program = "java";
    o.environment->Set("LD_LIBRARY_PATH", agentDir);
    o.arguments = {"-Xrunvmprobe42:" + seg->agentOptions("Nd"), "Debuggee", "3"};
    std::string pattern = ::testing::TempDir() + "xrun_trace.XXXXXX";
    // mkdtemp writes the final name into the string's own buffer. A fresh directory makes sure the
    // js.out found later comes from this run.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    std::string dir = pattern;
    std::string traceFile = dir + "/js.out";
    o.workingDirectory = dir;
    o.stdoutMode = platform::StreamMode::Pipe;
    o.stderrMode = platform::StreamMode::Pipe;
    auto vm = platform::Process::Start(o, err);
    ASSERT_TRUE(vm) << err;
    // No evaluator is involved here, so the test itself ties the segment to the VM's process
    // before waiting on it.
    ASSERT_TRUE(seg->watchPeer(vm->Pid(), err)) << err;
    ASSERT_EQ(seg->waitReport(60000), AgentSegment::Wait::Report);
    EXPECT_EQ(getU32(seg->mailbox(), mb::Kind), EV_ONLOAD);
    EXPECT_EQ(getU32(seg->mailbox(), mb::BlockEv), 0u);
    seg->answer(CMD_NONE_ANSWER);
    std::string out, errText;
    // Drains both pipes while the program runs, so neither can fill up and block it.
    ASSERT_TRUE(vm->Communicate("", &out, &errText, err, 60000)) << err;
    auto status = vm->Wait(60000);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->Code(), 3) << errText;
    EXPECT_NE(out.find("value 42"), std::string::npos);
    // A wait of 0 only polls: a report left in the mailbox would come back as Report.
    EXPECT_EQ(seg->waitReport(0), AgentSegment::Wait::TimedOut) << "no hook, no further reports";
    struct stat st {};
    ASSERT_EQ(::stat(traceFile.c_str(), &st), 0) << "trace mode creates js.out";
    EXPECT_EQ(st.st_size, 0);
    ::unlink(traceFile.c_str());
    ::rmdir(dir.c_str());
}
