/*
 * Runs a low-priority thread that sleeps in the platform watcher, matches each changed folder id
 * to its paths and has the listeners called on the main thread. The free functions reach the
 * single DirWatcherThread under g_lock; its own lock_ guards the folder table, which callers edit
 * while the thread reads it. Registrations last until StopDirWatcher, so a restarted watcher
 * begins empty and not suspended.
 */
#include "ide/util/DirWatcher.h"

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "ide/util/Lock.h"
#include "ide/util/PathForm.h"
#include "platform/DirectoryWatcher.h"
#include "platform/Dispatcher.h"
#include "platform/ThreadPriority.h"
#include "platform/Time.h"

namespace ide {

namespace {

struct DirWrapper {
    int id;
    platform::ComPtr<IDirChangeEvent> listener;
};

class DirWatcherThread {
public:
    explicit DirWatcherThread(std::unique_ptr<platform::DirectoryWatcher> w) : watcher_(std::move(w)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~DirWatcherThread() {
        // Set before the wake-up, so that the thread sees it when its wait returns.
        stop_.store(true);
        watcher_->Wake();
        // A report may be waiting for the main thread: serve it while we wait.
        platform::Dispatcher* d = platform::MainDispatcher();
        // A plain join on the main thread could deadlock: the worker may sit in Send until that
        // same thread serves the call.
        while (!finished_.load()) {
            if (d && d->IsMainThread()) d->ServeSent();
            platform::SleepMs(1);
        }
        thread_.join();
        LockGuard g(lock_);
        for (auto& [path, w] : folders_) watcher_->Remove(w.id);
        folders_.clear();
    }

    void Watch(const std::string& path, IDirChangeEvent* listener) {
        LockGuard g(lock_);
        watcher_->Wake();
        // A path already in the table keeps its first listener; the new one is not stored.
        if (folders_.count(path)) return;
        int id = watcher_->Add(ToNativePath(path));
        if (id < 0) return;  // silently not watched
        folders_[path] = DirWrapper{id, platform::ComPtr<IDirChangeEvent>(listener)};
    }

    void Unwatch(const std::string& path) {
        LockGuard g(lock_);
        watcher_->Wake();
        auto it = folders_.find(path);
        if (it == folders_.end()) return;
        int id = it->second.id;
        folders_.erase(it);
        // Another path may map to the same folder (a link): keep its watch.
        for (auto& [p, w] : folders_)
            if (w.id == id) return;
        watcher_->Remove(id);
    }

    bool IsWatched(const std::string& path) {
        LockGuard g(lock_);
        return folders_.count(path) != 0;
    }
    int Count() {
        LockGuard g(lock_);
        return static_cast<int>(folders_.size());
    }

    std::atomic<bool> suspended{false};

private:
    void Run() {
        platform::SetCurrentThreadPriority(platform::ThreadPriority::Lowest);
        std::vector<int> changed;
        while (!stop_.load()) {
            if (!watcher_->Wait(changed, platform::kInfinite)) break;  // a failed wait ends the watcher
            if (stop_.load()) break;
            for (int id : changed) {
                // Collects the listeners under the lock and calls them after releasing it, so a
                // listener may watch or unwatch folders from its callback. The copied pointers
                // keep the listeners alive meanwhile. Linked paths sharing one id each get a
                // report.
                std::vector<std::pair<std::string, platform::ComPtr<IDirChangeEvent>>> reports;
                {
                    LockGuard g(lock_);
                    for (auto& [path, w] : folders_)
                        if (w.id == id) reports.emplace_back(path, w.listener);
                }
                platform::Dispatcher* d = platform::MainDispatcher();
                for (auto& report : reports) {
                    // Changes seen while suspended are dropped, not kept for later.
                    if (!d || suspended.load() || stop_.load()) continue;
                    d->Send([&report, this] {
                        // Checked again on the main thread, because the watcher may have been
                        // suspended while the call was waiting.
                        if (!suspended.load() && report.second) report.second->DirectoryChanged(report.first);
                    });
                }
            }
        }
        finished_.store(true);
    }

    std::unique_ptr<platform::DirectoryWatcher> watcher_;
    Lock lock_;
    std::map<std::string, DirWrapper> folders_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    // Started in the constructor's body, when the flags, lock and table it uses already exist.
    std::thread thread_;
};

Lock g_lock;
std::unique_ptr<DirWatcherThread> g_watcher;

// Drops one trailing backslash so that both spellings share a table key: "C:\Dir\" becomes
// "C:\Dir", while a root path keeps its backslash.
std::string Canonical(const std::string& path) {
    std::string p = path;
    if (p.size() >= 2 && p.back() == '\\' && !IsRootPath(p)) p.pop_back();
    return p;
}

}  // namespace

void StartDirWatcher() {
    LockGuard g(g_lock);
    if (g_watcher) return;
    std::string error;
    auto w = platform::DirectoryWatcher::Create(error);
    // If creation fails, the pointer stays null and the other functions do nothing.
    if (w) g_watcher = std::make_unique<DirWatcherThread>(std::move(w));
}

void StopDirWatcher() {
    std::unique_ptr<DirWatcherThread> w;
    {
        LockGuard g(g_lock);
        // Moved out so that the destructor runs without g_lock; a listener served during the
        // shutdown may call these functions, which need that lock.
        w = std::move(g_watcher);
    }
    w.reset();
}

void SuspendDirWatcher() {
    LockGuard g(g_lock);
    if (g_watcher) g_watcher->suspended.store(true);
}

void ResumeDirWatcher() {
    LockGuard g(g_lock);
    if (g_watcher) g_watcher->suspended.store(false);
}

void WatchDirectory(const std::string& path, IDirChangeEvent* listener) {
    LockGuard g(g_lock);
    if (g_watcher) g_watcher->Watch(Canonical(path), listener);
}

void UnwatchDirectory(const std::string& path) {
    LockGuard g(g_lock);
    if (g_watcher) g_watcher->Unwatch(Canonical(path));
}

bool IsDirectoryWatched(const std::string& path) {
    LockGuard g(g_lock);
    return g_watcher && g_watcher->IsWatched(Canonical(path));
}

int WatchedDirectoryCount() {
    LockGuard g(g_lock);
    return g_watcher ? g_watcher->Count() : 0;
}

}  // namespace ide
