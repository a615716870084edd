/*
 * Walks an attributed tree down to the identifier or selection whose text covers a source position
 * and returns the symbol stored there. The tree overload picks the children to look in by node
 * tag, the list overload narrows siblings by their start positions, and the two call each other
 * until a name matches or the candidates run out. Nothing is written to the tree, so attribution
 * must have filled the obj fields beforehand. A nullptr result can mean that no name lies there or
 * that the name has no symbol.
 */
#include "compiler/frontend/services/XRef.h"

#include "compiler/frontend/services/TreeLists.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Name.h"

namespace compiler {

namespace {

// The first of the candidates that yields a symbol.
template <typename... Trees>
Obj* first(int32_t pos, Trees... trees) {
    // The fold runs left to right and stops calling idat once r is set, so callers rank the
    // candidates by argument order. Lists arrive by value, which keeps the vectors made by asTrees
    // alive during the search.
    Obj* r = nullptr;
    ((r == nullptr ? (r = XRef::idat(trees, pos)) : r), ...);
    return r;
}

// Both ends count: a name of length 3 at position 10 matches 10 through 13, so a position just
// behind its last character still finds it. Without a name, only the start itself matches.
bool within(AST* t, int32_t q, Name* name) { return t->pos <= q && q <= t->pos + (name != nullptr ? name->len : 0); }

}  // namespace

Obj* XRef::idat(std::span<AST* const> trees, int32_t q) {
    size_t n = trees.size();
    // With trees at 5, 20 and 40 and q = 25, the tree at 5 is skipped because its successor also
    // starts before q; those at 20 and 40 are searched in turn, and the first symbol found wins.
    for (size_t i = 0; i < n; i++) {
        AST* t = trees[i];
        if (t == nullptr) continue;
        int32_t p = t->pos;
        bool search;
        if (p <= q) {
            // The last tree starting at or before q (or one out of order).
            search = i + 1 == n || trees[i + 1] == nullptr || trees[i + 1]->pos > q || trees[i + 1]->pos <= p;
        } else {
            // The first tree after q, whose operands may reach back before it.
            search = i == 0 || trees[i - 1] == nullptr || trees[i - 1]->pos < q || trees[i - 1]->pos >= p;
        }
        if (search) {
            if (Obj* r = idat(t, q)) return r;
        }
    }
    return nullptr;
}

Obj* XRef::idat(AST* tree, int32_t q) {
    // Optional parts, such as a missing finally block, are null; the cases below pass them on
    // untested.
    if (tree == nullptr) return nullptr;
    int tag = tree->tag;
    bool fromPos = tree->pos <= q;
    using namespace ASTTags;
    // Operators, calls, creations, subscripts and conditional expressions sit
    // at their operator or bracket, after their first names: they are
    // searched whatever the position, or a name left of it would never be found.
    if (tag >= OR && tag <= AMOD) {
        // The casts lean on the order of the tags: OR through MOD are Binop nodes, the rest up to
        // AMOD are Assignop nodes.
        if (tag <= MOD) {
            auto* b = static_cast<Binop*>(tree);
            return first(q, b->right, b->left);
        }
        auto* a = static_cast<Assignop*>(tree);
        return first(q, a->right, a->left);
    }
    if (tag >= POS && tag <= POSTDEC) return idat(static_cast<Unop*>(tree)->operand, q);
    switch (tag) {
        case IDENT: {
            auto* id = static_cast<IdRef*>(tree);
            return within(tree, q, id->name) ? id->obj : nullptr;
        }
        case SELECT: {
            auto* s = static_cast<Select*>(tree);
            // When q is off the selected name, or that name has no symbol, the search falls back
            // to the qualifier.
            Obj* r = within(tree, q, s->name) ? s->obj : nullptr;
            return r != nullptr ? r : idat(s->struc, q);
        }
        case VARDEF: {
            auto* v = static_cast<VarDef*>(tree);
            return first(q, v->init, v->dcltyp);
        }
        case CONDEXPR:
        case CONDSTAT: {
            if (tag == CONDSTAT && !fromPos) return nullptr;
            auto* c = static_cast<Conditional*>(tree);
            return first(q, c->elsepart, c->thenpart, c->cond);
        }
        case APPLY: {
            auto* a = static_cast<Apply*>(tree);
            return first(q, a->args, a->fn);
        }
        case SUBSCRIPT: {
            auto* s = static_cast<Subscript*>(tree);
            return first(q, s->index, s->struc);
        }
        case NEWCLASS: {
            auto* c = static_cast<NewClass*>(tree);
            return first(q, c->args, c->clazz);
        }
        case NEWARRAY: {
            auto* a = static_cast<NewArray*>(tree);
            return first(q, a->dims, a->elemtyp);
        }
        case ARRAYTYPE: return idat(static_cast<Array*>(tree)->elemtyp, q);
        case DOLOOP: {
            if (!fromPos) return nullptr;
            auto* l = static_cast<DoLoop*>(tree);
            return first(q, l->body, l->cond);
        }
        case WHILELOOP: {
            if (!fromPos) return nullptr;
            auto* l = static_cast<WhileLoop*>(tree);
            return first(q, l->body, l->cond);
        }
        case AGGREGATE: return fromPos ? idat(static_cast<Aggregate*>(tree)->elems, q) : nullptr;
        case FORLOOP: {
            if (!fromPos) return nullptr;
            auto* l = static_cast<ForLoop*>(tree);
            return first(q, l->body, l->e3, l->e2, l->e1);
        }
        case RETURN: return fromPos ? idat(static_cast<Return*>(tree)->expr, q) : nullptr;
        case THROW: return fromPos ? idat(static_cast<Throw*>(tree)->expr, q) : nullptr;
        case EXEC: return fromPos ? idat(static_cast<Exec*>(tree)->expr, q) : nullptr;
        case LABELLED: return fromPos ? idat(static_cast<Labelled*>(tree)->stat, q) : nullptr;
        case CLASSDEF: {
            if (!fromPos) return nullptr;
            auto* c = static_cast<ClassDef*>(tree);
            return first(q, static_cast<AST*>(c->body), c->implementing, c->extending);
        }
        case BLOCK: {
            auto* b = static_cast<Block*>(tree);
            // The end position rules the block out once q lies behind it; otherwise its last
            // statement would be searched for positions after the block.
            return fromPos && q <= b->endpos ? idat(b->stats, q) : nullptr;
        }
        case TRY: {
            if (!fromPos) return nullptr;
            auto* t = static_cast<Try*>(tree);
            // The catch clauses are copied because a span of AST pointers cannot view a list of
            // FunDef pointers.
            return first(q, t->finalizer, asTrees(t->catchers), t->body);
        }
        case CASE: {
            if (!fromPos) return nullptr;
            auto* c = static_cast<Case*>(tree);
            return first(q, c->stats, c->pat);
        }
        case SYNCHRON: {
            if (!fromPos) return nullptr;
            auto* s = static_cast<Synchronized*>(tree);
            return first(q, s->body, s->lock);
        }
        case SWITCH: {
            if (!fromPos) return nullptr;
            auto* s = static_cast<Switch*>(tree);
            return first(q, asTrees(s->cases), s->sel);
        }
        case TOPLEVEL: return idat(static_cast<TopLevel*>(tree)->defs, q);
        case TYPETEST:
        case CAST: {
            auto* t = static_cast<Typeop*>(tree);
            return first(q, t->dcltyp, t->expr);
        }
        case FUNDEF:
        case CATCH: {
            if (!fromPos) return nullptr;
            // A catch clause is a FunDef too, with the caught exception as its parameter, so it
            // shares the method's search.
            auto* f = static_cast<FunDef*>(tree);
            return first(q, static_cast<AST*>(f->body), f->thrownlist, asTrees(f->params), f->dcltyp);
        }
        default: return nullptr;
    }
}

// The TopLevel parameter gives this function the exact type of the facade's idat pointer; the cast
// selects the tree overload.
Obj* XRef::idatUnit(TopLevel* unit, int32_t pos) { return idat(static_cast<AST*>(unit), pos); }

}  // namespace compiler
