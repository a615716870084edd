/*
 * Maps a priority to a nice value and applies it to the calling thread only, since Linux keeps
 * nice values per thread.
 */
#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool SetCurrentThreadPriority(ThreadPriority priority) {
    int nice = priority == ThreadPriority::Idle ? 19 : (priority == ThreadPriority::Lowest ? 10 : 0);
    pid_t tid = static_cast<pid_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

}  // namespace platform
