/*
 * Carries add-in requests over to the main thread and hands the answers back. Where the main
 * window, model or options are needed for an answer, a local variable starts with the default,
 * OnMain fills it while the caller waits, and the default is returned if something needed isn't
 * there. Some requests, such as gotoMethod and openExternalViewer, are posted instead, so the
 * caller goes on at once and the task keeps its own copies of the arguments. Function-local
 * statics share the shell's hooks, the menu manager and the method-body flag; the report list has
 * a mutex.
 */
#include "ide/addins/IdeEnvironment.h"

#include <cctype>
#include <cstring>
#include <mutex>

#include "ide/addins/AddinMenus.h"
#include "ide/addins/AddinShell.h"
#include "ide/addins/NodeFacade.h"
#include "ide/addins/OnMain.h"
#include "ide/ants/Ant.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/AntQueens.h"
#include "ide/ants/JavaSettings.h"
#include "ide/ants/Url.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/packtree/ClassTree.h"
#include "ide/app/Commands.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/MainFrame.h"
#include "ide/app/Splash.h"
#include "ide/browser/BrowseForm.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "platform/ProcessList.h"
#include "ui/ForeignWindows.h"
#include "ui/StdCtrls.h"

namespace ide::addins {

// Returned by reference so that the owner can set and clear the slot. It starts as null, and the
// menu methods below test it before each use.
TAddinMenuMgr*& AddinMenuMgr() {
    static TAddinMenuMgr* manager = nullptr;
    return manager;
}

namespace {
// Guards the reports, because showStatus appends on the calling thread before it goes to the main
// thread.
std::mutex reportsMutex;
std::vector<std::string> reports;
}  // namespace

// ShowMember turns this on around its selections and turns it off again on every way out.
bool& MethodBodySelect() {
    static bool on = false;
    return on;
}

// The answer is a copy made under the lock, so the caller can walk it while further reports come
// in.
std::vector<std::string> AddinReports() {
    std::lock_guard<std::mutex> lock(reportsMutex);
    return reports;
}

// Made on first use and shared from then on. Its hooks may be unset, so test each one before
// calling it.
TAddinShell& AddinShell() {
    static TAddinShell shell;
    return shell;
}

namespace {

// Null both when no frame hook is set and when the hook has no main window to give, so callers
// need just one test.
app::TMainFrame* Frame() { return AddinShell().frame ? AddinShell().frame() : nullptr; }

// Only a to z change; other bytes, such as those of UTF-8 letters, stay as they are whatever the
// locale.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The IDE's own child programs with the executable name (ASCII case ignored).
std::vector<platform::ProcessEntry> ChildrenNamed(const std::string& exeName) {
    // The whole name has to match, not just its start: "JAVA" finds "java" but not "javac". Both
    // countProcesses and terminateProcesses choose through here, so they agree on what belongs to
    // a name.
    std::vector<platform::ProcessEntry> out;
    for (platform::ProcessEntry& e : platform::ListChildProcesses())
        if (Upper(e.name) == Upper(exeName)) out.push_back(std::move(e));
    return out;
}

// The environment's default paths (without a project).
platform::ComPtr<ants::IJavaSettings> DefaultSettings() {
    // Null without a model; callers then leave their answer empty.
    ants::TAntHill* hill = ants::TAntHill::Instance();
    return hill ? ants::TJavaSettings::Create(*hill) : nullptr;
}

std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    SplitPathToStrings(list, false, out, true);
    return out;
}

}  // namespace

// No OnMain is needed here, since FacadeOfUrl goes to the main thread itself for the lookup.
bridge::ComPtr<bridge::ComAnt> TComIdeEnvironment::getAntByUrl(const std::string& url) { return FacadeOfUrl(url); }

// A native path is turned into the model's form before it names a file node.
bridge::ComPtr<bridge::ComAnt> TComIdeEnvironment::getAntByString(const std::string& path) {
    // An empty path has to be stopped here: with the prefix in front it would no longer be empty
    // and would pass FacadeOfUrl's own test for an empty URL.
    if (path.empty()) return nullptr;
    return FacadeOfUrl("file:///" + ToInternalPath(path));
}

std::optional<std::vector<std::string>> TComIdeEnvironment::getProjectList() {
    std::vector<std::string> urls;
    OnMain([&] {
        // Without a model the list stays empty. The add-in still gets a list, never an empty
        // optional.
        if (ants::TAntHill* hill = ants::TAntHill::Instance())
            for (ants::TAnt_Project* p : hill->ProjectList().GetOpenProjects()) urls.push_back(p->URL());
    });
    return urls;
}

