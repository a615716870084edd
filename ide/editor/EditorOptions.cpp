/*
 * Holds the editor's settings and the tables behind them. Colour presets are compact rows of
 * palette indices that are expanded into full tables on first use; one changeable copy of preset 0
 * is shared by new fonts and by options without a font. Font names come from an installed
 * enumerator or from fontconfig, and TEditorFont checks its name against that list, so the list
 * has to be filled before a font is created for a substitute to be found. Most setters of the
 * option and font objects announce changes through events. The remaining functions turn tab rack
 * texts and file names into values for the editor.
 */
#include "ide/editor/EditorOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "ide/editor/EditorErrors.h"
#include "ide/editor/Keyboard.h"
#include "platform/Process.h"

namespace ide::editor {

// The position here selects the row in kPresets, while the entry number selects the slot in the
// colour table. Reordering this list without the preset rows would give elements each other's
// colours.
const ColourElement kColourElements[20] = {
    {"Whitespace", 0, false},      {"Comment", 1, false},          {"Reserved word", 2, false},
    {"Identifier", 3, false},      {"Symbol", 4, false},           {"String", 5, false},
    {"Number", 6, false},          {"Hot link", 17, false},        {"Plain text", 14, false},
    {"Marked block", 15, true},    {"Search match", 16, false},    {"Execution point", 29, true},
    {"Active break", 30, true},    {"Disabled break", 31, true},   {"Invalid break", 32, true},
    {"Navigation line", 33, true}, {"Error line", 34, true},       {"Right margin", 38, true},
    {"Illegal", 12, false},        {"Preprocessor(IDL)", 11, false},
};

const uint32_t kPalette16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

namespace {

// Apart from D, the values are indices into kPalette16 and must keep its order: Grn is 2, which is
// 0x008000. D asks for the default colour and is never used as an index.
enum : int8_t { D = -1, Blk, Mar, Grn, Olv, Nav, Pur, Tea, Sil, Gry, Red, Lim, Yel, Blu, Fuc, Aqu, Wht };
// Style bits as stored in ColourEntry::style; they can be combined.
enum : uint8_t { N = 0, B = 1, I = 2, U = 4 };

struct PresetRow {
    // Signed, because D is -1.
    int8_t fg, bg;
    uint8_t style;
};

// Rows in the order of kColourElements, then the assembler entry (13).
constexpr PresetRow kPresets[4][21] = {
    // Defaults
    {{D, D, N}, {Grn, D, N}, {Nav, D, B}, {D, D, N}, {D, D, N}, {Blu, D, N}, {Blu, D, N}, {Blu, D, U},
     {D, D, N}, {D, D, N}, {D, Yel, N}, {Wht, Nav, N}, {Wht, Red, N}, {Red, Lim, N}, {Lim, Olv, N},
     {D, Yel, N}, {Wht, Mar, N}, {Sil, D, N}, {Red, D, N}, {Grn, D, N}, {Blk, D, N}},
    // Classic
    {{Sil, Nav, N}, {Sil, Nav, I}, {Wht, Nav, N}, {Yel, Nav, N}, {Lim, Nav, N}, {Aqu, Nav, N}, {Fuc, Nav, N},
     {Lim, Nav, U}, {Sil, Nav, N}, {Nav, Sil, N}, {Aqu, Blk, N}, {Blk, Aqu, N}, {Wht, Red, N}, {Red, Lim, N},
     {Lim, Olv, N}, {Aqu, Blk, N}, {Wht, Mar, N}, {Sil, Nav, N}, {Red, Nav, N}, {Sil, Nav, N}, {Lim, Nav, N}},
    // Twilight
    {{Wht, Blk, N}, {Lim, Blk, I}, {Aqu, Blk, B}, {Wht, Blk, N}, {Gry, Blk, N}, {Yel, Blk, N}, {Fuc, Blk, N},
     {Lim, Blk, U}, {Wht, Blk, N}, {Wht, Blu, N}, {Wht, Tea, N}, {Wht, Blu, N}, {Wht, Red, N}, {Wht, Olv, N},
     {Mar, Olv, N}, {Wht, Tea, N}, {Wht, Mar, N}, {Sil, Wht, N}, {Red, Blk, N}, {Grn, Blk, N}, {Lim, Blk, N}},
    // Ocean
    {{Blk, Aqu, N}, {Tea, Aqu, I}, {Blk, Aqu, B}, {Blu, Aqu, N}, {Blk, Aqu, N}, {Pur, Aqu, N}, {Olv, Aqu, N},
     {Lim, Aqu, U}, {Blu, Aqu, N}, {Aqu, Blu, N}, {Aqu, Gry, N}, {Wht, Blu, N}, {Wht, Red, N}, {Red, Lim, N},
     {Lim, Olv, N}, {Aqu, Gry, N}, {Wht, Mar, N}, {Gry, Wht, N}, {Red, Aqu, N}, {Blk, Aqu, N}, {Blu, Aqu, N}},
};

// A default colour still gets a real index, black for text and white for background, so the
// palette lookup stays in range. For {Grn, D, N} the result is foreground 0x008000, background
// 0xFFFFFF with index 15, and defaultBackground set.
ColourEntry MakeEntry(int fg, int bg, uint8_t style) {
    ColourEntry e{};
    e.style = style;
    e.defaultForeground = fg == D;
    e.defaultBackground = bg == D;
    e.foregroundIndex = static_cast<uint8_t>(fg == D ? Blk : fg);
    e.backgroundIndex = static_cast<uint8_t>(bg == D ? Wht : bg);
    e.foreground = kPalette16[e.foregroundIndex];
    e.background = kPalette16[e.backgroundIndex];
    return e;
}

ColourTable BuildPreset(int p) {
    ColourTable t;
    // The rows below set 21 of the 39 entries; the others keep this plain default.
    t.fill(MakeEntry(D, D, N));
    for (int i = 0; i < 20; ++i) {
        const PresetRow& r = kPresets[p][i];
        t[static_cast<size_t>(kColourElements[i].entry)] = MakeEntry(r.fg, r.bg, r.style);
    }
    const PresetRow& a = kPresets[p][20];
    t[13] = MakeEntry(a.fg, a.bg, a.style);
    // Where the palette index names another colour than the one painted.
    switch (p) {
        case 0:
            // The row for this entry is {D, D, N}, so both default flags remain set beside these
            // explicit colours.
            t[15].foreground = kPalette16[Wht];  // the marked block stores white on navy
            t[15].background = kPalette16[Nav];
            t[15].foregroundIndex = Wht;
            t[15].backgroundIndex = Nav;
            // Painted navy from the row, but the index names blue.
            t[29].backgroundIndex = Blu;
            break;
        case 1:
            // The indices are the reverse of the painted colours, which stay white on red.
            t[30].foregroundIndex = Red;
            t[30].backgroundIndex = Wht;
            break;
        case 2:
            // Painted grey, while the index names silver.
            t[4].foregroundIndex = Sil;
            t[17].foregroundIndex = Blu;
            break;
        case 3:
            t[38].foregroundIndex = Sil;
            break;
    }
    return t;
}

// Taken while the enumerator is replaced or copied and while the name list is replaced or cleared.
std::mutex gFontMutex;
FontEnumerator gEnumerator;
std::vector<std::string> gFontNames;
std::function<void(const std::string&)> gErrorReporter;

// Asks fc-list for fixed-pitch families, one per output line. If the program cannot start or the
// exchange fails, the result is empty, which EnumEditorFonts turns into an exception.
std::vector<std::string> FontconfigMonospaceFamilies() {
    platform::ProcessOptions o;
    o.program = "fc-list";
    o.arguments = {":spacing=mono", "family"};
    o.stdoutMode = platform::StreamMode::Pipe;
    o.stderrMode = platform::StreamMode::Null;
    std::string error;
    std::vector<std::string> names;
    auto p = platform::Process::Start(o, error);
    if (!p) return names;
    std::string out;
    if (!p->Communicate("", &out, nullptr, error, 10000)) out.clear();
    p->Wait();
    size_t at = 0;
    while (at < out.size()) {
        size_t nl = out.find('\n', at);
        // The last line may lack a newline; the end of the text then closes it.
        if (nl == std::string::npos) nl = out.size();
        std::string line = out.substr(at, nl - at);
        at = nl + 1;
        // A line can list several names of one family separated by commas; the first is kept.
        line = line.substr(0, line.find(','));
        if (!line.empty()) names.push_back(line);
    }
    return names;
}

}  // namespace

// The four tables are built together on the first call and are read-only afterwards. Numbers
// outside 0 to 3 give Classic.
const ColourTable& GetColorSpeedSetting(int preset) {
    static const ColourTable tables[4] = {BuildPreset(0), BuildPreset(1), BuildPreset(2), BuildPreset(3)};
    return tables[(preset >= 0 && preset < 4) ? preset : 1];
}

ColourTable& DefaultColourTable() {
    // A copy, so changes made through the returned reference leave preset 0 intact but show in
    // every font that points here.
    static ColourTable table = GetColorSpeedSetting(0);
    return table;
}

void SetFontEnumerator(FontEnumerator enumerator) {
    std::lock_guard<std::mutex> g(gFontMutex);
    gEnumerator = std::move(enumerator);
}

void EnumEditorFonts() {
    FontEnumerator e;
    {
        std::lock_guard<std::mutex> g(gFontMutex);
        // Copied so that it runs without the mutex: an enumerator that called SetFontEnumerator
        // under the lock would block on itself.
        e = gEnumerator;
    }
    // An installed enumerator replaces fontconfig entirely; when it returns nothing there is no
    // second attempt.
    std::vector<std::string> names = e ? e() : FontconfigMonospaceFamilies();
    // Vertical fonts (names starting with "@") are never editor fonts.
    std::erase_if(names, [](const std::string& n) { return n.empty() || n[0] == '@'; });
    // unique removes only neighbouring duplicates, so the names must be sorted first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::lock_guard<std::mutex> g(gFontMutex);
    // Stored before the check, so after a failure the list is empty and no longer holds the
    // earlier names.
    gFontNames = std::move(names);
    if (gFontNames.empty()) throw EEditorFontError("No fixed pitch fonts available for editor");
}

const std::vector<std::string>& EditorFontNames() { return gFontNames; }

void FreeEditorFonts() {
    std::lock_guard<std::mutex> g(gFontMutex);
    gFontNames.clear();
}

void SetOptionsErrorReporter(std::function<void(const std::string&)> reporter) { gErrorReporter = std::move(reporter); }

// ---- TEditorFont ----

TEditorFont::TEditorFont() : name_("Courier New"), size_(9), colours_(&DefaultColourTable()) { Rebuild(); }

// Replaces a name that is not in the list by Courier New, then Courier, then the first listed
// font. With an empty list the name is kept unchecked. Fires no event; the callers do that
// afterwards.
void TEditorFont::Rebuild() {
    const auto& names = EditorFontNames();
    if (!names.empty() && std::find(names.begin(), names.end(), name_) == names.end()) {
        auto has = [&](const char* n) { return std::find(names.begin(), names.end(), n) != names.end(); };
        name_ = has("Courier New") ? "Courier New" : has("Courier") ? "Courier" : names.front();
    }
}

void TEditorFont::SetName(const std::string& name) {
    name_ = name;
    Rebuild();
    // Fires even when the name is unchanged.
    change_.Fire(this);
}

void TEditorFont::SetSize(int size) {
    size_ = size;
    Rebuild();
    change_.Fire(this);
}

void TEditorFont::SetNameAndSize(const std::string& name, const std::string& sizeText) {
    int size = size_;
    if (!sizeText.empty()) {
        char* end = nullptr;
        long v = std::strtol(sizeText.c_str(), &end, 10);
        // The whole text must be a number from 5 to 1000: "12" is taken, while "12pt" and "4" keep
        // the old size.
        if (end && *end == '\0' && v >= 5 && v <= 1000) size = static_cast<int>(v);
    }
    // Compares the requested name before any substitution, so asking again for a font that was
    // replaced fires the event again.
    if (name == name_ && size == size_) return;
    name_ = name;
    size_ = size;
    Rebuild();
    change_.Fire(this);
}

// ---- tab rack ----

namespace {

bool IsRackSeparator(char c) { return c == '\t' || c == ' ' || c == ',' || c == '/' || c == ';'; }

[[noreturn]] void BadRack() { throw ETabRackError("Invalid tab rack"); }

}  // namespace

// Accepts 1 to 128 strictly rising stops from 1 to 1024. Separators may lead and may repeat, but a
// trailing one is an error: "2 4 " raises.
TabRack ParseTabRack(const std::string& text) {
    std::vector<int16_t> stops;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && IsRackSeparator(text[i])) ++i;
        if (i >= text.size()) break;
        const char* from = text.c_str() + i;
        const char* end = from;
        long v = TextToInteger(from, &end, 0);
        // No number could be read at this place.
        if (end == from) BadRack();
        i = static_cast<size_t>(end - text.c_str());
        if (i < text.size() && !IsRackSeparator(text[i])) BadRack();
        // Each stop must exceed the one before, so "4 4" fails, and so does a first stop of 0.
        if (v > 1024 || v <= (stops.empty() ? 0 : stops.back())) BadRack();
        if (stops.size() >= 128) BadRack();
        stops.push_back(static_cast<int16_t>(v));
        if (i < text.size()) {
            // A separator must be followed by another stop.
            size_t j = i;
            while (j < text.size() && IsRackSeparator(text[j])) ++j;
            if (j >= text.size()) BadRack();
        }
    }
    if (stops.empty()) BadRack();
    TabRack r;
    // A single number is a width, not a column: "8" gives the first stop 9 and interval 8. The
    // extra 1 must stay within the limit, so a lone 1024 is refused.
    if (stops.size() == 1) {
        if (stops[0] + 1 > 1024) BadRack();
        r.stops = {static_cast<int16_t>(stops[0] + 1)};
        r.interval = stops[0];
    } else {
        r.stops = stops;
        // Several numbers are columns, and the last gap becomes the interval: "5 9 13" gives 4.
        r.interval = static_cast<int16_t>(stops[stops.size() - 1] - stops[stops.size() - 2]);
    }
    r.count = static_cast<int16_t>(r.stops.size());
    return r;
}

