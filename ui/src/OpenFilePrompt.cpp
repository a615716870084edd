#include <QFileDialog>
#include <QStringList>

#include "ui/StdCtrls.h"

namespace ui {

namespace {
std::function<bool(const OpenFileRequest&, std::string&)> g_openPrompt;

// "Name (*.a)|*.a|Other (*.*)|*.*" -> "Name (*.a);;Other (*.*)": the names
// already carry their patterns.
QString QtFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList names;
    for (int i = 0; i < parts.size(); i += 2) names << parts[i];
    return names.join(";;");
}
}  // namespace

bool PromptForOpenFile(const OpenFileRequest& r, std::string& path) {
    if (g_openPrompt) return g_openPrompt(r, path);
    QFileDialog dialog(nullptr, QString::fromStdString(r.title), QString::fromStdString(r.directory),
                       QtFilter(r.filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QString::fromStdString(r.defaultExtension));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().front().toStdString();
    return true;
}

void SetOpenFilePrompt(std::function<bool(const OpenFileRequest&, std::string&)> prompt) {
    g_openPrompt = std::move(prompt);
}

}  // namespace ui
