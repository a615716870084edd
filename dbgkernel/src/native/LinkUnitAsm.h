// The assembler-level evaluator's link unit, one per loaded module: its
// function entry points are the module's named exports (functions of the
// dynamic symbol table), its entry point the program's entry for the main
// program only. It has no files and no compilation units.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ILinkUnit.h"

namespace dbk {

class EvalAsm;

class LinkUnitAsm final : public ILinkUnit {
public:
    LinkUnitAsm(EvalAsm* eval, ModuleRecord* module, uint32_t key, uint32_t entry,
                std::vector<std::pair<std::string, uint32_t>> exports);
    // Streams the exports to the IDE until it answers stop; the result is the
    // number of exports reported.
    HRESULT getFuncEntryPoints(uint32_t* result) override;
    HRESULT getFileCnt(uint32_t* count) override;
    HRESULT getFileName(uint32_t index, const char** text) override;
    HRESULT setFileName(uint32_t index, const char* name, DbkRc* rc) override;
    HRESULT getFileIndex(const char* name, uint32_t* index) override;
    HRESULT getCompUnitCnt(uint32_t* count, DbkRc* rc) override;
    HRESULT getCompUnitNames(uint32_t start, uint32_t* result) override;
    HRESULT getCompUnitEntryPoints(uint32_t, uint32_t* result) override;
    const std::vector<std::pair<std::string, uint32_t>>& exports() const { return exports_; }
    // The named export at exactly addr, or null.
    const std::string* exportAt(uint32_t addr) const;

    uint32_t entryCount = 0;   // exports reported by the last getFuncEntryPoints
    // An evaluator library holds debug information for the module.
    bool claimed = false;

private:
    std::vector<std::pair<std::string, uint32_t>> exports_;   // name, address
};

}  // namespace dbk
