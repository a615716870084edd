/*
 * Edits the environment, editor and browser options in one tabbed dialog. The constructor builds
 * the pages, LoadAll copies the option objects into the controls, and StoreAll copies them back
 * after OK, so cancelling leaves the options these controls stand for unchanged. Many check boxes
 * and radio buttons have no member of their own and are looked up by caption, which makes the
 * caption text a key shared by building, loading and storing. The loading_ flag keeps the colour
 * handlers quiet while code sets the controls. ExecuteOnPage runs the whole sequence and then
 * saves the options.
 */
#include "ide/app/EnvDialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "ide/app/EnvOpts.h"
#include "ide/app/EnvironmentOptions.h"
#include "ide/app/OptionValues.h"
#include "ide/controls/BrowseFolder.h"
#include "ide/controls/EditPath.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/StringList.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/FileDialogs.h"

namespace ide::app {

using controls::mrCancel;
using controls::mrOK;

// The row number is also the slot in modeChecks_. The two EdDispPage rows get no slot there and
// are found by caption, so their text must match the boxes made in BuildDisplay letter for letter,
// ampersand included.
const TModeBox kModeBoxes[16] = {
    {1, "&Insert mode", EditorPage},          {2, "&Auto indent mode", EditorPage},
    {4, "Use tab cha&racter", EditorPage},    {16, "Backspace &unindents", EditorPage},
    {32, "&Keep trailing blanks", EditorPage}, {64, "&Optimal fill", EditorPage},
    {128, "&Cursor through tabs", EditorPage}, {256, "&Group undo", EditorPage},
    {512, "&Persistent blocks", EditorPage},  {1024, "Over&write blocks", EditorPage},
    {4096, "Create &backup file", EdDispPage}, {8192, "Use &syntax highlight", EditorPage},
    {16384, "&Visible right margin", EdDispPage}, {32768, "S&mart tab", EditorPage},
    {131072, "Cursor beyond &EOF", EditorPage}, {262144, "Undo after sa&ve", EditorPage},
};

namespace {

struct PageInfo {
    const char* caption;
    int help;
};
// The order is the page order: the constructor adds the tabs from this table, while the Build
// methods and PageChanged use the same positions as indexes. A row moved here has to move in the
// page constants too.
const PageInfo kPages[kEnvPageCount] = {
    {"Paths", 24948},   {"Compiler", 25071}, {"Run/Debug", 0},     {"Remote Debugging", 0},
    {"Editor", 25072},  {"Display", 25073},  {"Colors", 25074},    {"Wayfinder", 25075},
    {"Code Style", 24950}, {"Code Kenwise", 25079}, {"Servlets", 0}, {"IDL", 0},
};

// The position is the colour index: StoreElement uses the chosen row directly as an index into
// kPalette16, so the order must match that palette.
const char* const kColourNames[16] = {"Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal", "Gray",
                                      "Silver", "Red", "Lime", "Yellow", "Blue", "Fuchsia", "Aqua", "White"};

std::vector<std::string> History(THistoryIndex index) {
    std::vector<std::string> items;
    StringList& list = GetHistoryList(index);
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    return items;
}

void FillCombo(ui::ComboBox& box, THistoryIndex index, const std::string& text) {
    // The items go in before the text, and the text need not be among them: the current option
    // value is shown even when the history does not hold it.
    box.SetItems(History(index));
    box.SetText(text);
}

std::string Trim(const std::string& s) {
    // For "  a b " the first other character is at 2 and the last at 4, so three characters are
    // kept: "a b". When b finds nothing the text is blank, and the result is empty without e being
    // used.
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool SameText(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal takes its length from a alone and would read
    // past the end of a shorter b. The casts are needed because tolower is undefined for negative
    // char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The platform's conversion error for a field that must hold a number.
bool ReadNumber(const std::string& text, int32_t& value, std::string& error) {
    if (ParseOptionInt(text, value)) return true;
    error = "'" + text + "' is not a valid integer value";
    return false;
}

std::string Seconds(int ms) {
    // Slider positions are in milliseconds; 1500 comes out as "1.50".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", ms / 1000.0);
    return buf;
}

std::string JoinNative(const std::vector<std::string>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) out += (i ? ";" : "") + ToNativePath(entries[i]);
    return out;
}

// Both example tables are indexed by the style number that the code style options hold, 0 or 1, in
// the order of the radio buttons.
const char* const kBraceExamples[2] = {"public void foo() {\r\n}", "public void foo()\r\n{\r\n}"};
const char* const kEventExamples[2] = {
    "class Foo {\r\n private void twInit() {\r\n  addListener(new Adapter(this));\r\n }\r\n}\r\nclass Adapter {\r\n ...\r\n}",
    "class Foo {\r\n private void twInit() {\r\n  addListener(new Listener() {\r\n   ...\r\n  });\r\n }\r\n}"};

}  // namespace

// Chooses the page to open on: the remembered one if the mask shows it, otherwise the first
// visible page counted from 1, with page 0 tried last because the final step wraps round to it.
// With mask 0x11 and remembered page 3, bit 3 is clear, so the search passes 1, 2 and 3 and
// returns 4. An empty mask gives 0.
int FirstPageToShow(uint16_t mask, int remembered) {
    if (remembered >= 0 && remembered < kEnvPageCount && (mask >> remembered) & 1) return remembered;
    for (int i = 1; i <= kEnvPageCount; ++i) {
        int p = i % kEnvPageCount;
        if ((mask >> p) & 1) return p;
    }
    return 0;
}

// Looks a control up by its exact caption. Callers such as UpdateRemoteDebugging use the result
// without testing it, so a caption changed in a Build method has to be changed at its lookups as
// well.
ui::CheckBox* TEnvDialog::Check(const std::string& caption) { return build_.Check(caption); }
ui::RadioButton* TEnvDialog::Radio(const std::string& caption) { return build_.Radio(caption); }

TEnvDialog::TEnvDialog(TEnvDialogContext context)
    : TSizeableDialog(520, 470), ok(this), cancel(this), help(this), ctx_(std::move(context)), pages_(this) {
    SetCaption("Environment Options");
    pages_.name = "PageControl1";
    // The tabs have to exist before the Build methods run, since each of those asks pages_ for its
    // page.
    for (const auto& p : kPages) pages_.AddPage(p.caption);
    BuildPaths();
    BuildCompiler();
    BuildRunDebug();
    BuildRemote();
    BuildEditor();
    BuildDisplay();
    BuildColors();
    BuildBrowser();
    BuildCodeStyle();
    BuildKenwise();
    BuildServlets();
    BuildIdl();
    ok.SetCaption("OK");
    ok.SetDefault(true);
    cancel.SetCaption("Cancel");
    cancel.SetCancel(true);
    cancel.modalResult = mrCancel;
    help.SetCaption("&Help");
    // OK gets no modal result of its own, unlike Cancel: OkClicked decides whether the dialog may
    // close, so a bad field can keep it open.
    ok.OnClick = [this](ui::Button&) { OkClicked(); };
    BindModalButton(cancel);
    pages_.OnChange = [this](ui::TabControl&) { PageChanged(); };
    ui::SetResizeHandler(*this, [this] {
        // At 520 by 470 the pages take 508 by 420, and the three buttons start at x 250, 338 and
        // 426 on y 432. The buttons are placed from the right and bottom edges, the pages take up
        // the rest.
        int w = ClientWidth(), h = ClientHeight();
        pages_.SetBounds(6, 6, w - 12, h - 50);
        ok.SetBounds(w - 270, h - 38, 80, 28);
        cancel.SetBounds(w - 182, h - 38, 80, 28);
        help.SetBounds(w - 94, h - 38, 80, 28);
    });
    SetBounds(0, 0, 520, 470);
}

TEnvDialog::~TEnvDialog() {
    // The callback points into this dialog, so it is removed before the controls are torn down and
    // a page change on the way cannot reach PageChanged.
    pages_.OnChange = nullptr;
    // The controls go before the pages that hold them.
    build_.Clear();
}

// ---- building the pages -------------------------------------------------------------------

void TEnvDialog::BuildPaths() {
    ui::Control& p = pages_.Page(PathsPage);
    ComboBoxJDK = &build_.AddCombo(p, "Target &JDK:", 10, 10, 240, 110);
    ComboBoxJDK->SetDropDownList(true);
    ui::Button& define = build_.AddButton(p, "&Define...", 370, 9);
    define.OnClick = [this](ui::Button&) {
        if (!ctx_.libraryDialog) return;
        std::string name = ComboBoxJDK->Text();
        if (!ctx_.libraryDialog(0, name)) return;
        // The list is read afresh because the library dialog may have added or removed JDKs. The
        // name goes in as the current choice and is selected again afterwards as the dialog left
        // it.
        std::vector<std::string> names;
        for (auto& j : ants::Jdks()) names.push_back(j->GetName());
        ComboBoxJDK->SetItems(names);
        ComboBoxJDK->SetText(name);
    };
    build_.AddLabel(p, " Root directories ", 10, 44, 200);
    build_.AddLabel(p, "&Source:", 20, 70, 60);
    EditSourcePath = &build_.Make<ui::Edit>(p, 90, 68, 320, 24);
    ui::Button& src = build_.AddButton(p, "...", 416, 67, 30);
    src.OnClick = [this](ui::Button&) {
        controls::TEditPathForm f;
        f.Setup("Default Project Source Path", ToNativePath(ctx_.options ? ctx_.options->RootDirectory : ""),
                EditSourcePath->Text());
        if (f.Execute() == mrOK) EditSourcePath->SetText(f.GetPath(false));
    };
    build_.AddLabel(p, "&Output:", 20, 100, 60);
    EditOutputPath = &build_.Make<ui::Edit>(p, 90, 98, 320, 24);
    ui::Button& out = build_.AddButton(p, "...", 416, 97, 30);
    out.OnClick = [this](ui::Button&) {
        std::string f = controls::SelectFolder("Select the output directory root for your project", EditOutputPath->Text());
        // An empty answer means that no folder was chosen, and the text stays as it was.
        if (!f.empty()) EditOutputPath->SetText(f);
    };
    ui::Label& libraries = build_.AddLabel(p, " Java li&braries ", 10, 134, 200);
    ListBox = &build_.Make<ui::ListBox>(p, 20, 160, 300, 200);
    libraries.SetFocusControl(ListBox);
    ListBox->name = "ListBox";
    ListBox->OnSelect = [this](ui::ListBox& l) { RemoveLibrary->SetEnabled(l.ItemIndex() >= 0); };
    ListBox->SetDragReorder([](ui::ListBox& l, int from, int to) {
        int n = l.Count();
        // A drop below the last row is taken as the last row: with three items, target 3 becomes
        // 2. The moved item stays selected, even when it was dropped on its own place.
        if (to >= n) to = n - 1;
        if (to != from) l.MoveItem(from, to);
        l.SetItemIndex(to);
    });
    ui::Button& add = build_.AddButton(p, "&Add...", 330, 160, 100);
    add.OnClick = [this](ui::Button&) {
        std::string name;
        // A missing dialog, a cancelled one and an empty name all end here. The search below then
        // keeps a library from being listed twice; it compares the names with case.
        if (!ctx_.libraryDialog || !ctx_.libraryDialog(2, name) || name.empty()) return;
        auto items = ListBox->Items();
        if (std::find(items.begin(), items.end(), name) != items.end()) return;
        ListBox->AddItem(name);
        ListBox->SetItemIndex(ListBox->Count() - 1);
    };
    RemoveLibrary = &build_.AddButton(p, "&Remove", 330, 192, 100);
    RemoveLibrary->OnClick = [this](ui::Button&) {
        int i = ListBox->ItemIndex();
        if (i < 0) return;
        ListBox->DeleteItem(i);
        int n = ListBox->Count();
        // The selection stays at the same row, which now holds the next item. Deleting row 2 of
        // three leaves n = 2 and selects row 1; deleting the last remaining item gives -1, which
        // also disables the Remove button below.
        ListBox->SetItemIndex(i < n ? i : n - 1);
        RemoveLibrary->SetEnabled(ListBox->ItemIndex() >= 0);
    };
    ui::Button& libs = build_.AddButton(p, "&Libraries...", 330, 224, 100);
    // Shared by the Libraries button and a double click in the list. The name is a local copy, so
    // a choice made in the dialog does not rename the entry; it merely tells the dialog where to
    // start.
    auto showLibraries = [this] {
        if (!ctx_.libraryDialog) return;
        int i = ListBox->ItemIndex();
        std::string name = i >= 0 ? ListBox->Item(i) : std::string();
        ctx_.libraryDialog(1, name);
        // Libraries may have been defined or deleted meanwhile, so every row is marked again
        // according to whether its library can be found.
        for (int k = 0; k < ListBox->Count(); ++k)
            ListBox->SetItemStyle(k, !ants::FindJavaLibrary(ListBox->Item(k)), ants::FindJavaLibrary(ListBox->Item(k)) ? 0 : 0x800000);
    };
    libs.OnClick = [showLibraries](ui::Button&) { showLibraries(); };
    ListBox->OnItemDblClick = [showLibraries](ui::ListBox&, int) { showLibraries(); };
}

void TEnvDialog::BuildCompiler() {
    ui::Control& p = pages_.Page(CompilerPage);
    build_.AddCheck(p, "&Autosave all files before compiling", 10, 10, 300);
    build_.AddLabel(p, " Default compiler options ", 10, 40, 250);
    // The seven boxes stand 24 apart starting at 64, which leaves y at 232; the two combo boxes
    // below follow at 238 and 270.
    int y = 64;
    for (const char* c : {"&Include Debug Information", "&Show Warnings", "C&heck Stable Packages", "Show &Deprecations",
                          "&Make Packages Stable", "&Obfuscate", "S&ynchronize output directory"}) {
        build_.AddCheck(p, c, 20, y, 260);
        y += 24;
    }
    eExcludeClass = &build_.AddCombo(p, "E&xclude Class:", 20, y + 6, 240, 110);
    cEncoding = &build_.AddCombo(p, "&Encoding:", 20, y + 38, 240, 110);
    cEncoding->SetDropDownList(true);
}

void TEnvDialog::BuildRunDebug() {
    ui::Control& p = pages_.Page(RunDebugSheet);
    vmParameters_ = &build_.AddCombo(p, "Java &VM parameters:", 10, 10, 300, 150);
    build_.AddLabel(p, " Console I/O ", 10, 46, 200);
    build_.AddRadio(p, "&Execution Log", 20, 70);
    build_.AddRadio(p, "&Console Window", 20, 94);
    build_.AddCheck(p, "Close Console Window on e&xit", 40, 118, 260);
    // Both buttons need the handler, since a click on either one changes whether the close option
    // applies. LoadAll sets the same enabled state itself from the stored options.
    for (const char* r : {"&Execution Log", "&Console Window"})
        Radio(r)->OnClick = [this](ui::Control&) {
            Check("Close Console Window on e&xit")->SetEnabled(Radio("&Console Window")->Checked());
        };
    build_.AddLabel(p, " Compile project before ", 10, 150, 200);
    build_.AddCheck(p, "R&unning", 20, 174);
    build_.AddCheck(p, "De&bugging", 20, 198);
}

void TEnvDialog::BuildRemote() {
    ui::Control& p = pages_.Page(RemoteDebugSheet);
    build_.AddCheck(p, "&Remote debugging", 10, 10);
    build_.AddRadio(p, "C&ORBA", 30, 36);
    build_.AddRadio(p, "&Non CORBA", 30, 60);
    remoteHost_ = &build_.AddCombo(p, "Remote &host:", 30, 92, 260, 130);
    remoteClassPath_ = &build_.AddCombo(p, "Remote &classpath:", 30, 124, 260, 130);
    ui::Button& cp = build_.AddButton(p, "...", 426, 123, 30);
    cp.OnClick = [this](ui::Button&) {
        controls::TEditPathForm f;
        f.Setup("Default Remote Class Path", "", remoteClassPath_->Text());
        if (f.Execute() == mrOK) remoteClassPath_->SetText(f.GetPath(false));
    };
    Check("&Remote debugging")->OnClick = [this](ui::Control&) { UpdateRemoteDebugging(); };
    Radio("C&ORBA")->OnClick = [this](ui::Control&) { UpdateRemoteDebugging(); };
    Radio("&Non CORBA")->OnClick = [this](ui::Control&) { UpdateRemoteDebugging(); };
}

// Brings the remote fields in line with the boxes after a click. The host belongs to the non-CORBA
// choice alone, while the class path applies to both. Fields that go out of use are emptied as
// well as disabled, so StoreAll then saves them empty. LoadAll does not call this method: it fills
// the texts after setting the boxes, so stored values still appear in disabled fields.
void TEnvDialog::UpdateRemoteDebugging() {
    bool on = Check("&Remote debugging")->Checked();
    bool nonCorba = Radio("&Non CORBA")->Checked();
    Radio("C&ORBA")->SetEnabled(on);
    Radio("&Non CORBA")->SetEnabled(on);
    remoteHost_->SetEnabled(on && nonCorba);
    remoteClassPath_->SetEnabled(on);
    if (!on) {
        remoteHost_->SetText("");
        remoteClassPath_->SetText("");
    } else if (!nonCorba) {
        remoteHost_->SetText("");
    }
}

void TEnvDialog::BuildEditor() {
    ui::Control& p = pages_.Page(EditorPage);
    // One slot per option bit; the Display page's two boxes are found by caption.
    modeChecks_.assign(16, nullptr);
    // Counts just the boxes placed on this page, so the Display page's rows leave no holes. The
    // fourteen boxes form two columns of seven: number 8 goes to x 250 and y 34.
    int shown = 0;
    for (size_t k = 0; k < 16; ++k) {
        if (kModeBoxes[k].page != EditorPage) continue;
        modeChecks_[k] = &build_.AddCheck(p, kModeBoxes[k].caption, 10 + (shown / 7) * 240, 10 + (shown % 7) * 24, 230);
        ++shown;
    }
    build_.AddCheck(p, "&Double click line", 10, 190);
    build_.AddCheck(p, "Find te&xt at cursor", 250, 190);
    build_.AddCheck(p, "&TERZO regular expressions", 10, 214);
    build_.AddCheck(p, "&Force cut and copy enabled", 250, 214);
    eoBlockIndent = &build_.AddCombo(p, "Block i&ndent:", 10, 246, 80, 100);
    eoUndoLimit = &build_.AddCombo(p, "Undo &limit:", 250, 246, 80, 100);
    eoTabRack = &build_.AddCombo(p, "&Tab stops:", 10, 278, 130, 100);
    eoHighlightExts = &build_.AddCombo(p, "S&yntax extensions:", 10, 310, 240, 130);
    SpeedSetting = &build_.AddCombo(p, "Editor SpeedSetting:", 10, 346, 200, 150);
    SpeedSetting->SetDropDownList(true);
    SpeedSetting->SetItems({"Default keymapping", "IDE classic", "TERZO emulation", "Epsilon emulation"});
    // Digits only (and backspace); the tab stops also take blanks and commas.
    auto digits = [](std::string extra) {
        return [extra](ui::Control&, char& key) {
            if (key == 8 || std::isdigit(static_cast<unsigned char>(key)) || extra.find(key) != std::string::npos) return;
            // Setting the key to 0 swallows the character. Control characters below 32 pass
            // through unchanged. The filter is a convenience for typing; Validate still checks the
            // whole text at OK.
            if (key >= 32) key = 0;
        };
    };
    eoBlockIndent->OnKeyPress = digits("");
    eoUndoLimit->OnKeyPress = digits("");
    eoTabRack->OnKeyPress = digits(" ,");
}

void TEnvDialog::BuildDisplay() {
    ui::Control& p = pages_.Page(EdDispPage);
    FontName = &build_.AddCombo(p, "Editor &font:", 10, 10, 220, 100);
    FontName->SetDropDownList(true);
    FontSize = &build_.AddCombo(p, "&Size:", 340, 10, 60, 40);
    FontSize->name = "FontSize";
    FontName->name = "FontName";
    FontSample = &build_.AddLabel(p, "AbBbXxZz", 110, 44, 300);
    FontSample->name = "FontSample";
    FontSample->SetBounds(110, 44, 300, 50);
    // The sample follows both combo boxes, and LoadAll calls UpdateSample once itself after
    // filling them.
    FontName->OnChange = [this](ui::ComboBox&) { UpdateSample(); };
    FontSize->OnChange = [this](ui::ComboBox&) { UpdateSample(); };
    // This box carries a mode bit: LoadAll and StoreAll reach it through kModeBoxes by this
    // caption, as they do "Create &backup file" further down.
    ui::CheckBox& margin = build_.AddCheck(p, "&Visible right margin", 10, 110);
    eoRightMargin = &build_.AddCombo(p, "Right &margin:", 250, 110, 80, 100);
    eoRightMargin->OnKeyPress = [](ui::Control&, char& key) {
        if (key >= 32 && !std::isdigit(static_cast<unsigned char>(key))) key = 0;
    };
    margin.OnClick = [this, &margin](ui::Control&) {
        eoRightMargin->SetEnabled(margin.Checked());
    };
    // Never shown; it keeps the gutter width of the options.
    eoGutterWidth = &build_.Make<ui::ComboBox>(p, 0, 0, 10, 10);
    eoGutterWidth->Hide();
    build_.AddCheck(p, "TERZO &cursor shapes", 10, 140);
    build_.AddCheck(p, "Create &backup file", 10, 164);
    build_.AddCheck(p, "&Preserve line ends", 10, 188);
    build_.AddCheck(p, "&Zoom to full screen", 10, 212);
    eoBindingList = &build_.AddCombo(p, "&Keystroke mapping:", 10, 246, 160, 140);
    eoBindingList->SetDropDownList(true);
    eoBindingList->name = "eoBindingList";
    // The row number is the keymap number that LoadAll selects and StoreAll passes to SetKeymap,
    // so the order matters.
    eoBindingList->SetItems({"Default", "Classic", "Terzo", "Epsilon"});
}

void TEnvDialog::UpdateSample() {
    if (!FontSample || !FontName) return;
    // Works on a copy of the label's font, so the parts that are not changed here, such as an
    // unusable size, keep their previous value when it is set again.
    ui::Font f = FontSample->GetFont();
    f.family = FontName->Text();
    int32_t size;
    // A size that is no number (or below 5) leaves the sample's size alone.
    if (ParseOptionInt(FontSize->Text(), size) && size > 4) f.pointSize = size;
    FontSample->SetFont(f);
    FontSample->Invalidate();
}

void TEnvDialog::BuildColors() {
    ui::Control& p = pages_.Page(EdColorPage);
    ColorSpeedSetting = &build_.AddCombo(p, "Color &SpeedSetting:", 10, 10, 160, 140);
    ColorSpeedSetting->SetDropDownList(true);
    ColorSpeedSetting->SetItems({"Defaults", "Classic", "Twilight", "Ocean"});
    ColorSpeedSetting->OnChange = [this](ui::ComboBox& c) {
        // While LoadAll selects the stored setting, loading_ holds this back; otherwise choosing
        // the row would replace the user's own colours, just loaded, with the preset.
        if (!loading_ && c.ItemIndex() >= 0) ApplyColorPreset(c.ItemIndex());
    };
    ui::Label& elements = build_.AddLabel(p, " &Element ", 10, 44, 100);
    ElementList = &build_.Make<ui::ListBox>(p, 10, 68, 180, 300);
    elements.SetFocusControl(ElementList);
    ElementList->name = "ElementList";
    // The row number is used as the index into kColourElements, so the list must keep the table's
    // order and stay unsorted.
    for (const auto& e : editor::kColourElements) ElementList->AddItem(e.name);
    ElementList->OnSelect = [this](ui::ListBox& l) {
        if (!loading_) ShowElement(l.ItemIndex());
    };
    build_.AddCheck(p, "&Bold", 210, 68, 100);
    build_.AddCheck(p, "&Italic", 210, 92, 100);
    build_.AddCheck(p, "&Underline", 210, 116, 100);
    build_.AddLabel(p, " Use defaults for ", 330, 68, 150);
    build_.AddCheck(p, "&Foreground", 340, 92, 140);
    build_.AddCheck(p, "Back&ground", 340, 116, 140);
    ui::Label& colourLabel = build_.AddLabel(p, " &Color: ", 210, 150, 100);
    std::vector<std::string> names(std::begin(kColourNames), std::end(kColourNames));
    Foreground = &build_.AddCombo(p, "FG", 210, 176, 140, 30);
    colourLabel.SetFocusControl(Foreground);
    Background = &build_.AddCombo(p, "BG", 210, 208, 140, 30);
    for (ui::ComboBox* c : {Foreground, Background}) {
        c->SetDropDownList(true);
        c->SetItems(names);
        c->OnChange = [this](ui::ComboBox&) {
            // Changes go straight into colours_, the dialog's own copy, so switching to another
            // element loses nothing and Cancel drops them all.
            if (!loading_) StoreElement();
        };
    }
    for (const char* c : {"&Bold", "&Italic", "&Underline", "&Foreground", "Back&ground"})
        Check(c)->OnClick = [this](ui::Control&) {
            if (!loading_) StoreElement();
        };
}

// Puts one element's colours into the controls. The list row leads to the table row, and that
// row's entry number leads to the slot in colours_. An index outside 0 to 19 is remembered but
// shows nothing, and StoreElement ignores it as well.
void TEnvDialog::ShowElement(int element) {
    element_ = element;
    if (element < 0 || element >= 20) return;
    // The box handlers call StoreElement, which reads all the controls at once; without the flag,
    // setting the first box could write the previous element's remaining values into this one.
    loading_ = true;
    const auto& el = editor::kColourElements[element];
    const editor::ColourEntry& e = colours_[el.entry];
    for (const char* c : {"&Bold", "&Italic", "&Underline"}) Check(c)->SetEnabled(!el.noTextAttributes);
    Check("&Bold")->SetChecked(!el.noTextAttributes && (e.style & 1));
    Check("&Italic")->SetChecked(!el.noTextAttributes && (e.style & 2));
    Check("&Underline")->SetChecked(!el.noTextAttributes && (e.style & 4));
    Check("&Foreground")->SetChecked(e.defaultForeground);
    Check("Back&ground")->SetChecked(e.defaultBackground);
    Foreground->SetEnabled(!e.defaultForeground);
    Background->SetEnabled(!e.defaultBackground);
    // The mask keeps the index within the sixteen rows of the colour list.
    Foreground->SetItemIndex(e.foregroundIndex & 15);
    Background->SetItemIndex(e.backgroundIndex & 15);
    // Always ends with the flag off, whatever it was before; a caller that is still loading has to
    // turn it on again, as LoadAll does.
    loading_ = false;
}

void TEnvDialog::StoreElement() {
    if (element_ < 0 || element_ >= 20) return;
    const auto& el = editor::kColourElements[element_];
    editor::ColourEntry& e = colours_[el.entry];
    // Style is a set of bits, bold 1, italic 2 and underline 4, so bold with underline gives 5.
    // For an element without text attributes the boxes are disabled and show nothing, so its
    // stored style is left alone.
    if (!el.noTextAttributes)
        e.style = static_cast<uint8_t>((Check("&Bold")->Checked() ? 1 : 0) | (Check("&Italic")->Checked() ? 2 : 0) |
                                       (Check("&Underline")->Checked() ? 4 : 0));
    e.defaultForeground = Check("&Foreground")->Checked();
    e.defaultBackground = Check("Back&ground")->Checked();
    Foreground->SetEnabled(!e.defaultForeground);
    Background->SetEnabled(!e.defaultBackground);
    // With the default in use the index and the colour stay as they were, so clearing the default
    // box later brings the earlier colour back. Index and palette colour are changed together so
    // that they keep describing the same colour.
    if (!e.defaultForeground && Foreground->ItemIndex() >= 0) {
        e.foregroundIndex = static_cast<uint8_t>(Foreground->ItemIndex());
        e.foreground = editor::kPalette16[e.foregroundIndex];
    }
    if (!e.defaultBackground && Background->ItemIndex() >= 0) {
        e.backgroundIndex = static_cast<uint8_t>(Background->ItemIndex());
        e.background = editor::kPalette16[e.backgroundIndex];
    }
}

void TEnvDialog::ApplyColorPreset(int preset) {
    // The preset replaces the whole set, including changes made to other elements in this session.
    // The element on show is then displayed again, or the first one if none was selected.
    colours_ = editor::GetColorSpeedSetting(preset);
    ShowElement(element_ < 0 ? 0 : element_);
}

void TEnvDialog::BuildBrowser() {
    ui::Control& p = pages_.Page(BrowPage);
    build_.AddCheck(p, "&Group by Accessibility (Private/Protected/Public/Package)", 10, 10, 440);
    build_.AddCheck(p, "&Separate Data Members and Methods", 10, 34, 440);
    ui::Label& access = build_.AddLabel(p, " &Accessor sorting ", 10, 64, 160);
    ListBox1 = &build_.Make<ui::ListBox>(p, 10, 88, 160, 110);
    access.SetFocusControl(ListBox1);
    ListBox1->name = "ListBox1";
    // The row order is itself the setting: StoreAll saves each row's position as that item's
    // sorting weight.
    build_.AddButton(p, "&Up", 180, 88, 60).OnClick = [this](ui::Button&) { MoveInList(*ListBox1, -1); };
    build_.AddButton(p, "&Down", 180, 120, 60).OnClick = [this](ui::Button&) { MoveInList(*ListBox1, 1); };
    ui::Label& structure = build_.AddLabel(p, " Str&ucture sorting ", 260, 64, 160);
    ListBox2 = &build_.Make<ui::ListBox>(p, 260, 88, 160, 110);
    structure.SetFocusControl(ListBox2);
    ListBox2->name = "ListBox2";
    build_.AddButton(p, "U&p", 430, 88, 60).OnClick = [this](ui::Button&) { MoveInList(*ListBox2, -1); };
    build_.AddButton(p, "D&own", 430, 120, 60).OnClick = [this](ui::Button&) { MoveInList(*ListBox2, 1); };
    build_.AddLabel(p, " Inspector ", 10, 210, 100);
    build_.AddRadio(p, "&Floating", 20, 234);
    build_.AddRadio(p, "&Embedded in Wayfinder", 20, 258);
    build_.AddCheck(p, "P&reserve items in Opened list", 10, 290, 300);
}

void TEnvDialog::MoveInList(ui::ListBox& list, int delta) {
    int i = list.ItemIndex(), j = i + delta;
    // Covers no selection as well as both ends: with four rows, moving row 3 down gives 4, which
    // is not below the count, so nothing moves.
    if (i < 0 || j < 0 || j >= list.Count()) return;
    list.MoveItem(i, j);
    list.SetItemIndex(j);
}

void TEnvDialog::BuildCodeStyle() {
    ui::Control& p = pages_.Page(CodeStyleSheet);
    // Each group box holds its own pair of radio buttons.
    auto& braces = build_.Make<ui::GroupBox>(p, 10, 10, 470, 110);
    braces.SetCaption(" Braces ");
    build_.AddRadio(braces, "&End of line", 10, 24);
    build_.AddRadio(braces, "&Next line", 10, 48);
    BraceExample = &build_.Make<ui::Memo>(braces, 220, 20, 240, 80);
    BraceExample->SetReadOnly(true);
    auto& events = build_.Make<ui::GroupBox>(p, 10, 130, 470, 180);
    events.SetCaption(" Event Handling ");
    build_.AddRadio(events, "&Standard adapter", 10, 24);
    build_.AddRadio(events, "&Anonymous adapter", 10, 48);
    build_.AddCheck(events, "&Match existing code", 10, 80, 200);
    EventExample = &build_.Make<ui::Memo>(events, 220, 20, 240, 150);
    EventExample->SetReadOnly(true);
    build_.AddCheck(p, "Use &Beans.instantiate", 20, 320);
    // Clicking a style changes just the example text; StoreAll reads the choice itself from the
    // radio buttons. The index is the style number.
    auto brace = [this](int style) { BraceExample->SetText(kBraceExamples[style]); };
    auto event = [this](int style) { EventExample->SetText(kEventExamples[style]); };
    Radio("&End of line")->OnClick = [brace](ui::Control&) { brace(0); };
    Radio("&Next line")->OnClick = [brace](ui::Control&) { brace(1); };
    Radio("&Standard adapter")->OnClick = [event](ui::Control&) { event(0); };
    Radio("&Anonymous adapter")->OnClick = [event](ui::Control&) { event(1); };
}

void TEnvDialog::BuildKenwise() {
    ui::Control& p = pages_.Page(CodeKenwiseSheet);
    // Makes a slider whose position is a delay in milliseconds, from 0.1 to 5 seconds. The
    // returned pointer stays good after the lambda ends because build_ holds the control.
    auto slider = [this, &p](int y) {
        auto& s = build_.Make<ui::Slider>(p, 200, y, 220, 30);
        s.SetRange(100, 5000);
        s.SetTickFrequency(500);
        s.SetPageSize(500);
        return &s;
    };
    build_.AddCheck(p, "Auto &Completion", 10, 10, 180);
    TrackDropDownDelay = slider(8);
    dropDownTime_ = &build_.AddLabel(p, "", 430, 12, 60);
    build_.AddCheck(p, "Auto &Parameter-list:", 10, 46, 180);
    TrackParamListDelay = slider(44);
    paramListTime_ = &build_.AddLabel(p, "", 430, 48, 60);
    // The member list's and the parameter list's sliders are not shown; they
    // keep their values.
    for (ui::Control* c : {static_cast<ui::Control*>(TrackDropDownDelay), static_cast<ui::Control*>(dropDownTime_),
                           static_cast<ui::Control*>(TrackParamListDelay), static_cast<ui::Control*>(paramListTime_)})
        c->Hide();
    build_.AddCheck(p, "&Background Research", 10, 90, 240);
    build_.AddCheck(p, "Syntax &Highlight Declaration Errors", 10, 114, 300);
    build_.AddLabel(p, "Parse &Delay:", 10, 150, 100);
    trackParseDelay = slider(146);
    trackParseDelay->SetLineSize(100);
    ParseDelayText = &build_.AddLabel(p, "", 430, 150, 80);
    // The caption is derived from the position on each change; a position of 500 reads "0.50 sec".
    trackParseDelay->OnChange = [this](ui::Slider& s) { ParseDelayText->SetCaption(Seconds(s.Position()) + " sec"); };
    TrackDropDownDelay->OnChange = [this](ui::Slider& s) { dropDownTime_->SetCaption(Seconds(s.Position())); };
    TrackParamListDelay->OnChange = [this](ui::Slider& s) { paramListTime_->SetCaption(Seconds(s.Position())); };
}

void TEnvDialog::BuildServlets() {
    ui::Control& p = pages_.Page(ServletsSheet);
    build_.AddLabel(p, " Directories ", 10, 10, 120);
    auto row = [this, &p](const char* caption, int y) {
        build_.AddLabel(p, caption, 20, y + 2, 110);
        ui::Edit& e = build_.Make<ui::Edit>(p, 130, y, 290, 24);
        // Capturing e by reference binds the handler to the edit control itself, not to the local
        // name, so it works after row has returned for as long as the control exists.
        build_.AddButton(p, "...", 426, y - 1, 30).OnClick = [&e](ui::Button&) {
            std::string f = controls::SelectFolder("Select the output directory root for your project", e.Text());
            if (!f.empty()) e.SetText(f);
        };
        return &e;
    };
    servletDir_ = row("&Servlet path:", 36);
    htmlDir_ = row("&HTML path:", 68);
    classesDir_ = row("&Classes path:", 100);
}

void TEnvDialog::BuildIdl() {
    ui::Control& p = pages_.Page(IDLSheet);
    build_.AddCheck(p, "Pro&cess IDL files", 10, 10);
    build_.AddLabel(p, " IDL Compiler ", 10, 40, 120);
    build_.AddRadio(p, "&Meridane", 20, 64, 120);
    build_.AddRadio(p, "&Orbix", 150, 64, 120);
    build_.AddLabel(p, "IDL.EXE pat&h:", 20, 94, 110);
    OrbixPathEdit = &build_.Make<ui::Edit>(p, 130, 92, 290, 24);
    build_.AddButton(p, "...", 426, 91, 30).OnClick = [this](ui::Button&) {
        ui::OpenFileRequest r{"Select IDL compiler", "", "exe", ""};
        std::string path;
        if (ui::PromptForOpenFile(r, path)) OrbixPathEdit->SetText(path);
    };
    build_.AddLabel(p, " Generated code options ", 10, 126, 200);
    build_.AddLabel(p, "&Include path:", 20, 152, 110);
    idlInclude_ = &build_.Make<ui::Edit>(p, 130, 150, 290, 24);
    build_.AddButton(p, "...", 426, 149, 30).OnClick = [this](ui::Button&) {
        std::string f = controls::SelectFolder("Select the IDL include directory", idlInclude_->Text());
        if (!f.empty()) idlInclude_->SetText(f);
    };
    build_.AddLabel(p, "&Package:", 20, 184, 110);
    idlPackage_ = &build_.Make<ui::Edit>(p, 130, 182, 290, 24);
    build_.AddLabel(p, "&Additional options:", 20, 216, 110);
    idlAdditional_ = &build_.Make<ui::Edit>(p, 130, 214, 290, 24);
    ui::Label& symbols = build_.AddLabel(p, " &Define symbols ", 10, 248, 150);
    build_.AddLabel(p, "Symbols defined for conditional IDL compilation:", 20, 270, 360);
    ListBoxSymbols = &build_.Make<ui::ListBox>(p, 20, 294, 300, 80);
    symbols.SetFocusControl(ListBoxSymbols);
    ListBoxSymbols->OnSelect = [this](ui::ListBox&) { UpdateIdl(); };
    build_.AddButton(p, "&New...", 330, 294).OnClick = [this](ui::Button&) {
        std::string name;
        // Cancel and an empty name add nothing, and a symbol already in the list is not added
        // again.
        if (!ui::InputQuery("Define symbol", "Symbol name:", name) || name.empty()) return;
        auto items = ListBoxSymbols->Items();
        if (std::find(items.begin(), items.end(), name) == items.end()) ListBoxSymbols->AddItem(name);
    };
    build_.AddButton(p, "&Delete", 330, 326).OnClick = [this](ui::Button&) {
        int i = ListBoxSymbols->ItemIndex();
        if (i < 0) return;
        ListBoxSymbols->DeleteItem(i);
        int n = ListBoxSymbols->Count();
        // Selects the item that moved up into this row, or the new last one; an empty list gives
        // -1.
        ListBoxSymbols->SetItemIndex(i < n ? i : n - 1);
        UpdateIdl();
    };
    for (const char* r : {"&Meridane", "&Orbix"})
        Radio(r)->OnClick = [this](ui::Control&) { UpdateIdl(); };
    Check("Pro&cess IDL files")->OnClick = [this](ui::Control&) {
        UpdateIdl();
    };
}

// Two independent switches: the compiler choice controls the Orbix path, and the process box
// controls the include path, package, additional options and symbols. Texts are kept when a field
// is disabled, so changing the compiler and back restores the path within the same session.
void TEnvDialog::UpdateIdl() {
    bool orbix = Radio("&Orbix")->Checked();
    OrbixPathEdit->SetEnabled(orbix);
    OrbixPathEdit->color = orbix ? 0xFFFFFF : 0xF0F0F0;
    bool process = Check("Pro&cess IDL files")->Checked();
    for (ui::Control* c : {static_cast<ui::Control*>(idlInclude_), static_cast<ui::Control*>(idlPackage_),
                           static_cast<ui::Control*>(idlAdditional_), static_cast<ui::Control*>(ListBoxSymbols)})
        c->SetEnabled(process);
}

// ---- loading, checking, storing ------------------------------------------------------------

void TEnvDialog::LoadAll() {
    // Setting controls from code can run their handlers, so the flag covers the whole load. The
    // option objects may each be null; the controls of a missing one are not filled here.
    loading_ = true;
    editor::TEditorOptions* eo = ctx_.editor;
    TEnvOpts* env = ctx_.options;
    TEnvironmentOptions* groups = ctx_.groups;
    // Colours and font.
    if (eo) {
        // A working copy: the colour page changes colours_ alone, and StoreAll writes it back.
        colours_ = *eo->GetColorSet();
        // A stored value of 4 or more has no row and selects nothing. StoreAll skips the field
        // when nothing is selected, so such a value survives an OK.
        ColorSpeedSetting->SetItemIndex(eo->colorSpeedSetting < 4 ? eo->colorSpeedSetting : -1);
        std::vector<std::string> fonts = editor::EditorFontNames();
        FontName->SetItems(fonts);
        std::string name = eo->GetFont().Name();
        auto has = [&](const std::string& n) { return std::find(fonts.begin(), fonts.end(), n) != fonts.end(); };
        // A font that is not installed falls back to Courier New, then Courier, then the first
        // font available, or to no name when the list is empty.
        if (!has(name)) name = has("Courier New") ? "Courier New" : has("Courier") ? "Courier" : fonts.empty() ? "" : fonts[0];
        FontName->SetText(name);
        FontSize->SetItems({"8", "9", "10", "11", "12", "14", "16", "18", "20", "24"});
        FontSize->SetText(std::to_string(eo->GetFont().Size()));
        UpdateSample();
        // Editor and display.
        for (size_t i = 0; i < 16; ++i) {
            // An empty slot marks a box that lives on the Display page and is looked up by its
            // caption instead.
            ui::CheckBox* box = modeChecks_[i] ? modeChecks_[i] : Check(kModeBoxes[i].caption);
            if (box) box->SetChecked(eo->Mode() & kModeBoxes[i].bit);
        }
        Check("&Double click line")->SetChecked(eo->doubleClickLine);
        Check("Find te&xt at cursor")->SetChecked(eo->findTextAtCursor);
        Check("&TERZO regular expressions")->SetChecked(eo->terzoRegularExpressions);
        Check("&Force cut and copy enabled")->SetChecked(eo->forceCutCopyEnabled);
        FillCombo(*eoBlockIndent, hiBlockIndent, std::to_string(eo->blockIndent));
        FillCombo(*eoUndoLimit, hiUndoLimit, std::to_string(eo->undoLimit));
        FillCombo(*eoTabRack, hiTabRack, eo->GetTabStopsText());
        FillCombo(*eoHighlightExts, hiExtension, eo->javaExtensions);
        SpeedSetting->SetItemIndex(eo->editorSpeedSetting < 4 ? eo->editorSpeedSetting : -1);
        FillCombo(*eoRightMargin, hiRightMargin, std::to_string(eo->rightMargin));
        eoRightMargin->SetEnabled(eo->GetOption(editor::kOptVisibleRightMargin));
        FillCombo(*eoGutterWidth, hiGutterWidth, std::to_string(eo->gutterWidth));
        Check("TERZO &cursor shapes")->SetChecked(eo->TerzoCursors());
        Check("&Preserve line ends")->SetChecked(eo->preserveLineEnds);
        Check("&Zoom to full screen")->SetChecked(eo->fullZoom);
        eoBindingList->SetItemIndex(std::clamp(eo->Keymap(), 0, 3));
    }
    ElementList->SetItemIndex(0);
    // ShowElement switches loading_ off when it finishes, so the flag has to be raised again right
    // after it for the remaining pages.
    loading_ = false;
    ShowElement(0);
    loading_ = true;
    if (groups) {
        const TBrowserOptions& b = groups->Browser;
        Check("&Group by Accessibility (Private/Protected/Public/Package)")->SetChecked(b.GroupAccessor);
        Check("&Separate Data Members and Methods")->SetChecked(b.SepDataMember);
        Check("P&reserve items in Opened list")->SetChecked(b.PreserveOpenedList);
        // Sorted by weight: each name prefixed with its weight as one digit.
        auto sorted = [](std::vector<std::pair<int, std::string>> items) {
            std::vector<std::string> keyed;
            // One digit in front makes text order equal weight order, which is why the weight is
            // limited to 0 to 9: as text, "10" would sort before "2". Equal weights fall back to
            // the names: Public 1 and Package local 1 become "1Public" and "1Package local", and
            // Package local comes first.
            for (auto& [w, n] : items) keyed.push_back(std::to_string(std::clamp(w, 0, 9)) + n);
            std::stable_sort(keyed.begin(), keyed.end());
            for (auto& k : keyed) k.erase(0, 1);
            return keyed;
        };
        ListBox1->SetItems(sorted({{b.wgtPrivate, "Private"}, {b.wgtProtected, "Protected"}, {b.wgtPublic, "Public"},
                                   {b.wgtPackLocal, "Package local"}}));
        ListBox2->SetItems(sorted({{b.wgtProperties, "Properties"}, {b.wgtMethods, "Methods"}, {b.wgtEvents, "Events"},
                                   {b.wgtMembers, "Data members"}, {b.wgtTypes, "Inner classes"}}));
        const TCodeStyleOptions& cs = groups->CodeStyle;
        // A stored style other than 1 is treated as 0. Below, both buttons of each pair are set
        // explicitly, one on and the other off.
        int brace = cs.BraceStyle == 1 ? 1 : 0, event = cs.EventStyle == 1 ? 1 : 0;
        Radio(brace ? "&Next line" : "&End of line")->SetChecked(true);
        Radio(brace ? "&End of line" : "&Next line")->SetChecked(false);
        BraceExample->SetText(kBraceExamples[brace]);
        Radio(event ? "&Anonymous adapter" : "&Standard adapter")->SetChecked(true);
        Radio(event ? "&Standard adapter" : "&Anonymous adapter")->SetChecked(false);
        EventExample->SetText(kEventExamples[event]);
        Check("&Match existing code")->SetChecked(cs.EventMatch);
        Check("Use &Beans.instantiate")->SetChecked(cs.BeansInstantiate);
        Check("&Autosave all files before compiling")->SetChecked(cs.Autosave);
    }
    if (env) {
        Radio(env->InspectorStyle == 1 ? "&Embedded in Wayfinder" : "&Floating")->SetChecked(true);
        // Code completion.
        Check("Auto &Completion")->SetChecked(env->DropDownEnabled);
        Check("Auto &Parameter-list:")->SetChecked(env->ParamListEnabled);
        Check("&Background Research")->SetChecked(env->PreResearch);
        Check("Syntax &Highlight Declaration Errors")->SetChecked(env->HighlightErrors);
        TrackDropDownDelay->SetPosition(env->DropDownDelay);
        TrackParamListDelay->SetPosition(env->ParamListDelay);
        trackParseDelay->SetPosition(static_cast<int>(env->ParseDelay));
        ParseDelayText->SetCaption(Seconds(trackParseDelay->Position()) + " sec");
        // Paths and compiler.
        std::vector<std::string> jdks;
        for (auto& j : ants::Jdks()) jdks.push_back(j->GetName());
        ComboBoxJDK->SetItems(jdks);
        // The first JDK is the fallback when the stored name is not among those defined; with no
        // JDK at all nothing is selected.
        ComboBoxJDK->SetItemIndex(jdks.empty() ? -1 : 0);
        if (env->DefaultPaths) {
            auto it = std::find(jdks.begin(), jdks.end(), env->DefaultPaths->Jdk);
            if (it != jdks.end()) ComboBoxJDK->SetItemIndex(static_cast<int>(it - jdks.begin()));
            EditSourcePath->SetText(JoinNative(env->DefaultPaths->SourceEntries));
            EditOutputPath->SetText(ToNativePath(env->DefaultPaths->OutPath));
            ListBox->SetItems(env->DefaultPaths->Libraries);
            // A library that is listed but cannot be found stays in the list and is marked, so the
            // user can see it and remove or define it.
            for (int k = 0; k < ListBox->Count(); ++k)
                if (!ants::FindJavaLibrary(ListBox->Item(k))) ListBox->SetItemStyle(k, true, 0x800000);
        }
        RemoveLibrary->SetEnabled(ListBox->ItemIndex() >= 0);
        Check("&Include Debug Information")->SetChecked(env->CompilerDebugInfo);
        Check("&Show Warnings")->SetChecked(env->CompilerWarnings);
        Check("C&heck Stable Packages")->SetChecked(env->CheckStable);
        Check("Show &Deprecations")->SetChecked(env->Deprecations);
        Check("&Make Packages Stable")->SetChecked(env->MakeStable);
        Check("&Obfuscate")->SetChecked(env->Obfuscate);
        Check("S&ynchronize output directory")->SetChecked(env->SyncOutdir);
        FillCombo(*eExcludeClass, hiCompilerExcludeClass, env->CompilerExcludeClass);
        // Rows 0 and 1 are fixed and stand for the stored words "default" and "null"; the names
        // from the context start at row 2, which is where the search below begins. A stored
        // encoding that is not in the list shows as Default.
        std::vector<std::string> enc = {"Default", "None"};
        enc.insert(enc.end(), ctx_.encodings.begin(), ctx_.encodings.end());
        cEncoding->SetItems(enc);
        int e = 0;
        if (SameText(env->CompilerEncoding, "null")) {
            e = 1;
        } else if (!SameText(env->CompilerEncoding, "default")) {
            for (size_t k = 2; k < enc.size(); ++k)
                if (SameText(enc[k], env->CompilerEncoding)) e = static_cast<int>(k);
        }
        cEncoding->SetItemIndex(e);
        // Run/Debug.
        FillCombo(*vmParameters_, hiRunVmParameters, env->JavaVMParameters);
        Radio(env->UseExecutionLog ? "&Execution Log" : "&Console Window")->SetChecked(true);
        Check("Close Console Window on e&xit")->SetChecked(env->CloseConsoleOnExit);
        Check("Close Console Window on e&xit")->SetEnabled(!env->UseExecutionLog);
        Check("R&unning")->SetChecked(env->CompileOnRun);
        Check("De&bugging")->SetChecked(env->CompileOnDebug);
        // Remote debugging.
        Check("&Remote debugging")->SetChecked(env->UseRemoteDebugging);
        Radio(env->UseNonCorbaRemoteDebugging ? "&Non CORBA" : "C&ORBA")->SetChecked(true);
        FillCombo(*remoteHost_, hiRemoteDebugHost, env->RemoteDebugHost);
        FillCombo(*remoteClassPath_, hiRemoteClassPath, env->RemoteClassPath);
        // The enabled states are set directly here, because UpdateRemoteDebugging would also empty
        // the texts just filled in.
        bool on = env->UseRemoteDebugging;
        Radio("C&ORBA")->SetEnabled(on);
        Radio("&Non CORBA")->SetEnabled(on);
        remoteHost_->SetEnabled(on && env->UseNonCorbaRemoteDebugging);
        remoteClassPath_->SetEnabled(on);
        // Servlets.
        servletDir_->SetText(ToNativePath(env->ServletDirectory));
        htmlDir_->SetText(ToNativePath(env->SHTMLDirectory));
        classesDir_->SetText(ToNativePath(env->ClassesDirectory));
        // IDL.
        if (env->IDLSettings) {
            const TIDLSettings& s = *env->IDLSettings;
            Check("Pro&cess IDL files")->SetChecked(s.ProcessIDL);
            OrbixPathEdit->SetText(s.OrbixPath);
            // No compiler choice is stored as such: an empty Orbix path stands for Meridane, and
            // StoreAll saves it empty in that case.
            Radio(s.OrbixPath.empty() ? "&Meridane" : "&Orbix")->SetChecked(true);
            idlPackage_->SetText(s.PackageName);
            idlInclude_->SetText(s.IncludeDir);
            idlAdditional_->SetText(s.OtherIDLOptions);
            ListBoxSymbols->Clear();
            std::string sym = s.Symbols;
            size_t start = 0;
            // Splits the symbols at semicolons and drops empty pieces. "A;;B" yields A, then an
            // empty piece at position 2, then B. After a trailing semicolon start equals the size,
            // which substr still accepts, and the empty rest is skipped.
            while (start <= sym.size() && !sym.empty()) {
                size_t at = sym.find(';', start);
                std::string item = sym.substr(start, at == std::string::npos ? std::string::npos : at - start);
                if (!item.empty()) ListBoxSymbols->AddItem(item);
                if (at == std::string::npos) break;
                start = at + 1;
            }
        }
        // Runs after the box and the radio buttons have their values, since it derives the enabled
        // states from them.
        UpdateIdl();
    }
    loading_ = false;
}

// Checks the fields whose text could fail to convert, and stops at the first bad one with its
// message and page. Nothing is stored here, and limits are not enforced: a number out of range
// passes and is brought into range by StoreAll.
bool TEnvDialog::Validate(std::string& error, int& page) {
    int32_t v;
    struct Field {
        ui::ComboBox* box;
        int page;
    };
    for (Field f : {Field{eoBlockIndent, EditorPage}, Field{eoUndoLimit, EditorPage}, Field{eoRightMargin, EdDispPage}}) {
        if (!ReadNumber(f.box->Text(), v, error)) {
            page = f.page;
            return false;
        }
    }
    if (ctx_.editor) {
        try {
            // Run for its exception alone; the result is dropped, and StoreAll sets the tab stops
            // from the text again.
            editor::ParseTabRack(eoTabRack->Text());
        } catch (const std::exception& e) {
            error = e.what();
            page = EditorPage;
            return false;
        }
    }
    return true;
}

// Copies the controls back into the option objects. It relies on Validate having passed, because
// the results of ParseOptionInt are not looked at here. ExecuteOnPage calls it after the dialog
// has closed with OK, while the controls still exist.
void TEnvDialog::StoreAll() {
    editor::TEditorOptions* eo = ctx_.editor;
    TEnvOpts* env = ctx_.options;
    TEnvironmentOptions* groups = ctx_.groups;
    int32_t v = 0;
    if (eo) {
        // The current colour element, the colours and the font.
        StoreElement();
        *eo->GetColorSet() = colours_;
        eo->GetFont().SetNameAndSize(FontName->Text(), FontSize->Text());
        // Fired by hand once name and size are both set, so that listeners are told of the new
        // font.
        eo->GetFont().OnChange().Fire(&eo->GetFont());
        if (ColorSpeedSetting->ItemIndex() >= 0) eo->colorSpeedSetting = static_cast<uint8_t>(ColorSpeedSetting->ItemIndex());
        // Editor and display: the mode word holds only the sixteen boxes' bits.
        uint32_t mode = 0;
        for (size_t i = 0; i < 16; ++i) {
            ui::CheckBox* box = modeChecks_[i] ? modeChecks_[i] : Check(kModeBoxes[i].caption);
            if (box && box->Checked()) mode |= kModeBoxes[i].bit;
        }
        eo->SetMode(mode);
        ParseOptionInt(eoBlockIndent->Text(), v);
        // Values out of range are corrected without a message: a block indent of 40 becomes 16 and
        // 0 becomes 1. The history line below keeps the text as typed, not the corrected number.
        eo->blockIndent = static_cast<int16_t>(std::clamp(v, 1, 16));
        AddHistoryItem(hiBlockIndent, eoBlockIndent->Text());
        ParseOptionInt(eoUndoLimit->Text(), v);
        eo->undoLimit = std::max(v, 0);
        AddHistoryItem(hiUndoLimit, eoUndoLimit->Text());
        ParseOptionInt(eoRightMargin->Text(), v);
        eo->rightMargin = static_cast<int16_t>(std::clamp(v, 0, 1024));
        AddHistoryItem(hiRightMargin, eoRightMargin->Text());
        AddHistoryItem(hiGutterWidth, eoGutterWidth->Text());
        // The history gets the text as the options give it back, and only when they accepted it.
        if (eo->SetTabStopsText(eoTabRack->Text())) AddHistoryItem(hiTabRack, eo->GetTabStopsText());
        eo->javaExtensions = eoHighlightExts->Text();
        AddHistoryItem(hiExtension, eoHighlightExts->Text());
        eo->doubleClickLine = Check("&Double click line")->Checked();
        eo->findTextAtCursor = Check("Find te&xt at cursor")->Checked();
        eo->terzoRegularExpressions = Check("&TERZO regular expressions")->Checked();
        eo->forceCutCopyEnabled = Check("&Force cut and copy enabled")->Checked();
        eo->SetTerzoCursors(Check("TERZO &cursor shapes")->Checked());
        eo->preserveLineEnds = Check("&Preserve line ends")->Checked();
        eo->fullZoom = Check("&Zoom to full screen")->Checked();
        int keymap = std::max(0, eoBindingList->ItemIndex());
        // Compared before SetKeymap, since afterwards the two would be equal. The callback then
        // runs with the new keymap already in place, and not at all when the choice stayed the
        // same.
        bool keymapChanged = keymap != eo->Keymap();
        eo->SetKeymap(keymap);
        if (keymapChanged && ctx_.keymapChanged) ctx_.keymapChanged();
        if (SpeedSetting->ItemIndex() >= 0) eo->editorSpeedSetting = static_cast<uint8_t>(SpeedSetting->ItemIndex());
        // Comes after all the editor fields are set, so whoever reacts to the change or to the
        // project event below sees the complete new options.
        eo->Changed();
        if (ctx_.projectEvent) ctx_.projectEvent(15);
    }
    if (groups) {
        TCodeStyleOptions& cs = groups->CodeStyle;
        cs.BraceStyle = Radio("&Next line")->Checked() ? 1 : 0;
        cs.EventStyle = Radio("&Anonymous adapter")->Checked() ? 1 : 0;
        cs.EventMatch = Check("&Match existing code")->Checked();
        cs.BeansInstantiate = Check("Use &Beans.instantiate")->Checked();
        cs.Autosave = Check("&Autosave all files before compiling")->Checked();
        TBrowserOptions& b = groups->Browser;
        b.GroupAccessor = Check("&Group by Accessibility (Private/Protected/Public/Package)")->Checked();
        b.SepDataMember = Check("&Separate Data Members and Methods")->Checked();
        b.PreserveOpenedList = Check("P&reserve items in Opened list")->Checked();
        // The row number becomes the weight. The last branch takes whatever name is left, here
        // "Package local" and in the next loop "Inner classes", so a new row would need a branch
        // of its own.
        for (int i = 0; i < ListBox1->Count(); ++i) {
            std::string n = ListBox1->Item(i);
            (n == "Private" ? b.wgtPrivate : n == "Protected" ? b.wgtProtected : n == "Public" ? b.wgtPublic : b.wgtPackLocal) = i;
        }
        for (int i = 0; i < ListBox2->Count(); ++i) {
            std::string n = ListBox2->Item(i);
            (n == "Properties" ? b.wgtProperties : n == "Methods" ? b.wgtMethods : n == "Events" ? b.wgtEvents
             : n == "Data members" ? b.wgtMembers : b.wgtTypes) = i;
        }
        // Without separation both kinds sort as one group and share the smaller weight. With
        // Methods at 1 and Data members at 3 both become 1, and the next LoadAll lists Data
        // members first, since equal weights go by name.
        if (!b.SepDataMember) b.wgtMethods = b.wgtMembers = std::min(b.wgtMethods, b.wgtMembers);
        if (ctx_.projectEvent) ctx_.projectEvent(16);
    }
    if (env) {
        env->InspectorStyle = Radio("&Embedded in Wayfinder")->Checked() ? 1 : 0;
        env->DropDownEnabled = Check("Auto &Completion")->Checked();
        env->ParamListEnabled = Check("Auto &Parameter-list:")->Checked();
        env->PreResearch = Check("&Background Research")->Checked();
        env->SetHighlightErrors(Check("Syntax &Highlight Declaration Errors")->Checked());
        env->DropDownDelay = TrackDropDownDelay->Position();
        env->ParamListDelay = TrackParamListDelay->Position();
        env->ParseDelay = static_cast<uint32_t>(trackParseDelay->Position());
        if (env->DefaultPaths) {
            ants::TJavaPaths& paths = *env->DefaultPaths;
            paths.SetJdk(ComboBoxJDK->Text());
            std::string out = EditOutputPath->Text();
            // An empty output path stays empty; it is not resolved against the root directory.
            paths.SetOutPath(out.empty() ? std::string() : MakePathAbsolute(env->RootDirectory, ToInternalPath(out)));
            std::vector<std::string> sources;
            // The edit shows one native string with semicolons; it is turned back into internal
            // form, split into entries and made absolute before it is stored, the reverse of what
            // JoinNative did for the display.
            SplitPathToStrings(ToInternalPath(EditSourcePath->Text()), false, sources, true);
            MakePathsAbsolute(env->RootDirectory, sources);
            paths.SetSourceEntries(sources);
            paths.SetLibraries(ListBox->Items());
        }
        env->CompilerDebugInfo = Check("&Include Debug Information")->Checked();
        env->CompilerWarnings = Check("&Show Warnings")->Checked();
        env->CheckStable = Check("C&heck Stable Packages")->Checked();
        env->Deprecations = Check("Show &Deprecations")->Checked();
        env->MakeStable = Check("&Make Packages Stable")->Checked();
        env->Obfuscate = Check("&Obfuscate")->Checked();
        env->SyncOutdir = Check("S&ynchronize output directory")->Checked();
        env->CompilerExcludeClass = Trim(eExcludeClass->Text());
        AddHistoryItem(hiCompilerExcludeClass, env->CompilerExcludeClass);
        int e = cEncoding->ItemIndex();
        // The reverse of the load: row 0, and also no selection at -1, gives "default", row 1
        // gives "null", and the rest are stored by name.
        env->CompilerEncoding = e <= 0 ? "default" : e == 1 ? "null" : cEncoding->Text();
        env->CompilerSettingsChanged = true;
        env->MarkModified();
        env->JavaVMParameters = vmParameters_->Text();
        AddHistoryItem(hiRunVmParameters, env->JavaVMParameters);
        env->UseExecutionLog = Radio("&Execution Log")->Checked();
        env->CloseConsoleOnExit = Check("Close Console Window on e&xit")->Checked();
        env->CompileOnRun = Check("R&unning")->Checked();
        env->CompileOnDebug = Check("De&bugging")->Checked();
        env->UseRemoteDebugging = Check("&Remote debugging")->Checked();
        env->UseNonCorbaRemoteDebugging = Radio("&Non CORBA")->Checked();
        env->RemoteDebugHost = remoteHost_->Text();
        env->RemoteClassPath = remoteClassPath_->Text();
        AddHistoryItem(hiRemoteDebugHost, env->RemoteDebugHost);
        AddHistoryItem(hiRemoteClassPath, env->RemoteClassPath);
        // Empty directories are passed on as they are, without the path conversion.
        auto internal = [](const std::string& t) { return t.empty() ? t : ToInternalPath(t); };
        env->SetServletDirectory(internal(servletDir_->Text()));
        env->SetSHTMLDirectory(internal(htmlDir_->Text()));
        env->SetClassesDirectory(internal(classesDir_->Text()));
        if (env->IDLSettings) {
            TIDLSettings& s = *env->IDLSettings;
            s.ProcessIDL = Check("Pro&cess IDL files")->Checked();
            // The path doubles as the compiler choice, so choosing Meridane has to empty it, even
            // if the disabled field still shows a path.
            s.OrbixPath = Radio("&Meridane")->Checked() ? std::string() : OrbixPathEdit->Text();
            // One field feeds two settings, here and for the additional options below, so both
            // compilers get the same value. LoadAll reads back only PackageName and
            // OtherIDLOptions.
            s.PackageName = s.OrbixPackageName = idlPackage_->Text();
            s.OtherIDLOptions = s.OrbixOther = idlAdditional_->Text();
            s.IncludeDir = idlInclude_->Text();
            std::string sym;
            // The separator goes in front of every symbol but the first, so A and B give "A;B"
            // with no semicolon at the end.
            for (int i = 0; i < ListBoxSymbols->Count(); ++i) sym += (i ? ";" : "") + ListBoxSymbols->Item(i);
            s.Symbols = sym;
        }
    }
}

void TEnvDialog::SetPageMask(uint16_t mask) {
    // Bit i stands for page i, the same numbering that FirstPageToShow uses; a mask of 5 shows
    // pages 0 and 2.
    for (int i = 0; i < kEnvPageCount; ++i) pages_.SetTabVisible(i, (mask >> i) & 1);
}

void TEnvDialog::PageChanged() {
    int i = pages_.PageIndex();
    // Pages without a help topic have 0 in the table, the same value that is used when no page is
    // selected.
    helpContext_ = i >= 0 && i < kEnvPageCount ? kPages[i].help : 0;
}

void TEnvDialog::OkClicked() {
    // Every page is checked before anything is stored.
    std::string error;
    int page = 0;
    if (!Validate(error, page)) {
        // Brings the page with the bad field to the front before the message appears. Returning
        // without a modal result keeps the dialog open with the user's input.
        pages_.SetPageIndex(page);
        ui::ShowErrorMessage(error);
        return;
    }
    SetModalResult(mrOK);
}

bool ExecuteOnPage(TEnvDialogContext context, const std::string& caption, uint16_t mask, uint8_t& rememberedPage) {
    // Both pointers are taken out first, because context is moved into the dialog below and must
    // not be read after that.
    TEnvOpts* env = context.options;
    TEnvironmentOptions* groups = context.groups;
    TEnvDialog dialog(std::move(context));
    dialog.SetCaption(caption);
    dialog.LoadAll();
    // The tabs are hidden before the page is chosen, and the choice uses the same mask, so the
    // dialog opens on a visible page as long as the mask is not empty.
    dialog.SetPageMask(mask);
    dialog.Pages().SetPageIndex(FirstPageToShow(mask, rememberedPage));
    if (dialog.Execute() != mrOK) return false;
    dialog.StoreAll();
    // Remembered after OK only; a cancelled dialog leaves the caller's value as it was. A page
    // index of -1 is raised to 0 so that it fits the unsigned byte.
    rememberedPage = static_cast<uint8_t>(std::max(0, dialog.Pages().PageIndex()));
    if (env) {
        try {
            // The option groups and the history lists are written from inside the callback, so
            // they go into the same ini object as the environment options.
            env->SaveWith([groups](platform::IniFile& ini) {
                if (groups) groups->SaveToIni(&ini, false);
                SaveHistoryLists(ini);
            });
        } catch (const std::exception& e) {
            ui::ShowErrorMessage(std::string("The options could not be saved: ") + e.what());
        }
    }
    // True means that the options in memory were changed; it is returned even when saving them
    // failed and the message above was shown.
    return true;
}

}  // namespace ide::app
