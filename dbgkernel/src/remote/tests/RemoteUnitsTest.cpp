// Evaluators and link units of programs our loopback server debugs: those
// the server reports to the IDE (a Java program's evaluator and classes),
// those the IDE asks for by kind and id (a native program's), their answers
// over the connection, and the order in which they go when the server dies.
#include <gtest/gtest.h>

#include <string>

#include "TestServer.h"

using namespace dbk;
using namespace dbktest;

namespace {

// The link unit whose module name is `name`, with a reference, or null.
IDbkLinkUnit* unitNamed(IDbkProc* p, IDbkEvaluator* e, const std::string& name) {
    uint32_t ids[256] = {}, n = 0;
    e->getLinkUnitIds(ids, 256, &n);
    for (uint32_t i = 0; i < std::min<uint32_t>(n, 256); ++i) {
        IDbkLinkUnit* u = nullptr;
        p->getLinkUnit(ids[i], &u);
        if (!u) continue;
        const char* m = nullptr;
        u->moduleName(&m);
        if (m && name == m) return u;
        u->Release();
    }
    return nullptr;
}

}  // namespace

TEST(RemoteUnits, NativeEvaluatorAndLinkUnitAskedForByKindAndId) {
    if (!DBK_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386";
    RemoteServer r;
    ASSERT_TRUE(r.start(false));
    IDbkProc* p = r.create(std::string(DBK_EVAL_DEBUGGEE_DIR) + "/evalprog", "");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(r.waitFor("ntfyThread(2)"));

    uint32_t kinds[8] = {}, n = 0;
    DbkRc rc;
    p->getEvaluatorIds(kinds, 8, &n, &rc);
    EXPECT_TRUE(rc.isOk());
    ASSERT_GE(n, 1u);
    uint32_t one = 0;
    p->getEvaluatorIds(kinds, 1, &one, &rc);  // a short array: the count still tells all
    EXPECT_EQ(one, n);
    IDbkEvaluator* e = nullptr;
    p->getEvaluator(DbkEval_QCC, &e);
    ASSERT_NE(e, nullptr);
    uint32_t kind = 0;
    e->evalTy(&kind);
    EXPECT_EQ(kind, uint32_t(DbkEval_QCC));
    IDbkEvaluator* again = nullptr;
    p->getEvaluator(DbkEval_QCC, &again);
    EXPECT_EQ(again, e);  // one proxy per kind
    again->Release();

    IDbkLinkUnit* u = unitNamed(p, e, "evalprog");
    ASSERT_NE(u, nullptr);
    uint32_t dbg = 0, files = 0, entry = 0;
    u->hasDbgInfo(&dbg);
    EXPECT_EQ(dbg, 1u);
    u->getFileCnt(&files);
    EXPECT_GE(files, 1u);
    u->entryPoint(&entry);
    EXPECT_NE(entry, 0u);
    bool sawSource = false;
    for (uint32_t i = 1; i <= files; ++i) {
        const char* f = nullptr;
        u->getFileName(i, &f);
        if (f && std::string(f).find("evalprog.c") != std::string::npos) sawSource = true;
    }
    EXPECT_TRUE(sawSource);
    const char* path = nullptr;
    uint32_t mtime = 0;
    u->pathName(&path, &mtime);
    EXPECT_NE(std::string(path).find("evalprog"), std::string::npos) << path;
    IDbkLinkUnit* none = nullptr;
    p->getLinkUnit(0x7FFFFFF0, &none);
    EXPECT_EQ(none, nullptr);
    u->Release();
    e->Release();

    DbkRc trc;
    p->terminate(0, &trc);
    ASSERT_TRUE(r.waitFor("ntfyProcObjectDeleted"));
    p->Release();
    r.finish();
}

#ifdef TW_AGENT_PATH
namespace {
std::string javaEnvironment() {
    platform::Environment env = platform::Environment::Current();
    env.Set("CLASSPATH", TW_JAVA_TEST_CLASSES);
    if (std::string(TW_SANITIZER_PRELOAD).size()) {
        env.Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
        env.Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
    std::string block;
    for (const std::string& line : env.ToStrings()) block += line + '\0';
    return block + '\0';
}
}  // namespace

// The server reports the VM's evaluator and its classes; the IDE's callbacks
// of them are called through the receivers the client made, and when the
// server is killed they go first: link units, evaluator, threads, process.
TEST(RemoteUnits, JavaEvaluatorAndClassesReportedThenGoneWithTheServer) {
    RemoteServer r;
    ASSERT_TRUE(r.start(true));
    const std::string env = javaEnvironment();
    IDbkProc* p = r.create(std::string(TW_JAVA_TEST_CLASSES) + "/Debuggee.class", "5", env.c_str());
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(r.waitFor("ntfyThread(2)", 1500));
    EXPECT_TRUE(r.ide.log.has("ntfyEvaluatorDelta(6,1)"));
    EXPECT_GE(r.ide.log.count("ntfyLinkUnitDelta("), 1u);
    // Each class the VM loads is reported to the IDE, which says whether
    // breakpoints may bind in it.
    bool sawMainClass = false;
    for (const std::string& x : r.ide.log.entries())
        if (x.rfind("ntfyCompUnitDelta(", 0) == 0 && x.find("Debuggee,1)") != std::string::npos) sawMainClass = true;
    EXPECT_TRUE(sawMainClass) << ::testing::PrintToString(r.ide.log.entries());

    IDbkEvaluator* e = nullptr;
    p->getEvaluator(DbkEval_JAVA12, &e);
    ASSERT_NE(e, nullptr);
    // The VM's classes make one link unit.
    IDbkLinkUnit* u = unitNamed(p, e, "JVM_SYMBOL_TABLE");
    ASSERT_NE(u, nullptr);
    uint32_t files = 0;
    u->getFileCnt(&files);
    ASSERT_GE(files, 1u);
    uint32_t at = 0;
    const char* f1 = nullptr;
    for (uint32_t i = 1; i <= files && !at; ++i) {
        u->getFileName(i, &f1);
        if (f1 && std::string(f1).find("Debuggee.java") != std::string::npos) at = i;
    }
    ASSERT_NE(at, 0u);
    const char* f2 = nullptr;
    u->getFileName(at, &f2);
    EXPECT_EQ(f1, f2);  // asked once, kept
    uint32_t index = 0;
    u->getFileIndex(f1, &index);
    EXPECT_EQ(index, at);
    u->Release();
    e->Release();

    r.ide.log.clear();
    r.server->Terminate(9);
    r.server->Wait(5000);
    ASSERT_TRUE(r.waitFor("ntfyProcObjectDeleted", 1500));
    std::vector<std::string> seen;
    for (const std::string& x : r.ide.log.entries())
        if (x.rfind("ntfyLinkUnitDelta(", 0) == 0 || x.rfind("ntfyEvaluatorDelta(", 0) == 0 ||
            x.rfind("ntfyThreadGone(", 0) == 0 || x == "ntfyProcGone" || x == "ntfyProcObjectDeleted")
            seen.push_back(x.substr(0, x.find('(')) + (x.find(",0") != std::string::npos ? ",0" : ""));
    ASSERT_GE(seen.size(), 5u) << ::testing::PrintToString(r.ide.log.entries());
    size_t i = 0;
    while (i < seen.size() && seen[i] == "ntfyLinkUnitDelta,0") ++i;
    EXPECT_GE(i, 1u);
    ASSERT_LT(i, seen.size());
    EXPECT_EQ(seen[i++], "ntfyEvaluatorDelta,0");
    size_t threads = 0;
    while (i < seen.size() && seen[i] == "ntfyThreadGone") ++i, ++threads;
    EXPECT_GE(threads, 1u);
    ASSERT_EQ(seen.size(), i + 2) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[i], "ntfyProcGone");
    EXPECT_EQ(seen[i + 1], "ntfyProcObjectDeleted");
    p->Release();
    r.server.reset();
}
#endif

// Attaching to a program already running on the server's machine goes to the
// server's kernel, which answers; an attach it refuses (its emulator cannot
// take over a running program) leaves no process, and the host stays usable.
TEST(RemoteUnits, AttachGoesToTheServersKernel) {
    RemoteServer r;
    ASSERT_TRUE(r.start(false));
    platform::ProcessOptions o;
    o.program = "/bin/sleep";
    o.arguments = {"30"};
    std::string err;
    auto running = platform::Process::Start(o, err);
    ASSERT_TRUE(running) << err;
    DbkProcId_t id = 7;
    DbkRc rc;
    r.s->attachProcess(&id, &r.ide.proc, r.host, uint32_t(running->Pid()), 0, &rc);
    EXPECT_EQ(rc.code(), uint32_t(DBKERR_OS_PROCESS));
    EXPECT_EQ(id, 0u);
    uint32_t n = 9;
    DbkProcId_t ids[2] = {};
    r.s->getProcIds(ids, 2, &n, &rc);
    EXPECT_EQ(n, 0u);
    // An unknown host is refused before anything is sent.
    r.s->attachProcess(&id, &r.ide.proc, r.host + 5, 1, 0, &rc);
    EXPECT_EQ(rc, DbkRc::error(DBKERR_REMOTE_HOST));
    uint32_t count = 0;
    r.s->enumerateOSProcs(r.host, &count, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_GT(count, 0u);
    running->Terminate(9);
    running->Wait(5000);
    r.finish();
}
