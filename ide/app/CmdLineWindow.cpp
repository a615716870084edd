/*
 * Drives the command line of the main window: completion while typing, the history menu, and
 * running what was entered. Key handlers on the edit turn a blank or "/" into file completion, "."
 * or "," into package completion and "~" into a project folder; a handler sets the key to 0 to
 * keep it from being typed. Both completions keep their state between key presses, and a change by
 * the user, leaving the edit, Return or Escape ends them. Return is noted on key-down and carried
 * out on key-up, where RunCommand sorts the text into hidden command, project file, URL, path or
 * symbol.
 */
#include "ide/app/CmdLineWindow.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaSettings.h"
#include "ide/ants/Url.h"
#include "ide/ants/packtree/PackTree.h"
#include "ide/app/EnvOpts.h"
#include "ide/app/MainFrame.h"
#include "ide/app/ShellCommands.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/Form.h"

namespace ide::app {

namespace fs = std::filesystem;

namespace {

// Strips blanks and control characters at both ends. The unsigned cast matters: as signed values,
// bytes from 0x80 up would compare below a blank and be cut off.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// A path made absolute against our current directory, its "." and ".." steps resolved.
std::string Normalized(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    // The steps are resolved in the text alone, without following symbolic links: "/a/b/../c/"
    // becomes "/a/c". If no absolute path can be made, the path is cleaned up as given. The root
    // "/" keeps its slash.
    std::string s = (ec ? fs::path(path) : p).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

std::string Reversed(const char* stored) {
    std::string s(stored);
    return std::string(s.rbegin(), s.rend());
}

// An empty text passes too, so callers test for that themselves.
bool IsPackageText(const std::string& t) {
    return std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.'; });
}

}  // namespace

TCommandLineWindow::TCommandLineWindow(ui::Edit& edit, TMainFrame& frame, TShellCommands& shell)
    : edit_(edit), frame_(frame), shell_(shell), historyMenu_(std::make_unique<ui::PopupMenu>()) {
    edit_.name = "CommandLine";
    frame_.CommandLineHistoryButton().OnClick = [this](ui::Button&) { ShowHistory(); };
    edit_.OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState) { KeyDown(key); };
    edit_.OnKeyUp = [this](ui::Control&, uint16_t& key, ui::ShiftState) { KeyUp(key); };
    edit_.OnKeyPress = [this](ui::Control&, char& key) { KeyPress(key); };
    // A change the user makes ends the completions.
    edit_.OnChange = [this](ui::Edit&) {
        // Set by Replace: the completions' own edits must not end the completion that made them.
        if (internalChange_) return;
        CloseSearch();
        ResetPackageCompletion();
    };
    edit_.OnExit = [this](ui::Control&) {
        CloseSearch();
        ResetPackageCompletion();
    };
}

TCommandLineWindow::~TCommandLineWindow() {
    // The thread uses this object, so it has to end before anything is torn down. The handlers are
    // cleared next because the edit and the button belong to others and would otherwise call into
    // a destroyed object.
    JoinVuvoz();
    frame_.CommandLineHistoryButton().OnClick = nullptr;
    edit_.OnKeyDown = nullptr;
    edit_.OnKeyUp = nullptr;
    edit_.OnKeyPress = nullptr;
    edit_.OnChange = nullptr;
    edit_.OnExit = nullptr;
}

void TCommandLineWindow::Open() {
    Replace("");
    edit_.SetFocus();
    // Packages may have changed since the last use; the tree is thrown away at the first package
    // completion, not here, so opening the line costs nothing.
    packageTreeStale_ = true;
}

void TCommandLineWindow::ShowHistory() {
    CloseSearch();
    ResetPackageCompletion();
    ui::Menu& items = historyMenu_->Items();
    items.Truncate(0);
    StringList& history = GetHistoryList(hiCommandLine);
    for (int i = 0; i < history.Count(); ++i) {
        std::string entry = history.Get(i), caption;
        // A single "&" marks the shortcut letter in a menu caption, so "a&b" is written "a&&b";
        // the entry itself goes into the edit unchanged.
        for (char c : entry) caption += c == '&' ? std::string("&&") : std::string(1, c);
        items.AddItem(caption, [this, entry] {
            Replace(entry);
            edit_.SelectAll();
            edit_.SetFocus();
        });
    }
    if (history.Count() == 0) return;
    historyMenu_->popupComponent = &edit_;
    historyMenu_->Popup(edit_.ClientToScreen({0, edit_.BoundsRect().Height()}));
}

// ---- keys -------------------------------------------------------------------------------------

std::string TCommandLineWindow::TextWithoutSelection() const {
    // A typed character replaces the selection, so the completions work on the text that would
    // remain after that.
    std::string text = edit_.Text();
    int start = edit_.SelectionStart();
    std::string selected = edit_.SelectedText();
    if (start >= 0 && !selected.empty() && static_cast<size_t>(start) <= text.size())
        text.erase(static_cast<size_t>(start), selected.size());
    return text;
}

// With a selection, its end counts as the caret, since removing it leaves the caret there.
// Completion rewrites the whole line and so runs only at the end.
bool TCommandLineWindow::CaretAtEnd() const {
    return edit_.SelectedText().empty() ? edit_.CursorPosition() == static_cast<int>(edit_.Text().size())
                                        : edit_.SelectionStart() + edit_.SelectedText().size() == edit_.Text().size();
}

void TCommandLineWindow::Replace(const std::string& text) {
    // Stays set only during SetText, so that the OnChange it raises is told apart from typing.
    internalChange_ = true;
    edit_.SetText(text);  // the caret at the end
    internalChange_ = false;
}

void TCommandLineWindow::KeyDown(uint16_t& key) {
    if (key == ui::keys::Return) {
        key = 0;
        CloseSearch();
        ResetPackageCompletion();
        // Tells KeyUp that this Return was pressed here; a release whose press went to another
        // window, such as a closing dialog, runs nothing.
        enterPressed_ = true;
    } else if (key == ui::keys::Escape) {
        key = 0;
        CloseSearch();
        ResetPackageCompletion();
        frame_.ShowStatusText("", "");
        if (IBrowserWindow* b = frame_.CurrentBrowser()) b->Window().Activate();
    }
}

void TCommandLineWindow::KeyUp(uint16_t& key) {
    if (key != ui::keys::Return || !enterPressed_) return;
    enterPressed_ = false;
    key = 0;
    // The command runs once the key's handling is over (a browser may open).
    std::string text = edit_.Text();
    // The text is captured by value, because the edit may hold something else by the time the
    // posted call runs.
    auto run = [this, text] { RunCommand(text); };
    if (platform::Dispatcher* d = platform::MainDispatcher())
        d->Post(run);
    else
        run();
}

void TCommandLineWindow::KeyPress(char& key) {
    std::string text = TextWithoutSelection();
    bool swallow = false;
    if (key == ' ' || key == '/')
        swallow = FileKey(text, key);
    else if (key == '*' || key == '?')
        swallow = true;
    else if (key == '.' || key == ',')
        swallow = PackageKey(text, key);
    else if (key == '~')
        swallow = TildeKey(text);
    else if (key == 13)
        swallow = true;  // Return's character: the key-up runs the command
    // Zero keeps the character out of the edit; the handlers above have already put in any
    // completed text.
    if (swallow) key = 0;
}

bool TCommandLineWindow::FileKey(std::string& text, char key) {
    // A blank is swallowed on every path through here, so it only completes and is never typed;
    // "/" is typed as usual when the line is empty or the caret is not at the end.
    if (text.empty()) return key == ' ';
    if (!CaretAtEnd()) return key == ' ';
    // Lets a second "/" after "src/" complete "src" again; the lone root "/" is kept.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    // Must be set before the search, since Acceptable reads it for each match.
    blankPressed_ = key == ' ';
    std::string result;
    if (searchOpen_) {
        result = NextFileMatch();
        // After the last match the search starts over from the typed prefix and reads the folder
        // again: with "src" and "srv", repeated blanks after "s" give src, srv, src.
        if (result.empty() && namePattern_) result = StartFileCompletion(dirPart_ + namePart_);
    } else {
        result = StartFileCompletion(text);
    }
    if (!result.empty()) {
        text = result;
        Replace(result);
    }
    return true;
}

bool TCommandLineWindow::Acceptable(const std::string& name, bool isDirectory) const {
    // "/" completes folders only, a blank files and folders; hidden entries never.
    return !name.empty() && name[0] != '.' && (isDirectory || blankPressed_);
}

std::string TCommandLineWindow::StartFileCompletion(const std::string& text) {
    CloseSearch();
    // "src/ma" splits into the folder "src/" and the name "ma"; without a slash the whole text is
    // the name, looked up in the current directory.
    size_t slash = text.rfind('/');
    dirPart_ = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    namePart_ = slash == std::string::npos ? text : text.substr(slash + 1);
    namePattern_ = false;
    if (namePart_.empty()) return text;
    if (namePart_.find_first_not_of('.') == std::string::npos) {
        // "." and ".." as they stand; each dot beyond two climbs one more folder.
        std::string path = dirPart_;
        // From /home/u/w, ".." gives "/home/u/", and "..." adds two steps and gives "/home/".
        // These forms open no search, so the next key starts afresh.
        if (namePart_.size() >= 3)
            for (size_t i = 1; i < namePart_.size(); ++i) path += "../";
        else
            path += namePart_;
        return WithSlash(Normalized(path.empty() ? "." : path));
    }
    std::error_code ec;
    fs::path dir = dirPart_.empty() ? fs::path(".") : fs::path(dirPart_);
    // The error_code overloads make a missing or unreadable folder end the loop quietly instead of
    // throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, namePart_.size(), namePart_) != 0) continue;
        std::error_code dec;
        matches_.emplace_back(name, it->is_directory(dec));
    }
    if (matches_.empty()) return {};
    // A directory is read in no particular order; sorting makes repeated keys step through the
    // names predictably.
    std::sort(matches_.begin(), matches_.end());
    searchOpen_ = true;
    namePattern_ = true;
    nextMatch_ = 0;
    return NextFileMatch();
}

