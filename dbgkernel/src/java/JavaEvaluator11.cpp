#include "JavaEvaluator11.h"

#include <cstring>
#include <set>

#include "DbkHooks.h"
#include "DbkTrace.h"
#include "JavaClassFile.h"

namespace jvmdbk {

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

JavaEvaluator11::JavaEvaluator11(std::string hostPath, std::string vmParams)
    : hostPath_(std::move(hostPath)), vmParams_(std::move(vmParams)) {}

bool JavaEvaluator11::checkPathArgs(const std::string& path, const std::string& args, JavaLaunch& launch,
                                    std::string& error) {
    DBK_LOG("JavaEvaluator11::checkPathArgs path:%s args:%s", path.c_str(), args.c_str());
    error.clear();
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const std::string ext = path.substr(dot + 1);
    if (ext == "html" || ext == "htm") {
        error = "cannot debug the applet page '" + path + "': JDK 17 has no applet viewer (sun.applet.AppletViewer)";
        return false;
    }
    if (ext != "class") return false;  // the extension compares exactly

    isJavaProgram_ = true;
    launch = JavaLaunch{};
    launch.program = hostPath_;
    JavaClassFile cf(path);
    std::string name = cf.className();
    if (!name.empty()) {
        hasMain_ = cf.hasMethod("main");
    } else {
        // Unreadable: the class name is the file's name; hasMain stays.
        name = path.substr(0, dot);
        size_t cut = name.rfind('/');
        if (cut != std::string::npos) name = name.substr(cut + 1);
    }
    for (char& c : name)
        if (c == '/') c = '.';
    mainClassName_ = name;
    launch.mainClassName = name;
    launch.hasMain = hasMain_;
    for (auto& a : splitArgumentText(vmParams_)) launch.arguments.push_back(a);
    launch.arguments.push_back(name);
    for (auto& a : splitArgumentText(args)) launch.arguments.push_back(a);
    return true;
}

void JavaEvaluator11::attach(JavaHost11* host) {
    host_ = host;
    files_ = std::make_unique<JavaFiles11>(host->memory());
    files_->mainClassName = mainClassName_;
}

void JavaEvaluator11::setJVMSingleStepFlag() {
    ++singleStepCount_;
    DBK_LOG("JavaEvaluator11::setJVMSingleStepFlag count %d", singleStepCount_);
    if (singleStepCount_ == 1 && host_ && singleStepWordAddr) {
        const uint8_t one[4] = {1, 0, 0, 0};
        if (host_->memory().write(singleStepWordAddr, one, 4) != 4) DBK_COMMON_FAIL("(nWritten == sizeof(flagVal))");
    }
}

void JavaEvaluator11::clearJVMSingleStepFlag() {
    if (singleStepCount_ == 0) return;  // never below 0: the word stays as it is
    --singleStepCount_;
    DBK_LOG("JavaEvaluator11::clearJVMSingleStepFlag count %d", singleStepCount_);
    if (singleStepCount_ == 0 && host_ && singleStepWordAddr) {
        const uint8_t zero[4] = {};
        if (host_->memory().write(singleStepWordAddr, zero, 4) != 4) DBK_COMMON_FAIL("(nWritten == sizeof(flagVal))");
    }
}

std::string JavaEvaluator11::readCharArray(uint32_t handle) {
    if (!handle || !host_) return {};
    VmMemory11& mem = host_->memory();
    uint8_t h[8];
    if (mem.read(handle, h, 8) != 8) return {};
    uint32_t body = le32(h), word = le32(h + 4);
    if ((word & 0x1F) != 5 || !body) return {};
    uint32_t n = std::min<uint32_t>(word >> 5, 65535);
    std::vector<uint8_t> units(size_t(n) * 2);
    if (n && mem.read(body, units.data(), uint32_t(units.size())) != units.size()) return {};
    std::string s;
    for (uint32_t i = 0; i < n; i++) {
        uint16_t u = uint16_t(units[i * 2] | units[i * 2 + 1] << 8);
        s += u < 0x80 ? char(u) : '?';
    }
    return s;
}

JavaThread11* JavaEvaluator11::newThread(uint32_t osId, const uint8_t* sysRecord, uint32_t sysAddr) {
    JavaThread11* t = threadOf(osId);
    if (!t) {
        threads_.push_back(std::make_unique<JavaThread11>());
        t = threads_.back().get();
    }
    t->osId = osId;
    t->sysInfoAddr = sysAddr;
    t->ended = false;
    std::copy(sysRecord, sysRecord + cvm::kSysThreadSize, t->sysThread);
    // The thread object: its instance data must point back to this record.
    uint32_t object = le32(sysRecord + cvm::kSysThreadObject), data = 0;
    uint8_t to[cvm::kThreadObjectSize];
    if (object && host_->memory().readDword(object, data) && data &&
        host_->memory().read(data, to, sizeof to) == sizeof to) {
        if (le32(to + cvm::kThreadSys) != sysAddr) DBK_COMMON_FAIL("(tInfo.PrivateInfo == (long)sysInfoAddr)");
        else t->name = readCharArray(le32(to + cvm::kThreadName));
    }
    DBK_LOG("JavaThread11() ctor name %s osId 0x%x", t->name.c_str(), osId);
    return t;
}

JavaThread11* JavaEvaluator11::threadOf(uint32_t osId) {
    for (auto& t : threads_)
        if (t->osId == osId) return t.get();
    return nullptr;
}

JavaSourcePos11 JavaEvaluator11::findSourceLine(uint32_t codeAddr) const {
    if (!isJavaAddr(codeAddr)) DBK_COMMON_FAIL("(IS_JAVA_ADDR(codeAddr))");
    return JavaSourcePos11{(codeAddr & 0x7FFFFFFF) >> 16, codeAddr & 0xFFFF, 1};
}

bool JavaEvHndlr11::start() {
    if (!eventAddr_ || !ev_.host()) {
        DBK_LOG("(evNtfyAddr)");
        return false;
    }
    DBK_LOG("JavaEvHndlr11::start evNtfyAddr 0x%x", eventAddr_);
    const uint8_t one[4] = {1, 0, 0, 0};
    if (ev_.host()->memory().write(eventAddr_ + cvm::kEventActive, one, 4) != 4) {
        DBK_LOG("(nWritten == sizeof(dw1) )");
        return false;
    }
    return true;
}

JavaEvHndlr11::Decision JavaEvHndlr11::advance(uint32_t osId) {
    uint8_t rec[cvm::kEventRecordSize] = {};
    if (ev_.host()->memory().read(eventAddr_, rec, sizeof rec) != sizeof rec) {
        DBK_COMMON_FAIL("( nRead == sizeof( JVMDebugEvent_t ))");
        return Decision::Continue;
    }
    uint32_t kind = le32(rec + cvm::kEventKind);
    uint32_t arg[4];
    for (int i = 0; i < 4; i++) arg[i] = le32(rec + cvm::kEventArgs + 4 * i);
    lastKind_ = kind;
    DBK_LOG("JavaEvHndlr(tOsId 0x%x)::advance(%u)", osId, kind);
    switch (kind) {
    case cvm::JVMEvent_INIT: initEvent(arg); break;
    case cvm::JVMEvent_THREAD_DELTA: threadDelta(osId, arg); break;
    case cvm::JVMEvent_CLASS_DELTA:
        DBK_LOG("JVMEvent_CLASS_DELTA isCreate %u", arg[0]);
        if (arg[0]) ev_.files().addClass(arg[1]);
        break;
    case cvm::JVMEvent_OUTPUT: output(osId, arg); break;
    default: break;
    }
    return Decision::Continue;
}

bool JavaEvHndlr11::readSysThread(uint32_t addr, uint8_t* rec) {
    return addr && ev_.host()->memory().read(addr, rec, cvm::kSysThreadSize) == cvm::kSysThreadSize;
}

void JavaEvHndlr11::initEvent(const uint32_t* arg) {
    VmMemory11& mem = ev_.host()->memory();
    ev_.singleStepWordAddr = arg[0];
    uint32_t count = arg[2];
    if (count > cvm::kMaxInitClasses) {
        DBK_LOG("JVMEvent_INIT class count %u capped at %u", count, cvm::kMaxInitClasses);
        count = cvm::kMaxInitClasses;
    }
    for (uint32_t i = 0; i < count && arg[1]; i++) {
        uint64_t at = uint64_t(arg[1]) + uint64_t(i) * 4;
        if (at + 4 > 0x100000000ull) break;
        uint32_t handle = 0, body = 0;
        if (!mem.readDword(uint32_t(at), handle)) break;
        DBK_LOG("New Class Handle 0x%x", handle);
        if (handle && mem.readDword(handle, body) && body) ev_.files().addClass(body);
    }
    // The thread chain, bounded and with no record visited twice.
    std::set<uint32_t> seen;
    for (uint32_t at = arg[3]; at && seen.size() < cvm::kMaxThreads && seen.insert(at).second;) {
        uint8_t rec[cvm::kSysThreadSize];
        if (!readSysThread(at, rec)) break;
        uint32_t osId = le32(rec + cvm::kSysThreadOsId);
        DBK_LOG("thread id 0x%x", osId);
        if (ev_.host()->hasThread(osId)) ev_.newThread(osId, rec, at);
        at = le32(rec + cvm::kSysThreadNext);
    }
}

void JavaEvHndlr11::threadDelta(uint32_t osId, const uint32_t* arg) {
    DBK_LOG("JVMEvent_THREAD_DELTA isCreate %u", arg[0]);
    uint8_t rec[cvm::kSysThreadSize];
    if (!readSysThread(arg[1], rec)) return;
    DBK_LOG("thread id 0x%x", le32(rec + cvm::kSysThreadOsId));
    if (arg[0]) {
        ev_.newThread(osId, rec, arg[1]);
    } else if (JavaThread11* t = ev_.threadOf(osId)) {
        t->ended = true;  // its host thread's exit removes it
    }
}

void JavaEvHndlr11::output(uint32_t osId, const uint32_t* arg) {
    DBK_LOG("System Output");
    uint32_t n = std::min(arg[2], cvm::kMaxOutput);
    if (!arg[1] || !n) return;
    std::string text(n, '\0');
    uint32_t got = ev_.host()->memory().read(arg[1], text.data(), n);
    text.resize(got);
    text.resize(strnlen(text.c_str(), text.size()));  // text ends at its first zero byte
    ev_.host()->consoleOutput(arg[0] != 0, osId, text);
}

}  // namespace jvmdbk
