// The editor's option objects: editing modes, tab rack, margins, keymap and
// highlighter choice (TEditorOptions), the display font with its colour set
// (TEditorFont) and the search and replace settings (TSearchOptions).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/util/Event.h"

namespace ide::editor {

// Option bits (TEditorOptions::GetOption / SetOption take the bit number).
enum EditorOptionBit : int {
    kOptInsert = 0,
    kOptAutoIndent = 1,
    kOptUseTab = 2,
    kOptBackspaceUnindents = 4,
    kOptKeepTrailingBlanks = 5,
    kOptOptimalFill = 6,
    kOptCursorThroughTabs = 7,
    kOptGroupUndo = 8,
    kOptPersistentBlocks = 9,
    kOptOverwriteBlocks = 10,
    kOptCreateBackup = 12,
    kOptSyntaxHighlight = 13,
    kOptVisibleRightMargin = 14,
    kOptSmartTab = 15,
    kOptBeyondEof = 17,
    kOptUndoAfterSave = 18,
};

// The kernel's extra mode bit that the IDE always adds.
constexpr uint32_t kIdeModeBit = 0x100000;

constexpr int kColourEntries = 39;

// One colour entry (13 bytes packed in the option file's layout). Colours are
// 0xRRGGBB.
#pragma pack(push, 1)
struct ColourEntry {
    uint8_t style;  // 1 bold, 2 italic, 4 underline
    uint32_t foreground;
    uint32_t background;
    uint8_t defaultForeground;
    uint8_t defaultBackground;
    uint8_t foregroundIndex;
    uint8_t backgroundIndex;
};
#pragma pack(pop)
static_assert(sizeof(ColourEntry) == 13);
using ColourTable = std::array<ColourEntry, kColourEntries>;

// The 20 named colour elements in their order: name and entry.
struct ColourElement {
    const char* name;
    int entry;
    bool noTextAttributes;  // the dialog takes bold/italic/underline away
};
extern const ColourElement kColourElements[20];
// The standard 16-colour palette (0 black ... 15 white), 0xRRGGBB.
extern const uint32_t kPalette16[16];

// Preset colour table: 0 Defaults, 1 Classic, 2 Twilight, 3 Ocean; any other number gives 1.
const ColourTable& GetColorSpeedSetting(int preset);
// The process-wide default colour table (a copy of preset 0 made when the
// first editor options are created).
ColourTable& DefaultColourTable();

// The list of usable (fixed-pitch) editor fonts. The enumerator can be
// replaced (the widgets layer installs one over its font database; tests
// install their own); the default asks fontconfig.
using FontEnumerator = std::function<std::vector<std::string>()>;
void SetFontEnumerator(FontEnumerator enumerator);
// Fills the process-wide list; raises EEditorFontError when it is empty.
void EnumEditorFonts();
const std::vector<std::string>& EditorFontNames();
void FreeEditorFonts();

class TEditorFont {
public:
    TEditorFont();
    const std::string& Name() const { return name_; }
    int Size() const { return size_; }
    void SetName(const std::string& name);
    void SetSize(int size);
    // Ignores a size text that is not a number or below 5; does nothing when
    // both values stay the same.
    void SetNameAndSize(const std::string& name, const std::string& sizeText);
    ColourTable* ColourSet() const { return colours_; }
    void SetColourSet(ColourTable* table) { colours_ = table; }
    ide::Event& OnChange() { return change_; }

private:
    void Rebuild();
    std::string name_;
    int size_;
    ColourTable* colours_;
    ide::Event change_;
};

struct TabRack {
    int16_t count = 0;
    int16_t interval = 0;
    std::vector<int16_t> stops;
};
// Parses a tab rack text; raises ETabRackError "Invalid tab rack".
TabRack ParseTabRack(const std::string& text);
std::string TabRackText(const TabRack& rack);

class TEditorOptions {
public:
    TEditorOptions();  // the start-up defaults of the editor subsystem

    bool GetOption(int bit) const { return (mode_ >> bit) & 1u; }
    void SetOption(int bit, bool on);
    uint32_t Mode() const { return mode_; }
    void SetMode(uint32_t mode);

