// The bridge's library-wide state: one client per process.
#pragma once

#include <jni.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "MessageWindow.h"
#include "platform/DynamicLibrary.h"
#include "vcsbridge/AddinInterface.h"

namespace vcsbridge {

// The Java callbacks, in the order InitLibrary looks them up.
enum Callback : int {
    kCbTrace,
    kCbMessage,
    kCbSaveProject,
    kCbSaveFile,
    kCbReloadFile,
    kCbDisplayTempFile,
    kCbGetProjectName,
    kCbGetUnitCount,
    kCbGetUnitName,
    kCbIsFileOpen,
    kCbRaiseException,
    kCbSetProperty,
    kCbGetProperty,
    kCallbackCount
};

struct CallbackSpec {
    const char* name;
    const char* signature;
};
extern const CallbackSpec kCallbacks[kCallbackCount];

struct Bridge {
    // Guards the references and method identifiers while InitLibrary and
    // UnInitLibrary change them and while a ToolServices slot uses them.
    std::recursive_mutex mutex;
    JavaVM* vm = nullptr;
    jobject receiver = nullptr;   // global references
    jobject object = nullptr;
    jobject callbacks = nullptr;
    jmethodID methods[kCallbackCount] = {};
    jmethodID traceMethod = nullptr;  // Trace, kept a second time for slot 49
    bool windowClassRegistered = false;
    std::atomic<MessageWindow*> window{nullptr};  // made once, kept until the process ends
    std::unique_ptr<platform::DynamicLibrary> addin;
    std::atomic<ClientInterface*> client{nullptr};
};

// The process's bridge; never destroyed, like the window and the add-in,
// which stay until the process ends.
Bridge& TheBridge();

// The bridge's ToolServices object, handed to the add-in.
ToolServices* TheToolServices();

// Reports a bridge problem on the process's error stream.
void ReportProblem(const std::string& text);

}  // namespace vcsbridge
