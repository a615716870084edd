// TCommands: every command of the IDE as an action (113 in 11 categories),
// with its caption, hint, shortcut and help context, the update rules run in
// each idle pass and the execute handlers. The commands act on the host (the
// main window), its current browser window and the debugger controller.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ide/app/BrowserSeam.h"
#include "ui/Menus.h"

namespace ide::editor {
struct TEditCommandHandlers;
}

namespace ide::app {

// What a user is told when Run or Debug comes while a make writes class files.
inline constexpr const char* kRunWhileMaking =
    "A make is still writing class files: run the program again when the make has ended.";

// What the commands need of the main window.
class ICommandHost {
public:
    virtual ~ICommandHost() = default;
    virtual IBrowserWindow* CurrentBrowser() = 0;
    virtual int BrowserCount() = 0;
    virtual IBrowserWindow* Browser(int creationIndex) = 0;
    virtual bool IsCompiling() = 0;
    virtual IDebugControl* Debugger() = 0;  // null without a debugger controller
    virtual bool CommandLineShown() = 0;
    virtual bool StatusBarVisible() = 0;
    virtual bool SpeedBarVisible() = 0;
    virtual bool PaletteVisible() = 0;
    // Carrying out.
    virtual void ToggleCommandLine() = 0;
    virtual void ToggleStatusBar() = 0;
    virtual void ToggleSpeedBar() = 0;
    virtual void TogglePalette() = 0;
    virtual void Cascade() = 0;
    virtual void ArrangeAll() = 0;
    virtual void MinimizeAll() = 0;
    virtual void Exit() = 0;
    virtual void ShowStatusText(const std::string& label, const std::string& text) = 0;
    virtual void PostResetMessage() = 0;  // WM_USER+0x103
    virtual void ShowHelpContext(int context) = 0;
    virtual void ShowAbout() = 0;
    virtual void ShowOptions(const std::string& title, int pageSet) = 0;
    // Whether the options and project-properties dialogs are joined to this
    // program; the actions that open them are disabled, with the reason, when not.
    virtual bool CanShowOptions() { return true; }
    virtual bool CanShowProjectProperties() { return true; }
    // Builds the current node (project false) or the browser's project; rebuild when asked.
    virtual void CompileTarget(bool project, bool rebuild) = 0;
    virtual void RunOrDebug(bool debug) = 0;
    // A program run without the debugger goes on; Program Reset ends it.
    virtual bool ProgramRunning() { return false; }
    virtual void ResetProgram() {}
    // Browse Symbol (the go-to dialog, then the browse) and the class
    // hierarchy of the current browser's node.
    virtual void BrowseSymbol() {}
    virtual void ShowClassHierarchy() {}
    virtual void OpenNewBrowser(const std::string& url) = 0;
    virtual void OpenFileDialog() = 0;
    virtual void SaveAll() = 0;
    virtual void SaveActiveProject() = 0;
    virtual void ProjectProperties(int page) = 0;  // -1: the page shown last time
    // Find in Source Path (its dialog).
    virtual void FindInFiles() {}
    virtual std::string DefaultProjectDir() = 0;
    // Deletes a file; false with error.
    virtual bool DeleteFile(const std::string& path, std::string& error) = 0;
};

enum class TActionClass { Action, PopupAction, WindowClose, WindowCascade, WindowTileHorizontal, WindowTileVertical,
                          WindowMinimizeAll };

struct TActionInfo {
    const char* name;
    const char* category;
    const char* caption;
    const char* hint;  // null: the caption without "&" and a trailing "..."; "": no hint
    int helpContext;   // 0: none
    const char* shortcut;
    bool visible;
    bool enabled;      // the form's state, kept by actions without an update rule
    int tag;
    TActionClass kind;
};

// The 113 actions in the form's order.
const std::vector<TActionInfo>& ActionTable();
// The hint the table gives: the caption without "&" and without a trailing "...".
std::string DefaultHint(const std::string& caption);
std::string StripAmpersands(const std::string& text);

class TCommands {
public:
    explicit TCommands(ICommandHost& host);
    ~TCommands();

    ui::Action& operator[](const std::string& name);
    ui::Action* Find(const std::string& name);
    const std::vector<std::string>& Names() const { return names_; }
    const TActionInfo* Info(const std::string& name) const;

    // The idle pass: every update rule once.
    void UpdateAll();
    // One action's update rule; false when it has none.
    bool Update(const std::string& name);
    // Runs the action's update, then its execute handler when enabled.
    bool Execute(const std::string& name);

    // Installs or removes an execute handler from outside (the viewers' Edit
    // and Search handlers); an Edit or Search action is enabled only with one.
    void SetHandler(const std::string& name, std::function<void()> handler);
    // The shown editor's Edit and Search handlers, installed together; only
    // their owner (or a reset without one) removes them again.
    void SetViewerHandlers(const void* owner, const editor::TEditCommandHandlers& handlers);
    void ResetViewerHandlers(const void* owner = nullptr);
    const void* ViewerHandlersOwner() const { return viewerOwner_; }

    // The action ProjectMakeSelected / ProjectRebuildSelected stands for.
    std::string SelectedTarget(const std::string& name) const;

    // The make captions of a node and a project (the make driver's targets).
    static std::string ProjectMakeCaption(bool rebuild, const std::string& project, const std::string& package);
    static std::string NodeMakeCaption(bool rebuild, const std::string& node);

    // Whether a node may start (run or debug) now.
    bool NodeMayStart(IBrowserWindow& browser, const TNodeInfo* node);
    // Save, Save As and Rename of the current node.
    void SaveNode(TSaveKind kind);

private:
    struct Entry {
        const TActionInfo* info;
        std::unique_ptr<ui::Action> action;
        std::function<void(ui::Action&)> update;
        std::function<void()> execute;
        std::function<void()> outside;  // a handler installed from outside
    };
    void Bind();
    void Rule(const std::string& name, std::function<void(ui::Action&)> update);
    void Do(const std::string& name, std::function<void()> execute);
    void UpdateRunDebug(ui::Action& a, bool step);
    void UpdateSelected(ui::Action& a, const std::string& self, const std::string& node, const std::string& project);
    Entry& At(const std::string& name);

    ICommandHost& host_;
    std::map<std::string, Entry> entries_;
    std::vector<std::string> names_;
    std::map<std::string, std::string> selected_;
    const void* viewerOwner_ = nullptr;
    // Which Edit commands the shown editor can carry out now.
    std::function<bool(const std::string& action)> viewerCan_;
};

}  // namespace ide::app
