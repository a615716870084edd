/*
 * Builds the syntax tree for the parser: each factory method reports its tag, position and
 * expression or type flags to note, then allocates the node. Alongside the tree it keeps a stack
 * of the classes being parsed, from which beginClassDef works out the flat name of each class.
 * newClassDef pops that stack through endClassDef and stores the name in the node, so begins and
 * ends must pair up. notePackage has to run before the first class, since its text prefixes the
 * flat names. String constants are shared through a table tied to the current zone and context.
 */
#include "compiler/frontend/MakeAST.h"

#include <string_view>
#include <unordered_map>

#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Basic.h"

namespace compiler {

using namespace ASTTags;

// Four parallel arrays with one slot per nesting level; numEncl is the depth and the index of the
// next free slot.
MakeAST::MakeAST() : enclClasses(8), enclAnonymous(8, false), flatnames(8, nullptr), localClass(8, false) {}

AST* MakeAST::newAggregate(int32_t pos, ASTS* elems, AST* elemtyp) {
    note(AGGREGATE, pos, true, false);
    return make<Aggregate>(pos, elems, elemtyp);
}
AST* MakeAST::newApply(int32_t pos, AST* fn, ASTS* args) {
    note(APPLY, pos, true, false);
    return make<Apply>(pos, fn, args);
}
AST* MakeAST::newAssignop(int32_t pos, int32_t tag, AST* left, AST* right) {
    note(tag, pos, true, false);
    return make<Assignop>(pos, tag, left, right);
}
AST* MakeAST::newBinop(int32_t pos, int32_t tag, AST* left, AST* right) {
    note(tag, pos, true, false);
    return make<Binop>(pos, tag, left, right);
}
AST* MakeAST::newBlock(int32_t pos, ASTS* stats) {
    note(BLOCK, pos, false, false);
    return make<Block>(pos, stats);
}
AST* MakeAST::newBlock(int32_t pos, int32_t endpos, int32_t mods, ASTS* stats) {
    note(BLOCK, pos, false, false);
    Block* b = make<Block>(pos, endpos, stats);
    // Set after construction, since this constructor call carries only the positions and
    // statements.
    b->mods = mods;
    return b;
}
AST* MakeAST::newBreak(int32_t pos, Name* label) {
    note(BREAK, pos, false, false);
    return make<Break>(pos, label);
}
AST* MakeAST::newCase(int32_t pos, AST* pat, ASTS* stats) {
    note(CASE, pos, false, false);
    return make<Case>(pos, pat, stats);
}

// Slot 0 is the top-level class, so the answer is the same at every depth: p.A for anything inside
// class A of package p.
std::string MakeAST::outermostClassname() const {
    return hasPackage ? enclPackage + "." + enclClasses[0] : enclClasses[0];
}

// Chooses the flat name and pushes the class. A null name means an anonymous class. In package p,
// a member B of A becomes p.A$B, the first anonymous class in A p.A$1, and the first local class L
// in A p.A$1$L.
void MakeAST::beginClassDef(int32_t, Name* name, bool local) {
    // Depth 0 means a new top-level class, so its anonymous classes count from 1 again.
    if (numEncl == 0) nextanonnum = 1;
    std::string flat;
    if (!name) {
        // The number follows the outermost class, not the nearest one: an anonymous class inside
        // p.A$B is still p.A$1 if it is the first in A.
        flat = outermostClassname() + "$" + std::to_string(nextanonnum);
        nextanonnum++;
    } else {
        // The walk goes outward and stops at an anonymous class, at a local class or at slot 0. A
        // local class skips it, so i stays at numEncl and its name is built from its own simple
        // name alone.
        int32_t i = numEncl;
        int32_t first = numEncl;  // the outermost enclosing class named in s
        bool inAnonymous = false;
        if (!local && i > 0) {
            do {
                i--;
                if (enclAnonymous[i]) {
                    // A member of an anonymous class is named after the anonymous class.
                    inAnonymous = true;
                    break;
                }
                // Moved only after the anonymous test, so the slots from first inward all hold
                // real names and none of the empty strings stored for anonymous classes.
                first = i;
            } while (!localClass[i] && i != 0);
        }
        // The enclosing classes' names from first inward, then this one's,
        // joined once (a class nested hundreds deep has a long name).
        std::string s;
        // With A and B enclosing C and no local class between, first is 0 and s becomes A$B$C.
        for (int32_t k = first; k < numEncl; k++) s += enclClasses[k] + "$";
        s += name->toString();
        // The first name of a numbered series not yet in classpool, from
        // `from` or past the number given last in the series `key`.
        auto firstFree = [this](const std::string& key, int32_t from, auto nameOf) {
            auto last = lastNumber.find(key);
            // Resuming after the last number avoids testing the whole series again: after 1 and 2
            // the search starts at 3. The pool is still checked, because a name may have been
            // taken by another route.
            int32_t k = last == lastNumber.end() ? from : last->second + 1;
            std::string cand = nameOf(k);
            while (classpool.count(Name::fromString(cand))) cand = nameOf(++k);
            lastNumber[key] = k;
            return cand;
        };
        // Tested before i == 0, since the anonymous class itself may sit in slot 0. For M inside
        // p.A$1 the base is p.A$1$M; if that is taken, the next candidate is p.A$1$M$1.
        if (inAnonymous) {
            // A local class of the same number and name already holds that
            // name: the member takes the next free one (0: the name itself).
            std::string base = flatnames[i]->toString() + "$" + s;
            // The prefixes m and l keep this series apart from the numbering of local classes in
            // lastNumber.
            flat = firstFree("m" + base, 0,
                             [&](int32_t k) { return k == 0 ? base : base + "$" + std::to_string(k); });
        } else if (i == 0) {
            // Slot 0 was reached without an anonymous class on the way, or nothing encloses this
            // class, so the joined names need only the package.
            flat = hasPackage ? enclPackage + "." + s : s;
        } else {
            // Local classes of one name in one top-level class are numbered
            // from 1 (the key holds the outermost name's length, so that no
            // two pairs of names share it).
            std::string outer = outermostClassname();
            // A member M of a local class L gives $L$M here, and p.A$1$L$M once the outermost name
            // and the number are put in front.
            s = "$" + s;
            flat = firstFree("l" + std::to_string(outer.size()) + ":" + outer + s, 1,
                             [&](int32_t k) { return outer + "$" + std::to_string(k) + s; });
        }
    }
    // Grows before slot numEncl is written; the ninth nested class takes the arrays from 8 to 16.
    // All four must grow together because they share one index.
    if (numEncl == static_cast<int32_t>(flatnames.size())) {
        size_t n = static_cast<size_t>(numEncl) * 2;
        enclClasses.resize(n);
        enclAnonymous.resize(n, false);
        flatnames.resize(n, nullptr);
        localClass.resize(n, false);
    }
    Name* flatName = Name::fromString(flat);
    localClass[numEncl] = local;
    enclClasses[numEncl] = name ? name->toString() : std::string();
    enclAnonymous[numEncl] = name == nullptr;
    flatnames[numEncl] = flatName;
    numEncl++;
    // Entered only now, so that the search above does not find the name it is choosing; later
    // searches will see it as taken.
    classpool.insert(flatName);
}

// The slot is not cleared: the next class begun at this depth overwrites all four entries.
Name* MakeAST::endClassDef() {
    if (numEncl == 0) return nullptr;  // a class body that never began (malformed input)
    numEncl--;
    return flatnames[numEncl];
}

AST* MakeAST::newClassDef(int32_t pos, Name* name, int32_t mods, AST* extending, ASTS* implementing, AST* body) {
    note(CLASSDEF, pos, false, false);
    // Nested classes have already been popped when their own definitions were built, so the top
    // entry belongs to this class. The flat name is nullptr if no class was begun.
    Name* flat = endClassDef();
    // A body that is absent or not a Block is stored as nullptr.
    ClassDef* c = make<ClassDef>(pos, name, mods, extending, implementing, dynamic_cast<Block*>(body));
    c->flatname = flat;
    return c;
}
AST* MakeAST::newConditional(int32_t pos, int32_t tag, AST* cond, AST* thenpart, AST* elsepart) {
    // One node type serves both forms; only the tag CONDEXPR marks an expression.
    note(tag, pos, tag == CONDEXPR, false);
    return make<Conditional>(pos, tag, cond, thenpart, elsepart);
}
AST* MakeAST::newContinue(int32_t pos, Name* label) {
    note(CONTINUE, pos, false, false);
    return make<Continue>(pos, label);
}
AST* MakeAST::newDoLoop(int32_t pos, AST* body, AST* cond) {
    note(DOLOOP, pos, false, false);
    return make<DoLoop>(pos, body, cond);
}
AST* MakeAST::newExec(int32_t pos, AST* expr) {
    note(EXEC, pos, false, false);
    return make<Exec>(pos, expr);
}
AST* MakeAST::newForLoop(int32_t pos, ASTS* init, AST* cond, ASTS* step, AST* body) {
    note(FORLOOP, pos, false, false);
    return make<ForLoop>(pos, init, cond, step, body);
}
AST* MakeAST::newFunDef(int32_t pos, int32_t tag, Name* name, int32_t mods, AST* restype, ASTS* params, ASTS* thrown,
                        AST* body) {
    note(FUNDEF, pos, false, false);
    return make<FunDef>(pos, tag, name, mods, restype, params, thrown, body);
}
AST* MakeAST::newIdent(int32_t pos, Name* name) {
    note(IDENT, pos, true, true);
    return make<Ident>(pos, name);
}
AST* MakeAST::newImport(int32_t pos, AST* pid) {
    note(IMPORT, pos, false, false);
    // The cast gives nullptr when pid is absent or is not an IdRef, so the node may carry no name.
    return make<Import>(pos, dynamic_cast<IdRef*>(pid));
}
AST* MakeAST::newLabelled(int32_t pos, Name* label, AST* stat) {
    note(LABELLED, pos, false, false);
    return make<Labelled>(pos, label, stat);
}
AST* MakeAST::newLiteral(int32_t pos, int32_t tag, ConstTyp* value) {
    note(tag, pos, true, false);
    return make<Literal>(pos, tag, value);
}
AST* MakeAST::newNewClass(int32_t pos, AST* encl, AST* clazz, ASTS* args, AST* def) {
    note(NEWCLASS, pos, true, false);
    return make<NewClass>(pos, encl, clazz, args, def);
}
AST* MakeAST::newNewArray(int32_t pos, AST* elemtyp, ASTS* dims) {
    note(NEWARRAY, pos, true, false);
    return make<NewArray>(pos, elemtyp, dims);
}

// A missing or unreadable name resets both fields, so a prefix from an earlier package cannot leak
// into later flat names.
void MakeAST::notePackage(AST* pid) {
    Name* full = pid ? pid->fullName() : nullptr;
    hasPackage = full != nullptr;
    enclPackage = full ? full->toString() : std::string();
}

AST* MakeAST::newPackage(int32_t pos, AST* pid) {
    note(PACKAGE, pos, false, false);
    notePackage(pid);
    return make<Package>(pos, dynamic_cast<IdRef*>(pid));
}
AST* MakeAST::newReturn(int32_t pos, AST* expr) {
    note(RETURN, pos, false, false);
    return make<Return>(pos, expr);
}
AST* MakeAST::newSelect(int32_t pos, AST* struc, Name* name) {
    // The flags are passed on as they stand, so a selection counts as an expression or a type
    // according to what came before it.
    note(SELECT, pos, isExpr, isType);
    return make<Select>(pos, struc, name);
}
AST* MakeAST::newSelf(int32_t pos, int32_t tag, AST* encl) {
    note(tag, pos, true, false);
    return make<Self>(pos, tag, encl);
}
AST* MakeAST::newSubscript(int32_t pos, AST* struc, AST* index) {
    // Keeps the current expression flag but is never a type.
    note(SUBSCRIPT, pos, isExpr, false);
    return make<Subscript>(pos, struc, index);
}
AST* MakeAST::newSwitch(int32_t pos, AST* sel, ASTS* cases) {
    note(SWITCH, pos, false, false);
    return make<Switch>(pos, sel, cases);
}
AST* MakeAST::newSynchronized(int32_t pos, AST* lock, AST* body) {
    note(SYNCHRON, pos, false, false);
    return make<Synchronized>(pos, lock, body);
}
AST* MakeAST::newThrow(int32_t pos, AST* expr) {
    note(THROW, pos, false, false);
    return make<Throw>(pos, expr);
}
AST* MakeAST::newTopLevel(ASTS* defs, Storage* source) {
    // No position is passed in for a whole unit, so the last one seen is used.
    note(TOPLEVEL, lastPos, false, false);
    return make<TopLevel>(defs, source);
}
AST* MakeAST::newTry(int32_t pos, AST* body, ASTS* catchers, AST* finalizer) {
    note(TRY, pos, false, false);
    return make<Try>(pos, body, catchers, finalizer);
}
AST* MakeAST::newTypeIdent(int32_t pos, Name* name) {
    // Unlike newIdent, this marks the name as a type only.
    note(IDENT, pos, false, true);
    return make<TypeIdent>(pos, name);
}
AST* MakeAST::newTypeop(int32_t pos, int32_t tag, AST* expr, AST* type) {
    note(tag, pos, true, false);
    return make<Typeop>(pos, tag, expr, type);
}
AST* MakeAST::newUnop(int32_t pos, int32_t tag, AST* operand) {
    note(tag, pos, true, false);
    return make<Unop>(pos, tag, operand);
}
AST* MakeAST::newArray(int32_t pos, AST* elemtyp) {
    note(ARRAYTYPE, pos, false, true);
    return make<Array>(pos, elemtyp);
}
AST* MakeAST::newVarDef(int32_t pos, Name* name, int32_t mods, AST* type, AST* init) {
    note(VARDEF, pos, false, false);
    return make<VarDef>(pos, name, mods, type, init);
}
AST* MakeAST::newWhileLoop(int32_t pos, AST* cond, AST* body) {
    note(WHILELOOP, pos, false, false);
    return make<WhileLoop>(pos, cond, body);
}
ASTS* MakeAST::newASTS() { return ASTS::make(); }
void MakeAST::append(ASTS* list, AST* tree) {
    // A null list is accepted and the tree is then dropped.
    if (list) list->append(tree);
}
// Answers nullptr for a null list, an empty one and one with several elements.
AST* MakeAST::onlyElement(ASTS* list) { return list && list->length == 1 ? list->elems[0] : nullptr; }

namespace {
// String literals of one text share one constant, as numeric constants do:
// a compile holds many copies of the same few texts. Keyed by the constant's
// own text; forgotten when the constants' zone is reset. A constant's type
// names the String class of the context it was made in, so they are shared
// within one context only: a process that compiles in several contexts (the
// build service, after a reset) gets fresh ones for each.
struct StringLiterals {
    // The keys are views into the constants, so an entry must not outlive the constant it points
    // to.
    std::unordered_map<std::u16string_view, StringConst*> byText;
    Zone* zone = nullptr;
    Proj* context = nullptr;
} literals;
}  // namespace

// Answers the shared constant for this text if the tag matches too, and otherwise makes a new one.
ConstTyp* MakeAST::newStringConst(int32_t tag, const std::u16string& text) {
    Zone& zone = Zone::current();
    // A change of zone or context empties the table first, so a constant from the old one is not
    // handed out.
    if (literals.zone != &zone || literals.context != Proj::cur) {
        literals.byText.clear();
        literals.zone = &zone;
        literals.context = Proj::cur;
        watchZone(zone, [](Zone* z) {
            // The table may have moved on to another zone by now; a reset of the earlier one must
            // not empty it.
            if (literals.zone != z) return;
            literals.byText.clear();
            // With no zone recorded, the next call goes through the setup above again.
            literals.zone = nullptr;
        });
    }
    auto found = literals.byText.find(text);
    // The table holds one constant per text. The same text under a second tag gets a fresh
    // constant each time, and the first one keeps its entry.
    if (found != literals.byText.end() && found->second->tag == tag) return found->second;
    StringConst* c = StringConst::make(tag, text);
    // The key must view c->value, not the argument text, which belongs to the caller and may be
    // gone by the next lookup.
    if (found == literals.byText.end()) literals.byText.emplace(c->value, c);
    return c;
}
ConstTyp* MakeAST::newIntConst(int32_t tag, int32_t value) { return IntConst::make(tag, value); }
ConstTyp* MakeAST::newLongConst(int32_t tag, int64_t value) { return LongConst::make(tag, value); }
ConstTyp* MakeAST::newFloatConst(int32_t tag, float value) { return FloatConst::make(tag, value); }
ConstTyp* MakeAST::newDoubleConst(int32_t tag, double value) { return DoubleConst::make(tag, value); }

}  // namespace compiler
