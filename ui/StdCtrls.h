// Standard controls and dialog helpers that forms are built of: push buttons,
// a multi-line memo, a one-column list, modal showing, the save-file prompt and
// opening a web address.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Form.h"

namespace ui {

class Button : public Control {
public:
    explicit Button(Control* parent);
    ~Button() override;
    void SetCaption(const std::string& caption);  // "&" marks the accelerator
    std::string Caption() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    // The default button is clicked by Return in its form (unless another
    // button has the focus); the cancel button by Escape.
    void SetDefault(bool isDefault);
    bool IsDefault() const;
    void SetCancel(bool isCancel);
    bool IsCancel() const;
    int modalResult = 0;
    void Click();  // as the user would
    std::function<void(Button&)> OnClick;
};

// Multi-line text with both scroll bars; line breaks may be CR LF, LF or CR.
class Memo : public Control {
public:
    explicit Memo(Control* parent);
    ~Memo() override;
    void SetText(const std::string& text);
    std::string Text() const;  // lines joined by "\n"
    std::vector<std::string> Lines() const;
    void SetReadOnly(bool readOnly);
    // Adds text at the end (line breaks as in SetText) and scrolls to it.
    void Append(const std::string& text);
    // Long lines wrap at the memo's width (off: the horizontal scroll bar).
    void SetWordWrap(bool wrap);
    bool WordWrap() const;
    void SelectAll();
    bool HasSelection() const;
    std::string SelectedText() const;
    // Copies the selection to the clipboard.
    void CopySelection();
};

// A one-column list without headers.
class ListBox : public Control {
public:
    explicit ListBox(Control* parent);
    ~ListBox() override;
    void AddItem(const std::string& text);
    std::vector<std::string> Items() const;
    void ClickItem(int index);  // as the user would
    std::function<void(ListBox&, int)> OnItemClick;

    int Count() const;
    std::string Item(int index) const;
    void SetItem(int index, const std::string& text);
    void SetItems(const std::vector<std::string>& items);
    void InsertItem(int index, const std::string& text);
    void DeleteItem(int index);
    void MoveItem(int from, int to);
    void Clear();
    int ItemIndex() const;  // -1: none
    void SetItemIndex(int index);
    // Bold and text colour of one item (a name drawn as missing).
    void SetItemStyle(int index, bool bold, Color textColor);
    bool ItemBold(int index) const;
    Color ItemTextColor(int index) const;
    // Items with check boxes.
    void SetCheckable(bool checkable);
    bool ItemChecked(int index) const;
    void SetItemChecked(int index, bool checked);
    // Lets the user drag an item inside the list; the handler gets the
    // dragged row and the row dropped on (Count() below the last item) and
    // moves the items itself.
    void SetDragReorder(std::function<void(ListBox&, int from, int to)> handler);
    // A drop of the row `from` at the point (client coordinates), as the
    // user's drag ends there.
    void DropAt(int from, Point p);
    Rect ItemRect(int index) const;
    std::function<void(ListBox&)> OnSelect;           // the current item changed
    std::function<void(ListBox&, int)> OnItemDblClick;
    std::function<void(ListBox&, int from, int to)> reorder;
};

// Shows the form modal to the application and runs the event loop until it closes.
void ShowModal(Form& form);
void SetStayOnTop(Form& form, bool onTop);
void SetMinimumSize(Form& form, int width, int height);

// The save-file prompt; filter as "Text (*.log)|*.log". False when cancelled.
// Tests answer it through SetSaveFilePrompt.
struct SaveFileRequest {
    std::string title, defaultName, filter, directory;
};
bool PromptForSaveFile(const SaveFileRequest& request, std::string& path);
void SetSaveFilePrompt(std::function<bool(const SaveFileRequest&, std::string&)> prompt);

// The open-file prompt for one existing file; filter as "Source files
// (*.java)|*.java|Any file (*.*)|*.*" (every pair offered), the default
// extension added to a name typed without one. False when cancelled.
// Tests answer it through SetOpenFilePrompt.
struct OpenFileRequest {
    std::string title, filter, defaultExtension, directory;
};
bool PromptForOpenFile(const OpenFileRequest& request, std::string& path);
void SetOpenFilePrompt(std::function<bool(const OpenFileRequest&, std::string&)> prompt);

// The folder chooser: title and start directory (native); false when
// cancelled. Tests answer it through SetFolderPrompt.
struct FolderRequest {
    std::string title, directory;
};
bool PromptForFolder(const FolderRequest& request, std::string& path);
void SetFolderPrompt(std::function<bool(const FolderRequest&, std::string&)> prompt);
// A one-line input box (title, prompt, text in and out); false when cancelled.
bool InputQuery(const std::string& title, const std::string& prompt, std::string& text);
void SetInputQueryPrompt(std::function<bool(const std::string&, const std::string&, std::string&)> prompt);
// A question box with Yes (the default) and No; true for Yes. Tests answer it
// through SetQuestionHandler (caption and text as asked).
bool AskYesNo(const std::string& caption, const std::string& text);
void SetQuestionHandler(std::function<bool(const std::string&, const std::string&)> handler);

// True once the application object exists (forms can be made).
bool ApplicationExists();

// Opens an address in the user's web browser; false with a text on failure.
bool OpenUrl(const std::string& url, std::string& error);

}  // namespace ui
