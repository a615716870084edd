/*
 * Embeds Qt's non-native file dialog in a control, so that files can be chosen inside a larger
 * window. Accept and reject are redirected to OnAccept and OnCancel, and the dialog stays open.
 * The file name box is the single source for the selection: SelectedFiles parses it, and
 * SelectFiles writes it. Writes from code block the box's signals so that the dialog does not
 * react by changing the text again.
 */
#include "ui/FileView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QSignalBlocker>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/FileDialogs.h"

namespace ui {

namespace {

// The non-native file dialog as a child widget: its accept and reject (a
// double click on a file, Return, Escape) go to the view's owner instead of
// ending a dialog of its own.
class EmbeddedFileDialog : public QFileDialog {
public:
    explicit EmbeddedFileDialog(QWidget* parent) : QFileDialog(parent) {
        setOption(QFileDialog::DontUseNativeDialog, true);
        // Qt::Widget drops the dialog's window nature, so it sits inside its parent instead of
        // opening as a separate window.
        setWindowFlags(Qt::Widget);
        setFileMode(QFileDialog::ExistingFiles);
        setAcceptMode(QFileDialog::AcceptOpen);
        setSizeGripEnabled(false);
        // The dialog's own Open and Cancel buttons are hidden; Return, Escape and double clicks
        // still arrive through accept and reject.
        if (auto* box = findChild<QDialogButtonBox*>("buttonBox")) box->hide();
        // The name box takes every key it is given, Ctrl+Tab too: that one
        // belongs to the tabs the view sits on.
        for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    }
    std::function<void()> accepted, rejected;

    // The base version is deliberately not called, as it would check the names and close the
    // dialog. The owner decides what happens next.
    void accept() override {
        if (accepted) accepted();
    }
    void reject() override {
        if (rejected) rejected();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && parentWidget()) {
            auto* k = static_cast<QKeyEvent*>(event);
            if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && (k->modifiers() & Qt::ControlModifier)) {
                // A fresh copy goes to the parent widget, and returning true keeps the original
                // from the child. Shift+Tab arrives as Key_Backtab, so both directions are
                // covered.
                QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers(), k->text());
                QApplication::sendEvent(parentWidget(), &copy);
                return true;
            }
        }
        return QFileDialog::eventFilter(watched, event);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // The keypad's Enter carries KeypadModifier, so that one is allowed. Ctrl+Return and other
        // combinations go on to the base class.
        bool plain = !(e->modifiers() & ~Qt::KeypadModifier);
        if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            accept();
            return;
        }
        if (plain && e->key() == Qt::Key_Escape) {
            reject();
            return;
        }
        QFileDialog::keyPressEvent(e);
    }
};

}  // namespace

struct FileView::Impl {
    EmbeddedFileDialog* dialog = nullptr;
    // Found by the object name Qt gives the box; callers must handle null.
    QLineEdit* nameEdit() const { return dialog->findChild<QLineEdit*>("fileNameEdit"); }
    // With signals blocked, the dialog does not hear of the change and its completion does not
    // start.
    void setNameQuietly(const QString& text) const {
        if (QLineEdit* e = nameEdit()) {
            QSignalBlocker quiet(e);
            e->setText(text);
        }
    }
    // The dialog holds more than one item view, for its list and detail modes among others, so all
    // of them are cleared.
    void clearSelection() const {
        for (auto* view : dialog->findChildren<QAbstractItemView*>())
            if (view->selectionModel()) view->selectionModel()->clearSelection();
    }
};

