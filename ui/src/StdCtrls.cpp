/*
 * Builds the button, memo and list box controls on Qt widgets, and supplies the modal form loop
 * and the common prompts. Each control creates a bridged widget, turns Qt signals into its On...
 * callbacks, and detaches the widget in its destructor. List reordering runs from a drop on the Qt
 * list to the control's reorder handler, which has to move the row itself. ShowModal blocks in a
 * local event loop until the form's OnClose ends it. The folder, input, question and save prompts
 * each check a process-wide replacement function first and open a Qt dialog if none is set.
 */
#include "ui/StdCtrls.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QWindow>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMessageBox>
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
        // Shift and the keypad flag are not in this mask, so Shift+Return and the keypad's Enter
        // click as well. With Ctrl, Alt or Meta held the key takes the ordinary path.
        if (enter && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // Accepting the event stops Qt from offering it to the parent widgets, so one key
            // press cannot both click this button and be acted on further up.
            e->accept();
            click();
            return;
        }
        QtMouseBridged::keyPressEvent(e);
    }
};
using MemoWidget = QtMouseBridged<QPlainTextEdit>;
// A list that can reorder its own items by drag and drop: the control's
// handler decides; Qt moves nothing itself.
class ListWidget : public QtMouseBridged<QListWidget> {
public:
    using QtMouseBridged::QtMouseBridged;
    // The point is in viewport coordinates. Below the last row the result is count(), one past the
    // end, which MoveItem ignores; a handler that moves rows with it must first bring the number
    // down to count() - 1.
    int DropRow(QPoint p) const {
        QModelIndex i = indexAt(p);
        return i.isValid() ? i.row() : count();
    }

protected:
    // Return and Escape, once the control has seen them, go on to the form
    // (its default and cancel buttons), as in a dialog's list elsewhere.
    void keyPressEvent(QKeyEvent* e) override {
        QtMouseBridged::keyPressEvent(e);
        int k = e->key();
        bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (k == Qt::Key_Escape || k == Qt::Key_Return || k == Qt::Key_Enter)) e->ignore();
    }
    // The dragged row is taken to be the current one, so dropping on the current row is refused as
    // no move. The null check covers a widget whose control has been detached.
    bool Accepts(QDropEvent* e) const {
        auto* box = static_cast<ListBox*>(control());
        return box && box->reorder && e->source() == this && count() >= 2 &&
               DropRow(e->position().toPoint()) != currentRow();
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        // Qt sends move events only after the enter event is accepted, so a drag from this list is
        // let in here and judged row by row in dragMoveEvent.
        if (e->source() == this) e->acceptProposedAction(); else e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (Accepts(e)) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
    }
    void dropEvent(QDropEvent* e) override {
        if (!Accepts(e)) return e->ignore();
        // The action must stay a copy: after a drop reported as a move, Qt's item view removes the
        // dragged row from the source, on top of whatever the handler did.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        auto* box = static_cast<ListBox*>(control());
        box->reorder(*box, currentRow(), DropRow(e->position().toPoint()));
    }
};
QWidget* ParentWidget(Control* parent) { return parent ? parent->clientWidget() : nullptr; }
// Set through SetSaveFilePrompt; while it is empty, PromptForSaveFile opens the Qt dialog.
std::function<bool(const SaveFileRequest&, std::string&)> g_savePrompt;
}  // namespace

