/*
 * Turns a left-button drag into signed steps along one axis: x when westEast_ is set, otherwise y.
 * The press records the start, moves report the distance since the previous one, and the release
 * ends the drag.
 */
#include "ide/controls/Splitter.h"

namespace ide::controls {

TTWSplitter::TTWSplitter(ui::Control* parent, bool westEast) : ui::Control(parent), westEast_(westEast) {
    color = ui::SystemColor(ui::SysColor::Control);
}

void TTWSplitter::MouseDown(ui::MouseButton b, ui::ShiftState, int x, int y) {
    if (b != ui::MouseButton::Left) return;
    // Screen coordinates stay steady even when the owner moves the bar during the drag.
    ui::Point p = ClientToScreen({x, y});
    dragging_ = true;
    last_ = westEast_ ? p.x : p.y;
}

void TTWSplitter::MouseMove(ui::ShiftState, int x, int y) {
    if (!dragging_) return;
    ui::Point p = ClientToScreen({x, y});
    int now = westEast_ ? p.x : p.y;
    // Positions 300, 304, 301 report 4, then -3.
    if (now != last_ && onMoved) onMoved(now - last_);
    last_ = now;
}

void TTWSplitter::MouseUp(ui::MouseButton b, ui::ShiftState, int, int) {
    if (b != ui::MouseButton::Left || !dragging_) return;
    dragging_ = false;
    if (onReleased) onReleased();
}

}  // namespace ide::controls
