// The command-line window: the one-line "Goto:" field on the status line's
// second page. The user types a file, project, node URL, directory, web
// address or a class or package name, completes it with keys and presses
// Enter: a project opens in its browser, a node or package is shown in the
// current browser, a web address goes to the desktop's opener, and any other
// text is browsed as a Java symbol. Every command goes into the history
// hiCommandLine.
//
// Keys at the end of the text: blank and "/" complete file names (the native
// separator; blank cycles through files and folders, "/" through folders
// only), "." and "," complete package names ("," with classes). "~" in an
// empty field gives the active project's folder (without a project the
// "myprojects" folder beside the program's root); it never means the home
// folder, whose path is typed as it is. The button at the right end drops
// the history down.
//
// Two texts are hidden commands: one starts a thread that makes an object of
// the main VM's class com.corvane.tarnwick.ide.Vuvoz (the class lies outside
// the IDE; nothing happens without it), the other answers "hit".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ui {
class Edit;
class PopupMenu;
}

namespace ide::app {

class TMainFrame;
class TShellCommands;

class TCommandLineWindow {
public:
    TCommandLineWindow(ui::Edit& edit, TMainFrame& frame, TShellCommands& shell);
    ~TCommandLineWindow();

    // Shown by the main window: the field emptied and focused, the package
    // tree read again at the next package completion.
    void Open();
    // The history drop-down (the button at the field's right end): the
    // entries of hiCommandLine, newest first; one chosen is put into the field
    // with the whole text selected.
    void ShowHistory();
    ui::PopupMenu& HistoryMenu() { return *historyMenu_; }
    // The command of the text (trimmed); nothing for an empty text.
    void RunCommand(const std::string& text);

    // The completions as keys give them (the text before the key, the key).
    // Answers whether the key is swallowed; `text` is the text afterwards.
    bool FileKey(std::string& text, char key);
    bool PackageKey(std::string& text, char key);
    bool TildeKey(std::string& text);
    void CloseSearch();
    void ResetPackageCompletion();

    static constexpr const char* kNoPackageDirectory = "Cannot start browser with a directory that is not a Java package";

    // The hidden commands' texts (without blanks: a blank typed into the field
    // completes file names) and the number handed to the hidden class, built
    // at run time from texts stored reversed.
    static std::string VuvozCommand();
    static std::string HitCommand();
    static int32_t VuvozSeed();
    // Waits for the hidden command's thread (it is never waited for otherwise).
    void JoinVuvoz();

private:
    void KeyDown(uint16_t& key);
    void KeyUp(uint16_t& key);
    void KeyPress(char& key);
    std::string TextWithoutSelection() const;
    bool CaretAtEnd() const;
    void Replace(const std::string& text);
    std::string StartFileCompletion(const std::string& text);
    std::string NextFileMatch();
    bool Acceptable(const std::string& name, bool isDirectory) const;
    void ShowUrl(const std::string& url);
    void StartVuvoz();

    ui::Edit& edit_;
    TMainFrame& frame_;
    TShellCommands& shell_;
    std::unique_ptr<ui::PopupMenu> historyMenu_;
    bool enterPressed_ = false;
    bool internalChange_ = false;
    // File completion: the directory and name parts, the open search.
    std::string dirPart_, namePart_;
    std::vector<std::pair<std::string, bool>> matches_;  // name, is a directory
    size_t nextMatch_ = 0;
    bool searchOpen_ = false, blankPressed_ = false, namePattern_ = false;
    // Package completion.
    bool packageActive_ = false, comma_ = false, packageTreeStale_ = true;
    std::string prefix_;
    std::vector<std::string> candidates_;
    size_t nextCandidate_ = 0;
    // The hidden command's thread; joined when the window goes, before the VM does.
    std::thread vuvoz_;
    std::atomic<bool> vuvozRunning_{false};
};

}  // namespace ide::app
