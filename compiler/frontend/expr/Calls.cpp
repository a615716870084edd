// Attribution of method calls, explicit constructor calls and instance
// creations.
#include <memory>
#include <vector>

#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/attr/ErrorSymbols.h"
#include "compiler/frontend/expr/ExprGen.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/gen/Item.h"
#include "compiler/frontend/tree/Calls.h"
#include "compiler/frontend/tree/Names.h"
#include "compiler/frontend/tree/Self.h"
#include "compiler/frontend/trans/TransInner.h"
#include "compiler/frontend/trans/TransUtil.h"
#include "compiler/frontend/tree/ClassDef.h"
#include "compiler/frontend/tree/FunDef.h"
#include "compiler/frontend/tree/TopLevel.h"
#include "compiler/frontend/tree/VarDef.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {

using S = SymTags;

// A method-type template carrying the call's argument types; resolution
// reads them from the expected type, and only while the call is attributed.
// A call borrows one for that time; calls nest, so the spare ones form a
// stack, and a compile needs as many as its deepest nest of calls rather than
// one per call. They live outside every zone (a compile's zone may go while
// they are kept), and each loan sets every field again.
class TemplateLease {
public:
    explicit TemplateLease(Typs args) {
        auto& free = spares();
        if (free.empty()) {
            tmpl_ = new FunTyp(nullptr, 0, {}, nullptr, nullptr, nullptr);
        } else {
            tmpl_ = free.back().release();
            free.pop_back();
        }
        tmpl_->obj = Proj::cur->funTyp->obj;
        tmpl_->argtyps.assign(args.begin(), args.end());
        tmpl_->restyp = Predef::anyTyp;
        tmpl_->thrown = Proj::cur->anyTypSet;
    }
    ~TemplateLease() {
        std::unique_ptr<FunTyp> back(tmpl_);
        back->argtyps.clear();
        try {
            spares().push_back(std::move(back));
        } catch (...) {
            // Without room to keep it, it goes.
        }
    }
    TemplateLease(const TemplateLease&) = delete;
    TemplateLease& operator=(const TemplateLease&) = delete;
    FunTyp* get() const { return tmpl_; }

private:
    // Never destroyed: a program may end with its objects left alive.
    static std::vector<std::unique_ptr<FunTyp>>& spares() {
        static auto* list = new std::vector<std::unique_ptr<FunTyp>>;
        return *list;
    }
    FunTyp* tmpl_;
};

Typs attribArgs(ASTArray& args, Env* env) {
    Typs types;
    for (AST* a : args) types.push_back(Attr::attribTree(a, env, S::VAL, Predef::anyTyp));
    return types;
}

void checkThrown(int32_t pos, Typ* fun, Env* env) {
    if (fun == nullptr || fun->tag != S::FUNCTION) {
        if (env->thrown != nullptr) env->thrown->lost = true;
        return;
    }
    Attr::checkHandled(pos, fun, env->reported);
    Attr::includeThrown(fun, env->thrown);
}

}  // namespace

// The shared tree builder at a position (and unit), put back as it was
// afterwards: the lowering uses the same builder.
expr::BuilderAt::BuilderAt(int32_t pos, TopLevel* unit) : tu(TransUtil::make), pos(tu->pos), unit(tu->toplevel) {
    tu->setPos(pos);
    if (unit != nullptr) tu->toplevel = unit;
}

expr::BuilderAt::~BuilderAt() {
    tu->setPos(pos);
    tu->toplevel = unit;
}

namespace {

}  // namespace

Typ* Apply::attr(Env* env, int32_t kind, Typ* pt) {
    Env* argEnv = env;
    if (kind == S::CONSTR) {
        argEnv = make<Env>(env, this);
        argEnv->isSelfCall = true;
    }
    TemplateLease lease(attribArgs(args, argEnv));
    FunTyp* tmpl = lease.get();
    Typ* ft = Predef::errTyp;
    if (kind == S::CONSTR) {
        ft = Attr::attribTree(fn, env, S::CONSTR, tmpl);
        if (tmpl->restyp != Predef::anyTyp) throw CompilerError("assertion failed: xpr120");
    } else if (Attr::checkKind(pos, S::VAL, kind)) {
        ft = Attr::attribTree(fn, env, S::FUN, tmpl);
        if (tmpl->restyp != Predef::anyTyp) throw CompilerError("assertion failed: xpr124");
    }
    checkThrown(pos, ft, env);
    if (ft->tag == S::FUNCTION) return typ = Attr::checkTyp(pos, ft->resTyp(), pt);
    return typ = ft;
}

