/*
 * Connects the editor to a keyboard engine loaded from a shared library: it hands the engine a
 * table of services, feeds it keymap text and turns key events into engine bindings. A key event
 * normally enters through the child's KeyEvent, goes to the frame's KeyMessage, which codes it,
 * then to RunKey, which asks the engine for a binding and calls its handler. RunBinding, offered
 * to the engine as a service, runs a command with a context for the current target. Engine, frame
 * and library are shared globals that exist between the first KbdStart and the matching last
 * KbdStop, so most entry points check them for null. Macros record handled keys and command names
 * and replay them along the same path.
 */
#include "ide/editor/Keyboard.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ide/editor/CommandMap.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/keyboard/KbdLayout.h"
#include "platform/DynamicLibrary.h"

namespace ide::editor {

namespace {

constexpr const char* kEngineLibraryName = "libtwkeys.so";
// Indexed by the keymap number of the editor options, so the order matters; with ".kbd" added,
// each name is the file that KbdSelectKeymap reads.
const char* const kKeymapNames[4] = {"INTERNAL", "CLASSIC", "TERZO", "EPSILON"};

// Balance of successful KbdStart calls against KbdStop calls; the library is loaded and released
// only at the edges between 0 and 1.
int gStartCount = 0;
std::unique_ptr<platform::DynamicLibrary> gEngineLib;
KbdOperations* gEngine = nullptr;
TIDEKBDFrameAPI* gFrame = nullptr;
std::string gDefaultKeymap;

// ---- services ----

void SvcFatalStop(const char* text) {
    // Never ends the program (unsaved work would be lost): the error is
    // shown and the current operation abandoned.
    std::string message = std::string("Keyboard engine error: ") + (text ? text : "");
    if (EditorHooks().ShowError) EditorHooks().ShowError(message);
    // The throw is what abandons the operation: control doesn't return to the engine code that
    // reported the error.
    throw EKeyboardError(message);
}
// A request for 0 bytes becomes 1, so a null result means failure and not an empty block.
void* SvcAllocate(size_t size) { return std::malloc(size ? size : 1); }
void* SvcReallocate(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
void SvcFree(void* block) { std::free(block); }
long SvcDecimal(const char* text, const char** end) { return TextToInteger(text, end, 10); }
int SvcIsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int SvcIsDigit(int c) { return c >= '0' && c <= '9'; }
int SvcIsUpper(int c) { return c >= 'A' && c <= 'Z'; }
int SvcIsHex(int c) { return SvcIsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
int SvcToUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
// Compares bytes with only a-z folded. The result is the difference at the first mismatch, so
// "abc" against "ABD" gives -1; equal strings stop at the shared terminator with 0.
int SvcCompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = SvcToUpper(static_cast<unsigned char>(*a)), y = SvcToUpper(static_cast<unsigned char>(*b));
        if (x != y || !x) return x - y;
    }
}
void* SvcOpen(const char* name, int write) { return std::fopen(name, write ? "wb" : "rb"); }
int32_t SvcRead(void* h, void* buffer, int32_t count) {
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), static_cast<FILE*>(h)));
}
// Method 0 seeks from the start, 1 from the current position and 2 from the end. The result is the
// new position from the start, or -1 on failure.
int64_t SvcSeek(void* h, int64_t distance, int method) {
    auto* f = static_cast<FILE*>(h);
    if (std::fseek(f, distance, method == 2 ? SEEK_END : method == 1 ? SEEK_CUR : SEEK_SET) != 0) return -1;
    return std::ftell(f);
}
int32_t SvcWrite(void* h, const void* buffer, int32_t count) {
    return static_cast<int32_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), static_cast<FILE*>(h)));
}
void SvcClose(void* h) {
    if (h) std::fclose(static_cast<FILE*>(h));
}
void SvcNothing(void*, void*, void*, void*, void*, void*) {}

// The entries are matched to the fields of KbdServices by position, so a change of order there
// must be repeated here.
const KbdServices kServices = {SvcFatalStop, SvcAllocate,      SvcReallocate, SvcFree,  SvcDecimal,
                               SvcIsLetter,  SvcIsDigit,       SvcIsUpper,    SvcIsHex, SvcCompareNoCase,
                               TextToInteger, SvcToUpper,      SvcOpen,       SvcRead,  SvcSeek,
                               SvcWrite,     SvcClose,         SvcNothing,    RunBinding};