Button::Button(Control* parent) : Control(new ButtonWidget(this, ParentWidget(parent)), nullptr) {
    SetClient(outerWidget());
    // Mouse clicks, Return and Click() all end in Qt's clicked signal, so OnClick has this single
    // source.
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
// Qt's push button has a default flag but no cancel flag, so this one lives in a dynamic property
// on the widget, where code holding just the widget can read it. A button that was never marked
// reads as false.
void Button::SetCancel(bool c) { outerWidget()->setProperty(kCancelButtonProperty, c); }
bool Button::IsCancel() const { return outerWidget()->property(kCancelButtonProperty).toBool(); }
// Qt ignores click() on a disabled button, so OnClick is not raised then.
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
    // The pair has to be replaced before the lone '\r'. In the other order "a\r\nb" would become
    // "a\n\nb", with an extra empty line.
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    static_cast<QPlainTextEdit*>(outerWidget())->setPlainText(t);
}
std::string Memo::Text() const { return static_cast<QPlainTextEdit*>(outerWidget())->toPlainText().toStdString(); }
std::vector<std::string> Memo::Lines() const {
    std::vector<std::string> out;
    // Empty parts are kept: an empty memo gives one empty string, and "a\n" gives "a" and "".
    for (const QString& l : static_cast<QPlainTextEdit*>(outerWidget())->toPlainText().split('\n'))
        out.push_back(l.toStdString());
    return out;
}
void Memo::SetReadOnly(bool r) { static_cast<QPlainTextEdit*>(outerWidget())->setReadOnly(r); }
void Memo::SetWordWrap(bool wrap) {
    static_cast<QPlainTextEdit*>(outerWidget())
        ->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
bool Memo::WordWrap() const {
    return static_cast<QPlainTextEdit*>(outerWidget())->lineWrapMode() != QPlainTextEdit::NoWrap;
}
void Memo::SelectAll() { static_cast<QPlainTextEdit*>(outerWidget())->selectAll(); }
bool Memo::HasSelection() const { return static_cast<QPlainTextEdit*>(outerWidget())->textCursor().hasSelection(); }
std::string Memo::SelectedText() const {
    // Qt marks line breaks in a selection with the paragraph separator.
    QString t = static_cast<QPlainTextEdit*>(outerWidget())->textCursor().selectedText();
    t.replace(QChar::ParagraphSeparator, '\n');
    return t.toStdString();
}
void Memo::CopySelection() { static_cast<QPlainTextEdit*>(outerWidget())->copy(); }
// Adds the text directly after the last character, with no line break of its own; a caller who
// wants a new line must include it.
void Memo::Append(const std::string& text) {
    auto* m = static_cast<QPlainTextEdit*>(outerWidget());
    QString t = QString::fromStdString(text);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    // A separate cursor on the document does the insertion, so the text goes to the end wherever
    // the user's cursor is, and it works in a read-only memo too.
    QTextCursor c(m->document());
    c.movePosition(QTextCursor::End);
    c.insertText(t);
    // Moving the visible cursor scrolls the view to the new text, but it also drops the user's
    // selection.
    m->moveCursor(QTextCursor::End);
    m->ensureCursorVisible();
}

ListBox::ListBox(Control* parent) : Control(new ListWidget(this, ParentWidget(parent)), nullptr) {
    SetClient(outerWidget());
    auto* l = static_cast<QListWidget*>(outerWidget());
    QObject::connect(l, &QListWidget::itemClicked, [this, l](QListWidgetItem* item) {
        if (OnItemClick) OnItemClick(*this, l->row(item));
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, [this, l](QListWidgetItem* item) {
        if (OnItemDblClick) OnItemDblClick(*this, l->row(item));
    });
    // This signal follows the current row however it changes, so SetItemIndex and row removal can
    // raise OnSelect too, and ItemIndex may then be -1.
    QObject::connect(l, &QListWidget::currentRowChanged, [this](int) {
        if (OnSelect) OnSelect(*this);
    });
}
ListBox::~ListBox() {
    // The connected lambdas capture this control. Signals are blocked first so that rows going
    // away during teardown cannot call into a half-destroyed list box.
    outerWidget()->blockSignals(true);
    static_cast<ListWidget*>(outerWidget())->detach();
}
namespace {
QListWidget* ListOf(const ListBox* b) { return static_cast<QListWidget*>(b->outerWidget()); }
void MakeCheckable(QListWidgetItem* item, bool on) {
    if (!on) return;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box only for an item that has a check state; the flag alone would show
    // nothing.
    item->setCheckState(Qt::Unchecked);
}
}  // namespace
int ListBox::Count() const { return ListOf(this)->count(); }
std::string ListBox::Item(int i) const {
    auto* it = ListOf(this)->item(i);
    // Qt returns null for an index outside the list, which reads here as an empty string.
    return it ? it->text().toStdString() : std::string();
}
void ListBox::SetItem(int i, const std::string& text) {
    if (auto* it = ListOf(this)->item(i)) it->setText(QString::fromStdString(text));
}
void ListBox::SetItems(const std::vector<std::string>& items) {
    Clear();
    for (const auto& t : items) AddItem(t);
}
void ListBox::InsertItem(int i, const std::string& text) {
    auto* l = ListOf(this);
    auto* item = new QListWidgetItem(QString::fromStdString(text));
    MakeCheckable(item, l->property("ui_checkable").toBool());
    // The list takes ownership of the item. Qt clamps the row, so a negative index inserts at the
    // front and one past the end appends.
    l->insertItem(i, item);
}
void ListBox::DeleteItem(int i) {
    auto* l = ListOf(this);
    // takeItem hands the item back to the caller, so it must be deleted here.
    if (i >= 0 && i < l->count()) delete l->takeItem(i);
}
// The target is the row's index after the move. For A, B, C, moving 0 to 2 takes out A, leaving B,
// C, and inserts it at 2, giving B, C, A.
void ListBox::MoveItem(int from, int to) {
    auto* l = ListOf(this);
    if (from < 0 || from >= l->count() || to < 0 || to >= l->count() || from == to) return;
    // Taking the current row out makes Qt choose another one, so this is noted beforehand and
    // restored after the insertion. OnSelect may run in between.
    bool current = l->currentRow() == from;
    QListWidgetItem* item = l->takeItem(from);
    l->insertItem(to, item);
    if (current) l->setCurrentRow(to);
}
void ListBox::Clear() { ListOf(this)->clear(); }
int ListBox::ItemIndex() const {
    auto* l = ListOf(this);
    QListWidgetItem* it = l->currentItem();
    // Qt can keep a current item that is not selected; that counts as no choice and gives -1.
    return it && it->isSelected() ? l->row(it) : -1;
}
void ListBox::SetItemIndex(int i) {
    auto* l = ListOf(this);
    if (i < 0 || i >= l->count()) {
        // Any index outside the list means no choice. The current row and the selection are
        // separate in Qt, so both are cleared.
        l->setCurrentRow(-1);
        l->clearSelection();
    } else {
        l->setCurrentRow(i);
    }
}
void ListBox::SetItemStyle(int i, bool bold, Color textColor) {
    auto* it = ListOf(this)->item(i);
    if (!it) return;
    QFont f = it->font();
    f.setBold(bold);
    it->setFont(f);
    it->setForeground(ToQColor(textColor));
}
bool ListBox::ItemBold(int i) const {
    auto* it = ListOf(this)->item(i);
    return it && it->font().bold();
}
Color ListBox::ItemTextColor(int i) const {
    auto* it = ListOf(this)->item(i);
    return it ? FromQColor(it->foreground().color()) : 0;
}
void ListBox::SetCheckable(bool on) {
    auto* l = ListOf(this);
    // InsertItem reads this property to decide whether its new row gets a check box.
    l->setProperty("ui_checkable", on);
    // Rows already present start unticked, so turning this on a second time clears their ticks.
    for (int i = 0; i < l->count(); ++i) MakeCheckable(l->item(i), on);
}
bool ListBox::ItemChecked(int i) const {
    auto* it = ListOf(this)->item(i);
    return it && it->checkState() == Qt::Checked;
}
void ListBox::SetItemChecked(int i, bool on) {
    if (auto* it = ListOf(this)->item(i)) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}
void ListBox::SetDragReorder(std::function<void(ListBox&, int, int)> handler) {
    auto* l = ListOf(this);
    // Stored first, because the lines below test the member to decide whether dragging is on, and
    // the parameter is empty once moved from. An empty handler therefore turns reordering off.
    reorder = std::move(handler);
    l->setDragEnabled(static_cast<bool>(reorder));
    l->setAcceptDrops(static_cast<bool>(reorder));
    l->setDragDropMode(reorder ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    l->setDefaultDropAction(Qt::CopyAction);
}
// Carries out a drop without any drag events. It applies the same conditions as Accepts, except
// that the source row comes from the caller instead of the current row.
void ListBox::DropAt(int from, Point p) {
    auto* l = static_cast<ListWidget*>(outerWidget());
    int to = l->DropRow(QPoint(p.x, p.y));
    if (reorder && l->count() >= 2 && from != to) reorder(*this, from, to);
}
Rect ListBox::ItemRect(int i) const {
    auto* l = ListOf(this);
    QRect r = l->visualItemRect(l->item(i));
    QPoint o = l->viewport()->mapTo(l, QPoint(0, 0));
    // QRect's right and bottom are the last pixel inside, while Rect's lie one past it, hence the
    // + 1. A row at (0, 20) sized 100 by 18, in a viewport offset by 1, gives 1, 21, 101, 39.
    return Rect{r.left() + o.x(), r.top() + o.y(), r.right() + 1 + o.x(), r.bottom() + 1 + o.y()};
}
void ListBox::AddItem(const std::string& t) { static_cast<QListWidget*>(outerWidget())->addItem(QString::fromStdString(t)); }
std::vector<std::string> ListBox::Items() const {
    auto* l = static_cast<QListWidget*>(outerWidget());
    std::vector<std::string> out;
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
    return out;
}
// Calls the handler directly: Qt's signal is not emitted and the current row stays where it was.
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
        // The focus chain is a ring, so arriving back at the window means nothing suitable was
        // found.
        for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
            // ShowModal calls this before the form is shown, when isVisible() would still be false
            // for its children; isVisibleTo asks whether they would show along with the window.
            if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isVisibleTo(window) && w->isEnabled()) {
                f = w;
                break;
            }
        }
        if (!f) return;
        f->setFocus(Qt::TabFocusReason);
    }
    if (auto* line = qobject_cast<QLineEdit*>(f)) line->selectAll();
    // A combo box has a line edit only if it is editable.
    if (auto* combo = qobject_cast<QComboBox*>(f); combo && combo->lineEdit()) combo->lineEdit()->selectAll();
}
}  // namespace

