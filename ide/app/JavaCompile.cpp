#include "ide/app/JavaCompile.h"

#include <filesystem>
#include <stdexcept>

#include "platform/Dispatcher.h"

namespace ide::app {

namespace {

// The service's messages go to the build's controller.
class TProgressLog final : public IBuildLog {
public:
    explicit TProgressLog(ICompileProgress& progress) : progress_(progress) {}
    // The service's plain lines are not shown.
    void Line(const std::string&) override {}
    void Message(const TBuildMessage& m) override {
        if (m.warning)
            progress_.AddWarning(m.text, m.line, m.file, m.column);
        else
            progress_.AddError(m.text, m.line, m.file, m.column);
    }

private:
    ICompileProgress& progress_;
};

}  // namespace

TJavaCompile::TJavaCompile(Args args, IBuildService& service, IBuildNodes& nodes, ICompileProgress& progress,
                           platform::Dispatcher& mainThread, std::function<void(End)> done)
    : args_(std::move(args)), service_(service), nodes_(nodes), progress_(progress), main_(mainThread),
      done_(std::move(done)) {}

TJavaCompile::~TJavaCompile() {
    alive_.reset();
    Join();
}

void TJavaCompile::Start() {
    if (thread_.joinable()) return;
    // Taken here: the owner may drop its token while the thread runs.
    std::weak_ptr<bool> alive = alive_;
    thread_ = std::thread([this, alive] {
        End end = End::Failed;
        try {
            end = Execute();
        } catch (const std::exception& e) {
            // A make that could not run is a failed build with its reason.
            progress_.AddError(CouldNotRun(e.what()), 0, "", 0);
        } catch (...) {
            progress_.AddError(CouldNotRun("unknown failure"), 0, "", 0);
        }
        // The end runs on the main thread, in every case, while the owner lives.
        finished_.Set();
        main_.Post([this, alive, end] {
            if (alive.expired()) return;
            // A copy: the end may destroy this object.
            std::function<void(End)> done = done_;
            if (done) done(end);
        });
    });
}

void TJavaCompile::Join() {
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
    // The thread may be sending to the main thread (a source, a node's hook).
    if (main_.IsMainThread()) main_.WaitServing(finished_);
    thread_.join();
}

uint8_t TJavaCompile::Pass(std::deque<std::string>& queue, bool collect) {
    uint8_t state = bsGoOn;
    while (!queue.empty() && state == bsGoOn) {
        std::string url = queue.front();
        queue.pop_front();
        if (collect)
            nodes_.CollectBuild(url, args_.project, args_.rebuild, lists_, state);
        else
            nodes_.PrepareBuild(url, args_.project, args_.rebuild, lists_, state);
    }
    return state;
}

TJavaCompile::End TJavaCompile::Execute() {
    TProgressLog log(progress_);
    if (!args_.outDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(args_.outDir, ec);  // a failure shows below
    }
    std::error_code ec;
    if (args_.outDir.empty() || !std::filesystem::is_directory(args_.outDir, ec)) {
        progress_.AddError("Invalid output path: \"" + args_.outDir + "\"", 0, "", 0);
        return End::NoOutput;
    }
    lists_.collect.assign(args_.nodeList.begin(), args_.nodeList.end());
    lists_.prepare.assign(args_.nodeList.begin(), args_.nodeList.end());
    lists_.sources.clear();
    lists_.packages = args_.packages;
    for (;;) {
        // Collect: every node adds what it builds; 0 and 1 ask again.
        uint8_t state;
        do {
            state = Pass(lists_.collect, true);
        } while (state == bsStartOver || state == bsPrepareAgain);
        if (state == bsStop) return End::Stopped;
        if (state == bsCancelled) return End::Cancelled;
        ++makes_;
        service_.Make(lists_.sources, lists_.packages, args_.projectSources, args_.projectPackages, args_.outDir,
                      log, args_.rebuild);
        lists_.sources.clear();
        lists_.packages.clear();
        if (progress_.IsStopped()) return End::Cancelled;
        // Prepare: 0 makes what a node added, 1 runs the pass again.
        do {
            state = Pass(lists_.prepare, false);
        } while (state == bsPrepareAgain);
        if (state == bsStartOver) continue;
        if (state == bsStop) return End::Stopped;  // a generator that failed fails the build
        if (state == bsCancelled) return End::Cancelled;
        return End::Done;
    }
}

}  // namespace ide::app
