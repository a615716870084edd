// Find in files: a thread that walks directories through the directory
// cache (folders on disk and inside archives alike), reads plain files
// through a read-only mapped view and archive entries through the cache's
// streams, and reports matches to its owner on the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ide/util/Mask.h"
#include "platform/Sync.h"

namespace ide {

struct IDirectory;

class TSearchThread : public std::enable_shared_from_this<TSearchThread> {
public:
    // Called on the main thread with the path of each file before it is
    // searched, and at the end of a search that was not stopped with the last
    // path again and then "!".
    using ProgressCallback = void (*)(void* context, const std::string& text);
    // (file path, line or error text, is error, is file).
    using MatchCallback = std::function<void(const std::string&, const std::string&, bool, bool)>;

    // Made suspended; Resume starts it. The thread keeps itself alive while it runs.
    static std::shared_ptr<TSearchThread> Create(bool caseSensitive, ProgressCallback progress, void* context,
                                                 MatchCallback match, const std::string& fileMask,
                                                 std::vector<std::string> directories, const std::string& pattern,
                                                 bool recurse, bool fileNamesOnly);
    ~TSearchThread();

    void Resume();
    // Asks the walk to stop; no callback runs after this call (on the main thread).
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // Waits until the thread has ended. On the main thread the calls it sends
    // meanwhile are served, so a thread blocked in a report cannot deadlock the wait.
    void WaitFor();
    bool Finished() const { return done_.IsSet(); }

private:
    TSearchThread() = default;
    void Execute();
    void SearchDirectoryFiles(const std::string& path, IDirectory* dir);
    void SearchSubdirectories(IDirectory* dir);
    void SearchFile(const std::string& path, IDirectory* dir, const std::string& name);
    void Scan(const std::string& path, std::string_view text);
    void Progress(const std::string& text);
    void Report(const std::string& path, const std::string& line, bool isError, bool isFile);
    // Runs the call on the main thread (at once without a dispatcher); skipped once terminated.
    void OnMain(const std::function<void()>& call);

    bool caseSensitive_ = false;
    bool fileNamesOnly_ = false;
    bool recurse_ = false;
    std::string pattern_;
    std::vector<std::string> directories_;
    std::string maskText_;
    std::unique_ptr<FileMask> mask_;
    std::string lastPath_;
    ProgressCallback progress_ = nullptr;
    void* context_ = nullptr;
    MatchCallback match_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> started_{false};
    platform::Event done_{true, false};
    std::thread thread_;
};

}  // namespace ide
