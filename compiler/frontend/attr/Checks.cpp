// Exception, modifier and declaration checks, and the early evaluation of
// a constant field's initializer.
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/attr/ExceptionSet.h"
#include "compiler/frontend/ParserLimits.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {
// The name of the lowest modifier bit set (strictfp included).
std::string lowestMod(int32_t bits) {
    for (int32_t i = 0; i <= 11; i++) if ((bits & (1 << i)) != 0) return Obj::modName(i);
    return std::string();
}

// The exception classes covered by both sets, whichever set names them
// (an intersection one way only would depend on the constructors' order).
TypSet* coveredByBoth(TypSet* a, TypSet* b) {
    TypSet* r = TypSet::intersect(a, b);
    for (TypSet* s = TypSet::intersect(b, a); s != nullptr; s = s->next) r = TypSet::incl(r, s->typ);
    return r;
}
}  // namespace

TypSet* Attr::initializerReported(Env* env, bool isStatic) {
    // A static initialiser runs outside every constructor: it may throw no
    // checked exception. An instance one runs in each constructor.
    if (isStatic || env->scope == nullptr) return env->reported;
    bool first = true;
    TypSet* reported = env->reported;
    for (ScopeEntry* e = env->scope->lookup(Basic::initS()); e->scope != nullptr; e = e->next()) {
        if (e->scope != env->scope || e->obj->kind != FUN || e->obj->typ == nullptr) continue;
        TypSet* declared = e->obj->typ->thrownExcs();
        reported = first ? declared : coveredByBoth(reported, declared);
        first = false;
    }
    return reported;
}

bool Attr::isUnchecked(Typ* t) {
    Proj* p = Proj::cur;
    return (p->errorTyp != nullptr && t->subtype(p->errorTyp)) ||
           (p->runtimeExceptionTyp != nullptr && t->subtype(p->runtimeExceptionTyp));
}

Typ* Attr::unHandled(TypSet* thrown, TypSet* handled) {
    for (TypSet* s = thrown; s != nullptr; s = s->next) {
        if (!isUnchecked(s->typ) && !TypSet::elem(handled, s->typ)) return s->typ;
    }
    return nullptr;
}

void Attr::checkHandled(int32_t pos, Typ* fun, TypSet* handled) {
    if (fun == nullptr || fun->tag != FUNCTION) return;
    reportUnhandled(pos, fun->thrownExcs(), handled);
}

void Attr::reportUnhandled(int32_t pos, TypSet* thrown, TypSet* handled) {
    if (Typ* u = unHandled(thrown, handled)) {
        Report::error(pos, CompilerErrors::unreportedException, u);
        unreportedCount++;
    }
}

void Attr::reportUnreachable(int32_t pos) {
    int32_t before = Report::errorCount();
    Report::error(pos, CompilerErrors::unreachableStatement);
    unreachableCount += Report::errorCount() - before;
}

void Attr::includeThrown(Typ* fun, ThrownCell* thrown) {
    if (fun == nullptr || fun->tag != FUNCTION || thrown == nullptr) return;
    ExceptionSet set(thrown->set);
    for (TypSet* s = fun->thrownExcs(); s != nullptr; s = s->next) {
        if (!isUnchecked(s->typ)) set.include(s->typ);
    }
    thrown->set = set.set();
}

