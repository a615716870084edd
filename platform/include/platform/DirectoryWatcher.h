// Change notices for folders (the replacement for Win32 change notifications),
// over inotify: a folder's own entries being created, deleted or renamed, not
// its sub-folders' contents. One watcher serves any number of folders in one wait.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class DirectoryWatcher {
public:
    // Null with a clear error when the system refuses a watcher.
    static std::unique_ptr<DirectoryWatcher> Create(std::string& error);
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    // Starts watching a folder; a watch id (>= 0), or -1 when the folder cannot be
    // watched (missing, not a folder, no access). Watching one folder twice gives
    // the same id. Any thread.
    int Add(const std::string& path);
    // Stops a watch. Any thread.
    void Remove(int id);

    // Waits up to timeoutMs (0xFFFFFFFF: forever) for changes or Wake. Fills
    // `changed` with the ids of folders that changed (each once, in the order
    // noticed); empty after a time-out or Wake. False when the wait failed.
    bool Wait(std::vector<int>& changed, uint32_t timeoutMs);
    // Makes a Wait in progress (or the next one) return. Any thread.
    void Wake();

private:
    DirectoryWatcher(int inotifyFd, int wakeFd) : fd_(inotifyFd), wakeFd_(wakeFd) {}
    int fd_;
    int wakeFd_;
};

}  // namespace platform
