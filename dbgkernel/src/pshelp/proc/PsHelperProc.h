// The process lists from the system's process table (/proc, through the
// platform): the executable from the process's exe link, the modules from
// its address-space map.
#pragma once

#include "pshelp/PsHelper.h"

namespace dbk {

class PsHelperProc final : public PsHelper {
public:
    explicit PsHelperProc(PsGuestView* guest) : guest_(guest) {}
    bool refresh() override;
    std::unique_ptr<ProcInfoIterator> findProc(uint32_t pid) override;
    std::unique_ptr<ProcInfoIterator> first() override;

    const std::vector<uint32_t>& pids() const { return pids_; }
    PsGuestView* guest() const { return guest_; }

private:
    PsGuestView* guest_;
    std::vector<uint32_t> pids_;
};

class ProcInfoIteratorProc final : public ProcInfoIterator {
public:
    ProcInfoIteratorProc(PsHelperProc* owner, size_t index) : owner_(owner), index_(index) {}
    // Reads the process at the index; false when it cannot be read.
    bool open();

    bool refresh() override { return open(); }
    bool next() override;
    uint32_t processId() override;
    uint32_t exeName(char* buffer, uint32_t size) override;
    uint32_t moduleList(PsModuleHandle* handles, uint32_t capacity) override;
    uint32_t moduleBaseName(PsModuleHandle module, char* buffer, uint32_t size) override;
    uint32_t moduleFileName(PsModuleHandle module, char* buffer, uint32_t size) override;
    bool moduleInfo(PsModuleHandle module, PsModuleInfo* info) override;

private:
    const PsModule* find(PsModuleHandle module) const;

    PsHelperProc* owner_;
    size_t index_;
    uint32_t pid_ = 0;
    std::string program_;
    std::vector<PsModule> modules_;  // the program's first when it is mapped
};

}  // namespace dbk
