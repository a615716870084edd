/*
 * Runs a modal file-open dialog with filters given as one string and an optional check box.
 * Execute builds the Qt dialog on the stack, copies the public settings in, blocks until it
 * closes, then copies the chosen files and check state out. While it is open, impl_ points at it,
 * so SelectFiles, SetCheck, Accept and Cancel can drive it, typically from the shown handler.
 * Outside Execute those calls do nothing.
 */
#include "ui/FileDialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QTimer>

namespace ui {

namespace {
// A function-local static, so the handler is constructed on first use. One handler serves every
// OpenDialog.
std::function<void(OpenDialog&)>& ShownHandler() {
    static std::function<void(OpenDialog&)> handler;
    return handler;
}

// Keeps empty pieces, so there is always one more part than separators: "a;;b" gives "a", "" and
// "b", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= text.size()) {
        size_t at = text.find(sep, from);
        if (at == std::string::npos) at = text.size();
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    return parts;
}
}  // namespace

void SetOpenDialogShownHandler(std::function<void(OpenDialog&)> handler) { ShownHandler() = std::move(handler); }

// Turns name and pattern pairs into Qt's form: "Text (*.txt)|*.txt;*.md|All|*.*" becomes "Text
// (*.txt *.md)" and "All (*)".
std::vector<std::string> FilterToNameFilters(const std::string& filter) {
    std::vector<std::string> out;
    if (filter.empty()) return out;
    std::vector<std::string> parts = Split(filter, '|');
    // Steps over pairs; a last name without a pattern is dropped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (const std::string& p : Split(parts[i + 1], ';')) {
            if (p.empty()) continue;
            if (!patterns.empty()) patterns += ' ';
            // "*.*" means every file, with or without an extension.
            patterns += p == "*.*" ? "*" : p;
        }
        // A name that already shows its patterns keeps only the Qt form.
        std::string name = parts[i];
        size_t paren = name.find(" (");
        if (paren != std::string::npos) name.erase(paren);
        out.push_back(name + " (" + patterns + ")");
    }
    return out;
}

// Both pointers refer to objects that live only during Execute and are null otherwise.
struct OpenDialog::Impl {
    QFileDialog* dialog = nullptr;
    QCheckBox* check = nullptr;
};

OpenDialog::OpenDialog() : impl_(std::make_unique<Impl>()) {}
OpenDialog::~OpenDialog() = default;

bool OpenDialog::Execute() {
    files_.clear();
    QFileDialog dialog(nullptr, QString::fromStdString(Title), QString::fromStdString(InitialDir));
    // The same dialog on every desktop, and one that tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters;
    for (const std::string& f : FilterToNameFilters(Filter)) filters << QString::fromStdString(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        int index = FilterIndex - 1;
        // FilterIndex counts from 1. A value out of range leaves Qt's default choice.
        if (index >= 0 && index < filters.size()) dialog.selectNameFilter(filters[index]);
    }
    QCheckBox* check = nullptr;
    if (!CheckCaption.empty()) {
        check = new QCheckBox(QString::fromStdString(CheckCaption), &dialog);
        check->setChecked(Checked);
        check->setEnabled(CheckEnabled);
        // The non-native dialog lays itself out in a grid; the box takes a new last row across all
        // columns.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(check, grid->rowCount(), 0, 1, grid->columnCount());
    }
    impl_->dialog = &dialog;
    impl_->check = check;
    // The zero timer fires once exec runs its event loop, so the handler meets an open dialog.
    // With the dialog as context, the call is dropped if the dialog is gone first.
    if (ShownHandler()) QTimer::singleShot(0, &dialog, [this] { ShownHandler()(*this); });
    bool ok = dialog.exec() == QDialog::Accepted;
    if (ok) {
        for (const QString& f : dialog.selectedFiles()) files_.push_back(f.toStdString());
        // Cancelling leaves Checked at its former value.
        if (check) Checked = check->isChecked();
        ok = !files_.empty();
    }
    // Cleared before the local dialog is destroyed, so later calls find null instead of a dead
    // object.
    impl_->dialog = nullptr;
    impl_->check = nullptr;
    return ok;
}

void OpenDialog::SelectFiles(const std::vector<std::string>& paths) {
    if (!impl_->dialog || paths.empty()) return;
    // The names go into the dialog's file name box, relative to the folder of
    // the first, quoted as the dialog takes several names.
    QFileInfo first(QString::fromStdString(paths.front()));
    impl_->dialog->setDirectory(first.absolutePath());
    QDir dir(first.absolutePath());
    if (paths.size() == 1) {
        impl_->dialog->selectFile(first.fileName());
        return;
    }
    // For /a/x.txt and /a/b/y.txt the box receives "x.txt" "b/y.txt", each in its own quotes.
    QString names;
    for (const std::string& p : paths) {
        if (!names.isEmpty()) names += ' ';
        names += '"' + dir.relativeFilePath(QString::fromStdString(p)) + '"';
    }
    impl_->dialog->selectFile(names);
}

void OpenDialog::SetCheck(bool checked) {
    // A disabled box keeps its state, just as it would for a user.
    if (impl_->check && impl_->check->isEnabled()) impl_->check->setChecked(checked);
}

bool OpenDialog::CheckBoxEnabled() const { return impl_->check && impl_->check->isEnabled(); }

// QFileDialog declares accept protected, while QDialog has it public. The call is virtual, so the
// file dialog's own version still runs.
void OpenDialog::Accept() {
    // Through the base: the file dialog checks the chosen names first.
    if (impl_->dialog) static_cast<QDialog*>(impl_->dialog)->accept();
}

void OpenDialog::Cancel() {
    if (impl_->dialog) impl_->dialog->reject();
}

std::vector<std::string> OpenDialog::FilterNames() const {
    std::vector<std::string> names;
    if (impl_->dialog)
        for (const QString& f : impl_->dialog->nameFilters()) names.push_back(f.toStdString());
    return names;
}

std::string OpenDialog::Directory() const {
    return impl_->dialog ? impl_->dialog->directory().absolutePath().toStdString() : std::string();
}

}  // namespace ui
