// The compiler status line as the main window shows it on page 2 of its
// status line: three owner-drawn panels, what the build does (the caption in
// the bar's font colour, the detail after it in navy, maroon while aborting),
// then "Errors:" and "Warnings:" with their counts right-aligned, in bold once
// above 0. The Cancel button beside it is the frame's.
#pragma once

#include "ide/app/CompileStatus.h"
#include "ui/Control.h"

namespace ide::app {

class TCompilerStatusView final : public ui::Control {
public:
    explicit TCompilerStatusView(ui::Control* parent);
    // Main thread: what the status line holds now; repaints what changed.
    void Show(const TCompilerStatusLine::Shown& shown);
    const TCompilerStatusLine::Shown& Shown() const { return shown_; }
    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;
    void Resized() override;
    // The panels' texts as a person reads them.
    std::string ShownText() const override;
    // The panels' rectangles: 0 the build, 1 the errors, 2 the warnings.
    ui::Rect PanelRect(int panel) const;

    static constexpr ui::Color kNavy = 0x000080, kMaroon = 0x800000;

private:
    void Layout();
    TCompilerStatusLine::Shown shown_;
    int widths_[3] = {300, 50, 50};
};

}  // namespace ide::app
