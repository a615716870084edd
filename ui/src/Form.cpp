#include "ui/Form.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

#include "Bridge.h"
#include "ui/Menus.h"

namespace ui {

namespace {
class FormWidget : public Bridged<QWidget> {
public:
    FormWidget(Form* f, Qt::WindowFlags flags) : Bridged(f), form_(f) { setWindowFlags(flags); }
    void closeEvent(QCloseEvent* e) override {
        QWidget::closeEvent(e);
        if (form_ && form_->OnClose) form_->OnClose(*form_);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowDeactivate && form_ && form_->OnDeactivate) form_->OnDeactivate(*form_);
        return Bridged::event(e);
    }
    Form* form_;
};

class EditWidget : public Bridged<QLineEdit> {
public:
    using Bridged::Bridged;
};
}  // namespace

Form::Form(Style style)
    : Control(new FormWidget(this, style == Style::BorderlessPopup ? Qt::Popup | Qt::FramelessWindowHint
                                   : style == Style::Hint          ? Qt::ToolTip | Qt::FramelessWindowHint
                                                                   : Qt::Window),
              nullptr) {
    SetClient(outerWidget());
    outerWidget()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void Form::SetCaption(const std::string& c) { outerWidget()->setWindowTitle(QString::fromStdString(c)); }
void Form::Close() { outerWidget()->close(); }
void Form::Activate() {
    outerWidget()->activateWindow();
    outerWidget()->raise();
}

Label::Label(Control* parent) : Control(parent) {}
void Label::SetCaption(const std::string& t) {
    caption_ = t;
    Invalidate();
}
std::string Label::Caption() const { return caption_; }
void Label::Paint(Canvas& canvas, const Rect& dirty) {
    canvas.brush = Brush{color, BrushStyle::Solid};
    canvas.FillRect({0, 0, ClientWidth(), ClientHeight()});
    canvas.TextOut(0, 0, caption_);
}

Edit::Edit(Control* parent) : Control(new EditWidget(this, parent ? parent->clientWidget() : nullptr), nullptr) {
    SetClient(outerWidget());
    auto* e = static_cast<EditWidget*>(outerWidget());
    QObject::connect(e, &QLineEdit::textChanged, [this] {
        if (OnChange) OnChange(*this);
    });
}
Edit::~Edit() { static_cast<EditWidget*>(outerWidget())->detach(); }
void Edit::SetText(const std::string& t) {
    auto* e = static_cast<EditWidget*>(outerWidget());
    e->setText(QString::fromStdString(t));
    e->setCursorPosition(e->text().size());
}
std::string Edit::Text() const { return static_cast<QLineEdit*>(outerWidget())->text().toStdString(); }
void Edit::SetTextColor(Color c) {
    textColor_ = c;
    QPalette p = outerWidget()->palette();
    p.setColor(QPalette::Text, ToQColor(c));
    outerWidget()->setPalette(p);
}
void Edit::SetBorder(bool b) { static_cast<QLineEdit*>(outerWidget())->setFrame(b); }

struct PopupMenu::Impl {
    QMenu menu;
    std::unique_ptr<Menu> items;
};
PopupMenu::PopupMenu() : impl_(new Impl) {}
PopupMenu::~PopupMenu() = default;
void PopupMenu::AddItem(const std::string& caption, std::function<void()> onClick) {
    QAction* a = impl_->menu.addAction(QString::fromStdString(caption));
    QObject::connect(a, &QAction::triggered, [f = std::move(onClick)] {
        if (f) f();
    });
}
Menu& PopupMenu::Items() {
    if (!impl_->items) impl_->items = std::make_unique<Menu>("", &impl_->menu);
    return *impl_->items;
}
void PopupMenu::Popup(Point screen) {
    shownAt_ = screen;
    impl_->menu.popup(QPoint(screen.x, screen.y));
}
bool PopupMenu::IsShown() const { return impl_->menu.isVisible(); }
void PopupMenu::Hide() { impl_->menu.hide(); }

}  // namespace ui
