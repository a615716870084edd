// The compiler facade: turns sources into entered and attributed trees (and
// class files, once generation is in place) through four work queues served
// in a fixed order with error gates.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "compiler/util/Object.h"

namespace compiler {

class AST;
class TopLevel;
class TreeFactory;
class Storage;
class Log;
class ASTS;
class ClassObj;
class Name;

// One queued compilation unit; `head` is absent when its source failed to parse.
class WorkItem : public Object {
public:
    WorkItem(TopLevel* head, bool compiledAlso) : head(head), compiledAlso(compiledAlso) {}
    TopLevel* head;
    bool compiledAlso;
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
    virtual ClassObj* loadClass(const std::string& name);
    virtual bool underConstruction(Name* fullname);
    virtual std::vector<Storage*> classPath();
    virtual void classPath(const std::vector<Storage*>& path);
    virtual Storage* currentDir();
    virtual void currentDir(Storage* dir);
    virtual Log* currentLog();
    virtual void currentLog(Log* log);

    ASTS* parse(Storage* source, TreeFactory* factory);
    TopLevel* parse(Storage* source);
    bool predefInit();
    ClassObj* topSym(TopLevel* unit);

private:
    void makeQueues();
    void dropQueues();
    // Generation of one unit; class-file output joins here once the code
    // generator serves class declarations.
    void generate(Storage* out, WorkItem* item);
    void transform(WorkItem* item);
};

}  // namespace compiler
