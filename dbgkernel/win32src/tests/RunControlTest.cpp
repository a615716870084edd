// Run control on real -m32 programs, as the IDE reaches it: stop a program
// that spins and one blocked in read(), instruction steps into and over a
// call and over a repeated string move, steps off a breakpoint under the
// instruction pointer, terminate and restart, each completing with its
// why-stopped mask; several debug events handled in one window message; an
// old event message never reaches a restarted program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ElfImage.h"
#include "NativeSession.h"
#include <platform/Dispatcher.h>
#include "W32EvThread.h"
#include "W32Thread.h"

using namespace dbk;
using namespace dbktest;

namespace {

bool pidAlive(int pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

class RunControlTest : public NativeSession {
public:
    // Serves messages for ms without expecting anything.
    void idle(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            uint32_t made = 0;
            s->waitForNextCallback(20, &made);
        }
    }
    // Waits for the completion of the request rc answered; its log line.
    std::string completion(DbkRc rc) {
        const std::string head = fmt("apiComplete(%u,", rc.value());
        serve([&] { return ide.log.count(head) != 0; });
        for (const std::string& l : ide.log.entries())
            if (l.rfind(head, 0) == 0) return l;
        std::string all;
        for (const std::string& l : ide.log.entries()) all += l + " ";
        ADD_FAILURE() << "no " << head << " in: " << all;
        return "";
    }
    uint32_t sym(const char* program, const char* name) {
        std::string err;
        auto elf = ElfImage::Read(debuggee(program), err);
        EXPECT_TRUE(elf) << err;
        const ElfImage::Symbol* s = elf ? elf->find(name) : nullptr;
        EXPECT_NE(s, nullptr) << name;
        return s ? s->value : 0;
    }
    W32Thread* mainThread(W32Proc* p) { return static_cast<W32Thread*>(p->threads.first()); }
    // Runs to the kernel breakpoint at addr.
    void runTo(W32Proc* p, uint32_t addr) {
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        ASSERT_TRUE(accepted(rc)) << rc.code();
        ASSERT_TRUE(waitForStop());
        ASSERT_EQ(mainThread(p)->context()->eip(), addr);
    }
};

// A stop completes once the program stands, wherever it was: in a loop, or
// inside a system call that blocks.
TEST_F(RunControlTest, StopsALoopAndABlockingRead) {
    for (const char* program : {"spin", "blockread"}) {
        SCOPED_TRACE(program);
        ide.log.clear();
        W32Proc* p = create(program);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(waitForStop());
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        ASSERT_TRUE(rc.isOk()) << rc.code();
        idle(300);  // in its loop, or in read()
        EXPECT_FALSE(ide.log.has("ntfyThread(2)"));
        p->stop(&rc);
        ASSERT_TRUE(rc.isPending()) << rc.code();
        const std::string done = completion(rc);
        EXPECT_EQ(done, fmt("apiComplete(%u,0,0)", rc.value()));
        // The IDE hears of the stopped thread first, then of the completion.
        const auto lines = ide.log.entries();
        auto stopAt = std::find(lines.begin(), lines.end(), "ntfyThread(2)");
        auto doneAt = std::find(lines.begin(), lines.end(), done);
        EXPECT_LT(stopAt, doneAt);
        W32Thread* t = mainThread(p);
        EXPECT_EQ(t->state, DbkTState_STOPPED);
        EXPECT_EQ(t->whyStopped, DbkTStop_STEP_DONE);
        // It really stands: the loop's counter does not move.
        if (std::string(program) == "spin") {
            const uint32_t at = sym("spin", "spins");
            uint32_t a = 0, b = 0, n = 0;
            p->getMem(at, 4, &a, &n, &rc);
            idle(100);
            p->getMem(at, 4, &b, &n, &rc);
            EXPECT_EQ(a, b);
        }
        const int pid = int(p->osPid());
        ide.log.clear();
        p->terminate(0, &rc);
        ASSERT_TRUE(rc.isPending()) << rc.code();
        EXPECT_EQ(completion(rc), fmt("apiComplete(%u,0,0)", rc.value()));
        ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
        EXPECT_EQ(p->exitCode, 99u);
        p->Release();
        EXPECT_FALSE(pidAlive(pid));
    }
}

// Step into a call enters it; step over a call (here also standing on a
// breakpoint) and over a repeated string move ends at the next instruction.
TEST_F(RunControlTest, InstructionStepsIntoAndOverACallAndOverARepeatedMove) {
    const uint32_t atCall = sym("steps", "at_call"), afterCall = sym("steps", "after_call");
    const uint32_t callee = sym("steps", "callee"), atRep = sym("steps", "at_rep");
    const uint32_t afterRep = sym("steps", "after_rep"), dst = sym("steps", "dst");
    W32Proc* p = create("steps");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    ASSERT_TRUE(p->plantBreak(atCall));
    runTo(p, atCall);
    W32Thread* t = mainThread(p);
    EXPECT_EQ(t->whyStopped, DbkTStop_AT_BP);

    auto step = [&](bool over) {
        ide.log.clear();
        DbkRc rc;
        if (over) t->instrStepOver(&rc);
        else t->instrStep(&rc);
        EXPECT_TRUE(rc.isPending()) << rc.code();
        EXPECT_EQ(completion(rc), fmt("apiComplete(%u,0,0)", rc.value()));
        EXPECT_TRUE(ide.log.has("ntfyThread(2)"));
        EXPECT_EQ(t->whyStopped, DbkTStop_STEP_DONE);
        return t->context()->eip();
    };
    // Into the call, off the breakpoint, which stays.
    EXPECT_EQ(step(false), callee);
    AddrBreakHndlr* bp = p->breaks().find(atCall);
    ASSERT_NE(bp, nullptr);
    EXPECT_TRUE(bp->isSet());
    // Round two: over the call from its breakpoint.
    runTo(p, atCall);
    DbkRegs* r = t->context()->registers();
    ASSERT_NE(r, nullptr);
    const uint32_t esp = r->ESP;
    EXPECT_EQ(step(true), afterCall);
    r = t->context()->registers();
    EXPECT_EQ(r->ESP, esp);
    EXPECT_EQ(r->EAX, 5u);
    EXPECT_TRUE(p->breaks().find(atCall)->isSet());
    // Plain instructions: one each.
    for (int i = 0; i < 5 && t->context()->eip() != atRep; ++i) step(true);
    ASSERT_EQ(t->context()->eip(), atRep);
    EXPECT_EQ(step(true), afterRep);
    r = t->context()->registers();
    EXPECT_EQ(r->ECX, 0u);
    char copied[27] = {};
    uint32_t n = 0;
    DbkRc rc;
    p->getMem(dst, 26, copied, &n, &rc);
    EXPECT_STREQ(copied, "abcdefghijklmnopqrstuvwxyz");
    // Only the planted breakpoint is left.
    EXPECT_EQ(p->breaks().find(afterCall), nullptr);
    EXPECT_EQ(p->breaks().find(afterRep), nullptr);
    p->removeBreak(atCall);
    runToExit(p, 0u);
    p->Release();
}

uint32_t passCount = 0;
uint32_t passCb(uint32_t, uintptr_t, IProc*, IThread*) {
    ++passCount;
    return 0;
}

// Twenty events back to back (ten hits of a break that lets the thread go
// on, each with its step back over the int3): one window message handles
// six of them in a row.
TEST_F(RunControlTest, SixEventsInARowAreHandledInOneMessage) {
    const uint32_t hit = sym("manyhits", "hit");
    W32Proc* p = create("manyhits");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    passCount = 0;
    p->breaks().add(hit, passCb, 0, nullptr);
    W32EvThread* evt = W32EvThread::of(s);
    const uint32_t messagesBefore = evt->messages, chainedBefore = evt->chained;
    evt->longestChain = 0;
    runToExit(p, 10u);
    EXPECT_EQ(passCount, 10u);
    EXPECT_EQ(evt->longestChain, 6u);
    const uint32_t messages = evt->messages - messagesBefore, chained = evt->chained - chainedBefore;
    EXPECT_GE(chained, 10u);
    EXPECT_GT(chained, messages);
    p->Release();
}

// Restart ends the emulator and starts the program afresh in the same
// process object; terminate then ends it. No emulator is left behind.
TEST_F(RunControlTest, RestartAndTerminateLeaveNoEmulatorBehind) {
    W32Proc* p = create("spin");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    const int first = int(p->osPid());
    ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    idle(100);
    p->reStart(nullptr, &rc);
    ASSERT_TRUE(rc.isPending()) << rc.code();
    EXPECT_EQ(completion(rc), fmt("apiComplete(%u,0,0)", rc.value()));
    ASSERT_TRUE(waitFor("ntfyThread(2)"));  // the new program at its first instruction
    EXPECT_FALSE(ide.log.has("ntfyProcObjectDeleted"));
    EXPECT_TRUE(ide.log.has("ntfyProcGone"));
    EXPECT_EQ(ide.log.count("stopOnFirstAddr("), 1u);
    const int second = int(p->osPid());
    EXPECT_NE(second, first);
    EXPECT_FALSE(pidAlive(first));
    EXPECT_TRUE(pidAlive(second));
    ASSERT_EQ(p->threadCount, 1u);
    EXPECT_EQ(mainThread(p)->whyStopped, DbkTStop_TINIT);
    uint32_t state = 0;
    p->procState(&state);
    EXPECT_EQ(state, 1u);

    // A second restart while one is under way, and one of a process
    // without a program, are refused.
    ide.log.clear();
    p->terminate(0, &rc);
    ASSERT_TRUE(rc.isPending());
    DbkRc again;
    p->reStart(nullptr, &again);
    EXPECT_EQ(again.code(), DBKERR_RUN_CMD);
    EXPECT_EQ(completion(rc), fmt("apiComplete(%u,0,0)", rc.value()));
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    EXPECT_FALSE(pidAlive(second));
    p->Release();
}

// A window message of an event already handled (the program it came from
// was restarted since) is dropped: the new program hears nothing of it.
TEST_F(RunControlTest, AnOldEventMessageNeverReachesTheRestartedProgram) {
    W32Proc* p = create("spin");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    W32EvThread* evt = W32EvThread::of(s);
    const uint32_t oldSerial = evt->currentSerial;
    DbkRc rc;
    ide.log.clear();
    p->reStart(nullptr, &rc);
    ASSERT_TRUE(rc.isPending());
    completion(rc);
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    ASSERT_NE(evt->currentSerial, oldSerial);
    ide.log.clear();
    ASSERT_TRUE(s->postMessage(DBK_EV_WIN32, oldSerial, reinterpret_cast<uintptr_t>(evt)));
    idle(150);
    EXPECT_TRUE(ide.log.entries().empty()) << ide.log.entries().front();
    // The program goes on as it should.
    ide.log.clear();
    p->terminate(0, &rc);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    p->Release();
}

// A terminate that cannot end the program answers the terminate error and
// says why in the session's error record.
TEST_F(RunControlTest, AFailedTerminateSaysWhy) {
    auto* p = new W32Proc(s, 9, &ide.proc);
    p->alive = 1;
    p->procType_ = DbkPType_CONSOLE;
    DbkRc rc;
    p->terminate(0, &rc);
    EXPECT_EQ(rc.code(), DBKERR_TERMINATE);
    DbkErrInfo info;
    s->getLastErrInfo(&info, &rc);
    EXPECT_EQ(info.errCode, uint32_t(DBKERR_TERMINATE));
    EXPECT_EQ(info.infoTy, uint32_t(ERRINFO_OS_ERR));
    EXPECT_EQ(p->evHndlrs.hasOp(EVH_TERMINATE), false);
    p->DbkRelease();
}

}  // namespace

