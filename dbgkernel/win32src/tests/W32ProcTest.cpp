// The native debuggee through the session, as the IDE drives it: a real -m32
// program under the emulator stops at its first instruction, runs to an int3
// the kernel planted at a function found through the ELF symbols, shows its
// registers and stack, steps one instruction, has a variable changed and ends
// with it as exit code; a faulting program stops with the access violation.
#include <gtest/gtest.h>

#include "Debuggees.h"

#include <filesystem>
#include <fstream>

#include "ElfImage.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "IdeDouble.h"
#include "TraceFixture.h"
#include "W32Proc.h"
#include "W32Thread.h"
#include "NativeSession.h"

using namespace dbk;
using namespace dbktest;

using dbktest::debuggee;

namespace {

using W32ProcTest = NativeSession;

TEST_F(W32ProcTest, FirstInstructionBreakpointStepMemoryAndExit) {
    std::string err;
    auto elf = ElfImage::Read(debuggee("counter"), err);
    ASSERT_TRUE(elf) << err;
    W32Proc* p = create("counter");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    EXPECT_TRUE(ide.log.has("ntfyNewThread(1)"));
    EXPECT_TRUE(ide.log.has("ntfyThread(0)"));
    EXPECT_TRUE(ide.log.has(fmt("stopOnFirstAddr(0x%x)", elf->entry())));
    auto* t = static_cast<W32Thread*>(p->findThreadById(1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->state, DbkTState_STOPPED);
    EXPECT_EQ(t->context()->eip(), elf->entry());
    uint32_t type = 0, how = 0;
    p->procType(&type, &how);
    EXPECT_EQ(type, DbkPType_CONSOLE);
    EXPECT_EQ(how, DbkPHow_CREATED);

    // An int3 at add(), hidden from memory reads.
    const uint32_t add = elf->find("add")->value;
    uint8_t before = 0, after = 0;
    uint32_t n = 0;
    DbkRc rc;
    p->getMem(add, 1, &before, &n, &rc);
    ASSERT_TRUE(p->plantBreak(add));
    p->getMem(add, 1, &after, &n, &rc);
    EXPECT_EQ(after, before);
    char name[32] = {};
    uint32_t r = 0;
    p->getNearestSymName(add + 1, name, sizeof name, &r);
    EXPECT_STREQ(name, "add+0x1");

    ide.log.clear();
    p->run(&rc);
    // Nothing to step over first: the run is done as soon as the thread runs.
    ASSERT_TRUE(rc.isOk()) << rc.code();
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    EXPECT_TRUE(ide.log.has("ntfyThread(3)"));  // reported stopped, ran again
    EXPECT_EQ(ide.log.count("apiComplete"), 0u);
    EXPECT_EQ(t->whyStopped, DbkTStop_AT_BP);
    DbkRegs* regs = nullptr;
    t->context()->regs(&regs);
    ASSERT_NE(regs, nullptr);
    EXPECT_EQ(regs->EIP, add);  // back on the int3's address
    DbkThreadOsInfo info{};
    info.threadName = "stale";
    t->threadOsInfo(&info, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_EQ(info.osThreadId, t->osThreadId());
    // A native thread has no names: the words a Java thread names are null.
    EXPECT_EQ(info.threadName, nullptr);
    EXPECT_EQ(info.groupName, nullptr);
    ASSERT_NE(info.exceptionInfo, nullptr);
    const auto* exc = static_cast<const w32::DebugEvent*>(info.exceptionInfo);
    EXPECT_EQ(exc->exception.code, 0x80000003u);
    EXPECT_EQ(exc->exception.address, add);
    uint32_t stack[3] = {};
    p->getMem(regs->ESP, sizeof stack, stack, &n, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_EQ(stack[1], 5u);
    EXPECT_EQ(stack[2], 2u);

    ide.log.clear();
    t->instrStep(&rc);
    ASSERT_TRUE(rc.isPending());
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    EXPECT_EQ(t->whyStopped, DbkTStop_STEP_DONE);
    EXPECT_EQ(t->context()->eip(), add + 1);
    EXPECT_FALSE(t->context()->isTraceFlag());

    const uint32_t value = 42;
    p->setMem(elf->find("counter")->value, 4, &value, &n, &rc);
    ASSERT_TRUE(rc.isOk());
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(accepted(rc));
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    EXPECT_TRUE(ide.log.has("ntfyProcGone"));
    EXPECT_TRUE(ide.log.has("ntfyThreadGone(1)"));
    EXPECT_EQ(p->exitCode, 42u);
    const int pid = int(p->osPid());
    p->Release();
    EXPECT_FALSE(std::ifstream("/proc/" + std::to_string(pid) + "/stat").good());
}

// Runs the program on from stop to stop until its thread stops for why with
// the newest module named name (the names of the other load stops are
// collected); false when the program ends first.
bool runToModuleStop(W32ProcTest* f, W32Proc* p, uint32_t why, const std::string& name,
                     std::vector<std::string>* loads = nullptr) {
    for (int i = 0; i < 20; ++i) {
        if (!f->waitForStop()) return false;
        auto* t = static_cast<W32Thread*>(p->threads.first());
        const std::string newest = p->moduleMap().empty() ? "" : p->moduleMap().back().first->moduleName;
        if (t->whyStopped == why && newest == name) return true;
        if (loads && t->whyStopped == DbkTStop_DLL_LOAD) loads->push_back(newest);
        f->ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        if (!accepted(rc)) return false;
    }
    return false;
}

// A library the program loads becomes a module of the process, with its
// symbols at its load address; the stop options stop the loading thread at
// loads and unloads; a name longer than the bound is read up to it.
TEST_F(W32ProcTest, LibrariesBecomeModulesAndStopTheThreadWhenAsked) {
    std::string err;
    const std::string lib = debuggee("libshared.so");
    auto libElf = ElfImage::Read(lib, err);
    ASSERT_TRUE(libElf) << err;
    W32Proc* p = create("loader", lib);
    ASSERT_NE(p, nullptr);
    DbkOpt opt;
    opt.id = DbkProcOpt_STOP_ON_DLL_LOAD;
    opt.value = 1;
    DbkRc rc;
    p->setOpt(&opt, &rc);
    std::vector<std::string> loads;
    ASSERT_TRUE(runToModuleStop(this, p, DbkTStop_DLL_LOAD, "libshared.so", &loads));
    ASSERT_GE(loads.size(), 2u);  // the loader's own libraries, before the program ran
    EXPECT_EQ(loads[0], "libc.so.6");
    EXPECT_EQ(p->moduleMap().front().first->moduleName, "loader");
    const ModuleRecord* m = p->moduleMap().back().first;
    EXPECT_EQ(m->fullPath, lib);
    const uint32_t square = m->base + libElf->find("shared_square")->value;
    EXPECT_EQ(p->moduleAt(square), m);
    char name[64] = {};
    uint32_t r = 0;
    p->getNearestSymName(square + 2, name, sizeof name, &r);
    EXPECT_STREQ(name, "shared_square+0x2");
    EXPECT_EQ(p->evaluatorAtAddr(square)->kind, DbkEval_ASM);

    opt.id = DbkProcOpt_STOP_ON_DLL_UNLOAD;
    p->setOpt(&opt, &rc);
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(runToModuleStop(this, p, DbkTStop_DLL_UNLOAD, "ld-linux.so.2"));
    EXPECT_EQ(p->moduleAt(square), nullptr);
    runToExit(p, 36u);
    EXPECT_TRUE(p->moduleMap().empty());
    p->Release();

    // The same library by a path of more than 511 bytes.
    std::filesystem::path longDir = dir_;
    while (longDir.string().size() < 600) longDir /= std::string(100, 'd');
    std::filesystem::create_directories(longDir);
    const std::string longPath = (longDir / "libshared.so").string();
    std::filesystem::copy_file(lib, longPath);
    ide.log.clear();
    p = create("loader", longPath);
    ASSERT_NE(p, nullptr);
    opt.id = DbkProcOpt_STOP_ON_DLL_LOAD;
    p->setOpt(&opt, &rc);
    const std::string cut = longPath.substr(0, W32Proc::kMaxImageName);
    const std::string cutName = cut.substr(cut.rfind('/') + 1);
    ASSERT_TRUE(runToModuleStop(this, p, DbkTStop_DLL_LOAD, cutName));
    EXPECT_EQ(p->moduleMap().back().first->fullPath, cut);
    EXPECT_EQ(p->moduleMap().back().first->size, 0u);  // no file by that name
    opt.value = 0;
    p->setOpt(&opt, &rc);
    runToExit(p, 36u);
    p->Release();
}

// A position-independent program: its symbols are found at the address the
// loader placed it, and an int3 planted there is hit.
TEST_F(W32ProcTest, APositionIndependentProgramIsPlacedByItsLoadAddress) {
    std::string err;
    auto elf = ElfImage::Read(debuggee("counter.pie"), err);
    ASSERT_TRUE(elf) << err;
    W32Proc* p = create("counter.pie");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    const ModuleRecord* m = p->moduleMap().front().first;
    ASSERT_NE(m->base, 0u);
    auto* t = static_cast<W32Thread*>(p->threads.first());
    EXPECT_EQ(t->context()->eip(), m->base + elf->entry());
    char name[64] = {};
    uint32_t r = 0;
    p->getNearestSymName(m->base + elf->entry(), name, sizeof name, &r);
    EXPECT_STREQ(name, "_start");
    const uint32_t add = m->base + elf->find("add")->value;
    uint32_t start = 0;
    p->addrOfEnclosingProcedure(add + 3, &start);
    EXPECT_EQ(start, add);
    ASSERT_TRUE(p->plantBreak(add));
    ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    ASSERT_TRUE(waitForStop());
    EXPECT_EQ(t->whyStopped, DbkTStop_AT_BP);
    EXPECT_EQ(t->context()->eip(), add);
    p->terminate(0, &rc);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    p->Release();
}

// A thread the program starts becomes a kernel thread the IDE is told of;
// the stop in it is its own, and every thread goes with the process.
TEST_F(W32ProcTest, AStopInASecondThreadIsThatThreads) {
    std::string err;
    auto elf = ElfImage::Read(debuggee("threads"), err);
    ASSERT_TRUE(elf) << err;
    W32Proc* p = create("threads");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    const uint32_t work = elf->find("work")->value;
    ASSERT_TRUE(p->plantBreak(work));
    ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    ASSERT_TRUE(waitForStop());
    const uint32_t first = static_cast<W32Thread*>(p->threads.first())->dbkThreadId_;
    EXPECT_TRUE(ide.log.has(fmt("ntfyNewThread(%u)", first + 1)));
    auto* second = static_cast<W32Thread*>(p->findThreadById(first + 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->state, DbkTState_STOPPED);
    EXPECT_EQ(second->whyStopped, DbkTStop_AT_BP);
    EXPECT_EQ(second->context()->eip(), work);
    IThread* main = p->findThreadById(first);
    EXPECT_EQ(main->whyStopped, DbkTStop_NOT_STOPPED);  // not the one stopped
    // Not the stopped thread: its registers are read afresh each time, not held.
    DbkRegs* r = nullptr;
    main->context()->regs(&r);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->EIP, work);
    EXPECT_FALSE(main->context()->haveRegs);
    runToExit(p, 7u);
    EXPECT_TRUE(ide.log.has(fmt("ntfyThreadGone(%u)", first)));
    EXPECT_TRUE(ide.log.has(fmt("ntfyThreadGone(%u)", first + 1)));
    p->Release();
}

TEST_F(W32ProcTest, AFaultStopsTheThreadWithTheAccessViolation) {
    W32Proc* p = create("fault");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    auto* t = static_cast<W32Thread*>(p->findThreadById(1));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->whyStopped & DbkTStop_FAULT);
    EXPECT_NE(std::string(t->fault).find("write of address 0x00000010"), std::string::npos) << t->fault;
    uint32_t code = 0;
    t->context()->faultCode(&code);
    EXPECT_EQ(code, 0xC0000005u);

    // Terminating it ends the emulator; the process object goes.
    const int pid = int(p->osPid());
    p->terminate(0, &rc);
    ASSERT_TRUE(rc.isPending());
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    EXPECT_EQ(p->exitCode, 99u);
    p->Release();
    EXPECT_FALSE(std::ifstream("/proc/" + std::to_string(pid) + "/stat").good());
}

// Step over: an instruction that is no call is one step; a call runs to the
// instruction after it, passing the deeper activations of a recursive
// function that reach that address first.
TEST_F(W32ProcTest, StepOverRunsACallToItsReturnPastDeeperActivations) {
    std::string err;
    auto elf = ElfImage::Read(debuggee("recurse"), err);
    ASSERT_TRUE(elf) << err;
    W32Proc* p = create("recurse");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    const uint32_t depth = elf->find("depth")->value;
    ASSERT_TRUE(p->plantBreak(depth));
    ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    ASSERT_TRUE(waitForStop());
    auto* t = static_cast<W32Thread*>(p->threads.first());
    ASSERT_EQ(t->context()->eip(), depth);
    p->removeBreak(depth);
    DbkRegs* r = nullptr;
    auto callAt = [&](uint32_t& len) {
        uint32_t flags = 0;
        char text[128];
        DbkRc drc;
        p->disasmAt(t->context()->eip(), DbkAddr::FLAT32, &len, &flags, text, sizeof text, 0, &drc);
        return drc.isOk() && (flags & 1);
    };
    uint32_t len = 0;
    for (int i = 0; i < 40 && !callAt(len); ++i) {
        const uint32_t at = t->context()->eip();
        ide.log.clear();
        t->instrStepOver(&rc);
        ASSERT_TRUE(rc.isPending());
        ASSERT_TRUE(waitForStop());
        EXPECT_EQ(t->whyStopped, DbkTStop_STEP_DONE);
        EXPECT_NE(t->context()->eip(), at);
    }
    ASSERT_TRUE(callAt(len));  // depth(2) from depth(3)
    const uint32_t after = t->context()->eip() + len;
    t->context()->regs(&r);
    const uint32_t esp = r->ESP;
    ide.log.clear();
    t->instrStepOver(&rc);
    ASSERT_TRUE(rc.isPending());
    ASSERT_TRUE(waitForStop());
    EXPECT_EQ(t->whyStopped, DbkTStop_STEP_DONE);
    EXPECT_EQ(ide.log.count("apiComplete"), 1u);
    t->context()->regs(&r);
    EXPECT_EQ(r->EIP, after);
    EXPECT_EQ(r->ESP, esp);
    EXPECT_EQ(r->EAX, 2u);  // depth(2), not an inner activation's result
    EXPECT_TRUE(p->addrBreaks().empty());  // the step's int3 is gone
    runToExit(p, 3u);
    p->Release();
}

// With ON_RESUME_SET_HANDLED a fault is resumed as handled: the faulting
// write runs again, here through a register the user pointed at writable
// memory, and the program ends normally.
TEST_F(W32ProcTest, AFaultResumedAsHandledRunsTheRepairedInstructionAgain) {
    std::string err;
    auto elf = ElfImage::Read(debuggee("fault"), err);
    ASSERT_TRUE(elf) << err;
    W32Proc* p = create("fault");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    ASSERT_TRUE(waitForStop());
    auto* t = static_cast<W32Thread*>(p->threads.first());
    ASSERT_TRUE(t->whyStopped & DbkTStop_FAULT);
    DbkRegs* r = nullptr;
    t->context()->regs(&r);
    ASSERT_NE(r, nullptr);
    bool repaired = false;
    for (uint32_t* reg : {&r->EAX, &r->ECX, &r->EDX, &r->EBX})
        if (*reg == 0x10) {
            *reg = elf->find("target")->value;
            repaired = true;
        }
    ASSERT_TRUE(repaired);
    DbkOpt opt;
    opt.id = DbkProcOpt_ON_RESUME_SET_HANDLED;
    opt.value = 1;
    p->setOpt(&opt, &rc);
    runToExit(p, 0u);
    p->Release();
}

TEST_F(W32ProcTest, StopARunningProgramAndRequestsThatCannotBeServed) {
    W32Proc* p = create("spin");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    DbkRc rc;
    p->stop(&rc);
    EXPECT_EQ(rc.code(), DBKERR_RUN_CMD);  // already stopped
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(accepted(rc));
    p->run(&rc);
    EXPECT_EQ(rc.code(), DBKERR_RUN_CMD);  // running: nothing to run
    // The stop completes when the program stands.
    p->stop(&rc);
    ASSERT_TRUE(rc.isPending());
    p->stop(&rc);
    EXPECT_EQ(rc.code(), DBKERR_RUN_CMD);  // one stop at a time
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    EXPECT_EQ(ide.log.count("apiComplete(") , 1u);
    auto* t = static_cast<W32Thread*>(p->findThreadById(1));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->state, DbkTState_STOPPED);
    EXPECT_EQ(t->whyStopped, DbkTStop_STEP_DONE);
    uint32_t spins = 0, n = 0;
    std::string err;
    auto elf = ElfImage::Read(debuggee("spin"), err);
    ASSERT_TRUE(elf) << err;
    p->getMem(elf->find("spins")->value, 4, &spins, &n, &rc);
    EXPECT_TRUE(rc.isOk());
    ide.log.clear();
    t->instrStep(&rc);
    ASSERT_TRUE(rc.isPending());
    t->instrStep(&rc);
    EXPECT_EQ(rc.code(), DBKERR_RUN_CMD);
    ASSERT_TRUE(waitFor("apiComplete"));
    p->terminate(0, &rc);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    p->terminate(0, &rc);
    EXPECT_EQ(rc.code(), DBKERR_RUN_CMD);  // nothing left to end
    p->Release();
}

TEST_F(W32ProcTest, WhatTheIdeAnswersAtTheFirstInstruction) {
    // stopOnFirstAddr 2 lets the program run to its end.
    ide.proc.firstAddrAnswer = 2;
    W32Proc* p = create("counter");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
    EXPECT_EQ(ide.log.count("ntfyThread(2)"), 0u);
    EXPECT_EQ(p->exitCode, 5u);
    p->Release();

    // Null thread callbacks: no ntfyThread at all, the stop still ends the wait.
    ide.log.clear();
    ide.proc.firstAddrAnswer = 1;
    ide.proc.giveThreadOps = false;
    p = create("counter");
    ASSERT_NE(p, nullptr);
    uint32_t made = 0;
    for (int i = 0; i < 400 && !made; ++i) s->waitForNextCallback(50, &made);
    EXPECT_EQ(made, 1u);
    EXPECT_TRUE(ide.log.has("ntfyNewThread(2)"));  // thread ids count per session
    EXPECT_EQ(ide.log.count("ntfyThread("), 0u);
    ASSERT_NE(p->findThreadById(2), nullptr);
    EXPECT_EQ(p->findThreadById(2)->state, DbkTState_STOPPED);
    p->Release();

    // No process callbacks: an internal error, and the program stays stopped there.
    DbkProcId_t id = 0;
    DbkRc rc;
    s->createProcess(&id, nullptr, 0, debuggee("counter").c_str(), "", nullptr, nullptr, &rc);
    ASSERT_TRUE(rc.isOk());
    made = 0;
    for (int i = 0; i < 400 && !made; ++i) s->waitForNextCallback(50, &made);
    EXPECT_EQ(made, 1u);
    bool boxed = false;
    for (auto& b : boxes()) boxed |= b.find("process callBacks not defined") != std::string::npos;
    EXPECT_TRUE(boxed);
    IDbkProc* np = nullptr;
    s->getProc(id, &np, &rc);
    ASSERT_NE(np, nullptr);
    ASSERT_NE(static_cast<W32Proc*>(np)->findThreadById(3), nullptr);
    EXPECT_EQ(static_cast<W32Proc*>(np)->findThreadById(3)->state, DbkTState_STOPPED);
    np->Release();
}

// A program with the maker's start-up record stops first at the instruction
// the record names (its module added once, there).
TEST_F(W32ProcTest, TheMakersStartUpRecordNamesTheFirstInstruction) {
    std::string err;
    auto elf = ElfImage::Read(debuggee("maker"), err);
    ASSERT_TRUE(elf) << err;
    const uint32_t first = elf->find("first")->value;
    ASSERT_NE(first, elf->entry());
    W32Proc* p = create("maker");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    EXPECT_TRUE(ide.log.has(fmt("stopOnFirstAddr(0x%x)", first)));
    auto* t = static_cast<W32Thread*>(p->threads.first());
    EXPECT_EQ(t->context()->eip(), first);
    ASSERT_EQ(p->moduleMap().size(), 1u);
    EXPECT_EQ(p->moduleMap().front().first->moduleName, "maker");
    runToExit(p, 3u);
    p->Release();
}

// While the IDE blocks process events, the debuggee's events are held (the
// program stays where it is); the unblock hands them over in order.
TEST_F(W32ProcTest, BlockedProcessEventsWaitForTheUnblock) {
    auto* aux = new DbkAux(s);
    aux->setBlockProcEvents(1);
    W32Proc* p = create("counter");
    ASSERT_NE(p, nullptr);
    serve([&] { return s->heldMessages() != 0; });
    ASSERT_EQ(s->heldMessages(), 1u);  // the creation event; the event thread waits for it
    uint32_t made = 0;
    s->waitForNextCallback(20, &made);
    EXPECT_EQ(made, 0u);
    EXPECT_FALSE(ide.log.has("ntfyNewThread(1)"));
    aux->setBlockProcEvents(0);
    ASSERT_TRUE(waitForStop());
    EXPECT_EQ(s->heldMessages(), 0u);
    EXPECT_TRUE(ide.log.has("ntfyNewThread(1)"));
    EXPECT_EQ(p->threads.first() ? static_cast<W32Thread*>(p->threads.first())->whyStopped : 0u, DbkTStop_TINIT);
    aux->Release();
    p->Release();
}

TEST_F(W32ProcTest, EndingTheSessionEndsARunningEmulator) {
    W32Proc* p = create("counter");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitFor("ntfyThread(2)"));
    const int pid = int(p->osPid());
    p->Release();
    DbkRc rc;
    s->destruct(&rc);
    s->Release();
    s = nullptr;
    EXPECT_FALSE(std::ifstream("/proc/" + std::to_string(pid) + "/stat").good());
    EXPECT_EQ(dbkLiveObjects().load(), 0);
}

TEST_F(W32ProcTest, AProgramThatCannotStartIsAnOsError) {
    DbkProcId_t id = 5;
    DbkRc rc;
    // The header of a real program without the program: the emulator cannot load it.
    std::ifstream in(debuggee("counter"), std::ios::binary);
    char header[52];
    in.read(header, sizeof header);
    const std::string cut = (dir_ / "cut").string();
    std::ofstream(cut, std::ios::binary).write(header, sizeof header);
    s->createProcess(&id, &ide.proc, 0, cut.c_str(), "", nullptr, nullptr, &rc);
    EXPECT_EQ(rc.code(), DBKERR_OS_PROCESS);
    EXPECT_EQ(id, 0u);
    DbkErrInfo info;
    s->getLastErrInfo(&info, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(info.infoTy, uint32_t(ERRINFO_OS_ERR));
    s->attachProcess(&id, &ide.proc, 0, 1, 0, &rc);
    EXPECT_EQ(rc.code(), DBKERR_OS_PROCESS);
}

TEST_F(W32ProcTest, EvaluatorsByAddressAndTheirIds) {
    auto* p = new W32Proc(s, 9, nullptr);
    auto* native = new IEvaluator(p, DbkEval_QCC);
    auto* java = new IEvaluator(p, DbkEval_JAVA12);
    p->addEvaluator(native);
    p->addEvaluator(java);
    p->javaEvaluator = java;
    ModuleRecord lib;
    lib.base = 0xF7F00000;  // where i386 Linux maps libraries: bit 31 set
    lib.size = 0x10000;
    p->addModule(&lib, native);
    EXPECT_EQ(p->evaluatorAtAddr(0xF7F00010), native);
    EXPECT_EQ(p->evaluatorAtAddr(0x90000000), java);   // no module there
    IEvaluator* low = p->evaluatorAtAddr(0x08049000);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->kind, DbkEval_ASM);
    p->javaEvaluator = nullptr;
    EXPECT_EQ(p->evaluatorAtAddr(0x90000000), low);

    uint32_t ids[3] = {}, n = 0;
    DbkRc rc;
    p->getEvaluatorIds(ids, 1, &n, &rc);
    EXPECT_EQ(n, 2u);  // one written, more left
    EXPECT_EQ(ids[0], DbkEval_QCC);
    p->getEvaluatorIds(ids, 3, &n, &rc);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(ids[2], DbkEval_ASM);
    p->DbkRelease();
}

}  // namespace
