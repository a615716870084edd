// Processes on a remote host: the kernel's process, thread and context faces
// whose operations send one request each to the debug server and turn its
// reply into output parameters; the receivers of the server's callbacks for
// them (ProcClntProxy, ThreadClntProxy, the breakpoint's own).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "IProc.h"
#include "IThread.h"
#include "ITContext.h"
#include "RDbgClnt.h"

namespace dbk::remote {

class RCall;
class RProc;
class RThread;

class RTContext : public ITContext {
public:
    RTContext(RThread* t, uint32_t serverId);
    HRESULT regs(DbkRegs** regs) override;
    HRESULT faultNo(uint32_t* number) override;
    HRESULT currAddr(uint32_t* addr) override;
    bool get() override { return fetch(); }
    bool set() override { return false; }
    bool isTraceFlag() override { return false; }
    void setTraceFlag(bool) override {}
    void adjustIpForAddrBreak() override {}
    uint32_t eip() override { return fetch() ? regs_.EIP : 0; }
    DbkRegs* registers() override { return fetch() ? &regs_ : nullptr; }
    uint32_t serverId;

private:
    bool fetch();
    RThread* rthread_;
    DbkRegs regs_{};
};

// An inspector of a remote thread. Text results are copied out of the reply
// into storage of its own, valid until the inspector is released.
class RInspect : public IDbkInspect, public DbkCom {
public:
    RInspect(RThread* t, uint32_t serverId) : thread(t), serverId(serverId) {}
    ~RInspect() override;
    DBK_COM_FORWARD
    HRESULT resultsAvailable(DbkRc* rc) override;
    HRESULT inspkind(uint32_t* kind) override;
    HRESULT flags(uint32_t* flags) override;
    HRESULT memberCount(uint32_t* count) override;
    HRESULT propertyCount(uint32_t* count) override;
    HRESULT methodCount(uint32_t* count) override;
    HRESULT titleLine(const char** text) override;
    HRESULT typeName(const char** text) override;
    HRESULT address(uint32_t* addr) override;
    HRESULT value(const char** text) override;
    HRESULT originalString(const char** text) override;
    HRESULT errStr(const char** text) override;
    HRESULT setInspectRange(uint32_t first, uint32_t count) override;
    HRESULT inspectRangeStartIndex(uint32_t* index) override;
    HRESULT objectSourcePos(CodePos* pos) override;
    HRESULT getMember(uint32_t n, const char** t1, const char** t2, const char** t3, uint32_t* w1, uint32_t* w2,
                      uint32_t* w3, uint32_t* status, DbkRc* rc) override;
    HRESULT getProperty(uint32_t n, const char** t1, const char** t2, const char** t3, uint32_t* w, uint32_t* status,
                        DbkRc* rc) override;
    HRESULT getMeth(uint32_t n, uint32_t* o1, uint32_t* o2, uint32_t* o3, uint32_t* o4, uint32_t* o5,
                    uint32_t* result) override;
    HRESULT inspRc(uint32_t* value) override;
    HRESULT refreshInspector(uint32_t* status) override;
    HRESULT verifyInspector(uint32_t* result) override;
    HRESULT changeInspectValue(uint32_t value, const char* text, uint32_t* status, DbkRc* rc) override;
    HRESULT changePropertyValue(uint32_t value, const char* text, uint32_t* status, DbkRc* rc) override;
    HRESULT setOptions(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* result) override;
    HRESULT setDisplayFlags(uint32_t flags, uint32_t* result) override;
    IInterface* findInterface(const Guid& iid) override;

