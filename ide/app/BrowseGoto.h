// The small forms of the shell: TBrowserGoto (the name of a class,
// interface or package to browse or to add to the project), TEnhancedForm
// (a form whose descendant corrects the size while a border is dragged) and
// TSaveFilesForm (files with check boxes: which to save or reload).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ide/controls/SizeableDialog.h"
#include "ui/Choices.h"
#include "ui/Form.h"
#include "ui/StdCtrls.h"

namespace ide::app {

class TBrowserGoto : public ui::Form {
public:
    TBrowserGoto();
    ~TBrowserGoto() override;
    // Shows the dialog modally, starting with the text (else the newest
    // history entry); the text after OK, false after Cancel.
    bool Execute(std::string& text);
    int ModalResult() const { return result_; }

    ui::Label Label1, Label2;
    ui::ComboBox Edit1;
    ui::Button OK, Cancel, Help;

private:
    int result_ = 0;
};

// While the user drags a border or corner: the handler gets the proposed
// width and height and may change them; the dragged side moves to match.
class TEnhancedForm : public ui::Form {
public:
    TEnhancedForm();
    std::function<void(TEnhancedForm&, int& width, int& height)> onSizing;
    // The edges of a drag (the window system's sizing edges).
    enum Edge { Left = 1, Right, Top, TopLeft, TopRight, Bottom, BottomLeft, BottomRight };
    // The proposed rectangle of a drag on that edge, adjusted to the handler's size.
    ui::Rect Sizing(Edge edge, ui::Rect proposed);
};

class TSaveFilesForm : public TEnhancedForm {
public:
    explicit TSaveFilesForm(const std::string& caption = "Save Modified Files");
    ~TSaveFilesForm() override;
    // The names with their ticks in; the ticks out after OK. Answers the
    // modal result (1 OK, 2 Cancel).
    int Execute(const std::vector<std::string>& names, std::vector<bool>& ticked);

    ui::ListBox CheckListBox1;
    ui::Button SelectAll, SelectNone, OK, Cancel;

private:
    int result_ = 0;
};

}  // namespace ide::app
