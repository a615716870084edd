// The kernel client's source breakpoints (one shared object per location),
// the process's breakpoint slots, and the loaded classes with their source
// names, told through the link-unit and evaluator callbacks.
#include <algorithm>
#include <stdexcept>
#include <type_traits>

#include "ide/debugger/kernelclient/KernelClient.h"
#include "ide/util/PathForm.h"

namespace ide::debugger {

// ---- TMyDbkSrcBreakpoint ---------------------------------------------------------------

TMyDbkSrcBreakpoint::TMyDbkSrcBreakpoint(TMyDbkProcess* process, const TDebugSrcLocation& location)
    : fileNameUtf8(ToNativePath(location.fileName)), location(location), process(process) {}

// The kernel asks here whether a hit stops the debuggee: 1 in *stop holds it, 0 lets it run on. A
// run-to-cursor hit answers before the tags are asked, so no user condition can overrule it.
// Otherwise a single tag whose onBkptHit returns true is enough to stop.
dbk::HRESULT TMyDbkSrcBreakpoint::whenOccurs(uint32_t addr, dbk::IDbkThread* kt, uint32_t* stop) {
    if (runToCursor) {
        *stop = 1;
        return 0;
    }
    if (!process) {
        *stop = 0;
        return 0;
    }
    const dbk::CodePos pos = process->FindSourceLine(addr);
    // ThreadObject hands over a reference, which is given back after the loop. With a null kt the
    // tags are asked with a null thread.
    TMyDbkThread* thread = kt ? process->ThreadObject(kt) : nullptr;
    // A hit before the debuggee's first stop always stops.
    *stop = process->stoppedOnce ? 0 : 1;
    const TDebugCodePos where{int32_t(pos.f), int32_t(pos.l), int32_t(pos.s)};
    // The tags may change while the debug process decides (it may delete a
    // breakpoint); a copy is walked.
    const std::vector<TBreakpointTag> copy = tags;
    // A tag's callback may end in ReleaseUse, which nulls the process member and may destroy this
    // object. The loop therefore works from the locals p and copy.
    TMyDbkProcess* p = process;
    for (TBreakpointTag tag : copy) {
        if (p->callback->onBkptHit(tag, where, thread)) {
            *stop = 1;
            // A wanted stop cancels the run-on at the first stop, as stayAtStart does in
            // prepareToRun.
            p->runOnAtFirstStop = false;
        }
    }
    if (thread) thread->Release();
    return 0;
}

// A breakpoint that serves just run-to-cursor has no tag to inform and leaves before invalid is
// touched. Otherwise the verdict is stored, so that AddTag can repeat it to a tag that joins
// later. Any value other than 1 counts as valid.
dbk::HRESULT TMyDbkSrcBreakpoint::onVerified(uint32_t, uint32_t invalidValue) {
    if (runToCursor && tags.empty()) return 0;
    invalid = invalidValue == 1;
    if (!process) return 0;
    const std::vector<TBreakpointTag> copy = tags;
    for (TBreakpointTag tag : copy) process->callback->onBkptVerify(tag, invalid);
    return 0;
}

// The kernel gets a pointer into this object's own string, so fileNameUtf8 must stay unchanged
// while the breakpoint is in use.
dbk::HRESULT TMyDbkSrcBreakpoint::getFn(const char** fileName) {
    *fileName = fileNameUtf8.c_str();
    return 0;
}

dbk::HRESULT TMyDbkSrcBreakpoint::getLn(uint32_t* line) {
    *line = uint32_t(location.line);
    return 0;
}

// Does nothing when already placed or while there is no kernel process, so it can be called again
// at will. A breakpoint added before the start waits for the loop in prepareToRun. After a failure
// kernel_ is still null and a later call tries anew.
void TMyDbkSrcBreakpoint::Place() {
    if (kernel_ || !process || !process->kernel) return;
    dbk::IDbkSrcBkPt* bp = nullptr;
    // The flag is inverted: a breakpoint wanted enabled passes 0, a disabled one passes 1.
    process->kernel->newSrcBkPt(this, wantEnabled_ ? 0 : 1, &bp);
    if (!bp) return;
    // Any interface pointer of a COM object is its IUnknown; the breakpoint
    // family's common slots are asked for by their identifier.
    auto* unknown = reinterpret_cast<dbk::IInterface*>(bp);
    void* common = nullptr;
    if (platform::FAILED(unknown->QueryInterface(dbk::IDbkBkPt::IID, &common)) || !common) {
        // Without the common interface this object could not enable or delete the breakpoint
        // later, so it is taken out of the kernel before the pointer is dropped.
        process->kernel->delBkPt(unknown);
        unknown->Release();
        return;
    }
    // QueryInterface returned a counted pointer of its own, so the first one goes. kernel_ then
    // holds the single reference that Remove gives back.
    unknown->Release();
    kernel_ = static_cast<dbk::IDbkBkPt*>(common);
    enabled = wantEnabled_;
}

// Takes the breakpoint out of the kernel but keeps wantEnabled_ and the tags, so a later Place
// restores it as the user left it. delBkPt comes before Release because it still needs the
// pointer.
void TMyDbkSrcBreakpoint::Remove() {
    if (!kernel_) return;
    enabled = false;
    if (process && process->kernel) process->kernel->delBkPt(kernel_);
    kernel_->Release();
    kernel_ = nullptr;
    invalid = true;
}

// wantEnabled_ is the user's wish and enabled is what the kernel was last told; the early return
// needs both to agree once placed. Disabling an unplaced breakpoint just records the wish, and
// Place passes it on later.
void TMyDbkSrcBreakpoint::SetEnabled(bool enable) {
    if (wantEnabled_ == enable && (!kernel_ || enabled == enable)) return;
    wantEnabled_ = enable;
    if (kernel_) {
        DbkRc rc;
        kernel_->setEnable(enable ? 1 : 0, &rc);
        enabled = enable;
    } else if (enable) {
        Place();
    }
}

// Both answers start at 0, so a kernel call that writes nothing leaves verified at 0 and the
// breakpoint counts as unusable.
bool TMyDbkSrcBreakpoint::IsUsable() {
    if (!kernel_) return false;
    uint32_t verified = 0, inv = 0;
    kernel_->isVerified(&verified);
    kernel_->isInvalid(&inv);
    return verified == 1 && inv != 1;
}

// The file name is compared as given, not in its native form, so two spellings of one path make
// two breakpoints.
bool TMyDbkSrcBreakpoint::SameLocation(const TDebugSrcLocation& other) const {
    return location.fileName == other.fileName && location.line == other.line;
}

// Creating the breakpoint counts as its first use; each further tag and a run-to-cursor request on
// an existing one add another. When the last use ends, Remove must run while process is still set,
// since it reaches the kernel through it. The final Release may destroy the object, so callers
// must not touch it after true.
bool TMyDbkSrcBreakpoint::ReleaseUse() {
    if (--useCount > 0) return false;
    Remove();
    if (process) {
        auto& list = process->breakpoints;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (process->runToCursorBreakpoint == this) process->runToCursorBreakpoint = nullptr;
    }
    process = nullptr;
    Release();
    return true;
}

// The kernel may have verified a placed breakpoint long ago, so the new tag is told the stored
// verdict at once. On an unplaced one it hears from onVerified.
void TMyDbkSrcBreakpoint::AddTag(TBreakpointTag tag) {
    tags.push_back(tag);
    if (kernel_ && process) process->callback->onBkptVerify(tag, invalid);
}

void TMyDbkSrcBreakpoint::RemoveTag(TBreakpointTag tag) {
    // One entry goes per call, so a tag added twice stays once, in step with the single use that
    // breakpointDelete gives back.
    auto it = std::find(tags.begin(), tags.end(), tag);
    if (it != tags.end()) tags.erase(it);
}

// ---- the process's breakpoint slots ---------------------------------------------------

void TMyDbkProcess::DropRunToCursor() {
    TMyDbkSrcBreakpoint* bp = runToCursorBreakpoint;
    if (!bp) return;
    // ReleaseUse clears this field just when the last use ends. With user tags still on the
    // breakpoint it would stay set, so it is cleared here first.
    runToCursorBreakpoint = nullptr;
    // The request has ended: a user breakpoint at the same place consults
    // its conditions again on later hits.
    bp->runToCursor = false;
    bp->ReleaseUse();
}

// Ends the earlier request first, so that one at most is pending. A user breakpoint at the place
// is shared by adding a use. If the kernel cannot use the location the result is false and nothing
// runs; the request then stays registered until DropRunToCursor.
bool TMyDbkProcess::runToCursor(const TDebugSrcLocation& location) {
    if (!kernel) return false;
    DropRunToCursor();
    TMyDbkSrcBreakpoint* bp = nullptr;
    for (TMyDbkSrcBreakpoint* b : breakpoints)
        if (b->SameLocation(location)) bp = b;
    if (bp) {
        bp->AddUse();
    } else {
        bp = new TMyDbkSrcBreakpoint(this, location);
        breakpoints.push_back(bp);
    }
    bp->runToCursor = true;
    runToCursorBreakpoint = bp;
    bp->Place();
    if (!bp->IsUsable()) return false;
    run();
    return true;
}

// The handle is the shared object itself, so two tags at one location get the same handle and each
// must be deleted with its own tag.
TBreakpointHandle TMyDbkProcess::breakpointAdd(const TDebugSrcLocation& location, TBreakpointTag tag) {
    for (TMyDbkSrcBreakpoint* b : breakpoints) {
        if (b->SameLocation(location)) {
            b->AddUse();
            b->AddTag(tag);
            return b;
        }
    }
    auto* bp = new TMyDbkSrcBreakpoint(this, location);
    // The tag goes in before Place, so that a verification arriving during placement already finds
    // it.
    bp->tags.push_back(tag);
    breakpoints.push_back(bp);
    if (kernel) bp->Place();
    return bp;
}

void TMyDbkProcess::breakpointDelete(TBreakpointHandle handle, TBreakpointTag tag) {
    auto* bp = static_cast<TMyDbkSrcBreakpoint*>(handle);
    // The handle is looked up in the list before it is dereferenced, so one whose breakpoint has
    // left the list is ignored.
    if (!bp || std::find(breakpoints.begin(), breakpoints.end(), bp) == breakpoints.end()) return;
    bp->RemoveTag(tag);
    bp->ReleaseUse();
}

void TMyDbkProcess::breakpointEnable(TBreakpointHandle handle, bool enable) {
    auto* bp = static_cast<TMyDbkSrcBreakpoint*>(handle);
    if (!bp || std::find(breakpoints.begin(), breakpoints.end(), bp) == breakpoints.end()) return;
    bp->SetEnabled(enable);
}

// ---- classes and source names ------------------------------------------------------------

std::string TMyDbkProcess::getSourceName(const TDebugCodePos& pos) {
    if (!kernel) return {};
    // A native unit's files are named by its debug information: the name
    // stands as the compiler wrote it.
    // The position names its module by the link unit's id.
    if (native) {
        if (pos.unitId <= 0) return {};
        dbk::IDbkLinkUnit* unit = nullptr;
        kernel->getLinkUnit(uint32_t(pos.moduleId), &unit);
        if (!unit) return {};
        const char* file = nullptr;
        unit->getFileName(uint32_t(pos.unitId), &file);
        std::string name = file ? std::string(file) : std::string();
        unit->Release();
        return name;
    }
    // An entry in sourceNames means the class is loaded; an empty text in it means the full name
    // has yet to be formed. The name is then built once from the link unit's file name and kept.
    auto it = sourceNames.find(pos.unitId);
    if (it == sourceNames.end()) return {};
    if (!it->second.empty()) return it->second;
    if (!linkUnit) return {};
    const char* file = nullptr;
    linkUnit->getFileName(uint32_t(pos.unitId), &file);
    // Nothing is stored here, so the next call asks the link unit again.
    if (!file || !*file) return {};
    std::string className;
    for (const auto& [name, id] : classNames)
        if (id == pos.unitId) className = name;
    const std::string full = callback->formFullName(className, file);
    it->second = full;
    return full;
}

// The list belongs to the caller. The kernel fills it through getSrcLinesIter while getSrcLines
// runs, which is why the pending fields are cleared right after. An unknown class gives null, a
// class without lines an empty list.
TDebugLineList* TMyDbkProcess::getSourceLines(const std::string& className) {
    auto it = classNames.find(className);
    if (it == classNames.end() || !linkUnit || !kernel) return nullptr;
    // Positions name their module by the link unit's id.
    uint32_t module = 0;
    linkUnit->linkunitId(&module);
    auto* list = new TDebugLineList;
    pendingLines = list;
    pendingLinesCookie = nextCookie++;
    uint32_t result = 0;
    kernel->getSrcLines(uint32_t(it->second), 1, module, pendingLinesCookie, &result);
    pendingLines = nullptr;
    pendingLinesCookie = 0;
    return list;
}

void TMyDbkProcess::SetLinkUnit(uint32_t id, bool added) {
    // A native program's libraries with debug information bring units of
    // their own; the program's unit, the first, is the one the IDE reads.
    if (native && linkUnitId && id != linkUnitId) return;
    if (added) {
        if (linkUnit || linkUnitId) throw std::logic_error("Assertion failure: a second link unit (NDbkImpl)");
        // Told while the kernel creates the process, before this client has
        // the kernel's process: fetched as soon as it has.
        linkUnitId = id;
        FetchLinkUnit();
    } else {
        linkUnitId = 0;
        if (linkUnit) linkUnit->Release();
        linkUnit = nullptr;
    }
}

// Needs both the unit's id and the kernel process, whichever comes last, so SetLinkUnit and
// prepareToRun both call it. Once the unit is held, further calls do nothing.
void TMyDbkProcess::FetchLinkUnit() {
    if (!linkUnit && linkUnitId && kernel) kernel->getLinkUnit(linkUnitId, &linkUnit);
}

// Finds the unit's id by a round trip: getCompUnitNames calls back compUnitInfo on ops, which
// leaves the id in foundUnitId. The result is the answer to the kernel, 1 when onClassLoad wants
// the class traced.
uint32_t TMyDbkProcess::CompUnitDelta(TMyDbkLinkUnitClntOps* ops, uint32_t unit, const char* name, bool added) {
    if (!linkUnit || !name) return 0;
    ops->foundUnitId = -1;
    uint32_t result = 0;
    linkUnit->getCompUnitNames(unit, &result);
    if (ops->foundUnitId < 0) return 0;
    const int32_t unitId = ops->foundUnitId;
    const std::string className = name;
    if (added) {
        classNames.emplace(className, unitId);
        std::string full;
        const bool traced = callback->onClassLoad(className, full);
        // An empty name must not wipe one already known. Without an entry the empty text is
        // stored, which marks the class as loaded for getSourceName.
        if (full.empty() && sourceNames.count(unitId)) return traced ? 1 : 0;
        sourceNames[unitId] = full;
        return traced ? 1 : 0;
    }
    auto it = classNames.find(className);
    if (it != classNames.end()) {
        // The source name goes first because its key is read from the entry that the next line
        // erases.
        sourceNames.erase(it->second);
        classNames.erase(it);
        callback->onClassUnload(className);
    }
    return 0;
}

// ---- link-unit and evaluator callbacks ----------------------------------------------------

dbk::HRESULT TMyDbkLinkUnitClntOps::entryPointInfo(const char*, uint32_t, uint32_t, uint32_t, uint32_t* cont) {
    *cont = 0;
    return 0;
}

dbk::HRESULT TMyDbkLinkUnitClntOps::entryPointInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* cont) {
    *cont = 0;
    return 0;
}

