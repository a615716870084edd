/*
 * Edits a project's settings in a modal dialog with one page per group of settings. Build makes
 * the controls once, SetProject hands over the project and LoadFromProject copies its values into
 * the controls, and after OK ApplyToProject reads the controls and writes the project.
 * ShowProjectProperties runs these steps in that order. Check boxes and radio buttons have no
 * fields of their own: Check and Radio find them by their exact caption, so a caption changed in
 * Build must change at its other uses too. The run parameters of each runnable file are kept in
 * runnables_ while the dialog is open, because two combo boxes serve all of them.
 */
#include "ide/ants/dialogs/ProjectProperties.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/TaggedProperty.h"
#include "ide/ants/Url.h"
#include "ide/controls/BrowseFolder.h"
#include "ide/controls/EditPath.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/StringList.h"
#include "ide/util/TextConv.h"

namespace ide::ants {

using controls::mrCancel;
using controls::mrOK;

namespace {

// A tab's caption and the help context that HelpContext answers while that tab is in front.
struct Page {
    const char* caption;
    int help;
};
// The constructor adds the tabs in this order and Build fetches them by the pp constants, so the
// order here must agree with those constants. HelpContext uses the same index.
const Page kPages[kProjectPageCount] = {{"Paths", 24948},      {"Compiler", 24949},  {"Run/Debug", 24955},
                                        {"Remote Debugging", 24959}, {"Code Style", 24950}, {"Servlets", 24956},
                                        {"IDL", 24958}};

// Index 0 is the end-of-line style and 1 the next-line style, the same numbers that the
// "BraceStyle" setting stores and BraceClick takes.
const char* const kBraceExamples[2] = {"public void foo() {\r\n}", "public void foo()\r\n{\r\n}"};
// Indexed like the "EventStyle" setting: 0 is the standard adapter, 1 the anonymous one.
const char* const kEventExamples[2] = {
    "class Foo {\r\n private void twInit() {\r\n  addListener(new Adapter(this));\r\n }\r\n}\r\nclass Adapter {\r\n ...\r\n}",
    "class Foo {\r\n private void twInit() {\r\n  addListener(new Listener() {\r\n   ...\r\n  });\r\n }\r\n}"};

// The seven compiler boxes and their settings.
const std::pair<const char*, const char*> kCompilerFlags[] = {
    {"&Include debug information", "DebugInfo"}, {"&Show warnings", "ShowWarnings"},
    {"C&heck stable packages", "CheckStable"},  {"&Make packages stable", "MakeStable"},
    {"Show &deprecations", "Deprecations"},     {"&Obfuscate", "Etacsufbo"},
    {"S&ynchronize output directory", "SyncOutdir"}};

// Copies the list, so the items given to a combo box don't depend on later additions to the
// history.
std::vector<std::string> History(THistoryIndex index) {
    std::vector<std::string> items;
    StringList& list = GetHistoryList(index);
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    return items;
}

// The sizes are compared first because std::equal reads as many characters from b as a has. The
// cast to unsigned char is needed since std::tolower is undefined for negative values, which plain
// char can give for non-ASCII bytes.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A style setting: "0" or "1"; anything that is no number gives the default.
int StyleValue(const std::string& text, int fallback) {
    // A sign or a letter already gives the default here, so "-1" and "true" never reach atoi. A
    // number other than 0 and 1 falls back one step later: "2" with the default 1 gives 1.
    if (text.empty() || text.find_first_not_of("0123456789 ") != std::string::npos) return fallback;
    int v = std::atoi(text.c_str());
    return v == 0 || v == 1 ? v : fallback;
}

// Puts the separator before each entry but the first: two entries a and b give "a;b", and an empty
// list gives an empty text.
std::string JoinNative(const std::vector<std::string>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) out += (i ? ";" : "") + ToNativePath(entries[i]);
    return out;
}

}  // namespace

// Lays out one row of label, edit and "..." button. With x = 20 the edit covers 120 to 420 and the
// button 426 to 456. What the button does is left to browse, which gets the row's own edit.
ui::Edit& TAnt_Container_properties::AddPathEdit(ui::Control& p, const std::string& caption, int x, int y,
                                                 std::function<void(ui::Edit&)> browse) {
    ui::Label& l = build_.AddLabel(p, caption, x, y + 2, 100);
    auto& e = build_.Make<ui::Edit>(p, x + 100, y, 300, 24);
    l.SetFocusControl(&e);
    auto& b = build_.Make<ui::Button>(p, x + 406, y - 1, 30, 26);
    b.SetCaption("...");
    // The handler holds the edit by reference and browse by copy, so the edit has to exist as long
    // as the button can be clicked.
    b.OnClick = [&e, browse](ui::Button&) { browse(e); };
    return e;
}
// The caption is the key, ampersand included: "Running" would not be the same text as "R&unning".
// Callers use the answer without testing it, so they must pass a caption that Build has added.
ui::CheckBox* TAnt_Container_properties::Check(const std::string& caption) { return build_.Check(caption); }
ui::RadioButton* TAnt_Container_properties::Radio(const std::string& caption) { return build_.Radio(caption); }

