#include "ui/FileDialogs.h"
#include "ui/StdCtrls.h"

namespace ui {

namespace {
std::function<bool(const OpenFileRequest&, std::string&)> g_openPrompt;
}  // namespace

// One existing file through the open-file dialog; tests answer it directly.
bool PromptForOpenFile(const OpenFileRequest& r, std::string& path) {
    if (g_openPrompt) return g_openPrompt(r, path);
    OpenDialog dialog;
    dialog.Title = r.title;
    dialog.InitialDir = r.directory;
    dialog.Filter = r.filter;
    dialog.MultiSelect = false;
    if (!dialog.Execute()) return false;
    path = dialog.Files().front();
    return true;
}

void SetOpenFilePrompt(std::function<bool(const OpenFileRequest&, std::string&)> prompt) {
    g_openPrompt = std::move(prompt);
}

}  // namespace ui