    RThread* thread;  // null once the thread is gone
    uint32_t serverId;

private:
    HRESULT word(uint32_t code, uint32_t* out);
    HRESULT text(uint32_t code, const char** out);
    const char* keep(uint32_t code, uint32_t n, uint32_t k, std::string s);
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::string> texts_;
};

class RDisasm;

class ThreadClntProxy : public ProxyObj {
public:
    ThreadClntProxy(RDbgEndPoint* ep, RThread* t) : ProxyObj(ep, RO_THREADCLNT), thread_(t) {}
    void invoke(RPacket& rq) override;

private:
    RThread* thread_;
};

class RThread : public IThread {
public:
    RThread(RProc* proc, uint32_t serverId, uint32_t serverTid, uint32_t contextId);
    ~RThread() override;
    HRESULT threadState(uint32_t* state) override;
    HRESULT whyStoppedMask(uint32_t* mask) override;
    HRESULT threadOsInfo(void* record, DbkRc* rc) override;
    HRESULT run(DbkRc* rc) override;
    HRESULT stop(DbkRc* rc) override;
    HRESULT stmtStep(uint32_t runToFirstSource, DbkRc* rc) override;
    HRESULT stmtStepOver(uint32_t runToFirstSource, DbkRc* rc) override;
    HRESULT instrStep(DbkRc* rc) override;
    HRESULT instrStepOver(DbkRc* rc) override;
    HRESULT returnFromFunction(DbkRc* rc) override;
    HRESULT evaluate(const char*, char*, uint32_t, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                     uint32_t*, uint32_t*, uint32_t*, DbkRc* rc) override;
    HRESULT modify(const char*, char*, uint32_t, uint32_t*, DbkRc* rc) override;
    HRESULT evalCondition(const char*, const char*, uint32_t, uint32_t*, DbkRc* rc) override;
    HRESULT faultString(const char** text) override;
    HRESULT getCallCount(uint32_t* count) override;
    HRESULT getCallHeader(uint32_t frame, char* buf, uint32_t size) override;
    HRESULT getCallPos(uint32_t frame, uint32_t* funcStart, uint32_t* funcEnd, uint32_t* value, CodePos* pos) override;
    HRESULT getInterpThread(IDbkThread** thread) override;
    HRESULT getInterpHostThread(IDbkThread** thread) override;
    HRESULT getDisasm(IDbkDisasm** disasm) override;
    HRESULT newInsp(const char*, const CodePos*, uint32_t, IDbkInspect** insp) override;
    HRESULT subInsp(IDbkInspect*, uint32_t, uint32_t, IDbkInspect** insp) override;
    HRESULT delInsp(IDbkInspect*) override;
    HRESULT getScopes(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* result) override;
    HRESULT getVariableInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* result) override;
    HRESULT newInspLocals(const CodePos*, uint32_t, IDbkInspect** insp) override;
    uint32_t osThreadId() override { return serverTid; }  // unique within the process
    ITContext* context() override { return ctx_; }
    void DbkRelease() override;

    RProc* rproc;
    uint32_t serverId;
    uint32_t serverTid;  // the server kernel's thread id
    std::vector<RInspect*> inspectors;  // the IDE holds them (delInsp gives them back)
    // The connection while the process holds the thread, else none.
    RPacketTransp* tp();
    std::unique_ptr<ThreadClntProxy> receiver;

private:
    // A request with no input words whose reply holds one output word then the result.
    HRESULT outWord(uint32_t code, uint32_t* out);
    HRESULT step(uint32_t code, uint32_t fixed, uint32_t arg, DbkRc* rc);
    // Lists an inspector the reply names and hands it out with the IDE's reference.
    HRESULT madeInsp(RCall& c, IDbkInspect** insp);
    // The process's thread whose server id the reply names, or null.
    IThread* interp(uint32_t code);
    RTContext* ctx_;
    std::string faultText_;
    // What the last threadOsInfo handed out points into: the exception
    // record and a Java thread's thread and group names.
    uint8_t exceptInfo_[84] = {};
    RDisasm* cursor_ = nullptr;  // the thread's own cursor on the server, made on first use
    uint32_t serverThreadType();
    uint32_t serverType_ = 0;
    bool haveServerType_ = false;
    std::string osThreadName_, osGroupName_;
    bool released_ = false;
};

class REvaluator;
class RLinkUnit;

