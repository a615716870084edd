// A native -m32 program debugged on "another machine" that is this one: our
// loopback server runs it under the emulator with a real kernel session, and
// the IDE's session here drives it through the remote process, thread and
// context faces: create, stop at the first instruction, a breakpoint hit,
// memory and registers, a single step and the run to the end.
#include <gtest/gtest.h>

#include <cstring>

#include <string>

#include <platform/Process.h>

#include "ElfImage.h"
#include "IBkPt.h"
#include "IDbk.h"
#include "IdeDouble.h"
#include "remote/RProc.h"

using namespace dbk;

namespace {

uint32_t sym(const char* program, const char* name) {
    std::string err;
    auto elf = ElfImage::Read(std::string(DBK_DEBUGGEE_DIR) + "/" + program, err);
    const ElfImage::Symbol* s = elf ? elf->find(name) : nullptr;
    EXPECT_NE(s, nullptr) << name << err;
    return s ? s->value : 0;
}

class RemoteNativeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DBK_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386";
        platform::ProcessOptions o;
        o.program = DBK_REMOTE_TESTSRV;
        o.stdoutMode = platform::StreamMode::Pipe;
        std::string err;
        server = platform::Process::Start(o, err);
        ASSERT_TRUE(server) << err;
        std::string line;
        char c;
        while (line.find('\n') == std::string::npos &&
               server->Read(platform::ProcessStream::Stdout, &c, 1, 10000) == 1)
            line += c;
        ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
        spec = "127.0.0.1:" + line.substr(5, line.size() - 6);
        s = new IDbk;
        s->start(&ide.session);
        DbkRc rc;
        s->connectToHost(spec.c_str(), "ide", &host, &rc);
        ASSERT_TRUE(rc.isOk()) << rc.code();
    }
    void TearDown() override {
        if (s) {
            DbkRc rc;
            s->destruct(&rc);
            s->Release();
        }
        // Told goodbye, the server ends by itself, having given back all it took.
        if (server) {
            auto st = server->Wait(10000);
            if (!st) {
                server->Terminate(9);
                server->Wait(5000);
            }
            ASSERT_TRUE(st);
            EXPECT_EQ(st->Code(), 0);
        }
    }
    // Serves the session's messages until the log has text (at most 10 s).
    bool waitFor(const std::string& text) {
        for (int i = 0; i < 500 && !ide.log.count(text); ++i) {
            uint32_t made = 0;
            s->waitForNextCallback(20, &made);
        }
        return ide.log.count(text) != 0;
    }
    std::unique_ptr<platform::Process> server;
    std::string spec;
    dbktest::IdeDouble ide;
    IDbk* s = nullptr;
    DbkHostId_t host = 0;
};

}  // namespace