// A read position over text it doesn't own; the string must outlive the stream.
struct TextStream {
    const std::string* text;
    size_t at = 0;
};
// Hands out the next bytes and 0 once the text is used up: 10 bytes read in blocks of 8 come as 8,
// 2, 0. Exceptions end here as a 0 result instead of passing through the engine that calls it.
int32_t ReadText(void* stream, char* buffer, int32_t count) {
    try {
        auto* s = static_cast<TextStream*>(stream);
        size_t n = std::min(static_cast<size_t>(count), s->text->size() - s->at);
        std::memcpy(buffer, s->text->data() + s->at, n);
        s->at += n;
        return static_cast<int32_t>(n);
    } catch (...) {
        return 0;
    }
}

// False means the file couldn't be opened, and out is then unchanged. An empty file still gives
// true, which is why KbdStart tests for empty text separately.
bool ReadResource(const std::string& name, std::string& out) {
    std::ifstream in(KbdResourcePath(name), std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The menus are refreshed after the new keymap is in place, because their shortcuts are read back
// from the engine.
void OnKeymapChanged(void*, void* sender) {
    auto* o = static_cast<TEditorOptions*>(sender);
    KbdSelectKeymap(o->Keymap());
    if (gFrame) gFrame->RefreshMenus();
}

}  // namespace

const KbdServices& KbdServiceTable() { return kServices; }

std::string KbdResourcePath(const std::string& name) { return EdLibraryDirectory() + "/editor/" + name; }

TIDEKBDFrameAPI* KbdFrame() { return gFrame; }
KbdOperations* KbdEngine() { return gEngine; }

// Calls nest and each successful one needs its own KbdStop. The count becomes 1 only at the very
// end, so a failed start leaves it at 0 and can be tried again.
void KbdStart() {
    if (gStartCount > 0) {
        ++gStartCount;
        return;
    }
    std::string error;
    std::string path = EdLibraryDirectory() + "/" + kEngineLibraryName;
    gEngineLib = platform::DynamicLibrary::Load(path, error);
    if (!gEngineLib) throw EEditorError(FormatMessage("Can't load %s", {path}));
    try {
        // The text goes into a global, so the pointer given to the engine's init stays valid after
        // this function returns.
        if (!ReadResource("INTERNAL.kbd", gDefaultKeymap)) throw EKeyboardError("Can't find default KBD resource");
        if (gDefaultKeymap.empty()) throw EKeyboardError("Can't load default KBD resource");
        auto init = reinterpret_cast<KbdInitProc>(gEngineLib->Symbol("INITKBDMAC", error));
        gEngine = init ? init(gDefaultKeymap.data(), gDefaultKeymap.size(), &kServices, KBD_VERSION) : nullptr;
        if (!gEngine) throw EKeyboardError("Loaded wrong version of VANTORKB.DLL");
        // The frame has to exist before KbdEnterScopes, which does nothing without it.
        gFrame = new TIDEKBDFrameAPI();
        gEngine->SelectDefaultKeymap();
        KbdEnterScopes();
        CmdMapLoad();
        gEngine->FinishStartup();
        if (TEditorOptions* o = Binding().editorOptions) {
            KbdSelectKeymap(o->Keymap());
            // Registered as the last step, so a keymap that fails to load leaves no listener
            // behind for the cleanup below to remove.
            o->OnKeymap().Add(&OnKeymapChanged, nullptr);
        }
    } catch (...) {
        delete gFrame;
        gFrame = nullptr;
        // The engine's code lives in the library, so it must shut down before the library is
        // released.
        if (gEngine) gEngine->ShutDown();
        gEngine = nullptr;
        gEngineLib.reset();
        throw;
    }
    gStartCount = 1;
}

// Surplus calls are ignored. On the last one the listener goes first, so a later keymap change no
// longer calls into this code.
void KbdStop() {
    if (gStartCount <= 0) return;
    if (--gStartCount > 0) return;
    if (TEditorOptions* o = Binding().editorOptions) o->OnKeymap().Remove(&OnKeymapChanged, nullptr);
    delete gFrame;
    gFrame = nullptr;
    if (gEngine) gEngine->ShutDown();
    gEngine = nullptr;
    gEngineLib.reset();
}

// Numbers 0 to 3 load a keymap file; any other number selects the engine's default keymap. Either
// way the scopes are entered again afterwards.
void KbdSelectKeymap(int keymap) {
    if (!gEngine) return;
    if (keymap >= 0 && keymap <= 3) {
        std::string text;
        std::string name = kKeymapNames[keymap];
        if (!ReadResource(name + ".kbd", text)) throw EKeyboardError(FormatMessage("Can't find KBD resource, %s", {name}));
        TextStream s{&text};
        // The stream and its text are locals, so they are valid only while LoadKeymap runs.
        if (!gEngine->LoadKeymap(&s, ReadText))
            throw EKeyboardError(FormatMessage("Can't access KBD resource, %s", {name}));
    } else {
        gEngine->SelectDefaultKeymap();
    }
    KbdEnterScopes();
}

// Enters "system" first and the active child's own scope last. Runs at startup and after every
// keymap selection.
void KbdEnterScopes() {
    if (!gFrame || !gEngine) return;
    gEngine->EnterScope("system");
    gEngine->DefineScope("editor", &EditorScopeDefaultKey, nullptr);
    if (TIDEKBDChildAPI* c = gFrame->ActiveChild()) c->Enter();
}

// ---- text to integer ----

long TextToInteger(const char* text, const char** end, int base) {
    // Setting end to the start right away means every failing return reports that nothing was
    // consumed, which tells a failure from a real 0.
    const char* start = text;
    if (end) *end = start;
    // Base 0 lets the prefix choose the base; otherwise it must be 2 to 36.
    if (!text || base > 36 || base == 1 || base < 0) return 0;
    const char* p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    int selected = 0;
    bool loneZero = false;
    // Signs may repeat and the last one wins, so "+-5" is -5. The first thing that isn't a sign
    // settles the base and ends the loop.
    for (;;) {
        if (*p == '-') {
            negative = true;
            ++p;
        } else if (*p == '+') {
            negative = false;
            ++p;
        } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            selected = 16;
            p += 2;
            break;
        } else if (*p == '$') {
            selected = 16;
            ++p;
            break;
        } else if (*p == '0') {
            // A leading 0 selects octal, so "017" with base 0 is 15. The flag lets a plain "0"
            // count as a number although no digits follow it.
            selected = 8;
            loneZero = true;
            ++p;
            break;
        } else {
            selected = base ? base : 10;
            break;
        }
    }
    // A prefix must agree with an explicit base: "$12" is 18 with base 16 or 0, but with base 10
    // it fails and consumes nothing.
    if (base != 0 && base != selected) return 0;
    long long value = 0;
    bool overflow = false;
    const char* digits = p;
    for (;; ++p) {
        int c = static_cast<unsigned char>(*p);
        int d = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                : (c >= 'a' && c <= 'z') ? c - 'a' + 10
                                         : 99;
        if (d >= selected) break;
        // After an overflow the digits are still skipped, so end lands behind the whole number,
        // but the value stays at the limit: "4294967296" gives 2147483647. Stopping the sum there
        // also keeps it well within long long.
        if (!overflow) {
            value = value * selected + d;
            if (value > INT_MAX) overflow = true;
        }
    }
    // A prefix without digits, such as "0x" alone, is a failure, and end stays at the start.
    if (p == digits && !loneZero) return 0;
    if (end) *end = p;
    long result = overflow ? INT_MAX : static_cast<long>(value);
    return negative ? -result : result;
}