// A disassembler cursor on the server, the process's or a thread's: every
// question is forwarded to it.
class RDisasm : public IDbkDisasm, public DbkCom {
public:
    explicit RDisasm(RProc* p) : proc(p) {}
    DBK_COM_FORWARD
    int32_t IsValid(int32_t* valid) override;
    int32_t GetXferAddr(uint32_t addr[2]) override;
    int32_t GetNextAddr(uint32_t addr[2]) override;
    int32_t GetPrevAddr(int32_t* count, uint32_t addr[2]) override;
    int32_t GetNumArgs(int32_t* count) override;
    int32_t GetLength(int32_t* length) override;
    int32_t IsConditional(int32_t* flag) override;
    int32_t IsCallLike(int32_t* flag) override;
    int32_t GetPrefix(char* buf, int32_t size, char** text) override;
    int32_t GetMnemonic(char* buf, int32_t size, char** text) override;
    int32_t GetArguments(char* buf, int32_t size, char** text) override;
    int32_t GetArgString(int32_t index, char* buf, int32_t size, char** text) override;
    int32_t GetArgValue(uint32_t a, uint32_t b, uint32_t* value) override;
    int32_t GetMemoryOperand(uint32_t* value, uint32_t* size, int32_t* found) override;
    int32_t GetDisassemblyAt(const uint32_t addr[2], char* buf, int32_t size, char** text) override;
    int32_t ToNext(uint32_t addr[2]) override;
    int32_t ToPrev(uint32_t addr[2]) override;
    int32_t ToTarget(uint32_t addr[2]) override;
    int32_t ToAddress(const uint32_t in[2], uint32_t out[2]) override;
    int32_t IsConditionTrue(int32_t* flag) override;
    IInterface* findInterface(const Guid& iid) override;

    RProc* proc;  // null once the process lets it go
    uint32_t serverId = uint32_t(-1);

private:
    int32_t move(uint32_t code, const uint32_t* in, uint32_t addr[2]);
    int32_t flag(uint32_t code, int32_t* out);
    int32_t text(RCall& c, char* buf, int32_t size, char** out);
    RPacketTransp* tp();
};

class LinkUnitClntProxy : public ProxyObj {
public:
    LinkUnitClntProxy(RDbgEndPoint* ep, RLinkUnit* u) : ProxyObj(ep, RO_LINKUNITCLNT), unit_(u) {}
    void invoke(RPacket& rq) override;

private:
    RLinkUnit* unit_;
};

// A link unit (module, class) of a remote process. Its file count and file
// names cannot change while it lives: they are asked for once.
class RLinkUnit : public IDbkLinkUnit, public DbkCom {
public:
    RLinkUnit(RProc* proc, uint32_t id);
    ~RLinkUnit() override;
    DBK_COM_FORWARD
    HRESULT linkunitId(uint32_t* id) override;
    HRESULT entryPoint(uint32_t* addr) override;
    HRESULT baseAddress(uint32_t* addr) override;
    HRESULT moduleName(const char** text) override;
    HRESULT pathName(const char** text, uint32_t* modTime) override;
    HRESULT hasDbgInfo(uint32_t* value) override;
    HRESULT setClntOps(IDbkLinkUnitClntOps* ops) override;
    HRESULT getFuncEntryPoints(uint32_t* result) override;
    HRESULT getFileCnt(uint32_t* count) override;
    HRESULT getFileName(uint32_t index, const char** text) override;
    HRESULT setFileName(uint32_t index, const char* name, DbkRc* rc) override;
    HRESULT getFileIndex(const char* name, uint32_t* index) override;
    HRESULT getCompUnitCnt(uint32_t* count, DbkRc* rc) override;
    HRESULT getCompUnitNames(uint32_t value, uint32_t* result) override;
    HRESULT getCompUnitEntryPoints(uint32_t value, uint32_t* result) override;
    IInterface* findInterface(const Guid& iid) override;
    // Leaves the connection: every later call answers E_FAIL.
    void connectionGone();
    // The server's object id (PROC_GETLINKUNIT once); false when unknown.
    bool knowServerId();

    RProc* proc;  // null once the process lets it go
    uint32_t id;
    uint32_t serverId = uint32_t(-1);
    IDbkLinkUnitClntOps* clntOps = nullptr;
    std::unique_ptr<LinkUnitClntProxy> receiver;

private:
    HRESULT word(uint32_t code, uint32_t* out);
    RPacketTransp* tp();
    RCall call(uint32_t code, uint32_t fixed, uint32_t replyFixed);
    bool fileCntKnown_ = false;
    uint32_t fileCnt_ = 0;
    std::map<uint32_t, std::string> files_;
    std::string module_, path_, lastName_;
};

