/*
 * Wraps three Qt widgets (slider, progress bar, size grip) as controls and draws an up-down button
 * pair by hand. The Qt-backed classes build their widget in the constructor, register it as the
 * client area too, and forward their calls to it, so Qt holds the range and position. The up-down
 * keeps its own numbers: a left click picks a half, takes its starting value from the attached
 * edit if there is one, clamps the new position, writes it back to the edit and then raises
 * OnChange.
 */
#include "ui/Sliders.h"

#include <QProgressBar>
#include <QSizeGrip>
#include <QSlider>

#include <algorithm>
#include <cstdlib>

#include "ui/Form.h"

#include "Bridge.h"

namespace ui {

namespace {
QWidget* ParentOf(Control* parent) { return parent ? parent->clientWidget() : nullptr; }
template <class Base>
class Native : public QtMouseBridged<Base> {
public:
    using QtMouseBridged<Base>::QtMouseBridged;

protected:
    void keyPressEvent(QKeyEvent* e) override { Base::keyPressEvent(e); }
};
// The grip resizes its window as Qt's does; nothing of it is bridged.
class GripWidget : public QSizeGrip {
public:
    explicit GripWidget(QWidget* parent) : QSizeGrip(parent) {}
};
}  // namespace

Slider::Slider(Control* parent) : Control(new Native<QSlider>(this, ParentOf(parent)), nullptr) {
    SetClient(outerWidget());
    auto* s = static_cast<QSlider*>(outerWidget());
    s->setOrientation(Qt::Horizontal);
    s->setTickPosition(QSlider::TicksBelow);
    // Qt emits valueChanged for changes made from code as well as by the user, so SetPosition, or
    // a SetRange that moves the value, also raises OnChange. Setting the value it already has
    // raises nothing.
    QObject::connect(s, &QSlider::valueChanged, [this] {
        if (OnChange) OnChange(*this);
    });
}
// The widget was given this control's pointer at construction, so it is detached before the
// control goes away.
Slider::~Slider() { static_cast<Native<QSlider>*>(outerWidget())->detach(); }
void Slider::SetRange(int lo, int hi) { static_cast<QSlider*>(outerWidget())->setRange(lo, hi); }
void Slider::SetPosition(int p) { static_cast<QSlider*>(outerWidget())->setValue(p); }
int Slider::Position() const { return static_cast<QSlider*>(outerWidget())->value(); }
void Slider::SetTickFrequency(int t) { static_cast<QSlider*>(outerWidget())->setTickInterval(t); }
void Slider::SetPageSize(int p) { static_cast<QSlider*>(outerWidget())->setPageStep(p); }
void Slider::SetLineSize(int l) { static_cast<QSlider*>(outerWidget())->setSingleStep(l); }
void Slider::SetEnabled(bool e) { outerWidget()->setEnabled(e); }
bool Slider::Enabled() const { return outerWidget()->isEnabled(); }

ProgressBar::ProgressBar(Control* parent) : Control(new Native<QProgressBar>(this, ParentOf(parent)), nullptr) {
    SetClient(outerWidget());
}
ProgressBar::~ProgressBar() { static_cast<Native<QProgressBar>*>(outerWidget())->detach(); }
void ProgressBar::SetRange(int lo, int hi) { static_cast<QProgressBar*>(outerWidget())->setRange(lo, hi); }
void ProgressBar::SetPosition(int p) { static_cast<QProgressBar*>(outerWidget())->setValue(p); }
int ProgressBar::Position() const { return static_cast<QProgressBar*>(outerWidget())->value(); }

UpDown::UpDown(Control* parent) : Control(parent) {}
UpDown::~UpDown() = default;

// Two raised halves, each with its arrow; grey while disabled.
void UpDown::Paint(Canvas& c, const Rect&) {
    const int w = ClientWidth(), h = ClientHeight();
    const Color arrow = Enabled() ? SystemColor(SysColor::BtnText) : SystemColor(SysColor::BtnShadow);
    for (int half = 0; half < 2; ++half) {
        // With an odd height the lower half gets the spare pixel: h = 25 gives 0 to 12 and 12 to
        // 25.
        const int top = half == 0 ? 0 : h / 2, bottom = half == 0 ? h / 2 : h;
        c.brush = {SystemColor(SysColor::Control), BrushStyle::Solid};
        c.pen = {SystemColor(SysColor::BtnShadow), 1, PenStyle::Solid};
        c.Rectangle({0, top, w, bottom});
        // For w = 18 and h = 24 the upper half has cx 9, cy 6 and size 4, so rows y = 4 to 7 are
        // 1, 3, 5 and 7 pixels wide. The lower half starts its tip at y = 20 and widens upwards to
        // 17.
        const int cx = w / 2, cy = (top + bottom) / 2, size = std::max(1, std::min(w / 3, (bottom - top) / 3));
        for (int row = 0; row < size; ++row) {
            const int y = half == 0 ? cy - size / 2 + row : cy + size / 2 - row;
            for (int x = cx - row; x <= cx + row; ++x) c.SetPixel(x, y, arrow);
        }
    }
}

void UpDown::MouseDown(MouseButton b, ShiftState shift, int x, int y) {
    Control::MouseDown(b, shift, x, y);
    if (b == MouseButton::Left) Step(y < ClientHeight() / 2);
}

void UpDown::SetRange(int lo, int hi) {
    // The edit keeps what was typed; only the position is kept within the range.
    min_ = lo;
    // std::clamp needs min_ <= max_, so a reversed pair such as (5, 2) becomes the single value 5.
    max_ = std::max(lo, hi);
    position_ = std::clamp(position_, min_, max_);
}
void UpDown::SetPosition(int p) {
    position_ = std::clamp(p, min_, max_);
    if (associate_) associate_->SetText(std::to_string(position_));
}
void UpDown::SetAssociate(Edit* edit) {
    associate_ = edit;
    if (associate_) associate_->SetText(std::to_string(position_));
}
void UpDown::Step(bool up) {
    if (!Enabled()) return;
    int from = position_;
    // A number typed into the edit is where the step starts.
    if (associate_) {
        const std::string t = associate_->Text();
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        // The whole text must be a number; "12a" or an empty edit leaves the step starting from
        // position_. With range 0 to 10, a typed 50 counts as 10, so a step down gives 9.
        if (!t.empty() && end && *end == '\0') from = static_cast<int>(std::clamp<long>(v, min_, max_));
    }
    const int before = position_;
    SetPosition(up ? (from < max_ ? from + 1 : from) : (from > min_ ? from - 1 : from));
    // With an edit attached this fires even if position_ is unchanged, because the typed text may
    // still have been replaced.
    if (OnChange && (position_ != before || associate_)) OnChange(*this);
}

SizeGrip::SizeGrip(Control* parent) : Control(new GripWidget(ParentOf(parent)), nullptr) {
    SetClient(outerWidget());
    outerWidget()->setCursor(Qt::SizeFDiagCursor);
    outerWidget()->setFocusPolicy(Qt::NoFocus);
}
// No detach is needed, as GripWidget never receives a pointer to this control.
SizeGrip::~SizeGrip() = default;

}  // namespace ui
