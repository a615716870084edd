/*
 * Wraps Qt's top-level window, label, line edit and popup menu as controls with std::string
 * captions and std::function callbacks. Qt events enter through the widget subclasses or signal
 * connections and leave as calls to whichever callback is set. The pieces meet at the keyboard: a
 * label's mnemonic moves the focus to its control, and a form turns leftover Return and Escape
 * keys into button clicks. Text crosses the border as UTF-8, so edit positions are converted to
 * byte offsets.
 */
#include "ui/Form.h"

#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include "Bridge.h"
#include "ui/Menus.h"

namespace ui {

namespace {
class FormWidget : public Bridged<QWidget> {
public:
    FormWidget(Form* f, Qt::WindowFlags flags) : Bridged(f), form_(f) { setWindowFlags(flags); }
    // OnClose runs after Qt's own handling of the event and gets only the form, so it is told of
    // the close rather than asked.
    void closeEvent(QCloseEvent* e) override {
        QWidget::closeEvent(e);
        if (form_ && form_->OnClose) form_->OnClose(*form_);
    }
    // The activation callbacks run before the event goes on to the base class, which still
    // receives it.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowActivate && form_ && form_->OnActivate) form_->OnActivate(*form_);
        if (e->type() == QEvent::WindowDeactivate && form_ && form_->OnDeactivate) form_->OnDeactivate(*form_);
        return Bridged::event(e);
    }
    // A key that the focused control and the form itself left alone may be a
    // dialog key: Return clicks the default button, Escape the cancel button
    // (a focused button takes Return itself).
    void keyPressEvent(QKeyEvent* e) override {
        // The base class goes first, and only a key it leaves unaccepted is tried as a dialog key.
        Bridged::keyPressEvent(e);
        if (!e->isAccepted() && form_ && ClickDialogButton(e)) e->accept();
    }
    // Shift and the keypad modifier do not stop a dialog key; Control, Alt and Meta do. Returns
    // false when no button fits, which leaves the key unaccepted.
    bool ClickDialogButton(QKeyEvent* e) {
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (!enter && e->key() != Qt::Key_Escape) return false;
        for (QPushButton* b : findChildren<QPushButton*>()) {
            // findChildren also descends into windows owned by this form, so a button in another
            // window is passed over, as is one that is hidden or disabled.
            if (b->window() != this || !b->isVisible() || !b->isEnabled()) continue;
            if (enter ? b->isDefault() : b->property(kCancelButtonProperty).toBool()) {
                b->click();
                return true;
            }
        }
        return false;
    }
    Form* form_;
};

// The edit takes the mouse as Qt does (caret, selection); its keys reach the control first.
using EditWidget = QtMouseBridged<QLineEdit>;

// Focus as a mnemonic gives it: the window activated, an edit's text selected.
void FocusByMnemonic(QWidget* w) {
    if (!w || !w->isVisible() || !w->isEnabled()) return;
    w->window()->activateWindow();
    w->setFocus(Qt::ShortcutFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(w)) line->selectAll();
    // Only an editable combo box has a line edit; for the others there is no text to select.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) combo->lineEdit()->selectAll();
}
}  // namespace

