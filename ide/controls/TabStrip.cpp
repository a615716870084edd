/*
 * Lays out, draws and hit-tests a row of text tabs. TabRect works out positions from texts and the
 * font on each call, and both Paint and TabAt rely on it, so what is drawn and what is clicked
 * agree. A left click on another tab asks onChanging, moves the selection, then calls onChange.
 */
#include "ide/controls/TabStrip.h"

#include <algorithm>

#include "ui/Canvas.h"

namespace ide::controls {

TTabStrip::TTabStrip(ui::Control* parent) : ui::Control(parent) { color = ui::SystemColor(ui::SysColor::Control); }

ui::Rect TTabStrip::TabRect(int index) const {
    int x = 2;
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
        // A text 40 pixels wide gives a tab of 56, so the first spans 2 to 58 and the next starts
        // at 58; very short texts get 24.
        int w = std::max(24, ui::TextWidth(GetFont(), texts[i]) + 16);
        if (i == index) return {x, 0, x + w, ClientHeight()};
        x += w;
    }
    // An index outside the tabs gets an empty rectangle at the end of the row.
    return {x, 0, x, ClientHeight()};
}

int TTabStrip::TabAt(int x) const {
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
        ui::Rect r = TabRect(i);
        // The right edge is exclusive, so a shared border belongs to the next tab.
        if (x >= r.left && x < r.right) return i;
    }
    return -1;
}

std::string TTabStrip::ShownText() const {
    std::string out;
    for (const auto& t : texts) out += (out.empty() ? "" : " | ") + t;
    return out;
}

void TTabStrip::SetTabIndex(int index) {
    // Neither callback runs here; they belong to clicks. An index that matches no tab, such as -1,
    // draws none as selected.
    tabIndex = index;
    Invalidate();
}

void TTabStrip::Paint(ui::Canvas& c, const ui::Rect&) {
    c.brush = {ui::SystemColor(ui::SysColor::Control), ui::BrushStyle::Solid};
    c.FillRect({0, 0, ClientWidth(), ClientHeight()});
    c.pen.color = ui::SystemColor(ui::SysColor::BtnShadow);
    c.MoveTo(0, 0);
    c.LineTo(ClientWidth(), 0);
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
        ui::Rect r = TabRect(i);
        bool cur = i == tabIndex;
        c.brush = {cur ? ui::SystemColor(ui::SysColor::Window) : ui::SystemColor(ui::SysColor::Control),
                   ui::BrushStyle::Solid};
        c.pen.color = ui::SystemColor(ui::SysColor::BtnShadow);
        // The selected tab reaches the top line, while the others start 2 pixels lower.
        c.Rectangle({r.left, cur ? 0 : 2, r.right, r.bottom - 1});
        c.TextOut(r.left + 8, (ClientHeight() - c.TextHeight("A")) / 2, texts[i]);
    }
}

void TTabStrip::MouseDown(ui::MouseButton b, ui::ShiftState s, int x, int y) {
    ui::Control::MouseDown(b, s, x, y);
    int i = TabAt(x);
    if (b == ui::MouseButton::Left && i >= 0 && i != tabIndex) {
        if (onChanging && !onChanging(i)) return;
        SetTabIndex(i);
        if (onChange) onChange(i);
    }
}

}  // namespace ide::controls
