// The kernel's model of the classes a JDK 1.2 VM has loaded: one registry
// (JavaFiles12) per evaluator with a JavaClass12 per class record the agent
// streamed, a JavaSourceFile12 per source file and the JavaMethod12 methods
// with their line tables. Names are interned in the evaluator's names pool,
// so names compare as pointers. Fields, interfaces and local-variable tables
// are asked of the agent the first time a caller needs them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "HashBase.h"
#include "stream/JsRecords.h"

namespace jvmdbk {

class JavaEvaluator12;
class JavaClass12;
class JavaFiles12;

class JavaMethod12 {
public:
    JavaMethod12(JSMethodData* record, JavaClass12* cls);

    // The line of the code at `location`: the line of the last entry (in
    // table order) before the first entry beyond it. False for an empty table
    // or the location with all bits set.
    bool findLine(uint64_t location, int32_t* line) const;
    // The local-variable table from the agent; false when the agent refused
    // (the table then counts as empty and is not asked for again).
    bool collectLocalsInfo();
    int32_t nLocals();
    const char* name() const { return rec->name; }
    uint32_t id() const { return rec->id; }

    uint8_t stored = 0;
    JavaClass12* cls;
    JSMethodData* rec;
    int32_t lowestLine = -1, highestLine = -1;  // lines at the smallest and the greatest location
    int32_t minLine = -1, maxLine = -1;         // smallest and greatest line of the table
    uint32_t scattered = 0;                     // lines do not rise with the code
    int32_t distinctLocals = -1;
    int32_t localsCount = -1;                   // -1 until the table was asked for
};

struct JavaSourceFile12 {
    const char* name = "";     // the file name: the path's tail
    const char* path = "";     // package directories with backslashes, then the name; the table key
    const char* package = "";  // dotted; empty for the unnamed package
    JavaClass12* firstClass = nullptr;  // the newest class of the file; the others follow nextInFile
    uint32_t word = 0;
    uint8_t notifyRequested = 0;  // the agent was asked to report this file's next class load
    const char* hashKey() const { return path; }

    // The first code location of `line`: classes newest first, methods in
    // order, entries in table order. A line inside a method that is not
    // scattered but has no code of its own ends the search (false, with class
    // and method set and `noCode` true). Each out pointer may be null.
    bool findLocation(int32_t line, uint64_t* location, JavaClass12** cls, JavaMethod12** method,
                      bool* noCode) const;
};

// Walks a class, its interfaces (each with their supertypes), then its
// superclass chain. The visitor answers Continue, Prune (skip what lies
// above this class and go on) or Stop.
enum class Visit { Continue, Prune, Stop };
using JavaClassVisitor = std::function<Visit(JavaClass12* cls, int depth)>;
bool visitClassHierarchy(JavaClass12* cls, const JavaClassVisitor& visitor, int depth = 0);

class JavaClass12 {
public:
    JavaClass12(const char* name, JavaSourceFile12* file, JSClassData* record, JavaFiles12* registry);

    // The registered class of the superclass reference, or null; kept after
    // the first call.
    JavaClass12* superclass();
    // The fields from the agent (once; an error leaves none).
    bool collectFieldsInfo();
    int32_t nClassVars();
    int32_t nStatics();
    // Fields of the class, of every superinterface and of every superclass.
    int32_t countAllFields();
    // The interfaces the class implements directly; asked again after an error.
    bool getInterfaces();
    int32_t nInterfaces();
    const std::vector<JavaClass12*>& interfaces() const { return interfaces_; }
    // Static fields of the class and its superclass chain.
    int32_t getIdentCnt();
    JavaMethod12* findMethodByName(const char* name) const;
    JavaMethod12* findMethodById(uint32_t id) const;
    uint32_t classRef() const { return rec->classRef; }
    bool isInterface() const { return rec->isInterface != 0; }

    JavaFiles12* registry;
    JSClassData* rec;
    const char* name;
    JavaClass12* nextInFile = nullptr;
    JavaSourceFile12* file;
    int32_t methodCount;
    std::vector<std::unique_ptr<JavaMethod12>> methods;
    std::vector<JavaMethod12*> byId;  // sorted by method id
    uint32_t debuggable = 0;          // the IDE's answer: breakpoints may bind here
    int32_t allFields = -1, identCnt = -1, staticCount = 0;

private:
    bool superKnown_ = false;
    JavaClass12* super_ = nullptr;
    bool interfacesKnown_ = false;
    std::vector<JavaClass12*> interfaces_;
};

class JavaFiles12 {
public:
    explicit JavaFiles12(JavaEvaluator12* eval);

    // Reads one class record and registers it; null when the record is bad.
    JavaSourceFile12* addClass(JsStreamReader& stream);
    JavaClass12* findClassByRef(uint32_t ref) const { return byRef_.find(ref); }
    JavaClass12* findClassByName(const char* name) const;
    JavaSourceFile12* findSourceFile(const char* path) const;
    int32_t compUnitIndex(const JavaClass12* cls) const;
    void clear();

    size_t classCount() const { return classes_.size(); }
    size_t fileCount() const { return files_.size(); }
    JavaClass12* classAt(size_t i) const { return classes_[i].get(); }
    JavaSourceFile12* fileAt(size_t i) const { return files_[i].get(); }
    // 1-based position of the file in load order, 0 for none.
    uint32_t fileIndex(const JavaSourceFile12* file) const;
    JavaEvaluator12* evaluator() const { return eval_; }

private:
    JavaEvaluator12* eval_;
    dbk::StringHashTab<JavaSourceFile12> fileTable_{128};
    std::deque<std::unique_ptr<JavaSourceFile12>> files_;
    std::deque<std::unique_ptr<JavaClass12>> classes_;
    dbk::PtrLookupTable<JavaClass12, uint32_t> byRef_{1583};
    dbk::PtrLookupTable<JavaClass12, const char*> byName_{1583};
    std::deque<JSClassData> records_;
};

}  // namespace jvmdbk
