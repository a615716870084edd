// Minimal concrete process, thread and context over the kernel's bases, for
// tests of the bases themselves: every slot the bases leave abstract answers
// error 9, memory is a small byte array at 0x1000.
#pragma once

#include <cstring>

#include "IProc.h"
#include "IThread.h"
#include "ITContext.h"

namespace dbktest {

using namespace dbk;

// Simulates a debuggee with no real process behind it, so that kernel code runs against state a
// test sets by hand. FakeProc makes its threads through addFakeThread, and each FakeThread makes
// and later releases a FakeContext, whose registers are a plain struct in memory. Requests to run,
// step, stop or write memory return 0 and put the failure in the DbkRc, while lookups such as
// getSrcLines and newInsp return 0 with a zero or null result. Callers must therefore read the
// DbkRc or the out parameter.
class FakeContext : public ITContext {
public:
    explicit FakeContext(IThread* t) : ITContext(t) {}
    HRESULT regs(DbkRegs** r) override { *r = &r_; return 0; }
    HRESULT faultNo(uint32_t* n) override { *n = 0; return 0; }
    HRESULT currAddr(uint32_t* a) override { *a = r_.EIP; return 0; }
    // Nothing is fetched: the registers already live in r_, so a value written through registers()
    // is seen at once by eip() and currAddr().
    bool get() override { haveRegs = true; return true; }
    bool set() override { return true; }
    bool isTraceFlag() override { return r_.EFLAGS & 0x100; }
    // Bit 8 of EFLAGS is the processor's trap flag. The other flags keep their values: 0x202
    // becomes 0x302 when it is turned on and 0x202 again when it is turned off.
    void setTraceFlag(bool on) override { r_.EFLAGS = on ? (r_.EFLAGS | 0x100) : (r_.EFLAGS & ~0x100u); }
    // An x86 breakpoint instruction is one byte long and leaves EIP just after it, so going back
    // by one gives the breakpoint's own address: 0x2001 becomes 0x2000.
    void adjustIpForAddrBreak() override { --r_.EIP; }
    uint32_t eip() override { return r_.EIP; }
    DbkRegs* registers() override { return &r_; }
    DbkRegs r_{};
};

class FakeThread : public IThread {
public:
    FakeThread(IProc* p, uint32_t osTid) : IThread(p, DbkTType_WIN32), osTid_(osTid), ctx_(new FakeContext(this)) {}
    // Releases the context instead of deleting it, since it is reference counted; KernelFixture
    // expects no live kernel objects after a test.
    ~FakeThread() override { ctx_->Release(); }
    uint32_t osThreadId() override { return osTid_; }
    ITContext* context() override { return ctx_; }
    HRESULT threadOsInfo(void*, DbkRc* rc) override { return no(rc); }
    HRESULT run(DbkRc* rc) override { return no(rc); }
    HRESULT stop(DbkRc* rc) override { return no(rc); }
    HRESULT stmtStep(uint32_t, DbkRc* rc) override { return no(rc); }
    HRESULT stmtStepOver(uint32_t, DbkRc* rc) override { return no(rc); }
    HRESULT instrStep(DbkRc* rc) override { return no(rc); }
    HRESULT instrStepOver(DbkRc* rc) override { return no(rc); }
    HRESULT returnFromFunction(DbkRc* rc) override { return no(rc); }
    HRESULT evaluate(const char*, char*, uint32_t, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                     uint32_t*, uint32_t*, uint32_t*, DbkRc* rc) override { return no(rc); }
    HRESULT modify(const char*, char*, uint32_t, uint32_t*, DbkRc* rc) override { return no(rc); }
    HRESULT evalCondition(const char*, const char*, uint32_t, uint32_t*, DbkRc* rc) override { return no(rc); }
    HRESULT newInsp(const char*, const CodePos*, uint32_t, IDbkInspect** i) override { *i = nullptr; return 0; }
    HRESULT subInsp(IDbkInspect*, uint32_t, uint32_t, IDbkInspect** i) override { *i = nullptr; return 0; }
    HRESULT delInsp(IDbkInspect*) override { return 0; }
    HRESULT getScopes(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override { *r = 0; return 0; }
    HRESULT getVariableInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override { *r = 0; return 0; }
    HRESULT newInspLocals(const CodePos*, uint32_t, IDbkInspect** i) override { *i = nullptr; return 0; }
    IThread* interp = nullptr;
    IThread* interpThread() override { return interp; }

private:
    static HRESULT no(DbkRc* rc) { *rc = DbkRc::error(DBKERR_INVALID); return 0; }
    uint32_t osTid_;
    FakeContext* ctx_;
};

class FakeProc : public IProc {
public:
    FakeProc(IDbk* s, DbkProcId_t id, IDbkProcClntOps* ops, uint32_t osPid = 4242) : IProc(s, id, ops), pid_(osPid) {
        procType_ = DbkPType_CONSOLE;
        alive = 1;
    }
    uint32_t osPid() override { return pid_; }
    FakeThread* addFakeThread(uint32_t osTid) {
        auto* t = new FakeThread(this, osTid);
        // The number is set before addThread, so the thread already has it when it joins the
        // process. Without a session to hand out numbers, the OS thread id serves instead.
        t->dbkThreadId_ = session ? session->nextThreadId() : osTid;
        addThread(t);
        return t;
    }
    HRESULT procOsInfo(uint32_t*, uint32_t*, uint32_t*, DbkRc* rc) override { return no(rc); }
    HRESULT stop(DbkRc* rc) override { return no(rc); }
    HRESULT run(DbkRc* rc) override { return no(rc); }
    HRESULT runToFirstSource(DbkRc* rc) override { return no(rc); }
    HRESULT terminate(uint32_t, DbkRc* rc) override { return no(rc); }
    HRESULT reStart(const char*, DbkRc* rc) override { return no(rc); }
    HRESULT getMem(uint32_t addr, uint32_t n, void* buf, uint32_t* done, DbkRc* rc) override {
        *done = 0;
        // Readable addresses run from 0x1000 up to but not including 0x1040, the 64 bytes of mem;
        // a start outside them fails with no bytes done. A read that starts inside but runs past
        // the end is cut and still succeeds: 0x20 bytes asked at 0x1030 give 0x10, so the caller
        // must look at *done.
        if (addr < 0x1000 || addr >= 0x1000 + sizeof mem) return no(rc);
        *done = std::min<uint32_t>(n, 0x1000 + sizeof mem - addr);
        std::memcpy(buf, mem + (addr - 0x1000), *done);
        *rc = DbkRc::ok();
        return 0;
    }
    HRESULT setMem(uint32_t, uint32_t, const void*, uint32_t*, DbkRc* rc) override { return no(rc); }
    HRESULT getMemPAddr(uint32_t, uint32_t, uint32_t, void*, uint32_t*, DbkRc* rc) override { return no(rc); }
    HRESULT setMemPAddr(uint32_t, uint32_t, uint32_t, const void*, uint32_t*, DbkRc* rc) override { return no(rc); }
    HRESULT findLineCodes(uint32_t, uint32_t, uint32_t, uint32_t* r) override { *r = 0; return 0; }
    HRESULT findSourceLine(uint32_t, uint32_t, uint32_t, CodePos* p) override { *p = {}; return 0; }
    HRESULT getSrcLines(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override { *r = 0; return 0; }
    HRESULT getNearestSymName(uint32_t addr, char* buf, uint32_t size, uint32_t* r) override {
        *r = 0;
        // A buffer of size 0 counts as not found, and a short one gets a cut name that still
        // counts as found: size 4 gives "tar".
        if (addr == 0x2000 && size) { std::snprintf(buf, size, "target"); *r = 1; }
        return 0;
    }
    HRESULT getLinkName(uint32_t, char*, uint32_t, uint32_t* r) override { *r = 0; return 0; }
    HRESULT disasmAt(uint32_t, uint32_t, uint32_t*, uint32_t*, char*, uint32_t, uint32_t, DbkRc* rc) override { return no(rc); }
    HRESULT getEvaluatorIds(uint32_t*, uint32_t, uint32_t* c, DbkRc* rc) override { *c = 0; return no(rc); }
    HRESULT getEvaluator(uint32_t, IDbkEvaluator** e) override { *e = nullptr; return 0; }
    HRESULT newSrcBkPt(IDbkSrcBkPtClntOps*, uint32_t, IDbkSrcBkPt** b) override { *b = nullptr; return 0; }
    HRESULT setXEvBkPt(IDbkBkPtClntOps*, IDbkXEvBkPt** b) override { *b = nullptr; return 0; }
    HRESULT setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt** b) override { *b = nullptr; return 0; }
    HRESULT isEvaluatorBusy(uint32_t* b) override { *b = 0; return 0; }
    HRESULT addrOfEnclosingProcedure(uint32_t, uint32_t* s) override { *s = 0; return 0; }
    // setMem refuses writes, so a test that needs contents fills this array itself; mem[0] is
    // address 0x1000.
    uint8_t mem[64] = {};

private:
    static HRESULT no(DbkRc* rc) { *rc = DbkRc::error(DBKERR_INVALID); return 0; }
    uint32_t pid_;
};

}  // namespace dbktest
