// The expression half of the lowering: constants become literals, nested
// classes their flat names, enclosing instances `this$0` chains, private
// members of other classes access-method calls, Outer.super.m() a bridge
// call; constructor calls and creations are queued for parameter passing.
#include <optional>
#include <string>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/trans/LocalClassMark.h"
#include "compiler/frontend/trans/TransInner.h"
#include "compiler/frontend/trans/TransState.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

using trans::M;

namespace {

ClassObj* currentClass() { return static_cast<ClassObj*>(M().owner); }

bool isTopLevel(const Obj* c) { return c->owner == nullptr || c->owner->kind == SymTags::PCK; }

ClassObj* classOfMember(const Obj* sym) { return static_cast<ClassObj*>(sym->owner); }

bool isSubclass(const Obj* c, const Obj* of) { return c != nullptr && c->kind == SymTags::TYP && c->subclass(of); }


Obj* packageOfClass(Obj* c) {
    ClassObj* top = c->outermostClass();
    return top != nullptr ? top->owner : c->owner;
}

// A protected member of a class of another package, used from a class that
// is not its subclass (an inner class of the subclass): the class among the
// enclosing ones that may use it on the JVM, or null when none is needed.
ClassObj* protectedHost(Obj* sym, ClassObj* cur, AST* base) {
    if ((sym->modifiers & SymTags::PROTECTED) == 0 || (sym->modifiers & SymTags::PRIVATE) != 0) return nullptr;
    Obj* owner = sym->owner;
    if (owner == nullptr || owner->kind != SymTags::TYP || cur == nullptr || cur->kind != SymTags::TYP) return nullptr;
    if (packageOfClass(owner) == packageOfClass(cur)) return nullptr;
    Obj* site = base != nullptr && base->typ != nullptr ? base->typ->obj : nullptr;
    bool isStatic = (sym->modifiers & SymTags::STATIC) != 0;
    // A subclass touches it itself, unless it is an instance member of an
    // object that is not of that subclass (an enclosing instance's).
    if (isSubclass(cur, owner) && (isStatic || base == nullptr || isSubclass(site, cur))) return nullptr;
    for (Obj* e = cur->owner != nullptr ? cur->owner->enclClass() : nullptr; e != nullptr && e->kind == SymTags::TYP;
         e = e->owner != nullptr ? e->owner->enclClass() : nullptr) {
        if (isSubclass(e, owner) && (isStatic || base == nullptr || isSubclass(site, e))) return static_cast<ClassObj*>(e);
        if (isTopLevel(e)) break;
    }
    return nullptr;
}

// The stand-in of a protected member owned by `host`: references to it
// name the host class, which the JVM resolves to the inherited member.
Obj* protectedStandIn(Obj* sym, ClassObj* host) {
    auto& list = trans::protectedStandIns()[host];
    for (const auto& member : list)
        if (member.first == sym) return member.second;
    int32_t mods = sym->modifiers & ~SymTags::CAPTURED;
    Obj* standIn = sym->kind == SymTags::VAR ? static_cast<Obj*>(compiler::make<VarObj>(mods, sym->name, sym->typ, host))
                                             : static_cast<Obj*>(compiler::make<FunObj>(mods, sym->name, sym->typ, host));
    standIn->pos = sym->pos;
    list.emplace_back(sym, standIn);
    return standIn;
}

// An instance field reached through an expression other than this or
// super: its object may be null.
bool onObjectThatMayBeNull(compiler::Select* s) {
    Obj* v = s->obj;
    AST* q = s->struc;
    return v != nullptr && v->kind == SymTags::VAR && (v->modifiers & SymTags::STATIC) == 0 && q != nullptr &&
           q->tag != ASTTags::THIS && q->tag != ASTTags::SUPER;
}

// Whether some part of e answers `at`: the walk goes through operators,
// conditionals, casts and type tests; literals, constants and `this` answer
// no; every other part is left to `at`, which may also decide a part the
// walk would go through (it answers a value) or leave it to the walk.
template <class At>
bool anyPart(AST* e, const At& at) {
    if (e == nullptr || (e->typ != nullptr && e->typ->isConstant())) return false;
    if (std::optional<bool> r = at(e)) return *r;
    int tag = e->tag;
    if (tag >= ASTTags::OR && tag <= ASTTags::MOD)
        return anyPart(static_cast<Binop*>(e)->left, at) || anyPart(static_cast<Binop*>(e)->right, at);
    if (tag >= ASTTags::POS && tag < ASTTags::PREINC) return anyPart(static_cast<compiler::Unop*>(e)->operand, at);
    if (tag >= ASTTags::INTLIT && tag <= ASTTags::STRINGLIT) return false;
    switch (tag) {
        case ASTTags::THIS: return false;
        case ASTTags::CONDEXPR: {
            auto* c = static_cast<Conditional*>(e);
            return anyPart(c->cond, at) || anyPart(c->thenpart, at) || anyPart(c->elsepart, at);
        }
        case ASTTags::CAST:
        case ASTTags::TYPETEST: return anyPart(static_cast<Typeop*>(e)->expr, at);
        default: return true;
    }
}

// Whether evaluating e can change a variable: a call, a creation, an
// assignment, an increment or a class literal (it may initialise a class).
// With `orThrow`, also whether it can end abruptly: an array element, an
// integral division, a field of an object that may be null, a reference cast.
bool mayAffect(AST* e, bool orThrow) {
    return anyPart(e, [orThrow](AST* x) -> std::optional<bool> {
        switch (x->tag) {
            case ASTTags::DIV:
            case ASTTags::MOD:
                if (orThrow && x->typ != nullptr && x->typ->tag >= SymTags::BYTE && x->typ->tag <= SymTags::LONG)
                    return true;
                return std::nullopt;
            case ASTTags::IDENT: return false;
            case ASTTags::SELECT: {
                auto* s = static_cast<compiler::Select*>(x);
                if (orThrow && onObjectThatMayBeNull(s)) return true;
                return s->name == Basic::classS() || mayAffect(s->struc, orThrow);
            }
            case ASTTags::SUBSCRIPT: {
                auto* s = static_cast<Subscript*>(x);
                return orThrow || mayAffect(s->struc, orThrow) || mayAffect(s->index, orThrow);
            }
            case ASTTags::CAST:
                if (orThrow && x->typ != nullptr && x->typ->tag >= SymTags::CLASS) return true;
                return std::nullopt;
            default: return std::nullopt;
        }
    });
}

bool mayChangeVariables(AST* e) { return mayAffect(e, false); }

// Whether e reads a variable that code elsewhere (a static initialiser) can
// change: a field that is not a constant, or an array element. Locals and
// parameters of the method cannot be changed there.
bool readsFields(AST* e) {
    return anyPart(e, [](AST* x) -> std::optional<bool> {
        if (x->tag != ASTTags::IDENT) return std::nullopt;
        Obj* v = static_cast<compiler::Ident*>(x)->obj;
        return v == nullptr || v->kind != SymTags::VAR || v->owner == nullptr || v->owner->kind == SymTags::TYP;
    });
}

// Whether a compound assignment to a field through access methods must be
// written as a read, the operation and a store: its right operand may
// change the variable, or the field's object may be null while the right
// operand may throw (the null check belongs to the left operand, so it
// comes first).
bool needsOrderedCompound(compiler::Assignop* a) {
    if (mayChangeVariables(a->right)) return true;
    // Reading a static field of another class may initialise that class,
    // and its static initialiser may change what the right operand reads;
    // a right operand that throws must find the class initialised: the read
    // comes first, as the access method's call would come last.
    Obj* v = a->left->tag == ASTTags::IDENT || a->left->tag == ASTTags::SELECT ? static_cast<IdRef*>(a->left)->obj : nullptr;
    if (v != nullptr && v->kind == SymTags::VAR && (v->modifiers & SymTags::STATIC) != 0 &&
        (readsFields(a->right) || mayAffect(a->right, true)))
        return true;
    return a->left->tag == ASTTags::SELECT && onObjectThatMayBeNull(static_cast<compiler::Select*>(a->left)) &&
           mayAffect(a->right, true);
}

// A second evaluation of an access method's object argument, when that
// argument is a name or a field chain over names (an outer instance, a
// local): evaluating it twice is the same as once.
AST* copyOfName(AST* e) {
    if (e->tag == ASTTags::THIS && static_cast<Self*>(e)->encl == nullptr && static_cast<Self*>(e)->constructor == nullptr) {
        compiler::Self* c = M().This();
        c->cobj = static_cast<Self*>(e)->cobj;
        c->typ = e->typ;
        return c;
    }
    if (e->tag == ASTTags::IDENT && static_cast<compiler::Ident*>(e)->obj != nullptr) {
        compiler::Ident* c = M().Ident(static_cast<compiler::Ident*>(e)->obj);
        c->typ = e->typ;
        return c;
    }
    if (e->tag == ASTTags::SELECT && static_cast<compiler::Select*>(e)->obj != nullptr) {
        auto* s = static_cast<compiler::Select*>(e);
        AST* q = copyOfName(s->struc);
        if (q == nullptr) return nullptr;
        compiler::Select* c = M().Select(q, s->obj);
        c->typ = e->typ;
        return c;
    }
    return nullptr;
}

// The object argument of a compound assignment's read, evaluated once: its
// value is left on the stack twice, the lower copy for the store that follows.
class KeptOperand : public AST {
public:
    KeptOperand(AST* expr) : AST(expr->pos, ASTTags::ERROR), expr(expr) { typ = expr->typ; }
    AST* expr;
    Item* gen() override {
        expr->genLoad();
        Gen::emitop(ByteCodeTags::dup);
        return Item::stackItem();
    }
};

// The copy a KeptOperand left on the stack, taken as the store's object.
class OnStack : public AST {
public:
    explicit OnStack(AST* like) : AST(like->pos, ASTTags::ERROR) { typ = like->typ; }
    Item* gen() override { return Item::stackItem(); }
};

// Whether the translated expression e names `sym` anywhere in it (an
// access method its operands call).
bool namesSymbol(AST* e, const Obj* sym) {
    if (e == nullptr) return false;
    auto any = [sym](const ASTArray& list) {
        for (AST* x : list)
            if (namesSymbol(x, sym)) return true;
        return false;
    };
    int tag = e->tag;
    if (tag >= ASTTags::OR && tag <= ASTTags::MOD)
        return namesSymbol(static_cast<Binop*>(e)->left, sym) || namesSymbol(static_cast<Binop*>(e)->right, sym);
    if (tag >= ASTTags::ASSIGN && tag <= ASTTags::AMOD)
        return namesSymbol(static_cast<compiler::Assignop*>(e)->left, sym) ||
               namesSymbol(static_cast<compiler::Assignop*>(e)->right, sym);
    if (tag >= ASTTags::POS && tag <= ASTTags::POSTDEC) return namesSymbol(static_cast<compiler::Unop*>(e)->operand, sym);
    switch (tag) {
        case ASTTags::IDENT: return static_cast<compiler::Ident*>(e)->obj == sym;
        case ASTTags::SELECT:
            return static_cast<compiler::Select*>(e)->obj == sym || namesSymbol(static_cast<compiler::Select*>(e)->struc, sym);
        case ASTTags::APPLY: return namesSymbol(static_cast<compiler::Apply*>(e)->fn, sym) || any(static_cast<compiler::Apply*>(e)->args);
        case ASTTags::NEWCLASS:
            return namesSymbol(static_cast<NewClass*>(e)->encl, sym) || any(static_cast<NewClass*>(e)->args);
        case ASTTags::NEWARRAY: return any(static_cast<NewArray*>(e)->dims);
        case ASTTags::AGGREGATE: return any(static_cast<Aggregate*>(e)->elems);
        case ASTTags::SUBSCRIPT:
            return namesSymbol(static_cast<Subscript*>(e)->struc, sym) || namesSymbol(static_cast<Subscript*>(e)->index, sym);
        case ASTTags::CONDEXPR: {
            auto* c = static_cast<Conditional*>(e);
            return namesSymbol(c->cond, sym) || namesSymbol(c->thenpart, sym) || namesSymbol(c->elsepart, sym);
        }
        case ASTTags::CAST:
        case ASTTags::TYPETEST: return namesSymbol(static_cast<Typeop*>(e)->expr, sym);
        case ASTTags::ERROR:
            if (auto* k = dynamic_cast<KeptOperand*>(e)) return namesSymbol(k->expr, sym);
            return false;
        default: return false;
    }
}

}  // namespace

