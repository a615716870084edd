// What a browser window asks of the program around it; each hook may be
// empty (tests and programs set what they have).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ide::editor {
struct TEditCommandHandlers;
}

namespace ide::browser {

class TBrowseForm;

struct TBrowserHost {
    // The environment's browser options.
    bool nonRootReadOnly = false, dirViewReadOnly = false, searchResultReadOnly = false;
    // True while a compile runs: viewers turn read-only and closing waits.
    std::function<bool()> isCompiling;
    // The main window's registry: this browser became current, or closed.
    std::function<void(TBrowseForm&)> activated, closed;
    // The main window's status text.
    std::function<void(const std::string& label, const std::string& text)> showStatus;
    // A project node opens in a browser window of its own.
    std::function<void(const std::string& url)> openBrowser;
    // The browser that was activated last (for opening files from a tree).
    std::function<TBrowseForm*()> currentBrowser;
    // Runs an action of the main window ("ProjectRemove", "ProjectAdd", "ViewMessageView", ...).
    std::function<void(const std::string& action)> executeAction;
    // The "Save Modified Files" choice: names with their ticks (all ticked on
    // entry); false when the user cancels.
    std::function<bool(const std::vector<std::string>& names, std::vector<bool>& ticked)> chooseFilesToSave;
    // A Yes/No question; without a hook the answer is No.
    std::function<bool(const std::string& text)> confirm;
    // The open-file dialog adding to a project (AddToProject).
    std::function<void(bool addToProject)> openFileDialog;
    std::function<void(const std::string& text)> showError;
    // The main window's Edit and Search actions follow the editor shown: the
    // owner's handlers are installed, or with none the owner's are removed
    // (any, for a null owner).
    std::function<void(const void* owner, const ide::editor::TEditCommandHandlers* handlers)> editHandlers;
};

// The program's one host.
TBrowserHost& BrowserHost();

}  // namespace ide::browser
