// The symbols and exports of a 32-bit x86 ELF module (a program or a shared
// library of a native debuggee), read from its file: header, loadable
// segments, code sections, the symbol tables (.symtab and .dynsym), the
// library name and the debug-information marker. Every offset and index in
// the file is checked against the file's size before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbk {

class ElfImage {
public:
    struct Symbol {
        std::string name;
        uint32_t value = 0;
        uint32_t size = 0;
        uint8_t type = 0;     // STT_*: 1 object, 2 function
        uint8_t bind = 0;     // STB_*: 0 local, 1 global, 2 weak
        bool defined = false;
        bool dynamic = false; // from .dynsym
    };
    struct CodeRange {
        uint32_t start, size;
        std::string name;
    };

    // Reads the file; null with error when it is not a readable 32-bit
    // little-endian ELF file of machine EM_386.
    static std::unique_ptr<ElfImage> Read(const std::string& path, std::string& error);
    static std::unique_ptr<ElfImage> Parse(std::vector<uint8_t> bytes, std::string& error);

    uint32_t entry() const { return entry_; }
    bool isLibrary() const { return type_ == 3; }   // ET_DYN
    // Lowest address of a loadable segment (0 for a position-independent module).
    uint32_t imageBase() const { return base_; }
    uint32_t imageEnd() const { return end_; }
    const std::string& soname() const { return soname_; }
    const std::string& interpreter() const { return interp_; }
    bool hasDebugInfo() const { return debugInfo_; }
    const std::vector<Symbol>& symbols() const { return symbols_; }
    const std::vector<CodeRange>& codeRanges() const { return code_; }

    // A defined symbol of that name (the full table before the dynamic one).
    const Symbol* find(const std::string& name) const;
    // The function or object whose [value, value + size) holds addr, else the
    // closest defined function below it; null when there is none.
    const Symbol* nearest(uint32_t addr) const;
    // Defined global or weak symbols of the dynamic table, by name.
    std::vector<const Symbol*> exports() const;

private:
    ElfImage() = default;
    bool parse(std::string& error);
    void readSymbols(uint32_t symOff, uint32_t symSize, uint32_t entSize, uint32_t strOff, uint32_t strSize,
                     bool dynamic);
    bool range(uint64_t off, uint64_t n) const { return off <= bytes_.size() && n <= bytes_.size() - off; }
    uint16_t u16(uint32_t off) const;
    uint32_t u32(uint32_t off) const;
    std::string text(uint32_t strOff, uint32_t strSize, uint32_t index) const;

    std::vector<uint8_t> bytes_;
    uint16_t type_ = 0;
    uint32_t entry_ = 0, base_ = 0, end_ = 0;
    std::string soname_, interp_;
    bool debugInfo_ = false;
    std::vector<Symbol> symbols_;
    std::vector<CodeRange> code_;
};

}  // namespace dbk