    int Keymap() const { return keymap_; }
    void SetKeymap(int n);
    bool TerzoCursors() const { return terzoCursors_; }
    void SetTerzoCursors(bool on);
    const std::array<uint8_t, 8>& CursorShapes() const { return cursorShapes_; }

    std::string GetTabStopsText() const { return TabRackText(tabRack_); }
    // False (and the old rack kept) for an invalid text; the error is shown
    // through the error reporter.
    bool SetTabStopsText(const std::string& text);
    const TabRack& Tabs() const { return tabRack_; }

    ColourTable* GetColorSet();
    TEditorFont& GetFont();
    void Changed() { change_.Fire(this); }
    ide::Event& OnChange() { return change_; }
    ide::Event& OnKeymap() { return keymapEvent_; }

    // Plain values, read and written by the options file and dialog.
    int32_t undoLimit = 32767;
    bool terzoRegularExpressions = false;
    bool doubleClickLine = false;
    bool preserveLineEnds = true;
    bool forceCutCopyEnabled = false;
    bool fullZoom = false;
    int16_t blockIndent = 2;
    std::string javaExtensions = "java;class";
    std::string idlExtensions = "idl";
    std::string sqlExtensions = "sql";
    std::string cExtensions = "ppr;cpp;c;hpp;h;cxx;hxx";
    int16_t rightMargin = 80;
    int16_t gutterWidth = 19;
    bool visibleGutter = true;
    bool findTextAtCursor = false;
    uint8_t editorSpeedSetting = 0;
    uint8_t colorSpeedSetting = 0;

private:
    TabRack tabRack_;
    uint32_t mode_;
    int keymap_ = 0;
    bool terzoCursors_ = false;
    std::array<uint8_t, 8> cursorShapes_{};
    std::unique_ptr<TEditorFont> font_;
    ide::Event change_;
    ide::Event keymapEvent_;
};

// Gutter width from the caption-button width: width + 1, or 19 when the
// width is below 18 or above 32766.
int16_t GutterWidthFor(int captionButtonWidth);

// A preset of the editor page: 0 default, 1 classic, 2 emulation, 3 second
// emulation; other numbers give 0.
struct EditorPreset {
    const char* tabRack;
    bool terzoPatterns;
    bool terzoCursors;
    bool forceCutCopy;
    bool preserveLineEnds;
    uint32_t optionBits;
    int keymap;
};
const EditorPreset& GetEditorSpeedSetting(int preset);

// True when the file name's extension is one of the ";"-separated items.
bool ExtensionInList(const std::string& fileName, const std::string& list);

struct HighlighterChoice {
    uint32_t modeWord;   // option bits with the IDE bit added
    uint8_t highlighter; // 0 none, 1 Java (and C/C++), 4 IDL, 3 SQL
};
HighlighterChoice ChooseHighlighter(const TEditorOptions& options, const std::string& fileName);

// Search option bits.
enum SearchBit : uint16_t {
    kSearchGlobal = 0x01,
    kSearchFromCursor = 0x02,
    kSearchForward = 0x04,
    kSearchCaseSensitive = 0x08,
    kSearchWholeWords = 0x10,
    kSearchRegex = 0x20,
    kSearchNoPrompt = 0x40,
};

class TSearchOptions {
public:
    uint16_t GetOptions() const { return options_; }
    void SetOptions(uint16_t bits) { options_ = bits; }
    void ToggleOptions(uint16_t mask) { options_ ^= mask; }
    // The bits for the kernel: 0x40 set unless prompting on replace.
    uint16_t KernelOptions() const {
        return static_cast<uint16_t>(promptOnReplace ? (options_ & ~kSearchNoPrompt) : (options_ | kSearchNoPrompt));
    }

    std::string searchText;
    std::string replaceText;
    bool replaceAll = false;
    bool promptOnReplace = true;
    uint8_t lastOperation = 0;  // 1 search, 2 replace

private:
    uint16_t options_ = 7;
};

// Reports errors that the options handle themselves (an invalid tab rack);
// the application's exception display installs itself here.
void SetOptionsErrorReporter(std::function<void(const std::string&)> reporter);

}  // namespace ide::editor
