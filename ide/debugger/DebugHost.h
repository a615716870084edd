// What the debugger front end asks of the IDE around it: the active browser
// window (its project, current node, editor cursor, the file shown at a line),
// the execution log, message boxes, the status line and the main window's
// restart message. The program fills it when the shell and the browsers join;
// tests put their own. Unset parts answer "nothing there".
#pragma once

#include <string>

#include "platform/Process.h"

namespace ide::ants {
class TAnt;
class TAnt_Project;
class TAntHill;
}  // namespace ide::ants

namespace ide::debugger {

class TDebugProcess;

// A browser window as the debugger sees it.
class IDebugBrowser {
public:
    virtual ~IDebugBrowser() = default;
    virtual ants::TAnt_Project* Project() = 0;
    virtual ants::TAnt* CurrentNode() = 0;
    // Its "Debug" or "Watch" tab is the active one.
    virtual bool DebugOrWatchTabActive() = 0;
    virtual bool Closing() = 0;
    // The file shown (opened when needed) in the browser at that line; the
    // file's node, or null when it cannot be shown.
    virtual ants::TAnt* ShowSourceLine(const std::string& fileName, int line) = 0;
    // The editor cursor of the current tab: false when no editor shows a file.
    virtual bool CursorLocation(std::string& fileName, int& line) = 0;
    // The word under the editor cursor (empty when none).
    virtual std::string CursorWord() = 0;
    // The browser's own debug process (the one it shows on its Debug tab).
    virtual TDebugProcess* Process() = 0;
    virtual void SelectProcess(TDebugProcess* process) = 0;
    virtual void ShowStatus(const std::string& text) = 0;
};

class IDebugHost {
public:
    virtual ~IDebugHost() = default;
    virtual ants::TAntHill* Hill() = 0;
    virtual IDebugBrowser* ActiveBrowser() { return nullptr; }
    // Opens a browser window on a project node's URL (the new-browser view).
    virtual IDebugBrowser* OpenBrowser(const std::string& /*url*/) { return nullptr; }
    virtual bool IsCompiling() { return false; }
    // The execution log: a page per program, one line at a time.
    virtual void OpenLogTab(const std::string& /*program*/) {}
    virtual void WriteLog(const std::string& /*program*/, const std::string& /*line*/) {}
    virtual void LogNotStarted(const std::string& /*program*/) {}
    // A modal error box with OK that stays on top.
    virtual void ShowError(const std::string& /*text*/) {}
    // A modal question with Yes and No; true for Yes. Without a shell: No.
    virtual bool AskYesNo(const std::string& /*text*/) { return false; }
    // The main window's status line ("Debugging", "Starting debug process...").
    virtual void ShowStatus(const std::string& /*label*/, const std::string& /*text*/) {}
    // Posts the restart-after-recompile message with the node's URL.
    virtual void PostRecompile(const std::string& /*nodeUrl*/) {}
    // Lets pending window messages run (a back end that waits calls it).
    virtual void ProcessMessages() {}
    // The working directory of a debuggee (internal form); empty: the IDE's.
    virtual std::string WorkingDirectory() { return {}; }
    // The environment the IDE gives its children (the debuggee's starts from it).
    virtual platform::Environment ChildEnvironment() { return platform::Environment::Current(); }
    // The IDE's class-name resolver: "path$$name" or empty.
    virtual std::string ResolveClassName(const std::string& /*name*/) { return {}; }
};

}  // namespace ide::debugger
