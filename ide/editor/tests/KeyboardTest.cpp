// The keyboard: the shipped command map, key translation, every handler on a
// real buffer, macros, the literal-character scope, keymaps and menu
// shortcuts, and the engine's service table.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "EditorFixture.h"
#include "ide/editor/CommandMap.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Keyboard.h"

using namespace ide::editor;

namespace {

// An edit control over a buffer's master view that logs what the keyboard asks.
struct TestControl : IKeyControl {
    // There is no real window to size the view, so it gets 25 lines by 80 columns here. The
    // control keeps a reference, so the buffer must outlive it.
    explicit TestControl(TEditBuffer& b) : buffer(b) {
        EkView* v = b.MasterView();
        v->windowLines = 25;
        v->windowColumns = 80;
    }
    EkView* KernelView() override { return buffer.MasterView(); }
    // A zero lParam is left out of the entry: "send 19" has none, while "post 47:46" carries 46,
    // the code of the dot.
    void EditorAction(int action, intptr_t lParam, bool post) override {
        log.push_back((post ? "post " : "send ") + std::to_string(action) + (lParam ? ":" + std::to_string(lParam) : ""));
    }
    void FormCommand(int command, bool post) override {
        log.push_back((post ? "form-post " : "form-send ") + std::to_string(command));
    }
    void ShowRecording(bool on) override { log.push_back(on ? "recording" : "not recording"); }
    void StartIncrementalSearch() override { log.push_back("isearch"); }
    void OpenMenuBar() override { log.push_back("menu"); }
    // Answers at once instead of waiting, so the tests take no time over it.
    bool Pause(int ms) override {
        log.push_back("pause " + std::to_string(ms));
        return true;
    }
    // Counted apart from the log, so a cursor update cannot hide the last request or make an empty
    // log look used.
    void UpdateCursor() override { ++updates; }
    void ApplyColors() override { log.push_back("colors"); }
    TEditBuffer& buffer;
    std::vector<std::string> log;
    int updates = 0;
};

// Copies the characters out, so the result stays valid after the reader is gone.
std::string Text(TEditBuffer& b) {
    auto r = b.CreateReader();
    return std::string(r->Text().begin(), r->Text().end());
}

class KeyboardTest : public edtest::EditorTest {
protected:
    // The base runs first, because Options() goes through the loaded editor's binding and Path()
    // needs the directory. Focus comes last, when the buffer, the control and both frame callbacks
    // are in place. Keymap 0 gives each test the same starting bindings.
    void SetUp() override {
        EditorTest::SetUp();
        Options().SetKeymap(0);
        buffer = std::make_unique<TEditBuffer>(nullptr, false, "", Path("K.java"));
        control = std::make_unique<TestControl>(*buffer);
        KbdFrame()->topControl = [this] { return control.get(); };
        KbdFrame()->modifiers = [this] { return mods; };
        child.Focus(control.get());
    }
    // Undoes SetUp backwards. The focus and the callbacks go while the control still exists, the
    // control goes before the buffer it refers to, and the base releases the editors last.
    void TearDown() override {
        child.Unfocus();
        KbdFrame()->topControl = nullptr;
        KbdFrame()->modifiers = nullptr;
        control.reset();
        buffer.reset();
        EditorTest::TearDown();
    }
    void SetText(const std::string& t) {
        {
            // The writer lives in an inner block so that it is destroyed before the cursor is
            // moved to the start.
            TEditWriter w(buffer.get(), false, buffer->MasterView());
            w.DeleteTo(static_cast<int64_t>(Text(*buffer).size()));
            w.Insert(t);
        }
        EkMoveCursorTo(buffer->MasterView(), 1, 1);
    }
    // Sends one key event and returns the answer: 1 when handled, 0 when left to the system. mods
    // is what the frame's modifiers callback reads, so it is set just for the call and cleared
    // after it. Alt overrides the message passed in with the system key message, and 0x0100 is the
    // extended-key flag.
    int Key(unsigned vk, KbdModifiers m = {}, unsigned message = kWmKeyDown, bool extended = false, int repeat = 1) {
        mods = m;
        if (m.alt) message = kWmSysKeyDown;
        int r = child.KeyEvent(message, vk, extended ? 0x0100 : 0, static_cast<uint16_t>(repeat));
        mods = {};
        return r;
    }
    // Letter keys have the codes of the capitals, so 'a' (97) is sent as 65 without Shift and 'A'
    // as 65 with it. Other characters are passed on as their own code.
    void Type(const std::string& s) {
        for (char c : s) {
            bool upper = c >= 'A' && c <= 'Z';
            Key(static_cast<unsigned>(upper ? c : (c >= 'a' && c <= 'z') ? c - 32 : c), {upper, false, false});
        }
    }
    std::unique_ptr<TEditBuffer> buffer;
    std::unique_ptr<TestControl> control;
    TIDEKBDChildAPI child;
    KbdModifiers mods;
};

const KbdModifiers kShift{true, false, false}, kCtrl{false, true, false}, kAlt{false, false, true},
    kCtrlShift{true, true, false};

}  // namespace

