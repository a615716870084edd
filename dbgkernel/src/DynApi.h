// Traced event calls (category OSApi): each call opens an entry scope and
// traces failures; results are those of the Win32 functions they stand for.
// Events are the platform's in-process events; a named event (shared with
// another process) is not available yet and fails.
#pragma once

#include <cstdint>

namespace platform {
class Event;
}

namespace dbk {

using DbkEventHandle = platform::Event*;

inline constexpr uint32_t DBK_WAIT_OBJECT_0 = 0;
inline constexpr uint32_t DBK_WAIT_TIMEOUT = 0x102;
inline constexpr uint32_t DBK_WAIT_FAILED = 0xFFFFFFFF;
inline constexpr uint32_t DBK_INFINITE = 0xFFFFFFFF;

DbkEventHandle dynCreateEventA(const void* attributes, bool manualReset, bool initialState,
                               const char* name);
bool dynSetEvent(DbkEventHandle h);
bool dynResetEvent(DbkEventHandle h);
bool dynCloseHandle(DbkEventHandle h);
// 0 when signalled, 0x102 on time-out, 0xFFFFFFFF when the handle is bad.
uint32_t dynWaitForSingleObject(DbkEventHandle h, uint32_t milliseconds);
// Whether a debugger is attached to the host program.
bool dynIsDebuggerPresent();

}  // namespace dbk
