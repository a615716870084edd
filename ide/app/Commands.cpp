/*
 * Keeps the IDE's actions in a table and gives them their state and behaviour. The TCommands
 * constructor makes one ui::Action per row, then Bind attaches rules, which set enabled, checked,
 * caption and hint from the host's state, and handlers, which do the work. Execute runs the rule,
 * refuses a disabled action and prefers a handler set from outside to the built-in one. An editor
 * lends its Edit and Search handlers through SetViewerHandlers until ResetViewerHandlers drops
 * them. Rules and handlers ask the host for the current browser and debugger at each run, since
 * both can change or be null.
 */
#include "ide/app/Commands.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>

#include "ide/editor/widgets/EditControl.h"
#include "ide/util/TextConv.h"
#include "ui/Application.h"
#include "ui/Printer.h"

namespace ide::app {

namespace {
using K = TActionClass;
// Null makes the constructor derive the hint from the caption, whereas "" in a row stays an empty
// hint.
constexpr const char* D = nullptr;  // the default hint
// clang-format off
const std::vector<TActionInfo> kActions = {
    // File
    // No handler of their own: disabled, the hint telling why.
    {"FileNew", "File", "&New...", "New (not available: no object gallery is installed)", 25202, "", true, false, 0,
     K::Action},
    {"FileNewApplication", "File", "New Applica&tion", "New Application (not available: no object gallery is installed)",
     25203, "", true, false, 0, K::Action},
    {"FileNewClass", "File", "New &Class", "New Class (not available: no object gallery is installed)", 25204, "", true,
     false, 0, K::Action},
    {"FileOpen", "File", "&Open...", D, 25205, "", true, true, 0, K::PopupAction},
    {"FileOpenProject", "File", "Open Pro&ject...", "Open Project (not available: open a project file with File Open)",
     25206, "", true, false, 0, K::Action},
    {"FileReopen", "File", "&Reopen", D, 25208, "", true, true, 0, K::Action},
    {"FileSave", "File", "&Save", D, 25207, "Ctrl+S", true, true, 0, K::Action},
    {"FileSaveAs", "File", "Save &As...", D, 25209, "", true, true, 0, K::Action},
    {"FileSaveProject", "File", "Save Pro&ject", D, 25210, "", true, true, 0, K::Action},
    {"FileSaveAll", "File", "Sa&ve All", D, 25211, "", true, true, 0, K::Action},
    {"FileClose", "File", "&Close", D, 25212, "", true, true, 0, K::Action},
    {"FilePrint", "File", "&Print...", D, 25214, "", true, true, 0, K::Action},
    {"FileExit", "File", "E&xit", D, 25216, "", true, true, 0, K::Action},
    {"FilePrintSetup", "File", "Pr&inter Setup...", "Print Setup", 25215, "", true, true, 0, K::Action},
    {"FileRename", "File", "Rena&me...", D, 25213, "", true, true, 0, K::Action},
    // Edit
    {"EditUndo", "Edit", "&Undo", D, 25221, "", true, false, 0, K::Action},
    {"EditRedo", "Edit", "&Redo", D, 25222, "", true, false, 0, K::Action},
    {"EditCut", "Edit", "Cu&t", D, 25223, "", true, false, 0, K::Action},
    {"EditCopy", "Edit", "&Copy", D, 25224, "", true, false, 0, K::Action},
    {"EditPaste", "Edit", "&Paste", D, 25225, "", true, false, 0, K::Action},
    {"EditDelete", "Edit", "&Delete", D, 25226, "", true, false, 0, K::Action},
    {"EditSelectAll", "Edit", "Se&lect All", D, 25227, "", true, false, 0, K::Action},
    {"EditAlignGrid", "Edit", "Align to &Grid", D, 1002, "", true, false, 0, K::Action},
    {"EditFront", "Edit", "Bring to &Front", D, 1003, "", true, false, 0, K::Action},
    {"EditBack", "Edit", "Send to &Back", D, 1004, "", true, false, 0, K::Action},
    {"EditAlign", "Edit", "&Align...", D, 1005, "", true, false, 0, K::Action},
    {"EditSize", "Edit", "&Size...", D, 1006, "", true, false, 0, K::Action},
    // Search
    {"SearchFind", "Search", "&Find...", D, 25241, "", true, false, 0, K::Action},
    {"SearchFileFind", "Search", "Find in &Source Path...", "Find in Files", 25242, "", true, true, 0, K::Action},
    {"SearchReplace", "Search", "&Replace...", D, 25243, "", true, false, 0, K::Action},
    {"SearchAgain", "Search", "Search &Again", D, 25244, "", true, false, 0, K::Action},
    {"SearchIncremental", "Search", "&Incremental Search", D, 25245, "", true, false, 0, K::Action},
    {"SearchGoTo", "Search", "&Go to Line Number...", D, 25246, "", true, false, 0, K::Action},
    {"SearchSymbol", "Search", "Browse S&ymbol...", D, 0, "", true, true, 0, K::Action},
    {"ViewNextError", "Search", "Ne&xt Error Message", "Next Error", 25248, "", true, true, 0, K::Action},
    {"ViewPriorError", "Search", "&Previous Error Message", "Previous Error", 25249, "", true, true, 0, K::Action},
    // Project
    {"ProjectAdd", "Project", "&Add to Project...", D, 25261, "", true, true, 2, K::Action},
    {"ProjectRemove", "Project", "&Remove from Project", D, 25262, "", true, true, 2, K::Action},
    {"ProjectAddRepository", "Project", "Add &to Repository...", D, 1010, "", true, false, 2, K::Action},
    {"ProjectAddNewProject", "Project", "Add &New Project...", D, 1011, "", true, false, 2, K::Action},
    {"ProjectAddExistingProject", "Project", "Add E&xisting Project...", D, 1012, "", true, false, 2, K::Action},
    {"ProjectMake", "Project", "Ma&ke", D, 25264, "", true, true, 0, K::Action},
    {"ProjectRebuild", "Project", "Reb&uild", D, 25265, "", true, true, 0, K::Action},
    {"ProjectInformation", "Project", "&Information...", D, 1013, "", true, false, 2, K::Action},
    {"ProjectCompileAll", "Project", "Compil&e All Projects", D, 1014, "", true, false, 2, K::Action},
    {"ProjectBuildAll", "Project", "B&uild All Projects", D, 1015, "", true, false, 2, K::Action},
    {"ProjectProperties", "Project", "&Properties...", "Project Properties", 25268, "", true, true, 2, K::Action},
    {"ProjectDefaultProperties", "Project", "&Default Properties...", "Default Project Properties", 25269, "", true,
     true, 0, K::Action},
    {"ProjectViewSource", "Project", "&View Source", "View Project Source", 1016, "", true, false, 0, K::Action},
    {"ProjectProjectMake", "Project", "&Make Project", "Make", 25266, "", true, true, 0, K::Action},
    {"ProjectProjectRebuild", "Project", "Re&build Project", "Rebuild", 25267, "", true, true, 0, K::Action},
    {"ProjectMakeSelected", "Project", "Ma&ke", D, 25264, "", true, true, 0, K::Action},
    {"ProjectRebuildSelected", "Project", "Reb&uild", D, 25265, "", true, true, 0, K::Action},
    // Run
    {"RunRun", "Run", "&Run", D, 25301, "", true, true, 0, K::PopupAction},
    {"RunDebug", "Run", "&Debug", D, 25302, "", true, true, 0, K::PopupAction},
    {"RunParameters", "Run", "&Parameters...", D, 25303, "", true, true, 0, K::Action},
    {"RunStepOver", "Run", "&Step Over", "Step over", 25304, "", true, true, 0, K::Action},
    {"RunTraceInto", "Run", "&Trace Into", "Trace into", 25305, "", true, true, 0, K::Action},
    {"RunTraceToSource", "Run", "Trace to &Next Source Line", "Trace to next Source Line", 25306, "", false, false, 0,
     K::Action},
    {"RunGotoCursor", "Run", "Run to &Cursor", D, 25307, "", true, true, 0, K::Action},
    {"RunGotoEnd", "Run", "Run to End of &Method", D, 25308, "", true, true, 0, K::Action},
    {"RunShowCSIP", "Run", "S&how Execution Point", D, 25309, "", true, true, 0, K::Action},
    {"RunPause", "Run", "Pro&gram Pause", "Pause", 25310, "", true, true, 0, K::Action},
    {"RunReset", "Run", "Program R&eset", D, 25311, "", true, true, 0, K::Action},
    {"RunAddWatch", "Run", "Add &Watch...", D, 25312, "", true, true, 0, K::Action},
    {"RunAddBreakpoint", "Run", "Add &Breakpoint...", D, 25313, "", true, true, 0, K::Action},
    {"RunAddExecutionBreakpoint", "Run", "&Execution Breakpoint...", "Add Execution Breakpoint", 0, "", false, true, 0,
     K::Action},
    {"RunInspect", "Run", "&Inspect...", D, 25314, "", true, true, 0, K::Action},
    {"RunEvalMod", "Run", "E&valuate/Modify...", D, 25315, "", true, true, 0, K::Action},
    {"RunPostResetMessage", "Run", "Program R&eset", D, 1132, "", true, true, 0, K::Action},
    // Debug
    {"DebugBreakPoints", "Debug", "&Breakpoints", "View Breakpoints", 1140, "", true, false, 0, K::Action},
    {"DebugCallStack", "Debug", "Call &Stack", "View Call Stack", 1141, "", true, false, 0, K::Action},
    {"DebugWatches", "Debug", "&Watches", "View Watches", 1142, "", true, false, 0, K::Action},
    {"DebugThreads", "Debug", "&Threads", "View Threads", 1143, "", true, false, 0, K::Action},
    {"DebugModules", "Debug", "&Modules", "View Modules", 1144, "", true, false, 0, K::Action},
    // View
    {"ViewToggleCurtain", "View", "T&oggle Curtain", "", 0, "", true, true, 0, K::Action},
    {"ViewClassHierarchy", "View", "Class &Hierarchy", "", 0, "", false, false, 0, K::Action},
    {"ViewToolbar", "View", "&Toolbar", "", 25321, "", true, true, 0, K::Action},
    {"ViewComponentPalette", "View", "&Component Palette", D, 25322, "", true, true, 0, K::Action},
    {"ViewStatusBar", "View", "&Status Bar", D, 25323, "", true, true, 0, K::Action},
    {"ViewCommandLine", "View", "Command &Line", "", 0, "", true, true, 0, K::Action},
    {"ViewNewBrowser", "View", "&New Browser", D, 25325, "", true, true, 0, K::Action},
    {"ViewBreakpoints", "View", "&Breakpoints", D, 25326, "", true, true, 0, K::Action},
    {"ViewLoadedClasses", "View", "Lo&aded Classes...", D, 25327, "", true, true, 0, K::Action},
    {"ViewExecutionLog", "View", "&Execution Log", D, 25328, "", true, true, 0, K::Action},
    {"ViewNextPane", "View", "&Next Pane", D, 0, "", true, true, 0, K::Action},
    {"ViewPrevPane", "View", "&Previous Pane", D, 0, "", true, true, 0, K::Action},
    {"ViewMessageView", "View", "Message &View", "", 0, "", true, true, 0, K::Action},
    {"ViewDebugContext", "View", "&Debugger Context Browser", "", 0, "", true, true, 0, K::Action},
    {"ViewProjectView", "View", "Nav&igation Pane", "", 0, "", true, true, 0, K::Action},
    {"ViewStructureView", "View", "St&ructure Pane", "", 0, "", true, true, 0, K::Action},
    {"ViewProject", "View", "&Project", "", 0, "", true, true, 0, K::Action},
    {"ViewOpened", "View", "&Opened", "", 0, "", true, true, 1, K::Action},
    {"ViewDirectory", "View", "&Directory", "", 0, "", true, true, 2, K::Action},
    {"ViewHierarchy", "View", "&Hierarchy", "", 0, "", true, true, 3, K::Action},
    {"ViewPrevPage", "View", "ViewPrevPage", "", 0, "", false, true, 0, K::Action},
    {"ViewNextPage", "View", "ViewNextPage", "", 0, "", false, true, 0, K::Action},
    // Go
    {"GoHome", "Go", "&Home", D, 0, "", true, true, 0, K::Action},
    {"GoBack", "Go", "&Back", D, 0, "Alt+Left", true, true, 0, K::Action},
    {"GoForward", "Go", "&Forward", D, 0, "Alt+Right", true, true, 0, K::Action},
    {"GoRefresh", "Go", "&Refresh", D, 0, "F5", true, true, 0, K::Action},
    // Window
    {"WindowCloseAll", "Window", "C&lose All", "", 25341, "", true, true, 0, K::WindowClose},
    {"WindowCascade", "Window", "&Cascade", "", 25342, "", true, true, 0, K::WindowCascade},
    {"WindowTileHorizontal", "Window", "Tile &Horizontally", "", 0, "", true, false, 0, K::WindowTileHorizontal},
    {"WindowTileVertical", "Window", "&Tile Vertically", "", 0, "", true, false, 0, K::WindowTileVertical},
    {"WindowMinimizeAll", "Window", "&Minimize All", "", 25343, "", true, true, 0, K::WindowMinimizeAll},
    {"WindowArrangeAll", "Window", "&Arrange All", "", 25344, "", true, true, 0, K::Action},
    // Tools
    {"ToolsOptions", "Tools", "Environment &Options...", D, 25345, "", true, true, 0, K::Action},
    {"ToolsTools", "Tools", "Configure &Tools...", D, 25346, "", false, false, 0, K::Action},
    // Help
    {"HelpTopics", "Help", "&Help Topics", "", 25362, "", true, true, 0, K::Action},
    {"HelpCorvanePage", "Help", "&Corvane Home Page", "", 25363, "", true, true, 0, K::Action},
    {"HelpDirect", "Help", "Tarnwick &Direct...", "", 0, "", false, true, 0, K::Action},
    {"HelpAbout", "Help", "&About...", "", 25364, "", true, true, 0, K::Action},
};
// clang-format on

// The Edit and Search actions whose handlers come from the active viewer.
const char* const kViewerActions[] = {"EditUndo",   "EditRedo",   "EditCut",       "EditCopy",     "EditPaste",
                                      "EditDelete", "EditSelectAll", "SearchFind", "SearchFileFind",
                                      "SearchReplace", "SearchAgain", "SearchIncremental", "SearchGoTo"};

// Compares byte by byte without regard to case and does not normalise the paths, so two different
// spellings of one path, such as "a/b" and "a/./b", count as different files.
bool SameFileName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// True for a regular file or a link that leads to one. An empty path, a directory and a path that
// stat cannot read all answer false.
bool FileExists(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

const std::vector<TActionInfo>& ActionTable() { return kActions; }

// Removes the menu-letter marks from a caption: "E&xit" becomes "Exit". A doubled mark stands for
// a real ampersand, so "A && B" becomes "A & B".
std::string StripAmpersands(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // The extra step over the second "&" keeps it from being read as a mark of its own. A
            // single "&" at the very end is simply dropped.
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Makes the hint for rows without one: "Save &As..." loses its mark and then its three dots and
// gives "Save As". The marks go first, and just one group of dots at the end is cut.
std::string DefaultHint(const std::string& caption) {
    std::string h = StripAmpersands(caption);
    if (h.size() >= 3 && h.compare(h.size() - 3, 3, "...") == 0) h.resize(h.size() - 3);
    return h;
}

// Makes the actions in table order and keeps that order in names_ for UpdateAll. Bind has to come
// last, because Rule and Do look the entries up by name and throw for one that is not there yet.
TCommands::TCommands(ICommandHost& host) : host_(host) {
    for (const auto& info : kActions) {
        Entry e;
        // Points into kActions, a constant table that lives as long as the program, so the pointer
        // stays valid while the entry exists.
        e.info = &info;
        e.action = std::make_unique<ui::Action>();
        e.action->SetCaption(info.caption);
        // Tests for null and not for an empty text: a row with "" gets an empty hint on purpose of
        // its value, and a row with D gets the caption's words.
        e.action->SetHint(info.hint ? info.hint : DefaultHint(info.caption));
        if (*info.shortcut) e.action->SetShortcut(info.shortcut);
        e.action->SetVisible(info.visible);
        e.action->SetEnabled(info.enabled);
        std::string name = info.name;
        // A triggered action goes through Execute by name, so it meets the same rule and enabled
        // check as a call from code. The closure holds this object's address, so the object must
        // stay where it is while its actions can fire.
        e.action->OnExecute = [this, name](ui::Action&) { Execute(name); };
        names_.push_back(name);
        entries_.emplace(name, std::move(e));
    }
    Bind();
}

TCommands::~TCommands() = default;

// Throws std::out_of_range for an unknown name, so a misspelt name in Bind shows up at
// construction and not as an action that silently does nothing. Find and Info answer null for such
// a name instead.
TCommands::Entry& TCommands::At(const std::string& name) {
    auto it = entries_.find(name);
    if (it == entries_.end()) throw std::out_of_range("no action " + name);
    return it->second;
}
ui::Action& TCommands::operator[](const std::string& name) { return *At(name).action; }
ui::Action* TCommands::Find(const std::string& name) {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.action.get();
}
const TActionInfo* TCommands::Info(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second.info;
}

// Replaces an earlier rule of the same action. An action without a rule keeps the state its table
// row gave it until SetHandler or other code changes it.
void TCommands::Rule(const std::string& name, std::function<void(ui::Action&)> update) {
    At(name).update = std::move(update);
}
void TCommands::Do(const std::string& name, std::function<void()> execute) { At(name).execute = std::move(execute); }

// Answers false when the action has no rule, in which case its state is left as it was. A true
// answer says that the rule ran, not that the action is enabled.
bool TCommands::Update(const std::string& name) {
    Entry& e = At(name);
    if (!e.update) return false;
    e.update(*e.action);
    return true;
}

// The table order is not important to the rules: the two "Selected" actions, which copy their
// state from other actions, refresh those sources themselves in UpdateSelected.
void TCommands::UpdateAll() {
    for (const auto& name : names_) Update(name);
}

// Answers true once a handler has been run, whatever came of it, and false when the action is
// disabled or has no handler. An unknown name throws through At.
bool TCommands::Execute(const std::string& name) {
    Entry& e = At(name);
    // The state from the last update may be stale by now, for instance when the last browser has
    // closed since. Many handlers in Bind use browser() unchecked and depend on this fresh rule
    // and the enabled test below it.
    if (e.update) e.update(*e.action);
    if (!e.action->Enabled()) {
        // A key or button of Run or Debug during a make is told why nothing starts.
        if (host_.IsCompiling() &&
            (name == "RunRun" || name == "RunDebug" || name == "RunStepOver" || name == "RunTraceInto"))
            ui::ShowErrorMessage(kRunWhileMaking);
        return false;
    }
    // A copy runs: a handler may install other handlers (an editor that
    // takes the focus) while it runs.
    if (e.outside)
        std::function<void()>(e.outside)();
    else if (e.execute)
        std::function<void()>(e.execute)();
    else
        return false;
    return true;
}

// Puts a handler in front of the one set by Do, or takes it away again when given an empty
// function. The built-in handler is kept and serves again once the outside one is gone.
void TCommands::SetHandler(const std::string& name, std::function<void()> handler) {
    Entry& e = At(name);
    e.outside = std::move(handler);
    // With a rule, the rule decides at the next update. Without one the state is set here:
    // "EditFront" is disabled in the table, is enabled while it has a handler and is disabled
    // again when an empty one is set.
    if (!e.update) e.action->SetEnabled(static_cast<bool>(e.outside) || e.info->enabled);
}

// Lends the active viewer's handlers to the Edit and Search actions. The owner is just a key for
// comparing and is not dereferenced. A second call with the same owner changes nothing, so new
// handlers for it need a reset first; a null owner is installed every time.
void TCommands::SetViewerHandlers(const void* owner, const editor::TEditCommandHandlers& h) {
    if (owner && owner == viewerOwner_) return;  // its handlers stand
    // Clears what the previous viewer left. Above all viewerCan_ has to go, since it is set below
    // just when the new viewer supplies abilities, and the old viewer's answers would otherwise
    // decide for the new one.
    ResetViewerHandlers();
    viewerOwner_ = owner;
    // The table holds pointers into h and is used up within this call. SearchFileFind has no
    // entry, because its work is done by the host and not by a viewer.
    const std::pair<const char*, const std::function<void()>*> handlers[] = {
        {"EditUndo", &h.undo},         {"EditRedo", &h.redo},           {"EditCut", &h.cut},
        {"EditCopy", &h.copy},         {"EditPaste", &h.paste},         {"EditDelete", &h.clear},
        {"EditSelectAll", &h.selectAll}, {"SearchFind", &h.find},       {"SearchReplace", &h.replace},
        {"SearchAgain", &h.searchAgain}, {"SearchIncremental", &h.incremental}, {"SearchGoTo", &h.goToLine}};
    // An empty function in h leaves the action without an outside handler, and its rule then falls
    // back to the built-in one, if there is any.
    for (auto [name, fn] : handlers) At(name).outside = *fn;
    if (auto abilities = h.abilities)
        viewerCan_ = [abilities](const std::string& action) {
            // Asked at every update and not stored, so the answer follows the editor's undo list,
            // block and clipboard. The closure has its own copy of the function, because h need
            // not outlive the call.
            editor::TEditControl::EditAbilities a = abilities();
            if (action == "EditUndo") return a.undo;
            if (action == "EditRedo") return a.redo;
            if (action == "EditCut" || action == "EditCopy" || action == "EditDelete") return a.block;
            if (action == "EditPaste") return a.paste;
            // The other viewer actions, such as EditSelectAll and SearchFind, have no ability of
            // their own and are allowed whenever the viewer supplied a handler.
            return true;
        };
    // The menus show the new state at once, not only after the next idle pass.
    for (const char* n : kViewerActions) Update(n);
}

// Drops the viewer's handlers. A null owner clears them whoever set them; another owner clears
// them just while it is the current one. So when viewer B has taken over from A, a late reset by A
// leaves B's handlers in place.
void TCommands::ResetViewerHandlers(const void* owner) {
    if (owner && owner != viewerOwner_) return;
    viewerOwner_ = nullptr;
    // Cleared before the loop, because the Update calls in it run the rules that consult this
    // function.
    viewerCan_ = nullptr;
    for (const char* n : kViewerActions) {
        // Must precede the Update, whose rule looks at this field. Afterwards SearchFileFind stays
        // enabled through its built-in handler, while the others, having none from Bind, are
        // disabled.
        At(n).outside = nullptr;
        Update(n);
    }
}

// Gives the action that UpdateSelected last chose for one of the "Selected" actions, or an empty
// text before its rule has run for the first time.
std::string TCommands::SelectedTarget(const std::string& name) const {
    auto it = selected_.find(name);
    return it == selected_.end() ? std::string() : it->second;
}

// A project name wins over a package name. With rebuild set and the project "a.jpr" the result is
// Re&build Project "a.jpr"; with both names empty it is the plain project caption, which
// projectMake shows on a disabled action.
std::string TCommands::ProjectMakeCaption(bool rebuild, const std::string& project, const std::string& package) {
    std::string base = rebuild ? "Re&build" : "&Make";
    if (!project.empty()) return base + " Project " + Quoted(project);
    if (!package.empty()) return base + " Package " + Quoted(package);
    return base + " Project";
}

// Marks other letters than ProjectMakeCaption, "k" and "u" instead of "M" and "b", so the node and
// project forms can stand in one menu without sharing a key.
std::string TCommands::NodeMakeCaption(bool rebuild, const std::string& node) {
    std::string base = rebuild ? "Reb&uild" : "Ma&ke";
    return node.empty() ? base : base + " " + Quoted(node);
}

// Tells whether a program may be started from this node. Without a node it may not. With no
// debugger, no session or a stopped session it may, and the caller's other conditions decide.
bool TCommands::NodeMayStart(IBrowserWindow& browser, const TNodeInfo* node) {
    if (!node) return false;
    IDebugControl* dbg = host_.Debugger();
    if (!dbg || !dbg->SessionActive() || dbg->SessionStopped()) return true;
    // While the debugged program is running, its own file is refused and so is any node while the
    // debug tab is in front. Another file in an ordinary tab may still be started.
    return !SameFileName(node->fileName, dbg->RunningFile()) && !browser.IsDebugTabActive();
}

// Shared rule of Debug (step false) and of Step Over and Trace Into (step true). It starts from
// disabled and needs a browser, a node that may start and no make in progress.
void TCommands::UpdateRunDebug(ui::Action& a, bool step) {
    IBrowserWindow* b = host_.CurrentBrowser();
    bool on = false;
    TNodeInfo node;
    // The node stays at its defaults when there is none. That is harmless here, as NodeMayStart
    // gets null in that case and the block that reads the node is skipped.
    bool hasNode = b && b->CurrentNode(node);
    if (b && NodeMayStart(*b, hasNode ? &node : nullptr) && !host_.IsCompiling()) {
        // A node that cannot run, is no project and has no project around it leaves nothing to
        // start. Otherwise its kind decides: a Java class file that cannot be built, for example,
        // allows a step but not Debug.
        if (!node.runnable && !node.isProject && !b->HasProject())
            on = false;
        else
            // A C source is not built here, but its program is debugged.
            on = node.canBuild || node.isProject || node.isHtml || (step && node.isJava && node.isClassFile) ||
                 node.fileName.ends_with(".c");
    }
    // With remote debugging a step is offered just inside an active session, so the step handler
    // does not reach its branch that starts a program. The test reads b safely, because on is true
    // just when there is a browser.
    if (step && on && b->RemoteDebugging()) {
        IDebugControl* dbg = host_.Debugger();
        if (!dbg || !dbg->SessionActive()) on = false;
    }
    a.SetEnabled(on);
}

// Makes one action mirror either the node action or the project action: the node's if it is
// enabled and visible, else the project's. With a buildable A.java the caption is Ma&ke "A.java";
// without one it is that of the project action.
void TCommands::UpdateSelected(ui::Action& a, const std::string& self, const std::string& node,
                               const std::string& project) {
    // The node's rule has to run before its enabled state is read below, or the choice would
    // follow the node that was current at the last update.
    Update(node);
    ui::Action& n = (*this)[node];
    const std::string& chosen = n.Enabled() && n.Visible() ? node : project;
    // The project's rule is run just when its result is going to be copied. If the node was
    // chosen, the project action keeps its state until its own next update.
    if (chosen == project) Update(project);
    ui::Action& c = (*this)[chosen];
    a.SetCaption(c.Caption());
    a.SetHint(c.Hint());
    a.SetEnabled(c.Enabled());
    // Remembered for the handler in Bind, which carries out this target. Since Execute runs the
    // rule first, the target belongs to the caption as it is at that moment.
    selected_[self] = chosen;
}

// Common path of Save, Save As and Rename. It does nothing without a browser or a current node,
// and success or failure is told in the status text, not to the caller.
void TCommands::SaveNode(TSaveKind kind) {
    IBrowserWindow* b = host_.CurrentBrowser();
    if (!b) return;
    TNodeInfo node;
    if (!b->CurrentNode(node)) return;
    // The old name is taken before the save, because the current node may carry the new name
    // afterwards.
    std::string oldFile = node.fileName, newFile, error;
    if (!b->SaveCurrentNode(kind, newFile, error)) {
        // A failure with an empty error text ends quietly; one with a text is shown. In both cases
        // nothing after this runs, so the old file is not touched.
        if (!error.empty()) host_.ShowStatusText("Not saved:", error);
        return;
    }
    // An empty new name means the file kept its name. Names that differ just in case are treated
    // as the same, so renaming "Foo.java" to "foo.java" does not delete the old name, which on a
    // file system that ignores case would be the new file.
    bool renamed = !newFile.empty() && !SameFileName(oldFile, newFile);
    b->NodeSaved();
    if (kind == TSaveKind::Rename) {
        // The old file goes only once the new one is on disk: a failed or
        // half-done save must never cost the user both copies.
        if (renamed && FileExists(newFile) && FileExists(oldFile)) {
            // If the deletion fails, both files remain and the user is told the old one's name
            // with the reason. The rename itself is not undone.
            if (!host_.DeleteFile(oldFile, error)) host_.ShowStatusText("Not deleted:", oldFile + ": " + error);
        }
        // A rename ends here and so shows no "Saved:" text, even when the name did not change.
        return;
    }
    // The node is read again because a save can return success and still leave it modified. In
    // that case the text says "Not saved:" in spite of the successful call.
    TNodeInfo after;
    bool modified = b->CurrentNode(after) && after.modified;
    host_.ShowStatusText(modified ? "Not saved:" : "Saved:", newFile.empty() ? oldFile : newFile);
}

// Attaches the rules first and the handlers after them. The closures outlive this method, so they
// take the local helpers by value; the helpers hold just this object's address and ask the host
// anew at each call.
void TCommands::Bind() {
    auto browser = [this] { return host_.CurrentBrowser(); };
    auto node = [this](TNodeInfo& n) {
        IBrowserWindow* b = host_.CurrentBrowser();
        return b && b->CurrentNode(n);
    };
    auto compiling = [this] { return host_.IsCompiling(); };

    Rule("FileClose", [=, this](ui::Action& a) { a.SetEnabled(browser() && !compiling()); });
    for (const char* n : {"FileSaveAll", "WindowCloseAll"})
        Rule(n, [=, this](ui::Action& a) { a.SetEnabled(host_.BrowserCount() > 0 && !compiling()); });
    Rule("FileSaveProject", [=, this](ui::Action& a) { a.SetEnabled(browser() && browser()->HasProject()); });
    // Without its dialog an action would do nothing: it is disabled and its hint says why.
    auto dialogMissing = [](ui::Action& a, bool missing, const std::string& hint) {
        std::string reason = " (not available: the dialog is not part of this program yet)";
        // The hint is built from the captured original each time. Appending to the action's
        // present hint would add the reason again at every update and would leave it there once
        // the dialog exists.
        a.SetHint(missing ? hint + reason : hint);
        return missing;
    };
    for (const char* n : {"ProjectProperties", "RunParameters"})
        Rule(n, [=, this, hint = std::string(At(n).action->Hint())](ui::Action& a) {
            // Called by itself before the other conditions, because it also sets the hint. Inside
            // the && chain below, an earlier false condition would skip it and leave an old hint.
            bool missing = dialogMissing(a, !host_.CanShowProjectProperties(), hint);
            a.SetEnabled(!missing && browser() && browser()->HasProject() && !compiling());
        });
    for (const char* n : {"ToolsOptions", "ProjectDefaultProperties"})
        Rule(n, [=, this, hint = std::string(At(n).action->Hint())](ui::Action& a) {
            // Depends on the dialog alone: these options belong to no browser or project, and a
            // make in progress does not disable them.
            a.SetEnabled(!dialogMissing(a, !host_.CanShowOptions(), hint));
        });
    Rule("FileSaveAs", [=, this](ui::Action& a) {
        TNodeInfo n;
        // Unlike Save and Rename, Save As accepts a read-only node, since it writes under another
        // name.
        a.SetEnabled(!compiling() && node(n));
    });
    for (const char* name : {"FileSave", "FileRename"})
        Rule(name, [=, this](ui::Action& a) {
            TNodeInfo n;
            // The order counts: n holds real values just after node(n) has answered true, so
            // readOnly is tested last. Whether the node is modified plays no part.
            a.SetEnabled(!compiling() && node(n) && !n.readOnly);
        });
    Rule("FilePrint", [=, this](ui::Action& a) {
        TNodeInfo n;
        // A true node(n) proves that there is a browser, so the call on browser() at the end needs
        // no check of its own. Nothing new can be printed while a print is under way.
        a.SetEnabled(node(n) && n.canPrint && !browser()->Printing());
    });
    for (const char* n : {"SearchSymbol", "ViewNextPane", "ViewPrevPane", "ViewNextPage", "ViewPrevPage"})
        Rule(n, [=, this](ui::Action& a) { a.SetEnabled(browser() != nullptr); });
    for (const char* n : {"ViewBreakpoints", "ViewLoadedClasses", "ViewExecutionLog"})
        Rule(n, [=, this](ui::Action& a) { a.SetEnabled(host_.Debugger() != nullptr); });
    // These two helpers split the debugger's state in three: no session, a running program (active
    // but not stopped) and a stopped one. Both answer false without a debugger.
    auto stopped = [this] {
        IDebugControl* d = host_.Debugger();
        return d && d->SessionActive() && d->SessionStopped();
    };
    auto active = [this] {
        IDebugControl* d = host_.Debugger();
        return d && d->SessionActive();
    };
    for (const char* n : {"RunGotoCursor", "RunShowCSIP", "RunAddWatch", "RunInspect", "RunEvalMod", "ViewDebugContext"})
        Rule(n, [=, this](ui::Action& a) { a.SetEnabled(stopped()); });
    // stopped() is true just with a debugger present, so it has to stand before the call through
    // the pointer.
    Rule("RunGotoEnd", [=, this](ui::Action& a) { a.SetEnabled(stopped() && host_.Debugger()->CanRunToEndOfMethod()); });
    Rule("RunPostResetMessage", [=, this](ui::Action& a) { a.SetEnabled(active()); });
    // Without a debug session Program Reset ends the programs run without the debugger.
    Rule("RunReset", [=, this](ui::Action& a) { a.SetEnabled(active() || host_.ProgramRunning()); });
    // Pause is the counterpart of the actions above that need a stopped program: it is enabled
    // just while the session's program is running.
    Rule("RunPause", [=, this](ui::Action& a) { a.SetEnabled(active() && !stopped()); });
    for (const char* n : {"RunAddBreakpoint", "RunAddExecutionBreakpoint"})
        Rule(n, [=, this](ui::Action& a) {
            // A debugger is needed in either case. In a session a breakpoint can be added from any
            // tab; before one, an editor must be on the current tab.
            a.SetEnabled(browser() && host_.Debugger() && (active() || browser()->EditorViewerOnCurrentTab()));
        });
    Rule("RunRun", [=, this](ui::Action& a) {
        IBrowserWindow* b = browser();
        TNodeInfo n;
        bool has = b && b->CurrentNode(n);
        // A missing node is passed as null, which NodeMayStart refuses, so the other branch can
        // rely on a filled n and a browser.
        if (!b || compiling() || !NodeMayStart(*b, has ? &n : nullptr))
            a.SetEnabled(false);
        else
            a.SetEnabled(n.runnable || n.isProject || b->HasProject());
    });
    Rule("RunDebug", [=, this](ui::Action& a) { UpdateRunDebug(a, false); });
    for (const char* n : {"RunStepOver", "RunTraceInto"})
        Rule(n, [=, this](ui::Action& a) { UpdateRunDebug(a, true); });
    for (const char* n : kViewerActions)
        Rule(n, [this, name = std::string(n)](ui::Action& a) {
            // Looked up at each update, because the handlers in the entry come and go with the
            // viewers. The name is a copy of its own in the closure.
            const Entry& e = At(name);
            // A viewer's handler acts only where its editor can (nothing to
            // undo, no block to cut, an empty clipboard).
            if (e.outside)
                a.SetEnabled(!viewerCan_ || viewerCan_(name));
            else
                a.SetEnabled(static_cast<bool>(e.execute));
        });
    Rule("GoHome", [=, this](ui::Action& a) { a.SetEnabled(browser() && browser()->CanGoHome()); });
    Rule("GoRefresh", [=, this](ui::Action& a) { a.SetEnabled(browser() && browser()->CanRefresh()); });
    Rule("GoBack", [=, this](ui::Action& a) {
        IBrowserWindow* b = browser();
        // Tested once here and again for the hint, so that without a browser the hint falls back
        // to the plain word and does not keep the description of a page that is gone.
        a.SetEnabled(b && b->CanGoBack());
        a.SetHint(b ? b->BackDescription() : "Back");
    });
    Rule("GoForward", [=, this](ui::Action& a) {
        IBrowserWindow* b = browser();
        a.SetEnabled(b && b->CanGoForward());
        a.SetHint(b ? b->ForwardDescription() : "Forward");
    });
    Rule("ProjectAdd", [=, this](ui::Action& a) { a.SetEnabled(browser() && browser()->CanAddToProject()); });
    Rule("ProjectRemove", [=, this](ui::Action& a) { a.SetEnabled(browser() && browser()->CanRemoveFromProject()); });
    Rule("ViewToggleCurtain", [=, this](ui::Action& a) {
        IBrowserWindow* b = browser();
        // Kept in a variable because the check mark depends on it: on the debug tab or without a
        // browser the action is both disabled and unchecked, and b is not used.
        bool on = b && !b->IsDebugTabActive();
        a.SetEnabled(on);
        a.SetChecked(on && b->CurtainDown());
    });
    // Builds a rule around one yes-or-no method of the browser, so the three pane actions share
    // the same code. Without a browser the action is disabled and the method is not called.
    auto checkedByBrowser = [=, this](bool (IBrowserWindow::*query)()) {
        return [=, this](ui::Action& a) {
            IBrowserWindow* b = browser();
            a.SetEnabled(b != nullptr);
            a.SetChecked(b && (b->*query)());
        };
    };
    Rule("ViewMessageView", checkedByBrowser(&IBrowserWindow::MessagePaneShown));
    Rule("ViewProjectView", checkedByBrowser(&IBrowserWindow::NavigationPaneShown));
    Rule("ViewStructureView", checkedByBrowser(&IBrowserWindow::StructurePaneShown));
    for (const char* n : {"ViewProject", "ViewOpened", "ViewDirectory", "ViewHierarchy"}) {
        // The table's tag doubles as the tab kind: "ViewProject" has 0, "ViewOpened" 1,
        // "ViewDirectory" 2 and "ViewHierarchy" 3. Changing a tag in those rows changes which tab
        // the action opens.
        int kind = At(n).info->tag;
        Rule(n, [=, this](ui::Action& a) {
            IBrowserWindow* b = browser();
            a.SetEnabled(b && b->HasTab(kind));
            // The tab must exist as well as match, so an action whose tab is missing is not shown
            // as checked.
            a.SetChecked(b && b->HasTab(kind) && b->CurrentTabKind() == kind);
        });
    }
    for (const char* n : {"ViewNextError", "ViewPriorError"})
        Rule(n, [=, this](ui::Action& a) { a.SetEnabled(browser() && browser()->MessageCount() > 0); });
    Rule("ViewNewBrowser", [=, this](ui::Action& a) {
        TNodeInfo n;
        a.SetEnabled(node(n) && !n.isContainerKind);
    });
    Rule("ViewCommandLine", [=, this](ui::Action& a) {
        a.SetEnabled(true);
        a.SetChecked(host_.CommandLineShown());
    });
    // This rule and the next two set just the check mark. The enabled state stays as the table
    // gave it, so these parts can be shown or hidden without a browser.
    Rule("ViewStatusBar", [=, this](ui::Action& a) { a.SetChecked(host_.StatusBarVisible()); });
    Rule("ViewToolbar", [=, this](ui::Action& a) { a.SetChecked(host_.SpeedBarVisible()); });
    Rule("ViewComponentPalette", [=, this](ui::Action& a) { a.SetChecked(host_.PaletteVisible()); });
    // Cascading and tiling need at least two browsers, while minimising and arranging below work
    // from one on.
    for (const char* n : {"WindowCascade", "WindowTileHorizontal", "WindowTileVertical"})
        Rule(n, [=, this](ui::Action& a) { a.SetEnabled(host_.BrowserCount() > 1); });
    for (const char* n : {"WindowMinimizeAll", "WindowArrangeAll"})
        Rule(n, [=, this](ui::Action& a) { a.SetEnabled(host_.BrowserCount() > 0); });

    // Make captions.
    auto projectMake = [=, this](bool rebuild) {
        return [=, this](ui::Action& a) {
            IBrowserWindow* b = browser();
            std::string project, package;
            TNodeInfo n;
            // A browser's project wins, and the node is asked just without one. A node that is not
            // Java, or a Java node with an empty package name, leaves both names empty and so
            // disables the action below.
            if (b && b->HasProject()) project = b->ProjectName();
            else if (node(n) && n.isJava) package = n.packageName;
            a.SetCaption(ProjectMakeCaption(rebuild, project, package));
            // Made from the caption just set, so the hint names the same project or package
            // without the menu mark. The caption must therefore be set first.
            a.SetHint(StripAmpersands(a.Caption()));
            a.SetEnabled(!project.empty() || !package.empty());
        };
    };
    auto nodeMake = [=, this](bool rebuild) {
        return [=, this](ui::Action& a) {
            TNodeInfo n;
            // Project nodes are left to the project actions. That is why a "Selected" action
            // passes over the node action and takes the project one when a project node is
            // current.
            bool has = node(n) && n.canBuild && !n.isProject;
            // Without a suitable node the name is empty and the caption returns to the bare word,
            // so a disabled item does not show the name of an earlier node.
            a.SetCaption(NodeMakeCaption(rebuild, has ? n.name : ""));
            a.SetHint(StripAmpersands(a.Caption()));
            a.SetEnabled(has);
        };
    };
    Rule("ProjectProjectMake", projectMake(false));
    Rule("ProjectProjectRebuild", projectMake(true));
    Rule("ProjectMake", nodeMake(false));
    Rule("ProjectRebuild", nodeMake(true));
    Rule("ProjectMakeSelected",
         [=, this](ui::Action& a) { UpdateSelected(a, "ProjectMakeSelected", "ProjectMake", "ProjectProjectMake"); });
    Rule("ProjectRebuildSelected",
         [=, this](ui::Action& a) { UpdateSelected(a, "ProjectRebuildSelected", "ProjectRebuild", "ProjectProjectRebuild"); });

    // Execute handlers.
    Do("FileOpen", [=, this] { host_.OpenFileDialog(); });
    Do("FileSave", [=, this] { SaveNode(TSaveKind::Save); });
    Do("FileSaveAs", [=, this] { SaveNode(TSaveKind::SaveAs); });
    Do("FileRename", [=, this] { SaveNode(TSaveKind::Rename); });
    Do("FileClose", [=, this] {
        if (IBrowserWindow* b = browser()) b->Close();
    });
    Do("FileSaveAll", [=, this] { host_.SaveAll(); });
    Do("FileSaveProject", [=, this] { host_.SaveActiveProject(); });
    Do("FileExit", [=, this] { host_.Exit(); });
    // Uses the browser unchecked, as do other handlers below. This holds because Execute runs the
    // rule first and the rule disables the action without a browser, so a handler of this kind
    // must not be called directly or lose that condition from its rule.
    Do("FilePrint", [=, this] { browser()->Print(); });
    Do("FilePrintSetup", [] { ui::PrinterSetupDialog(); });  // the printer every later job uses
    Do("ProjectProperties", [=, this] { host_.ProjectProperties(-1); });
    Do("SearchFileFind", [=, this] { host_.FindInFiles(); });
    Do("RunParameters", [=, this] { host_.ProjectProperties(2); });
    Do("ProjectAdd", [=, this] { browser()->AddToProject(); });
    Do("ProjectRemove", [=, this] { browser()->RemoveFromProject(); });
    Do("ProjectDefaultProperties", [=, this] { host_.ShowOptions("Default Project Properties", 3343); });
    Do("ToolsOptions", [=, this] { host_.ShowOptions("Environment Options", 752); });
    // The first flag is true for the project actions and the second for a rebuild; the four lines
    // cover the four combinations.
    Do("ProjectMake", [=, this] { host_.CompileTarget(false, false); });
    Do("ProjectRebuild", [=, this] { host_.CompileTarget(false, true); });
    Do("ProjectProjectMake", [=, this] { host_.CompileTarget(true, false); });
    Do("ProjectProjectRebuild", [=, this] { host_.CompileTarget(true, true); });
    for (const char* n : {"ProjectMakeSelected", "ProjectRebuildSelected"}) {
        std::string self = n;
        Do(self, [this, self] {
            // The target goes through Execute again, so its own rule and any handler set on it
            // from outside are respected. An empty target does nothing.
            std::string target = SelectedTarget(self);
            if (!target.empty()) Execute(target);
        });
    }
    for (bool debug : {false, true})
        Do(debug ? "RunDebug" : "RunRun", [=, this] {
            IDebugControl* d = host_.Debugger();
            // The debugger is asked first whether it can go on with the present target. If it
            // answers true, no new program is started; otherwise, or without a debugger, the host
            // starts one.
            if (d && d->ResumeTarget(debug)) return;
            host_.RunOrDebug(debug);
        });
    for (auto [name, cmd] : {std::pair{"RunStepOver", "StepOver"}, std::pair{"RunTraceInto", "TraceInto"}}) {
        std::string c = cmd;
        Do(name, [=, this] {
            IDebugControl* d = host_.Debugger();
            // Inside a session the step goes straight to the debugger as a command. Outside one,
            // the next branch starts the program under the debugger.
            if (d && d->SessionActive()) {
                d->Command(c);
            } else if (d) {
                // A step starts a debug session; without a debugger there is
                // nothing to step in (Debug alone still runs the program).
                d->Command("PrepareStep");
                // Comes after "PrepareStep", so that the debugger has been told about the step
                // before the program starts.
                host_.RunOrDebug(true);
            }
        });
    }
    // Pairs each action with the debugger command it sends. The two breakpoint actions send the
    // same command. To add a plain debugger action, put its pair here and give it a rule above.
    for (auto [name, cmd] : {std::pair{"RunGotoCursor", "RunToCursor"}, std::pair{"RunGotoEnd", "RunToEndOfMethod"},
                             std::pair{"RunShowCSIP", "ShowExecutionPoint"}, std::pair{"RunPause", "Pause"},
                             std::pair{"RunAddWatch", "AddWatch"},
                             std::pair{"RunInspect", "Inspect"}, std::pair{"RunEvalMod", "EvaluateModify"},
                             std::pair{"RunAddBreakpoint", "AddBreakpoint"},
                             std::pair{"RunAddExecutionBreakpoint", "AddBreakpoint"},
                             std::pair{"ViewBreakpoints", "ShowBreakpoints"},
                             std::pair{"ViewExecutionLog", "ShowExecutionLog"},
                             std::pair{"ViewDebugContext", "ShowContext"},
                             std::pair{"ViewLoadedClasses", "ShowLoadedClasses"}}) {
        std::string c = cmd;
        Do(name, [=, this] {
            if (IDebugControl* d = host_.Debugger()) d->Command(c);
        });
    }
    Do("RunReset", [=, this] {
        IDebugControl* d = host_.Debugger();
        // Makes the same distinction as the rule of RunReset: a session is reset by the debugger,
        // and programs running without one are ended by the host.
        if (d && d->SessionActive())
            d->Command("Reset");
        else
            host_.ResetProgram();
    });
    Do("RunPostResetMessage", [=, this] { host_.PostResetMessage(); });
    Do("SearchSymbol", [=, this] { host_.BrowseSymbol(); });
    Do("ViewClassHierarchy", [=, this] { host_.ShowClassHierarchy(); });
    Do("ViewStatusBar", [=, this] { host_.ToggleStatusBar(); });
    Do("ViewToolbar", [=, this] { host_.ToggleSpeedBar(); });
    Do("ViewComponentPalette", [=, this] { host_.TogglePalette(); });
    Do("ViewCommandLine", [=, this] { host_.ToggleCommandLine(); });
    Do("ViewToggleCurtain", [=, this] { browser()->ToggleCurtain(); });
    // The flag is the direction in this and the similar pairs below: true goes forward, false
    // back.
    Do("ViewNextPage", [=, this] { browser()->NextPage(true); });
    Do("ViewPrevPage", [=, this] { browser()->NextPage(false); });
    Do("ViewNextError", [=, this] { browser()->NextMessage(true); });
    Do("ViewPriorError", [=, this] { browser()->NextMessage(false); });
    Do("ViewMessageView", [=, this] { browser()->ToggleMessagePane(); });
    Do("ViewProjectView", [=, this] { browser()->ToggleNavigationPane(); });
    Do("ViewStructureView", [=, this] { browser()->ToggleStructurePane(); });
    for (const char* n : {"ViewProject", "ViewOpened", "ViewDirectory", "ViewHierarchy"}) {
        int kind = At(n).info->tag;
        // Safe without a check because the rule requires a browser that has a tab of this kind.
        Do(n, [=, this] { browser()->ActivateTab(kind); });
    }
    Do("ViewNextPane", [=, this] { browser()->FocusNextPane(true); });
    Do("ViewPrevPane", [=, this] { browser()->FocusNextPane(false); });
    Do("ViewNewBrowser", [=, this] {
        TNodeInfo n;
        // Asks for the node again instead of trusting the rule's answer, because the address is
        // needed and is valid just when the call succeeds.
        if (node(n)) host_.OpenNewBrowser(n.url);
    });
    Do("GoHome", [=, this] { browser()->GoHome(); });
    Do("GoBack", [=, this] { browser()->GoBack(); });
    Do("GoForward", [=, this] { browser()->GoForward(); });
    Do("GoRefresh", [=, this] { browser()->Refresh(); });
    Do("WindowCloseAll", [=, this] {
        // Stops as soon as a close leaves the number of windows unchanged.
        while (host_.BrowserCount() > 0) {
            // The count decides, not an answer from Close. With three windows of which the second
            // stays open, the count goes 3, 2, 2 and the loop ends with two left; without this
            // test it would try the same window forever.
            int before = host_.BrowserCount();
            host_.Browser(0)->Close();
            if (host_.BrowserCount() >= before) break;
        }
    });
    Do("WindowCascade", [=, this] { host_.Cascade(); });
    Do("WindowArrangeAll", [=, this] { host_.ArrangeAll(); });
    Do("WindowMinimizeAll", [=, this] { host_.MinimizeAll(); });
    Do("HelpTopics", [=, this] { host_.ShowHelpContext(24801); });
    Do("HelpAbout", [=, this] { host_.ShowAbout(); });
    // An empty handler still counts as one, so Execute answers true and nothing else happens.
    Do("HelpDirect", [] {});
}

}  // namespace ide::app
