/*
 * Runs the find, replace and go-to-line dialogs and the replace prompt. Each Run action creates
 * its dialog, fills it through Load, shows it through Execute and starts the control's work only
 * on an accepting result code. For find and replace, Load also connects the accepting buttons,
 * which store the choices in the shared TSearchOptions and the history before the dialog closes. A
 * DialogExecutor, when set, takes the place of the modal display and supplies the result itself.
 */
#include "ide/editor/widgets/SearchDialogs.h"

#include "ui/AppEvents.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "ide/editor/EdKernel.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/editor/widgets/SearchCommands.h"
#include "ide/util/History.h"
#include "ide/util/StringList.h"
#include "ui/AppEvents.h"
#include "ui/Dialog.h"

namespace ide::editor {

namespace {

// When set, both Execute and AskReplace hand it the form and return its answer without placing or
// showing anything in Execute.
DialogExecutor gExecutor;

// Centred horizontally, its top at a third of the screen's height.
void PlaceDialog(ui::Form& dialog) {
    ui::Rect r = dialog.BoundsRect();
    dialog.SetBounds((ui::ScreenWidth() - r.Width()) / 2, ui::ScreenHeight() / 3, r.Width(), r.Height());
}

// The result is passed as a function because it is known only after ShowModal has returned, and it
// belongs to the concrete dialog, not to ui::Form.
int Execute(ui::Form& dialog, const std::function<int()>& result) {
    if (gExecutor) return gExecutor(dialog);
    PlaceDialog(dialog);
    ui::ShowModal(dialog);
    return result();
}

std::vector<std::string> History(THistoryIndex index) {
    std::vector<std::string> items;
    StringList& list = GetHistoryList(index);
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    return items;
}

// Bytes from 0x80 up count as letters, so that words with accented or multibyte characters are not
// split. The unsigned parameter also keeps isalnum within its valid range.
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

}  // namespace

void SetDialogExecutor(DialogExecutor executor) { gExecutor = std::move(executor); }

// ---- the shared search options ----

TSearchDialogBase::TSearchDialogBase(bool replace)
    : searchText(this), options(this), direction(this), scope(this), origin(this), caseSense(&options),
      wholeWords(&options), regExp(&options), forwardDir(&direction), backwardDir(&direction),
      globalScope(&scope), selectedText(&scope), fromCursor(&origin), entireScope(&origin), ok(this),
      cancel(this), help(this), searchLabel(this) {
    // The replace dialog starts its groups 24 pixels lower to make room for the second text row.
    // Everything below is measured from here: with 64 the buttons stand at 234 and the dialog is
    // 274 high.
    int top = replace ? 64 : 40;
    SetBounds(0, 0, 380, top + 210);
    searchLabel.SetCaption("&Text to find:");
    searchLabel.SetFocusControl(&searchText);
    searchLabel.SetBounds(8, 12, 110, 20);
    searchText.SetBounds(120, 8, 250, 24);
    const char* sep = replace ? ":" : "";
    options.SetCaption(std::string("Options") + sep);
    options.SetBounds(8, top, 180, 90);
    caseSense.SetCaption("&Case sensitive");
    caseSense.SetBounds(8, 20, 165, 20);
    wholeWords.SetCaption("&Whole words only");
    wholeWords.SetBounds(8, 42, 165, 20);
    regExp.SetCaption(replace ? "Regular e&xpressions" : "&Regular expressions");
    regExp.SetBounds(8, 64, 165, 20);
    direction.SetCaption(std::string("Direction") + sep);
    direction.SetBounds(192, top, 180, 66);
    forwardDir.SetCaption("Forwar&d");
    forwardDir.SetBounds(8, 20, 165, 20);
    backwardDir.SetCaption("&Backward");
    backwardDir.SetBounds(8, 42, 165, 20);
    scope.SetCaption(std::string("Scope") + sep);
    scope.SetBounds(8, top + 94, 180, 66);
    globalScope.SetCaption("&Global");
    globalScope.SetBounds(8, 20, 165, 20);
    selectedText.SetCaption("&Selected text");
    selectedText.SetBounds(8, 42, 165, 20);
    origin.SetCaption(std::string("Origin") + sep);
    origin.SetBounds(192, top + 70, 180, 66);
    fromCursor.SetCaption("&From cursor");
    fromCursor.SetBounds(8, 20, 165, 20);
    entireScope.SetCaption("&Entire scope");
    entireScope.SetBounds(8, 42, 165, 20);
    int by = top + 170;
    ok.SetBounds(100, by, 80, 28);
    cancel.SetCaption("Cancel");
    cancel.SetCancel(true);
    cancel.SetBounds(200, by, 80, 28);
    cancel.OnClick = [this](ui::Button&) { Finish(0); };
    help.SetCaption("&Help");
    help.SetBounds(290, by, 80, 28);
    // The replace dialog sets its own order later, since its additional controls are not
    // constructed yet at this point.
    if (!replace)
        ui::SetTabOrder({&searchText, &caseSense, &wholeWords, &regExp, &forwardDir, &backwardDir, &globalScope,
                         &selectedText, &fromCursor, &entireScope, &ok, &cancel, &help});
}

void TSearchDialogBase::Finish(int result) {
    // Stored before Close, so that it is in place when the modal loop returns.
    result_ = result;
    Close();
}

// One bit decides each pair of radio buttons: a clear kSearchForward checks Backward, a clear
// kSearchGlobal checks Selected text, and a clear kSearchFromCursor checks Entire scope.
void TSearchDialogBase::LoadOptions(const TSearchOptions& o, const std::string& text) {
    uint16_t b = o.GetOptions();
    searchText.SetText(text);
    caseSense.SetChecked(b & kSearchCaseSensitive);
    wholeWords.SetChecked(b & kSearchWholeWords);
    regExp.SetChecked(b & kSearchRegex);
    ((b & kSearchForward) ? forwardDir : backwardDir).SetChecked(true);
    ((b & kSearchGlobal) ? globalScope : selectedText).SetChecked(true);
    ((b & kSearchFromCursor) ? fromCursor : entireScope).SetChecked(true);
}

void TSearchDialogBase::StoreOptions(TSearchOptions& o) const {
    // Only the no-prompt bit is carried over, because this base dialog has no control for it. The
    // other bits are built anew from the controls, so an unchecked box really clears its option.
    uint16_t b = o.GetOptions() & kSearchNoPrompt;
    if (caseSense.Checked()) b |= kSearchCaseSensitive;
    if (wholeWords.Checked()) b |= kSearchWholeWords;
    if (regExp.Checked()) b |= kSearchRegex;
    if (forwardDir.Checked()) b |= kSearchForward;
    if (globalScope.Checked()) b |= kSearchGlobal;
    if (fromCursor.Checked()) b |= kSearchFromCursor;
    o.SetOptions(b);
    o.searchText = searchText.Text();
}

// ---- Find Text ----

TSrchDialog::TSrchDialog() : TSearchDialogBase(false) {
    SetCaption("Find Text");
    ok.SetCaption("OK");
    ok.SetDefault(true);
}

void TSrchDialog::Load(TSearchOptions& o, const std::string& word) {
    std::vector<std::string> history = History(hiSearch);
    searchText.SetItems(history);
    std::string text;
    // The word at the cursor comes first if the option asks for it, then the first history item,
    // then the last search text.
    if (Binding().editorOptions && Binding().editorOptions->findTextAtCursor && !word.empty())
        text = word;
    else
        text = history.empty() ? o.searchText : history.front();
    LoadOptions(o, text);
    // The handler keeps a reference to the options, so they must outlive the dialog. Accept runs
    // before Finish, so the options are complete when the caller sees result 1.
    ok.OnClick = [this, &o](ui::Button&) {
        Accept(o);
        Finish(1);
    };
}

void TSrchDialog::Accept(TSearchOptions& o) {
    // Has to come first, since the history item is taken from the text it stores.
    StoreOptions(o);
    AddHistoryItem(hiSearch, o.searchText);
}

// ---- Replace Text ----

TRplcDialog::TRplcDialog()
    : TSearchDialogBase(true), replaceText(this), promptOnReplace(this), multiple(this), replaceLabel(this) {
    SetCaption("Replace Text");
    replaceLabel.SetCaption("&Replace with:");
    replaceLabel.SetFocusControl(&replaceText);
    replaceLabel.SetBounds(8, 36, 110, 20);
    replaceText.SetBounds(120, 32, 250, 24);
    promptOnReplace.SetCaption("&Prompt on replace");
    promptOnReplace.SetBounds(200, 64 + 140, 170, 20);
    ok.SetCaption("Single");
    ok.SetDefault(true);
    multiple.SetCaption("&Multiple");
    // The 64 here, as in the prompt box above, is the `top` that the base constructor uses for the
    // replace form; change them together. The OK button is moved left to make room for Multiple.
    ok.SetBounds(8, 64 + 170, 80, 28);
    multiple.SetBounds(100, 64 + 170, 80, 28);
    ui::SetTabOrder({&searchText, &replaceText, &caseSense, &wholeWords, &regExp, &forwardDir, &backwardDir,
                     &globalScope, &selectedText, &fromCursor, &entireScope, &promptOnReplace, &ok, &multiple,
                     &cancel, &help});
}

void TRplcDialog::Load(TSearchOptions& o, const std::string& word) {
    searchText.SetItems(History(hiSearch));
    replaceText.SetItems(History(hiReplace));
    bool atCursor = Binding().editorOptions && Binding().editorOptions->findTextAtCursor;
    // The word at the cursor is used when there is no earlier search text or the option is on.
    // With "foo" searched before, "bar" at the cursor and the option off, the field shows "foo".
    // Unlike Find, the history does not supply the initial text.
    LoadOptions(o, (o.searchText.empty() || atCursor) && !word.empty() ? word : o.searchText);
    replaceText.SetText(o.replaceText);
    promptOnReplace.SetChecked(o.promptOnReplace);
    ok.OnClick = [this, &o](ui::Button&) {
        Accept(o, false);
        Finish(1);
    };
    // Both buttons accept, and differ in replaceAll and in the result: 1 for a single replacement,
    // 100 for all.
    multiple.OnClick = [this, &o](ui::Button&) {
        Accept(o, true);
        Finish(100);
    };
}

void TRplcDialog::Accept(TSearchOptions& o, bool all) {
    StoreOptions(o);
    o.replaceText = replaceText.Text();
    o.promptOnReplace = promptOnReplace.Checked();
    o.replaceAll = all;
    AddHistoryItem(hiSearch, o.searchText);
    AddHistoryItem(hiReplace, o.replaceText);
}

// ---- Go to Line Number ----

TGotoLineDialog::TGotoLineDialog() : lineInput(this), ok(this), cancel(this), help(this), label(this) {
    SetCaption("Go to Line Number");
    SetBounds(0, 0, 320, 100);
    label.SetCaption("&Enter new line number:");
    label.SetFocusControl(&lineInput);
    label.SetBounds(8, 12, 150, 20);
    lineInput.SetBounds(160, 8, 150, 24);
    ok.SetCaption("OK");
    ok.SetDefault(true);
    ok.SetBounds(50, 60, 80, 28);
    ok.OnClick = [this](ui::Button&) {
        // A rejected number leaves the dialog open for another try.
        if (Accept()) {
            result_ = 1;
            Close();
        }
    };
    cancel.SetCaption("Cancel");
    cancel.SetCancel(true);
    cancel.SetBounds(140, 60, 80, 28);
    cancel.OnClick = [this](ui::Button&) {
        result_ = 0;
        Close();
    };
    help.SetCaption("&Help");
    help.SetBounds(230, 60, 80, 28);
    ui::SetTabOrder({&lineInput, &ok, &cancel, &help});
}

void TGotoLineDialog::Load(int32_t currentLine, int32_t lineCount) {
    // Kept as the upper limit for the check in Accept.
    count_ = lineCount;
    std::vector<std::string> history = History(hiGotoLine);
    lineInput.SetItems(history);
    lineInput.SetText(history.empty() ? std::to_string(currentLine) : history.front());
}

// The whole text must be a number from 1 to count_, with blanks allowed around it. With 100 lines,
// "12 " is accepted, while "12a" stops at the letter and "101" is too large.
bool TGotoLineDialog::Accept() {
    std::string text = lineInput.Text();
    long n = 0;
    size_t used = 0;
    try {
        n = std::stol(text, &used);
    } catch (...) {
        // stol throws when there is no number or it does not fit. n is then still 0, so the range
        // test rejects even a text of blanks only, where the loop below would reach the end.
        used = 0;
    }
    while (used < text.size() && text[used] == ' ') ++used;
    if (used == 0 || used != text.size() || n < 1 || n > count_) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Line number must be between 1 and %d", static_cast<int>(count_));
        ShowSearchMessage("Error", msg);
        lineInput.SetFocus();
        return false;
    }
    line_ = static_cast<int32_t>(n);
    AddHistoryItem(hiGotoLine, text);
    return true;
}

