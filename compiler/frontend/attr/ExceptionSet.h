// Sets of exception types (TypSet lists) grown one type at a time with an
// index that answers subtype questions along class chains.
#pragma once

#include <unordered_map>
#include <unordered_set>

#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

// A set of exception types built one type at a time, as TypSet::incl builds
// it, for the catch clauses of a try or the throws clause of a call: with
// thousands of types, asking each new type of every member is what costs.
// A set of a few types is asked as a list, with nothing built beside it.
// Past that, while every member is a class (no interface, no erroneous
// type), the members are indexed by class
// and every class above a member (its superclass chain and those of its own
// interfaces) is recorded: a class type is below a member exactly where its
// own chain or its interfaces' chains meet a member, and a member is below a
// new type only where the type's class is recorded above one. Everything
// else is left to the list operations, whose results the set always holds.
class ExceptionSet {
public:
    explicit ExceptionSet(TypSet* s) : set_(s) {
        for (TypSet* m = s; m != nullptr && size_ <= kListed; m = m->next) size_++;
        if (size_ > kListed) index();
    }

    TypSet* set() const { return set_; }

    // Whether t is a subtype of a member.
    bool covers(Typ* t) {
        if (!indexed_ || general_ || !plain(t)) return TypSet::elem(set_, t);
        int found = findAlong(t, t->obj);
        for (size_t i = 0; found == 0 && i < t->obj->interfaces.size(); i++) found = findAlong(t, t->obj->interfaces[i]);
        return found > 0 || (found < 0 && TypSet::elem(set_, t));
    }

    // t added, its subtypes among the members taken out.
    void include(Typ* t) {
        if (indexed_ && !general_ && plain(t) && above_.count(t->obj) == 0) {
            if (covers(t)) return;
            set_ = compiler::make<TypSet>(t, set_);
            add(t);
            return;
        }
        TypSet* before = set_;
        set_ = TypSet::incl(set_, t);
        if (set_ != before && (indexed_ || ++size_ > kListed)) index();
    }

private:
    static bool plain(const Typ* t) {
        return t != nullptr && t->tag == SymTags::CLASS && t->obj != nullptr &&
               (t->obj->modifiers & SymTags::INTERFACE) == 0;
    }

    // 1 where t is below the member met first along k's superclass chain, 0
    // where the chain meets none, -1 where the index cannot tell (a chain
    // longer than any usual hierarchy, or a member met that t's subtype
    // test refuses).
    int findAlong(Typ* t, ClassObj* k) {
        int32_t steps = 0;
        for (; k != nullptr; k = k->superclass) {
            if (++steps > ClassObj::kMaxHierarchyDepth) return -1;
            auto m = members_.find(k);
            if (m != members_.end()) return t->subtype(m->second) ? 1 : -1;
        }
        return 0;
    }

    void mark(ClassObj* k) {
        for (; k != nullptr && above_.insert(k).second; k = k->superclass) {
        }
    }

    void add(Typ* t) {
        if (!plain(t) || !members_.emplace(t->obj, t).second) {
            general_ = true;
            return;
        }
        mark(t->obj);
        for (ClassObj* i : t->obj->interfaces) mark(i);
    }

    void index() {
        indexed_ = true;
        members_.clear();
        above_.clear();
        general_ = false;
        for (TypSet* s = set_; s != nullptr && !general_; s = s->next) add(s->typ);
    }

    // Sets of up to this many types are only listed.
    static constexpr int32_t kListed = 8;

    TypSet* set_;
    // The members counted while only listed (an upper bound: an inclusion
    // may take members out).
    int32_t size_ = 0;
    bool indexed_ = false;
    bool general_ = false;
    std::unordered_map<const Obj*, Typ*> members_;
    std::unordered_set<const Obj*> above_;
};

}  // namespace compiler
