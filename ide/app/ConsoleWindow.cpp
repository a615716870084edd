/*
 * Shows a console program in a window of its own, with an output memo above an input line. Typed
 * lines are echoed to the memo and written to the program; its output and its end come back
 * through callbacks that hold only a weak reference to the window. A static list owns the windows.
 * Closing one terminates a running program and removes the window from the list through the
 * dispatcher, while CloseConsoleWindows takes down all of them at once and waits for their
 * readers.
 */
#include "ide/app/ConsoleWindow.h"

#include <algorithm>

#include "platform/Dispatcher.h"
#include "platform/Time.h"
#include "ui/AppEvents.h"

namespace ide::app {

namespace {
// The sole owner of the windows; erasing an entry destroys its window.
std::vector<std::unique_ptr<TConsoleWindow>>& Windows() {
    static std::vector<std::unique_ptr<TConsoleWindow>> windows;
    return windows;
}

constexpr int kWidth = 720, kHeight = 420, kInputHeight = 26, kCascade = 28;

// A closed window goes once its close handler has returned.
void Discard(TConsoleWindow* window) {
    // Looks the window up by address, so the call does nothing if the list no longer holds it.
    auto drop = [window] {
        auto& w = Windows();
        auto it = std::find_if(w.begin(), w.end(), [&](const auto& p) { return p.get() == window; });
        if (it != w.end()) w.erase(it);
    };
    if (platform::Dispatcher* d = platform::MainDispatcher())
        d->Post(drop);
    else
        drop();
}
}  // namespace

TConsoleWindow::TConsoleWindow(const std::string& title, bool closeAtEnd, std::shared_ptr<ConsoleProgram> program)
    : program_(std::move(program)), closeAtEnd_(closeAtEnd), alive_(std::make_shared<TConsoleWindow*>(this)) {
    name = "ConsoleWindow";
    SetCaption(title);
    output_ = std::make_unique<ui::Memo>(this);
    output_->name = "ConsoleOutput";
    output_->SetReadOnly(true);
    output_->SetFont(ui::Font{"Monospace", 10});
    input_ = std::make_unique<ui::Edit>(this);
    input_->name = "ConsoleInput";
    input_->SetFont(ui::Font{"Monospace", 10});
    input_->OnKeyPress = [this](ui::Control&, char& key) {
        if (key != 13) return;
        // A zeroed key counts as handled, so the edit does not process the Enter as well.
        key = 0;
        SendInputLine();
    };
    input_->OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState shift) {
        // Ctrl+D: end of input, as at a terminal.
        if (key == 'D' && (shift & ui::ssCtrl)) {
            key = 0;
            if (!ended_) program_->CloseInput();
        }
    };
    std::weak_ptr<TConsoleWindow*> alive = alive_;
    // The program is shared and can outlive the window; once alive_ is reset, late output finds no
    // window and is dropped.
    program_->OnOutput = [alive](const std::string& text) {
        if (auto self = alive.lock()) (*self)->ProgramOutput(text);
    };
    program_->OnEnded = [alive](int code) {
        if (auto self = alive.lock()) (*self)->ProgramEnded(code);
    };
    OnClose = [this](ui::Form&) {
        // Closing the console ends its program.
        if (!ended_) program_->Terminate();
        alive_.reset();
        Discard(this);
    };
    ui::Rect area = ui::ScreenWorkArea();
    // The window is not in the list yet, so the first gets 0 and the ninth starts the cascade
    // over. In a 1920 by 1040 area at 0,0 the third window opens at 656,366: the centred 600,310
    // plus twice 28.
    int n = static_cast<int>(Windows().size()) % 8;
    int x = area.left + std::max(0, (area.Width() - kWidth) / 2) + n * kCascade;
    int y = area.top + std::max(0, (area.Height() - kHeight) / 2) + n * kCascade;
    SetBounds(x, y, kWidth, kHeight);
    Resized();
}