AST* TransInner::orderedCompound(compiler::Assignop* a, compiler::Apply* call, const AccessSnapshot& before, Env* env) {
    // The variable's value is read before the right operand runs: through
    // access methods that is a read, the operation here, and a store.
    if (before.var == nullptr || a->binop() == nullptr || !needsOrderedCompound(a) || call->fn->tag != ASTTags::SELECT)
        return nullptr;
    // The variable whose access method the call is: the field itself or a
    // protected stand-in of it.
    Obj* made = static_cast<compiler::Select*>(call->fn)->obj;
    auto holds = [&](Obj* v) {
        AccessMethods* r = AccessMethods::getAccessMethods(static_cast<VarObj*>(v));
        if (r == nullptr) return false;
        for (FunObj* f : r->methods)
            if (f == made) return true;
        for (const AccessMethods::Typed& t : r->typed)
            if (t.method == made) return true;
        return false;
    };
    Obj* sym = holds(before.var) ? before.var : nullptr;
    for (const auto& hosted : trans::protectedStandIns())
        for (const auto& member : hosted.second)
            if (sym == nullptr && member.first == before.var && holds(member.second)) sym = member.second;
    if (sym == nullptr) return nullptr;
    bool isStatic = (sym->modifiers & STATIC) != 0;
    if (call->args.size() != (isStatic ? 0U : 1U)) return nullptr;
    AST* object = isStatic ? nullptr : call->args.at(0);
    AST* again = isStatic ? nullptr : copyOfName(object);
    // Any other object (a call, a creation, an array element) is evaluated
    // once and kept on the stack for the store.
    if (!isStatic && again == nullptr) {
        again = compiler::make<KeptOperand>(object);
        object = compiler::make<OnStack>(object);
    }
    // The compound access method made for this use is not needed, unless it
    // was there before or the translated object expression calls it too.
    // Access methods that expression made (a read of the same field) stay.
    AccessMethods* record = AccessMethods::getAccessMethods(static_cast<VarObj*>(sym));
    bool madeBefore = false;
    for (const AccessSnapshot::Entry& e : before.entries)
        if (e.var == sym) {
            for (FunObj* f : e.methods) madeBefore = madeBefore || (f != nullptr && f == made);
            for (size_t i = 0; i < e.typed && i < record->typed.size(); ++i) madeBefore = madeBefore || record->typed[i].method == made;
        }
    AST* qualifier = isStatic ? static_cast<compiler::Select*>(call->fn)->struc : call->args.at(0);
    if (!madeBefore && !namesSymbol(qualifier, made)) {
        for (FunObj*& f : record->methods)
            if (f == made) f = nullptr;
        std::erase_if(record->typed, [made](const AccessMethods::Typed& t) { return t.method == made; });
    }
    AST* right = transExpr(a->right, env);
    Typ* vt = sym->typ;
    auto accessCall = [&](int32_t code, ASTArray args) {
        FunObj* am = AccessMethods::getAccessMethodObj(sym, code);
        compiler::Apply* c = M().Apply(M().Select(QualType(classOfMember(sym)), static_cast<Obj*>(am)), args);
        c->typ = am->typ->resTyp();
        return c;
    };
    ASTArray getArgs;
    if (!isStatic) getArgs.push_back(object);
    compiler::Apply* get = accessCall(ASTTags::POS, getArgs);
    // A static variable named through an expression: the expression is still
    // evaluated (and its value dropped) before the read.
    if (isStatic) static_cast<compiler::Select*>(get->fn)->struc = static_cast<compiler::Select*>(call->fn)->struc;
    auto* op = compiler::make<Binop>(a->pos, a->tag - (ASTTags::ABITOR - ASTTags::BITOR), get, right);
    op->setBinop(a->binop());
    op->typ = a->binop()->typ->resTyp();
    AST* value = op->typ == vt ? static_cast<AST*>(op) : M().Cast(op, vt);
    ASTArray setArgs;
    if (!isStatic) setArgs.push_back(again);
    setArgs.push_back(value);
    return accessCall(ASTTags::ASSIGN, setArgs);
}

