#include "ide/app/FrameDesktop.h"

#include <filesystem>

#include "ide/app/MainWindow.h"
#include "ide/util/PathForm.h"
#include "ui/Application.h"

namespace ide::app {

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
    bool found = RestoreIdeDesktop(
        IdeDesktopFile(), ToNativePath(w->Options().RootDirectory), w->Placement(),
        reopenBrowsers ? std::function<bool(const std::string&, std::string&)>(
                             [&frame](const std::string& project, std::string& error) {
                                 bool hasDsk = std::filesystem::exists(ProjectDesktopFile(project));
                                 if (frame.OpenBrowser(project, hasDsk)) return true;
                                 error = "Cannot open a browser window on " + project;
                                 return false;
                             })
                       : nullptr,
        &errors);
    for (const auto& e : errors) ui::ShowErrorMessage(e);
    return found;
}

void TFrameDesktop::Save() {
    TTarnwick* w = MainWindow();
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
    return w->Frame()->BrowserCount() == 0;
}

void TFrameDesktop::OpenFiles(const std::vector<std::string>&) {
    // Files open in a browser window; until browser windows join there is none.
}

}  // namespace ide::app
