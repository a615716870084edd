#include "compiler/frontend/JavaCompiler.h"

#include <chrono>
#include <iostream>

#include "compiler/frontend/MakeAST.h"
#include "compiler/frontend/Parser.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/interfaces/Log.h"
#include "compiler/interfaces/Storage.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {
int32_t errorCount() { return Report::log ? Report::log->nerrors() : 0; }
}  // namespace

void JavaCompiler::makeQueues() {
    toBeEntered = std::make_unique<Queue>();
    toBeAttributed = std::make_unique<Queue>();
    toBeGenerated = std::make_unique<Queue>();
    toBeTransformed = std::make_unique<Queue>();
}

void JavaCompiler::dropQueues() {
    toBeEntered.reset();
    toBeAttributed.reset();
    toBeGenerated.reset();
    toBeTransformed.reset();
    current = nullptr;
}

std::vector<ClassObj*> JavaCompiler::compile(const std::vector<Storage*>& sources, Storage* out, Log* log) {
    makeQueues();
    Report::init(log);
    Proj* p = Proj::cur;
    p->switches->deprecated = false;
    p->compiled->clear();
    for (Storage* s : sources) {
        TopLevel* unit = parse(s);
        if (unit != nullptr) unit->enter();
        toBeEntered->push_back(make<WorkItem>(unit, false));
    }
    std::vector<ClassObj*> r(sources.size(), nullptr);
    r = grindAway(out, &r);
    if (p->switches->deprecated) {
        Report::useSource(nullptr);
        Report::warning(0, p->switches->deprecation ? CompilerErrors::hasDeprecatedWarning
                                                    : CompilerErrors::useDeprecationWarning);
    }
    return r;
}

ClassObj* JavaCompiler::compile(Storage* source, Storage* out, Log* log) {
    std::vector<ClassObj*> r = compile(std::vector<Storage*>{source}, out, log);
    return r.empty() ? nullptr : r[0];
}

std::vector<ClassObj*> JavaCompiler::grindAway(Storage* out, std::vector<ClassObj*>* r) {
    Proj* p = Proj::cur;
    p->compiled->clear();
    std::vector<ClassObj*> result = r ? *r : std::vector<ClassObj*>();
    size_t n = 0;
    struct Cleanup {
        JavaCompiler* self;
        ~Cleanup() {
            Proj::cur->compiled->clear();
            self->dropQueues();
        }
    } cleanup{this};
    if (toBeEntered == nullptr) makeQueues();
    try {
        if (!predefInit()) return result;
        while (true) {
            if (!toBeEntered->empty()) {
                current = toBeEntered->front();
                toBeEntered->pop_front();
                enterFields(current);
            } else if (!toBeAttributed->empty()) {
                current = toBeAttributed->front();
                toBeAttributed->pop_front();
                attribute(out, current);
                if (r != nullptr) {
                    if (n >= result.size()) result.resize(n == 0 ? 1 : 2 * n, nullptr);
                    result[n++] = topSym(current->head);
                }
            } else if (!toBeGenerated->empty() && errorCount() == 0) {
                current = toBeGenerated->front();
                toBeGenerated->pop_front();
                generate(out, current);
                if (p->switches->nativ) toBeTransformed->push_back(current);
            } else if (!toBeTransformed->empty() && errorCount() == 0) {
                current = toBeTransformed->front();
                toBeTransformed->pop_front();
                transform(current);
            } else {
                break;
            }
        }
        if (r != nullptr && n < result.size()) result.resize(n);
    } catch (const DeepError&) {
        for (size_t i = n; i < result.size(); i++) result[i] = nullptr;
    }
    return result;
}

void JavaCompiler::enterFields(WorkItem* item) {
    entering = true;
    try {
        if (item->head != nullptr) item->head->enterFields();
    } catch (...) {
        entering = false;
        throw;
    }
    toBeAttributed->push_back(item);
    entering = false;
}

void JavaCompiler::attribute(Storage* out, WorkItem* item) {
    if (item->head != nullptr) item->head->attr();
    if (errorCount() != 0 || item->head == nullptr) return;
    if (item->head->flatten()) {
        toBeGenerated->push_back(item);
    } else {
        generate(out, item);
        if (Proj::cur->switches->nativ) toBeTransformed->push_back(item);
    }
}

void JavaCompiler::generate(Storage*, WorkItem*) {
    // Class declarations do not generate code yet: nothing is written.
}

void JavaCompiler::transform(WorkItem*) {
    // There is no native back end in this build; say so instead of pretending.
    Report::println("native code generation is not available; no native output written");
}