bridge::ComPtr<bridge::ComAnt> TComIdeEnvironment::newProject(const std::string& name) {
    // The name "Demo" becomes "moxet:project//Demo", and the node factory answers for that URL as
    // for any other.
    return FacadeOfUrl("moxet:project//" + name);
}

// Nothing is removed; the IDE has no removal of a project on an add-in's
// word, so the answer says so.
int32_t TComIdeEnvironment::removeProject(const std::string&) { return 0; }

void TComIdeEnvironment::createBrowser(const std::string& url) {
    OnMain([&] {
        if (app::TMainFrame* f = Frame()) f->OpenBrowser(url, false);
    });
}

std::optional<std::vector<std::string>> TComIdeEnvironment::getSourcePath() {
    std::vector<std::string> out;
    OnMain([&] {
        // These are the environment's defaults, so the active project's own paths don't show up
        // here.
        if (auto s = DefaultSettings()) out = Split(s->GetSourcePath());
    });
    return out;
}

std::optional<std::vector<std::string>> TComIdeEnvironment::getClassPath() {
    std::vector<std::string> out;
    OnMain([&] {
        if (auto s = DefaultSettings()) out = Split(s->GetClassPath());
    });
    return out;
}

std::string TComIdeEnvironment::getExePath() {
    std::string dir;
    OnMain([&] {
        if (app::TEnvOpts* o = app::EnvOpts()) dir = o->ProgramDirectory;
    });
    return dir;
}

std::string TComIdeEnvironment::getOutPath() {
    std::string dir;
    OnMain([&] {
        if (auto s = DefaultSettings()) dir = s->GetOutPath();
    });
    return dir;
}

namespace {

// A source's members are named by the source's URL followed by this mark
// and the class; the tokens of "moxet:java:class:method//" name them too.
constexpr const char* kClassMark = ":class//";

// The URL of a member's Java source ("" when it names none).
std::string SourceOfMember(ants::TAntHill& hill, const std::string& memberUrl) {
    // Two forms are understood. "moxet:java//a/B.java:class//B" is cut at the mark and gives
    // "moxet:java//a/B.java" without parsing. Anything else, such as a "moxet:java:class:method//"
    // URL, is parsed and its Java token gives the file. Parsing can throw EURLError, which
    // gotoMethod catches.
    std::size_t mark = memberUrl.find(kClassMark);
    if (mark != std::string::npos && memberUrl.rfind("moxet:java//", 0) == 0) return memberUrl.substr(0, mark);
    ants::URLPtr url = hill.GetURL(memberUrl);
    if (!url || !url->HasToken(ants::tkJava) || url->GetToken(ants::tkJava).empty()) return {};
    return "moxet:java//" + url->GetToken(ants::tkJava);
}

browser::TBrowseForm* CurrentForm() {
    // A current browser of another class gives null through the cast, just as no browser does.
    app::TMainFrame* f = Frame();
    return f ? dynamic_cast<browser::TBrowseForm*>(f->CurrentBrowser()) : nullptr;
}

// The current browser, one opened on the URL when there is none.
browser::TBrowseForm* CurrentOrNewForm(const std::string& url) {
    // Still null when there is no main window or the new browser isn't a TBrowseForm, so callers
    // must test the result.
    browser::TBrowseForm* form = CurrentForm();
    if (!form)
        if (app::TMainFrame* f = Frame()) form = dynamic_cast<browser::TBrowseForm*>(f->OpenBrowser(url, false));
    return form;
}

// The member selected in the source's browser, the cursor in its body: the
// member's own URL first, then as a prefix of an overloaded one.
void ShowMember(ants::TAnt* source, std::string memberUrl) {
    // Works in three steps: the class in the URL is shortened to its name within the package, a
    // browser is brought to the front, and then the source and the member are selected in it. The
    // URL is taken by value because the first step changes it. A node that isn't a Java source is
    // left alone.
    auto* java = dynamic_cast<ants::TAnt_JavaFile*>(source);
    ants::TAntHill* hill = ants::TAntHill::Instance();
    if (!java || !hill) return;
    // The URL's class is named within the source's package.
    std::string package = java->GetPackageName();
    // In the default package there is nothing to strip.
    if (!package.empty()) {
        package += ".";
        std::size_t mark = memberUrl.find(kClassMark);
        if (mark != std::string::npos) {
            // With package "a.b" the prefix is "a.b.", so "...:class//a.b.C" becomes
            // "...:class//C". The dot is part of the comparison, so a class in "a.bc" isn't cut by
            // mistake.
            std::size_t at = mark + std::strlen(kClassMark);
            if (memberUrl.compare(at, package.size(), package) == 0) memberUrl.erase(at, package.size());
        } else if (auto url = hill->GetURL(memberUrl); url && url->HasToken(ants::tkClass)) {
            // A URL without the mark keeps its class in a token. The same prefix is removed from
            // the token's value and the URL is written out anew.
            std::string cls = url->GetToken(ants::tkClass);
            if (cls.rfind(package, 0) == 0)
                memberUrl = url->WithTokenValue(ants::tkClass, cls.substr(package.size()))->Format();
        }
    }
    browser::TBrowseForm* form = CurrentOrNewForm(source->URL());
    if (!form) return;
    form->Intf().ShowWindow();
    // Focus is only asked for when the form can take it, and after ShowWindow has had its chance
    // to make it visible.
    if (form->Visible() && form->Enabled()) form->SetFocus();
    // The destructor resets the flag on each of the returns below and also when a selection
    // throws, so later selections by the user don't land in a method body.
    struct Clear {
        ~Clear() { MethodBodySelect() = false; }
    } clear;
    MethodBodySelect() = true;
    using namespace browser;
    browser::IBrowserWindow& w = form->Intf();
    // The source has to be selected first, because the member selections that follow look only in
    // the structure. If the source can't be selected, the member isn't tried.
    if (!w.SelectUrl(source->URL(), kSelSwitchViewer | kSelRootMode | kSelSearchTrees, true)) return;
    if (w.SelectUrl(memberUrl, kSelSwitchViewer | kSelStructureOnly | kSelSearchTrees, true)) return;
    constexpr int kAsPrefix = kSelSwitchViewer | kSelPrefix | kSelStructureOnly | kSelSearchTrees;
    // For a URL ending in "foo", the added bracket finds "foo(int)" but not "foobar(int)". Only
    // when that fails does the last call accept whatever starts with the bare URL.
    if (w.SelectUrl(memberUrl + "(", kAsPrefix, true)) return;
    w.SelectUrl(memberUrl, kAsPrefix, true);
}

}  // namespace

