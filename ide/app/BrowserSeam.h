// What the main window's commands, menus, desktop and window registry ask of
// a browser window and of the debugger controller. The browser windows and the
// debugger front end implement these; until they join, the main window runs
// with no browser window and no debugger.
#pragma once

#include <string>

#include "platform/IniFile.h"

namespace ui {
class Form;
}

namespace ide::app {

// The browser's current node as the commands see it.
struct TNodeInfo {
    std::string name;         // display name
    std::string fileName;     // the file behind the node (may be empty)
    std::string url;
    std::string packageName;  // for a Java file of a package
    bool readOnly = false;
    bool canPrint = false;
    bool runnable = false;
    bool isProject = false;
    bool canBuild = false;     // a buildable file
    bool isHtml = false;
    bool isJava = false;
    bool isClassFile = false;  // a Java node of a class file
    bool isContainerKind = false;  // project, work set, system, hierarchy or search result node
    bool modified = false;
};

enum class TSaveKind { Save, SaveAs, Rename };

class IBrowserWindow {
public:
    virtual ~IBrowserWindow() = default;
    virtual ui::Form& Window() = 0;

    // Project and node.
    virtual bool HasProject() = 0;
    virtual std::string ProjectName() = 0;
    virtual std::string ProjectFile() = 0;  // absolute; empty without a project
    virtual std::string DefaultRunnable() = 0;  // the project's default runnable path or first runnable URL
    virtual bool RemoteDebugging() = 0;
    // False when the browser has no current node.
    virtual bool CurrentNode(TNodeInfo& node) = 0;
    virtual std::string DisplayName() = 0;  // the project's, else the current node's, else empty

    // Queries of the enable rules.
    virtual bool Printing() = 0;
    virtual bool CanGoHome() = 0;
    virtual bool CanGoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual bool CanRefresh() = 0;
    virtual std::string BackDescription() = 0;
    virtual std::string ForwardDescription() = 0;
    virtual bool CanAddToProject() = 0;
    virtual bool CanRemoveFromProject() = 0;
    virtual bool IsDebugTabActive() = 0;
    virtual bool CurtainDown() = 0;
    virtual bool MessagePaneShown() = 0;
    virtual bool NavigationPaneShown() = 0;
    virtual bool StructurePaneShown() = 0;
    virtual bool HasTab(int kind) = 0;
    virtual int CurrentTabKind() = 0;
    virtual int MessageCount() = 0;
    virtual bool EditorViewerOnCurrentTab() = 0;  // the editor-and-HTML viewer shows the tab's node

    // Operations.
    virtual bool Close() = 0;  // false when the browser refuses to close
    virtual void Print() = 0;
    virtual void GoHome() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void AddToProject() = 0;
    virtual void RemoveFromProject() = 0;
    virtual void ToggleCurtain() = 0;
    virtual void NextPage(bool forward) = 0;
    virtual void NextMessage(bool forward) = 0;
    virtual void ToggleMessagePane() = 0;
    virtual void ToggleNavigationPane() = 0;
    virtual void ToggleStructurePane() = 0;
    virtual void ActivateTab(int kind) = 0;
    virtual void FocusNextPane(bool forward) = 0;
    virtual void ShowUrl(const std::string& url) = 0;
    // Saves the current node (asking for a name for Save As and Rename); the
    // node's file name afterwards, or false when the save failed or was cancelled.
    virtual bool SaveCurrentNode(TSaveKind kind, std::string& newFileName, std::string& error) = 0;
    virtual void NodeSaved() = 0;

    // The project desktop's keys of this window (besides its placement).
    virtual void WriteDesktop(platform::IniFile& ini) = 0;
    virtual void ReadDesktop(const platform::IniFile& ini) = 0;
};

// The debugger controller as the commands see it.
class IDebugControl {
public:
    virtual ~IDebugControl() = default;
    virtual bool SessionActive() = 0;
    virtual bool SessionStopped() = 0;
    virtual bool CanRunToEndOfMethod() = 0;
    virtual std::string RunningFile() = 0;
    // "StepOver", "TraceInto", "PrepareStep", "RunToCursor", "RunToEndOfMethod",
    // "ShowExecutionPoint", "Pause", "Reset", "AddWatch", "Inspect",
    // "EvaluateModify", "AddBreakpoint", "ShowBreakpoints", "ShowExecutionLog",
    // "ShowContext", "ShowLoadedClasses".
    virtual void Command(const std::string& name) = 0;
    // Run (debug false) and Debug ask first: true when the debugger resumed
    // the target it already runs, so nothing else starts.
    virtual bool ResumeTarget(bool /*debug*/) { return false; }
};

}  // namespace ide::app
