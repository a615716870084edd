#include "Win32Debug.h"

#include <csignal>
#include <cstring>
#include <set>

#include "DbkTrace.h"
#include "ElfImage.h"
#include "InstrDesc.h"

namespace dbk::w32 {

namespace {

// Decodes the faulting instruction to find the memory it touched.
class FaultDecoder : public InstrDesc {
public:
    FaultDecoder(Debuggee& d, const uint32_t* regs) : d_(d), regs_(regs) {}
    const uint8_t* readCode(const DbkAddr& a, uint32_t* count) override {
        *count = d_.readMemory(a.offset, code_, std::min<uint32_t>(*count, sizeof code_));
        return code_;
    }
    uint32_t registerValue(int n) override {
        // Decoder numbering: 1-8 byte, 9-16 word, 17-24 dword registers in
        // encoding order, which is the stub's order too.
        if (n >= 1 && n <= 8) {
            const uint32_t v = regs_[(n - 1) & 3];
            return n <= 4 ? (v & 0xFF) : ((v >> 8) & 0xFF);
        }
        if (n >= 9 && n <= 16) return regs_[n - 9] & 0xFFFF;
        if (n >= 17 && n <= 24) return regs_[n - 17];
        return 0;
    }
    bool codeReadable() override { return true; }
    DbkAddr regionStart(const DbkAddr& a) override { return a; }
    bool symbolName(const DbkAddr&, int, char*, size_t) override { return false; }
    const char* hexPrefix() override { return nullptr; }

private:
    Debuggee& d_;
    const uint32_t* regs_;
    uint8_t code_[16] = {};
};

// Whether the instruction writes its memory operand (the stores and the
// read-modify-write forms of the one-byte map).
bool writesMemory(const uint8_t* code, uint32_t n) {
    uint32_t i = 0;
    while (i < n && (code[i] == 0x66 || code[i] == 0x67 || code[i] == 0xF0 || code[i] == 0xF2 || code[i] == 0xF3 ||
                     code[i] == 0x26 || code[i] == 0x2E || code[i] == 0x36 || code[i] == 0x3E || code[i] == 0x64 ||
                     code[i] == 0x65))
        ++i;
    if (i >= n) return false;
    const uint8_t op = code[i];
    const uint8_t reg = i + 1 < n ? uint8_t((code[i + 1] >> 3) & 7) : 0;
    if (op < 0x40 && (op & 7) <= 1 && (op & 0x38) != 0x38) return true;  // ALU r/m, reg (not cmp)
    switch (op) {
        case 0x86: case 0x87: case 0x88: case 0x89: case 0x8C: case 0xC6: case 0xC7:
        case 0xA4: case 0xA5: case 0xAA: case 0xAB: case 0xD0: case 0xD1: case 0xD2: case 0xD3:
        case 0xC0: case 0xC1: case 0x8F: return true;
        case 0x80: case 0x81: case 0x83: return reg != 7;
        case 0xFE: case 0xFF: return reg <= 1;
        case 0xF6: case 0xF7: return reg == 2 || reg == 3;
        default: return false;
    }
}

uint32_t signalCode(int sig) {
    switch (sig) {
        case SIGSEGV: return EXC_ACCESS_VIOLATION;
        case SIGFPE: return EXC_INT_DIVIDE_BY_ZERO;
        case SIGILL: return EXC_ILLEGAL_INSTRUCTION;
        case SIGBUS: return EXC_DATATYPE_MISALIGNMENT;
        default: return 0;
    }
}
}  // namespace

std::unique_ptr<Debuggee> Debuggee::Create(const CreateOptions& o, std::string& error) {
    std::string elfError;
    auto elf = ElfImage::Read(o.path, elfError);
    if (!elf) {
        error = elfError;
        return nullptr;
    }
    gdb::LaunchOptions lo;
    lo.program = o.path;
    lo.arguments = o.arguments;
    lo.environment = o.environment;
    lo.workingDirectory = o.directory;
    lo.stdoutMode = o.stdoutMode;
    std::unique_ptr<Debuggee> d(new Debuggee);
    d->gdb_ = gdb::GdbRemote::Launch(lo, error);
    if (!d->gdb_) return nullptr;
    d->pid_ = uint32_t(d->gdb_->emulatorPid());
    d->tid_ = d->gdb_->initialStop().thread ? d->gdb_->initialStop().thread : d->pid_;
    d->mainTid_ = d->tid_;
    d->threads_.insert(d->tid_);
    d->entry_ = elf->entry();
    d->base_ = elf->imageBase();
    uint32_t interpBase = 0;
    for (auto [t, v] : d->gdb_->auxv()) {
        if (t == 9) d->entry_ = v;                              // AT_ENTRY
        if (t == 3 && elf->isLibrary()) d->base_ = v & ~0xFFFu; // AT_PHDR of a relocated program
        if (t == 7) interpBase = v;                             // AT_BASE: the dynamic loader
    }
    if (!elf->interpreter().empty() && interpBase) d->findLoaderHook(elf->interpreter(), interpBase);
    d->waitingContinue_ = true;
    return d;
}

// The dynamic loader calls its debug hook (_dl_debug_state) whenever its list
// of modules (_r_debug.r_map) changes; a stub breakpoint there is how library
// loads and unloads are seen. Without the loader's symbols there are none.
void Debuggee::findLoaderHook(const std::string& interpreter, uint32_t interpBase) {
    std::string err;
    auto ld = ElfImage::Read(interpreter, err);
    const ElfImage::Symbol* hook = ld ? ld->find("_dl_debug_state") : nullptr;
    const ElfImage::Symbol* rdebug = ld ? ld->find("_r_debug") : nullptr;
    if (!hook || !rdebug) {
        DBK_LOG("Debuggee: no debug hook in the loader %s %s", interpreter.c_str(), err.c_str());
        return;
    }
    const uint32_t bias = interpBase - ld->imageBase();
    if (!gdb_->insertBreak(bias + hook->value)) {
        DBK_LOG("Debuggee: the loader's debug hook at 0x%x cannot be set", bias + hook->value);
        return;
    }
    loaderBreak_ = bias + hook->value;
    rDebug_ = bias + rdebug->value;
}

void Debuggee::libraryEvents(const DebugEvent& like) {
    // struct r_debug: version, r_map, r_brk, r_state, r_ldbase.
    uint32_t rd[5] = {};
    if (gdb_->readMemory(rDebug_, rd, sizeof rd) != sizeof rd || rd[3] != 0) return;  // not RT_CONSISTENT
    // struct link_map: l_addr, l_name, l_ld, l_next. The first record is the
    // program itself; records without a name are not modules of their own.
    std::vector<std::pair<uint32_t, uint32_t>> order;  // {record, bias} in the loader's order
    std::map<uint32_t, uint32_t> now;
    std::set<uint32_t> seen;
    bool first = true;
    for (uint32_t lm = rd[1]; lm && seen.size() < 4096 && seen.insert(lm).second;) {
        uint32_t rec[4] = {};
        if (gdb_->readMemory(lm, rec, sizeof rec) != sizeof rec) break;
        uint8_t c = 0;
        if (!first && rec[1] && gdb_->readMemory(rec[1], &c, 1) == 1 && c && now.emplace(lm, rec[0]).second)
            order.emplace_back(lm, rec[0]);
        first = false;
        lm = rec[3];
    }
    auto kept = [](const std::map<uint32_t, uint32_t>& in, uint32_t lm, uint32_t bias) {
        auto it = in.find(lm);
        return it != in.end() && it->second == bias;
    };
    auto queue = [&](uint32_t code, uint32_t bias, uint32_t imageName) {
        DebugEvent ev = like;
        ev.code = code;
        ev.dll.base = bias;
        ev.dll.imageName = imageName;
        queued_.push_back(ev);
    };
    for (auto [lm, bias] : libraries_)
        if (!kept(now, lm, bias)) queue(UNLOAD_DLL_DEBUG_EVENT, bias, 0);
    for (auto [lm, bias] : order)
        if (!kept(libraries_, lm, bias)) queue(LOAD_DLL_DEBUG_EVENT, bias, lm + 4);  // &l_name
    libraries_ = std::move(now);
}

// The stub reports no thread creation or end: the threads it lists at a
// reported stop are compared with the last ones. Their events come first,
// then what this stop queued already, then the stop itself.
bool Debuggee::report(DebugEvent& ev, bool queueIt) {
    if (queueIt) queued_.push_back(ev);
    const std::vector<uint32_t> ids = gdb_->threadIds();
    if (!ids.empty()) {
        const std::set<uint32_t> now(ids.begin(), ids.end());
        std::vector<DebugEvent> made;
        auto add = [&](uint32_t code, uint32_t tid) {
            DebugEvent e;
            e.code = code;
            e.pid = pid_;
            e.tid = tid;
            made.push_back(e);
        };
        for (uint32_t tid : threads_)
            if (!now.count(tid)) add(EXIT_THREAD_DEBUG_EVENT, tid);
        for (uint32_t tid : ids)
            if (!threads_.count(tid)) add(CREATE_THREAD_DEBUG_EVENT, tid);
        queued_.insert(queued_.begin(), made.begin(), made.end());
        threads_ = now;
    }
    holdOtherThreads();
    return nextQueued(ev);
}

void Debuggee::holdOtherThreads() {
    std::vector<int> others;
    for (uint32_t tid : threads_)
        if (tid != tid_) others.push_back(int(tid));
    if (!others.empty()) freezer_.Freeze(int(pid_), others);
}

bool Debuggee::nextQueued(DebugEvent& ev) {
    if (queued_.empty()) return false;
    ev = queued_.front();
    queued_.pop_front();
    waitingContinue_ = true;
    int3Adjust_ = ev.code == EXCEPTION_DEBUG_EVENT && breaks_.count(ev.exception.address);
    return true;
}

bool Debuggee::resumeProgram(bool step, int signal) {
    // On the loader's hook: one instruction with its breakpoint out first,
    // else the program would stop there again at once.
    const bool onHook = loaderBreak_ && fetchRegs() && regs_[gdb::EIP] == loaderBreak_;
    haveRegs_ = false;
    waitingContinue_ = false;
    freezer_.Thaw();
    if (onHook && gdb_->removeBreak(loaderBreak_)) {
        overLoaderBreak_ = true;
        step = true;
    }
    running_ = gdb_->resume(step, signal);
    if (running_ && breakRequested_) gdb_->interrupt();
    return running_;
}

Debuggee::~Debuggee() {
    freezer_.Thaw();
    if (gdb_) gdb_->kill();
}

bool Debuggee::fetchRegs() {
    if (!haveRegs_) haveRegs_ = gdb_->readRegisters(regs_);
    return haveRegs_;
}

void Debuggee::exceptionEvent(DebugEvent& ev, uint32_t code, uint32_t address, uint32_t firstChance) {
    ev.code = EXCEPTION_DEBUG_EVENT;
    ev.exception.code = code;
    ev.exception.address = address;
    ev.exception.firstChance = firstChance;
}

void Debuggee::faultEvent(DebugEvent& ev, int signal) {
    const uint32_t eip = regs_[gdb::EIP];
    exceptionEvent(ev, signalCode(signal), eip, 0);
    if (signal != SIGSEGV) return;
    // The access: the memory operand of the instruction, or the instruction
    // itself when it cannot be fetched. Readable memory means a write fault.
    uint32_t target = eip, size = 0, kind = 0;
    FaultDecoder dec(*this, regs_);
    DbkAddr a;
    a.kind = DbkAddr::FLAT32;
    a.offset = eip;
    if (dec.decodeAt(a) && dec.memoryOperand(&target, &size)) {
        uint8_t code[16];
        const uint32_t got = gdb_->readMemory(eip, code, sizeof code);
        uint8_t probe;
        // A store, or any access to memory that can be read, is a write fault.
        kind = writesMemory(code, got) || gdb_->readMemory(target, &probe, 1) == 1 ? 1 : 0;
    }
    ev.exception.nParams = 2;
    ev.exception.info[0] = kind;
    ev.exception.info[1] = target;
}

bool Debuggee::exitEvent(DebugEvent& ev, uint32_t code) {
    ev.code = EXIT_PROCESS_DEBUG_EVENT;
    ev.exitCode = terminating_ ? terminateCode_ : code;
    exited_ = true;
    queued_.clear();
    waitingContinue_ = false;
    return true;
}

bool Debuggee::waitForDebugEvent(DebugEvent& ev, uint32_t ms) {
    ev = DebugEvent{};
    ev.pid = pid_;
    ev.tid = tid_;
    if (exited_) return false;
    if (pendingCreate_) {
        pendingCreate_ = false;
        ev.code = CREATE_PROCESS_DEBUG_EVENT;
        ev.create.imageBase = base_;
        ev.create.startAddress = entry_;
        return true;
    }
    if (!waitingContinue_ && nextQueued(ev)) return true;
    for (;;) {
        if (!running_) return false;
        gdb::Stop stop;
        if (!gdb_->waitStop(stop, ms)) return false;
        running_ = false;
        haveRegs_ = false;
        int3Adjust_ = false;
        waitingContinue_ = true;
        if (stop.kind == gdb::Stop::EXITED) return exitEvent(ev, uint32_t(stop.exitCode));
        if (stop.kind == gdb::Stop::KILLED) {
            const uint32_t code = signalCode(stop.signal);
            return exitEvent(ev, code ? code : uint32_t(128 + stop.signal));
        }
        if (stop.kind == gdb::Stop::LOST) return exitEvent(ev, uint32_t(stop.exitCode));
        if (stop.thread) ev.tid = tid_ = stop.thread;
        lastSignal_ = stop.signal;
        if (!fetchRegs()) return exitEvent(ev, 0);
        const uint32_t eip = regs_[gdb::EIP];
        if (terminating_) {
            gdb_->kill();
            return exitEvent(ev, terminateCode_);
        }
        if (overLoaderBreak_) {
            overLoaderBreak_ = false;
            gdb_->insertBreak(loaderBreak_);
            if (stop.signal == SIGTRAP && !stepping_) {
                lastSignal_ = 0;
                resumeProgram(false, 0);
                continue;
            }
        }
        if (stop.signal == SIGTRAP) {
            lastSignal_ = 0;
            if (stepping_) {
                stepping_ = false;
                virtualFlags_ &= ~kTraceFlag;  // the trap clears the flag
                exceptionEvent(ev, EXC_SINGLE_STEP, eip, 1);
            } else if (loaderBreak_ && eip == loaderBreak_) {
                libraryEvents(ev);
                if (breaks_.count(eip)) {  // the kernel's own int3 there too
                    DebugEvent b = ev;
                    exceptionEvent(b, EXC_BREAKPOINT, eip, 1);
                    queued_.push_back(b);
                }
                if (!queued_.empty()) return report(ev, false);
                resumeProgram(false, 0);
                continue;
            } else if (breaks_.count(eip)) {
                exceptionEvent(ev, EXC_BREAKPOINT, eip, 1);
            } else {
                exceptionEvent(ev, EXC_BREAKPOINT, eip - 1, 1);  // the program's own int3
            }
            return report(ev, true);
        }
        if (stop.signal == SIGINT && breakRequested_) {
            breakRequested_ = false;
            lastSignal_ = 0;
            exceptionEvent(ev, EXC_ACCESS_VIOLATION, eip, 1);
            ev.exception.nParams = 2;
            ev.exception.info[1] = eip;
            return report(ev, true);
        }
        if (signalCode(stop.signal)) {
            faultEvent(ev, stop.signal);
            return report(ev, true);
        }
        // Other signals belong to the program: hand them on and wait on.
        resumeProgram(false, stop.signal);
    }
}

bool Debuggee::continueDebugEvent(uint32_t status) {
    if (!waitingContinue_ || exited_) return false;
    if (int3Adjust_) {
        // Nobody moved EIP back over the int3: go on after it, as the real
        // instruction would have.
        if (fetchRegs() && gdb_->writeRegister(gdb::EIP, regs_[gdb::EIP] + 1)) ++regs_[gdb::EIP];
        int3Adjust_ = false;
    }
    // Events made at this stop are handed out first; the program stays.
    if (!queued_.empty()) {
        waitingContinue_ = false;
        return true;
    }
    const int sig = status == DBG_EXCEPTION_NOT_HANDLED ? lastSignal_ : 0;
    stepping_ = (virtualFlags_ & kTraceFlag) != 0;
    return resumeProgram(stepping_, sig);
}

bool Debuggee::getContext(DbkRegs& r, uint32_t tid) {
    if (tid && tid != tid_) {
        // Another thread: its registers as the emulator keeps them.
        uint32_t raw[gdb::kRegCount];
        const bool ok = gdb_->selectThread(tid) && gdb_->readRegisters(raw);
        gdb_->selectThread(tid_);
        if (ok) toRegs(raw, r);
        return ok;
    }
    if (!fetchRegs()) return false;
    toRegs(regs_, r);
    r.EIP += int3Adjust_ ? 1 : 0;
    r.EFLAGS = (regs_[gdb::EFLAGS] & ~kTraceFlag) | virtualFlags_;
    return true;
}

void Debuggee::toRegs(const uint32_t* raw, DbkRegs& r) {
    r.EAX = raw[gdb::EAX];
    r.ECX = raw[gdb::ECX];
    r.EDX = raw[gdb::EDX];
    r.EBX = raw[gdb::EBX];
    r.ESP = raw[gdb::ESP];
    r.EBP = raw[gdb::EBP];
    r.ESI = raw[gdb::ESI];
    r.EDI = raw[gdb::EDI];
    r.EIP = raw[gdb::EIP];
    r.EFLAGS = raw[gdb::EFLAGS];
    r.CS = uint16_t(raw[gdb::CS]);
    r.SS = uint16_t(raw[gdb::SS]);
    r.DS = uint16_t(raw[gdb::DS]);
    r.ES = uint16_t(raw[gdb::ES]);
    r.FS = uint16_t(raw[gdb::FS]);
    r.GS = uint16_t(raw[gdb::GS]);
}

bool Debuggee::setContext(const DbkRegs& r, uint32_t tid) {
    // Under the emulator the other threads run on while one is stopped:
    // only the stopped thread's registers can be written.
    if ((tid && tid != tid_) || !fetchRegs() || running_) return false;
    const uint32_t want[gdb::kRegCount] = {r.EAX, r.ECX, r.EDX, r.EBX, r.ESP, r.EBP, r.ESI, r.EDI, r.EIP,
                                           (r.EFLAGS & ~kTraceFlag) | (regs_[gdb::EFLAGS] & kTraceFlag),
                                           r.CS, r.SS, r.DS, r.ES, r.FS, r.GS};
    int3Adjust_ = false;
    virtualFlags_ = r.EFLAGS & kTraceFlag;
    bool ok = true;
    // Segment registers are the emulator's; only the general ones are written.
    for (int i = 0; i <= gdb::EFLAGS; ++i) {
        if (want[i] == regs_[i]) continue;
        ok = gdb_->writeRegister(gdb::Reg(i), want[i]) && ok;
        regs_[i] = want[i];
    }
    return ok;
}

uint32_t Debuggee::readMemory(uint32_t addr, void* buf, uint32_t n) {
    const uint32_t got = gdb_->readMemory(addr, buf, n);
    auto* b = static_cast<uint8_t*>(buf);
    for (auto it = breaks_.lower_bound(addr); it != breaks_.end() && it->first - addr < got; ++it)
        b[it->first - addr] = 0xCC;
    return got;
}

bool Debuggee::writeMemory(uint32_t addr, const void* buf, uint32_t n) {
    const auto* b = static_cast<const uint8_t*>(buf);
    if (gdb_->writeMemory(addr, buf, n)) {
        for (uint32_t i = 0; i < n; ++i)
            if (auto it = breaks_.find(addr + i); it != breaks_.end()) {
                if (addr + i != loaderBreak_) gdb_->removeBreak(addr + i);
                breaks_.erase(it);
            }
        return true;
    }
    // Code that the stub cannot write: one int3 becomes a stub breakpoint,
    // its original byte written back removes it.
    if (n != 1) return false;
    auto it = breaks_.find(addr);
    if (b[0] == 0xCC) {
        if (it != breaks_.end()) return true;
        uint8_t orig = 0;
        if (gdb_->readMemory(addr, &orig, 1) != 1) return false;
        if (addr != loaderBreak_ && !gdb_->insertBreak(addr)) return false;
        breaks_[addr] = orig;
        return true;
    }
    if (it != breaks_.end() && it->second == b[0]) {
        breaks_.erase(it);
        return addr == loaderBreak_ || gdb_->removeBreak(addr);
    }
    return false;
}

bool Debuggee::callFunction(uint32_t func, const uint32_t* args, uint32_t nArgs, uint32_t trap, uint32_t& result,
                            uint32_t timeoutMs) {
    if (exited_ || running_ || !waitingContinue_ || !func || !trap || nArgs > 8 || !fetchRegs()) return false;
    uint32_t saved[gdb::kRegCount];
    std::memcpy(saved, regs_, sizeof saved);
    // Well below the red zone of the interrupted code, 16-byte aligned.
    const uint32_t sp = (saved[gdb::ESP] - 512) & ~15u;
    uint32_t frame[9] = {trap};
    for (uint32_t i = 0; i < nArgs; ++i) frame[1 + i] = args[i];
    const bool ownTrap = !breaks_.count(trap) && trap != loaderBreak_;
    bool ok = gdb_->writeMemory(sp, frame, 4 * (nArgs + 1)) && gdb_->writeRegister(gdb::ESP, sp) &&
              gdb_->writeRegister(gdb::EIP, func) &&
              gdb_->writeRegister(gdb::EFLAGS, saved[gdb::EFLAGS] & ~kTraceFlag);
    if (ok && ownTrap) ok = gdb_->insertBreak(trap);
    gdb::Stop stop;
    if (ok) ok = gdb_->resume(false, 0) && gdb_->waitStop(stop, timeoutMs);
    if (!ok && gdb_->connected()) {
        // Still running after the time allowed: stop it where it is.
        if (gdb_->interrupt()) gdb_->waitStop(stop, 1000);
    }
    uint32_t now[gdb::kRegCount] = {};
    const bool stopped = stop.kind == gdb::Stop::SIGNAL && gdb_->readRegisters(now);
    ok = ok && stopped && stop.signal == SIGTRAP && now[gdb::EIP] == trap;
    if (ok) result = now[gdb::EAX];
    if (ownTrap) gdb_->removeBreak(trap);
    if (stopped)
        for (int i = 0; i <= gdb::EFLAGS; ++i)
            if (now[i] != saved[i]) gdb_->writeRegister(gdb::Reg(i), saved[i]);
    if (stop.kind == gdb::Stop::EXITED || stop.kind == gdb::Stop::KILLED || stop.kind == gdb::Stop::LOST) {
        // The program ended inside the call: its end is the next event.
        running_ = true;
        return false;
    }
    haveRegs_ = false;
    fetchRegs();
    return ok;
}

void Debuggee::dropBreak(uint32_t addr) {
    auto it = breaks_.find(addr);
    if (it == breaks_.end()) return;
    breaks_.erase(it);
    if (addr != loaderBreak_) gdb_->removeBreak(addr);
}

bool Debuggee::debugBreak() {
    if (exited_) return false;
    breakRequested_ = true;
    // Not resumed yet: the continue interrupts at once.
    return !running_ || gdb_->interrupt();
}

bool Debuggee::terminate(uint32_t exitCode) {
    if (exited_) return false;
    terminating_ = true;
    terminateCode_ = exitCode;
    queued_.clear();
    freezer_.Thaw();
    if (running_) return gdb_->interrupt();
    // Stopped: the exit event is handed out by the next wait.
    gdb_->kill();
    running_ = true;
    return true;
}

}  // namespace dbk::w32