int32_t Attr::checkMods(int32_t pos, int32_t mods, int32_t allowed, bool forClass) {
    int32_t low = mods & 0xFFFF;
    if ((low & ~allowed) != 0) {
        Report::error(pos, CompilerErrors::modifierNotAllowed, lowestMod(low & ~allowed));
    } else if (checkDisjoint(pos, mods, INTERFACE | ABSTRACT, NATIVE | SYNCHRONIZED | FINAL) &&
               (forClass || checkDisjoint(pos, mods, INTERFACE | ABSTRACT, PRIVATE | STATIC)) &&
               // A method without a body of its own has no floating-point code to be strict.
               (forClass || checkDisjoint(pos, mods, ABSTRACT | NATIVE, STRICTFP)) &&
               checkDisjoint(pos, mods, PUBLIC, PRIVATE | PROTECTED) && checkDisjoint(pos, mods, FINAL, VOLATILE) &&
               (mods & (PRIVATE | PROTECTED)) == (PRIVATE | PROTECTED)) {
        Report::warning(pos, CompilerErrors::privateProtectedWarning);
        mods &= ~PRIVATE;
    }
    // Access modifiers that clash have been reported (here or with another
    // fault first); the declaration keeps one of them, so that the checks of
    // overriding and access meet a single access.
    int32_t access = mods & AccessMods;
    if ((access & PUBLIC) != 0 && (access & (PRIVATE | PROTECTED)) != 0) mods = (mods & ~AccessMods) | (access & -access);
    return (mods & allowed & 0xFFFF) | (mods & ~0xFFFF);
}

bool Attr::checkDisjoint(int32_t pos, int32_t mods, int32_t set1, int32_t set2) {
    if ((mods & set1) != 0 && (mods & set2) != 0) {
        Report::error(pos, CompilerErrors::illegalModifierCombination, lowestMod(mods & set1),
                      lowestMod(mods & set2));
        return false;
    }
    return true;
}

int32_t Attr::completeMods(int32_t pos, int32_t mods, Env* env, int32_t classAllowed, int32_t interfaceMods) {
    if (env->isInterface()) {
        checkMods(pos, mods, interfaceMods, false);
        // The implied modifiers replace what was written; a documentation
        // comment's deprecation stays, so that uses are warned and the class
        // file records it.
        return interfaceMods | (mods & SymTags::SELF_DEPRECATED);
    }
    return checkMods(pos, mods, classAllowed, false);
}

bool Attr::checkUnique(int32_t pos, Obj* sym, Scope* s) {
    auto clash = [s, sym](ScopeEntry* e) {
        if (e->scope != s) return false;
        Obj* o = e->obj;
        if (o == sym || o->kind != sym->kind || o->typ == nullptr || o->typ->tag == ERRTYP) return false;
        if (sym->kind == FUN) {
            const Typs* a = o->typ->argTyps();
            const Typs* b = sym->typ ? sym->typ->argTyps() : nullptr;
            if (a == nullptr || b == nullptr || !Typ::sametypes(*a, *b)) return false;
        }
        return true;
    };
    bool found = false;
    const Typs* b = sym->kind == FUN && sym->typ != nullptr ? sym->typ->argTyps() : nullptr;
    NameChain* ch = b != nullptr ? s->chain(sym->name) : nullptr;
    if (ch != nullptr) {
        // Among thousands of overloads, only a method of the same parameter
        // types is a duplicate.
        for (int32_t i : NameChain::at(ch->bySignature, NameChain::signatureKey(*b)))
            if (clash(ch->entries[static_cast<size_t>(i)])) found = true;
    } else {
        // The entries of s's table head each chain; those of the tables it
        // leads into (a superclass's members) are no duplicates, and a long
        // line of classes would walk them all for each member.
        for (ScopeEntry* e = s->lookup(sym->name, pos); e->scope != nullptr && !found; e = e->next(pos)) {
            if (e->scope->hashtable != s->hashtable) break;
            found = clash(e);
        }
    }
    if (!found) return true;
    Report::error(pos, CompilerErrors::duplicateDef, sym, sym->location());
    return false;
}

void Attr::checkSourceFile(int32_t pos, ClassObj* c, const ErrorInfo& msg) {
    if (c->sourceName == nullptr || c->name == nullptr) return;
    if (!c->name->hasFileName(c->sourceName->toString()))
        Report::error(pos, msg, c->name, c->name->toString() + ".java");
}

void Attr::warnDeprecated(int32_t pos, Obj* sym, const ErrorInfo& msg) {
    Proj* p = Proj::cur;
    p->switches->deprecated = true;
    if (p->switches->deprecation) Report::warning(pos, msg, sym, sym->location());
}

