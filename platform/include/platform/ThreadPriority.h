// Thread priorities (the replacement for SetThreadPriority's idle and lowest
// levels): the calling thread's nice value, which Linux keeps per thread.
#pragma once

namespace platform {

enum class ThreadPriority { Idle, Lowest, Normal };

// Sets the calling thread's priority; false when the system refused. Raising
// a priority back may need privileges and then fails quietly.
bool SetCurrentThreadPriority(ThreadPriority priority);

}  // namespace platform