// The tabs are added before Build runs, because Build asks pages_ for each page to put controls
// on. The resize handler is set before the final SetBounds, so the layout is in place when the
// dialog gets its first size.
TAnt_Container_properties::TAnt_Container_properties()
    : TSizeableDialog(520, 440), ok(this), cancel(this), help(this), defaultButton(this), pages_(this) {
    pages_.name = "PageControl1";
    for (const auto& p : kPages) pages_.AddPage(p.caption);
    Build();
    ok.SetCaption("OK");
    ok.SetDefault(true);
    ok.modalResult = mrOK;
    cancel.SetCaption("Cancel");
    cancel.SetCancel(true);
    cancel.modalResult = mrCancel;
    help.SetCaption("Help");
    defaultButton.SetCaption("&Default");
    defaultButton.Hide();
    BindModalButton(ok);
    BindModalButton(cancel);
    ui::SetResizeHandler(*this, [this] {
        // The buttons are placed from the right edge. In a client area 520 wide, OK starts at 250,
        // Cancel at 338 and Help at 426, each 80 wide with 8 between them. The tabs end 6 above
        // the buttons: 6 + (h - 50) = h - 44, against h - 38.
        int w = ClientWidth(), h = ClientHeight();
        pages_.SetBounds(6, 6, w - 12, h - 50);
        ok.SetBounds(w - 270, h - 38, 80, 28);
        cancel.SetBounds(w - 182, h - 38, 80, 28);
        help.SetBounds(w - 94, h - 38, 80, 28);
    });
    SetBounds(0, 0, 520, 440);
}

TAnt_Container_properties::~TAnt_Container_properties() {
    // The body of a destructor runs before the members are destroyed, so the controls made through
    // build_ are cleared while pages_, which holds their parent pages, still exists.
    build_.Clear();
}

int TAnt_Container_properties::HelpContext() const {
    int i = pages_.PageIndex();
    // The range test covers the case of no current page, where the index can't be used on the
    // table; the answer is then 0.
    return i >= 0 && i < kProjectPageCount ? kPages[i].help : 0;
}

