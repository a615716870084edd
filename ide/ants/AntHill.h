// The model root: the factory with its two node makers, the cache of parsed
// URLs, the breakpoints shown in editors and the list of open projects. What
// the model asks of the shell (status line, message boxes, file dialogs, the
// editor's class lookups) goes through TAntShellHooks, which the shell fills.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ide/ants/AntFactory.h"

namespace ide::ants {

class TAnt_Project;
class TJavaPaths;
class TAntFileSystem;
class TAntRunEnvList;

enum class AskAnswer { Yes, No, Cancel };

struct TAntShellHooks {
    std::function<void(const std::string& label, const std::string& text)> ShowStatus;
    std::function<void(const std::string& text)> ShowError;
    // "Save changes to %s?"; without a shell the answer is No.
    std::function<AskAnswer(const std::string& text)> AskYesNoCancel;
    // The save dialog of a project: (title, initial dir, file name) -> chosen path or empty.
    std::function<std::string(const std::string& title, const std::string& dir, const std::string& name)> ChooseSaveFile;
    // Editor services: "path$$name" or empty.
    std::function<std::string(const std::string& packageName)> ResolvePackagePath;
    std::function<std::string(const std::string& className)> ResolveClassName;
    // A class name as a source names it ("moxet:java:supertoclass//"): the
    // context is the source file (its package and imports count) or its directory.
    std::function<std::string(const std::string& className, const std::string& context)> ResolveClassInSource;
    // The letter case stored on disk (Linux file systems keep the given case).
    std::function<std::string(const std::string& path)> MatchFileNameCase;
    // The open-file dialog: (title, initial dir, filter, no-change-dir, must-exist) -> chosen paths.
    std::function<std::vector<std::string>(const std::string& title, const std::string& dir, const std::string& filter,
                                           bool noChangeDir, bool mustExist)>
        ChooseOpenFiles;
    // An input box: false when cancelled.
    std::function<bool(const std::string& title, const std::string& prompt, std::string& value)> InputQuery;
    // The projects of the main window's browser windows.
    std::function<std::vector<TAnt_Project*>()> CollectBrowserProjects;
    // Opens the files in the current browser window (not adding them to a project).
    std::function<void(const std::vector<std::string>& files)> OpenSelectedFiles;
    // The project of the active browser window (null when there is none).
    std::function<TAnt_Project*()> BrowserProject;
    // True while a compile runs (commands that change files wait for it).
    std::function<bool()> IsCompiling;
    // An error line of the compile status window with the file it concerns.
    std::function<void(const std::string& text, const std::string& file)> CompileStatusError;
    // Opens the class hierarchy of a node (its context menu's "Class &Hierarchy").
    std::function<void(TAnt* node)> ShowClassHierarchy;
    // A line of the compile status window.
    std::function<void(const std::string& line)> CompileStatusLine;
    // The directory watcher around a save-all.
    std::function<void(bool suspend)> SuspendWatcher;
};

// The environment options' defaults that projects take.
struct TEnvironmentDefaults {
    // Default values of project settings of category sys (key, value), in order.
    std::vector<std::pair<std::string, std::string>> ProjectSettings;
    // Default values of category idl on the project root.
    std::vector<std::pair<std::string, std::string>> IdlSettings;
    std::string DefaultJdk;
    std::string OutPath;
    std::vector<std::string> SourceEntries;
    std::vector<std::string> Libraries;
    std::string BrowsePath;
    std::string ClassPath;
    // Deployment targets and code style of the environment options.
    std::string ServletDirectory, SHTMLDirectory, ClassesDirectory;
    int BraceStyle = 0, EventStyle = 0;
    bool EventMatch = false, Autosave = false, BeansInstantiate = false;
    // The editor's options that projects show (tab characters, block indent).
    bool EditorUseTabs = false;
    int EditorBlockIndent = 2;
};

class TBPNotifyClass {
public:
    virtual ~TBPNotifyClass() = default;
    virtual void LineMoved(int line) = 0;
    virtual void LineRefreshed(int line) = 0;
};

class TAntBreakPoint {
public:
    TBPNotifyClass* Owner = nullptr;
    std::string FileURL;
    int Line = 0;
    bool Valid = false;
    bool Enabled = true;
    std::string Name;
    void SetLine(int line) {
        Line = line;
        if (Owner) Owner->LineMoved(line);
    }
};

class TAntBreakPointList {
public:
    int IndexOf(TAnt* node, int line) const;
    void AddBreakpoint(TAnt* node, int line, TBPNotifyClass* owner, const std::string& name, bool enabled, bool valid);
    void SetBreakpointState(TAnt* node, int line, bool valid);
    void RemoveBreakpoint(TAnt* node, int line);
    std::vector<TAntBreakPoint*> GetNodeBreakpoints(TAnt* node) const;
    void RefreshAll();
    int Count() const { return int(items_.size()); }
    // The editor's gutter: toggles through the debugger when the file has a node.
    void ToggleBreakpointInFile(TAntHill& hill, const std::string& path, int line);
    // Forwarders to the debugger controller (nothing without one).
    void FileOpened(TAnt* node);
    void FileClosed(TAnt* node);
    void SourceChanged(TAnt* node);
    void EditBreakpoint(TAnt* node, int line);
    void ShowExecutionPoint(TAnt* node, int line, int column, bool refresh, int process);
    void MarkNode(TAnt* node, int line) { node->markLine(line); }
    void ClearNodeMarks(TAnt* node) { node->clearLineMarks(); }

private:
    std::vector<std::unique_ptr<TAntBreakPoint>> items_;
};

class TAntProjectList {
public:
    explicit TAntProjectList(TAntHill* hill) : hill_(hill) {}
    TAnt_Project* ActiveProject() const { return active_; }
    void SetActiveProject(TAnt_Project* project);
    void SetActiveProjectQuietly(TAnt_Project* project) { active_ = project; }
    void SaveActiveProject();
    // The projects of the open browser windows.
    std::vector<TAnt_Project*> GetOpenProjects();
    // The active project's default runnable, else its first runnable source
    // (which becomes the default); null when none.
    TAnt* GetRunnableAnt();
    TAnt* GetRunnableHtml();
    // Called when the active project changes (the code-completion reset and add-in event 301).
    std::function<void(TAnt_Project*)> OnActiveProjectChanged;
    // Add-in event 301: every setting of the active project (empty: nobody).
    static inline std::function<void(TAnt_Project*)> OnAddinActiveProject;

private:
    TAntHill* hill_;
    TAnt_Project* active_ = nullptr;
};

// The nodes of the kind among a container's children, through containers
// (not packages) to the depth, each once, in order.
void CollectSourceNodes(TAnt* container, AntKind kind, int depth, std::vector<TAnt*>& out);

class TAntViewList;

class TAntHill {
public:
    TAntHill();
    ~TAntHill();
    TAntHill(const TAntHill&) = delete;
    TAntHill& operator=(const TAntHill&) = delete;

