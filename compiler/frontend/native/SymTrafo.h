// The symbol half of the native path: turns the compiler's types and symbols
// into back-end types and symbols (through the gateway BG), and lays out each
// class for the back end: its unit, its type symbol and imports, the members
// of its object type, the procedures of its methods with their parameters,
// virtual-method slots and the slots of interface methods. Handles are cached
// in the `forward` field of types and symbols for one class translation.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace compiler {
class Object;
class Typ;
class Obj;
class ClassObj;
class FunObj;
class VarObj;
class ConstTyp;
class ScopeEntry;
class Tenv;
class Name;
}  // namespace compiler

namespace compiler::native {

// The first slot given to each implemented interface's methods in the
// virtual method table of the class being compiled (0 for an interface
// without members), in the order the interfaces were entered.
class InterfaceSlots {
public:
    bool has(ClassObj* i) const;
    void put(ClassObj* i, int32_t slot);
    const std::vector<std::pair<ClassObj*, int32_t>>& entries() const { return entries_; }

private:
    std::vector<std::pair<ClassObj*, int32_t>> entries_;
};

struct SymTrafo {
    SymTrafo() = delete;

    // Primitive type handles, made again for every class by init.
    static int32_t intTyp, uintTyp, longTyp, ulongTyp, floatTyp, doubleTyp, byteTyp, charTyp, shortTyp, voidTyp,
        nullTyp, booleanTyp, arrayBooleanTyp, lstringTyp, dynIndexTyp;
    // The symbol objects of the element-type and elements fields of array
    // objects (made by init in the zone of the translation).
    static VarObj* elemTypeVar;
    static VarObj* elementsVar;
    // The element count of the elements field's array type.
    static constexpr int32_t arraySize = 2147483635;

    // The handle of a type or symbol in the current class translation, 0 for
    // none; forwardTo records one; cleanup forgets them all and clears the
    // unit and table symbols of the classes (after each class).
    static int32_t handleOf(const Object* o);
    static void forwardTo(Object* o, int32_t handle);
    static void cleanup();

    static void init();
    static int32_t completeType(Typ* t, int32_t handle);
    static int32_t transform(Typ* t, Tenv* env);
    static int32_t transform(Obj* s, Tenv* env);
    static void transformAll(ScopeEntry* first, Tenv* env);
    static void addSym(Typ* t, Tenv* env);
    static int32_t classFlags(Obj* c);
    static int32_t logSize(const Typ* t);
    static int32_t size(const Typ* t);
    static int32_t elemLogSize(const Typ* t);
    static int32_t elemSize(const Typ* t);
    static int32_t transformValue(ConstTyp* c);
    static int32_t genSym(int32_t kind, int32_t flags, int32_t level, int32_t index, int32_t type, int32_t value,
                          Obj* obj);
    static int32_t genSym(int32_t kind, int32_t flags, int32_t level, int32_t index, int32_t type, int32_t value,
                          Obj* obj, Name* name);
    static int32_t transform1(VarObj* v, Tenv* env);
    static void reflectField(VarObj* v, int32_t a, int32_t b);

    // Units, classes, interfaces and procedures.
    static int32_t makeUnit(Typ* t);
    static int32_t transform1(ClassObj* c, Tenv* env);
    static void fillInClass(ClassObj* c, Tenv* env);
    static int32_t transform1(FunObj* f, Tenv* env);
    static int32_t genProc(FunObj* f, Tenv* env, int32_t symFlags);
    static void transformParams(FunObj* f, int32_t procType, Tenv* env);
    static int32_t transformParam(Typ* t, Name* name, Tenv* env);
    static void fillInInterfaces(ClassObj* c, ClassObj* k, InterfaceSlots& table);
    static void fillInInterface(ClassObj* c, ClassObj* i, InterfaceSlots& table);
    static void addInterfaceMethods(ClassObj* c, ScopeEntry* first, InterfaceSlots& table);
    static void addInterfaceMethod(ClassObj* c, FunObj* m, InterfaceSlots& table);

    // Whether a method is the program's entry: public static void main(String[]).
    static bool isMainEntry(FunObj* f);
};

}  // namespace compiler::native
