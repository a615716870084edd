/*
 * Carries the progress of a make from the compile thread to the user. The controller counts
 * messages and passes counts and file names to the status line, which changes its state under a
 * mutex and queues one call to the main thread to show a copy of it. The build's callbacks reach
 * the controller through a shared current pointer. The user's Cancel runs the other way: the
 * status line's handler sets a flag in the controller, and the next source the build asks about is
 * refused because of it. At the end, Finish turns flags and counts into the closing text.
 */
#include "ide/app/CompileStatus.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/Dispatcher.h"

namespace ide::app {

namespace {

// Guards the pointer below. Readers take their own shared_ptr copy, so a controller in use
// outlives its replacement.
std::mutex currentMutex;
std::shared_ptr<TCompileStatus> current;

std::string Trim(const std::string& s) {
    // For " a b " a is 1 and b is 3, which gives a length of 3. Text of blanks only has no such
    // positions and must be caught first.
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

}  // namespace

// ---- the status line -----------------------------------------------------------------------

TCompilerStatusLine::TCompilerStatusLine(platform::Dispatcher& mainThread)
    : main_(mainThread), alive_(std::make_shared<bool>(true)) {}

TCompilerStatusLine::~TCompilerStatusLine() = default;

void TCompilerStatusLine::Changed() {
    // Called with the lock held: one queued call carries every change made
    // until it runs.
    if (pending_) return;
    pending_ = true;
    // The weak reference tells the queued call, before it touches a member, whether the status
    // line has gone in the meantime.
    std::weak_ptr<bool> alive = alive_;
    main_.Post([this, alive] {
        if (alive.expired()) return;
        Shown s;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Cleared under the same lock as the copy is taken, so a later change queues a new
            // call and none is lost.
            pending_ = false;
            s = shown_;
        }
        // Runs without the lock, because a handler that calls back into this object would lock the
        // same non-recursive mutex again.
        if (OnChanged) OnChanged(s);
    });
}

void TCompilerStatusLine::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The button's state survives the reset; texts, counts and the aborting flag return to their
    // defaults.
    bool cancel = shown_.cancelEnabled;
    shown_ = Shown{};
    shown_.cancelEnabled = cancel;
    Changed();
}

void TCompilerStatusLine::SetCaption(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shown_.caption == text) return;
    shown_.caption = text;
    Changed();
}

void TCompilerStatusLine::SetDetail(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shown_.detail == text) return;
    shown_.detail = text;
    Changed();
}

void TCompilerStatusLine::ShowFile(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++shown_.files;
    shown_.caption = "Compiling:";
    shown_.detail = "[" + std::to_string(shown_.files) + "] " + text;
    Changed();
}

void TCompilerStatusLine::ShowAborting() {
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.aborting = true;
    shown_.detail = "Aborting...";
    Changed();
}

void TCompilerStatusLine::CountError() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++shown_.errors;
    Changed();
}

void TCompilerStatusLine::CountWarning() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++shown_.warnings;
    Changed();
}

void TCompilerStatusLine::EnableCancel(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shown_.cancelEnabled == enabled) return;
    shown_.cancelEnabled = enabled;
    Changed();
}

void TCompilerStatusLine::SetCancelHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    cancel_ = std::move(handler);
}

void TCompilerStatusLine::Cancel() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!shown_.cancelEnabled) return;
        // Copied here and called after the lock is released: the controller's Cancel calls
        // ShowAborting and EnableCancel, which take this mutex themselves and would deadlock.
        handler = cancel_;
    }
    if (handler) handler();
}

TCompilerStatusLine::Shown TCompilerStatusLine::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

std::string TCompilerStatusLine::PanelText(const Shown& s) {
    if (s.detail.empty()) return s.caption;
    return s.caption + " " + s.detail;
}

// ---- the controller ------------------------------------------------------------------------

TCompileStatus::TCompileStatus(std::shared_ptr<TCompilerStatusLine> line, platform::Dispatcher& mainThread, int kind)
    : line_(std::move(line)), main_(mainThread), kind_(kind), alive_(std::make_shared<bool>(true)) {
    line_->SetCancelHandler([this] { Cancel(); });
}

TCompileStatus::~TCompileStatus() { line_->SetCancelHandler({}); }

