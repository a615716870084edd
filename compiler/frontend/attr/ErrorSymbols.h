// The symbols a failed lookup answers instead of a real one. Each knows how
// to report itself; `Attr::access` makes it do so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/symtab/Obj.h"

namespace compiler {

class Typ;

class NameError : public Obj {
public:
    explicit NameError(int32_t kind) : Obj(0, kind, nullptr, nullptr, nullptr) {}
    // argtypes: absent unless a method was wanted.
    virtual void report(int32_t pos, ClassObj* site, Name* name, const std::vector<Typ*>* argtypes);
    // The message itself, whatever the site inherits.
    void say(int32_t pos, ClassObj* site, Name* name, const std::vector<Typ*>* argtypes);

    // The shared not-found symbols (made on first use; never modified).
    static NameError* otherFunFound();
    static NameError* varNotFound();
    static NameError* funNotFound();
    static NameError* typeNotFound();
};

class AmbiguityError : public NameError {
public:
    AmbiguityError(Obj* obj1, Obj* obj2) : NameError(AMBIGUOUS), obj1(obj1), obj2(obj2) {}
    Obj* obj1;
    Obj* obj2;
    void report(int32_t pos, ClassObj* site, Name* name, const std::vector<Typ*>* argtypes) override;
};

class LoadFailure : public NameError {
public:
    // loadKind: 2 class, 1 package, 3 class or package.
    LoadFailure(std::string fault, int32_t loadKind, Name* classname)
        : NameError(LOADERROR), fault(std::move(fault)), loadKind(loadKind), classname(classname) {}
    std::string fault;  // the failure's message
    int32_t loadKind;
    Name* classname;
    // The failure as "<error class>: <message>".
    std::string faultClass = "LoadError";
    // The class file is there but could not be read: the name is the
    // class's, never a package's.
    bool classFound = false;
    void report(int32_t pos, ClassObj* site, Name* name, const std::vector<Typ*>* argtypes) override;
};

class AccessError : public NameError {
public:
    explicit AccessError(Obj* obj) : NameError(HIDDEN), obj(obj) {}
    Obj* obj;
    void report(int32_t pos, ClassObj* site, Name* name, const std::vector<Typ*>* argtypes) override;
};

}  // namespace compiler
