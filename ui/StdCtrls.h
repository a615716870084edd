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

// True once the application object exists (forms can be made).
bool ApplicationExists();

// Opens an address in the user's web browser; false with a text on failure.
bool OpenUrl(const std::string& url, std::string& error);

}  // namespace ui
