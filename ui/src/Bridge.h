// Private to ui: widgets that turn Qt events into the Control handlers.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWidget>
#include <string>
#include <type_traits>
#include <vector>

#include "ui/Canvas.h"
#include "ui/Control.h"

class QMimeData;

namespace ui {

// The window a dialog belongs to: the active one, else the one that had the
// focus last (never the dialog itself); null when there is none.
QWidget* DialogOwner(const QWidget* dialog = nullptr);

// Hands the text to the message handler tests set; false when none is set.
bool RouteToMessageHandler(const std::string& text);

// The widget property that marks a form's cancel button (clicked by Escape).
inline constexpr const char* kCancelButtonProperty = "ui_cancel";
// The widget property of controls that a click leaves the focus alone with (labels).
inline constexpr const char* kNoClickFocusProperty = "ui_no_click_focus";

// Local paths of the "file:" entries of dragged data, in order (FileDrops.cpp).
std::vector<std::string> LocalDropPaths(const QMimeData* data);

QColor ToQColor(Color c);
Color FromQColor(const QColor& c);
QFont ToQFont(const Font& f);
uint16_t VirtualKey(const QKeyEvent* e);
int QtKey(uint16_t vk);
ShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton);
MouseButton ButtonOf(Qt::MouseButton b);
void HintMouseMove(Control& c, Point client);

struct Bitmap::Impl {
    QImage image;
};

// The painter in use, and its owner if the canvas made it. A canvas on a bitmap fills both; a
// paint event lends its own painter and leaves owned null.
struct Canvas::Impl {
    QPainter* painter;
    std::unique_ptr<QPainter> owned;
};

