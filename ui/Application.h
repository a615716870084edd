// The application object, the main-thread dispatcher over the Qt event loop,
// the clipboard, message boxes and synthetic input for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Dispatcher.h"
#include "ui/Types.h"

namespace ui {

class Control;

// Creates the application object once (argc/argv may be empty); safe to call again.
void InitApplication(int argc = 0, char** argv = nullptr);
// Runs the event loop until Quit.
int RunApplication();
void QuitApplication();
// Runs pending events; RunFor keeps the loop running for about ms milliseconds.
void ProcessEvents();
// The hourglass over the application while busy is set (calls nest).
void SetBusyCursor(bool busy);
// Whether the hourglass shows now.
bool BusyCursorShown();
void RunFor(int ms);
// Runs the loop until pred holds or ms pass; answers pred().
bool RunUntil(const std::function<bool()>& pred, int ms);

// platform::Dispatcher over the Qt event loop: posted and sent calls arrive as
// queued events of a main-thread object.
class QtDispatcher : public platform::Dispatcher {
public:
    QtDispatcher();
    ~QtDispatcher() override;
    void Post(std::function<void()> fn) override;

protected:
    void WakeForSent() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace clipboard {
void SetText(const std::string& text);
std::string Text();
}  // namespace clipboard

// The hourglass over every window while it lives (a lengthy step on the main thread).
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// An error message box (OK, centred on the screen). Tests may route it elsewhere.
void ShowErrorMessage(const std::string& text);
void SetMessageHandler(std::function<void(const std::string&)> handler);

// Synthetic input delivered as the platform would deliver it.
namespace input {
void KeyDown(Control& c, uint16_t key, ShiftState shift = 0, bool autoRepeat = false);
void KeyUp(Control& c, uint16_t key, ShiftState shift = 0);
void PressKey(Control& c, uint16_t key, ShiftState shift = 0);
void TypeChar(Control& c, char ch);
void MouseDown(Control& c, MouseButton b, int x, int y, ShiftState shift = 0);
void MouseUp(Control& c, MouseButton b, int x, int y, ShiftState shift = 0);
void Click(Control& c, int x, int y);
void DoubleClick(Control& c, int x, int y);
void MouseMove(Control& c, int x, int y, ShiftState shift = 0);
}  // namespace input

}  // namespace ui
