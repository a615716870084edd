#include "compiler/frontend/native/TreeTrafo.h"

#include <ostream>
#include <string>

#include "compiler/frontend/ASTTags.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/native/BG.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/TraceStreams.h"

namespace compiler::native {

InterfaceSlots TreeTrafo::lastSlots;

void TreeTrafo::transformUnit(TopLevel* unit) { transform(unit, 0, make<Tenv>()); }

int32_t TreeTrafo::transform(AST* tree, int32_t list, Tenv* env) {
    if (tree == nullptr) return list;
    switch (tree->tag) {
    case ASTTags::TOPLEVEL: return transform2(static_cast<TopLevel*>(tree), list, env);
    case ASTTags::CLASSDEF: return transform2(static_cast<ClassDef*>(tree), list, env);
    case ASTTags::PACKAGE:
    case ASTTags::IMPORT: return list;
    default: throw CompilerError("transform " + std::to_string(tree->tag));
    }
}

int32_t TreeTrafo::transform2(TopLevel* unit, int32_t list, Tenv* env) {
    for (AST* d : unit->defs) {
        if (d != nullptr && d->tag == ASTTags::CLASSDEF) transform(d, 0, env);
    }
    return list;
}

int32_t TreeTrafo::transform2(ClassDef* tree, int32_t list, Tenv* env) {
    Proj* p = Proj::cur;
    Switches* sw = p->switches;
    auto* c = static_cast<ClassObj*>(tree->obj);
    if (sw->verbose) {
        TraceOut() << std::string(60, '-') << std::endl;
        TraceOut() << "transforming class " << c->name->toString() << std::endl;
    }
    // Handles live for one class; a class that fails leaves none behind for
    // the next one either.
    try {
        ByteArray source = c->sourcePath != nullptr ? c->sourcePath->toUTF() : ByteArray();
        ByteArray outdir = (p->nativeOutdir != nullptr ? p->nativeOutdir : Name::fromString("."))->toUTF();
        BG::beginCompilation(source, outdir, static_cast<int32_t>(source.size()), 0, sw->debugInfo ? 1 : 0);
        if (sw->dumpNodes) BG::toggleDbgOption('E');
        if (sw->dumpAST) BG::toggleDbgOption('A');
        if (sw->dumpOPT) BG::toggleDbgOption('P');
        if (sw->dumpTC) BG::toggleDbgOption('T');
        if (sw->dumpCG) BG::toggleDbgOption('G');
        if (sw->optimize) BG::toggleCompOption('O');
        if (sw->outputAsm) BG::toggleCompOption('S');
        SymTrafo::init();

        Tenv* cenv = env->newEnv(ASTTags::CLASSDEF);
        cenv->mainClass = c;
        cenv->enclClass = c;
        cenv->unit = SymTrafo::makeUnit(c->typ);
        BG::beginUnit(cenv->unit);
        SymTrafo::forwardTo(c->typ, BG::genObjectType(cenv->unit, SymTrafo::classFlags(c)));
        SymTrafo::transform(static_cast<Obj*>(c), cenv);

        // The static members are the unit's global symbols; instance methods
        // give their procedures.
        for (ScopeEntry* e = c->locals != nullptr ? c->locals->elems : nullptr; e != nullptr; e = e->sibling) {
            Obj* s = e->obj->complete();
            if (s->kind != Obj::VAR && s->kind != Obj::FUN) continue;
            if ((s->modifiers & Obj::STATIC) != 0) {
                int32_t h = SymTrafo::handleOf(s);
                if (h == 0) continue;
                BG::addGlobalSymbol(cenv->unit, h);
                if (s->typ != nullptr && (s->typ->tag == Typ::CLASS || s->typ->tag == Typ::ARRAY))
                    BG::makeRoot(h);
            } else if (s->kind == Obj::FUN) {
                BG::addGlobalSymbol(cenv->unit, BG::val(SymTrafo::handleOf(s)));
            }
        }

        lastSlots = InterfaceSlots();
        if ((c->modifiers & Obj::INTERFACE) == 0) SymTrafo::fillInInterfaces(c, c, lastSlots);
    } catch (...) {
        SymTrafo::cleanup();
        throw;
    }
    SymTrafo::cleanup();
    return list;
}

}  // namespace compiler::native
