// The machine's running processes as the kernel lists them: per process its
// executable and its modules (handle, base name, full path, base address and
// size). The session makes one helper and keeps it for its life.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbk {

// A module's address record, in the order of the system's module information
// {base address, size of image, entry point}; widened to 64 bits, since the
// processes listed here may be 64-bit ones.
struct PsModuleInfo {
    uint64_t base = 0;
    uint64_t size = 0;
    uint64_t entry = 0;
};

// A module handle is the module's base address.
using PsModuleHandle = uint64_t;

struct PsModule {
    uint64_t base = 0;
    uint64_t size = 0;
    std::string path;
};

// A program that runs under an emulator: the operating system names the
// emulator, the kernel knows the guest program and the modules its loader
// reported. The session answers for the processes it debugs that way.
class PsGuestView {
public:
    virtual ~PsGuestView() = default;
    // True with the guest program's path and modules (program first) when
    // osPid is an emulated debuggee.
    virtual bool guestImage(uint32_t osPid, std::string& program, std::vector<PsModule>& modules) = 0;
};

// One process of a helper's list and, through it, its modules.
class ProcInfoIterator {
public:
    virtual ~ProcInfoIterator() = default;
    // Reads the current process's modules again; false when they cannot be read.
    virtual bool refresh() = 0;
    // Moves to the next process of the list that can be read (the ones that
    // cannot are passed over); false at the end.
    virtual bool next() = 0;
    virtual uint32_t processId() = 0;
    // The executable's full path: without a buffer its length plus one; with
    // one at most size - 1 characters, always terminated, answering how many.
    virtual uint32_t exeName(char* buffer, uint32_t size) = 0;
    // Stores up to capacity handles; answers how many modules there are.
    virtual uint32_t moduleList(PsModuleHandle* handles, uint32_t capacity) = 0;
    // At most size - 1 characters, terminated; answers how many were copied
    // (0 for an unknown handle or a buffer of one byte).
    virtual uint32_t moduleBaseName(PsModuleHandle module, char* buffer, uint32_t size) = 0;
    virtual uint32_t moduleFileName(PsModuleHandle module, char* buffer, uint32_t size) = 0;
    virtual bool moduleInfo(PsModuleHandle module, PsModuleInfo* info) = 0;
};

class IDbk;

// The guest view of a session: asks each of its processes.
class SessionGuestView : public PsGuestView {
public:
    explicit SessionGuestView(IDbk* session) : session_(session) {}
    bool guestImage(uint32_t osPid, std::string& program, std::vector<PsModule>& modules) override;

private:
    IDbk* session_;
};

class PsHelper {
public:
    virtual ~PsHelper() = default;
    // Takes a new list of the processes; true on success.
    virtual bool refresh() = 0;
    // An iterator on that process, or null (pid 0, not listed, not readable).
    virtual std::unique_ptr<ProcInfoIterator> findProc(uint32_t pid) = 0;
    // An iterator on the first readable process of the list, or null.
    virtual std::unique_ptr<ProcInfoIterator> first() = 0;

    // The helper of this system; guest (may be null) answers for emulated
    // debuggees and must outlive the helper.
    static std::unique_ptr<PsHelper> create(PsGuestView* guest = nullptr);
};

}  // namespace dbk