std::string TabRackText(const TabRack& rack) {
    // Undoes the shift made by ParseTabRack, so stop 9 is written as "8". Longer racks come back
    // with single spaces whatever separators were typed.
    if (rack.stops.size() == 1) return std::to_string(rack.stops[0] - 1);
    std::string out;
    for (int16_t s : rack.stops) {
        if (!out.empty()) out += ' ';
        out += std::to_string(s);
    }
    return out;
}

// ---- TEditorOptions ----

int16_t GutterWidthFor(int captionButtonWidth) {
    // The upper bound keeps width + 1 within int16_t: 32766 gives 32767.
    if (captionButtonWidth < 18 || captionButtonWidth > 32766) return 19;
    return static_cast<int16_t>(captionButtonWidth + 1);
}

TEditorOptions::TEditorOptions()
    : mode_((1u << kOptInsert) | (1u << kOptAutoIndent) | (1u << kOptBackspaceUnindents) | (1u << kOptGroupUndo) |
            (1u << kOptOverwriteBlocks) | (1u << kOptCreateBackup) | (1u << kOptSyntaxHighlight) |
            (1u << kOptVisibleRightMargin)) {
    // Gives the first stop 3 and interval 2.
    tabRack_ = ParseTabRack("2");
    // The caption-button width of a desktop of the era.
    gutterWidth = GutterWidthFor(18);
    // Called only to have the shared colour table built by now.
    DefaultColourTable();
}

