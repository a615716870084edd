// The kernel client's root: the session, its callbacks, the waits.
#include "ide/debugger/kernelclient/KernelClient.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <platform/ComServer.h>
#include <platform/Dispatcher.h>
#include <platform/HostProcess.h>
#include <platform/Registry.h>
#include <platform/Time.h>

namespace ide::debugger {

namespace {

constexpr dbk::Guid kSessionClass = {0xD0A074B3, 0xD28E, 0x11D2, {0x88, 0x5D, 0x00, 0xC0, 0x4F, 0xB1, 0x71, 0x99}};
constexpr dbk::Guid kAuxClass = {0x4FFFFFCA, 0xFE77, 0x11D2, {0x83, 0x9F, 0x00, 0xC0, 0x4F, 0x6B, 0xC7, 0x36}};

// Read and written under RootLock(). It is set only after Init has succeeded, so it stays null
// while a root is still being built.
TMyDbk* g_root = nullptr;

void DefaultMessage(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
void (*g_message)(const std::string&) = DefaultMessage;

// The 20-byte option record, in the in-process form of the kernel.
dbk::DbkOpt OptionRecord(uint32_t id, uint32_t value, char* text) {
    dbk::DbkOpt opt;
    opt.id = id;
    opt.value = value;
    // The pointer is stored, not copied, so the caller's buffer must outlive the setOpt call that
    // uses this record.
    opt.text = text;
    return opt;
}

}  // namespace

TKernelWaitLimits& KernelWaitLimits() {
    static TKernelWaitLimits limits;
    return limits;
}

// A function-local static is built on first use, so the lock is ready whatever order the program's
// globals are initialised in.
platform::CriticalSection& RootLock() {
    static platform::CriticalSection lock;
    return lock;
}

void SetKernelMessageHandler(void (*handler)(const std::string& text)) {
    // A null handler restores the default, so g_message is never null and ShowKernelMessage can
    // call it unchecked.
    g_message = handler ? handler : DefaultMessage;
}

void ShowKernelMessage(const std::string& text) { g_message(text); }

// Goes up two levels from the program file: /opt/ide/bin/app gives /opt/ide/lib/crvdbk42.so. The
// path is only computed here; CoDbkSession tests whether the file exists.
std::string KernelModulePath() {
    std::filesystem::path program = platform::HostProgramPath();
    return (program.parent_path().parent_path() / "lib" / "crvdbk42.so").lexically_normal().string();
}

dbk::IDbkSession* CoDbkSession(std::string& error) {
    // The kernel that belongs to this installation is registered first when
    // the store names another module or none.
    const std::string module = KernelModulePath();
    std::error_code ec;
    if (std::filesystem::exists(module, ec)) {
        const std::string canonical = std::filesystem::canonical(module, ec).string();
        std::string registered;
        const std::string key = std::string(platform::registry::kClassesRoot) + "\\" +
                                platform::ClassKey(kSessionClass) + "\\InprocServer32";
        // The comparison is with the canonical path, because that is the form handed to
        // registration. When the module file is absent this whole block is skipped, and creation
        // relies on whatever the store already names.
        if (platform::registry::GetValue(key, "", registered) != platform::REG_OK || registered != canonical) {
            std::string why;
            if (platform::FAILED(platform::CallServerEntry(canonical, "DllRegisterServer", why))) {
                error = "cannot register the debugger kernel '" + canonical + "': " + why;
                return nullptr;
            }
        }
    }
    void* object = nullptr;
    std::string why;
    const platform::HRESULT hr =
        platform::CoCreateInstance(kSessionClass, nullptr, dbk::IDbkSession::IID, &object, why);
    // A success code with a null object also counts as failure, so a caller that gets a non-null
    // return can use it directly.
    if (platform::FAILED(hr) || !object) {
        char code[16];
        std::snprintf(code, sizeof code, "%08X", unsigned(hr));
        error = "cannot create the debugger kernel's session (error " + std::string(code) + ")" +
                (why.empty() ? std::string() : ": " + why);
        return nullptr;
    }
    return static_cast<dbk::IDbkSession*>(object);
}

// ---- the root -------------------------------------------------------------------

bool TMyDbk::Init(std::string& error) {
    // The constructor's reference on ops_ belongs to this root and is given back in the
    // destructor. Init may return false half way: the destructor tests each pointer, so the caller
    // only has to delete the root.
    ops_ = new TMyDbkClntOps;
    session_ = CoDbkSession(error);
    if (!session_) return false;
    session_->start(ops_);
    // The kernel's messages wake the IDE's event loop when there is one.
    void* aux = nullptr;
    std::string why;
    // The auxiliary object is optional. If it cannot be created, aux_ stays null, Init goes on,
    // and the kernel's messages are handled during Pump.
    if (platform::SUCCEEDED(platform::CoCreateInstance(kAuxClass, nullptr, dbk::IDbkAux::IID, &aux, why)) && aux) {
        aux_ = static_cast<dbk::IDbkAux*>(aux);
        if (platform::Dispatcher* main = platform::MainDispatcher()) aux_->attachDispatcher(main);
    }
    dbk::DbkOpt opt = OptionRecord(kOptMonitorSpawnedProcs, 0, nullptr);
    DbkRc rc;
    session_->setOpt(&opt, &rc);
    if (rc.isError()) {
        error = "the debugger kernel refused its session options";
        return false;
    }
    return true;
}

TMyDbk::~TMyDbk() {
    // The dispatcher is detached before the reference goes. The session is destructed before ops_
    // is released, since the session was started with ops_ as its callback object.
    if (aux_) {
        aux_->attachDispatcher(nullptr);
        aux_->Release();
    }
    if (session_) {
        DbkRc rc;
        session_->destruct(&rc);
        session_->Release();
    }
    if (ops_) ops_->Release();
    for (TWait* w : waits) delete w;
}

void TMyDbk::SetOption(uint32_t id, uint32_t value) {
    if (!session_) return;
    dbk::DbkOpt opt = OptionRecord(id, value, nullptr);
    DbkRc rc;
    session_->setOpt(&opt, &rc);
}

void TMyDbk::SetTextOption(uint32_t id, const std::string& text) {
    if (!session_ || text.empty()) return;
    std::string copy = text;
    // The size includes the terminating zero: "abc" is passed as 4. The copy supplies the writable
    // pointer the record needs and lives only until this method returns.
    dbk::DbkOpt opt = OptionRecord(id, uint32_t(copy.size() + 1), copy.data());
    DbkRc rc;
    session_->setOpt(&opt, &rc);
}

void TMyDbk::Pump(ITDebugProcCallback* callback) {
    if (callback) callback->processMessages();
    if (session_) {
        uint32_t made = 0;
        // A slice of 0 is raised to 1 ms, so a waiting loop never asks for a zero-length wait.
        session_->waitForNextCallback(std::max<uint32_t>(1, KernelWaitLimits().sliceMs), &made);
    }
}

TMyDbk* GetKernelClient() {
    platform::CriticalSectionLocker lock(RootLock());
    if (!g_root) {
        auto* root = new TMyDbk;
        std::string error;
        // On failure g_root stays null, so the next call tries the whole start again and may show
        // the message again.
        if (!root->Init(error)) {
            ShowKernelMessage(error);
            delete root;
            return nullptr;
        }
        g_root = root;
    }
    return g_root;
}

TMyDbk* KernelClientIfAny() {
    platform::CriticalSectionLocker lock(RootLock());
    return g_root;
}

void FreeKernelClient() {
    platform::CriticalSectionLocker lock(RootLock());
    if (!g_root) return;
    // Processes still listed give their kernel objects back first; ending the
    // session then ends the debuggees it started, and only those.
    const std::vector<TMyDbkProcess*> left = g_root->processes;
    for (TMyDbkProcess* p : left) {
        // The loop walks a copy, so a Release() that changes the root's list cannot upset the
        // iteration.
        if (!p->released) p->Release();
        p->kernelGone = true;
    }
    // Emptied before the root is deleted, so a deletion notice arriving while the session is
    // destructed finds no process to call.
    g_root->processes.clear();
    delete g_root;
    g_root = nullptr;
}

TMyDbkProcess* FindDbkProcess(dbk::IDbkProc* proc) {
    platform::CriticalSectionLocker lock(RootLock());
    if (!g_root || !proc) return nullptr;
    for (TMyDbkProcess* p : g_root->processes)
        if (p->kernel == proc) return p;
    return nullptr;
}

// Compares pointers without dereferencing them, so it can be asked about a process that may
// already have been deleted.
bool ProcessListed(TMyDbkProcess* process) {
    platform::CriticalSectionLocker lock(RootLock());
    return g_root && std::find(g_root->processes.begin(), g_root->processes.end(), process) != g_root->processes.end();
}

// Returns at once, with rc untouched, when rc is not pending or there is no root. Otherwise it
// registers a TWait and pumps until apiComplete marks it done or the time is up.
bool WaitForDbkResult(DbkRc& rc, ITDebugProcCallback* callback) {
    TMyDbk* root = KernelClientIfAny();
    if (!root || !rc.isPending()) return true;
    auto* wait = new TWait;
    wait->result = rc;
    // While a result is pending its value is the request number, which apiComplete compares with
    // the completion's reqNum.
    wait->requestNumber = rc.value();
    {
        platform::CriticalSectionLocker lock(RootLock());
        root->waits.push_back(wait);
    }
    // With the default limit of 120000 ms, a wait begun at 5000 has its deadline at 125000.
    const uint64_t deadline = platform::MonotonicMs() + KernelWaitLimits().resultMs;
    bool inTime = true;
    for (;;) {
        {
            platform::CriticalSectionLocker lock(RootLock());
            if (wait->done) break;
        }
        // Tested after the done check, so a completion handled in the last turn still counts. The
        // lock is not held during Pump.
        if (platform::MonotonicMs() >= deadline) {
            inTime = false;
            break;
        }
        root->Pump(callback);
    }
    {
        platform::CriticalSectionLocker lock(RootLock());
        rc = inTime ? wait->result : DbkRc::error(dbk::DBKERR_INVALID);
        auto& list = root->waits;
        // Unlisted under the lock before being deleted, so a late completion for this request
        // matches nothing and is dropped.
        list.erase(std::remove(list.begin(), list.end(), wait), list.end());
    }
    delete wait;
    return inTime;
}

// ---- session callbacks -------------------------------------------------------------

dbk::HRESULT TMyDbkClntOps::apiComplete(dbk::DbkErrInfo* completion) {
    // Completes at most one wait, the first unfinished one with the same request number.
    // Completions nobody waits for are ignored.
    platform::CriticalSectionLocker lock(RootLock());
    if (!g_root || !completion) return 0;
    for (TWait* w : g_root->waits) {
        if (!w->done && w->requestNumber == completion->reqNum) {
            // The completion's value word with its error code in bits 26-30.
            w->result.w = (completion->kind & 0x03FFFFFFu) | ((completion->errCode & 0x1F) << 26);
            w->done = true;
            break;
        }
    }
    return 0;
}

// This and the similar callbacks below offer nothing to the kernel, but clear the out-parameter so
// the caller never reads an unset value.
dbk::HRESULT TMyDbkClntOps::getDbEval32(uint32_t, void*, void** table) {
    if (table) *table = nullptr;
    return 0;
}

dbk::HRESULT TMyDbkClntOps::evalDllHInst(uint32_t, void** module) {
    if (module) *module = nullptr;
    return 0;
}

// No callback object is supplied for spawned processes; Init also sets kOptMonitorSpawnedProcs to
// 0.
dbk::HRESULT TMyDbkClntOps::procSpawn(dbk::IDbkProc*, dbk::IDbkProcClntOps** ops) {
    if (ops) *ops = nullptr;
    return 0;
}

dbk::HRESULT TMyDbkClntOps::ntfyProcObjectDeleted(dbk::IDbkProc* proc) {
    // FindDbkProcess has released its lock by the time ProcessObjectDeleted runs. A process that
    // is no longer listed is skipped.
    if (TMyDbkProcess* p = FindDbkProcess(proc)) p->ProcessObjectDeleted();
    return 0;
}

dbk::HRESULT TMyDbkClntOps::logFileHandle(intptr_t* handle) {
    if (handle) *handle = 0;
    return 0;
}

dbk::HRESULT TMyDbkClntOps::osProcIter(const char*, uint32_t, uint32_t* cont) {
    // Zero is written whatever the arguments are, so no process passed in is examined.
    if (cont) *cont = 0;
    return 0;
}

}  // namespace ide::debugger