    // The program-wide root (the last one created and not yet destroyed).
    static TAntHill* Instance();

    // The cached parse of the text; parse errors propagate and nothing is stored.
    URLPtr GetURL(const std::string& text);
    void Notify(TAnt* node, bool after, int kind);
    void ShowStatus(const std::string& label, const std::string& text);
    void ShowError(const std::string& text);
    void UncacheAnt(TAnt* node);
    void RecacheAnt(TAnt* node);
    static uint32_t GetDosDateTime();

    TAntFactory& Factory() { return *factory_; }
    // The model's file system (node names to disk files and archive entries).
    TAntFileSystem& FileSystem() { return *fileSystem_; }
    TAntRunEnvList& RunEnvs() { return *runEnvs_; }
    TAntBreakPointList& BreakPoints() { return breakPoints_; }
    TAntProjectList& ProjectList() { return projectList_; }
    TAntShellHooks& Hooks() { return hooks_; }
    // The panes of the browser windows and the viewers in them.
    TAntViewList& ViewList() { return *viewList_; }
    TEnvironmentDefaults& Defaults() { return defaults_; }
    // The default paths of projects (the environment's TJavaPaths).
    TJavaPaths& DefaultPaths() { return *defaultPaths_; }
    // The program directory (internal form, no trailing backslash).
    std::string ProgramDirectory() const;
    void SetProgramDirectory(std::string dir) { programDir_ = std::move(dir); }

    // Called with (node, after, kind) for every change (the view list and the
    // browse list of the browser windows).
    std::function<void(TAnt*, bool, int)> OnNotify;

private:
    std::unique_ptr<TAntFileSystem> fileSystem_;
    std::unique_ptr<TAntRunEnvList> runEnvs_;
    std::unique_ptr<TAntFactory> factory_;
    std::unique_ptr<TAntViewList> viewList_;
    std::mutex urlLock_;
    std::unordered_map<std::string, URLPtr> urlCache_;
    TAntBreakPointList breakPoints_;
    TAntProjectList projectList_{this};
    TAntShellHooks hooks_;
    TEnvironmentDefaults defaults_;
    std::unique_ptr<TJavaPaths> defaultPaths_;
    std::string programDir_;
    TAntHill* previous_ = nullptr;
};

}  // namespace ide::ants
