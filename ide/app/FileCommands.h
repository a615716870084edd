// File Open and Save All of the main window: the IDE's open-file dialog with
// the project filter, the chosen files opened (projects through the desktop,
// other files in editor windows), and every modified editor buffer saved.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ide::editor {
class TEditWindow;
}

namespace ide::app {

// The filter of the open dialogs: "Tarnwick Files" with every kind's
// patterns, one entry per kind, then "All Files (*.*)".
const std::string& OpenFileFilter();

struct TOpenRequest {
    std::string initialDir;
    bool addEnabled = false;  // the current browser shows a project
    bool addChecked = false;
    std::function<void(int helpContext)> help;
};

// Shows the IDE's open dialog (Files and Packages tabs); on OK calls open
// with the chosen files, or with the one dotted name typed or picked on the
// "Packages" tab (byName), and the state of the "&Add to Project" box.
// Answers whether OK was pressed.
using TOpenChosen = std::function<void(const std::vector<std::string>&, bool add, bool byName)>;
bool ShowOpenFileDialog(const TOpenRequest& request, const TOpenChosen& open);

// A name typed without an extension that names no file: opening tries
// name + ".jpr", then name + ".java"; adding to a project only ".java".
// Any other name comes back as it is.
std::string CompleteOpenName(const std::string& path, bool forAdd);

// Whether the file is a project file (opened in a browser, not an editor).
bool IsProjectFile(const std::string& path);

// The editor windows the main window opened; closing the main window closes them.
class TEditorWindows {
public:
    TEditorWindows();
    ~TEditorWindows();
    // Opens the file in an editor window (a new view of an open buffer) and
    // records it in the open-files history. Raises what opening raises.
    editor::TEditWindow* Open(const std::string& path, int line = 0, int column = 1);
    const std::vector<std::unique_ptr<editor::TEditWindow>>& Windows() const { return windows_; }
    void CloseAll();

private:
    std::vector<std::unique_ptr<editor::TEditWindow>> windows_;
};

// Saves every modified editor buffer. A buffer that cannot be saved stays
// modified and its message is collected; the others are saved all the same.
// Answers the number saved.
int SaveAllBuffers(std::vector<std::string>& errors);

}  // namespace ide::app