AST* TransInner::transCond(AST* t, Env* env) {
    condNext = true;
    return transExpr(t, env);
}

AST* TransInner::transExpr(AST* t, Env* env) {
    bool asCond = condNext;
    condNext = false;
    if (t == nullptr) return nullptr;
    if (t->typ != nullptr && t->typ->isConstant() && t->tag != ASTTags::ERROR) {
        // A constant that names a local of the method it is read in stays
        // as it is (its code is still its value): code generation checks
        // there that the local is definitely assigned.
        if (!asCond && noteConstantReads(t, env)) return t;
        auto* c = static_cast<ConstTyp*>(t->typ);
        // A literal of that very constant stands as it is.
        if (t->tag == TransUtil::literalTag(c) && static_cast<compiler::Literal*>(t)->value() == c) return t;
        return M().Literal(c);
    }
    int tag = t->tag;
    if (tag >= ASTTags::ASSIGN && tag <= ASTTags::AMOD) {
        auto* a = static_cast<compiler::Assignop*>(t);
        Typ* lt = a->left->typ;
        Typ* rt = a->right->typ;
        // Only a compound assignment to a field whose right operand may change
        // variables, or may throw while the field's object may be null, can
        // need the ordered form: the access methods it may make are noted
        // first, so that form can drop them.
        AccessSnapshot before;
        if (tag != ASTTags::ASSIGN && a->binop() != nullptr &&
            (a->left->tag == ASTTags::IDENT || a->left->tag == ASTTags::SELECT) && needsOrderedCompound(a)) {
            Obj* v = static_cast<IdRef*>(a->left)->obj;
            if (v != nullptr && v->kind == VAR && v->owner != nullptr && v->owner->kind == TYP) {
                before.var = v;
                auto keep = [&](Obj* var) {
                    if (AccessMethods* record = AccessMethods::getAccessMethods(static_cast<VarObj*>(var)))
                        before.entries.push_back({var, record->methods, record->typed.size()});
                };
                keep(v);
                for (const auto& hosted : trans::protectedStandIns())
                    for (const auto& member : hosted.second)
                        if (member.first == v) keep(member.second);
            }
        }
        AST* l = transExpr(a->left, compiler::make<Env>(env, a));
        if (l->tag == ASTTags::APPLY && tag != ASTTags::ASSIGN)
            if (AST* ordered = orderedCompound(a, static_cast<compiler::Apply*>(l), before, env)) return ordered;
        AST* r = transExpr(a->right, env);
        if (l->tag == ASTTags::APPLY) {
            auto* call = static_cast<compiler::Apply*>(l);
            // A plain assignment converts to the variable's type; a compound
            // one passes the operand as it is (its access method takes that type).
            if (tag == ASTTags::ASSIGN && lt != nullptr && rt != nullptr && !rt->subtype(lt)) r = M().Cast(r, lt);
            call->args.push_back(r);
            return call;
        }
        a->left = l;
        a->right = r;
        return a;
    }
    if (tag >= ASTTags::OR && tag <= ASTTags::MOD) {
        auto* b = static_cast<Binop*>(t);
        bool conds = tag == ASTTags::AND || tag == ASTTags::OR;
        b->left = conds ? transCond(b->left, env) : transExpr(b->left, env);
        b->right = conds ? transCond(b->right, env) : transExpr(b->right, env);
        return b;
    }
    if (tag >= ASTTags::POS && tag <= ASTTags::POSTDEC) {
        auto* u = static_cast<compiler::Unop*>(t);
        if (tag >= ASTTags::PREINC) {
            AST* o = transExpr(u->operand, compiler::make<Env>(env, u));
            if (o->tag == ASTTags::APPLY) return o;
            u->operand = o;
        } else {
            u->operand = tag == ASTTags::NOT ? transCond(u->operand, env) : transExpr(u->operand, env);
        }
        return u;
    }
    if (tag >= ASTTags::INTLIT && tag <= ASTTags::STRINGLIT) return t;
    switch (tag) {
        case ASTTags::CONDEXPR: {
            auto* c = static_cast<Conditional*>(t);
            bool conds = c->thenpart->typ != nullptr && c->thenpart->typ->tag == BOOLEAN;
            c->cond = transCond(c->cond, env);
            c->thenpart = conds ? transCond(c->thenpart, env) : transExpr(c->thenpart, env);
            c->elsepart = conds ? transCond(c->elsepart, env) : transExpr(c->elsepart, env);
            return c;
        }
        case ASTTags::AGGREGATE: {
            auto* a = static_cast<Aggregate*>(t);
            transExprs(a->elems, env);
            a->dcltyp = transExpr(a->dcltyp, env);
            return a;
        }
        case ASTTags::APPLY: return transApply(static_cast<compiler::Apply*>(t), env);
        case ASTTags::NEWCLASS: return transNewClass(static_cast<NewClass*>(t), env);
        case ASTTags::NEWARRAY: {
            auto* n = static_cast<NewArray*>(t);
            n->elemtyp = transExpr(n->elemtyp, env);
            transExprs(n->dims, env);
            return n;
        }
        case ASTTags::TYPETEST:
        case ASTTags::CAST: {
            auto* o = static_cast<Typeop*>(t);
            o->expr = transExpr(o->expr, env);
            o->dcltyp = transExpr(o->dcltyp, env);
            return o;
        }
        case ASTTags::SUBSCRIPT: {
            auto* s = static_cast<Subscript*>(t);
            s->struc = transExpr(s->struc, env);
            s->index = transExpr(s->index, env);
            return s;
        }
        case ASTTags::SELECT: return transSelect(static_cast<compiler::Select*>(t), env);
        case ASTTags::IDENT: return transIdent(static_cast<compiler::Ident*>(t), env);
        case ASTTags::THIS:
        case ASTTags::SUPER: {
            auto* s = static_cast<compiler::Self*>(t);
            if (tag == ASTTags::THIS && s->encl != nullptr) {
                auto* q = dynamic_cast<IdRef*>(s->encl);
                auto* c = q != nullptr ? dynamic_cast<ClassObj*>(q->obj) : nullptr;
                if (c == nullptr) c = s->cobj;
                if (c != nullptr) return makeThis(s->pos, c);
            }
            return s;
        }
        case ASTTags::ARRAYTYPE: {
            auto* a = static_cast<compiler::Array*>(t);
            auto* r = compiler::make<compiler::Array>(a->pos, transExpr(a->elemtyp, env));
            r->typ = a->typ;
            return r;
        }
        default: throw CompilerError("transExpr " + std::to_string(tag));
    }
}

