/*
 * Collects what to search for in two dialogs whose text boxes are backed by the same hiSearch
 * history, so a text used in one is offered in the other. The find-in-files window fills its boxes
 * in the constructor, keeps OK enabled only while both hold something, and on OK records both in
 * history before handing a request to onStart. The simple dialog needs Setup for its texts and
 * case flag, and stays open while each Find Next calls its owner back. Paths are shown in native
 * form and converted to internal form before they are split.
 */
#include "ide/controls/dialogs/FileGrep.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ide/controls/EditPath.h"
#include "ide/util/History.h"
#include "ide/util/PathForm.h"
#include "ide/util/PathList.h"
#include "ide/util/StringList.h"
#include "ui/Menus.h"

namespace ide::controls {

namespace {
std::vector<std::string> History(THistoryIndex index) {
    std::vector<std::string> items;
    StringList& list = GetHistoryList(index);
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    return items;
}
// Strips spaces and tabs only. Text of nothing but blanks gives an empty string; for "  ab " b is
// 2 and e is 3, so two characters are kept.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
// Only the characters of `s` are lowered, so `tail` must be passed in lower case. The cast to
// unsigned char is needed because tolower is undefined for negative values.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), s.end() - tail.size(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}
std::vector<std::string> SplitShown(const std::string& text) {
    std::vector<std::string> entries;
    SplitPathToStrings(ToInternalPath(text), false, entries, true);
    return entries;
}
std::string JoinNative(const std::vector<std::string>& entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) out += (i ? ";" : "") + ToNativePath(entries[i]);
    return out;
}
}  // namespace

std::vector<std::string> SearchableEntries(const std::string& pathList) {
    std::vector<std::string> entries;
    // In the loop below, erasing an entry moves only those after it, which were already checked.
    // With three entries i takes 2, 1, 0, and an empty list never enters the loop.
    SplitPathToStrings(pathList, false, entries, true);
    // From the last entry to the first, as the list shrinks.
    for (size_t i = entries.size(); i-- > 0;) {
        const std::string& e = entries[i];
        std::string native = ToNativePath(e);
        std::error_code ec;
        // A bracketed entry counts as an archive without a look at the disk, while a zip or jar
        // name must be a regular file. A directory called "x.jar" fails this test but is kept by
        // the directory test that follows. The error_code overloads make an unreadable path count
        // as not searchable instead of throwing.
        bool archive = (!e.empty() && e.front() == '[') ||
                       ((EndsWithNoCase(e, ".zip") || EndsWithNoCase(e, ".jar")) && std::filesystem::is_regular_file(native, ec));
        if (!archive && !std::filesystem::is_directory(native, ec)) entries.erase(entries.begin() + static_cast<long>(i));
    }
    return entries;
}

TFileGrepWindow::TFileGrepWindow(const std::string& defaultPath, std::string editBase)
    : TSizeableDialog(462, 134), Label1(this), Label2(this), ComboBox1(this), eSearchPath(this), CheckBox1(this),
      CheckBox2(this), Button1(this), cbStart(this), cbClose(this), ButtonHelp(this), editBase_(std::move(editBase)) {
    SetCaption("Find in Source Path");
    Label1.SetCaption("&Text to find:");
    Label1.SetFocusControl(&ComboBox1);
    ComboBox1.name = "ComboBox1";
    CheckBox1.SetCaption("&Case Sensitive");
    CheckBox2.SetCaption("&Recurse Subdirectories");
    CheckBox2.SetChecked(true);
    Label2.SetCaption("Search &Path:");
    Label2.SetFocusControl(&eSearchPath);
    eSearchPath.name = "eSearchPath";
    Button1.SetCaption("&Edit...");
    cbStart.SetCaption("OK");
    cbStart.SetDefault(true);
    cbClose.SetCaption("Cancel");
    cbClose.SetCancel(true);
    cbClose.modalResult = mrCancel;
    ButtonHelp.SetCaption("&Help");
    // Only Cancel is bound as a modal button. OK goes through Start, which must build the request
    // before it sets the modal result.
    BindModalButton(cbClose);
    cbStart.OnClick = [this](ui::Button&) { Start(); };
    Button1.OnClick = [this](ui::Button&) { EditPath(); };
    ComboBox1.OnChange = [this](ui::ComboBox&) { UpdateStart(); };
    eSearchPath.OnChange = [this](ui::ComboBox&) { UpdateStart(); };
    // The boxes take the client width less 110 on the left and 8 on the right. The buttons keep
    // their distance from the right edge: at width 462 they start at 202, 288 and 374, each 80
    // wide with gaps of 6.
    ui::SetResizeHandler(*this, [this] {
        int w = ClientWidth();
        Label1.SetBounds(8, 10, 100, 20);
        ComboBox1.SetBounds(110, 8, w - 118, 24);
        CheckBox1.SetBounds(110, 36, 150, 22);
        CheckBox2.SetBounds(270, 36, 190, 22);
        Label2.SetBounds(8, 66, 100, 20);
        eSearchPath.SetBounds(110, 64, w - 118, 24);
        Button1.SetBounds(8, 100, 80, 26);
        ButtonHelp.SetBounds(w - 88, 100, 80, 26);
        cbClose.SetBounds(w - 174, 100, 80, 26);
        cbStart.SetBounds(w - 260, 100, 80, 26);
    });
    SetBounds(0, 0, 462, 134);
    // Only the width changes.
    FixHeight();
    // The search path: its history, else the default path's searchable entries.
    eSearchPath.SetMaxLength(16000);
    std::vector<std::string> paths = History(hiSearchSourcePathList);
    eSearchPath.SetItems(paths);
    // A remembered path is shown as it was stored, even if its directories are gone. The disk is
    // consulted only when the history is empty.
    eSearchPath.SetText(!paths.empty() ? paths.front() : JoinNative(SearchableEntries(defaultPath)));
    std::vector<std::string> texts = History(hiSearch);
    ComboBox1.SetItems(texts);
    if (!texts.empty()) ComboBox1.SetText(texts.front());
    // Sets the first state of OK from the final texts, whether or not the setters above raised
    // OnChange.
    UpdateStart();
}

