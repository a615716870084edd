/*
 * Runs the IDE's main strip: menus, tool bar, component palette and status line stacked in a form
 * it does not own, plus the registry of open browser windows. Commands reach methods here, which
 * change options_ and call LayoutBars, or forward to the optional hooks. LayoutBars decides what
 * is shown, Realign places it, and HeightNeeded gives the height the form is then held to.
 * Browsers enter through OpenBrowser and leave through BrowserClosed; creation_ keeps them in
 * opening order, activation_ puts the latest used first, and current_ is the active one or null.
 */
#include "ide/app/MainFrame.h"

#include <algorithm>
#include <map>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "ide/app/EnvOpts.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "platform/Assert.h"
#include "ui/AppEvents.h"

namespace ide::app {

namespace {
constexpr int kBevelHeight = 2;
constexpr int kStatusBarHeight = 22;
constexpr int kDividerWidth = 4;
constexpr int kPaletteHeight = 48;
constexpr int kDividerMinimum = 23;

// Both tables hold the same 14 commands. With the palette hidden, related commands sit together in
// one run; with it shown the buttons stand seven to a row, so the first seven names form the top
// row and the rest the second.
const std::vector<std::string> kPaletteHidden = {
    "FileOpen",  "FileClose",   "FileSave",      "FileSaveAll", "EditUndo", "EditRedo",          "SearchFind",
    "SearchAgain", "SearchReplace", "SearchSymbol", "RunRun",    "RunDebug", "ProjectMakeSelected",
    "ProjectRebuildSelected"};
const std::vector<std::string> kPaletteShown = {
    "FileOpen",    "FileSave",    "EditUndo",   "SearchFind",    "SearchAgain",  "RunRun",
    "RunDebug",    "FileClose",   "FileSaveAll", "EditRedo",     "SearchReplace", "SearchSymbol",
    "ProjectMakeSelected", "ProjectRebuildSelected"};
}  // namespace

// The short label of a tool button (the buttons carry words, not pictures).
std::string ToolBarLabel(const std::string& action) {
    static const std::map<std::string, std::string> labels = {
        {"FileOpen", "Open"},       {"FileClose", "Close"},       {"FileSave", "Save"},
        {"FileSaveAll", "Save All"}, {"EditUndo", "Undo"},        {"EditRedo", "Redo"},
        {"SearchFind", "Find"},     {"SearchAgain", "Again"},     {"SearchReplace", "Replace"},
        {"SearchSymbol", "Symbol"}, {"RunRun", "Run"},            {"RunDebug", "Debug"},
        {"ProjectMakeSelected", "Make"}, {"ProjectRebuildSelected", "Rebuild"}};
    auto it = labels.find(action);
    return it == labels.end() ? DefaultHint(action) : it->second;
}

const std::vector<std::string>& ToolBarActions(bool paletteShown) {
    return paletteShown ? kPaletteShown : kPaletteHidden;
}

TMainFrame::TMainFrame(ui::Form& form, TEnvOpts& options, bool withAddins, TFrameHooks hooks)
    : form_(form), options_(options), withAddins_(withAddins), hooks_(std::move(hooks)) {
    // The commands come first, since the menus and tool buttons refer to these action objects.
    commands_ = std::make_unique<TCommands>(*this);
    if (!withAddins_) (*commands_)["ViewComponentPalette"].SetVisible(false);
    menu_ = std::make_unique<ui::MenuBar>(&form_);
    bevel_ = std::make_unique<ui::Control>(&form_);
    speedBar_ = std::make_unique<ui::Control>(&form_);
    toolBar_ = std::make_unique<ui::ToolBar>(speedBar_.get());
    toolBar_->SetButtonCount(14);
    divider_ = std::make_unique<ui::Control>(&form_);
    palette_ = std::make_unique<TJavaHostPanel>(&form_);
    palette_->name = "ComponentPalette";
    statusBar_ = std::make_unique<ui::Control>(&form_);
    // Page 0 shows status text, page 1 the command line and page 2 the compiler status with its
    // Cancel button.
    statusLine_ = std::make_unique<ui::Notebook>(statusBar_.get(), 3);
    panelStatusText_ = std::make_unique<ui::Label>(&statusLine_->Page(0));
    commandLabel_ = std::make_unique<ui::Label>(&statusLine_->Page(1));
    commandLabel_->SetCaption(" Goto:");
    commandLine_ = std::make_unique<ui::Edit>(&statusLine_->Page(1));
    commandHistory_ = std::make_unique<ui::Button>(&statusLine_->Page(1));
    commandHistory_->SetCaption("v");
    commandHistory_->name = "CommandLineHistory";
    compilerStatus_ = std::make_unique<TCompilerStatusView>(&statusLine_->Page(2));
    compilerCancel_ = std::make_unique<ui::Button>(&statusLine_->Page(2));
    compilerCancel_->SetCaption("Cancel");
    compilerCancel_->SetEnabled(false);
    for (ui::Control* c : {bevel_.get(), speedBar_.get(), divider_.get(), static_cast<ui::Control*>(palette_.get()), statusBar_.get()})
        c->color = ui::SystemColor(ui::SysColor::Control);
    panelStatusText_->color = commandLabel_->color = toolBar_->color = ui::SystemColor(ui::SysColor::Control);
    palette_->Hide();
    divider_->Hide();
    // Dragging the divider sizes the speed bar in whole buttons.
    divider_->OnMouseDown = [this](ui::Control&, ui::MouseButton b, ui::ShiftState, int x, int) {
        if (b == ui::MouseButton::Left) dragFrom_ = x;
    };
    divider_->OnMouseMove = [this](ui::Control&, ui::ShiftState, int x, int) {
        if (dragFrom_ < 0) return;
        int bw = toolBar_->ButtonWidth();
        // The width is worked out in pixels and stored as a count of buttons. Since Realign moves
        // the divider along, dragFrom_ stays valid for the next move.
        int width = SnapDividerWidth(options_.SpeedBarWidth * bw + (x - dragFrom_), bw, kDividerMinimum, 14 * bw);
        options_.SpeedBarWidth = width / bw;
        Realign();
    };
    divider_->OnMouseUp = [this](ui::Control&, ui::MouseButton, ui::ShiftState, int, int) {
        if (dragFrom_ < 0) return;
        dragFrom_ = -1;
        if (OnPlacementChanged) OnPlacementChanged();
    };
    BuildMenus();
    // The handlers go in last because Realign touches nearly every control made above.
    ui::SetResizeHandler(*statusBar_, [this] { Realign(); });
    ui::SetResizeHandler(form_, [this] { Realign(); });
}

// The form is not owned here and may live on, and its handler captures this, so it must be
// cleared.
TMainFrame::~TMainFrame() {
    ui::SetResizeHandler(form_, {});
    ui::SetResizeHandler(*statusBar_, {});
}

// "-" stands for a separator. Other names look up the command's own action, so its caption and
// state are the same in a menu and on the tool bar.
void TMainFrame::AddActions(ui::Menu& menu, const std::vector<std::string>& names) {
    for (const auto& n : names) {
        if (n == "-")
            menu.AddSeparator();
        else
            menu.AddAction((*commands_)[n]);
    }
}

ui::Menu& TMainFrame::MenuNamed(const std::string& caption) {
    for (ui::Menu* m : menu_->Menus())
        if (StripAmpersands(m->Caption()) == caption) return *m;
    throw std::out_of_range("no menu " + caption);
}

void TMainFrame::BuildMenus() {
    // The sample project item shows only while its path is set and exists on disk. This is checked
    // once now and again each time Help opens.
    auto welcomeVisible = [this](ui::Menu& m, int index) {
        bool exists = !options_.Welcome.empty() && ::access(options_.Welcome.c_str(), F_OK) == 0;
        m.SetItemVisible(index, exists);
    };
    ui::Menu& file = menu_->AddMenu("&File");
    fileMenu_ = &file;
    AddActions(file, {"FileNew", "FileNewApplication", "FileNewClass", "-", "FileOpen", "FileOpenProject"});
    reopenMenu_ = &file.AddSubmenu("&Reopen");
    AddActions(file, {"-", "FileSave", "FileSaveAs", "FileSaveProject", "FileSaveAll", "FileRename", "FileClose", "-",
                      "FilePrint", "FilePrintSetup", "-", "FileExit"});
    file.OnPopup = [this](ui::Menu&) { RebuildReopen(); };

    ui::Menu& edit = menu_->AddMenu("&Edit");
    AddActions(edit, {"EditUndo", "EditRedo", "-", "EditCut", "EditCopy", "EditPaste", "EditDelete", "EditSelectAll",
                      "-", "EditAlignGrid", "EditFront", "EditBack", "EditAlign", "EditSize"});
    ui::Menu& search = menu_->AddMenu("&Search");
    AddActions(search, {"SearchFind", "SearchFileFind", "SearchReplace", "SearchAgain", "SearchIncremental", "-",
                        "SearchGoTo", "SearchSymbol", "-", "ViewNextError", "ViewPriorError"});
    ui::Menu& view = menu_->AddMenu("&View");
    AddActions(view, {"ViewProjectView", "ViewStructureView", "ViewMessageView", "ViewToggleCurtain", "-",
                      "ViewProject", "ViewOpened", "ViewDirectory", "ViewHierarchy", "-", "ViewNextPane",
                      "ViewPrevPane", "ViewPrevPage", "ViewNextPage", "-"});
    ui::Menu& go = view.AddSubmenu("&Go");
    AddActions(go, {"GoHome", "GoBack", "GoForward", "GoRefresh"});
    AddActions(view, {"-", "ViewBreakpoints", "ViewLoadedClasses", "ViewExecutionLog", "ViewDebugContext",
                      "ViewClassHierarchy", "-", "ViewNewBrowser", "-", "ViewToolbar", "ViewComponentPalette",
                      "ViewStatusBar", "ViewCommandLine"});
    ui::Menu& project = menu_->AddMenu("&Project");
    AddActions(project, {"ProjectMake", "ProjectRebuild", "-", "ProjectProjectMake", "ProjectProjectRebuild",
                         "ProjectCompileAll", "ProjectBuildAll", "-", "ProjectAdd", "ProjectRemove",
                         "ProjectAddRepository", "ProjectAddNewProject", "ProjectAddExistingProject", "-",
                         "ProjectInformation", "ProjectViewSource", "-", "ProjectProperties",
                         "ProjectDefaultProperties"});
    project.OnPopup = [this](ui::Menu&) {
        commands_->Update("ProjectMakeSelected");
        commands_->Update("ProjectRebuildSelected");
    };
    ui::Menu& run = menu_->AddMenu("&Run");
    runMenu_ = &run;
    AddActions(run, {"RunRun", "RunDebug", "RunParameters", "-", "RunStepOver", "RunTraceInto", "RunTraceToSource",
                     "RunGotoCursor", "RunGotoEnd", "RunShowCSIP", "RunPause", "RunReset", "-", "RunAddWatch",
                     "RunAddBreakpoint", "RunAddExecutionBreakpoint", "RunInspect", "RunEvalMod"});
    run.OnPopup = [this](ui::Menu&) { UpdateRunCaptions(); };
    ui::Menu& wizards = menu_->AddMenu("&Wizards");
    wizards.SetVisible(false);
    ui::Menu& tools = menu_->AddMenu("&Tools");
    AddActions(tools, {"ToolsOptions", "ToolsTools"});
    ui::Menu& window = menu_->AddMenu("&Window");
    windowMenu_ = &window;
    AddActions(window, {"WindowCloseAll", "-", "WindowCascade", "WindowTileHorizontal", "WindowTileVertical",
                        "WindowArrangeAll", "WindowMinimizeAll", "-"});
    // The eight entries above take indices 0 to 7, the last being a separator, so the window list
    // starts at 8. Fixed items must be added before this line.
    windowListStart_ = window.Count();
    window.OnPopup = [this](ui::Menu&) { RebuildWindowList(); };
    ui::Menu& help = menu_->AddMenu("&Help");
    AddActions(help, {"HelpTopics"});
    help.AddItem("&BeanQuiver", [this] { ShowHelpContext(24804); });
    help.AddItem("&Java Reference", [this] { ShowHelpContext(24802); });
    help.AddItem("d&bLoom Reference", [this] { ShowHelpContext(24805); });
    help.AddItem("D&ataQuiver Reference", [this] { ShowHelpContext(24803); });
    AddActions(help, {"-", "HelpCorvanePage", "HelpDirect", "-"});
    // Count is read before the item is added and therefore is its index.
    int welcome = help.Count();
    help.AddItem("&Welcome Project (Sample)", [this] {
        if (hooks_.createBrowser) OpenBrowser(options_.Welcome, false);
    });
    AddActions(help, {"-", "HelpAbout"});
    for (ui::Menu* m : {&edit, &search, &wizards, &tools})
        m->OnPopup = [](ui::Menu&) {};
    help.OnPopup = [welcomeVisible, welcome](ui::Menu& m) { welcomeVisible(m, welcome); };
    welcomeVisible(help, welcome);
}

// The callback keeps its own copy of item, since the list is gone when the user picks an entry.
void TMainFrame::RebuildReopen() {
    reopenMenu_->Truncate(0);
    for (const TReOpenBase& item : BuildReopenItemsFromHistory()) {
        if (item.separator) {
            reopenMenu_->AddSeparator();
            continue;
        }
        reopenMenu_->AddItem(item.caption, [this, item] {
            if (hooks_.reopen) hooks_.reopen(item);
        });
    }
}

// Entries follow creation_, so their order does not depend on which browser was used last. The
// separator before them is shown only if there is a browser to list.
void TMainFrame::RebuildWindowList() {
    windowMenu_->Truncate(windowListStart_);
    windowMenu_->SetItemVisible(windowListStart_ - 1, !creation_.empty());
    for (size_t i = 0; i < creation_.size(); ++i) {
        IBrowserWindow* b = creation_[i];
        windowMenu_->AddItem(WindowListCaption(static_cast<int>(i), b->DisplayName()), [this, i] {
            // A browser may have closed since the menu was filled, so the index is tested again.
            if (i >= creation_.size()) return;
            ui::Form& f = creation_[i]->Window();
            if (ui::GetWindowState(f) == ui::WindowState::Minimized)
                ui::SetWindowState(f, ui::WindowState::Normal);
            else
                ui::BringToTop(f);
        }, b == current_);
    }
}

void TMainFrame::UpdateRunCaptions() {
    (*commands_)["RunRun"].SetCaption(RunCaption(false, current_));
    (*commands_)["RunDebug"].SetCaption(RunCaption(true, current_));
}

// ---- status line -------------------------------------------------------------------

void TMainFrame::ShowStatusText(const std::string& label, const std::string& text) {
    // The page switch also brings the bar in line with the StatusBar option. While add-ins load
    // the page stays as it is, but the text is still replaced.
    SetStatusPage(0);
    panelStatusText_->SetCaption(StatusText(label, text));
}

void TMainFrame::SetStatusPage(int page) {
    // The bar can be out of step with the option: ToggleCommandLine shows it even when StatusBar
    // is off. The next page change then hides it again and shrinks the strip.
    if (statusBarShown_ != options_.StatusBar) {
        statusBarShown_ = options_.StatusBar;
        if (options_.StatusBar)
            statusBar_->Show();
        else
            statusBar_->Hide();
        Realign();
    }
    if (addinsLoading_) return;
    statusLine_->SetPageIndex(page);
    statusLine_->Invalidate();
}

void TMainFrame::ToggleCommandLine() {
    if (statusLine_->PageIndex() == 1) {
        SetStatusPage(0);
        return;
    }
    if (!options_.CommandLine) {
        // The command line stays locked until it is asked for a fifth time.
        if (++cmdLineRequests_ < 5) return;
        options_.CommandLine = true;
    }
    form_.Activate();
    panelStatusText_->SetCaption("");
    // The page is set directly, because SetStatusPage would leave a bar hidden whose option is
    // off. Marking it as shown makes Realign and HeightNeeded leave room for it.
    statusLine_->SetPageIndex(1);
    statusBarShown_ = true;
    statusBar_->Show();
    Realign();
    commandLine_->SetFocus();
    if (hooks_.commandLineOpened) hooks_.commandLineOpened();
}

void TMainFrame::Deactivated() {
    if (statusLine_->PageIndex() == 1) ShowStatusText("", "");
}

// ---- bar layout --------------------------------------------------------------------

bool TMainFrame::StatusBarVisible() { return options_.StatusBar; }
bool TMainFrame::SpeedBarVisible() { return options_.SpeedBar; }
// Add-ins are required as well, so a stored Palette option has no effect without them.
bool TMainFrame::PaletteVisible() { return withAddins_ && options_.Palette; }

void TMainFrame::ToggleStatusBar() {
    options_.SetStatusBar(!options_.StatusBar);
    LayoutBars();
}
void TMainFrame::ToggleSpeedBar() {
    options_.SetSpeedBar(!options_.SpeedBar);
    LayoutBars();
}
void TMainFrame::TogglePalette() {
    options_.Palette = !PaletteVisible();
    LayoutBars();
}

void TMainFrame::SetPaletteMinHeight(int height) {
    // The height only grows, so the tallest request wins: after 48 a request for 40 is ignored and
    // one for 60 is taken.
    if (height <= paletteMinHeight_) return;
    paletteMinHeight_ = height;
    if (withAddins_ && options_.SpeedBar && options_.Palette) speedBarMinHeight_ = height;
    Realign();
}

void TMainFrame::LayoutBars() {
    int bw = toolBar_->ButtonWidth();
    // On the first layout only, a width that is zero or negative becomes seven buttons.
    if (!layoutDone_) {
        if (options_.SpeedBarWidth <= 0) options_.SpeedBarWidth = 7;
        layoutDone_ = true;
    }
    TW_ASSERT_MSG(toolBar_->ButtonCount() == 14, "Assertion failure");
    bool palette = PaletteVisible();
    if (palette && paletteMinHeight_ == 0) paletteMinHeight_ = kPaletteHeight;
    // Alone, the speed bar is as tall as its buttons need; beside the palette it takes at least
    // the palette's height.
    speedBarMinHeight_ = palette && options_.SpeedBar ? paletteMinHeight_ : 0;
    const auto& table = ToolBarActions(palette);
    for (int i = 0; i < 14; ++i) toolBar_->SetButtonAction(i, &(*commands_)[table[i]], ToolBarLabel(table[i]));
    statusBarShown_ = options_.StatusBar;
    if (options_.StatusBar)
        statusBar_->Show();
    else
        statusBar_->Hide();
    if (palette)
        palette_->Show();
    else
        palette_->Hide();
    if (options_.SpeedBar)
        speedBar_->Show();
    else
        speedBar_->Hide();
    if (options_.SpeedBar || palette)
        bevel_->Show();
    else
        bevel_->Hide();
    if (palette && options_.SpeedBar)
        divider_->Show();
    else
        divider_->Hide();
    (void)bw;
    Realign();
}

// Call this after the buttons are arranged, as Realign does, because it reads the rectangle of the
// last one. It uses statusBarShown_, not the option, so a bar opened for the command line counts
// too.
int TMainFrame::HeightNeeded() {
    TStripHeights h;
    h.nonClient = menu_->PreferredHeight();
    h.statusBarVisible = statusBarShown_;
    h.statusBar = kStatusBarHeight;
    h.bevelVisible = options_.SpeedBar || PaletteVisible();
    h.bevel = kBevelHeight;
    h.speedBarVisible = options_.SpeedBar;
    h.paletteVisible = PaletteVisible();
    h.toolButtons = toolBar_->ButtonCount();
    h.speedBarMinHeight = speedBarMinHeight_;
    h.lastButtonBottom = h.toolButtons > 0 ? toolBar_->ButtonRect(h.toolButtons - 1).bottom + 4 : 0;
    h.paletteMinHeight = paletteMinHeight_;
    return StripHeight(h);
}

// Stacks the parts from the top, with y as the next free row. It does not show or hide anything;
// LayoutBars and the status methods do that first.
void TMainFrame::Realign() {
    int width = form_.ClientWidth();
    int y = 0;
    int menuHeight = menu_->PreferredHeight();
    menu_->SetBounds(0, 0, width, menuHeight);
    y += menuHeight;
    bool palette = PaletteVisible();
    if (options_.SpeedBar || palette) {
        bevel_->SetBounds(0, y, width, kBevelHeight);
        y += kBevelHeight;
    }
    int bw = toolBar_->ButtonWidth(), bh = toolBar_->ButtonHeight();
    int barTop = y;
    if (options_.SpeedBar) {
        // Beside the palette the width comes from the stored button count; alone, the bar fills
        // the form. There a row holds as many buttons as fit, and at least one, which keeps the
        // row count from dividing by zero in a very narrow form.
        int speedWidth = palette ? options_.SpeedBarWidth * bw : width;
        int perRow = palette ? 7 : std::max(1, (speedWidth - 4) / bw);
        toolBar_->Arrange(perRow);
        // Rounds up: seven per row gives (14 + 6) / 7 = 2 rows, and 20 per row gives 33 / 20 = 1.
        int rows = (14 + perRow - 1) / perRow;
        int toolHeight = rows * bh;
        // With buttons 22 high, two rows need 44 + 4 = 48; if the palette asks for 60, the bar is
        // 60 high and the buttons start at (60 - 44) / 2 = 8.
        int speedHeight = std::max(speedBarMinHeight_, toolHeight + 4);
        speedBar_->SetBounds(0, barTop, speedWidth, speedHeight);
        toolBar_->SetBounds(2, std::max(0, (speedHeight - toolHeight) / 2), perRow * bw, toolHeight);
        if (palette) {
            divider_->SetBounds(speedWidth, barTop, kDividerWidth, speedHeight);
            palette_->SetBounds(speedWidth + kDividerWidth, barTop, width - speedWidth - kDividerWidth, speedHeight);
        }
        y += speedHeight;
    } else if (palette) {
        palette_->SetBounds(0, barTop, width, paletteMinHeight_);
        y += paletteMinHeight_;
    }
    if (statusBarShown_) {
        statusBar_->SetBounds(0, y, width, kStatusBarHeight);
        int cw = statusBar_->ClientWidth(), ch = statusBar_->ClientHeight();
        statusLine_->SetBounds(0, 0, cw, ch);
        // The command line: " Goto:" 38 wide (its colon shown in this font), the field, the history button 17 wide at the right.
        commandLabel_->SetBounds(0, 0, 38, ch);
        // In a bar 400 wide the field takes 343 pixels from 40 on, and the button the last 17 from
        // 383. The max calls keep widths from going negative in a narrow form.
        commandLine_->SetBounds(40, 0, std::max(0, cw - 40 - 17), ch);
        commandHistory_->SetBounds(std::max(0, cw - 17), 0, 17, ch);
        // The Cancel button's panel is 71 wide at the right.
        compilerStatus_->SetBounds(1, -1, std::max(0, cw - 72), ch + 1);
        // At 400 wide the status view ends at 329 and the button runs from 330 to 398.
        compilerCancel_->SetBounds(std::max(0, cw - 71) + 1, 1, 71 - 3, std::max(0, ch - 2));
        panelStatusText_->SetBounds(4, 0, cw - 8, ch);
        y += kStatusBarHeight;
    }
    int needed = HeightNeeded();
    // Equal limits fix the height, so the user can only change the width.
    ui::SetHeightLimits(form_, needed, needed);
}

// ---- browser registry --------------------------------------------------------------

IBrowserWindow* TMainFrame::Browser(int i) {
    return i >= 0 && i < static_cast<int>(creation_.size()) ? creation_[i] : nullptr;
}

// Returns a pointer that owned_ keeps alive, or null when there is no factory or it makes nothing.
// The window is not shown here.
IBrowserWindow* TMainFrame::OpenBrowser(const std::string& url, bool hasDesktopFile) {
    if (!hooks_.createBrowser) return nullptr;
    IBrowserWindow* previous = current_;
    std::unique_ptr<IBrowserWindow> made = hooks_.createBrowser(url);
    if (!made) return nullptr;
    IBrowserWindow* b = made.get();
    owned_.push_back(std::move(made));
    if (!hasDesktopFile && previous) {
        ui::Rect r = CascadeFrom(previous->Window().BoundsRect(), ui::ScreenWorkArea(), ui::ScrollBarWidth(),
                                 ui::CaptionHeight());
        b->Window().SetBounds(r.left, r.top, r.Width(), r.Height());
    }
    // The browser is in both lists before OnBrowserOpened runs, so that callback can find it.
    // BrowserActivated then moves it to the front of activation_.
    creation_.push_back(b);
    activation_.push_back(b);
    if (OnBrowserOpened) OnBrowserOpened(b);
    if (hasDesktopFile && hooks_.loadProjectDesktop) hooks_.loadProjectDesktop(*b);
    BrowserActivated(b);
    return b;
}

// Keeps the latest used first: activating C in A, B, C gives C, A, B. A lone entry needs no move,
// and repeating the call changes nothing.
void TMainFrame::BrowserActivated(IBrowserWindow* b) {
    current_ = b;
    auto it = std::find(activation_.begin(), activation_.end(), b);
    if (it != activation_.end() && activation_.size() >= 2) {
        activation_.erase(it);
        activation_.insert(activation_.begin(), b);
    }
}

// The browser is taken off both lists but not out of owned_, so b can still be used in the calls
// that follow.
void TMainFrame::BrowserClosed(IBrowserWindow* b) {
    current_ = nullptr;
    activation_.erase(std::remove(activation_.begin(), activation_.end(), b), activation_.end());
    creation_.erase(std::remove(creation_.begin(), creation_.end(), b), creation_.end());
    if (b->HasProject() && hooks_.saveProjectDesktop) hooks_.saveProjectDesktop(*b);
    // The debugger is told only when no other browser shows the same project. This relies on b
    // being gone from creation_ already, or it would count itself.
    if (b->HasProject() && debugger_) {
        const std::string project = b->ProjectFile();
        bool shown = false;
        for (IBrowserWindow* o : creation_) shown = shown || (o->HasProject() && o->ProjectFile() == project);
        if (!shown) debugger_->ProjectClosed(project);
    }
    commands_->ResetViewerHandlers();
    // The most recently used browser takes over, unless closing_ is set. BrowserActivated is
    // called directly, so current_ is right without waiting for an activation event.
    if (!closing_ && !activation_.empty()) {
        IBrowserWindow* next = activation_.front();
        if (ui::GetWindowState(next->Window()) == ui::WindowState::Minimized)
            ui::SetWindowState(next->Window(), ui::WindowState::Normal);
        next->Window().Activate();
        BrowserActivated(next);
    }
}

// Adds one entry per browser with a project, so a project open in two browsers is listed twice.
// Entries already in projects are kept.
void TMainFrame::CollectBrowserProjects(std::vector<std::string>& projects) {
    for (IBrowserWindow* b : creation_)
        if (b->HasProject()) projects.push_back(b->ProjectFile());
}

void TMainFrame::ShowMessagePanes(bool visible) {
    // Toggling is relative, so browsers already in the wanted state must be skipped.
    for (IBrowserWindow* b : creation_)
        if (b->MessagePaneShown() != visible) b->ToggleMessagePane();
}

ui::Point TMainFrame::StartPoint() {
    // This is the lower left corner of the strip, from which Cascade and ArrangeAll lay out the
    // browsers.
    ui::Rect r = form_.BoundsRect();
    return {r.left, r.bottom};
}

void TMainFrame::Cascade() {
    auto rects = CascadeRects(ui::ScreenWorkArea(), StartPoint(), BrowserCount(), ui::ScrollBarWidth(),
                              ui::CaptionHeight());
    // Rectangles and browsers are paired by opening order, so there must be no more rectangles
    // than browsers. The state is set to normal before the bounds are given.
    for (size_t i = 0; i < rects.size(); ++i) {
        ui::Form& f = creation_[i]->Window();
        ui::SetWindowState(f, ui::WindowState::Normal);
        f.SetBounds(rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height());
    }
}

void TMainFrame::ArrangeAll() {
    auto rects = ArrangeAllRects(ui::ScreenWorkArea(), StartPoint(), BrowserCount());
    for (size_t i = 0; i < rects.size(); ++i) {
        ui::Form& f = creation_[i]->Window();
        ui::SetWindowState(f, ui::WindowState::Normal);
        f.SetBounds(rects[i].left, rects[i].top, rects[i].Width(), rects[i].Height());
    }
}

void TMainFrame::MinimizeAll() {
    for (IBrowserWindow* b : creation_) ui::SetWindowState(b->Window(), ui::WindowState::Minimized);
}

// ---- hooks -------------------------------------------------------------------------

void TMainFrame::Exit() {
    // A hook may be unset; this and the other plain forwarders below then do nothing.
    if (hooks_.exit) hooks_.exit();
}
void TMainFrame::PostResetMessage() {
    if (hooks_.postReset) hooks_.postReset();
}
void TMainFrame::ShowHelpContext(int context) {
    if (hooks_.help) hooks_.help(context);
}
void TMainFrame::ShowAbout() {
    if (hooks_.about) hooks_.about();
}
void TMainFrame::ShowOptions(const std::string& title, int pageSet) {
    if (hooks_.options) hooks_.options(title, pageSet);
}
void TMainFrame::CompileTarget(bool project, bool rebuild) {
    if (hooks_.compile) hooks_.compile(project, rebuild);
}
void TMainFrame::RunOrDebug(bool debug) {
    if (hooks_.run) hooks_.run(debug);
}
void TMainFrame::OpenNewBrowser(const std::string& url) {
    // The browser is opened empty and shown before it is given the address. Nothing happens if
    // none could be made.
    if (IBrowserWindow* b = OpenBrowser("", false)) {
        b->Window().Show();
        b->ShowUrl(url);
    }
}
void TMainFrame::OpenFileDialog() { OpenFileDialog(false); }
void TMainFrame::OpenFileDialog(bool addToProject) {
    if (hooks_.openFileDialog) hooks_.openFileDialog(addToProject);
}
void TMainFrame::SaveAll() {
    if (hooks_.saveAll) hooks_.saveAll();
}
void TMainFrame::SaveActiveProject() {
    if (hooks_.saveActiveProject) hooks_.saveActiveProject();
}
void TMainFrame::ProjectProperties(int page) {
    if (hooks_.projectProperties) hooks_.projectProperties(page);
}
// Prepares a fallback first, the first default source entry or else a "myprojects" directory
// relative to the root directory, and returns it whenever the current browser yields no usable
// path.
std::string TMainFrame::DefaultProjectDir() {
    std::string dir;
    if (options_.DefaultPaths && !options_.DefaultPaths->SourceEntries.empty())
        dir = ToNativePath(options_.DefaultPaths->SourceEntries.front());
    else
        dir = ToNativePath(MakePathAbsolute(options_.RootDirectory, "..\\myprojects"));
    if (!current_) return dir;
    TNodeInfo node;
    std::string path;
    // The current node wins over the project. A node without a file name does not fall through to
    // the project but ends in the fallback.
    if (current_->CurrentNode(node))
        path = node.fileName;
    else if (current_->HasProject())
        path = current_->ProjectFile();
    if (path.empty()) return dir;
    std::error_code ec;
    // A directory is used as it is and a file gives its parent, so "/work/demo/Main.java" becomes
    // "/work/demo". The error code form does not throw, and a path that does not exist is treated
    // as a file.
    if (!std::filesystem::is_directory(path, ec)) path = std::filesystem::path(path).parent_path().string();
    // A file inside an archive has no directory to offer.
    if (path.find('[') != std::string::npos) return dir;
    return path;
}

bool TMainFrame::DeleteFile(const std::string& path, std::string& error) {
    // errno is read right after the failed unlink, before another call can change it. On success
    // error is left untouched.
    if (::unlink(path.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

}  // namespace ide::app
