/*
 * Draws the compiler status line from a copy of its state. Show stores the new copy and
 * invalidates just the panels whose content differs, and Paint later reads that copy. Layout must
 * have set the panel widths for the current client size and font first, since both painting and
 * invalidating take their rectangles from PanelRect.
 */
#include "ide/app/CompilerStatusView.h"

#include <algorithm>

#include "ui/Canvas.h"
#include "ui/Dialog.h"

namespace ide::app {

TCompilerStatusView::TCompilerStatusView(ui::Control* parent) : ui::Control(parent) {
    color = ui::SystemColor(ui::SysColor::Control);
    name = "CompilerStatusLine";
    Layout();
}

void TCompilerStatusView::Show(const TCompilerStatusLine::Shown& s) {
    // Compared before shown_ is overwritten. The file count is left out because it shows only
    // through the detail text.
    bool first = s.caption != shown_.caption || s.detail != shown_.detail || s.aborting != shown_.aborting;
    bool errors = s.errors != shown_.errors, warnings = s.warnings != shown_.warnings;
    shown_ = s;
    if (first) InvalidateRect(PanelRect(0));
    if (errors) InvalidateRect(PanelRect(1));
    if (warnings) InvalidateRect(PanelRect(2));
}

void TCompilerStatusView::Resized() {
    Layout();
    Invalidate();
}

void TCompilerStatusView::Layout() {
    // The count panels are as wide as their label and four wide letters.
    widths_[1] = ui::TextWidth(GetFont(), "Errors: WMWM");
    widths_[2] = ui::TextWidth(GetFont(), "Warnings: WMWM");
    // The first panel takes what the counts leave, and never less than 0: a client width of 500
    // with counts of 90 and 100 leaves 310.
    widths_[0] = std::max(0, ClientWidth() - widths_[1] - widths_[2]);
}

ui::Rect TCompilerStatusView::PanelRect(int panel) const {
    int left = 0;
    // With widths 310, 90 and 100, panel 2 starts at 400 and ends at 500.
    for (int i = 0; i < panel; ++i) left += widths_[i];
    return {left, 0, left + widths_[panel], ClientHeight()};
}

std::string TCompilerStatusView::ShownText() const {
    return TCompilerStatusLine::PanelText(shown_) + "   Errors: " + std::to_string(shown_.errors) +
           "   Warnings: " + std::to_string(shown_.warnings);
}

void TCompilerStatusView::Paint(ui::Canvas& canvas, const ui::Rect&) {
    canvas.brush = ui::Brush{color, ui::BrushStyle::Solid};
    canvas.FillRect({0, 0, ClientWidth(), ClientHeight()});
    canvas.font = GetFont();
    // Kept because the detail changes the font's colour, while the caption and the counts need the
    // original one.
    ui::Color text = canvas.font.color;
    for (int i = 0; i < 3; ++i) {
        ui::Rect r = PanelRect(i);
        // A sunken panel edge, the text 2 pixels inside it.
        canvas.pen.color = ui::SystemColor(ui::SysColor::BtnShadow);
        canvas.MoveTo(r.left, r.bottom - 1);
        canvas.LineTo(r.left, r.top);
        canvas.LineTo(r.right - 1, r.top);
        canvas.pen.color = 0xFFFFFF;
        // Goes on from the top right corner where the shadow line ended, so the right and bottom
        // edges come out white.
        canvas.LineTo(r.right - 1, r.bottom - 1);
        canvas.LineTo(r.left, r.bottom - 1);
        r = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        if (i == 0) {
            // One pixel higher than the count panels.
            ui::Rect t = r.Offset(0, -1);
            canvas.font.color = text;
            ui::DrawTextInRect(canvas, t, shown_.caption, ui::TextAlign::Left);
            // The detail starts where the caption ends, measured in the same font; its leading
            // blank makes the gap.
            int x = t.left + (shown_.caption.empty() ? 0 : canvas.TextWidth(shown_.caption));
            if (!shown_.detail.empty()) {
                canvas.font.color = shown_.aborting ? kMaroon : kNavy;
                ui::DrawTextInRect(canvas, {x, t.top, t.right, t.bottom}, " " + shown_.detail, ui::TextAlign::Left);
            }
            continue;
        }
        int count = i == 1 ? shown_.errors : shown_.warnings;
        canvas.font.color = text;
        canvas.font.bold = false;
        ui::DrawTextInRect(canvas, r, i == 1 ? "Errors:" : "Warnings:", ui::TextAlign::Left);
        // Set after the label is drawn, so only a count above 0 is bold.
        canvas.font.bold = count > 0;
        ui::DrawTextInRect(canvas, r, std::to_string(count), ui::TextAlign::Right);
        canvas.font.bold = false;
    }
}

}  // namespace ide::app