namespace {

// All-stop: while a breakpoint in one thread holds the program, the other
// thread (the main thread, counting in a loop) stands too; it counts again
// once the program runs.
TEST_F(RunControlTest, TheOtherThreadStandsWhileOneIsStoppedAtABreakpoint) {
    const uint32_t tick = sym("twothreads", "tick"), counter = sym("twothreads", "counter");
    W32Proc* p = create("twothreads");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    const uint32_t mainId = mainThread(p)->dbkThreadId_;
    ASSERT_TRUE(p->plantBreak(tick));
    auto count = [&] {
        uint32_t v = 0, n = 0;
        DbkRc rc;
        p->getMem(counter, 4, &v, &n, &rc);
        return v;
    };
    uint32_t last = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        ASSERT_TRUE(accepted(rc));
        ASSERT_TRUE(waitForStop());
        IThread* worker = nullptr;
        CircList::Iter it(p->threads);
        while (ListLink* l = it.next())
            if (static_cast<IThread*>(l)->dbkThreadId_ != mainId) worker = static_cast<IThread*>(l);
        ASSERT_NE(worker, nullptr);
        EXPECT_EQ(worker->whyStopped, DbkTStop_AT_BP);
        EXPECT_EQ(worker->context()->eip(), tick);
        EXPECT_GE(p->debuggee()->heldThreads(), 1u);
        const uint32_t a = count();
        idle(150);
        const uint32_t b = count();
        EXPECT_EQ(a, b);
        if (round) EXPECT_GT(a, last);  // it counted while the program ran
        last = b;
    }
    ide.log.clear();
    const int pid = int(p->osPid());
    DbkRc rc;
    p->terminate(0, &rc);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    p->Release();
    EXPECT_FALSE(pidAlive(pid));
}

}  // namespace

namespace {

// With the IDE's dispatcher attached, kernel messages are handled from the
// IDE's own event loop: the program's stops and end arrive without any call
// of waitForNextCallback.
TEST_F(RunControlTest, KernelMessagesWakeTheIdesEventLoop) {
    platform::LoopDispatcher loop;
    s->attachDispatcher(&loop);
    W32Proc* p = create("counter");
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 200 && !ide.log.has("ntfyThread(2)"); ++i) loop.RunFor(20);
    ASSERT_TRUE(ide.log.has("ntfyThread(2)"));
    DbkRc rc;
    p->run(&rc);
    for (int i = 0; i < 200 && !ide.log.has("ntfyProcObjectDeleted"); ++i) loop.RunFor(20);
    EXPECT_TRUE(ide.log.has("ntfyProcObjectDeleted"));
    EXPECT_EQ(p->exitCode, 5u);
    s->attachDispatcher(nullptr);
    p->Release();
}

}  // namespace
