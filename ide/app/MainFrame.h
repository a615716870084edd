// The strip of the main window: main menu, speed bar with its 14 tool buttons,
// palette host, divider and the three-page status line; the bar layout and the
// height rule; the dynamic menus (Reopen, Window list, Run captions, make
// items); the status text and the command-line toggle; the browser window
// registry and the window arrangements. It is the host of the commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/app/BrowserSeam.h"
#include "ide/app/CompilerStatusView.h"
#include "ide/app/Commands.h"
#include "ide/app/MainLayout.h"
#include "ide/common/javahost/JavaHostPanel.h"
#include "ui/Form.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace ide::app {

class TEnvOpts;

// What the frame asks of the rest of the IDE; each hook may be empty.
struct TFrameHooks {
    std::function<void()> exit, postReset, about, saveAll, saveActiveProject;
    std::function<void(bool addToProject)> openFileDialog;
    std::function<void(int)> help, projectProperties;
    std::function<void(const std::string&, int)> options;
    std::function<void()> findInFiles;
    std::function<void(bool project, bool rebuild)> compile;
    std::function<void(bool debug)> run;
    // Plain runs (without the debugger): whether one goes on, and ending them.
    std::function<bool()> programRunning;
    std::function<void()> resetProgram;
    // Browse Symbol and Class Hierarchy of the current node.
    std::function<void()> browseSymbol, classHierarchy;
    // The command line was shown (its window empties and takes the focus).
    std::function<void()> commandLineOpened;
    // Creates a browser window for a URL (empty: none); null when it cannot.
    std::function<std::unique_ptr<IBrowserWindow>(const std::string& url)> createBrowser;
    // Opens a Reopen entry in the current browser: group 2 and 3 are Java names.
    std::function<void(const TReOpenBase&)> reopen;
    // Saves a closing browser's project desktop.
    std::function<void(IBrowserWindow&)> saveProjectDesktop;
    std::function<void(IBrowserWindow&)> loadProjectDesktop;
};

// The 14 tool buttons with the palette hidden and shown.
const std::vector<std::string>& ToolBarActions(bool paletteShown);
std::string ToolBarLabel(const std::string& action);

class TMainFrame : public ICommandHost {
public:
    TMainFrame(ui::Form& form, TEnvOpts& options, bool withAddins, TFrameHooks hooks = {});
    ~TMainFrame() override;

    TCommands& Commands() { return *commands_; }
    ui::MenuBar& MainMenu() { return *menu_; }
    ui::Menu& MenuNamed(const std::string& caption);
    ui::ToolBar& ToolBarControl() { return *toolBar_; }
    ui::Notebook& StatusLine() { return *statusLine_; }
    std::string StatusTextShown() const { return panelStatusText_->Caption(); }
    ui::Edit& CommandLineWindow() { return *commandLine_; }
    TCompilerStatusView& CompilerStatusLine() { return *compilerStatus_; }
    TEnvOpts& Options() { return options_; }
    // The command line's history drop-down button, at its right end.
    ui::Button& CommandLineHistoryButton() { return *commandHistory_; }
    // The compiler status line's Cancel button, at its right end.
    ui::Button& CompilerCancelButton() { return *compilerCancel_; }

    void ShowStatusText(const std::string& label, const std::string& text) override;
    void SetStatusPage(int page);
    void ToggleCommandLine() override;
    void LayoutBars();
    void Realign();
    int HeightNeeded();
    void Deactivated();
    // The File menu's opening: the Reopen submenu; the Window menu's: the list.
    void RebuildReopen();
    void RebuildWindowList();
    void UpdateRunCaptions();
    void SetCompiling(bool c) { compiling_ = c; }
    void SetDebugger(IDebugControl* d) { debugger_ = d; }
    void SetAddinsLoading(bool loading) { addinsLoading_ = loading; }
    void SetPaletteMinHeight(int height);
    // The component palette panel, which hosts the Java side's palette window.
    TJavaHostPanel& Palette() { return *palette_; }
    ui::Form& Form() { return form_; }

    // The browser window registry.
    IBrowserWindow* OpenBrowser(const std::string& url, bool hasDesktopFile);
    // Told when a new browser window was made and listed (add-in event 104; empty: nobody).
    static inline std::function<void(IBrowserWindow*)> OnBrowserOpened;
    void BrowserActivated(IBrowserWindow* browser);
    void BrowserClosed(IBrowserWindow* browser);
    void SetClosing(bool closing) { closing_ = closing; }
    const std::vector<IBrowserWindow*>& ActivationList() const { return activation_; }
    const std::vector<IBrowserWindow*>& CreationList() const { return creation_; }
    void CollectBrowserProjects(std::vector<std::string>& projects);
    void ShowMessagePanes(bool visible);

