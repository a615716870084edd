/*
 * Implements the base widget wrapper on top of Qt, together with key and button translation, a
 * timer and the hint window. A Control owns an outer widget and a client widget, which may be the
 * same; geometry, visibility and enabling go to the outer one, painting and coordinates to the
 * client. Input methods do little more than pass events to optional callbacks, while MouseDown
 * also records the point from which DragMouseMove measures a pending drag. Hints share one window
 * for the whole application, and a control hides it on destruction if the hint is its own.
 */
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "Bridge.h"
#include "ui/Form.h"

namespace ui {

// ---- key and button mapping ------------------------------------------------------

namespace {
struct KeyPair {
    int qt;
    uint16_t vk;
};
// Searched from the top in both directions, so the order matters where a code appears twice.
// Return and Enter both map to keys::Return, and because Key_Return comes first, QtKey answers
// Key_Return for it.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, keys::Back}, {Qt::Key_Tab, keys::Tab},       {Qt::Key_Return, keys::Return},
    {Qt::Key_Enter, keys::Return},   {Qt::Key_Shift, keys::Shift},   {Qt::Key_Control, keys::Control},
    {Qt::Key_Alt, keys::Alt},        {Qt::Key_Escape, keys::Escape}, {Qt::Key_Space, keys::Space},
    {Qt::Key_PageUp, keys::Prior},   {Qt::Key_PageDown, keys::Next}, {Qt::Key_End, keys::End},
    {Qt::Key_Home, keys::Home},      {Qt::Key_Left, keys::Left},     {Qt::Key_Up, keys::Up},
    {Qt::Key_Right, keys::Right},    {Qt::Key_Down, keys::Down},     {Qt::Key_Insert, keys::Insert},
    {Qt::Key_Delete, keys::Delete},  {Qt::Key_Menu, keys::Apps},     {Qt::Key_Plus, keys::Add},
    {Qt::Key_Minus, keys::Subtract}, {Qt::Key_Asterisk, keys::Multiply}, {Qt::Key_F1, keys::F1},
    {Qt::Key_F2, keys::F1 + 1},      {Qt::Key_F3, keys::F1 + 2},     {Qt::Key_F4, keys::F1 + 3},
    {Qt::Key_F5, keys::F1 + 4},      {Qt::Key_F6, keys::F1 + 5},     {Qt::Key_F7, keys::F1 + 6},
    {Qt::Key_F8, keys::F1 + 7},      {Qt::Key_F9, keys::F1 + 8},     {Qt::Key_F10, keys::F1 + 9},
    {Qt::Key_F11, keys::F1 + 10},    {Qt::Key_F12, keys::F1 + 11},
};
}  // namespace

// Letters and digits have the same value on both sides (Qt::Key_A and 'A' are both 65), so they
// pass through without the table. A result of 0 means the key has no mapping.
uint16_t VirtualKey(const QKeyEvent* e) {
    int k = e->key();
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return static_cast<uint16_t>(k);
    for (auto& p : kKeys)
        if (p.qt == k) return p.vk;
    // An input method composing answers the process key.
    if (k == 0 && e->type() == QEvent::KeyPress && e->text().isEmpty()) return 0;
    return 0;
}
// Reverse of VirtualKey, though not exact: keypad Enter comes back as Key_Return. A code that is
// not in the table gives Key_unknown.
int QtKey(uint16_t vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    for (auto& p : kKeys)
        if (p.vk == vk) return p.qt;
    return Qt::Key_unknown;
}

