// C expressions over a stopped 32-bit x86 program's DWARF: the frame's
// registers and its canonical frame address (from CFI), scopes with locals
// and parameters (location lists, frame bases), globals, the C types, and
// calls of the program's functions through the target. Results are printed
// the way a C programmer's debugger prints them ("120 'x'", "(int *) 0x…").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DwarfImage.h"

namespace dbeval {

// DWARF register numbers of i386.
enum DwReg { R_EAX, R_ECX, R_EDX, R_EBX, R_ESP, R_EBP, R_ESI, R_EDI, R_EIP, R_COUNT };

// What the evaluator needs of the stopped program.
class Target {
public:
    virtual ~Target() = default;
    virtual uint32_t read(uint32_t addr, void* buf, uint32_t n) = 0;
    virtual uint32_t write(uint32_t addr, const void* buf, uint32_t n) = 0;
    // Calls fn with the 32-bit argument words; false with error when the call
    // could not be made or did not return.
    virtual bool call(uint32_t fn, const std::vector<uint32_t>& args, uint32_t& eax, uint32_t& edx,
                      std::string& error) {
        error = "calls are not possible here";
        return false;
    }
};

// The modules the evaluator can look into.
class ModuleSet {
public:
    virtual ~ModuleSet() = default;
    virtual const DwarfImage* moduleAt(uint32_t addr) const = 0;
    virtual std::vector<const DwarfImage*> all() const = 0;
};

// One frame: its registers and the code address to look symbols up by
// (the return address minus one for callers).
struct Frame {
    uint32_t regs[R_COUNT] = {};
    bool known[R_COUNT] = {};
    uint32_t lookupPc = 0;
};

// Walks the call stack from frame 0 through the modules' CFI; at most max frames.
std::vector<Frame> unwind(const ModuleSet& mods, Target& t, const Frame& top, size_t max = 64);

struct Type;
using TypeP = std::shared_ptr<Type>;

class CEvaluator {
public:
    CEvaluator(const ModuleSet& mods, Target& t, const Frame& frame) : mods_(mods), t_(t), frame_(frame) {}
    // Evaluates text; true with the printed value, or false with an error text.
    // modifiable (when given) tells whether the value has a place a new value
    // can be stored into.
    bool evaluate(const std::string& text, std::string& out, bool* modifiable = nullptr);
    // Evaluates text and gives the value as a number (conditions, addresses).
    bool evaluateNumber(const std::string& text, int64_t& value, std::string& error);
    // The type text, address (0 when not in memory) and member names of a value.
    bool describe(const std::string& text, std::string& type, uint32_t& address, std::vector<std::string>& members);
    // The locals and parameters visible at the frame, innermost scope first.
    std::vector<std::string> localNames();
    // The variables of each scope at the frame, innermost scope first.
    std::vector<std::vector<std::string>> scopes();

    struct Value;
private:
    friend struct Parser;
    const ModuleSet& mods_;
    Target& t_;
    Frame frame_;
};

}  // namespace dbeval
