/*
 * Turns numbered messages into calls through the add-in client's function table, run on the thread
 * that owns the loop. Send and Post both end in ClientWindowProc and load the client pointer when
 * the request runs, not when it is made, so a client set to null in between gives 0 and no call.
 */
#include "MessageWindow.h"

namespace vcsbridge {

namespace {
template <class F>
F* Slot(ClientInterface* client, int slot) {
    // The table is untyped: F must match the signature of the function in that slot, since the
    // compiler cannot check it.
    return reinterpret_cast<F*>(client->table[slot]);
}
}  // namespace

intptr_t ClientWindowProc(ClientInterface* client, uint32_t message, intptr_t wParam) {
    if (!client) return 0;
    const auto verb = static_cast<int32_t>(wParam);
    TextResult text = nullptr;
    switch (message) {
        case kMsgGetIDString:
            Slot<ClientTextFn>(client, kClientGetIDString)(&text, client);
            return reinterpret_cast<intptr_t>(text);
        case kMsgGetMenuName:
            Slot<ClientTextFn>(client, kClientGetMenuName)(&text, client);
            return reinterpret_cast<intptr_t>(text);
        case kMsgGetVerbCount:
            return Slot<ClientCountFn>(client, kClientGetVerbCount)(client);
        case kMsgGetVerb:
            Slot<ClientVerbTextFn>(client, kClientGetVerb)(&text, client, verb);
            return reinterpret_cast<intptr_t>(text);
        case kMsgGetVerbState:
            return Slot<ClientVerbStateFn>(client, kClientGetVerbState)(client, verb);
        case kMsgExecuteVerb:
            Slot<ClientVerbFn>(client, kClientExecuteVerb)(client, verb);
            return 0;
        case kMsgProjectChange:
            Slot<ClientNotifyFn>(client, kClientProjectChange)(client);
            return 0;
        case kMsgLoadDesktop:
            Slot<ClientNotifyFn>(client, kClientLoadDesktop)(client);
            return 0;
        case kMsgSaveDesktop:
            Slot<ClientNotifyFn>(client, kClientSaveDesktop)(client);
            return 0;
        default:
            return 0;
    }
}

MessageWindow::MessageWindow(const std::atomic<ClientInterface*>* client) : client_(client) {}

intptr_t MessageWindow::Send(uint32_t message, intptr_t wParam) {
    intptr_t result = 0;
    // Capturing by reference works because Send returns only after the lambda has run, so result
    // is still alive when it is written.
    loop_.Send([&] { result = ClientWindowProc(client_->load(), message, wParam); });
    return result;
}

bool MessageWindow::Post(uint32_t message, intptr_t wParam) {
    // The arguments are captured by value because Post returns before the lambda runs; the window
    // itself must outlive the queued request.
    loop_.Post([this, message, wParam] { ClientWindowProc(client_->load(), message, wParam); });
    return true;
}

void MessageWindow::RunLoop() { loop_.Run(); }
void MessageWindow::Quit() { loop_.Quit(); }

}  // namespace vcsbridge
