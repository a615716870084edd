// Compilation units: entering the package and the top-level classes,
// filling the import scopes, and driving attribution over the unit.
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/attr/ErrorSymbols.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/trans/TransInner.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/interfaces/Log.h"
#include "compiler/interfaces/Storage.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

StaticName starS("*");
StaticName javaLangS("java.lang");

Name* pathName(Storage* s) { return Name::fromString(std::string_view(s ? s->getPath() : std::string())); }

// Restores the previous message source when a step ends, whichever way.
struct SourceGuard {
    Storage* previous;
    explicit SourceGuard(Storage* s) : previous(Report::useSource(s)) {}
    ~SourceGuard() { Report::useSource(previous); }
};

}  // namespace

Hashtable* TopLevel::toplevels() {
    // One table per compilation context, kept by the context: it holds zone
    // objects of that context. (Keyed by the context's address, a later
    // context made at the same place took the freed table of an earlier one.)
    Proj* proj = Proj::cur;
    if (proj->pendingUnits == nullptr) proj->pendingUnits = make<Hashtable>();
    return proj->pendingUnits;
}

void TopLevel::enter() {
    Report::useSource(source);
    Name* pkgName = nullptr;
    size_t first = 0;
    if (!defs.empty() && defs[0] != nullptr && defs[0]->tag == ASTTags::PACKAGE) {
        auto* p = static_cast<Package*>(defs[0]);
        pkgName = p->pid ? p->pid->fullName() : nullptr;
        pos = p->pos;
        first = 1;
    }
    Proj* proj = Proj::cur;
    try {
        packge = proj->classfile->loadPackage(pkgName);
        proj->classfile->loadDirectory(packge);
    } catch (const LoadError& e) {
        Report::error(pos, CompilerErrors::cannotAccessClass, CompilerErrors::packageString.getMessage(),
                      pkgName ? pkgName->toString() : std::string(), e.what());
        packge = proj->rootPackage;
    } catch (const IOError& e) {
        Report::error(pos, CompilerErrors::directoryReadError, e.what());
    }
    if (packge == nullptr) packge = proj->rootPackage;
    packge->pos = pos;
    starImportScope = make<Scope>(nullptr, packge);
    namedImportScope = make<Scope>(nullptr, packge);
    toplevels()->put(pathName(source), this);
    env = make<Env>(this, packge);
    for (size_t i = first; i < defs.size(); i++) {
        if (defs[i] != nullptr) defs[i]->enter(env);
    }
}

void TopLevel::enterFields(Env*) { enterFields(); }

namespace {

// A package may not hold a class and a subpackage of one name: is there a
// class whose full name is the subpackage `pkg` (a source class of this
// compile, or a class or source file of the owning package on the class path)?
bool classNamedLike(Name* pkg) {
    Proj* proj = Proj::cur;
    if (pkg == nullptr || pkg->lastPos('.') < 0) return false;
    // A lookup that met the clash first has reported it already.
    for (Hashtable* table : {static_cast<Hashtable*>(proj->classes), proj->packages}) {
        auto* o = static_cast<Obj*>(table->get(pkg));
        if (o != nullptr && (o->modifiers & SymTags::NAMECLASH) != 0) return false;
    }
    // The classes entered from source stay known while the units are worked on.
    if (proj->sourceClasses->containsKey(pkg)) return true;
    if (!proj->classPath) return false;
    std::string file = ClassFile::externalizeFileName(pkg);
    try {
        return proj->classfile->find(*proj->classPath, file + ".class") != nullptr ||
               proj->classfile->find(*proj->classPath, file + ".java") != nullptr;
    } catch (const IOError&) {
        return false;
    }
}

}  // namespace

void TopLevel::enterFields() {
    Name* key = pathName(source);
    if (toplevels()->get(key) != this) return;
    toplevels()->remove(key);
    SourceGuard guard(source);
    Unsilenced heard;
    // Checked once every unit of the compile is entered, so the order of the
    // sources does not matter.
    if (packge != nullptr && packge != Proj::cur->rootPackage && classNamedLike(packge->fullname)) {
        Report::error(pos, CompilerErrors::packageClassConflict, packge->fullname);
        packge->modifiers |= SymTags::NAMECLASH;
    }
    Obj* lang = Attr::resolvePackage(pos, javaLangS(), nullptr);
    if (lang->kind == SymTags::PCK) includeLang(pos, starImportScope, static_cast<ClassObj*>(lang));
    for (AST* d : defs) {
        if (d != nullptr) d->enterFields(env);
    }
}