// Creates the controls and their handlers page by page, without reading a project. The handlers
// capture this and look up fields and captions when they run, so they may name controls that are
// created further down.
void TAnt_Container_properties::Build() {
    // Paths.
    ui::Control& paths = pages_.Page(ppPaths);
    ComboBoxJDK = &build_.AddCombo(paths, "Target &JDK:", 10, 10, 240, 110);
    ComboBoxJDK->SetDropDownList(true);
    auto& define = build_.Make<ui::Button>(paths, 370, 9, 80, 26);
    define.SetCaption("&Define...");
    define.OnClick = [this](ui::Button&) {
        std::string name = ComboBoxJDK->Text();
        // Without a library dialog, or when it is cancelled, the list and the choice stay as they
        // were. After OK the names are read anew, since the dialog may have changed the
        // definitions, and the name it returned is chosen.
        if (!libraryDialog || !libraryDialog(0, name)) return;
        std::vector<std::string> names;
        for (auto& j : Jdks()) names.push_back(j->GetName());
        ComboBoxJDK->SetItems(names);
        ComboBoxJDK->SetText(name);
    };
    build_.AddLabel(paths, " Root directories ", 10, 44, 200);
    EditSource = &AddPathEdit(paths, "&Source:", 20, 68, [this](ui::Edit& e) {
        controls::TEditPathForm f;
        f.Setup("Project Source Path", project_ ? ToNativePath(project_->ProjectDir()) : "", e.Text());
        if (f.Execute() == mrOK) e.SetText(f.GetPath(false));
    });
    EditOutput = &AddPathEdit(paths, "&Output:", 20, 98, [](ui::Edit& e) {
        std::string f = controls::SelectFolder("Select the output directory root for your project", e.Text());
        if (!f.empty()) e.SetText(f);
    });
    ui::Label& libraries = build_.AddLabel(paths, " Java li&braries ", 10, 132, 200);
    ListBox = &build_.Make<ui::ListBox>(paths, 20, 156, 300, 200);
    libraries.SetFocusControl(ListBox);
    ListBox->name = "ListBox";
    // ButtonRemoveLibrary is created only after this list. The handler reads the pointer when an
    // item is selected, so nothing may select one before the button exists.
    ListBox->OnSelect = [this](ui::ListBox& l) { ButtonRemoveLibrary->SetEnabled(l.ItemIndex() >= 0); };
    ListBox->SetDragReorder([](ui::ListBox& l, int from, int to) {
        int n = l.Count();
        // A drop below the last item counts as a drop on it: with 4 items, a target of 4 becomes
        // 3. The moved item ends up selected in its new place.
        if (to >= n) to = n - 1;
        if (to != from) l.MoveItem(from, to);
        l.SetItemIndex(to);
    });
    auto& add = build_.Make<ui::Button>(paths, 330, 156, 100, 26);
    add.SetCaption("&Add...");
    add.OnClick = [this](ui::Button&) {
        std::string name;
        if (!libraryDialog || !libraryDialog(2, name) || name.empty()) return;
        // A library that is already listed isn't added twice; the existing item is selected
        // instead. The position is looked up in a fresh copy of the items, so it is right in both
        // cases.
        auto items = ListBox->Items();
        if (std::find(items.begin(), items.end(), name) == items.end()) ListBox->AddItem(name);
        auto now = ListBox->Items();
        ListBox->SetItemIndex(static_cast<int>(std::find(now.begin(), now.end(), name) - now.begin()));
        UpdateLibraryStyles();
    };
    ButtonRemoveLibrary = &build_.Make<ui::Button>(paths, 330, 188, 100, 26);
    ButtonRemoveLibrary->SetCaption("&Remove");
    ButtonRemoveLibrary->OnClick = [this](ui::Button&) { ButtonRemoveLibraryClick(); };
    auto& libs = build_.Make<ui::Button>(paths, 330, 220, 100, 26);
    libs.SetCaption("&Libraries...");
    // Shared by the "Libraries..." button and a double click. The chosen library's name, or an
    // empty one, goes in, and what the dialog writes into it is dropped. The styles are refreshed
    // whatever the dialog answers, because a definition may have come or gone meanwhile.
    auto defineLibrary = [this] {
        int i = ListBox->ItemIndex();
        std::string name = i >= 0 ? ListBox->Item(i) : std::string();
        if (libraryDialog) libraryDialog(1, name);
        UpdateLibraryStyles();
    };
    libs.OnClick = [defineLibrary](ui::Button&) { defineLibrary(); };
    ListBox->OnItemDblClick = [defineLibrary](ui::ListBox&, int) { defineLibrary(); };

    // Compiler.
    ui::Control& comp = pages_.Page(ppCompiler);
    build_.AddCheck(comp, "&Autosave all files before compiling", 10, 10, 300);
    build_.AddLabel(comp, " Default compiler options ", 10, 40, 250);
    // The controls below the boxes hang on y. Seven rows of 24 take it from 64 to 232, which puts
    // the encoding at 238, the excluded class at 270 and the last check box at 306. A further
    // entry in kCompilerFlags moves them down by 24.
    int y = 64;
    for (auto [caption, key] : kCompilerFlags) {
        build_.AddCheck(comp, caption, 20, y, 260);
        y += 24;
    }
    ComboEncoding = &build_.AddCombo(comp, "&Encoding:", 20, y + 6, 240, 110);
    ComboEncoding->SetDropDownList(true);
    EditExcludeClass = &build_.AddCombo(comp, "E&xclude class:", 20, y + 38, 240, 110);
    build_.AddCheck(comp, "&Generate source to output path", 10, y + 74, 300);

    // Run/Debug.
    ui::Control& run = pages_.Page(ppRunDebug);
    eDefaultRunnable = &build_.AddCombo(run, "&Default run/debug file:", 10, 10, 280, 160);
    eDefaultRunnable->SetDropDownList(true);
    eDefaultRunnable->name = "eDefaultRunnable";

    auto& console = build_.Make<ui::GroupBox>(run, 10, 44, 470, 96);
    console.SetCaption(" Console I/O ");
    build_.AddRadio(console, "&Execution Log", 10, 22);
    build_.AddRadio(console, "&Console Window", 10, 44);
    build_.AddCheck(console, "Close Console Window on e&xit", 30, 66, 260);
    // Both radio buttons get the same handler, which looks at the resulting state and not at which
    // one was clicked. The close box makes sense only with a console window, and LoadFromProject
    // sets the same rule from the stored flag.
    for (const char* r : {"&Execution Log", "&Console Window"})
        Radio(r)->OnClick = [this](ui::Control&) {
            Check("Close Console Window on e&xit")->SetEnabled(Radio("&Console Window")->Checked());
        };
    build_.AddLabel(run, " Runnable file settings ", 10, 148, 200);
    eRunnableSettings = &build_.AddCombo(run, "&Runnable file:", 20, 170, 300, 150);
    eRunnableSettings->SetDropDownList(true);
    eRunnableSettings->name = "eRunnableSettings";
    eRunnableSettings->OnChange = [this](ui::ComboBox&) { ShowRunnable(); };
    EditParameters = &build_.AddCombo(run, "&Parameters:", 20, 200, 300, 150);
    EditJavaVMParameters = &build_.AddCombo(run, "Java &VM parameters:", 20, 230, 300, 150);
    // The text goes into the chosen runnable entry.
    EditParameters->OnChange = [this](ui::ComboBox& c) {
        int i = eRunnableSettings->ItemIndex();
        // While showingRunnable_ is set, the dialog itself is filling the box, so the text is not
        // taken for user input. The index can be used on runnables_ directly because
        // eRunnableSettings lists the entries in the same order.
        if (!showingRunnable_ && i >= 0 && i < static_cast<int>(runnables_.size())) runnables_[i].run = c.Text();
    };
    EditJavaVMParameters->OnChange = [this](ui::ComboBox& c) {
        int i = eRunnableSettings->ItemIndex();
        if (!showingRunnable_ && i >= 0 && i < static_cast<int>(runnables_.size())) runnables_[i].vm = c.Text();
    };
    build_.AddLabel(run, " Compile project before ", 10, 262, 200);
    build_.AddCheck(run, "R&unning", 20, 284);
    build_.AddCheck(run, "De&bugging", 20, 306);

    // Remote debugging.
    ui::Control& remote = pages_.Page(ppRemote);
    build_.AddCheck(remote, "&Remote debugging", 10, 10);
    build_.AddRadio(remote, "C&ORBA", 30, 36);
    build_.AddRadio(remote, "&Non CORBA", 30, 60);
    RemoteHost = &build_.AddCombo(remote, "Remote &host:", 30, 92, 260, 130);
    RemoteClassPath = &build_.AddCombo(remote, "Remote &classpath:", 30, 124, 260, 130);
    auto& cp = build_.Make<ui::Button>(remote, 426, 123, 30, 26);
    cp.SetCaption("...");
    cp.OnClick = [this](ui::Button&) {
        controls::TEditPathForm f;
        f.Setup("Remote Class Path", project_ ? ToNativePath(project_->ProjectDir()) : "", RemoteClassPath->Text());
        if (f.Execute() == mrOK) RemoteClassPath->SetText(f.GetPath(false));
    };
    // The box and both radio buttons share one handler, since what is enabled depends on all of
    // them together.
    Check("&Remote debugging")->OnClick = [this](ui::Control&) { CheckRemoteDebuggingClick(); };
    Radio("C&ORBA")->OnClick = [this](ui::Control&) { CheckRemoteDebuggingClick(); };
    Radio("&Non CORBA")->OnClick = [this](ui::Control&) { CheckRemoteDebuggingClick(); };

    // Code style: each group box holds its own radio buttons.
    ui::Control& style = pages_.Page(ppCodeStyle);
    auto& braces = build_.Make<ui::GroupBox>(style, 10, 10, 470, 110);
    braces.SetCaption(" Braces ");
    build_.AddRadio(braces, "&End of line", 10, 24);
    build_.AddRadio(braces, "&Next line", 10, 48);
    BraceExample = &build_.Make<ui::Memo>(braces, 220, 20, 240, 80);
    BraceExample->SetReadOnly(true);
    auto& events = build_.Make<ui::GroupBox>(style, 10, 130, 470, 180);
    events.SetCaption(" Event Handling ");
    build_.AddRadio(events, "&Standard adapter", 10, 24);
    build_.AddRadio(events, "&Anonymous adapter", 10, 48);
    build_.AddCheck(events, "&Match existing code", 10, 80, 200);
    EventExample = &build_.Make<ui::Memo>(events, 220, 20, 240, 150);
    EventExample->SetReadOnly(true);
    build_.AddCheck(style, "Use &Beans.instantiate", 20, 320);
    Radio("&End of line")->OnClick = [this](ui::Control&) { BraceClick(0); };
    Radio("&Next line")->OnClick = [this](ui::Control&) { BraceClick(1); };
    Radio("&Standard adapter")->OnClick = [this](ui::Control&) { EventClick(0); };
    Radio("&Anonymous adapter")->OnClick = [this](ui::Control&) { EventClick(1); };

    // Servlets.
    ui::Control& servlets = pages_.Page(ppServlets);
    build_.AddLabel(servlets, " Directories ", 10, 10, 120);
    auto folder = [](ui::Edit& e) {
        std::string f = controls::SelectFolder("Select the output directory root for your project", e.Text());
        if (!f.empty()) e.SetText(f);
    };
    ServletPath = &AddPathEdit(servlets, "&Servlet path:", 20, 36, folder);
    HtmlPath = &AddPathEdit(servlets, "&HTML path:", 20, 68, folder);
    ClassesPath = &AddPathEdit(servlets, "&Classes path:", 20, 100, folder);

    // IDL: the page and its controls; the IDE's IDL settings fill it.
    ui::Control& idl = pages_.Page(ppIdl);
    build_.AddLabel(idl, " IDL Compiler ", 10, 10, 120);
    build_.AddRadio(idl, "&Meridane", 20, 34, 120);
    build_.AddRadio(idl, "&Orbix", 150, 34, 120);
    build_.AddCheck(idl, "Pro&cess IDL files", 10, 300);
}

