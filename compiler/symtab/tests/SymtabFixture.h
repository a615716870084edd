// A clean compiler state with a context and a small class library:
// java.lang.Object, Cloneable, Serializable, String, Class, Throwable,
// Exception, Error, java.io.IOException, p.A.
#pragma once

#include <gtest/gtest.h>

#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

class SymtabTest : public ::testing::Test, public SymTags {
protected:
    Proj* proj = nullptr;
    ClassObj* javaLang = nullptr;
    ClassObj* javaIo = nullptr;
    ClassObj* pkgP = nullptr;
    ClassObj* object = nullptr;
    ClassObj* cloneable = nullptr;
    ClassObj* serializable = nullptr;
    ClassObj* string = nullptr;
    ClassObj* clazz = nullptr;
    ClassObj* throwable = nullptr;
    ClassObj* exception = nullptr;
    ClassObj* error = nullptr;
    ClassObj* ioException = nullptr;
    ClassObj* a = nullptr;

    static Name* n(const char* text) { return Name::fromString(text); }

    ClassObj* pkg(const char* name, ClassObj* owner) {
        ClassObj* p = ClassObj::newPackage(n(name), owner);
        p->locals = make<Scope>(nullptr, p);
        return p;
    }

    ClassObj* cls(const char* name, Obj* owner, ClassObj* super, int32_t mods = PUBLIC) {
        ClassObj* c = ClassObj::newClass(mods, n(name), owner);
        c->superclass = super;
        c->locals = make<Scope>(nullptr, c);
        return c;
    }

    void SetUp() override {
        resetCompilerState();
        proj = make<Proj>(nullptr);
        javaLang = pkg("lang", pkg("java", proj->rootPackage));
        javaIo = pkg("io", javaLang->owner->kind == PCK ? static_cast<ClassObj*>(javaLang->owner) : nullptr);
        pkgP = pkg("p", proj->rootPackage);
        object = cls("Object", javaLang, nullptr);
        cloneable = cls("Cloneable", javaLang, nullptr, PUBLIC | INTERFACE | ABSTRACT);
        serializable = cls("Serializable", javaIo, nullptr, PUBLIC | INTERFACE | ABSTRACT);
        string = cls("String", javaLang, object, PUBLIC | FINAL);
        string->interfaces = {serializable};
        clazz = cls("Class", javaLang, object, PUBLIC | FINAL);
        throwable = cls("Throwable", javaLang, object);
        exception = cls("Exception", javaLang, throwable);
        error = cls("Error", javaLang, throwable);
        ioException = cls("IOException", javaIo, exception);
        a = cls("A", pkgP, object);
        proj->objectClass = object;
        proj->objectTyp = object->typ;
        proj->stringClass = string;
        proj->stringTyp = string->typ;
        proj->classClass = clazz;
        proj->classTyp = clazz->typ;
        proj->strTyp->obj->superclass = string;
        proj->arrayTyp->obj->superclass = object;
    }

    void TearDown() override {
        Proj::completeClassHook = nullptr;
        resetCompilerState();
    }
};

}  // namespace compiler