TEST_F(RemoteNativeTest, CreateBreakReadStepAndRunToTheEnd) {
    const std::string exe = std::string(DBK_DEBUGGEE_DIR) + "/manyhits";
    const uint32_t hit = sym("manyhits", "hit"), hits = sym("manyhits", "hits");
    DbkProcId_t id = 0;
    DbkRc rc;
    s->createProcess(&id, &ide.proc, host, exe.c_str(), "", nullptr, nullptr, &rc);
    ASSERT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    IDbkProc* p = nullptr;
    s->getProc(id, &p, &rc);
    ASSERT_NE(p, nullptr);
    DbkHostId_t h = 0;
    p->dbkHostId(&h);
    EXPECT_EQ(h, host);

    // The server's kernel reports the first thread and stops at the first instruction.
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    EXPECT_EQ(ide.log.count("ntfyNewThread("), 1u);
    EXPECT_EQ(ide.log.count("stopOnFirstAddr("), 1u);

    IDbkAddrBkPt* bp = nullptr;
    p->newAddrBkPt(&ide.bkpt, hit, DbkAddr::FLAT32, 1, AddrBkPt_EXEC, &bp);
    ASSERT_NE(bp, nullptr);
    uint32_t verified = 0;
    bp->isVerified(&verified);
    EXPECT_EQ(verified, 1u);
    // Questions our server does not serve come back as its short "not
    // implemented" reply: an error with zero outputs, never a success.
    uint32_t eff = 7, write = 7, valid = 7;
    EXPECT_EQ(bp->occurInfo(&eff, &write, &valid), platform::E_NOTIMPL);
    EXPECT_EQ(valid, 0u);
    DbkRc orc;
    EXPECT_EQ(bp->setOpt(1, &orc), platform::E_NOTIMPL);
    EXPECT_EQ(orc, DbkRc::error(DBKERR_INVALID));

    // Run to the breakpoint: the IDE decides through whenOccurs.
    ide.log.clear();
    p->run(&rc);
    EXPECT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    EXPECT_TRUE(ide.log.has(dbktest::fmt("whenOccurs(0x%x)", hit)));

    // Registers and memory of the stopped program.
    DbkThreadId_t tids[4] = {};
    uint32_t n = 0;
    p->getThreadIds(tids, 4, &n, &rc);
    ASSERT_EQ(n, 1u);
    IDbkThread* t = nullptr;
    p->getThread(tids[0], &t);
    ASSERT_NE(t, nullptr);
    IDbkTContext* ctx = nullptr;
    t->getContext(&ctx);
    ASSERT_NE(ctx, nullptr);
    DbkRegs* regs = nullptr;
    ctx->regs(&regs);
    ASSERT_NE(regs, nullptr);
    EXPECT_EQ(regs->EIP, hit);
    uint32_t mask = 0;
    t->whyStoppedMask(&mask);
    EXPECT_NE(mask & DbkTStop_AT_BP, 0u);
    uint32_t count = 99, done = 0;
    p->getMem(hits, 4, &count, &done, &rc);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(count, 0u);  // hit() has not counted yet
    // The same word through an address record (flat 32-bit): read, written
    // and read back, then given its value again.
    uint32_t wire[2] = {};
    DbkAddr flat;
    flat.offset = hits;
    flat.kind = DbkAddr::FLAT32;
    flat.toWire(wire);
    uint32_t viaRec = 99, changed = 0x12345678, back = 0;
    p->getMemPAddr(wire[0], wire[1], 4, &viaRec, &done, &rc);
    EXPECT_TRUE(rc.isOk()) << rc.code();
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(viaRec, count);
    p->setMemPAddr(wire[0], wire[1], 4, &changed, &done, &rc);
    EXPECT_TRUE(rc.isOk()) << rc.code();
    EXPECT_EQ(done, 4u);
    p->getMem(hits, 4, &back, &done, &rc);
    EXPECT_EQ(back, 0x12345678u);
    p->setMemPAddr(wire[0], wire[1], 4, &count, &done, &rc);
    EXPECT_EQ(done, 4u);
    // The kernel's own int3 is not seen in memory reads.
    uint8_t code = 0;
    p->getMem(hit, 1, &code, &done, &rc);
    EXPECT_EQ(done, 1u);
    EXPECT_NE(code, 0xCC);

    // One instruction further.
    ide.log.clear();
    t->instrStep(&rc);
    EXPECT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    ctx->regs(&regs);
    ASSERT_NE(regs, nullptr);
    EXPECT_NE(regs->EIP, hit);

    // Without the breakpoint, the program runs to its end and goes.
    EXPECT_EQ(p->delBkPt(bp), 0);
    bp->Release();
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    EXPECT_TRUE(ide.log.has("ntfyProcGone"));
    ctx->Release();
    t->Release();
    p->Release();
}

