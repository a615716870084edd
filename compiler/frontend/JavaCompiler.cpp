/*
 * Takes Java sources through the front end: a source is parsed into a unit, entered, and wrapped
 * in a work item that passes through queues for field entry, attribution, generation and, with the
 * nativ switch, transformation. One loop, grindAway, serves the earliest stage that has work, so a
 * unit joining on demand catches up before the next one is attributed. The same steps also answer
 * single questions: the symbol at a position, or the code of an expression at a source line. The
 * project, the report state and the generator state are reached through statics, so two compiles
 * must not interleave.
 */
#include "compiler/frontend/JavaCompiler.h"

#include <chrono>
#include <iostream>

#include "compiler/frontend/MakeAST.h"
#include "compiler/frontend/Parser.h"
#include "compiler/frontend/Scanner.h"
#include "compiler/frontend/Symbols.h"
#include "compiler/frontend/attr/Env.h"
#include "compiler/frontend/gen/Gen.h"
#include "compiler/frontend/tree/Trees.h"
#include "compiler/interfaces/Log.h"
#include "compiler/storage/memory/ByteArrayStore.h"
#include "compiler/storage/memory/NullStore.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Convert.h"
#include "compiler/util/Errors.h"
#include "compiler/util/ExceptionLog.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/LocalConvert.h"
#include "compiler/util/Position.h"
#include "compiler/util/Report.h"
#include "compiler/util/SilentLog.h"
#include "compiler/util/TraceStreams.h"

