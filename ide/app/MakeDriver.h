// The main window's make: every make, rebuild and build before a run goes
// through CompileNode. It decides what to build, collects the sources and
// packages, prepares the build service (doStart, "RESET", paths, parameters)
// and starts the compile thread with the build's compile-status controller;
// CompileDone, on the main thread, ends the service's build, shows the
// outcome and tells the host whether a requested run may follow.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/app/CompileStatus.h"
#include "ide/app/JavaCompile.h"

namespace platform {
class Dispatcher;
}

namespace ide::ants {
class TAnt;
class TAntHill;
class TAnt_Project;
}  // namespace ide::ants

namespace ide::app {

class IBrowserWindow;

// Compile kinds: build only, build and run, build and debug.
enum class TCompileKind { Build = 0, Run = 1, Debug = 2 };

// The sent form of an empty path list.
inline constexpr const char* kEmptyPathEntry = "A_B_C_D_E_F_G_H_I_J_K_L_DOESNTEXIST";

// The compiler's paths of the current context, native: the active project's
// settings, or the defaults without one.
struct TBuildPaths {
    std::vector<std::string> sourcePath, classPath;
    std::string outDir;
};
TBuildPaths GetBuildPaths(ants::TAntHill& hill, const std::string& stubArchive);

// Hands the paths to the service: entries naming the JDK's sources
// ("<program dir>/../java/src" or ".../src.zip", compared as normalised paths
// without regard to case) are left out; an empty list goes as the one
// placeholder entry. The class path first, then the source path.
void SetBuildSystemPaths(IBuildService& service, std::vector<std::string> sourcePath,
                         std::vector<std::string> classPath, const std::string& programDir);

// A debugger expression compiled by the service as the make's paths and the
// project's settings say (debug information and checks off, no warnings):
// doStart, the paths (the class path, then the output directory and extraClassPath, the IDE's
// own class path where the evaluator's support classes lie), the parameters,
// compileExpression, doEnd. Answers the error text, empty on success.
std::string CompileDebuggerExpression(IBuildService& service, const TBuildPaths& paths,
                                      const std::vector<std::string>& extraClassPath, const std::string& excludeClass,
                                      const std::string& encoding, const std::string& programDir,
                                      const std::string& packageName, const std::string& className,
                                      bridge::ComStorage* target, int32_t line, const std::string& sourceFile,
                                      const std::string& expression);

// The lists of one request (paths native, node lists as URLs).
struct TBuildRequestLists {
    std::vector<std::string> rootPackages, projectPackages;
    std::vector<std::string> rootSources;     // URLs of the buildable nodes
    std::vector<std::string> projectSources;  // files passed through to make
    // Kind Debug only: "class=source file" for every class of the project
    // sources, nested classes as "Outer$Inner".
    std::vector<std::string> runMap;
};
// Adds "class=source file" for each class of a Java source node (its
// structure read when not yet known), nested classes with "$".
void AddClassesToMap(ants::TAnt* javaSource, std::vector<std::string>& map);
// The target's lists: its package nodes (one level deep, children first), its
// buildable Java nodes (and, for a run or debug, those of the run target), the
// sources outside every source path entry and the modified open Java sources.
// The first build hook of nodes that build something of their own before
// the compile (an IDL file runs its translator): (node, project, rebuild,
// files to compile, state); false when the node has none. Set by the program.
using TNodeCollectBuild = std::function<bool(ants::TAnt*, ants::TAnt_Project*, bool, std::vector<std::string>&, uint8_t&)>;
TNodeCollectBuild& NodeCollectBuildHook();

TBuildRequestLists CollectBuildLists(ants::TAnt* target, ants::TAnt* runTarget, TCompileKind kind,
                                     const std::vector<std::string>& sourcePath);

// What the make needs of the main window (main thread).
class IMakeHost {
public:
    virtual ~IMakeHost() = default;
    virtual IBrowserWindow* CurrentBrowser() = 0;
    virtual void ShowStatusText(const std::string& label, const std::string& text) = 0;
    // Page 0 the status text, page 2 the compiler status line.
    virtual void SetStatusPage(int page) = 0;
    virtual void ShowCompilerStatus(const TCompilerStatusLine::Shown& shown) = 0;
    virtual void SetCompiling(bool compiling) = 0;
    virtual void ClearMessages() = 0;
    virtual void AddMessage(const TBuildMessage& message, bool first) = 0;
    virtual void ViewNextError() = 0;
    // A build without errors and warnings: the message panes of all browsers go.
    virtual void HideMessagePanes() {}
    virtual void SaveAll() = 0;
    // The build ended; a run or debug requested with it follows on success.
    virtual void CompileEnded(bool success, TCompileKind kind) = 0;
};

class TMakeDriver {
public:
    // makeService makes the build service on the first make; it answers null
    // with the reason when there is none.
    TMakeDriver(IMakeHost& host, platform::Dispatcher& mainThread,
                std::function<std::unique_ptr<IBuildService>(std::string& error)> makeService,
                std::string stubArchive);
    ~TMakeDriver();