AST* TransInner::transIdent(compiler::Ident* t, Env* env) {
    // Names of primitive types are never requalified.
    if (dynamic_cast<compiler::TypeIdent*>(t) != nullptr) return t;
    Obj* sym = t->obj;
    if (sym == nullptr) throw CompilerError();
    switch (sym->kind) {
        case PCK: return t;
        case TYP:
            if (isTopLevel(sym)) return t;
            return QualType(sym);
        case VAR:
            if (sym->owner != nullptr && sym->owner->kind == TYP) return accessMember(t, env);
            if ((sym->modifiers & CAPTURED) != 0) return accessFreeVar(t->pos, static_cast<VarObj*>(sym), env);
            return t;
        case FUN: return accessMember(t, env);
        default: throw CompilerError();
    }
}

AST* TransInner::transSelect(compiler::Select* s, Env* env) {
    Obj* sym = s->obj;
    if (sym == nullptr) {
        s->struc = transExpr(s->struc, env);
        return s;
    }
    if (sym->kind == TYP) return isTopLevel(sym) ? static_cast<AST*>(s) : QualType(sym);
    auto* q = dynamic_cast<compiler::Self*>(s->struc);
    if (q != nullptr && q->tag == ASTTags::SUPER && q->encl != nullptr) {
        Typ* st = q->typ;
        auto* qual = dynamic_cast<IdRef*>(q->encl);
        auto* outer = qual != nullptr ? dynamic_cast<ClassObj*>(qual->obj) : nullptr;
        if (outer == nullptr) throw CompilerError("transExpr qualified super");
        q->tag = ASTTags::THIS;
        q->typ = q->encl->typ != nullptr ? q->encl->typ : outer->typ;
        q->cobj = outer;
        if (outer == currentClass()) {
            s->struc = M().Super(outer);
        } else {
            AST* nq = transExpr(q, env);
            s->struc = nq;
            if ((sym->modifiers & PRIVATE) == 0) {
                if (sym->kind == VAR) {
                    // A protected field of a class in another package is
                    // reached through the outer class, whose access method
                    // the JVM lets touch it; named through the superclass
                    // from here it is refused. When the outer class hides
                    // it, that access method names the superclass's field.
                    ClassObj* cur = currentClass();
                    bool throughOuter = (sym->modifiers & PROTECTED) != 0 && cur != nullptr &&
                                        packageOfClass(sym->owner) != packageOfClass(cur) &&
                                        !(isSubclass(cur, sym->owner) && ((sym->modifiers & STATIC) != 0 || isSubclass(outer, cur)));
                    s->struc = throughOuter ? nq : M().Cast(nq, st);
                } else if (sym->kind == FUN) {
                    auto* bridge = compiler::make<FunObj>(SYNTHETIC | PRIVATE, AccessMethods::accessName(outer), sym->typ, outer);
                    InnerClassInfo::putSuperAccessObj(outer, sym, bridge);
                    s->name = bridge->name;
                    s->obj = bridge;
                }
            }
        }
        return accessMember(s, env);
    }
    s->struc = transExpr(s->struc, env);
    return accessMember(s, env);
}

