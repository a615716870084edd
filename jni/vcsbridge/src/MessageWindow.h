// The bridge's message window: requests from Java threads carried onto the one
// thread that made the window (the thread that ran InitLibrary) and runs its
// loop (MessageLoop), one at a time. A sent request waits for its result; a
// posted one returns at once. The window procedure calls the add-in's client.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Dispatcher.h"
#include "vcsbridge/AddinInterface.h"

namespace vcsbridge {

// The window's messages (WM_USER + 1001 ... 1009).
enum WindowMessage : uint32_t {
    kMsgGetIDString = 2025,
    kMsgGetMenuName = 2026,
    kMsgGetVerbCount = 2027,
    kMsgGetVerb = 2028,
    kMsgGetVerbState = 2029,
    kMsgExecuteVerb = 2030,
    kMsgProjectChange = 2031,
    kMsgLoadDesktop = 2032,
    kMsgSaveDesktop = 2033,
};

// The window procedure: the client slot of the message, its result as the
// message result (text addresses included); 0 for other messages or without a client.
intptr_t ClientWindowProc(ClientInterface* client, uint32_t message, intptr_t wParam);

class MessageWindow {
public:
    // Made on the calling thread, which becomes the window's thread.
    explicit MessageWindow(const std::atomic<ClientInterface*>* client);

    bool OnWindowThread() const { return loop_.IsMainThread(); }
    // Runs the procedure on the window's thread and answers its result; directly
    // when called there, else waiting until the loop has run it.
    intptr_t Send(uint32_t message, intptr_t wParam = 0);
    // Queues the message for the loop; true when it was queued.
    bool Post(uint32_t message, intptr_t wParam = 0);
    // The window's thread: serves the requests until Quit.
    void RunLoop();
    void Quit();

private:
    const std::atomic<ClientInterface*>* client_;
    platform::LoopDispatcher loop_;
};

}  // namespace vcsbridge
