/*
 * Answers the IDE's questions about one link unit (id, addresses, module names, file indexes) and
 * passes streamed items on to the IDE's client object. A unit and its module record point at each
 * other; DbkRelease cuts that link and lets the client go. The file search rests on getFileCnt and
 * getFileName, which this class leaves to its derived classes.
 */
#include "ILinkUnit.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "DbkTrace.h"
#include "IDbk.h"
#include "IEvaluator.h"
#include "IProc.h"

namespace dbk {

namespace {
const char* baseOf(const char* name) {
    if (const char* b = std::strrchr(name, '\\')) return b + 1;
    if (const char* b = std::strrchr(name, '/')) return b + 1;
    return name;
}

// Counts equal characters from the end, ignoring ASCII case: "src\main.c" and "LIB\Main.c" share
// "\main.c", which gives 7.
size_t commonTail(const char* a, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b), n = 0;
    while (n < la && n < lb) {
        char ca = a[la - 1 - n], cb = b[lb - 1 - n];
        if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
        if (ca != cb) break;
        ++n;
    }
    return n;
}
}  // namespace

ILinkUnit::ILinkUnit(IEvaluator* eval, ModuleRecord* module, uint32_t key, uint32_t hasDbgInfo, uint32_t entry)
    : hasDbgInfo_(hasDbgInfo), key(key), entry(entry), eval(eval), proc(eval->process()), module(module) {
    id = proc->codePosMap.idFor(eval, key, true);
    if (module) module->units.appendRef(this);
}

IInterface* ILinkUnit::findInterface(const Guid& iid) {
    return iid == IDbkLinkUnit::IID ? static_cast<IDbkLinkUnit*>(this) : DbkCom::findInterface(iid);
}

HRESULT ILinkUnit::linkunitId(uint32_t* v) {
    DbkApiGuard g(proc->session, "ILinkUnit::linkunitId");
    *v = id;
    return 0;
}

HRESULT ILinkUnit::entryPoint(uint32_t* v) {
    DbkApiGuard g(proc->session, "ILinkUnit::entryPoint");
    *v = entry;
    return 0;
}

HRESULT ILinkUnit::baseAddress(uint32_t* v) {
    DbkApiGuard g(proc->session, "ILinkUnit::baseAddress");
    *v = module ? module->base : 0;
    return 0;
}

HRESULT ILinkUnit::moduleName(const char** text) {
    DbkApiGuard g(proc->session, "ILinkUnit::moduleName");
    *text = module ? module->moduleName.c_str() : "";
    return 0;
}

HRESULT ILinkUnit::pathName(const char** text, uint32_t* modTime) {
    DbkApiGuard g(proc->session, "ILinkUnit::pathName");
    if (!text) {
        DBK_ASSERT_TEXT("pathNamePtr");
        return 0;
    }
    *text = module ? module->fullPath.c_str() : "";
    if (module && !module->fullPath.empty() && modTime) {
        // With an error_code the call does not throw; if the time cannot be read, *modTime keeps
        // the caller's value.
        std::error_code ec;
        auto t = std::filesystem::last_write_time(module->fullPath, ec);
        if (!ec) {
            auto s = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(t).time_since_epoch());
            *modTime = uint32_t(s.count());
        }
    }
    return 0;
}

HRESULT ILinkUnit::hasDbgInfo(uint32_t* v) {
    DbkApiGuard g(proc->session, "ILinkUnit::hasDbgInfo");
    *v = hasDbgInfo_;
    return 0;
}

HRESULT ILinkUnit::setClntOps(IDbkLinkUnitClntOps* ops) {
    // AddRef comes before Release so that setting the same object again cannot drop its last
    // reference.
    if (ops) ops->AddRef();
    if (clntOps) clntOps->Release();
    clntOps = ops;
    return 0;
}

HRESULT ILinkUnit::getFileIndex(const char* name, uint32_t* index) {
    DbkApiGuard g(proc->session, "ILinkUnit::getFileIndex");
    *index = 0;
    if (!name) return 0;
    const char* base = baseOf(name);
    uint32_t count = 0;
    getFileCnt(&count);
    uint32_t best = 0;
    size_t bestTail = 0;
    // File indexes start at 1, which leaves 0 free to mean not found.
    for (uint32_t i = count; i >= 1; --i) {
        const char* ni = nullptr;
        getFileName(i, &ni);
        if (!ni) continue;
        if (strcasecmp(name, ni) == 0) {
            *index = i;
            return 0;
        }
        if (strcasecmp(base, baseOf(ni)) == 0) {
            const size_t tail = commonTail(name, ni);
            // Only a longer tail replaces the best, so on a tie the higher index stays. For
            // "c:\p\src\a.c", the candidate "d:\src\a.c" scores 8 and beats "d:\lib\a.c" with 4.
            if (tail > bestTail) {
                bestTail = tail;
                best = i;
            }
        }
    }
    *index = best;
    return 0;
}

uint32_t ILinkUnit::forwardEntryPoint(uint32_t v1, uint32_t v2, uint32_t v3, const char* v4) {
    // Stays 0 when no client is set.
    uint32_t cont = 0;
    if (clntOps) clntOps->entryPointInfo(v4, v3, v2, v1, &cont);
    return cont;
}

uint32_t ILinkUnit::forwardCompUnit(uint32_t v1, uint32_t v2, uint32_t v3, const char* v4) {
    uint32_t cont = 0;
    if (clntOps) clntOps->compUnitInfo(v4, v3, v2, v1, &cont);
    return cont;
}

void ILinkUnit::DbkRelease() {
    // The module must forget the unit before Release, which may free it.
    if (module) module->units.removeByPayload(this);
    module = nullptr;
    if (clntOps) clntOps->Release();
    clntOps = nullptr;
    Release();
}

}  // namespace dbk
