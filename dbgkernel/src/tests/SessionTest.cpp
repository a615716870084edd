// The session: start and destruct with the recording IDE, createProcess
// refusals and id use, options, process lists, the OS process listing and
// waiting for callbacks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DbkServer.h"
#include "IDbk.h"
#include "IdeDouble.h"
#include "KernelFakes.h"
#include "TraceFixture.h"

using namespace dbk;
using namespace dbktest;

namespace {

// Drives an IDbk session through its own interface, with a recording double for the IDE and fake
// process objects in place of started programs. The fixture installs a fake starter before it
// makes and starts the session; createProcess then checks the executable, uses up an id and calls
// that starter, which notes the launch in this list. Most tests preset their output variables to
// odd values, so that a cleared result can be told from an untouched one. After each test the
// session is destructed and released, and the reference and live object counts must be back where
// they began.
std::vector<std::string> g_started;

DbkRc fakeCreate(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops, const char* exe, const char*, const char*,
                 const char*, bool java, IProc** out) {
    // The prefix is how a test sees which way the session classified the executable.
    g_started.push_back(std::string(java ? "java:" : "native:") + exe);
    *out = new FakeProc(s, id, ops);
    return DbkRc::ok();
}

// Hands back a process object together with an error, so the session has to deal with both: the
// caller must get id 0 although an object was made.
DbkRc failingCreate(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops, const char*, const char*, const char*,
                    const char*, bool, IProc** out) {
    *out = new FakeProc(s, id, ops);
    return DbkRc::error(DBKERR_OS_PROCESS);
}

// Each test gets a started session and two sample files in the temporary directory. TearDown
// doubles as a leak check for every test, so a test that takes a reference has to give it back.
class SessionTest : public TraceDir {
protected:
    void SetUp() override {
        TraceDir::SetUp();
        g_started.clear();
        // The starters are global, not part of the session, so they are set before each test and
        // cleared again in TearDown; otherwise one test's fake would serve the next.
        dbkSetNativeStarters(fakeCreate, nullptr);
        s = new IDbk;
        s->start(&ide.session);
        file("text.txt", "hello, not a program\n");
        file("prog.CLASS", "\xCA\xFE\xBA\xBE");
    }
    void TearDown() override {
        // A test that ends the session itself sets s to null, which keeps it from being destructed
        // twice.
        if (s) {
            DbkRc rc;
            // destruct makes the session return the references it holds on the IDE's objects;
            // Release then drops the test's own. The counts below are right only after both.
            s->destruct(&rc);
            s->Release();
        }
        dbkSetNativeStarters(nullptr, nullptr);
        // One reference remains on each double, its own; a higher count means that the session or
        // a process kept one.
        EXPECT_EQ(ide.session.refs, 1u);
        EXPECT_EQ(ide.proc.refs, 1u);
        EXPECT_EQ(dbkLiveObjects().load(), 0);
        TraceDir::TearDown();
    }
    // Binary mode keeps the bytes exactly as given, which matters for the constructed program
    // headers. Returns the full path.
    std::string file(const std::string& name, const std::string& text) {
        auto p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // The first 20 bytes of an i386 ELF file.
    std::string elf32() {
        // The literal is split after \x7F because a hex escape takes as many hex digits as follow,
        // and the E of ELF is one.
        std::string h("\x7F" "ELF\x01\x01\x01", 7);
        // Pads up to offset 18, where an ELF header keeps its machine number; the two bytes added
        // next make 20 in all.
        h.resize(18, '\0');
        // The explicit length is needed: without it the string would end before the zero byte.
        h += std::string("\x03\x00", 2);
        return file("a.out", h);
    }
    // Creates on host 0, the local machine, with empty arguments; the remaining settings are left
    // null.
    DbkRc create(const std::string& exe, DbkProcId_t* id) {
        DbkRc rc;
        s->createProcess(id, &ide.proc, 0, exe.c_str(), "", nullptr, nullptr, &rc);
        return rc;
    }
    IdeDouble ide;
    IDbk* s = nullptr;
};

TEST_F(SessionTest, StartAsksForTheLogHandleAndDestructGivesEverythingBack) {
    EXPECT_TRUE(ide.log.has("logFileHandle"));
    // One reference is the double's own, the other was taken by start. The same holds for ide.proc
    // once a process exists.
    EXPECT_EQ(ide.session.refs, 2u);
    EXPECT_EQ(dbkCurrentSession(), nullptr);  // made directly, not through the factory
    DbkProcId_t id = 0;
    ASSERT_TRUE(create(elf32(), &id).isOk());
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(ide.proc.refs, 2u);
    DbkRc rc;
    // Called while process 1 still exists, so the session must also let go of that process and its
    // callback object.
    s->destruct(&rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(ide.session.refs, 1u);
    EXPECT_EQ(ide.proc.refs, 1u);
    s->Release();
    s = nullptr;
}

// Each refusal must come before the starter is called, which the empty g_started at the end
// proves. A file that cannot be opened has its own code; one with the wrong content, the wrong
// machine or too few bytes for a header counts as not executable.
TEST_F(SessionTest, CreateProcessRefusals) {
    const std::string elf64 = "/bin/true";  // an x86-64 ELF program
    struct Case { std::string exe; uint32_t code; };
    const Case cases[] = {
        {(dir_ / "missing").string(), DBKERR_EXE_OPEN},
        {file("text.txt", "hello, not a program\n"), DBKERR_NOT_EXE},
        {elf64, DBKERR_NOT_EXE},
        {file("short", "\x7F" "ELF"), DBKERR_NOT_EXE},
    };
    for (const Case& c : cases) {
        // Preset so that the 0 expected below shows that a refusal clears the id.
        DbkProcId_t id = 77;
        DbkRc rc = create(c.exe, &id);
        EXPECT_TRUE(rc.isError()) << c.exe;
        EXPECT_EQ(rc.code(), c.code) << c.exe;
        EXPECT_EQ(id, 0u);
    }
    EXPECT_TRUE(g_started.empty());
}

// The upper-case .CLASS extension must still be taken as Java. The rest follows the ids through
// success, failure, listing, destruction and removal.
TEST_F(SessionTest, JavaByExtensionAndIdsUsedByFailedStarts) {
    DbkProcId_t id = 0;
    EXPECT_TRUE(create((dir_ / "prog.CLASS").string(), &id).isOk());
    EXPECT_EQ(id, 1u);
    ASSERT_EQ(g_started.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(g_started[0].rfind("java:", 0), 0u);

    dbkSetNativeStarters(failingCreate, nullptr);
    DbkRc rc = create((dir_ / "prog.CLASS").string(), &id);
    EXPECT_EQ(rc.code(), DBKERR_OS_PROCESS);
    EXPECT_EQ(id, 0u);

    dbkSetNativeStarters(fakeCreate, nullptr);
    EXPECT_TRUE(create((dir_ / "prog.CLASS").string(), &id).isOk());
    EXPECT_EQ(id, 3u);  // id 2 went to the failed start

    DbkProcId_t ids[4] = {};
    uint32_t n = 0;
    // Room for one id while two processes exist: n reports the full count of 2, only the first id
    // is written and ids[1] keeps its 0.
    s->getProcIds(ids, 1, &n, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 0u);

    // A non-null junk pointer, never followed, shows that getProc clears its output. An unknown id
    // is not an error here; the caller must test the pointer.
    IDbkProc* p = reinterpret_cast<IDbkProc*>(1);
    s->getProc(99, &p, &rc);
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(rc.isOk());
    s->getProc(3, &p, &rc);
    ASSERT_NE(p, nullptr);
    DbkProcId_t got = 0;
    p->dbkProcId(&got);
    EXPECT_EQ(got, 3u);
    // getProc hands out a reference of the caller's own, so it is released here.
    p->Release();

    s->destroyProcess(3, &rc);
    EXPECT_TRUE(rc.isOk());
    // Destroying the same process again succeeds because it stays in the list until removeProcess;
    // id 3 is still reported at the end. An id never given out is refused.
    s->destroyProcess(3, &rc);
    EXPECT_TRUE(rc.isOk());
    s->destroyProcess(42, &rc);
    EXPECT_EQ(rc.code(), DBKERR_INVALID);

    IProc* first = s->findProc(1);
    s->removeProcess(first);
    EXPECT_TRUE(ide.log.has("ntfyProcObjectDeleted"));
    s->getProcIds(ids, 4, &n, &rc);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(ids[0], 3u);
}

TEST_F(SessionTest, NoStarterIsAnOsError) {
    dbkSetNativeStarters(nullptr, nullptr);
    DbkProcId_t id = 5;
    DbkRc rc = create((dir_ / "prog.CLASS").string(), &id);
    EXPECT_EQ(rc.code(), DBKERR_OS_PROCESS);
    EXPECT_EQ(id, 0u);
    s->attachProcess(&id, &ide.proc, 0, 1, 0, &rc);
    EXPECT_EQ(rc.code(), DBKERR_OS_PROCESS);
    // Host 7 gets the remote host error although no starter is set and the program name is
    // arbitrary, so the host is judged first.
    s->createProcess(&id, &ide.proc, 7, "x", "", nullptr, nullptr, &rc);
    EXPECT_EQ(rc.code(), DBKERR_REMOTE_HOST);
}

TEST_F(SessionTest, Options) {
    DbkOpt o;
    DbkRc rc;
    o.id = DbkOpt_MONITOR_SPAWNED_PROCS;
    s->getOpt(&o, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(o.value, 1u);
    o.id = DbkOpt_JAVA_EVALUATOR_KIND;
    s->getOpt(&o, &rc);
    EXPECT_EQ(o.value, 1u);

    char params[] = "-Xmx64m";
    o.id = DbkOpt_JAVA_VM_PARAMS;
    o.value = 1;
    o.text = params;
    s->setOpt(&o, &rc);
    EXPECT_TRUE(rc.isOk());
    char buf[4] = {'x', 'x', 'x', 'x'};
    // When text is read, value carries the buffer size. With 4, three characters and the
    // terminator fit, hence "-Xm"; the x filling would expose a missing terminator.
    o.value = sizeof buf;
    o.text = buf;
    s->getOpt(&o, &rc);
    EXPECT_STREQ(buf, "-Xm");
    o.value = 0;  // a zero value field leaves the text as it is
    o.text = nullptr;
    s->setOpt(&o, &rc);
    EXPECT_EQ(s->javaVmParams, "-Xmx64m");

    // A wrong size and an unknown id end in the same code, but the code depends on the call:
    // getOpt reports a bad option record, setOpt an invalid argument.
    struct Bad { uint32_t size; uint32_t id; uint32_t getCode; uint32_t setCode; };
    const Bad bad[] = {{16, DbkOpt_JAVA_VM_PARAMS, DBKERR_OPT_RECORD, DBKERR_INVALID},
                       {sizeof(DbkOpt), 99, DBKERR_OPT_RECORD, DBKERR_INVALID}};
    for (const Bad& b : bad) {
        DbkOpt r;
        r.size = b.size;
        r.id = b.id;
        s->getOpt(&r, &rc);
        EXPECT_EQ(rc.code(), b.getCode);
        s->setOpt(&r, &rc);
        EXPECT_EQ(rc.code(), b.setCode);
    }
    s->getOpt(nullptr, &rc);
    EXPECT_EQ(rc.code(), DBKERR_OPT_RECORD);
}

TEST_F(SessionTest, ProcessTakesTheJavaKindOption) {
    // Pairs of the value set and the value a new process takes. 0, 1 and 4 are kept, while 3 and 6
    // become 1.
    const std::pair<uint32_t, uint32_t> table[] = {{1, 1}, {3, 1}, {6, 1}, {0, 0}, {4, 4}};
    for (auto [set, taken] : table) {
        DbkOpt o;
        DbkRc rc;
        o.id = DbkOpt_JAVA_EVALUATOR_KIND;
        o.value = set;
        s->setOpt(&o, &rc);
        // The option is read when the process object is made, so a new one is needed for each row;
        // it is released in the same round to keep the live count at zero.
        auto* p = new FakeProc(s, 9, nullptr);
        EXPECT_EQ(p->javaKind, taken) << set;
        p->DbkRelease();
    }
}

TEST_F(SessionTest, OsProcessesOfTheUser) {
    uint32_t n = 0;
    DbkRc rc;
    s->enumerateOSProcs(0, &n, &rc);
    EXPECT_TRUE(rc.isOk());
    // The count returned must equal the number of entries the IDE double received, one callback
    // per process.
    EXPECT_EQ(n, ide.session.procs.size());
    bool me = false;
    for (auto& [pid, name] : ide.session.procs)
        if (pid == uint32_t(getpid())) me = !name.empty() && name[0] == '/';
    EXPECT_TRUE(me);
    // Process 1 belongs to root, so an ordinary user must not see it; run as root, the check does
    // not apply.
    EXPECT_TRUE(std::none_of(ide.session.procs.begin(), ide.session.procs.end(),
                             [](auto& e) { return e.first == 1 && getuid() != 0; }));

    ide.session.procs.clear();
    // The double now answers that it wants no more, so the listing ends after its first entry and
    // n is 1.
    ide.session.procIterContinue = 0;
    s->enumerateOSProcs(0, &n, &rc);
    EXPECT_EQ(n, 1u);
    s->enumerateOSProcs(3, &n, &rc);
    EXPECT_EQ(rc.code(), DBKERR_REMOTE_HOST);
}

TEST_F(SessionTest, RemoteHostsAreRefusedAndEvaluateHasNoLibrary) {
    DbkHostId_t h = 9;
    DbkRc rc;
    // Port 1 of this machine: nothing serves there, whatever else listens.
    s->connectToHost("127.0.0.1:1", "ide", &h, &rc);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(rc.code(), DBKERR_REMOTE_CONNECT);
    const char* name = "x";
    // Nothing was connected, so id 1 names no host.
    s->getConnectionInfo(1, &name, &rc);
    EXPECT_EQ(rc.code(), DBKERR_REMOTE_HOST);
    uint32_t result = 5;
    s->evaluate("1+2", 0, 0, 0, 0, 0, 0, 0, &result, &rc);
    EXPECT_EQ(rc.code(), DBKERR_EVAL_LIB);
}

TEST_F(SessionTest, WaitForNextCallbackEndsOnAStopCallbackOrTheTimeOut) {
    uint32_t made = 7;
    s->waitForNextCallback(20, &made);
    EXPECT_EQ(made, 0u);

    int handled = 0;
    // Only a message with a non-zero first argument counts as a stop callback; the others are
    // handled without ending the wait.
    s->setMessageHandler(DBK_EV_WIN32, [&](uintptr_t w, uintptr_t) {
        ++handled;
        if (w) s->noteCallbackMade();
    });
    s->postMessage(DBK_EV_WIN32, 0);
    s->postMessage(DBK_EV_WIN32, 1);
    s->postMessage(DBK_EV_WIN32, 0);
    // The second message ends the wait, so handled is 2 and the third message stays queued for the
    // next call.
    s->waitForNextCallback(0, &made);
    EXPECT_EQ(made, 1u);
    EXPECT_EQ(handled, 2);
    // The wait may begin before this thread has posted, so a time-out of 0 has to mean waiting on,
    // not returning at once. The message left over from before is handled first and does not end
    // it.
    std::thread poster([&] { s->postMessage(DBK_EV_WIN32, 1); });
    s->waitForNextCallback(0, &made);
    poster.join();
    EXPECT_EQ(made, 1u);
}

TEST_F(SessionTest, AuxHoldsProcessEventsBack) {
    int checks = 0;
    s->setMessageHandler(DBK_EV_CHECK_QUEUE, [&](uintptr_t, uintptr_t) { ++checks; });
    s->aux->setBlockProcEvents(1);
    EXPECT_EQ(s->blockProcEvents, 1u);
    s->aux->setBlockProcEvents(0);
    s->aux->setBlockProcEvents(0);  // only the change from blocked posts
    // The check is posted, not called directly, so the counter moves only when the queue is
    // dispatched.
    s->synchWnd->dispatchPending();
    EXPECT_EQ(checks, 1);
}

}  // namespace