void TComIdeEnvironment::gotoMethod(const std::string& memberUrl) {
    // Posted, not waited for: the add-in's call returns before anything is shown and learns
    // nothing about success. The URL is captured by value, since the caller's string may be gone
    // when the task runs.
    platform::Dispatcher* main = platform::MainDispatcher();
    if (!main) return;
    main->Post([memberUrl] {
        ants::TAntHill* hill = ants::TAntHill::Instance();
        if (!hill || !Frame()) return;
        std::string sourceUrl;
        try {
            sourceUrl = SourceOfMember(*hill, memberUrl);
        } catch (const ants::EURLError&) {
            // A malformed URL ends the request quietly instead of throwing out of the posted task.
            return;
        }
        if (sourceUrl.empty()) return;
        ants::TAnt* source = hill->Factory().GetAnt(sourceUrl);
        if (!source) return;
        // Holds the node while browsers open, the source is parsed and the selection changes;
        // DecUsage at the end gives it back.
        source->IncUsage();
        // Makes sure there is a browser even for a source without a structure, for which the
        // member step below is skipped.
        CurrentOrNewForm(source->URL());
        // A fresh structure, then the member in it.
        if (auto* java = source->hasStructure() ? dynamic_cast<ants::TAnt_JavaFile*>(source) : nullptr) {
            // A parse is made when one is due, then the member is shown.
            java->EnsureParsed(editor::completion::levelLocals);
            // Comes after the parse, because the member is looked up in the structure.
            ShowMember(source, memberUrl);
        }
        source->DecUsage();
    });
}

void TComIdeEnvironment::insertText(const std::string& text) {
    if (platform::Dispatcher* main = platform::MainDispatcher())
        main->Post([text] {
            // The current browser is looked up when the task runs, so the text goes to the one
            // current then, which need not be the one current at the time of the call.
            if (browser::TBrowseForm* form = CurrentForm()) form->Intf().InsertText(text);
        });
}