// Here b is the set of buttons held down, so several button bits can be set at once.
ShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
    ShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (b & Qt::LeftButton) s |= ssLeft;
    if (b & Qt::RightButton) s |= ssRight;
    if (b & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Any button other than right or middle, extra buttons included, counts as Left.
MouseButton ButtonOf(Qt::MouseButton b) {
    return b == Qt::RightButton ? MouseButton::Right : b == Qt::MiddleButton ? MouseButton::Middle : MouseButton::Left;
}

// ---- Control -----------------------------------------------------------------------

Control::Control(Control* parent) {
    // The new widget goes inside the parent's client widget, not its outer one, so its coordinates
    // are relative to the parent's client area.
    auto* w = new ControlWidget(this, parent ? parent->client_ : nullptr);
    // Qt no longer erases the background before painting, so Paint has to cover the whole dirty
    // rectangle, as the base Paint does.
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends move events only while a button is held.
    w->setMouseTracking(true);
    outer_ = client_ = w;
    // The destructor looks for this mark to tell widgets owned by a Control from plain Qt
    // children.
    outer_->setProperty("ui_control", true);
    outer_->setProperty("ui_control_object", QVariant::fromValue(static_cast<void*>(this)));
}

// For controls built around existing widgets. The destructor deletes outer, so the Control takes
// ownership of it.
Control::Control(QWidget* outer, QWidget* client) : outer_(outer), client_(client) {
    outer_->setProperty("ui_control", true);
    outer_->setProperty("ui_control_object", QVariant::fromValue(static_cast<void*>(this)));
}


// The order matters: first the hint, which holds a raw pointer to this control, then the link from
// the client widget back to this object, then the child widgets, and last the outer widget itself.
Control::~Control() {
    if (CurrentHint().control == this) CancelHint();
    if (auto* w = dynamic_cast<ControlWidget*>(client_)) w->detach();
    // Children that are Controls are owned by their C++ owners; detach the widget
    // tree from them first so Qt does not free widgets twice.
    QPointer<QWidget> outer(outer_);
    if (outer) {
        for (QWidget* child : outer->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->property("ui_control").toBool()) child->setParent(nullptr);
        // Child controls are parented to the client widget, so when it differs from the outer one
        // its direct children must be detached as well.
        if (QWidget* c = client_; c && c != outer_)
            for (QWidget* child : c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->property("ui_control").toBool()) child->setParent(nullptr);
        delete outer;
    }
}

void Control::SetBounds(int x, int y, int w, int h) { outer_->setGeometry(x, y, w, h); }
Rect Control::BoundsRect() const {
    QRect r = outer_->geometry();
    // QRect::right() and bottom() name the last pixel inside, while Rect holds exclusive edges.
    // Bounds set as x 10, width 100 give right() 109 and therefore 110 here.
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}
int Control::ClientWidth() const { return client_->width(); }
int Control::ClientHeight() const { return client_->height(); }
Point Control::ClientToScreen(Point p) const {
    QPoint q = client_->mapToGlobal(QPoint(p.x, p.y));
    return {q.x(), q.y()};
}
Point Control::ScreenToClient(Point p) const {
    QPoint q = client_->mapFromGlobal(QPoint(p.x, p.y));
    return {q.x(), q.y()};
}
void Control::SetEnabled(bool enabled) { outer_->setEnabled(enabled); }
bool Control::Enabled() const { return outer_->isEnabled(); }
void Control::Show() { outer_->show(); }
void Control::Hide() { outer_->hide(); }
bool Control::Visible() const { return outer_->isVisible(); }
void Control::SetFocus() {
    QWidget* w = outer_;
    // A widget receives keyboard input only in the active window, so the window is activated
    // before the focus is set.
    w->window()->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}
// Either widget may hold the focus when outer and client differ.
bool Control::Focused() const { return outer_->hasFocus() || client_->hasFocus(); }
void Control::SetCursorShape(CursorShape shape) {
    if (shape == cursorShape_) return;
    cursorShape_ = shape;
    Qt::CursorShape q = Qt::ArrowCursor;
    switch (shape) {
        case CursorShape::IBeam: q = Qt::IBeamCursor; break;
        case CursorShape::Arrow: q = Qt::ArrowCursor; break;
        case CursorShape::Hand: q = Qt::PointingHandCursor; break;
        case CursorShape::Drag: q = Qt::DragMoveCursor; break;
        case CursorShape::CopyDrag: q = Qt::DragCopyCursor; break;
        case CursorShape::VSplit: q = Qt::SplitVCursor; break;
    }
    clientWidget()->setCursor(q);
}

void Control::SetFont(const Font& f) {
    font_ = f;
    // Set on the outer widget so that Qt passes the font down to child widgets without their own
    // setting.
    outer_->setFont(ToQFont(f));
    client_->update();
}
// Only schedules a paint; Qt merges several requests and paints later from the event loop.
void Control::Invalidate() { client_->update(); }
void Control::InvalidateRect(const Rect& r) { client_->update(QRect(r.left, r.top, r.Width(), r.Height())); }

// Captures the outer widget with its children. The size comes from the pixmap, which counts device
// pixels and can exceed the widget's logical size on a scaled screen.
Bitmap Control::Grab() {
    QPixmap pm = outer_->grab();
    Bitmap b(pm.width(), pm.height());
    b.impl()->image = pm.toImage().convertToFormat(QImage::Format_RGB32);
    return b;
}

// With immediate set, OnStartDrag runs before this returns. Otherwise the drag stays pending until
// DragMouseMove sees enough movement or DragMouseUp cancels it.
void Control::BeginDrag(bool immediate) {
    // The drag starts where the button went down (remembered by MouseDown).
    dragPending_ = !immediate;
    if (immediate) {
        dragging_ = true;
        if (OnStartDrag) OnStartDrag(*this);
    }
}

void Control::DragMouseMove(int x, int y) {
    if (!dragPending_) return;
    // The distance is the sum of both axes, not a straight line: with a threshold of 10, moving 6
    // right and 4 down starts the drag.
    if (std::abs(x - dragStart_.x) + std::abs(y - dragStart_.y) >= QApplication::startDragDistance()) {
        // Both flags change before the callback, so further moves during OnStartDrag cannot start
        // the drag a second time.
        dragPending_ = false;
        dragging_ = true;
        if (OnStartDrag) OnStartDrag(*this);
    }
}

// Clearing the pending flag too means a press released short of the threshold does not turn into a
// drag on a later move.
void Control::DragMouseUp() { dragPending_ = dragging_ = false; }

void Control::Paint(Canvas& canvas, const Rect& dirty) {
    canvas.brush = Brush{color, BrushStyle::Solid};
    canvas.FillRect(dirty);
}
void Control::MouseDown(MouseButton b, ShiftState s, int x, int y) {
    // The second press of a double click leaves the drag origin where the first press put it.
    if (b == MouseButton::Left && !(s & ssDouble)) {
        // Remember where a pending drag starts.
        dragStart_ = {x, y};
    }
    if (OnMouseDown) OnMouseDown(*this, b, s, x, y);
}
void Control::MouseMove(ShiftState s, int x, int y) {
    if (OnMouseMove) OnMouseMove(*this, s, x, y);
}
void Control::MouseUp(MouseButton b, ShiftState s, int x, int y) {
    if (OnMouseUp) OnMouseUp(*this, b, s, x, y);
}
void Control::DblClick() {
    if (OnDblClick) OnDblClick(*this);
}
// The key is passed by reference, so a handler can change what the caller sees afterwards;
// KeyPress and KeyUp work the same way.
void Control::KeyDown(uint16_t& key, ShiftState s) {
    if (OnKeyDown) OnKeyDown(*this, key, s);
}
void Control::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(*this, key);
}
void Control::KeyUp(uint16_t& key, ShiftState s) {
    if (OnKeyUp) OnKeyUp(*this, key, s);
}
void Control::DoEnter() {
    if (OnEnter) OnEnter(*this);
}
void Control::DoExit() {
    if (OnExit) OnExit(*this);
}
// Returns true only when a menu was opened, which lets the caller fall back to something else.
// popupComponent is set first so that it already names this control while the menu is up.
bool Control::ContextPopup(Point screen) {
    if (!popupMenu || !popupMenu->autoPopup) return false;
    popupMenu->popupComponent = this;
    popupMenu->Popup(screen);
    return true;
}

