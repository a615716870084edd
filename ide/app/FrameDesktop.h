// The desktop step of the main window over its strip and the desktop files:
// "Tarnwick.DSK" beside the options file, browser windows through the frame.
#pragma once

#include "ide/app/ShellSeams.h"

namespace ide::app {

class TFrameDesktop : public IDesktop {
public:
    bool Restore(bool reopenBrowsers) override;
    void Save() override;
    bool CloseAllBrowsers() override;
    void OpenFiles(const std::vector<std::string>& files) override;
    bool RunEnvironmentStarting() override { return false; }
};

// "Tarnwick.DSK" of the options file's directory (native path).
std::string IdeDesktopFile();

}  // namespace ide::app