Typ* NewClass::attr(Env* env, int32_t kind, Typ* pt) {
    // Only the constant value of a field is wanted: anonymous classes are
    // entered in the real pass.
    if (env->evalInit) return typ = Predef::errTyp;
    if (!Attr::checkKind(pos, S::VAL, kind)) return typ = Predef::errTyp;
    bool nested = encl != nullptr || def != nullptr;
    Typ* outerTyp = nullptr;
    if (encl != nullptr) outerTyp = Attr::attribTree(encl, env, S::VAL, Predef::anyTyp);
    Typ* t;
    if (outerTyp != nullptr && outerTyp->tag != S::ERRTYP) {
        if (clazz->tag != ASTTags::IDENT) {
            Report::error(clazz->pos, CompilerErrors::invalidTypeExpression);
            t = Predef::errTyp;
        } else {
            auto* id = static_cast<IdRef*>(clazz);
            t = attrClassName(env, outerTyp, id->name);
            clazz->typ = t;
            id->obj = t->obj;
        }
    } else {
        t = Attr::attribType(clazz, env);
    }
    Typs argtypes = attribArgs(args, env);
    if (t->tag != S::CLASS) {
        if (t->tag != S::ERRTYP) Report::error(pos, CompilerErrors::differentKindRequired, "class", t);
        if (env->thrown != nullptr) env->thrown->lost = true;
        t = Predef::errTyp;
    } else if (def == nullptr) {
        attribNewClass(env, outerTyp, t->obj, argtypes);
    } else if (def->tag == ASTTags::CLASSDEF && static_cast<IdRef*>(def)->obj == nullptr) {
        attribAnonymous(env, outerTyp, t, argtypes);
        // The expression has the anonymous class's type, so that the members
        // it declares are reachable through it.
        Obj* anon = static_cast<IdRef*>(def)->obj;
        if (anon != nullptr && anon != Predef::errObj && anon->kind == S::TYP && anon->typ != nullptr &&
            anon->typ->tag == S::CLASS)
            t = anon->typ;
    }
    // An anonymous class creation has the anonymous class's own type: its
    // new members are reached through it.
    if (t->tag == S::CLASS && def != nullptr && def->tag == ASTTags::CLASSDEF) {
        auto* anon = dynamic_cast<ClassObj*>(static_cast<IdRef*>(def)->obj);
        if (anon != nullptr && anon->typ != nullptr && anon->typ->tag == S::CLASS) t = anon->typ;
    }
    // An inner class created with an implicit outer instance (one inherited
    // from a superclass in another unit) also needs the unit lowered.
    if ((nested || encl != nullptr) && env->toplevel != nullptr) env->toplevel->nestedClasses = true;
    return typ = Attr::checkTyp(pos, t, pt);
}

AST* NewClass::implicitOuter(Env* env, ClassObj* c) {
    Obj* required = c->owner->enclClass();
    ClassObj* here = Attr::classOf(env);
    Obj* k = here;
    while (k != nullptr && k->kind == S::TYP && !k->subclass(required)) k = k->owner->enclClass();
    if (k == nullptr || k->kind != S::TYP) return nullptr;
    expr::BuilderAt at(pos, env->toplevel);
    TransUtil* tu = at.tu;
    AST* outer = k == here ? static_cast<AST*>(tu->This()) : tu->Self(ASTTags::THIS, tu->ClassName(static_cast<ClassObj*>(k)));
    // An instance of an enclosing class is no reference to the object under
    // construction; when the outer instance is that object itself, the
    // arguments of this(...) or super(...) cannot use it (310).
    bool selfCall = env->isSelfCall;
    if (k != here) env->isSelfCall = false;
    outer->typ = Attr::attribTree(outer, env, S::VAL, Predef::anyTyp);
    env->isSelfCall = selfCall;
    return outer;
}