// ---- Qt keys ----

VirtualKey VirtualKeyOfQtKey(int qtKey, bool keypad) {
    // The function tries the function keys, then this table, then the keypad characters, and last
    // the ordinary characters.
    struct Row {
        int qt;
        int vk;
        bool extended;
    };
    // Qt's key numbers (Qt::Key) of the keys that are not characters.
    static const Row kRows[] = {
        {0x01000000, 27, false}, {0x01000001, 9, false},   {0x01000002, 9, false},   {0x01000003, 8, false},
        {0x01000004, 13, false}, {0x01000005, 13, true},   {0x01000006, 45, true},   {0x01000007, 46, true},
        {0x01000008, 19, false}, {0x01000009, 44, false},  {0x0100000b, 12, false},  {0x01000010, 36, true},
        {0x01000011, 35, true},  {0x01000012, 37, true},   {0x01000013, 38, true},   {0x01000014, 39, true},
        {0x01000015, 40, true},  {0x01000016, 33, true},   {0x01000017, 34, true},   {0x01000020, 16, false},
        {0x01000021, 17, false}, {0x01000023, 18, false},  {0x01000024, 20, false},  {0x01000025, 144, false},
        {0x01000026, 145, false}, {0x01000055, 93, false},
    };
    VirtualKey r;
    if (qtKey >= 0x01000030 && qtKey <= 0x01000047) {  // F1-F24
        // The function keys are consecutive in both numberings: F5 is 0x01000034 and becomes 112 +
        // 4 = 116.
        r.vk = 112 + (qtKey - 0x01000030);
        return r;
    }
    for (const Row& row : kRows)
        if (row.qt == qtKey) {
            // Home is 36 and extended on the main block but not extended on the keypad. Enter on
            // the keypad, 0x01000005, is the exception and stays extended.
            r.vk = row.vk;
            // Keys of the keypad (NumLock off) are the non-extended ones.
            r.extended = keypad && row.qt != 0x01000005 ? false : row.extended;
            return r;
        }
    if (keypad) {
        // Keypad digits have codes of their own: '7' becomes 103, while the same digit on the main
        // block falls through to the character lookup.
        if (qtKey >= '0' && qtKey <= '9') return {96 + qtKey - '0', false};
        switch (qtKey) {
            case '*': return {106, false};
            case '+': return {107, false};
            case '-': return {109, false};
            case '.': return {110, false};
            case '/': return {111, true};
        }
    }
    // Letters are looked up in upper case. A key outside 1 to 0xFF keeps the default result.
    if (qtKey > 0 && qtKey < 0x100) r.vk = kbd::VkOfChar(qtKey >= 'a' && qtKey <= 'z' ? qtKey - 32 : qtKey);
    return r;
}

