// A window's private messages (WM_USER+n) as Qt events whose type is the
// message number, so that other threads and other parts of the program can
// post or send them to a form, and a posted message can be taken back out of
// the queue before it is handled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

class Control;

struct Message {
    unsigned id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    intptr_t result = 0;
};

// Receives the messages of one control's window; the handler answers whether
// it handled the message. An exception thrown by the handler goes to the
// application's exception handler (SetExceptionHandler).
class MessageReceiver {
public:
    MessageReceiver(Control& control, std::function<bool(Message&)> handler);
    ~MessageReceiver();
    MessageReceiver(const MessageReceiver&) = delete;
    MessageReceiver& operator=(const MessageReceiver&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Message numbers from 0x400 (WM_USER) to 0xFFFF.
constexpr unsigned kWmUser = 0x0400;

// Queues the message for the control's window; any thread. A message for a
// window that is gone is dropped.
void PostMessage(Control& control, unsigned id, uintptr_t wParam = 0, intptr_t lParam = 0);
// Handles the message now on the main thread; from another thread, through
// the main dispatcher, waiting for the handler. Answers the result.
intptr_t SendMessage(Control& control, unsigned id, uintptr_t wParam = 0, intptr_t lParam = 0);
// The same for the top-level form that holds the control (a child control's
// commands to its window).
void PostMessageToForm(Control& control, unsigned id, uintptr_t wParam = 0, intptr_t lParam = 0);
intptr_t SendMessageToForm(Control& control, unsigned id, uintptr_t wParam = 0, intptr_t lParam = 0);
// Removes the messages of this number still waiting for the control's window.
void RemovePostedMessages(Control& control, unsigned id);

// Where exceptions that reach the message loop go (the default shows the message).
void SetExceptionHandler(std::function<void(const std::exception&)> handler);
void HandleException(const std::exception& e);

}  // namespace ui
