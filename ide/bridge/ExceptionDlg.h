// The dialog that shows a failure reported by Java, and how a failed call
// reaches it: on the main thread it is shown modally; from any other thread
// the text is posted to the main thread. Either way the calling operation then
// ends with platform::SilentAbort.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/StdCtrls.h"

namespace bridge {

// A label whose text wraps at word boundaries to its width.
class TWrapLabel : public ui::Label {
public:
    using ui::Label::Label;
    void Paint(ui::Canvas& canvas, const ui::Rect& dirty) override;
    // The height the text needs at width.
    int WrappedHeight(int width) const;

private:
    std::vector<std::string> Lines(int width) const;
};

class TJavaExceptionDlg : public ui::Form {
public:
    TJavaExceptionDlg();
    ~TJavaExceptionDlg() override;
    void SetText(const std::string& text);
    std::string Text() const { return memo_.Text(); }

    // The dialog being shown now (for the main thread and tests), or null.
    static TJavaExceptionDlg* Showing();

    TWrapLabel label;
    ui::ListBox link;
    ui::Button copyButton, saveButton, saveWorkButton, closeButton;

    void Resized() override;
    void KeyDown(uint16_t& key, ui::ShiftState shift) override;

private:
    void Layout();
    ui::Memo memo_;
};

// What the dialog asks of the shell: its Save All command and whether the IDE is
// still starting up. Unset: Save Work stays disabled.
struct ExceptionDialogShell {
    std::function<void()> saveAll;
    std::function<bool()> startingUp;
};
void SetExceptionDialogShell(ExceptionDialogShell shell);

// Shows text in the dialog (main thread: modal, now; elsewhere: posted to the main
// thread), then throws platform::SilentAbort.
[[noreturn]] void ReportJavaFailure(const std::string& text);
// Shows the dialog modally on the calling (main) thread.
void ShowJavaExceptionDialog(const std::string& text);

}  // namespace bridge
