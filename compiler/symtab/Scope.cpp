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

Scope::Scope(Scope* next, Obj* owner, std::shared_ptr<Table> table)
    : next(next), owner(owner), hashtable(std::move(table)) {}

Scope::Scope(Scope* next, Obj* owner)
    : next(next), owner(owner), hashtable(std::make_shared<Table>(HASH_SIZE, sentinel())) {
    if (next != nullptr && next->hashtable) {
        for (int32_t i = 0; i < HASH_SIZE; i++) (*hashtable)[i] = (*next->hashtable)[i];
    }
}

Scope* Scope::duplicate() {
    Basic::assertTrue(valid, "scp76");
    Basic::assertTrue(!buried, "scp77");
    buried = true;
    return make<Scope>(this, owner, hashtable);
}

void Scope::leave() {
    Basic::assertTrue(valid && !buried, "scp87");
    if (next != nullptr) next->buried = false;
    valid = false;
    for (ScopeEntry* e = elems; e != nullptr; e = e->sibling) {
        int32_t i = e->obj->name->index & HASH_MASK;
        Basic::assertTrue((*hashtable)[i] == e, "scp94");
        (*hashtable)[i] = e->shadowed;
        e->shadowed = nullptr;
    }
}

void Scope::restoreEntry(ScopeEntry* e) {
    if (e == nullptr || e->shadowed != nullptr) return;
    restoreEntry(e->sibling);
    int32_t i = e->obj->name->index & HASH_MASK;
    e->shadowed = (*hashtable)[i];
    (*hashtable)[i] = e;
}

void Scope::restore() {
    Basic::assertTrue(!valid && !buried, "scp114");
    if (next != nullptr) next->buried = true;
    valid = true;
    restoreEntry(elems);
}

void Scope::enter(Obj* o) {
    Basic::assertTrue(valid && !buried, "scp125");
    int32_t i = o->name->index & HASH_MASK;
    ScopeEntry* e = make<ScopeEntry>(o, (*hashtable)[i], elems, this);
    (*hashtable)[i] = e;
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
        for (int32_t i = 0; i < HASH_SIZE; i++) {
            ScopeEntry* head = (*hashtable)[i];
            ScopeEntry* base = (*s->hashtable)[i];
            if (head == sentinel()) {
                (*hashtable)[i] = base;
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
    ScopeEntry* e = (*hashtable)[n->index & HASH_MASK];
    while (e->scope != nullptr && e->obj->name != n) e = e->shadowed;
    return e;
}

ScopeEntry* Scope::lookup(Name* n, int32_t pos) {
    Basic::assertTrue(valid && !buried, "scp181");
    ScopeEntry* e = (*hashtable)[n->index & HASH_MASK];
    while (e->scope != nullptr && e->obj->name != n) e = e->shadowed;
    if (e->obj != nullptr && (e->obj->modifiers & SymTags::INCOMPLETE) != 0) e->obj->complete(pos);
    return e;
}

Object* Scope::nextElement() {
    if (elems == nullptr) return nullptr;
    Obj* o = elems->obj;
    elems = elems->sibling;
    return o;
}

}  // namespace compiler
