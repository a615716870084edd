// The predefined symbols of a compilation context: the primitive and pseudo
// types, the root package and class, the error symbol, and the tables that
// intern method, array and constant types. The base of Proj.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/symtab/SymTags.h"
#include "compiler/util/Object.h"

namespace compiler {

class Typ;
class Name;
class Scope;
class ClassObj;
class Obj;
class VarObj;
class TypSet;
class FunTyp;
class ArrayTyp;
class ConstTyp;

class Predef : public Object, public SymTags {
public:
    std::vector<Typ*> typOfTag;        // lastTypTag + 1 entries
    std::vector<Name*> boxedName;      // "java.lang." + wrapper, or absent
    std::vector<std::string> jniName;  // native name; empty for none

    Scope* emptyScope = nullptr;
    ClassObj* rootPackage = nullptr;
    ClassObj* rootClass = nullptr;

    Typ* byteTyp = nullptr;
    Typ* shortTyp = nullptr;
    Typ* charTyp = nullptr;
    Typ* intTyp = nullptr;
    Typ* longTyp = nullptr;
    Typ* floatTyp = nullptr;
    Typ* doubleTyp = nullptr;
    Typ* booleanTyp = nullptr;
    Typ* arrayBooleanTyp = nullptr;
    Typ* voidTyp = nullptr;
    Typ* arrayTyp = nullptr;
    Typ* funTyp = nullptr;
    Typ* strTyp = nullptr;
    Typ* nullTyp = nullptr;

    // Class variables: the latest context's error type, "anything" type and error symbol.
    static Typ* errTyp;
    static Typ* anyTyp;
    static Obj* errObj;

    std::vector<ArrayTyp*> arraytyps;  // 512 buckets
    std::vector<FunTyp*> funtyps;      // 2048 buckets
    std::vector<ConstTyp*> consttyps;  // 1024 buckets at first, grown with the constants
    size_t constCount = 0;             // constants in consttyps

    // Filled when the core classes are loaded.
    ClassObj* objectClass = nullptr;
    ClassObj* classClass = nullptr;
    ClassObj* stringClass = nullptr;
    ClassObj* throwableClass = nullptr;
    ClassObj* errorClass = nullptr;
    ClassObj* runtimeExceptionClass = nullptr;
    Typ* objectTyp = nullptr;
    Typ* classTyp = nullptr;
    Typ* stringTyp = nullptr;
    Typ* throwableTyp = nullptr;
    Typ* errorTyp = nullptr;
    Typ* runtimeExceptionTyp = nullptr;
    VarObj* nullConst = nullptr;
    VarObj* trueConst = nullptr;
    VarObj* falseConst = nullptr;
    ClassObj* ievaluatorContextClass = nullptr;
    TypSet* anyTypSet = nullptr;
    VarObj* lengthVar = nullptr;
    Scope* arrayScope = nullptr;
    Scope* scope = nullptr;
    bool initialized = false;

    // Loads the core classes and enters the predefined names, operators and
    // constants; does its work once (defined with the class-file service).
    void init();
    VarObj* enterConstant(const std::string& name, Typ* type);
    void enterUnop(const std::string& name, Typ* arg, Typ* res, int32_t opcode);
    void enterBinop(const std::string& name, Typ* left, Typ* right, Typ* res, int32_t opcode);
    ClassObj* loadClass(const std::string& name);

protected:
    Predef();
    // Makes the symbols that need no class file. Runs once the new context is
    // current (the type factories register into the current context).
    void enterPredefined();
};

}  // namespace compiler
