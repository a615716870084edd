// A process's native evaluator (kind VANTOR or QCC): the evaluator face of an
// Eval32 host. It offers each loaded module to the library (one LinkUnit32 per
// module the library takes), answers the process's source and symbol queries
// from it, serves evaluate, modify and evalCondition for a stopped thread,
// and is the thread's call-stack source.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Eval32.h"
#include "IEvaluator.h"
#include "ILinkUnit.h"
#include "StackComposite.h"

namespace dbk {

class IThread;
class NativeEvaluator;

class LinkUnit32 final : public ILinkUnit {
public:
    LinkUnit32(NativeEvaluator* host, ModuleRecord* module, int index, bool hasInfo, uint32_t entry);
    HRESULT getFuncEntryPoints(uint32_t* result) override;
    HRESULT getFileCnt(uint32_t* count) override;
    HRESULT getFileName(uint32_t index, const char** text) override;
    HRESULT setFileName(uint32_t index, const char* name, DbkRc* rc) override;
    HRESULT getFileIndex(const char* name, uint32_t* index) override;
    HRESULT getCompUnitCnt(uint32_t* count, DbkRc* rc) override;
    HRESULT getCompUnitNames(uint32_t start, uint32_t* result) override;
    HRESULT getCompUnitEntryPoints(uint32_t, uint32_t* result) override;
    void DbkRelease() override;
    int index() const { return int(key); }

private:
    NativeEvaluator* host_;
};

class NativeEvaluator final : public IEvaluator, public StackSource {
public:
    using MemFn = std::function<uint32_t(uint32_t addr, void* buf, uint32_t n, bool write)>;
    // Where calls into the debuggee return to (a breakpoint the process
    // plants, bound to the thread); 0 when the process offers none.
    using TrapFn = std::function<uint32_t()>;
    void setReturnTrap(TrapFn fn) { site_.trap = std::move(fn); }
    // Runs the call a request is parked in under the process's event
    // handling; done gets the outcome (1: the request finished) when the
    // request ends. Answers the pending DbkRc, or an error when it cannot run.
    using CallRunner = std::function<DbkRc(IThread* t, std::function<void(int)> done)>;
    void setCallRunner(CallRunner fn) { runner_ = std::move(fn); }
    const CallRunner& callRunner() const { return runner_; }
    NativeEvaluator(IProc* proc, uint32_t kind, MemFn mem);
    ~NativeEvaluator() override;

    DbkRc load(IDbkSessionClntOps* ide = nullptr) { return host_.load(ide); }
    Eval32& host() { return host_; }
    DbEval32* library() { return host_.compEvalApi(); }

    // Offers a module (a ModuleRecord); answers whether the library holds
    // debug information for it.
    void handleNewPEFile(void* module) override;
    bool offer(ModuleRecord* m);
    void dropUnits(uint32_t flag) override;

    // Requests for a stopped thread (its registers are read here, on the caller's thread).
    DbkRc evaluate(IThread* t, const std::string& text, std::string& result, Eval32::EvalWords* words = nullptr);
    DbkRc modify(IThread* t, const std::string& text, std::string& result);
    DbkRc evalCondition(IThread* t, const std::string& text, std::string& result);

    // The process's source queries, in the kernel's numbering.
    CodePos findSourceLine(uint32_t addr, uint32_t* lineStart, uint32_t* offset);

    // StackSource
    uint32_t getCallCount(IThread* t) override;
    uint32_t getCallHeader(IThread* t, uint32_t index, char* buf, uint32_t size) override;
    CodePos getCallPos(IThread* t, uint32_t index, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* value) override;
    const char* name() override { return host_.kindName(); }

    // Makes the thread's registers the ones the library sees.
    uint32_t bindThread(IThread* t) override { return bind(t) ? 1 : 0; }

private:
    struct Site final : NativeEvalSite {
        NativeEvaluator* owner = nullptr;
        DbkRegs* live = nullptr;
        DbkRegs none{};
        DbkRegs& regs() override { return live ? *live : none; }
        uint32_t read(uint32_t a, void* b, uint32_t n) override { return owner->mem_(a, b, n, false); }
        uint32_t write(uint32_t a, const void* b, uint32_t n) override {
            return owner->mem_(a, const_cast<void*>(b), n, true);
        }
        TrapFn trap;
        // The call page lies well below the thread's stack pointer, inside
        // the stack's own mapping.
        uint32_t scratchPage() override { return live && live->ESP > 0x20000 ? (live->ESP - 0x10000) & ~0xFFFu : 0; }
        uint32_t returnTrap() override { return trap ? trap() : 0; }
        // Calls run under the process's function-call handler.
        bool runToReturn(uint32_t) override { return false; }
        bool callsAreDeferred() override { return true; }
        const Exports* exportsOf(uint32_t index) override;
        const std::string* exportAt(uint32_t addr) override;
    };
    bool bind(IThread* t);

    MemFn mem_;
    CallRunner runner_;
    Site site_;
    Eval32 host_;
    bool begun_ = false;
};

}  // namespace dbk
