// The desktop files: "Tarnwick.DSK" (the main window's place and the projects
// that had a browser window open) and each project's ".dsk" (its browser
// window), the placement keys every remembering window writes and reads, the
// desktop-load bracket that holds windows back until all are in place, and
// the safe replacement of a desktop file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ide/app/BrowserSeam.h"
#include "platform/IniFile.h"
#include "ui/Control.h"
#include "ui/Form.h"
#include "ui/Types.h"

namespace ide::app {

class TMainFrame;

// The desktop-load bracket; "/UD" (immediate) keeps the depth at 0 so that
// nothing is held back.
void BeginDesktopLoad();
void EndDesktopLoad();
int DesktopLoadDepth();
void SetImmediateDesktop(bool immediate);

// The placement of one remembering window, in its section of a desktop file.
class TDesktopForm {
public:
    TDesktopForm(ui::Form& form, std::string section);
    ~TDesktopForm();
    TDesktopForm(const TDesktopForm&) = delete;
    TDesktopForm& operator=(const TDesktopForm&) = delete;

    const std::string& Section() const { return section_; }
    ui::Form& Form() { return form_; }
    // Writes the placement keys; nothing for a hidden form.
    void SaveDesktop(platform::IniFile* ini);
    // Reads them; a section without "Create"=1 changes nothing.
    void LoadDesktop(const platform::IniFile* ini);
    // Shows the form, or holds the showing back while a desktop loads.
    void Show();
    void ShowDeferred();
    // After a move or resize by the user: the handler, then the listeners.
    void PlacementChanged();
    std::function<void(TDesktopForm&)> OnPlacementChanged;
    std::vector<std::function<void(TDesktopForm&)>> PlacementListeners;

    bool Deferred() const { return deferred_; }
    bool PlacementRead() const { return placementRead_; }
    bool WasMaximisedByDesktop() const { return wasMaximised_; }
    // A move or resize by the window system: the placement change follows
    // once the window has stood still for a moment (one change per drag).
    void WindowMovedOrSized();
    bool PlacementPending() const;
    void FlushPlacement();  // the pending change now
    bool InSizeMove() const { return sizeMove_ > 0; }
    void EnterSizeMove() { ++sizeMove_; }
    void ExitSizeMove();

private:
    void Defer();
    void ApplyPlacement();

    ui::Form& form_;
    std::string section_;
    int sizeMove_ = 0;
    bool placementRead_ = false;
    bool wasMaximised_ = false;
    bool deferred_ = false;
    bool pending_ = false;
    bool wantVisible_ = false;
    int state_ = 0;
    ui::Rect rect_;
    ui::Timer settle_;
};

// Writes a desktop file safely: everything goes to "<name>.$$$" first; only
// when that is on disk does it replace the target (with keepBackup the old
// file is kept under its backup name, "<name>.~DS"). False with error (the
// old file unchanged, the temporary file removed).
bool WriteDesktopFile(const std::string& target, bool keepBackup,
                      const std::function<void(platform::IniFile&)>& write, std::string& error);
// The project desktop beside a project file ("x/A.jpr" -> "x/A.dsk").
std::string ProjectDesktopFile(const std::string& projectFile);

// "Tarnwick.DSK": the main window's placement and the projects of the browser
// windows, least recently activated first. Paths are native; rootDir is the
// root directory the project paths are stored relative to.
bool SaveIdeDesktop(const std::string& file, const std::string& rootDir, TDesktopForm& mainWindow, TMainFrame& frame,
                    bool keepBackup, std::string& error);
// Reads "Tarnwick.DSK": false when it does not exist. openProject opens a
// browser window on a project (absolute) and answers false with error.
bool RestoreIdeDesktop(const std::string& file, const std::string& rootDir, TDesktopForm* mainWindow,
                       const std::function<bool(const std::string& project, std::string& error)>& openProject,
                       std::vector<std::string>* errors = nullptr);
// A browser window's project desktop.
void LoadProjectDesktop(IBrowserWindow& browser, TDesktopForm& form);
bool SaveProjectDesktop(IBrowserWindow& browser, TDesktopForm& form, bool keepBackup, std::string& error);

}  // namespace ide::app
