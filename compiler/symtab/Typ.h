// Types. One object per distinct type; types compare by identity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/symtab/Forwardable.h"
#include "compiler/symtab/JavaSym.h"
#include "compiler/symtab/SymTags.h"

namespace compiler {

class ClassObj;
class Name;
class ConstTyp;
class TypSet;

class Typ : public Forwardable, public JavaTyp, public SymTags {
public:
    int32_t tag;
    ClassObj* obj;
    int32_t hashcode;

    Typ(int32_t tag, ClassObj* obj, int32_t hashcode) : tag(tag), obj(obj), hashcode(hashcode) {}
    PoolKind poolKind() const override { return PoolKind::Type; }
    // Makes the type together with its holder class symbol (owner: the root package).
    Typ(int32_t tag, Name* name);

    // A predefined type registered in the current context's per-tag tables.
    // An empty wrapper or native name stands for none.
    static Typ* newTyp(int32_t tag, const std::string& name, const std::string& boxedName,
                       const std::string& jniName);
    static Typ* newTyp(int32_t tag, const std::string& name) { return newTyp(tag, name, "", ""); }
    static Typ* newClassTyp(int32_t tag, ClassObj* c);

    static bool subtypes(const std::vector<Typ*>& a, const std::vector<Typ*>& b);
    static bool sametypes(const std::vector<Typ*>& a, const std::vector<Typ*>& b);
    static bool isError(const Typ* t);
    static bool isError(const std::vector<Typ*>& ts);

    std::string toString() const override;

    virtual void complete(int32_t pos);
    virtual bool isConstant() const { return false; }
    virtual ConstTyp* constValue(int32_t tag) const;
    ConstTyp* constValue() const { return constValue(tag); }
    virtual bool isTrue() const;
    virtual bool isFalse() const;
    virtual bool subtype(const Typ* that) const;
    virtual bool assignable(const Typ* that) const { return subtype(that); }
    virtual const std::vector<Typ*>* argTyps() const { return nullptr; }
    virtual Typ* resTyp() const { return nullptr; }
    virtual TypSet* thrownExcs() const { return nullptr; }
    virtual int32_t typecode() const;
    virtual std::string cTypDecl() const;
    virtual std::string cParamDecl() const;
    virtual Typ* baseTyp() const { return const_cast<Typ*>(this); }
    // The native-interface element name; empty where the tables hold none.
    virtual std::string baseName() const;
    virtual Typ* elemTyp() const { return nullptr; }
    virtual int32_t dimension() const { return 0; }

    // JavaTyp
    int32_t getTag() override { return tag; }
    JavaName* signature() override;
    JavaSym* defining() override;
    JavaTyp* elementType() override { return elemTyp(); }
    JavaTyp* resultType() override { return resTyp(); }
    Enumeration* thrownExceptions() override;
    Enumeration* argumentTypes() override;
    Enumeration* arguments() override;

    // The class-file descriptor (also what `signature` answers).
    static Name* typeSig(const Typ* t);

private:
    std::string classLinkName() const;
    bool isPredefClass(const char** jname) const;
};

}  // namespace compiler