void TopLevel::attr() {
    SourceGuard guard(source);
    nestedClasses = false;
    for (AST* d : defs) {
        if (d != nullptr) d->attr(env, SymTags::TYP, Predef::anyTyp);
    }
}

bool TopLevel::flatten() {
    // Only units with nested classes are lowered to top-level classes.
    if (!nestedClasses) return false;
    Report::useSource(source);
    TransInner::translate(this);
    return true;
}

Item* TopLevel::gen(Storage* out) {
    SourceGuard guard(source);
    for (AST* d : defs) {
        if (d != nullptr && d->tag == ASTTags::CLASSDEF) static_cast<ClassDef*>(d)->gen(out);
    }
    return Item::voidItem();
}

void TopLevel::includeClass(int32_t pos, Scope* scope, ClassObj* c) {
    for (ScopeEntry* e = scope->lookup(c->name, pos); e->scope != nullptr; e = e->next(pos)) {
        if (!importedHere(e, scope)) continue;
        auto* o = dynamic_cast<ClassObj*>(e->obj);
        if (o != nullptr && o->fullname == c->fullname) return;
    }
    scope->enter(c);
}

void TopLevel::includeInnerClasses(int32_t pos, Scope* scope, ClassObj* c) {
    if (c->locals == nullptr) return;
    std::vector<ClassObj*> members;
    for (ScopeEntry* e = c->locals->elems; e != nullptr; e = e->sibling) {
        if (e->obj->kind == SymTags::TYP) members.push_back(static_cast<ClassObj*>(e->obj));
    }
    // The scope lists newest first; include in that element order.
    for (ClassObj* m : members) {
        m->complete(pos);
        includeClass(pos, scope, m);
    }
}

bool TopLevel::importedHere(const ScopeEntry* e, const Scope* scope) {
    // Only the on-demand imports of a unit lead into a shared scope.
    return e->scope == scope || (e->scope != nullptr && e->scope->sharedImports);
}

void TopLevel::includeLang(int32_t pos, Scope* scope, ClassObj* lang) {
    Proj* proj = Proj::cur;
    auto problems = [] { return Report::log != nullptr ? Report::log->nerrors() + Report::log->nwarnings() : 0; };
    bool fresh = proj->langImports != nullptr && proj->langMembers != nullptr && lang->locals == proj->langMembers &&
                 lang->locals->elems == proj->langNewest;
    if (!fresh) {
        // Made again, with its messages, for each unit until it is made
        // without any: every unit reports what it cannot read, as before.
        int32_t before = problems();
        Scope* made = make<Scope>(nullptr, lang);
        made->sharedImports = true;
        includeDir(pos, made, lang);
        bool clean = problems() == before && lang->locals != nullptr;
        proj->langImports = made;
        proj->langMembers = clean ? lang->locals : nullptr;
        proj->langNewest = clean ? lang->locals->elems : nullptr;
    }
    scope->baseOn(proj->langImports);
}

void TopLevel::includeDir(int32_t pos, Scope* scope, ClassObj* p) {
    Proj* proj = Proj::cur;
    try {
        if (!proj->classfile->loadDirectory(p))
            Report::error(pos, CompilerErrors::directoryAccessError, ClassFile::externalizeFileName(p->flatname));
        if (p->locals == nullptr) return;
        std::vector<ClassObj*> members;
        for (ScopeEntry* e = p->locals->elems; e != nullptr; e = e->sibling) {
            if (auto* c = dynamic_cast<ClassObj*>(e->obj)) members.push_back(c);
        }
        for (ClassObj* c : members) {
            c->complete(pos);
            includeClass(pos, scope, c);
        }
    } catch (const IOError& e) {
        Report::error(pos, CompilerErrors::importError, p, e.what());
    }
}

Typ* Package::attr(Env*, int32_t, Typ* pt) { return typ = pt; }

Typ* Import::attr(Env*, int32_t, Typ* pt) { return pt; }

// Declarations of the unit generate nothing.
Item* Package::gen() { return Item::voidItem(); }
Item* Import::gen() { return Item::voidItem(); }

