/*
 * Steps cursors along the linked lists of the symbol table, where the cursor field is the whole
 * state of a walk. Reading past the end yields nullptr, while popping or peeking an empty stack
 * throws. The member cursor skips entries of other kinds inside hasMoreElements, and nextElement
 * relies on that skip.
 */
#include "compiler/symtab/Enumerations.h"

namespace compiler {

Object* TypSetEnumeration::nextElement() {
    if (cur == nullptr) return nullptr;
    Typ* t = cur->typ;
    cur = cur->next;
    return t;
}

Object* ElementEnumeration::nextElement() {
    if (elems == nullptr) return nullptr;
    Obj* o = elems->obj;
    elems = elems->sibling;
    return o;
}

MemberEnumeration::MemberEnumeration(Scope* scope, Name* name, int32_t kind)
    : e(scope && name ? scope->lookup(name) : Scope::sentinel()), scope(scope), kind(kind) {}

// An entry of another scope ends the walk, even if more entries follow it.
bool MemberEnumeration::hasMoreElements() {
    while (e->scope == scope && e->scope != nullptr && e->obj->kind != kind) e = e->next();
    return e->scope != nullptr && e->scope == scope;
}

Object* MemberEnumeration::nextElement() {
    if (!hasMoreElements()) return nullptr;
    Obj* o = e->obj;
    e = e->next();
    return o;
}

Object* LinkedStack::pop() {
    if (elems == nullptr) throw CompilerError("assertion failed: empty stack");
    Object* o = elems->head;
    elems = elems->tail;
    return o;
}

Object* LinkedStack::top() const {
    if (elems == nullptr) throw CompilerError("assertion failed: empty stack");
    return elems->head;
}

}  // namespace compiler
