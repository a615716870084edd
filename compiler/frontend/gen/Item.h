// Items: where the value of an expression is once its code is generated
// (stack, local, field, array element, constant, pending condition,
// assignment), so that its user picks the instructions that fit the use.
//
// The pooled item classes (LocalItem, BasedItem, CondItem, AssignItem,
// ImmediateItem) hand out items from free lists; `Item::release` takes back
// every item made since the last release, so an item is valid only until the
// end of the enclosing block. The pools own their items (not the zone), so a
// zone reset leaves them intact.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/frontend/gen/ByteCodeTags.h"
#include "compiler/frontend/gen/CodeConstants.h"
#include "compiler/symtab/SymTags.h"
#include "compiler/util/Object.h"

namespace compiler {

class CondItem;
class Item;
class Label;
class Name;
class Obj;
class Typ;

// Evaluator adapter: the debugger-expression items live with the evaluator,
// which installs these; unset, evalExpr falls back to the plain items.
struct ItemEvalHooks {
    Item* (*remoteLocal)(int32_t pos, Name* name) = nullptr;  // RemoteLocalItem.make
    Item* (*remoteStack)(int32_t pos) = nullptr;              // RemoteStackItem.make
    // EvalContext.genGetStatic: reads a static field of the debuggee.
    void (*genGetStatic)(int32_t pos, Item* context, Name* className, Name* memberName) = nullptr;
    // EvalContext.outerInstance: the frame's instance of a class around it.
    Item* (*outerInstance)(int32_t pos, Obj* cls, bool exact) = nullptr;
    // EvalContext.capturedLocal: a local of a method around the frame's class.
    Item* (*capturedLocal)(int32_t pos, Obj* var) = nullptr;
};

class Item : public Object, public CodeConstants, public ByteCodeTags, public SymTags {
public:
    int32_t mode;

    explicit Item(int32_t mode) : mode(mode) {}

    virtual void load(Typ* t);
    virtual void store(Typ* t);
    virtual void duplicate(Typ* t);
    virtual void drop(Typ* t);
    // Copies the n-word value on top of the stack below the item's own words.
    virtual void stash(Typ* t, int32_t n);
    virtual CondItem* mkCond();
    virtual Item* coerce(Typ* t, int32_t fromcode, int32_t tocode);
    virtual Item* coerce(Typ* from, Typ* to);
    virtual void invoke();
    virtual Item* select(int32_t pos, Obj* member);
    virtual Item* index();
    // The length of the array the item holds.
    virtual Item* length(int32_t pos, Typ* arrayTyp);

    // The shared items.
    static Item* voidItem();
    static Item* stackItem();
    static Item* classItem();
    static Item* thisitem();
    static Item* superitem();
    static Item* indexeditem();

    // `this` and `super`; the debugger evaluator's "this" while evalExpr is on.
    static Item* thisItem();
    static Item* superItem();
    // The instance of `cls` (a subclass of it, unless `exact`) that code of
    // the current class reaches as `this` or as an enclosing instance. Only
    // the debugger evaluator, whose expression is not lowered, meets an
    // enclosing instance here: it is reached from the frame's `this`.
    static Item* outerThisItem(int32_t pos, Obj* cls, bool exact);
    // In the debugger evaluator, the copy a local class keeps of a local of
    // a method around it; null for a local of the frame's own method and
    // outside the evaluator.
    static Item* capturedItem(int32_t pos, Obj* var);
    // Returns every pooled item made since the last call to its free list.
    static void release();

    static inline ItemEvalHooks evalHooks;

protected:
    static bool evalExpr();
};

// Free and busy lists of one pooled item class.
template <class T>
class ItemPool {
public:
    T* take() {
        T* item;
        if (free_.empty()) {
            owned_.push_back(std::make_unique<T>());
            item = owned_.back().get();
        } else {
            item = free_.back();
            free_.pop_back();
        }
        busy_.push_back(item);
        return item;
    }
    void release() {
        free_.insert(free_.end(), busy_.begin(), busy_.end());
        busy_.clear();
    }
    size_t busy() const { return busy_.size(); }

private:
    std::vector<std::unique_ptr<T>> owned_;
    std::vector<T*> free_;
    std::vector<T*> busy_;
};

class LocalItem : public Item {
public:
    int32_t pos = 0;
    int32_t disp = 0;  // local address

    LocalItem() : Item(LOCALmode) {}

    static LocalItem* make(int32_t pos, int32_t adr);
    // With evalExpr on: the evaluator's item for the named debuggee local.
    static Item* create(int32_t pos, int32_t adr, Name* name);
    // With evalExpr on, reports that the expression cannot be evaluated.
    static LocalItem* create(int32_t pos, int32_t adr);

    void load(Typ* t) override;
    void store(Typ* t) override;
    // Stores a declaration's own value: the variable's first assignment,
    // whether the code runs or not, so a final is not checked here.
    void storeInitial(Typ* t);
    Item* select(int32_t pos, Obj* member) override;
    // Adds the constant n to an int local (iinc).
    virtual void incr(int32_t n);

    static inline ItemPool<LocalItem> items;
};

class BasedItem : public Item {
public:
    static constexpr int32_t NON_VIRTUAL = 1;  // selected through super
    static constexpr int32_t UNQUALIFIED = 2;  // named by a simple name
    static constexpr int32_t SELF_REF = 4;     // selected through this or a class name

    int32_t pos = 0;
    Obj* field = nullptr;
    int32_t mods = 0;

    BasedItem() : Item(FIELDmode) {}

    static BasedItem* make(int32_t pos, Obj* member, int32_t mods);
    static BasedItem* make(int32_t pos, Obj* member) { return make(pos, member, 0); }

    void load(Typ* t) override;
    void store(Typ* t) override;
    void duplicate(Typ* t) override;
    void drop(Typ* t) override;
    void stash(Typ* t, int32_t n) override;
    void invoke() override;

    static inline ItemPool<BasedItem> items;

private:
    bool isStatic() const;
    int32_t fieldAdr() const;
};

class CondItem : public Item {
public:
    Label* trueJumps = nullptr;
    Label* falseJumps = nullptr;
    int32_t opcode = 0;  // the jump taken when the condition holds; 168 never

    CondItem() : Item(CONDmode) {}

    static CondItem* make(int32_t opcode);
    static CondItem* make(int32_t opcode, Label* trueJumps, Label* falseJumps);

    void load(Typ* t) override;
    void duplicate(Typ* t) override;
    void drop(Typ* t) override;
    void stash(Typ* t, int32_t n) override;
    CondItem* mkCond() override { return this; }

    // The jumps taken when the condition holds; code goes on on the false path.
    virtual Label* jumpTrue();
    // The jumps taken when it fails; code goes on on the true path.
    virtual Label* jumpFalse();
    virtual CondItem* negate();

    static inline ItemPool<CondItem> items;
};

class AssignItem : public Item {
public:
    Item* lhs = nullptr;

    AssignItem() : Item(ASSIGNmode) {}

    static AssignItem* make(Item* lhs);

    void load(Typ* t) override;
    void duplicate(Typ* t) override;
    void drop(Typ* t) override;
    void stash(Typ* t, int32_t n) override;

    static inline ItemPool<AssignItem> items;
};

class ClassItem : public Item {
public:
    ClassItem() : Item(CLASSmode) {}

    static ClassItem* make();

    Item* select(int32_t pos, Obj* member) override;
};

}  // namespace compiler