TConsoleWindow::~TConsoleWindow() {
    if (!ended_ && program_) program_->Terminate();
}

void TConsoleWindow::Resized() {
    // A resize may arrive before both children exist.
    if (!output_ || !input_) return;
    int w = ClientWidth(), h = ClientHeight();
    // Once the program has ended the input line is hidden, and the output takes its space.
    if (ended_) {
        output_->SetBounds(0, 0, w, h);
        return;
    }
    output_->SetBounds(0, 0, w, std::max(0, h - kInputHeight));
    input_->SetBounds(0, std::max(0, h - kInputHeight), w, kInputHeight);
}

void TConsoleWindow::SendInputLine() {
    if (ended_) return;
    std::string line = input_->Text();
    input_->SetText("");
    // The console shows what was typed where the program's output goes.
    ProgramOutput(line + "\n");
    program_->WriteInput(line + "\n");
}

// Keeps a CR at the end of a piece back until the next piece shows whether an LF follows. "a\r"
// then "\nb" gives one line break, and so does "a\r" then "b", where the break is inserted.
void TConsoleWindow::ProgramOutput(const std::string& text) {
    std::string t = text;
    if (carriageReturn_) {
        // The CR that ended the last piece was a line break of its own
        // unless this piece brings its LF.
        if (t.empty() || t.front() != '\n') t.insert(t.begin(), '\n');
        carriageReturn_ = false;
    }
    if (!t.empty() && t.back() == '\r') {
        t.pop_back();
        carriageReturn_ = true;
    }
    if (!t.empty()) output_->Append(t);
}

void TConsoleWindow::ProgramEnded(int exitCode) {
    if (ended_) return;
    // The empty piece turns a CR still held back into its line break before the end line is added.
    if (carriageReturn_) ProgramOutput("");
    // Set before Resized, which then gives the output the whole area, and before Close, whose
    // handler would otherwise terminate the program.
    ended_ = true;
    std::string text = output_->Text();
    // Completes an unfinished last line, so that one blank line separates the output from the end
    // line.
    std::string tail = text.empty() || text.back() == '\n' ? "" : "\n";
    output_->Append(tail + "\n" + LoggingRunner::EndLine(exitCode) + "\n");
    input_->Hide();
    Resized();
    if (closeAtEnd_) Close();
}

void InstallConsoleWindows() {
    SetConsoleWindowMaker(
        [](const std::string& title, bool closeAtEnd, const std::shared_ptr<ConsoleProgram>& program) {
            auto window = std::make_unique<TConsoleWindow>(title, closeAtEnd, program);
            TConsoleWindow* w = window.get();
            // The list takes ownership before the window is shown; w stays valid, as the move does
            // not relocate the window itself.
            Windows().push_back(std::move(window));
            w->Show();
            w->Activate();
            w->Input().SetFocus();
        });
}

void CloseConsoleWindows() {
    // Removed first, so no new console window is made during the teardown.
    SetConsoleWindowMaker({});
    auto windows = std::move(Windows());
    Windows().clear();
    std::vector<std::shared_ptr<ConsoleProgram>> programs;
    for (auto& w : windows) {
        // Without its close handler a window cannot queue its own removal while it is being
        // destroyed here.
        w->OnClose = nullptr;
        // This share keeps the program alive past its window, so that Reading can be polled below,
        // for up to 200 waits of 10 ms, about 2 seconds, per program.
        programs.push_back(w->Program().shared_from_this());
    }
    windows.clear();  // each ends its program when it still runs
    // Their readers finish before the main thread's dispatcher goes.
    for (auto& p : programs)
        for (int i = 0; i < 200 && p->Reading(); ++i) platform::SleepMs(10);
}

// The pointers are borrowed from the list and hold only until their window is closed and dropped.
std::vector<TConsoleWindow*> ConsoleWindows() {
    std::vector<TConsoleWindow*> out;
    for (auto& w : Windows()) out.push_back(w.get());
    return out;
}

}  // namespace ide::app