void TAnt_Container_properties::BraceClick(int style) { BraceExample->SetText(kBraceExamples[style]); }
void TAnt_Container_properties::EventClick(int style) { EventExample->SetText(kEventExamples[style]); }

// Brings the page in line with its box and radio buttons. Fields that don't apply are emptied as
// well as disabled: switching from non-CORBA to CORBA clears the host but keeps the class path,
// and turning remote debugging off clears both. ApplyToProject then stores the emptied texts.
void TAnt_Container_properties::CheckRemoteDebuggingClick() {
    bool on = Check("&Remote debugging")->Checked();
    bool nonCorba = Radio("&Non CORBA")->Checked();
    Radio("C&ORBA")->SetEnabled(on);
    Radio("&Non CORBA")->SetEnabled(on);
    RemoteClassPath->SetEnabled(on);
    RemoteHost->SetEnabled(on && nonCorba);
    if (!on) {
        RemoteHost->SetText("");
        RemoteClassPath->SetText("");
    } else if (!nonCorba) {
        RemoteHost->SetText("");
    }
}

void TAnt_Container_properties::ButtonRemoveLibraryClick() {
    int i = ListBox->ItemIndex();
    if (i < 0) return;
    ListBox->DeleteItem(i);
    int n = ListBox->Count();
    // Keeps a selection near the removed item. Removing index 2 of 3 leaves 2 items and selects
    // index 1; removing the only item gives -1, and the button is disabled.
    ListBox->SetItemIndex(i < n ? i : n - 1);
    ButtonRemoveLibrary->SetEnabled(ListBox->ItemIndex() >= 0);
}