AST* TransInner::transApply(compiler::Apply* a, Env* env) {
    AST* fn;
    if (a->fn != nullptr && (a->fn->tag == ASTTags::THIS || a->fn->tag == ASTTags::SUPER)) {
        auto* f = static_cast<compiler::Self*>(a->fn);
        Obj* k = f->constructor;
        if (k != nullptr) {
            if ((k->modifiers & PRIVATE) != 0 && k->owner != M().owner) {
                k->modifiers |= CAPTURED;
                FunObj* ac = AccessMethods::getAccessMethodObj(k, 71);
                f->constructor = ac;
                a->args.push_back(M().Null());
                f->typ = ac->typ;
            }
            if (needsFixup(f->constructor->owner)) fixupNodes().append(a, env);
        }
        f->encl = transExpr(f->encl, env);
        fn = f;
    } else {
        fn = transExpr(a->fn, env);
    }
    transExprs(a->args, env);
    if (fn != nullptr && fn->tag == ASTTags::APPLY && fn != a) {
        auto* call = static_cast<compiler::Apply*>(fn);
        call->args.insert(call->args.end(), a->args.begin(), a->args.end());
        return call;
    }
    a->fn = fn;
    return a;
}

AST* TransInner::transNewClass(NewClass* n, Env* env) {
    Obj* k = n->constructor;
    ClassObj* kc = k != nullptr ? static_cast<ClassObj*>(k->owner) : nullptr;
    if (kc != nullptr && kc->owner != nullptr && kc->owner->kind == FUN) freevarsNodes().append(n, env);
    else if (kc != nullptr && needsFixup(kc)) fixupNodes().append(n, env);
    else n->encl = nullptr;
    ClassObj* c = nullptr;
    if (n->def != nullptr) c = dynamic_cast<ClassObj*>(static_cast<compiler::ClassDef*>(n->def)->obj);
    if (c == nullptr && n->typ != nullptr) c = n->typ->obj;
    if (c != nullptr) n->clazz = QualType(c);
    if (k != nullptr && (k->modifiers & PRIVATE) != 0 && k->owner != M().owner) {
        k->modifiers |= CAPTURED;
        n->constructor = AccessMethods::getAccessMethodObj(k, 71);
        n->args.push_back(M().Null());
    }
    n->encl = transExpr(n->encl, env);
    bool anonymous = n->def != nullptr;
    n->def = transStat(n->def, env);
    if (anonymous && c != nullptr) {
        // The constant locals the body reads are checked where it is created.
        auto reads = trans::constantReads().find(c);
        if (reads != trans::constantReads().end()) {
            auto* mark = compiler::make<LocalClassMark>(n->pos, c);
            mark->captured = reads->second;
            n->mark = mark;
        }
    }
    transExprs(n->args, env);
    if (c != nullptr) n->typ = c->typ;
    return n;
}