// ---- the replace prompt ----

TReplacePrompt::TReplacePrompt(const std::string& searchText)
    : ui::Form(ui::Form::Style::Normal), text(this), yes(this), no(this), cancel(this), all(this) {
    SetCaption("Confirm");
    text.SetCaption("Replace this occurrence of '" + searchText + "'?");
    // The 24 covers the margins of 12 on both sides. The lower limit of 360 also leaves room for
    // the four buttons, which need 4 * 84 + 8 = 344; at that width they start at x = 16.
    int width = std::clamp(ui::TextWidth(text.GetFont(), text.Caption()) + 24, 360, 640);
    SetBounds(0, 0, width, 96);
    text.SetBounds(12, 12, width - 24, 24);
    struct B {
        ui::Button& button;
        const char* caption;
        int answer;
    };
    int x = width - 4 * 84 - 8;
    for (B b : {B{yes, "&Yes", kYes}, B{no, "&No", kNo}, B{cancel, "Cancel", kCancel}, B{all, "&All", kAll}}) {
        b.button.SetCaption(b.caption);
        b.button.SetBounds(x, 52, 80, 28);
        x += 84;
        // Copied to a local so that the handler captures the value; `b` exists only for one turn
        // of the loop.
        int answer = b.answer;
        b.button.OnClick = [this, answer](ui::Button&) {
            result_ = answer;
            Close();
        };
    }
    yes.SetDefault(true);
    cancel.SetCancel(true);
}

