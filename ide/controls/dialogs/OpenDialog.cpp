/*
 * Runs a two-tab dialog that yields either chosen files or one typed package or class name.
 * Execute resets the state left by an earlier run and shows the dialog; CanClose then decides
 * whether OK may end it and fills files_, which Execute checks for its answer. The package tree is
 * attached when the "Packages" tab is first shown during a run, and Done detaches it afterwards.
 */
#include "ide/controls/dialogs/OpenDialog.h"

#include <filesystem>

#include "ide/ants/packtree/PackTree.h"
#include "ui/Application.h"

namespace ide::controls {

namespace {
constexpr int kDesignWidth = 560, kDesignHeight = 420;
}  // namespace

TTWOpenDialogForm::TTWOpenDialogForm()
    : TSizeableDialog(kDesignWidth, kDesignHeight), TabControl1(this), AddToProjectCheck(this), ok(this),
      cancel(this), help(this) {
    TabControl1.name = "TabControl1";
    ui::Control& files = TabControl1.AddPage("Files");
    ui::Control& packages = TabControl1.AddPage("Packages");
    // The size is a placeholder; Layout gives the page controls their real bounds.
    FileView1 = &build_.Make<ui::FileView>(files, 0, 0, 10, 10);
    FileView1->name = "FileView1";
    Label1 = &build_.AddLabel(packages, "&Name:", 8, 10, 60);
    ClassEdit = &build_.Make<TTWEdit>(packages, 70, 8, 300, 24);
    ClassEdit->name = "ClassEdit";
    Label1->SetFocusControl(ClassEdit);
    PackageTree = &build_.Make<TMVCTree>(packages, 8, 40, 300, 200);
    PackageTree->name = "PackageTree";
    PackageTree->doubleBuffer = false;
    PackageTree->autoDrag = false;
    AddToProjectCheck.name = "AddToProjectCheck";
    AddToProjectCheck.SetCaption("&Add to Project");
    ok.SetCaption("OK");
    ok.SetDefault(true);
    ok.modalResult = mrOK;
    cancel.SetCaption("Cancel");
    cancel.SetCancel(true);
    cancel.modalResult = mrCancel;
    help.SetCaption("&Help");
    BindModalButton(ok);
    BindModalButton(cancel);
    // setup_ is read at the time of the click, so the button uses the help callback of the latest
    // Execute.
    help.OnClick = [this](ui::Button&) {
        if (setup_.help) setup_.help(HelpContext());
    };
    // Accepting in the file view goes through the OK button, so CanClose applies the same checks
    // as for a click on it.
    FileView1->OnAccept = [this](ui::FileView&) { ok.Click(); };
    FileView1->OnCancel = [this](ui::FileView&) { cancel.Click(); };
    TabControl1.OnChange = [this](ui::TabControl&) { TabChanged(); };
    PackageTree->OnChange = [this](TMVCTree&, int, ITreeNodeState* state) { TreeChanged(state); };
    // A click on the row the tree already selected names it too.
    PackageTree->OnReselect = PackageTree->OnChange;
    PackageTree->OnDblClick = [this](ui::Control&) {
        if (!ClassEdit->Text().empty()) ok.Click();
    };
    // The resize handlers are set only after the page controls exist, because Layout uses their
    // pointers without checking them.
    ui::SetResizeHandler(*this, [this] { Layout(); });
    // The pages get their size from the tab control after it was placed.
    ui::SetResizeHandler(files, [this] { Layout(); });
    ui::SetResizeHandler(packages, [this] { Layout(); });
    SetBounds(0, 0, kDesignWidth, kDesignHeight);
    Layout();
}

// The callbacks are cleared before Done detaches the provider, so no change raised by the teardown
// can reach this half-destroyed form.
TTWOpenDialogForm::~TTWOpenDialogForm() {
    TabControl1.OnChange = nullptr;
    PackageTree->OnChange = nullptr;
    PackageTree->OnReselect = nullptr;
    Done();
}

// The tab control is placed first because the page sizes read below depend on it. The lower limits
// keep sizes positive while a page is still tiny: a page 10 wide would give the name box -68, so
// it gets 60, while a page 300 wide gives 222.
void TTWOpenDialogForm::Layout() {
    int w = ClientWidth(), h = ClientHeight();
    TabControl1.SetBounds(6, 6, w - 12, h - 50);
    ui::Control& files = TabControl1.Page(tabFiles);
    FileView1->SetBounds(0, 0, files.ClientWidth(), files.ClientHeight());
    ui::Control& packages = TabControl1.Page(tabPackages);
    int pw = packages.ClientWidth(), ph = packages.ClientHeight();
    ClassEdit->SetBounds(70, 8, std::max(60, pw - 78), 24);
    PackageTree->SetBounds(8, 40, std::max(60, pw - 16), std::max(40, ph - 48));
    AddToProjectCheck.SetBounds(10, h - 36, 200, 24);
    ok.SetBounds(w - 270, h - 38, 80, 28);
    cancel.SetBounds(w - 182, h - 38, 80, 28);
    help.SetBounds(w - 94, h - 38, 80, 28);
}

bool TTWOpenDialogForm::Execute(const TOpenDialogSetup& setup) {
    setup_ = setup;
    // Cleared so that a cancelled run cannot report the choice of the one before.
    files_.clear();
    closedByOverride_ = false;
    SetCaption(setup.title);
    FileView1->SetFilter(setup.filter, setup.filterIndex);
    // With no initial directory the view stays where it was, which on a reused form is the folder
    // of the last run.
    if (!setup.initialDir.empty()) FileView1->SetDirectory(setup.initialDir);
    FileView1->SetFileNameText("");
    AddToProjectCheck.SetEnabled(setup.enableAddToProject);
    AddToProjectCheck.SetChecked(setup.enableAddToProject && setup.addToProject);
    ClassEdit->SetText("");
    TabControl1.SetPageIndex(tabFiles);
    FileView1->FocusFileName();
    int result = TSizeableDialog::Execute();
    // Detaching here also makes the next run rebuild the tree, since TabChanged does so only when
    // no provider is attached.
    Done();
    return result == mrOK && !files_.empty();
}

void TTWOpenDialogForm::SelectTab(int tab) { TabControl1.SetPageIndex(tab); }

void TTWOpenDialogForm::TabChanged() {
    if (TabControl1.PageIndex() != tabPackages) {
        FileView1->FocusFileName();
        return;
    }
    // The tree follows the paths of now. It is reset here, on the main
    // thread: building it reads the project model, which only the main
    // thread may touch.
    if (!PackageTree->GetProvider()) {
        ants::ResetPackageTree();
        PackageTree->SetProvider(ants::GetPackageTreeProvider().Get());
    }
    ClassEdit->SetFocus();
}

void TTWOpenDialogForm::TreeChanged(ITreeNodeState* state) {
    // Only the user's choice names a package: the row the tree selects by
    // itself when it is attached leaves the box as it was.
    if (!state || !PackageTree->Focused()) return;
    ComPtr<ITreeNode> node = state->GetNode();
    if (!node) return;
    // The cast relies on the tree holding only nodes of the package tree provider, whose objects
    // are TPackTreeNode. Another provider attached to this tree would make it invalid.
    auto* p = static_cast<ants::TPackTreeNode*>(const_cast<void*>(node->GetObject()));
    if (!p || p->GetFullName().empty()) return;
    // A package gets ".*" appended, so "java.util" becomes "java.util.*", while a class name such
    // as "java.util.List" is entered unchanged.
    ClassEdit->SetText(p->GetFullName() + (p->IsPackageNode() ? ".*" : ""));
}

// Returning false keeps the dialog open. Results other than OK pass without touching files_, which
// Execute left empty.
bool TTWOpenDialogForm::CanClose(int result) {
    if (result != mrOK) return true;
    if (TabControl1.PageIndex() == tabPackages) {
        // Only a typed or picked name ends the dialog from this tab.
        std::string name = ClassEdit->Text();
        if (name.find_first_not_of(' ') == std::string::npos) return false;
        files_ = {name};
        // Tells the caller that files_ holds a dotted name and not a path.
        closedByOverride_ = true;
        return true;
    }
    return AcceptFiles();
}

bool TTWOpenDialogForm::AcceptFiles() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::string> chosen = FileView1->SelectedFiles();
    if (chosen.empty()) return false;
    // Only a single choice is tested for being a folder; several are taken as they are, without
    // the existence check below.
    if (chosen.size() == 1 && fs::is_directory(chosen.front(), ec)) {
        // A folder typed or picked: the view goes into it.
        FileView1->SetDirectory(chosen.front());
        FileView1->SetFileNameText("");
        return false;
    }
    if (chosen.size() == 1) {
        const std::string& f = chosen.front();
        // A name typed without its extension counts as existing when the ".java" file is there, or
        // the ".jpr" file while the add box is unchecked. With "Foo.java" on disk, "Foo" is
        // accepted without a question, and files_ receives "Foo" as typed. A file system error
        // counts as not existing, so it leads to the question instead of an exception.
        bool exists = fs::exists(f, ec) || fs::exists(f + ".java", ec) ||
                      (!AddToProjectCheck.Checked() && fs::exists(f + ".jpr", ec));
        if (!exists &&
            !ui::AskYesNo("Open", fs::path(f).filename().string() + "\nThis file does not exist.\n\nCreate the file?"))
            return false;
    }
    files_ = chosen;
    return true;
}

// Called after each run and again by the destructor; the second call finds no provider and does
// nothing.
void TTWOpenDialogForm::Done() {
    // The shared package tree is not left attached to a closed dialog.
    if (PackageTree && PackageTree->GetProvider()) PackageTree->SetProvider(nullptr);
}

}  // namespace ide::controls