void TEditorOptions::SetOption(int bit, bool on) {
    // Goes through SetMode, so setting a bit that already has the wanted value fires nothing.
    uint32_t m = on ? (mode_ | (1u << bit)) : (mode_ & ~(1u << bit));
    SetMode(m);
}

void TEditorOptions::SetMode(uint32_t mode) {
    if (mode == mode_) return;
    mode_ = mode;
    Changed();
}

void TEditorOptions::SetKeymap(int n) {
    if (n == keymap_) return;
    keymap_ = n;
    // The keymap has its own event; OnChange listeners are not called.
    keymapEvent_.Fire(this);
}

void TEditorOptions::SetTerzoCursors(bool on) {
    if (on == terzoCursors_) return;
    terzoCursors_ = on;
    // Switching off returns all eight shapes to 0. No event is fired here.
    cursorShapes_ = on ? std::array<uint8_t, 8>{1, 2, 2, 2, 4, 3, 3, 3} : std::array<uint8_t, 8>{};
}

bool TEditorOptions::SetTabStopsText(const std::string& text) {
    try {
        // Assigned only after parsing succeeds, which is what keeps the old rack on an error.
        // Success does not fire the change event, so a caller that needs it calls Changed itself.
        tabRack_ = ParseTabRack(text);
        return true;
    } catch (const ETabRackError& e) {
        if (gErrorReporter) gErrorReporter(e.what());
        return false;
    }
}