// The class's source is looked up among the loaded nodes; nothing else
// follows from the commit.
void TComIdeEnvironment::classCommit(const std::string& className) {
    OnMain([&] {
        ants::TAntHill* hill = ants::TAntHill::Instance();
        if (!hill || className.empty()) return;
        try {
            // The class name leads to its canonical URL, and that URL's Java token to the source
            // file. If either is empty there is nothing to look up, and a malformed name ends in
            // the empty handler below.
            std::string canonical = hill->Factory().CanonicalURL("moxet:java:class///" + className);
            if (canonical.empty()) return;
            std::string file = hill->GetURL(canonical)->GetToken(ants::tkJava);
            if (!file.empty()) hill->Factory().FindAnt("moxet:java//" + file);
        } catch (const ants::EURLError&) {
        }
    });
}

void TComIdeEnvironment::gotoHelp(const std::string& topic) {
    if (platform::Dispatcher* main = platform::MainDispatcher())
        main->Post([topic] {
            // The hook is tested when the task runs, not when the help is asked for.
            if (AddinShell().showHelp) AddinShell().showHelp(topic);
        });
}

std::string TComIdeEnvironment::getProgramName() { return AddinShell().programName; }

// ---- Java windows in the IDE's panels -------------------------------------------------------
// Window handles are X window ids here (they fit the interface's int). The
// Windows style bits of reparentWindow have no X counterpart: only its
// destroy, palette, application-window and parent moves are carried out.

namespace {

// A window handle of the interface (an X window id in an int) as a window.
ui::NativeWindow WindowOf(int32_t handle) { return static_cast<ui::NativeWindow>(static_cast<uint32_t>(handle)); }

// Hosts the window in the main window's component palette panel and makes
// the palette at least as high as the window (its height plus 1).
void HostInPalette(ui::NativeWindow window) {
    // The order matters: the window is hosted and its size requested before it is measured. A
    // window 28 high sets a minimum of 29. If it can't be measured, the minimum height stays as it
    // was.
    app::TMainFrame* f = Frame();
    if (!f || window == 0) return;
    TJavaHostPanel& palette = f->Palette();
    palette.HostWindow(window, true);
    palette.RequestUpdateSize(window);
    int width = 0, height = 0;
    if (ui::foreign::Size(window, width, height)) f->SetPaletteMinHeight(height + 1);
}

}  // namespace

// Kind 1 asks for the main window and kind 2 for the component palette. Other kinds, or a missing
// main window, give 0.
int32_t TComIdeEnvironment::requestHWnd(int32_t kind) {
    ui::NativeWindow handle = 0;
    OnMain([&] {
        app::TMainFrame* f = Frame();
        if (!f) return;
        if (kind == 1) handle = ui::NativeWindowOf(f->Form());
        if (kind == 2) handle = f->Palette().Handle();
    });
    return static_cast<int32_t>(handle);
}

void TComIdeEnvironment::attachChild(int32_t kind, int32_t, int32_t window) {
    // Only the palette, kind 2, takes children; other kinds are ignored without an error.
    if (kind != 2) return;
    OnMain([&] { HostInPalette(WindowOf(window)); });
}

void TComIdeEnvironment::dettachChild(int32_t kind, int32_t, int32_t) {
    if (kind != 2) return;
    OnMain([] {
        app::TMainFrame* f = Frame();
        if (!f) return;
        f->Palette().UnhostPanelWindow();
        // The resize handler goes with the hosted window, so the palette no longer calls it once
        // the window is out.
        f->Palette().OnResize = nullptr;
    });
}

void TComIdeEnvironment::reparentWindow(int32_t action, int32_t parent, int32_t window, int32_t) {
    auto wnd = WindowOf(window);
    if (wnd == 0) return;
    OnMain([&] {
        // The bits are tried from 16 down to 2 and only the first one found is carried out. Action
        // 24, which is 16 and 8, only destroys the window; action 12 goes to the palette and not
        // to the main window. The parent handle matters only for bit 2.
        if (action & 16) {
            ui::foreign::Destroy(wnd);
            return;
        }
        if (action & 8) {
            // If the palette has no handle yet, nothing happens; the lower bits aren't tried in
            // its place.
            if (app::TMainFrame* f = Frame(); f && f->Palette().Handle() != 0) {
                ui::foreign::Reparent(wnd, f->Palette().Handle());
                HostInPalette(wnd);
            }
        } else if (action & 4) {
            if (app::TMainFrame* f = Frame())
                if (ui::NativeWindow app = ui::NativeWindowOf(f->Form())) ui::foreign::Reparent(wnd, app);
        } else if (action & 2) {
            ui::foreign::Reparent(wnd, WindowOf(parent));
        }
    });
}

