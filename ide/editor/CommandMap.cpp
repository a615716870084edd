/*
 * Turns the bytes of a command map into entries for the keyboard engine and supplies the handlers
 * those entries point to. A handler gets its entry's argument and a key context; those that edit
 * build a kernel sequence and mostly run it through one helper, which opens the key's typing
 * group, while others call the control, the option objects or the macro recorder. The clipboard
 * append flag and the literal-key scope are process-wide state that one command leaves behind for
 * later keys. Plain characters take a separate path through the editor scope's default key
 * function, which types them with a group of their own.
 */
#include "ide/editor/CommandMap.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "ide/editor/CodePage.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Keyboard.h"

namespace ide::editor {

namespace {

// Set by H23ClipAppend and cleared by H24ClipReplace. It stays as it is across keys and controls
// until the other command runs.
bool gClipAppend = false;

// ---- reading ----

class TReader {
public:
    // Keeps a reference, so the byte vector must outlive the reader.
    explicit TReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint8_t Byte() { return Take(1)[0]; }
    uint16_t Word() {
        const uint8_t* p = Take(2);
        // Low byte first: the bytes 34 12 read as 0x1234.
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t Long() {
        const uint8_t* p = Take(4);
        // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
        // would not fit a signed int when shifted by 24. Arguments with 0xFFFF in the upper half
        // depend on this.
        return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    }
    // A counted string; nil for the length 0xFFFF. The names live as long as
    // the program (the engine may keep pointers to them).
    const char* String() {
        uint16_t n = Word();
        if (n == 0xFFFF) return nullptr;
        const uint8_t* p = Take(n);
        static std::set<std::string> names;
        // Set nodes do not move when others are inserted, so a pointer handed out earlier stays
        // valid. Equal names share one pointer, and a length of 0 gives an empty string rather
        // than nil.
        return names.insert(std::string(reinterpret_cast<const char*>(p), n)).first->c_str();
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    // The one place that advances the position. The check comes first, so the position never
    // passes the end and the subtraction cannot wrap; a short read raises and leaves the position
    // where it was.
    const uint8_t* Take(size_t n) {
        if (bytes_.size() - at_ < n) throw EResNotFound("Resource COMMANDMAP is damaged");
        const uint8_t* p = bytes_.data() + at_;
        at_ += n;
        return p;
    }
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// ---- the built-in sequences ----

struct BuiltIn {
    uint8_t bytes[8];
    uint8_t length;
};
// The order is part of the data format: Read maps number n of the file to element n - 1, so new
// sequences may only go at the end, and the range test there has to grow with them.
const BuiltIn kBuiltIns[10] = {
    {{EK_OP_ClearMatch, 0, EK_OP_RemoveBlock, 0, 0, EK_OP_EndBranch, 0}, 7},
    {{EK_OP_ClearMatch, 0, EK_OP_RemoveBlock, 0, 1, EK_OP_EndBranch, 0}, 7},
    {{EK_OP_SetBlockKind, 0, 0, EK_OP_EndBranch, 0}, 5},
    {{EK_OP_SetBlockKind, 0, 1, EK_OP_EndBranch, 0}, 5},
    {{EK_OP_SetBlockKind, 0, 2, EK_OP_EndBranch, 0}, 5},
    {{EK_OP_SetBlockKind, 0, 3, EK_OP_EndBranch, 0}, 5},
    {{EK_OP_UndoStep, 0, EK_OP_FixScreenPos, 0, EK_OP_CommitEnd, 0}, 6},
    {{EK_OP_RedoStep, 0, EK_OP_FixScreenPos, 0, EK_OP_CommitEnd, 0}, 6},
    {{EK_OP_BeginTyping, 0, EK_OP_TabMove, 0, 0, 0, EK_OP_CommitEnd, 0}, 8},
    {{EK_OP_BeginTyping, 0, EK_OP_TabMove, 0, 0, 1, EK_OP_CommitEnd, 0}, 8},
};

// ---- handler helpers ----

KbdTarget* Target(KbdKeyContext* c) { return static_cast<KbdTarget*>(c->target); }
// Nil both without a target and for a target without a control, so callers need a single test.
IKeyControl* Control(KbdKeyContext* c) { return c->target ? Target(c)->control : nullptr; }

// Fetches an integer parameter from the context's cells: the last cell must hold the tag and the
// one before it the value. Cells ending in 65, KBD_TAG_INTEGER give 65. The cells are not removed,
// and on false the output is left unchanged.
bool ContextValue(KbdKeyContext* c, int32_t* value) {
    if (c->cellCount < 2 || c->cells[c->cellCount - 1] != KBD_TAG_INTEGER) return false;
    *value = c->cells[c->cellCount - 2];
    return true;
}

// Runs a sequence on the control's view; the first of a key opens a typing group.
uint16_t CmdRunCommand(KbdKeyContext* c, EkSeq& seq) {
    // Gives 0 without running anything when there is no control or view. Callers pass the sequence
    // without its end, which is appended below.
    IKeyControl* control = Control(c);
    if (!control || !control->KernelView()) return 0;
    // The flag is kept in the key context, so further commands run with the same context join the
    // group already open instead of starting another.
    if (!c->typingGroup) {
        EkSeq().Op(EK_OP_BeginTyping).Op(EK_OP_EndBranch).Run(control->KernelView());
        c->typingGroup = 1;
    }
    seq.Op(EK_OP_EndBranch);
    return seq.Run(control->KernelView());
}

void ScrollCheck(EkView* v) {
    // Compares the cursor with the window's last visible column. With left column 1 and 80 columns
    // the limit is 80: column 79 gets the plain fix, column 80 and beyond the centering one.
    if (v->cursorColumn < v->leftColumn + v->windowColumns - 1)
        EkSimple(v, EK_OP_FixScreenPos, EK_OP_EndBranch);
    else
        EkSimple(v, EK_OP_CenterFixScreenPos, EK_OP_EndBranch);
}

// Unlike EkInsertChar this joins the key's typing group and skips the key preview.
void InsertLiteral(KbdKeyContext* c, uint16_t ch) {
    EkSeq s;
    s.Op(EK_OP_ClearMatch).Op(EK_OP_InsertChar).Arg<uint16_t>(ch);
    CmdRunCommand(c, s);
    if (IKeyControl* control = Control(c)) ScrollCheck(control->KernelView());
}

void Inquire(KbdKeyContext* c, uint8_t test, int16_t expected) {
    // The kernel writes its answer through this pointer while the sequence runs. If nothing runs,
    // the result is 0.
    uint8_t result = 0;
    EkSeq s;
    s.Op(EK_OP_Test).Arg(test).Arg(expected).Ptr(&result);
    CmdRunCommand(c, s);
    c->result = result;
}

// Translates the flag values used in the command map into option numbers. Values not listed, such
// as 8 or 32, give -1, which the callers ignore.
int ModeBit(uintptr_t arg) {
    switch (arg) {
        case 1: return kOptInsert;
        case 2: return kOptAutoIndent;
        case 4: return kOptUseTab;
        case 16: return kOptBackspaceUnindents;
        case 64: return kOptOptimalFill;
        case 128: return kOptCursorThroughTabs;
        default: return -1;
    }
}

void SearchBit(KbdKeyContext* c, uint16_t bit) {
    TSearchOptions* s = Binding().searchOptions;
    if (!s) return;
    int32_t v;
    // With a parameter, nonzero sets the bit and 0 clears it, leaving the other bits alone;
    // without one the command is a toggle.
    if (ContextValue(c, &v))
        s->SetOptions(static_cast<uint16_t>(v ? (s->GetOptions() | bit) : (s->GetOptions() & ~bit)));
    else
        s->ToggleOptions(bit);
}

// The literal-character scope: the next key is inserted as it is.
struct LiteralScope {
    KbdScopeDescriptor d{nullptr, "editor", 1, 0, {0, 0, &LiteralKey, 0}, {}};
};
// Static because the engine is given the descriptor's address, and the same address is used again
// to remove the scope.
LiteralScope gLiteralScope;

// ---- the 39 handlers ----

void H0None(uintptr_t, KbdKeyContext*) {}

void H1CodeCompletion(uintptr_t, KbdKeyContext* c) {
    int32_t v = 0;
    bool has = ContextValue(c, &v);
    // Printable codes are inserted before the action is requested, so 46 types a period and is
    // then passed on with action 47. Codes below 32 are passed on but not typed.
    if (has && v >= 32) InsertLiteral(c, static_cast<uint16_t>(v & 0xFF));
    if (IKeyControl* control = Control(c)) control->EditorAction(47, has ? v : 0, true);
}

void H2KernelOp(uintptr_t arg, KbdKeyContext* c) {
    EkSeq s;
    // This operation positions the screen itself, so it goes out alone; a following FixScreenPos
    // would be a second positioning.
    if (arg == EK_OP_CenterFixScreenPos)
        s.Op(EK_OP_CenterFixScreenPos);
    else
        s.Op(EK_OP_ClearMatch).Op(static_cast<uint8_t>(arg)).Op(EK_OP_FixScreenPos);
    CmdRunCommand(c, s);
}

void H3SkipClass(uintptr_t arg, KbdKeyContext* c) {
    EkSeq s;
    s.Op(EK_OP_ClearMatch).Op(EK_OP_SkipClass).Arg(static_cast<uint8_t>(arg));
    CmdRunCommand(c, s);
}

void H4UndoGrouping(uintptr_t arg, KbdKeyContext* c) {
    EkSeq s;
    s.Op(EK_OP_SetUndoClass).Arg(static_cast<uint8_t>(arg));
    CmdRunCommand(c, s);
}

void H5Mark(uintptr_t arg, KbdKeyContext* c) {
    EkSeq s;
    s.Op(EK_OP_ClearMatch).Op(EK_OP_MarkOp).Arg(static_cast<uint8_t>(arg));
    CmdRunCommand(c, s);
}

void H6Bookmark(uintptr_t arg, KbdKeyContext* c) {
    int32_t n;
    IKeyControl* control = Control(c);
    if (!control || !ContextValue(c, &n) || n < 0 || n > 9) return;
    EkView* v = control->KernelView();
    uint32_t id = 0;
    // Looks up the bookmark's mark and then its position. Both queries run directly on the view,
    // so they open no typing group; an unset bookmark leaves the line at 0.
    EkSeq().Op(EK_OP_GetMarkId).Arg(static_cast<uint8_t>(n)).Ptr(&id).Op(EK_OP_EndBranch).Run(v);
    EkPos at{0, 0};
    if (static_cast<int32_t>(id) > 0) EkSeq().Op(EK_OP_GetPosition).Arg(id).Ptr(&at).Op(EK_OP_EndBranch).Run(v);
    if (arg == EK_OP_SetMark) {
        EkSeq().Op(EK_OP_RepaintLine).Arg<int32_t>(v->cursorLine).Op(EK_OP_EndBranch).Run(v);
        if (at.line > 0) EkSeq().Op(EK_OP_RepaintLine).Arg<int32_t>(at.line).Op(EK_OP_EndBranch).Run(v);
        if (at.line > 0 && at.line == v->cursorLine) {
            // Setting a bookmark on its own line turns it off.
            EkSeq().Op(EK_OP_SetPosition).Arg(id).Arg(EkPos{0, 0}).Op(EK_OP_EndBranch).Run(v);
            return;
        }
        EkSeq s;
        s.Op(EK_OP_SetMark).Arg(static_cast<int16_t>(n));
        CmdRunCommand(c, s);
    } else {
        if (at.line <= 0) return;
        EkSeq s;
        s.Op(EK_OP_MoveToMark).Arg(static_cast<int16_t>(n));
        CmdRunCommand(c, s);
    }
}

void H7Inquire(uintptr_t arg, KbdKeyContext* c) { Inquire(c, static_cast<uint8_t>(arg), 1); }
void H8InquireBlockKind(uintptr_t arg, KbdKeyContext* c) { Inquire(c, 9, static_cast<int16_t>(arg)); }
// Without a parameter no test runs and the context's result keeps its former value.
void H9InquireCursorOnChar(uintptr_t, KbdKeyContext* c) {
    int32_t v;
    if (ContextValue(c, &v)) Inquire(c, 7, static_cast<int16_t>(v));
}

void H10SyntaxHighlight(uintptr_t, KbdKeyContext* c) {
    IKeyControl* control = Control(c);
    if (!control) return;
    int32_t v = 0;
    // Only the low byte selects the highlighter. Id 0, or no parameter, also clears the buffer's
    // highlighting bit; the colors are applied last, when both the highlighter and the bit are in
    // place.
    uint8_t id = ContextValue(c, &v) ? static_cast<uint8_t>(v & 0xFF) : 0;
    EkSeq s;
    s.Op(EK_OP_SetHighlighter).Arg(id);
    CmdRunCommand(c, s);
    EkBufferState* b = control->KernelView()->buffer;
    b->modeWord = id ? (b->modeWord | (1u << kOptSyntaxHighlight)) : (b->modeWord & ~(1u << kOptSyntaxHighlight));
    control->ApplyColors();
}

void H11RunSequence(uintptr_t arg, KbdKeyContext* c) {
    // The argument is a pointer Read took from the built-in table, or 0 for a number out of range.
    const auto* b = reinterpret_cast<const BuiltIn*>(arg);
    IKeyControl* control = Control(c);
    if (!b || !control) return;
    uint8_t copy[8];
    // The kernel runs a private copy, so the shared table stays constant. The sequences carry
    // their own closing operation and therefore bypass CmdRunCommand.
    std::memcpy(copy, b->bytes, sizeof copy);
    Binding().kernel->Run(copy, control->KernelView());
}

void H12IndentBlock(uintptr_t arg, KbdKeyContext* c) {
    int16_t amount = Binding().editorOptions ? Binding().editorOptions->blockIndent : 2;
    EkSeq s;
    // Argument 0 indents and any other outdents: with a block indent of 4, argument 1 shifts by
    // -4.
    s.Op(EK_OP_ClearMatch).Op(EK_OP_ShiftBlock).Arg(static_cast<int16_t>(arg == 0 ? amount : -amount));
    CmdRunCommand(c, s);
}

void H13InsertText(uintptr_t arg, KbdKeyContext* c) {
    int32_t v;
    if (!ContextValue(c, &v) || !arg) return;
    EkSeq s;
    s.Op(EK_OP_InsertText).Ptr(reinterpret_cast<const char*>(arg));
    CmdRunCommand(c, s);
}

void H14LiteralChar(uintptr_t, KbdKeyContext* c) {
    int32_t v;
    if (ContextValue(c, &v)) {
        InsertLiteral(c, static_cast<uint16_t>(v & 0xFF));
    } else if (KbdEngine()) {
        // Removed before it is pushed, so repeating the command does not stack the scope twice and
        // one key is enough to leave it.
        KbdEngine()->RemoveTempScope(&gLiteralScope.d);
        KbdEngine()->PushTempScope(&gLiteralScope.d);
    }
}

void H15RecordKeyMacro(uintptr_t, KbdKeyContext* c) {
    TIDEKBDFrameAPI* f = KbdFrame();
    if (!f) return;
    IKeyControl* control = Control(c);
    if (f->Recording()) {
        f->StopRecording();
        if (control) control->ShowRecording(false);
    } else {
        f->StartRecording();
        if (control) control->ShowRecording(true);
    }
}

void H16PlaybackKeyMacro(uintptr_t, KbdKeyContext*) {
    if (TIDEKBDFrameAPI* f = KbdFrame()) f->Playback();
}

void H17SetMode(uintptr_t arg, KbdKeyContext*) {
    int bit = ModeBit(arg);
    if (bit >= 0 && Binding().editorOptions) Binding().editorOptions->SetOption(bit, true);
}

void H18ToggleMode(uintptr_t arg, KbdKeyContext*) {
    int bit = ModeBit(arg);
    if (TEditorOptions* o = Binding().editorOptions; bit >= 0 && o) o->SetOption(bit, !o->GetOption(bit));
}

void H19ToggleCase(uintptr_t, KbdKeyContext*) {
    if (TSearchOptions* s = Binding().searchOptions) s->ToggleOptions(kSearchCaseSensitive);
}
void H20ToggleRegExp(uintptr_t, KbdKeyContext*) {
    if (TSearchOptions* s = Binding().searchOptions) s->ToggleOptions(kSearchRegex);
}
void H21ToggleMargin(uintptr_t, KbdKeyContext*) {
    if (TEditorOptions* o = Binding().editorOptions)
        o->SetOption(kOptVisibleRightMargin, !o->GetOption(kOptVisibleRightMargin));
}

void H22MatchPair(uintptr_t arg, KbdKeyContext* c) {
    EkSeq s;
    s.Op(EK_OP_ClearMatch).Op(EK_OP_MatchPair).Arg<uint8_t>(arg ? 1 : 0).Arg<uint8_t>(0).Op(EK_OP_FixScreenPos);
    CmdRunCommand(c, s);
}

void H23ClipAppend(uintptr_t, KbdKeyContext*) { gClipAppend = true; }
void H24ClipReplace(uintptr_t, KbdKeyContext*) { gClipAppend = false; }
void H25ClipMaybeAppendCut(uintptr_t, KbdKeyContext* c) {
    IKeyControl* control = Control(c);
    if (!control) return;
    // The action depends on the mode left by earlier commands: 18 when replacing, or 21 followed
    // by 22 when appending.
    if (!gClipAppend) {
        control->EditorAction(18, 0, false);
    } else {
        control->EditorAction(21, 0, false);
        control->EditorAction(22, 0, false);
    }
}

void H26IncrementalSearch(uintptr_t, KbdKeyContext* c) {
    if (IKeyControl* control = Control(c)) control->StartIncrementalSearch();
}
void H27SendAction(uintptr_t arg, KbdKeyContext* c) {
    if (IKeyControl* control = Control(c)) control->EditorAction(static_cast<int>(arg), 0, false);
}
// Differs from H27SendAction only in the last argument, which asks the control to post the action;
// the two form commands below are paired the same way.
void H28PostAction(uintptr_t arg, KbdKeyContext* c) {
    if (IKeyControl* control = Control(c)) control->EditorAction(static_cast<int>(arg), 0, true);
}
void H29SendForm(uintptr_t arg, KbdKeyContext* c) {
    if (IKeyControl* control = Control(c)) control->FormCommand(static_cast<int>(arg), false);
}
void H30PostForm(uintptr_t arg, KbdKeyContext* c) {
    if (IKeyControl* control = Control(c)) control->FormCommand(static_cast<int>(arg), true);
}
void H31Pause(uintptr_t, KbdKeyContext* c) {
    int32_t v;
    IKeyControl* control = Control(c);
    if (control && ContextValue(c, &v)) control->Pause(v);
}
void H32SearchCase(uintptr_t, KbdKeyContext* c) { SearchBit(c, kSearchCaseSensitive); }
void H33SearchDirection(uintptr_t, KbdKeyContext* c) { SearchBit(c, kSearchForward); }
void H34SearchRegExp(uintptr_t, KbdKeyContext* c) { SearchBit(c, kSearchRegex); }
void H35Menu(uintptr_t, KbdKeyContext* c) {
    if (IKeyControl* control = Control(c)) control->OpenMenuBar();
}
void H36RepeatSearch(uintptr_t arg, KbdKeyContext* c) {
    int32_t v;
    // Only the presence of a parameter counts here, not its value. The operation is recorded
    // before the action goes out, so code run by the action already sees it.
    if (ContextValue(c, &v) && Binding().searchOptions) Binding().searchOptions->lastOperation = 1;
    H27SendAction(arg, c);
}
void H37RepeatReplace(uintptr_t arg, KbdKeyContext* c) {
    if (Binding().searchOptions) Binding().searchOptions->lastOperation = 2;
    H27SendAction(arg, c);
}
void H38SmartTab(uintptr_t, KbdKeyContext* c) {
    if (Binding().editorOptions && Binding().editorOptions->GetOption(kOptSmartTab)) {
        EkSeq s;
        s.Op(EK_OP_ClearMatch).Op(EK_OP_SmartTab).Op(EK_OP_FixScreenPos);
        CmdRunCommand(c, s);
    } else {
        // With the smart tab option off, or no options bound, a plain tab character (9) is typed.
        InsertLiteral(c, 9);
    }
}

// The position is the handler number stored in the command map, matching the number in each
// function's name. Reordering would silently attach existing command names to other handlers.
const KbdCommandHandler kHandlers[kCommandHandlerCount] = {
    H0None,           H1CodeCompletion,   H2KernelOp,        H3SkipClass,       H4UndoGrouping,
    H5Mark,           H6Bookmark,         H7Inquire,         H8InquireBlockKind, H9InquireCursorOnChar,
    H10SyntaxHighlight, H11RunSequence,   H12IndentBlock,    H13InsertText,     H14LiteralChar,
    H15RecordKeyMacro, H16PlaybackKeyMacro, H17SetMode,      H18ToggleMode,     H19ToggleCase,
    H20ToggleRegExp,  H21ToggleMargin,    H22MatchPair,      H23ClipAppend,     H24ClipReplace,
    H25ClipMaybeAppendCut, H26IncrementalSearch, H27SendAction, H28PostAction,  H29SendForm,
    H30PostForm,      H31Pause,           H32SearchCase,     H33SearchDirection, H34SearchRegExp,
    H35Menu,          H36RepeatSearch,    H37RepeatReplace,  H38SmartTab,
};

std::vector<uint8_t> ReadResourceBytes(const std::string& name) {
    // Binary mode keeps the bytes untranslated. An empty file passes here and raises as damaged
    // when the count is read.
    std::ifstream in(KbdResourcePath(name), std::ios::binary);
    if (!in) throw EResNotFound(FormatMessage("Resource %s not found", {name}));
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

KbdCommandHandler CommandHandler(int index) {
    return index >= 0 && index < kCommandHandlerCount ? kHandlers[index] : H0None;
}

bool ClipboardAppendFlag() { return gClipAppend; }

TCmdMapManager::TCmdMapManager(const std::string& resourceName) { Read(ReadResourceBytes(resourceName)); }

TCmdMapManager::TCmdMapManager(const std::vector<uint8_t>& bytes) { Read(bytes); }

// Layout: a 16-bit count, then for each entry a counted name, a handler byte and a 32-bit
// argument. Damaged data raises out of the constructor, so no partly filled map is ever handed
// out.
void TCmdMapManager::Read(const std::vector<uint8_t>& bytes) {
    TReader r(bytes);
    uint16_t count = r.Word();
    for (uint16_t i = 0; i < count; ++i) {
        KbdCommandEntry e{};
        e.name = r.String();
        // The top bit is dropped, leaving 0 to 127; numbers from 39 up get the do-nothing handler.
        int handler = r.Byte() & 0x7F;
        uint32_t arg = r.Long();
        e.handler = CommandHandler(handler);
        // An upper half of 0xFFFF marks a built-in sequence, numbered from 1 in the low byte.
        // 0xFFFF0003 becomes the address of element 2, while 0xFFFF000B is out of range and
        // becomes 0.
        if ((arg >> 16) == 0xFFFF) {
            unsigned n = arg & 0xFF;
            e.argument = (n >= 1 && n <= 10) ? reinterpret_cast<uintptr_t>(&kBuiltIns[n - 1]) : 0;
        } else {
            e.argument = arg;
        }
        // The three lists grow together, so one index fits all. The stored argument is kept apart
        // because the entry may hold an address instead.
        entries_.push_back(e);
        handlerIndex_.push_back(handler);
        stored_.push_back(arg);
    }
}

void CmdMapLoad() {
    // Read before the engine is looked for, so a missing or damaged map raises even without an
    // engine. The entry array ends with this function; the names and built-in sequences it points
    // to are static.
    TCmdMapManager map("COMMANDMAP");
    if (KbdOperations* engine = KbdEngine()) engine->DefineCommands(map.Entries(), static_cast<uint16_t>(map.Count()));
}

void EkInsertChar(KbdTarget* target, uint16_t ch) {
    if (!target || !target->control) return;
    IKeyControl* control = target->control;
    // A lead byte is only half a character, so it is inserted without a preview. Under code page
    // 932 this applies to 0x82, under Windows-1252 to no character. Character 0 is previewed but
    // not inserted.
    if (!CodePage::Current().IsLeadByte(ch)) {
        control->KeyPreview(ch);
        if (ch == 0) return;
    }
    EkView* v = control->KernelView();
    EkSeq()
        .Op(EK_OP_BeginTyping)
        .Op(EK_OP_ClearMatch)
        .Op(EK_OP_InsertChar)
        .Arg<uint16_t>(ch)
        .Op(EK_OP_CommitEnd)
        .Run(v);
    ScrollCheck(v);
}

// Returns 1 for keys this scope takes: character codes from 32 up without Alt or Ctrl. A probe
// gets the same answer but types nothing.
int EditorScopeDefaultKey(int probe, void*, uint32_t key, void* target) {
    if (key >= KBD_VIRTUAL || (key & (KBD_ALT | KBD_CTRL))) return 0;
    key &= ~KBD_SHIFT;
    if (key < 32) return 0;
    if (!probe) EkInsertChar(static_cast<KbdTarget*>(target), static_cast<uint16_t>(key));
    return 1;
}

int LiteralKey(int probe, void*, uint32_t key, void* target) {
    // Claims every key, so that while the scope is active none falls through to its normal
    // binding.
    if (probe) return 1;
    if (key < KBD_VIRTUAL) {
        // Shift is stripped only when neither Alt nor Ctrl is held. Unlike the default key
        // function, this one also accepts codes below 32, which is how control characters can be
        // typed.
        if (!(key & (KBD_ALT | KBD_CTRL))) key &= ~KBD_SHIFT;
        EkInsertChar(static_cast<KbdTarget*>(target), static_cast<uint16_t>(key & 0xFFFF));
    } else if (key == (KBD_VIRTUAL | KBD_SHIFT) || key == (KBD_VIRTUAL | KBD_CTRL) || key == (KBD_VIRTUAL | KBD_ALT)) {
        return 1;  // a modifier alone keeps the scope
    }
    // One key ends the scope. A virtual key that is not a lone modifier ends it too, without
    // inserting anything.
    if (KbdEngine()) KbdEngine()->RemoveTempScope(&gLiteralScope.d);
    return 1;
}

}  // namespace ide::editor
