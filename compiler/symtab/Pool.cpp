/*
 * Numbers the entries of a class's constant pool and gathers the source lines that refer to them.
 * put hands out the next free index and stores it in the entry, and addLine attaches lines to an
 * index. When a class's references are asked for, the finals its code used are entered first;
 * assembleRefs then passes the lines of method and array types on to the classes they mention and
 * leaves sorted lists without duplicates. Those requests arrive through hooks on ClassObj, which
 * the making of a pool installs.
 */
#include "compiler/symtab/Pool.h"

#include <utility>

#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Enumerations.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

namespace {

using ReferenceEnumeration = ReferenceEnumerationT<Pool>;
using PoolEnumeration = PoolEnumerationT<Pool>;

// Enters the finals a class's code used, then consolidates the line lists.
void prepareRefs(ClassObj* c) {
    Pool* p = c->pool;
    if (c->usedFinals != nullptr) {
        for (ScopeEntry* e = c->usedFinals->elems; e != nullptr; e = e->sibling) {
            // A member's owner goes in ahead of the member. An object already in this pool keeps
            // its index, so repeated finals add nothing.
            if (e->obj->owner != nullptr && e->obj->kind != Obj::TYP) p->put(e->obj->owner);
            p->put(e->obj);
        }
        c->usedFinals = nullptr;
    }
    // The finals must be in by now, because a second call of assembleRefs on the same pool returns
    // at once.
    p->assembleRefs();
}

Enumeration* classReferences(ClassObj* c) {
    prepareRefs(c);
    return make<PoolEnumeration>(c->pool);
}

Enumeration* classReferencesNamed(ClassObj* c, Name* fullname, int32_t kind) {
    prepareRefs(c);
    return make<ReferenceEnumeration>(c->pool, fullname, kind);
}

void installHooks() {
    ClassObj::poolHooks.references = classReferences;
    ClassObj::poolHooks.referencesNamed = classReferencesNamed;
}

bool isWide(const Forwardable* o) {
    Forwardable::PoolKind k = o->poolKind();
    return k == Forwardable::PoolKind::Long || k == Forwardable::PoolKind::Double;
}

}  // namespace

Pool::Pool() : pool(INITIAL_SIZE, nullptr), lines(INITIAL_SIZE, nullptr) { installHooks(); }

Pool::Pool(std::vector<Forwardable*> entries, std::vector<IntBlockList*> lineLists)
    : pool(std::move(entries)), lines(std::move(lineLists)) {
    if (lines.size() < pool.size()) lines.resize(pool.size(), nullptr);
    installHooks();
}

void Pool::doublePool() {
    size_t n = pool.size() < 1 ? 1 : pool.size() * 2;
    pool.resize(n, nullptr);
    lines.resize(n, nullptr);
}

// Returns the index the entry already has here, or appends it. A long or double takes two indexes,
// as the class-file format demands: with pp at 5 it gets 5, slot 6 stays null and pp becomes 7.
int32_t Pool::put(Forwardable* o) {
    int32_t f = o->forward;
    if (f > 0 && f < pp && static_cast<size_t>(f) < pool.size() && pool[f] == o) return f;
    o->forwardTo(pp);
    if (static_cast<size_t>(pp) >= pool.size()) doublePool();
    pool[pp++] = o;
    if (isWide(o)) {
        if (static_cast<size_t>(pp) >= pool.size()) doublePool();
        pool[pp++] = nullptr;
    }
    return o->forward;
}

// Strings and name-and-type pairs are matched by value, other kinds by identity in put. An equal
// second object gets the first one's index back while its own forward field stays as it was, so
// callers need the returned value.
int32_t Pool::putHashed(Forwardable* o) {
    Forwardable::PoolKind k = o->poolKind();
    if (k != Forwardable::PoolKind::String && k != Forwardable::PoolKind::NameType) return put(o);
    auto it = seen.find(o);
    if (it != seen.end()) return it->second;
    int32_t i = put(o);
    seen.emplace(o, i);
    return i;
}