FileView::FileView(Control* parent) : Control(parent), impl_(new Impl) {
    auto* layout = new QVBoxLayout(clientWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    impl_->dialog = new EmbeddedFileDialog(clientWidget());
    layout->addWidget(impl_->dialog);
    // OnAccept and OnCancel are tested when the event comes, so they can be assigned after
    // construction.
    impl_->dialog->accepted = [this] {
        if (OnAccept) OnAccept(*this);
    };
    impl_->dialog->rejected = [this] {
        if (OnCancel) OnCancel(*this);
    };
    impl_->dialog->show();
}

// The dialog widget outlives this body, since ~Control deletes it later with the client widget.
// Clearing the callbacks keeps it from calling into a FileView that is already gone. Deleting
// impl_ frees only the struct, not the dialog.
FileView::~FileView() {
    impl_->dialog->accepted = nullptr;
    impl_->dialog->rejected = nullptr;
    delete impl_;
}

// The index counts from 1, and one out of range selects nothing. An empty filter leaves the
// current filters in place.
void FileView::SetFilter(const std::string& filter, int index) {
    QStringList filters;
    for (const std::string& f : FilterToNameFilters(filter)) filters << QString::fromStdString(f);
    if (filters.isEmpty()) return;
    impl_->dialog->setNameFilters(filters);
    if (index >= 1 && index <= filters.size()) impl_->dialog->selectNameFilter(filters[index - 1]);
}

std::vector<std::string> FileView::FilterNames() const {
    std::vector<std::string> names;
    for (const QString& f : impl_->dialog->nameFilters()) names.push_back(f.toStdString());
    return names;
}

void FileView::SetDirectory(const std::string& directory) {
    impl_->dialog->setDirectory(QString::fromStdString(directory));
}

std::string FileView::Directory() const { return impl_->dialog->directory().absolutePath().toStdString(); }

void FileView::SetMultiSelect(bool multi) {
    impl_->dialog->setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
}

std::vector<std::string> FileView::SelectedFiles() const {
    // Choosing files in the list writes their names into the name box (each
    // quoted when there are several), so the box alone tells what is chosen,
    // in the order the user gave.
    std::vector<std::string> out;
    QString text = QString::fromStdString(FileNameText());
    QStringList names;
    if (text.contains('"')) {
        // Splitting "a.txt" "b c.txt" at the quotes gives empty, a.txt, a space, b c.txt and
        // empty; dropping the blank parts leaves the two names. Text without quotes is one name,
        // spaces included.
        for (const QString& part : text.split('"'))
            if (!part.trimmed().isEmpty()) names << part;
    } else if (!text.isEmpty()) {
        names << text;
    }
    QDir dir = impl_->dialog->directory();
    for (const QString& n : names) {
        // mid(1) keeps the slash, so ~/x becomes the home path followed by /x.
        QString path = n.startsWith("~/") ? QDir::homePath() + n.mid(1) : n;
        // Relative names are resolved against the shown folder, absolute ones stay as they are,
        // and cleanPath removes "." and ".." parts. Whether the file exists is not checked.
        out.push_back(QDir::cleanPath(dir.absoluteFilePath(path)).toStdString());
    }
    return out;
}

void FileView::SelectFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    QFileInfo first(QString::fromStdString(paths.front()));
    // The folder changes first, because the names written below are relative to it and
    // SelectedFiles resolves them against it.
    impl_->dialog->setDirectory(first.absolutePath());
    QDir dir(first.absolutePath());
    if (paths.size() == 1) {
        impl_->dialog->selectFile(first.fileName());
        // selectFile marks the file in the list; the box is then set directly because
        // SelectedFiles reads nothing else.
        impl_->setNameQuietly(first.fileName());
        return;
    }
    QString names;
    for (const std::string& p : paths) {
        if (!names.isEmpty()) names += ' ';
        names += '"' + dir.relativeFilePath(QString::fromStdString(p)) + '"';
    }
    // Several files are only named in the box; SetFileNameText clears any highlight in the list.
    SetFileNameText(names.toStdString());
}

std::string FileView::FileNameText() const {
    QLineEdit* e = impl_->nameEdit();
    return e ? e->text().trimmed().toStdString() : std::string();
}

void FileView::SetFileNameText(const std::string& text) {
    QLineEdit* e = impl_->nameEdit();
    if (!e) return;
    // Set as it stands: the view's own completion would select matching
    // files and write the box again from that selection.
    impl_->clearSelection();
    impl_->setNameQuietly(QString::fromStdString(text));
}

void FileView::FocusFileName() {
    if (QLineEdit* e = impl_->nameEdit()) e->setFocus();
}

}  // namespace ui