// ---- RunBinding ----

int RunBinding(int probe, void* command, uint32_t key, void* target) {
    // A probe only asks whether the key is bound, so it answers yes without running anything.
    if (probe) return 1;
    auto* t = static_cast<KbdTarget*>(target);
    uint16_t character = static_cast<uint16_t>(key & 0xFFFF);
    // Only character keys are previewed. If the character is zero after the preview, the key
    // counts as handled and the command doesn't run. RunCommandName passes key 0 and so skips this
    // step.
    if (key && key < KBD_VIRTUAL && t && t->control) {
        t->control->KeyPreview(character);
        if (character == 0) return 1;
    }
    KbdKeyContext ctx{};
    ctx.target = t;
    ctx.character = character;
    if (gFrame) gFrame->SetCurrentContext(&ctx);
    // The context is a local, so the frame must drop its pointer on every way out, including an
    // exception from the command such as the one SvcFatalStop throws.
    struct Clear {
        ~Clear() {
            if (gFrame) gFrame->SetCurrentContext(nullptr);
        }
    } clear;
    if (gEngine) gEngine->RunCommand(gFrame, command, &ctx);
    if (ctx.typingGroup && t && t->control) EkEndSequence(t->control->KernelView());
    return 1;
}

// ---- frame ----

TIDEKBDFrameAPI::TIDEKBDFrameAPI() { macro_.reserve(100); }

TIDEKBDFrameAPI::~TIDEKBDFrameAPI() = default;

// An installed topControl callback takes precedence over the focused control, even when it returns
// null.
KbdTarget TIDEKBDFrameAPI::GetTarget() { return KbdTarget{gEngine, topControl ? topControl() : focused_}; }

// During playback the cursor update is left out here; Playback does it once at the end.
void TIDEKBDFrameAPI::ReleaseTarget(KbdTarget& target, int handled) {
    if (handled && !playing_ && target.control) target.control->UpdateCursor();
}

void TIDEKBDFrameAPI::Record(uint32_t key) {
    if (macro_.size() == macro_.capacity()) macro_.reserve(macro_.capacity() + 100);
    // An empty command name marks an item that is replayed by its key code.
    macro_.push_back({key, {}});
}

