/*
 * Runs an editor window from opening to closing and keeps its status display current.
 * OpenEditorWindow finds or creates the buffer, builds the window and has ShowBuffer connect a new
 * view to the edit control. The control reports into a TStatus, which caches the values and
 * forwards them to the host's bar or to the window's own label. The windows share a list ordered
 * by last activation and a set of used numbers; construction enters a window in both and
 * destruction takes it out. The hooks must be filled before a window is constructed, because its
 * menu and placement read them then.
 */
#include "ide/editor/widgets/EditWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "ide/editor/EkCommands.h"
#include "ide/editor/Module.h"
#include "ui/AppEvents.h"
#include "ui/Canvas.h"

namespace ide::editor {

namespace {

// Plain pointers that own nothing. The front entry is the top window: the constructor inserts
// there, DoEnter rotates to there, and the destructor erases.
std::vector<TEditWindow*> gWindows;
std::set<int> gNumbers;

// Hands out the lowest free number. With 1, 2 and 3 open, closing 2 makes the next window number 2
// again.
int TakeNumber() {
    int n = 1;
    while (gNumbers.count(n)) ++n;
    gNumbers.insert(n);
    return n;
}

// Indexed by the TStatus::Mode values, so the order must match that enum.
constexpr const char* kModeTexts[] = {"Overwrite", "Insert", "Read only"};

}  // namespace

// ---- TStatus ----

void TStatus::SetBar(IEditStatusBar* bar) {
    // A new bar has none of the cached values yet, so all three panels are written at once. Null
    // detaches the bar; later changes are then only cached.
    bar_ = bar;
    ShowPosition();
    ShowMode();
    ShowModified();
}

// An unchanged position leaves its panel alone, but during a search the message is written again.
// SetMode and SetModified follow the same rule.
void TStatus::SetPosition(int column, int32_t line) {
    if (column != column_ || line != line_) {
        column_ = column;
        line_ = line;
        ShowPosition();
    } else if (searching_) {
        ShowSearch();
    }
}

void TStatus::SetMode(int mode) {
    if (mode != mode_) {
        mode_ = mode;
        ShowMode();
    } else if (searching_) {
        ShowSearch();
    }
}

void TStatus::SetModified(bool modified) {
    if (modified != modified_) {
        modified_ = modified;
        ShowModified();
    } else if (searching_) {
        ShowSearch();
    }
}

void TStatus::SetSearching(bool searching) {
    if (searching == searching_) return;
    searching_ = searching;
    // Ending a search clears the message and rewrites the other panels; the closing ShowSearch
    // then does nothing, as it draws only while searching.
    if (!searching && bar_) {
        bar_->SetMessageText("");
        ShowPosition();
        ShowMode();
        ShowModified();
    }
    ShowSearch();
}

void TStatus::SetRecording(bool recording) {
    if (recording == recording_) return;
    recording_ = recording;
    ShowMode();
}

void TStatus::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    ShowSearch();
}

void TStatus::ShowPosition() {
    if (!bar_) return;
    ShowSearch();
    char s[40];
    std::snprintf(s, sizeof s, "%6d:%4d", static_cast<int>(line_), column_);
    bar_->SetPositionText(s);
}

void TStatus::ShowMode() {
    if (!bar_) return;
    ShowSearch();
    // Recording hides the mode without changing mode_, so the mode text returns when recording
    // stops. The initial mode of -1 gives an empty text.
    bar_->SetModeText(recording_ ? "Recording" : (mode_ >= 0 && mode_ <= 2) ? kModeTexts[mode_] : "");
}

void TStatus::ShowModified() {
    if (!bar_) return;
    ShowSearch();
    bar_->SetModifiedText(modified_ ? "Modified" : "");
}

