#include "ui/StdCtrls.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QWindow>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QUrl>

#include "Bridge.h"

namespace ui {

namespace {
// A push button takes the mouse as Qt does (press, release inside, click);
// its keys still reach the control first. Return clicks the focused button.
class ButtonWidget : public QtMouseBridged<QPushButton> {
public:
    using QtMouseBridged::QtMouseBridged;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            e->accept();
            click();
            return;
        }
        QtMouseBridged::keyPressEvent(e);
    }
};
using MemoWidget = QtMouseBridged<QPlainTextEdit>;
using ListWidget = QtMouseBridged<QListWidget>;
QWidget* ParentWidget(Control* parent) { return parent ? parent->clientWidget() : nullptr; }
std::function<bool(const SaveFileRequest&, std::string&)> g_savePrompt;
}  // namespace

Button::Button(Control* parent) : Control(new ButtonWidget(this, ParentWidget(parent)), nullptr) {
    SetClient(outerWidget());
    QObject::connect(static_cast<QPushButton*>(outerWidget()), &QPushButton::clicked, [this] {
        if (OnClick) OnClick(*this);
    });
}
Button::~Button() { static_cast<ButtonWidget*>(outerWidget())->detach(); }
void Button::SetCaption(const std::string& c) { static_cast<QPushButton*>(outerWidget())->setText(QString::fromStdString(c)); }
std::string Button::Caption() const { return static_cast<QPushButton*>(outerWidget())->text().toStdString(); }
void Button::SetEnabled(bool e) { outerWidget()->setEnabled(e); }
bool Button::Enabled() const { return outerWidget()->isEnabled(); }
void Button::SetDefault(bool d) { static_cast<QPushButton*>(outerWidget())->setDefault(d); }
bool Button::IsDefault() const { return static_cast<QPushButton*>(outerWidget())->isDefault(); }
void Button::SetCancel(bool c) { outerWidget()->setProperty(kCancelButtonProperty, c); }
bool Button::IsCancel() const { return outerWidget()->property(kCancelButtonProperty).toBool(); }
void Button::Click() { static_cast<QPushButton*>(outerWidget())->click(); }

Memo::Memo(Control* parent) : Control(new MemoWidget(this, ParentWidget(parent)), nullptr) {
    SetClient(outerWidget());
    auto* m = static_cast<QPlainTextEdit*>(outerWidget());
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}
Memo::~Memo() { static_cast<MemoWidget*>(outerWidget())->detach(); }
void Memo::SetText(const std::string& text) {
    QString t = QString::fromStdString(text);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    static_cast<QPlainTextEdit*>(outerWidget())->setPlainText(t);
}
std::string Memo::Text() const { return static_cast<QPlainTextEdit*>(outerWidget())->toPlainText().toStdString(); }
std::vector<std::string> Memo::Lines() const {
    std::vector<std::string> out;
    for (const QString& l : static_cast<QPlainTextEdit*>(outerWidget())->toPlainText().split('\n'))
        out.push_back(l.toStdString());
    return out;
}
void Memo::SetReadOnly(bool r) { static_cast<QPlainTextEdit*>(outerWidget())->setReadOnly(r); }
void Memo::Append(const std::string& text) {
    auto* m = static_cast<QPlainTextEdit*>(outerWidget());
    QString t = QString::fromStdString(text);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    QTextCursor c(m->document());
    c.movePosition(QTextCursor::End);
    c.insertText(t);
    m->moveCursor(QTextCursor::End);
    m->ensureCursorVisible();
}

ListBox::ListBox(Control* parent) : Control(new ListWidget(this, ParentWidget(parent)), nullptr) {
    SetClient(outerWidget());
    auto* l = static_cast<QListWidget*>(outerWidget());
    QObject::connect(l, &QListWidget::itemClicked, [this, l](QListWidgetItem* item) {
        if (OnItemClick) OnItemClick(*this, l->row(item));
    });
}
ListBox::~ListBox() { static_cast<ListWidget*>(outerWidget())->detach(); }
void ListBox::AddItem(const std::string& t) { static_cast<QListWidget*>(outerWidget())->addItem(QString::fromStdString(t)); }
std::vector<std::string> ListBox::Items() const {
    auto* l = static_cast<QListWidget*>(outerWidget());
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
    return out;
}
void ListBox::ClickItem(int index) {
    auto* l = static_cast<QListWidget*>(outerWidget());
    if (index >= 0 && index < l->count() && OnItemClick) OnItemClick(*this, index);
}

namespace {
// The control a dialog starts in: the one focused beforehand, else the first
// that Tab reaches. Its text is selected, so that typing replaces it.
void FocusFirstControl(QWidget* window) {
    QWidget* f = window->focusWidget();
    if (!f) {
        for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(window) && w->isEnabled()) {
                f = w;
                break;
            }
        }
        if (!f) return;
        f->setFocus(Qt::TabFocusReason);
    }
    if (auto* line = qobject_cast<QLineEdit*>(f)) line->selectAll();
    if (auto* combo = qobject_cast<QComboBox*>(f); combo && combo->lineEdit()) combo->lineEdit()->selectAll();
}
}  // namespace

void ShowModal(Form& form) {
    QWidget* w = form.outerWidget();
    // A dialog belongs to the window that was active: the window manager keeps
    // it above that window and gives it the focus.
    QWidget* owner = QApplication::activeWindow();
    if (owner == w) owner = nullptr;
    if (!(w->windowFlags() & (Qt::FramelessWindowHint)) && w->windowType() == Qt::Window)
        w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    w->setWindowModality(Qt::ApplicationModal);
    if (owner && owner->windowHandle()) {
        w->winId();
        if (QWindow* h = w->windowHandle()) h->setTransientParent(owner->windowHandle());
    }
    QEventLoop loop;
    QObject::connect(qApp, &QApplication::lastWindowClosed, &loop, &QEventLoop::quit);
    bool done = false;
    auto previous = form.OnClose;
    form.OnClose = [&](Form& f) {
        done = true;
        loop.quit();
        if (previous) previous(f);
    };
    FocusFirstControl(w);
    form.Show();
    w->raise();
    w->activateWindow();
    if (w->isVisible() && !done) loop.exec();
    // The wrapper refers to this call's loop: the form's own handler comes back.
    form.OnClose = previous;
}

void SetStayOnTop(Form& form, bool onTop) {
    QWidget* w = form.outerWidget();
    bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) w->show();
}

void SetMinimumSize(Form& form, int width, int height) { form.outerWidget()->setMinimumSize(width, height); }

bool PromptForSaveFile(const SaveFileRequest& r, std::string& path) {
    if (g_savePrompt) return g_savePrompt(r, path);
    QString filter = QString::fromStdString(r.filter);
    // "Name (*.x)|*.x" -> "Name (*.x)"
    if (int bar = filter.indexOf('|'); bar >= 0) filter = filter.left(bar);
    QString start = QString::fromStdString(r.directory);
    if (!r.defaultName.empty()) start += (start.isEmpty() || start.endsWith('/') ? "" : "/") + QString::fromStdString(r.defaultName);
    QString chosen = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(r.title), start, filter);
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
    return true;
}
void SetSaveFilePrompt(std::function<bool(const SaveFileRequest&, std::string&)> prompt) { g_savePrompt = std::move(prompt); }

bool ApplicationExists() { return QApplication::instance() != nullptr; }

bool OpenUrl(const std::string& url, std::string& error) {
    if (QDesktopServices::openUrl(QUrl(QString::fromStdString(url)))) return true;
    error = "No Web browser could be located.";
    return false;
}

}  // namespace ui