namespace {

// An import names a member type by the class that declares it: the first
// selection of an inherited member type, if any.
Select* notCanonical(AST* tree) {
    while (tree != nullptr && tree->tag == ASTTags::SELECT) {
        auto* sel = static_cast<Select*>(tree);
        Obj* q = sel->struc->tag == ASTTags::IDENT || sel->struc->tag == ASTTags::SELECT
                     ? static_cast<IdRef*>(sel->struc)->obj
                     : nullptr;
        if (q != nullptr && q->kind == SymTags::TYP && sel->obj != nullptr && sel->obj->kind == SymTags::TYP &&
            sel->obj->owner != q)
            return sel;
        tree = sel->struc;
    }
    return nullptr;
}

bool reportNotCanonical(AST* tree) {
    Select* sel = notCanonical(tree);
    if (sel == nullptr) return false;
    NameError::typeNotFound()->report(sel->pos, static_cast<ClassObj*>(static_cast<IdRef*>(sel->struc)->obj),
                                      sel->name, nullptr);
    return true;
}

}  // namespace

void Import::enterFields(Env* env) {
    struct InImport {
        Env* env;
        bool saved;
        ~InImport() { env->inImport = saved; }
    } guard{env, env->inImport};
    env->inImport = true;
    enterImport(env);
}

void Import::enterImport(Env* env) {
    if (pid == nullptr || pid->tag == ASTTags::ERROR) return;
    Basic::assertTrue(pid->tag == ASTTags::IDENT || pid->tag == ASTTags::SELECT, "dfs1372");
    TopLevel* unit = env->toplevel;
    Proj* proj = Proj::cur;
    if (pid->tag == ASTTags::SELECT) {
        auto* sel = static_cast<Select*>(pid);
        if (sel->name == starS()) {
            Typ* t = Attr::attribTree(sel->struc, env, SymTags::PCK | SymTags::TYP, Predef::anyTyp);
            ClassObj* o = t ? t->obj : nullptr;
            if (o == nullptr || t->tag == SymTags::ERRTYP || reportNotCanonical(sel->struc)) return;
            if (o->kind == SymTags::PCK) TopLevel::includeDir(pos, unit->starImportScope, o);
            else if (o->kind == SymTags::TYP) TopLevel::includeInnerClasses(pos, unit->starImportScope, o);
            if ((o->kind == SymTags::PCK && proj->classes->get(o->flatname) != nullptr) ||
                (o->kind == SymTags::TYP && proj->packages->get(o->flatname) != nullptr))
                Report::error(sel->struc->pos, CompilerErrors::ambiguousName, o->flatname);
            return;
        }
        Name* full = pid->fullName();
        for (ScopeEntry* e = unit->namedImportScope->lookup(sel->name, pos); e->scope != nullptr; e = e->next(pos)) {
            if (e->scope != unit->namedImportScope) continue;
            auto* o = dynamic_cast<ClassObj*>(e->obj);
            if (o != nullptr && o->fullname != full) {
                Report::error(pos, CompilerErrors::doubleImport, sel->name);
                return;
            }
        }
        Typ* t = Attr::attribTree(pid, env, SymTags::TYP, Predef::anyTyp);
        if (t != nullptr && t->tag == SymTags::CLASS && t->obj != nullptr && t->obj->kind == SymTags::TYP &&
            !reportNotCanonical(pid)) {
            TopLevel::includeClass(pos, unit->namedImportScope, t->obj);
        } else if (auto* c = dynamic_cast<ClassObj*>(proj->classes->get(full)); c != nullptr && c->unreadable) {
            // A class whose file could not be read is reported here once; the
            // name still stands for it, so its uses say nothing more.
            TopLevel::includeClass(pos, unit->namedImportScope, c);
        }
        return;
    }
    auto* id = static_cast<Ident*>(pid);
    try {
        ClassObj* root = proj->classfile->loadPackage(nullptr);
        Obj* sym = Attr::resolveSelectFromPackage(id->pos, root, id->name, env, SymTags::TYP);
        if (sym->kind == SymTags::TYP && dynamic_cast<ClassObj*>(sym) != nullptr) {
            TopLevel::includeClass(pos, unit->namedImportScope, static_cast<ClassObj*>(sym));
        } else {
            Report::error(pos, CompilerErrors::differentKindRequired, CompilerErrors::classString.getMessage(),
                          CompilerErrors::identifierString.getMessage());
        }
    } catch (const LoadError&) {
    }
}

}  // namespace compiler