// Outer instances.

AST* TransInner::walkThis(int32_t pos, ClassObj* c, bool members, Obj* field) {
    auto reached = [c, members, field](Obj* cur) {
        if (field != nullptr) return Attr::hasMember(cur, field);
        return members ? isSubclass(cur, c) : cur == c;
    };
    Obj* cur = M().owner;
    if (reached(cur)) return M().This(static_cast<ClassObj*>(cur));
    auto notEnclosing = [pos, c]() {
        Report::error(pos, CompilerErrors::notEnclosingClass, c);
        return M().This();
    };
    // A class at top level has no enclosing instance to start a chain from.
    if (cur == nullptr || cur->kind != TYP || isTopLevel(cur)) return notEnclosing();
    AST* chain;
    if (enclConstr != nullptr && enclConstr->owner == cur) chain = M().Ident(static_cast<Obj*>(getThis0Formal(enclConstr)));
    else chain = M().Ident(static_cast<Obj*>(getThis0Obj(static_cast<ClassObj*>(cur))));
    cur = cur->owner->enclClass();
    while (!reached(cur)) {
        if (cur == nullptr || cur->kind != TYP || isTopLevel(cur)) return notEnclosing();
        chain = M().Select(chain, static_cast<Obj*>(getThis0Obj(static_cast<ClassObj*>(cur))));
        cur = cur->owner->enclClass();
    }
    return chain;
}