void TComIdeEnvironment::showStatus(const std::string& label, const std::string& text) {
    if (label == "Add-ins") {
        // This block ends before OnMain is called. Holding the lock while waiting would block both
        // threads if the main thread were in AddinReports at that moment.
        std::lock_guard<std::mutex> lock(reportsMutex);
        reports.push_back(text);
    }
    OnMain([&] {
        if (app::TMainFrame* f = Frame()) f->ShowStatusText(label, text);
    });
}

void TComIdeEnvironment::registerForTextViewer(const std::string& extension) {
    // Capturing by reference is fine because the caller waits until the task is done.
    OnMain([&] { ants::TAntQueen_File::AddTextFileExtension(extension); });
}

// The menu methods change the main menu on the main thread.
bool TComIdeEnvironment::insertMainMenuItem(int32_t position, const std::string& caption, const std::string& name) {
    // This pattern serves all the menu methods: the answer starts as false, the manager is tested
    // first, and so a call made while add-ins are disabled fails instead of reaching a null
    // manager.
    bool ok = false;
    OnMain([&] { ok = AddinMenuMgr() && AddinMenuMgr()->InsertMainMenuItem(position, caption, name); });
    return ok;
}

bool TComIdeEnvironment::removeMainMenuItem(const std::string& name) {
    bool ok = false;
    OnMain([&] { ok = AddinMenuMgr() && AddinMenuMgr()->RemoveMainMenuItem(name); });
    return ok;
}

bool TComIdeEnvironment::insertMenuItem(const std::string& parent, int32_t position, const std::string& caption,
                                        const std::string& name, int32_t shortcut) {
    bool ok = false;
    OnMain([&] { ok = AddinMenuMgr() && AddinMenuMgr()->InsertMenuItem(parent, position, caption, name, shortcut); });
    return ok;
}

bool TComIdeEnvironment::removeMenuItem(const std::string& menu, const std::string& name) {
    bool ok = false;
    OnMain([&] { ok = AddinMenuMgr() && AddinMenuMgr()->RemoveMenuItem(menu, name); });
    return ok;
}

bool TComIdeEnvironment::changeMenuState(const std::string& menu, const std::string& name, bool enabled, bool checked) {
    bool ok = false;
    OnMain([&] { ok = AddinMenuMgr() && AddinMenuMgr()->ChangeMenuState(menu, name, enabled, checked); });
    return ok;
}

bool TComIdeEnvironment::changeMenuCaption(const std::string& menu, const std::string& name,
                                           const std::string& caption) {
    bool ok = false;
    OnMain([&] { ok = AddinMenuMgr() && AddinMenuMgr()->ChangeMenuCaption(menu, name, caption); });
    return ok;
}

bool TComIdeEnvironment::changeMenuHelpContext(const std::string& menu, const std::string& name, int32_t context) {
    bool ok = false;
    OnMain([&] { ok = AddinMenuMgr() && AddinMenuMgr()->ChangeMenuHelpContext(menu, name, context); });
    return ok;
}

bool TComIdeEnvironment::insertContextMenuItem(int32_t position, const std::string& caption, const std::string& name,
                                               bool enabled, bool checked) {
    bool ok = false;
    OnMain([&] {
        // The item's enabled and checked states are given at insertion, unlike insertMenuItem,
        // where changeMenuState sets them.
        ok = AddinMenuMgr() && AddinMenuMgr()->InsertContextMenuItem(position, caption, name, enabled, checked);
    });
    return ok;
}

void TComIdeEnvironment::openExternalViewer(const std::string& file) {
    if (platform::Dispatcher* main = platform::MainDispatcher())
        main->Post([file] {
            // Needed for the call only; a failure to open isn't reported to the add-in, whose call
            // has already returned.
            std::string error;
            ui::OpenUrl(file, error);
        });
}

void TComIdeEnvironment::goModal(bool on) {
    OnMain([on] {
        if (AddinShell().goModal) AddinShell().goModal(on);
    });
}

