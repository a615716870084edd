// Access to the suspended program's variables from a debugger expression:
// while the evaluator compiles (evalExpr), locals, `this`, their fields,
// array elements and static fields are reached through calls on handles of
// the evaluator context, the evaluation method's "$context" argument.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/frontend/gen/Item.h"

namespace compiler {

class ClassObj;
class Name;
class Obj;
class Typ;

// Emits the context calls.
class EvalContext {
public:
    // The member of IEvaluatorContext named `name`; CompilerError when absent.
    static Obj* lookup(const std::string& name);
    // Pushes the text as a string constant.
    static void loadArg(const std::u16string& text);
    static void genGetField(int32_t pos, Item* base, Name* name);
    static void genGetStatic(int32_t pos, Item* base, Name* className, Name* fieldName);
    static void genGetIndexed(int32_t pos, Item* base);
    static Obj* getter(Typ* t);
    static Obj* setter(Typ* t);
    // The frame's instance of `cls` (a subclass of it, unless `exact`): its
    // `this`, or an enclosing instance reached through the outer-instance
    // fields ("this$0") from the frame's class outwards.
    static Item* outerInstance(int32_t pos, Obj* cls, bool exact);
    // A local of a method around the frame's (local) class: the class's copy
    // of it, its field "val$" + name; null for a local of the frame itself.
    static Item* capturedLocal(int32_t pos, Obj* var);
    // Puts the items' constructors into the code generator, for an
    // expression at a frame of `frameClass`.
    static void install(ClassObj* frameClass);
};

// A named local of the debugged frame, or its `this`.
class RemoteLocalItem : public LocalItem {
public:
    Name* name = nullptr;

    static Item* make(int32_t pos, Name* name);
    // Pushes the variable's handle.
    void loadThis();
    void load(Typ* t) override;
    void store(Typ* t) override;
    void incr(int32_t n) override;
    Item* select(int32_t pos, Obj* member) override;
    Item* index() override;
    Item* length(int32_t pos, Typ* arrayTyp) override;
};

// A handle on the operand stack.
class RemoteStackItem : public Item {
public:
    int32_t pos = 0;

    RemoteStackItem() : Item(STACKmode) {}
    static Item* make(int32_t pos);
    void load(Typ* t) override;
    void store(Typ* t) override;
    void duplicate(Typ* t) override;
    void drop(Typ* t) override;
    void stash(Typ* t, int32_t n) override;
    void invoke() override;
    Item* select(int32_t pos, Obj* member) override;
    Item* index() override;
    Item* length(int32_t pos, Typ* arrayTyp) override;
};

}  // namespace compiler
