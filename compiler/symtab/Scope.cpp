/*
 * Keeps named symbols in hash tables whose chains run from the newest entry to a shared end entry.
 * duplicate opens an inner scope on the same table, enter pushes onto a chain, and leave pops what
 * the inner scope entered. A scope can also continue into another table, by construction over it
 * or by baseOn; that table is then frozen, since its entries lie on foreign chains. Names with
 * many entries get an index, built by chain and thrown away when links change. The valid and
 * buried flags hold callers to the innermost open scope.
 */
#include "compiler/symtab/Scope.h"

#include <algorithm>
#include <functional>

#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/ScopeChanges.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

ScopeEntry* Scope::sentinel() {
    // Shared by every scope of every context; never changed, never freed.
    static ScopeEntry entry(nullptr, nullptr, nullptr, nullptr);
    return &entry;
}

// Finds the next older entry of the same name and completes it if needed. The result is not null:
// the end of the chain, or an entry that was unlinked by leave, yields the sentinel, whose null
// scope stops the caller's loop.
ScopeEntry* ScopeEntry::next(int32_t pos) {
    if (obj == nullptr) return Scope::sentinel();
    ScopeEntry* e = shadowed;
    while (e != nullptr && e->scope != nullptr && e->obj->name->index != obj->name->index) e = e->shadowed;
    if (e == nullptr) return Scope::sentinel();
    if (e->obj != nullptr && (e->obj->modifiers & SymTags::INCOMPLETE) != 0) e->obj->complete(pos);
    return e;
}

// Counts link changes in tables that others build on. An index remembers the count at which it was
// made, and chain discards it once the two differ.
uint64_t Scope::linkChanges = 0;

namespace {
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

bool ownedByInterface(const Obj* o) {
    return o->owner != nullptr && o->owner->kind == SymTags::TYP && (o->owner->modifiers & SymTags::INTERFACE) != 0;
}

const std::vector<Typ*>* paramList(const Obj* o) {
    return o->kind == SymTags::FUN && o->typ != nullptr ? o->typ->argTyps() : nullptr;
}
}  // namespace

// Hashes the parameter count and the addresses of the types, in order. Different lists can share a
// key, so a match is a candidate and no proof.
uint64_t NameChain::signatureKey(const std::vector<Typ*>& params) {
    uint64_t h = params.size();
    for (Typ* t : params) h = mix(h, reinterpret_cast<uintptr_t>(t));
    return h;
}

uint64_t NameChain::firstParamKey(size_t arity, const Obj* firstClass) {
    return mix(arity, reinterpret_cast<uintptr_t>(firstClass));
}

// Entries arrive oldest first, and the lookup tables hold positions in that list, so a higher
// position means a newer entry.
void NameChain::add(ScopeEntry* e) {
    pastOwn = foreign = ofScope = Mark{};
    auto at = static_cast<int32_t>(entries.size());
    entries.push_back(e);
    const std::vector<Typ*>* params = paramList(e->obj);
    if (params == nullptr) {
        // Without parameters there is nothing to rule such an entry out, so withParamsOf adds it
        // to its result whatever the signature.
        untyped.push_back(at);
        return;
    }
    bySignature[signatureKey(*params)].push_back(at);
    byArity[static_cast<int64_t>(params->size())].push_back(at);
    const Obj* first = nullptr;
    if (!params->empty() && (*params)[0] != nullptr && (*params)[0]->tag == SymTags::CLASS) first = (*params)[0]->obj;
    byFirstParam[firstParamKey(params->size(), first)].push_back(at);
}

std::vector<int32_t> NameChain::withParamsOf(const Obj* o) const {
    static const std::vector<Typ*> none;
    const std::vector<Typ*>* params = o->typ != nullptr ? o->typ->argTyps() : nullptr;
    std::vector<int32_t> found = at(bySignature, signatureKey(params != nullptr ? *params : none));
    found.insert(found.end(), untyped.begin(), untyped.end());
    // Newest first, the order of a chain walk: signature matches 2 and 7 with untyped 4 give 7, 4,
    // 2.
    std::sort(found.begin(), found.end(), std::greater<int32_t>());
    return found;
}

Scope::Table::Table(size_t size) : buckets(size, Scope::sentinel()) {}

ScopeEntry*& Scope::Table::at(const Name* n) { return buckets[static_cast<size_t>(n->index) & mask()]; }

Scope::Scope(Scope* next, Obj* owner, Table* table) : next(next), owner(owner), hashtable(table) {}

Scope::Scope(Scope* next, Obj* owner)
    : next(next), owner(owner),
      hashtable(make<Table>(next != nullptr && next->hashtable ? next->hashtable->buckets.size()
                                                               : static_cast<size_t>(HASH_SIZE))) {
    // Copying the bucket heads makes the outer entries reachable from here while new ones stay
    // local. The outer table may no longer be rehashed, as that would relink entries these chains
    // run through.
    if (next != nullptr && next->hashtable) {
        hashtable->buckets = next->hashtable->buckets;
        next->hashtable->frozen = true;
    }
}

