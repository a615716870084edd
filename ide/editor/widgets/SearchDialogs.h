// The Find Text, Replace Text and Go to Line Number dialogs, and the edit
// control's find, replace, search-again and go-to actions that open them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ide/editor/EditorOptions.h"
#include "ui/Choices.h"
#include "ui/StdCtrls.h"

namespace ide::editor {

class TEditControl;

// The option controls Find and Replace share.
class TSearchDialogBase : public ui::Form {
public:
    explicit TSearchDialogBase(bool replace);
    // Loads the controls from the options; the text goes into the combo.
    void LoadOptions(const TSearchOptions& o, const std::string& text);
    void StoreOptions(TSearchOptions& o) const;
    int Result() const { return result_; }
    void Finish(int result);

    ui::ComboBox searchText;
    ui::GroupBox options, direction, scope, origin;
    ui::CheckBox caseSense, wholeWords, regExp;
    ui::RadioButton forwardDir, backwardDir, globalScope, selectedText, fromCursor, entireScope;
    ui::Button ok, cancel, help;
    ui::Label searchLabel;

protected:
    int result_ = 0;
};

class TSrchDialog : public TSearchDialogBase {
public:
    TSrchDialog();
    // Loads from the options, the history and (with find-text-at-cursor) the word.
    void Load(TSearchOptions& o, const std::string& wordAtCursor);
    void Accept(TSearchOptions& o);
};

class TRplcDialog : public TSearchDialogBase {
public:
    TRplcDialog();
    void Load(TSearchOptions& o, const std::string& wordAtCursor);
    void Accept(TSearchOptions& o, bool multiple);
    ui::ComboBox replaceText;
    ui::CheckBox promptOnReplace;
    ui::Button multiple;
    ui::Label replaceLabel;
};

class TGotoLineDialog : public ui::Form {
public:
    TGotoLineDialog();
    void Load(int32_t currentLine, int32_t lineCount);
    // Checks the text; false (message shown, dialog stays) when it is no line.
    bool Accept();
    int32_t Line() const { return line_; }
    int Result() const { return result_; }
    ui::ComboBox lineInput;
    ui::Button ok, cancel, help;
    ui::Label label;

private:
    int32_t count_ = 0, line_ = 0;
    int result_ = 0;
};

// The question before each replacement, placed next to the match.
class TReplacePrompt : public ui::Form {
public:
    enum Answer { kYes = 0, kNo = 1, kCancel = 2, kAll = 3 };
    explicit TReplacePrompt(const std::string& searchText);
    // The top-left corner goes to the screen point; a box that would leave
    // the screen on the right goes left by its width and up by its height
    // and a row, else one that would leave it at the bottom goes up.
    void Place(ui::Point at, int rowHeight, int screenWidth, int screenHeight);
    int Result() const { return result_; }
    ui::Label text;
    ui::Button yes, no, cancel, all;

private:
    int result_ = kCancel;  // closing the box cancels
};
// Asks before replacing the match at the control's cursor.
int AskReplace(TEditControl& control, const std::string& searchText);

// How a dialog is run: by default shown modal; tests answer it in place.
// Answers the dialog's result (1 OK, 100 Multiple, 0 cancelled).
using DialogExecutor = std::function<int(ui::Form& dialog)>;
void SetDialogExecutor(DialogExecutor executor);

// The control's actions.
void RunFindAction(TEditControl& control);
void RunReplaceAction(TEditControl& control);
void RunGotoAction(TEditControl& control);

// The identifier at or before the cursor (at most 255 characters).
std::string WordAtCursor(TEditControl& control);

}  // namespace ide::editor
