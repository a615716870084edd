// The native evaluator host: binds one evaluator library object (found by
// absolute path), checks its version, and runs every library operation of a
// request on an evaluation thread of its own, so that a library that calls a
// function in the debuggee can block there while the debuggee runs. It is
// the callback table the library uses: registers, memory, calls with stack
// space, and the trace.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DbEval32.h"
#include "DynApi.h"

namespace platform { class DynamicLibrary; }

namespace dbk {

// What the host needs of the stopped debuggee thread it evaluates for.
class NativeEvalSite {
public:
    virtual ~NativeEvalSite() = default;
    virtual DbkRegs& regs() = 0;            // the live register record, written back before the thread runs
    virtual uint32_t read(uint32_t addr, void* buf, uint32_t n) = 0;
    virtual uint32_t write(uint32_t addr, const void* buf, uint32_t n) = 0;
    // A writable page of the debuggee for call arguments and stacks (0: none).
    virtual uint32_t scratchPage() = 0;
    // The address called functions return to (a breakpoint of the kernel's).
    virtual uint32_t returnTrap() = 0;
    // Runs the thread from regs() until it stops at the return trap (true) or
    // by a fault or its end (false); regs() then holds the stopped registers.
    virtual bool runToReturn(uint32_t timeoutMs) = 0;
    // True when calls run under the kernel's event handling instead: the
    // request is then left parked in the call (deferred) and resumeCall
    // brings the outcome.
    virtual bool callsAreDeferred() { return false; }
    // The named exports (name, address) of the module of a symbol-table index
    // the library gave; null when the index names no module.
    using Exports = std::vector<std::pair<std::string, uint32_t>>;
    virtual const Exports* exportsOf(uint32_t) { return nullptr; }
    // The name of the export at exactly addr in any module, or null.
    virtual const std::string* exportAt(uint32_t) { return nullptr; }
};

class Eval32 final : public DbEval32ClntOps {
public:
    static constexpr uint32_t kPageSize = 4096;
    // How long a requester waits for the library before it gives the request up.
    static constexpr uint32_t kRequestWaitMs = 10000;
    // The wait in force (tests shorten it).
    static void setRequestWaitMs(uint32_t ms);
    static uint32_t requestWaitMs();
    // How long a library parked in a call waits for the call's end.
    static constexpr uint32_t kCallWaitMs = 60000;

    // kind: DbkEval_VANTOR, DbkEval_QCC, or DbkEval_CONSTANT (no site, no thread).
    Eval32(uint32_t kind, NativeEvalSite* site);
    ~Eval32();
    Eval32(const Eval32&) = delete;
    Eval32& operator=(const Eval32&) = delete;

    // The library's path: the setting (an absolute path; relative ones are
    // refused), or the COMPILERDLL environment variable when it names one.
    static bool setLibraryPath(const std::string& absolutePath);
    static std::string libraryPath();

    // Binds the library object: the one the IDE gives (getDbEval32), else
    // the library's; DbkRc error 6 when there is none or its version is refused.
    DbkRc load(IDbkSessionClntOps* ide = nullptr);
    DbEval32* compEvalApi();
    uint32_t compatFlags = 0;
    const char* kindName() const;

    // What evaluate hands the library besides the text, and its three result
    // words (the library's own meanings, passed through unchanged).
    struct EvalWords {
        CodePos pos;          // kernel numbering; file 0, line 0: the innermost frame
        uint32_t arg = 0, flags = 0;
        uint32_t out1 = 0, out2 = 0, out3 = 0;
    };
    // Requests, each run on the evaluation thread; the requester waits at most
    // kRequestWaitMs (a hung library gives "evaluator did not answer").
    DbkRc evaluate(const std::string& text, std::string& result, EvalWords* words = nullptr);
    DbkRc modify(const std::string& text, std::string& result);
    DbkRc evalCondition(const std::string& text, std::string& result);
    // Any library operation as a request: fn runs with the library object on
    // the evaluation thread, under the same bounded wait.
    DbkRc call(const std::function<DbkRc(DbEval32*)>& fn);
    bool busy() const { return busy_; }

    // Deferred calls (see NativeEvalSite::callsAreDeferred): whether the last
    // request is parked in a call, and, once the call has ended, handing the
    // outcome back. resumeCall answers 1 when the request has finished, 0 when
    // the library made another call (parked again), -1 when the library did
    // not answer in time.
    bool deferred() const { return busy_ && !done_; }
    int resumeCall(bool returned);
    // The request's result text and word once it has finished.
    const std::string& lastResult() const { return result_; }
    // The result words of the last evaluate request.
    const EvalWords& lastWords() const { return words_; }
    DbkRc lastRc() const { return opResult_; }

    // ----- DbEval32ClntOps
    void reserved_vt1() override;
    void reserved_vt2() override;
    void reserved_vt3() override;
    uint32_t clntOpsVersion() override { return kDbEval32Version; }
    DbkRegs* getDebugRegs() override;
    void getRegisters(DbkRegs* destination) override;
    void setRegisters(const DbkRegs* source) override;
    void setCurrentThread(uint32_t) override;
    uint32_t setDebugMem(uint32_t address, const void* data, uint32_t n) override;
    uint32_t getDebugMem(uint32_t address, void* data, uint32_t n) override;
    uint32_t startFuncCall() override;
    void doneFuncCall() override;
    int callFunction(uint32_t address) override;
    void terminateEval() override;
    uint32_t reserveStackSpace(uint32_t n) override;
    void releaseStackSpace(uint32_t address) override;
    uint32_t getEvalThreadID() override;
    const void* getExceptionRecord() override { return nullptr; }
    void logText(const char* text) override;
    // The exports of a module (by the library's symbol-table index).
    uint32_t getNamedExports(uint32_t index) override;
    int getNamedExportItem(uint32_t index, uint32_t i, char* name, uint32_t size, uint32_t* address) override;
    uint32_t getExportAddress(uint32_t index, const char* name) override;
    int getExportName(uint32_t address, char* name, uint32_t size) override;

    // The safe-call page's reservation, for tests of the stack blocks.
    uint32_t nAlloc() const { return nAlloc_; }
    uint32_t nAvail() const { return nAvail_; }

private:
    enum Op { OP_EVALUATE = 0, OP_MODIFY = 1, OP_CONDITION = 2, OP_CALL = 3 };
    DbkRc request(Op op, const std::string& text, std::string& result);
    void evThreadMain();
    void runOp();

    uint32_t kind_;
    NativeEvalSite* site_;
    std::unique_ptr<platform::DynamicLibrary> module_;
    DbEval32* api_ = nullptr;
    bool fromIde_ = false;   // the IDE's object is not ours to release
    bool constantOnly_;

    std::thread thread_;
    std::atomic<uint32_t> threadId_{0};
    DbkEventHandle evalPending_ = nullptr;
    DbkEventHandle evalDone_ = nullptr;
    DbkEventHandle exited_ = nullptr;
    std::atomic<bool> stayAlive_{true};
    std::atomic<bool> busy_{false};

    // The request record: written by whichever side holds control.
    Op op_ = OP_EVALUATE;
    std::string text_;
    EvalWords words_;
    std::function<DbkRc(DbEval32*)> fn_;
    std::string result_;
    DbkRc opResult_;
    std::atomic<bool> done_{false};
    bool callReturned_ = false;

    // Calls into the debuggee.
    DbkRegs saved_{};
    int startFuncCalls_ = 0;
    uint32_t pageStart_ = 0;
    uint32_t nAlloc_ = 0;
    uint32_t nAvail_ = 0;
};

}  // namespace dbk