// A library no definition names is drawn bold and dark red.
void TAnt_Container_properties::UpdateLibraryStyles() {
    for (int k = 0; k < ListBox->Count(); ++k) {
        // Both outcomes set the style, so an item whose library has been defined in the meantime
        // goes back to plain black.
        bool missing = FindJavaLibrary(ListBox->Item(k)) == nullptr;
        ListBox->SetItemStyle(k, missing, missing ? 0x800000 : 0x000000);
    }
}

// Keeps a plain pointer to the project, which must stay alive until ApplyToProject is done. With a
// null project the encodings are still listed, but no settings are loaded and ApplyToProject does
// nothing.
void TAnt_Container_properties::SetProject(TAnt_Project* project, const std::vector<std::string>& encodings) {
    project_ = project;
    encodings_ = encodings;
    SetCaption((project ? project->DisplayName() : std::string()) + " Properties");
    // The first two items have fixed meanings by position: ApplyToProject stores index 0 as
    // "default" and index 1 as "null". The given encodings therefore start at index 2, and the
    // list must be filled before LoadFromProject picks from it.
    std::vector<std::string> items = {"Default", "None"};
    items.insert(items.end(), encodings.begin(), encodings.end());
    ComboEncoding->SetItems(items);
    LoadFromProject();
}