class EvaluatorClntProxy : public ProxyObj {
public:
    EvaluatorClntProxy(RDbgEndPoint* ep, REvaluator* e) : ProxyObj(ep, RO_EVALUATORCLNT), eval_(e) {}
    void invoke(RPacket& rq) override;

private:
    REvaluator* eval_;
};

// An evaluator (a language's view of the program) of a remote process; its
// id is its kind. Its server object id is asked for when first needed.
class REvaluator : public IDbkEvaluator, public DbkCom {
public:
    REvaluator(RProc* proc, uint32_t kind);
    ~REvaluator() override;
    DBK_COM_FORWARD
    HRESULT evalTy(uint32_t* kind) override;
    HRESULT getLinkUnitIds(uint32_t* ids, uint32_t len, uint32_t* count) override;
    HRESULT isClassDerived(uint32_t first, uint32_t second, uint32_t* result) override;
    IInterface* findInterface(const Guid& iid) override;
    // The server's object id (PROC_GETEVALUATOR once); false when unknown.
    bool knowServerId();
    RLinkUnit* findUnit(uint32_t id);
    // Lets every link unit go (the IDE told when tell).
    void dropUnits(bool tell);

    RProc* proc;
    uint32_t kind;
    uint32_t serverId = uint32_t(-1);
    IDbkEvaluatorClntOps* clntOps = nullptr;
    std::unique_ptr<EvaluatorClntProxy> receiver;
    std::vector<RLinkUnit*> units;  // one kernel reference each
};

class ProcClntProxy : public ProxyObj {
public:
    ProcClntProxy(RDbgEndPoint* ep, RProc* p) : ProxyObj(ep, RO_PROCCLNT), proc_(p) {}
    void invoke(RPacket& rq) override;

private:
    RProc* proc_;
};

// Common part of the remote breakpoints: the process, the server's object id
// and the callback receiver (the breakpoint itself, in the connection's table).
class RStub : public ProxyObj {
public:
    // kind: the receiver's (client) kind; serverKind: the breakpoint's on the server.
    RStub(RProc* p, uint32_t kind, uint32_t serverKind);
    // The COM face the IDE holds, and the kernel's own reference on it.
    virtual IInterface* face() = 0;
    virtual void drop() = 0;
    // A request to the server's breakpoint: words from offset 44, the reply's
    // words out, and the DbkRc (when given) from the word before the result.
    HRESULT call(uint32_t code, std::initializer_list<uint32_t> in, uint32_t replySize,
                 std::initializer_list<uint32_t*> out, DbkRc* rc = nullptr);

    RProc* proc;
    uint32_t serverId = uint32_t(-1);
    uint32_t serverKind;  // the object kind of the breakpoint on the server
};

// A remote address breakpoint; it receives its own callbacks.
class RAddrBkPt : public IDbkAddrBkPt, public DbkCom, public RStub {
public:
    RAddrBkPt(RProc* proc, IDbkBkPtClntOps* ops);
    ~RAddrBkPt() override;
    DBK_COM_FORWARD
    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* verified) override;
    HRESULT isInvalid(uint32_t* invalid) override;
    HRESULT occurInfo(uint32_t* effAddr, uint32_t* write, uint32_t* valid) override;
    IInterface* findInterface(const Guid& iid) override;
    void invoke(RPacket& rq) override;
    IInterface* face() override { return static_cast<IDbkAddrBkPt*>(this); }
    void drop() override { Release(); }

    IDbkBkPtClntOps* ops;
};

// The process's one exception-event breakpoint on the server: a fault asks
// the IDE through it (whenOccurs) whether the stop is the breakpoint's.
class RXEvBkPt : public IDbkXEvBkPt, public DbkCom, public RStub {
public:
    RXEvBkPt(RProc* proc, IDbkBkPtClntOps* ops);
    ~RXEvBkPt() override;
    DBK_COM_FORWARD
    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* verified) override;
    HRESULT isInvalid(uint32_t* invalid) override;
    HRESULT occurInfo(IDbkThread* thread, void* record, DbkRc* rc) override;
    IInterface* findInterface(const Guid& iid) override;
    void invoke(RPacket& rq) override;
    IInterface* face() override { return static_cast<IDbkXEvBkPt*>(this); }
    void drop() override { Release(); }

    IDbkBkPtClntOps* ops;
};

