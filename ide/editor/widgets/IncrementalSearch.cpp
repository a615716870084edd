/*
 * Runs a search that is repeated each time its text grows or shrinks. ISearchStart empties the
 * search text and gStack, pushes gScope as a temporary keyboard scope and opens an undo group; the
 * key handlers then get the keys. Each handler changes the shared searchText or the cursor, lets
 * Step search, and keeps gStack in line with the positions reached. End finishes the search from a
 * key, ISearchLeave when the control is left; both take the scope away and close the undo group.
 */
#include "ide/editor/widgets/IncrementalSearch.h"

#include <vector>

#include "ide/editor/EdKernel.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Keyboard.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/editor/widgets/EditWindow.h"
#include "ide/editor/widgets/SearchCommands.h"
#include "ide/util/History.h"

namespace ide::editor {

namespace {

constexpr size_t kMaxText = 255;

int TypeKey(int probe, void*, uint32_t key, void* target);
int EndKey(int probe, void*, uint32_t key, void* target);
int BackspaceKey(int probe, void*, uint32_t key, void* target);
int AgainKey(int probe, void*, uint32_t key, void* target);

#pragma pack(push, 1)
// The descriptor itself holds one entry, so the other five must follow it without padding to be
// read as one array of six. That is why the packing is 1; a new key needs both a larger array here
// and a larger count in gScope.
struct Scope {
    KbdScopeDescriptor d;
    KbdScopeEntry more[5];
};
#pragma pack(pop)

Scope gScope{{nullptr, "editor", 1, 6, {0, 0, &TypeKey, 0}, {{0, 0x1B, &EndKey, 0}}},
             {{0, KBD_VIRTUAL | 8, &BackspaceKey, 0},
              {0, 0x0C, &AgainKey, 0},
              {0, 0x13, &AgainKey, 0},
              {0, KBD_VIRTUAL | 0x72, &AgainKey, 0},
              {0, KBD_VIRTUAL | KBD_SHIFT | 0x74, &AgainKey, 0}}};

// Cursor positions in the order reached: the bottom one is where the search started, and each
// successful typed character or repeat adds one.
std::vector<EkPos> gStack;
bool gActive = false;

TSearchOptions& Options() { return *Binding().searchOptions; }

TEditControl* ControlOf(void* target) {
    auto* t = static_cast<KbdTarget*>(target);
    return t && t->control ? dynamic_cast<TEditControl*>(t->control) : nullptr;
}

// Writes only when this control belongs to the top window, so that another window's status line is
// not overwritten.
void SetStatus(TEditControl& c) {
    if (TEditWindow* w = TopEditWindow(); w && &w->Editor() == &c) {
        w->Status().SetSearching(true);
        w->Status().SetText(Options().searchText);
    }
}

EkPos Cursor(EkView* v) { return {v->cursorColumn, v->cursorLine}; }

// Searches the current text from the cursor as plain text, keeping the user's direction and case
// bits. The option word is changed only for the run and put back afterwards. EndSearch follows
// even a failed search, because it frees the kernel's handle.
bool Step(TEditControl& c, uint8_t* status = nullptr) {
    EkView* v = c.KernelView();
    TSearchOptions& o = Options();
    uint16_t saved = o.GetOptions();
    o.SetOptions(static_cast<uint16_t>((saved | kSearchGlobal | kSearchFromCursor) & ~(kSearchWholeWords | kSearchRegex)));
    EkSeq().Op(EK_OP_SetUndoClass).Arg<uint8_t>(1).Op(EK_OP_BeginTyping).Op(EK_OP_EndBranch).Run(v);
    SearchRun run;
    bool ok = PrepareSearch(v, o, false, run);
    if (ok && run.found) ShowMatch(v, saved & kSearchForward);
    EndSearch(v, run);
    bool forward = saved & kSearchForward;
    // Leaves the cursor at the near end of the match: its begin when searching forward, its end
    // when backward. A longer text can then match at the same place again.
    EkSeq().Op(EK_OP_MatchCursor).Arg<uint8_t>(forward ? 1 : 0).Op(EK_OP_CommitEnd).Run(v);
    o.SetOptions(saved);
    o.lastOperation = 1;
    if (status) *status = run.status;
    return ok && run.found;
}

void End(TEditControl& c) {
    if (KbdEngine()) KbdEngine()->RemoveTempScope(&gScope.d);
    gActive = false;
    EkView* v = c.KernelView();
    EkSeq().Op(EK_OP_MatchCursor).Arg<uint8_t>(0).Op(EK_OP_EndUndoGroup).Op(EK_OP_CommitEnd).Run(v);
    AddHistoryItem(hiSearch, Options().searchText);
    if (TEditWindow* w = TopEditWindow(); w && &w->Editor() == &c) w->Status().SetSearching(false);
    c.UpdateScreen(false);
}

int TypeKey(int probe, void*, uint32_t key, void* target) {
    if (key & KBD_VIRTUAL) {
        uint32_t vk = key & 0xFFFF;
        // Shift (16), Ctrl (17) and Alt (18) arrive as keys of their own. They are swallowed here,
        // otherwise pressing Shift for a capital letter would end the search.
        bool modifierAlone = vk == 0 || vk == 16 || vk == 17 || vk == 18 || vk == 20 || vk == 21;
        if (modifierAlone) return 1;
    }
    TEditControl* c = ControlOf(target);
    if ((key & KBD_VIRTUAL) || (key & (KBD_ALT | KBD_CTRL))) {
        // Any other key ends the search and then does its own work.
        if (probe || !c) return 1;
        // Returning 0 after End lets the key go on to its normal command; 1 means that the search
        // has taken it.
        End(*c);
        return 0;
    }
    uint32_t ch = key & 0xFFFF;
    if (ch < 32) return 1;
    if (probe || !c) return 1;
    TSearchOptions& o = Options();
    if (o.searchText.size() >= kMaxText) {
        End(*c);
        return 0;
    }
    EkView* v = c->KernelView();
    o.searchText += static_cast<char>(ch);
    // Backward, the cursor stands behind the match. With "ab" at columns 5 and 6 it is at 7, but
    // "abc" would end at 8, so it moves one to the right before searching.
    if (!(o.GetOptions() & kSearchForward)) EkSeq().Op(EK_OP_CursorCharRight).Op(EK_OP_CommitEnd).Run(v);
    uint8_t status = 0;
    if (Step(*c, &status)) {
        gStack.push_back(Cursor(v));
    } else {
        // Not found: the text goes back to its last match.
        ShowSearchError(status, false, o.searchText);
        o.searchText.pop_back();
        // A failed step pushes nothing, so the top of the stack is still the last good position.
        // Step then marks the shorter text again, unless it is empty.
        if (!gStack.empty()) EkMoveCursorTo(v, gStack.back().line, gStack.back().column);
        if (!o.searchText.empty()) Step(*c);
    }
    SetStatus(*c);
    c->UpdateScreen(false);
    return 1;
}

int EndKey(int probe, void*, uint32_t, void* target) {
    TEditControl* c = ControlOf(target);
    if (probe || !c) return 1;
    End(*c);
    return 0;
}

int BackspaceKey(int probe, void*, uint32_t, void* target) {
    TEditControl* c = ControlOf(target);
    if (probe || !c) return 1;
    TSearchOptions& o = Options();
    // The start position has to stay on the stack, hence more than one entry is required; back()
    // below relies on it.
    if (!o.searchText.empty() && gStack.size() > 1) {
        EkView* v = c->KernelView();
        o.searchText.pop_back();
        gStack.pop_back();
        EkMoveCursorTo(v, gStack.back().line, gStack.back().column);
        if (!o.searchText.empty()) Step(*c);
        EkCenterFixScreenPos(v);
        SetStatus(*c);
        c->UpdateScreen(false);
    }
    return 1;
}

int AgainKey(int probe, void*, uint32_t, void* target) {
    TEditControl* c = ControlOf(target);
    if (probe || !c) return 1;
    EkView* v = c->KernelView();
    TSearchOptions& o = Options();
    EkPos saved = Cursor(v);
    bool forward = o.GetOptions() & kSearchForward;
    // Moves to the far end of the match first, or Step would find the same one again. If nothing
    // follows, the old cursor is restored and Step marks the old match.
    EkSeq().Op(EK_OP_MatchCursor).Arg<uint8_t>(forward ? 0 : 1).Op(EK_OP_CommitEnd).Run(v);
    uint8_t status = 0;
    if (!Step(*c, &status)) {
        ShowSearchError(status, true, o.searchText);
        EkMoveCursorTo(v, saved.line, saved.column);
        Step(*c);
    } else {
        gStack.push_back(Cursor(v));
    }
    SetStatus(*c);
    c->UpdateScreen(false);
    return 1;
}

}  // namespace

void ISearchStart(TEditControl& control) {
    EkView* v = control.KernelView();
    if (!v || !KbdEngine()) return;
    gStack.clear();
    gStack.reserve(50);
    // Taking the scope off first keeps it from being pushed twice when a search is started during
    // another.
    KbdEngine()->RemoveTempScope(&gScope.d);
    Options().searchText.clear();
    KbdEngine()->PushTempScope(&gScope.d);
    gActive = true;
    EkBeginUndoGroup(v);
    gStack.push_back(Cursor(v));
    SetStatus(control);
}

void ISearchLeave(TEditControl& control) {
    if (!gActive || !KbdEngine()) return;
    KbdScopeDescriptor* top = KbdEngine()->PopTempScope();
    // Only our own scope on top ends the search. Another one is pushed back and the search stays
    // active. Unlike End, this adds no history item and does not move the cursor.
    if (top == &gScope.d) {
        gActive = false;
        if (control.KernelView()) EkEndUndoGroup(control.KernelView());
    } else if (top) {
        KbdEngine()->PushTempScope(top);
    }
}

bool ISearchActive() { return gActive; }
const std::string& ISearchText() { return Options().searchText; }

}  // namespace ide::editor
