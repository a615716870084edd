// Controls: the base of every window part. A Control owns a hidden Qt widget and
// turns its events into the virtual handlers below (mouse, keys, focus, paint,
// hints). A derived control overrides the handlers; users attach the published
// On... events. Coordinates are client coordinates of the control.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/Canvas.h"
#include "ui/Types.h"

namespace ui {

class PopupMenu;
}  // namespace ui
class QWidget;  // the hidden widget (declared only; Qt is included by ui's sources alone)
namespace ui {

// The mouse cursor over a control's client (the system's shapes; VSplit:
// the bar between two panes above each other).
enum class CursorShape { IBeam, Arrow, Hand, Drag, CopyDrag, VSplit };

// A hint the control asks to be shown.
struct HintInfo {
    std::string text;
    Rect cursorRect;       // client coordinates; the hint goes when the mouse leaves it
    Point position;        // screen position of the hint window's top-left
    bool useControlFont = false;  // the control's font and a raised frame (a row hint)
};

class Control {
public:
    explicit Control(Control* parent = nullptr);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    void SetBounds(int x, int y, int width, int height);
    Rect BoundsRect() const;
    int ClientWidth() const;
    int ClientHeight() const;
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;
    void Show();
    void Hide();
    bool Visible() const;
    void SetFocus();
    bool Focused() const;
    // Whether the control takes input (a disabled one is drawn grey).
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetFont(const Font& font);
    const Font& GetFont() const { return font_; }
    // The mouse cursor shape over the client.
    void SetCursorShape(CursorShape shape);
    CursorShape GetCursorShape() const { return cursorShape_; }
    Color color = 0xFFFFFF;  // background
    void Invalidate();
    void InvalidateRect(const Rect& r);
    // Paints now and answers the control as a person would see it.
    Bitmap Grab();

    std::string name;
    bool showHint = false;
    PopupMenu* popupMenu = nullptr;

    // Drag start: with immediate false the drag begins when the mouse moves past
    // the platform's threshold with the button down; OnStartDrag then fires.
    void BeginDrag(bool immediate);
    bool Dragging() const { return dragging_; }

    std::function<void(Control&, MouseButton, ShiftState, int, int)> OnMouseDown, OnMouseUp;
    std::function<void(Control&, ShiftState, int, int)> OnMouseMove;
    std::function<void(Control&)> OnDblClick, OnEnter, OnExit, OnStartDrag;
    std::function<void(Control&, uint16_t&, ShiftState)> OnKeyDown, OnKeyUp;
    std::function<void(Control&, char&)> OnKeyPress;

    // The hidden widgets, for the ui layer itself: the outer one (geometry,
    // visibility) and the client one (painting, coordinates).
    QWidget* outerWidget() const { return outer_; }
    QWidget* clientWidget() const { return client_; }

protected:
    // For controls that bring their own widgets (the grid's scroll area, the edit).
    Control(QWidget* outer, QWidget* client);
    void SetClient(QWidget* client) { client_ = client; }
    CursorShape cursorShape_ = CursorShape::Arrow;

public:
    // Handlers; the defaults fire the published events.
    virtual void Paint(Canvas& canvas, const Rect& dirty);
    virtual void MouseDown(MouseButton button, ShiftState shift, int x, int y);
    virtual void MouseMove(ShiftState shift, int x, int y);
    virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y);
    virtual void DblClick();
    virtual void KeyDown(uint16_t& key, ShiftState shift);
    virtual void KeyPress(char& key);
    virtual void KeyUp(uint16_t& key, ShiftState shift);
    virtual void DoEnter();
    virtual void DoExit();
    virtual void Resized() {}
    // Asked for the hint at a client point; false: no hint.
    virtual bool GetHintInfo(Point p, HintInfo& info) { return false; }
    // The context-menu key or click; true when handled.
    virtual bool ContextPopup(Point screen);
    // The text a person reads on the control (a caption), for lists of what the
    // screen shows; empty for controls that draw no single text.
    virtual std::string ShownText() const { return {}; }

    // From the widgets.
    void DragMouseMove(int x, int y);
    void DragMouseUp();

private:
    QWidget* outer_ = nullptr;
    QWidget* client_ = nullptr;
    Font font_;
    bool dragPending_ = false, dragging_ = false;
    Point dragStart_;
};

// A timer on the main thread's event loop. Interval 0 never fires.
class Timer {
public:
    Timer();
    ~Timer();
    void SetInterval(int ms);
    int Interval() const { return interval_; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    std::function<void()> OnTimer;

private:
    void Apply();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int interval_ = 1000;
    bool enabled_ = false;
};

// Shows a control's hint for the given screen point at once (no pause).
void ShowHintAt(Control& control, Point screen);
void CancelHint();
// The hint now shown (empty text when none).
struct ShownHint {
    bool visible = false;
    std::string text;
    Rect screenRect;
    Control* control = nullptr;
};
ShownHint CurrentHint();

}  // namespace ui
