/*
 * Runs one dialog over two program-wide lists, the JDKs or the Java libraries, and changes their
 * definitions in place. Row i of the list box stands for entry i of the list that kind_ selects,
 * so every insertion and removal has to be made in both. ShowSelected copies the selected
 * definition into the edits and StoreEdits copies them back, while the editing flag decides
 * whether the fields are open for input. OK checks the names and saves the lists to the file;
 * leaving in another way loads them from the file again.
 */
#include "ide/app/LibraryDlg.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "ide/ants/JavaLibrary.h"
#include "ide/controls/EditPath.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ui/Application.h"
#include "ui/Menus.h"

namespace ide::app {

using controls::mrCancel;
using controls::mrOK;

namespace {
std::string JoinNative(const std::vector<std::string>& entries) {
    std::string out;
    // The separator goes before each entry but the first, so an empty list gives an empty text.
    for (size_t i = 0; i < entries.size(); ++i) out += (i ? ";" : "") + ToNativePath(entries[i]);
    return out;
}
// Goes the other way from JoinNative: the whole text is brought to internal form first and then
// split.
std::vector<std::string> SplitNative(const std::string& text) {
    std::vector<std::string> entries;
    SplitPathToStrings(ToInternalPath(text), true, entries, true);
    return entries;
}
std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

TLibraryForm::TLibraryForm(std::string programDirectory)
    : TSizeableDialog(560, 330), LibraryListBox(this), NameLabel(this), ClassLabel(this), SourceLabel(this),
      DocLabel(this), Detected(this), EditName(this), EditClassPath(this), EditSourcePath(this), EditDocPath(this),
      ButtonBrowse(this), BrowseClass(this), BrowseSource(this), BrowseDoc(this), New1(this), Delete1(this),
      Edit1(this), Help1(this), OK1(this), Cancel1(this), New2(this), OK2(this), Cancel2(this),
      programDir_(std::move(programDirectory)) {
    LibraryListBox.name = "LibraryListBox";
    EditName.name = "EditName";
    ClassLabel.SetCaption("&Class path:");
    ClassLabel.SetFocusControl(&EditClassPath);
    SourceLabel.SetCaption("&Source path:");
    SourceLabel.SetFocusControl(&EditSourcePath);
    DocLabel.SetCaption("Do&c path:");
    DocLabel.SetFocusControl(&EditDocPath);
    for (ui::Button* b : {&ButtonBrowse, &BrowseClass, &BrowseSource, &BrowseDoc}) b->SetCaption("...");
    New1.SetCaption("&New");
    New2.SetCaption("&New");
    Delete1.SetCaption("&Delete");
    Edit1.SetCaption("&Edit");
    Help1.SetCaption("Help");
    OK1.SetCaption("OK");
    OK2.SetCaption("OK");
    Cancel1.SetCaption("Cancel");
    Cancel2.SetCaption("Cancel");
    OK1.SetDefault(true);
    Cancel1.SetCancel(true);
    New1.OnClick = [this](ui::Button&) { New(); };
    // The pick layout hides the edits, so the full layout must be back before New fills them and
    // moves the focus to EditName.
    New2.OnClick = [this](ui::Button&) {
        SetPickLayout(false);
        New();
    };
    Delete1.OnClick = [this](ui::Button&) { Delete(); };
    Edit1.OnClick = [this](ui::Button&) { EditClick(); };
    // Both OK buttons close the dialog only when CheckAndSave succeeds; after a failure the user
    // stays in the dialog with the edits kept.
    for (ui::Button* ok : {&OK1, &OK2})
        ok->OnClick = [this](ui::Button&) {
            if (CheckAndSave()) SetModalResult(mrOK);
        };
    for (ui::Button* c : {&Cancel1, &Cancel2})
        c->OnClick = [this](ui::Button&) { SetModalResult(mrCancel); };
    // Editing is switched off before the entry is shown, so its fields stay disabled until Edit is
    // clicked.
    LibraryListBox.OnItemClick = [this](ui::ListBox&, int i) {
        editing = false;
        SelectEntry(i);
    };
    LibraryListBox.OnItemDblClick = [this](ui::ListBox&, int) {
        if (CheckAndSave()) SetModalResult(mrOK);
    };
    // Leaving an edit stores it into the selected definition.
    for (ui::Edit* e : {&EditName, &EditClassPath, &EditSourcePath, &EditDocPath})
        e->OnExit = [this](ui::Control&) {
            if (editing) StoreEdits();
        };
    // Text that ShowSelected puts in does not count as a change. For a JDK the flag makes
    // StoreEdits run the detection, which must not happen just because another entry was selected.
    EditName.OnChange = [this](ui::Edit&) {
        if (!showing_) nameChanged_ = true;
    };
    ButtonBrowse.OnClick = [this](ui::Button&) {
        ui::OpenFileRequest r{"JDK Installation (java)", "JDK Installation (java)|java", "", ""};
        std::string path;
        if (ui::PromptForOpenFile(r, path)) ChooseJava(path);
    };
    BrowseClass.OnClick = [this](ui::Button&) { BrowsePath(EditClassPath, "Library Class Path"); };
    BrowseSource.OnClick = [this](ui::Button&) { BrowsePath(EditSourcePath, "Library Source Path"); };
    BrowseDoc.OnClick = [this](ui::Button&) { BrowsePath(EditDocPath, "Library Doc Path"); };
    ui::SetResizeHandler(*this, [this] { Layout(); });
    SetBounds(0, 0, 560, 330);
}

TLibraryForm::~TLibraryForm() = default;

// All positions follow from the client size. At a width of 560 the edits start at 220 and are 560
// - 220 - 50 = 290 wide, which puts the browse buttons at 514; in the pick layout the list is 450
// wide.
void TLibraryForm::Layout() {
    int w = ClientWidth(), h = ClientHeight();
    int listW = pickLayout_ ? w - 110 : 200;
    LibraryListBox.SetBounds(8, 8, listW, h - 16);
    if (pickLayout_) {
        New2.SetBounds(w - 94, 8, 86, 26);
        OK2.SetBounds(w - 94, 40, 86, 26);
        Cancel2.SetBounds(w - 94, 72, 86, 26);
        return;
    }
    int x = 220, ew = w - x - 50;
    NameLabel.SetBounds(x, 8, 200, 20);
    EditName.SetBounds(x, 28, ew, 24);
    ButtonBrowse.SetBounds(x + ew + 4, 27, 30, 26);
    ClassLabel.SetBounds(x, 58, 200, 20);
    EditClassPath.SetBounds(x, 78, ew, 24);
    BrowseClass.SetBounds(x + ew + 4, 77, 30, 26);
    SourceLabel.SetBounds(x, 108, 200, 20);
    EditSourcePath.SetBounds(x, 128, ew, 24);
    BrowseSource.SetBounds(x + ew + 4, 127, 30, 26);
    DocLabel.SetBounds(x, 158, 200, 20);
    EditDocPath.SetBounds(x, 178, ew, 24);
    BrowseDoc.SetBounds(x + ew + 4, 177, 30, 26);
    Detected.SetBounds(x, 208, w - x - 8, 40);
    int y = h - 36;
    New1.SetBounds(x, y - 34, 80, 26);
    Delete1.SetBounds(x + 86, y - 34, 80, 26);
    Edit1.SetBounds(x + 172, y - 34, 80, 26);
    Help1.SetBounds(w - 260, y, 80, 26);
    OK1.SetBounds(w - 174, y, 80, 26);
    Cancel1.SetBounds(w - 88, y, 80, 26);
}

void TLibraryForm::SetPickLayout(bool pick) {
    pickLayout_ = pick;
    for (ui::Control* c : std::initializer_list<ui::Control*>{&NameLabel, &ClassLabel, &SourceLabel, &DocLabel,
                                                              &Detected, &EditName, &EditClassPath, &EditSourcePath,
                                                              &EditDocPath, &ButtonBrowse, &BrowseClass, &BrowseSource,
                                                              &BrowseDoc, &New1, &Delete1, &Edit1, &Help1, &OK1,
                                                              &Cancel1})
        pick ? c->Hide() : c->Show();
    for (ui::Control* c : std::initializer_list<ui::Control*>{&New2, &OK2, &Cancel2}) pick ? c->Show() : c->Hide();
    // Has to come after the loop above, which shows ButtonBrowse again along with the rest; only a
    // JDK is chosen by its java program.
    if (!pick && kind_ != lkJdk) ButtonBrowse.Hide();
    // Each layout has its own OK and Cancel, so the default and cancel roles move to the visible
    // pair.
    OK2.SetDefault(pick);
    OK1.SetDefault(!pick);
    Cancel2.SetCancel(pick);
    Cancel1.SetCancel(!pick);
    Layout();
}

int TLibraryForm::Count() const {
    return kind_ == lkJdk ? static_cast<int>(ants::Jdks().size()) : static_cast<int>(ants::JavaLibraries().size());
}

// Answers null when nothing is selected. The list owns the object, so the pointer ends with the
// entry and must not be kept past a deletion.
ants::TJavaLibrary* TLibraryForm::Current() const {
    int i = LibraryListBox.ItemIndex();
    if (i < 0 || i >= Count()) return nullptr;
    return kind_ == lkJdk ? static_cast<ants::TJavaLibrary*>(ants::Jdks()[i].get()) : ants::JavaLibraries()[i].get();
}

std::string TLibraryForm::Selected() const {
    ants::TJavaLibrary* l = Current();
    return l ? l->GetName() : std::string();
}

int TLibraryForm::Execute(int kind, const std::string& baseDirectory) {
    // Set first, because Count, Current and SetPickLayout all depend on it.
    kind_ = kind;
    base_ = baseDirectory;
    SetCaption(kind == lkJdk ? "Available JDK versions" : kind == lkLibrary ? "Available Java libraries"
                                                                         : "Select a Java library to add");
    NameLabel.SetCaption(kind == lkJdk ? "Path of java" : "&Name:");
    if (kind != lkJdk) NameLabel.SetFocusControl(&EditName);
    LibraryListBox.Clear();
    for (int i = 0; i < Count(); ++i)
        LibraryListBox.AddItem(kind == lkJdk ? ants::Jdks()[i]->GetName() : ants::JavaLibraries()[i]->GetName());
    SetPickLayout(kind == lkPick);
    // The search runs to the end, so the last row with the name wins.
    int found = -1;
    for (int i = 0; i < LibraryListBox.Count(); ++i)
        if (LibraryListBox.Item(i) == preselect) found = i;
    if (found >= 0) {
        LibraryListBox.SetItemIndex(found);
    } else if (!preselect.empty()) {
        // A preselected name that no entry has creates one. New leaves the new entry selected, so
        // Current is not null in the next line.
        New();
        Current()->SetName(preselect);
        LibraryListBox.SetItem(LibraryListBox.ItemIndex(), preselect);
    } else if (LibraryListBox.Count() > 0) {
        LibraryListBox.SetItemIndex(0);
    }
    ShowSelected();
    // The definitions are already changed while the dialog runs, so a result other than OK has to
    // undo them, not just skip the save.
    int result = TSizeableDialog::Execute();
    // Every change made in the dialog goes: the lists equal the file again.
    if (result != mrOK) CancelEdits();
    return result;
}

void TLibraryForm::ShowSelected() {
    showing_ = true;
    ants::TJavaLibrary* l = Current();
    // An entry with the lowest bit of Features set is shown but can be neither edited nor deleted
    // here.
    bool canEdit = l && editing && !(l->Features & 1);
    if (l) {
        // The cast is valid because Current takes its entry from the JDK list when kind_ is lkJdk.
        // For a JDK the name field holds the path of java, not the name.
        auto* jdk = kind_ == lkJdk ? static_cast<ants::TJdk*>(l) : nullptr;
        EditName.SetText(jdk ? ToNativePath(jdk->JavaExe) : l->GetName());
        EditClassPath.SetText(JoinNative(l->ClassEntries));
        EditSourcePath.SetText(JoinNative(l->SourceEntries));
        EditDocPath.SetText(JoinNative(l->DocEntries));
    } else {
        for (ui::Edit* e : {&EditName, &EditClassPath, &EditSourcePath, &EditDocPath}) e->SetText("");
    }
    for (ui::Edit* e : {&EditName, &EditClassPath, &EditSourcePath, &EditDocPath}) {
        e->SetEnabled(canEdit);
        e->SetTextColor(canEdit ? 0x000000 : 0x808080);
    }
    for (ui::Button* b : {&ButtonBrowse, &BrowseClass, &BrowseSource, &BrowseDoc}) b->SetEnabled(canEdit);
    bool mayChange = l && !(l->Features & 1);
    Delete1.SetEnabled(mayChange);
    Edit1.SetEnabled(mayChange);
    if (kind_ == lkPick) OK1.SetEnabled(l != nullptr);
    nameChanged_ = false;
    // Cleared only after all the texts are set, so that OnChange ignores them.
    showing_ = false;
}

void TLibraryForm::SelectEntry(int index) {
    LibraryListBox.SetItemIndex(index);
    ShowSelected();
}

// The definition and its row both go to the end of their lists, which keeps the indexes equal. The
// editing flag is set before ShowSelected because that call enables the fields by it.
void TLibraryForm::New() {
    if (kind_ == lkJdk) {
        ants::Jdks().push_back(std::make_unique<ants::TJdk>());
    } else {
        auto l = std::make_unique<ants::TJavaLibrary>();
        l->Name = "Untitled";
        ants::JavaLibraries().push_back(std::move(l));
    }
    LibraryListBox.AddItem(kind_ == lkJdk ? "" : "Untitled");
    LibraryListBox.SetItemIndex(LibraryListBox.Count() - 1);
    editing = true;
    ShowSelected();
    EditName.SetFocus();
}

void TLibraryForm::Delete() {
    int i = LibraryListBox.ItemIndex();
    ants::TJavaLibrary* l = Current();
    // Repeats the test behind the disabled button, so a direct call cannot remove a protected
    // entry either.
    if (!l || (l->Features & 1)) return;
    if (kind_ == lkJdk)
        ants::Jdks().erase(ants::Jdks().begin() + i);
    else
        ants::JavaLibraries().erase(ants::JavaLibraries().begin() + i);
    LibraryListBox.DeleteItem(i);
    int n = LibraryListBox.Count();
    // The entry that moved up is selected, or the new last one: deleting row 2 of 3 leaves n = 2
    // and selects row 1. Deleting the only row gives -1, no selection.
    LibraryListBox.SetItemIndex(i < n ? i : n - 1);
    editing = false;
    ShowSelected();
}

void TLibraryForm::EditClick() {
    editing = true;
    ShowSelected();
}

// Writes the edits into the selected definition in memory; the file changes only in CheckAndSave.
void TLibraryForm::StoreEdits() {
    ants::TJavaLibrary* l = Current();
    if (!l) return;
    if (kind_ == lkJdk) {
        auto* jdk = static_cast<ants::TJdk*>(l);
        jdk->JavaExe = EditName.Text().empty() ? std::string() : ToInternalPath(EditName.Text());
        // A new java path makes DetectPaths work out the definition. The path edits still show the
        // old entries, so this branch shows the result and returns before the code below could
        // store the old text over it.
        if (nameChanged_) {
            nameChanged_ = false;
            jdk->DetectPaths();
            // What was found: JDK 9 and later have no class archive, the stub archive stands in.
            std::string stub = ants::JdkStubArchive();
            // Only a class path made of the stub archive alone counts; with a second entry the
            // plain name is shown.
            bool usesStub = !stub.empty() && jdk->ClassEntries.size() == 1 && jdk->ClassEntries[0] == stub;
            Detected.SetCaption(jdk->Name.empty() ? "No JDK found there."
                                : usesStub ? jdk->Name + ": no classes.zip or rt.jar; the stub class archive stands in."
                                           : jdk->Name);
            LibraryListBox.SetItem(LibraryListBox.ItemIndex(), jdk->GetName());
            l->Changed = true;
            ShowSelected();
            return;
        }
    } else {
        l->SetName(EditName.Text());
    }
    l->ClassEntries = SplitNative(EditClassPath.Text());
    l->SourceEntries = SplitNative(EditSourcePath.Text());
    l->DocEntries = SplitNative(EditDocPath.Text());
    // The row's text is a copy of the name and has to be renewed after a rename.
    LibraryListBox.SetItem(LibraryListBox.ItemIndex(), l->GetName());
    l->Changed = true;
}

void TLibraryForm::ChooseJava(const std::string& nativePath) {
    EditName.SetText(nativePath);
    // Set by hand so that the detection runs even if the chosen path is the one already in the
    // field.
    nameChanged_ = true;
    StoreEdits();
}

void TLibraryForm::BrowsePath(ui::Edit& edit, const std::string& title) {
    controls::TEditPathForm f;
    f.Setup(title, base_, edit.Text());
    if (f.Execute() != mrOK) return;
    edit.SetText(f.GetPath(false));
    // Stored at once, since setting the text from code does not involve leaving the field, the
    // event that otherwise stores it.
    StoreEdits();
}

bool TLibraryForm::CheckAndSave() {
    // A field that still has the focus may not have had its OnExit yet, so its text is taken over
    // before the check.
    if (editing) StoreEdits();
    for (int i = 0; i < Count(); ++i) {
        std::string name = kind_ == lkJdk ? ants::Jdks()[i]->GetName() : ants::JavaLibraries()[i]->GetName();
        std::string error;
        if (name.empty()) error = "A name must be specified";
        // Each name is compared only with the ones before it, so the later of two equal names is
        // reported: with "Swing" in row 0 and "swing" in row 3, row 3 gets selected. The loop ends
        // at the first error.
        for (int k = 0; k < i && error.empty(); ++k) {
            std::string other = kind_ == lkJdk ? ants::Jdks()[k]->GetName() : ants::JavaLibraries()[k]->GetName();
            if (other == name) error = "Duplicate names are not allowed";
            // The file's section names compare without case: one would overwrite the other.
            else if (Lower(other) == Lower(name)) error = "Names that differ only in case are not allowed";
        }
        if (!error.empty()) {
            SelectEntry(i);
            ants::TJavaLibrary* l = Current();
            // A protected entry is selected and the message shown, but its fields stay closed.
            if (l && !(l->Features & 1)) {
                editing = true;
                ShowSelected();
                EditName.SetFocus();
            }
            ui::ShowErrorMessage(error);
            return false;
        }
    }
    // A failed save leaves the changes in the lists and the dialog open, so the user can try again
    // or cancel.
    try {
        ants::SaveLibraryDefinitions(programDir_);
    } catch (const std::exception& e) {
        ui::ShowErrorMessage(std::string("The library definitions could not be saved: ") + e.what());
        return false;
    }
    return true;
}

// When the file cannot be loaded the lists are emptied, so no cancelled edit stays in memory. The
// error text is not shown.
void TLibraryForm::CancelEdits() {
    std::string error;
    if (!ants::LoadLibraryDefinitions(programDir_, error)) ants::FreeLibraryDefinitions();
}

bool ExecuteLibraryDialog(const std::string& programDirectory, int kind, std::string& name,
                          const std::string& baseDirectory) {
    TLibraryForm form(programDirectory);
    // The name serves both ways: it preselects an entry going in and is replaced by the selected
    // one only after OK. It becomes empty if OK was given with nothing selected.
    form.preselect = name;
    int result = form.Execute(kind, baseDirectory);
    if (result != mrOK) return false;
    name = form.Selected();
    return true;
}

}  // namespace ide::app