// Counts at once on the calling thread, so the outcome does not wait for queued calls; only the
// message line is left to the main thread.
void TCompileStatus::Add(const std::string& message, int line, const std::string& file, int column, bool warning) {
    if (stopped_) return;
    std::string name = Trim(file);
    // An error whose file is empty or blank becomes kind 3, one with a file kind 2; a warning is
    // kind 1 either way.
    int kind = warning ? 1 : name.empty() ? 3 : 2;
    if (!name.empty()) name = ArchiveForm(name);
    if (warning) {
        ++warnings_;
        line_->CountWarning();
    } else {
        ++errors_;
        line_->CountError();
    }
    TCompileMessage m{message, name, line, column, kind};
    std::weak_ptr<bool> alive = alive_;
    auto add = [this, alive, m] {
        if (alive.expired()) return;
        // Read and written only in this main-thread call, so first_ needs no lock.
        bool first = first_;
        first_ = false;
        if (OnLine) OnLine(m, first);
    };
    if (main_.IsMainThread())
        add();
    else
        main_.Post(add);
}

void TCompileStatus::AddError(const std::string& message, int line, const std::string& file, int column) {
    Add(message, line, file, column, false);
}

void TCompileStatus::AddWarning(const std::string& message, int line, const std::string& file, int column) {
    Add(message, line, file, column, true);
}

void TCompileStatus::Cancel() {
    if (!compiling_ || stopped_) return;
    line_->ShowAborting();
    line_->EnableCancel(false);
    // Has to come before stopped_ is set, since Add drops what arrives afterwards. It also raises
    // the error count by one.
    AddError("Compile terminated by user", 0, "", 0);
    stopped_ = true;
}

TCompileOutcome TCompileStatus::Finish() {
    compiling_ = false;
    TCompileOutcome o;
    bool runs = kind_ == 1 || kind_ == 2;
    // Tested before the error count, because Cancel adds an error of its own and a stopped build
    // would otherwise read as failed.
    if (aborted_ || stopped_) {
        // Kind 0 leaves no run or debug to follow a build that did not succeed.
        kind_ = 0;
        o = {"Compiler:", "Aborted by user"};
    } else if (errors_ > 0) {
        kind_ = 0;
        o = {"Compiler:", "Failed, with errors.", true, true};
    } else if (warnings_ > 0) {
        // For example, kind 1 with no errors and two warnings gives "Running:" and "Compiled with
        // warnings." in bold, and the messages stay visible.
        o = runs ? TCompileOutcome{"Running:", "Compiled with warnings.", true}
                 : TCompileOutcome{"Compiler:", "Complete with warnings.", true};
    } else {
        o = runs ? TCompileOutcome{"Running:", "Compiled successfully."}
                 : TCompileOutcome{"Compiler:", "Successful, with no errors."};
        o.hideMessages = true;
    }
    line_->SetCancelHandler({});
    return o;
}

std::shared_ptr<TCompileStatus> CurrentCompileStatus() {
    std::lock_guard<std::mutex> lock(currentMutex);
    return current;
}

void SetCurrentCompileStatus(std::shared_ptr<TCompileStatus> status) {
    std::lock_guard<std::mutex> lock(currentMutex);
    current = std::move(status);
}

bool AuthorizeCompile(const std::string& file) {
    std::shared_ptr<TCompileStatus> status = CurrentCompileStatus();
    if (!status) return false;
    if (status->IsStopped()) {
        // Recorded only when the stop really refuses a source; until then the build is stopped but
        // not aborted.
        status->MarkAborted();
        return false;
    }
    status->Line().ShowFile(ArchiveForm(file));
    return true;
}

void NotifyClassUpToDate(const std::string& name) {
    if (std::shared_ptr<TCompileStatus> status = CurrentCompileStatus()) status->Line().ShowFile("Update: " + name);
}

std::string ArchiveForm(const std::string& file) {
    // Lowered byte by byte, so a position found in the copy is valid in the original name too.
    std::string lower = file;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* ext : {".zip/", ".jar/", ".zip\\", ".jar\\"}) {
        size_t at = lower.find(ext);
        if (at == std::string::npos) continue;
        // The 4 keeps the extension but not the separator: "/lib/src.zip/java/A.java" splits into
        // "/lib/src.zip" and "/java/A.java", giving "[/lib/src.zip]/java/A.java".
        std::string archive = file.substr(0, at + 4);
        std::error_code ec;
        // The error code form does not throw for a missing path. A folder named like an archive is
        // no regular file, so the search goes on.
        if (std::filesystem::is_regular_file(archive, ec)) return "[" + archive + "]" + file.substr(at + 4);
    }
    return file;
}

}  // namespace ide::app
