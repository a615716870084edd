// The compiler facade: turns sources into entered and attributed trees and
// class files through four work queues served in a fixed order with error
// gates; also parses for the make engine, answers cross-reference queries and
// compiles debugger expressions.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/interfaces/Storage.h"
#include "compiler/util/Object.h"

namespace compiler {

class AST;
class TopLevel;
class TreeFactory;
class Log;
class ASTS;
class ClassObj;
class Obj;
class Env;
class Name;

// One queued compilation unit; `head` is absent when its source failed to parse.
class WorkItem : public Object {
public:
    WorkItem(TopLevel* head, bool compiledAlso) : head(head), compiledAlso(compiledAlso) {}
    TopLevel* head;
    bool compiledAlso;
};

// Entry points of passes that the facade hands work to but that live in
// passes of their own (compiler/frontend/services): the cross-reference
// lookup and the debugger-expression compiler. Set to those passes at start;
// tests may put stand-ins in their place.
struct FrontEndServices {
    // The symbol under a source position of an attributed unit, or nullptr.
    static Obj* (*idat)(TopLevel* unit, int32_t pos);
    // The innermost environment in effect at a line of an attributed unit
    // (given no outer environment), or nullptr.
    static Env* (*envat)(TopLevel* unit, int32_t line);
    // The class-file bytes of the evaluation class around an expression, or
    // nullopt when no class resulted.
    static std::optional<ByteArray> (*genCode)(const std::string& packageName, const std::string& className,
                                               AST* expression, Env* env);
    // The native path's translation of one unit whose class files are
    // written (the make engine installs it); unset in programs without it.
    static void (*nativeTransform)(TopLevel* unit);
};

class JavaCompiler : public Object {
public:
    using Queue = std::deque<WorkItem*>;

    // The queues exist only while a compile runs.
    std::unique_ptr<Queue> toBeEntered;
    std::unique_ptr<Queue> toBeAttributed;
    std::unique_ptr<Queue> toBeGenerated;
    std::unique_ptr<Queue> toBeTransformed;
    WorkItem* current = nullptr;
    bool entering = false;
    // Whether `compile` answers a package symbol per unit, holding copies of
    // its classes. A caller that drops the answer clears it, and `compile`
    // then answers a nullptr per source without making the copies.
    bool unitSymbols = true;
    // The environment cache: the unit last attributed by `environment` and
    // the source it came from, with that source's bytes when they were read,
    // so that an edited buffer is attributed again.
    TopLevel* lastTree = nullptr;
    Storage* lastInput = nullptr;
    std::optional<ByteArray> lastContent;

    virtual void enterFields(WorkItem* item);
    virtual void attribute(Storage* out, WorkItem* item);
    // Serves the queues until all are empty (generation only while no error
    // is counted); answers one package symbol per attributed unit.
    virtual std::vector<ClassObj*> grindAway(Storage* out, std::vector<ClassObj*>* r);
    virtual std::vector<ClassObj*> compile(const std::vector<Storage*>& sources, Storage* out, Log* log);
    virtual ClassObj* compile(Storage* source, Storage* out, Log* log);
    virtual std::vector<AST*> parse(Storage* source, TreeFactory* factory, Log* log);
    // Parses and enters a further unit into the running compile.
    virtual void compileAlso(Storage* source);
    // The attribution environment at a line of a source (attributed once
    // while the source stays unchanged); nullptr after message 800.
    virtual Env* environment(Storage* source, int32_t line);
    // The symbol at a position of a source, after a silent compile of it.
    virtual Obj* symbol(Storage* source, int32_t position);
    virtual ClassObj* loadClass(const std::string& name);
    // Compiles a debugger expression at a line of `source` into the class
    // written to `out`; answers nullopt on success, else the message for the user.
    virtual std::optional<std::string> compileExpression(const std::string& packageName, const std::string& className,
                                                         const std::string& expression, Storage* source, int32_t line,
                                                         Storage* out);
    virtual bool underConstruction(Name* fullname);
    virtual std::vector<Storage*> classPath();
    virtual void classPath(const std::vector<Storage*>& path);
    virtual Storage* currentDir();
    virtual void currentDir(Storage* dir);
    virtual Log* currentLog();
    virtual void currentLog(Log* log);

    ASTS* parse(Storage* source, TreeFactory* factory);
    TopLevel* parse(Storage* source);
    // One expression from a text (the debugger's "<expr>" source).
    AST* parse(const std::string& text);
    bool predefInit();
    ClassObj* topSym(TopLevel* unit);
    static bool isNameOfClass(AST* tree, Name* fullname);
    static bool member(TopLevel* unit, Name* fullname);
    static bool member(const Queue* queue, Name* fullname);

private:
    void makeQueues();
    void dropQueues();
    // Class files of one attributed (and lowered) unit.
    void generate(Storage* out, WorkItem* item);
    // The native path's translation of one unit.
    void transform(WorkItem* item);
};

}  // namespace compiler
