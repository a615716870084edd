// The bridged interface through which the IDE drives a build service, and the
// dispatcher that receives the IDE's calls by method number (1..17).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/javaport/JavaDispatch.h"
#include "compiler/jipctwmake/portal/ComInterfaces.h"

namespace jipctwmake::portal {

// An absent list (count -1 on the wire) is nullopt; an empty one is empty.
using StringList = std::optional<std::vector<std::string>>;

class IdeBuildSystem {
public:
    virtual ~IdeBuildSystem() = default;
    virtual void Init(std::shared_ptr<ComIdeEnv> env) = 0;
    virtual void doStart() = 0;
    virtual void doEnd() = 0;
    virtual void setClassPath(const StringList& paths) = 0;
    virtual void setSourcePath(const StringList& paths) = 0;
    virtual void setExclusions(const StringList& paths) = 0;
    virtual void clearClassPath() = 0;
    virtual void clearSourcePath() = 0;
    virtual void clearExclusions() = 0;
    virtual void clearSourceTable() = 0;
    virtual void clearAll() = 0;
    virtual void setParameter(const std::string& key, const std::string& value) = 0;
    virtual void make(const StringList& makeSources, const StringList& makePackages, const StringList& projectSources,
                      const StringList& projectPackages, const std::string& outDir, std::shared_ptr<ComLog> log,
                      bool rebuild) = 0;
    virtual void compile(const StringList& sources, const StringList& projectSources,
                         const StringList& projectPackages, const std::string& outDir,
                         std::shared_ptr<ComLog> log) = 0;
    virtual void markDirty(const StringList& names) = 0;
    virtual void closeGraph(const StringList& names) = 0;
    // Absent on success, else the error text.
    virtual std::optional<std::string> compileExpression(const std::string& packageName, const std::string& className,
                                                         const std::string& expression, const std::string& sourceName,
                                                         int32_t line, std::shared_ptr<ComStorage> target) = 0;
};

class IdeBuildSystem_JavaDispatch final : public javaport::JavaDispatch {
public:
    static constexpr int32_t IdeBuildSystem_Init_idx = 1;
    static constexpr int32_t IdeBuildSystem_compileExpression_idx = 17;

    explicit IdeBuildSystem_JavaDispatch(std::shared_ptr<IdeBuildSystem> target) : target_(std::move(target)) {}
    // Pops outside the guard: a value of the wrong kind leaves invoke as an
    // exception; a failure of the method becomes a failed call.
    void invoke(int32_t method, javaport::JavaCallStack& stack) override;
    int32_t idOfName(const std::string& name) override;

private:
    std::shared_ptr<IdeBuildSystem> target_;
};

}  // namespace jipctwmake::portal
