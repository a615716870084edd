#include "ui/Sliders.h"

#include <QProgressBar>
#include <QSizeGrip>
#include <QSlider>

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
    QObject::connect(s, &QSlider::valueChanged, [this] {
        if (OnChange) OnChange(*this);
    });
}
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

SizeGrip::SizeGrip(Control* parent) : Control(new GripWidget(ParentOf(parent)), nullptr) {
    SetClient(outerWidget());
    outerWidget()->setCursor(Qt::SizeFDiagCursor);
    outerWidget()->setFocusPolicy(Qt::NoFocus);
}
SizeGrip::~SizeGrip() = default;

}  // namespace ui
