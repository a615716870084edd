// The editor form: one edit control filling it over a status line, the
// status record that feeds that line (or a host's status bar), the hook list
// that lets popups see the control's keys first, and the list of open editor
// windows, most recently activated first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/editor/widgets/EditControl.h"
#include "platform/IniFile.h"
#include "ui/Form.h"
#include "ui/Menus.h"

namespace ide::editor {

class TEditWindow;

// Where the status goes: the host's status bar, or the window's own line.
class IEditStatusBar {
public:
    virtual ~IEditStatusBar() = default;
    virtual void SetPositionText(const std::string& text) = 0;
    virtual void SetModeText(const std::string& text) = 0;
    virtual void SetModifiedText(const std::string& text) = 0;
    virtual void SetMessageText(const std::string& text) = 0;
    // Width of the message panel in pixels and of a text in its font.
    virtual int MessageWidth() = 0;
    virtual int TextWidth(const std::string& text) = 0;
};

class TStatus {
public:
    enum Mode { kOverwrite = 0, kInsert = 1, kReadOnly = 2 };
    void SetBar(IEditStatusBar* bar);
    void SetPosition(int column, int32_t line);
    void SetMode(int mode);
    void SetModified(bool modified);
    void SetSearching(bool searching);
    void SetRecording(bool recording);
    void SetText(const std::string& text);  // the incremental search text, cached
    const std::string& Text() const { return text_; }
    bool Searching() const { return searching_; }
    bool Recording() const { return recording_; }
    int Mode() const { return mode_; }
    bool Modified() const { return modified_; }

private:
    void ShowPosition();
    void ShowMode();
    void ShowModified();
    void ShowSearch();
    IEditStatusBar* bar_ = nullptr;
    int column_ = 0;
    int32_t line_ = 0;
    int mode_ = -1;
    bool modified_ = false, searching_ = false, recording_ = false;
    std::string text_;
};

// Controls that see the edit control's keys before it does (popups); the
// newest first. A handler answering true consumes the key.
class THookControlList {
public:
    using Handler = std::function<bool(unsigned message, unsigned key)>;
    void Add(void* owner, Handler handler);
    void Remove(void* owner);
    bool Empty() const { return hooks_.empty(); }
    bool Dispatch(unsigned message, unsigned key);
    void CancelMode();

private:
    std::vector<std::pair<void*, Handler>> hooks_;
};

// What editor windows take from the rest of the IDE; the shell fills it
// before it opens them. Unset members are left out.
struct TEditWindowHooks {
    // The action module's actions that the local menu shows.
    ui::Action *toggleCurtain = nullptr, *runToCursor = nullptr, *evaluateModify = nullptr, *addWatch = nullptr;
    // A browser window exists and is not busy.
    std::function<bool()> browserReady;
    std::function<void()> hideValueTip;
    // The environment options dialog on its editor pages ("Editor Properties").
    std::function<void()> properties;
    // The IDE's options file (section "Editor": DefaultWidth, DefaultHeight)
    // and the main window's frame and caption height, for the first placement.
    const platform::IniFile* optionsFile = nullptr;
    std::function<ui::Rect()> mainWindowFrame;
    int captionHeight = 0;
    // The IDE's Edit and Search actions take the handlers of the window
    // whose editor has the focus; null handlers remove the owner's again.
    std::function<void(const void* owner, const TEditCommandHandlers* handlers)> editHandlers;
};
TEditWindowHooks& EditWindowHooks();

class TEditWindow : public ui::Form {
public:
    // Help contexts of the window, its local menu and its items, and the
    // block-file dialogs.
    static constexpr int kFormHelpContext = 24882, kHelpContext = 24824, kLocalMenuHelpContext = 4715,
                         kBrowseHelpContext = 25643, kToggleBreakpointHelpContext = 25645,
                         kReadOnlyHelpContext = 25650, kPropertiesHelpContext = 25652,
                         kReadBlockHelpContext = 25121, kWriteBlockHelpContext = 25122;
    int helpContext = kHelpContext;

    TEditWindow();
    ~TEditWindow() override;
    TEditControl& Editor() { return *editor_; }
    TStatus& Status() { return status_; }
    // The host's status bar replaces the window's own line (null: the line again).
    void SetStatusBar(IEditStatusBar* bar);
    // Opens a new view of the buffer in this window.
    void ShowBuffer(TEditBuffer* buffer);
    TEditView* View() const { return view_.get(); }
    TEditBuffer* Buffer() const;
    int Number() const { return number_; }
    THookControlList& Hooks() { return hooks_; }
    // The status line's texts (the window's own line): position, mode, modified, message.
    std::vector<std::string> StatusTexts() const;
    void Resized() override;
    void DoEnter() override;
    // Asks code completion to browse the symbol at the cursor (a Ctrl-click).
    void BrowseSymbolAtCursor();
    // The editor's popup menu; its entries' states are set as it opens.
    ui::PopupMenu& LocalMenu() { return localMenu_; }
    ui::Action browseItem, toggleBreakpointItem, readOnlyItem, propertiesItem;
    // "Read Only": sets a read-only state, or clears it unless the editor is caretless.
    void ToggleReadOnly();

    struct OwnBar;

private:
    void UpdateCaption();
    void BuildLocalMenu();
    void LocalMenuPopup();
    void PlaceFirst();
    ui::PopupMenu localMenu_;
    int number_;
    TStatus status_;
    THookControlList hooks_;
    std::unique_ptr<TEditControl> editor_;
    std::unique_ptr<ui::Label> statusLine_;
    std::unique_ptr<OwnBar> ownBar_;
    std::unique_ptr<TEditView> view_;
    std::unique_ptr<TEditBuffer> ownedBuffer_;
    TEditCommandHandlers handlers_;
    friend TEditWindow* OpenEditorWindow(const std::string&, int, int);
};

// The open editor windows, most recently activated first.
const std::vector<TEditWindow*>& EditWindows();
TEditWindow* TopEditWindow();

// Opens a file in a new editor window (an already open buffer of that file
// is shown again in a new view) and puts the cursor at line:column when
// line > 0. The window is shown; the caller owns it. Needs the editor
// subsystem started (EditorsAddRef). Raises what opening the file raises.
TEditWindow* OpenEditorWindow(const std::string& fileName, int line = 0, int column = 1);

}  // namespace ide::editor
