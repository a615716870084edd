#include "LinkUnitAsm.h"

#include "DbkApi.h"
#include "EvalAsm.h"
#include "IDbk.h"
#include "IProc.h"

namespace dbk {

LinkUnitAsm::LinkUnitAsm(EvalAsm* eval, ModuleRecord* module, uint32_t key, uint32_t entry,
                         std::vector<std::pair<std::string, uint32_t>> exports)
    : ILinkUnit(eval, module, key, 0, entry), exports_(std::move(exports)) {}

HRESULT LinkUnitAsm::getFuncEntryPoints(uint32_t* result) {
    DbkApiGuard g(proc->session, "LinkUnitAsm::getFuncEntryPoints");
    entryCount = 0;
    for (const auto& [name, addr] : exports_) {
        if (!addr || name.empty()) continue;
        ++entryCount;
        if (!forwardEntryPoint(addr, 0, 0, name.c_str())) break;
    }
    *result = entryCount;
    return 0;
}

const std::string* LinkUnitAsm::exportAt(uint32_t addr) const {
    for (const auto& [name, at] : exports_)
        if (at == addr && !name.empty()) return &name;
    return nullptr;
}

HRESULT LinkUnitAsm::getFileCnt(uint32_t* count) {
    *count = 0;
    return 0;
}

HRESULT LinkUnitAsm::getFileName(uint32_t, const char** text) {
    *text = nullptr;
    return 0;
}

HRESULT LinkUnitAsm::setFileName(uint32_t, const char*, DbkRc* rc) {
    *rc = DbkRc::error(DBKERR_INVALID);
    return 0;
}

HRESULT LinkUnitAsm::getFileIndex(const char*, uint32_t* index) {
    *index = 0;
    return 0;
}

HRESULT LinkUnitAsm::getCompUnitCnt(uint32_t* count, DbkRc* rc) {
    *count = 0;
    *rc = DbkRc::ok();
    return 0;
}

HRESULT LinkUnitAsm::getCompUnitNames(uint32_t, uint32_t* result) {
    *result = DbkRc::ok().w;
    return 0;
}

HRESULT LinkUnitAsm::getCompUnitEntryPoints(uint32_t, uint32_t* result) {
    *result = DbkRc::ok().w;
    return 0;
}

}  // namespace dbk
