// Plain value types of the ui layer: points, rectangles, colours, shift states
// and key codes. Key codes are the Win32 virtual-key numbers, so control code
// keeps the numbers it was written with.
#pragma once

#include <cstdint>

namespace ui {

struct Point {
    int x = 0, y = 0;
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// 0xRRGGBB.
using Color = uint32_t;

// The desktop's colours for the usual roles.
enum class SysColor { Window, WindowText, Control, Highlight, HighlightText, BtnShadow, BtnText, Menu, MenuText,
                      InfoBk, InfoText };
Color SystemColor(SysColor role);

// Shift state bits of key and mouse events.
using ShiftState = unsigned;
constexpr ShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;

enum class MouseButton { Left, Right, Middle };

// Virtual-key codes.
namespace keys {
constexpr uint16_t Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Alt = 18, Escape = 27, Space = 32,
                   Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40,
                   Insert = 45, Delete = 46, Apps = 93, Add = 107, Subtract = 109, Multiply = 106, F1 = 112,
                   ProcessKey = 229;
}  // namespace keys

}  // namespace ui