dbk::HRESULT TMyDbkLinkUnitClntOps::compUnitInfo(const char* name, uint32_t, uint32_t unitId, uint32_t,
                                                 uint32_t* cont) {
    *cont = 0;
    // The first acceptable id is kept. Names starting with '[', as the JVM writes array classes,
    // are passed over, which leaves -1 and makes CompUnitDelta answer 0.
    if (foundUnitId < 0 && name && *name && name[0] != '[') foundUnitId = int32_t(unitId);
    return 0;
}

dbk::HRESULT TMyDbkLinkUnitClntOps::compUnitInfo(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t* cont) {
    *cont = 0;
    return 0;
}

dbk::HRESULT TMyDbkLinkUnitClntOps::ntfyCompUnitDelta(uint32_t unit, const char* name, uint32_t added,
                                                      uint32_t* userClass) {
    *userClass = process ? process->CompUnitDelta(this, unit, name, added != 0) : 0;
    return 0;
}

dbk::HRESULT TMyDbkLinkUnitClntOps::ntfyCompUnitDelta(uint32_t, uint32_t, uint32_t, uint32_t* userClass) {
    *userClass = 0;
    return 0;
}

dbk::HRESULT TMyDbkEvaluatorClntOps::ntfyLinkUnitDelta(uint32_t id, uint32_t added, uint32_t,
                                                       dbk::IDbkLinkUnitClntOps** ops) {
    *ops = nullptr;
    if (id == 0xFFFFFFFFu || !process) return 0;
    // Later units of a native program get no callback object, so their compilation units are not
    // reported to this client.
    if (process->native && added && process->linkUnitId) return 0;
    process->SetLinkUnit(id, added != 0);
    if (added) {
        auto* created = new TMyDbkLinkUnitClntOps(process);
        // There are two references: one for linkUnitOps, given back in TMyDbkProcess::Release, and
        // one for the kernel.
        created->AddRef();
        process->linkUnitOps.push_back(created);
        *ops = created;
    }
    return 0;
}

}  // namespace ide::debugger
