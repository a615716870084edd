// The build service in the compiler VM (libjnitwmake.so, loaded by absolute
// path): the driver's calls go to its IdeBuildSystem object by method number
// on call stacks, and the service reaches the IDE's environment (sources from
// open editor buffers, else from the disk) and the request's log.
#pragma once

#include <memory>
#include <string>

#include "ide/app/JavaCompile.h"

namespace ide::app {

// The service's library beside the program: <program dir>/../lib/libjnitwmake.so.
std::string CompilerVmLibraryPath();

class CompilerVmService final : public IBuildService {
public:
    // Loads the library (once per process) and creates the service; raises
    // std::runtime_error with the reason when it cannot. The service's trace
    // lines and failures go to traceLog (empty: the process's error stream).
    explicit CompilerVmService(const std::string& libraryPath, const std::string& traceLog = "");
    ~CompilerVmService() override;

    void DoStart() override;
    void DoEnd() override;
    void SetClassPath(const std::vector<std::string>& paths) override;
    void SetSourcePath(const std::vector<std::string>& paths) override;
    void SetParameter(const std::string& key, const std::string& value) override;
    void Make(const std::vector<std::string>& rootSources, const std::vector<std::string>& rootPackages,
              const std::vector<std::string>& projectSources, const std::vector<std::string>& projectPackages,
              const std::string& outDir, IBuildLog& log, bool rebuild) override;
    std::string CompileExpression(const std::string& packageName, const std::string& className,
                                  const std::string& expression, const std::string& sourceFile, int32_t line,
                                  bridge::ComStorage* target) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ide::app