    // The make targets: the active project, the package of the current Java
    // file (its name) and the current buildable node.
    struct Targets {
        ants::TAnt_Project* project = nullptr;
        std::string package;
        ants::TAnt* current = nullptr;  // the package's file without a project
    };
    Targets GetMakeTargets();
    // The make actions: the project (else the current file's package), or the
    // current node (else the project).
    bool CompileTarget(bool project, bool rebuild, TCompileKind kind = TCompileKind::Build);
    // The one road of every make; false when nothing was started.
    bool CompileNode(ants::TAnt* node, TCompileKind kind, bool rebuild,
                     const std::vector<std::string>& extraPackages = {});
    // The run target of a build with kind Run or Debug (held until the end).
    void SetRunTarget(ants::TAnt* node);
    ants::TAnt* RunTarget() const { return runTarget_; }

    bool IsCompiling() const { return compiling_; }
    // The debugger's compile of an expression with the active project's
    // paths and settings; refused while a make runs. Answers the error text.
    std::string CompileExpression(const std::string& packageName, const std::string& className,
                                  bridge::ComStorage* target, int32_t line, const std::string& sourceFile,
                                  const std::string& expression, const std::vector<std::string>& extraClassPath);
    // The add-ins hear of a make: its node's URL once the lists are
    // collected, and its outcome at the end (main thread; empty: nobody).
    static inline std::function<void(const std::string& url)> OnCompileStarting;
    static inline std::function<void(const std::string& url, bool success)> OnCompileFinished;
    int ErrorCount() const { return errors_; }
    int WarningCount() const { return warnings_; }
    const std::vector<TBuildMessage>& Messages() const { return messages_; }
    // Waits for the compile thread's body (its end may still be queued).
    void Join();
    // The status line's Cancel: the build stops at its next file.
    void Cancel() { statusLine_->Cancel(); }
    TCompilerStatusLine& StatusLine() { return *statusLine_; }
    // The run map of the last build with kind Debug, kept only when it succeeded.
    const std::vector<std::string>& RunMap() const { return runMap_; }
    // How many makes the last build's thread ran.
    int LastMakes() const { return lastMakes_; }

private:
    class ModelNodes;
    void CompileDone(TJavaCompile::End end);
    // A build that ended before its thread started (nothing to build, or the
    // service could not be prepared).
    void EndWithoutThread();
    IBuildService* EnsureService(std::string& error);

    IMakeHost& host_;
    platform::Dispatcher& main_;
    std::function<std::unique_ptr<IBuildService>(std::string&)> makeService_;
    std::string stubArchive_;
    std::unique_ptr<IBuildService> service_;
    std::unique_ptr<ModelNodes> nodes_;
    std::shared_ptr<TCompilerStatusLine> statusLine_;
    std::shared_ptr<TCompileStatus> status_;
    std::unique_ptr<TJavaCompile> thread_;
    bool compiling_ = false;
    TCompileKind kind_ = TCompileKind::Build;
    int errors_ = 0, warnings_ = 0, lastMakes_ = 0;
    std::vector<TBuildMessage> messages_;
    ants::TAnt* runTarget_ = nullptr;
    std::string compiledUrl_;  // the node of the make under way, for its end
    std::vector<std::string> runMap_;
    std::string lastProject_;
    bool firstBuild_ = true;
    // Calls posted to the main thread run only while the driver lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ide::app
