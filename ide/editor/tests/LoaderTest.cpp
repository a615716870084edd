// The kernel binding: counted loading, failures, callbacks, word characters;
// the options: tab racks, extension lists, presets, fonts.
#include <gtest/gtest.h>

#include "ide/editor/CodePage.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditorErrors.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/Highlighters.h"
#include "ide/editor/Module.h"

using namespace ide::editor;

namespace {

// The destructor puts TWEDIT_DIR back, not the directory that was set before, so nested guards
// work only because the outer one also uses TWEDIT_DIR.
struct LibraryDir {
    explicit LibraryDir(const char* dir) { EdSetLibraryDirectory(dir); }
    ~LibraryDir() { EdSetLibraryDirectory(TWEDIT_DIR); }
};

}  // namespace

// Loading is counted, so the test loads twice and unloads twice. Only the second unload may drop
// the kernel pointer and the options, and an extra unload at 0 must not push the count below zero.
TEST(KernelLoader, CountsLoadsAndUnloads) {
    LibraryDir d(TWEDIT_DIR);
    ASSERT_EQ(EdKernelLoadCount(), 0);
    EdKernelUnload();  // at count 0: nothing
    EXPECT_EQ(EdKernelLoadCount(), 0);
    EdKernelLoad();
    EkKernel* k = Binding().kernel;
    ASSERT_NE(k, nullptr);
    EdKernelLoad();
    EXPECT_EQ(EdKernelLoadCount(), 2);
    EdKernelUnload();
    // One of two loads is still open here, so the very same kernel must stay, not a freshly
    // created one.
    EXPECT_EQ(Binding().kernel, k);
    EXPECT_NE(Binding().editorOptions, nullptr);
    for (uint8_t id : {1, 2, 3, 4}) EXPECT_NE(EdHighlighter(id), nullptr) << int(id);
    // Every buffer entry goes through the critical section.
    EkView* v = static_cast<EkView*>(std::calloc(1, sizeof(EkView)));
    // The view was allocated zeroed, so a buffer pointer found after this call can only have been
    // stored by it.
    EdCreateKernelBuffer(k, v);
    EXPECT_NE(v->buffer, nullptr);
    EdDestroyKernelBuffer(k, v);
    EXPECT_EQ(v->buffer, nullptr);
    std::free(v);
    EdKernelUnload();
    EXPECT_EQ(EdKernelLoadCount(), 0);
    EXPECT_EQ(Binding().kernel, nullptr);
    EXPECT_EQ(Binding().editorOptions, nullptr);
}

// Each failure is followed by a check that the count is still 0, since a half-finished load that
// kept its count would make the next load skip its work.
TEST(KernelLoader, FailuresLeaveNothingLoaded) {
    LibraryDir outer(TWEDIT_DIR);
    {
        // This guard ends with the inner block and puts TWEDIT_DIR back before the next failure is
        // tried.
        LibraryDir d(WRONG_KERNEL_DIR);
        try {
            EdKernelLoad();
            // FAIL returns from the test at once, and the guards still restore the directory on
            // the way out.
            FAIL() << "loaded";
        } catch (const EEditorError& e) {
            EXPECT_STREQ(e.what(), "Loaded wrong version of VANTORED.DLL");
        }
        EXPECT_EQ(EdKernelLoadCount(), 0);
        EXPECT_EQ(Binding().editorOptions, nullptr);
    }
    {
        LibraryDir d("/nonexistent/dir");
        try {
            EdKernelLoad();
            FAIL() << "loaded";
        } catch (const EEditorError& e) {
            EXPECT_EQ(std::string(e.what()), "Can't load /nonexistent/dir/libtwedit.so");
        }
    }
    {
        // No fixed-pitch font.
        SetFontEnumerator([] { return std::vector<std::string>{}; });
        // The library itself is good here and only the font list is empty, so the error must be
        // the font one.
        EXPECT_THROW(EdKernelLoad(), EEditorFontError);
        // The enumerator has to be reset before the last part of the test, whose load needs to
        // find a font again.
        SetFontEnumerator(nullptr);
        EXPECT_EQ(EdKernelLoadCount(), 0);
    }
    // A later load starts again from the start.
    EdKernelLoad();
    // The count is 1 and not 4, so the three failed attempts left no trace in it.
    EXPECT_EQ(EdKernelLoadCount(), 1);
    EdKernelUnload();
}

