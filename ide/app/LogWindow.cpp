/*
 * Shows the output of running programs in a window with one read-only page per program, and serves
 * as the debugger services when none are registered. Lines come in through PostToLog from any
 * thread, hop to the main thread and end in AppendLine, which makes a page the first time a
 * caption is seen. Tab i of pages_ and memos_[i] belong together, so pages must be added to and
 * removed from both.
 */
#include "ide/app/LogWindow.h"

#include "ide/app/MainWindow.h"
#include "ide/app/ShellCommands.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "ui/AppEvents.h"
#include "ui/Dialog.h"

#include <fstream>

namespace ide::app {

std::string TFormLog::DebugWorkingDirectory() {
    // The window or its frame may be missing; null is then passed as the browser. An empty answer
    // skips the path conversion and stays empty.
    TTarnwick* w = MainWindow();
    TMainFrame* f = w ? w->Frame() : nullptr;
    // In the internal form, as the debugger services answer it.
    std::string dir = RunWorkingDirectory(f ? f->CurrentBrowser() : nullptr);
    return dir.empty() ? dir : ToInternalPath(dir);
}

namespace {
std::unique_ptr<TFormLog> gLog;
const char kNoProcess[] = "No Process";

// Takes a slot's text and gives the slot back (freeing one the ring gave up).
std::string Take(IndexedString* s) {
    if (!s) return {};
    std::string text = s->Text();
    if (s->Release()) delete s;
    return text;
}
}  // namespace

// The "No Process" page is added at once, so memos_ has an entry for tab 0 from the start.
// AppendLine returns early for it, without showing the window.
TFormLog::TFormLog() : alive_(std::make_shared<TFormLog*>(this)) {
    name = "ExecutionLog";
    SetCaption("Execution Log");
    pages_ = std::make_unique<ui::TabControl>(this);
    AppendLine(kNoProcess, "");
    ui::Rect area = ui::ScreenWorkArea();
    int w = 640, h = 360;
    SetBounds(area.left + (area.Width() - w) / 2, area.top + (area.Height() - h) / 2, w, h);
    // Closing only hides it.
    OnClose = [](ui::Form&) {};
    popup_.Items().OnPopup = [this](ui::Menu& m) { FillPopup(m); };
}

// Deliveries still queued hold only a weak reference, so dropping alive_ makes them skip the
// window.
TFormLog::~TFormLog() { alive_.reset(); }

// The extension goes first, or the last dot would be the one before it: "demo\pkg.Main.class"
// becomes "demo\pkg.Main", then "pkg.Main", then "Main". Programs that differ only in directory or
// package share one page.
std::string TFormLog::PageCaption(const std::string& program) {
    std::string s = program;
    for (const char* ext : {".class", ".html", ".htm"}) {
        size_t at = s.find(ext);
        if (at != std::string::npos) {
            s.erase(at);
            break;
        }
    }
    if (size_t b = s.find_last_of('\\'); b != std::string::npos) s.erase(0, b + 1);
    if (size_t d = s.find_last_of('.'); d != std::string::npos) s.erase(0, d + 1);
    return s;
}

int TFormLog::PageOf(const std::string& caption) {
    for (int i = 0; i < pages_->PageCount(); ++i)
        if (pages_->PageCaption(i) == caption) return i;
    return -1;
}

// The closure takes both texts before it looks at the window, so the slots are given back even
// when the window is gone. Without a main dispatcher it runs at once on the calling thread.
void TFormLog::PostToLog(IndexedString* tag, IndexedString* line) {
    std::weak_ptr<TFormLog*> alive = alive_;
    auto deliver = [alive, tag, line] {
        // A message without a program, or for a window gone, is dropped.
        std::string program = Take(tag), text = Take(line);
        // tag may already be deleted here; below it is only compared with null.
        auto self = alive.lock();
        if (self && tag) (*self)->AppendLine(program, text);
    };
    if (platform::Dispatcher* d = platform::MainDispatcher())
        d->Post(deliver);
    else
        deliver();
}

void TFormLog::AppendLine(const std::string& program, const std::string& text) {
    std::string caption = program == kNoProcess ? program : PageCaption(program);
    int i = PageOf(caption);
    if (i < 0) {
        // The first program's page hides the "No Process" tab.
        if (pages_->PageCount() == 1 && pages_->PageCaption(0) == kNoProcess) pages_->SetTabVisible(0, false);
        ui::Control& page = pages_->AddPage(caption);
        auto memo = std::make_unique<ui::Memo>(&page);
        memo->name = "ExecutionLogPage";
        memo->SetReadOnly(true);
        memo->SetFont(ui::Font{"Monospace", 10});  // programs line their output up in columns
        memo->SetWordWrap(wordWrap_);
        memo->popupMenu = &popup_;
        ui::Memo* m = memo.get();
        ui::SetResizeHandler(page, [m, &page] { m->SetBounds(0, 0, page.ClientWidth(), page.ClientHeight()); });
        memos_.push_back(std::move(memo));
        i = pages_->PageCount() - 1;
        pages_->SetPageIndex(i);
        if (caption == kNoProcess) return;
    }
    // Without the debugger's View menu entry, output is the way the log
    // window comes back after it was closed.
    if (!Visible()) Show();
    memos_[static_cast<size_t>(i)]->Append(text + "\n");
}

std::vector<std::string> TFormLog::PageLines(const std::string& caption) {
    int i = PageOf(caption);
    if (i < 0) return {};
    std::vector<std::string> lines = memos_[static_cast<size_t>(i)]->Lines();
    // AppendLine ends each text with a newline, so one empty last element is the end of the final
    // line and not a logged line.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

void TFormLog::SetWordWrap(bool wrap) {
    wordWrap_ = wrap;
    for (auto& m : memos_) m->SetWordWrap(wrap);
}

void TFormLog::FillPopup(ui::Menu& menu) {
    // The menu was given references to the actions, so it lets go of them before items_ destroys
    // them.
    menu.Truncate(0);
    items_.clear();
    const int index = pages_->PageIndex();
    ui::Memo* page = index >= 0 && index < int(memos_.size()) ? memos_[size_t(index)].get() : nullptr;
    const std::string caption = page ? pages_->PageCaption(index) : std::string();
    auto item = [&](const char* text, bool enabled, std::function<void()> run) {
        auto a = std::make_unique<ui::Action>();
        a->SetCaption(text);
        a->SetEnabled(enabled && run);
        a->OnExecute = [run = std::move(run)](ui::Action&) {
            if (run) run();
        };
        menu.AddAction(*a);
        items_.push_back(std::move(a));
    };
    // The pages are the log's record: nothing cuts, pastes into or deletes from them.
    item("Cu&t", false, nullptr);
    item("&Copy", page && page->HasSelection(), [page] { page->CopySelection(); });
    item("&Paste", false, nullptr);
    item("&Delete", false, nullptr);
    item("Se&lect All", page && !page->Text().empty(), [page] { page->SelectAll(); });
    menu.AddSeparator();
    item("&Save To File...", page != nullptr, [this, index] {
        std::string path;
        if (ui::PromptForSaveFile({"", "", "Log File (*.log)|*.log|Text File (*.txt)|*.txt|All Files (*.*)|*.*", ""},
                                  path))
            SavePage(index, path);
    });
    item("&Properties", bool(OnProperties), [this] { OnProperties(); });
    menu.AddSeparator();
    const bool running = ProgramRunning && ProgramRunning(caption);
    item("&Remove Page", page && caption != kNoProcess && !running, [this, index] { RemovePage(index); });
}

bool TFormLog::SavePage(int index, const std::string& path) {
    if (index < 0 || index >= int(memos_.size())) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<std::string> lines = memos_[size_t(index)]->Lines();
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (const std::string& l : lines) out << l << "\r\n";
    // Closing flushes the buffer, so the test below also catches a write that fails late, besides
    // a file that did not open.
    out.close();
    if (!out) {
        ui::ShowErrorBox("Error", "Cannot write " + path);
        return false;
    }
    return true;
}

void TFormLog::RemovePage(int index) {
    if (index < 0 || index >= int(memos_.size()) || pages_->PageCaption(index) == kNoProcess) return;
    // The memo was created with this page as its parent, so it is destroyed first. Both removals
    // use the same index, and later pages move down together.
    memos_.erase(memos_.begin() + index);
    pages_->DeletePage(index);
}

void TFormLog::Resized() {
    if (pages_) pages_->SetBounds(0, 0, ClientWidth(), ClientHeight());
}

void InstallExecutionLog() {
    if (DebuggerServices()) return;
    gLog = std::make_unique<TFormLog>();
    SetDebuggerServices(gLog.get());
}

void RemoveExecutionLog() {
    if (!gLog) return;
    // Clears the registration only if it is still this window, and before the window is destroyed,
    // so that no dangling pointer stays registered.
    if (DebuggerServices() == gLog.get()) SetDebuggerServices(nullptr);
    gLog.reset();
}

TFormLog* ExecutionLogWindow() { return gLog.get(); }

}  // namespace ide::app
