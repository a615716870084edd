#include "NativeEvaluator.h"

#include <cstring>

#include "CodePosMap.h"
#include "DbkApi.h"
#include "IDbk.h"
#include "DbkTrace.h"
#include "IProc.h"
#include "IThread.h"
#include "ITContext.h"
#include "LinkUnitAsm.h"

namespace dbk {

namespace {

// The link unit whose items are being streamed to the IDE (one listing at a
// time, on the IDE's thread).
LinkUnit32* gStreamed = nullptr;

int streamEntryPoint(const char* name, uint32_t address) {
    return gStreamed ? int(gStreamed->forwardEntryPoint(address, 0, 0, name)) : 0;
}
int streamCompUnit(const char* name, uint32_t address) {
    return gStreamed ? int(gStreamed->forwardCompUnit(address, 0, 0, name)) : 0;
}

}  // namespace

// ---------------------------------------------------------------- LinkUnit32

LinkUnit32::LinkUnit32(NativeEvaluator* host, ModuleRecord* module, int index, bool hasInfo, uint32_t entry)
    : ILinkUnit(host, module, uint32_t(index), hasInfo ? 1 : 0, entry), host_(host) {
    DBK_LOG("LinkUnit32::LinkUnit32 luId %d evalIndx %d peFile %s", int(id & ~kLinkUnitIdBit), index,
            module ? module->moduleName.c_str() : "");
}

HRESULT LinkUnit32::getFuncEntryPoints(uint32_t* result) {
    DbkApiGuard g(proc->session, "LinkUnit32::getFuncEntryPoints");
    gStreamed = this;
    DbEval32* lib = host_->library();
    *result = lib ? lib->getFuncEntryPoints(index(), streamEntryPoint).w : DbkRc::error(DBKERR_EVAL_LIB).w;
    return 0;
}

HRESULT LinkUnit32::getFileCnt(uint32_t* count) {
    DbkApiGuard g(proc->session, "LinkUnit32::getFileCnt");
    DbEval32* lib = host_->library();
    *count = lib ? uint32_t(lib->getFileCnt(index())) : 0;
    return 0;
}

HRESULT LinkUnit32::getFileName(uint32_t file, const char** text) {
    DbkApiGuard g(proc->session, "LinkUnit32::getFileName");
    DbEval32* lib = host_->library();
    *text = lib ? lib->getFileName(index(), uint16_t(file)) : nullptr;
    return 0;
}

HRESULT LinkUnit32::setFileName(uint32_t file, const char* name, DbkRc* rc) {
    DbkApiGuard g(proc->session, "LinkUnit32::setFileName");
    if (DbEval32* lib = host_->library()) lib->setFileName(index(), uint16_t(file), name);
    *rc = DbkRc::ok();
    return 0;
}

HRESULT LinkUnit32::getFileIndex(const char* name, uint32_t* file) {
    // A library of minor version 0 has no file lookup: the kernel's own serves.
    if (host_->host().compatFlags & 1) return ILinkUnit::getFileIndex(name, file);
    DbkApiGuard g(proc->session, "LinkUnit32::getFileIndex");
    DbEval32* lib = host_->library();
    *file = lib && name ? lib->getFileIndex(index(), name) : 0;
    return 0;
}

HRESULT LinkUnit32::getCompUnitCnt(uint32_t* count, DbkRc* rc) {
    DbkApiGuard g(proc->session, "LinkUnit32::getCompUnitCnt");
    DbEval32* lib = host_->library();
    *count = lib ? lib->getCompUnitCnt(index()) : 0;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT LinkUnit32::getCompUnitNames(uint32_t start, uint32_t* result) {
    DbkApiGuard g(proc->session, "LinkUnit32::getCompUnitNames");
    gStreamed = this;
    DbEval32* lib = host_->library();
    *result = lib ? lib->getCompUnitNames(index(), start, streamCompUnit).w : DbkRc::error(DBKERR_EVAL_LIB).w;
    return 0;
}

HRESULT LinkUnit32::getCompUnitEntryPoints(uint32_t, uint32_t* result) {
    DbkApiGuard g(proc->session, "LinkUnit32::getCompUnitEntryPoints");
    *result = DbkRc::ok().w;
    return 0;
}

void LinkUnit32::DbkRelease() {
    DBK_LOG("SymTab32::DbkRelease() index %d", index());
    if (index() >= 0)
        if (DbEval32* lib = host_->library()) lib->delSymTab(index(), 1);
    if (gStreamed == this) gStreamed = nullptr;
    ILinkUnit::DbkRelease();
}

// ---------------------------------------------------------------- NativeEvaluator

namespace {
// The assembler-level link unit of a module: it holds the module's exports.
const LinkUnitAsm* asmUnitOf(const ModuleRecord* m) {
    if (!m) return nullptr;
    CircList::Iter it(m->units);
    while (ListLink* l = it.next())
        if (auto* u = dynamic_cast<const LinkUnitAsm*>(static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload)))
            return u;
    return nullptr;
}
}  // namespace

const NativeEvalSite::Exports* NativeEvaluator::Site::exportsOf(uint32_t index) {
    ILinkUnit* u = owner->findLinkUnitByKey(index);
    const LinkUnitAsm* a = u ? asmUnitOf(u->module) : nullptr;
    return a ? &a->exports() : nullptr;
}

const std::string* NativeEvaluator::Site::exportAt(uint32_t addr) {
    CircList::Iter it(owner->linkUnits);
    while (ListLink* l = it.next()) {
        auto* u = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload);
        if (!u->module || addr - u->module->base >= u->module->size) continue;
        const LinkUnitAsm* a = asmUnitOf(u->module);
        return a ? a->exportAt(addr) : nullptr;
    }
    return nullptr;
}