// The process's one ORB event breakpoint on the server (receiver kind 20).
class ROrbEvBkPt : public IDbkOrbEvBkPt, public DbkCom, public RStub {
public:
    ROrbEvBkPt(RProc* proc, IDbkBkPtClntOps* ops);
    ~ROrbEvBkPt() override;
    DBK_COM_FORWARD
    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* verified) override;
    HRESULT isInvalid(uint32_t* invalid) override;
    // The 40-byte occurrence record.
    HRESULT occurInfo(void* record, DbkRc* rc) override;
    IInterface* findInterface(const Guid& iid) override;
    void invoke(RPacket& rq) override;
    IInterface* face() override { return static_cast<IDbkOrbEvBkPt*>(this); }
    void drop() override { Release(); }

    IDbkBkPtClntOps* ops;
};

// A remote source breakpoint: the server asks the IDE for its file and line
// through it (getFn, getLn) and reports its binding and its hits.
class RSrcBkPt : public IDbkSrcBkPt, public DbkCom, public RStub {
public:
    RSrcBkPt(RProc* proc, IDbkSrcBkPtClntOps* ops);
    ~RSrcBkPt() override;
    DBK_COM_FORWARD
    HRESULT getFlags(uint32_t* flags, uint32_t* options, DbkRc* rc) override;
    HRESULT setOpt(uint32_t bits, DbkRc* rc) override;
    HRESULT setEnable(uint32_t enable, DbkRc* rc) override;
    HRESULT isVerified(uint32_t* verified) override;
    HRESULT isInvalid(uint32_t* invalid) override;
    HRESULT nLocations(uint32_t* count) override;
    HRESULT getLocs(uint32_t* addrs, int32_t capacity, int32_t* count) override;
    IInterface* findInterface(const Guid& iid) override;
    void invoke(RPacket& rq) override;
    IInterface* face() override { return static_cast<IDbkSrcBkPt*>(this); }
    void drop() override { Release(); }

    IDbkSrcBkPtClntOps* ops;
};

class RProc : public IProc, public RRemoteProc {
public:
    // Creates the process on the server (SESSION_CREATEPROCESS, then
    // SESSION_GETPROC for its object id). Null with rc on failure.
    static RProc* create(IDbk* session, RDbgClnt* clnt, DbkProcId_t id, IDbkProcClntOps* ops, const char* exe,
                         const char* args, const char* env, const char* dir, DbkRc* rc);
    // Attaches to a running program on the server (SESSION_ATTACHPROCESS, then
    // SESSION_GETPROC). Null with rc on failure.
    static RProc* attach(IDbk* session, RDbgClnt* clnt, DbkProcId_t id, IDbkProcClntOps* ops, uint32_t osPid,
                         DbkRc* rc);
    // A process the server's kernel made by itself (a debuggee's child, an
    // ORB process), reported with its kernel id and object id: listed with
    // the connection, with its callback receiver.
    static RProc* spawned(IDbk* session, RDbgClnt* clnt, DbkProcId_t id, uint32_t serverProcId, uint32_t serverId);
    ~RProc() override;

