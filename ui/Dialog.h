// What dialogs and shaped windows need beyond the basic form and the standard
// controls: bevel lines, a window shape, centring, text drawn aligned in a rectangle.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Canvas.h"
#include "ui/Control.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ui {

// A sunken line (horizontal when wider than high).
class Bevel : public Control {
public:
    explicit Bevel(Control* parent);
    void Paint(Canvas& canvas, const Rect& dirty) override;
};

// Sets the form's visible shape: the union of the rectangles and the polygon.
void SetWindowShape(Form& form, const std::vector<Rect>& rects, const std::vector<Point>& polygon);
// The order in which Tab moves the focus through the controls of one form
// (Shift+Tab the other way).
void SetTabOrder(const std::vector<Control*>& controls);

// A form without a frame (the splash) and centring on the primary screen.
void SetFrameless(Form& form);
void CenterOnScreen(Form& form);

enum class TextAlign { Left, Right, Center };
// Draws one line of text in the rectangle, vertically centred, clipped to it,
// without filling the background. pixelHeight 0: the canvas font's size.
void DrawTextInRect(Canvas& canvas, const Rect& r, const std::string& text, TextAlign align, int pixelHeight = 0,
                    bool italic = false);
// The width of a text in the canvas font at that pixel height.
int TextWidthAt(const Font& font, int pixelHeight, const std::string& text, bool italic = false);

// Window states of a top-level form.
bool IsMinimized(Form& form);
// False while a modal dialog keeps the window from input.
bool IsWindowEnabled(Control& control);
void ShowNormal(Form& form);
void ShowMaximized(Form& form);
// Asked before the form closes (the system menu, the window manager, Form::Close);
// false keeps it open.
void SetCloseQuery(Form& form, std::function<bool()> query);

// An error message box with its own caption (OK, centred on the screen); the
// text goes to the message handler instead when one is set (SetMessageHandler).
void ShowErrorBox(const std::string& caption, const std::string& text);

// The control's widget shows immediately (painted now).
void RepaintNow(Control& control, const Rect& r);

}  // namespace ui