// ---- Timer -------------------------------------------------------------------------

struct Timer::Impl {
    QTimer timer;
};

Timer::Timer() : impl_(new Impl) {
    // OnTimer is looked up at each tick, so it may be assigned or replaced while the timer runs.
    // The connection ends with the QTimer, which is a member of impl_.
    QObject::connect(&impl_->timer, &QTimer::timeout, [this] {
        if (OnTimer) OnTimer();
    });
}
Timer::~Timer() = default;
void Timer::SetInterval(int ms) {
    interval_ = ms;
    Apply();
}
void Timer::SetEnabled(bool e) {
    enabled_ = e;
    Apply();
}
// Both setters end here, so they can be called in either order. A zero or negative interval keeps
// the timer stopped even when enabled; a later positive interval starts it.
void Timer::Apply() {
    // Re-arming restarts the interval, as re-enabling a Win32 timer does.
    impl_->timer.stop();
    if (enabled_ && interval_ > 0) impl_->timer.start(interval_);
}

// ---- hints -------------------------------------------------------------------------

namespace {
// The hint window: stays until the mouse leaves the cursor rectangle or the user
// presses a key, clicks, scrolls or switches windows.
class HintWindow : public QLabel {
public:
    HintWindow() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
        setMargin(0);
        setIndent(2);
        setContentsMargins(1, 1, 1, 1);
        setTextFormat(Qt::PlainText);
        // Installed on the application, the filter sees events for every widget, so a key or click
        // anywhere hides the hint.
        qApp->installEventFilter(this);
    }
    ~HintWindow() override { qApp->removeEventFilter(this); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(SystemColor(SysColor::InfoBk)));
        // A raised edge.
        p.setPen(Qt::white);
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(Qt::darkGray);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        p.setPen(ToQColor(SystemColor(SysColor::InfoText)));
        p.setFont(font());
        // The text starts 2 pixels in from the left and top, clear of the one-pixel edge drawn
        // above.
        p.drawText(rect().adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
    }
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::WindowDeactivate:
            case QEvent::ApplicationDeactivate:
                if (isVisible()) hide();
                break;
            default:
                break;
        }
        // The event is only watched: returning false lets the key or click still reach its target.
        return false;
    }
    QPointer<QWidget> owner;
    // A raw pointer that is trusted only while the hint is visible; ~Control hides the hint before
    // the control goes away.
    Control* control = nullptr;
    QRect cursorRect;  // screen
};

