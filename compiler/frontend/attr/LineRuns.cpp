#include "compiler/frontend/attr/LineRuns.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/ScopeChanges.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

namespace {

// The head of n's chain in s, and the entry after e in it, completing
// nothing.
ScopeEntry* headOf(Scope* s, const Name* n) {
    ScopeEntry* e = s->hashtable->at(n);
    while (e->scope != nullptr && e->obj->name != n) e = e->shadowed;
    return e;
}

ScopeEntry* nextOf(ScopeEntry* e, const Name* n) {
    e = e->shadowed;
    while (e != nullptr && e->scope != nullptr && e->obj->name != n) e = e->shadowed;
    return e != nullptr ? e : Scope::sentinel();
}

const std::vector<Typ*>* paramsOf(const Obj* o) {
    return o->kind == SymTags::FUN && o->typ != nullptr ? o->typ->argTyps() : nullptr;
}

// The entries of one name that a class's chain holds from its head down to
// where the chain enters the class the class jumps to on its line (to the
// chain's end at the top of the line), with the parameter types of each.
struct Run {
    ScopeEntry* head = nullptr;
    ScopeEntry* next = nullptr;  // where the chain goes on past the run
    const ClassObj* jump = nullptr;
    bool usable = false;
    std::vector<ScopeEntry*> entries;
    std::vector<uint64_t> keys;
    std::vector<bool> typed;
    std::vector<int32_t> untyped;
    std::unordered_map<uint64_t, std::vector<int32_t>> byKey;

    static constexpr size_t kScanned = 16;  // shorter runs are scanned

    // Visits the entries of `key` and of no parameter list in order;
    // answers whether a visit ended the walk.
    bool each(uint64_t key, const std::function<bool(Obj*)>& visit) const {
        if (entries.size() < kScanned) {
            for (size_t i = 0; i < entries.size(); i++)
                if ((!typed[i] || keys[i] == key) && visit(entries[i]->obj)) return true;
            return false;
        }
        static const std::vector<int32_t> none;
        auto it = byKey.find(key);
        const std::vector<int32_t>& ofKey = it != byKey.end() ? it->second : none;
        size_t a = 0;
        size_t b = 0;
        while (a < ofKey.size() || b < untyped.size()) {
            int32_t i = b == untyped.size() || (a < ofKey.size() && ofKey[a] < untyped[b]) ? ofKey[a++] : untyped[b++];
            if (visit(entries[static_cast<size_t>(i)]->obj)) return true;
        }
        return false;
    }
};

// The walks visiting entries now: the runs they hold are neither dropped
// nor made again meanwhile (a visit may start another walk).
int32_t visiting = 0;

// The run of k's chain of n, made when first asked for and kept for the
// stamp; null where its entries are not all complete, or at the top of
// the line where the chain goes on past the top class's entries.
const Run* runOf(const ClassObj* k, const Name* n, uint64_t stamp) {
    static uint64_t madeIn = 0;
    static std::unordered_map<const ClassObj*, std::unordered_map<const Name*, Run>> runs;
    if (madeIn != stamp) {
        if (visiting > 0) return nullptr;
        runs.clear();
        madeIn = stamp;
    }
    if (k->locals == nullptr || k->lineJump == nullptr) return nullptr;
    ScopeEntry* head = headOf(k->locals, n);
    Run& r = runs[k][n];
    if (r.head == head && r.jump == k->lineJump) return r.usable ? &r : nullptr;
    if (r.head != nullptr && visiting > 0) return nullptr;
    r = Run{};
    r.head = head;
    r.jump = k->lineJump;
    // The tables of the classes from k up to the one it jumps to.
    std::unordered_set<const Scope::Table*> tables;
    const ClassObj* j = k;
    do {
        if (j->locals == nullptr) return nullptr;
        tables.insert(j->locals->hashtable);
        j = j->superclass;
    } while (j != nullptr && j != k->lineJump && k->lineJump != k);
    ScopeEntry* e = head;
    for (; e->scope != nullptr && tables.count(e->scope->hashtable) != 0; e = nextOf(e, n)) {
        if ((e->obj->modifiers & SymTags::INCOMPLETE) != 0) return nullptr;
        const std::vector<Typ*>* params = paramsOf(e->obj);
        if (params == nullptr) r.untyped.push_back(static_cast<int32_t>(r.entries.size()));
        r.entries.push_back(e);
        r.keys.push_back(params != nullptr ? NameChain::signatureKey(*params) : 0);
        r.typed.push_back(params != nullptr);
    }
    if (r.entries.size() >= Run::kScanned) {
        for (size_t i = 0; i < r.entries.size(); i++)
            if (r.typed[i]) r.byKey[r.keys[i]].push_back(static_cast<int32_t>(i));
    }
    r.next = e;
    r.usable = k->lineJump != k || e->scope == nullptr;
    return r.usable ? &r : nullptr;
}

}  // namespace

uint64_t LineRuns::stamp() {
    static const Proj* proj = nullptr;
    static uint64_t epoch = 0;
    static uint64_t members = 0;
    static uint64_t stamp = 0;
    if (proj != Proj::cur || epoch != ClassObj::supertypesEpoch || members != ScopeChanges::members) {
        proj = Proj::cur;
        epoch = ClassObj::supertypesEpoch;
        members = ScopeChanges::members;
        stamp++;
    }
    return stamp;
}

bool LineRuns::walk(ScopeEntry* e, const Name* n, const std::vector<Typ*>& params,
                    const std::function<bool(Obj*)>& visit) {
    auto* k = dynamic_cast<ClassObj*>(e->scope->owner);
    if (k == nullptr || k->kind != SymTags::TYP || k->locals == nullptr || k->locals->hashtable != e->scope->hashtable ||
        k->placeInLine() == nullptr)
        return false;
    // Every run down to the top first: a walk that cannot go on by runs
    // has visited nothing.
    const uint64_t now = stamp();
    std::vector<const Run*> path;
    ScopeEntry* expected = e;
    for (const ClassObj* c = k;; c = c->lineJump) {
        const Run* r = runOf(c, n, now);
        if (r == nullptr || r->head != expected) return false;
        path.push_back(r);
        expected = r->next;
        if (c->lineJump == c) break;
    }
    const uint64_t key = NameChain::signatureKey(params);
    struct Visiting {
        Visiting() { visiting++; }
        ~Visiting() { visiting--; }
    } guard;
    for (const Run* r : path)
        if (r->each(key, visit)) break;
    return true;
}

}  // namespace compiler