    // ICommandHost.
    IBrowserWindow* CurrentBrowser() override { return current_; }
    int BrowserCount() override { return static_cast<int>(creation_.size()); }
    IBrowserWindow* Browser(int i) override;
    bool IsCompiling() override { return compiling_; }
    IDebugControl* Debugger() override { return debugger_; }
    bool CommandLineShown() override { return statusLine_->PageIndex() == 1; }
    bool StatusBarVisible() override;
    bool SpeedBarVisible() override;
    bool PaletteVisible() override;
    void ToggleStatusBar() override;
    void ToggleSpeedBar() override;
    void TogglePalette() override;
    void Cascade() override;
    void ArrangeAll() override;
    void MinimizeAll() override;
    void Exit() override;
    void PostResetMessage() override;
    void ShowHelpContext(int context) override;
    void ShowAbout() override;
    void ShowOptions(const std::string& title, int pageSet) override;
    bool CanShowOptions() override { return static_cast<bool>(hooks_.options); }
    bool CanShowProjectProperties() override { return static_cast<bool>(hooks_.projectProperties); }
    void CompileTarget(bool project, bool rebuild) override;
    void RunOrDebug(bool debug) override;
    bool ProgramRunning() override { return hooks_.programRunning && hooks_.programRunning(); }
    void ResetProgram() override {
        if (hooks_.resetProgram) hooks_.resetProgram();
    }
    void BrowseSymbol() override {
        if (hooks_.browseSymbol) hooks_.browseSymbol();
    }
    void ShowClassHierarchy() override {
        if (hooks_.classHierarchy) hooks_.classHierarchy();
    }
    void OpenNewBrowser(const std::string& url) override;
    void OpenFileDialog() override;
    // The open dialog with its "&Add to Project" box ticked or not.
    void OpenFileDialog(bool addToProject);
    void SaveAll() override;
    void SaveActiveProject() override;
    void ProjectProperties(int page) override;
    void FindInFiles() override {
        if (hooks_.findInFiles) hooks_.findInFiles();
    }
    std::string DefaultProjectDir() override;
    bool DeleteFile(const std::string& path, std::string& error) override;

    int CommandLineRequests() const { return cmdLineRequests_; }
    // The divider was released: the main window's placement changed.
    std::function<void()> OnPlacementChanged;

private:
    void BuildMenus();
    void AddActions(ui::Menu& menu, const std::vector<std::string>& names);
    ui::Point StartPoint();

    ui::Form& form_;
    TEnvOpts& options_;
    bool withAddins_;
    TFrameHooks hooks_;
    std::unique_ptr<TCommands> commands_;
    std::unique_ptr<ui::MenuBar> menu_;
    std::unique_ptr<ui::Control> bevel_, speedBar_, divider_, statusBar_;
    std::unique_ptr<TJavaHostPanel> palette_;
    std::unique_ptr<ui::ToolBar> toolBar_;
    std::unique_ptr<ui::Notebook> statusLine_;
    std::unique_ptr<ui::Label> panelStatusText_, commandLabel_;
    std::unique_ptr<TCompilerStatusView> compilerStatus_;
    std::unique_ptr<ui::Button> compilerCancel_, commandHistory_;
    std::unique_ptr<ui::Edit> commandLine_;
    ui::Menu* fileMenu_ = nullptr;
    ui::Menu* reopenMenu_ = nullptr;
    ui::Menu* windowMenu_ = nullptr;
    ui::Menu* runMenu_ = nullptr;
    int windowListStart_ = 0;
    bool layoutDone_ = false;
    bool compiling_ = false;
    bool addinsLoading_ = false;
    bool closing_ = false;
    bool statusBarShown_ = true;
    int cmdLineRequests_ = 0;
    int dragFrom_ = -1;
    int paletteMinHeight_ = 0;
    int speedBarMinHeight_ = 0;
    IDebugControl* debugger_ = nullptr;
    IBrowserWindow* current_ = nullptr;
    std::vector<IBrowserWindow*> activation_, creation_;
    std::vector<std::unique_ptr<IBrowserWindow>> owned_;
};

}  // namespace ide::app
