/*
 * Provides the modal runner and help button registration used by the debugger's dialogs, together
 * with two dialogs for changing a variable's value and for choosing which part of an array to
 * show. Both dialogs are built empty, filled by Setup and then run; their results count only if
 * accepted is set. New values are checked for well-formed escapes before they are passed on, and
 * ranges are checked as they are typed. The runner, the help hook, the value history and the
 * button registry are function-local statics shared by the whole program.
 */
#include "ide/debugger/windows/ValueDialogs.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "ui/Dialog.h"

namespace ide::debugger {

namespace {

// A static inside a function is built on first use, so it is ready even if called while other
// globals are being initialised. An empty runner means the normal modal loop.
std::function<void(ui::Form&)>& Runner() {
    static std::function<void(ui::Form&)> runner;
    return runner;
}

// The new values typed into "Change Data Value", kept for the program's life.
std::vector<std::string>& History() {
    static std::vector<std::string> history;
    return history;
}

// The control is owned by the parts list and the returned pointer is only borrowed. Creation order
// matters, because the dialogs destroy their parts from the back.
template <class T>
T* Make(std::vector<std::unique_ptr<ui::Control>>& parts, ui::Control* parent, int x, int y, int w, int h) {
    auto owned = std::make_unique<T>(parent);
    T* raw = owned.get();
    raw->SetBounds(x, y, w, h);
    parts.push_back(std::move(owned));
    return raw;
}

ui::Label* MakeLabel(std::vector<std::unique_ptr<ui::Control>>& parts, ui::Control* parent, const std::string& text,
                     int x, int y, int w) {
    ui::Label* l = Make<ui::Label>(parts, parent, x, y, w, 18);
    l->SetCaption(text);
    return l;
}

// Digits and blanks only, at least one digit.
bool NumberText(const std::string& text, int32_t& value) {
    std::string digits;
    for (char c : text) {
        // Blanks are skipped wherever they stand, so "1 000" reads as 1000. A minus sign is
        // refused, and the output is left untouched on failure.
        if (c == ' ') continue;
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        digits += c;
    }
    // Ten digits are enough for the largest 32-bit value and can't overflow the long long below;
    // 2147483648 gets through here and is refused by the next check. Leading zeros count towards
    // the ten.
    if (digits.empty() || digits.size() > 10) return false;
    const long long v = std::stoll(digits);
    if (v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

}  // namespace

// An installed runner takes over completely, so it is then responsible for showing the dialog or
// driving its controls.
void RunDebugDialog(ui::Form& dialog) {
    if (Runner()) Runner()(dialog);
    else ui::ShowModal(dialog);
}

void SetDebugDialogRunner(std::function<void(ui::Form&)> runner) { Runner() = std::move(runner); }

// Returns a reference so that the hook can be both set and called through it. While it is empty,
// the help buttons do nothing.
std::function<void(int)>& DebugHelpHook() {
    static std::function<void(int)> hook;
    return hook;
}

namespace {
// The joined buttons of the dialogs alive now (a dialog's entry goes with it).
std::map<const ui::Form*, ui::Button*>& HelpButtons() {
    static std::map<const ui::Form*, ui::Button*> buttons;
    return buttons;
}
}  // namespace

// Registers the button under its form and ties the registration to the click handler. Assigning
// another OnClick later would destroy the handler and with it the registration.
void JoinHelpButton(ui::Form& form, ui::Button& button, int context) {
    // The entry goes when the button's handler does, that is with the dialog.
    struct Entry {
        const ui::Form* form;
        ui::Button* button;
        ~Entry() {
            auto it = HelpButtons().find(form);
            // Comparing the button keeps a late destructor from removing a newer registration made
            // for the same form.
            if (it != HelpButtons().end() && it->second == button) HelpButtons().erase(it);
        }
    };
    HelpButtons()[&form] = &button;
    // std::function needs a callable that can be copied. Sharing the entry lets the copies refer
    // to one object, whose destructor runs once, when the last of them is gone.
    std::shared_ptr<Entry> entry(new Entry{&form, &button});
    button.name = "ButtonHelp";
    button.OnClick = [context, entry](ui::Button&) {
        if (DebugHelpHook()) DebugHelpHook()(context);
    };
}

ui::Button* HelpButtonOf(const ui::Form* form) {
    auto it = HelpButtons().find(form);
    return it == HelpButtons().end() ? nullptr : it->second;
}

bool ValidEscapes(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') continue;
        // A lone backslash at the end has nothing to escape and is refused.
        if (i + 1 >= text.size()) return false;
        // Steps over the escaped character, so the second of two backslashes isn't taken as the
        // start of another escape.
        const char e = text[++i];
        if (e == 'u') {
            size_t n = 0;
            while (i + 1 < text.size() && text[i + 1] != ' ') {
                if (!std::isxdigit(static_cast<unsigned char>(text[i + 1])) || ++n > 4) return false;
                ++i;
            }
        } else if (!std::strchr("\\bfnrt", e)) {
            return false;
        }
    }
    return true;
}

// ---- Change Data Value ----

TFormChangeValue::TFormChangeValue() {
    SetCaption("Change Data Value");
    SetBounds(0, 0, 360, 170);
    FullName = MakeLabel(parts_, this, "", 8, 8, 344);
    MakeLabel(parts_, this, "Current Value:", 8, 34, 100);
    CurrentValueBox = Make<ui::Edit>(parts_, this, 110, 30, 242, 24);
    CurrentValueBox->SetEnabled(false);
    auto* newLabel = MakeLabel(parts_, this, "NewValue:", 8, 66, 100);
    ComboBoxNewValue = Make<ui::ComboBox>(parts_, this, 110, 62, 242, 24);
    newLabel->SetFocusControl(ComboBoxNewValue);
    ButtonOk = Make<ui::Button>(parts_, this, 40, 126, 90, 28);
    ButtonOk->SetCaption("OK");
    ButtonOk->SetDefault(true);
    ButtonCancel = Make<ui::Button>(parts_, this, 136, 126, 90, 28);
    ButtonCancel->SetCaption("Cancel");
    ButtonCancel->SetCancel(true);
    ui::Button* help = Make<ui::Button>(parts_, this, 232, 126, 90, 28);
    help->SetCaption("&Help");
    JoinHelpButton(*this, *help, 25064);
    ButtonOk->OnClick = [this](ui::Button&) { Ok(); };
    ButtonCancel->OnClick = [this](ui::Button&) { Close(); };
    ComboBoxNewValue->OnChange = [this](ui::ComboBox& c) { ButtonOk->SetEnabled(!c.Text().empty()); };
    ButtonOk->SetEnabled(false);
    ui::CenterOnScreen(*this);
}

// Destroys the controls in reverse order of creation, which a vector's own destructor doesn't
// promise.
TFormChangeValue::~TFormChangeValue() {
    while (!parts_.empty()) parts_.pop_back();
}

void TFormChangeValue::Setup(ITDebugInspect* inspector) {
    // The inspector is borrowed, must not be null and has to stay alive until the dialog closes,
    // as OK uses it again.
    inspector_ = inspector;
    FullName->SetCaption(inspector->getTypeName() + " " + inspector->getExpr());
    CurrentValueBox->SetText(inspector->getValue());
    ComboBoxNewValue->SetItems(History());
    ComboBoxNewValue->SetText("");
    // Done after the text is cleared, so OK is disabled whether or not SetText raised OnChange.
    ButtonOk->SetEnabled(false);
}

void TFormChangeValue::Ok() {
    const std::string value = ComboBoxNewValue->Text();
    if (value.empty() || !ValidEscapes(value)) {
        ui::ShowErrorBox("Error", "You must fill in a valid new value");
        // The dialog stays open with the typed text, and neither the history nor the variable is
        // touched.
        return;
    }
    auto& history = History();
    if (std::find(history.begin(), history.end(), value) == history.end()) history.push_back(value);
    // The back end answers with the variable's new value at the next refresh.
    if (inspector_) inspector_->changeValue(value.c_str());
    accepted = true;
    Close();
}

// ---- Adjust Range ----

TFormAdjustRange::TFormAdjustRange() {
    SetCaption("Adjust Range");
    SetBounds(0, 0, 330, 190);
    FullName = MakeLabel(parts_, this, "", 8, 8, 314);
    auto* startLabel = MakeLabel(parts_, this, "Start Index:", 8, 38, 90);
    Edit1 = Make<ui::Edit>(parts_, this, 100, 34, 90, 24);
    Edit1->SetText("0");
    UpDown1 = Make<ui::UpDown>(parts_, this, 190, 34, 16, 24);
    UpDown1->SetRange(0, 1000);
    UpDown1->SetAssociate(Edit1);
    startLabel->SetFocusControl(Edit1);
    LabelActualStart = MakeLabel(parts_, this, "", 200, 38, 120);
    auto* countLabel = MakeLabel(parts_, this, "Count:", 8, 72, 90);
    Edit2 = Make<ui::Edit>(parts_, this, 100, 68, 90, 24);
    Edit2->SetText("1");
    UpDown2 = Make<ui::UpDown>(parts_, this, 190, 68, 16, 24);
    UpDown2->SetRange(1, 1000);
    UpDown2->SetPosition(1);
    UpDown2->SetAssociate(Edit2);
    countLabel->SetFocusControl(Edit2);
    LabelActualCount = MakeLabel(parts_, this, "", 200, 72, 120);
    ButtonOk = Make<ui::Button>(parts_, this, 20, 146, 90, 28);
    ButtonOk->SetCaption("OK");
    ButtonOk->SetDefault(true);
    ButtonCancel = Make<ui::Button>(parts_, this, 116, 146, 90, 28);
    ButtonCancel->SetCaption("Cancel");
    ButtonCancel->SetCancel(true);
    ui::Button* help = Make<ui::Button>(parts_, this, 212, 146, 90, 28);
    help->SetCaption("&Help");
    JoinHelpButton(*this, *help, 25082);
    ButtonOk->OnClick = [this](ui::Button&) { Ok(); };
    ButtonCancel->OnClick = [this](ui::Button&) { Close(); };
    // The handlers are attached after the initial texts are set, so those don't trigger Validate
    // before Setup has supplied the real limits.
    Edit1->OnChange = [this](ui::Edit&) { Validate(); };
    Edit2->OnChange = [this](ui::Edit&) { Validate(); };
    ui::CenterOnScreen(*this);
}

TFormAdjustRange::~TFormAdjustRange() {
    while (!parts_.empty()) parts_.pop_back();
}

void TFormAdjustRange::Setup(const std::string& fullName, int32_t firstIndex, int32_t fullCount, int32_t lowest,
                             int32_t shownCount) {
    // Set from the arguments at once, so after Cancel these fields still hold the range the dialog
    // was opened with.
    first = firstIndex;
    count = shownCount;
    lowest_ = lowest;
    fullCount_ = fullCount;
    FullName->SetCaption(fullName);
    LabelActualStart->SetCaption(std::to_string(lowest));
    LabelActualCount->SetCaption(std::to_string(fullCount));
    // Needs lowest_ and fullCount_ from above, and comes before the positions so that these are
    // set against the new limits.
    SetLimits(firstIndex, shownCount);
    UpDown1->SetPosition(firstIndex);
    UpDown2->SetPosition(shownCount);
    // Written after the positions, so the edits show the exact numbers even where they exceed the
    // up-downs' limit of 32767.
    Edit1->SetText(std::to_string(firstIndex));
    Edit2->SetText(std::to_string(shownCount));
    Validate();
}

// The start runs from the lowest index to the last start that leaves the
// count room, the count from 1 to what is left after the start; the
// up-downs take 16-bit limits.
void TFormAdjustRange::SetLimits(int32_t f, int32_t c) {
    // Computed in 64 bits because the sum can exceed 32. For 100 elements from index 0 with start
    // 10 and count 20, the start may run from 0 to 80 and the count from 1 to 90.
    const int64_t end = int64_t(lowest_) + fullCount_;
    UpDown1->SetRange(int(std::min<int64_t>(lowest_, 32767)), int(std::clamp<int64_t>(end - c, lowest_, 32767)));
    UpDown2->SetRange(1, int(std::clamp<int64_t>(end - f, 1, 32767)));
}

// Both numbers must parse and the range must end within the array: of 100 elements from 0, start
// 80 with count 20 just fits, while start 90 with count 20 disables OK. The limits move only for a
// valid pair, so half-typed input doesn't disturb them.
bool TFormAdjustRange::Validate() {
    int32_t f = 0, c = 0;
    const bool ok = NumberText(Edit1->Text(), f) && NumberText(Edit2->Text(), c) && f >= lowest_ && c > 0 &&
                    int64_t(f) + c <= int64_t(lowest_) + fullCount_;
    if (ok) SetLimits(f, c);
    ButtonOk->SetEnabled(ok);
    return ok;
}

// Parses each field separately to name the one that can't be read, then leaves the combined check
// to Validate. The public results change only after all checks have passed.
void TFormAdjustRange::Ok() {
    int32_t f = 0, c = 0;
    if (!NumberText(Edit1->Text(), f)) {
        ui::ShowErrorBox("Error", "You must fill in a start index");
        return;
    }
    if (!NumberText(Edit2->Text(), c)) {
        ui::ShowErrorBox("Error", "You must fill in a count");
        return;
    }
    if (!Validate()) return;
    first = f;
    count = c;
    accepted = true;
    Close();
}

}  // namespace ide::debugger