// The code page is selected before each load and the kernel is unloaded after it, so every case
// runs with a kernel that was set up for its own page.
TEST(KernelLoader, CallbacksAndWordCharacters) {
    LibraryDir d(TWEDIT_DIR);
    struct Case {
        unsigned codePage;
        int c;
        bool word;
    };
    // The same byte changes its meaning with the page: 0xB1 is the plus-minus sign in 1252 but a
    // half-width katakana letter in 932, and 0x81 starts a double-byte character only in 932. 0xD7
    // is the multiplication sign, so it is no word character although its neighbours are letters.
    const Case cases[] = {
        {kCodePage1252, 'a', true},  {kCodePage1252, '_', true},  {kCodePage1252, '7', true},
        {kCodePage1252, 0xE9, true}, {kCodePage1252, 0xB1, false}, {kCodePage1252, 0xD7, false},
        {kCodePage932, 0xB1, true},  {kCodePage932, 0x81, true},  {kCodePage932, 0xE9, true},
        {kCodePage932, 0x80, false}, {kCodePageUtf8, 0xC3, true},  {kCodePageUtf8, '(', false},
    };
    for (const Case& t : cases) {
        ASSERT_TRUE(CodePage::Select(t.codePage));
        EdKernelLoad();
        EXPECT_EQ(EdIsWordChar(t.c) != 0, t.word) << t.codePage << " " << t.c;
        EXPECT_EQ(Binding().kernel->doubleByte, t.codePage == kCodePage932 ? 1 : 0);
        EdKernelUnload();
    }
    CodePage::Select(kCodePage1252);
    EdKernelLoad();
    // 256 lies just past the byte range and has to be answered with false.
    EXPECT_FALSE(EdIsWordChar(256));
    // Tab and blank are neither word characters nor delimiters, while the bracket below is a
    // delimiter.
    EXPECT_FALSE(EdIsDelimiter(9));
    EXPECT_FALSE(EdIsDelimiter(32));
    EXPECT_TRUE(EdIsDelimiter('('));
    // In 1252 these pairs do not share one offset: 0xE9 and 0xC9 are 0x20 apart, 0x8A and 0x9A
    // only 0x10.
    EXPECT_EQ(EdToUpper(0xE9), 0xC9);
    EXPECT_EQ(EdToLower(0x8A), 0x9A);
    EXPECT_TRUE(EdIsUpper(0xDE));
    EXPECT_FALSE(EdIsLeadByte(0x81));
    EdKernelUnload();
}

// The identifier sets are shared state that the test rebuilds by hand after each change of the
// code page, before it looks into them.
TEST(CodePageTable, LeadBytesAndIdentifierSets) {
    CodePage::Select(kCodePage932);
    RebuildIdentSets();
    const CodePage& j = CodePage::Current();
    EXPECT_TRUE(j.DoubleByte());
    // Lead bytes of 932 come in two ranges with the half-width katakana between them, so 0xA1 must
    // not count as one.
    EXPECT_TRUE(j.IsLeadByte(0x81) && j.IsLeadByte(0xFC) && !j.IsLeadByte(0xA1));
    EXPECT_TRUE(IdentSets().identStart.test(0xB1));
    CodePage::Select(kCodePage1252);
    RebuildIdentSets();
    const CodePage& w = CodePage::Current();
    for (int c = 0; c < 256; ++c) EXPECT_FALSE(w.IsLeadByte(c));
    EXPECT_FALSE(IdentSets().identStart.test(0xB1));
    EXPECT_TRUE(IdentSets().identStart.test(0xE9));
    EXPECT_FALSE(IdentSets().identStart.test('5'));
    EXPECT_TRUE(IdentSets().qualifiedNameOrBlank.test(' '));
    EXPECT_TRUE(IdentSets().qualifiedName.test('^'));
    // A page that is not supported is refused through the return value.
    EXPECT_FALSE(CodePage::Select(437));
}

TEST(EditorOptionsTest, TabRacks) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int16_t> stops;
        int interval;
        const char* back;
    };
    // The interval is the distance between the last two stops, so 2 4 5 10 gives 5. A single
    // number is a width instead: 8 gives one stop at column 9 and the interval 8. 010 is read as
    // octal, hence 8. Equal or falling stops, 2000, a trailing blank, a stray letter and an empty
    // text are refused.
    const Case cases[] = {
        {"8", true, {9}, 8, "8"},
        {"4 8 12", true, {4, 8, 12}, 4, "4 8 12"},
        {"2,4;5/10", true, {2, 4, 5, 10}, 5, "2 4 5 10"},
        {"0x10 $20", true, {16, 32}, 16, "16 32"},
        {"010 12", true, {8, 12}, 4, "8 12"},
        {"4 4", false, {}, 0, nullptr},
        {"8 4", false, {}, 0, nullptr},
        {"2000", false, {}, 0, nullptr},
        {"4 8 ", false, {}, 0, nullptr},
        {"4x", false, {}, 0, nullptr},
        {"", false, {}, 0, nullptr},
    };
    std::string shown;
    SetOptionsErrorReporter([&](const std::string& m) { shown = m; });
    for (const Case& c : cases) {
        // Fresh options for each case, so that a refused text can be compared with the default
        // rack.
        TEditorOptions o;
        shown.clear();
        EXPECT_EQ(o.SetTabStopsText(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(o.Tabs().stops, c.stops) << c.text;
            EXPECT_EQ(o.Tabs().interval, c.interval) << c.text;
            EXPECT_EQ(o.GetTabStopsText(), c.back);
        } else {
            EXPECT_EQ(shown, "Invalid tab rack") << c.text;
            EXPECT_EQ(o.GetTabStopsText(), "2");  // the old rack stays
        }
    }
    // The reporter refers to a local string, so it has to be removed before the test returns.
    SetOptionsErrorReporter(nullptr);
}