void ShowModal(Form& form) {
    QWidget* w = form.outerWidget();
    // A dialog belongs to the window that was active: the window manager keeps
    // it above that window and gives it the focus.
    QWidget* owner = DialogOwner(w);
    // Done before Show, since changing window flags hides a window that is already up. Just the
    // type bits are swapped for Dialog; the other flags stay, and frameless or special windows are
    // left alone.
    if (!(w->windowFlags() & (Qt::FramelessWindowHint)) && w->windowType() == Qt::Window)
        w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    w->setWindowModality(Qt::ApplicationModal);
    if (owner && owner->windowHandle()) {
        // Asking for the id makes Qt create the native window now; until then windowHandle() is
        // null and no transient parent could be set.
        w->winId();
        if (QWindow* h = w->windowHandle()) h->setTransientParent(owner->windowHandle());
    }
    QEventLoop loop;
    // Ends the loop if the last window closes without this form's OnClose being called.
    QObject::connect(qApp, &QApplication::lastWindowClosed, &loop, &QEventLoop::quit);
    bool done = false;
    auto previous = form.OnClose;
    form.OnClose = [&](Form& f) {
        done = true;
        // quit() just marks the loop as finished, so the form's own handler below still runs to
        // its end before exec returns.
        loop.quit();
        if (previous) previous(f);
    };
    FocusFirstControl(w);
    form.Show();
    w->raise();
    w->activateWindow();
    // The form may already have closed while it was being shown. A quit() issued before exec has
    // no effect, so without the done test the loop would wait for a close that has already
    // happened. The form object must outlive this call, as OnClose is restored afterwards.
    if (w->isVisible() && !done) loop.exec();
    // The wrapper refers to this call's loop: the form's own handler comes back.
    form.OnClose = previous;
}