namespace compiler {

namespace {

// The bytes of a source, or nullopt when they cannot be read (the parse that
// follows reports that).
std::optional<ByteArray> contentOf(Storage* source) {
    try {
        return source->read();
    } catch (const IOError&) {
        return std::nullopt;
    }
}

}  // namespace

void JavaCompiler::makeQueues() {
    toBeEntered = std::make_unique<Queue>();
    toBeAttributed = std::make_unique<Queue>();
    toBeGenerated = std::make_unique<Queue>();
    toBeTransformed = std::make_unique<Queue>();
}

// Leaves the queue pointers null, not merely empty; grindAway, compileAlso and member test for
// that. The items still queued are dropped unserved, which is how a compile with errors ends.
void JavaCompiler::dropQueues() {
    toBeEntered.reset();
    toBeAttributed.reset();
    toBeGenerated.reset();
    toBeTransformed.reset();
    current = nullptr;
}

// Parses and enters all the sources before grindAway serves the first, so that classes of one
// source can be found from another whatever their order. Without unitSymbols the result is one
// null for each source.
std::vector<ClassObj*> JavaCompiler::compile(const std::vector<Storage*>& sources, Storage* out, Log* log) {
    makeQueues();
    Report::init(log);
    // The symbol-table reset cannot reach the code generator's state.
    Gen::reset();
    Proj* p = Proj::cur;
    // Cleared here and read after the last unit, so a compile gives at most one deprecation
    // warning however many uses it met.
    p->switches->deprecated = false;
    p->forgetSourceClasses();
    for (Storage* s : sources) {
        TopLevel* unit = parse(s);
        if (unit != nullptr) unit->enter();
        // A source that did not parse is queued too, with a null head: it passes through the
        // stages untouched and still takes a result entry, which topSym makes null.
        toBeEntered->push_back(make<WorkItem>(unit, false));
    }
    std::vector<ClassObj*> r(sources.size(), nullptr);
    if (unitSymbols) r = grindAway(out, &r);
    else grindAway(out, nullptr);
    if (p->switches->deprecated) {
        // The warning concerns the whole compile, so it must not be laid to the source that
        // happened to be served last.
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

// Works until no stage has anything it may do. After each step the choice starts again from the
// top: field entry goes before attribution, attribution before queued generation, and that before
// transformation. With `r` null no unit symbols are collected; otherwise its contents are the
// starting value of the result.
std::vector<ClassObj*> JavaCompiler::grindAway(Storage* out, std::vector<ClassObj*>* r) {
    Proj* p = Proj::cur;
    p->compiled->clear();
    std::vector<ClassObj*> result = r ? *r : std::vector<ClassObj*>();
    size_t n = 0;
    // Runs on every way out, also the early return and an exception passing through, so the next
    // compile meets neither the classes nor the queues of this one.
    struct Cleanup {
        JavaCompiler* self;
        ~Cleanup() {
            Proj::cur->forgetSourceClasses();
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
                // A unit joining through compileAlso moves `current`; the
                // result entry belongs to the unit served here.
                WorkItem* item = toBeAttributed->front();
                toBeAttributed->pop_front();
                current = item;
                attribute(out, item);
                if (r != nullptr) {
                    // Units that join on demand need entries beyond those of the named sources.
                    // With two sources and one joining unit, the third entry finds n = 2 and size
                    // 2, the vector grows to 4, and the trim after the loop cuts it to 3.
                    if (n >= result.size()) result.resize(n == 0 ? 1 : 2 * n, nullptr);
                    result[n++] = topSym(item->head);
                }
            } else if (!toBeGenerated->empty() && Report::errorCount() == 0) {
                WorkItem* item = toBeGenerated->front();
                toBeGenerated->pop_front();
                current = item;
                generate(out, item);
                if (p->switches->nativ) toBeTransformed->push_back(item);
            } else if (!toBeTransformed->empty() && Report::errorCount() == 0) {
                current = toBeTransformed->front();
                toBeTransformed->pop_front();
                transform(current);
            } else {
                break;
            }
        }
        if (r != nullptr && n < result.size()) result.resize(n);
    } catch (const DeepError&) {
        // The step was abandoned: the units attributed so far keep their symbols and the rest are
        // null. If the second of three units fails, n is 1 and the result is the first symbol
        // followed by two nulls.
        for (size_t i = n; i < result.size(); i++) result[i] = nullptr;
    }
    return result;
}

// While `entering` is set, compileAlso only queues the unit it was asked for instead of entering
// its fields inside this step. The flag must fall on the exception path too, or later requests
// would stay queued when their caller needs the fields at once.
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
    // Errors of any unit since the log was installed stop all further output.
    if (Report::errorCount() != 0 || item->head == nullptr) return;
    // A true result from flatten puts generation off until no unit is left to enter or attribute;
    // otherwise the unit is generated at once, and a later unit's errors come too late to stop its
    // output.
    if (item->head->flatten()) {
        toBeGenerated->push_back(item);
    } else {
        generate(out, item);
        if (Proj::cur->switches->nativ) toBeTransformed->push_back(item);
    }
}

void JavaCompiler::generate(Storage* out, WorkItem* item) {
    if (item->head != nullptr) item->head->gen(out);
}

void JavaCompiler::transform(WorkItem* item) {
    // Errors of the translation and of the back end are not caught here:
    // they end the compile and reach whoever started it.
    if (FrontEndServices::nativeTransform == nullptr) throw CompilerError("no native path in this program");
    if (item->head != nullptr) FrontEndServices::nativeTransform(item->head);
}

// Builds a fresh package symbol whose scope holds copies of the unit's top-level classes, so the
// caller does not get the symbols the compile itself works on. Null for a unit that did not parse
// or has no package; a class definition without a class symbol is left out.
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
        // The class-file side is told of each copy, as it knows only the original.
        Proj::cur->classfile->cloneClassNotify(c, copy);
    }
    return p;
}

std::vector<AST*> JavaCompiler::parse(Storage* source, TreeFactory* factory, Log* log) {
    Report::init(log);
    ASTS* l = parse(source, factory);
    if (l == nullptr) return {};
    // The size of `elems` is the capacity, so only `length` entries are taken: three trees in a
    // list of 32 slots give a vector of three. The copy must come before recycle, which may clear
    // the slots and offers the list for reuse.
    std::vector<AST*> trees(l->elems.begin(), l->elems.begin() + l->length);
    l->recycle();
    return trees;
}