void Scope::dropIndex() {
    hashtable->index.reset();
    // Entries of a frozen table lie on other tables' chains too.
    if (hashtable->frozen) linkChanges++;
}

// The size must be a power of two times the old one, because buckets are picked by masking. Going
// from 4 to 16 buckets, old chain 1 is spread over 1, 5, 9 and 13, and a name with index 13 lands
// in 13.
void Scope::rehash(size_t size) {
    Table& t = *hashtable;
    t.index.reset();
    const size_t oldSize = t.buckets.size();
    std::vector<ScopeEntry*> grown(size, sentinel());
    std::vector<ScopeEntry*> own;
    for (size_t i = 0; i < oldSize; i++) {
        // The entries of this table come first in each chain, newest first;
        // what follows belongs to other tables and stays as it is.
        own.clear();
        ScopeEntry* e = t.buckets[i];
        while (e->scope != nullptr && e->scope->hashtable == &t) {
            own.push_back(e);
            e = e->shadowed;
        }
        // The foreign tail is shared by the new buckets that stem from this one.
        for (size_t j = i; j < size; j += oldSize) grown[j] = e;
        // Pushed oldest first, so the newest ends up at the head again.
        for (auto it = own.rbegin(); it != own.rend(); ++it) {
            ScopeEntry*& head = grown[static_cast<size_t>((*it)->obj->name->index) & (size - 1)];
            (*it)->shadowed = head;
            head = *it;
        }
    }
    t.buckets = std::move(grown);
}

Scope* Scope::duplicate() { return duplicate(Zone::current()); }

Scope* Scope::duplicate(Zone& zone) {
    Basic::assertTrue(valid, "scp76");
    Basic::assertTrue(!buried, "scp77");
    buried = true;
    return zone.create<Scope>(this, owner, hashtable);
}

// Closes the innermost scope and reopens its parent. Its entries are unlinked newest first and
// must each head their chain at that moment. The elems list is kept, so that restore can link them
// again.
void Scope::leave() {
    Basic::assertTrue(valid && !buried, "scp87");
    if (next != nullptr) next->buried = false;
    valid = false;
    if (elems != nullptr) dropIndex();
    for (ScopeEntry* e = elems; e != nullptr; e = e->sibling) {
        if (e->obj->kind == SymTags::FUN) ScopeChanges::methods++;
        ScopeEntry*& head = hashtable->at(e->obj->name);
        Basic::assertTrue(head == e, "scp94");
        head = e->shadowed;
        // Null marks the entry as unlinked, which restoreEntry tests; a linked entry points at
        // least to the sentinel.
        e->shadowed = nullptr;
        hashtable->live--;
    }
}

void Scope::restoreEntry(ScopeEntry* e) {
    if (e == nullptr || e->shadowed != nullptr) return;
    // The older siblings go in first, which rebuilds the chains in the order leave took them down.
    restoreEntry(e->sibling);
    if (ownedByInterface(e->obj)) ScopeChanges::members++;
    if (e->obj->kind == SymTags::FUN) ScopeChanges::methods++;
    ScopeEntry*& head = hashtable->at(e->obj->name);
    e->shadowed = head;
    head = e;
    hashtable->live++;
}

void Scope::restore() {
    Basic::assertTrue(!valid && !buried, "scp114");
    if (next != nullptr) next->buried = true;
    valid = true;
    if (elems != nullptr) dropIndex();
    restoreEntry(elems);
}

void Scope::enter(Obj* o) {
    Basic::assertTrue(valid && !buried, "scp125");
    Table& t = *hashtable;
    // Chains stay short: four times the buckets once there are twice as
    // many entries as buckets.
    if (!t.frozen && static_cast<size_t>(t.live) >= 2 * t.buckets.size()) rehash(4 * t.buckets.size());
    if (ownedByInterface(o)) ScopeChanges::members++;
    if (o->kind == SymTags::FUN) ScopeChanges::methods++;
    // Taken after the rehash, since this refers to a bucket that growing would replace.
    ScopeEntry*& head = t.at(o->name);
    ScopeEntry* e = make<ScopeEntry>(o, head, elems, this);
    head = e;
    t.live++;
    elems = e;
    if (t.index) {
        // The new entry heads its name's chain: an indexed chain takes it
        // last, or is made again when next asked for.
        auto it = t.index->find(o->name);
        if (it != t.index->end()) {
            if ((o->modifiers & SymTags::INCOMPLETE) == 0) it->second->add(e);
            else t.index->erase(it);
        }
    }
    // An owner already set is kept, as for interface members that include enters here.
    if (o->owner == nullptr) o->owner = owner;
}