std::string TCommandLineWindow::NextFileMatch() {
    while (searchOpen_ && nextMatch_ < matches_.size()) {
        auto [name, isDirectory] = matches_[nextMatch_++];
        // The list holds files and folders alike and is filtered at each step, because the user
        // may change between blank and "/" during one search.
        if (!Acceptable(name, isDirectory)) continue;
        // An absolute text is normalised; a relative one stays as typed.
        std::string path = !dirPart_.empty() && dirPart_[0] == '/' ? Normalized(dirPart_ + name) : dirPart_ + name;
        return isDirectory ? WithSlash(path) : path;
    }
    CloseSearch();
    return {};
}

void TCommandLineWindow::CloseSearch() {
    // dirPart_, namePart_ and namePattern_ are kept on purpose: FileKey needs them to start over
    // after the last match.
    searchOpen_ = false;
    matches_.clear();
    nextMatch_ = 0;
}

bool TCommandLineWindow::PackageKey(std::string& text, char key) {
    // False lets the character be typed, as in a path such as "src/Main.java", whose slash rules
    // it out as a package name.
    if (text.empty() || text == "." || !IsPackageText(text)) return false;
    if (!CaretAtEnd()) return false;
    // "java." followed by another "." completes "java", not a name ending in a dot.
    if (text.size() > 1 && text.back() == '.') text.pop_back();
    bool comma = key == ',';
    if (packageActive_ && comma != comma_) {
        // The other key of the pair: from the typed prefix again.
        text = prefix_;
        // Clears prefix_ as well, so the prefix has to be copied into text first.
        ResetPackageCompletion();
    }
    if (!packageActive_) {
        ResetPackageCompletion();
        prefix_ = text;
        ui::BusyCursor busy;
        if (packageTreeStale_) {
            ants::ResetPackageTree();
            packageTreeStale_ = false;
        }
        candidates_ = ants::CompletePackageName(text, comma);
        nextCandidate_ = 0;
        packageActive_ = true;
        comma_ = comma;
    }
    if (!candidates_.empty()) {
        text = candidates_[nextCandidate_];
        // Wraps round: three candidates come up as 0, 1, 2, 0. The list is built once per prefix
        // and stays until the completion is reset.
        nextCandidate_ = (nextCandidate_ + 1) % candidates_.size();
        Replace(text);
    }
    return true;
}