TFileGrepWindow::~TFileGrepWindow() = default;

void TFileGrepWindow::UpdateStart() {
    // Trimming serves this check only. Start passes the text on untrimmed, so leading or trailing
    // blanks remain part of what is searched for.
    cbStart.SetEnabled(!Trim(ComboBox1.Text()).empty() && !Trim(eSearchPath.Text()).empty());
}

// The editor works on the path as shown, and its result replaces the box's text only on OK.
void TFileGrepWindow::EditPath() {
    TEditPathForm f;
    f.Setup("Browser Source Path", editBase_, eSearchPath.Text());
    if (f.Execute() == mrOK) eSearchPath.SetText(f.GetPath(false));
}

void TFileGrepWindow::Start() {
    if (!cbStart.Enabled()) return;
    AddHistoryItem(hiSearch, ComboBox1.Text());
    AddHistoryItem(hiSearchSourcePathList, eSearchPath.Text());
    TFileGrepRequest r;
    r.text = ComboBox1.Text();
    r.caseSensitive = CheckBox1.Checked();
    r.recurse = CheckBox2.Checked();
    // These entries are not filtered by SearchableEntries, so a typed directory that does not
    // exist still reaches the receiver.
    r.entries = SplitShown(eSearchPath.Text());
    SetModalResult(mrOK);
    // Runs inside the button's click handler, after the modal result is set. The request is a
    // local object, so a receiver that needs it later must copy it.
    if (onStart) onStart(r);
}

int TFileGrepWindow::Run() { return Execute(); }

// ---- the simple find -----------------------------------------------------------------

TSimpleSearchDialog::TSimpleSearchDialog()
    : Label1(this), SearchText(this), CaseSense(this), FindNextButton(this), CancelButton(this) {
    SetCaption("Find Text in Current Topic");
    Label1.SetCaption("&Text to find:");
    Label1.SetFocusControl(&SearchText);
    Label1.SetBounds(8, 10, 90, 20);
    SearchText.SetBounds(100, 8, 180, 24);
    CaseSense.SetCaption("&Case sensitive");
    CaseSense.SetBounds(100, 40, 180, 22);
    FindNextButton.SetCaption("&Find Next");
    FindNextButton.SetDefault(true);
    FindNextButton.SetBounds(288, 8, 80, 26);
    CancelButton.SetCaption("Cancel");
    CancelButton.SetCancel(true);
    CancelButton.SetBounds(288, 38, 80, 26);
    FindNextButton.OnClick = [this](ui::Button&) { FindNext(); };
    CancelButton.OnClick = [this](ui::Button&) { Close(); };
    SetBounds(0, 0, 373, 70);
}

TSimpleSearchDialog::~TSimpleSearchDialog() = default;

void TSimpleSearchDialog::Setup(bool caseSensitive) {
    std::vector<std::string> items = History(hiSearch);
    SearchText.SetItems(items);
    // With an empty history the box keeps whatever text it had.
    if (!items.empty()) SearchText.SetText(items.front());
    CaseSense.SetChecked(caseSensitive);
}

void TSimpleSearchDialog::FindNext() {
    // The text is read before the list is refilled and put back afterwards, so the callback finds
    // the searched text in the box whatever the refill did to it.
    std::string text = SearchText.Text();
    AddHistoryItem(hiSearch, text);
    SearchText.SetItems(History(hiSearch));
    SearchText.SetText(text);
    if (onFindNext) onFindNext(*this);
}

}  // namespace ide::controls
