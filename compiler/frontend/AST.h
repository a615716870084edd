// The syntax-tree base: `AST`, the shared bases `IdRef`, `Def` and
// `JumpTarget`, the cons cell `ASTList` and the growable child list `ASTS`.
//
// Node classes live in tree/, one header per group; each overrides the passes
// below (`attr`, `alive`, `gen`, `print`, ...) that concern it.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/frontend/ASTTags.h"
#include "compiler/frontend/TreeList.h"
#include "compiler/util/Object.h"

namespace compiler {

class Name;
class Obj;
class Typ;
class Env;
class Item;
class Label;

class AST;
using ASTArray = TreeList<AST*>;

class AST : public Object {
public:
    AST(int32_t pos, int32_t tag) : pos(pos), tag(static_cast<int8_t>(tag)) {}

    // The small fields share one word with the position: a compile holds
    // hundreds of thousands of nodes. Tags fit in 7 bits.
    int32_t pos;
    int8_t tag;
    // Set by the parser on a statement or member whose text drew a syntax
    // error: its attribution reports nothing further (see QuietIfFaulty).
    bool syntaxError : 1 = false;
    // Set by the parser on a name written in parentheses: `(A).f` selects
    // from a value named A, never from a type or package.
    bool parenthesised : 1 = false;

protected:
    // The operator an operator node (Unop, Binop, Assignop) names, by its
    // OperatorSlots slot: kept in the header's spare bytes.
    uint16_t opSlot = 0;

public:
    Typ* typ = nullptr;

    static constexpr int DEAD_THROW = 0;
    static constexpr int DEAD_OTHER = 1;
    static constexpr int ALIVE = 2;

    // The shared error tree (position 0, tag ERROR) put where a construct cannot be parsed.
    static AST* error();

    virtual void enter(Env* env);
    virtual void enterFields(Env* env);
    virtual Typ* attr(Env* env, int32_t kind, Typ* pt);
    virtual bool nonEmpty();
    virtual int alive();
    virtual Item* gen();
    virtual void genLoad();
    virtual void genDrop();
    void print();
    virtual void print(int32_t prec);
    virtual Name* fullName();

    static void printSeq(const ASTArray& trees);
    static void printStats(const ASTArray& trees);

    // Supplies the error type for error trees; set by attribution once the
    // predefined types exist.
    static Typ* (*errorType)();
};

static_assert(ASTTags::TagCount <= 127, "tags are kept in 7 bits");
static_assert(sizeof(void*) != 8 || sizeof(AST) == 24, "the tree header stays three words");

// A node that names something.
class IdRef : public AST {
public:
    // A node built with the error name "<error>" gets the tag ERROR.
    IdRef(int32_t pos, int32_t tag, Name* name);
    Name* name;
    Obj* obj = nullptr;
    Name* fullName() override { return name; }
};

// A declaration.
class Def : public IdRef {
public:
    Def(int32_t pos, int32_t tag, Name* name, int32_t mods) : IdRef(pos, tag, name), mods(mods) {}
    int32_t mods;
    Env* localEnv = nullptr;
};

// A statement that break or continue can leave or repeat.
class JumpTarget : public AST {
public:
    JumpTarget(int32_t pos, int32_t tag) : AST(pos, tag) {}
    Label* exit = nullptr;
    Label* cont = nullptr;
    bool exited = false;
};

// While alive, drops the reports of a tree that drew a syntax error, so that
// one fault in the text does not draw follow-up messages from attribution.
class QuietIfFaulty {
public:
    explicit QuietIfFaulty(const AST* tree);
    ~QuietIfFaulty();
    QuietIfFaulty(const QuietIfFaulty&) = delete;
    QuietIfFaulty& operator=(const QuietIfFaulty&) = delete;

private:
    bool saved_;
};

// While alive, reports count whatever silenced them: a unit is read and
// entered once, also when that happens on demand inside a silent step (a
// constant of another class evaluated ahead of its attribution), and its
// messages come at no later time.
class Unsilenced {
public:
    Unsilenced();
    ~Unsilenced();
    Unsilenced(const Unsilenced&) = delete;
    Unsilenced& operator=(const Unsilenced&) = delete;

private:
    bool saved_;
};

class ASTList : public Object {
public:
    ASTList(AST* head, ASTList* tail) : head(head), tail(tail) {}
    AST* head;
    ASTList* tail;
};
template <>
inline constexpr bool zoneSkipsDestructor<ASTList> = true;

// Growable list of trees used while children are built. Lists that never grew
// past their initial capacity are recycled once their contents are copied out.
class ASTS : public Object {
public:
    static constexpr int32_t MIN_LENGTH = 32;

    ASTS();
    explicit ASTS(AST* a);
    ASTS(AST* a, AST* b);
    ASTS(AST* a, AST* b, AST* c);
    explicit ASTS(const ASTArray& array);

    std::vector<AST*> elems;  // size() is the capacity
    int32_t length = 0;
    ASTS* next = nullptr;

    static ASTS* make();

    virtual void append(AST* tree);
    virtual void append(const ASTS* list);
    // Copies the used elements into `out` (resized to `length`); the list
    // goes back to the initial capacity and to the free list afterwards.
    virtual void copyTo(ASTArray& out);
    // Puts a list whose elements have been taken on the free list.
    void recycle();
    virtual ASTArray shrink();

    int32_t capacity() const { return static_cast<int32_t>(elems.size()); }

    // Drops the recycled lists (they belong to a zone that is going away).
    static void clearFreeList();
    static ASTS* freeList();
};

// The elements of a list as a tight array (empty for no list).
ASTArray shrinkList(ASTS* list);

// Calls `forget(&zone)` when `zone` is reset: a table of the front end that
// points into the zone's objects drops them then.
void watchZone(Zone& zone, void (*forget)(Zone*));

}  // namespace compiler
