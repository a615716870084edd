// The build service: compiles and makes for the IDE in process. It is at
// once the bridged IdeBuildSystem the IDE calls, the host the make engine
// asks (IdeEnv) and the log the engine and the compiler write to, which
// forwards every message to the IDE's log of the running request.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/frontend/make/ClassGraph.h"
#include "compiler/interfaces/Log.h"
#include "compiler/jipctwmake/portal/IdeBuildSystem.h"
#include "compiler/util/Object.h"

namespace compiler {
class JavaMaker;
class Obj;
class Typ;
class JavaCompiler;
class ZipDir;
}  // namespace compiler

namespace jipctwmake {

class IdeBuildSystem_impl final : public portal::IdeBuildSystem, public compiler::IdeEnv, public compiler::Log {
public:
    static constexpr const char* kClassName = "com/corvane/tarnwick/jipctwmake/IdeBuildSystem_impl";

    IdeBuildSystem_impl() = default;
    ~IdeBuildSystem_impl() override;
    IdeBuildSystem_impl(const IdeBuildSystem_impl&) = delete;
    IdeBuildSystem_impl& operator=(const IdeBuildSystem_impl&) = delete;

    // IdeBuildSystem
    void Init(std::shared_ptr<portal::ComIdeEnv> env) override;
    void doStart() override;
    void doEnd() override;
    void setClassPath(const portal::StringList& paths) override { setPath(paths, true); }
    void setSourcePath(const portal::StringList& paths) override { setPath(paths, false); }
    void setExclusions(const portal::StringList&) override {}
    void clearClassPath() override { setClassPath(std::nullopt); }
    void clearSourcePath() override { setSourcePath(std::nullopt); }
    void clearExclusions() override {}
    void clearSourceTable() override {}
    void clearAll() override;
    void setParameter(const std::string& key, const std::string& value) override;
    void make(const portal::StringList& makeSources, const portal::StringList& makePackages,
              const portal::StringList& projectSources, const portal::StringList& projectPackages,
              const std::string& outDir, std::shared_ptr<portal::ComLog> log, bool rebuild) override;
    void compile(const portal::StringList& sources, const portal::StringList& projectSources,
                 const portal::StringList& projectPackages, const std::string& outDir,
                 std::shared_ptr<portal::ComLog> log) override;
    void markDirty(const portal::StringList& names) override { revalidate(names, false); }
    void closeGraph(const portal::StringList& names) override { revalidate(names, true); }
    std::optional<std::string> compileExpression(const std::string& packageName, const std::string& className,
                                                 const std::string& expression, const std::string& sourceName,
                                                 int32_t line, std::shared_ptr<portal::ComStorage> target) override;

    void setOutDir(const std::string& dir);
    void setCurLog(std::shared_ptr<portal::ComLog> log) { FcurrentLog = std::move(log); }
    void clearCurLog() { FcurrentLog.reset(); }
    void clearOutDir();

    // IdeEnv
    bool authorizeParsing(compiler::ClassGraph* graph, compiler::Storage* source) override;
    bool authorizeCompile(compiler::ClassGraph* graph, compiler::Storage* source, const std::string& reason) override;
    void notifyClassUpToDate(compiler::ClassGraph*, const std::string&) override {}

    // Log
    void print(const std::string& text) override;
    void println(const std::string& text) override;
    void printError(compiler::Storage* source, int32_t pos, const compiler::ErrorInfo& info) override;
    void printWarning(compiler::Storage* source, int32_t pos, const compiler::ErrorInfo& info) override;
    int32_t nerrors() const override { return Ferrors; }
    int32_t nwarnings() const override { return Fwarnings; }

    // The engine and its project (tests look at the switches).
    compiler::JavaMaker* maker() const { return Ftwmake; }
    // The objects of the engine's zone (tests look at what requests leave).
    size_t engineObjects() const { return Fzone ? Fzone->size() : 0; }

private:
    void setPath(const portal::StringList& list, bool isClassPath);
    compiler::Storage* sourceOf(const std::string& name);
    void clearUsedStores();
    // A new engine in a zone of its own; the zone of the engine it replaces
    // is dropped, with everything its requests made.
    void newEngine();
    // The package records the engine holds only in memory are written, and
    // its graph is closed (before it is replaced).
    void closeEngine();
    // A full rebuild starts from a new engine with the same settings and
    // paths (RESET's new engine has the default settings): what the old one
    // made goes.
    void renewEngine();
    // While alive: the engine's zone is current and the shared symbols of
    // the compiler's context are its engine's (another service's engine
    // may have been made since). Held by every request.
    class EngineScope;
    // The process-wide state that may name objects of the engine's zone
    // forgets them, before the zone goes.
    void forgetEngine();
    // Storages of the names; a name without one stays an empty entry, or
    // fails the request with "can't read" when `required`.
    compiler::StorageList storagesOf(const portal::StringList& names, const char* trace, bool required);
    // A failure outside the engine's own messages, reported to the request's
    // log so that the IDE never takes a make that did not run for a success.
    void reportFailure(const compiler::ErrorInfo& info);
    // markDirty and closeGraph: the sources validated again, then the graph
    // kept or dropped.
    void revalidate(const portal::StringList& names, bool close);
    void abandon(const std::shared_ptr<portal::ComLog>& log, std::exception_ptr failure);
    void request(const std::string& outDir, std::shared_ptr<portal::ComLog> log, bool outDirFirst,
                 const std::function<void()>& run);

    // The engine's objects and those of its requests (path storages, which
    // outlive engines, are made outside it).
    std::unique_ptr<compiler::Zone> Fzone;
    compiler::Typ* FerrTyp = nullptr;
    compiler::Typ* FanyTyp = nullptr;
    compiler::Obj* FerrObj = nullptr;
    std::shared_ptr<portal::ComIdeEnv> Fide;
    int32_t Ferrors = 0;
    int32_t Fwarnings = 0;
    std::shared_ptr<portal::ComLog> FcurrentLog;
    compiler::JavaMaker* Ftwmake = nullptr;
    compiler::JavaCompiler* Ftwcomp = nullptr;
    std::optional<std::vector<compiler::Storage*>> FlastClassInputs;
    std::optional<std::vector<compiler::Storage*>> FlastSourceInputs;
    std::unordered_map<std::string, compiler::ZipDir*> FsavedZips;
    std::map<std::string, compiler::Storage*> FusedStorages;
};

}  // namespace jipctwmake
