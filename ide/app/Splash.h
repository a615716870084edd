// The splash window that covers the start-up: a 480 by 360 picture with the
// product's caption and a status strip that start-up steps write into. It is
// shown and removed through a thread of its own, whose only work is to wait;
// the form itself lives on the main thread.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Sync.h"
#include "ui/Canvas.h"
#include "ui/Form.h"

namespace ide::app {

class TSplashForm : public ui::Form {
public:
    static constexpr int kWidth = 480, kHeight = 360;
    static constexpr ui::Rect kStatusStrip{5, kHeight - 18, 456, kHeight - 2};
    static constexpr ui::Rect kCaptionRect{302, 90, 458, 109};

    explicit TSplashForm(const std::string& caption);
    // Writes a text into the status strip (clipped to it) and repaints the strip now.
    void ShowStatus(const std::string& text);
    const std::string& Status() const { return status_; }
    // What the window shows (the display bitmap).
    const ui::Bitmap& Display() const { return display_; }
    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;

    // The window's shape: the picture without its top 28 rows, plus the hexagon above the cut.
    static std::vector<ui::Point> ShapeHexagon();
    // True for a pixel of the picture that the window's shape keeps.
    static bool InShape(int x, int y);

private:
    ui::Bitmap background_, display_;
    std::string status_;
};

// The splash picture (the built-in "SPLASHCORVANE" bitmap).
ui::Bitmap SplashBitmap();

// Starts the splash unless an argument is "/nologo" or "-nologo" (in any
// case) or the display has 16 colours or fewer. Main thread.
void StartSplash(const std::vector<std::string>& args);
// Stops it and waits, serving main-thread calls; a second call does nothing.
void StopSplash();
// The splash form while it exists, else null.
TSplashForm* SplashForm();
// Writes into the status strip when the splash exists.
void ShowSplashStatus(const std::string& text);

}  // namespace ide::app
