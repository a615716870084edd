#include "compiler/symtab/Scope.h"

#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"

namespace compiler {

ScopeEntry* Scope::sentinel() {
    // Shared by every scope of every context; never changed, never freed.
    static ScopeEntry entry(nullptr, nullptr, nullptr, nullptr);
    return &entry;
}

ScopeEntry* ScopeEntry::next(int32_t pos) {
    if (obj == nullptr) return Scope::sentinel();
    ScopeEntry* e = shadowed;
    while (e != nullptr && e->scope != nullptr && e->obj->name->index != obj->name->index) e = e->shadowed;
    if (e == nullptr) return Scope::sentinel();
    if (e->obj != nullptr && (e->obj->modifiers & SymTags::INCOMPLETE) != 0) e->obj->complete(pos);
    return e;
}

Scope::Table::Table(size_t size) : buckets(size, Scope::sentinel()) {}

ScopeEntry*& Scope::Table::at(const Name* n) { return buckets[static_cast<size_t>(n->index) & mask()]; }

Scope::Scope(Scope* next, Obj* owner, Table* table) : next(next), owner(owner), hashtable(table) {}

Scope::Scope(Scope* next, Obj* owner)
    : next(next), owner(owner),
      hashtable(make<Table>(next != nullptr && next->hashtable ? next->hashtable->buckets.size()
                                                               : static_cast<size_t>(HASH_SIZE))) {
    if (next != nullptr && next->hashtable) {
        hashtable->buckets = next->hashtable->buckets;
        next->hashtable->frozen = true;
    }
}

void Scope::rehash(size_t size) {
    Table& t = *hashtable;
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
        for (size_t j = i; j < size; j += oldSize) grown[j] = e;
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

void Scope::leave() {
    Basic::assertTrue(valid && !buried, "scp87");
    if (next != nullptr) next->buried = false;
    valid = false;
    for (ScopeEntry* e = elems; e != nullptr; e = e->sibling) {
        ScopeEntry*& head = hashtable->at(e->obj->name);
        Basic::assertTrue(head == e, "scp94");
        head = e->shadowed;
        e->shadowed = nullptr;
        hashtable->live--;
    }
}

void Scope::restoreEntry(ScopeEntry* e) {
    if (e == nullptr || e->shadowed != nullptr) return;
    restoreEntry(e->sibling);
    ScopeEntry*& head = hashtable->at(e->obj->name);
    e->shadowed = head;
    head = e;
    hashtable->live++;
}

void Scope::restore() {
    Basic::assertTrue(!valid && !buried, "scp114");
    if (next != nullptr) next->buried = true;
    valid = true;
    restoreEntry(elems);
}

void Scope::enter(Obj* o) {
    Basic::assertTrue(valid && !buried, "scp125");
    Table& t = *hashtable;
    // Chains stay short: four times the buckets once there are twice as
    // many entries as buckets.
    if (!t.frozen && static_cast<size_t>(t.live) >= 2 * t.buckets.size()) rehash(4 * t.buckets.size());
    ScopeEntry*& head = t.at(o->name);
    ScopeEntry* e = make<ScopeEntry>(o, head, elems, this);
    head = e;
    t.live++;
    elems = e;
    if (o->owner == nullptr) o->owner = owner;
}

void Scope::enterIfAbsent(Obj* o) {
    ScopeEntry* e = lookupWithoutCompleting(o->name);
    while (e->scope == this && e->obj->kind != o->kind) e = e->next();
    if (e->scope != this) enter(o);
}

void Scope::include(Scope* s) {
    if (s == nullptr) return;
    Basic::assertTrue(s->owner == nullptr || (s->owner->modifiers & SymTags::INTERFACE) != 0, "scp151");
    if (s->next != nullptr && s->next->owner == s->owner) include(s->next);
    for (ScopeEntry* e = s->elems; e != nullptr; e = e->sibling) enter(e->obj);
}

void Scope::baseOn(Scope* s) {
    if (s != nullptr) {
        Table& t = *hashtable;
        Table& b = *s->hashtable;
        // Each chain here ends in the base chain of its bucket, so there must
        // be at least as many buckets here as in the base.
        if (t.buckets.size() < b.buckets.size()) {
            Basic::assertTrue(!t.frozen, "scp108");
            rehash(b.buckets.size());
        }
        b.frozen = true;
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

ScopeEntry* Scope::lookup(Name* n, int32_t pos) {
    Basic::assertTrue(valid && !buried, "scp181");
    ScopeEntry* e = hashtable->at(n);
    while (e->scope != nullptr && e->obj->name != n) e = e->shadowed;
    if (e->obj != nullptr && (e->obj->modifiers & SymTags::INCOMPLETE) != 0) e->obj->complete(pos);
    return e;
}

}  // namespace compiler