// Expects the lower right corner of the cursor's cell. If the box would cross the right edge it
// moves left and above the row, if only the bottom edge, just above. With a screen 1000 wide, a
// box of 360 by 96 and rows of 16, (700, 300) becomes (340, 188), so the box ends at 284, where
// the cursor's row begins.
void TReplacePrompt::Place(ui::Point at, int rowHeight, int screenWidth, int screenHeight) {
    ui::Rect r = BoundsRect();
    int w = r.Width(), h = r.Height();
    if (screenWidth < at.x + w) {
        at.x -= w;
        at.y -= h + rowHeight;
    } else if (screenHeight < at.y + h) {
        at.y -= h + rowHeight;
    }
    SetBounds(at.x, at.y, w, h);
}

int AskReplace(TEditControl& control, const std::string& searchText) {
    TReplacePrompt box(searchText);
    if (EkView* v = control.KernelView()) {
        // The + 1 on both axes leads to the right and bottom edges of the cursor's cell, so the
        // box does not cover it.
        ui::Point at = control.ClientToScreen({(v->cursorColumn - v->leftColumn + 1) * control.CellWidth(),
                                               (v->cursorLine - v->topLine + 1) * control.CellHeight()});
        box.Place(at, control.CellHeight(), ui::ScreenWidth(), ui::ScreenHeight());
    }
    if (gExecutor) return gExecutor(box);
    ui::ShowModal(box);
    return box.Result();
}

