// Enumerations over the live structures of the symbol table (no snapshots),
// and a LIFO stack of list cells.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/ObjRef.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Basic.h"
#include "compiler/util/Errors.h"
#include "compiler/util/LinkedList.h"

namespace compiler {

class ArrayEnumeration : public Object, public Enumeration {
public:
    int32_t next;
    std::vector<Object*> elems;

    explicit ArrayEnumeration(std::vector<Object*> elems, int32_t start = 0)
        : next(start), elems(std::move(elems)) {}
    template <class T>
    static ArrayEnumeration* of(const std::vector<T*>& array, int32_t start = 0) {
        return make<ArrayEnumeration>(std::vector<Object*>(array.begin(), array.end()), start);
    }
    bool hasMoreElements() override { return next >= 0 && next < static_cast<int32_t>(elems.size()); }
    Object* nextElement() override { return hasMoreElements() ? elems[next++] : nullptr; }
};

class TypSetEnumeration : public Object, public Enumeration {
public:
    TypSet* cur;
    explicit TypSetEnumeration(TypSet* s) : cur(s) {}
    bool hasMoreElements() override { return cur != nullptr; }
    Object* nextElement() override;
};

// The symbols along a scope's element chain (from `ScopeEntry::sibling`),
// newest first; an enumeration from no entry is empty.
class ElementEnumeration : public Object, public Enumeration {
public:
    ScopeEntry* elems;
    explicit ElementEnumeration(ScopeEntry* elems) : elems(elems) {}
    bool hasMoreElements() override { return elems != nullptr; }
    Object* nextElement() override;
};

// Symbols of one scope with one name and exactly one kind, newest first.
class MemberEnumeration : public Object, public Enumeration {
public:
    ScopeEntry* e;
    Scope* scope;
    int32_t kind;
    MemberEnumeration(Scope* scope, Name* name, int32_t kind);
    bool hasMoreElements() override;
    Object* nextElement() override;
};

// The symbols a pool refers to with one full name and kind, as ObjRef
// records. The pool type must offer `scope` (the assembled reference scope,
// absent before assembling) and `lines` (per index, an IntBlockList*).
// An unassembled pool yields nothing.
template <class PoolT>
class ReferenceEnumerationT : public Object, public Enumeration {
public:
    ScopeEntry* e;
    PoolT* pool;
    Name* fullname;
    int32_t kind;
    ReferenceEnumerationT(PoolT* pool, Name* fullname, int32_t kind)
        : e(pool && pool->scope ? pool->scope->lookup(Basic::shortName(fullname)) : Scope::sentinel()),
          pool(pool), fullname(fullname), kind(kind) {}
    bool hasMoreElements() override {
        while (e->scope != nullptr && (e->obj->kind != kind || e->obj->fullName() != fullname)) e = e->next();
        return e->scope != nullptr;
    }
    Object* nextElement() override {
        if (!hasMoreElements()) return nullptr;
        Obj* o = e->obj;
        e = e->next();
        return make<ObjRef>(o, lineList(o->forward));
    }

private:
    IntBlockList* lineList(int32_t i) const {
        return i >= 0 && static_cast<size_t>(i) < pool->lines.size() ? pool->lines[i] : nullptr;
    }
};

// Every symbol entry of a pool, in index order, as ObjRef records. The pool
// type must offer `pp` (entries in use), `pool` (the entries) and `lines`.
template <class PoolT>
class PoolEnumerationT : public Object, public Enumeration {
public:
    int32_t next = 1;
    PoolT* pool;
    explicit PoolEnumerationT(PoolT* pool) : pool(pool) {}
    bool hasMoreElements() override {
        if (pool == nullptr) return false;
        for (; next < pool->pp; next++) {
            if (dynamic_cast<Obj*>(pool->pool[next]) != nullptr) return true;
        }
        return false;
    }
    Object* nextElement() override {
        if (!hasMoreElements()) return nullptr;
        Obj* o = dynamic_cast<Obj*>(pool->pool[next]);
        IntBlockList* l = static_cast<size_t>(next) < pool->lines.size() ? pool->lines[next] : nullptr;
        next++;
        return make<ObjRef>(o, l);
    }
};

// A LIFO stack of list cells (used by tree transformations). Named apart from
// the vector-based Stack of the utilities.
class LinkedStack : public Object {
public:
    LinkedList* elems = nullptr;
    int32_t size() const { return LinkedList::length(elems); }
    void push(Object* o) { elems = make<LinkedList>(o, elems); }
    // pop and top of an empty stack raise CompilerError.
    Object* pop();
    Object* top() const;
};

}  // namespace compiler
