// A native debuggee: a 32-bit x86 program under the emulator. It starts the
// program on the session's event thread, turns the debug events the IDE
// thread hands it into thread and process state and IDE callbacks, keeps the
// kernel's own int3s, serves memory through the page cache, and runs, stops,
// steps and terminates the program. Ending the object ends the emulator.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <platform/Sync.h>

#include "AddrBreak.h"
#include "ElfImage.h"
#include "ILinkUnit.h"
#include "IProc.h"
#include "MemCache.h"
#include "RunCtl.h"
#include "W32OrbRpc.h"
#include "Win32Debug.h"

namespace dbk {

class W32Thread;
class W32EvThread;

// Message after a debuggee's exit was continued: the process object is done.
inline constexpr uint32_t DBK_EV_PROC_DONE = 0x721;

// Makes the session start native programs as W32Proc objects.
void dbkInstallNativeDebuggee();

class W32Proc : public IProc {
public:
    W32Proc(IDbk* session, DbkProcId_t id, IDbkProcClntOps* ops);
    ~W32Proc() override;

    // Prepares and starts the program on the event thread; error 1 (with the
    // reason in the session's error record) when it cannot be started.
    DbkRc initCreate(const char* path, const char* args, const char* env, const char* dir);
    // Runs on the event thread: creates the debuggee. Answers 0 or an error.
    uint32_t doInit();

    // The event thread's side.
    bool waitEvent(w32::DebugEvent& ev, uint32_t ms);
    void applyContinue(uint32_t cont) override;
    bool debuggeeExited();
    bool debuggeeMayReport();

    // The default handler's work on one debug event.
    uint32_t defaultEvent(DbgEvent& ev);
    RunHndlr& runHndlr() { return *runHndlr_; }
    AddrBreaks& breaks() { return addrBreaks_; }
    void sweepBreaks() override { addrBreaks_.sweep(); }
    void dropStepOverWaiter(EvHndlr* h) override { addrBreaks_.dropStepOverWaiter(h); }
    // How stopped threads are continued: a fault goes to the program unless
    // a resumed fault counts as handled.
    uint32_t resumeCont();
    void wakeEvThread();
    // Interrupts the running program (it stops where it is).
    bool breakIn();
    bool killDebuggee(uint32_t exitCode);
    // Starts the program again in this object after its end; 0 or the
    // creation error.
    uint32_t startAgain();
    // Counts the debuggees this object started: an event of an earlier one
    // is never handed to a later one.
    uint32_t generation = 0;

    // A breakpoint of the kernel's own at addr (an address break whose hit
    // stops the thread), and its removal.
    bool plantBreak(uint32_t addr);
    bool removeBreak(uint32_t addr);
    bool plantAddrBkPt(IAddrBkPt* bp) override;
    void unplantAddrBkPt(IAddrBkPt* bp) override;
    const AddrBreaks& addrBreaks() const { return addrBreaks_; }
    // Which evaluator serves an address (see the README's note on the Java rule).
    IEvaluator* evaluatorAtAddr(uint32_t addr);
    // The native evaluator over the evaluator library, when the process has one.
    class NativeEvaluator* nativeEvaluator();
    void addModule(ModuleRecord* m, IEvaluator* eval);
    // A module the loader mapped (the program, a library): its record, its
    // symbols when its file can be read, the evaluator that serves it.
    ModuleRecord* addPEFile(uint32_t bias, const std::string& path, bool program = false);
    void delPEFile(uint32_t bias);
    // The loaded module that covers addr, or null.
    const ModuleRecord* moduleAt(uint32_t addr) const;
    // The module map: {module, evaluator} in load order.
    const std::vector<std::pair<ModuleRecord*, IEvaluator*>>& moduleMap() const { return modules_; }
    // Longest module name read from the debuggee, in bytes.
    static constexpr uint32_t kMaxImageName = 511;

    uint32_t osPid() override { return pid_; }
    // Options 13 (OLE RPC tracing) and 14 (ORB RPC tracing) keep what the
    // IDE wants and switch the tracing; the others are the base's.
    HRESULT setOpt(DbkOpt* opt, DbkRc* rc) override;
    // The guest program and the modules the loader reported, program first.
    bool guestImage(std::string& program, std::vector<PsModule>& modules) override;
    void takeOrbEvent(uint32_t osTid, const OrbEvent& ev) override;
    // Switches ORB tracing as wanted, when the runtime was found: a toggle
    // handler on or off; while the program runs, at its next event.
    void switchOrbTracing();
    // OLE tracing needs the OLE library's debug hook, which no module here
    // exports: the wanted flag is kept and nothing is switched.
    void switchOleTracing();
    // Statement steps whose other side of a cross-process step took over end
    // once their thread stands.
    void applyCrossCancels();
    RpcTraceInfo oleTrace;
    OrbRpcTraceInfo orbTrace;
    W32OrbRpcHndlr* orbRpcHndlr = nullptr;
    W32OrbEvBkPt* orbEvBkPt = nullptr;
    // Lines of generated files passed by steps (the cross-process ones count too).
    uint32_t generatedFileSkips = 0;
    // The assembler-level evaluator needs no symbol reader; the others come
    // from the symbol readers.
    IEvaluator* makeEvaluator(uint32_t kind) override;
    void DbkRelease() override;
    void procExitCleanup() override;

