#include "JavaProc11.h"

#include <algorithm>
#include <cstring>

#include "DbkClntOps.h"
#include "DbkTrace.h"
#include "ElfImage.h"
#include "IThread.h"
#include "IDbk.h"
#include "JavaProc.h"
#include "W32Proc.h"

namespace jvmdbk {

using dbk::DbkRc;

namespace {

std::string& hostPath11() {
    static std::string path;
    return path;
}
std::string& vmParams11() {
    static std::string params;
    return params;
}

// An argument vector as the native process's command-line text.
std::string argumentText(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) {
        if (!out.empty()) out += ' ';
        const bool quote = a.empty() || a.find_first_of(" \t") != std::string::npos;
        if (quote) out += '"';
        out += a;
        if (quote) out += '"';
    }
    return out;
}

DbkRc java11Create(dbk::IDbk* s, dbk::DbkProcId_t id, dbk::IDbkProcClntOps* ops, const char* exe, const char* args,
                   const char* env, const char* dir, bool, dbk::IProc** out) {
    auto* p = new dbk::W32Proc(s, id, ops);
    *out = p;
    // The session's VM parameters, else the ones installed with the host.
    const std::string params = s && !s->javaVmParams.empty() ? s->javaVmParams : vmParams11();
    auto* ev = new JavaSessionEvaluator11(p, hostPath11(), params);
    p->addEvaluator(ev);
    p->javaEvaluator = ev;
    if (ops) ops->ntfyEvaluatorDelta(dbk::DbkEval_JAVA, 1, &ev->clntOps);
    JavaLaunch launch;
    std::string error;
    // A path the evaluator refuses (an applet page) or a class without main
    // cannot be started.
    if (!ev->core().checkPathArgs(exe ? exe : "", args ? args : "", launch, error) || !ev->core().hasMainMethod()) {
        DBK_LOG("JavaEvaluator11::checkPathArgs refused %s: %s", exe ? exe : "", error.c_str());
        return DbkRc::error(dbk::DBKERR_JAVA_PATH);
    }
    const std::string text = argumentText(launch.arguments);
    return p->initCreate(launch.program.c_str(), text.c_str(), env, dir);
}

}  // namespace

void dbkInstallJava11Debuggee(const std::string& hostPath, const std::string& vmParams) {
    hostPath11() = hostPath;
    vmParams11() = vmParams;
    dbkSetJava11Starter(java11Create);
}

JavaSessionEvaluator11::JavaSessionEvaluator11(dbk::W32Proc* proc, std::string hostPath, std::string vmParams)
    : IEvaluator(proc, dbk::DbkEval_JAVA), proc_(proc), core_(std::move(hostPath), std::move(vmParams)) {}

JavaSessionEvaluator11::~JavaSessionEvaluator11() = default;

void JavaSessionEvaluator11::handleNewPEFile(void* module) {
    auto* m = static_cast<dbk::ModuleRecord*>(module);
    if (!m || handler_ || !core_.isVmLibrary(m->fullPath)) return;
    // The class tables start with the VM (they know the main class's name by now).
    core_.attach(this);
    std::string error;
    auto elf = dbk::ElfImage::Read(m->fullPath, error);
    const dbk::ElfImage::Symbol* rec = elf ? elf->find("JVM_DEBUG_EVENT") : nullptr;
    // The record's address: the module's base is its load bias plus the
    // file's image base.
    const uint32_t addr = rec && rec->defined ? m->base - elf->imageBase() + rec->value : 0;
    handler_ = std::make_unique<JavaEvHndlr11>(core_, addr);
    active_ = addr && handler_->start();
    if (active_) active_ = proc_->breaks().add(handler_->stubAddr(), stubHit, uintptr_t(this), nullptr)->isSet();
    DBK_LOG("JavaEvaluator11::handleNewPEFile %s event record 0x%x active %d", m->fullPath.c_str(), addr,
            int(active_));
}

uint32_t JavaSessionEvaluator11::stubHit(uint32_t, uintptr_t context, dbk::IProc*, dbk::IThread* thread) {
    return reinterpret_cast<JavaSessionEvaluator11*>(context)->onStub(thread);
}

uint32_t JavaSessionEvaluator11::onStub(dbk::IThread* thread) {
    if (!thread || !handler_) return 0;
    const uint32_t osId = thread->osThreadId();
    const bool first = core_.firstStop;
    const bool stop = handler_->advance(osId) == JavaEvHndlr11::Decision::Stop;
    if (!stop) return 0;
    // The first stop of the program is offered to the IDE like a native
    // program's first instruction.
    if (first && handler_->lastKind() == cvm::JVMEvent_BREAK && proc_->clntOps) {
        uint32_t at = 0;
        if (JavaThread11* t = core_.threadOf(osId)) {
            auto frames = core_.readFrames(*t);
            if (!frames.empty()) at = core_.frameCodeAddr(frames.front());
        }
        uint32_t answer = 1;
        proc_->clntOps->stopOnFirstAddr(at, thread, &answer);
        if (answer != 1) return 0;
    }
    thread->changeWhyStopped(handler_->lastKind() == cvm::JVMEvent_EXCEPTION ? dbk::DbkTStop_XEV
                                                                             : dbk::DbkTStop_AT_BP);
    return 1;
}

bool JavaSessionEvaluator11::hasThread(uint32_t osId) { return proc_->findThreadByOsThread(osId) != nullptr; }

void JavaSessionEvaluator11::consoleOutput(bool toStderr, uint32_t osId, const std::string& text) {
    struct {
        char text[256];
        uint32_t tid;
    } body{};
    std::memcpy(body.text, text.data(), std::min<size_t>(text.size(), sizeof body.text - 1));
    body.tid = osId;
    proc_->logEvent(toStderr ? 0x10000u : 0x8000u, osId, &body, sizeof body, true);
}

uint32_t JavaSessionEvaluator11::read(uint32_t addr, void* buf, uint32_t n) {
    if (!n || uint64_t(addr) + n > 0x100000000ull) return 0;
    uint32_t done = 0;
    DbkRc rc;
    proc_->getMem(addr, n, buf, &done, &rc);
    return done;
}

uint32_t JavaSessionEvaluator11::write(uint32_t addr, const void* buf, uint32_t n) {
    if (!n || uint64_t(addr) + n > 0x100000000ull) return 0;
    uint32_t done = 0;
    DbkRc rc;
    proc_->setMem(addr, n, buf, &done, &rc);
    return done;
}

}  // namespace jvmdbk
