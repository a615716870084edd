// One 32-bit x86 ELF module's debug information, read with elfutils' libdw
// from a copy of the file in memory: source files, the line table, the
// compilation units, functions, globals, the ELF symbols and the call-frame
// information (.debug_frame and .eh_frame). Addresses are the debuggee's
// (the file's addresses plus the load bias).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <elfutils/libdw.h>

namespace dbeval {

struct LineRow {
    uint32_t addr = 0;
    uint16_t file = 0;   // 1-based index into files()
    uint32_t line = 0;
    bool stmt = true;
    bool endSeq = false;
};

struct Function {
    std::string name;
    uint32_t low = 0, high = 0;   // [low, high)
    Dwarf_Off die = 0;
};

struct Symbol {
    std::string name;
    uint32_t addr = 0, size = 0;
    bool func = false;
};

struct CompUnit {
    std::string name;
    uint32_t low = 0;
    Dwarf_Off die = 0;
};

class DwarfImage {
public:
    // Reads the module from its bytes. imageBase: where its lowest loadable
    // page lies in the debuggee (0: where the file puts it). Null with error when the bytes are no i386 ELF file; a
    // module whose debug information is missing or damaged answers
    // hasDebugInfo() false and keeps its symbols.
    static std::unique_ptr<DwarfImage> open(std::vector<uint8_t> bytes, uint32_t imageBase, std::string& error);
    ~DwarfImage();
    DwarfImage(const DwarfImage&) = delete;
    DwarfImage& operator=(const DwarfImage&) = delete;

    bool hasDebugInfo() const { return dwarf_ != nullptr; }
    // The program's entry (bias added) for an executable; 0 for a shared object.
    uint32_t entryPoint() const { return entry_; }
    uint32_t bias() const { return bias_; }

    const std::vector<std::string>& files() const { return files_; }
    const std::vector<LineRow>& lines() const { return lines_; }   // by address
    const std::vector<CompUnit>& compUnits() const { return cus_; }
    const std::vector<Function>& functions() const { return funcs_; }   // by address
    const std::vector<Symbol>& symbols() const { return syms_; }        // by address

    const Function* functionAt(uint32_t addr) const;
    const Function* functionNamed(const std::string& name) const;
    const Symbol* symbolAt(uint32_t addr) const;   // nearest at or below, inside its size when known
    // The row whose range holds addr (statement rows only), or null.
    const LineRow* lineAt(uint32_t addr) const;
    // 1-based file number of a name (full path or base name), 0 when unknown.
    uint16_t fileIndex(const std::string& name) const;

    Dwarf* dwarf() const { return dwarf_; }
    // CFI for addr: .debug_frame first, then .eh_frame; null when neither.
    Dwarf_CFI* cfiFor(uint32_t addr, Dwarf_Frame** frame) const;
    // The DIE of a global variable by name.
    bool globalNamed(const std::string& name, Dwarf_Die* out) const;
    // The CU DIE that holds addr.
    bool cuAt(uint32_t addr, Dwarf_Die* out) const;

private:
    DwarfImage() = default;
    bool readDwarf();
    void readSymbols();
    uint16_t addFile(const std::string& path);

    std::vector<uint8_t> bytes_;
    Elf* elf_ = nullptr;
    Dwarf* dwarf_ = nullptr;
    Dwarf_CFI* cfiDebug_ = nullptr;
    Dwarf_CFI* cfiEh_ = nullptr;
    uint32_t bias_ = 0;
    uint32_t entry_ = 0;
    std::vector<std::string> files_;
    std::vector<LineRow> lines_;
    std::vector<CompUnit> cus_;
    std::vector<Function> funcs_;
    std::vector<Symbol> syms_;
    std::vector<std::pair<std::string, Dwarf_Off>> globals_;
};

}  // namespace dbeval