void TAnt_Container_properties::LoadFromProject() {
    if (!project_) return;
    TAnt_Project& p = *project_;
    // Compiler.
    for (auto [caption, key] : kCompilerFlags) Check(caption)->SetChecked(p.GetFlag(key));
    EditExcludeClass->SetItems(History(hiCompilerExcludeClass));
    EditExcludeClass->SetText(p.GetSetting("ExcludeClass"));
    std::string enc = p.GetSetting("Encoding");
    auto items = ComboEncoding->Items();
    // Index 0 stands unless something matches, so an empty or unlisted encoding shows as
    // "Default". With two encodings given, the second one is found at index 3. Only the two
    // special words are compared without regard to case.
    int e = 0;
    if (SameText(enc, "null")) {
        e = 1;
    } else if (!SameText(enc, "default")) {
        for (size_t k = 2; k < items.size(); ++k)
            if (items[k] == enc) e = static_cast<int>(k);
    }
    ComboEncoding->SetItemIndex(e);
    // Remote debugging.
    Radio(p.GetFlag("UseNonCorbaRemoteDebugging") ? "&Non CORBA" : "C&ORBA")->SetChecked(true);
    Check("&Remote debugging")->SetChecked(p.GetFlag("UseRemoteDebugging"));
    RemoteHost->SetItems(History(hiRemoteDebugHost));
    // The texts are set after the box and the radio buttons, and the enabling is repeated below
    // instead of calling CheckRemoteDebuggingClick, which would clear a stored host or class path
    // that is currently switched off.
    RemoteHost->SetText(p.GetSetting("RemoteDebugHost"));
    RemoteClassPath->SetItems(History(hiRemoteClassPath));
    RemoteClassPath->SetText(p.GetSetting("RemoteClassPath"));
    bool on = Check("&Remote debugging")->Checked();
    Radio("C&ORBA")->SetEnabled(on);
    Radio("&Non CORBA")->SetEnabled(on);
    RemoteClassPath->SetEnabled(on);
    RemoteHost->SetEnabled(on && Radio("&Non CORBA")->Checked());
    // Run.
    EditParameters->SetItems(History(hiRunParameters));
    EditJavaVMParameters->SetItems(History(hiRunVmParameters));
    LoadRunnables();
    // The flag keeps the change handlers from writing into runnables_ while the project's own
    // parameters are shown.
    showingRunnable_ = true;
    EditParameters->SetText(p.GetRunParameters());
    EditJavaVMParameters->SetText(p.GetJavaVmParameters());
    showingRunnable_ = false;
    Check("R&unning")->SetChecked(p.GetFlag("CompileOnRun"));
    Check("De&bugging")->SetChecked(p.GetFlag("CompileOnDebug"));
    bool log = p.GetFlag("UseExecutionLog");
    Radio(log ? "&Execution Log" : "&Console Window")->SetChecked(true);
    Check("Close Console Window on e&xit")->SetChecked(p.GetFlag("CloseConsole"));
    Check("Close Console Window on e&xit")->SetEnabled(!log);
    // Code style: a value that is no number keeps the default.
    int brace = StyleValue(p.GetSetting("BraceStyle"), 0);
    int event = StyleValue(p.GetSetting("EventStyle"), 1);
    Radio(brace ? "&Next line" : "&End of line")->SetChecked(true);
    // Called directly so that the example matches the loaded style without relying on a click.
    BraceClick(brace);
    Radio(event ? "&Anonymous adapter" : "&Standard adapter")->SetChecked(true);
    EventClick(event);
    Check("&Match existing code")->SetChecked(p.GetSetting("EventMatch") == "true");
    Check("&Autosave all files before compiling")->SetChecked(p.GetSetting("Autosave") == "true");
    Check("&Generate source to output path")->SetChecked(p.GetSetting("GenerateSourceToOutDir") == "true");
    Check("Use &Beans.instantiate")->SetChecked(p.GetSetting("BeansInstantiate") == "true");
    // Paths.
    std::vector<std::string> jdks;
    for (auto& j : Jdks()) jdks.push_back(j->GetName());
    ComboBoxJDK->SetItems(jdks);
    // The selection is cleared first, so a JDK that is no longer defined leaves the list without a
    // choice.
    ComboBoxJDK->SetItemIndex(-1);
    auto jdk = std::find(jdks.begin(), jdks.end(), p.Paths().Jdk);
    if (jdk != jdks.end()) ComboBoxJDK->SetItemIndex(static_cast<int>(jdk - jdks.begin()));
    EditSource->SetText(JoinNative(p.Paths().SourceEntries));
    EditOutput->SetText(ToNativePath(p.Paths().OutPath));
    ListBox->SetItems(p.Paths().Libraries);
    UpdateLibraryStyles();
    // Servlets.
    ServletPath->SetText(ToNativePath(p.GetServletDirectory()));
    HtmlPath->SetText(ToNativePath(p.GetSHTMLDirectory()));
    ClassesPath->SetText(ToNativePath(p.GetClassesDirectory()));
    ButtonRemoveLibrary->SetEnabled(ListBox->ItemIndex() >= 0);
}