void NewClass::attribNewClass(Env* env, Typ* outerTyp, ClassObj* c, Typs argtypes) {
    // A refused creation (of an abstract class or an interface, without its
    // outer instance) runs no constructor: what it throws is not known, so no
    // catch clause around it is called useless.
    int32_t before = Report::errorCount();
    if ((c->modifiers & (S::INTERFACE | S::ABSTRACT)) != 0) {
        Report::error(pos, CompilerErrors::abstractInstantiation, c);
        if (env->thrown != nullptr) env->thrown->lost = true;
        return;
    }
    if (c->isInner()) {
        Obj* required = c->owner->enclClass();
        if (outerTyp == nullptr) {
            encl = implicitOuter(env, c);
            if (encl != nullptr) {
                outerTyp = encl->typ;
            } else {
                Report::error(pos, CompilerErrors::enclosingNotInScope, required, c);
                outerTyp = Predef::errTyp;
            }
        } else if (outerTyp->tag == S::CLASS && !outerTyp->obj->subclass(required)) {
            Report::error(pos, CompilerErrors::incompatibleTypes, outerTyp, required->typ);
        }
    } else if (outerTyp != nullptr && outerTyp->tag != S::ERRTYP) {
        Report::error(pos, CompilerErrors::illegalQualNotInner, c);
    }
    if ((c->modifiers & S::THIS0FIRST) != 0 && outerTyp != nullptr) argtypes = TransInner::prepend(outerTyp, argtypes);
    constructor = Attr::resolveConstructor(clazz->pos, c, env, &argtypes, def == nullptr);
    if (Report::errorCount() != before) {
        if (env->thrown != nullptr) env->thrown->lost = true;
        return;
    }
    checkThrown(pos, constructor->typ, env);
}

namespace {

// A constant's or the null literal's type as a parameter type.
Typ* paramType(Typ* t) {
    Proj* p = Proj::cur;
    if (t->isConstant()) return t->tag == S::CLASS ? p->stringTyp : p->typOfTag[t->tag];
    if (t->tag == S::NULLTYP) return p->objectTyp;
    return t;
}

}  // namespace

void NewClass::attribAnonymous(Env* env, Typ* outerTyp, Typ* t, Typs argtypes) {
    auto* cd = static_cast<ClassDef*>(def);
    ClassObj* c = t->obj;
    expr::BuilderAt at(pos, env->toplevel);
    TransUtil* tu = at.tu;
    bool explicitOuter = outerTyp != nullptr && outerTyp->tag != S::ERRTYP;
    bool writtenOuter = explicitOuter;
    // In the arguments of this(...) or super(...) the object under
    // construction is no enclosing instance: the anonymous class gets none,
    // and an inner superclass takes its outer instance as if qualified.
    if (!explicitOuter && env->isSelfCall && (c->modifiers & S::INTERFACE) == 0 && c->isInner()) {
        encl = implicitOuter(env, c);
        if (encl != nullptr) {
            outerTyp = encl->typ;
            // An outer instance refused there (310) still counts as given:
            // the class is not reported again for lacking one.
            explicitOuter = outerTyp != nullptr;
        }
    }
    // A superclass found through an outer instance is named by the class
    // itself: its name may be out of scope here, or hidden.
    AST* supertree = explicitOuter ? ClassDef::toAST(pos, t) : clazz;
    bool qualified = false;
    Typs params;
    TypSet* thrown = nullptr;
    if ((c->modifiers & S::INTERFACE) != 0) {
        // A member interface is never inner: it takes no outer instance.
        if (writtenOuter) Report::error(pos, CompilerErrors::illegalQualNotInner, c);
        cd->implementing = ASTArray{supertree};
        if (!args.empty()) Report::error(pos, CompilerErrors::interfaceWithArguments);
        argtypes.clear();
    } else {
        cd->extending = supertree;
        // The constructor takes the parameter types of the superclass
        // constructor chosen for the arguments (constants, null and
        // subtypes would not pass or would pick another one), and throws
        // what it throws.
        Typs lookup = argtypes;
        if ((c->modifiers & S::THIS0FIRST) != 0) lookup = TransInner::prepend(explicitOuter ? outerTyp : c->owner->enclClass()->typ, lookup);
        bool anonymousSuper = env->anonymousSuper;
        env->anonymousSuper = true;
        Obj* sup = Attr::findMethod(env, c, Basic::initS(), &lookup, pos);
        env->anonymousSuper = anonymousSuper;
        if (auto* hidden = dynamic_cast<AccessError*>(sup); hidden != nullptr) sup = hidden->obj;
        if (sup != nullptr && sup->kind == S::FUN && sup->typ != nullptr) {
            params = *sup->typ->argTyps();
            if ((c->modifiers & S::THIS0FIRST) != 0) params = TransInner::delfirst(params);
            thrown = sup->typ->thrownExcs();
        } else {
            for (Typ* a : argtypes) params.push_back(paramType(a));
        }
        if (explicitOuter) {
            argtypes = TransInner::prepend(outerTyp, argtypes);
            params = TransInner::prepend(outerTyp, params);
            // A qualifier the program wrote is checked where the class is
            // created; the constructor passes it on unchecked.
            if (writtenOuter && encl->tag != ASTTags::THIS && encl->tag != ASTTags::SUPER) checkedArg = 0;
            args.insert(args.begin(), encl);
            encl = nullptr;
            qualified = true;
        }
    }
    if (ClassObj* here = Attr::classOf(env); here != nullptr) cd->name = here->formAnonName();
    FunDef* init = tu->DefaultConstructor(0, qualified, params);
    // The constructor's parameter and thrown types are those found here: a
    // member of the anonymous class, or a type out of scope here, may take
    // over their names inside its body.
    for (size_t i = 0; i < params.size(); i++) init->params[i]->dcltyp = ClassDef::toAST(pos, params[i]);
    init->thrownlist.clear();
    for (Typ* e : TypSet::elems(thrown)) init->thrownlist.push_back(ClassDef::toAST(pos, e));
    cd->body->stats.push_back(init);
    cd->attr(env, S::VAL, Predef::anyTyp);
    auto* anon = dynamic_cast<ClassObj*>(cd->obj);
    if (anon != nullptr && cd->obj != Predef::errObj) attribNewClass(env, nullptr, anon, argtypes);
}