void TCommandLineWindow::ResetPackageCompletion() {
    packageActive_ = false;
    candidates_.clear();
    nextCandidate_ = 0;
    prefix_.clear();
}

bool TCommandLineWindow::TildeKey(std::string& text) {
    // Only on an empty line; elsewhere "~" is an ordinary character.
    if (!text.empty()) return false;
    ants::TAntHill* hill = ants::TAntHill::Instance();
    ants::TAnt_Project* p = hill ? hill->ProjectList().ActiveProject() : nullptr;
    // The folder of the active project's file, or without a project the myprojects folder beside
    // the root directory.
    std::string dir = p ? fs::path(ToNativePath(p->ParsedURL()->GetLastTokenValue())).parent_path().string()
                        : Normalized(ToNativePath(MakePathAbsolute(frame_.Options().RootDirectory, "..\\myprojects")));
    text = WithSlash(dir);
    Replace(text);
    return true;
}

// ---- the command ------------------------------------------------------------------------------

void TCommandLineWindow::ShowUrl(const std::string& url) {
    IBrowserWindow* b = frame_.CurrentBrowser();
    if (!b) {
        if ((b = frame_.OpenBrowser(url, false))) b->Window().Show();
        return;
    }
    if (ui::IsMinimized(b->Window())) ui::ShowNormal(b->Window());
    b->Window().Show();
    // Each attempt is made only when the one before it failed: select the URL, open it in what is
    // already open, then select it with the other mode.
    if (!b->SelectUrl(url, 6) && !b->OpenInOpened(url, 1)) b->SelectUrl(url, 4);
}

