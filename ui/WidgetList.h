// What the screen shows, widget by widget: the list an outside test tool reads
// to find a button or a menu item and press it with real input. The X server
// sees only top-level windows (widgets inside them have no windows of their
// own), so this list stands in for enumerating child windows.
#pragma once

#include <string>
#include <vector>

#include "ui/Types.h"

namespace ui {

struct ShownWidget {
    unsigned long window = 0; // its top-level window (the window system's id; 0 without one)
    std::string windowTitle;  // that window's title
    std::string kind;         // the widget class ("QPushButton"), a control's type, or "MenuItem"
    std::string name;         // a control's name, else the widget's object name
    std::string text;         // caption, label, edit text or item text, "&" markers kept
    Rect screen;              // screen coordinates, right/bottom exclusive
    bool enabled = true;
    bool focused = false;     // has the keyboard focus (for a window: is the active window)
    bool checked = false;
    bool modal = false;       // a top-level window that blocks others
};

// Every visible top-level window (kind "Window"; its text is its title, or for
// an untitled one such as a tool tip its own text) followed by its visible
// widgets, depth first; menu bars and open menus add one "MenuItem" per
// visible action. Main thread only.
std::vector<ShownWidget> ShownWidgets();

// One line per widget, tab-separated: window, kind, name, x, y, width,
// height, flags ("e" enabled, "f" focused, "c" checked, "m" modal), title, text.
// Tabs and line breaks inside texts are written as blanks.
std::string ShownWidgetLines();

}  // namespace ui
