/*
 * Connects the main window to the functions that save and restore the desktop. Each method looks
 * the main window up again and gives up quietly when it or its frame is absent. Paths from the
 * options are converted to native form before they reach the file system, and reported errors end
 * up in message boxes.
 */
#include "ide/app/FrameDesktop.h"

#include <filesystem>

#include "ide/app/MainWindow.h"
#include "ide/util/PathForm.h"
#include "ide/util/TextConv.h"
#include "ui/Application.h"

namespace ide::app {

// The desktop file sits beside the options file: /cfg/Tarnwick.INI gives /cfg/Tarnwick.DSK.
// Without a main window the name is empty.
std::string IdeDesktopFile() {
    TTarnwick* w = MainWindow();
    if (!w) return {};
    std::filesystem::path ini(ToNativePath(w->Options().OptionsFile().Path()));
    return (ini.parent_path() / "Tarnwick.DSK").string();
}

bool TFrameDesktop::Restore(bool reopenBrowsers) {
    TTarnwick* w = MainWindow();
    if (!w || !w->Frame()) return false;
    TMainFrame& frame = *w->Frame();
    std::vector<std::string> errors;
    // The explicit std::function gives both branches of the conditional a common type; a null one
    // stands for not reopening browsers.
    bool found = RestoreIdeDesktop(
        IdeDesktopFile(), ToNativePath(w->Options().RootDirectory), w->Placement(),
        reopenBrowsers ? std::function<bool(const std::string&, std::string&)>(
                             [&frame](const std::string& project, std::string& error) {
                                 // Tells OpenBrowser whether the project has a desktop file of its
                                 // own.
                                 bool hasDsk = std::filesystem::exists(ProjectDesktopFile(project));
                                 if (frame.OpenBrowser(project, hasDsk)) return true;
                                 error = "Cannot open a browser window on " + project;
                                 return false;
                             })
                       : nullptr,
        &errors);
    // Shown after the restore has returned; errors do not change the answer.
    for (const auto& e : errors) ui::ShowErrorMessage(e);
    return found;
}

void TFrameDesktop::Save() {
    TTarnwick* w = MainWindow();
    // Placement is dereferenced below, so saving needs it as well as the frame.
    if (!w || !w->Frame() || !w->Placement()) return;
    std::string error;
    if (!SaveIdeDesktop(IdeDesktopFile(), ToNativePath(w->Options().RootDirectory), *w->Placement(), *w->Frame(),
                        false, error))
        ui::ShowErrorMessage(error);
}

bool TFrameDesktop::CloseAllBrowsers() {
    TTarnwick* w = MainWindow();
    if (!w || !w->Frame()) return true;
    w->Frame()->Commands().Execute("WindowCloseAll");
    // Judged by what remains after the command: a browser that stays open makes the answer false.
    return w->Frame()->BrowserCount() == 0;
}

void TFrameDesktop::OpenFiles(const std::vector<std::string>& files) {
    TTarnwick* w = MainWindow();
    if (!w || !w->Frame()) return;
    TMainFrame& frame = *w->Frame();
    for (const auto& file : files) {
        std::error_code ec;
        // Made absolute and tidied by text alone: from /w/x, "../a/./B.java" becomes /w/a/B.java.
        std::filesystem::path p = std::filesystem::absolute(file, ec).lexically_normal();
        std::string url = "file:///" + ToInternalPath(p.string());
        // A project opens in a browser of its own; other files in the current browser.
        if (AnsiCompareText(p.extension().string(), ".jpr") == 0) {
            if (IBrowserWindow* b = frame.OpenBrowser(url, std::filesystem::exists(ProjectDesktopFile(p.string()))))
                b->Window().Show();
            continue;
        }
        // Asked again for each file, since a project opened earlier in the list may have changed
        // the current browser.
        IBrowserWindow* b = frame.CurrentBrowser();
        if (!b) b = frame.OpenBrowser("", false);
        if (b) {
            b->Window().Show();
            b->ShowUrl(url);
        }
    }
}

}  // namespace ide::app