void TCommandLineWindow::RunCommand(const std::string& typed) {
    std::string text = Trim(typed);
    if (text.empty()) return;
    // Tested before AddHistoryItem, as this command must not show up in the history menu; the one
    // below is recorded like other input.
    if (text == VuvozCommand()) {
        StartVuvoz();
        frame_.ShowStatusText("", "");
        return;  // not kept in the history
    }
    AddHistoryItem(hiCommandLine, text);
    if (text == HitCommand()) {
        ui::ShowErrorMessage("hit");
        return;
    }
    ants::TAntHill* hill = ants::TAntHill::Instance();
    std::error_code ec;
    // A dotted text may be a file or a qualified class name. It becomes a full path only if such a
    // file exists, so "java.util.List" normally passes through unchanged to the symbol search.
    if (text.find('.') != std::string::npos && text.find("://") == std::string::npos) {
        std::string full = Normalized(text);
        if (fs::is_regular_file(full, ec)) text = full;
        // The ending alone decides, in upper or lower case, whether or not the file was found.
        if (AnsiLowerCase(fs::path(text).extension().string()) == ".jpr") {
            shell_.OpenFiles({text}, false);  // the project opens in its browser
            return;
        }
    }
    // A slash marks a path or URL. A plain file name found above is absolute by now and therefore
    // comes this way too; text without a slash is treated as a symbol.
    if (hill && (text.find("//") != std::string::npos || text.find('/') != std::string::npos)) {
        ants::TAntFactory& f = hill->Factory();
        ants::URLPtr u = hill->GetURL(text);
        if (u->GetProtocol() == ants::protoFile) {
            std::string canonical = f.CanonicalURL(u->Format());
            // Replaced only when a canonical form exists, so the tokens read below come from the
            // best form available.
            if (!canonical.empty()) u = hill->GetURL(canonical);
        }
        switch (u->GetProtocol()) {
        case ants::protoFile: {
            std::string file = ToNativePath(u->GetToken(ants::tkFilename));
            std::string url = u->Format();
            if (!file.empty() && fs::is_directory(file, ec)) {
                // A folder is shown as the package it holds in a source folder of the project.
                std::string dir = Normalized(file);
                auto settings = ants::TJavaSettings::Create(*hill);
                std::vector<std::string> sources;
                SplitPathToStrings(settings->GetSourcePath(), false, sources, false);
                // Emptied so that a folder outside every source root can be recognised after the
                // loop.
                url.clear();
                for (const std::string& s : sources) {
                    std::string root = Normalized(ToNativePath(s));
                    // Comparing with the slash included keeps "/p/src2" from counting as inside
                    // "/p/src"; the root itself is passed over, as it names no package. For
                    // "/p/src/com/acme" the rest "com/acme" becomes the package com.acme. The
                    // first root that fits wins.
                    if (dir.size() <= root.size() || dir.compare(0, root.size() + 1, root + "/") != 0) continue;
                    std::string package = dir.substr(root.size() + 1);
                    std::replace(package.begin(), package.end(), '/', '.');
                    url = "moxet:java:package///" + package;
                    break;
                }
                if (url.empty()) {
                    ui::ShowErrorBox("Goto Symbol", kNoPackageDirectory);
                    return;
                }
            }
            std::string canonical = f.CanonicalURL(url);
            if (canonical.empty() || (!file.empty() && !fs::exists(file, ec))) {
                ui::ShowErrorMessage("Cannot load the file \"" + text + "\" (don't know how)");
                return;
            }
            ShowUrl(canonical);
            return;
        }
        case ants::protoMoxet: {
            std::string canonical = f.CanonicalURL(text);
            if (canonical.empty()) {
                ui::ShowErrorMessage("Invalid URL \"" + text + "\"");
                return;
            }
            ants::URLPtr c = hill->GetURL(canonical);
            // A URL whose last token is the project stands for the project itself, which is opened
            // as a project file instead of being shown as a node.
            if (c->HasToken(ants::tkProject) && c->GetLastToken() == ants::tkProject) {
                shell_.OpenFiles({ToNativePath(c->GetToken(ants::tkProject))}, false);
                return;
            }
            ShowUrl(canonical);
            return;
        }
        case ants::protoHttp:
        case ants::protoFtp:
            // Web addresses go out as typed, not in canonical form.
            ShellOpenWithClassPath(text);
            return;
        default:
            ui::ShowErrorMessage("Invalid unknown URL \"" + text + "\"");
            return;
        }
    }
    shell_.Symbols().BrowseSymbol(text, {}, text);
}