TEST_F(KeyboardTest, ShippedCommandMap) {
    TCmdMapManager map("COMMANDMAP");
    ASSERT_EQ(map.Count(), 217);
    std::map<std::string, std::pair<int, uint32_t>> byName;
    std::set<int> handlers;
    for (int i = 0; i < map.Count(); ++i) {
        const char* name = map.Entries()[i].name;
        ASSERT_NE(name, nullptr) << i;
        EXPECT_LE(map.HandlerIndex(i), 38);
        handlers.insert(map.HandlerIndex(i));
        // A missing name would later read as {0, 0}, which equals none of the fixed pairs below,
        // so it shows up as a failure.
        byName[name] = {map.HandlerIndex(i), map.StoredArgument(i)};
    }
    // Counting from 0, the largest index 38 allows 39 handlers; no command uses 29, which leaves
    // the 38 expected next.
    EXPECT_EQ(handlers.count(29), 0u);
    EXPECT_EQ(handlers.size(), 38u);
    EXPECT_EQ(byName["PageDown"], std::make_pair(2, 61u));
    EXPECT_EQ(byName["PageScreenDown"], std::make_pair(2, 61u));
    EXPECT_EQ(byName["FullPaintScreen"], std::make_pair(2, 8u));
    EXPECT_EQ(byName["NextPage"], byName["NextBuffer"]);
    EXPECT_EQ(byName["UnDo"], std::make_pair(11, 0xFFFF0007u));
    EXPECT_EQ(byName["ToggleBreakpoint"], std::make_pair(28, 30u));
    // A damaged map and a missing one are errors.
    EXPECT_THROW(TCmdMapManager(std::vector<uint8_t>{3, 0, 1}), EResNotFound);
    // Caught by hand rather than with EXPECT_THROW because the message must name the resource too.
    // FAIL covers the case where nothing is thrown.
    try {
        TCmdMapManager none("NOPE");
        FAIL();
    } catch (const EResNotFound& e) {
        EXPECT_STREQ(e.what(), "Resource NOPE not found");
    }
}