Typ* NewClass::attrClassName(Env* env, Typ* outerTyp, Name* name) {
    if (outerTyp->tag != S::CLASS) {
        Report::error(pos, CompilerErrors::differentKindRequired, "class", outerTyp);
        return Predef::errTyp;
    }
    ClassObj* c = outerTyp->obj;
    c->complete(pos);
    Attr::fixupScope(pos, c);
    env->selectSuper = true;
    Obj* sym = Attr::resolveSelectFromType(clazz->pos, c, name, env, S::TYP, nullptr);
    // A member class may also be found in the package named by the class's
    // flat name; only a package already known is searched, since loading one
    // under the name of the class reports a package/class clash (481).
    if (sym->kind >= S::BAD && c->flatname != nullptr && Proj::cur->packages->get(c->flatname) != nullptr) {
        Obj* pkg = Attr::loadPackage(clazz->pos, env, c->flatname);
        if (pkg != nullptr && pkg->kind == S::PCK) {
            Obj* found = Attr::resolveSelectFromPackage(clazz->pos, static_cast<ClassObj*>(pkg), name, env, S::TYP);
            if (found->kind < S::BAD) sym = found;
        }
    }
    if (sym->kind >= S::BAD) sym = Attr::access(sym, clazz->pos, c, name, nullptr);
    if (env->selectSuper) {
        if ((sym->modifiers & S::STATIC) == 0 && sym->kind < S::BAD) {
            if (sym->kind == S::VAR && !env->isStatic) {
                Report::error(clazz->pos, CompilerErrors::staticRef, sym);
                sym = Predef::errObj;
            } else {
                sym = Attr::checkStatic(clazz->pos, sym);
            }
        }
        env->selectSuper = false;
    }
    Attr::checkDeprecated(clazz->pos, sym, env);
    return Attr::checkTyp(clazz->pos, sym->typ != nullptr ? sym->typ : Predef::errTyp, Predef::anyTyp);
}