void TStatus::ShowSearch() {
    if (!bar_ || !searching_) return;
    // A long search text is cut from the front until the message fits.
    int width = bar_->MessageWidth() - 8;
    std::string shown;
    // One more byte is dropped from the front per round: if only three letters of "abcdef" fit,
    // "Searching for: def" is shown. The last round tries the bare prefix, which is used even if
    // it is too wide.
    for (size_t from = 0; from <= text_.size(); ++from) {
        shown = "Searching for: " + text_.substr(from);
        if (bar_->TextWidth(shown) < width) break;
    }
    bar_->SetMessageText(shown);
}

// ---- THookControlList ----

void THookControlList::Add(void* owner, Handler handler) { hooks_.emplace_back(owner, std::move(handler)); }

// Drops every handler registered under this owner, and does nothing if there is none.
void THookControlList::Remove(void* owner) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [&](auto& h) { return h.first == owner; }),
                 hooks_.end());
}

bool THookControlList::Dispatch(unsigned message, unsigned key) {
    // The copy lets a handler add or remove hooks, its own included, without upsetting this loop.
    auto copy = hooks_;
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        if (it->second && it->second(message, key)) return true;
    return false;
}

// Cancelling is an ordinary dispatch of message 0 with key 0, so handlers have to recognize that
// pair.
void THookControlList::CancelMode() { Dispatch(0, 0); }

// ---- the window's own status line ----

struct TEditWindow::OwnBar : IEditStatusBar {
    // Keeps only a reference, so the label must outlive the bar.
    explicit OwnBar(ui::Label& l) : label(l) {}
    void SetPositionText(const std::string& t) override { texts[0] = t, Show(); }
    void SetModeText(const std::string& t) override { texts[1] = t, Show(); }
    void SetModifiedText(const std::string& t) override { texts[2] = t, Show(); }
    void SetMessageText(const std::string& t) override { texts[3] = t, Show(); }
    int MessageWidth() override { return std::max(0, label.ClientWidth() - 260); }
    int TextWidth(const std::string& t) override { return ui::TextWidth(label.GetFont(), t); }
    void Show() {
        std::string s = texts[0] + "   " + texts[1] + "   " + texts[2] + "   " + texts[3];
        label.SetCaption(s);
    }
    ui::Label& label;
    // Position, mode, modified and message, in the order StatusTexts returns them. Each setter
    // fills its own slot and rebuilds the whole caption.
    std::string texts[4];
};

// ---- TEditWindow ----

TEditWindow::TEditWindow() : number_(TakeNumber()) {
    name = "EditWindow_" + std::to_string(number_);
    editor_ = std::make_unique<TEditControl>(this);
    editor_->name = "Editor";
    editor_->SetStatus(&status_);
    editor_->OnCtrlClick = [this] { BrowseSymbolAtCursor(); };
    // Kept in a member because the editHandlers hook is given its address each time the editor is
    // entered.
    handlers_ = EditCommandHandlers(*editor_);
    editor_->OnEnter = [this](ui::Control&) {
        if (EditWindowHooks().editHandlers) EditWindowHooks().editHandlers(this, &handlers_);
    };
    statusLine_ = std::make_unique<ui::Label>(this);
    statusLine_->color = ui::SystemColor(ui::SysColor::Control);
    ownBar_ = std::make_unique<OwnBar>(*statusLine_);
    status_.SetBar(ownBar_.get());
    // The new window counts as the top one from here on, even before it is activated.
    gWindows.insert(gWindows.begin(), this);
    BuildLocalMenu();
    PlaceFirst();
    // The lambda captures no window and looks up the top one on each call, so it stays valid
    // whichever window installed it.
    if (KbdFrame())
        KbdFrame()->topControl = [] { return TopEditWindow() ? &TopEditWindow()->Editor() : nullptr; };
}

TEditWindow::~TEditWindow() {
    // Null handlers withdraw this window's entry while the handlers and their editor still exist.
    if (EditWindowHooks().editHandlers) EditWindowHooks().editHandlers(this, nullptr);
    status_.SetBar(nullptr);
    // The control lets go of the view before the view is destroyed, and the view goes before the
    // buffer it shows. The resets spell this out because members are destroyed in reverse order of
    // declaration, which would free ownedBuffer_ ahead of view_.
    editor_->SetView(nullptr);
    view_.reset();
    ownedBuffer_.reset();
    editor_.reset();
    gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), this), gWindows.end());
    gNumbers.erase(number_);
    if (gWindows.empty() && KbdFrame()) KbdFrame()->topControl = nullptr;
}

