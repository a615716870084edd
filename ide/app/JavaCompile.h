// The compile thread of a make: it asks the nodes of the build for their
// sources (their collect hook), runs the build service's make over what they
// gave, lets them act on the result (their prepare hook), and goes round again
// as their state byte says. Its end comes back to the main thread as one
// queued call, which does not run once the thread's owner is gone.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sync.h"

namespace platform {
class Dispatcher;
}
namespace bridge {
struct ComStorage;
}

namespace ide::app {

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

// The build service as the IDE drives it: paths and parameters, then make.
// Every call may raise std::exception with the service's failure.
class IBuildService {
public:
    virtual ~IBuildService() = default;
    virtual void DoStart() = 0;
    virtual void DoEnd() = 0;
    virtual void SetClassPath(const std::vector<std::string>& paths) = 0;
    virtual void SetSourcePath(const std::vector<std::string>& paths) = 0;
    virtual void SetParameter(const std::string& key, const std::string& value) = 0;
    virtual void Make(const std::vector<std::string>& sources, const std::vector<std::string>& packages,
                      const std::vector<std::string>& projectSources,
                      const std::vector<std::string>& projectPackages, const std::string& outDir, IBuildLog& log,
                      bool rebuild) = 0;
    // A debugger expression in the scope of a line of a source (its file),
    // compiled into a class written to target; answers the error text, empty
    // on success.
    virtual std::string CompileExpression(const std::string& packageName, const std::string& className,
                                          const std::string& expression, const std::string& sourceFile, int32_t line,
                                          bridge::ComStorage* target) {
        (void)packageName, (void)className, (void)expression, (void)sourceFile, (void)line, (void)target;
        return "The build service cannot compile expressions.";
    }
};

// The state byte of the nodes' build hooks.
enum TBuildState : uint8_t {
    bsStartOver = 0,     // collect and make again
    bsPrepareAgain = 1,  // another prepare pass
    bsStop = 2,          // stop quietly
    bsCancelled = 3,     // stop as cancelled by the user
    bsGoOn = 4,          // go on with the next node
};

// The working lists a hook may change: the queues of node URLs still to ask,
// and the sources and packages of the next make.
struct TBuildLists {
    std::deque<std::string> collect, prepare;
    std::vector<std::string> sources, packages;
};

// The nodes' two build hooks, called on the compile thread for each URL of
// its queues. A hook that changes the state ends its pass at once.
class IBuildNodes {
public:
    virtual ~IBuildNodes() = default;
    virtual void CollectBuild(const std::string& url, const std::string& project, bool rebuild, TBuildLists& lists,
                              uint8_t& state) = 0;
    virtual void PrepareBuild(const std::string& url, const std::string& project, bool rebuild, TBuildLists& lists,
                              uint8_t& state) = 0;
};

// What the thread asks of the build's compile-status controller (any thread).
class ICompileProgress {
public:
    virtual ~ICompileProgress() = default;
    virtual void AddError(const std::string& message, int line, const std::string& file, int column) = 0;
    virtual void AddWarning(const std::string& message, int line, const std::string& file, int column) = 0;
    virtual bool IsStopped() const = 0;
};

class TJavaCompile {
public:
    struct Args {
        std::string project;  // the project node's URL, may be empty
        std::string rootUrl;  // the node the user asked to build
        std::string outDir;   // native path; made when missing
        std::vector<std::string> nodeList;  // URLs of the nodes to ask
        std::vector<std::string> projectSources, packages, projectPackages;
        bool rebuild = false;
    };
    // How the build ended.
    enum class End { Done, Stopped, Cancelled, NoOutput, Failed };

    // The thread is made suspended: Start runs it. `done` runs on the main
    // thread after the thread's work, in every case, unless the object is
    // destroyed first.
    TJavaCompile(Args args, IBuildService& service, IBuildNodes& nodes, ICompileProgress& progress,
                 platform::Dispatcher& mainThread, std::function<void(End)> done);
    ~TJavaCompile();
    TJavaCompile(const TJavaCompile&) = delete;
    TJavaCompile& operator=(const TJavaCompile&) = delete;

    void Start();
    // Waits for the thread's body (its end may still be queued). On the main
    // thread the wait serves the calls the thread sends meanwhile.
    void Join();
    // How many times make was called (for the tests and the trace).
    int Makes() const { return makes_; }

    // The text of a make that could not run.
    static std::string CouldNotRun(const std::string& reason) { return "The make could not run: " + reason; }

private:
    End Execute();
    // One pass over a queue with a hook; answers the state it ended with.
    uint8_t Pass(std::deque<std::string>& queue, bool collect);

    Args args_;
    IBuildService& service_;
    IBuildNodes& nodes_;
    ICompileProgress& progress_;
    platform::Dispatcher& main_;
    std::function<void(End)> done_;
    TBuildLists lists_;
    std::thread thread_;
    platform::Event finished_{true, false};
    int makes_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ide::app
