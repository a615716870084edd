/*
 * Keeps a tree of dotted class names and a list of names that are not to be traced. Classes arrive
 * as a growing list of which only the new tail is added, creating package rows on the way. Row
 * texts are derived from the no-trace list and from a copy taken at setup, so a change to either
 * the list or the tree is followed by a refresh of the texts. Edits come from the popup or from a
 * separate list dialog, and are reported through a callback.
 */
#include "ide/debugger/windows/LoadedClasses.h"

#include <algorithm>
#include <fstream>

#include "ide/debugger/windows/ValueDialogs.h"
#include "ui/Choices.h"
#include "ui/Dialog.h"

namespace ide::debugger {

TFormLoadedClasses::TFormLoadedClasses() {
    SetCaption("Loaded Classes");
    SetBounds(240, 120, 420, 480);
    tree_ = std::make_unique<ui::TreeView>(this);
    tree_->SetBounds(0, 0, 420, 480);
    ui::SetResizeHandler(*this, [this] { tree_->SetBounds(0, 0, ClientWidth(), ClientHeight()); });
    tree_->OnContextMenu = [this](ui::TreeView& t, ui::TreeView::Row row, ui::Point p) {
        // A click beside the rows opens no menu.
        if (!row) return;
        t.Select(row);
        BuildPopup(row).Popup(t.ClientToScreen(p));
    };
}

void TFormLoadedClasses::Setup(const std::vector<std::string>& noTrace) {
    noTrace_ = noTrace;
    // Kept unchanged until the next Setup, so NodeText can mark names whose state has changed
    // since.
    start_ = noTrace;
    // The map holds rows of the tree, so the two must be emptied together, and the shown count
    // with them so that the next class list is added from its start.
    nodes_.clear();
    shown_ = 0;
    tree_->Clear();
}

// Tests the name and then each enclosing package: for "a.b.C" it looks up "a.b.C", "a.b" and "a".
// One hit is enough to make it untraced.
bool TFormLoadedClasses::Traced(const std::string& name) const {
    for (std::string n = name;;) {
        if (std::find(noTrace_.begin(), noTrace_.end(), n) != noTrace_.end()) return false;
        const size_t dot = n.rfind('.');
        if (dot == std::string::npos) return true;
        n.resize(dot);
    }
}

// Parents are made first by recursion, so adding "a.b.C" to an empty tree creates "a", "a.b" and
// then the class. A name already present returns its existing row, which makes duplicates harmless
// to the tree.
ui::TreeView::Row TFormLoadedClasses::AddClass(const std::string& name) {
    auto it = nodes_.find(name);
    if (it != nodes_.end()) return it->second;
    const size_t dot = name.rfind('.');
    ui::TreeView::Row parent = dot == std::string::npos ? nullptr : AddClass(name.substr(0, dot));
    ui::TreeView::Row r = tree_->AddRow(parent, name, name, false);
    nodes_[name] = r;
    // Runs after the child is added. Untraced packages aren't opened, which keeps their classes
    // from filling the view.
    if (parent && Traced(tree_->Id(parent))) tree_->SetExpanded(parent, true);
    return r;
}

// Looks for an entry of exactly this name, unlike Traced, which also heeds the packages above it.
bool TFormLoadedClasses::InList(const std::string& name) const {
    return std::find(noTrace_.begin(), noTrace_.end(), name) != noTrace_.end();
}

std::string TFormLoadedClasses::NodeText(const std::string& name, bool hasChildren) const {
    std::string own = name;
    const bool ownTraced = !InList(name);
    // Applies to a childless row that is traced by its own entry but not by a package above it.
    // With "java" listed, "java.util.List" passes "java.util" and ends at "java", the nearest
    // listed package, which is then named.
    if (!hasChildren && ownTraced && !Traced(name)) {
        std::string package = name;
        while (true) {
            const size_t dot = package.rfind('.');
            if (dot == std::string::npos) break;
            package.resize(dot);
            if (InList(package)) break;
        }
        own += " (Tracing disabled for package " + package + ")";
    }
    // A change since the window was set up applies from the next start.
    const bool started = std::find(start_.begin(), start_.end(), name) != start_.end();
    // The star means that the name's own entry was added or removed since setup; one added and
    // removed again shows none.
    if (started != !ownTraced) own += " *";
    return own;
}

// Goes over all rows because one package entry changes the text of the classes below it, and a row
// that gains children loses its package note.
void TFormLoadedClasses::UpdateTexts() {
    for (auto& [name, row] : nodes_) tree_->SetText(row, NodeText(name, !tree_->Children(row).empty()));
}

// Expects the whole list each time, not just the additions. With 3 shown and 5 passed, entries 3
// and 4 are added; a list shorter than the shown count adds nothing and lowers the count.
void TFormLoadedClasses::AddNewClasses(const std::vector<std::string>& classes) {
    for (size_t i = std::min(shown_, classes.size()); i < classes.size(); ++i) AddClass(classes[i]);
    shown_ = classes.size();
    UpdateTexts();
}

void TFormLoadedClasses::Item(const std::string& caption, std::function<void()> run) {
    if (caption == "-") {
        menu_->Items().AddSeparator();
        return;
    }
    auto a = std::make_unique<ui::Action>();
    a->SetCaption(caption);
    a->OnExecute = [run = std::move(run)](ui::Action&) { run(); };
    menu_->Items().AddAction(*a);
    // The window owns the actions, while the menu is only given a reference, so they must be kept
    // as long as the menu is. Separators leave no entry here.
    items_.push_back(std::move(a));
}

ui::PopupMenu& TFormLoadedClasses::BuildPopup(ui::TreeView::Row row) {
    // Replacing the menu destroys the previous one before its actions are cleared on the next
    // line. The returned reference therefore holds only until the next call.
    menu_ = std::make_unique<ui::PopupMenu>();
    items_.clear();
    if (row) {
        // Judged by the row's own entry, so a class below a disabled package is still offered
        // "Disable tracing".
        const bool traced = !InList(tree_->Id(row));
        Item(traced ? "Disable tracing" : "Enable tracing", [this, row, traced] { SetTracing(row, !traced, false); });
        if (!tree_->Children(row).empty()) {
            Item("Disable tracing (trickle)", [this, row] { SetTracing(row, false, true); });
            Item("Enable tracing (trickle)", [this, row] { SetTracing(row, true, true); });
        }
        Item("-", nullptr);
    }
    Item("View list of non-traceable classes", [this] { ViewNoTraceList(); });
    Item("-", nullptr);
    Item("Expand All", [this] {
        for (auto& [name, r] : nodes_)
            if (!tree_->Children(r).empty()) tree_->SetExpanded(r, true);
    });
    Item("Collapse All", [this] { tree_->CollapseAll(); });
    Item("Save to File...", [this] {
        std::string path;
        if (ui::PromptForSaveFile({"", "", "Log File (*.log)|*.log|Text File (*.txt)|*.txt|All Files (*.*)|*.*", ""},
                                  path))
            SaveToFile(path);
    });
    return *menu_;
}

void TFormLoadedClasses::SetTracing(ui::TreeView::Row row, bool traced, bool trickle) {
    std::vector<ui::TreeView::Row> rows{row};
    // Collects the row and everything below it, level by level. The vector grows while it is
    // walked, so the loop uses an index; without trickle it doesn't run and only the given row is
    // changed.
    for (size_t i = 0; trickle && i < rows.size(); ++i)
        for (ui::TreeView::Row c : tree_->Children(rows[i])) rows.push_back(c);
    for (ui::TreeView::Row r : rows) {
        const std::string name = tree_->Id(r);
        // Removes the name's own entry only. A listed package above it still keeps it untraced.
        if (traced) noTrace_.erase(std::remove(noTrace_.begin(), noTrace_.end(), name), noTrace_.end());
        else if (!InList(name)) noTrace_.push_back(name);
    }
    UpdateTexts();
    if (OnNoTraceChanged) OnNoTraceChanged(noTrace_);
}

void TFormLoadedClasses::ViewNoTraceList() {
    TFormNoSource d(noTrace_);
    RunDebugDialog(d);
    if (!d.accepted) return;
    // The edited lines replace the whole list, and the rows are refreshed only after the message
    // box is closed.
    noTrace_ = d.Names();
    if (OnNoTraceChanged) OnNoTraceChanged(noTrace_);
    ui::ShowErrorBox("Loaded Classes", "You must restart the debugger before this change will take effect");
    UpdateTexts();
}

bool TFormLoadedClasses::SaveToFile(const std::string& path) {
    // Binary mode keeps the explicit line ends as written on each platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& [level, text] : tree_->VisibleLines()) out << std::string(size_t(level) * 2, ' ') << text << "\r\n";
    out.close();
    // Tested after closing, so that a failed open, a failed write and a failure to flush the last
    // data are all caught.
    if (!out) {
        ui::ShowErrorBox("Error", "Cannot write " + path);
        return false;
    }
    return true;
}

TFormNoSource::TFormNoSource(const std::vector<std::string>& names) {
    SetCaption("Loaded Classes");
    SetBounds(0, 0, 380, 340);
    auto group = std::make_unique<ui::GroupBox>(this);
    group->SetBounds(8, 6, 364, 280);
    group->SetCaption(" List of Packages and Classes With Tracing Disabled ");
    auto list = std::make_unique<ui::Memo>(group.get());
    list->SetBounds(10, 22, 344, 248);
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    list->SetText(text);
    List = list.get();
    auto ok = std::make_unique<ui::Button>(this);
    ok->SetBounds(180, 298, 90, 28);
    ok->SetCaption("OK");
    ok->SetDefault(true);
    auto cancel = std::make_unique<ui::Button>(this);
    cancel->SetBounds(280, 298, 90, 28);
    cancel->SetCaption("Cancel");
    cancel->SetCancel(true);
    ButtonOk = ok.get();
    ButtonCancel = cancel.get();
    ButtonOk->OnClick = [this](ui::Button&) {
        accepted = true;
        Close();
    };
    ButtonCancel->OnClick = [this](ui::Button&) { Close(); };
    // The group goes in before the memo it contains, because the destructor takes parts from the
    // back.
    parts_.push_back(std::move(group));
    parts_.push_back(std::move(list));
    parts_.push_back(std::move(ok));
    parts_.push_back(std::move(cancel));
    ui::CenterOnScreen(*this);
}

TFormNoSource::~TFormNoSource() {
    // The memo before the group it sits in.
    while (!parts_.empty()) parts_.pop_back();
}

// Blanks around a name and carriage returns at its end are dropped, and empty lines are skipped;
// duplicates are kept.
std::vector<std::string> TFormNoSource::Names() const {
    std::vector<std::string> out;
    for (std::string line : List->Lines()) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

}  // namespace ide::debugger
