/*
 * Edits a search path as a list box with one native entry per row. Setup splits the incoming path,
 * makes its entries absolute and fills the list. The buttons and drag reordering then work on the
 * list alone, and GetPath joins the rows again. The list box holds the only copy of the entries,
 * so Setup has to come before GetPath, which also needs the base directory stored there to shorten
 * them.
 */
#include "ide/controls/EditPath.h"

#include <filesystem>
#include <system_error>

#include "ide/controls/BrowseFolder.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ui/FileDialogs.h"
#include "ui/Menus.h"

namespace ide::controls {

namespace {
bool IsDirectory(const std::string& p) {
    // The error_code overload turns a failure, such as a denied folder, into false instead of an
    // exception.
    std::error_code ec;
    return !p.empty() && std::filesystem::is_directory(p, ec);
}
bool IsFile(const std::string& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}
std::vector<std::string> SplitNative(const std::string& path) {
    std::vector<std::string> entries;
    SplitPathToStrings(ToInternalPath(path), false, entries, true);
    return entries;
}
}  // namespace

TEditPathForm::TEditPathForm()
    : TSizeableDialog(599, 263), ListBox1(this), BtnAdd(this), Button1(this), btnRemove(this), BtnOK(this),
      BtnCancel(this), ButtonHelp(this) {
    SetCaption("Edit Search Path");
    ListBox1.name = "ListBox1";
    BtnAdd.SetCaption("Add &Path...");
    Button1.SetCaption("Add &Archive...");
    btnRemove.SetCaption("&Remove");
    BtnOK.SetCaption("OK");
    BtnOK.SetDefault(true);
    BtnOK.modalResult = mrOK;
    BtnCancel.SetCaption("Cancel");
    BtnCancel.SetCancel(true);
    BtnCancel.modalResult = mrCancel;
    ButtonHelp.SetCaption("&Help");
    BtnAdd.OnClick = [this](ui::Button&) { AddPath(); };
    Button1.OnClick = [this](ui::Button&) { AddArchive(); };
    btnRemove.OnClick = [this](ui::Button&) { RemoveSelected(); };
    BindModalButton(BtnOK);
    BindModalButton(BtnCancel);
    // The source row passed by the list is ignored; MoveSelectedTo takes the selected row as the
    // one to move.
    ListBox1.SetDragReorder([this](ui::ListBox&, int, int to) { MoveSelectedTo(to); });
    // The list takes the room; the buttons keep to the bottom edge.
    ui::SetResizeHandler(*this, [this] {
        int w = ClientWidth(), h = ClientHeight();
        ListBox1.SetBounds(8, 8, w - 16, h - 52);
        int y = h - 36;
        BtnAdd.SetBounds(8, y, 100, 26);
        Button1.SetBounds(114, y, 110, 26);
        btnRemove.SetBounds(230, y, 80, 26);
        // These three are placed from the right edge with gaps of 6: at w = 600 OK spans 340 to
        // 420, Cancel 426 to 506 and Help 512 to 592.
        ButtonHelp.SetBounds(w - 88, y, 80, 26);
        BtnCancel.SetBounds(w - 174, y, 80, 26);
        BtnOK.SetBounds(w - 260, y, 80, 26);
    });
    SetBounds(0, 0, 599, 263);
    UpdateRemove();
}

TEditPathForm::~TEditPathForm() = default;

void TEditPathForm::Setup(const std::string& name, const std::string& baseDirectory, const std::string& path) {
    SetCaption("Edit " + name);
    base_ = baseDirectory;
    std::vector<std::string> entries = SplitNative(path);
    if (!base_.empty()) MakePathsAbsolute(ToInternalPath(base_), entries);
    ListBox1.Clear();
    for (const auto& e : entries) ListBox1.AddItem(ToNativePath(e));
    // An empty path gives an empty list, and -1 then leaves no row selected.
    ListBox1.SetItemIndex(entries.empty() ? -1 : 0);
    UpdateRemove();
}

std::string TEditPathForm::GetPath(bool relative) {
    std::vector<std::string> entries;
    for (int i = 0; i < ListBox1.Count(); ++i) entries.push_back(ToInternalPath(ListBox1.Item(i)));
    // Without a base the entries go out as listed. Otherwise the list box is refilled as well, so
    // it shows the relative entries from here on.
    if (relative && !base_.empty()) {
        MakePathsRelative(ToInternalPath(base_), entries);
        ListBox1.Clear();
        for (const auto& e : entries) ListBox1.AddItem(ToNativePath(e));
    }
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) out += (i ? ";" : "") + ToNativePath(entries[i]);
    return out;
}

void TEditPathForm::AddPath() {
    int i = ListBox1.ItemIndex();
    // The dialog starts in the selected entry only when that is an existing directory; an archive
    // or a missing folder gives an empty start.
    std::string start = i >= 0 && IsDirectory(ListBox1.Item(i)) ? ListBox1.Item(i) : std::string();
    std::string folder = SelectFolder("Select Path", start);
    if (folder.empty()) return;
    ListBox1.AddItem(folder);
    ListBox1.SetItemIndex(ListBox1.Count() - 1);
    UpdateRemove();
}

void TEditPathForm::AddArchive() {
    ui::OpenDialog d;
    d.Title = "Add Archive";
    d.Filter = "Zip and Jar Files (*.zip;*.jar)|*.zip;*.jar|Zip Files (*.zip)|*.zip|Jar Files (*.jar)|*.jar";
    d.MultiSelect = true;
    int i = ListBox1.ItemIndex();
    if (i >= 0) {
        std::string entry = ListBox1.Item(i);
        // For an archive the dialog opens in the folder that holds it. If neither the entry nor
        // its parent exists, InitialDir is left alone.
        std::string parent = std::filesystem::path(entry).parent_path().string();
        if (IsDirectory(entry))
            d.InitialDir = entry;
        else if (IsDirectory(parent))
            d.InitialDir = parent;
    }
    if (!d.Execute()) return;
    for (const auto& f : d.Files()) {
        if (!IsFile(f)) continue;  // gone since it was chosen: skipped
        ListBox1.AddItem(f);
        ListBox1.SetItemIndex(ListBox1.Count() - 1);
    }
    UpdateRemove();
}

void TEditPathForm::RemoveSelected() {
    int i = ListBox1.ItemIndex();
    if (i < 0) return;
    ListBox1.DeleteItem(i);
    int n = ListBox1.Count();
    // Selects the row that moved up into the gap. Deleting row 2 of 3 leaves n = 2 and selects row
    // 1; deleting the only row gives -1.
    ListBox1.SetItemIndex(i < n ? i : n - 1);
    UpdateRemove();
}

void TEditPathForm::MoveSelectedTo(int row) {
    int from = ListBox1.ItemIndex();
    int n = ListBox1.Count();
    if (from < 0 || n < 2) return;
    // With 3 entries, a drop at row 3 becomes row 2.
    int to = row >= n ? n - 1 : row;
    if (to == from || to < 0) return;
    ListBox1.MoveItem(from, to);
    ListBox1.SetItemIndex(to);
}

void TEditPathForm::UpdateRemove() { btnRemove.SetEnabled(ListBox1.Count() > 0); }

}  // namespace ide::controls