TEST(EditorOptionsTest, DefaultsAndHighlighterChoice) {
    TEditorOptions o;
    EXPECT_EQ(o.Mode(), 0x7513u);
    EXPECT_EQ(o.undoLimit, 32767);
    EXPECT_EQ(o.blockIndent, 2);
    EXPECT_EQ(o.gutterWidth, 19);
    struct Case {
        const char* file;
        uint8_t id;
    };
    // Extensions match in either case, and a dot in the folder part does not start one: the name
    // with the backslash gets no highlighter.
    for (Case c : {Case{"A.JAVA", 1}, {"x.cpp", 1}, {"a.pas", 0}, {"s.IDL", 4}, {"q.sql", 3}, {"noext", 0},
                   {"dir.java\\file", 0}, {"k.class", 1}}) {
        HighlighterChoice h = ChooseHighlighter(o, c.file);
        EXPECT_EQ(h.highlighter, c.id) << c.file;
        EXPECT_EQ(h.modeWord, o.Mode() | 0x100000u);
    }
    // Blanks inside a list entry do not count, so the entry written as h xx matches hxx.
    EXPECT_TRUE(ExtensionInList("a.hxx", " c ; h xx"));
    int fired = 0;
    struct Counter {
        int* n;
        void On(void*) { ++*n; }
    } counter{&fired};
    o.OnChange().Add<&Counter::On>(&counter);
    o.SetOption(kOptSyntaxHighlight, false);
    o.SetOption(kOptSyntaxHighlight, false);  // unchanged: no event
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(ChooseHighlighter(o, "A.java").highlighter, 0);
    // The counter is destroyed before the options are, so it must leave the event first.
    o.OnChange().Remove<&Counter::On>(&counter);
    EXPECT_EQ(GutterWidthFor(17), 19);
    EXPECT_EQ(GutterWidthFor(24), 25);
    o.SetTerzoCursors(true);
    EXPECT_EQ(o.CursorShapes()[4], 4);
}

TEST(EditorOptionsTest, PresetsSearchAndFonts) {
    EXPECT_EQ(GetEditorSpeedSetting(2).optionBits, 0x1200A3u);
    EXPECT_EQ(GetEditorSpeedSetting(9).optionBits, 0x100583u);
    // An index outside the table falls back to entry 1.
    EXPECT_EQ(&GetColorSpeedSetting(7), &GetColorSpeedSetting(1));
    const ColourTable& d = GetColorSpeedSetting(0);
    EXPECT_EQ(int{d[2].style}, 1);  // reserved words bold
    EXPECT_EQ(uint32_t{d[2].foreground}, 0x000080u);
    EXPECT_TRUE(d[0].defaultForeground && d[0].defaultBackground);
    EXPECT_EQ(uint32_t{d[15].foreground}, 0xFFFFFFu);  // marked block behind the default bytes
    EXPECT_EQ(int{d[29].backgroundIndex}, 12);
    EXPECT_EQ(uint32_t{d[29].background}, 0x000080u);
    EXPECT_EQ(int{GetColorSpeedSetting(3)[38].foregroundIndex}, 7);
    EXPECT_EQ(uint32_t{GetColorSpeedSetting(2)[13].foreground}, 0x00FF00u);

    TSearchOptions s;
    EXPECT_EQ(s.GetOptions(), 7);
    EXPECT_EQ(s.KernelOptions(), 7);
    s.promptOnReplace = false;
    // Switching the prompt off adds 0x40 for the kernel alone: 7 becomes 0x47, while GetOptions
    // below shows 0x0F without that bit.
    EXPECT_EQ(s.KernelOptions(), 0x47);
    s.ToggleOptions(kSearchCaseSensitive);
    EXPECT_EQ(s.GetOptions(), 0x0F);

    SetFontEnumerator([] { return std::vector<std::string>{"Mono B", "Courier New", "@Vertical", "Mono A"}; });
    EnumEditorFonts();
    // The list comes out sorted, and the name with the leading @, which marks a font turned for
    // vertical text, is left out.
    EXPECT_EQ(EditorFontNames(), (std::vector<std::string>{"Courier New", "Mono A", "Mono B"}));
    TEditorFont f;
    f.SetName("Not Installed");
    EXPECT_EQ(f.Name(), "Courier New");
    f.SetNameAndSize("Mono A", "4");
    // A size that is too small and, below, one that is not a number both end at 9.
    EXPECT_EQ(f.Size(), 9);
    f.SetNameAndSize("Mono A", "x1");
    EXPECT_EQ(f.Size(), 9);
    f.SetNameAndSize("Mono A", "12");
    EXPECT_EQ(f.Size(), 12);
    SetFontEnumerator([] { return std::vector<std::string>{"Only Mono"}; });
    EnumEditorFonts();
    f.SetName("Courier");
    // With Courier New missing as well, the fallback is a font that is installed.
    EXPECT_EQ(f.Name(), "Only Mono");
    SetFontEnumerator(nullptr);
    // The list still holds the invented font, so it is freed for the tests that follow.
    FreeEditorFonts();
}
