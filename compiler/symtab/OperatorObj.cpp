#include "compiler/symtab/OperatorObj.h"

#include <unordered_map>
#include <vector>

#include "compiler/symtab/Predef.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/Errors.h"

namespace compiler {

namespace {
constexpr uint16_t kError = 1;

struct Slots {
    std::vector<Obj*> symbols{nullptr, nullptr};
    std::vector<uint16_t> free;
    // Symbols other than operators, kept for good (few ever come).
    std::unordered_map<Obj*, uint16_t> others;

    uint16_t take(Obj* symbol) {
        if (!free.empty()) {
            uint16_t s = free.back();
            free.pop_back();
            symbols[s] = symbol;
            return s;
        }
        if (symbols.size() > UINT16_MAX) throw CompilerError("too many operator symbols");
        symbols.push_back(symbol);
        OperatorSlots::table = symbols.data();
        return static_cast<uint16_t>(symbols.size() - 1);
    }
};

// Never destroyed: operators of contexts that outlive static destruction
// still give their slots back.
Slots& slots() {
    static Slots* s = new Slots;
    return *s;
}
}  // namespace

OperatorObj::OperatorObj(Name* name, Typ* type, int32_t opcode)
    : FunObj(PUBLIC | STATIC, name, type, Proj::cur ? Proj::cur->rootClass : nullptr),
      opcode(opcode),
      slot(slots().take(this)) {}

OperatorObj::~OperatorObj() {
    Slots& s = slots();
    s.symbols[slot] = nullptr;
    s.free.push_back(slot);
}

uint16_t OperatorSlots::ofOther(Obj* symbol) {
    if (symbol == Predef::errObj) return kError;
    Slots& s = slots();
    auto it = s.others.find(symbol);
    if (it != s.others.end()) return it->second;
    uint16_t slot = s.take(symbol);
    s.others.emplace(symbol, slot);
    return slot;
}

namespace {
// What the table reads before the first operator is made: slots 0 and 1.
Obj* noSymbols[2] = {nullptr, nullptr};
}  // namespace

Obj** OperatorSlots::table = noSymbols;

}  // namespace compiler
