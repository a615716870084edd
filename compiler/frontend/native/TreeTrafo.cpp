/*
 * Turns attributed class trees into back-end trees and symbols through BG, one back-end
 * compilation per class and one back-end function per method body. The tag dispatcher sends a node
 * to its transform2 overload, which appends what it generates to the incoming statement list and
 * returns the new list, with 0 standing for an empty one. Tenv objects form a chain that carries
 * the enclosing method, its locals, labels and loops, and break and continue search it outwards.
 * Symbol handles and the static caches belong to the current compilation, so a class must be
 * begun, translated and ended before the next one starts.
 */
#include "compiler/frontend/native/TreeTrafo.h"

#include <algorithm>
#include <ostream>
#include <string>

#include "compiler/frontend/ASTTags.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/native/BG.h"
#include "compiler/frontend/native/ExprConstants.h"
#include "compiler/frontend/native/SymtabConstants.h"
#include "compiler/frontend/native/TrafoConstants.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Position.h"
#include "compiler/util/TraceStreams.h"

namespace compiler::native {

using E = ExprConstants;
using S = SymtabConstants;

// Filled by the class transform and left in place afterwards; it is reset for each class, so after
// an interface it is empty.
InterfaceSlots TreeTrafo::lastSlots;
std::unordered_map<std::u16string, int32_t> TreeTrafo::stringConsts;
std::unordered_map<std::string, int32_t> TreeTrafo::typeRefs;

namespace {

Switches* sw() { return Proj::cur->switches; }

// Silent unless verbose is set, so the dump receives these lines only when verbose, printTree and
// alsoDump all hold.
void progress(const std::string& line, bool alsoDump) {
    if (!sw()->verbose) return;
    TraceOut() << line << std::endl;
    if (alsoDump && sw()->printTree) BG::dump() << line << "\n";
}

bool isStatic(const Obj* o) { return (o->modifiers & Obj::STATIC) != 0; }

ASTList listOf(const ASTArray& a) { return ASTList(a.begin(), a.end()); }

Name* emptyName() { return Name::fromString(""); }

void assertion(bool ok, const char* id) {
    if (!ok) throw CompilerError(std::string("assertion failed: ") + id);
}

}  // namespace

void TreeTrafo::transformUnit(TopLevel* unit) { transform(unit, 0, make<Tenv>()); }

// For an instance method the handle is not the procedure itself; the procedure hangs off it as
// BG::val. Static methods and other objects are their own symbol. Code that needs the procedure,
// such as genFunction, must go through here.
int32_t TreeTrafo::trueSym(Obj* s) {
    int32_t h = SymTrafo::handleOf(s);
    if (s->kind == Obj::FUN && !isStatic(s)) return BG::val(h);
    return h;
}

// ---- the statement dispatcher

int32_t TreeTrafo::transform(AST* tree, int32_t list, Tenv* env) {
    // A missing subtree adds nothing, which lets callers pass optional parts such as the body of
    // an abstract method without testing them first.
    if (tree == nullptr) return list;
    switch (tree->tag) {
    case ASTTags::VARDEF: return transform2(static_cast<VarDef*>(tree), list, env);
    case ASTTags::DOLOOP: return transform2(static_cast<DoLoop*>(tree), list, env);
    case ASTTags::WHILELOOP: return transform2(static_cast<WhileLoop*>(tree), list, env);
    case ASTTags::FORLOOP: return transform2(static_cast<ForLoop*>(tree), list, env);
    case ASTTags::RETURN: return transform2(static_cast<Return*>(tree), list, env);
    case ASTTags::THROW: return transform2(static_cast<Throw*>(tree), list, env);
    case ASTTags::LABELLED: return transform2(static_cast<Labelled*>(tree), list, env);
    case ASTTags::BLOCK: return transform2(static_cast<Block*>(tree), list, env);
    case ASTTags::TRY: return transform2(static_cast<Try*>(tree), list, env);
    case ASTTags::SWITCH: return transform2(static_cast<Switch*>(tree), list, env);
    case ASTTags::BREAK: return transform2(static_cast<Break*>(tree), list, env);
    case ASTTags::CONTINUE: return transform2(static_cast<Continue*>(tree), list, env);
    case ASTTags::EXEC: return transform2(static_cast<Exec*>(tree), list, env);
    case ASTTags::CONDSTAT: return transformIf(tree, list, env);
    case ASTTags::SYNCHRON: return transform2(static_cast<Synchronized*>(tree), list, env);
    case ASTTags::CLASSDEF: return transform2(static_cast<ClassDef*>(tree), list, env);
    case ASTTags::TOPLEVEL: return transform2(static_cast<TopLevel*>(tree), list, env);
    case ASTTags::FUNDEF: return transform2(static_cast<FunDef*>(tree), list, env);
    // Package and import declarations generate no code, so the list passes through unchanged.
    case ASTTags::PACKAGE:
    case ASTTags::IMPORT: return list;
    default: throw CompilerError("transform " + std::to_string(tree->tag));
    }
}

int32_t TreeTrafo::transform2(TopLevel* unit, int32_t list, Tenv* env) {
    // Only class definitions at the top level are compiled from here. Each starts from list 0
    // because a class produces a whole compilation and no statements for its surroundings.
    for (AST* d : unit->defs) {
        if (d != nullptr && d->tag == ASTTags::CLASSDEF) transform(d, 0, env);
    }
    return list;
}

// ---- one class: one back-end compilation

int32_t TreeTrafo::transform2(ClassDef* tree, int32_t list, Tenv* env) {
    Proj* p = Proj::cur;
    Switches* s = p->switches;
    auto* c = static_cast<ClassObj*>(tree->obj);
    if (s->verbose) {
        TraceOut() << std::string(60, '-') << std::endl;
        TraceOut() << "transforming class " << c->name->toString() << std::endl;
    }
    // Handles live for one class; a class that fails leaves none behind for
    // the next one either.
    try {
        // A class without a source path is announced with an empty byte array and length 0; a
        // missing output directory falls back to the current one.
        ByteArray source = c->sourcePath != nullptr ? c->sourcePath->toUTF() : ByteArray();
        ByteArray outdir = (p->nativeOutdir != nullptr ? p->nativeOutdir : Name::fromString("."))->toUTF();
        BG::beginCompilation(source, outdir, static_cast<int32_t>(source.size()), 0, s->debugInfo ? 1 : 0);
        if (s->dumpNodes) BG::toggleDbgOption('E');
        if (s->dumpAST) BG::toggleDbgOption('A');
        if (s->dumpOPT) BG::toggleDbgOption('P');
        if (s->dumpTC) BG::toggleDbgOption('T');
        if (s->dumpCG) BG::toggleDbgOption('G');
        if (s->optimize) BG::toggleCompOption('O');
        if (s->outputAsm) BG::toggleCompOption('S');
        // The symbol tables and both caches are emptied after beginCompilation and before anything
        // is translated. An entry surviving from the previous class would hand out a number that
        // means nothing in this compilation.
        SymTrafo::init();
        stringConsts.clear();
        typeRefs.clear();
        clearSideEffects();

        Tenv* cenv = env->newEnv(ASTTags::CLASSDEF);
        cenv->mainClass = c;
        cenv->enclClass = c;
        cenv->unit = SymTrafo::makeUnit(c->typ);
        BG::beginUnit(cenv->unit);
        // The object type is recorded for the class type before the class object is transformed,
        // because translating the members can lead back to the class itself.
        SymTrafo::forwardTo(c->typ, BG::genObjectType(cenv->unit, SymTrafo::classFlags(c)));
        SymTrafo::transform(static_cast<Obj*>(c), cenv);

        // The static members are the unit's global symbols; instance methods
        // give their procedures.
        for (ScopeEntry* e = c->locals != nullptr ? c->locals->elems : nullptr; e != nullptr; e = e->sibling) {
            // The object is completed before its kind is read, so the filter below works on the
            // completed member and not on a placeholder.
            Obj* m = e->obj->complete();
            if (m->kind != Obj::VAR && m->kind != Obj::FUN) continue;
            if (isStatic(m)) {
                int32_t h = SymTrafo::handleOf(m);
                // A static member that has no symbol gets no global entry.
                if (h == 0) continue;
                BG::addGlobalSymbol(cenv->unit, h);
                // Static fields of class or array type hold references to heap objects, so their
                // symbols are registered as roots as well.
                if (m->typ != nullptr && (m->typ->tag == Typ::CLASS || m->typ->tag == Typ::ARRAY)) BG::makeRoot(h);
            } else if (m->kind == Obj::FUN) {
                BG::addGlobalSymbol(cenv->unit, BG::val(SymTrafo::handleOf(m)));
            }
        }
        exportBaseClasses(cenv);

        // Nested classes are only collected here, not compiled: their tables go into this class's
        // reflection record. Method bodies are transformed at once, within the open unit.
        std::vector<ClassObj*> nested;
        if (tree->body != nullptr) {
            for (AST* d : tree->body->stats) {
                if (d == nullptr) continue;
                if (d->tag == ASTTags::FUNDEF) transform(d, 0, cenv);
                else if (d->tag == ASTTags::CLASSDEF) nested.push_back(static_cast<ClassObj*>(static_cast<ClassDef*>(d)->obj));
            }
        }
        std::vector<int32_t> tables;
        for (ClassObj* n : nested) tables.push_back(loadVMT(n->typ, cenv));
        reflectClass(c, tables);

        // Interfaces the class names directly are registered as imported. The implemented ones
        // further down come from fillInInterfaces together with their slots, and an interface type
        // skips that step.
        for (size_t i = 0; i < c->interfaces.size(); i++) {
            ClassObj* in = c->interfaces[i];
            if (s->verbose) TraceOut() << "interface[" << i << "]= " << in->toString() << std::endl;
            BG::makeImported(loadVMT(in->typ, cenv));
        }
        lastSlots = InterfaceSlots();
        if ((c->modifiers & Obj::INTERFACE) == 0) {
            SymTrafo::fillInInterfaces(c, c, lastSlots);
            for (const auto& [iface, slot] : lastSlots.entries()) BG::makeImplemented(loadVMT(iface->typ, cenv), slot);
        }
        // A class without a superclass passes 0 as its super table, and one without a static
        // initialiser passes 0 as the last argument of endCompilation.
        int32_t superTable = c->superclass != nullptr ? loadVMT(c->superclass->typ, cenv) : 0;
        BG::genStartup(c->syunit, SymTrafo::handleOf(c->typ), getHelperFunction("@__registerClass"));
        BG::endCompilation(cenv->unit, SymTrafo::handleOf(c->typ), superTable,
                           tree->clinit != nullptr ? SymTrafo::handleOf(tree->clinit) : 0);
    } catch (...) {
        SymTrafo::cleanup();
        throw;
    }
    SymTrafo::cleanup();
    return list;
}

// ---- one method: one back-end function

int32_t TreeTrafo::transform2(FunDef* tree, int32_t list, Tenv* env) {
    auto* m = static_cast<FunObj*>(tree->obj);
    Switches* s = sw();
    progress("transforming " + m->toString(), true);
    SymTrafo::transform(static_cast<Obj*>(m), env);
    // The parameter and local symbols below are attached to the type of the procedure, hence
    // trueSym and not the plain handle.
    int32_t procType = BG::type(trueSym(m));
    BG::addLocalSymbol(procType, 0);

    Tenv* fenv = env->newEnv(ASTTags::FUNDEF);
    // One fresh stack per method. Parameters go on it first, and declarations met while the body
    // is transformed are pushed onto the same stack through the environments derived from fenv.
    fenv->locals = make<TenvStack>();
    fenv->enclFun = m;
    bool statik = (tree->mods & Obj::STATIC) != 0;
    int32_t slot;
    auto* owner = static_cast<ClassObj*>(m->owner);
    if (!statik) {
        // The receiver is an explicit first parameter named by Basic::thisS(). It is pushed before
        // the declared parameters, so it sits at the bottom of the stack.
        auto* self = make<VarObj>(Obj::PARAM, Basic::thisS(), owner->typ, m);
        fenv->thisSym = SymTrafo::transform(static_cast<Obj*>(self), fenv);
        fenv->locals->elems.push_back(self);
        int32_t h = SymTrafo::handleOf(m);
        // The slot returned by the reflection record is needed later by the native stub to find
        // its entry, so the method is reflected before its body is built. An instance method
        // passes the info and procedure of its handle; a static one passes a fixed index and the
        // handle.
        slot = reflectMethod(m, BG::info(h), BG::val(h));
    } else {
        if (m->name == Basic::initS()) throw CompilerError("assertion failed");
        fenv->thisSym = 0;
        slot = reflectMethod(m, S::STATIC_METHOD_INDEX, SymTrafo::handleOf(m));
    }
    for (VarDef* pdef : tree->params) fenv->locals->elems.push_back(pdef->obj);

    // Static methods begin with the class initialisation code. It is put ahead of the monitor
    // entry in both branches below, so the class is initialised before its lock is taken.
    int32_t initial = statik ? initClassStmt(tree, owner, fenv) : 0;
    int32_t entryObj = 0, exitObj = 0;
    bool locking = (m->modifiers & Obj::SYNCHRONIZED) != 0 && s->threadSafe;
    if (locking) {
        // From here on fenv is the derived environment. The locals and thisSym read through it
        // later must therefore be the ones set above.
        fenv = fenv->newEnv(ASTTags::TRY);
        if (!statik) {
            // An instance method locks its receiver. A static one has none and locks the class's
            // table, with a separate node built for the entry and for the exit.
            entryObj = exitObj = fenv->thisSym;
        } else {
            entryObj = BG::VMT(SymTrafo::handleOf(owner->typ));
            exitObj = BG::VMT(SymTrafo::handleOf(owner->typ));
        }
    }
    bool native = (m->modifiers & Obj::NATIVE) != 0;
    int32_t body;
    if (native && s->jni) {
        // A static native method initialises its class first, as every
        // static method does.
        body = genJNIStubBody(tree, slot, entryObj, exitObj, initial, fenv);
    } else {
        // An abstract method, or a native one without JNI, has no body and gets an empty statement
        // here; the test before genFunction then keeps it from being emitted.
        int32_t b = nozero(transform(tree->body, 0, fenv));
        body = locking ? genSynchronizedBlock(entryObj, exitObj, b, initial, fenv) : BG::stmtConcat(initial, b);
    }
    // Constructors return the receiver. This final return serves bodies that run off their end;
    // explicit return statements yield the same value in the Return transform.
    if (m->isConstructor())
        body = BG::stmtConcat(body, BG::genStmtNode(E::NK_RETURN, 0, SymTrafo::voidTyp, fenv->thisSym, 0,
                                                     Position::line(tree->pos)));
    // This has to wait until the body is transformed, since that is what collects the local
    // variables. The stack is walked from the top down, so the parameters come last and the
    // receiver, if there is one, after all of them.
    auto& locals = fenv->locals->elems;
    for (auto it = locals.rbegin(); it != locals.rend(); ++it)
        BG::addLocalSymbol(procType, SymTrafo::transform(*it, fenv));

    // Without a body both line numbers fall back to the line of the method header.
    int32_t first = Position::line(tree->pos), last = first;
    if (tree->body != nullptr) {
        first = Position::line(tree->body->pos);
        last = Position::line(tree->body->endpos);
    }
    if ((m->modifiers & Obj::ABSTRACT) == 0 && !(native && !s->jni)) BG::genFunction(trueSym(m), body, first, last);
    progress("transformed " + m->toString(), true);
    return list;
}

// ---- statements

int32_t TreeTrafo::transform2(Exec* tree, int32_t list, Tenv* env) {
    return BG::stmtConcat(list, transform(tree->expr, Proj::cur->voidTyp, env));
}

int32_t TreeTrafo::transform2(Block* tree, int32_t list, Tenv* env) {
    return BG::stmtConcat(list, genStmts(listOf(tree->stats), 0, env->newEnv(ASTTags::BLOCK)));
}

int32_t TreeTrafo::transform2(VarDef* tree, int32_t list, Tenv* env) {
    Obj* v = tree->obj;
    // Variables owned by a method are queued for the symbol pass at the end of the method. A
    // variable with another owner is not a local and is left off the stack.
    if (v->owner != nullptr && v->owner->kind == Obj::FUN) env->locals->elems.push_back(v);
    SymTrafo::transform(v, env);
    if (tree->init != nullptr) return transform(tree->initialAssignment(), list, env);
    return list;
}

int32_t TreeTrafo::transformIf(AST* t, int32_t list, Tenv* env) {
    auto* tree = static_cast<Conditional*>(t);
    int32_t cond = genCond(tree->cond, env);
    // Each branch gets its own environment, and an empty branch becomes a null statement because 0
    // would read as a missing child.
    int32_t thenPart = nozero(transform(tree->thenpart, 0, env->newEnv(ASTTags::CONDSTAT)));
    int32_t line = lnum(tree);
    int32_t elsePart = 0;
    if (tree->elsepart != nullptr) elsePart = nozero(transform(tree->elsepart, 0, env->newEnv(ASTTags::CONDSTAT)));
    return BG::stmtConcat(list, BG::genIfNode(tree->elsepart != nullptr ? E::NK_IF_ELSE : E::NK_IF, 0,
                                              SymTrafo::voidTyp, cond, thenPart, line, elsePart));
}

int32_t TreeTrafo::transform2(WhileLoop* tree, int32_t list, Tenv* env) {
    // The loop node is created first with an empty right side, because break and continue inside
    // the body refer to it through the loop environment. The body is attached afterwards; the
    // other loop forms follow the same order.
    int32_t loop = BG::genLoopNode(E::NK_WHILE, 0, SymTrafo::voidTyp, genCond(tree->cond, env), 0, lnum(tree));
    BG::setRight(loop, nozero(transform(tree->body, 0, env->newLoopEnv(loop, ASTTags::WHILELOOP))));
    return BG::stmtConcat(list, loop);
}

int32_t TreeTrafo::transform2(DoLoop* tree, int32_t list, Tenv* env) {
    int32_t c = transform(tree->cond, Proj::cur->booleanTyp, env);
    // The repeat node stops when its condition becomes true, while a Java do loop continues as
    // long as its condition holds, so the test is negated. For do ... while (i < 3), i = 3 makes i
    // < 3 false, the negation true, and the loop ends.
    int32_t neg = BG::genOpNode(E::NK_NOT_BOOL, E::NF_NOSTMT, SymTrafo::booleanTyp, 0, c, 0);
    int32_t wrapped = BG::genStmtNode(E::NK_NOP, 0, SymTrafo::booleanTyp, neg, 0, lnum(tree->cond));
    int32_t loop = BG::genLoopNode(E::NK_REPEAT, 0, SymTrafo::voidTyp, wrapped, 0, lnum(tree));
    BG::setRight(loop, nozero(transform(tree->body, 0, env->newLoopEnv(loop, ASTTags::DOLOOP))));
    return BG::stmtConcat(list, loop);
}

int32_t TreeTrafo::transform2(ForLoop* tree, int32_t list, Tenv* env) {
    // The initialisers are appended to the incoming list and so run once, before the loop node
    // that is concatenated after them.
    int32_t before = genExprs(listOf(tree->e1), list, env);
    int32_t cond = genCond(tree->e2, env);
    int32_t step = nozero(genExprs(listOf(tree->e3), 0, env));
    int32_t loop = BG::genCForNode(E::NK_CFOR, 0, SymTrafo::voidTyp, cond, 0, step, lnum(tree));
    BG::setRight(loop, nozero(transform(tree->body, 0, env->newLoopEnv(loop, ASTTags::FORLOOP))));
    return BG::stmtConcat(before, loop);
}

int32_t TreeTrafo::transform2(Labelled* tree, int32_t list, Tenv* env) {
    Tenv* lenv = env->newEnv(ASTTags::LABELLED);
    lenv->javaLabel = tree->label;
    // The exit label exists before the statement is transformed so that a break inside can jump to
    // it. It is bound to a label statement placed directly behind the labelled statement.
    lenv->exitLabel = genLabel(tree->label);
    int32_t l = transform(tree->stat, list, lenv);
    int32_t stat = genLabStat();
    BG::setLabel(lenv->exitLabel, stat);
    return BG::stmtConcat(l, stat);
}

namespace {
bool isLoopTag(int32_t t) {
    return t == ASTTags::DOLOOP || t == ASTTags::WHILELOOP || t == ASTTags::FORLOOP;
}
}  // namespace

int32_t TreeTrafo::transform2(Break* tree, int32_t list, Tenv* env) {
    if (tree->label != nullptr) {
        Tenv* e = env;
        while (e != nullptr && e->javaLabel != tree->label) e = e->next;
        if (e == nullptr) throw CompilerError("assertion failed: break target");
        return genJump(e->exitLabel, list, lnum(tree));
    }
    // The nearest loop or switch wins. Inside a switch the break is a jump to the exit label of
    // the switch; inside a loop it is a break node carrying that loop's handle.
    Tenv* e = env;
    while (e != nullptr && !isLoopTag(e->tag) && e->tag != ASTTags::SWITCH) e = e->next;
    if (e == nullptr) throw CompilerError("assertion failed: break target");
    if (e->tag == ASTTags::SWITCH) return genJump(e->exitLabel, list, lnum(tree));
    return BG::stmtConcat(list, BG::genStmtNode(E::NK_BREAK, E::NF_HASBREAK, SymTrafo::voidTyp, e->enclLoop, 0,
                                                lnum(tree)));
}

int32_t TreeTrafo::genContinue(int32_t loop, int32_t list, int32_t line) {
    return BG::stmtConcat(list, BG::genStmtNode(E::NK_CONTINUE, E::NF_HASCONTINUE, SymTrafo::voidTyp, loop, 0, line));
}

int32_t TreeTrafo::transform2(Continue* tree, int32_t list, Tenv* env) {
    if (tree->label != nullptr) {
        // inner trails one step behind e, so when the search stops it is the environment directly
        // inside the label. That must be a loop, since its handle is what the continue node
        // targets.
        Tenv* inner = nullptr;
        Tenv* e = env;
        while (e != nullptr && e->javaLabel != tree->label) {
            inner = e;
            e = e->next;
        }
        assertion(e != nullptr && inner != nullptr && isLoopTag(inner->tag), "ttf750");
        return genContinue(inner->enclLoop, list, lnum(tree));
    }
    // Unlike break, continue walks past switch environments: in a switch nested in a while loop it
    // reaches the loop.
    Tenv* e = env;
    while (e != nullptr && !isLoopTag(e->tag)) e = e->next;
    if (e == nullptr) throw CompilerError("assertion failed: continue target");
    return genContinue(e->enclLoop, list, lnum(tree));
}

int32_t TreeTrafo::transform2(Return* tree, int32_t list, Tenv* env) {
    int32_t value = 0;
    // A return in a constructor hands back the receiver, in agreement with the return appended at
    // the end of the constructor.
    if (env->enclFun->isConstructor()) value = env->thisSym;
    else if (tree->expr != nullptr) value = transform(tree->expr, env->enclFun->typ->resTyp(), env);
    return BG::stmtConcat(list, BG::genStmtNode(E::NK_RETURN, 0, SymTrafo::voidTyp, value, 0, lnum(tree)));
}

int32_t TreeTrafo::transform2(Throw* tree, int32_t list, Tenv* env) {
    int32_t x = transform(tree->expr, Proj::cur->throwableTyp, env);
    return BG::stmtConcat(list, BG::genStmtNode(E::NK_RAISE, 0, SymTrafo::voidTyp, x, 0, lnum(tree)));
}

int32_t TreeTrafo::transform2(Try* tree, int32_t list, Tenv* env) {
    int32_t handlers = 0;
    // The clauses are processed last to first because each new node is linked in front of the list
    // built so far. With catches A and B, B is linked first and A ends up at the head, which
    // preserves source order.
    for (size_t i = tree->catchers.size(); i-- > 0;) {
        FunDef* clause = tree->catchers[i];
        Tenv* cenv = env->newEnv(ASTTags::CATCH);
        Obj* param = clause->params[0]->obj;
        // The catch parameter is a local of the method and has to be on the stack to receive its
        // symbol at the end.
        cenv->locals->elems.push_back(param);
        loadVMT(param->typ, cenv);
        int32_t handler = nozero(transform(clause->body, 0, cenv));
        int32_t excType = transform(param->typ, cenv);
        int32_t excVar = SymTrafo::transform(param, cenv);
        handlers = BG::genOnNode(E::NK_ON_LIST, 0, SymTrafo::voidTyp, handler, handlers, lnum(clause->body), excType,
                                 excVar);
    }
    int32_t fin = tree->finalizer != nullptr ? transform(tree->finalizer, 0, env->newEnv(ASTTags::BLOCK)) : 0;
    int32_t body = nozero(transform(tree->body, 0, env->newEnv(ASTTags::TRY)));
    int32_t line = lnum(tree);
    // The finally node encloses the except node, so the finalizer also covers exceptions raised
    // inside a handler. A finalizer that generates nothing yields 0 and adds no node.
    if (handlers != 0) body = BG::genStmtNode(E::NK_TRY_EXCEPT, 0, SymTrafo::voidTyp, body, handlers, line);
    if (fin != 0) body = BG::genStmtNode(E::NK_TRY_FINALLY, 0, SymTrafo::voidTyp, body, fin, line);
    return BG::stmtConcat(list, body);
}

int32_t TreeTrafo::transform2(Switch* tree, int32_t list, Tenv* env) {
    size_t n = tree->cases.size();
    std::vector<int32_t> labelStats(n), values(n), alts(n);
    Tenv* senv = env->newEnv(ASTTags::SWITCH);
    senv->exitLabel = genLabel(emptyName());
    BG::refLabel(senv->exitLabel);
    int32_t body = 0, current = 0, count = 0, defaultTarget = 0;
    for (Case* c : tree->cases) {
        // Adjacent cases without statements share one label statement. In "case 5: case 1: f();
        // default: g();" the first two cases use one label, and the default opens a second because
        // f() reset current to 0. All groups lie in one list, so f() falls through into g().
        if (current == 0) {
            current = genLabStat();
            body = BG::stmtConcat(body, current);
        }
        BG::refLabel(current);
        if (c->pat == nullptr) {
            defaultTarget = current;
            int32_t l = genLabel(emptyName());
            BG::refLabel(l);
            BG::setLabel(l, current);
        } else {
            labelStats[count] = current;
            values[count] = static_cast<ConstTyp*>(c->pat->typ)->intValue();
            count++;
        }
        if (!c->stats.empty()) {
            body = genStmts(listOf(c->stats), body, senv);
            current = 0;
        }
    }
    int32_t altList = 0;
    // Built backwards so the chain runs in source order; alts[i] remembers the alternative of case
    // i for use after sorting.
    for (int32_t i = count; i-- > 0;) {
        int32_t l = genLabel(emptyName());
        BG::refLabel(l);
        BG::setLabel(l, labelStats[i]);
        altList = BG::genCaseAlt(altList, labelStats[i], l);
        alts[i] = altList;
    }
    // Values ascending, each case's alternative alongside.
    std::vector<size_t> order(static_cast<size_t>(count));
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    int32_t labels = 0;
    for (size_t k = order.size(); k-- > 0;) {
        size_t i = order[k];
        labels = BG::genCaseLabel(labels, values[i], values[i], alts[i]);
    }
    int32_t end = genLabStat();
    BG::setLabel(senv->exitLabel, end);
    // With no default clause, an unmatched selector goes to the label statement behind the switch,
    // the same place a break jumps to.
    if (defaultTarget == 0) defaultTarget = end;
    int32_t sel = BG::genStmtNode(E::NK_NOP, 0, SymTrafo::intTyp, transform(tree->sel, Proj::cur->intTyp, env), 0,
                                  lnum(tree->sel));
    int32_t node = BG::genCaseNode(E::NK_CASE, 0, SymTrafo::voidTyp, sel, defaultTarget, lnum(tree), labels, altList,
                                   body);
    return BG::stmtConcat(BG::stmtConcat(list, node), end);
}

// ---- monitors

int32_t TreeTrafo::genLockVar(Tenv* env) {
    int32_t t = BG::genJavaLockType();
    int32_t v = BG::genTempVar(t);
    BG::addLocalSymbol(BG::type(SymTrafo::handleOf(env->enclFun)), v);
    return v;
}

namespace {
int32_t monitorCall(const char* routine, int32_t obj, int32_t lock) {
    int32_t r = TreeTrafo::getHelperFunction(routine);
    // The runtime routine receives the address of the lock variable, not its value, as the
    // argument after the object.
    int32_t adr = BG::genOpNode(E::NK_ADR, E::NF_NOSTMT, SymTrafo::nullTyp, 0, lock, 0);
    int32_t args = TreeTrafo::genArg(obj, TreeTrafo::genArg(adr, 0));
    return BG::genStmtNode(E::NK_CALL, 0, SymTrafo::voidTyp, r, args, 0);
}
}  // namespace

int32_t TreeTrafo::genMonitorenter(int32_t obj, int32_t lock) { return monitorCall("@__monitorenter", obj, lock); }
int32_t TreeTrafo::genMonitorexit(int32_t obj, int32_t lock) { return monitorCall("@__monitorexit", obj, lock); }

int32_t TreeTrafo::genSynchronizedBlock(int32_t entryObj, int32_t exitObj, int32_t body, int32_t list, Tenv* env) {
    if (!sw()->threadSafe) return BG::stmtConcat(list, body);
    int32_t lock = genLockVar(env);
    // The monitor is entered ahead of the try node. Were the entry inside it, a failing entry
    // would still run the exit for a lock that was never taken.
    list = BG::stmtConcat(list, genMonitorenter(entryObj, lock));
    int32_t exit = genMonitorexit(exitObj, lock);
    return BG::stmtConcat(list, BG::genStmtNode(E::NK_TRY_FINALLY, 0, SymTrafo::voidTyp, body, exit, 0));
}

int32_t TreeTrafo::transform2(Synchronized* tree, int32_t list, Tenv* env) {
    // The lock expression is evaluated once: its value is kept in a
    // temporary, which the entry assigns and the exit reads.
    Typ* lt = tree->lock->typ;
    int32_t value = transform(tree->lock, lt, env);
    // The effects of the lock expression are carried over to the assignment and sequence nodes
    // that wrap it, with SE_WL added for the write to the temporary.
    int32_t lse = sideEffects(tree->lock);
    int32_t body = nozero(transform(tree->body, 0, env));
    if (!sw()->threadSafe) {
        // No monitor, but the expression still runs (and its value is dropped).
        int32_t drop = BG::genStmtNode(E::NK_DROPVALUE, 0, SymTrafo::voidTyp, value, 0, lnum(tree));
        return BG::stmtConcat(BG::stmtConcat(list, drop), body);
    }
    int32_t t = transform(lt, env);
    int32_t tmp = BG::genTempVar(t);
    BG::addLocalSymbol(BG::type(SymTrafo::handleOf(env->enclFun)), tmp);
    int32_t asg = BG::genOpNode(E::NK_ASG_ORDPTR, E::NF_NOSTMT, t, lse | E::SE_WL, tmp, value);
    // The sequence assigns and then yields the temporary. For synchronized (next()) the entry is
    // (tmp = next(), tmp) and the exit is just tmp, so next() is called once and the same object
    // is unlocked.
    int32_t entry = BG::genOpNode(E::NK_SEQ, E::NF_NOSTMT, t, lse | E::SE_WL, asg, tmp);
    return genSynchronizedBlock(entry, tmp, body, list, env);
}

// ---- native-method stubs

int32_t TreeTrafo::genJNIType(FunDef* tree, Tenv* env) {
    Obj* m = tree->obj;
    int32_t t = BG::genJNIType(BG::type(SymTrafo::handleOf(m)));
    // Only static methods need the extra class parameter; an instance method already has its
    // receiver. These hidden parameters must agree with the leading arguments the stub passes.
    if (isStatic(m))
        BG::addLocalSymbol(t, SymTrafo::genSym(S::SY_PAR, 2, 1, 0, SymTrafo::nullTyp, 0, nullptr, Name::fromString("$CLASS")));
    BG::addLocalSymbol(t, SymTrafo::genSym(S::SY_PAR, 2, 1, 0, SymTrafo::nullTyp, 0, nullptr, Name::fromString("$ENV")));
    return t;
}

int32_t TreeTrafo::genLoadJNISym(int32_t slot, int32_t jniType) {
    int32_t ref = BG::genJNIRef(slot);
    // The offset skips one block more than the slot number: slot 0 lies at one METHOD_BLOCK_SIZE,
    // slot 2 at three. The address of that place goes to the resolver, whose result is cast to the
    // native function type.
    int32_t fld = BG::genFldNode(E::NK_FIELD, E::NF_NOSTMT, SymTrafo::nullTyp, 0,
                                 TrafoConstants::METHOD_BLOCK_SIZE * (slot + 1), ref, 0, 0);
    int32_t adr = BG::genOpNode(E::NK_ADR, E::NF_NOSTMT, SymTrafo::nullTyp, 0, fld, 0);
    int32_t routine = getHelperFunction("@__resolveJNISym");
    int32_t args = genArg(adr, 0);
    int32_t call = BG::genOpNode(E::NK_CALL, E::NF_NOSTMT, SymTrafo::nullTyp, 0, routine, args);
    return BG::genOpNode(E::NK_CAST, E::NF_NOSTMT, jniType, 0, call, 0);
}

int32_t TreeTrafo::genJNIStubBody(FunDef* tree, int32_t slot, int32_t entryObj, int32_t exitObj, int32_t list,
                                  Tenv* env) {
    auto* m = static_cast<FunObj*>(tree->obj);
    bool locking = (m->modifiers & Obj::SYNCHRONIZED) != 0 && sw()->threadSafe;
    int32_t lock = 0;
    if (locking) {
        lock = genLockVar(env);
        list = BG::stmtConcat(list, genMonitorenter(entryObj, lock));
    }
    int32_t jt = genJNIType(tree, env);
    int32_t entry = genLoadJNISym(slot, jt);
    int32_t args = 0;
    // genArg puts its value in front, so the list is assembled from the back: the declared
    // parameters last to first, then the class or receiver, then the environment returned by
    // @__JNIEnter. The native function sees them as environment, class or receiver, parameters.
    for (size_t i = tree->params.size(); i-- > 0;) args = genArg(SymTrafo::transform(tree->params[i]->obj, env), args);
    args = genArg(isStatic(m) ? genLoadVMT(env->enclClass->typ, env) : env->thisSym, args);
    args = genArg(BG::genOpNode(E::NK_CALL, E::NF_NOSTMT, SymTrafo::nullTyp, 0, getHelperFunction("@__JNIEnter"), 0),
                  args);
    Typ* res = m->typ->resTyp();
    int32_t call;
    // A void method is called as a statement; any other result is returned from inside the try
    // node, so the exit code still runs after the call.
    if (res == nullptr || res->tag == Typ::VOID) {
        call = BG::genStmtNode(E::NK_CALL, 0, SymTrafo::voidTyp, entry, args, Position::line(tree->pos));
    } else {
        int32_t rt = transform(res, env);
        int32_t value = BG::genOpNode(E::NK_CALL, E::NF_NOSTMT, rt, E::SE_CALL, entry, args);
        call = BG::genStmtNode(E::NK_RETURN, 0, SymTrafo::voidTyp, value, 0, 0);
    }
    // The exit sequence runs on normal and exceptional completion alike and leaves JNI before it
    // releases the monitor.
    int32_t exit = BG::genStmtNode(E::NK_CALL, 0, SymTrafo::voidTyp, getHelperFunction("@__JNIExit"), 0, 0);
    if (locking) exit = BG::stmtConcat(exit, genMonitorexit(exitObj, lock));
    return BG::stmtConcat(list, BG::genStmtNode(E::NK_TRY_FINALLY, 0, SymTrafo::voidTyp, call, exit, 0));
}

// ---- reflection records

int32_t TreeTrafo::reflectMethod(FunObj* m, int32_t a, int32_t b) {
    ByteArray sig = Typ::typeSig(m->typ)->toUTF();
    ByteArray exc = ClassFile::exnSig(m->typ)->toUTF();
    auto n = [](const ByteArray& x) { return static_cast<int32_t>(x.size()); };
    // Constructors are recorded through their own call, which takes neither a name nor a result
    // type code.
    if (m->name == Basic::initS()) return BG::reflectConstructor(sig, n(sig), exc, n(exc), m->modifiers, a, b);
    ByteArray name = m->name->toUTF();
    return BG::reflectMethod(sig, n(sig), exc, n(exc), name, n(name), m->typ->resTyp()->typecode(), m->modifiers, a, b);
}

void TreeTrafo::reflectClass(ClassObj* c, const std::vector<int32_t>& nested) {
    ByteArray sig = Typ::typeSig(c->typ)->toUTF();
    // A class without an owner is recorded with owner handle 0.
    int32_t owner = c->owner != nullptr ? SymTrafo::handleOf(c->owner) : 0;
    BG::reflectClass(sig, static_cast<int32_t>(sig.size()), c->modifiers, owner, nested);
}

// ---- statement lists, conditions and labels

int32_t TreeTrafo::genStmts(const ASTList& stats, int32_t list, Tenv* env) {
    for (AST* s : stats) list = transform(s, list, env);
    return list;
}

int32_t TreeTrafo::genExprs(const ASTList& items, int32_t list, Tenv* env) {
    for (AST* s : items) {
        // The header of a for loop may hold declarations, which go through the statement
        // dispatcher, or expressions, which are transformed with void as the expected type so
        // their values are not used.
        if (s->tag == ASTTags::VARDEF) list = transform(s, list, env);
        else list = BG::stmtConcat(list, transform(s, Proj::cur->voidTyp, env));
    }
    return list;
}

int32_t TreeTrafo::genCond(AST* cond, Tenv* env) {
    // An absent condition, as in for (;;), becomes the constant 1 and the loop runs until
    // something leaves it. It has no source position, so its line is 0.
    if (cond == nullptr)
        return BG::genStmtNode(E::NK_NOP, 0, SymTrafo::booleanTyp,
                               BG::genConstNode(E::NK_CONST, 4, SymTrafo::booleanTyp, 1), 0, 0);
    int32_t c = transform(cond, Proj::cur->booleanTyp, env);
    return BG::genStmtNode(E::NK_NOP, 0, SymTrafo::booleanTyp, c, 0, lnum(cond));
}

// Statement lists use 0 for empty, but a child slot of a node needs a real statement; this
// supplies a null statement in that case.
int32_t TreeTrafo::nozero(int32_t list) {
    return list != 0 ? list : BG::genStmtNode(E::NK_NULL, 0, SymTrafo::voidTyp, 0, 0, 0);
}

int32_t TreeTrafo::genLabel(Name* name) { return SymTrafo::genSym(S::SY_LABEL, 32, 0, 0, 0, 0, nullptr, name); }

int32_t TreeTrafo::genLabStat() { return BG::genStmtNode(E::NK_LABEL, 0, SymTrafo::voidTyp, 0, 0, 0); }

// Registers the reference on the label before building the goto. Jumps should be made through here
// so that each one is registered.
int32_t TreeTrafo::genJump(int32_t label, int32_t list, int32_t line) {
    BG::refLabel(label);
    return BG::stmtConcat(list, BG::genStmtNode(E::NK_GOTO, 0, SymTrafo::voidTyp, label, 0, line));
}

// Prepends one argument: genArg(a, genArg(b, 0)) is the list a, b. A zero value means an operand
// was not generated and is rejected here, since its type could not be read.
int32_t TreeTrafo::genArg(int32_t value, int32_t rest) {
    if (value == 0) throw CompilerError("assertion failed");
    return BG::genOpNode(E::NK_ARG, E::NF_NOSTMT, BG::type(value), 0, value, rest);
}

int32_t TreeTrafo::lnum(AST* tree) {
    // Requires a node with a position above 0. Trees synthesised without a position cannot use
    // this and have to pass a line of their own.
    assertion(tree != nullptr && tree->pos > 0, "ttf40");
    return Position::line(tree->pos);
}

}  // namespace compiler::native
