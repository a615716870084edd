// The assembler-level evaluator's link unit of a module no evaluator library
// holds debug information for: its function entry points are the module's
// named exports (functions of the dynamic symbol table), its entry point the
// program's entry for the main program only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ILinkUnit.h"

namespace dbk {

class LinkUnitAsm final : public ILinkUnit {
public:
    LinkUnitAsm(IEvaluator* eval, ModuleRecord* module, uint32_t key, uint32_t entry,
                std::vector<std::pair<std::string, uint32_t>> exports);
    HRESULT getFuncEntryPoints(uint32_t* result) override;
    HRESULT getFileCnt(uint32_t* count) override;
    HRESULT getFileName(uint32_t index, const char** text) override;
    HRESULT setFileName(uint32_t index, const char* name, DbkRc* rc) override;
    HRESULT getCompUnitCnt(uint32_t* count, DbkRc* rc) override;
    HRESULT getCompUnitNames(uint32_t start, uint32_t* result) override;
    HRESULT getCompUnitEntryPoints(uint32_t, uint32_t* result) override;
    const std::vector<std::pair<std::string, uint32_t>>& exports() const { return exports_; }

private:
    std::vector<std::pair<std::string, uint32_t>> exports_;   // name, address
};

}  // namespace dbk