    HRESULT procOsInfo(uint32_t* hProcess, uint32_t* osPid, uint32_t* imageBase, DbkRc* rc) override;
    HRESULT getThread(DbkThreadId_t id, IDbkThread** thread) override;
    HRESULT stop(DbkRc* rc) override;
    HRESULT run(DbkRc* rc) override;
    HRESULT runToFirstSource(DbkRc* rc) override;
    HRESULT terminate(uint32_t flag, DbkRc* rc) override;
    HRESULT reStart(const char* args, DbkRc* rc) override;
    HRESULT getMem(uint32_t addr, uint32_t n, void* buf, uint32_t* done, DbkRc* rc) override;
    HRESULT setMem(uint32_t addr, uint32_t n, const void* buf, uint32_t* done, DbkRc* rc) override;
    HRESULT getMemPAddr(uint32_t, uint32_t, uint32_t, void*, uint32_t* done, DbkRc* rc) override;
    HRESULT setMemPAddr(uint32_t, uint32_t, uint32_t, const void*, uint32_t* done, DbkRc* rc) override;
    HRESULT findLineCodes(uint32_t, uint32_t, uint32_t, uint32_t* result) override;
    HRESULT findSourceLine(uint32_t, uint32_t, uint32_t, CodePos* pos) override;
    HRESULT getSrcLines(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* result) override;
    HRESULT getNearestSymName(uint32_t, char* buf, uint32_t size, uint32_t* result) override;
    HRESULT getLinkName(uint32_t, char* buf, uint32_t size, uint32_t* result) override;
    HRESULT disasmAt(uint32_t, uint32_t, uint32_t* len, uint32_t* flags, char* buf, uint32_t size, uint32_t,
                     DbkRc* rc) override;
    HRESULT setOpt(DbkOpt* opt, DbkRc* rc) override;
    HRESULT getEvaluatorIds(uint32_t* ids, uint32_t capacity, uint32_t* count, DbkRc* rc) override;
    HRESULT getEvaluator(uint32_t kind, IDbkEvaluator** eval) override;
    HRESULT getLinkUnit(uint32_t id, IDbkLinkUnit** unit) override;
    HRESULT getDisasm(IDbkDisasm** disasm) override;
    HRESULT newSrcBkPt(IDbkSrcBkPtClntOps* ops, uint32_t createDisabled, IDbkSrcBkPt** bp) override;
    HRESULT newAddrBkPt(IDbkBkPtClntOps* ops, uint32_t addrOffset, uint32_t addrKind, uint32_t length,
                        uint32_t access, IDbkAddrBkPt** bp) override;
    HRESULT setXEvBkPt(IDbkBkPtClntOps* ops, IDbkXEvBkPt** bp) override;
    HRESULT setOrbEvBkPt(IDbkBkPtClntOps* ops, IDbkOrbEvBkPt** bp) override;
    HRESULT delBkPt(IInterface* bp) override;
    HRESULT delAllBkPts() override;
    HRESULT isEvaluatorBusy(uint32_t* busyBits) override;
    HRESULT getNextEvent(DbkLogEvent* ev, uint32_t* got) override;
    HRESULT clearPendingLogEvents() override;
    HRESULT addrOfEnclosingProcedure(uint32_t addr, uint32_t* start) override;
    uint32_t osPid() override;
    void DbkRelease() override;

    // RRemoteProc.
    void handleLostConnection() override;
    uint32_t serverProcId() const override { return serverProcId_; }
    IDbkProc* face() override { return this; }
    void deleted() override;
    void connectionGone() override;
    // Sends over the connection; false once it is gone.
    bool send(RPacket& rq, RPacket& reply) { return clnt && clnt->transport().send(rq, reply); }
    RPacketTransp* tp() { return clnt ? &clnt->transport() : nullptr; }

    RThread* findByServerId(uint32_t serverId);
    RThread* findByServerTid(uint32_t serverTid);

    RDbgClnt* clnt;
    uint32_t serverId = uint32_t(-1);
    std::unique_ptr<ProcClntProxy> receiver;
    std::vector<RStub*> bkpts;  // one kernel reference each
    RXEvBkPt* xev = nullptr;    // the exception-event breakpoint, one of bkpts
    ROrbEvBkPt* orb = nullptr;  // the ORB event breakpoint, one of bkpts
    std::vector<REvaluator*> evaluators;  // one kernel reference each
    RDisasm* cursor = nullptr;  // the process's disassembler proxy, made on first use
    std::vector<RLinkUnit*> looseUnits;    // asked for by id, no evaluator reported them
    REvaluator* findEvaluatorProxy(uint32_t kind);
    // Lets the evaluators and their link units go (the IDE told when tell).
    void dropEvaluators(bool tell);

private:
    RProc(IDbk* session, RDbgClnt* clnt, DbkProcId_t id, IDbkProcClntOps* ops);
    // Sends SESSION_CREATEPROCESS or SESSION_ATTACHPROCESS and learns the ids.
    RProc* open(RPacket& rq, DbkRc* rc);
    uint32_t serverProcId_ = 0;
    uint32_t osPid_ = 0;
};

}  // namespace dbk::remote
