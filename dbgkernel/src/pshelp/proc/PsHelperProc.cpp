/*
 * Lists the system's processes and, for one process at a time, its executable path and modules. A
 * refresh of the helper takes a snapshot of the pids; findProc and first hand out iterators that
 * hold an index into that snapshot. An iterator's open fills its program and modules, from the
 * guest view when that knows the pid and otherwise from the process's memory map, and the name and
 * module queries answer from this stored copy. Iterators point back to the helper, so it must
 * outlive them, and refreshing it changes the list their index refers to.
 */
#include "pshelp/proc/PsHelperProc.h"

#include <algorithm>
#include <cstring>

#include "DbkTrace.h"
#include "IDbk.h"
#include "IProc.h"
#include "platform/ProcessList.h"

namespace dbk {

std::unique_ptr<PsHelper> PsHelper::create(PsGuestView* guest) { return std::make_unique<PsHelperProc>(guest); }

bool SessionGuestView::guestImage(uint32_t osPid, std::string& program, std::vector<PsModule>& modules) {
    if (!session_) return false;
    CircList::Iter it(session_->procs);
    while (ListLink* l = it.next()) {
        auto* p = static_cast<IProc*>(l);
        // A match that cannot give its image does not end the search: a later live process with
        // the same pid may still answer.
        if (p->alive && p->osPid() == osPid && p->guestImage(program, modules)) return true;
    }
    return false;
}

bool PsHelperProc::refresh() {
    EntryTrace t;
    if (dbkLoggingFlag) t.logCat(cat::OSApi, "ListProcesses()");
    pids_.clear();
    for (const auto& e : platform::ListProcesses()) pids_.push_back(uint32_t(e.pid));
    if (dbkLoggingFlag) dbkLogCat(cat::OSApi, "ListProcesses() -> %u processes", unsigned(pids_.size()));
    return !pids_.empty();
}

std::unique_ptr<ProcInfoIterator> PsHelperProc::findProc(uint32_t pid) {
    if (pid == 0) return nullptr;
    const auto it = std::find(pids_.begin(), pids_.end(), pid);
    if (it == pids_.end()) return nullptr;
    // The index is the pid's place in the snapshot, so next() on this iterator goes on from the
    // found process.
    auto p = std::make_unique<ProcInfoIteratorProc>(this, size_t(it - pids_.begin()));
    if (!p->open()) return nullptr;
    return p;
}

std::unique_ptr<ProcInfoIterator> PsHelperProc::first() {
    if (pids_.empty()) return nullptr;
    auto p = std::make_unique<ProcInfoIteratorProc>(this, 0);
    // When the first process cannot be read, next() tries those after it; null means that none
    // could be opened.
    if (!p->open() && !p->next()) return nullptr;
    return p;
}

namespace {

// Copies at most size - 1 characters and terminates; answers how many.
uint32_t copyText(const std::string& text, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    // One byte is kept for the terminator: "libc.so" into 5 bytes gives "libc" and the answer 4.
    // The test above keeps size - 1 from wrapping at 0.
    const uint32_t n = uint32_t(std::min<size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n;
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ProcInfoIteratorProc::open() {
    program_.clear();
    modules_.clear();
    const auto& pids = owner_->pids();
    if (index_ >= pids.size()) return false;
    pid_ = pids[index_];
    if (owner_->guest() && owner_->guest()->guestImage(pid_, program_, modules_)) return true;

    std::vector<platform::MappedRegion> regions;
    if (!platform::ReadProcessMaps(int(pid_), regions)) return false;
    program_ = platform::ProcessExecutable(int(pid_));
    // A module is every mapping of one file: from its lowest start to its
    // highest end. Anonymous and the kernel's own regions ("[stack]") are none.
    for (const auto& r : regions) {
        if (r.path.empty() || r.path[0] != '/') continue;
        auto m = std::find_if(modules_.begin(), modules_.end(), [&](const PsModule& x) { return x.path == r.path; });
        if (m == modules_.end()) {
            modules_.push_back({r.start, r.end - r.start, r.path});
        } else {
            // The end is taken before the base moves, since size counts from the old base. A
            // module at 0x1000 of size 0x1000 that meets a region 0x3000-0x4000 becomes base
            // 0x1000, size 0x3000, the gap included.
            const uint64_t end = std::max(m->base + m->size, r.end);
            m->base = std::min(m->base, r.start);
            m->size = end - m->base;
        }
    }
    // The program's own file sorts before the others, which follow by ascending base.
    std::stable_sort(modules_.begin(), modules_.end(), [&](const PsModule& a, const PsModule& b) {
        const bool ap = a.path == program_, bp = b.path == program_;
        return ap != bp ? ap : a.base < b.base;
    });
    return true;
}

bool ProcInfoIteratorProc::next() {
    // A process that cannot be read (another user's, or gone meanwhile) is
    // passed over, so the walk reaches every one after it.
    while (++index_ < owner_->pids().size())
        if (open()) return true;
    // Past the end the queries answer empty, though processId still gives the last pid tried.
    program_.clear();
    modules_.clear();
    return false;
}

uint32_t ProcInfoIteratorProc::processId() { return pid_; }

uint32_t ProcInfoIteratorProc::exeName(char* buffer, uint32_t size) {
    // Without a buffer this is the size needed, terminator included: 10 for "/bin/bash". With one,
    // copyText's count leaves the terminator out.
    if (!buffer) return uint32_t(program_.size() + 1);
    return copyText(program_, buffer, size);
}

uint32_t ProcInfoIteratorProc::moduleList(PsModuleHandle* handles, uint32_t capacity) {
    for (uint32_t i = 0; handles && i < capacity && i < modules_.size(); ++i) handles[i] = modules_[i].base;
    // The full count is returned even when capacity was smaller, so a caller can see that handles
    // are missing. A handle is the module's base address, which find() looks up again.
    return uint32_t(modules_.size());
}

const PsModule* ProcInfoIteratorProc::find(PsModuleHandle module) const {
    for (const auto& m : modules_)
        if (m.base == module) return &m;
    return nullptr;
}

uint32_t ProcInfoIteratorProc::moduleBaseName(PsModuleHandle module, char* buffer, uint32_t size) {
    const PsModule* m = find(module);
    return m ? copyText(baseName(m->path), buffer, size) : 0;
}

uint32_t ProcInfoIteratorProc::moduleFileName(PsModuleHandle module, char* buffer, uint32_t size) {
    const PsModule* m = find(module);
    return m ? copyText(m->path, buffer, size) : 0;
}

bool ProcInfoIteratorProc::moduleInfo(PsModuleHandle module, PsModuleInfo* info) {
    const PsModule* m = find(module);
    if (!m || !info) return false;
    *info = {m->base, m->size, 0};
    return true;
}

}  // namespace dbk
