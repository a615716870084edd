/*
 * Builds the IDL settings dialog in code and moves values between its controls and one settings
 * object. ShowIdlProperties gives the order: construct, LoadControls, the modal run, and
 * StoreControls only after OK. The constructor makes both code-generation pages, and LoadControls
 * shows the one the settings choose. Until StoreControls runs, the user's edits live just in the
 * controls, so Cancel has nothing to undo. UpdateUI derives the enabled states from the process
 * check box and the symbol selection, and the handlers that change either one call it.
 */
#include "ide/ants/idl/dialogs/IdlProperties.h"

#include "ide/controls/BrowseFolder.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/TextConv.h"

namespace ide::ants {

using controls::mrCancel;
using controls::mrOK;

namespace {

constexpr int kWidth = 420, kHeight = 436;
constexpr int kGroupWidth = 386;

// The three pages exist before the controls on them are made.
ui::Control* PageOf(ui::TabControl& tabs, int index) {
    // The constructor's initializer list calls this while it makes the groups, so the first call
    // adds the pages, in the order of the Page enum, and later calls find them there. Two pages
    // can share a caption because LoadControls leaves just one of them visible.
    if (tabs.PageCount() == 0) {
        tabs.AddPage("Code Generation");
        tabs.AddPage("Code Generation");
        tabs.AddPage("Conditional Defines");
    }
    return &tabs.Page(index);
}

void PlaceLabel(ui::Label& label, const char* caption, ui::Control& focus, int x, int y, int w) {
    label.SetCaption(caption);
    label.SetFocusControl(&focus);
    label.SetBounds(x, y + 3, w, 18);
}

void PlaceCheck(ui::CheckBox& box, const char* caption, const char* name, int x, int y) {
    box.SetCaption(caption);
    box.name = name;
    box.SetBounds(x, y, kGroupWidth - 20, 20);
}

// Cuts the stored text at each ';' and drops empty pieces, so "A;;B;" gives A and B, and an empty
// text gives an empty list.
std::vector<std::string> SplitSymbols(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

// Members are made in the order the class declares them, which this list follows: Pages must exist
// before PageOf gets it, and each group before the controls that take its address. A null node
// gives settings with an empty URL. The controls show no settings until LoadControls fills them.
TAnt_IDL_properties::TAnt_IDL_properties(TAnt_IDLFile* node)
    : TSizeableDialog(kWidth, kHeight),
      Pages(this),
      GeneratedGroup(PageOf(Pages, pgMeridane)),
      Idl2PackageGroup(PageOf(Pages, pgMeridane)),
      PackageLabel(&GeneratedGroup),
      IncludeLabel(&GeneratedGroup),
      OtherLabel(&GeneratedGroup),
      Idl2PackageIDLLabel(&Idl2PackageGroup),
      Idl2PackagePackageLabel(&Idl2PackageGroup),
      PackageName(&GeneratedGroup),
      IncludeDir(&GeneratedGroup),
      OtherIDLOptions(&GeneratedGroup),
      Idl2PackageIDL(&Idl2PackageGroup),
      Idl2PackagePackage(&Idl2PackageGroup),
      StrictIDL(&GeneratedGroup),
      GenerateExample(&GeneratedGroup),
      GenerateTie(&GeneratedGroup),
      GenerateComment(&GeneratedGroup),
      SmartStubs(&GeneratedGroup),
      DeprecatedSkeleton(&GeneratedGroup),
      ButtonBrowse(&GeneratedGroup),
      OrbixGroup(PageOf(Pages, pgOrbix)),
      ProtocolGroup(PageOf(Pages, pgOrbix)),
      OrbixIncludeLabel(&OrbixGroup),
      OrbixPackageLabel(&OrbixGroup),
      OrbixOtherLabel(&OrbixGroup),
      OrbixIncludeDir(&OrbixGroup),
      OrbixPackageName(&OrbixGroup),
      OrbixOther(&OrbixGroup),
      OrbixPerObjectFiltering(&OrbixGroup),
      OrbixPreProcessOnly(&OrbixGroup),
      OrbixOMGOnly(&OrbixGroup),
      OrbixNoCommentFiltering(&OrbixGroup),
      OrbixSupportEquals(&OrbixGroup),
      OrbixClientOnly(&OrbixGroup),
      IIOPOnly(&ProtocolGroup),
      OrbixOnly(&ProtocolGroup),
      InterOp(&ProtocolGroup),
      OrbixButtonBrowse(&OrbixGroup),
      SymbolsGroup(PageOf(Pages, pgDefines)),
      SymbolsLabel(&SymbolsGroup),
      Symbols(&SymbolsGroup),
      ButtonNew(&SymbolsGroup),
      ButtonDelete(&SymbolsGroup),
      ProcessIDL(this),
      ButtonOK(this),
      ButtonCancel(this),
      ButtonHelp(this),
      settings_(std::make_unique<app::TIDLSettings>(node ? node->URL() : std::string(), nullptr)) {
    caption_ = "Meridane IDL Properties";
    SetCaption(caption_);
    Pages.name = "PageControl1";
    Pages.SetBounds(6, 6, kWidth - 12, 362);
    // The edits share one column: 386 - 142 - 10 leaves a width of 234. An edit with a browse
    // button gives up 30 of that, so it ends at 346 and the button runs from 350 to 376, level
    // with the other edits.
    const int editX = 142, editW = kGroupWidth - editX - 10, browseW = 26;

    // The ORB's page.
    GeneratedGroup.SetCaption(" Generated code options ");
    GeneratedGroup.SetBounds(6, 6, kGroupWidth, 244);
    PackageName.name = "PackageName";
    PackageName.SetBounds(editX, 20, editW, 22);
    PlaceLabel(PackageLabel, "&Package:", PackageName, 10, 20, editX - 14);
    PlaceCheck(StrictIDL, "&Strict portable code generation", "StrictIDL", 10, 48);
    PlaceCheck(GenerateExample, "&Generate example implementation", "GenerateExample", 10, 70);
    PlaceCheck(GenerateTie, "Generate &tie bindings", "GenerateTie", 10, 92);
    PlaceCheck(GenerateComment, "Generate &comments", "GenerateComment", 10, 114);
    PlaceCheck(SmartStubs, "Generate s&mart stubs", "SmartStubs", 10, 136);
    PlaceCheck(DeprecatedSkeleton, "Generate deprecated s&keleton", "DeprecatedSkeleton", 10, 158);
    IncludeDir.name = "IncludeDir";
    IncludeDir.SetBounds(editX, 186, editW - browseW - 4, 22);
    PlaceLabel(IncludeLabel, "&Include path:", IncludeDir, 10, 186, editX - 14);
    ButtonBrowse.SetCaption("...");
    ButtonBrowse.name = "ButtonBrowse";
    ButtonBrowse.SetBounds(editX + editW - browseW, 186, browseW, 22);
    ButtonBrowse.OnClick = [this](ui::Button&) { ButtonBrowseClick(IncludeDir); };
    OtherIDLOptions.name = "OtherIDLOptions";
    OtherIDLOptions.SetBounds(editX, 214, editW, 22);
    PlaceLabel(OtherLabel, "&Additional options:", OtherIDLOptions, 10, 214, editX - 14);

    Idl2PackageGroup.SetCaption(" IDL2package option ");
    Idl2PackageGroup.SetBounds(6, 256, kGroupWidth, 76);
    Idl2PackageIDL.name = "Idl2PackageIDL";
    Idl2PackageIDL.SetBounds(editX, 18, editW, 22);
    PlaceLabel(Idl2PackageIDLLabel, "IDL d&efinition:", Idl2PackageIDL, 10, 18, editX - 14);
    Idl2PackagePackage.name = "Idl2PackagePackage";
    Idl2PackagePackage.SetBounds(editX, 46, editW, 22);
    PlaceLabel(Idl2PackagePackageLabel, "Ge&nerated package:", Idl2PackagePackage, 10, 46, editX - 14);

    // The Orbix page.
    OrbixGroup.SetCaption(" Generated code options ");
    OrbixGroup.SetBounds(6, 6, kGroupWidth, 244);
    OrbixIncludeDir.name = "OrbixIncludeDir";
    OrbixIncludeDir.SetBounds(editX, 20, editW - browseW - 4, 22);
    PlaceLabel(OrbixIncludeLabel, "&Include path:", OrbixIncludeDir, 10, 20, editX - 14);
    OrbixButtonBrowse.SetCaption("...");
    OrbixButtonBrowse.name = "OrbixButtonBrowse";
    OrbixButtonBrowse.SetBounds(editX + editW - browseW, 20, browseW, 22);
    OrbixButtonBrowse.OnClick = [this](ui::Button&) { ButtonBrowseClick(OrbixIncludeDir); };
    OrbixPackageName.name = "OrbixPackageName";
    OrbixPackageName.SetBounds(editX, 48, editW, 22);
    PlaceLabel(OrbixPackageLabel, "&Package:", OrbixPackageName, 10, 48, editX - 14);
    OrbixOther.name = "OrbixOther";
    OrbixOther.SetBounds(editX, 76, editW, 22);
    PlaceLabel(OrbixOtherLabel, "&Additional options:", OrbixOther, 10, 76, editX - 14);
    PlaceCheck(OrbixPerObjectFiltering, "&Generate per-object filtering", "OrbixPerObjectFiltering", 10, 104);
    PlaceCheck(OrbixPreProcessOnly, "P&reprocess only", "OrbixPreProcessOnly", 10, 126);
    PlaceCheck(OrbixOMGOnly, "&OMG mapping only", "OrbixOMGOnly", 10, 148);
    PlaceCheck(OrbixNoCommentFiltering, "&No comment filtering", "OrbixNoCommentFiltering", 10, 170);
    PlaceCheck(OrbixSupportEquals, "Generate &support for \"equals\"", "OrbixSupportEquals", 10, 192);
    PlaceCheck(OrbixClientOnly, "Generate &client only", "OrbixClientOnly", 10, 214);

    ProtocolGroup.SetCaption(" Marshalling protocol ");
    ProtocolGroup.SetBounds(6, 256, kGroupWidth, 76);
    // The protocol choices, matched by index with radioX: the first two share the row at 18, at 10
    // and 150, and the third sits below them at 44.
    struct Radio {
        ui::RadioButton& button;
        const char* caption;
        int y;
    } radios[] = {{IIOPOnly, "&IIOP only", 18}, {OrbixOnly, "Or&bix only", 18}, {InterOp, "Int&erOperable  (both)", 44}};
    int radioX[] = {10, 150, 10};
    for (int i = 0; i < 3; ++i) {
        radios[i].button.SetCaption(radios[i].caption);
        radios[i].button.SetBounds(radioX[i], radios[i].y, 190, 20);
    }

    // The defines page.
    SymbolsGroup.SetCaption(" Define symbols ");
    SymbolsGroup.SetBounds(6, 6, kGroupWidth, 326);
    SymbolsLabel.SetCaption("Symbols defined for conditional IDL compilation:");
    SymbolsLabel.SetBounds(10, 20, kGroupWidth - 20, 18);
    Symbols.name = "Symbols";
    Symbols.SetBounds(10, 42, kGroupWidth - 112, 274);
    // Delete depends on the selection, so both list events refresh the buttons.
    Symbols.OnSelect = [this](ui::ListBox&) { UpdateUI(); };
    Symbols.OnItemClick = [this](ui::ListBox&, int) { UpdateUI(); };
    ButtonNew.SetCaption("&New...");
    ButtonNew.SetBounds(kGroupWidth - 92, 42, 82, 25);
    ButtonNew.OnClick = [this](ui::Button&) { ButtonNewClick(); };
    ButtonDelete.SetCaption("&Delete");
    ButtonDelete.SetBounds(kGroupWidth - 92, 74, 82, 25);
    ButtonDelete.OnClick = [this](ui::Button&) { ButtonDeleteClick(); };

    ProcessIDL.SetCaption("&Process this IDL file");
    ProcessIDL.name = "ProcessIDL";
    ProcessIDL.SetBounds(12, 374, 250, 20);
    ProcessIDL.OnClick = [this](ui::Control&) { UpdateUI(); };
    ButtonOK.SetCaption("OK");
    ButtonOK.SetDefault(true);
    ButtonOK.modalResult = mrOK;
    ButtonOK.SetBounds(kWidth - 250, 402, 75, 25);
    ButtonCancel.SetCaption("Cancel");
    ButtonCancel.SetCancel(true);
    ButtonCancel.modalResult = mrCancel;
    ButtonCancel.SetBounds(kWidth - 166, 402, 75, 25);
    ButtonHelp.SetCaption("Help");
    ButtonHelp.SetBounds(kWidth - 82, 402, 75, 25);
    // Both values are read at the click, because OnHelp is set after construction and LoadControls
    // may change the help context.
    ButtonHelp.OnClick = [this](ui::Button&) {
        if (OnHelp) OnHelp(helpContext_);
    };
    BindModalButton(ButtonOK);
    BindModalButton(ButtonCancel);
    Pages.SetPageIndex(pgMeridane);
    FixHeight();
    SetBounds(0, 0, kWidth, kHeight);
}

TAnt_IDL_properties::~TAnt_IDL_properties() = default;

// Fills the controls of both code-generation pages, the hidden one too, so that StoreControls can
// write everything back without losing the options of the compiler not in use. It must run before
// StoreControls, which would otherwise replace the settings with the controls' initial state.
void TAnt_IDL_properties::LoadControls() {
    app::TIDLSettings& s = *settings_;
    s.LoadFromIni(nullptr);
    helpContext_ = s.UseMeridane ? kHelpMeridane : kHelpOrbix;
    Pages.SetTabVisible(pgMeridane, s.UseMeridane);
    Pages.SetTabVisible(pgOrbix, !s.UseMeridane);
    // The visible code-generation page is the one shown first.
    Pages.SetPageIndex(s.UseMeridane ? pgMeridane : pgOrbix);
    caption_ = s.UseMeridane ? "Meridane IDL Properties" : "Orbix IDL Properties";
    SetCaption(caption_);

    ProcessIDL.SetChecked(s.ProcessIDL);
    PackageName.SetText(s.PackageName);
    StrictIDL.SetChecked(s.StrictIDL);
    GenerateExample.SetChecked(s.GenerateExample);
    GenerateTie.SetChecked(s.GenerateTie);
    GenerateComment.SetChecked(s.GenerateComment);
    SmartStubs.SetChecked(s.SmartStubs);
    DeprecatedSkeleton.SetChecked(s.DeprecatedSkeleton);
    // Paths show in the system's form.
    IncludeDir.SetText(ToNativePath(s.IncludeDir));
    OtherIDLOptions.SetText(s.OtherIDLOptions);
    Idl2PackageIDL.SetText(s.Idl2PackageIDL);
    Idl2PackagePackage.SetText(s.Idl2PackagePackage);

    // The include directory is one setting shown in two edits; StoreControls takes it back from
    // the visible one.
    OrbixIncludeDir.SetText(ToNativePath(s.IncludeDir));
    OrbixPackageName.SetText(s.OrbixPackageName);
    OrbixOther.SetText(s.OrbixOther);
    OrbixPerObjectFiltering.SetChecked(s.OrbixPerObjectFiltering);
    OrbixPreProcessOnly.SetChecked(s.OrbixPreProcessOnly);
    OrbixOMGOnly.SetChecked(s.OrbixOMGOnly);
    OrbixNoCommentFiltering.SetChecked(s.OrbixNoCommentFiltering);
    OrbixSupportEquals.SetChecked(s.OrbixSupportEquals);
    OrbixClientOnly.SetChecked(s.OrbixClientOnly);
    IIOPOnly.SetChecked(s.OrbixProtocol == 0);
    OrbixOnly.SetChecked(s.OrbixProtocol == 1);
    // Any value but 0 and 1 shows as both protocols, so no stored number leaves the group without
    // a choice; a 7 would come back from StoreControls as 2.
    InterOp.SetChecked(s.OrbixProtocol != 0 && s.OrbixProtocol != 1);

    Symbols.SetItems(SplitSymbols(s.Symbols));
    // Comes last, since the check box and the symbol list must be filled before they can decide
    // what is enabled.
    UpdateUI();
}

// Copies the controls into the settings and saves them. The options are written even when
// ProcessIDL is off, so switching processing off does not discard them. UseMeridane is only read
// here: the dialog does not change which compiler is used.
void TAnt_IDL_properties::StoreControls() {
    app::TIDLSettings& s = *settings_;
    s.ProcessIDL = ProcessIDL.Checked();
    s.PackageName = PackageName.Text();
    s.StrictIDL = StrictIDL.Checked();
    s.GenerateExample = GenerateExample.Checked();
    s.GenerateTie = GenerateTie.Checked();
    s.GenerateComment = GenerateComment.Checked();
    s.SmartStubs = SmartStubs.Checked();
    s.DeprecatedSkeleton = DeprecatedSkeleton.Checked();
    s.OtherIDLOptions = OtherIDLOptions.Text();
    s.Idl2PackageIDL = Idl2PackageIDL.Text();
    s.Idl2PackagePackage = Idl2PackagePackage.Text();
    // Only the visible page's edit can hold the user's change; the other still has the loaded
    // path, and storing that would undo the change. The edits hold the system's form of the path,
    // the settings the internal one.
    s.IncludeDir = ToInternalPath(s.UseMeridane ? IncludeDir.Text() : OrbixIncludeDir.Text());
    s.OrbixPackageName = OrbixPackageName.Text();
    s.OrbixOther = OrbixOther.Text();
    s.OrbixPerObjectFiltering = OrbixPerObjectFiltering.Checked();
    s.OrbixPreProcessOnly = OrbixPreProcessOnly.Checked();
    s.OrbixOMGOnly = OrbixOMGOnly.Checked();
    s.OrbixNoCommentFiltering = OrbixNoCommentFiltering.Checked();
    s.OrbixSupportEquals = OrbixSupportEquals.Checked();
    s.OrbixClientOnly = OrbixClientOnly.Checked();
    // The reverse of the load: 0 and 1 for the single protocols, and 2 when neither of those
    // buttons is checked.
    s.OrbixProtocol = IIOPOnly.Checked() ? 0 : OrbixOnly.Checked() ? 1 : 2;
    s.Symbols = JoinPathList(Symbols.Items());
    s.SaveToIni(nullptr);
}

// Works out each state afresh from the check box and the selection, so it can be called after any
// change. ProcessIDL, OK, Cancel and Help are left out: with processing off, the user must still
// be able to turn it on again or close the dialog.
void TAnt_IDL_properties::UpdateUI() {
    const bool on = ProcessIDL.Checked();
    for (ui::Edit* e : {&PackageName, &IncludeDir, &OtherIDLOptions, &Idl2PackageIDL, &Idl2PackagePackage,
                        &OrbixIncludeDir, &OrbixPackageName, &OrbixOther})
        e->SetEnabled(on);  // the ui layer draws a disabled edit in the button face's colour
    for (ui::CheckBox* b : {&StrictIDL, &GenerateExample, &GenerateTie, &GenerateComment, &SmartStubs,
                            &DeprecatedSkeleton, &OrbixPerObjectFiltering, &OrbixPreProcessOnly, &OrbixOMGOnly,
                            &OrbixNoCommentFiltering, &OrbixSupportEquals, &OrbixClientOnly})
        b->SetEnabled(on);
    for (ui::RadioButton* r : {&IIOPOnly, &OrbixOnly, &InterOp}) r->SetEnabled(on);
    for (ui::Button* b : {&ButtonBrowse, &OrbixButtonBrowse, &ButtonNew}) b->SetEnabled(on);
    Symbols.SetEnabled(on);
    ButtonDelete.SetEnabled(on && Symbols.ItemIndex() >= 0);
}

// Adds a symbol unless the user cancels, leaves the name empty or gives one that AnsiSameText
// finds equal to a listed symbol; then the list stays as it was, without a message. The new symbol
// goes only into the list box, and the settings get it in StoreControls.
void TAnt_IDL_properties::ButtonNewClick() {
    std::string name;
    if (!ui::InputQuery("Define symbol", "Symbol name:", name) || name.empty()) return;
    for (const std::string& s : Symbols.Items())
        if (AnsiSameText(s, name)) return;
    Symbols.AddItem(name);
    UpdateUI();
}

void TAnt_IDL_properties::ButtonDeleteClick() {
    int i = Symbols.ItemIndex();
    // The button is disabled without a selection.
    if (i < 0) return;
    Symbols.DeleteItem(i);
    int n = Symbols.Count();
    // Keeps a selection so that Delete can be pressed again: of three symbols, deleting index 1
    // selects the one that moved up to 1, and deleting index 2 selects 1, the new last. Once the
    // list is empty, UpdateUI disables Delete.
    if (n > 0) Symbols.SetItemIndex(i < n ? i : n - 1);
    UpdateUI();
}

// Passes the edit's present text to the folder choice; an empty result leaves the edit unchanged.
void TAnt_IDL_properties::ButtonBrowseClick(ui::Edit& edit) {
    std::string chosen = controls::SelectFolder("Select the IDL include directory", edit.Text());
    if (!chosen.empty()) edit.SetText(chosen);
}

// The dialog lives just for this call. LoadControls comes before Execute so that the user sees the
// stored values, and any result but OK returns before StoreControls, leaving the settings unsaved.
bool ShowIdlProperties(TAnt_IDLFile& node, std::function<void(int)> help) {
    TAnt_IDL_properties dialog(&node);
    dialog.OnHelp = std::move(help);
    dialog.LoadControls();
    if (dialog.Execute() != mrOK) return false;
    dialog.StoreControls();
    return true;
}

}  // namespace ide::ants
