// One lookup of a name from a site, at a place, through the interfaces of a
// class and of its superclasses.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace compiler {

class ClassObj;
class Env;
class Name;
class Obj;

// Interfaces that share superinterfaces (diamonds) are reached along many
// paths, as many as 2^depth: each is searched once per lookup, and what it
// answers once it answers on every path. A lookup of another name, site or
// place met on the way keeps its own answers.
class InterfaceSearch {
public:
    using Find = Obj* (*)(Env* env, ClassObj* site, ClassObj* c, Name* name, int32_t pos);

    // Becomes the search under way in `current`, unless one of the same
    // lookup already is; the one before is put back on leaving.
    InterfaceSearch(InterfaceSearch*& current, Env* env, ClassObj* site, Name* name, int32_t pos)
        : current_(current), outer_(current), env_(env), site_(site), name_(name), pos_(pos) {
        own_ = outer_ == nullptr || !outer_->same(env, site, name, pos);
        if (own_) current_ = this;
    }
    ~InterfaceSearch() {
        if (own_) current_ = outer_;
    }
    InterfaceSearch(const InterfaceSearch&) = delete;
    InterfaceSearch& operator=(const InterfaceSearch&) = delete;

    // find(env, site, i, name, pos), searched once in the lookup under way.
    static Obj* answer(InterfaceSearch* current, Find find, Env* env, ClassObj* site, ClassObj* i, Name* name,
                       int32_t pos) {
        if (current == nullptr || !current->same(env, site, name, pos)) return find(env, site, i, name, pos);
        auto it = current->answers_.find(i);
        if (it != current->answers_.end()) return it->second;
        Obj* r = find(env, site, i, name, pos);
        current->answers_.emplace(i, r);
        return r;
    }

private:
    bool same(Env* env, ClassObj* site, Name* name, int32_t pos) const {
        return env_ == env && site_ == site && name_ == name && pos_ == pos;
    }

    InterfaceSearch*& current_;
    InterfaceSearch* outer_;
    Env* env_;
    ClassObj* site_;
    Name* name_;
    int32_t pos_;
    bool own_ = false;
    std::unordered_map<ClassObj*, Obj*> answers_;
};

}  // namespace compiler