TEST_F(KeyboardTest, KeyTranslation) {
    std::vector<uint32_t> seen;
    // The scope takes a plain function pointer, so the lambda cannot capture; it reaches the
    // vector through this static pointer, which is set again on each run.
    static std::vector<uint32_t>* sink;
    sink = &seen;
    KbdScopeDescriptor probe{nullptr, "editor", 0, 0,
                             {0, 0, [](int, void*, uint32_t key, void*) { return sink->push_back(key), 1; }, 0}, {}};
    // The engine is given the address of a local, so the probe has to be removed again before the
    // test returns.
    KbdEngine()->PushTempScope(&probe);
    struct Case {
        unsigned vk;
        KbdModifiers m;
        bool extended;
        uint32_t code;
    };
    // The codes add up from flags: 0x800000 for a virtual key, 0x400000 Shift, 0x200000 Alt,
    // 0x100000 Ctrl and 0x080000 for the keypad. Ctrl+Shift+A is thus 0x800000 + 0x400000 +
    // 0x100000 + 0x41 = 0xD00041. Enter is on the keypad when extended, the up arrow when not.
    // Keys that type a character give just that: 'a', 'A', '!', or 1 for Ctrl+A.
    const Case cases[] = {
        {'A', kCtrlShift, false, 0xD00041}, {13, {}, true, 0x88000D},     {13, {}, false, 0x80000D},
        {38, {}, false, 0x880026},          {38, {}, true, 0x800026},     {'A', kAlt, false, 0xA00041},
        {'A', {}, false, 'a'},              {'A', kShift, false, 'A'},    {'A', kCtrl, false, 1},
        {116, {}, false, 0x800074},         {' ', kCtrl, false, 0x100020}, {106, {}, false, 0x88006A},
        {188, kCtrl, false, 0x9000BC},      {188, kAlt, false, 0xA0002C}, {'1', kShift, false, '!'},
        {97, {}, false, 0x800061},
    };
    for (const Case& c : cases) {
        seen.clear();
        Key(c.vk, c.m, kWmKeyDown, c.extended);
        ASSERT_EQ(seen.size(), 1u) << c.vk;
        EXPECT_EQ(seen[0], c.code) << std::hex << c.vk;
    }
    // Modifiers alone are not handled; a repeat count runs the binding n
    // times and releases the target once.
    seen.clear();
    EXPECT_EQ(Key(16, kShift), 0);
    int before = control->updates;
    Key('X', {}, kWmKeyDown, false, 3);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(control->updates, before + 1);
    // A dead key and the key after it are left to the system.
    KbdFrame()->deadKeyLayout = true;
    seen.clear();
    EXPECT_EQ(Key(222), 0);
    EXPECT_EQ(Key('E'), 0);
    EXPECT_TRUE(seen.empty());
    // Only the one key after the dead key is held back; the second E is handled as usual.
    EXPECT_EQ(Key('E'), 1);
    KbdFrame()->deadKeyLayout = false;
    KbdEngine()->RemoveTempScope(&probe);

    struct QtCase {
        int qt;
        bool keypad;
        int vk;
        bool extended;
    };
    // Extended means opposite things here: keypad Enter has the flag and the main Return does not,
    // while the up arrow has it only off the keypad. Printable keys turn into key codes, so 'a'
    // gives 'A', the comma 188 and keypad 7 gives 103.
    for (QtCase q : {QtCase{0x01000005, true, 13, true}, {0x01000004, false, 13, false}, {0x01000013, true, 38, false},
                     {0x01000013, false, 38, true}, {0x01000034, false, 116, false}, {'7', true, 103, false},
                     {'a', false, 'A', false}, {',', false, 188, false}}) {
        VirtualKey v = VirtualKeyOfQtKey(q.qt, q.keypad);
        EXPECT_EQ(v.vk, q.vk) << std::hex << q.qt;
        EXPECT_EQ(v.extended, q.extended) << std::hex << q.qt;
    }
}

