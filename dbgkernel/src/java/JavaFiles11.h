// The classes a classic (JDK 1.1) VM has loaded, read from the debuggee's
// memory: a JavaClass11 per class body, a JavaSourceFile11 per source file
// (classes of one file chained newest first) and the JavaMethod11 methods
// with copies of their line tables, so that line questions never read the
// VM again. The registry (JavaFiles11) finds files by path, methods by the
// VM address of their method block, classes by handle or by name.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClassicVm11.h"

namespace jvmdbk {

class JavaClass11;
class JavaSourceFile11;
class JavaMethod11;

// A field or local variable as read from the VM.
struct JavaVarInfo11 {
    std::string name;
    std::string signature;  // dotted, without the final ";"
    uint32_t location = 0;  // instance offset, static value or its address, or local slot
    uint16_t flags = 0;     // access flags; 0x100 reference, 0x400 local, 0x200 name occurs twice
};
constexpr uint16_t kVarReference = 0x100, kVarDuplicate = 0x200, kVarLocal = 0x400;

// A method's local variables, read once: first occurrences of each name in
// front (the method's visible count), later ones behind.
struct JavaLocalVarCache11 {
    JavaMethod11* method = nullptr;
    std::vector<JavaVarInfo11> vars;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;  // {absolute start, length}
};

struct JavaLineEntry11 {
    uint32_t pc = 0;  // byte-code offset from the method's first byte-code
    int32_t line = 0;
};

class JavaMethod11 {
public:
    // Builds the method from a copy of its method block; reads its name and
    // line table. The block's counts are capped before they size a read.
    JavaMethod11(VmMemory11& mem, const uint8_t* block, uint32_t blockAddr, JavaClass11* cls);

    // The line of a code address: the last entry in table order whose offset
    // is not beyond it. False without a table or before every entry.
    bool pc2line(uint32_t codeAddr, int32_t* line) const;

    uint32_t methodBlock = 0;
    uint32_t variableCount = 0;
    JavaClass11* cls = nullptr;
    std::vector<JavaLineEntry11> lines;
    std::string name;
    uint32_t code = 0;
    int32_t firstLine = -1, lastLine = -1;      // lines of the lowest and the highest pc offset
    int32_t lowestLine = -1, highestLine = -1;  // smallest and greatest line of all entries
    uint32_t irregular = 0;                     // lines do not rise with the code
    JavaLocalVarCache11* localCache = nullptr;  // owned by the evaluator; null until read

    // The variable of that name live at pc, or -1; -1 too when the locals
    // have not been read.
    int findLocalVar(const std::string& name, uint32_t pc) const;
};

class JavaClass11 {
public:
    JavaMethod11* findMethod(const std::string& name);

    uint32_t body = 0;         // VM address of the class body
    uint32_t handle = 0;       // the body's own handle
    uint32_t superHandle = 0;
    JavaClass11* superCache = nullptr;
    std::string name;          // dotted
    JavaClass11* nextInFile = nullptr;
    JavaSourceFile11* file = nullptr;
    uint16_t access = 0;
    bool hasInterfaces = false;
    std::deque<JavaMethod11> methods;  // in the VM's order
    uint32_t isUserClass = 0;
    // Whether the body was read whole and its handle points back to it: only
    // such a record is written into.
    bool validated = false;
    // Fields, read on first use: instance fields first, statics last.
    int32_t fieldCount = -1, staticCount = 0;
    std::vector<JavaVarInfo11> fields;
    uint32_t constPool = 0;
    // The interfaces it implements directly, read on first use.
    bool interfacesRead = false;
    std::vector<JavaClass11*> interfaces;
};

class JavaSourceFile11 {
public:
    // The VM code address of the line's first code, or 0; the class and
    // method the search settled on, and whether no entry had the line exactly
    // (each output may be null).
    uint32_t findLineCode(int32_t line, JavaClass11** cls, JavaMethod11** method, bool* inexact) const;

    std::string name;   // the file name: the path's tail
    std::string path;   // package directories with backslashes, then the name
    JavaClass11* firstClass = nullptr;  // newest; the others follow nextInFile
};

class JavaFiles11 {
public:
    explicit JavaFiles11(VmMemory11& mem) : mem_(mem) {}

    // Reads the class body at bodyAddr with its methods and adds it; answers
    // the record (null when the body could not be read at all). A class whose
    // handle is known already is not added twice.
    JavaClass11* addClass(uint32_t bodyAddr);

    JavaSourceFile11* findFile(const std::string& path) const;
    size_t classCount() const { return classes_.size(); }
    JavaClass11* classAt(size_t i) const { return i < classes_.size() ? classes_[i].get() : nullptr; }
    size_t fileCount() const { return files_.size(); }
    JavaSourceFile11* fileAt(size_t i) const { return i < files_.size() ? files_[i].get() : nullptr; }
    int fileIndexOf(const JavaSourceFile11* f) const;
    int classIndexByHandle(uint32_t handle) const;  // 1-based, -1 when unknown
    JavaClass11* classByHandle(uint32_t handle) const;
    JavaClass11* classByName(const std::string& dotted) const;
    JavaClass11* superClass(JavaClass11* cls);
    JavaMethod11* methodByBlock(uint32_t methodBlock) const;

    // Called for each class that is no interface, with its 1-based index and
    // name; answers whether it belongs to the user's program.
    std::function<bool(int index, const std::string& name)> announce;
    // The dotted name of the class to run: it becomes a user class.
    std::string mainClassName;
    JavaClass11* mainClass = nullptr;
    // Called when the main class with its method main has loaded.
    std::function<void(JavaClass11* cls, JavaMethod11* main)> onMainClass;

private:
    void markUserClass(JavaClass11* cls);

    VmMemory11& mem_;
    std::vector<std::unique_ptr<JavaClass11>> classes_;
    std::vector<std::unique_ptr<JavaSourceFile11>> files_;
    std::unordered_map<std::string, JavaSourceFile11*> byPath_;
    std::map<uint32_t, JavaMethod11*> byBlock_;
};

}  // namespace jvmdbk
