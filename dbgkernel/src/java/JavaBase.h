// What the two Java debugging paths share: the Java evaluator base with its
// Java operations, the Java thread, context, link unit and source-breakpoint
// bases, the Java code address and alignToMultiple.
//
// The Java objects are the session's objects: the evaluator is an
// IEvaluator, the thread an IThread, the link unit an ILinkUnit. The process
// that hosts the VM is reached through JavaHostProcess, which a process of
// the session implements over IProc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IEvaluator.h"
#include "ILinkUnit.h"
#include "IProc.h"
#include "IThread.h"
#include "ITContext.h"

namespace jvmdbk {

// n rounded up to a multiple of m (signed 32-bit arithmetic).
inline int32_t alignToMultiple(int32_t n, int32_t m) { return n % m == 0 ? n : (n / m + 1) * m; }

// A Java position as a code address: bit 31 set, the 1-based source file
// index in bits 16..30, the line in bits 0..15. 0 when either does not fit.
inline uint32_t javaCodeAddress(uint32_t fileIndex, uint32_t line) {
    if (fileIndex == 0 || fileIndex > 0x7FFF || line > 0xFFFF) return 0;
    return 0x80000000u | fileIndex << 16 | line;
}
inline bool isJavaCodeAddress(uint32_t a) { return (a & 0x80000000u) != 0; }
inline uint32_t javaAddressFile(uint32_t a) { return (a >> 16) & 0x7FFF; }
inline uint32_t javaAddressLine(uint32_t a) { return a & 0xFFFF; }

// The native thread that runs a Java thread: a thread of the session's process.
using JavaHostThread = dbk::IThread;

class JavaSrcBkPt12;

// The debuggee process as the Java evaluators need it.
class JavaHostProcess {
public:
    virtual ~JavaHostProcess() = default;
    // The session's process object.
    virtual dbk::IProc* proc() = 0;
    // The native thread with that OS thread id; null when the process has none.
    virtual JavaHostThread* findThreadByOsThread(uint32_t osTid) = 0;
    // Makes `t` the Java thread the native thread runs (the one before goes).
    virtual void setInterpThread(JavaHostThread* host, class JavaThread* t) = 0;
    virtual bool terminating() const = 0;
    // Starts a statement step of the stopped Java thread `t` (into or over);
    // the stop at its end reaches the IDE as any stop. A process that cannot
    // step answers an error.
    virtual dbk::DbkRc startStatementStep(class JavaThread* t, bool into) {
        (void)t;
        (void)into;
        return dbk::DbkRc::error(3);
    }
    // A source breakpoint of the process (the process's list holds it, and
    // one reference is the caller's); null when the process has none.
    virtual JavaSrcBkPt12* createSrcBkPt(dbk::IDbkSrcBkPtClntOps* ops, bool disabled) {
        (void)ops;
        (void)disabled;
        return nullptr;
    }
};

enum class EvaluatorKind : uint32_t { Jdk11 = dbk::DbkEval_JAVA, Jdk12 = dbk::DbkEval_JAVA12 };

class JavaEvaluator : public dbk::IEvaluator {
public:
    // `host` is never null: it is the process that hosts the VM.
    JavaEvaluator(EvaluatorKind kind, JavaHostProcess* host) : IEvaluator(host->proc(), uint32_t(kind)), host_(host) {}
    JavaEvaluator(const JavaEvaluator&) = delete;
    JavaEvaluator& operator=(const JavaEvaluator&) = delete;

    using IEvaluator::evalTy;
    EvaluatorKind evalTy() const { return EvaluatorKind(kind); }
    JavaHostProcess* host() const { return host_; }
    bool isJava() const { return true; }

    // Called on every evaluator of an ending process, first with true, then false.
    virtual void processExit(bool first) = 0;
    // Lets the VM run again after a stop.
    virtual void resumeBlockedThreads() = 0;
    virtual bool isJavaProgram() const = 0;
    virtual bool hasMain() const = 0;

protected:
    uint8_t flagByte_ = 0;

private:
    JavaHostProcess* host_;
};

// The context of a Java thread (and of the VM's native threads, whose
// registers the kernel never reads: it does not trace a JVM). It holds no
// registers; the Java position comes from the derived contexts.
class JavaTContext : public dbk::ITContext {
public:
    explicit JavaTContext(dbk::IThread* thread) : ITContext(thread) {}
    dbk::HRESULT regs(dbk::DbkRegs** r) override;
    dbk::HRESULT faultNo(uint32_t* n) override;
    dbk::HRESULT currAddr(uint32_t* a) override;
    bool get() override { return false; }
    bool set() override { return false; }
    bool isTraceFlag() override { return false; }
    void setTraceFlag(bool) override {}
    void adjustIpForAddrBreak() override {}
    uint32_t eip() override { return 0; }
    dbk::DbkRegs* registers() override { return nullptr; }
};

// A thread of the VM process. Run control, evaluation and inspection belong
// to the derived Java threads; here they answer that the request is not
// available. The context holds no registers.
class VmThread : public dbk::IThread {
public:
    VmThread(dbk::IProc* proc, uint32_t type) : IThread(proc, type), ctx_(new JavaTContext(this)) {}
    ~VmThread() override { ctx_->Release(); }
    dbk::ITContext* context() override { return ctx_; }

