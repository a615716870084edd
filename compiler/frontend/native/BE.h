// The back-end interface of the native path: the operations through which a
// translated class is handed to a native code generator. Every created thing
// comes back as a 32-bit handle chosen by the back end, 0 meaning none.
// Nothing but the gateway BG calls these. The implementation is chosen when
// a program is linked: the shipped tools link the stub (stub/), whose every
// operation but init raises InternalError; tests link a back end of their own
// with the same operations (recording/).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/interfaces/Storage.h"

namespace compiler {
// Obj appears below only as a pointer, in genSym's parameters and as feSymbol's result, so a
// declaration is enough and the header need not include the class. It has to stand in compiler,
// outside compiler::native: lookup from the inner namespace then finds compiler::Obj. Declared
// inside native it would name a different class, compiler::native::Obj, and the pointers passed
// through here would no longer match those of the symbol table. Code that dereferences such a
// pointer, as BG::genSym does when it traces obj->toString(), has to include the full class
// itself.
class Obj;
}

namespace compiler::native {

// What the back end raises when it cannot serve an operation; the stub
// raises it without a message.
class InternalError : public std::runtime_error {
public:
    // Sets what() to the bare word, with no colon after it, so a report can tell a failure without
    // a message from one that has text. As the class derives from std::runtime_error, a handler
    // for that type or for std::exception catches it too; a handler that wants to treat back-end
    // failures differently must come before such a general one.
    InternalError() : std::runtime_error("InternalError") {}
    // Puts the class name in front, so that what() names the kind of failure even where only the
    // text is printed: "no type" becomes "InternalError: no type". An empty text still gets the
    // prefix and ends in a colon and a space, which is why the case without a message has its own
    // constructor. The explicit keyword keeps a std::string from turning into an InternalError
    // unasked, for example when it is passed where an InternalError is expected.
    explicit InternalError(const std::string& text) : std::runtime_error("InternalError: " + text) {}
};

// Every operation but init, in the order of the interface's tables:
// X(result, name, parameters).
#define TW_BE_OPERATIONS(X)                                                                                        \
    X(int32_t, genLong, (int64_t value))                                                                           \
    X(int32_t, genDouble, (double value))                                                                          \
    X(int32_t, genSym,                                                                                             \
      (int32_t kind, int32_t flags, int32_t level, int32_t index, int32_t type, int32_t value, Obj* obj,           \
       const ByteArray& name, int32_t nameLength))                                                                 \
    X(Obj*, feSymbol, (int32_t sym))                                                                               \
    X(void, addImportedSymbol, (int32_t unitSym, int32_t sym))                                                     \
    X(int32_t, type, (int32_t symOrNode))                                                                          \
    X(int32_t, info, (int32_t sym))                                                                                \
    X(int32_t, val, (int32_t sym))                                                                                 \
    X(int32_t, base, (int32_t node))                                                                               \
    X(int32_t, index, (int32_t node))                                                                              \
    X(int32_t, genStringConst, (int32_t zero, const std::u16string& chars, int32_t count))                         \
    X(void, setSymbol, (int32_t type, int32_t sym))                                                                \
    X(int32_t, symbol, (int32_t type))                                                                             \
    X(int32_t, genOrdType, (int32_t form, int32_t size, int32_t baseType, int32_t low, int32_t high, int32_t range)) \
    X(int32_t, genRealType, (int32_t size, int32_t subtype))                                                       \
    X(int32_t, genLStringType, ())                                                                                 \
    X(int32_t, genVoidType, ())                                                                                    \
    X(int32_t, genPointerType, (int32_t target))                                                                   \
    X(int32_t, genArrayType, (int32_t count, int32_t indexType, int32_t elemType))                                 \
    X(int32_t, genObjectType, (int32_t unit, int32_t flags))                                                       \
    X(void, setAncestor, (int32_t type, int32_t ancestor))                                                         \
    X(void, addField, (int32_t type, int32_t sym))                                                                 \
    X(int32_t, firstField, (int32_t type))                                                                         \
    X(int32_t, nextField, (int32_t sym))                                                                           \
    X(int32_t, newSlot, (int32_t type))                                                                            \
    X(int32_t, newAdr, (int32_t type, int32_t size))                                                               \
    X(void, addVMT, (int32_t type))                                                                                \
    X(int32_t, VMT, (int32_t type))                                                                                \
    X(int32_t, instanceSize, (int32_t type))                                                                       \
    X(int32_t, unit, (int32_t sym))                                                                                \
    X(int32_t, genProcedureType, (int32_t resultType, int32_t zero, int32_t flags))                                \
    X(void, addLocalSymbol, (int32_t procType, int32_t sym))                                                       \
    X(int32_t, genTempVar, (int32_t type))                                                                         \
    X(int32_t, genJavaLockType, ())                                                                                \
    X(int32_t, genJNIType, (int32_t procType))                                                                     \
    X(int32_t, genUnit, ())                                                                                        \
    X(void, setUnitSymbol, (int32_t unit, int32_t unitSym))                                                        \
    X(void, addUsedUnit, (int32_t unit, int32_t unitSym))                                                          \
    X(void, addGlobalSymbol, (int32_t unit, int32_t sym))                                                          \
    X(void, setMainSymbol, (int32_t unit, int32_t sym))                                                            \
    X(void, beginCompilation,                                                                                      \
      (const ByteArray& source, const ByteArray& outdir, int32_t sourceLength, int32_t zero, int32_t debugInfo))   \
    X(int32_t, toggleDbgOption, (int32_t letter))                                                                  \
    X(int32_t, toggleCompOption, (int32_t letter))                                                                 \
    X(void, beginUnit, (int32_t unit))                                                                             \
    X(void, genFunction, (int32_t proc, int32_t body, int32_t firstLine, int32_t lastLine))                        \
    X(void, makeMain, (int32_t proc))                                                                              \
    X(void, makeRoot, (int32_t sym))                                                                               \
    X(void, makeImported, (int32_t table))                                                                         \
    X(void, makeImplemented, (int32_t table, int32_t slot))                                                        \
    X(void, exportBaseClasses, (int32_t classTable, int32_t stringTable))                                          \
    X(void, genStartup, (int32_t unitSym, int32_t type, int32_t proc))                                             \
    X(void, endCompilation, (int32_t unit, int32_t type, int32_t superTable, int32_t clinit))                      \
    X(int32_t, genConstNode, (int32_t kind, int32_t flags, int32_t type, int32_t value))                           \
    X(int32_t, genOpNode,                                                                                          \
      (int32_t kind, int32_t flags, int32_t type, int32_t sideEffects, int32_t left, int32_t right))               \
    X(int32_t, genFldNode,                                                                                         \
      (int32_t kind, int32_t flags, int32_t type, int32_t sideEffects, int32_t offset, int32_t base,               \
       int32_t index, int32_t scale))                                                                              \
    X(int32_t, genStmtNode, (int32_t kind, int32_t flags, int32_t type, int32_t left, int32_t right, int32_t line)) \
    X(int32_t, genIfNode,                                                                                          \
      (int32_t kind, int32_t flags, int32_t type, int32_t cond, int32_t thenPart, int32_t line, int32_t elsePart)) \
    X(int32_t, genLoopNode, (int32_t kind, int32_t flags, int32_t type, int32_t cond, int32_t body, int32_t line))  \
    X(int32_t, genCForNode,                                                                                        \
      (int32_t kind, int32_t flags, int32_t type, int32_t cond, int32_t body, int32_t step, int32_t line))         \
    X(int32_t, genCaseNode,                                                                                        \
      (int32_t kind, int32_t flags, int32_t type, int32_t selector, int32_t defaultPart, int32_t line,             \
       int32_t labels, int32_t alternatives, int32_t body))                                                        \
    X(int32_t, genCaseAlt, (int32_t next, int32_t stmt, int32_t label))                                            \
    X(int32_t, genCaseLabel, (int32_t next, int32_t low, int32_t high, int32_t alternative))                       \
    X(int32_t, genOnNode,                                                                                          \
      (int32_t kind, int32_t flags, int32_t type, int32_t handler, int32_t next, int32_t line, int32_t excType,    \
       int32_t excVar))                                                                                            \
    X(void, setLabel, (int32_t label, int32_t stmt))                                                               \
    X(void, refLabel, (int32_t label))                                                                             \
    X(int32_t, stmtConcat, (int32_t list, int32_t stmt))                                                           \
    X(void, setLeft, (int32_t node, int32_t child))                                                                \
    X(void, setRight, (int32_t node, int32_t child))                                                               \
    X(int32_t, genClassRef, (const ByteArray& name, int32_t length))                                               \
    X(int32_t, getHelperFunction, (const ByteArray& name, int32_t length))                                         \
    X(int32_t, genJNIRef, (int32_t sym))                                                                           \
    X(int32_t, reflectField,                                                                                       \
      (const ByteArray& sig, int32_t sigLength, const ByteArray& name, int32_t nameLength, int32_t typeCode,       \
       int32_t modifiers, int32_t address, int32_t sym))                                                           \
    X(int32_t, reflectMethod,                                                                                      \
      (const ByteArray& sig, int32_t sigLength, const ByteArray& excSig, int32_t excSigLength,                     \
       const ByteArray& name, int32_t nameLength, int32_t resultTypeCode, int32_t modifiers, int32_t slot,         \
       int32_t proc))                                                                                              \
    X(int32_t, reflectConstructor,                                                                                 \
      (const ByteArray& sig, int32_t sigLength, const ByteArray& excSig, int32_t excSigLength, int32_t modifiers,  \
       int32_t slot, int32_t proc))                                                                                \
    X(void, reflectClass,                                                                                          \
      (const ByteArray& sig, int32_t sigLength, int32_t modifiers, int32_t owner, const std::vector<int32_t>& nested))

// A struct of static members serves as the interface, so calls are bound by the linker and not
// through a virtual table. Two back ends therefore cannot be linked into one program, as their
// definitions would collide, and an operation that is called but not defined shows up as a link
// error rather than at run time. No object carries the state of a compilation, so whatever a back
// end remembers between calls is shared by the whole program. nativeBackend has no initializer
// here; its value comes from the linked definition and cannot be used in a constant expression.
struct BE {
    // There is nothing to construct, since the members below are static and are called as
    // BE::genUnit() and the like. With the default constructor deleted, a declaration such as BE
    // be; is rejected by the compiler instead of yielding an object that suggests a state of its
    // own.
    BE() = delete;