int TIDEKBDFrameAPI::RunKey(KbdTarget* target, uint32_t key, bool probe) {
    if (!gEngine) return 0;
    const KbdBinding* b = gEngine->BindingOf(key);
    if (!b || !b->handler) return 0;
    // Recording must be on both before and after the handler. That keeps the key that starts a
    // recording and the key that stops it out of the macro.
    bool wasRecording = recording_;
    // The record may be the engine's scratch: copy what the call needs.
    KbdKeyHandler handler = b->handler;
    void* command = b->command;
    uint32_t value = b->key;
    int r = handler(probe ? 1 : 0, command, value, target);
    if (r && !probe && wasRecording && recording_) Record(key);
    return r;
}

// The result is that of the last repetition, so a repeat count of 0 runs nothing and returns 0.
int TIDEKBDFrameAPI::Dispatch(uint32_t key, int repeat) {
    KbdTarget target = GetTarget();
    int r = 0;
    for (int i = 0; i < repeat; ++i) r = RunKey(&target, key, false);
    ReleaseTarget(target, r);
    return r;
}

int TIDEKBDFrameAPI::RunKeyCode(uint32_t key, bool probe) {
    KbdTarget target = GetTarget();
    int r = RunKey(&target, key, probe);
    ReleaseTarget(target, r);
    return r;
}

int TIDEKBDFrameAPI::KeyMessage(unsigned message, unsigned vk, uint16_t high, uint16_t low) {
    // Message 0 carries a finished key code in two halves, as Playback sends it: high 0x0001 and
    // low 0x0041 make 0x00010041. Modifiers, repeat count and dead keys play no part.
    if (message == 0) return RunKeyCode((static_cast<uint32_t>(high) << 16) | low, false);
    KbdModifiers m = modifiers ? modifiers() : KbdModifiers{};
    int repeat = low;
    // In a Windows key message the low word is the repeat count, and this bit of the high word
    // marks an extended key.
    bool extended = (high & 0x0100) != 0;
    uint32_t bits = (m.shift ? KBD_SHIFT : 0) | (m.ctrl ? KBD_CTRL : 0) | (m.alt ? KBD_ALT : 0);
    auto coded = [&](bool keypad) {
        return Dispatch(KBD_VIRTUAL | vk | (keypad ? KBD_KEYPAD : 0) | bits, repeat);
    };
    switch (vk) {
        // Mouse buttons and Shift, Ctrl or Alt pressed alone are not keys of their own.
        case 1: case 2: case 4: case 16: case 17: case 18:
            return 0;
        case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 40: case 45: case 46:
            // Arrows, Home, Insert and the like are extended on the main block, so without that
            // bit they come from the keypad.
            return coded(!extended);
        case 13:
            // Enter is the other way round: the extended one is on the keypad.
            return coded(extended);
        case 12: case 106: case 107: case 109: case 111:
            return coded(true);
        case 3: case 8: case 9: case 19: case 20: case 27: case 41: case 42: case 43: case 44: case 47:
        case 108: case 110: case 144: case 145:
            return coded(false);
        default:
            if ((vk >= 96 && vk <= 105) || (vk >= 112 && vk <= 135)) return coded(false);
    }
    // The character path.
    if (deadKey_) {
        // The key after a dead key is also left unhandled, so the two can be composed into one
        // character.
        deadKey_ = false;
        return 0;
    }
    int mods = (m.shift ? 1 : 0) + (m.ctrl ? 1 : 0) + (m.alt ? 1 : 0);
    if (mods <= 1 && deadKeyLayout && !m.ctrl && !m.alt) {
        bool dead = vk == 222 || vk == 192 || (vk == '6' && m.shift);
        if (dead) {
            deadKey_ = true;
            return 0;
        }
    }
    // Any message other than a plain key-down counts as Alt, even if the modifier callback doesn't
    // report it.
    bool alt = m.alt || message != kWmKeyDown;
    uint32_t code = kbd::KeyCodeOfCharKey(static_cast<int>(vk), m.shift, m.ctrl, alt);
    if (!(code & KBD_VIRTUAL)) {
        int c = static_cast<int>(code & 0xFFFF);
        // Modifiers are passed along only for the space, whose character doesn't change with them:
        // Shift+Ctrl+Space gives 1 | 2 = 3.
        int flags = c == ' ' ? ((m.shift ? 1 : 0) | (m.ctrl ? 2 : 0) | (m.alt ? 4 : 0)) : 0;
        code = gEngine ? gEngine->KeyCodeOfChar(c, flags) : code;
    }
    return Dispatch(code, repeat);
}