// An entry counts as present if it was made in this very scope with the same name and kind. A
// namesake further out, or one of another kind, does not prevent the entry.
void Scope::enterIfAbsent(Obj* o) {
    ScopeEntry* e = lookupWithoutCompleting(o->name);
    while (e->scope == this && e->obj->kind != o->kind) e = e->next();
    if (e->scope != this) enter(o);
}

void Scope::include(Scope* s) {
    if (s == nullptr) return;
    Basic::assertTrue(s->owner == nullptr || (s->owner->modifiers & SymTags::INTERFACE) != 0, "scp151");
    // Outer scopes of the same owner are included first, so the members of the inner one end up
    // ahead of them.
    if (s->next != nullptr && s->next->owner == s->owner) include(s->next);
    for (ScopeEntry* e = s->elems; e != nullptr; e = e->sibling) enter(e->obj);
}

void Scope::baseOn(Scope* s) {
    ScopeChanges::members++;
    if (s != nullptr) {
        dropIndex();
        Table& t = *hashtable;
        Table& b = *s->hashtable;
        // Each chain here ends in the base chain of its bucket, so there must
        // be at least as many buckets here as in the base.
        if (t.buckets.size() < b.buckets.size()) {
            Basic::assertTrue(!t.frozen, "scp108");
            rehash(b.buckets.size());
        }
        b.frozen = true;
        // With 16 buckets here and 4 in the base, chain 13 continues into base chain 1, as 13 & 3
        // is 1.
        for (size_t i = 0; i < t.buckets.size(); i++) {
            ScopeEntry* head = t.buckets[i];
            ScopeEntry* base = b.buckets[i & b.mask()];
            if (head == sentinel()) {
                t.buckets[i] = base;
            } else {
                ScopeEntry* e = head;
                while (e->shadowed != sentinel()) e = e->shadowed;
                e->shadowed = base;
            }
        }
    }
    next = s;
}

ScopeEntry* Scope::lookupWithoutCompleting(Name* n) {
    Basic::assertTrue(valid && !buried, "scp198");
    ScopeEntry* e = hashtable->at(n);
    while (e->scope != nullptr && e->obj->name != n) e = e->shadowed;
    return e;
}

// Returns null when the caller has to walk the chain itself. Otherwise the result belongs to the
// table and lasts until its index is dropped or the name is removed from it.
NameChain* Scope::chain(Name* n) {
    Basic::assertTrue(valid && !buried, "scp181");
    Table& t = *hashtable;
    if (t.index && t.indexLinks != linkChanges) t.index.reset();
    if (t.index) {
        auto it = t.index->find(n);
        if (it != t.index->end()) return it->second.get();
    }
    auto nextOf = [n](ScopeEntry* e) {
        e = e->shadowed;
        while (e != nullptr && e->scope != nullptr && e->obj->name != n) e = e->shadowed;
        return e;
    };
    // Only a name of many entries entered here is indexed (they head its
    // chain): a chain long by what it inherits is walked as it is, so that
    // each of a long line of classes keeps no copy of the entries above it.
    ScopeEntry* head = lookupWithoutCompleting(n);
    size_t own = 0;
    for (ScopeEntry* e = head; own < kIndexedChain && e != nullptr && e->scope != nullptr && e->scope->hashtable == &t;
         e = nextOf(e))
        own++;
    if (own < kIndexedChain) return nullptr;
    // The chain as next() walks it, but completing nothing: a chain that
    // holds an incomplete entry is left to the walk that completes it.
    std::vector<ScopeEntry*> found;
    for (ScopeEntry* e = head; e != nullptr && e->scope != nullptr; e = nextOf(e)) {
        if ((e->obj->modifiers & SymTags::INCOMPLETE) != 0) return nullptr;
        found.push_back(e);
    }
    auto c = std::make_unique<NameChain>();
    c->entries.reserve(found.size());
    // Added oldest first, so that enter can later append a newer entry at the end.
    for (auto r = found.rbegin(); r != found.rend(); ++r) c->add(*r);
    if (!t.index) {
        t.index = std::make_unique<std::unordered_map<const Name*, std::unique_ptr<NameChain>>>();
        t.indexLinks = linkChanges;
    }
    NameChain* result = c.get();
    t.index->emplace(n, std::move(c));
    return result;
}

ScopeEntry* Scope::lookup(Name* n, int32_t pos) {
    Basic::assertTrue(valid && !buried, "scp181");
    ScopeEntry* e = hashtable->at(n);
    while (e->scope != nullptr && e->obj->name != n) e = e->shadowed;
    // Completes the first match alone; older entries of the name are completed as next reaches
    // them.
    if (e->obj != nullptr && (e->obj->modifiers & SymTags::INCOMPLETE) != 0) e->obj->complete(pos);
    return e;
}

}  // namespace compiler