// Failures to read or decode the source become reports at position 0 and a null result; other
// exceptions pass through to the caller. The source stays the current one for reports after the
// return, which entering the unit relies on.
ASTS* JavaCompiler::parse(Storage* source, TreeFactory* factory) {
    Report::useSource(source);
    try {
        // The scanner holds the source's bytes and the parser its stacks: both
        // go when the unit is parsed, not with the compile.
        Scanner s(source);
        Parser p(&s, factory);
        return p.compilationUnit();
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
    if (!p->switches->quiet) TraceOut() << CompilerErrors::substitute(CompilerErrors::msgCompiling, source) << std::endl;
    // The factory's tables of class names serve this unit only.
    MakeAST factory;
    ASTS* l = parse(source, &factory);
    if (p->switches->verbose) {
        // Covers scanning and parsing, not entering; the cast cuts off fractions, so 1.9 ms is
        // shown as 1.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        Report::println(CompilerErrors::substitute(CompilerErrors::msgParsing, source, static_cast<int64_t>(ms.count())));
    }
    return l ? make<TopLevel>(l, source) : nullptr;
}

// Parses a lone expression from a store in memory. The added semicolon gives the parser a definite
// end: "a + b" is read as "a + b;", while "a + b c" fails at the accept below. Reports go to the
// "<expr>" store from here on, as the former source is not put back.
AST* JavaCompiler::parse(const std::string& text) {
    auto* store = make<ByteArrayStore>(nullptr, "<expr>");
    store->write(Convert::string2source_noescape(Convert::utf16(text + ";")));
    Report::useSource(store);
    try {
        Scanner* s = make<Scanner>(static_cast<Storage*>(store));
        Parser* p = make<Parser>(s, make<MakeAST>());
        AST* tree = p->expr();
        // Text after the expression is an error, not something to drop.
        p->accept(Symbols::Semicolon);
        return tree;
    } catch (const IOError&) {
        throw CompilerError("parse");
    }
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

// Brings in a source that another unit needs in the middle of its own step. The unit is parsed,
// entered and queued; its fields are entered before the return unless a field entry is already
// running or the project is not initialized, in which case it waits in the queue. Errors on the
// way end the asking step with a DeepError.
void JavaCompiler::compileAlso(Storage* source) {
    // The asking unit is served on, and its source is current again also when
    // the step is abandoned: a caller that catches the DeepError goes on
    // reporting for its own source.
    struct Restore {
        JavaCompiler* self;
        WorkItem* asking;
        Storage* previous;
        ~Restore() {
            self->current = asking;
            Report::useSource(previous);
        }
    } restore{this, current, Report::source};
    Unsilenced heard;
    int32_t before = Report::errorCount();
    TopLevel* unit = parse(source);
    if (unit != nullptr) {
        unit->enter();
        // An expression's environment is attributed outside grindAway, so there may be no queues
        // when a class is asked for.
        if (toBeEntered == nullptr) makeQueues();
        toBeEntered->push_back(make<WorkItem>(unit, true));
        if (!entering && Proj::cur->initialized) {
            // Empties the whole queue, not just the new unit: units queued earlier, or asked for
            // during these field entries, are completed as well.
            while (!toBeEntered->empty()) {
                current = toBeEntered->front();
                toBeEntered->pop_front();
                enterFields(current);
            }
        }
    }
    // Past the error limit errors are no longer counted: a source that keeps
    // asking for itself would be compiled again without end.
    if (Report::errorCount() != before || Report::errorCount() >= Report::limit) throw DeepError();
}

Env* JavaCompiler::environment(Storage* source, int32_t line) {
    // The cache holds while the same source has the same bytes: an edited
    // buffer is attributed again.
    std::optional<ByteArray> content = contentOf(source);
    // A source that cannot be read has no content and so does not match; it is parsed again and
    // its error reported again.
    bool cached = lastInput != nullptr && source->equals(lastInput) && content && lastContent &&
                  *content == *lastContent;
    if (!cached) {
        Proj* p = Proj::cur;
        // Entering the unit again must not meet its own classes as duplicates.
        p->forgetSourceClasses();
        // Emptied before the parse, because a report may throw out of the steps below; a tree left
        // half attributed must not be found by the next call.
        lastInput = nullptr;
        lastContent.reset();
        lastTree = nullptr;
        TopLevel* tree = parse(source);
        if (tree != nullptr) {
            tree->enter();
            tree->enterFields();
            tree->attr();
        }
        p->forgetSourceClasses();
        lastInput = source;
        lastContent = std::move(content);
        lastTree = tree;
    }
    Env* env = lastTree != nullptr ? FrontEndServices::envat(lastTree, line) : nullptr;
    if (env == nullptr) Report::error(Position::pos(line, 1), CompilerErrors::notvalidLineForExpr);
    return env;
}

// Compiles the source with silent reports and output that is thrown away, then looks up the
// position in the attributed tree. The lookup works on `tree`, which is held here, so it does not
// matter that grindAway has dropped the queues by then. Errors in the source do not prevent the
// lookup.
Obj* JavaCompiler::symbol(Storage* source, int32_t position) {
    Report::init(make<SilentLog>());
    Gen::reset();
    Proj::cur->forgetSourceClasses();
    TopLevel* tree = parse(source);
    if (tree == nullptr) return nullptr;
    tree->enter();
    makeQueues();
    toBeEntered->push_back(make<WorkItem>(tree, false));
    grindAway(make<NullStore>(), nullptr);
    return FrontEndServices::idat(tree, position);
}

ClassObj* JavaCompiler::loadClass(const std::string& name) {
    Proj* p = Proj::cur;
    // Set for this one load and cleared on both ways out, so that later loads are not affected.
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

// An empty optional means success; a string is the message of the failure. `out` is written only
// after code has been generated, so a failure before that leaves it untouched.
std::optional<std::string> JavaCompiler::compileExpression(const std::string& packageName,
                                                           const std::string& className,
                                                           const std::string& expression, Storage* source,
                                                           int32_t line, Storage* out) {
    Proj* p = Proj::cur;
    p->switches->evalExpr = true;
    Report::init(make<ExceptionLog>());
    Report::useSource(source);
    Gen::reset();
    struct Restore {
        Proj* p;
        ~Restore() {
            p->switches->evalExpr = false;
            Report::useSource(nullptr);
        }
    } restore{p};
    // The exception log turns message 750 into a ProgramError.
    try {
        if (!predefInit()) return std::string("compiler initialization error");
    } catch (const ProgramError&) {
        return std::string("compiler initialization error");
    }
    try {
        Env* env = environment(source, line);
        if (env == nullptr) return CompilerErrors::notvalidLineForExpr.getMessage();
        // Must follow environment, which makes the unit's source current for its own reports; this
        // call moves them to the expression's text.
        AST* tree = parse(expression);
        std::optional<ByteArray> bytes = FrontEndServices::genCode(packageName, className, tree, env);
        // No class means nothing the debugger could run: that is a failure.
        if (!bytes || bytes->empty()) return CompilerErrors::cannotEvaluate.getMessage();
        out->write(*bytes);
        return std::nullopt;
    } catch (const ProgramError& e) {
        return e.getMessage();
    } catch (const IOError& e) {
        return std::string("error writing to outStream: ") + e.what();
    }
}

// Names are compared by identity, so `fullname` must be the very Name object the class holds, not
// another of equal spelling. A definition whose symbol is not set yet does not match.
bool JavaCompiler::isNameOfClass(AST* tree, Name* fullname) {
    if (tree == nullptr || tree->tag != ASTTags::CLASSDEF) return false;
    auto* c = dynamic_cast<ClassObj*>(static_cast<ClassDef*>(tree)->obj);
    return c != nullptr && c->kind == SymTags::TYP && c->fullname == fullname;
}

// Looks at top-level definitions only; a nested class is not found here.
bool JavaCompiler::member(TopLevel* unit, Name* fullname) {
    if (unit == nullptr) return false;
    for (AST* d : unit->defs) {
        if (isNameOfClass(d, fullname)) return true;
    }
    return false;
}

bool JavaCompiler::member(const Queue* queue, Name* fullname) {
    if (queue == nullptr) return false;
    for (WorkItem* w : *queue) {
        if (member(w->head, fullname)) return true;
    }
    return false;
}

// True from the time a unit is queued for field entry until its attribution is done and another
// item becomes current. During a step the unit is in neither queue, so `current` has to be asked
// as well. Units waiting for generation no longer count.
bool JavaCompiler::underConstruction(Name* fullname) {
    return member(toBeEntered.get(), fullname) || member(toBeAttributed.get(), fullname) ||
           (current != nullptr && member(current->head, fullname));
}

// Returns a copy, and an empty list when no path has been set; changing it has no effect until it
// is passed to the setter.
std::vector<Storage*> JavaCompiler::classPath() {
    Proj* p = Proj::cur;
    return p->classPath ? *p->classPath : std::vector<Storage*>();
}

void JavaCompiler::classPath(const std::vector<Storage*>& path) { Proj::cur->classPath = path; }
Storage* JavaCompiler::currentDir() { return Proj::cur->dir; }
void JavaCompiler::currentDir(Storage* dir) { Proj::cur->dir = dir; }
Log* JavaCompiler::currentLog() { return Report::log; }
// Only swaps the log, without the Report::init that the compiling calls go through; the next of
// those installs its own log over this one.
void JavaCompiler::currentLog(Log* log) { Report::log = log; }

}  // namespace compiler