// ---- the hidden commands ----------------------------------------------------------------------

std::string TCommandLineWindow::VuvozCommand() { return Reversed("zovuv-teem"); }

std::string TCommandLineWindow::HitCommand() { return Reversed("em-tih"); }

// Sums each byte times its position counted from 1, so the order of the letters matters: "ab"
// would give 1 * 97 + 2 * 98 = 293.
int32_t TCommandLineWindow::VuvozSeed() {
    std::string text = Reversed("kciwnraT");
    int32_t seed = 0;
    for (size_t i = 0; i < text.size(); ++i) seed += static_cast<int32_t>(i + 1) * static_cast<unsigned char>(text[i]);
    return seed;
}

void TCommandLineWindow::StartVuvoz() {
    IJavaVm* vm = shell_.MainVm();
    if (!vm || vuvozRunning_) return;  // one at a time; the main thread never waits for it
    // Assigning to a std::thread that is still joinable terminates the program, so the finished
    // one is joined first; its flag is already clear, so this hardly waits.
    JoinVuvoz();                       // the last one has ended
    // Set before the thread starts, so a second call cannot slip in before the thread has begun.
    vuvozRunning_ = true;
    // Only the VM is called; a missing class or constructor ends it quietly.
    vuvoz_ = std::thread([this, vm] {
        // An exception leaving a thread's function would end the whole program.
        try {
            vm->ConstructWithInt("com/corvane/tarnwick/ide/Vuvoz", VuvozSeed());
        } catch (const std::exception&) {
        }
        vuvozRunning_ = false;
    });
}

void TCommandLineWindow::JoinVuvoz() {
    // Not joinable means never started or already joined, so repeated calls do nothing.
    if (vuvoz_.joinable()) vuvoz_.join();
}

}  // namespace ide::app
