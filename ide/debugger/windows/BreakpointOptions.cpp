/*
 * Builds a dialog for one breakpoint, loads the breakpoint into its controls and writes them back
 * on OK. The constructor creates the controls and routes changes to UpdateState, which picks the
 * panel to show, greys out fields and decides whether OK is enabled. Fill must run before the
 * dialog shows: it stores the breakpoint pointer that WriteBack needs, and holds UpdateState off
 * while it sets the controls. WriteBack checks the fields again and touches the breakpoint only
 * when they pass. ShowBreakpointOptions runs these steps in order and reports whether OK went
 * through.
 */
#include "ide/debugger/windows/BreakpointOptions.h"

#include <algorithm>

#include "ide/debugger/DebugProcess.h"
#include "ide/debugger/windows/DebugCaches.h"
#include "ide/debugger/windows/ValueDialogs.h"
#include "ide/util/PathForm.h"
#include "ui/Dialog.h"

namespace ide::debugger {

namespace {

// Each name once, empty ones left out, in the order of the breakpoints.
void AddOnce(std::vector<std::string>& list, const std::string& text) {
    // The linear search keeps the names in first-seen order, which a sorted set would lose.
    if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

}  // namespace

// Creates a control under parent and keeps it alive in parts_; the pointer returned does not own
// it. A parent has to exist before its children can be made, so parts_ holds parents ahead of
// children, an order the destructor relies on.
template <class T>
T* TFormBPOptions::Make(ui::Control* parent, int x, int y, int w, int h) {
    auto owned = std::make_unique<T>(parent);
    T* raw = owned.get();
    raw->SetBounds(x, y, w, h);
    parts_.push_back(std::move(owned));
    return raw;
}

ui::Label* TFormBPOptions::MakeLabel(ui::Control* parent, const std::string& caption, int x, int y, int w,
                                     ui::Control* focus) {
    // The label is 18 high and starts 3 below the top of its row, which centres it beside a 24
    // high edit (3 + 18 + 3 = 24).
    auto* l = Make<ui::Label>(parent, x, y + 3, w, 18);
    l->SetCaption(caption);
    if (focus) l->SetFocusControl(focus);
    return l;
}

TFormBPOptions::TFormBPOptions() {
    SetCaption("Breakpoint Options");
    SetBounds(0, 0, 470, 500);

    auto* type = Make<ui::GroupBox>(this, 8, 4, 454, 50);
    type->SetCaption("Breakpoint Type");
    TypeSource = Make<ui::RadioButton>(type, 12, 20, 210, 22);
    TypeSource->SetCaption("Source Breakpoint");
    TypeException = Make<ui::RadioButton>(type, 232, 20, 210, 22);
    TypeException->SetCaption("Exception Breakpoint");

    Pages = Make<ui::TabControl>(this, 8, 60, 454, 388);
    ui::Control& def = Pages->AddPage("Breakpoint Definition");
    ui::Control& act = Pages->AddPage("Action");

    // This panel and ExceptionPanel take the same rectangle on the page; UpdateState shows the one
    // that fits the chosen type.
    SourcePanel = Make<ui::GroupBox>(&def, 6, 6, 436, 100);
    SourcePanel->SetCaption("Source Breakpoint Location");
    EditSourceFile = Make<ui::Edit>(SourcePanel, 104, 24, 322, 24);
    MakeLabel(SourcePanel, "Source File:", 10, 24, 92, EditSourceFile);
    EditLineNumber = Make<ui::Edit>(SourcePanel, 104, 56, 80, 24);
    MakeLabel(SourcePanel, "Line Number:", 10, 56, 92, EditLineNumber);

    ExceptionPanel = Make<ui::GroupBox>(&def, 6, 6, 436, 100);
    ExceptionPanel->SetCaption("Exception Breakpoint Type");
    RadioUnhandledThrow = Make<ui::RadioButton>(ExceptionPanel, 10, 20, 260, 22);
    RadioUnhandledThrow->SetCaption("Unhandled Exception Throw");
    RadioHandledAll = Make<ui::RadioButton>(ExceptionPanel, 10, 44, 260, 22);
    RadioHandledAll->SetCaption("All Handled Exception Throws");
    RadioHandledThrow = Make<ui::RadioButton>(ExceptionPanel, 10, 68, 170, 22);
    RadioHandledThrow->SetCaption("Handled Throw of Class:");
    ExceptionEdit = Make<ui::Edit>(ExceptionPanel, 184, 68, 242, 24);

    EditCondition = Make<ui::Edit>(&def, 116, 114, 326, 24);
    MakeLabel(&def, "Condition:", 6, 114, 108, EditCondition);
    EditName = Make<ui::Edit>(&def, 116, 144, 326, 24);
    MakeLabel(&def, "Breakpoint Name:", 6, 144, 108, EditName);
    ComboBoxGroupName = Make<ui::ComboBox>(&def, 116, 174, 326, 24);
    MakeLabel(&def, "Group Name:", 6, 174, 108, ComboBoxGroupName);

    auto* threads = Make<ui::GroupBox>(&def, 6, 206, 436, 78);
    threads->SetCaption("Thread Options:");
    ThreadAll = Make<ui::RadioButton>(threads, 10, 22, 220, 22);
    ThreadAll->SetCaption("Break for all threads");
    ThreadOnly = Make<ui::RadioButton>(threads, 10, 48, 200, 22);
    ThreadOnly->SetCaption("Break only for thread id:");
    EditThreadId = Make<ui::Edit>(threads, 214, 48, 90, 24);
    UpDownThreadId = Make<ui::UpDown>(threads, 304, 48, 16, 24);
    UpDownThreadId->SetRange(1, 32767);
    UpDownThreadId->SetAssociate(EditThreadId);

    EditPassCount = Make<ui::Edit>(&def, 116, 294, 90, 24);
    UpDownPassCount = Make<ui::UpDown>(&def, 206, 294, 16, 24);
    UpDownPassCount->SetRange(1, 10000);
    UpDownPassCount->SetAssociate(EditPassCount);
    MakeLabel(&def, "Pass Count:", 6, 294, 108, EditPassCount);

    CheckBoxActionHalt = Make<ui::CheckBox>(&act, 10, 10, 300, 22);
    CheckBoxActionHalt->SetCaption("Halt execution");
    CheckBoxLog = Make<ui::CheckBox>(&act, 10, 38, 300, 22);
    CheckBoxLog->SetCaption("Log breakpoint occurrence");
    EditExpression = Make<ui::Edit>(&act, 110, 64, 330, 24);
    LabelExpression = MakeLabel(&act, "Expression:", 30, 64, 78, EditExpression);
    // The parameters are references to the member pointers, so each call sets two members. A pair
    // is 48 high, with the combo box 24 below the check box, and the calls step by 56: the first
    // pair ends at 98 + 48 = 146, the next starts at 154.
    auto pair = [&](ui::CheckBox*& check, ui::ComboBox*& box, const char* caption, int y) {
        check = Make<ui::CheckBox>(&act, 10, y, 300, 22);
        check->SetCaption(caption);
        box = Make<ui::ComboBox>(&act, 30, y + 24, 410, 24);
    };
    pair(CheckBoxEnableBkPt, ComboBoxEnableBkPt, "Enable another breakpoint:", 98);
    pair(CheckBoxDisableBkPt, ComboBoxDisableBkPt, "Disable another breakpoint:", 154);
    pair(CheckBoxEnableGroup, ComboBoxEnableGroup, "Enable a group of breakpoints:", 210);
    pair(CheckBoxDisableGroup, ComboBoxDisableGroup, "Disable a group of breakpoints:", 266);
    CheckBoxDialog = Make<ui::CheckBox>(&act, 10, 326, 300, 22);
    CheckBoxDialog->SetCaption("Dialog on breakpoint occurrence");

    auto button = [&](ui::Button*& b, const char* caption, int x, int result) {
        b = Make<ui::Button>(this, x, 458, 90, 28);
        b->SetCaption(caption);
        b->modalResult = result;
    };
    button(ButtonOk, "OK", 176, 1);
    button(ButtonCancel, "Cancel", 272, 2);
    button(ButtonHelp, "&Help", 368, 0);
    JoinHelpButton(*this, *ButtonHelp, 25003);
    ButtonOk->SetDefault(true);
    ButtonCancel->SetCancel(true);
    // A failed WriteBack returns before Close, so the dialog stays open for a correction.
    // ShowBreakpointOptions returns accepted, not the modal result, and this handler alone sets
    // it.
    ButtonOk->OnClick = [this](ui::Button&) {
        if (!WriteBack()) return;
        accepted = true;
        Close();
    };
    // Nothing has to be undone here, since the controls reach the breakpoint only through
    // WriteBack.
    ButtonCancel->OnClick = [this](ui::Button&) { Close(); };

    // Every change keeps the dialog consistent.
    auto update = [this](ui::Control&) { UpdateState(); };
    for (ui::RadioButton* r : {TypeSource, TypeException, RadioUnhandledThrow, RadioHandledAll, RadioHandledThrow,
                               ThreadAll, ThreadOnly})
        r->OnClick = update;
    for (ui::CheckBox* c : {CheckBoxActionHalt, CheckBoxLog, CheckBoxEnableBkPt, CheckBoxDisableBkPt,
                            CheckBoxEnableGroup, CheckBoxDisableGroup, CheckBoxDialog})
        c->OnClick = update;
    // The text of these five edits decides whether OK is enabled. Condition, name and expression
    // are not checked, so they need no handler.
    for (ui::Edit* e : {EditSourceFile, EditLineNumber, ExceptionEdit, EditThreadId, EditPassCount})
        e->OnChange = [this](ui::Edit&) { UpdateState(); };
    ui::SetTabOrder({TypeSource, TypeException, EditSourceFile, EditLineNumber, RadioUnhandledThrow, RadioHandledAll,
                     RadioHandledThrow, ExceptionEdit, EditCondition, EditName, ComboBoxGroupName, ThreadAll,
                     ThreadOnly, EditThreadId, EditPassCount, ButtonOk, ButtonCancel, ButtonHelp});
    // The components' names, as a list of what the screen shows gives them.
    const std::pair<ui::Control*, const char*> names[] = {
        {TypeSource, "RadioGroupBPT"}, {TypeException, "RadioGroupBPT"}, {EditSourceFile, "EditSourceFile"},
        {EditLineNumber, "EditLineNumber"}, {ExceptionEdit, "ExceptionEdit"}, {EditCondition, "EditCondition"},
        {EditName, "EditName"}, {ComboBoxGroupName, "ComboBoxGroupName"}, {EditThreadId, "EditThreadId"},
        {EditPassCount, "EditPassCount"}, {EditExpression, "EditExpression"}, {ButtonOk, "ButtonOk"},
        {ButtonCancel, "ButtonCancel"}};
    for (const auto& [c, n] : names) c->name = n;
    ui::CenterOnScreen(*this);
}

// A std::vector does not promise to destroy its elements from last to first, so they are popped
// one by one.
TFormBPOptions::~TFormBPOptions() {
    // Children before the controls they sit on.
    while (!parts_.empty()) parts_.pop_back();
}

// Loads bp into the controls. Only its address is kept, so bp has to stay alive until the dialog
// is done. The process serves just to collect names and groups.
void TFormBPOptions::Fill(MyBreakpoint& bp, const TDebugProcess* process) {
    bp_ = &bp;
    // UpdateState returns at once while this is set, so a handler that runs during the setters
    // below cannot judge a half-filled dialog.
    filling_ = true;
    names_.clear();
    groups_.clear();
    if (process)
        for (const MyBreakpoint* b : process->GetBreakpoints()) {
            AddOnce(names_, b->name);
            AddOnce(groups_, b->group);
        }
    // The breakpoint may be absent from the process's list, or there may be no process; if the
    // loop already took the name, AddOnce ignores it.
    AddOnce(names_, bp.name);

    const TBreakpointLocation& loc = bp.location;
    if (bp.IsSource()) {
        TypeSource->SetChecked(true);
        // Preset although the exception panel is hidden: switching the type then starts with a
        // complete choice that needs no class name.
        RadioHandledAll->SetChecked(true);
        // Shown in native form; WriteBack converts it back with ToInternalPath before comparing
        // and storing it.
        EditSourceFile->SetText(loc.source.fileName.empty() ? std::string() : ToNativePath(loc.source.fileName));
        EditLineNumber->SetText(std::to_string(loc.source.line));
        ExceptionEdit->SetText("");
    } else {
        TypeException->SetChecked(true);
        // The throw kind is tested first, as the handling matters only for a handled throw. A
        // handling other than kHandleAllHandled ends up as the class choice.
        if (loc.throwKind == kThrowUnhandled)
            RadioUnhandledThrow->SetChecked(true);
        else if (loc.handling == kHandleAllHandled)
            RadioHandledAll->SetChecked(true);
        else
            RadioHandledThrow->SetChecked(true);
        EditSourceFile->SetText("");
        EditLineNumber->SetText("");
        ExceptionEdit->SetText(loc.className);
    }
    // A built-in breakpoint keeps its type, name and group.
    TypeSource->SetEnabled(!bp.builtIn);
    TypeException->SetEnabled(!bp.builtIn);
    EditName->SetEnabled(!bp.builtIn);
    ComboBoxGroupName->SetEnabled(!bp.builtIn);
    EditName->SetText(bp.name);
    ComboBoxGroupName->SetItems(groups_);
    ComboBoxGroupName->SetText(bp.group);

    EditCondition->SetText(bp.condition);
    // Thread id 0 stands for all threads; WriteBack stores 0 again when ThreadAll is checked.
    if (bp.threadId != 0) {
        ThreadOnly->SetChecked(true);
        EditThreadId->SetText(std::to_string(bp.threadId));
    } else {
        ThreadAll->SetChecked(true);
        EditThreadId->SetText("");
    }
    EditPassCount->SetText(std::to_string(bp.passCount));

    // One check box covers two settings, the log flag and the logging of an expression. With log
    // false but kActLogExpr set it shows checked, and OK then stores log as true.
    CheckBoxLog->SetChecked(bp.log || (bp.actions & kActLogExpr));
    // An expression whose action bit is off is not shown, so OK does not carry it over.
    EditExpression->SetText((bp.actions & kActLogExpr) ? bp.expression : std::string());
    CheckBoxDialog->SetChecked(bp.dialog);
    CheckBoxActionHalt->SetChecked(bp.actions & kActHalt);
    CheckBoxEnableBkPt->SetChecked(bp.actions & kActEnableBp);
    ComboBoxEnableBkPt->SetText(bp.enableName);
    CheckBoxDisableBkPt->SetChecked(bp.actions & kActDisableBp);
    ComboBoxDisableBkPt->SetText(bp.disableName);
    CheckBoxEnableGroup->SetChecked(bp.actions & kActEnableGroup);
    ComboBoxEnableGroup->SetText(bp.enableGroup);
    CheckBoxDisableGroup->SetChecked(bp.actions & kActDisableGroup);
    ComboBoxDisableGroup->SetText(bp.disableGroup);
    // A checked box gets its list on the update below.
    for (ui::ComboBox* c : {ComboBoxEnableBkPt, ComboBoxDisableBkPt, ComboBoxEnableGroup, ComboBoxDisableGroup})
        c->SetEnabled(false);
    // Has to be cleared before the call, or UpdateState would return without setting the panels,
    // the lists and the OK button.
    filling_ = false;
    UpdateState();
}

void TFormBPOptions::RefillCombo(ui::ComboBox& box, const std::vector<std::string>& items) {
    // A text typed before the refill stays.
    const std::string text = box.Text();
    // The items go in first and the text after them, so the new list cannot replace what was
    // typed. Reading the text back detects a box that did not take it.
    box.SetItems(items);
    box.SetText(text);
    if (box.Text() != text) ui::ShowErrorBox("Error", "Setting text failed (" + text + ")");
}

// Works from what the controls hold now, so a handler can call it without saying what changed.
void TFormBPOptions::UpdateState() {
    if (filling_) return;
    const bool source = TypeSource->Checked();
    // Both panels are hidden first, because they share one rectangle and must not show together.
    SourcePanel->Hide();
    ExceptionPanel->Hide();
    (source ? SourcePanel : ExceptionPanel)->Show();
    ExceptionEdit->SetEnabled(RadioHandledThrow->Checked());
    EditThreadId->SetEnabled(ThreadOnly->Checked());
    UpDownThreadId->SetEnabled(ThreadOnly->Checked());
    LabelExpression->SetEnabled(CheckBoxLog->Checked());
    EditExpression->SetEnabled(CheckBoxLog->Checked());
    // The table holds references to the name and group lists, not copies, and lives for this call
    // only.
    struct {
        ui::CheckBox* check;
        ui::ComboBox* box;
        const std::vector<std::string>& items;
    } combos[] = {{CheckBoxEnableBkPt, ComboBoxEnableBkPt, names_},
                  {CheckBoxDisableBkPt, ComboBoxDisableBkPt, names_},
                  {CheckBoxEnableGroup, ComboBoxEnableGroup, groups_},
                  {CheckBoxDisableGroup, ComboBoxDisableGroup, groups_}};
    for (auto& c : combos) {
        const bool on = c.check->Checked();
        // The enabled state of the box doubles as the record that its list is loaded. The list is
        // refilled only when the box goes from off to on, not at each keystroke in another field;
        // Fill disables all four boxes to force the first load.
        if (on && !c.box->Enabled()) RefillCombo(*c.box, c.items);
        c.box->SetEnabled(on);
    }

    // Only the fields of the chosen type count: file name and numeric line for a source
    // breakpoint, the class name for a handled throw of one class. The thread id counts only with
    // ThreadOnly, the pass count in both types. WriteBack applies similar tests, so keep the two
    // in step.
    bool ok;
    if (source)
        ok = !EditSourceFile->Text().empty() && IsNumericText(EditLineNumber->Text());
    else
        ok = !RadioHandledThrow->Checked() || !ExceptionEdit->Text().empty();
    if (ThreadOnly->Checked()) ok = ok && IsNumericText(EditThreadId->Text());
    ok = ok && IsNumericText(EditPassCount->Text());
    ButtonOk->SetEnabled(ok);
}

// Works in two stages: it checks the fields while filling a copy of the location, then stores
// everything if no error was found. Before Fill has run there is no breakpoint, and the result is
// false without a message.
bool TFormBPOptions::WriteBack() {
    if (!bp_) return false;
    // The copy carries over what the chosen type does not set: after a switch to an exception
    // breakpoint, the former file and line stay in the location.
    TBreakpointLocation loc = bp_->location;
    std::string error;
    int32_t line = 0, threadId = 0, passCount = 0;
    if (TypeSource->Checked()) {
        loc.kind = kBpSource;
        // The else branch here and the error.empty() tests further down keep the first error
        // found, so a single message is shown.
        if (EditSourceFile->Text().empty())
            error = "Source filename is invalid.";
        else if (!IsNumericText(EditLineNumber->Text(), &line))
            error = "Line number is invalid.";
        const std::string path = ToInternalPath(EditSourceFile->Text());
        // A new place: the line as loaded is the one given until a compile says otherwise.
        if (error.empty() && (path != loc.source.fileName || line != loc.source.line)) loc.loadLine = line;
        loc.source.fileName = path;
        loc.source.line = line;
    } else {
        loc.kind = kBpException;
        loc.className = ExceptionEdit->Text();
        if (RadioUnhandledThrow->Checked()) {
            loc.throwKind = kThrowUnhandled;
            loc.handling = kHandleUnhandled;
        } else if (RadioHandledThrow->Checked()) {
            loc.throwKind = kThrowHandled;
            loc.handling = kHandleClass;
        } else {
            loc.throwKind = kThrowHandled;
            loc.handling = kHandleAllHandled;
        }
    }
    // Without ThreadOnly the text is not read and threadId stays 0, meaning all threads.
    if (error.empty() && ThreadOnly->Checked() && !IsNumericText(EditThreadId->Text(), &threadId))
        error = "Thread Id is invalid.";
    if (error.empty() && !IsNumericText(EditPassCount->Text(), &passCount)) error = "Pass count is invalid.";
    if (!error.empty()) {
        ui::ShowErrorBox("Error", error);
        return false;
    }
    // The checks are over at this point; an earlier return has left the breakpoint as it was.
    MyBreakpoint& b = *bp_;
    b.SetLocation(loc);
    if (!b.builtIn) {
        b.group = ComboBoxGroupName->Text();
        b.name = EditName->Text();
    }
    b.condition = EditCondition->Text();
    b.threadId = threadId;
    b.passCount = passCount;
    b.dialog = CheckBoxDialog->Checked();
    b.log = CheckBoxLog->Checked();
    // Built up from zero, so a box that was unchecked loses its bit. Halt plus a logged expression
    // gives kActHalt | kActLogExpr.
    uint8_t actions = 0;
    if (CheckBoxActionHalt->Checked()) actions |= kActHalt;
    b.expression.clear();
    // Logging with an empty expression sets only the log flag above, without kActLogExpr.
    if (CheckBoxLog->Checked() && !EditExpression->Text().empty()) {
        actions |= kActLogExpr;
        b.expression = EditExpression->Text();
    }
    // Handles the bit and its text together: a name still standing in the box of an unchecked
    // action is not stored.
    auto take = [&](ui::CheckBox* check, ui::ComboBox* box, uint8_t bit, std::string& text) {
        if (check->Checked()) {
            actions |= bit;
            text = box->Text();
        } else {
            text.clear();
        }
    };
    take(CheckBoxEnableBkPt, ComboBoxEnableBkPt, kActEnableBp, b.enableName);
    take(CheckBoxDisableBkPt, ComboBoxDisableBkPt, kActDisableBp, b.disableName);
    take(CheckBoxEnableGroup, ComboBoxEnableGroup, kActEnableGroup, b.enableGroup);
    take(CheckBoxDisableGroup, ComboBoxDisableGroup, kActDisableGroup, b.disableGroup);
    b.actions = actions;
    return true;
}

// The dialog exists for this call only, so the address of bp it holds does not outlast the
// caller's breakpoint.
bool ShowBreakpointOptions(MyBreakpoint& bp, const TDebugProcess* process) {
    TFormBPOptions dialog;
    dialog.Fill(bp, process);
    ui::ShowModal(dialog);
    return dialog.accepted;
}

}  // namespace ide::debugger
