// A recording IDE for kernel tests: implements the seven callback interfaces,
// writes every call the kernel makes into one log ("ntfyNewThread(1)") and
// answers from settable fields. The objects live as long as the double; their
// reference counts are kept so tests can check that the kernel gives back
// what it took.
#pragma once

#include <functional>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "DbkIntf.h"

namespace dbktest {

using dbk::HRESULT;

// The log is shared by all callback objects, which may be called on kernel threads while the test
// reads it, so each access to the entries takes the lock.
class IdeLog {
public:
    void add(std::string s) {
        std::lock_guard<std::mutex> g(lock_);
        entries_.push_back(std::move(s));
    }
    // Returns a copy, so callers can walk it without holding the lock. has() and count() rely on
    // this and must not lock themselves: the mutex is not recursive.
    std::vector<std::string> entries() {
        std::lock_guard<std::mutex> g(lock_);
        return entries_;
    }
    // Matches a whole entry, arguments included; use count() when only the beginning is known.
    bool has(const std::string& s) {
        for (const auto& e : entries())
            if (e == s) return true;
        return false;
    }
    // Counts by prefix, so the opening bracket matters: "ntfyThread" also counts
    // "ntfyThreadGone(5)", while "ntfyThread(" does not.
    size_t count(const std::string& prefix) {
        size_t n = 0;
        for (const auto& e : entries())
            if (e.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> g(lock_);
        entries_.clear();
    }

private:
    std::mutex lock_;
    std::vector<std::string> entries_;
};

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format.
inline std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char* f, ...) {
    // Longer text is cut to 511 characters, so a very long expression or value will not match its
    // full form in the log.
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Reference counting of a callback object owned by the double.
template <class I>
class Counted : public I {
public:
    // Only the object's own interface and the base one are answered, and success adds a reference
    // that the caller must give back.
    HRESULT QueryInterface(const dbk::Guid& iid, void** o) override {
        if (iid == I::IID || iid == dbk::IInterface::IID) {
            *o = static_cast<I*>(this);
            AddRef();
            return 0;
        }
        *o = nullptr;
        return platform::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because the objects are members of the double or locals of a
    // test.
    uint32_t Release() override { return --refs; }
    // The initial 1 is the owner's own reference. Once the kernel has given back all it took, the
    // count is 1 again; a higher value means a reference is still held. The atomic also makes
    // these objects non-copyable, which suits the references they hold to each other.
    std::atomic<uint32_t> refs{1};
};

class IdeDouble;

struct ThreadOps : Counted<dbk::IDbkThreadClntOps> {
    explicit ThreadOps(IdeLog& log) : log(log) {}
    HRESULT ntfyThread(uint32_t ev) override { log.add(fmt("ntfyThread(%u)", ev)); return 0; }
    // Logs the call and answers from stopOnFirstChance, which is 0 unless a test changes it.
    HRESULT ntfy1stChanceException(uint32_t* doStop) override {
        log.add("ntfy1stChanceException");
        *doStop = stopOnFirstChance;
        return 0;
    }
    // Without an evaluator the call is only logged and still returns 0; the buffer and the output
    // word stay as the caller left them.
    HRESULT javaEvaluateFcn(const char* e, dbk::IDbkThread* t, dbk::CodePos* p, char* buf, uint32_t size,
                            uint32_t* out) override {
        log.add(fmt("javaEvaluateFcn(%s)", e));
        if (evaluator) evaluator(e, t, p, buf, size, out);
        return 0;
    }
    // The IDE's Java evaluator, when a test gives one.
    std::function<void(const char*, dbk::IDbkThread*, dbk::CodePos*, char*, uint32_t, uint32_t*)> evaluator;
    // The log shows variable count, kind bits, scope id and cookie. A test can change the answer
    // through scopeContinue, whereas varInfoIter below answers 1 each time.
    HRESULT scopeIter(const dbk::DbkScopeRec* scope, uint32_t cookie, uint32_t* cont) override {
        log.add(fmt("scopeIter(%u,%u,%u,%u)", scope->varCount, scope->kindBits, scope->scopeId, cookie));
        *cont = scopeContinue;
        return 0;
    }
    // The two pointer-sized arguments and the number after the attributes are left out of the
    // entry. A variable i of type int with value 5, attributes 0 and cookie 7 gives
    // "varInfoIter(i,5,int,0,7)".
    HRESULT varInfoIter(const char* name, const char* value, const char* typeName, uintptr_t, uintptr_t,
                        uint32_t attributes, uint32_t, uint32_t cookie, uint32_t* cont) override {
        log.add(fmt("varInfoIter(%s,%s,%s,%u,%u)", name, value, typeName, attributes, cookie));
        *cont = 1;
        return 0;
    }
    IdeLog& log;
    uint32_t stopOnFirstChance = 0;
    uint32_t scopeContinue = 1;  // what scopeIter answers
};

struct LinkUnitOps : Counted<dbk::IDbkLinkUnitClntOps> {
    explicit LinkUnitOps(IdeLog& log) : log(log) {}
    HRESULT entryPointInfo(const char* a, uint32_t b, uint32_t c, uint32_t d, uint32_t* cont) override {
        log.add(fmt("entryPointInfo(%s,%u,%u,%u)", a ? a : "(null)", b, c, d));
        *cont = 1;
        return 0;
    }
    HRESULT compUnitInfo(const char* a, uint32_t b, uint32_t c, uint32_t d, uint32_t* cont) override {
        log.add(fmt("compUnitInfo(%s,%u,%u,%u)", a ? a : "(null)", b, c, d));
        *cont = 1;
        return 0;
    }
    HRESULT compUnitEntryPointInfo() override { return 0; }
    // A null name is logged as "(null)", and the answer is written only when the caller passed a
    // place for it.
    HRESULT ntfyCompUnitDelta(uint32_t i, const char* name, uint32_t a, uint32_t* out) override {
        log.add(fmt("ntfyCompUnitDelta(%u,%s,%u)", i, name ? name : "(null)", a));
        if (out) *out = debuggable;
        return 0;
    }
    IdeLog& log;
    uint32_t debuggable = 1;  // the answer to ntfyCompUnitDelta: breakpoints may bind in the class
};

struct EvaluatorOps : Counted<dbk::IDbkEvaluatorClntOps> {
    EvaluatorOps(IdeLog& log, LinkUnitOps& lu) : log(log), lu(lu) {}
    // Identifiers are logged in hexadecimal and flags in decimal: id 4096 with both flags 1 gives
    // "ntfyLinkUnitDelta(0x1000,1,1)".
    HRESULT ntfyLinkUnitDelta(uint32_t id, uint32_t added, uint32_t dbg, dbk::IDbkLinkUnitClntOps** ops) override {
        log.add(fmt("ntfyLinkUnitDelta(0x%x,%u,%u)", id, added, dbg));
        *ops = nullptr;
        // Only an added unit gets a callback object, and giveLinkUnitOps turned off leaves it
        // null. Each one handed out carries its own reference.
        if (added && giveLinkUnitOps) {
            lu.AddRef();
            *ops = &lu;
        }
        return 0;
    }
    IdeLog& log;
    LinkUnitOps& lu;
    bool giveLinkUnitOps = true;
};

struct ProcOps : Counted<dbk::IDbkProcClntOps> {
    ProcOps(IdeLog& log, ThreadOps& t, EvaluatorOps& e) : log(log), thread(t), eval(e) {}
    HRESULT ntfyNewEventLogData() override { log.add("ntfyNewEventLogData"); return 0; }
    HRESULT ntfyProcGone() override { log.add("ntfyProcGone"); return 0; }
    HRESULT ntfyThreadGone(uint32_t id) override { log.add(fmt("ntfyThreadGone(%u)", id)); return 0; }
    // All threads share one ThreadOps, so its entries do not say which thread they belong to. With
    // giveThreadOps off the kernel receives null and no reference is taken.
    HRESULT ntfyNewThread(uint32_t id, dbk::IDbkThreadClntOps** ops) override {
        log.add(fmt("ntfyNewThread(%u)", id));
        *ops = nullptr;
        if (giveThreadOps) {
            thread.AddRef();
            *ops = &thread;
        }
        return 0;
    }
    HRESULT stopOnFirstAddr(uint32_t addr, dbk::IDbkThread*, uint32_t* answer) override {
        log.add(fmt("stopOnFirstAddr(0x%x)", addr));
        *answer = firstAddrAnswer;
        return 0;
    }
    HRESULT addrToString(uint32_t off, uint32_t kind, uint32_t, char* buf, uint32_t size, uint32_t* answered) override {
        log.add(fmt("addrToString(0x%x,%u)", off, kind));
        *answered = 0;
        // An empty symbolText means no answer: the buffer is untouched and answered stays 0.
        // Otherwise the text is cut to fit: "main+0x10" in 8 bytes becomes "main+0x".
        if (!symbolText.empty() && size > 0) {
            std::snprintf(buf, size, "%s", symbolText.c_str());
            *answered = 1;
        }
        return 0;
    }
    // The object is handed out whatever added says, so each call raises its count by one.
    HRESULT ntfyEvaluatorDelta(uint32_t kind, uint32_t added, dbk::IDbkEvaluatorClntOps** ops) override {
        log.add(fmt("ntfyEvaluatorDelta(%u,%u)", kind, added));
        eval.AddRef();
        *ops = &eval;
        return 0;
    }
    HRESULT findLineCodesIter(uint32_t addr, uint32_t* cont) override {
        log.add(fmt("findLineCodesIter(0x%x)", addr));
        *cont = 1;
        return 0;
    }
    HRESULT getSrcLinesIter(uint32_t line, uint32_t cookie, uint32_t* cont) override {
        log.add(fmt("getSrcLinesIter(%u,%u)", line, cookie));
        *cont = 1;
        return 0;
    }
    IdeLog& log;
    ThreadOps& thread;
    EvaluatorOps& eval;
    bool giveThreadOps = true;
    uint32_t firstAddrAnswer = 1;
    std::string symbolText;
};

struct SessionOps : Counted<dbk::IDbkSessionClntOps> {
    explicit SessionOps(IdeLog& log) : log(log) {}
    // The entry holds request number, kind and error code, in that order; a test that cares only
    // about the number of completions counts the prefix "apiComplete(".
    HRESULT apiComplete(dbk::DbkErrInfo* c) override {
        log.add(fmt("apiComplete(%u,%u,%u)", c->reqNum, c->kind, c->errCode));
        return 0;
    }
    // Succeeds with a null table, so the double never supplies an evaluator of its own;
    // evalDllHInst likewise gives a null module.
    HRESULT getDbEval32(uint32_t kind, void*, void** table) override {
        log.add(fmt("getDbEval32(%u)", kind));
        *table = nullptr;
        return 0;
    }
    HRESULT evalDllHInst(uint32_t kind, void** module) override {
        log.add(fmt("evalDllHInst(%u)", kind));
        *module = nullptr;
        return 0;
    }
    HRESULT procSpawn(dbk::IDbkProc*, dbk::IDbkProcClntOps** ops) override {
        log.add("procSpawn");
        *ops = nullptr;
        return 0;
    }
    HRESULT ntfyProcObjectDeleted(dbk::IDbkProc*) override { log.add("ntfyProcObjectDeleted"); return 0; }
    // Leaves no entry, so a test cannot see this call in the log.
    HRESULT ntfyHostDisconnected() override { return 0; }
    HRESULT logFileHandle(intptr_t* h) override {
        log.add("logFileHandle");
        *h = 0;
        return 0;
    }
    // Listed processes are collected in procs instead of the log, with a null name stored as
    // empty. This vector has no lock. Setting procIterContinue to 0 changes the answer given after
    // each process.
    HRESULT osProcIter(const char* name, uint32_t pid, uint32_t* cont) override {
        procs.emplace_back(pid, name ? name : "");
        *cont = procIterContinue;
        return 0;
    }
    IdeLog& log;
    uint32_t procIterContinue = 1;
    std::vector<std::pair<uint32_t, std::string>> procs;
};

// A session whose processes spawn children the kernel follows: each child
// gets the one process double and is logged.
struct SpawnSession : SessionOps {
    // Not part of IdeDouble: a test builds it over the double's log and process object, both of
    // which must outlive it.
    SpawnSession(IdeLog& log, ProcOps& p) : SessionOps(log), procOps(p) {}
    HRESULT procSpawn(dbk::IDbkProc*, dbk::IDbkProcClntOps** ops) override {
        log.add("procSpawn");
        procOps.AddRef();
        *ops = &procOps;
        return 0;
    }
    ProcOps& procOps;
};

struct BkPtOps : Counted<dbk::IDbkBkPtClntOps> {
    explicit BkPtOps(IdeLog& log) : log(log) {}
    // The answer is chosen before passes is lowered. With passes 2 and stopAnswer 1, three hits
    // get 0, 0 and 1; lowering first would stop one hit too early.
    HRESULT whenOccurs(uint32_t addr, dbk::IDbkThread*, uint32_t* stop) override {
        log.add(fmt("whenOccurs(0x%x)", addr));
        *stop = passes ? 0 : stopAnswer;
        if (passes) --passes;
        return 0;
    }
    HRESULT onVerified(uint32_t v, uint32_t i) override { log.add(fmt("onVerified(%u,%u)", v, i)); return 0; }
    IdeLog& log;
    uint32_t stopAnswer = 1;   // what whenOccurs leaves in the stop word
    uint32_t passes = 0;       // hits let pass before that
};

struct SrcBkPtOps : Counted<dbk::IDbkSrcBkPtClntOps> {
    // The tag keeps several breakpoints apart in one log: with the default, a hit at address 16 is
    // logged as "src.whenOccurs(0x10)".
    explicit SrcBkPtOps(IdeLog& log, std::string tag = "src") : log(log), tag(std::move(tag)) {}
    HRESULT whenOccurs(uint32_t addr, dbk::IDbkThread*, uint32_t* stop) override {
        log.add(fmt("%s.whenOccurs(0x%x)", tag.c_str(), addr));
        *stop = stopAnswer;
        return 0;
    }
    HRESULT onVerified(uint32_t v, uint32_t i) override {
        log.add(fmt("%s.onVerified(%u,%u)", tag.c_str(), v, i));
        return 0;
    }
    // An empty file is reported as null. Otherwise the pointer leads into the member string and
    // holds only until file is changed or the object goes.
    HRESULT getFn(const char** name) override {
        *name = file.empty() ? nullptr : file.c_str();
        return 0;
    }
    HRESULT getLn(uint32_t* l) override {
        *l = line;
        return 0;
    }
    IdeLog& log;
    std::string tag;  // names the breakpoint in the log
    std::string file;
    uint32_t line = 0;
    uint32_t stopAnswer = 1;
};

// The whole IDE: one object of each callback kind over one log.
class IdeDouble {
public:
    // Declaration order is construction order, so each object exists before those that hold a
    // reference to it. The log comes first and is destroyed last.
    IdeLog log;
    ThreadOps thread{log};
    LinkUnitOps linkUnit{log};
    EvaluatorOps evaluator{log, linkUnit};
    ProcOps proc{log, thread, evaluator};
    SessionOps session{log};
    BkPtOps bkpt{log};
    SrcBkPtOps srcBkpt{log};
};

}  // namespace dbktest
