/*
 * Compiles a debugger expression into the bytes of a class file. envatUnit() finds the attribution
 * environment in force at a source line; genCode() takes such an environment, reopens the scopes
 * that attribution had left, and attributes the boxed expression there. makeFrame() then builds
 * and attributes a small class around a placeholder and puts the finished call in its place.
 * Generation writes to a store in memory, from which retrieveClassFile() reads the result. The
 * order matters: the expression's names resolve only while the scopes are restored, and they are
 * left again before the wrapper is attributed.
 */
#include "compiler/frontend/services/ExprEval.h"

#include "compiler/frontend/MakeAST.h"
#include "compiler/frontend/attr/Attr.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/services/EvalContext.h"
#include "compiler/frontend/services/TreeLists.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/storage/memory/ByteArrayStore.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/Position.h"

namespace compiler {

namespace {

Name* nm(const std::string& s) { return Name::fromString(std::string_view(s)); }

}  // namespace

int32_t ExprEval::line(AST* tree) { return Position::line(tree->pos); }

Env* ExprEval::envat(std::span<AST* const> trees, Env* env, int32_t ln) {
    for (size_t i = trees.size(); i-- > 0;) {
        if (trees[i] != nullptr && line(trees[i]) <= ln) return envat(trees[i], env, ln);
    }
    return env;
}

Env* ExprEval::envat(AST* tree, Env* env, int32_t ln) {
    if (tree == nullptr || line(tree) > ln) return env;
    using namespace ASTTags;
    switch (tree->tag) {
        case TOPLEVEL: return envat(static_cast<TopLevel*>(tree)->defs, env, ln);
        case CLASSDEF: {
            auto* c = static_cast<ClassDef*>(tree);
            return envat(static_cast<AST*>(c->body), c->localEnv, ln);
        }
        case FUNDEF:
        case CATCH: {
            auto* f = static_cast<FunDef*>(tree);
            return envat(static_cast<AST*>(f->body), f->localEnv, ln);
        }
        case BLOCK: {
            auto* b = static_cast<Block*>(tree);
            // A block without an environment of its own passes on the one around it, so the search
            // can go deeper without losing the locals found so far.
            return envat(b->stats, b->localEnv != nullptr ? b->localEnv : env, ln);
        }
        case CONDSTAT:
        case CONDEXPR: {
            auto* c = static_cast<Conditional*>(tree);
            if (c->elsepart != nullptr && line(c->elsepart) <= ln) return envat(c->elsepart, env, ln);
            return envat(c->thenpart, env, ln);
        }
        case WHILELOOP: return envat(static_cast<WhileLoop*>(tree)->body, env, ln);
        case DOLOOP: return envat(static_cast<DoLoop*>(tree)->body, env, ln);
        case LABELLED: return envat(static_cast<Labelled*>(tree)->stat, env, ln);
        case SYNCHRON: return envat(static_cast<Synchronized*>(tree)->body, env, ln);
        case FORLOOP: {
            auto* f = static_cast<ForLoop*>(tree);
            return envat(f->body, f->forEnv != nullptr ? f->forEnv : env, ln);
        }
        case SWITCH: return envat(asTrees(static_cast<Switch*>(tree)->cases), env, ln);
        case CASE: return envat(static_cast<Case*>(tree)->stats, env, ln);
        case TRY: {
            auto* t = static_cast<Try*>(tree);
            // Tried in reverse source order for the same reason: finalizer, then catchers, then
            // body.
            if (t->finalizer != nullptr && line(t->finalizer) <= ln) return envat(t->finalizer, env, ln);
            if (!t->catchers.empty() && line(t->catchers.front()) <= ln) return envat(asTrees(t->catchers), env, ln);
            return envat(t->body, env, ln);
        }
        default: return env;
    }
}

// The walk starts with no environment, so the result is null for a line ahead of the first class.
Env* ExprEval::envatUnit(TopLevel* unit, int32_t ln) { return envat(static_cast<AST*>(unit), nullptr, ln); }

bool ExprEval::isSubScope(Scope* s) { return s != nullptr && s->next != nullptr && s->next->owner == s->owner; }

std::vector<Scope*> ExprEval::restoreAll(Scope* s) {
    // The scopes attribution left behind, innermost first: the sub-scopes of
    // one owner and any further scope already left (a block's scope need not
    // have the owner of the scope it is nested in).
    std::vector<Scope*> left;
    // A valid sub-scope is passed over but does not end the walk, since a left scope may lie
    // beyond it. The first valid scope whose next has another owner, or that has no next, ends it.
    for (; s != nullptr && (!s->valid || isSubScope(s)); s = s->next) {
        if (!s->valid) left.push_back(s);
    }
    // Restored from the outermost inwards, the order in which nested scopes are entered. The list
    // itself stays innermost first, so leaveAll() undoes the work in the opposite order.
    for (size_t i = left.size(); i-- > 0;) left[i]->restore();
    return left;
}

void ExprEval::leaveAll(const std::vector<Scope*>& restored) {
    for (Scope* s : restored) s->leave();
}

IdRef* ExprEval::toAST(const std::string& name) {
    size_t dot = name.rfind('.');
    // Splitting at the last dot puts the last name outermost: "a.b.C" becomes Select(Select(a, b),
    // C).
    if (dot == std::string::npos) return make<Ident>(0, nm(name));
    return make<Select>(0, toAST(name.substr(0, dot)), nm(name.substr(dot + 1)));
}

TopLevel* ExprEval::wrapInEvalClass(const std::string& packageName, const std::string& className, AST* stat) {
    MakeAST* f = make<MakeAST>();
    // As the only parameter of an instance method, "$context" lands in register 1, where
    // RemoteLocalItem::loadThis() reads it. A parameter put before it would break that.
    AST* param = f->newVarDef(0, nm("$context"), 0, toAST(packageName + ".IEvaluatorContext"), nullptr);
    AST* body = f->newBlock(0, make<ASTS>(stat));
    AST* eval = f->newFunDef(0, ASTTags::FUNDEF, nm("eval"), SymTags::PUBLIC, toAST("Object"), make<ASTS>(param),
                             make<ASTS>(), body);
    AST* cls = f->newClassDef(0, nm(className), SymTags::PUBLIC, nullptr,
                              make<ASTS>(static_cast<AST*>(toAST(packageName + ".IExpression"))),
                              f->newBlock(0, make<ASTS>(eval)));
    AST* pkg = f->newPackage(0, toAST(packageName));
    return static_cast<TopLevel*>(f->newTopLevel(make<ASTS>(pkg, cls), make<PlainFile>("<expr>")));
}

TopLevel* ExprEval::makeFrame(const std::string& packageName, const std::string& className, AST* call) {
    // The "null" is a placeholder that can be attributed inside eval(), where the debugged
    // method's locals are unknown.
    auto* ret = static_cast<Return*>(make<MakeAST>()->newReturn(0, toAST("null")));
    TopLevel* unit = wrapInEvalClass(packageName, className, ret);
    // The debugger asks under one class name each time: the class of the
    // previous expression is no duplicate of this one.
    Proj::cur->compiled->remove(nm(packageName + "." + className));
    unit->enter();
    unit->enterFields();
    unit->attr();
    // The call was attributed where the debugged method's locals are in view.
    ret->expr = call;
    return unit;
}

std::optional<ByteArray> ExprEval::retrieveClassFile(Storage* out, const std::string& packageName,
                                                     const std::string& className) {
    Storage* dir = out;
    size_t start = 0;
    // Opens one directory for each part of the package: "a.b" with class E leads to a, then b,
    // then E.class. An empty package name stays at the root, and a directory that cannot be opened
    // ends the loop and gives nullopt.
    while (dir != nullptr && start <= packageName.size() && !packageName.empty()) {
        size_t dot = packageName.find('.', start);
        std::string part = packageName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        dir = dir->openDir(part);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    Storage* file = dir != nullptr ? dir->open(className + ".class") : nullptr;
    if (file == nullptr || file->isDirectory()) return std::nullopt;
    return file->read();
}

std::optional<ByteArray> ExprEval::genCode(const std::string& packageName, const std::string& className,
                                           AST* expression, Env* env) {
    EvalContext::install(Attr::classOf(env));
    // The boxing call, not the bare expression, is attributed and returned, since eval() has the
    // result type Object and the expression may be primitive.
    AST* call = make<MakeAST>()->newApply(expression->pos, toAST(packageName + ".EvalSupport.box"),
                                          make<ASTS>(expression));
    // The scopes of the frame's method and of every method around its class
    // (a local class's), outermost first.
    std::vector<Env*> envs;
    for (Env* e = env; e != nullptr; e = e->outer) envs.push_back(e);
    std::vector<Scope*> restored;
    // envs runs from the inside out, so it is walked backwards to restore outer scopes first. Each
    // batch goes in front of the earlier ones, which keeps the whole list innermost first, as
    // leaveAll() needs it.
    for (size_t i = envs.size(); i-- > 0;) {
        std::vector<Scope*> more = restoreAll(envs[i]->scope);
        restored.insert(restored.begin(), more.begin(), more.end());
    }
    try {
        call->attr(env, SymTags::VAL, Proj::cur->objectTyp);
    } catch (...) {
        // The scopes belong to the debugged program's trees, so they must be left on failure too,
        // before the error goes on.
        leaveAll(restored);
        throw;
    }
    leaveAll(restored);
    TopLevel* unit = makeFrame(packageName, className, call);
    auto* out = make<ByteArrayStore>(nullptr, "<output>");
    out->mkdir();
    try {
        unit->gen(out);
        // When no class file was written, the nullopt goes straight to the caller; only an IOError
        // is turned into a CompilerError.
        return retrieveClassFile(out, packageName, className);
    } catch (const IOError& e) {
        throw CompilerError(std::string("genCode - ") + e.what());
    }
}

}  // namespace compiler
