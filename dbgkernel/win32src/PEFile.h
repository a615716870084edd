// A PE module (program or library) as a native debuggee loaded it: its name,
// its code segments and evaluator kind, and its export table, all read from
// the debuggee's memory at the module's base. Every offset, index and count
// read from the image is checked against what was read before it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbk {

class PEFile {
public:
    // Reads count bytes at a debuggee address; answers the count read.
    using Reader = std::function<uint32_t(uint32_t addr, void* buf, uint32_t count)>;

    struct Segment {
        uint32_t start, size, code, reserved;  // the 16-byte entry evaluator libraries receive
    };
    struct ExpSym {
        const char* name;  // into the export block; null for an export without a name
        uint32_t rva;
    };

    // programName: the process's program name, used for a program without
    // an export directory (else "UNKNOWN").
    PEFile(Reader reader, uint32_t base, std::string fullPath, std::string programName = {});

    const std::string& moduleName() const { return moduleName_; }
    const std::string& fullName() const { return fullName_; }
    uint32_t base() const { return base_; }
    // Evaluator kind of the module's debug information: 4 none, 0 or 1.
    uint32_t dbgInfoTy() const { return dbgInfoTy_; }
    bool headersRead() const { return headersRead_; }
    const std::vector<Segment>& segments() const { return segments_; }

    // The export table, loaded on first use; none when it cannot be loaded.
    int32_t nNamedSyms();
    const ExpSym* named(int32_t i);
    const ExpSym* findByName(const char* name, int (*compare)(const char*, const char*) = nullptr);
    const ExpSym* findByAddress(uint32_t address);
    bool isForwarder(const ExpSym* s) const;
    // The forwarder's text ("module.function" or "module.#ordinal").
    std::string forwarderText(const ExpSym* s) const;
    // The address of a named export (0 when absent); a forwarder is resolved
    // through resolve (module name, function) when given, else answers 0.
    uint32_t getExportAddress(const char* name,
                              const std::function<uint32_t(const std::string&, const std::string&)>& resolve = {});

    // Evaluator kind by the symbol files beside the module: .vyx and .vkq
    // give 0, .qwz 1, none 4.
    static uint32_t findDbgSyms(const std::string& fullPath);
    // For tests: the counter of unnamed libraries starts again.
    static void resetUnknownCounter();

private:
    bool read(uint32_t rva, void* buf, uint32_t n) { return reader_(base_ + rva, buf, n) == n; }
    bool readHeaders();
    std::string longSectionName(const uint8_t* fileHeader, const char* digits);
    bool loadExports();

    Reader reader_;
    uint32_t base_;
    std::string fullName_;
    std::string moduleName_;
    uint32_t dbgInfoTy_ = 4;
    bool headersRead_ = false;
    bool isDll_ = false;
    uint32_t expRva_ = 0, expSize_ = 0;
    uint32_t nameCount_ = 0, functionCount_ = 0, ordinalBase_ = 0;
    uint32_t funcsRva_ = 0, namesRva_ = 0, ordinalsRva_ = 0;
    std::vector<Segment> segments_;
    // Export table: -1 while not loaded.
    int32_t nsyms_ = -1, nnamed_ = -1;
    std::vector<char> data_;
    std::vector<ExpSym> syms_;
    std::vector<uint32_t> byAddress_, byName_;
};

}  // namespace dbk