// ---- the actions ----

std::string WordAtCursor(TEditControl& control) {
    if (!control.View()) return "";
    return GetWordAtCursor(control.View(), 255, IsWordChar, false, IsWordChar);
}

namespace {
// With the cursor in a marked block the dialog offers the block as scope.
template <class Dialog>
int RunSearchDialog(TEditControl& control, Dialog& dialog) {
    // Needs a kernel view, which both callers check before they get here.
    TSearchOptions& o = *Binding().searchOptions;
    EkView* v = control.KernelView();
    uint16_t saved = o.GetOptions();
    bool inBlock = EkBlockMarked(v) && EkCursorInBlock(v);
    // Clearing both bits makes the dialog open with Selected text and Entire scope checked.
    if (inBlock) o.SetOptions(saved & ~(kSearchGlobal | kSearchFromCursor));
    dialog.Load(o, WordAtCursor(control));
    int r = Execute(dialog, [&] { return dialog.Result(); });
    // After a cancel the user's own scope and origin come back. After an accept they must not,
    // since StoreOptions has already written the new choice.
    if (inBlock && r == 0) o.SetOptions(saved);
    return r;
}
}  // namespace

void RunFindAction(TEditControl& control) {
    if (!control.KernelView()) return;
    TSrchDialog dialog;
    if (RunSearchDialog(control, dialog) == 1) {
        control.UpdateScreen(false);
        control.Find();
    }
}

void RunReplaceAction(TEditControl& control) {
    if (!control.KernelView()) return;
    TRplcDialog dialog;
    int r = RunSearchDialog(control, dialog);
    // Single and Multiple lead to the same call; the difference travels in the shared options as
    // replaceAll.
    if (r == 1 || r == 100) {
        control.UpdateScreen(false);
        control.Replace();
    }
}

void RunGotoAction(TEditControl& control) {
    EkView* v = control.KernelView();
    if (!v) return;
    TGotoLineDialog dialog;
    dialog.Load(v->cursorLine, control.LineCount());
    if (Execute(dialog, [&] { return dialog.Result(); }) != 1) return;
    control.UpdateScreen(false);
    // Accept has checked the range, but an executor can return 1 without calling it, so the line
    // is limited again. The inner max keeps the upper bound from falling below 1 when the line
    // count is 0.
    int32_t line = std::clamp<int32_t>(dialog.Line(), 1, std::max(1, control.LineCount()));
    EkMoveCursorTo(v, line, 1);
    EkCenterFixScreenPos(v);
    control.UpdateScreen(false);
}

}  // namespace ide::editor