// The runnable files: the project's Java sources and HTML files, in the
// order of the project's tree (children after their folder), 99 levels deep.
void TAnt_Container_properties::LoadRunnables() {
    runnables_.clear();
    if (!project_) return;
    TAnt_Project& p = *project_;
    // Entry 0 stands for the project itself. Its empty URL is the mark by which the other loops
    // skip it, and its presence also makes names.begin() + 1 below valid for a project without
    // files.
    runnables_.push_back({"<project default>", "", "", p.GetRunParameters(), p.GetJavaVmParameters()});
    // A std::function, because the lambda has to call itself. It goes one level deeper with each
    // call and stops at depth 0 or at a node without children.
    std::function<void(TAnt*, int)> walk = [&](TAnt* node, int depth) {
        const std::vector<TAnt*>* children = node && depth > 0 ? node->getChildren() : nullptr;
        if (!children) return;
        for (TAnt* child : *children) {
            std::string url = child->URL();
            std::string path;
            // A URL that can't be resolved leaves the path empty. Its extension is then empty too,
            // so the node is not listed, but its children are still visited.
            try {
                path = p.Hill()->GetURL(url)->GetLastTokenValue();
            } catch (const std::exception&) {
            }
            std::string ext = AnsiLowerCase(ExtractFileExt(path));
            if (ext == ".java" || ext == ".html" || ext == ".htm") {
                // The folder is part of the name so that files of the same name in different
                // folders can be told apart. The default-file list is matched by this text.
                TRunnableSettings r{ExtractFileName(path) + " - " + ToNativePath(RemoveTrailingBackslash(ExtractFilePath(path))),
                                    url, path, "", ""};
                p.ReadNodeSetting(url, "RunParameters", r.run);
                p.ReadNodeSetting(url, "JavaVmParameters", r.vm);
                runnables_.push_back(std::move(r));
            }
            walk(child, depth - 1);
        }
    };
    walk(&p, 99);
    std::vector<std::string> names;
    for (const auto& r : runnables_) names.push_back(r.name);
    // Same order as runnables_, so a selected index serves both. The default-file list below is
    // sorted and has to go through the name.
    eRunnableSettings->SetItems(names);
    eRunnableSettings->SetItemIndex(0);
    // The default file: the same names sorted after an empty first item.
    std::vector<std::string> sorted(names.begin() + 1, names.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.insert(sorted.begin(), std::string());
    eDefaultRunnable->SetItems(sorted);
    std::string chosen = p.GetDefaultRunnablePath();
    int index = 0;
    // The stored default may be a path or a URL and is compared without regard to case. Its place
    // is looked up by name in the sorted list; without a match the index stays 0, the empty item.
    for (const auto& r : runnables_)
        if (!r.url.empty() && !chosen.empty() && (AnsiSameText(r.path, chosen) || AnsiSameText(r.url, chosen)))
            index = static_cast<int>(std::find(sorted.begin(), sorted.end(), r.name) - sorted.begin());
    eDefaultRunnable->SetItemIndex(index);
}

// The chosen entry's parameters in the two combo boxes.
void TAnt_Container_properties::ShowRunnable() {
    int i = eRunnableSettings->ItemIndex();
    // No selection, or an index beyond the entries, leaves the boxes as they are.
    if (i < 0 || i >= static_cast<int>(runnables_.size())) return;
    showingRunnable_ = true;
    EditParameters->SetText(runnables_[i].run);
    EditJavaVMParameters->SetText(runnables_[i].vm);
    showingRunnable_ = false;
}

// Takes the values from the controls, so it has to run while the dialog still exists. The project
// is changed piece by piece and its listeners are told in between, so moving a step across an
// event call changes what they find.
void TAnt_Container_properties::ApplyToProject() {
    if (!project_) return;
    TAnt_Project& p = *project_;
    auto event = [&p](int code) {
        // The hook is optional; without a listener the settings are stored all the same.
        if (TAnt_Project::OnSettingsEvent) TAnt_Project::OnSettingsEvent(&p, code);
    };
    // An empty field stays empty and is not run through the path conversion.
    auto text = [](const std::string& t) { return t.empty() ? t : ToInternalPath(t); };
    // 1., 2. Compiler.
    for (auto [caption, key] : kCompilerFlags) p.SetFlag(key, Check(caption)->Checked());
    p.SetText("ExcludeClass", EditExcludeClass->Text());
    AddHistoryItem(hiCompilerExcludeClass, EditExcludeClass->Text());
    int e = ComboEncoding->ItemIndex();
    // The reverse of the choice in LoadFromProject. No selection (-1) counts as "Default", and
    // only from index 2 on is the item's text itself stored.
    p.SetText("Encoding", e <= 0 ? "default" : e == 1 ? "null" : ComboEncoding->Text());
    // 4. Remote debugging and the project's run parameters.
    p.SetFlag("UseRemoteDebugging", Check("&Remote debugging")->Checked());
    p.SetFlag("UseNonCorbaRemoteDebugging", Radio("&Non CORBA")->Checked());
    p.SetSetting("RemoteClassPath", RemoteClassPath->Text());
    p.SetRunParameters(EditParameters->Text());
    p.SetJavaVmParameters(EditJavaVMParameters->Text());
    // 3. The default runnable file, 5. each runnable file's own parameters.
    {
        // The list shows names but the project keeps a path, so the name is turned back through
        // runnables_. The empty item gives an empty path, which removes the default.
        std::string chosen = eDefaultRunnable->Text(), path;
        for (const auto& r : runnables_)
            if (!r.url.empty() && r.name == chosen) path = r.path;
        p.SetDefaultRunnablePath(chosen.empty() ? std::string() : path);
        for (const auto& r : runnables_) {
            // The project entry has no URL to store under. All the others are written, whether or
            // not they were shown or changed.
            if (r.url.empty()) continue;
            p.WriteNodeSetting(r.url, catSys, r.run, LookupSettingKey("RunParameters"));
            p.WriteNodeSetting(r.url, catSys, r.vm, LookupSettingKey("JavaVmParameters"));
        }
    }
    p.SetSetting("RemoteDebugHost", RemoteHost->Text());
    // 6. Histories and run flags.
    AddHistoryItem(hiRunParameters, EditParameters->Text());
    p.SetFlag("UseExecutionLog", Radio("&Execution Log")->Checked());
    p.SetFlag("CloseConsole", Check("Close Console Window on e&xit")->Checked());
    p.SetFlag("CompileOnDebug", Check("De&bugging")->Checked());
    p.SetFlag("CompileOnRun", Check("R&unning")->Checked());
    AddHistoryItem(hiRunVmParameters, EditJavaVMParameters->Text());
    AddHistoryItem(hiRemoteDebugHost, RemoteHost->Text());
    AddHistoryItem(hiRemoteClassPath, RemoteClassPath->Text());
    // 7. Code style.
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    p.SetSetting("BraceStyle", Radio("&Next line")->Checked() ? "1" : "0");
    p.SetSetting("EventStyle", Radio("&Anonymous adapter")->Checked() ? "1" : "0");
    p.SetSetting("EventMatch", flag(Check("&Match existing code")->Checked()));
    p.SetSetting("Autosave", flag(Check("&Autosave all files before compiling")->Checked()));
    p.SetSetting("GenerateSourceToOutDir", flag(Check("&Generate source to output path")->Checked()));
    p.SetSetting("BeansInstantiate", flag(Check("Use &Beans.instantiate")->Checked()));
    // Raised when the settings above are in place but before the paths change, so a listener still
    // finds the old paths here.
    event(15);
    // 8. Paths, rewritten whatever page changed.
    TJavaPaths& paths = p.Paths();
    paths.SetJdk(ComboBoxJDK->Text());
    std::vector<std::string> sources;
    // The edit holds the entries as JoinNative joined them, so they are brought back to the
    // internal form before being split.
    SplitPathToStrings(ToInternalPath(EditSource->Text()), false, sources, true);
    paths.SetSourceEntries(sources);
    std::string out = EditOutput->Text();
    paths.SetOutPath(text(out));
    std::vector<std::string> libraries = ListBox->Items();
    int altered = 0, missing = 0;
    paths.ResolveLibraryNames(libraries, altered, missing);
    paths.SetLibraries(libraries);
    // The output path's and the class path's events; storing raises the paths' one.
    event(3);
    // Both events come after the setters, so that listeners reading the paths get the new ones.
    event(1);
    p.StorePaths();
    p.PathsChanged = true;
    // 9. Servlets.
    p.SetServletDirectory(text(ServletPath->Text()));
    p.SetSHTMLDirectory(text(HtmlPath->Text()));
    p.SetClassesDirectory(text(ClassesPath->Text()));
}

// Returns true only after OK, when the settings have been written; on any other result
// ApplyToProject is not called. The libraryDialog callback gets 0 for JDKs, 1 to manage libraries
// and 2 to pick one to add, and it may be empty, which makes those buttons do nothing.
bool ShowProjectProperties(TAnt_Project& project, int page, const std::function<bool(int, std::string&)>& libraryDialog,
                           const std::vector<std::string>& encodings) {
    // Remembered between calls: a page out of range, such as -1, reopens the tab that was last in
    // front.
    static int lastPage = 0;
    TAnt_Container_properties dialog;
    dialog.libraryDialog = libraryDialog;
    dialog.SetProject(&project, encodings);
    dialog.Pages().SetPageIndex(page >= 0 && page < kProjectPageCount ? page : lastPage);
    int result = dialog.Execute();
    // Saved before the result is tested, so a cancelled dialog is remembered too. A missing page
    // index becomes 0.
    lastPage = std::max(0, dialog.Pages().PageIndex());
    if (result != mrOK) return false;
    dialog.ApplyToProject();
    return true;
}

}  // namespace ide::ants