AST* TransInner::makeThis(int32_t pos, ClassObj* c) { return walkThis(pos, c, false); }

AST* TransInner::makeThisForMembers(int32_t pos, ClassObj* c) { return walkThis(pos, c, true); }

AST* TransInner::accessBase(int32_t pos, Obj* sym) {
    if ((sym->modifiers & STATIC) != 0) return QualType(staticBase(sym));
    // A field or method belongs to the innermost enclosing instance that has
    // it as a member.
    if (sym->kind == VAR || sym->kind == FUN) return walkThis(pos, classOfMember(sym), true, sym);
    return makeThisForMembers(pos, classOfMember(sym));
}

// The class a static member of an enclosing class, named by its simple
// name, is reached through: the innermost enclosing class that has it as a
// member, which the class file names so that a later compile of the library
// that moves the member or hides it in a class between still finds the one
// a fresh compile would. That class is also one this class may name when
// the declaring class is hidden from it.
ClassObj* TransInner::staticBase(Obj* sym) {
    ClassObj* owner = classOfMember(sym);
    Obj* cur = M().owner;
    if (owner == nullptr || cur == nullptr) return owner;
    bool iface = (owner->modifiers & INTERFACE) != 0;
    for (Obj* k = cur; k != nullptr && k->kind != PCK; k = k->owner) {
        if (k->kind == TYP && (sym->kind == VAR && !iface ? Attr::hasField(k, sym) : isSubclass(k, owner)))
            return static_cast<ClassObj*>(k);
    }
    return owner;
}