int TIDEKBDFrameAPI::RunCommandName(const std::string& name, bool probe) {
    if (!gEngine) return 0;
    KbdTarget target = GetTarget();
    void* command = nullptr;
    int r = 0;
    if (gEngine->ParseCommandName(name.c_str(), &command)) {
        bool wasRecording = recording_;
        r = RunBinding(probe ? 1 : 0, command, 0, &target);
        // Recorded by name with key 0, under the same before-and-after test as in RunKey.
        if (r && !probe && wasRecording && recording_) {
            if (macro_.size() == macro_.capacity()) macro_.reserve(macro_.capacity() + 100);
            macro_.push_back({0, name});
        }
    }
    ReleaseTarget(target, r);
    return r;
}

void TIDEKBDFrameAPI::RecordKeys(const uint8_t* bytes, int count) {
    if (!recording_) return;
    for (int i = 0; i < count; ++i) Record(bytes[i]);
}

void TIDEKBDFrameAPI::StartRecording() {
    // Starting a recording discards the previous macro.
    macro_.clear();
    recording_ = true;
}

void TIDEKBDFrameAPI::StopRecording() { recording_ = false; }

void TIDEKBDFrameAPI::Playback() {
    // The playing_ test keeps a macro that contains its own playback key from running itself
    // again.
    if (playing_ || !child_) return;
    // Playback may be started by a key found only after KeyEvent had popped temporary scopes. They
    // go back first, so the macro runs with the full set.
    child_->RestorePopped();
    if (recording_ || macro_.empty()) return;
    // Kept in a local so that painting is unlocked on the same control that was locked, even if a
    // command moves the focus.
    IKeyControl* control = focused_;
    if (control) control->LockPainting(true);
    playing_ = true;
    // A copy, because a replayed command may change macro_ during the loop, for instance by
    // starting a recording.
    std::vector<MacroItem> items = macro_;
    try {
        for (const MacroItem& item : items) {
            // Key codes go through the child so that its search through the temporary scopes
            // applies. child_ is tested for each item, since a replayed command can leave no
            // active child; the frame then takes the key directly.
            if (!item.command.empty())
                RunCommandName(item.command, false);
            else if (child_)
                child_->KeyEvent(0, 0, static_cast<uint16_t>(item.key >> 16), static_cast<uint16_t>(item.key & 0xFFFF));
            else
                KeyMessage(0, 0, static_cast<uint16_t>(item.key >> 16), static_cast<uint16_t>(item.key & 0xFFFF));
        }
    } catch (...) {
        playing_ = false;
        if (control) control->LockPainting(false);
        throw;
    }
    playing_ = false;
    if (control) {
        control->LockPainting(false);
        control->UpdateCursor();
    }
}

void TIDEKBDFrameAPI::AddMenu(IShortcutItem* menu) {
    // Only the pointer is kept, so a menu must be removed before it is destroyed; RefreshMenus
    // calls through every entry.
    menus_.push_back(menu);
    RefreshItem(menu);
}

void TIDEKBDFrameAPI::RemoveMenu(IShortcutItem* menu) { std::erase(menus_, menu); }

void TIDEKBDFrameAPI::RefreshMenus() {
    for (IShortcutItem* m : menus_) RefreshItem(m);
}

void TIDEKBDFrameAPI::RefreshItem(IShortcutItem* item) {
    std::vector<IShortcutItem*> items = item->Items();
    if (!items.empty()) {
        // An item with children gets no shortcut itself; only the leaves do.
        for (IShortcutItem* i : items) RefreshItem(i);
        return;
    }
    // Cleared first, so a command without a key, or one bound to a two-key sequence, shows no
    // shortcut.
    item->SetShortcut(0, false, false, false);
    uint32_t first = 0, second = 0;
    if (!gEngine || !gEngine->KeyCodeOfCommand(item->Name().c_str(), &first, &second) || second != 0) return;
    bool shift = first & KBD_SHIFT, ctrl = first & KBD_CTRL, alt = first & KBD_ALT;
    int key;
    if (first & KBD_VIRTUAL) {
        key = static_cast<int>(first & 0xFF);
        if ((ctrl || alt) && !(first & KBD_KEYPAD)) {
            int vk = kbd::VkOfChar(key);
            if (vk >= 186) key = vk;
        }
    } else {
        key = static_cast<int>(first & 0xFFFF);
        // Control characters are shown as Ctrl plus a letter: 3 becomes Ctrl and 67, 'C'. Enter
        // (13) and Escape (27) stay as they are.
        if (key < 32 && key != 13 && key != 27) {
            ctrl = true;
            key += 64;
        }
    }
    item->SetShortcut(key, shift, ctrl, alt);
}

