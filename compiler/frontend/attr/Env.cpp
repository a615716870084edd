/*
 * Builds the nested environments of attribution and, when scratch rooms are enabled, allocates a
 * method's block environments and scopes in one reusable zone. Opening a room redirects the
 * scratch allocators to it; closing it either recycles the memory or hands the room to the current
 * zone. The open and spare rooms are file-wide state, so one room at most is open at a time.
 */
#include "compiler/frontend/attr/Env.h"

#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Scope.h"

namespace compiler {

Env::Env(TopLevel* unit, Obj* owner)
    : parent(unit), toplevel(unit), scope(make<Scope>(nullptr, owner)), thrown(make<ThrownCell>()) {}

// The thrown cell is shared by pointer, so an exception recorded in a nested environment shows in
// the enclosing one. selectType, anonymousSuper, inImport and inSupertypes are not inherited and
// start false.
Env::Env(Env* encl, AST* parent)
    : next(encl),
      outer(encl->outer),
      parent(parent),
      toplevel(encl->toplevel),
      enclFun(encl->enclFun),
      enclMeth(encl->enclMeth),
      enclClass(encl->enclClass),
      scope(encl->scope),
      reported(encl->reported),
      thrown(encl->thrown),
      isStatic(encl->isStatic),
      isSelfCall(encl->isSelfCall),
      selectSuper(encl->selectSuper),
      evalInit(encl->evalInit) {}

Env::Env(Env* encl, AST* parent, Scope* scope) : Env(encl, parent) { this->scope = scope; }

namespace {
// Small blocks: a method's environments take a few hundred bytes to a few
// kilobytes, and a kept room should hold little more than that.
struct Room : Object {
    Zone zone{Zone::kSmallestBlock};
    std::vector<Env**> slots;
    bool kept = false;
};
Room* openRoom = nullptr;
Room* spareRoom = nullptr;  // a dropped room's bookkeeping, for the next method
}  // namespace

MethodScratch::Open::Open() : active_(enabled && openRoom == nullptr) {
    if (!active_) return;
    openRoom = spareRoom != nullptr ? std::exchange(spareRoom, nullptr) : new Room;
    // Baseline for the destructor: a room opened with one exception already in flight closes
    // normally at a count of 1 and is kept at 2.
    unwinding_ = std::uncaught_exceptions();
}

MethodScratch::Open::~Open() {
    if (!active_) return;
    Room* room = std::exchange(openRoom, nullptr);
    if (room->kept || std::uncaught_exceptions() > unwinding_) {
        room->slots.clear();
        room->slots.shrink_to_fit();
        try {
            Zone::current().adopt(room);
        } catch (...) {
            // Out of memory while unwinding: the room is left to the process.
        }
        return;
    }
    // Clears the tree fields before the zone is reset, so none is left pointing into reused
    // memory. The fields themselves must still exist here.
    for (Env** slot : room->slots) *slot = nullptr;
    room->slots.clear();
    room->zone.reset();
    room->kept = false;
    spareRoom = room;
}

Env* MethodScratch::env(Env* encl, AST* parent) {
    return openRoom != nullptr ? openRoom->zone.create<Env>(encl, parent) : make<Env>(encl, parent);
}

Env* MethodScratch::env(Env* encl, AST* parent, Scope* scope) {
    return openRoom != nullptr ? openRoom->zone.create<Env>(encl, parent, scope) : make<Env>(encl, parent, scope);
}

Scope* MethodScratch::duplicate(Scope* scope) {
    return openRoom != nullptr ? scope->duplicate(openRoom->zone) : scope->duplicate();
}

void MethodScratch::clearLater(Env** slot) {
    // Tests the slot's present value, so the environment must be stored before this call; one made
    // outside the room is left alone.
    if (openRoom != nullptr && openRoom->zone.owns(*slot)) openRoom->slots.push_back(slot);
}

void MethodScratch::keep() {
    if (openRoom != nullptr) openRoom->kept = true;
}

bool Env::isInterface() const {
    return parent != nullptr && parent->tag == ASTTags::CLASSDEF && enclClass != nullptr &&
           (enclClass->mods & SymTags::INTERFACE) != 0;
}

void Env::printscopes() const {
    for (const Env* e = this; e != nullptr && e->outer != nullptr; e = e->outer) {
        std::cout << std::string(30, '-') << '\n';
        // A scope whose next is itself ends the chain, which would otherwise loop forever.
        for (Scope* s = e->scope; s != nullptr; s = s->next == s ? nullptr : s->next) {
            if (s->owner != nullptr) std::cout << s->owner->toString() << ": ";
            for (ScopeEntry* x = s->elems; x != nullptr; x = x->sibling) std::cout << x->obj->toString() << ' ';
            std::cout << '\n';
        }
    }
}

// The locals stack is shared with the enclosing record, not copied, while javaLabel starts out
// null.
Tenv::Tenv(Tenv* encl)
    : next(encl),
      tag(encl->tag),
      unit(encl->unit),
      mainClass(encl->mainClass),
      enclClass(encl->enclClass),
      enclFun(encl->enclFun),
      enclLoop(encl->enclLoop),
      locals(encl->locals),
      thisSym(encl->thisSym),
      entryLabel(encl->entryLabel),
      exitLabel(encl->exitLabel) {}

Tenv* Tenv::newEnv(int32_t t) {
    Tenv* e = make<Tenv>(this);
    e->tag = t;
    return e;
}

Tenv* Tenv::newLoopEnv(int32_t loop, int32_t t) {
    Tenv* e = newEnv(t);
    e->enclLoop = loop;
    return e;
}

}  // namespace compiler