void Pool::addLine(int32_t index, int32_t line) {
    if (index <= 0 || static_cast<size_t>(index) >= lines.size()) return;
    lines[index] = IntBlockList::add(lines[index], line);
}

// Needs equal values side by side, hence the sort before it: 3, 3, 5, 5, 9 becomes 3, 5, 9.
std::vector<int32_t> Pool::mergeDups(std::vector<int32_t> a) const {
    if (a.empty()) return a;
    size_t j = 0;
    for (size_t i = 1; i < a.size(); i++) {
        if (a[i] != a[j]) a[++j] = a[i];
    }
    a.resize(j + 1);
    return a;
}

void Pool::sort(std::vector<int32_t>& a, int32_t low, int32_t high) {
    while (low < high) {
        int32_t pivot = a[low + (high - low) / 2];
        int32_t i = low, j = high;
        while (i <= j) {
            while (a[i] < pivot) i++;
            while (a[j] > pivot) j--;
            if (i <= j) {
                std::swap(a[i], a[j]);
                i++;
                j--;
            }
        }
        // Recurse on the smaller part so the depth stays logarithmic.
        if (j - low < high - i) {
            sort(a, low, j);
            low = i;
        } else {
            sort(a, i, high);
            high = j;
        }
    }
}

void Pool::assembleRefs() {
    // A scope that is set marks the work as done.
    if (scope != nullptr) return;
    scope = make<Scope>(nullptr, nullptr);
    // pp is read afresh on each round because decompose can append classes, which are then visited
    // too.
    for (int32_t i = 1; i < pp; i++) {
        Forwardable* e = pool[i];
        if (auto* o = dynamic_cast<Obj*>(e)) {
            scope->enter(o);
            // No lines are passed on for a member's type; this just brings the classes it mentions
            // into the pool.
            decompose(o->typ, nullptr);
            o->forward = i;
        } else if (auto* t = dynamic_cast<Typ*>(e); t != nullptr && !t->isConstant()) {
            decompose(t, lines[i]);
        }
    }
    // Has to wait for the loop above to finish, since decompose may add lines to entries at lower
    // or higher indexes.
    for (int32_t i = 1; i < pp; i++) {
        IntBlockList* chain = lines[i];
        if (chain == nullptr) continue;
        std::vector<int32_t> all;
        for (IntBlockList* b = chain; b != nullptr; b = b->next) {
            for (size_t k = static_cast<size_t>(b->top); k < b->elems.size(); k++) all.push_back(b->elems[k]);
        }
        if (all.size() >= 2) {
            sort(all, 0, static_cast<int32_t>(all.size()) - 1);
            all = mergeDups(std::move(all));
        }
        IntBlockList* block = make<IntBlockList>(nullptr, static_cast<int32_t>(all.size()));
        block->elems = all;
        block->top = 0;
        lines[i] = block;
    }
}

void Pool::decompose(Typ* t, IntBlockList* blocks) {
    if (t == nullptr) return;
    switch (t->tag) {
        case Typ::CLASS: {
            ClassObj* c = t->obj;
            if (c == nullptr) return;
            int32_t index = 0;
            if (scope != nullptr) {
                // Members and other classes can share the name, so kind and full name decide.
                for (ScopeEntry* e = scope->lookup(c->name); e->scope != nullptr; e = e->next()) {
                    if (e->obj->kind == Obj::TYP && e->obj->fullName() == c->fullName()) {
                        index = e->obj->forward;
                        break;
                    }
                }
            }
            if (index == 0) index = put(c);
            for (IntBlockList* b = blocks; b != nullptr; b = b->next) {
                for (size_t k = static_cast<size_t>(b->top); k < b->elems.size(); k++) addLine(index, b->elems[k]);
            }
            return;
        }
        case Typ::ARRAY: decompose(t->elemTyp(), blocks); return;
        case Typ::FUNCTION:
            decompose(t->resTyp(), blocks);
            for (Typ* a : *t->argTyps()) decompose(a, blocks);
            for (TypSet* s = t->thrownExcs(); s != nullptr; s = s->next) decompose(s->typ, blocks);
            return;
        default: return;
    }
}

}  // namespace compiler
