/*
 * Remembers where windows stood and which projects were open, and brings them back without showing
 * them one by one while files are still being read. Inside a load bracket TDesktopForm objects
 * enter a shared deferred list; closing the outermost bracket takes the list over and lets those
 * forms appear with their stored placement. In the other direction a settle timer folds a burst of
 * move events into one placement change. Both restore functions open the bracket, so it counts
 * nesting, and both kinds of desktop file are written through WriteDesktopFile.
 */
#include "ide/app/Desktop.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "ide/app/MainFrame.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"
#include "platform/FileReplace.h"
#include "ui/AppEvents.h"
#include "ui/Menus.h"

namespace ide::app {

namespace fs = std::filesystem;

namespace {
int loadDepth = 0;
bool immediate = false;
// Forms may go away while the deferred ones are shown: the list is locked.
std::recursive_mutex deferredLock;
// Holds plain pointers: a form enters itself in Defer and its destructor takes it out again.
std::vector<TDesktopForm*> deferredForms;
// The project file whose browser window is reading its desktop just now.
std::string restoringProject;

std::string ReplaceExtension(const std::string& path, const std::string& ext) {
    fs::path p(path);
    p.replace_extension(ext);
    return p.string();
}
}  // namespace

void BeginDesktopLoad() {
    // An immediate load is not counted; the matching EndDesktopLoad copes because it does not take
    // the depth below 0.
    if (!immediate) ++loadDepth;
}

void EndDesktopLoad() {
    if (loadDepth > 0) --loadDepth;
    // With two brackets open the first close goes from 2 to 1 and returns here; the second reaches
    // 0 and shows the forms.
    if (loadDepth > 0) return;
    std::vector<TDesktopForm*> forms;
    {
        std::lock_guard<std::recursive_mutex> lock(deferredLock);
        // The swap empties the shared list, so a form deferred while these are shown joins a fresh
        // list and not the one being walked.
        forms.swap(deferredForms);
    }
    for (TDesktopForm* f : forms) {
        std::lock_guard<std::recursive_mutex> lock(deferredLock);
        f->ShowDeferred();
    }
}

int DesktopLoadDepth() { return loadDepth; }
void SetImmediateDesktop(bool on) {
    immediate = on;
    // Dropping the depth shows nothing by itself; forms already on the list wait for the next
    // EndDesktopLoad, which goes through at depth 0.
    if (on) loadDepth = 0;
}

// ---- TDesktopForm ------------------------------------------------------------------

namespace {
// How long a window must stand still before a drag counts as ended.
constexpr int kSettleMs = 300;
}  // namespace

TDesktopForm::TDesktopForm(ui::Form& form, std::string section) : form_(form), section_(std::move(section)) {
    // A form made inside a bracket is held back from the start, even if its LoadDesktop is never
    // called.
    if (loadDepth > 0) Defer();
    settle_.SetInterval(kSettleMs);
    settle_.OnTimer = [this] { FlushPlacement(); };
    ui::SetMoveResizeHandler(form_, [this] { WindowMovedOrSized(); });
}

void TDesktopForm::WindowMovedOrSized() {
    if (!form_.Visible()) return;
    // A drag brings many of these calls. Counting up only from 0 lets the single ExitSizeMove in
    // FlushPlacement bring the counter back to 0.
    if (sizeMove_ == 0) ++sizeMove_;
    settle_.SetEnabled(true);  // restarts the wait
}

bool TDesktopForm::PlacementPending() const { return settle_.Enabled(); }

void TDesktopForm::FlushPlacement() {
    // The timer's enabled state is the pending mark, so a second flush does nothing. It is cleared
    // before the handlers run, so they see no pending change.
    if (!settle_.Enabled()) return;
    settle_.SetEnabled(false);
    ExitSizeMove();
}

TDesktopForm::~TDesktopForm() {
    // The handler captures this, so it must come off before the object goes. The form is held by
    // reference and has to outlive this object.
    ui::SetMoveResizeHandler(form_, {});
    std::lock_guard<std::recursive_mutex> lock(deferredLock);
    deferredForms.erase(std::remove(deferredForms.begin(), deferredForms.end(), this), deferredForms.end());
}

void TDesktopForm::Defer() {
    if (deferred_) return;
    deferred_ = true;
    std::lock_guard<std::recursive_mutex> lock(deferredLock);
    deferredForms.push_back(this);
}

void TDesktopForm::SaveDesktop(platform::IniFile* ini) {
    if (!ini || !form_.Visible()) return;
    ui::WindowState state = ui::GetWindowState(form_);
    ui::Rect r = ui::NormalBounds(form_);
    ini->WriteBool(section_, "Create", true);
    ini->WriteBool(section_, "Visible", true);
    ini->WriteInteger(section_, "State", static_cast<int>(state));
    ini->WriteInteger(section_, "Left", r.left);
    ini->WriteInteger(section_, "Top", r.top);
    ini->WriteInteger(section_, "Width", r.Width());
    ini->WriteInteger(section_, "Height", r.Height());
    ini->WriteInteger(section_, "ClientWidth", form_.ClientWidth());
    ini->WriteInteger(section_, "ClientHeight", form_.ClientHeight());
}

void TDesktopForm::LoadDesktop(const platform::IniFile* ini) {
    if (!ini) return;
    if (!deferred_ && loadDepth > 0) Defer();
    // Leaves the form as it is, but the Defer above has already happened, so a later Show is still
    // held back.
    if (ini->ReadInteger(section_, "Create", 0) != 1) return;
    bool visible = ini->ReadBool(section_, "Visible", false);
    state_ = static_cast<int>(ini->ReadInteger(section_, "State", 0));
    if (state_ < 0 || state_ > 2) state_ = 0;
    ui::Rect cur = form_.BoundsRect();
    int left = static_cast<int>(ini->ReadInteger(section_, "Left", cur.left));
    int top = static_cast<int>(ini->ReadInteger(section_, "Top", cur.top));
    int width = static_cast<int>(ini->ReadInteger(section_, "Width", cur.Width()));
    int height = static_cast<int>(ini->ReadInteger(section_, "Height", cur.Height()));
    // The file stores a size, the rectangle holds edges: Left 10, Top 20, Width 300, Height 200
    // gives 10, 20, 310, 220. A missing key falls back to the form's present bounds.
    rect_ = {left, top, left + width, top + height};
    form_.SetBounds(rect_.left, rect_.top, rect_.Width(), rect_.Height());
    // A deferred form keeps rect_ and state_ for ShowDeferred; otherwise the placement takes
    // effect at once.
    if (deferred_)
        pending_ = true;
    else
        ApplyPlacement();
    if (state_ == 2) {
        wasMaximised_ = pending_;
    } else {
        int cw = static_cast<int>(ini->ReadInteger(section_, "ClientWidth", -1));
        int ch = static_cast<int>(ini->ReadInteger(section_, "ClientHeight", -1));
        if (cw >= 0 && ch >= 0) {
            ui::Rect b = form_.BoundsRect();
            // The stored client size wins over the outer size, so a frame of another thickness
            // does not change the usable area. With ClientWidth 400, outer width 416 and client
            // width 410, the new outer width is 400 + 6 = 406.
            form_.SetBounds(b.left, b.top, cw + (b.Width() - form_.ClientWidth()), ch + (b.Height() - form_.ClientHeight()));
        }
    }
    wantVisible_ = visible;
    if (visible)
        Show();
    else if (!deferred_)
        form_.Hide();
    placementRead_ = true;
}

void TDesktopForm::ApplyPlacement() {
    form_.SetBounds(rect_.left, rect_.top, rect_.Width(), rect_.Height());
    ui::SetWindowState(form_, static_cast<ui::WindowState>(state_));
}

void TDesktopForm::Show() {
    if (deferred_) {
        wantVisible_ = true;  // shown when the desktop-load bracket closes
        return;
    }
    form_.Show();
}

void TDesktopForm::ShowDeferred() {
    // Cleared first, so that a Show called from here on acts directly instead of being held back
    // again.
    deferred_ = false;
    if (wantVisible_) form_.Show();
    if (pending_) {
        ApplyPlacement();
        pending_ = false;
    }
}

void TDesktopForm::ExitSizeMove() {
    if (sizeMove_ > 0) --sizeMove_;
    if (sizeMove_ == 0) PlacementChanged();
}

void TDesktopForm::PlacementChanged() {
    // The handler is skipped while a move is being counted; the listeners below run on every call.
    if (!InSizeMove() && OnPlacementChanged) OnPlacementChanged(*this);
    for (auto& l : PlacementListeners) l(*this);
}

// ---- files -------------------------------------------------------------------------

bool WriteDesktopFile(const std::string& target, bool keepBackup,
                      const std::function<void(platform::IniFile&)>& write, std::string& error) {
    // The temporary file lies beside the target, "x/A.dsk" giving "x/A.$$$", so the final
    // replacement stays within one directory.
    std::string temp = ReplaceExtension(target, ".$$$");
    platform::IniFile ini(temp);
    write(ini);
    std::error_code ec;
    if (!ini.SaveAs(temp, error) || !platform::SyncFileToDisk(temp, error)) {
        // fs::remove also deletes an empty directory, so a directory that happens to bear the
        // temporary name is left alone.
        if (!fs::is_directory(temp, ec)) fs::remove(temp, ec);
        return false;
    }
    if (keepBackup && fs::exists(target, ec)) {
        // The old file stays in place until the new one replaces it in one step.
        std::string backup = ToNativePath(MakeBackupFileName(ToInternalPath(target)));
        fs::remove(backup, ec);
        fs::copy_file(target, backup, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "Cannot write the backup " + backup + ": " + ec.message();
            fs::remove(temp, ec);
            return false;
        }
    }
    // This comes last: a failure up to here has not touched the target.
    if (!platform::ReplaceFileAtomically(temp, target, error)) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::string ProjectDesktopFile(const std::string& projectFile) { return ReplaceExtension(projectFile, ".dsk"); }

bool SaveIdeDesktop(const std::string& file, const std::string& rootDir, TDesktopForm& mainWindow, TMainFrame& frame,
                    bool keepBackup, std::string& error) {
    std::string root = ToInternalPath(rootDir);
    return WriteDesktopFile(file, keepBackup, [&](platform::IniFile& ini) {
        mainWindow.SaveDesktop(&ini);
        const auto& list = frame.ActivationList();
        int n = 0;
        // Written back to front, so that reopening them in file order ends with the window at the
        // front of the activation list.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (!(*it)->HasProject()) continue;
            std::string rel = MakePathRelative(root, ToInternalPath((*it)->ProjectFile()));
            // Turns ".\Proj\A.jpr" into "Proj\A.jpr"; the restore makes it absolute against the
            // same root.
            if (rel.rfind(".\\", 0) == 0) rel.erase(0, 2);
            ini.WriteString("Browsers", "Browser" + std::to_string(n++), ToNativePath(rel));
        }
        // Windows without a project take no number, so the keys run from Browser0 to Browser(n-1)
        // without gaps.
        ini.WriteInteger("Browsers", "Count", n);
    }, error);
}

bool RestoreIdeDesktop(const std::string& file, const std::string& rootDir, TDesktopForm* mainWindow,
                       const std::function<bool(const std::string&, std::string&)>& openProject,
                       std::vector<std::string>* errors) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return false;
    platform::IniFile ini;
    std::string error;
    if (!ini.Load(file, error)) {
        if (errors) errors->push_back(error);
        return false;
    }
    BeginDesktopLoad();
    if (mainWindow) {
        ui::Rect work = ui::ScreenWorkArea();
        ui::Form& f = mainWindow->Form();
        // Sets the bounds that LoadDesktop falls back on when the file lacks the main window's
        // keys.
        f.SetBounds(work.left, work.top, work.Width(), f.BoundsRect().Height());
        mainWindow->LoadDesktop(&ini);
    }
    if (openProject) {
        long count = ini.ReadInteger("Browsers", "Count", 0);
        std::string root = ToInternalPath(rootDir);
        for (long n = 0; n < count; ++n) {
            std::string value = ini.ReadString("Browsers", "Browser" + std::to_string(n));
            if (value.empty()) continue;
            std::string path = ToNativePath(MakePathAbsolute(root, ToInternalPath(value)));
            // Skips the project whose own desktop is being read at this moment, which would
            // otherwise be opened a second time.
            if (path == restoringProject) continue;
            AddHistoryItem(hiOpenProjects, path);
            std::string why;
            // A project that fails to open adds its message and the loop goes on, so
            // EndDesktopLoad is still reached.
            if (!openProject(path, why) && errors) errors->push_back(why);
        }
    }
    EndDesktopLoad();
    return true;
}

void LoadProjectDesktop(IBrowserWindow& browser, TDesktopForm& form) {
    BeginDesktopLoad();
    restoringProject = browser.ProjectFile();
    if (!restoringProject.empty()) {
        platform::IniFile ini;
        std::string error;
        std::string file = ProjectDesktopFile(restoringProject);
        std::error_code ec;
        // A missing or unreadable project desktop is not reported; the window keeps its present
        // placement.
        if (fs::is_regular_file(file, ec) && ini.Load(file, error)) {
            form.LoadDesktop(&ini);
            browser.ReadDesktop(ini);
        }
    }
    restoringProject.clear();
    EndDesktopLoad();
}

bool SaveProjectDesktop(IBrowserWindow& browser, TDesktopForm& form, bool keepBackup, std::string& error) {
    std::string project = browser.ProjectFile();
    std::error_code ec;
    // No project, or one whose file is not on disk, counts as success: nothing is written and no
    // error is set.
    if (project.empty() || !fs::is_regular_file(project, ec)) return true;
    return WriteDesktopFile(ProjectDesktopFile(project), keepBackup, [&](platform::IniFile& ini) {
        form.SaveDesktop(&ini);
        browser.WriteDesktop(ini);
    }, error);
}

}  // namespace ide::app
