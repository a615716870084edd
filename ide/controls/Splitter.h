// TTWSplitter: a splitter bar between two panes. Dragging it reports how far
// the mouse moved across the bar (in screen pixels) and the release; the
// owner resizes the panes.
#pragma once

#include <functional>

#include "ui/Control.h"

namespace ide::controls {

class TTWSplitter : public ui::Control {
public:
    TTWSplitter(ui::Control* parent, bool westEast);
    std::function<void(int delta)> onMoved;
    std::function<void()> onReleased;
    void MouseDown(ui::MouseButton b, ui::ShiftState s, int x, int y) override;
    void MouseMove(ui::ShiftState s, int x, int y) override;
    void MouseUp(ui::MouseButton b, ui::ShiftState s, int x, int y) override;

private:
    bool westEast_, dragging_ = false;
    int last_ = 0;
};

}  // namespace ide::controls
