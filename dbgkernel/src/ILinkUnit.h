// Base of link units (one per loaded module or Java class source) and the
// module record they belong to.
#pragma once

#include <cstdint>
#include <string>

#include "CircList.h"
#include "DbkCom.h"
#include "DbkIntf.h"

namespace dbk {

class IProc;
class IEvaluator;

// A loaded module: base address, full path, module name and its link units.
struct ModuleRecord {
    uint32_t base = 0;
    std::string fullPath;
    std::string moduleName;
    RefList units;   // ILinkUnit*
    uint32_t size = 0;  // bytes from base the module covers
};

class ILinkUnit : public IDbkLinkUnit, public DbkCom, public ListLink {
public:
    // The id comes from the process's code-position map, so a unit made
    // again for the same evaluator and key gets its old id back.
    ILinkUnit(IEvaluator* eval, ModuleRecord* module, uint32_t key, uint32_t hasDbgInfo, uint32_t entry);
    DBK_COM_FORWARD

    HRESULT linkunitId(uint32_t* id) override;
    HRESULT entryPoint(uint32_t* addr) override;
    HRESULT baseAddress(uint32_t* addr) override;
    HRESULT moduleName(const char** text) override;
    HRESULT pathName(const char** text, uint32_t* modTime) override;
    HRESULT hasDbgInfo(uint32_t* value) override;
    HRESULT setClntOps(IDbkLinkUnitClntOps* ops) override;
    HRESULT getFileIndex(const char* name, uint32_t* index) override;
    void DbkRelease() override;
    IInterface* findInterface(const Guid& iid) override;

    // Forwards one streamed item (four values, the name last) to the IDE in
    // reverse order; answers continue.
    uint32_t forwardEntryPoint(uint32_t v1, uint32_t v2, uint32_t v3, const char* v4);
    uint32_t forwardCompUnit(uint32_t v1, uint32_t v2, uint32_t v3, const char* v4);

    uint32_t hasDbgInfo_;
    uint32_t key;
    uint32_t entry;
    uint32_t id = 0;
    IEvaluator* eval;
    IProc* proc;
    ModuleRecord* module;
    IDbkLinkUnitClntOps* clntOps = nullptr;
};

}  // namespace dbk
