// The make and compile driver of the main window: one request at a time
// decides what to build, hands paths and options to the build service and
// runs the make on a compile thread; its messages and its end come back to
// the main thread, where the status line shows them and a requested run
// follows a successful build.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ide/app/CompileStatus.h"

namespace platform {
class Dispatcher;
}

namespace ide::ants {
class TAnt;
class TAntHill;
}

namespace ide::app {

class IBrowserWindow;

// A compiler message of a make.
struct TBuildMessage {
    std::string file;  // native path; empty for a message without a file
    int line = 0, column = 0, number = 0;
    std::string text;
    bool warning = false;
};

// Where a make's output goes (called on the compile thread).
class IBuildLog {
public:
    virtual ~IBuildLog() = default;
    virtual void Line(const std::string& text) = 0;
    virtual void Message(const TBuildMessage& message) = 0;
};

// The build service as the driver uses it: paths and parameters, then make.
// Every call may raise std::exception with the service's failure.
class IBuildService {
public:
    virtual ~IBuildService() = default;
    virtual void DoStart() = 0;
    virtual void DoEnd() = 0;
    virtual void SetClassPath(const std::vector<std::string>& paths) = 0;
    virtual void SetSourcePath(const std::vector<std::string>& paths) = 0;
    virtual void SetParameter(const std::string& key, const std::string& value) = 0;
    virtual void Make(const std::vector<std::string>& rootSources, const std::vector<std::string>& rootPackages,
                      const std::vector<std::string>& projectSources,
                      const std::vector<std::string>& projectPackages, const std::string& outDir, IBuildLog& log,
                      bool rebuild) = 0;
};

// Compile kinds: build only, build and run, build and debug.
enum class TCompileKind { Build = 0, Run = 1, Debug = 2 };

// One request, collected on the main thread (paths native).
struct TBuildRequest {
    std::string project;     // the project node's URL, empty without one
    std::string targetName;  // what the status line names
    std::vector<std::string> sourcePath, classPath;
    std::string outDir;
    std::vector<std::string> rootSources, rootPackages, projectSources, projectPackages;
    // Parameters in the order they are sent.
    std::vector<std::pair<std::string, std::string>> parameters;
    bool pathsChanged = false;
    bool reset = false;  // set by the driver: the service starts afresh
    bool rebuild = false;
    TCompileKind kind = TCompileKind::Build;
};

// The sent form of an empty path list.
inline constexpr const char* kEmptyPathEntry = "A_B_C_D_E_F_G_H_I_J_K_L_DOESNTEXIST";

// The make targets of the browser: the active project, the package of the
// current Java file and the current file; fills the request's lists from the
// model. False with the message a user sees.
bool CollectBuildRequest(ants::TAntHill& hill, IBrowserWindow* browser, bool wholeProject, bool rebuild,
                         TCompileKind kind, const std::string& stubArchive, TBuildRequest& request,
                         std::string& error);

// What the driver shows and reports (main thread).
struct TCompileHooks {
    std::function<void(const std::string& label, const std::string& text)> statusText;
    std::function<void(int page)> statusPage;
    // The compiler status line changed (main thread).
    std::function<void(const TCompilerStatusLine::Shown&)> compilerStatus;
    std::function<void(bool compiling)> compiling;
    std::function<void(const TBuildMessage&)> message;
    // The build ended; success means no error and not stopped.
    std::function<void(bool success, const TBuildRequest&)> done;
    std::function<void()> saveAll;  // save-before-compile
};

class TCompileDriver {
public:
    // The service may be null: makes then report that no build service runs.
    TCompileDriver(IBuildService* service, platform::Dispatcher& mainThread, TCompileHooks hooks);
    ~TCompileDriver();

    // Starts the request on the compile thread; false (nothing started) while
    // one runs or when nothing can be built (the status line says why).
    bool Start(TBuildRequest request, bool saveFirst);
    bool IsCompiling() const { return compiling_; }
    int ErrorCount() const { return errors_; }
    int WarningCount() const { return warnings_; }
    const std::vector<TBuildMessage>& Messages() const { return messages_; }
    // Joins a finished compile thread (the end was already reported).
    void Join();
    // The status line's Cancel button: the build stops at its next file.
    void Cancel() { statusLine_->Cancel(); }
    TCompilerStatusLine& StatusLine() { return *statusLine_; }

private:
    class ThreadLog;
    void Run(TBuildRequest request, std::shared_ptr<TCompileStatus> status);
    void Finish(TBuildRequest request, std::shared_ptr<TCompileStatus> status);

    IBuildService* service_;
    platform::Dispatcher& main_;
    TCompileHooks hooks_;
    std::thread thread_;
    std::atomic<bool> compiling_{false};
    int errors_ = 0, warnings_ = 0;
    std::vector<TBuildMessage> messages_;
    std::shared_ptr<TCompilerStatusLine> statusLine_;
    // Calls posted to the main thread run only while the driver lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string lastProject_;
    bool firstBuild_ = true;
};

}  // namespace ide::app