// The bar is not owned; a host must pass null here before destroying its bar. The layout is redone
// because hiding the line gives its height to the editor.
void TEditWindow::SetStatusBar(IEditStatusBar* bar) {
    status_.SetBar(bar ? bar : ownBar_.get());
    if (bar) statusLine_->Hide(); else statusLine_->Show();
    Resized();
}

void TEditWindow::Resized() {
    int h = ClientHeight(), w = ClientWidth();
    // A hidden line takes no height. With a text height of 13 the line is 17 high, leaving the
    // editor 283 of 300.
    int line = statusLine_->Visible() ? ui::TextHeight(statusLine_->GetFont(), "Mg") + 4 : 0;
    editor_->SetBounds(0, 0, w, std::max(0, h - line));
    statusLine_->SetBounds(0, h - line, w, line);
}

void TEditWindow::DoEnter() {
    auto it = std::find(gWindows.begin(), gWindows.end(), this);
    // Moves this window to the front and keeps the order of the others: entering C in A, B, C
    // gives C, A, B.
    if (it != gWindows.end()) std::rotate(gWindows.begin(), it, it + 1);
    editor_->SetFocus();
    ui::Form::DoEnter();
}

TEditWindowHooks& EditWindowHooks() {
    static TEditWindowHooks hooks;
    return hooks;
}

void TEditWindow::BuildLocalMenu() {
    TEditWindowHooks& h = EditWindowHooks();
    browseItem.SetCaption("&Browse Symbol at Cursor");
    browseItem.OnExecute = [this](ui::Action&) { BrowseSymbolAtCursor(); };
    toggleBreakpointItem.SetCaption("&Toggle Breakpoint");
    toggleBreakpointItem.OnExecute = [this](ui::Action&) { editor_->RunCommand("ToggleBreakpoint"); };
    readOnlyItem.SetCaption("Read &Only");
    readOnlyItem.OnExecute = [this](ui::Action&) { ToggleReadOnly(); };
    propertiesItem.SetCaption("P&roperties");
    propertiesItem.SetShortcut("Alt+Return");
    propertiesItem.OnExecute = [](ui::Action&) {
        if (EditWindowHooks().properties) EditWindowHooks().properties();
    };
    ui::Menu& m = localMenu_.Items();
    m.AddAction(browseItem);
    m.AddSeparator();
    // The hook actions are looked up once, while the menu is built; those left null get no entry.
    if (h.toggleCurtain) m.AddAction(*h.toggleCurtain);
    m.AddAction(toggleBreakpointItem);
    for (ui::Action* a : {h.runToCursor, h.evaluateModify, h.addWatch})
        if (a) m.AddAction(*a);
    m.AddSeparator();
    m.AddAction(readOnlyItem);
    m.AddSeparator();
    m.AddAction(propertiesItem);
    m.OnPopup = [this](ui::Menu&) { LocalMenuPopup(); };
    editor_->popupMenu = &localMenu_;
}

void TEditWindow::LocalMenuPopup() {
    TEditWindowHooks& h = EditWindowHooks();
    if (h.hideValueTip) h.hideValueTip();
    TEditBuffer* b = Buffer();
    EkView* v = editor_->KernelView();
    readOnlyItem.SetEnabled(b && !b->ReadOnlyOnDisk());
    // Tested as a signed 16-bit value: only positive values count as read-only, so 0xFFFF, read as
    // -1, does not.
    readOnlyItem.SetChecked(v && static_cast<int16_t>(v->buffer->readOnly) > 0);
    auto ident = [](uint8_t c) { return std::isalnum(c) || c == '_' || c == '$'; };
    // The word is read last, since that moves the cursor back and forth. A non-null b also means
    // view_ is set; a null view would make GetWordAtCursor turn to the top window.
    bool browse = b && b->Module() && b->Module()->IsJavaFile() && h.browserReady && h.browserReady() &&
                  !GetWordAtCursor(view_.get(), 254, ident, false, ident).empty();
    browseItem.SetEnabled(browse);
    toggleBreakpointItem.SetEnabled(browse);
}

