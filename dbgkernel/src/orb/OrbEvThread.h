// The session's ORB event thread: the listener library's side inside the
// kernel. Each event of a reporting thread is handed to the IDE thread
// (message 0x71F) while the reporter waits; the reporting process goes on
// when the kernel continues it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DbgEvThread.h"
#include "EvHndlr.h"
#include "orb/OrbListener.h"
#include "platform/DynamicLibrary.h"

namespace dbk {

inline constexpr uint32_t DBK_EV_OLE_RPC_ATTACH = 0x71E;
inline constexpr uint32_t DBK_EV_ORB_MESSAGE = 0x71F;

// One listener-library thread that delivers events.
struct OrbServerThread {
    uint32_t threadId = 0;
    platform::Event resumeExecution{true, false};
};

// The attach request of a new interceptor (message 0x71E).
struct OrbAttachRequest {
    uint32_t pid;
    const char* host;
    platform::Event* attachComplete;
    uint32_t isRemote;
    uint32_t answer = 0;           // set by the IDE thread: nonzero, wait for attachComplete
    platform::Event handled{true, false};
};

class OrbEvThread : public DbgEvThread, public OrbEvListenerSink {
public:
    // libraryPath: the listener library, by absolute path. The thread starts
    // at once; the 0x71E and 0x71F handlers are installed in the session,
    // which must outlive the thread (it is deleted on the IDE thread).
    OrbEvThread(IDbk* session, std::string libraryPath);
    ~OrbEvThread() override;

    void newInterceptor(uint32_t pid, uint32_t tid, const char* host, uint32_t isRemote) override;
    void newEvent(uint32_t pid, uint32_t tid, const char* host, const OrbEvent* ev) override;
    void log(const char* text) override;

    // The kernel can take the next event.
    void setReadyForNewEvent() { readyForNewEvent.Set(); }
    // Lets the reporting thread of the event being handled go on.
    void releaseServerThread(OrbServerThread* st);
    // The listener's object reference (its library's "_orbEventObjRef"), for
    // the ORB runtime of a native debuggee; waited for up to two seconds
    // while the listener starts; empty when it has none.
    std::string objectRef();

    // The event being delivered (valid on the IDE thread while it is handled).
    struct Delivered {
        uint32_t pid = 0, tid = 0, code = 64;
        OrbServerThread* serverThread = nullptr;
        OrbEvent ev;
    } delivered;

    uint32_t eventCounter = 0;
    uint32_t serverThreadCount();
    // True once the library was loaded and its listen entry ran and returned.
    bool listenEnded() const { return listenEnded_; }
    int listenResult() const { return listenResult_; }

    platform::Event readyForNewEvent{true, true};

private:
    static void threadMain(DbgEvThread* self);
    // Waits until e is set or the thread is being shut down; false: shut down.
    bool waitOrStop(platform::Event& e);
    void onEventMessage();

    std::string libraryPath_;
    std::mutex libLock_;
    std::unique_ptr<platform::DynamicLibrary> lib_;
    uint32_t reserved_ = 0;
    std::mutex serverLock_;
    std::vector<std::unique_ptr<OrbServerThread>> serverThreads_;
    platform::CriticalSection cs_;
    uint32_t sequence_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> listenEnded_{false};
    int listenResult_ = 0;
};

}  // namespace dbk