HintWindow* g_hint = nullptr;

// Created on first use and then reused. It is deleted at aboutToQuit, while qApp still exists,
// because the HintWindow destructor needs it to remove the event filter.
HintWindow& Hint() {
    if (!g_hint) {
        g_hint = new HintWindow();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            delete g_hint;
            g_hint = nullptr;
        });
    }
    return *g_hint;
}

void ShowHintInfo(Control& c, const HintInfo& info) {
    HintWindow& h = Hint();
    if (info.text.empty()) {
        h.hide();
        return;
    }
    // The rectangle arrives in client coordinates and is stored in screen coordinates, the form
    // HintMouseMove compares against. info.position is used as a screen position unchanged.
    QPoint tl = c.clientWidget()->mapToGlobal(QPoint(info.cursorRect.left, info.cursorRect.top));
    h.cursorRect = QRect(tl, QSize(info.cursorRect.Width(), info.cursorRect.Height()));
    h.owner = c.clientWidget();
    h.control = &c;
    h.setFont(info.useControlFont ? ToQFont(c.GetFont()) : QApplication::font("QToolTip"));
    h.setText(QString::fromStdString(info.text));
    QFontMetrics m(h.font());
    // Sized for a single line with room for the edge and inset: text 100 wide and 13 high gives a
    // window of 106 by 17.
    h.resize(m.horizontalAdvance(h.text()) + 6, m.height() + 4);
    h.move(info.position.x, info.position.y);
    h.show();
}
}  // namespace

// While the mouse stays inside the stored rectangle the visible hint is left alone, which avoids
// flicker and repeated GetHintInfo calls. Once it leaves, the hint is hidden and the control is
// asked again for the new point.
void HintMouseMove(Control& c, Point client) {
    if (g_hint && g_hint->isVisible() && g_hint->control == &c) {
        QPoint g = c.clientWidget()->mapToGlobal(QPoint(client.x, client.y));
        if (g_hint->cursorRect.contains(g)) return;
        g_hint->hide();
    }
    HintInfo info;
    if (c.GetHintInfo(client, info)) ShowHintInfo(c, info);
}

// Cancelling first means that no old hint stays up when GetHintInfo has nothing to offer.
void ShowHintAt(Control& c, Point screen) {
    CancelHint();
    HintInfo info;
    if (c.GetHintInfo(c.ScreenToClient(screen), info)) ShowHintInfo(c, info);
}

// Hides the window but keeps it for reuse, and does not create one if none exists yet.
void CancelHint() {
    if (g_hint) g_hint->hide();
}

ShownHint CurrentHint() {
    ShownHint s;
    // A hidden window still remembers its last text and control, so visibility is checked before
    // any of it is reported.
    if (!g_hint || !g_hint->isVisible()) return s;
    s.visible = true;
    s.text = g_hint->text().toStdString();
    QRect r = g_hint->geometry();
    s.screenRect = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    s.control = g_hint->control;
    return s;
}

}  // namespace ui
