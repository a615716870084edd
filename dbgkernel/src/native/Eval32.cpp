/*
 * Drives an expression evaluator library on a thread of its own and serves the library's callbacks
 * into the debuggee. A request stores its operation, sets evalPending_ and waits for evalDone_,
 * while the thread executes runOp and signals back. If the library calls a debuggee function and
 * the site defers calls, callFunction signals evalDone_ with done_ still false; the request then
 * returns pending, and the requester runs the debuggee and reports through resumeCall. The
 * constant kind has neither thread nor events and runs in the caller. load must succeed before a
 * request, and busy_ admits one at a time.
 */
#include "Eval32.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <platform/DynamicLibrary.h>
#include <platform/HostProcess.h>
#include <platform/Process.h>

#include "DbkClntOps.h"
#include "DbkTrace.h"

namespace dbk {

namespace {

std::mutex gPathLock;
// Shared by the evaluators of the process and read at the start of each wait, so a change applies
// from the next wait on.
std::atomic<uint32_t> gRequestWaitMs{Eval32::kRequestWaitMs};
std::string gLibraryPath = TW_DBEVAL32_DEFAULT_PATH;

bool isAbsolute(const std::string& p) { return !p.empty() && p[0] == '/'; }

// The value of COMPILERDLL, read once for the process.
const std::string& compilerDll() {
    static const std::string v = platform::Environment::Current().Get("COMPILERDLL").value_or("");
    return v;
}

}  // namespace

void Eval32::setRequestWaitMs(uint32_t ms) { gRequestWaitMs = ms; }
uint32_t Eval32::requestWaitMs() { return gRequestWaitMs; }

// Takes effect at the next load that uses it; an evaluator already loaded keeps its library, and
// an absolute COMPILERDLL still wins.
bool Eval32::setLibraryPath(const std::string& absolutePath) {
    if (!isAbsolute(absolutePath)) return false;
    std::lock_guard<std::mutex> l(gPathLock);
    gLibraryPath = absolutePath;
    return true;
}

// Returns a copy, because setLibraryPath may change gLibraryPath as soon as the lock is released.
std::string Eval32::libraryPath() {
    const std::string& env = compilerDll();
    if (!env.empty()) {
        // Never searched for: a name without a full path would be looked up in
        // the working directory or the loader's path.
        if (isAbsolute(env)) return env;
        DBK_LOG("Eval32::load COMPILERDLL is not an absolute path: %s (ignored)", env.c_str());
    }
    std::lock_guard<std::mutex> l(gPathLock);
    return gLibraryPath;
}

Eval32::Eval32(uint32_t kind, NativeEvalSite* site)
    : kind_(kind), site_(site), constantOnly_(kind == DbkEval_CONSTANT) {
    if (constantOnly_) return;
    // The events stay set until reset, so the waiting side resets them itself. All three must
    // exist before the thread starts, since it waits on them at once.
    evalPending_ = dynCreateEventA(nullptr, true, false, nullptr);
    evalDone_ = dynCreateEventA(nullptr, true, false, nullptr);
    exited_ = dynCreateEventA(nullptr, true, false, nullptr);
    try {
        thread_ = std::thread([this] { evThreadMain(); });
    } catch (...) {
        // The object survives a failed thread start; thread_ is then not joinable, which the
        // destructor checks before waiting.
        DBK_ASSERT_TEXT("(_evaluationThreadH)");
    }
}

// The thread is ended before the library object goes: a thread still inside
// the library would otherwise run on in released code.
Eval32::~Eval32() {
    if (!constantOnly_) {
        // Cleared before the event is set, so the woken thread sees it. A thread parked in
        // callFunction wakes on the same event and treats its call as aborted.
        stayAlive_ = false;
        dynSetEvent(evalPending_);
        if (thread_.joinable()) {
            // exited_ is the last thing the thread signals, so the join that follows is short. The
            // time limit keeps a hung library from blocking the destructor for good.
            if (dynWaitForSingleObject(exited_, 2000) == DBK_WAIT_OBJECT_0) {
                thread_.join();
                DBK_LOG(" Evaluator Thread exit");
            } else {
                // A thread cannot be ended from outside here: it is left with
                // its events and the library, which are then not released.
                DBK_LOG(" ERROR : Evaluator Thread did not exit normally");
                thread_.detach();
                module_.release();
                return;
            }
        }
        dynCloseHandle(evalPending_);
        dynCloseHandle(evalDone_);
        dynCloseHandle(exited_);
    }
    if (api_) {
        // Makes this object the callback target again before the release. Only an evaluator made
        // by DbEval32InitProc is released here, not one the IDE supplied.
        compEvalApi();
        if (!fromIde_) api_->release();
        api_ = nullptr;
    }
}

const char* Eval32::kindName() const {
    switch (kind_) {
    case DbkEval_VANTOR: return "VANTOR";
    case DbkEval_QCC: return "QCC";
    case DbkEval_CONSTANT: return "CONSTANT";
    default: return "UNKNOWN";
    }
}

// Asks the IDE for an evaluator first and opens the library only if it supplies none. The version
// check applies just to the library's evaluator. The failure paths after opening drop module_ and
// leave api_ null, so load can be tried again.
DbkRc Eval32::load(IDbkSessionClntOps* ide) {
    if (api_) {
        DBK_ASSERT_TEXT("(!_compEvalApi)");
        return DbkRc::error(DBKERR_EVAL_LIB);
    }
    if (ide) {
        void* object = nullptr;
        ide->getDbEval32(kind_, static_cast<DbEval32ClntOps*>(this), &object);
        if (object) {
            api_ = static_cast<DbEval32*>(object);
            fromIde_ = true;
            return DbkRc::ok();
        }
    }
    std::string path = libraryPath(), err;
    module_ = platform::DynamicLibrary::Load(path, err);
    if (!module_) {
        DBK_LOG("Eval32::load cannot load %s: %s", path.c_str(), err.c_str());
        return DbkRc::error(DBKERR_EVAL_LIB);
    }
    auto init = module_->Function<DbEval32*(DbEval32ClntOps*, int)>("DbEval32InitProc", err);
    if (!init) {
        module_.reset();
        return DbkRc::error(DBKERR_EVAL_LIB);
    }
    DBK_LOG("Eval32::load  initProc 0x%X", unsigned(reinterpret_cast<uintptr_t>(init)));
    api_ = init(this, constantOnly_ ? 1 : 0);
    if (!api_) {
        DBK_ASSERT_TEXT("could not initialize evaluator");
        module_.reset();
        return DbkRc::error(DBKERR_EVAL_LIB);
    }
    DBK_LOG("Eval32::load [%s] _compEvalAPI 0x%X", kindName(), unsigned(reinterpret_cast<uintptr_t>(api_)));
    uint32_t v = api_->version();
    // The upper 16 bits are the major version, which must equal ours, and the lower 16 the minor,
    // at least 2. The exception below admits major 5 with minor 0 or 1: 0x50001 passes with a
    // warning, and 0x50000 also sets bit 0 of compatFlags.
    bool ok = (v >> 16) == (kDbEval32Version >> 16) && (v & 0xFFFF) >= 2;
    if (!ok && (v >> 16) == 5 && (v & 0xFFFF) <= 1) {
        dbkWarning("loading obsolete evaluator: enabling compat hacks", __FILE__, __LINE__);
        if ((v & 0xFFFF) == 0) compatFlags |= 1;
        ok = true;
    }
    if (!ok) {
        char text[128];
        std::snprintf(text, sizeof text, "%s version error! expected: %x actual: %x", kindName(), kDbEval32Version, v);
        DBK_LOG("%s", text);
        DBK_ASSERT_TEXT(text);
        // The evaluator's code lives in the module, so it must be released before the module is
        // dropped.
        api_->release();
        api_ = nullptr;
        module_.reset();
        return DbkRc::error(DBKERR_EVAL_LIB);
    }
    return DbkRc::ok();
}

// Points the library's callbacks at this object before each use. Returns null before a successful
// load, which request rules out before runOp gets here.
DbEval32* Eval32::compEvalApi() {
    if (api_) {
        api_->setCallBacks(this);
        api_->setEvaluatorContext();
    }
    return api_;
}

// ---------------------------------------------------------------- requests

DbkRc Eval32::evaluate(const std::string& text, std::string& result, EvalWords* words) {
    // Tested here as well as in request because words_ belongs to the running request; a nested
    // call must be refused before it overwrites them.
    if (busy_ && api_) {
        result = "nested evaluation error";
        return DbkRc::error(DBKERR_THREAD_STATE);
    }
    words_ = words ? *words : EvalWords{};
    words_.out1 = words_.out2 = words_.out3 = 0;
    DbkRc rc = request(OP_EVALUATE, text, result);
    // While the request is pending the output words are not final, so the caller's copy is left
    // alone.
    if (words && !rc.isPending()) *words = words_;
    return rc;
}
DbkRc Eval32::modify(const std::string& text, std::string& result) { return request(OP_MODIFY, text, result); }
DbkRc Eval32::evalCondition(const std::string& text, std::string& result) {
    return request(OP_CONDITION, text, result);
}

// fn runs on the evaluator thread, or on the caller's for the constant kind. After a pending or
// timed-out reply it may still be running, so whatever it captures must outlive this call.
DbkRc Eval32::call(const std::function<DbkRc(DbEval32*)>& fn) {
    fn_ = fn;
    std::string ignored;
    DbkRc rc = request(OP_CALL, "", ignored);
    return rc;
}

DbkRc Eval32::request(Op op, const std::string& text, std::string& result) {
    if (!api_) return DbkRc::error(DBKERR_EVAL_LIB);
    if (busy_) {
        result = "nested evaluation error";
        return DbkRc::error(DBKERR_THREAD_STATE);
    }
    op_ = op;
    text_ = text;
    done_ = false;
    if (constantOnly_) {
        runOp();
        result = result_;
        return opResult_;
    }
    busy_ = true;
    // A request given up earlier may have been answered late, leaving evalDone_ set; the wait
    // below would then end at once. The reset must precede evalPending_, or it could wipe out the
    // new answer.
    dynResetEvent(evalDone_);
    dynSetEvent(evalPending_);
    if (dynWaitForSingleObject(evalDone_, requestWaitMs()) != DBK_WAIT_OBJECT_0) {
        // The library hangs: the request is given up; the host stays busy
        // until the thread comes back.
        result = "evaluator did not answer";
        return DbkRc::error(DBKERR_EVAL);
    }
    dynResetEvent(evalDone_);
    if (!done_) {
        // Parked in a call into the debuggee: the caller runs it.
        result.clear();
        return DbkRc::pending(0);
    }
    result = result_;
    return opResult_;
}

// Tells a parked callFunction how its call ended and waits for the next stop: 1 when the request
// is finished or nothing was parked, 0 when the library is parked in a further call, -1 when it
// does not answer in time.
int Eval32::resumeCall(bool returned) {
    // A library that gave the call up meanwhile is no longer waiting for it.
    if (!deferred()) return 1;
    // Must be stored before evalPending_ is set, since callFunction reads it as soon as it wakes.
    callReturned_ = returned;
    dynResetEvent(evalDone_);
    dynSetEvent(evalPending_);
    if (dynWaitForSingleObject(evalDone_, requestWaitMs()) != DBK_WAIT_OBJECT_0) return -1;
    dynResetEvent(evalDone_);
    return done_ ? 1 : 0;
}

void Eval32::runOp() {
    DbEval32* api = compEvalApi();
    // Zeroed, so an operation that writes no text gives an empty result.
    char buf[1024] = {};
    // At zero, the first startFuncCall of this request saves the registers that are put back
    // below.
    startFuncCalls_ = 0;
    switch (op_) {
    case OP_EVALUATE:
        opResult_ = api->evaluate(text_.c_str(), buf, sizeof buf, &words_.out1, words_.arg, words_.pos, words_.flags,
                                  &words_.out2, &words_.out3);
        break;
    case OP_MODIFY: opResult_ = api->modify(text_.c_str(), buf, sizeof buf); break;
    case OP_CONDITION: opResult_ = api->evalCondition(text_.c_str(), buf, sizeof buf); break;
    case OP_CALL: opResult_ = fn_ ? fn_(api) : DbkRc::error(DBKERR_INVALID); break;
    default: DBK_ASSERT_TEXT("invalid evaluate operation"); break;
    }
    result_ = buf;
    // The thread's state saved by the request's first call is restored once.
    if (startFuncCalls_ > 0 && site_) site_->regs() = saved_;
    startFuncCalls_ = 0;
    done_ = true;
}

void Eval32::evThreadMain() {
    // Recorded before any operation runs, because callFunction compares against it.
    threadId_ = platform::CurrentThreadId();
    while (stayAlive_) {
        dynWaitForSingleObject(evalPending_, DBK_INFINITE);
        // Reset before runOp because callFunction waits on the same event: a signal left over from
        // the request would look like the end of a call.
        dynResetEvent(evalPending_);
        if (!stayAlive_) break;
        runOp();
        // Cleared before the signal, so a requester that wakes can send its next request at once.
        // This also frees an evaluator whose request had timed out.
        busy_ = false;
        dynSetEvent(evalDone_);
    }
    dynSetEvent(exited_);
}

// ---------------------------------------------------------------- callbacks

void Eval32::reserved_vt1() { DBK_ASSERT_TEXT("DBK call of stub unexpected: Eval32::reserved_vt1"); }
void Eval32::reserved_vt2() { DBK_ASSERT_TEXT("DBK call of stub unexpected: Eval32::reserved_vt2"); }
void Eval32::reserved_vt3() { DBK_ASSERT_TEXT("DBK call of stub unexpected: Eval32::reserved_vt3"); }
void Eval32::setCurrentThread(uint32_t) { DBK_ASSERT_TEXT("DBK call of stub unexpected: Eval32::setCurrentThread"); }
void Eval32::terminateEval() { DBK_ASSERT_TEXT("DBK call of stub unexpected: Eval32::terminateEval"); }

DbkRegs* Eval32::getDebugRegs() { return site_ ? &site_->regs() : nullptr; }

void Eval32::getRegisters(DbkRegs* destination) {
    if (site_ && destination) std::memcpy(destination, &site_->regs(), sizeof(DbkRegs));
}

void Eval32::setRegisters(const DbkRegs* source) {
    if (!site_) { DBK_ASSERT_TEXT("(_evalThread)"); return; }
    // getDebugRegs hands out this very block, and memcpy must not be given overlapping source and
    // destination.
    if (source == &site_->regs()) { DBK_ASSERT_TEXT("(rSource != rDest)"); return; }
    if (source) std::memcpy(&site_->regs(), source, sizeof(DbkRegs));
}

uint32_t Eval32::setDebugMem(uint32_t address, const void* data, uint32_t n) {
    return site_ ? site_->write(address, data, n) : 0;
}
uint32_t Eval32::getDebugMem(uint32_t address, void* data, uint32_t n) {
    return site_ ? site_->read(address, data, n) : 0;
}

// Prepares a call into the debuggee and returns the site's return trap address, or 0 when page or
// trap is lacking. Only the first call of a request saves the registers; later ones just raise the
// count, so saved_ keeps the state from before the first.
uint32_t Eval32::startFuncCall() {
    DBK_LOG("Eval32::startFuncCall [%s]", kindName());
    if (!site_) { DBK_ASSERT_TEXT("(_evalThread)"); return 0; }
    if (startFuncCalls_ == 0) {
        uint32_t page = site_->scratchPage();
        if (!page || !site_->returnTrap()) return 0;
        // A new page starts with nothing reserved, while the same page keeps its reservations from
        // earlier calls.
        if (page != pageStart_) {
            pageStart_ = page;
            nAlloc_ = 0;
            nAvail_ = kPageSize;
        }
        saved_ = site_->regs();
    }
    ++startFuncCalls_;
    return site_->returnTrap();
}

void Eval32::doneFuncCall() { DBK_LOG("Eval32::doneFuncCall"); }

// Runs a debuggee function with the registers the library has prepared. 0 means the call was not
// attempted; 1 means it was, and ECX tells how it went: 0 with the result in EAX and EDX, or an
// exception code with the address in EAX. A call that was aborted or timed out is reported like a
// fault.
int Eval32::callFunction(uint32_t address) {
    DBK_LOG("Eval32::callFunction at addr 0x%x", address);
    if (!site_) { DBK_ASSERT_TEXT("(_evalThread)"); return 0; }
    // Parking relies on evalPending_ and evalDone_ being used by the evaluator thread on this
    // side; another thread would disturb that exchange. The constant kind has no such thread.
    if (!constantOnly_ && platform::CurrentThreadId() != threadId_) {
        DBK_ASSERT_TEXT("evThreadId == GetCurrentThreadId()");
        return 0;
    }
    DbkRegs& r = site_->regs();
    const DbkRegs before = r;
    if (address == 0) {
        // The call convention of the safe call, done by the host on Linux: the
        // argument words (ESI of them, at EDI) and the return address (EBP)
        // go on the stack given in ESP, and the function in EBX runs.
        uint32_t n = r.ESI, args = r.EDI, sp = r.ESP;
        // Bounds the copy, since ESI comes from the library and could hold any value.
        if (n > 256) return 0;
        std::vector<uint32_t> words(n + 1);
        if (n && site_->read(args, words.data() + 1, n * 4) != n * 4) return 0;
        words[0] = r.EBP;
        // The return address goes lowest, where an x86 function expects it on entry. With ESP
        // 0x1000 and two arguments, sp becomes 0xFF4: the return address is at 0xFF4 and the
        // arguments at 0xFF8 and 0xFFC.
        sp -= (n + 1) * 4;
        if (site_->write(sp, words.data(), (n + 1) * 4) != (n + 1) * 4) return 0;
        // Registers change only after the memory accesses succeeded, so the early returns above
        // leave them as they were.
        r.ESP = sp;
        r.EIP = r.EBX;
    } else {
        r.EIP = address;
    }
    bool returned;
    if (site_->callsAreDeferred()) {
        // Hand control back to the requester, which runs the call under the
        // event handling, and wait for the outcome.
        done_ = false;
        dynSetEvent(evalDone_);
        const bool woke = dynWaitForSingleObject(evalPending_, kCallWaitMs) == DBK_WAIT_OBJECT_0;
        dynResetEvent(evalPending_);
        DBK_LOG("Eval32::callFunction woke up on evalPending callAborted %d stayAlive %d", woke && callReturned_ ? 0 : 1,
                stayAlive_ ? 1 : 0);
        // The destructor sets the same event, so waking alone does not prove that the call
        // returned.
        returned = woke && callReturned_ && stayAlive_;
    } else {
        returned = site_->runToReturn(requestWaitMs());
    }
    if (returned) {
        // The function's result is taken out before the restore, which undoes the other register
        // changes, the moved stack pointer included.
        uint32_t eax = r.EAX, edx = r.EDX;
        r = before;
        r.EAX = eax;
        r.EDX = edx;
        r.ECX = 0;
        return 1;
    }
    // A fault inside the call: the registers are put back by the host, and
    // the library is told the code and the faulting address.
    uint32_t faultAt = r.EIP;
    r = before;
    r.ECX = 0xC0000005;
    r.EAX = faultAt;
    r.EDX = 0;
    return 1;
}

uint32_t Eval32::reserveStackSpace(uint32_t n) {
    DBK_LOG("Eval32::reserveStackSpace(%lu)", (unsigned long)n);
    if (!site_) { DBK_ASSERT_TEXT("(_evalThread)"); return 0; }
    if (!pageStart_) { DBK_ASSERT_TEXT("(proc->safeCallParm.safeCallPageStart)"); return 0; }
    if (nAlloc_ + n > nAvail_) {
        DBK_LOG("ERROR!:Eval32::reserveStackSpace(%d bytes) failed. nAalloc %d nAvail %d", int(n), int(nAlloc_), int(nAvail_));
        return 0;
    }
    // Space is handed out from the end of the page downwards, and the result is the block's
    // highest address. With T as the page's last byte, reserving 16 and then 32 returns T and T -
    // 16 and leaves nAlloc_ at 48.
    uint32_t top = pageStart_ + kPageSize - 1 - nAlloc_;
    nAlloc_ += n;
    return top;
}

void Eval32::releaseStackSpace(uint32_t address) {
    if (!site_) { DBK_ASSERT_TEXT("(_evalThread)"); return; }
    // Frees the block at address and those reserved after it, so release in reverse order. With 16
    // and then 32 reserved below the last byte T, releasing T - 16 gives (T - 16) - (T - 48) = 32,
    // and 16 stay reserved. An address below the reserved part wraps to a huge unsigned number and
    // is refused.
    uint32_t nBytes = address - (pageStart_ + kPageSize - 1 - nAlloc_);
    if (nBytes > kPageSize - 1 || nBytes > nAlloc_) { DBK_ASSERT_TEXT("( nBytes <= PAGE_SIZE-1)"); return; }
    nAlloc_ -= nBytes;
}

uint32_t Eval32::getEvalThreadID() { return threadId_; }

namespace {
// Cuts the name to fit and ends it with a zero: "abcdef" into 4 bytes becomes "abc". A null target
// or zero size writes nothing.
void copyName(const std::string& from, char* to, uint32_t size) {
    if (!to || size == 0) return;
    const size_t n = std::min<size_t>(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}
}  // namespace

uint32_t Eval32::getNamedExports(uint32_t index) {
    DBK_LOG("Eval32(%s)::getNamedExports(idx=%d)", kindName(), int(index));
    const NativeEvalSite::Exports* e = site_ ? site_->exportsOf(index) : nullptr;
    if (!e) DBK_ASSERT_TEXT("p");
    return e ? uint32_t(e->size()) : 0;
}

int Eval32::getNamedExportItem(uint32_t index, uint32_t i, char* name, uint32_t size, uint32_t* address) {
    const NativeEvalSite::Exports* e = site_ ? site_->exportsOf(index) : nullptr;
    // Zeroed first, so a failed lookup does not leave an old address with the caller.
    if (address) *address = 0;
    if (!e) { DBK_ASSERT_TEXT("pe"); return 0; }
    if (i >= e->size()) { DBK_ASSERT_TEXT("i < pe->expSyms.nNamedSyms()"); return 0; }
    copyName((*e)[i].first, name, size);
    if (address) *address = (*e)[i].second;
    return 1;
}

uint32_t Eval32::getExportAddress(uint32_t index, const char* name) {
    DBK_LOG("Eval32(%s)::getExportAddress(idx=%d, name=%s)", kindName(), int(index), name ? name : "");
    const NativeEvalSite::Exports* e = site_ ? site_->exportsOf(index) : nullptr;
    if (!e) { DBK_ASSERT_TEXT("pe"); return 0; }
    if (!name) return 0;
    // Names must match exactly, case included, and the first match wins. 0 stands for not found.
    for (const auto& [n, at] : *e)
        if (n == name) return at;
    return 0;
}

int Eval32::getExportName(uint32_t address, char* name, uint32_t size) {
    // An address without an export is an ordinary answer here, so it is not reported as a failed
    // check; name stays untouched.
    const std::string* n = site_ ? site_->exportAt(address) : nullptr;
    if (!n) return 0;
    copyName(*n, name, size);
    return 1;
}

void Eval32::logText(const char* text) {
    // The text is passed as an argument, not as the format, so percent signs in it are printed as
    // they are.
    if (text) DBK_LOG("%s", text);
}

}  // namespace dbk
