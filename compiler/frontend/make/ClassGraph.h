// The make engine as its hosts see it (`ClassGraph`), and the three questions
// the engine asks its host (`IdeEnv`): may a source be parsed, may it be
// compiled (a refusal cancels the make), which classes are now up to date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace compiler {

class Storage;
class Log;
class JavaCompiler;
class ClassGraph;

// An absent list is nullopt; sources are storages, classes and packages dotted names.
using StorageList = std::optional<std::vector<Storage*>>;
using NameList = std::optional<std::vector<std::string>>;

class IdeEnv {
public:
    virtual ~IdeEnv() = default;
    virtual bool authorizeParsing(ClassGraph* graph, Storage* source) = 0;
    virtual bool authorizeCompile(ClassGraph* graph, Storage* source, const std::string& reason) = 0;
    virtual void notifyClassUpToDate(ClassGraph* graph, const std::string& className) = 0;
};

// Operations in slot order.
class ClassGraph {
public:
    virtual ~ClassGraph() = default;
    virtual ClassGraph* newGraph(IdeEnv* host, JavaCompiler* compiler) = 0;
    virtual std::vector<Storage*> classPath() = 0;
    virtual void classPath(const std::vector<Storage*>& path) = 0;
    virtual std::vector<Storage*> sourcePath() = 0;
    virtual void sourcePath(const std::vector<Storage*>& path) = 0;
    virtual Storage* outDir() = 0;
    virtual void outDir(Storage* dir) = 0;
    virtual Log* curLog() = 0;
    virtual void curLog(Log* log) = 0;
    virtual void makeSources(const StorageList& sources, const StorageList& projectSources,
                             const NameList& projectPackages, bool rebuild) = 0;
    virtual void makeClasses(const NameList& classes, const StorageList& projectSources,
                             const NameList& projectPackages, bool rebuild) = 0;
    virtual void makePackages(const NameList& packages, const StorageList& projectSources,
                              const NameList& projectPackages, bool rebuild) = 0;
    virtual void compileSources(const StorageList& sources, const StorageList& projectSources,
                                const NameList& projectPackages) = 0;
    virtual void makeThem(const StorageList& rootSources, const NameList& rootClasses, const NameList& rootPackages,
                          const StorageList& inputSources, const StorageList& projectSources,
                          const NameList& projectPackages, bool rebuild) = 0;
    virtual void markDirty(const StorageList& sources, const NameList& packages) = 0;
    virtual void closeGraph(const StorageList& sources, const NameList& packages) = 0;
    // Null on success, else an error text.
    virtual std::optional<std::string> compileExpression(const std::string& packageName, const std::string& className,
                                                         const std::string& expression, Storage* source,
                                                         int32_t line, Storage* out) = 0;
};

}  // namespace compiler