    HRESULT procOsInfo(uint32_t* hProcess, uint32_t* osPid, uint32_t* imageBase, DbkRc* rc) override;
    HRESULT stop(DbkRc* rc) override;
    HRESULT run(DbkRc* rc) override;
    HRESULT runToFirstSource(DbkRc* rc) override;
    HRESULT terminate(uint32_t flag, DbkRc* rc) override;
    HRESULT reStart(const char* args, DbkRc* rc) override;
    HRESULT getMem(uint32_t addr, uint32_t n, void* buf, uint32_t* done, DbkRc* rc) override;
    HRESULT setMem(uint32_t addr, uint32_t n, const void* buf, uint32_t* done, DbkRc* rc) override;
    HRESULT getMemPAddr(uint32_t off, uint32_t kind, uint32_t n, void* buf, uint32_t* done, DbkRc* rc) override;
    HRESULT setMemPAddr(uint32_t off, uint32_t kind, uint32_t n, const void* buf, uint32_t* done, DbkRc* rc) override;
    HRESULT findLineCodes(uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    HRESULT findSourceLine(uint32_t, uint32_t, uint32_t, CodePos* p) override;
    HRESULT getSrcLines(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* r) override;
    HRESULT getNearestSymName(uint32_t addr, char* buf, uint32_t size, uint32_t* r) override;
    HRESULT getLinkName(uint32_t addr, char* buf, uint32_t size, uint32_t* r) override;
    HRESULT disasmAt(uint32_t off, uint32_t kind, uint32_t* len, uint32_t* flags, char* buf, uint32_t size,
                     uint32_t value, DbkRc* rc) override;
    HRESULT getEvaluatorIds(uint32_t* ids, uint32_t capacity, uint32_t* count, DbkRc* rc) override;
    HRESULT getEvaluator(uint32_t kind, IDbkEvaluator** e) override;
    HRESULT newSrcBkPt(IDbkSrcBkPtClntOps*, uint32_t, IDbkSrcBkPt** b) override;
    HRESULT setXEvBkPt(IDbkBkPtClntOps*, IDbkXEvBkPt** b) override;
    HRESULT setOrbEvBkPt(IDbkBkPtClntOps*, IDbkOrbEvBkPt** b) override;
    HRESULT isEvaluatorBusy(uint32_t* bits) override;
    HRESULT addrOfEnclosingProcedure(uint32_t addr, uint32_t* start) override;

    // Thread requests: one instruction of the thread, then stop.
    DbkRc stepThread(W32Thread* t);
    // One instruction, but a call (or a repeated string instruction) is run
    // to the instruction after it: a temporary int3 there that only this
    // thread, back at the call's stack depth, stops at.
    DbkRc stepOverThread(W32Thread* t);
    DbkRc returnFromFunction(W32Thread* t);
    // Runs the call an evaluation of ne is parked in (FCallHndlr); the result
    // text goes to buf when the evaluation has finished.
    DbkRc runEvaluationCall(W32Thread* t, class NativeEvaluator* ne, char* buf, uint32_t size, uint32_t* word,
                            std::function<void(int)> done = nullptr);
    // Whether addr lies in a code section of a loaded module.
    bool isCodeAddr(uint32_t addr) const;
    DbkRc runAll();
    // Runs the program until a thread reaches a line of source.
    DbkRc runToSource();
    // The entry addresses of the functions with source in every loaded module.
    std::vector<uint32_t> sourceEntries();
    // Statement steps of a thread (into or over calls).
    DbkRc stmtStepThread(W32Thread* t, bool stepInto, bool runTo1stSource);
    // A free location record of the source breakpoints (the pool is the
    // process's; records are reused, freed together when none is in use).
    struct SrcBkPtLoc* allocSrcBkPtLoc();
    // The link unit of a loaded module with that id, or null.
    ILinkUnit* linkUnitById(uint32_t id) const;
    // Sets the protection (mprotect's bits) of one page of the stopped
    // program by a call of its own mprotect; false when it cannot.
    bool protectPage(uint32_t page, uint32_t prot);
    class DataBkPtSummary* dataBkPts() { return dataBkPts_.get(); }
    // The exception-event breakpoint is going.
    void forgetXEvBkPt(class W32XEvBkPt* bp) { if (xev_ == bp) xev_ = nullptr; }
    class W32XEvBkPt* xevBkPt() const { return xev_; }
    void forgetSREvBkPt(class W32SREvBkPt* bp) { if (srev_ == bp) srev_ = nullptr; }
    HRESULT setSREvBkPt(IDbkBkPtClntOps* ops, IDbkSREvBkPt** bp) override;
    w32::Debuggee* debuggee() { return debuggee_.get(); }
    platform::CriticalSection debugLock;   // the debuggee link, shared with the event thread
    std::string path, commandLine, moduleBaseName, directory;
    IEvaluator* javaEvaluator = nullptr;
    // Reads show the program's own bytes where the kernel patched its code
    // (int3s, the Java evaluator's opcodes); off, they show the patches.
    bool hideBreaks = true;
    uint32_t firstInstrAddr = 0;
    // Where calls made for evaluations return to: the first instruction,
    // which does not run again.
    uint32_t returnTrapAddr = 0;
    uint32_t exitCode = 0;

private:
    uint32_t handleException(DbgEvent& e, W32Thread* t, const w32::DebugEvent& ev, uint32_t& cont);
    void handleCreateProcess(const w32::DebugEvent& ev);
    void handleExitProcess(const w32::DebugEvent& ev);
    W32Thread* handleCreateThread(const w32::DebugEvent& ev);
    uint32_t handleExitThread(DbgEvent& e, const w32::DebugEvent& ev);
    void cancelCommands();
    void logProcess(uint32_t kind, uint32_t osTid);
    uint32_t handleLoadDll(W32Thread* t, const w32::DebugEvent& ev);
    uint32_t handleUnloadDll(W32Thread* t, const w32::DebugEvent& ev);
    // The modules' places for RPC tracing: the ORB runtime's load flag, its
    // debug interface's notify entry and object-reference buffer.
    void scanRpcTrace(const std::string& name, const ElfImage* elf, uint32_t bias);
    bool readDword(uint32_t addr, uint32_t& value);
    // The symbol nearest addr in the module that covers it, and that
    // module's load bias.
    const ElfImage::Symbol* symbolAt(uint32_t addr, uint32_t& bias) const;

    std::unique_ptr<w32::Debuggee> debuggee_;
    struct LoadedModule {
        std::unique_ptr<ModuleRecord> record;
        std::unique_ptr<ElfImage> elf;   // null when the file cannot be read
        uint32_t bias = 0;
        bool program = false;
    };
    std::vector<LoadedModule> loaded_;   // in load order; the program first
    // A link unit of the assembler-level evaluator for a module no library took.
    void addAsmLinkUnit(ModuleRecord* rec, const LoadedModule& m);
    const ElfImage* elf_ = nullptr;      // the program's, while it is loaded
    std::unique_ptr<MemCache> cache_;
    struct BreakMemory : AddrBreakMemory {
        explicit BreakMemory(W32Proc* p) : p(p) {}
        bool readByte(uint32_t addr, uint8_t& byte) override;
        bool writeByte(uint32_t addr, uint8_t byte) override;
        void dropByte(uint32_t addr) override;
        W32Proc* p;
    };
    BreakMemory breakMemory_{this};
    AddrBreaks addrBreaks_{breakMemory_, this};
    std::unique_ptr<DefW32Hndlr> defHndlr_;
    std::unique_ptr<RunHndlr> runHndlr_;
    static uint32_t firstInstrCallback(uint32_t addr, uintptr_t, IProc* proc, IThread* thread);
    static uint32_t plantedCallback(uint32_t addr, uintptr_t, IProc* proc, IThread* thread);
    std::vector<std::pair<ModuleRecord*, IEvaluator*>> modules_;
    std::vector<std::unique_ptr<struct SrcBkPtLoc>> srcLocPool_;
    class W32XEvBkPt* xev_ = nullptr;
    class W32SREvBkPt* srev_ = nullptr;   // the memory checker's: accepted, never planted
    std::unique_ptr<class DataBkPtSummary> dataBkPts_;   // the process's one exception-event breakpoint
    // The native link units of a module, for the breakpoint passes.
    std::vector<uint32_t> nativeUnitIds(const ModuleRecord* m) const;
    std::vector<std::string> argv_;
    uint32_t pid_ = 0;
    uint32_t imageBase_ = 0;
    std::optional<platform::Environment> environment_;
    std::string createErrorText;
    bool lastWasFault_ = false;
    bool makerImage_ = false;         // the program carries the maker's start-up record
    bool orbSwitchPending_ = false;   // ORB tracing to switch at the next event
};

}  // namespace dbk