ClassObj* JavaCompiler::topSym(TopLevel* unit) {
    if (unit == nullptr || unit->packge == nullptr) return nullptr;
    ClassObj* p = ClassObj::newPackage(unit->packge->name, unit->packge->owner);
    p->locals = make<Scope>(nullptr, p);
    for (size_t i = unit->defs.size(); i-- > 0;) {
        AST* d = unit->defs[i];
        if (d == nullptr || d->tag != ASTTags::CLASSDEF) continue;
        auto* c = dynamic_cast<ClassObj*>(static_cast<ClassDef*>(d)->obj);
        if (c == nullptr) continue;
        ClassObj* copy = c->cloneClass();
        p->locals->enter(copy);
        Proj::cur->classfile->cloneClassNotify(c, copy);
    }
    return p;
}

std::vector<AST*> JavaCompiler::parse(Storage* source, TreeFactory* factory, Log* log) {
    Report::init(log);
    ASTS* l = parse(source, factory);
    return l ? l->shrink() : std::vector<AST*>();
}

ASTS* JavaCompiler::parse(Storage* source, TreeFactory* factory) {
    Report::useSource(source);
    try {
        Scanner* s = make<Scanner>(source);
        Parser* p = make<Parser>(s, factory);
        return p->compilationUnit();
    } catch (const MalformedInputError&) {
        Report::error(0, CompilerErrors::malformedInput, source);
    } catch (const UnsupportedEncodingError&) {
        Report::error(0, CompilerErrors::unsupportedEncoding, Proj::cur->encoding);
    } catch (const IOError&) {
        Report::error(0, CompilerErrors::cannotReadSource, source);
    }
    return nullptr;
}

TopLevel* JavaCompiler::parse(Storage* source) {
    auto started = std::chrono::steady_clock::now();
    Proj* p = Proj::cur;
    if (!p->switches->quiet) std::cout << CompilerErrors::substitute(CompilerErrors::msgCompiling, source) << std::endl;
    ASTS* l = parse(source, make<MakeAST>());
    if (p->switches->verbose) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        Report::println(CompilerErrors::substitute(CompilerErrors::msgParsing, source, static_cast<int64_t>(ms.count())));
    }
    return l ? make<TopLevel>(l, source) : nullptr;
}

bool JavaCompiler::predefInit() {
    try {
        Proj::cur->init();
        return true;
    } catch (const LoadError& e) {
        Report::error(0, CompilerErrors::initializationError, e.what());
    } catch (const IOError& e) {
        Report::error(0, CompilerErrors::initializationError, e.what());
    }
    return false;
}

void JavaCompiler::compileAlso(Storage* source) {
    Storage* previous = Report::source;
    int32_t before = errorCount();
    TopLevel* unit = parse(source);
    if (unit != nullptr) {
        unit->enter();
        if (toBeEntered == nullptr) makeQueues();
        toBeEntered->push_back(make<WorkItem>(unit, true));
        if (!entering && Proj::cur->initialized) {
            while (!toBeEntered->empty()) {
                current = toBeEntered->front();
                toBeEntered->pop_front();
                enterFields(current);
            }
        }
    }
    // The asking unit's source is current again also when the step is abandoned.
    Report::useSource(previous);
    if (errorCount() != before) throw DeepError();
}

ClassObj* JavaCompiler::loadClass(const std::string& name) {
    Proj* p = Proj::cur;
    p->switches->loadXref = true;
    ClassObj* c = nullptr;
    try {
        c = p->classfile->load(Name::fromString(std::string_view(name)));
    } catch (...) {
        p->switches->loadXref = false;
        throw;
    }
    p->switches->loadXref = false;
    return c ? c->cloneClass() : nullptr;
}

bool JavaCompiler::underConstruction(Name* fullname) {
    auto inUnit = [fullname](TopLevel* u) {
        if (u == nullptr) return false;
        for (AST* d : u->defs) {
            if (d != nullptr && d->tag == ASTTags::CLASSDEF && d->fullName() == fullname) return true;
        }
        return false;
    };
    if (current != nullptr && inUnit(current->head)) return true;
    for (Queue* q : {toBeEntered.get(), toBeAttributed.get(), toBeGenerated.get(), toBeTransformed.get()}) {
        if (q == nullptr) continue;
        for (WorkItem* w : *q) if (inUnit(w->head)) return true;
    }
    return false;
}

std::vector<Storage*> JavaCompiler::classPath() {
    Proj* p = Proj::cur;
    return p->classPath ? *p->classPath : std::vector<Storage*>();
}

void JavaCompiler::classPath(const std::vector<Storage*>& path) { Proj::cur->classPath = path; }
Storage* JavaCompiler::currentDir() { return Proj::cur->dir; }
void JavaCompiler::currentDir(Storage* dir) { Proj::cur->dir = dir; }
Log* JavaCompiler::currentLog() { return Report::log; }
void JavaCompiler::currentLog(Log* log) { Report::log = log; }

}  // namespace compiler