    dbk::HRESULT threadOsInfo(void*, dbk::DbkRc* rc) override;
    dbk::HRESULT run(dbk::DbkRc* rc) override;
    dbk::HRESULT stop(dbk::DbkRc* rc) override;
    dbk::HRESULT stmtStep(uint32_t, dbk::DbkRc* rc) override;
    dbk::HRESULT stmtStepOver(uint32_t, dbk::DbkRc* rc) override;
    dbk::HRESULT instrStep(dbk::DbkRc* rc) override;
    dbk::HRESULT instrStepOver(dbk::DbkRc* rc) override;
    dbk::HRESULT returnFromFunction(dbk::DbkRc* rc) override;
    dbk::HRESULT evaluate(const char*, char*, uint32_t, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                          uint32_t*, uint32_t*, uint32_t*, dbk::DbkRc* rc) override;
    dbk::HRESULT modify(const char*, char*, uint32_t, uint32_t*, dbk::DbkRc* rc) override;
    dbk::HRESULT evalCondition(const char*, const char*, uint32_t, uint32_t*, dbk::DbkRc* rc) override;
    dbk::HRESULT newInsp(const char*, const dbk::CodePos*, uint32_t, dbk::IDbkInspect** i) override;
    dbk::HRESULT subInsp(dbk::IDbkInspect*, uint32_t, uint32_t, dbk::IDbkInspect** i) override;
    dbk::HRESULT delInsp(dbk::IDbkInspect*) override;
    dbk::HRESULT getScopes(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    dbk::HRESULT getVariableInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    // Answers E_NOTIMPL with no inspector.
    dbk::HRESULT newInspLocals(const dbk::CodePos*, uint32_t, dbk::IDbkInspect** i) override;

private:
    JavaTContext* ctx_;
};

// A Java thread: thread type 2, on its host thread, whose OS thread id it has.
class JavaThread : public VmThread {
public:
    static constexpr uint32_t kThreadType = dbk::DbkTType_JAVA;
    JavaThread(dbk::IProc* proc, JavaHostThread* host) : VmThread(proc, kThreadType), host_(host) {}

    uint32_t threadType() const { return type_; }
    uint32_t osThreadId() override { return host_ ? host_->osThreadId() : 0; }
    JavaHostThread* hostThread() const { return host_; }
    void forgetHost() { host_ = nullptr; }
    dbk::IThread* interpHostThread() override { return host_; }
    // Completes the handlers waiting on the host thread and forgets it.
    void DbkRelease() override;

private:
    JavaHostThread* host_;
};

// All Java classes of a debuggee as one link unit: no entry point, base or
// path; the derived units name the module. The file and compilation-unit
// lists are the derived units'; here they are empty.
class JavaLinkUnit : public dbk::ILinkUnit {
public:
    JavaLinkUnit(dbk::IEvaluator* eval, uint32_t key) : ILinkUnit(eval, nullptr, key, 1, 0) {}
    dbk::HRESULT entryPoint(uint32_t* addr) override;
    dbk::HRESULT baseAddress(uint32_t* addr) override;
    dbk::HRESULT moduleName(const char** text) override;
    dbk::HRESULT pathName(const char** text, uint32_t* modTime) override;
    dbk::HRESULT getFuncEntryPoints(uint32_t* result) override;
    dbk::HRESULT getFileCnt(uint32_t* count) override;
    dbk::HRESULT getFileName(uint32_t index, const char** text) override;
    dbk::HRESULT setFileName(uint32_t index, const char* name, dbk::DbkRc* rc) override;
    dbk::HRESULT getCompUnitCnt(uint32_t* count, dbk::DbkRc* rc) override;
    dbk::HRESULT getCompUnitNames(uint32_t value, uint32_t* result) override;
    dbk::HRESULT getCompUnitEntryPoints(uint32_t value, uint32_t* result) override;
};

// A Java source breakpoint: whether it is set in the VM.
class JavaSrcBkPt {
public:
    virtual ~JavaSrcBkPt() = default;
    bool setInVm() const { return setInVm_ != 0; }
    // getLocs lists nothing.
    std::vector<uint32_t> getLocs() const { return {}; }

protected:
    uint8_t setInVm_ = 0;
};

}  // namespace jvmdbk