    // Whether a native back end is present; the drivers read it for their
    // options and banners. Set when the back end is linked, never changed.
    static const bool nativeBackend;

    // Prepares the back end; returns normally.
    static void init();

// Turns one table entry into one declaration: X(int32_t, genLong, (int64_t value)) becomes static
// int32_t genLong(int64_t value); with the semicolon included. The parameter list keeps its own
// parentheses in the table, because the preprocessor would otherwise split it at its commas and
// see too many arguments. An operation without parameters therefore still needs its empty pair, as
// genUnit has. The result type stands without parentheses, so it must not contain a comma itself;
// a type such as a map with two template arguments would need an alias.
#define TW_BE_DECLARE(result, name, params) static result name params;
    // The table is the one place where these signatures are written, so a new entry is declared
    // here at once, but its definition in a linked back end and its forwarder in BG.cpp have to be
    // written by hand. Symbols, types, nodes and units are all int32_t, so the compiler does not
    // notice two swapped handles: after a change in parameter order the calls still compile and
    // have to be checked one by one. Byte strings travel with a separate length argument, which
    // the caller has to keep in step. The helper macro is undefined afterwards, while the table
    // stays available to includers.
    TW_BE_OPERATIONS(TW_BE_DECLARE)
#undef TW_BE_DECLARE
};

}  // namespace compiler::native
