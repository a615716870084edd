// A control with its own vertical and horizontal scroll bars, wheel events
// and committed input-method text: the base of text views that paint their
// own content and keep their own scroll position.
#pragma once

#include <string>
#include <vector>

#include "ui/Control.h"

namespace ui {

enum class ScrollBarKind { Vertical, Horizontal };
// What the user did with a bar: as the platform reports it.
enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };

class ScrollingControl : public Control {
public:
    explicit ScrollingControl(Control* parent);
    ~ScrollingControl() override;

    // Range min..max, page size and position; the bar's own signals do not
    // come back while the control sets it.
    void SetScrollBar(ScrollBarKind bar, int min, int max, int page, int position);
    int ScrollPosition(ScrollBarKind bar) const;
    int ScrollMax(ScrollBarKind bar) const;
    // Scrolls the client pixels by (dx, dy) inside r; the uncovered part is repainted.
    void ScrollPixels(int dx, int dy, const Rect& r);
    // Files dragged from a file manager (local files of a URI list) may be
    // dropped on the client; FilesDropped receives their names.
    void AcceptFiles(bool accept);

    // Handlers.
    virtual void Scrolled(ScrollBarKind bar, ScrollCode code, int position) {}
    // delta: wheel steps (positive away from the user).
    virtual void MouseWheel(int steps, ShiftState shift) {}
    // Text an input method committed (UTF-8).
    virtual void InputMethodCommit(const std::string& text) {}
    // Where the input method's window goes (client coordinates).
    virtual Rect InputMethodCursor() const { return {}; }
    // Local file names of a drop (UTF-8), in the order given.
    virtual void FilesDropped(const std::vector<std::string>& paths, int x, int y) {}

    struct Area;
    bool updatingBars_ = false;
};

namespace input {
// Drags a URI list ("file:///..." and others) onto the control and drops it
// at the client point, as a file manager would.
void DropUris(Control& c, const std::vector<std::string>& uris, int x, int y);
}  // namespace input

}  // namespace ui
