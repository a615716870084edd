/*
 * Supports opening and saving from the main window. The dialog function collects the user's choice
 * and hands it to a callback, opening nothing itself; two path helpers complete a typed name and
 * recognise projects. TEditorWindows owns the editor windows it opens until CloseAll or its
 * destruction, and SaveAllBuffers works on the editor's global buffer list, independent of those
 * windows.
 */
#include "ide/app/FileCommands.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "editkernel/EkKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/util/History.h"
#include "ide/controls/dialogs/OpenDialog.h"

namespace ide::app {

// Labels and pattern lists alternate between the bars. A new kind needs its own entry and a place
// in the first one.
const std::string& OpenFileFilter() {
    static const std::string filter =
        "Tarnwick Files|*.jpr;*.java;*.idl;*.html;*.htm;*.txt;*.gif;*.jpg;*.properties"
        "|Projects (*.jpr)|*.jpr"
        "|Java Files (*.java)|*.java"
        "|IDL Files (*.idl)|*.idl"
        "|HTML Files (*.html, *.htm)|*.html;*.htm"
        "|Text Files (*.txt)|*.txt"
        "|Images (*.gif, *.jpg)|*.gif;*.jpg"
        "|Properties Files (*.properties)|*.properties"
        "|All Files (*.*)|*.*";
    return filter;
}

bool ShowOpenFileDialog(const TOpenRequest& request, const TOpenChosen& open) {
    controls::TOpenDialogSetup setup;
    setup.title = "Open";
    setup.filter = OpenFileFilter();
    setup.filterIndex = 1;
    setup.initialDir = request.initialDir;
    setup.enableAddToProject = request.addEnabled;
    setup.addToProject = request.addChecked;
    setup.help = request.help;
    std::vector<std::string> files;
    bool add = false, byName = false;
    {
        controls::TTWOpenDialogForm dialog;
        // Cancelling returns before the callback can run.
        if (!dialog.Execute(setup)) return false;
        files = dialog.Files();
        // A ticked box counts only if the request allowed adding.
        add = dialog.AddToProject() && request.addEnabled;
        byName = dialog.ClosedByOverride();
    }
    // The dialog is gone before what was chosen opens.
    if (open) open(files, add, byName);
    return true;
}

// With both Foo.jpr and Foo.java on disk, "Foo" becomes Foo.jpr for opening and Foo.java for
// adding. Lookups that fail count as "not there" instead of throwing.
std::string CompleteOpenName(const std::string& path, bool forAdd) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty() || path.back() == '.' || path.back() == '/') return path;
    fs::path p(path);
    if (p.has_extension() || fs::exists(p, ec)) return path;
    if (!forAdd && fs::is_regular_file(path + ".jpr", ec)) return path + ".jpr";
    if (fs::is_regular_file(path + ".java", ec)) return path + ".java";
    return path;
}

bool IsProjectFile(const std::string& path) {
    // Without this guard the subtraction would wrap for short names and substr would throw.
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".jpr";
}

TEditorWindows::TEditorWindows() = default;
// Closes explicitly because a vector's own destructor promises no newest-first order.
TEditorWindows::~TEditorWindows() { CloseAll(); }

// The returned pointer stays owned by windows_ and dies in CloseAll. The history is updated after
// the window exists, so a failed open leaves no entry.
editor::TEditWindow* TEditorWindows::Open(const std::string& path, int line, int column) {
    std::unique_ptr<editor::TEditWindow> w(editor::OpenEditorWindow(path, line, column));
    if (!w) throw std::runtime_error("Cannot open " + path);
    AddHistoryItem(hiOpenFiles, path);
    windows_.push_back(std::move(w));
    return windows_.back().get();
}

void TEditorWindows::CloseAll() {
    // Newest first: a second view goes before the window that owns the buffer.
    while (!windows_.empty()) windows_.pop_back();
}

int SaveAllBuffers(std::vector<std::string>& errors) {
    int saved = 0;
    // Saving may reorder the list of buffers; work on a copy.
    std::vector<editor::TEditBuffer*> buffers = editor::EditBuffers();
    for (editor::TEditBuffer* b : buffers) {
        if (!(b->GetState().stateWord & EK_STATE_MODIFIED)) continue;
        // Caught per buffer so that one failure does not stop the loop. The count rises last,
        // after both calls have succeeded, and messages are appended to whatever errors already
        // holds.
        try {
            b->Save();
            b->UpdateViews(false);
            ++saved;
        } catch (const std::exception& e) {
            errors.push_back(e.what());
        }
    }
    return saved;
}

}  // namespace ide::app
