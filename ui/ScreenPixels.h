// What the screen now shows of a control: the pixels as they were painted,
// without painting again (Control::Grab paints the whole control afresh).
// Shows whether a control that repaints only what changed keeps its picture.
#pragma once

#include "ui/Canvas.h"
#include "ui/Control.h"

namespace ui {

Bitmap ScreenPixels(Control& control);

}  // namespace ui
