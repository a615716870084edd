// The bond between the kernel and an ORB event-listener library: the library
// is loaded by absolute path on the kernel's ORB event thread, whose
// "_orbEventListen" it runs until listening ends, and it calls back through
// the sink below from threads of its own. "_orbEventShutdown" asks it to
// stop listening. "_orbEventObjRef" (optional) answers the reference an
// ORB runtime in a native debuggee uses to reach the listener.
#pragma once

#include <cstdint>
#include <string>

#include "orb/OrbEvent.h"

namespace dbk {

class OrbEvListenerSink {
public:
    virtual ~OrbEvListenerSink() = default;
    // An interceptor in a process has attached.
    virtual void newInterceptor(uint32_t pid, uint32_t tid, const char* host, uint32_t isRemote) = 0;
    // An event to deliver; returns when the kernel lets the reporting process go on.
    virtual void newEvent(uint32_t pid, uint32_t tid, const char* host, const OrbEvent* ev) = 0;
    // A line for the kernel's trace.
    virtual void log(const char* text) = 0;
};

extern "C" {
using OrbEventListenFn = int(uint32_t, uint32_t, OrbEvListenerSink*);
using OrbEventShutdownFn = void();
}

inline constexpr const char* kOrbEventListen = "_orbEventListen";
inline constexpr const char* kOrbEventShutdown = "_orbEventShutdown";
// Optional: the listener's object reference as the ORB runtime reads it.
inline constexpr const char* kOrbEventObjRef = "_orbEventObjRef";

// The listener library's file name; the kernel's own (orb/omni) is built as it.
inline constexpr const char* kOrbListenerFile = "kernorb42.so";
// Whether path names a library file by absolute path.
bool orbListenerPresent(const std::string& path);
// dir/kernorb42.so when that file is there; empty otherwise.
std::string orbListenerIn(const std::string& dir);
// The listener library beside the module that holds the kernel's code
// (crvdbk42.so, or a program linking the kernel); empty when there is none.
std::string defaultOrbListenerLibrary();

}  // namespace dbk
