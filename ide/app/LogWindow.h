// The "Execution Log" window as the IDE shows it while no debugger front end
// is joined: the log of programs run with their output captured, one page per
// program (named by the program's short name), each line as the runner logs it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/common/DebuggerServices.h"
#include "ui/Form.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"

namespace ide::app {

class TFormLog : public ui::Form, public IDebuggerServices {
public:
    TFormLog();
    ~TFormLog() override;

    // Any thread: the line goes to the program's page on the main thread,
    // which then releases both slots.
    void PostToLog(IndexedString* tag, IndexedString* line) override;
    // Programs start in the active project's directory (RunWorkingDirectory).
    std::string DebugWorkingDirectory() override;

    // Main thread: appends a line to the program's page, adding the page first.
    void AppendLine(const std::string& program, const std::string& text);
    ui::TabControl& Pages() { return *pages_; }
    // The lines of the page with that caption (empty when there is none).
    std::vector<std::string> PageLines(const std::string& caption);
    void Resized() override;

    // The page caption of a program name: cut before ".class", else ".html",
    // else ".htm"; then what follows the last "\" and then the last ".".
    static std::string PageCaption(const std::string& program);

    // Every page's lines wrap at its width (new pages too).
    void SetWordWrap(bool wrap);
    bool WordWrap() const { return wordWrap_; }
    // The pages' popup, rebuilt as it opens for the active page: "Cu&t",
    // "&Copy", "&Paste", "&Delete", "Se&lect All", "&Save To File...",
    // "&Properties", "&Remove Page"; items that cannot act are disabled.
    ui::PopupMenu& Popup() { return popup_; }
    const std::vector<std::unique_ptr<ui::Action>>& PopupItems() const { return items_; }
    // "&Properties" (the debugger's "Log Properties", when it joined).
    std::function<void()> OnProperties;
    // Whether a debugged program writes to the page of that caption (its page stays).
    std::function<bool(const std::string& caption)> ProgramRunning;
    bool SavePage(int index, const std::string& path);
    void RemovePage(int index);

private:
    int PageOf(const std::string& caption);
    void FillPopup(ui::Menu& menu);

    std::unique_ptr<ui::TabControl> pages_;
    std::vector<std::unique_ptr<ui::Memo>> memos_;
    std::shared_ptr<TFormLog*> alive_;
    bool wordWrap_ = false;
    ui::PopupMenu popup_;
    std::vector<std::unique_ptr<ui::Action>> items_;
};

// Registers the IDE's log window when no debugger front end gave one; and removes it.
void InstallExecutionLog();
void RemoveExecutionLog();
// The installed window, or null.
TFormLog* ExecutionLogWindow();

}  // namespace ide::app