TEST_F(KeyboardTest, HandlersOnARealBuffer) {
    struct Case {
        const char* command;
        const char* text;
        int line, column;  // cursor before
        const char* after;  // text after (null: unchanged)
        int afterColumn;    // cursor column after (0: not checked)
        const char* logged; // last control call (null: none)
    };
    // Columns count from 1: RightOfLine on "abc" ends at 4, just past the c, and MatchPairForward
    // goes from the opening parenthesis at 1 to the closing one at 3.
    const Case cases[] = {
        {"RightOfLine", "abc\n", 1, 1, nullptr, 4, nullptr},
        {"CursorRightSkipWord", "ab cd\n", 1, 1, nullptr, 3, nullptr},
        {"CenterFixScreenPos", "ab\n", 1, 2, nullptr, 2, nullptr},
        {"DeleteChar", "abc\n", 1, 1, "bc\n", 1, nullptr},
        {"BackspaceDelete", "abc\n", 1, 2, "bc\n", 1, nullptr},
        {"LiteralChar(88)", "ab\n", 1, 2, "aXb\n", 3, nullptr},
        {"InsertText(\"hi\")", "ab\n", 1, 1, "hiab\n", 3, nullptr},
        {"SmartTab", "ab\n", 1, 1, "  ab\n", 3, nullptr},  // a tab typed as blanks to the next stop
        {"MatchPairForward", "(a)\n", 1, 1, nullptr, 3, nullptr},
        {"SetTempPos RightOfLine SetTempEndPos DeleteTempBlock", "", 0, 0, nullptr, 0, nullptr},
        {"CodeCompletion('.')", "a\n", 1, 2, "a.\n", 3, "post 47:46"},
        {"ClipCopy", "a\n", 1, 1, nullptr, 0, "send 19"},
        {"ToggleBreakpoint", "a\n", 1, 1, nullptr, 0, "post 30"},
        {"NextPage", "a\n", 1, 1, nullptr, 0, "form-post 3"},
        {"Quit", "a\n", 1, 1, nullptr, 0, "form-post 37"},
        {"IncrementalSearch", "a\n", 1, 1, nullptr, 0, "isearch"},
        {"Menu", "a\n", 1, 1, nullptr, 0, "menu"},
        {"Pause(5)", "a\n", 1, 1, nullptr, 0, "pause 5"},
        {"RepeatSearch", "a\n", 1, 1, nullptr, 0, "send 28"},
        {"SyntaxHighlight(1)", "a\n", 1, 1, nullptr, 0, "colors"},
        {"CompileFile", "a\n", 1, 1, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        if (!c.line) continue;
        SetText(c.text);
        EkMoveCursorTo(buffer->MasterView(), c.line, static_cast<uint16_t>(c.column));
        // Cleared after the text and cursor are prepared, so the log holds what the command itself
        // asked for.
        control->log.clear();
        EXPECT_EQ(KbdFrame()->RunCommandName(c.command, false), 1) << c.command;
        EXPECT_EQ(Text(*buffer), c.after ? c.after : c.text) << c.command;
        if (c.afterColumn) {
            EXPECT_EQ(int(buffer->MasterView()->cursorColumn), c.afterColumn) << c.command;
        }
        // Only the last request is compared; a null entry demands that the command asked the
        // control for nothing at all.
        if (c.logged) {
            ASSERT_FALSE(control->log.empty()) << c.command;
            EXPECT_EQ(control->log.back(), c.logged) << c.command;
        } else {
            EXPECT_TRUE(control->log.empty()) << c.command;
        }
    }
    EXPECT_EQ(KbdFrame()->RunCommandName("NoSuchCommand", false), 0);

    // Undo and redo through the built-in sequences.
    SetText("ab\n");
    // Drops the edits SetText made, so that UnDo has just the DeleteChar to take back.
    buffer->ClearUndo();
    KbdFrame()->RunCommandName("DeleteChar", false);
    EXPECT_EQ(Text(*buffer), "b\n");
    KbdFrame()->RunCommandName("UnDo", false);
    EXPECT_EQ(Text(*buffer), "ab\n");
    KbdFrame()->RunCommandName("ReDo", false);
    EXPECT_EQ(Text(*buffer), "b\n");

    // A block indented by the block indent, and taken back.
    SetText("x\ny\n");
    for (const char* c : {"SetBlockBeg", "CursorDown", "CursorDown", "SetBlockEnd", "HighlightBlock", "IndentBlock"})
        KbdFrame()->RunCommandName(c, false);
    EXPECT_EQ(Text(*buffer), "  x\n  y\n");
    KbdFrame()->RunCommandName("OutdentBlock", false);
    EXPECT_EQ(Text(*buffer), "x\ny\n");

    // Bookmarks: set, go to, and set again on its line to clear it.
    SetText("one\ntwo\nthree\n");
    KbdFrame()->RunCommandName("SetMark(1)", false);
    KbdFrame()->RunCommandName("HomeCursor", false);
    KbdFrame()->RunCommandName("CursorDown", false);
    KbdFrame()->RunCommandName("CursorDown", false);
    KbdFrame()->RunCommandName("MoveToMark(1)", false);
    EXPECT_EQ(int(buffer->MasterView()->cursorLine), 1);
    KbdFrame()->RunCommandName("SetMark(1)", false);  // the same line: off
    KbdFrame()->RunCommandName("CursorDown", false);
    KbdFrame()->RunCommandName("MoveToMark(1)", false);
    EXPECT_EQ(int(buffer->MasterView()->cursorLine), 2);

    // Options and search options.
    TSearchOptions& s = *Binding().searchOptions;
    // Read beforehand, so the toggle is checked whatever the option was. SetInsertMode, in
    // contrast, must end with it on from either side.
    bool insert = Options().GetOption(kOptInsert);
    KbdFrame()->RunCommandName("ToggleInsert", false);
    EXPECT_NE(Options().GetOption(kOptInsert), insert);
    KbdFrame()->RunCommandName("SetInsertMode", false);
    EXPECT_TRUE(Options().GetOption(kOptInsert));
    KbdFrame()->RunCommandName("ToggleMarginMarker", false);
    EXPECT_FALSE(Options().GetOption(kOptVisibleRightMargin));
    uint16_t bits = s.GetOptions();
    KbdFrame()->RunCommandName("ToggleCaseSensitive", false);
    // Comparing the whole word also proves that no other search bit moved.
    EXPECT_EQ(s.GetOptions(), bits ^ kSearchCaseSensitive);
    KbdFrame()->RunCommandName("SetSearchCase(0)", false);
    EXPECT_EQ(s.GetOptions() & kSearchCaseSensitive, 0);
    KbdFrame()->RunCommandName("SetSearchRegExp(1)", false);
    EXPECT_NE(s.GetOptions() & kSearchRegex, 0);
    KbdFrame()->RunCommandName("RepeatReplace", false);
    EXPECT_EQ(s.lastOperation, 2);

    // The clipboard-append flag chooses between cut and append-then-delete.
    control->log.clear();
    KbdFrame()->RunCommandName("ClipAppendNextCut", false);
    KbdFrame()->RunCommandName("ClipMaybeAppendCut", false);
    KbdFrame()->RunCommandName("ClipReplaceNextCut", false);
    KbdFrame()->RunCommandName("ClipMaybeAppendCut", false);
    // The first cut runs with the append flag set and sends two actions, 21 and then 22. The
    // second runs after the flag is turned off and sends 18 alone. The flag commands themselves
    // log nothing.
    EXPECT_EQ(control->log, (std::vector<std::string>{"send 21", "send 22", "send 18"}));

    // Inquiries answer through the key context.
    SetText("abc\n");
    // Handlers are called directly by table index here, with a hand-made context. They find the
    // control through ctx.target and leave their answer in ctx.result.
    KbdTarget target{KbdEngine(), control.get()};
    KbdKeyContext ctx{};
    ctx.target = &target;
    CommandHandler(7)(0, &ctx);  // at the beginning of the line
    EXPECT_EQ(ctx.result, 1);
    EkMoveCursorTo(buffer->MasterView(), 1, 3);
    CommandHandler(7)(0, &ctx);
    EXPECT_EQ(ctx.result, 0);
    CommandHandler(99)(0, &ctx);  // outside the table: nothing
    // Block kind and the character at the cursor (a context value).
    KbdFrame()->RunCommandName("SetColumnBlock", false);
    // The argument is the block kind asked about: after SetColumnBlock kind 2 answers 1 and kind 0
    // answers 0, and SetInclusiveBlock makes kind 0 answer 1.
    CommandHandler(8)(2, &ctx);
    EXPECT_EQ(ctx.result, 1);
    CommandHandler(8)(0, &ctx);
    EXPECT_EQ(ctx.result, 0);
    KbdFrame()->RunCommandName("SetInclusiveBlock", false);
    CommandHandler(8)(0, &ctx);
    EXPECT_EQ(ctx.result, 1);
    EkMoveCursorTo(buffer->MasterView(), 1, 2);
    ctx.cellCount = 2;
    // A value takes two cells, the value itself and then its type tag. The cursor is at column 2
    // of "abc", so 'b' matches and 'x' does not.
    ctx.cells[0] = 'b';
    ctx.cells[1] = KBD_TAG_INTEGER;
    CommandHandler(9)(0, &ctx);
    EXPECT_EQ(ctx.result, 1);
    ctx.cells[0] = 'x';
    CommandHandler(9)(0, &ctx);
    EXPECT_EQ(ctx.result, 0);
    // Marks, undo grouping and the regular-expression switch.
    EXPECT_EQ(KbdFrame()->RunCommandName("SetTempPos", false), 1);
    EXPECT_EQ(int(EkGetTempPos(buffer->MasterView()).line), 1);
    EXPECT_EQ(KbdFrame()->RunCommandName("UndoGroupWithNone", false), 1);
    uint16_t regex = s.GetOptions() & kSearchRegex;
    KbdFrame()->RunCommandName("ToggleRegExp", false);
    EXPECT_NE(s.GetOptions() & kSearchRegex, regex);
}

TEST_F(KeyboardTest, TypingAndMacros) {
    // Ctrl+Shift+R records, typing goes through the editor scope's default key.
    Key('R', kCtrlShift);
    EXPECT_TRUE(KbdFrame()->Recording());
    Type("ab");
    Key(13);
    Type("C");
    Key(36, {}, kWmKeyDown, true);  // Home
    Key('R', kCtrlShift);
    EXPECT_FALSE(KbdFrame()->Recording());
    EXPECT_EQ(Text(*buffer), "ab\r\nC");
    // The five are a, b, Enter, C and Home; the two Ctrl+Shift+R strokes that start and stop the
    // recording are not part of it.
    EXPECT_EQ(KbdFrame()->MacroCount(), 5);
    // Played back on a second buffer: the same text.
    TEditBuffer other(nullptr, false, "", Path("O.java"));
    TestControl second(other);
    // Both the frame's callback and the focus must move to the second control, or the playback
    // would not reach the second buffer.
    KbdFrame()->topControl = [&] { return &second; };
    child.Focus(&second);
    Key('P', kCtrlShift);
    EXPECT_EQ(Text(other), "ab\r\nC");
    // Column 1, not 2 after the C, shows that the recorded Home was played as well.
    EXPECT_EQ(int(other.MasterView()->cursorColumn), 1);
    // The callback refers to locals of this test, so it and the focus go back to the fixture's
    // control before those are destroyed.
    KbdFrame()->topControl = [this] { return control.get(); };
    child.Focus(control.get());
}

TEST_F(KeyboardTest, LiteralCharacterScope) {
    EXPECT_EQ(Key('P', kCtrl), 1);  // LiteralChar without a value: the next key as it is
    EXPECT_EQ(Key(16, kShift), 0);  // Shift alone keeps literal mode
    Key('A');
    EXPECT_EQ(Text(*buffer), "a");
    // Literal mode lasts for one character, so Ctrl+P is pressed again before each. Ctrl+B is then
    // stored as 2, B being the second letter.
    Key('P', kCtrl);
    Key('B', kCtrl);  // Ctrl+B inserts the control character itself
    EXPECT_EQ(Text(*buffer), "a\x02");
    Key('P', kCtrl);
    EXPECT_EQ(Key(38), 1);  // an arrow inserts nothing and ends literal mode
    Key('Z', kCtrl);        // Ctrl+Z is undo again (of the one typing group)
    EXPECT_EQ(Text(*buffer), "");
}

TEST_F(KeyboardTest, KeymapsAndMenuShortcuts) {
    struct Item : IShortcutItem {
        Item(std::string n, std::vector<IShortcutItem*> s = {}) : name(std::move(n)), subs(std::move(s)) {}
        std::string Name() const override { return name; }
        std::vector<IShortcutItem*> Items() override { return subs; }
        void SetShortcut(int k, bool s, bool c, bool a) override {
            key = k;
            shift = s;
            ctrl = c;
            alt = a;
        }
        std::string name;
        std::vector<IShortcutItem*> subs;
        // Starts at -1 so that a shortcut that was not set differs from 0, which means the command
        // has none.
        int key = -1;
        bool shift = false, ctrl = false, alt = false;
    };
    Item copy("ClipCopy"), browse("BrowseSymbolAtCursor"), begin("SetBlockBeg"), gotoLine("GoToLine"),
        help("Help");
    Item edit("EditMenu", {&copy, &browse, &begin, &gotoLine, &help});
    // Items are matched to commands by name, and the shortcuts are filled in during this call. The
    // menu holds plain pointers to locals, so RemoveMenu has to run before the test returns.
    KbdFrame()->AddMenu(&edit);
    EXPECT_EQ(copy.key, 'C');
    EXPECT_TRUE(copy.ctrl && !copy.alt);
    EXPECT_EQ(browse.key, 188);  // Alt plus the comma key
    EXPECT_TRUE(browse.alt);
    EXPECT_EQ(begin.key, 0);  // two keys: no shortcut
    EXPECT_EQ(gotoLine.key, 'G');
    EXPECT_EQ(help.key, 112);

    // Switching the keymap updates the menu already registered: copy loses its key, and GoToLine
    // moves to Alt+G.
    Options().SetKeymap(3);  // the Emacs-style map
    EXPECT_EQ(copy.key, 0);
    EXPECT_EQ(gotoLine.key, 'G');
    EXPECT_TRUE(gotoLine.alt && !gotoLine.ctrl);
    SetText("abc\n");
    Key('F', kCtrl);  // forward one character
    EXPECT_EQ(int(buffer->MasterView()->cursorColumn), 2);
    // Ctrl+X only begins a two-key sequence. Were it not held open, the U would be typed into the
    // text and the comparison would fail.
    Key('X', kCtrl);
    Key('U');  // Ctrl+X u: undo (nothing to undo in the text)
    EXPECT_EQ(Text(*buffer), "abc\n");

    Options().SetKeymap(1);  // WordStar-style
    EkMoveCursorTo(buffer->MasterView(), 1, 1);
    EXPECT_EQ(Key('K', kCtrl), 1);
    // Completes the sequence that Ctrl+K began. With no block marked the text stays "abc", so the
    // following Ctrl+G takes the a and leaves "bc".
    EXPECT_EQ(Key('Y', kCtrl), 1);  // no block: nothing deleted
    EXPECT_EQ(Key('G', kCtrl), 1);  // delete the character at the cursor
    EXPECT_EQ(Text(*buffer), "bc\n");
    Options().SetKeymap(0);
    control->log.clear();
    Key('F', kCtrl);
    EXPECT_EQ(control->log.back(), "send 26");
    KbdFrame()->RemoveMenu(&edit);

    // Every command named in the four keymaps is in the command map.
    TCmdMapManager map("COMMANDMAP");
    std::set<std::string> names;
    for (int i = 0; i < map.Count(); ++i) {
        const char* name = map.Entries()[i].name;
        names.insert(name);
    }
    for (const char* file : {"INTERNAL.kbd", "CLASSIC.kbd", "TERZO.kbd", "EPSILON.kbd"}) {
        std::ifstream in(KbdResourcePath(file));
        ASSERT_TRUE(in) << file;
        std::string line;
        int bindings = 0;
        while (std::getline(in, line)) {
            // A binding line has the key, " = " and then commands separated by blanks; other lines
            // are passed over. The text after the three separator characters is split, and each
            // command is cut at its parenthesis, so SetMark(1) is looked up as SetMark.
            size_t eq = line.find(" = ");
            if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
            ++bindings;
            std::istringstream calls(line.substr(eq + 3));
            std::string call;
            while (calls >> call) EXPECT_EQ(names.count(call.substr(0, call.find('('))), 1u) << file << ": " << call;
        }
        // Ensures the loop really met bindings; a file in another format would otherwise pass
        // without a check.
        EXPECT_GT(bindings, 30) << file;
    }
}

TEST(KeyboardServices, TextToIntegerAndFatalStop) {
    struct Case {
        const char* text;
        int base;
        long value;
        int end;
    };
    // end is the offset of the first character not read, and 0 means nothing was accepted, as for
    // bases 1 and 37. Base 0 picks the base from the prefix: "0x1A" is 16 + 10 = 26 and "012" is 8
    // + 2 = 10, while an explicit base 10 refuses the leading zero. Too large a number is clamped
    // to plus or minus 2147483647, yet its digits are all read, so end is 11 or 12.
    for (Case c : {Case{"0x1A", 0, 26, 4}, {"012", 10, 0, 0}, {"012", 0, 10, 3}, {"-7", 0, -7, 2}, {"  $ff", 0, 255, 5},
                   {"0", 0, 0, 1}, {"x", 0, 0, 0}, {"99999999999", 0, 2147483647, 11}, {"-99999999999", 10, -2147483647, 12},
                   {"12", 1, 0, 0}, {"12", 37, 0, 0}, {"+-+5", 0, 5, 4}, {"z", 36, 35, 1}}) {
        const char* end = nullptr;
        EXPECT_EQ(TextToInteger(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.end) << c.text;
    }
    std::string shown;
    EditorHooks().ShowError = [&](const std::string& t) { shown = t; };
    // The message goes to the ShowError hook with its prefix before the exception leaves the call.
    EXPECT_THROW(KbdServiceTable().FatalStop("out of memory"), EKeyboardError);
    EXPECT_EQ(shown, "Keyboard engine error: out of memory");
    // This test has no fixture to clear the hooks, and the lambda refers to the local string.
    EditorHooks() = {};
}