namespace {
// The top-level class that holds `o` (itself when it is one).
Obj* outermostClass(Obj* o) {
    Obj* c = nullptr;
    for (; o != nullptr; o = o->owner)
        if (o->kind == SymTags::TYP) c = o;
    return c;
}

// Whether the code of `env` lies in a declaration marked deprecated in its
// source: such code may use deprecated things without a warning.
bool inDeprecatedCode(Env* env) {
    const int32_t marks = SymTags::DEPRECATED | SymTags::SELF_DEPRECATED;
    for (Env* e = env; e != nullptr; e = e->next) {
        AST* p = e->parent;
        if (p != nullptr && (p->tag == ASTTags::FUNDEF || p->tag == ASTTags::VARDEF || p->tag == ASTTags::CLASSDEF) &&
            (static_cast<Def*>(p)->mods & marks) != 0)
            return true;
    }
    if (env->enclMeth != nullptr && (env->enclMeth->mods & marks) != 0) return true;
    for (Obj* o = env->enclClass ? env->enclClass->obj : nullptr; o != nullptr; o = o->owner)
        if ((o->modifiers & marks) != 0) return true;
    return false;
}
}  // namespace

void Attr::checkDeprecated(int32_t pos, Obj* sym, Env* env) {
    if (sym->kind == SymTags::TYP && sym->typ != nullptr && sym->typ->tag == SymTags::CLASS) sym->complete(pos);
    if ((sym->modifiers & SymTags::DEPRECATED) != 0) {
        warnDeprecated(pos, sym, CompilerErrors::isDeprecatedWarning);
    } else if ((sym->modifiers & SymTags::SELF_DEPRECATED) != 0 && env != nullptr) {
        // A class, member or constructor marked in a source of this compile:
        // used from another top-level class, outside deprecated code, it
        // warns as one read from a class file does. An import lies outside
        // every class.
        Obj* here = env->enclClass ? outermostClass(env->enclClass->obj) : nullptr;
        if (here != outermostClass(sym) && !inDeprecatedCode(env))
            warnDeprecated(pos, sym, CompilerErrors::isDeprecatedWarning);
    }
}

namespace {
// Initialisers being evaluated for their constant, each inside the one
// before: a chain of constants each naming the next one down (A.f0 = A.f1
// + 1, A.f1 = A.f2 + 1, ...) nests their evaluations as deep as it is long.
int32_t initsOpen = 0;
// Past this many the stack may run out: the initialiser where the chain
// gets this deep is reported as nested too deeply and not evaluated.
constexpr int32_t maxInitsOpen = 4000;
}  // namespace

void Attr::evalInit(VarObj* v) {
    auto* def = dynamic_cast<VarDef*>(v->initializer);
    if (def == nullptr) return;
    v->initializer = nullptr;
    if (def->init == nullptr || def->localEnv == nullptr) return;
    bool saved = Report::silent;
    if (initsOpen >= maxInitsOpen) {
        Report::silent = false;
        Report::error(def->pos, ParserLimits::nestingTooDeep);
        Report::silent = saved;
        return;
    }
    Env* env = make<Env>(def->localEnv, def);
    env->evalInit = true;
    env->isStatic = (v->modifiers & STATIC) != 0;
    Report::silent = true;
    Typ* t = nullptr;
    initsOpen++;
    try {
        t = attribTree(def->init, env, VAL, v->typ);
    } catch (...) {
        initsOpen--;
        Report::silent = saved;
        throw;
    }
    initsOpen--;
    Report::silent = saved;
    v->typ = constantVarTyp(v->typ, t);
}

Typ* Attr::constantVarTyp(Typ* vt, Typ* init) {
    if (init == nullptr || !init->isConstant()) return vt;
    // An Object (or any other class) variable holding a string constant is
    // no constant: its uses keep the declared type and read the variable.
    if (vt->tag == SymTags::CLASS && vt->obj != Proj::cur->stringClass) return vt;
    return init->constValue(vt->tag);
}

}  // namespace compiler