// Does not create the font: until GetFont is called, the shared default table is returned.
ColourTable* TEditorOptions::GetColorSet() { return font_ ? font_->ColourSet() : &DefaultColourTable(); }

TEditorFont& TEditorOptions::GetFont() {
    // Created on first use, so the font list as it stands then decides whether the default name is
    // replaced.
    if (!font_) font_ = std::make_unique<TEditorFont>();
    return *font_;
}

const EditorPreset& GetEditorSpeedSetting(int preset) {
    // The option bits already contain kIdeModeBit. Preset 1 differs from 0 in the bits by
    // persistent instead of overwriting blocks (0x383 against 0x583); preset 2 adds trailing
    // blanks and the cursor beyond the end of file.
    static const EditorPreset presets[4] = {
        {"8", false, false, false, true, 0x100583, 0},
        {"8", false, false, false, true, 0x100383, 1},
        {"3", true, true, true, true, 0x1200A3, 2},
        {"8", false, false, false, true, 0x100583, 3},
    };
    return presets[(preset >= 1 && preset <= 3) ? preset : 0];
}

bool ExtensionInList(const std::string& fileName, const std::string& list) {
    size_t slash = fileName.find_last_of("\\/");
    size_t dot = fileName.rfind('.');
    // A dot before the last slash belongs to a directory, so "src.d/Makefile" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = fileName.substr(dot);
    auto lower = [](std::string s) {
        // tolower requires a value in the unsigned char range, hence the cast before the call.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    ext = lower(ext);
    size_t at = 0;
    while (at <= list.size()) {
        size_t semi = list.find(';', at);
        if (semi == std::string::npos) semi = list.size();
        std::string item;
        for (size_t i = at; i < semi; ++i)
            if (list[i] != ' ' && list[i] != '\t') item += list[i];
        // The extension keeps its dot, so the item gets one too: "A.JAVA" gives ".java" and
        // matches "java; class". Empty items, as after a trailing semicolon, are skipped.
        if (!item.empty() && lower("." + item) == ext) return true;
        at = semi + 1;
    }
    return false;
}

HighlighterChoice ChooseHighlighter(const TEditorOptions& options, const std::string& fileName) {
    HighlighterChoice c{options.Mode() | kIdeModeBit, 0};
    // With highlighting off the mode word is still complete; just the highlighter stays 0.
    if (!options.GetOption(kOptSyntaxHighlight)) return c;
    // The first matching list wins, so an extension entered under both IDL and SQL gets 4.
    if (ExtensionInList(fileName, options.javaExtensions) || ExtensionInList(fileName, options.cExtensions))
        c.highlighter = 1;
    else if (ExtensionInList(fileName, options.idlExtensions))
        c.highlighter = 4;
    else if (ExtensionInList(fileName, options.sqlExtensions))
        c.highlighter = 3;
    return c;
}

}  // namespace ide::editor
