/*
 * Shows a single hint window over attached controls, with text that each control's callback
 * supplies. MouseMoved stores the point and restarts the timer until the mouse rests; TimerFired
 * then has ShowAt ask for the text and place the window. Once the tip is up, moves are measured
 * against the point where it appeared, and one outside the tolerance hides it. Controls are held
 * as plain pointers, so one must be detached before it is destroyed.
 */
#include "ide/debugger/windows/ValueTip.h"

#include <algorithm>
#include <cstdlib>

#include "ui/AppEvents.h"
#include "ui/Canvas.h"

namespace ide::debugger {

TFlyOver& TFlyOver::Instance() {
    // Never freed: its windows must not outlive the event loop in a destructor at exit.
    static TFlyOver* flyOver = new TFlyOver;
    return *flyOver;
}

TFlyOver::TFlyOver() : timer_(std::make_unique<ui::Timer>()) {
    timer_->OnTimer = [this] { TimerFired(); };
}

TFlyOver::~TFlyOver() {
    label_.reset();
    tip_.reset();
}

TFlyOver::Item* TFlyOver::Find(ui::Control* control) {
    for (Item& i : items_)
        if (i.control == control) return &i;
    return nullptr;
}

void TFlyOver::Attach(ui::Control& control, TextCallback text) {
    if (Item* i = Find(&control)) {
        i->text = std::move(text);
        return;
    }
    items_.push_back({&control, std::move(text)});
}

void TFlyOver::Detach(ui::Control& control) {
    // Hide runs while the pointers still name the control; clearing them afterwards keeps a later
    // tick from looking up a detached control.
    if (timerControl_ == &control || tipControl_ == &control) Hide();
    if (timerControl_ == &control) timerControl_ = nullptr;
    if (tipControl_ == &control) tipControl_ = nullptr;
    std::erase_if(items_, [&](const Item& i) { return i.control == &control; });
}

void TFlyOver::HideTip() {
    if (tip_) tip_->Hide();
    shown_ = false;
}

void TFlyOver::Hide() {
    HideTip();
    timer_->SetEnabled(false);
}

void TFlyOver::Restart() {
    timer_->SetEnabled(false);
    timer_->SetInterval(delay);
    timer_->SetEnabled(true);
}

bool TFlyOver::TimerRunning() const { return timer_->Enabled(); }

bool TFlyOver::WithinTolerance(ui::Point p) const {
    // With a tolerance of 10 and a tip raised at (50, 40), (60, 30) keeps it and (61, 40) does
    // not. A coordinate of 0 or less counts as outside.
    return p.x > 0 && p.y > 0 && std::abs(p.x - tipCursor_.x) <= tolerance_ && std::abs(p.y - tipCursor_.y) <= tolerance_;
}

void TFlyOver::MouseMoved(ui::Control& control, ui::Point client) {
    if (!Find(&control)) return;
    if (!shown_) {
        timerControl_ = &control;
        mouse_ = client;
        Restart();
        return;
    }
    if (&control == tipControl_ && WithinTolerance(client)) {
        mouse_ = client;
        return;
    }
    HideTip();
}

void TFlyOver::TimerFired() {
    if (active && !active()) {
        Hide();
        return;
    }
    timer_->SetEnabled(false);
    if (!shown_) {
        ShowAt();
        return;
    }
    // The timer keeps ticking under a visible tip so that the active() test above can take it down
    // without a mouse move.
    if (WithinTolerance(mouse_)) Restart();
}

void TFlyOver::ShowAt() {
    // A tip over a window of the IDE that lies behind another program's would stray.
    if (!ui::ApplicationActive()) return;
    Item* item = timerControl_ ? Find(timerControl_) : nullptr;
    if (!item || !item->text) return;
    const std::string text = item->text(*item->control, mouse_);
    if (text.empty()) return;
    if (!tip_) {
        tip_ = std::make_unique<ui::Form>(ui::Form::Style::Hint);
        tip_->color = ui::SystemColor(ui::SysColor::InfoBk);
        label_ = std::make_unique<ui::Label>(tip_.get());
        label_->color = tip_->color;
    }
    label_->SetCaption(text);
    const ui::Font& font = label_->GetFont();
    // Text 60 wide and 14 high gives a 68 by 18 window with a 64 by 16 label inside it.
    const int w = ui::TextWidth(font, text) + 8, h = ui::TextHeight(font, text) + 4;
    label_->SetBounds(3, 2, w - 4, h - 2);
    const ui::Point at = item->control->ClientToScreen(mouse_);
    tip_->SetBounds(at.x, at.y + cursorHeight, w, h);
    tip_->Show();
    shown_ = true;
    tipControl_ = item->control;
    tipCursor_ = mouse_;
    tolerance_ = cursorHeight / 2;
    Restart();
}

std::string TFlyOver::Text() const { return shown_ && label_ ? label_->Caption() : std::string(); }

ui::Rect TFlyOver::TipBounds() const { return tip_ ? tip_->BoundsRect() : ui::Rect{}; }

}  // namespace ide::debugger