namespace {

// The method an Apply's callee stands for, when it has one.
Obj* calleeOf(AST* fn) {
    if (fn->tag == ASTTags::IDENT || fn->tag == ASTTags::SELECT) return static_cast<IdRef*>(fn)->obj;
    if (fn->tag == ASTTags::THIS || fn->tag == ASTTags::SUPER) return static_cast<Self*>(fn)->constructor;
    return nullptr;
}

// Whether the build excludes calls of this void method (-exclude).
bool excluded(AST* fn, Obj* m) {
    Name* cls = Proj::cur->switches->excludeClass;
    if (cls == nullptr || m == nullptr || (fn->tag != ASTTags::IDENT && fn->tag != ASTTags::SELECT)) return false;
    if (m->typ == nullptr || m->typ->resTyp() == nullptr || m->typ->resTyp()->tag != S::VOID) return false;
    auto* owner = dynamic_cast<ClassObj*>(m->owner);
    return owner != nullptr && owner->fullname == cls;
}

}  // namespace

void expr::checkNoPlainHandle(AST* tree, int32_t pos, Obj* member) {
    if (!Proj::cur->switches->evalExpr || tree == nullptr) return;
    bool plain = tree->tag == ASTTags::CONDEXPR || (tree->tag >= ASTTags::ASSIGN && tree->tag <= ASTTags::AMOD);
    if (!plain || tree->typ == nullptr || (tree->typ->tag != S::CLASS && tree->typ->tag != S::ARRAY)) return;
    if (member != nullptr && member->kind == S::FUN) Report::error(pos, CompilerErrors::noRemoteCalls);
    else Report::error(tree->pos, CompilerErrors::cannotEvaluate);
}

void expr::nullCheck(int32_t pos, bool keep) {
    Proj* p = Proj::cur;
    Name* name = Name::fromString("getClass");
    Typs none;
    Obj* getClass = Attr::access(Attr::findMethod(nullptr, p->objectClass, name, &none, 0), 0, p->objectClass, name, &none);
    if (getClass == nullptr || getClass->kind != S::FUN) throw CompilerError("gen");
    if (keep) Gen::emitop(ByteCodeTags::dup);
    Item::stackItem()->select(pos, getClass)->invoke();
    Gen::emitop(ByteCodeTags::pop);
}

void Apply::loadArgs(Typ* mt, const ASTArray& args, int32_t checked) {
    const Typs* params = mt != nullptr ? mt->argTyps() : nullptr;
    if (params == nullptr || params->size() != args.size()) throw CompilerError("gen");
    for (size_t i = 0; i < args.size(); i++) {
        Typ* pt = (*params)[i];
        args[i]->gen()->coerce(args[i]->typ, pt)->load(pt);
        if (static_cast<int32_t>(i) == checked) expr::nullCheck(args[i]->pos, true);
    }
}

Item* Apply::gen() {
    Obj* m = calleeOf(fn);
    if (m == nullptr || m->kind != S::FUN) throw CompilerError("gen");
    if (excluded(fn, m)) return Item::voidItem();
    Item* callee = fn->gen();
    auto* self = fn->tag == ASTTags::THIS || fn->tag == ASTTags::SUPER ? static_cast<Self*>(fn) : nullptr;
    loadArgs(m->typ, args, self != nullptr && self->checkOuter ? 0 : -1);
    callee->invoke();
    Typ* res = m->typ->resTyp();
    return res != nullptr && res->tag == S::VOID ? Item::voidItem() : Item::stackItem();
}

Item* NewClass::gen() {
    if ((encl != nullptr || def != nullptr) && Proj::cur->switches->evalExpr) {
        // The debugger's expression is not lowered: an inner or anonymous
        // class has no outer instance or class of its own here.
        Report::error(pos, CompilerErrors::cannotEvaluate);
        Gen::emitop(ByteCodeTags::aconst_null);
        return Item::stackItem();
    }
    Basic::assertTrue(encl == nullptr && def == nullptr, "xpr848");
    if (constructor == nullptr) throw CompilerError("gen");
    if (mark != nullptr) mark->gen();
    Gen::emitop2(ByteCodeTags::new_, Gen::mkref(typ));
    Gen::emitop(ByteCodeTags::dup);
    Item* init = Item::stackItem()->select(pos, constructor);
    Apply::loadArgs(constructor->typ, args, checkedArg);
    init->invoke();
    return Item::stackItem();
}

}  // namespace compiler
