// Scopes map names to symbols through buckets whose chains may continue into
// enclosing, duplicated or base scopes. A table starts with 4 buckets (most
// scopes hold a handful of names) and grows as entries are added, until
// another scope's chains lead into it.
// Precondition failures raise CompilerError "assertion failed: scpNN".
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "compiler/util/Object.h"

namespace compiler {

class Obj;
class Typ;
class Name;
class Scope;

// A plain record rather than an Object: scopes make hundreds of thousands of
// them, and a zone gives back their memory without a destructor to run.
class ScopeEntry {
public:
    Obj* obj;
    ScopeEntry* shadowed;
    ScopeEntry* sibling;
    Scope* scope;

    ScopeEntry(Obj* obj, ScopeEntry* shadowed, ScopeEntry* sibling, Scope* scope)
        : obj(obj), shadowed(shadowed), sibling(sibling), scope(scope) {}

    // The next entry down the chain for the same name, or the sentinel;
    // incomplete symbols met are completed with pos.
    ScopeEntry* next(int32_t pos);
    ScopeEntry* next() { return next(0); }
};

// The entries of one name down a table's chains, kept once the name has
// many (thousands of overloads): the methods of one parameter list, of one
// count of parameters or of one class of first parameter are found without
// walking the chain. Positions count from the chain's end, so the entry
// entered last has the highest; whoever asks still tests each entry found.
class NameChain {
public:
    std::vector<ScopeEntry*> entries;  // the chain reversed
    std::unordered_map<uint64_t, std::vector<int32_t>> bySignature;
    std::unordered_map<int64_t, std::vector<int32_t>> byArity;
    // Keyed by the count and the first parameter's class (none where that
    // parameter is no class type).
    std::unordered_map<uint64_t, std::vector<int32_t>> byFirstParam;
    // Entries with no parameter list: whatever is asked, they are found.
    std::vector<int32_t> untyped;
    // A highest position found for one class or scope, forgotten when an
    // entry is added: where a superclass's constructor stands, where an
    // entry of another class stands, where an entry of one scope stands.
    struct Mark {
        const void* key = nullptr;
        int32_t at = -1;
    };
    Mark pastOwn, foreign, ofScope;
    // The highest position whose entry satisfies pred (-1 for none), kept
    // in `mark` for `key`.
    template <class Pred>
    int32_t highest(Mark& mark, const void* key, Pred pred) {
        if (mark.key != key) {
            mark.at = -1;
            for (auto i = static_cast<int32_t>(entries.size()); i-- > 0;) {
                if (pred(entries[static_cast<size_t>(i)])) {
                    mark.at = i;
                    break;
                }
            }
            mark.key = key;
        }
        return mark.at;
    }

    void add(ScopeEntry* e);
    // The positions of the methods with o's parameter types (none where o
    // has no parameter list) and of the entries of no parameter list,
    // highest first: the chain's order.
    std::vector<int32_t> withParamsOf(const Obj* o) const;
    static uint64_t signatureKey(const std::vector<Typ*>& params);
    static uint64_t firstParamKey(size_t arity, const Obj* firstClass);
    // The positions of `key` in `map`, or none.
    template <class Map, class Key>
    static const std::vector<int32_t>& at(const Map& map, Key key) {
        static const std::vector<int32_t> none;
        auto it = map.find(key);
        return it == map.end() ? none : it->second;
    }
};

// A plain record, like its entries: no destructor to run, no table of
// virtual functions (a compile makes one for every method and block).
class Scope {
public:
    static constexpr int32_t HASH_SIZE = 4;

    // The buckets shared by a scope and its duplicates. `live` counts the
    // entries of those scopes now in the chains; `frozen` is set once a
    // chain of another table leads into these buckets, after which they are
    // never rehashed. A table belongs to the zone of the scope that made it,
    // which its duplicates never outlive (they lead back to it by `next`).
    class Table : public Object {
    public:
        std::vector<ScopeEntry*> buckets;
        int32_t live = 0;
        bool frozen = false;
        // The chains indexed by `chain`. Emptied whenever a chain may have
        // changed other than by an entry entered here.
        std::unique_ptr<std::unordered_map<const Name*, std::unique_ptr<NameChain>>> index;
        uint64_t indexLinks = 0;
        explicit Table(size_t size);
        size_t mask() const { return buckets.size() - 1; }
        ScopeEntry*& at(const Name* n);
    };

    Scope* next;
    Obj* owner;
    Table* hashtable;  // shared with duplicates
    ScopeEntry* elems = nullptr;
    bool buried = false;
    bool valid = true;
    // Imports on demand that many units' scopes are based on.
    bool sharedImports = false;

    // The one shared entry that ends every chain (all fields absent).
    static ScopeEntry* sentinel();

    Scope(Scope* next, Obj* owner, Table* table);
    // A scope of its own table, made in the current zone.
    Scope(Scope* next, Obj* owner);

    Scope* duplicate();
    // The same, made in `zone` rather than the current zone.
    Scope* duplicate(Zone& zone);
    void leave();
    void restore();
    void enter(Obj* o);
    void enterIfAbsent(Obj* o);
    void include(Scope* s);
    void baseOn(Scope* s);
    ScopeEntry* lookup(Name* n, int32_t pos);
    ScopeEntry* lookup(Name* n) { return lookup(n, 0); }
    ScopeEntry* elements() { return elems; }
    // The indexed chain of n, or null where fewer than kIndexedChain of its
    // entries were entered here or it holds an entry not yet completed
    // (then walk it from lookup).
    NameChain* chain(Name* n);
    static constexpr size_t kIndexedChain = 32;

private:
    // Counts changes to the links of entries that other tables' chains may
    // lead through; every index made before one is stale.
    static uint64_t linkChanges;
    void dropIndex();
    ScopeEntry* lookupWithoutCompleting(Name* n);
    void restoreEntry(ScopeEntry* e);
    // Rehashes the shared table into `size` buckets (a multiple of the old
    // count); chains that lead on into other tables keep their tails.
    void rehash(size_t size);
};

}  // namespace compiler