Form::Form(Style style)
    : Control(new FormWidget(this, style == Style::BorderlessPopup ? Qt::Popup | Qt::FramelessWindowHint
                                   : style == Style::Hint          ? Qt::ToolTip | Qt::FramelessWindowHint
                                                                   : Qt::Window),
              nullptr) {
    // The form has no separate client area: outer and client widget are the same.
    SetClient(outerWidget());
    // Qt then does not clear the background before painting, so painting has to cover the whole
    // area itself.
    outerWidget()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void Form::SetCaption(const std::string& c) { outerWidget()->setWindowTitle(QString::fromStdString(c)); }
void Form::Close() { outerWidget()->close(); }
void Form::Activate() {
    outerWidget()->activateWindow();
    outerWidget()->raise();
}

// A click on a label leaves the focus where it is (in the field being typed into).
Label::Label(Control* parent) : Control(parent) { outerWidget()->setProperty(kNoClickFocusProperty, true); }
void Label::SetCaption(const std::string& t) {
    caption_ = t;
    UpdateMnemonic();
    Invalidate();
}
std::string Label::Caption() const { return caption_; }
void Label::SetFocusControl(Control* control) {
    focusControl_ = control;
    UpdateMnemonic();
    Invalidate();
}
// Called when either the caption or the focus control changes, as the shortcut depends on both.
// With a control set, "&Name" gives Alt+N; without a control, or with no mnemonic in the caption,
// the key is empty and the shortcut is deleted.
void Label::UpdateMnemonic() {
    QWidget* w = outerWidget();
    // The shortcut is kept as a named child of the label's widget rather than in a field, so it is
    // found again here and dies with the widget.
    auto* shortcut = w->findChild<QShortcut*>("ui_mnemonic", Qt::FindDirectChildrenOnly);
    QKeySequence key = focusControl_ ? QKeySequence::mnemonic(QString::fromStdString(caption_)) : QKeySequence();
    if (key.isEmpty()) {
        delete shortcut;
        return;
    }
    if (!shortcut) {
        shortcut = new QShortcut(w);
        shortcut->setObjectName("ui_mnemonic");
        shortcut->setContext(Qt::WindowShortcut);
        // Reads `focusControl_` when the key is pressed, so a later change of control needs no new
        // connection.
        QObject::connect(shortcut, &QShortcut::activated, [this] {
            if (focusControl_) FocusByMnemonic(focusControl_->outerWidget());
        });
    }
    shortcut->setKey(key);
}
void Label::Paint(Canvas& canvas, const Rect& dirty) {
    canvas.brush = Brush{color, BrushStyle::Solid};
    canvas.FillRect({0, 0, ClientWidth(), ClientHeight()});
    // Without a control to focus, the caption goes to TextOut unchanged. With one, Qt draws it and
    // underlines the mnemonic letter, and font and colour must be copied from the canvas to the
    // painter by hand.
    if (!focusControl_) {
        canvas.TextOut(0, 0, caption_);
        return;
    }
    QPainter& p = *canvas.impl()->painter;
    p.setFont(ToQFont(canvas.font));
    p.setPen(ToQColor(canvas.font.color));
    p.drawText(QRect(0, 0, ClientWidth(), ClientHeight()), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
               QString::fromStdString(caption_));
}

Edit::Edit(Control* parent) : Control(new EditWidget(this, parent ? parent->clientWidget() : nullptr), nullptr) {
    SetClient(outerWidget());
    auto* e = static_cast<EditWidget*>(outerWidget());
    // textChanged comes for SetText as well as for typing, so OnChange can run inside SetText; a
    // handler that sets the text again re-enters it.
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
void Edit::SelectAll() { static_cast<QLineEdit*>(outerWidget())->selectAll(); }
std::string Edit::SelectedText() const {
    return static_cast<QLineEdit*>(outerWidget())->selectedText().toStdString();
}
namespace {
// Qt counts UTF-16 units while callers hold UTF-8, so the text before the position is encoded and
// measured: in "aéb", position 2 becomes byte offset 3. A negative position, which Qt gives for no
// selection, stays -1.
int Utf8Offset(const QLineEdit* e, int pos) { return pos < 0 ? -1 : static_cast<int>(e->text().left(pos).toUtf8().size()); }
}  // namespace
int Edit::CursorPosition() const {
    auto* e = static_cast<QLineEdit*>(outerWidget());
    return Utf8Offset(e, e->cursorPosition());
}
int Edit::SelectionStart() const {
    auto* e = static_cast<QLineEdit*>(outerWidget());
    return Utf8Offset(e, e->selectionStart());
}
// Starts from the widget's current palette, so colours other than the text colour are kept.
void Edit::SetTextColor(Color c) {
    textColor_ = c;
    QPalette p = outerWidget()->palette();
    p.setColor(QPalette::Text, ToQColor(c));
    outerWidget()->setPalette(p);
}
void Edit::SetBorder(bool b) { static_cast<QLineEdit*>(outerWidget())->setFrame(b); }

// `items` is declared after `menu` and so is destroyed first, while the QMenu it was given a
// pointer to still exists.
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
// Made on first use over the same QMenu that AddItem appends to; later calls return the same
// object.
Menu& PopupMenu::Items() {
    if (!impl_->items) impl_->items = std::make_unique<Menu>("", &impl_->menu);
    return *impl_->items;
}
// Takes screen coordinates and returns at once, without waiting for a choice; the choice arrives
// through the item's callback.
void PopupMenu::Popup(Point screen) {
    shownAt_ = screen;
    impl_->menu.popup(QPoint(screen.x, screen.y));
}
bool PopupMenu::IsShown() const { return impl_->menu.isVisible(); }
void PopupMenu::Hide() { impl_->menu.hide(); }

}  // namespace ui
