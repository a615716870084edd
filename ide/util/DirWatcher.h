// The directory watcher: one thread that waits for changes (entries created,
// deleted or renamed) in every folder that has listeners, and reports each
// change to the folder's change interface on the main thread. Paths are in
// the internal form and compare case-sensitively.
#pragma once

#include <string>

#include "platform/Com.h"

namespace ide {

struct IDirChangeEvent : platform::IInterface {
    static constexpr platform::Guid IID = platform::MakeGuid("{3FB5DB4F-D118-11D2-AEFA-00C04FB17609}");
    // Main thread: the watched folder changed.
    virtual void DirectoryChanged(const std::string& path) = 0;
};

void StartDirWatcher();
void StopDirWatcher();
void SuspendDirWatcher();
void ResumeDirWatcher();
// Nothing happens while the watcher is not started, or when the folder cannot
// be watched. A folder is watched once, with or without a trailing backslash.
void WatchDirectory(const std::string& path, IDirChangeEvent* listener);
void UnwatchDirectory(const std::string& path);

bool IsDirectoryWatched(const std::string& path);
int WatchedDirectoryCount();

}  // namespace ide
