// The lowering's driver, the lifting of class definitions and the
// statement traversal.
#include "compiler/frontend/trans/TransInner.h"

#include <string>

#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/trans/LocalClassMark.h"
#include "compiler/frontend/trans/TransState.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Report.h"

namespace compiler {

using trans::M;

// Holds class definitions taken out of the trees that contained them, until translate appends them
// to the compilation unit. transStat adds a nested class only after translating its body, so for A
// containing B containing C the unit ends up in the order A, C, B.
std::vector<compiler::ClassDef*>& TransInner::topdefs() {
    static std::vector<compiler::ClassDef*> defs;
    return defs;
}

// Trees that passAdditionalParams extends with the outer instance and the captured values:
// constructor definitions, queued by transFunDef, and constructor calls. fixTypes walks the same
// queue at the very end, so entries have to stay in it until then.
TreeQueue& TransInner::fixupNodes() {
    static TreeQueue q;
    return q;
}

// transStats adds a mark here as it puts it into the tree, so translate can fill in the captured
// variables later without searching the trees again.
std::vector<LocalClassMark*>& TransInner::localClassMarks() {
    static std::vector<LocalClassMark*> marks;
    return marks;
}

// findMissingFreeVars casts every entry to NewClass without looking at its tag, so only creation
// expressions may be queued here.
TreeQueue& TransInner::freevarsNodes() {
    static TreeQueue q;
    return q;
}

// The queues and caches are static and hold pointers to symbols and trees of one compilation unit.
// Without this reset the next translation would process the previous unit's nodes again and find
// its cached this$0 symbols.
void TransInner::resetState() {
    trans::this0Cache().clear();
    trans::localFreeVarCache().clear();
    trans::formalMaps().clear();
    trans::protectedStandIns().clear();
    trans::constantReads().clear();
    fixupNodes().clear();
    freevarsNodes().clear();
    topdefs().clear();
    localClassMarks().clear();
    enclConstr = nullptr;
    InnerClassInfo::reset();
    AccessMethods::reset();
}

namespace {

// Empties the lowering's state when a translation ends, also by an exception,
// and puts the shared builder's owner and position back.
class TranslationScope {
public:
    // Owner and position are read before the reset. Resetting on entry as well as on exit means a
    // translation starts empty whatever ran before it.
    TranslationScope() : owner_(M().owner), pos_(M().pos) { TransInner::resetState(); }
    ~TranslationScope() {
        TransInner::resetState();
        M().owner = owner_;
        M().pos = pos_;
    }
    // A copy's destructor would empty the state in the middle of a running translation.
    TranslationScope(const TranslationScope&) = delete;
    TranslationScope& operator=(const TranslationScope&) = delete;

private:
    Obj* owner_;
    int32_t pos_;
};

// Sets the shared builder's position for the length of a block and puts the old one back on every
// way out, including the early returns and exceptions of the traversal.
class PosScope {
public:
    explicit PosScope(int32_t p) : old_(M().setPos(p)) {}
    ~PosScope() { M().setPos(old_); }
    PosScope(const PosScope&) = delete;
    PosScope& operator=(const PosScope&) = delete;

private:
    int32_t old_;
};

}  // namespace

// Runs the phases in a fixed order: translate and lift the classes, complete the capture lists,
// fill the marks, add parameters and arguments, create access to members, and last refresh the
// types of constructor calls.
void TransInner::translate(TopLevel* tl) {
    TranslationScope state;
    M().toplevel = tl;
    std::vector<AST*> kept;
    for (AST* d : tl->defs) {
        AST* r = transClass(d, tl->env);
        if (r != nullptr) kept.push_back(r);
    }
    for (compiler::ClassDef* d : topdefs()) kept.push_back(d);
    tl->defs = kept;
    // Needs all classes translated first. Creating or extending a class that captures a local can
    // make the surrounding class capture it too, which may affect further classes, so this repeats
    // until the number of captures stops growing.
    findMissingFreeVars();
    for (LocalClassMark* m : localClassMarks()) {
        // A mark lists the class's captures first and then the locals that noteConstantReads
        // recorded for it. Filling it any earlier could miss captures inherited from a superclass
        // or a creation.
        for (FreeVars* f = InnerClassInfo::getFreeVars(m->cls); f != nullptr; f = f->next) m->captured.push_back(f->oldvar);
        auto reads = trans::constantReads().find(m->cls);
        if (reads != trans::constantReads().end())
            m->captured.insert(m->captured.end(), reads->second.begin(), reads->second.end());
    }
    // The capture lists must be complete here: passFunDef turns them into constructor parameters
    // and additionalArgs into arguments, and the two have to agree in number and order.
    passAdditionalParams();
    makeAllAccessible(tl);
    // passFunDef gave the extended constructors new function types, so the calls still carrying
    // the old type take over their constructor's current one.
    fixTypes(fixupNodes().elems);
}

AST* TransInner::transClass(AST* t, Env* env) {
    if (t == nullptr) return nullptr;
    PosScope p(t->pos);
    switch (t->tag) {
        case ASTTags::CLASSDEF: return transClass(static_cast<compiler::ClassDef*>(t), env);
        case ASTTags::PACKAGE: return t;
        case ASTTags::IMPORT: return transClass(static_cast<Import*>(t), env);
        default: throw CompilerError("transClass " + std::to_string(t->tag));
    }
}

// Drops an import whose qualifier is a class and keeps the rest: for p.Outer.Inner the qualifier
// p.Outer is a type, so the result is null, while p.Outer stays because p is a package. A
// qualifier without a symbol is looked up by its full name, and the import is kept if that finds
// nothing.
AST* TransInner::transClass(Import* t, Env*) {
    if (t->pid == nullptr || t->pid->tag != ASTTags::SELECT) return t;
    AST* q = static_cast<compiler::Select*>(t->pid)->struc;
    if (q == nullptr || (q->tag != ASTTags::IDENT && q->tag != ASTTags::SELECT)) return t;
    Obj* o = static_cast<IdRef*>(q)->obj;
    if (o == nullptr) {
        Name* full = q->fullName();
        if (full != nullptr && Proj::cur->classes != nullptr) o = dynamic_cast<Obj*>(Proj::cur->classes->get(full));
    }
    return o != nullptr && o->kind == TYP ? nullptr : t;
}

AST* TransInner::transClass(compiler::ClassDef* t, Env*) {
    auto* c = dynamic_cast<ClassObj*>(t->obj);
    if (c == nullptr) throw CompilerError("transClass: class without symbol");
    if (c->owner != nullptr && c->owner->kind == PCK) AccessMethods::newTopLevelClass();
    Obj* savedOwner = M().setOwner(c);
    FunObj* savedConstr = enclConstr;
    // Code of a class nested in a constructor is not code of that constructor, and accessFreeVar
    // relies on this to choose between parameter and field. The saved value comes back at the end
    // because transFunDef leaves null behind after each constructor.
    enclConstr = nullptr;
    Env* lenv = t->localEnv;
    if (Proj::cur->switches->verbose)
        Report::println(CompilerErrors::substitute(CompilerErrors::msgFlatteningClass, c->name->toString()));
    // Set before the body is translated, so firstArgIsThis0 answers from the flag even after
    // passClassDef has changed the owner.
    if (c->owner != nullptr && c->owner->kind == TYP && (c->modifiers & STATIC) == 0) c->modifiers |= THIS0FIRST;
    if (t->body != nullptr) t->body->stats = transStats(t->body->stats, lenv);
    if (c->owner != nullptr && c->owner->kind == PCK) {
        if (ClassObj* sc = AccessMethods::hasSignatureClass(c)) topdefs().push_back(M().ClassDef(sc, lenv));
    }
    t->name = Basic::shortName(c->flatname);
    // Only the tree's modifiers are reduced to what a top-level class may have: private static
    // final leaves just final, and protected becomes public. The symbol keeps its own flags, since
    // STATIC is still consulted later.
    int32_t mods = c->modifiers & (PUBLIC | FINAL | INTERFACE | ABSTRACT);
    if ((c->modifiers & PROTECTED) != 0) mods |= PUBLIC;
    t->mods = mods;
    t->extending = transExpr(t->extending, lenv);
    transExprs(t->implementing, lenv);
    // Has to be recorded now, while the owner chain still leads through the method; passClassDef
    // later replaces a method owner by its class.
    if (isLocalObj(c)) c->modifiers |= LOCAL_CLASS;
    if (needsFixup(c)) InnerClassInfo::putClassDef(c, t);
    enclConstr = savedConstr;
    M().setOwner(savedOwner);
    return t;
}

// Tells whether a class may need an outer instance or captured values, looking outward through
// static classes. A static class in a top-level class gives false, but a static class inside an
// inner or local class gives true. The guard bounds the walk at 256 levels.
bool TransInner::needsFixup(Obj* c) {
    for (int32_t guard = 0; c != nullptr && guard < 256; guard++) {
        if (c->owner == nullptr || c->owner->kind == PCK) return false;
        if (c->owner->kind == FUN) return true;
        if ((c->modifiers & STATIC) == 0) return true;
        c = c->owner;
    }
    return false;
}

// Unlike needsFixup this ignores STATIC: a member class at any depth inside a local class counts
// as local too.
bool TransInner::isLocalObj(Obj* o) {
    for (int32_t guard = 0; o != nullptr && guard < 256; guard++) {
        if (o->owner == nullptr) return false;
        if (o->owner->kind == FUN) return true;
        if (o->owner->kind != TYP) return false;
        o = o->owner;
    }
    return false;
}

bool TransInner::firstArgIsThis0(Obj* c) {
    if ((c->modifiers & THIS0FIRST) != 0) return true;
    // Once passClassDef has moved a local class's owner from the method to the class, the owner
    // test below would take it for a member class. This flag prevents that, so a local class has
    // the slot only if THIS0FIRST was set.
    if ((c->modifiers & LOCAL_CLASS) != 0) return false;
    return c->owner != nullptr && c->owner->kind == TYP && (c->modifiers & STATIC) == 0;
}

std::vector<Typ*> TransInner::prepend(Typ* t, const std::vector<Typ*>& ts) { return AccessMethods::prepend(t, ts); }

std::vector<Typ*> TransInner::prepend(const std::vector<Typ*>& a, const std::vector<Typ*>& b) {
    return TransUtil::append(a, b);
}

std::vector<Typ*> TransInner::append(Typ* t, const std::vector<Typ*>& ts) { return AccessMethods::append(t, ts); }

std::vector<Typ*> TransInner::delfirst(const std::vector<Typ*>& ts) {
    if (ts.empty()) return ts;
    return std::vector<Typ*>(ts.begin() + 1, ts.end());
}

// Builds a typed name tree for a class or package. Nested classes are lifted to the top level, so
// a class is qualified directly by the package of its outermost class, not by its enclosing
// classes. The recursion over packages ends at an owner without a name.
AST* TransInner::QualType(Obj* c) {
    Name* n = c->kind == PCK ? c->name : InnerClassInfo::getShortName(static_cast<ClassObj*>(c));
    AST* r;
    if (M().unqualifiable(c)) {
        r = M().Ident(n);
    } else {
        Obj* p;
        if (c->kind == PCK) {
            p = c->owner;
        } else {
            ClassObj* top = c->outermostClass();
            p = top != nullptr ? top->owner : c->owner;
        }
        if (p == nullptr || p->name == nullptr || p->name->len == 0) r = M().Ident(n);
        else r = M().Select(QualType(p), n);
    }
    r->typ = c->typ;
    static_cast<IdRef*>(r)->obj = c;
    return r;
}

// Statements.

AST* TransInner::transStat(AST* t, Env* env) {
    if (t == nullptr) return nullptr;
    PosScope p(t->pos);
    switch (t->tag) {
        case ASTTags::CLASSDEF: {
            auto* cd = static_cast<compiler::ClassDef*>(t);
            transClass(cd, env);
            topdefs().push_back(cd);
            // Null tells the caller that the statement is gone from this place; transStats then
            // drops it or leaves a mark.
            return nullptr;
        }
        case ASTTags::FUNDEF:
        case ASTTags::CATCH: return transFunDef(static_cast<compiler::FunDef*>(t), env);
        case ASTTags::VARDEF: {
            auto* v = static_cast<compiler::VarDef*>(t);
            v->dcltyp = transExpr(v->dcltyp, env);
            v->init = transExpr(v->init, env);
            return t;
        }
        case ASTTags::BLOCK: {
            auto* b = static_cast<compiler::Block*>(t);
            b->stats = transStats(b->stats, b->localEnv != nullptr ? b->localEnv : env);
            return t;
        }
        case ASTTags::DOLOOP: {
            auto* l = static_cast<DoLoop*>(t);
            l->cond = transCond(l->cond, env);
            l->body = transStat(l->body, env);
            return t;
        }
        case ASTTags::WHILELOOP: {
            auto* l = static_cast<WhileLoop*>(t);
            l->cond = transCond(l->cond, env);
            l->body = transStat(l->body, env);
            return t;
        }
        case ASTTags::FORLOOP: {
            auto* l = static_cast<ForLoop*>(t);
            l->e1 = transStats(l->e1, env);
            l->e2 = transCond(l->e2, env);
            l->e3 = transStats(l->e3, env);
            l->body = transStat(l->body, env);
            return t;
        }
        case ASTTags::LABELLED: {
            auto* l = static_cast<Labelled*>(t);
            l->stat = transStat(l->stat, env);
            return t;
        }
        case ASTTags::SWITCH: {
            auto* s = static_cast<Switch*>(t);
            for (Case* c : s->cases) {
                if (c == nullptr) continue;
                c->pat = transExpr(c->pat, env);
                c->stats = transStats(c->stats, env);
            }
            s->sel = transExpr(s->sel, env);
            return t;
        }
        case ASTTags::SYNCHRON: {
            auto* s = static_cast<Synchronized*>(t);
            s->lock = transExpr(s->lock, env);
            s->body = transStat(s->body, env);
            return t;
        }
        case ASTTags::TRY: {
            auto* s = static_cast<Try*>(t);
            s->body = transStat(s->body, env);
            // The result can be ignored because transFunDef changes the catcher in place and
            // returns the same tree.
            for (compiler::FunDef* c : s->catchers) transStat(c, env);
            s->finalizer = transStat(s->finalizer, env);
            return t;
        }
        case ASTTags::CONDSTAT: {
            auto* c = static_cast<Conditional*>(t);
            c->cond = transCond(c->cond, env);
            c->thenpart = transStat(c->thenpart, env);
            c->elsepart = transStat(c->elsepart, env);
            return t;
        }
        case ASTTags::EXEC: {
            auto* e = static_cast<compiler::Exec*>(t);
            e->expr = transExpr(e->expr, env);
            return t;
        }
        case ASTTags::RETURN: {
            auto* r = static_cast<compiler::Return*>(t);
            r->expr = transExpr(r->expr, env);
            return t;
        }
        case ASTTags::THROW: {
            auto* r = static_cast<Throw*>(t);
            r->expr = transExpr(r->expr, env);
            return t;
        }
        case ASTTags::BREAK:
        case ASTTags::CONTINUE: return t;
        default: return transExpr(t, env);
    }
}

AST* TransInner::transFunDef(compiler::FunDef* t, Env* env) {
    Env* fenv = t->localEnv != nullptr ? t->localEnv : env;
    transVarDefs(t->params, fenv);
    if (t->body != nullptr) {
        // A catch clause shares the FunDef tree type. The tag test sends it to the other branch,
        // so a catch inside a constructor does not clear enclConstr for the statements after it.
        if (t->isConstructor() && t->tag == ASTTags::FUNDEF) {
            auto* ks = static_cast<FunObj*>(t->obj);
            enclConstr = ks;
            t->body->stats = transStats(t->body->stats, fenv);
            // Queued with the surrounding environment, not fenv: passFunDef takes the class from
            // it and reaches the constructor's own scope through localEnv.
            if (ks != nullptr && needsFixup(ks->owner)) fixupNodes().append(t, env);
            enclConstr = nullptr;
        } else {
            t->body->stats = transStats(t->body->stats, fenv);
        }
    }
    t->dcltyp = transExpr(t->dcltyp, env);
    transExprs(t->thrownlist, env);
    return t;
}

std::vector<AST*> TransInner::transStats(const ASTArray& ts, Env* env) {
    std::vector<AST*> out;
    out.reserve(ts.size());
    for (AST* s : ts) {
        // A class declared in a method's block leaves a mark in its place.
        auto* local = s != nullptr && s->tag == ASTTags::CLASSDEF ? dynamic_cast<ClassObj*>(static_cast<compiler::ClassDef*>(s)->obj)
                                                                  : nullptr;
        // Class bodies pass through here too. A member class has a type as owner and vanishes
        // without a mark.
        if (local != nullptr && (local->owner == nullptr || local->owner->kind != FUN)) local = nullptr;
        AST* r = transStat(s, env);
        if (r != nullptr) {
            out.push_back(r);
        } else if (local != nullptr) {
            // The mark is still empty here, because the captures are known only after
            // findMissingFreeVars.
            auto* mark = compiler::make<LocalClassMark>(s->pos, local);
            localClassMarks().push_back(mark);
            out.push_back(mark);
        }
    }
    return out;
}

void TransInner::transVarDefs(TreeList<compiler::VarDef*>& ts, Env* env) {
    for (compiler::VarDef*& d : ts) {
        if (d == nullptr) continue;
        AST* r = transStat(d, env);
        // The cast holds because transStat returns a VARDEF tree itself.
        d = static_cast<compiler::VarDef*>(r);
    }
}

void TransInner::transExprs(ASTArray& ts, Env* env) {
    for (AST*& t : ts) t = transExpr(t, env);
}

}  // namespace compiler