NativeEvaluator::NativeEvaluator(IProc* proc, uint32_t kind, MemFn mem)
    : IEvaluator(proc, kind), mem_(std::move(mem)), host_(kind, &site_) {
    site_.owner = this;
}

// The link units give their symbol tables back while the library is there.
NativeEvaluator::~NativeEvaluator() { freeAllLinkUnits(); }

void NativeEvaluator::handleNewPEFile(void* module) { offer(static_cast<ModuleRecord*>(module)); }

bool NativeEvaluator::offer(ModuleRecord* m) {
    DBK_LOG("Eval32(%s)::handleNewPEFile", host_.kindName());
    if (!m || m->size == 0) return false;
    DbEval32* lib = library();
    if (!lib) {
        DBK_ASSERT_TEXT("Eval32::addSymbolTable no compiler evaluator available");
        return false;
    }
    if (!begun_) {
        begun_ = true;
        lib->startProcess();
    }
    uint32_t entry = 0;
    int noInfo = 0;
    const std::string& name = m->fullPath.empty() ? m->moduleName : m->fullPath;
    // One segment: the range the module covers.
    PEObjInfo seg{0, m->size, 1};
    int index = lib->addSymTab(name.c_str(), 1, &seg, &entry, m->base, nullptr, &noInfo);
    DBK_LOG("addSymTab ( modName=%s, fullName=%s ) ->  indx %d hasInfo %d entryPt 0x%x", m->moduleName.c_str(),
            m->fullPath.c_str(), index, noInfo == 0 ? 1 : 0, entry);
    if (index < 0) return false;
    auto* unit = new LinkUnit32(this, m, index, noInfo == 0, entry);
    addLinkUnit(unit);
    return noInfo == 0;
}

void NativeEvaluator::dropUnits(uint32_t flag) {
    if (flag) return;
    if (DbEval32* lib = library()) lib->resetEvalInit();
    freeAllLinkUnits();
    if (DbEval32* lib = library()) lib->terminateProcess();
}

bool NativeEvaluator::bind(IThread* t) {
    // A request parked in a call keeps the registers it has.
    if (host_.deferred()) return site_.live != nullptr;
    ITContext* c = t ? t->context() : nullptr;
    site_.live = c ? c->registers() : nullptr;
    return site_.live != nullptr;
}

DbkRc NativeEvaluator::evaluate(IThread* t, const std::string& text, std::string& result, Eval32::EvalWords* words) {
    if (!bind(t)) return DbkRc::error(DBKERR_THREAD_STATE);
    return host_.evaluate(text, result, words);
}
DbkRc NativeEvaluator::modify(IThread* t, const std::string& text, std::string& result) {
    if (!bind(t)) return DbkRc::error(DBKERR_THREAD_STATE);
    return host_.modify(text, result);
}
DbkRc NativeEvaluator::evalCondition(IThread* t, const std::string& text, std::string& result) {
    if (!bind(t)) return DbkRc::error(DBKERR_THREAD_STATE);
    return host_.evalCondition(text, result);
}

CodePos NativeEvaluator::findSourceLine(uint32_t addr, uint32_t* lineStart, uint32_t* offset) {
    DbEval32* lib = library();
    return lib ? lib->findSourceLine(addr, lineStart, offset) : CodePos{};
}

uint32_t NativeEvaluator::getCallCount(IThread* t) {
    DbEval32* lib = library();
    return lib && bind(t) ? lib->getCallCount() : 0;
}

uint32_t NativeEvaluator::getCallHeader(IThread* t, uint32_t index, char* buf, uint32_t size) {
    DbEval32* lib = library();
    uint32_t answer = 0;
    // The call stack counts frames from 1, the library from 0.
    if (lib && index > 0 && bind(t)) lib->getCallHeader(index - 1, buf, size, &answer);
    return answer;
}

CodePos NativeEvaluator::getCallPos(IThread* t, uint32_t index, uint32_t* funcStart, uint32_t* funcEnd,
                                    uint32_t* value) {
    DbEval32* lib = library();
    CodePos p;
    if (!lib || index == 0 || !bind(t)) return p;
    CodePos p1, p2;
    uint32_t word = 0;
    p = lib->getCallPos(index - 1, &p1, &p2, &word);
    if (value) *value = word;
    if (funcStart) *funcStart = lib->getFunctionAddress(word);
    if (funcEnd) *funcEnd = 0;
    if (p.l) process()->codePosMap.exportCodePos(this, &p);
    return p;
}

}  // namespace dbk