void TEditWindow::ToggleReadOnly() {
    EkView* v = editor_->KernelView();
    if (!v) return;
    if (static_cast<int16_t>(v->buffer->readOnly) <= 0)
        v->buffer->readOnly = 1;
    else if (editor_->CaretlessMode() != 1)
        v->buffer->readOnly = 0;
    editor_->UpdateStatus();
}

// The first placement: the size the options file keeps, below the main
// window when the screen has room there.
void TEditWindow::PlaceFirst() {
    TEditWindowHooks& h = EditWindowHooks();
    int width = 430, height = 300;
    if (h.optionsFile) {
        width = static_cast<int>(h.optionsFile->ReadInteger("Editor", "DefaultWidth", 430));
        height = static_cast<int>(h.optionsFile->ReadInteger("Editor", "DefaultHeight", 300));
    }
    int top = 100;
    if (h.mainWindowFrame) {
        ui::Rect main = h.mainWindowFrame();
        top = main.top + main.Height() + h.captionHeight + 2;
        // The second try leaves out the main window's own top. With main top 200, height 400,
        // caption 20 and an editor height of 300, the first try gives 622, which overruns a
        // 900-pixel screen, so 422 is used.
        if (top + height >= ui::ScreenHeight()) top = main.Height() + h.captionHeight + 2;
    }
    SetBounds(210, top, width, height);
}

void TEditWindow::BrowseSymbolAtCursor() {
    if (view_ && EditActionHooks().completion) EditActionHooks().completion(*editor_, 0, 0);
}

TEditBuffer* TEditWindow::Buffer() const { return view_ ? view_->Buffer() : nullptr; }

// The old view is detached from the control before it is freed. A null buffer leaves the window
// empty with its old caption. Ownership of the buffer does not pass here.
void TEditWindow::ShowBuffer(TEditBuffer* buffer) {
    editor_->SetView(nullptr);
    view_.reset();
    if (!buffer) return;
    view_ = std::make_unique<TEditView>(buffer);
    view_->OnCaptionNumber = [this](int) { UpdateCaption(); };
    editor_->SetView(view_.get());
    UpdateCaption();
}

void TEditWindow::UpdateCaption() {
    if (!view_) return;
    std::string caption = view_->Buffer()->FileName();
    // View 2 of Foo.java is titled "Foo.java:2"; a number of 0 or less shows the plain name.
    if (view_->Number() > 0) caption += ":" + std::to_string(view_->Number());
    SetCaption(caption);
}

std::vector<std::string> TEditWindow::StatusTexts() const {
    // Read from the window's own bar, so while a host's bar is attached these are the texts from
    // before the switch.
    return {ownBar_->texts[0], ownBar_->texts[1], ownBar_->texts[2], ownBar_->texts[3]};
}

const std::vector<TEditWindow*>& EditWindows() { return gWindows; }
TEditWindow* TopEditWindow() { return gWindows.empty() ? nullptr : gWindows.front(); }

TEditWindow* OpenEditorWindow(const std::string& fileName, int line, int column) {
    TEditBuffer* buffer = FindEditBuffer(fileName);
    std::unique_ptr<TEditBuffer> owned;
    if (!buffer) {
        // The buffer is opened before the window is created, so a failure here leaves no window
        // behind.
        owned = std::make_unique<TEditBuffer>(nullptr, true, "", fileName);
        buffer = owned.get();
    }
    auto* w = new TEditWindow;
    // Null when the buffer was already open; the window then shows it without owning it.
    w->ownedBuffer_ = std::move(owned);
    w->ShowBuffer(buffer);
    w->Show();
    w->Resized();
    if (line > 0) w->Editor().GotoPos(line, column, 8);
    return w;
}

}  // namespace ide::editor
