// Node constructors that do more than store their arguments, and the small
// queries the parser and the printer need.
#include "compiler/frontend/tree/Trees.h"

#include "compiler/symtab/Name.h"
#include "compiler/symtab/Basic.h"

namespace compiler {

namespace {
template <class T>
TreeList<T*> typedList(ASTS* list) {
    TreeList<T*> out;
    if (list == nullptr) return out;
    int32_t n = 0;
    for (int32_t i = 0; i < list->length; i++)
        if (dynamic_cast<T*>(list->elems[i]) != nullptr) n++;
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < list->length; i++)
        if (auto* typed = dynamic_cast<T*>(list->elems[i])) out.push_back(typed);
    list->recycle();
    return out;
}
}  // namespace

int32_t startPos(AST* t) {
    int32_t p = t->pos;
    while (t != nullptr) {
        if (t->pos < p) p = t->pos;
        if (auto* b = dynamic_cast<Binop*>(t)) t = b->left;
        else if (auto* c = dynamic_cast<Conditional*>(t)) t = c->cond;
        else if (auto* a = dynamic_cast<Assignop*>(t)) t = a->left;
        else if (auto* u = dynamic_cast<Unop*>(t)) t = u->operand;
        else if (auto* o = dynamic_cast<Typeop*>(t)) t = o->expr;
        else if (auto* s = dynamic_cast<Select*>(t)) t = s->struc;
        else if (auto* x = dynamic_cast<Subscript*>(t)) t = x->struc;
        else if (auto* f = dynamic_cast<Apply*>(t)) t = f->fn;
        else t = nullptr;
    }
    return p;
}

Name* Select::fullName() {
    Name* q = struc ? struc->fullName() : nullptr;
    if (!q) return nullptr;
    return Name::concat({q, Name::fromString("."), name});
}

Switch::Switch(int32_t pos, AST* sel, ASTS* cases) : JumpTarget(pos, ASTTags::SWITCH), sel(sel), cases(typedList<Case>(cases)) {}

Try::Try(int32_t pos, AST* body, ASTS* catchers, AST* finalizer)
    : AST(pos, ASTTags::TRY), body(body), catchers(typedList<FunDef>(catchers)), finalizer(finalizer) {}

Synchronized::Synchronized(int32_t pos, AST* lock, AST* body)
    : Try(pos, body, nullptr, make<Block>(pos, nullptr)), lock(lock) {
    tag = ASTTags::SYNCHRON;
}

FunDef::FunDef(int32_t pos, int32_t tag, Name* name, int32_t mods, AST* dcltyp, ASTS* params, ASTS* thrown, AST* body)
    : Def(pos, tag, name, mods), dcltyp(dcltyp), params(typedList<VarDef>(params)), thrownlist(shrinkList(thrown)), body(nullptr) {
    if (body) {
        if (body->tag == ASTTags::BLOCK && dynamic_cast<Block*>(body)) {
            this->body = static_cast<Block*>(body);
        } else {
            ASTS* l = ASTS::make();
            l->append(body);
            this->body = make<Block>(body->pos, body->pos, l);
        }
    }
}

bool FunDef::isConstructor() const { return name == Basic::initS(); }

Block::Block(int32_t pos, ASTS* stats) : AST(pos, ASTTags::BLOCK), stats(shrinkList(stats)) {
    endpos = this->stats.empty() || !this->stats.back() ? pos : this->stats.back()->pos;
}

Block::Block(int32_t pos, int32_t endpos, ASTS* stats) : AST(pos, ASTTags::BLOCK), stats(shrinkList(stats)) {
    this->endpos = endpos;
}

bool Block::nonEmpty() {
    for (AST* t : stats)
        if (t && t->nonEmpty()) return true;
    return false;
}

}  // namespace compiler