AST* TransInner::accessMember(IdRef* t, Env* env) {
    Obj* sym = t->obj;
    ClassObj* cur = currentClass();
    AST* selected = t->tag == ASTTags::SELECT ? static_cast<compiler::Select*>(t)->struc : nullptr;
    bool viaSuper = selected != nullptr && selected->tag == ASTTags::SUPER;
    ClassObj* host = viaSuper ? nullptr : protectedHost(sym, cur, selected);
    if (host != nullptr) sym = protectedStandIn(sym, host);
    if (((sym->modifiers & PRIVATE) != 0 && sym->owner != cur) || host != nullptr) {
        AST* base = selected;
        ASTArray args;
        if ((sym->modifiers & STATIC) == 0) {
            // A private member is no member of a subclass: named by its
            // simple name, it is the declaring class's own instance's, even
            // from a subclass nested in that class.
            if (base == nullptr)
                base = host == nullptr ? makeThis(t->pos, classOfMember(sym))
                                       : makeThisForMembers(t->pos, classOfMember(sym));
            args.push_back(base);
            base = nullptr;
        }
        FunObj* am = accessMethod(sym, t, env);
        // A static member named through an expression still evaluates it;
        // through a stand-in, a type name is replaced by the host class.
        bool typeName = base != nullptr && (base->tag == ASTTags::IDENT || base->tag == ASTTags::SELECT) &&
                        static_cast<IdRef*>(base)->obj != nullptr && static_cast<IdRef*>(base)->obj->kind == TYP;
        AST* qual = base != nullptr && (host == nullptr || !typeName) ? base : QualType(classOfMember(sym));
        compiler::Apply* call = M().Apply(M().Select(qual, static_cast<Obj*>(am)), args);
        call->typ = am->typ->resTyp();
        return call;
    }
    if (t->tag == ASTTags::IDENT && sym->owner != Proj::cur->rootClass && sym->owner != nullptr &&
        sym->owner->kind == TYP && cur != sym->owner &&
        ((sym->kind == VAR || sym->kind == FUN) && (sym->modifiers & STATIC) == 0 ? !Attr::hasMember(cur, sym)
                                                                                 : !isSubclass(cur, sym->owner))) {
        compiler::Select* s = M().Select(accessBase(t->pos, sym), sym);
        s->typ = t->typ != nullptr ? t->typ : sym->typ;
        return s;
    }
    return t;
}

}  // namespace compiler
