// The value tip (TFlyOver): one tip window for the program that shows, over
// the edit controls hooked to it, the text their callback answers for the
// point under the mouse (the value of the word there while a debug process
// is active). It appears once the mouse rested 500 ms, stays while the mouse
// keeps within a tolerance of where it appeared, and goes on any key press,
// button press or focus loss in the control.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/Form.h"

namespace ide::debugger {

class TFlyOver {
public:
    using TextCallback = std::function<std::string(ui::Control& control, ui::Point client)>;
    static TFlyOver& Instance();  // made on first use, kept to the end
    TFlyOver();
    ~TFlyOver();

    void Attach(ui::Control& control, TextCallback text);
    void Detach(ui::Control& control);
    // The tip goes and the timer stops.
    void Hide();
    void MouseMoved(ui::Control& control, ui::Point client);
    void TimerFired();

    // False while no debug process is active: then nothing shows.
    std::function<bool()> active;
    int delay = 500;
    // The height of the mouse cursor below its hot spot: the tip shows that
    // far below the mouse, and half of it is the tolerance.
    int cursorHeight = 20;

    bool Shown() const { return shown_; }
    std::string Text() const;
    ui::Rect TipBounds() const;
    bool TimerRunning() const;

private:
    struct Item {
        ui::Control* control;
        TextCallback text;
    };
    Item* Find(ui::Control* control);
    bool WithinTolerance(ui::Point client) const;
    void Restart();
    void ShowAt();
    void HideTip();

    std::vector<Item> items_;
    std::unique_ptr<ui::Timer> timer_;
    ui::Control* timerControl_ = nullptr;
    ui::Point mouse_{};  // the last point reported, client of timerControl_
    bool shown_ = false;
    ui::Control* tipControl_ = nullptr;
    ui::Point tipCursor_{};  // where the mouse was when the tip appeared
    int tolerance_ = 0;
    std::unique_ptr<ui::Form> tip_;
    std::unique_ptr<ui::Label> label_;
};

}  // namespace ide::debugger
