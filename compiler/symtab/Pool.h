// The constant pool of one class: entries by index, each entry carrying its
// own index in `forward` (checked against the slot, so a stale index from
// another pool is never trusted), plus per entry the source lines that refer
// to it for the cross-reference listing.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "compiler/symtab/Forwardable.h"
#include "compiler/util/IntBlockList.h"
#include "compiler/util/Object.h"

namespace compiler {

class Scope;
class Typ;

class Pool : public Object {
public:
    static constexpr int32_t INITIAL_SIZE = 64;
    // The largest constant-pool count a class file can hold.
    static constexpr int32_t MAX_ENTRIES = 0xFFFF;

    int32_t pp = 1;
    Scope* scope = nullptr;
    std::vector<Forwardable*> pool;
    std::vector<IntBlockList*> lines;

    Pool();
    // A pool over entries read from a class file; the reader sets `pp`.
    Pool(std::vector<Forwardable*> entries, std::vector<IntBlockList*> lines);

    virtual int32_t put(Forwardable* o);
    virtual int32_t putHashed(Forwardable* o);
    virtual int32_t get(const Forwardable* o) const { return o->forward; }
    virtual std::vector<int32_t> mergeDups(std::vector<int32_t> a) const;
    virtual void addLine(int32_t index, int32_t line);
    virtual void assembleRefs();
    virtual void decompose(Typ* t, IntBlockList* blocks);

    static void sort(std::vector<int32_t>& a, int32_t low, int32_t high);

private:
    struct ValueHash {
        size_t operator()(const Forwardable* o) const { return static_cast<size_t>(o->hashCode()); }
    };
    struct ValueEq {
        bool operator()(const Forwardable* a, const Forwardable* b) const { return a->equals(b); }
    };
    // Indexes of the entries compared by value (string constants, name-and-type pairs).
    std::unordered_map<const Forwardable*, int32_t, ValueHash, ValueEq> seen;

    void doublePool();
};

}  // namespace compiler
