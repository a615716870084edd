// What accompanies a make: the compiler status line (what the build does, the
// running counts, its Cancel button) and the compile-status controller, which
// counts messages, carries the user's Cancel to the build and gives the
// outcome. Both are called from the compile thread; what the user sees is
// changed on the main thread only, through queued calls.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ide/app/JavaCompile.h"

namespace platform {
class Dispatcher;
}

namespace ide::app {

class TCompilerStatusLine {
public:
    struct Shown {
        std::string caption, detail;
        bool aborting = false;  // the detail in maroon
        int errors = 0, warnings = 0, files = 0;
        bool cancelEnabled = false;
    };

    explicit TCompilerStatusLine(platform::Dispatcher& mainThread);
    ~TCompilerStatusLine();

    void Reset();
    void SetCaption(const std::string& text);
    void SetDetail(const std::string& text);
    void ShowFile(const std::string& text);
    void ShowAborting();
    void CountError();
    void CountWarning();
    void EnableCancel(bool enabled);
    // The Cancel button's click (main thread); an empty handler clears it.
    void SetCancelHandler(std::function<void()> handler);
    void Cancel();

    Shown Snapshot() const;
    // The first panel's text: the caption and, after one blank, the detail.
    static std::string PanelText(const Shown& s);
    // Runs on the main thread after changes; several changes made meanwhile
    // come as one call.
    std::function<void(const Shown&)> OnChanged;

private:
    void Changed();
    platform::Dispatcher& main_;
    mutable std::mutex mutex_;
    Shown shown_;
    bool pending_ = false;
    std::function<void()> cancel_;
    std::shared_ptr<bool> alive_;
};

// Message kinds: 1 "Warning", 2 "Error", 3 "Fatal Error".
struct TCompileMessage {
    std::string message, file;
    int line = 0, column = 0, kind = 2;
};

// The outcome of a build, as the main window's status bar shows it.
struct TCompileOutcome {
    std::string label, text;
    bool bold = false, beep = false, hideMessages = false;
};

class TCompileStatus final : public ICompileProgress {
public:
    // kind: 0 build only, 1 run afterwards, 2 debug afterwards.
    TCompileStatus(std::shared_ptr<TCompilerStatusLine> line, platform::Dispatcher& mainThread, int kind);
    ~TCompileStatus() override;

    // Any thread. Dropped after Cancel; the line itself is made on the main thread.
    void AddError(const std::string& message, int line, const std::string& file, int column) override;
    void AddWarning(const std::string& message, int line, const std::string& file, int column) override;
    // Main thread: the status line's Cancel.
    void Cancel();
    bool IsStopped() const override { return stopped_; }
    bool IsAborted() const { return aborted_; }
    void MarkAborted() { aborted_ = true; }
    int Errors() const { return errors_; }
    int Warnings() const { return warnings_; }
    int Kind() const { return kind_; }
    TCompilerStatusLine& Line() { return *line_; }
    bool Succeeded() const { return errors_ == 0 && !stopped_ && !aborted_; }
    // Main thread, at the end of the build.
    TCompileOutcome Finish();

    // Main thread: a message line to make (the first one of a build shows the message pane).
    std::function<void(const TCompileMessage&, bool first)> OnLine;

private:
    void Add(const std::string& message, int line, const std::string& file, int column, bool warning);
    std::shared_ptr<TCompilerStatusLine> line_;
    platform::Dispatcher& main_;
    int kind_;
    std::atomic<int> errors_{0}, warnings_{0};
    std::atomic<bool> stopped_{false}, aborted_{false}, compiling_{true};
    bool first_ = true;
    std::shared_ptr<bool> alive_;
};

// The controller of the running build, for the build service's callbacks;
// null between builds.
std::shared_ptr<TCompileStatus> CurrentCompileStatus();
void SetCurrentCompileStatus(std::shared_ptr<TCompileStatus> status);

// What the build service's environment answers for a source it wants to
// compile or parse: true to go on (the status line names the file), false
// when no build runs or the user stopped it (the build is then aborted).
bool AuthorizeCompile(const std::string& file);
void NotifyClassUpToDate(const std::string& name);

// A name inside an existing .zip or .jar as "[archive]rest"; others unchanged.
std::string ArchiveForm(const std::string& file);

}  // namespace ide::app