// The server is killed by its pid while the program stands at its first
// instruction: the IDE hears, in order, the thread gone, the process gone and
// the process object deleted; the session carries on without the host.
TEST_F(RemoteNativeTest, ServerKilledWhileTheProgramStands) {
    const std::string exe = std::string(DBK_DEBUGGEE_DIR) + "/manyhits";
    DbkProcId_t id = 0;
    DbkRc rc;
    s->createProcess(&id, &ide.proc, host, exe.c_str(), "", nullptr, nullptr, &rc);
    ASSERT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    IDbkProc* p = nullptr;
    s->getProc(id, &p, &rc);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    ide.log.clear();
    server->Terminate(9);
    server->Wait(5000);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    std::vector<std::string> seen;
    for (const std::string& e : ide.log.entries())
        if (e.rfind("ntfyThreadGone", 0) == 0 || e == "ntfyProcGone" || e == "ntfyProcObjectDeleted") seen.push_back(e);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].rfind("ntfyThreadGone(", 0), 0u);
    EXPECT_EQ(seen[1], "ntfyProcGone");
    EXPECT_EQ(seen[2], "ntfyProcObjectDeleted");
    // The IDE's reference still answers, with the broken-connection result.
    p->run(&rc);
    EXPECT_EQ(rc, DbkRc::error(DBKERR_REMOTE_CONNECT));
    IDbkProc* gone = nullptr;
    s->getProc(id, &gone, &rc);
    EXPECT_EQ(gone, nullptr);
    const char* name = nullptr;
    s->getConnectionInfo(host, &name, &rc);
    EXPECT_EQ(rc, DbkRc::error(DBKERR_REMOTE_HOST));
    p->Release();
    server.reset();  // nothing left to wait for
}

// The exception-event breakpoint of a native program on the server: one per
// process, bound at once; the program's fault asks the IDE, whose answer
// makes the stop the breakpoint's.
TEST_F(RemoteNativeTest, AFaultAsksTheExceptionBreakpoint) {
    const std::string exe = std::string(DBK_DEBUGGEE_DIR) + "/fault";
    DbkProcId_t id = 0;
    DbkRc rc;
    s->createProcess(&id, &ide.proc, host, exe.c_str(), "", nullptr, nullptr, &rc);
    ASSERT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    IDbkProc* p = nullptr;
    s->getProc(id, &p, &rc);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    IDbkXEvBkPt* bp = nullptr;
    p->setXEvBkPt(&ide.bkpt, &bp);
    ASSERT_NE(bp, nullptr);
    IDbkXEvBkPt* again = nullptr;
    p->setXEvBkPt(&ide.bkpt, &again);
    EXPECT_EQ(again, bp);  // one per process
    again->Release();
    uint32_t v = 0;
    bp->isVerified(&v);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ide.log.count("onVerified(1,0)"), 1u);

    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    EXPECT_EQ(ide.log.count("whenOccurs(0x"), 1u);
    IDbkThread* t = nullptr;
    DbkThreadId_t tids[4] = {};
    uint32_t n = 0;
    p->getThreadIds(tids, 4, &n, &rc);
    ASSERT_GE(n, 1u);
    p->getThread(tids[0], &t);
    ASSERT_NE(t, nullptr);
    uint32_t mask = 0;
    t->whyStoppedMask(&mask);
    EXPECT_EQ(mask & (DbkTStop_FAULT | DbkTStop_XEV), uint32_t(DbkTStop_FAULT | DbkTStop_XEV));
    // The thread's record: its OS id and the exception record of the fault,
    // copied into the thread; no names for a native thread.
    DbkThreadOsInfo info;
    DbkRc irc;
    ASSERT_EQ(t->threadOsInfo(&info, &irc), 0);
    EXPECT_TRUE(irc.isOk()) << irc.code();
    EXPECT_NE(info.osThreadId, 0u);
    EXPECT_EQ(info.threadName, nullptr);
    EXPECT_EQ(info.javaThread, 0u);
    ASSERT_NE(info.exceptionInfo, nullptr);
    uint32_t ex[4] = {};
    std::memcpy(ex, info.exceptionInfo, sizeof ex);
    EXPECT_EQ(ex[0], 1u);  // an exception event
    EXPECT_EQ(ex[2], info.osThreadId);
    EXPECT_EQ(ex[3], 0xC0000005u);  // the write through a bad pointer
    uint8_t record[268] = {1};
    DbkRc orc;
    bp->occurInfo(t, record, &orc);
    EXPECT_EQ(record[0], 0u);  // no C++ event kind for a fault
    EXPECT_EQ(orc.code(), 9u);  // the server kernel's own answer

    p->terminate(0, &rc);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    EXPECT_EQ(p->delBkPt(bp), 0);
    bp->Release();
    t->Release();
    p->Release();
}
