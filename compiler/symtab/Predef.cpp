/*
 * Builds the predefined symbols that need no class file. The constructor just sizes the tables;
 * enterPredefined then makes the root package, class and scopes, the basic types and finally the
 * error symbol. The order follows what each step takes from the ones before it.
 */
#include "compiler/symtab/Predef.h"

#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"

namespace compiler {

Typ* Predef::errTyp = nullptr;
Typ* Predef::anyTyp = nullptr;
Obj* Predef::errObj = nullptr;

Predef::Predef()
    : typOfTag(lastTypTag + 1, nullptr),
      boxedName(lastTypTag + 1, nullptr),
      jniName(lastTypTag + 1),
      arraytyps(ArrayTyp::ARRAY_HASH_SIZE, nullptr),
      funtyps(FunTyp::FUN_HASH_SIZE, nullptr),
      consttyps(ConstTyp::CONST_HASH_SIZE, nullptr) {}

void Predef::enterPredefined() {
    rootPackage = ClassObj::newPackage(Obj::EmptyS(), nullptr);
    scope = make<Scope>(nullptr, nullptr);
    rootClass = make<ClassObj>(PUBLIC, TYP, nullptr, nullptr, rootPackage);
    // Class and scope refer to each other, so both are made first and linked here.
    rootClass->locals = scope;
    scope->owner = rootClass;
    emptyScope = make<Scope>(nullptr, rootClass);
    arrayScope = make<Scope>(nullptr, nullptr);

    byteTyp = Typ::newTyp(BYTE, "byte", "Byte", "jbyte");
    shortTyp = Typ::newTyp(SHORT, "short", "Short", "jshort");
    charTyp = Typ::newTyp(CHAR, "char", "Character", "jchar");
    intTyp = Typ::newTyp(INT, "int", "Integer", "jint");
    longTyp = Typ::newTyp(LONG, "long", "Long", "jlong");
    floatTyp = Typ::newTyp(FLOAT, "float", "Float", "jfloat");
    doubleTyp = Typ::newTyp(DOUBLE, "double", "Double", "jdouble");
    booleanTyp = Typ::newTyp(BOOLEAN, "boolean", "Boolean", "jboolean");
    // Shares its names with boolean; the separate tag is what tells the two apart.
    arrayBooleanTyp = Typ::newTyp(ARRAY_BOOLEAN, "boolean", "Boolean", "jboolean");
    voidTyp = Typ::newTyp(VOID, "void", "Void", "void");
    arrayTyp = Typ::newTyp(CLASS, "Array");
    funTyp = Typ::newTyp(CLASS, "<function>");
    strTyp = Typ::newTyp(CLASS, "java.lang.String");
    nullTyp = Typ::newTyp(NULLTYP, "null");
    errTyp = Typ::newTyp(ERRTYP, "<any>");
    anyTyp = Typ::newTyp(ANYTYP, "<anything>");
    // Comes last because it takes errTyp and rootClass as they stand at this point.
    errObj = make<Obj>(PUBLIC | STATIC, ANY, Name::fromString("<error>"), errTyp, rootClass);
}

}  // namespace compiler