int32_t TComIdeEnvironment::countProcesses(const std::string& exeName) {
    return static_cast<int32_t>(ChildrenNamed(exeName).size());
}

// Only the IDE's own children end, each by its id, and only after the user agreed.
void TComIdeEnvironment::terminateProcesses(const std::string& exeName) {
    // The list is taken once, before the question. The number the user sees is thus the number of
    // programs ended, and one started while the question is open is left alone.
    std::vector<platform::ProcessEntry> children = ChildrenNamed(exeName);
    if (children.empty()) return;
    // Stays false unless the user says yes, so an unanswered question ends nothing.
    bool agreed = false;
    OnMain([&] {
        agreed = ui::AskYesNo(AddinShell().programName, "An add-in asks to end " + std::to_string(children.size()) +
                                                            " program(s) named " + exeName + " started by " +
                                                            AddinShell().programName + ". End them?");
    });
    if (!agreed) return;
    for (const platform::ProcessEntry& e : children) platform::EndChildProcess(e.pid);
}

// The item with the key in the main menu is clicked as the user would
// click it: its menu opens, then the item when it is enabled.
void TComIdeEnvironment::processMenuKey(int32_t key, bool shift, bool ctrl, bool alt) {
    // These are the key codes of Shift and Ctrl themselves, which on their own name no menu item.
    if (key == 16 || key == 17) return;
    // The modifiers are added above the key code, so the code must stay below 0x2000. Key 83
    // (0x53) with Shift and Ctrl gives 0x53 + 0x2000 + 0x4000 = 0x6053.
    int shortcut = key + (shift ? 0x2000 : 0) + (ctrl ? 0x4000 : 0) + (alt ? 0x8000 : 0);
    OnMain([shortcut] {
        app::TMainFrame* f = Frame();
        if (!f || !AddinMenuMgr()) return;
        // The built-in commands are handed to the search along with the shortcut. A click follows
        // only when both a menu and an item are found.
        std::vector<ui::Action*> builtIn;
        for (const std::string& name : f->Commands().Names()) builtIn.push_back(&f->Commands()[name]);
        auto [menu, item] = AddinMenuMgr()->FindShortcut(shortcut, builtIn);
        if (menu && item) TAddinMenuMgr::ClickMenuPath(*menu, *item);
    });
}

// Must run on the main thread; the two methods below see to that. Choosing the package "java.util"
// gives "java.util.*" when packages are allowed and "" when they aren't, the same answer as a
// cancelled dialog.
std::string BrowseForClass(bool packagesToo) {
    ants::TClassTree dialog;
    dialog.SetClassesOnly(!packagesToo);
    if (dialog.Execute() != controls::mrOK) return {};
    std::string name = dialog.GetSelectedName();
    if (name.empty()) return {};
    if (dialog.IsPackageSelected()) return packagesToo ? name + ".*" : std::string();
    return name;
}

std::string TComIdeEnvironment::browseClassOrPackage() {
    std::string name;
    OnMain([&] { name = BrowseForClass(true); });
    return name;
}

std::string TComIdeEnvironment::browseClass() {
    std::string name;
    OnMain([&] { name = BrowseForClass(false); });
    return name;
}

int32_t TComIdeEnvironment::getInspectorStyle() {
    // Style 1 is the answer when the options aren't there.
    int32_t style = 1;
    OnMain([&] {
        if (app::TEnvOpts* o = app::EnvOpts()) style = o->InspectorStyle;
    });
    return style;
}

void TComIdeEnvironment::updateLoadProgress(const std::string& text, int32_t, int32_t) {
    // Only the text reaches the splash window; the two numbers are ignored.
    OnMain([&] { app::ShowSplashStatus(text); });
}

void TComIdeEnvironment::doneLoadingAddins() {
    OnMain([] {
        if (AddinShell().doneLoading) AddinShell().doneLoading();
    });
}

void TComIdeEnvironment::addDesignerMessage(const std::string& title, const std::string& message) {
    OnMain([&] {
        // Messages go to the browser current at this moment and are dropped when there is none.
        if (browser::TBrowseForm* form = CurrentForm()) form->Intf().AddDesignMessages(title, message);
    });
}

void TComIdeEnvironment::clearDesignerMessages() {
    OnMain([] {
        if (browser::TBrowseForm* form = CurrentForm()) form->Intf().ClearDesignMessages();
    });
}

}  // namespace ide::addins
