// The completion commands as the editor reaches them: the edit controls'
// completion hook runs here. A typed "." (or a space after "import") makes a
// member list pending and "(" a parameter hint; they show once the file has
// been parsed again after the edit. Ctrl+Space shows the member list at once.
// The member popup and the parameter hint float over the editor, which keeps
// the focus; the popup's entry is inserted as one undo step.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ide/editor/completion/engine/Kenwiseful.h"
#include "ide/editor/widgets/PopupListBox.h"
#include "ide/editor/widgets/TokenWindow.h"
#include "ide/editor/widgets/completion/KenwiseListForm.h"

namespace ide::ants {
class TAnt_JavaFile;
class TAnt_Project;
}

namespace ide::editor {

class TEditControl;

struct TCompletionOptions {
    bool DropDownEnabled = true;
    bool ParamListEnabled = true;
    bool KenwiseList = false;  // the list form exists
};

class TCompletionCommands {
public:
    // The program's one instance (the engine's too).
    static TCompletionCommands& Instance();
    // Sets the edit controls' completion hook and the engine's re-pop call.
    void Install();
    // Closes the popups, unsets the hook and frees the engine.
    void Uninstall();

    // The entry of every request (kinds as the edit control gives them).
    // Requests are carried out after the key command that made them.
    void Invoke(TEditControl& control, int kind, int trigger);
    // The same at once (kinds 1 members, 2 parameters, 3 "(", 4 "." or space).
    void InvokeNow(TEditControl& control, int kind, int trigger);

    TPopupListBox* MemberPopup() const { return popup_.get(); }
    TTokenWindow* ParamWindow() const { return params_ && params_->Visible() ? params_.get() : nullptr; }
    void CloseMemberPopup();
    void HideParamWindow();
    // Imports the dotted class in the control's file unless an import or
    // the class's package covers it (java.lang needs none); true when a line
    // was added.
    bool AddImport(TEditControl& control, const std::string& className);
    TCompletionOptions options;
    // Options as the options file or dialog give them, in force at once: the
    // next "." or "(" follows them; a change of background research starts
    // the engine again, so that the colouring follows too.
    void ApplyOptions(const TCompletionOptions& o, bool preResearch);
    // The list form (with the option KenwiseList): made and shown at the
    // bounds given; null without the option.
    TKenwiseListForm* ShowListForm(const ui::Rect& bounds);
    TKenwiseListForm* ListForm() const { return listForm_.get(); }
    // The data at the caret of an editor of the current file, into the list form.
    void RefreshKenwiseList();
    // Shows a declaration's source file (its node address) in the current
    // browser window; set by the main window.
    std::function<void(const std::string& fileUrl)> selectDeclaration;
    // Shows a help topic ("java/lang/String.html#length"); set by the main window.
    std::function<void(const std::string& topic)> showHelp;

    // The Java file node that owns the control's buffer, or null.
    static ants::TAnt_JavaFile* FileOfControl(TEditControl& control);

private:
    // The member list at the caret, or the class browser in a type's header
    // (or when asked for).
    void ShowMemberListOrBrowser(TEditControl& control, bool browserMode);
    void ShowClassBrowser(TEditControl& control, const std::string& qualifier);
    void GoToDeclaration(TEditControl& control);
    void ContextHelp(TEditControl& control);
    // The expression before the caret and the rest of the word under it.
    static std::string ExpressionAtCaret(TEditControl& control);
    void ShowMemberPopup(TEditControl& control, const completion::TMemberList& list, const std::string& type,
                         int startColumn, int endColumn, const std::string& prefix);
    void AcceptSelection(TPopupListBox& popup, char key);
    void ShowParamList(TEditControl& control);
    bool HasParameters(int line, int column);
    void Hook(TEditControl& control);
    // The control the popups serve; the one before loses its popups and hooks.
    void SetControl(TEditControl* control);
    void Unhook();
    void Changed();
    bool ClaimKey(uint16_t key);
    bool KeyPress(char key);
    bool ControlAlive(TEditControl* control) const;

    std::unique_ptr<TPopupListBox> popup_;
    std::unique_ptr<TTokenWindow> params_;
    std::unique_ptr<TKenwiseListForm> listForm_;
    TEditControl* control_ = nullptr;  // the control the popups serve
    std::string lastLine_;
    bool installed_ = false;
    // The project settings' listener before ours (called first).
    std::function<void(ants::TAnt_Project*, int code)> settingsBefore_;
    bool importLine_ = false;  // the popup lists a package on an import line
};

// The caret's screen point: the bottom left of its cell (top left with `top`).
ui::Point CaretScreenPoint(TEditControl& control, int line, int column, bool top);

}  // namespace ide::editor