// ---- child ----

TIDEKBDChildAPI::TIDEKBDChildAPI(const std::string& scope) : scope_(scope) {}

TIDEKBDChildAPI::~TIDEKBDChildAPI() {
    if (destroyed_) *destroyed_ = true;
    // The frame holds a plain pointer to its active child, which must not outlive the child.
    if (gFrame && gFrame->ActiveChild() == this) gFrame->SetActive(nullptr, nullptr);
}

void TIDEKBDChildAPI::Enter() {
    if (gEngine) gEngine->EnterScope(scope_.c_str());
    entered_ = true;
}

void TIDEKBDChildAPI::Focus(IKeyControl* control) {
    // While KeyEvent has popped scopes pending, the scope isn't entered here, so it can't land in
    // the middle of that search.
    if (!entered_ && pending_.empty()) Enter();
    focused_ = true;
    if (gFrame) gFrame->SetActive(this, control);
}

void TIDEKBDChildAPI::Unfocus() {
    if (entered_ && gEngine) {
        gEngine->LeaveScope(scope_.c_str());
        // A popped scope with this child's name is dropped from the pending list, or KeyEvent
        // would push it back after the child had left it.
        std::erase_if(pending_, [this](KbdScopeDescriptor* d) {
            return d->name && SvcCompareNoCase(d->name, scope_.c_str()) == 0;
        });
    }
    entered_ = false;
    focused_ = false;
    if (gFrame && gFrame->ActiveChild() == this) gFrame->SetActive(nullptr, nullptr);
}

void TIDEKBDChildAPI::RestorePopped() {
    if (!gEngine) return;
    // The list runs from the former top downwards, so it is pushed in reverse: after popping A and
    // then B, B goes back first and A ends on top again. Clearing the list keeps KeyEvent from
    // pushing them a second time.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) gEngine->PushTempScope(*it);
    pending_.clear();
}

int TIDEKBDChildAPI::KeyEvent(unsigned message, unsigned vk, uint16_t high, uint16_t low) {
    if (!gFrame || !gEngine) return 0;
    bool destroyed = false;
    bool* outer = destroyed_;
    destroyed_ = &destroyed;
    bool deadBefore = gFrame->DeadKeyPending();
    std::vector<KbdScopeDescriptor*> popped;
    int r = gFrame->KeyMessage(message, vk, high, low);
    // A handler may have destroyed this child, for example by closing its window. From here on
    // only locals may be used.
    if (destroyed) return r ? 1 : 0;
    // An unhandled key normally leads to a search through the temporary scopes. A dead key, or the
    // key that completes one, is unhandled on purpose and must not pop anything.
    if (!r && !deadBefore && !gFrame->DeadKeyPending()) {
        while (KbdScopeDescriptor* d = gEngine->PopTempScope()) {
            popped.push_back(d);
            // Updated before each retry, so that handlers reaching Unfocus or RestorePopped see
            // exactly what is popped at that moment.
            pending_ = popped;
            r = gFrame->KeyMessage(message, vk, high, low);
            if (destroyed) return r ? 1 : 0;
            if (r) break;
        }
        // Scopes the key handlers pushed stay on top; the popped ones return.
        KbdScopeDescriptor* extra = gEngine->PopTempScope();
        // Only the topmost remaining scope is examined. Without staysOnTop it goes back at once
        // and lies below the popped ones; with it, it is held back and pushed last.
        if (extra && !extra->staysOnTop) {
            gEngine->PushTempScope(extra);
            extra = nullptr;
        }
        for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) gEngine->PushTempScope(*it);
        if (extra) gEngine->PushTempScope(extra);
    }
    pending_.clear();
    destroyed_ = outer;
    return r ? 1 : 0;
}

int TIDEKBDChildAPI::RunCommandName(const std::string& name, bool probe) {
    return gFrame ? gFrame->RunCommandName(name, probe) : 0;
}

}  // namespace ide::editor
