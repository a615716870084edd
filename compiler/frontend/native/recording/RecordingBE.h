// A back end of our own for tests, behind the same operations as the stub:
// it hands out handles (consecutive numbers from `nextHandle`), records every
// call with its arguments, and rebuilds what the translators describe: units
// with their symbols, imports and globals, object types with their ancestor,
// members, slots and addresses, procedure types with their parameters,
// symbols, nodes and statement lists, and one record per compiled class.
// Slots and addresses are laid out as a simple back end would: a type's
// first slot and address follow its ancestor's, an address is aligned to its
// size, and a root object starts at 8 (the table pointer and a lock word).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace compiler {
class Obj;
}

namespace compiler::native::recording {

struct Call {
    std::string op;
    std::vector<std::string> args;
    int32_t result = 0;
};

struct Sym {
    int32_t kind = 0, flags = 0, level = 0, index = 0, type = 0, value = 0;
    Obj* obj = nullptr;
    std::string name;
    int32_t importedFrom = 0;  // the unit symbol of addImportedSymbol
    // What the symbol object stands for, taken when the symbol is made:
    // "p.C" for a class, "p.C.f" for a field, "p.C.m(I)V" for a method;
    // empty for locals and symbols without an object.
    std::string key;
    bool isStatic = false;
};

struct Type {
    std::string op;  // the operation that made it: "genOrdType", "genObjectType", ...
    int32_t form = 0, size = 0, base = 0, low = 0, high = 0, range = 0;
    int32_t unit = 0, flags = 0, ancestor = 0, symbol = 0;
    std::vector<int32_t> fields;  // object types: members in addField order
    int32_t nextSlot = 0, nextAdr = 8;
    bool vmtAdded = false;
    int32_t result = 0;           // procedure types: the result type
    std::vector<int32_t> locals;  // procedure types: addLocalSymbol in order
    int32_t count = 0, indexType = 0, elemType = 0;  // array types
};

struct Unit {
    int32_t symbol = 0;
    std::vector<int32_t> used, imported, globals;
};

struct Node {
    std::string op;
    std::vector<int32_t> args;  // the integer arguments as given
};

struct Compilation {
    std::string source, outdir;
    int32_t debugInfo = 0;
    std::string options;  // the toggled option letters in order
    int32_t unit = 0;
    std::vector<int32_t> mains, roots, imported;
    std::vector<std::pair<int32_t, int32_t>> implemented;
    std::vector<std::vector<int32_t>> functions;  // proc, body, first line, last line
    int32_t type = 0, superTable = 0, clinit = 0;  // as endCompilation got them
    bool started = false, ended = false;
};

struct Recorder {
    int32_t nextHandle = 1;
    std::vector<Call> calls;
    std::map<int32_t, Sym> syms;
    std::map<int32_t, Type> types;
    std::map<int32_t, Unit> units;
    std::map<int32_t, Node> nodes;
    std::vector<Compilation> compilations;
    std::map<int32_t, int64_t> longs;    // genLong values by handle
    std::map<int32_t, double> doubles;   // genDouble values by handle
    std::map<int32_t, int32_t> labels;   // label symbol -> its label statement
    int32_t inits = 0;

    static Recorder& get();
    void reset();
    int32_t fresh() { return nextHandle++; }

    // Helpers for tests.
    const Sym* sym(int32_t h) const;
    const Type* type(int32_t h) const;
    // The object type whose type symbol stands for the named class symbol
    // of the given compilation's unit (the class being compiled), or 0.
    int32_t objectTypeOf(const Obj* c) const;
    // How often an operation was called.
    size_t count(const std::string& op) const;
};

}  // namespace compiler::native::recording