void SetStayOnTop(Form& form, bool onTop) {
    QWidget* w = form.outerWidget();
    // Read before the flag changes, because changing a window flag hides the window; a hidden form
    // stays hidden.
    bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) w->show();
}

void SetMinimumSize(Form& form, int width, int height) { form.outerWidget()->setMinimumSize(width, height); }

namespace {
std::function<bool(const FolderRequest&, std::string&)> g_folderPrompt;
std::function<bool(const std::string&, const std::string&, std::string&)> g_inputPrompt;
}  // namespace

bool PromptForFolder(const FolderRequest& r, std::string& path) {
    // A replacement decides both the result and the path by itself. With the Qt dialog, path is
    // written only when a folder was chosen, so cancelling keeps the caller's value.
    if (g_folderPrompt) return g_folderPrompt(r, path);
    // Qt's own dialog: the same on every desktop, and testable under Xvfb.
    QString chosen = QFileDialog::getExistingDirectory(DialogOwner(), QString::fromStdString(r.title),
                                                       QString::fromStdString(r.directory),
                                                       QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
    return true;
}
void SetFolderPrompt(std::function<bool(const FolderRequest&, std::string&)> p) { g_folderPrompt = std::move(p); }

bool InputQuery(const std::string& title, const std::string& prompt, std::string& text) {
    if (g_inputPrompt) return g_inputPrompt(title, prompt, text);
    // ok tells a cancelled dialog from an empty text that was confirmed; the latter returns true
    // and empties the caller's string.
    bool ok = false;
    QString v = QInputDialog::getText(DialogOwner(), QString::fromStdString(title),
                                      QString::fromStdString(prompt), QLineEdit::Normal, QString::fromStdString(text), &ok);
    if (!ok) return false;
    text = v.toStdString();
    return true;
}
void SetInputQueryPrompt(std::function<bool(const std::string&, const std::string&, std::string&)> p) {
    g_inputPrompt = std::move(p);
}

namespace {
std::function<bool(const std::string&, const std::string&)> g_question;
}
bool AskYesNo(const std::string& caption, const std::string& text) {
    // The replacement receives the text as given, with carriage returns still in it.
    if (g_question) return g_question(caption, text);
    std::string shown;
    for (char c : text)
        if (c != '\r') shown += c;
    // Yes is the preselected button, and any result other than Yes returns false.
    return QMessageBox::question(DialogOwner(), QString::fromStdString(caption),
                                 QString::fromStdString(shown), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}
void SetQuestionHandler(std::function<bool(const std::string&, const std::string&)> handler) {
    g_question = std::move(handler);
}

bool PromptForSaveFile(const SaveFileRequest& r, std::string& path) {
    if (g_savePrompt) return g_savePrompt(r, path);
    // Only the part before the first bar reaches Qt, which reads the patterns from the
    // parentheses. Further name and pattern pairs are dropped.
    QString filter = QString::fromStdString(r.filter);
    // "Name (*.x)|*.x" -> "Name (*.x)"
    if (int bar = filter.indexOf('|'); bar >= 0) filter = filter.left(bar);
    QString start = QString::fromStdString(r.directory);
    // "/tmp" and "a.txt" give "/tmp/a.txt". A directory that already ends in a slash gets no
    // second one, and without a directory the name stands alone.
    if (!r.defaultName.empty()) start += (start.isEmpty() || start.endsWith('/') ? "" : "/") + QString::fromStdString(r.defaultName);
    QString chosen = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(r.title), start, filter);
    if (chosen.isEmpty()) return false;
    path = chosen.toStdString();
    return true;
}
void SetSaveFilePrompt(std::function<bool(const SaveFileRequest&, std::string&)> prompt) { g_savePrompt = std::move(prompt); }

bool ApplicationExists() { return QApplication::instance() != nullptr; }

bool OpenUrl(const std::string& url, std::string& error) {
    // True means the desktop took the request, not that a page was loaded. The error string is
    // written on failure alone.
    if (QDesktopServices::openUrl(QUrl(QString::fromStdString(url)))) return true;
    error = "No Web browser could be located.";
    return false;
}

}  // namespace ui
