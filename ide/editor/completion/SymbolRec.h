// One entry of a completion member list: a name with its kind, its type text
// and the type it belongs to. Shared by the engine that builds the lists and
// the popups that show them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace ide::editor::completion {

enum SymbolKind : uint8_t {
    symPackage = 0,
    symFinal = 1,
    symLocal = 2,
    symParameter = 3,
    symField = 4,
    symPrimitiveField = 5,
    symMethod = 6,
    symVoidMethod = 7,
    symType = 8,
};

struct TSymbolRec {
    std::string Name;
    uint8_t Kind = symPackage;
    std::string TypeText;
    // The dotted name of the type whose member this is (empty for package lists).
    std::string Owner;
};
using SymbolPtr = std::shared_ptr<const TSymbolRec>;

// A member list: sorted by name, case-sensitive, the first entry of a name kept.
using TMemberList = std::map<std::string, SymbolPtr>;

}  // namespace ide::editor::completion