// A Qt widget of class Base that forwards its events to a Control. The pointer to the control does
// not own it. The control calls detach() when it goes, and from then on events get Base's
// treatment or are dropped, so none reaches a destroyed control.
template <class Base>
class Bridged : public Base {
public:
    explicit Bridged(Control* c, QWidget* parent = nullptr) : Base(parent), control_(c) {}
    Control* control() const { return control_; }
    void detach() { control_ = nullptr; }

protected:
    // A scroll area shows its contents on the viewport, so painting on the area itself would miss
    // them.
    QWidget* client() {
        if constexpr (std::is_base_of_v<QAbstractScrollArea, Base>)
            return this->viewport();
        else
            return this;
    }
    // Plain widgets and scroll areas are drawn by the control's Paint; other Qt classes draw
    // themselves. The choice is made at compile time from Base.
    void paintEvent(QPaintEvent* e) override {
        if constexpr (std::is_base_of_v<QWidget, Base> && !std::is_same_v<Base, QWidget> &&
                      !std::is_base_of_v<QAbstractScrollArea, Base>) {
            Base::paintEvent(e);  // a Qt control paints itself
        } else if (control_) {
            QPainter p(client());
            Canvas canvas(std::unique_ptr<Canvas::Impl>(new Canvas::Impl{&p, nullptr}));
            canvas.font = control_->GetFont();
            QRect r = e->rect();
            // Only the part needing repair is passed on; 1 is added because QRect includes its
            // last pixel and Rect does not.
            control_->Paint(canvas, Rect{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (!control_) return Base::mousePressEvent(e);
        CancelHint();
        // The focus moves before MouseDown runs, so the control being left gets its DoExit before
        // this one handles the press. A middle click leaves the focus where it is.
        if ((e->button() == Qt::LeftButton || e->button() == Qt::RightButton) &&
            !this->property(kNoClickFocusProperty).toBool())
            this->setFocus(Qt::MouseFocusReason);
        QPoint p = e->position().toPoint();
        control_->MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (!control_) return Base::mouseDoubleClickEvent(e);
        QPoint p = e->position().toPoint();
        if (e->button() == Qt::LeftButton) control_->DblClick();
        // DblClick may have detached the control, so the pointer is tested again. The second press
        // then arrives as a MouseDown marked with ssDouble.
        if (control_)
            control_->MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()) | ssDouble, p.x(),
                                p.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!control_) return Base::mouseMoveEvent(e);
        QPoint p = e->position().toPoint();
        control_->DragMouseMove(p.x(), p.y());
        control_->MouseMove(ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
        if (control_->showHint) HintMouseMove(*control_, Point{p.x(), p.y()});
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!control_) return Base::mouseReleaseEvent(e);
        QPoint p = e->position().toPoint();
        control_->DragMouseUp();
        control_->MouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), p.x(), p.y());
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!control_) return Base::keyPressEvent(e);
        CancelHint();
        uint16_t key = VirtualKey(e);
        ShiftState shift = ShiftOf(e->modifiers());
        if (key) control_->KeyDown(key, shift);
        // KeyDown can set key to 0 to swallow it. A key without a virtual code is 0 from the
        // start, so the code is looked up again to tell the two cases apart.
        bool consumed = key == 0 && VirtualKey(e) != 0;
        QString text = e->text();
        // Only single printable ASCII characters, 32 to 126, become a KeyPress. Ctrl and Alt
        // combinations are left to KeyDown.
        if (!consumed && text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 127 &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            char ch = static_cast<char>(text[0].unicode());
            control_->KeyPress(ch);
            // Setting the character to 0 in KeyPress swallows it, just as key does in KeyDown.
            // Escape (27) and Return (13) lie below the printable range and so need a branch of
            // their own.
            if (ch == 0) consumed = true;
        } else if (!consumed && (key == keys::Escape || key == keys::Return)) {
            char ch = key == keys::Escape ? 27 : 13;
            control_->KeyPress(ch);
            if (ch == 0) consumed = true;
        }
        // A scroll area accepts the key in any case, so it does not travel on to the parent
        // widget. Elsewhere an unconsumed key goes to Base, which may ignore it and so let the
        // parent have it.
        if constexpr (std::is_base_of_v<QAbstractScrollArea, Base>)
            e->accept();  // the grid moves by itself
        else if (!consumed)
            Base::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!control_) return Base::keyReleaseEvent(e);
        uint16_t key = VirtualKey(e);
        if (key) control_->KeyUp(key, ShiftOf(e->modifiers()));
        // Tested again after KeyUp, so a key cleared there does not reach Base; nor does one
        // without a virtual code.
        if (key) Base::keyReleaseEvent(e);
    }
    // Base goes first, so Qt's own focus handling is done when DoEnter runs; focusOutEvent keeps
    // the same order for DoExit.
    void focusInEvent(QFocusEvent* e) override {
        Base::focusInEvent(e);
        if (control_) control_->DoEnter();
    }
    void focusOutEvent(QFocusEvent* e) override {
        Base::focusOutEvent(e);
        if (control_) control_->DoExit();
    }
    void resizeEvent(QResizeEvent* e) override {
        Base::resizeEvent(e);
        if (control_) control_->Resized();
    }
    void leaveEvent(QEvent* e) override {
        Base::leaveEvent(e);
        CancelHint();
    }
    // The control is given screen coordinates. If it returns false, or is detached, Base decides
    // what happens to the request.
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (!control_ || !control_->ContextPopup(Point{e->globalPos().x(), e->globalPos().y()}))
            Base::contextMenuEvent(e);
    }
    Control* control_;
};

using ControlWidget = Bridged<QWidget>;

// Qt controls that paint and take the mouse as Qt does; keys still reach the control.
template <class Base>
class QtMouseBridged : public Bridged<Base> {
public:
    using Bridged<Base>::Bridged;

protected:
    // Base is the Qt class here, not Bridged<Base>, so these five overrides step past the
    // forwarding. Key, focus, resize, leave and context menu events still go through Bridged.
    void paintEvent(QPaintEvent* e) override { Base::paintEvent(e); }
    void mousePressEvent(QMouseEvent* e) override { Base::mousePressEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Base::mouseReleaseEvent(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Base::mouseMoveEvent(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { Base::mouseDoubleClickEvent(e); }
};

}  // namespace ui
