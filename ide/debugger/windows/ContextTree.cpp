/*
 * Turns the context manager's records into rows of a tree view and keeps them in step as the
 * debuggee stops, runs and ends. RootRows picks the top level from the option bits, ChildRows
 * lists what lies below a row, and AddRows puts both into the tree while noting each tree row with
 * its record in shown_. Rebuild throws the rows away and makes them again, reopening those whose
 * paths are in open_. Watches live in three vectors that share one index: watchTexts_, watches_
 * and parked_. The popup commands change a record or a setting, mark what is stale and then call
 * Rebuild.
 */
#include "ide/debugger/windows/ContextTree.h"

#include <algorithm>
#include <climits>
#include <fstream>

#include "ide/debugger/windows/AddWatch.h"
#include "ide/debugger/windows/ContextTreeOptions.h"
#include "ide/debugger/windows/ValueDialogs.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/StdCtrls.h"

namespace ide::debugger {

// One row: the record it shows, held with a reference for the row's life.
struct TmvcContextTree::Row {
    // Decides which class record is cast to, with no check at run time, so it must match the
    // record handed to the constructor.
    enum Kind { Thread, Frame, Scope, Variable } kind;
    TcmgrBase* record;
    // True for threads, frames and scopes, which AddRows opens by itself; false for variables,
    // which open only on request or by a remembered path.
    bool autoExpand;
    // Takes the reference that the destructor gives back. Hand rows around by shared_ptr or by
    // reference: the implicit copy would add no reference, yet its destructor would release one.
    Row(Kind k, TcmgrBase* r, bool expand) : kind(k), record(r), autoExpand(expand) { record->AddRef(); }
    ~Row() { record->Release(false); }
};

namespace {

// Cuts the text before the first sep off rest and returns it. Without a sep it returns an empty
// string and leaves rest whole, so the text falls to whichever field is read next.
std::string Before(std::string& rest, char sep) {
    const size_t at = rest.find(sep);
    if (at == std::string::npos) return {};
    std::string head = rest.substr(0, at);
    rest = rest.substr(at + 1);
    return head;
}

// The orphan test comes first because such a record has given up its inspector: only its name is
// still worth showing.
std::string VariableText(TcmgrVar* v) {
    if (v->Orphaned()) return v->GetName() + ": not available";
    // A watch on an expression has a value but no type.
    if (v->GetTypeName().empty()) return v->GetName() + " = " + v->GetValue();
    return v->GetName() + ": " + v->GetTypeName() + " = " + v->GetValue();
}

// kind4 wins over kind2, and a scope with neither is shown as local. ScopeId tests in the same
// order, so caption and id agree.
std::string ScopeText(TcmgrScope* s) { return s->kind4 ? "Global" : s->kind2 ? "Static" : "Local"; }
std::string ScopeId(TcmgrScope* s) { return s->kind4 ? "S(G)" : s->kind2 ? "S(S)" : "S(L)"; }

}  // namespace

TmvcContextTree::TmvcContextTree(ui::Control* parent, TContextManager* manager, uint16_t options, int32_t threadId,
                                 const uint16_t filters[3])
    : tree_(std::make_unique<ui::TreeView>(parent)), manager_(manager), options_(options), threadId_(threadId),
      frameThreadId_(threadId) {
    // One filter word for each category that PassesFilter tells apart; a null array means the
    // default word for all three.
    for (int i = 0; i < 3; ++i) filters_[i] = filters ? filters[i] : kDefaultFilterWord;
    tree_->OnExpanding = [this](ui::TreeView&, ui::TreeView::Row r) { Expanding(r); };
    // A right click on a row opens its popup, elsewhere the tree's own;
    // nothing while the debuggee runs.
    tree_->OnContextMenu = [this](ui::TreeView& t, ui::TreeView::Row row, ui::Point p) {
        if (!stopped_) return;
        if (row) t.Select(row);
        ShowPopup(row, t.ClientToScreen(p));
    };
    // Shift+F10: the selected row's popup just below it, else the tree's own.
    tree_->OnKeyDown = [this](ui::Control&, uint16_t& key, ui::ShiftState shift) {
        constexpr uint16_t kF10 = 121;
        if (key != kF10 || !(shift & ui::ssShift) || !stopped_) return;
        key = 0;
        // With nothing selected the row is null, which makes BuildPopup leave out the row's own
        // items.
        ui::TreeView::Row row = tree_->Selected();
        const ui::Rect r = row ? tree_->RowRect(row) : ui::Rect{};
        ShowPopup(row, tree_->ClientToScreen(row ? ui::Point{r.left + 25, r.top + 10} : ui::Point{25, 10}));
    };
}

// The rows go first, so that their references are given back before the watches are released as
// orphans.
TmvcContextTree::~TmvcContextTree() {
    shown_.clear();
    tree_->Clear();
    RemoveAllWatches();
}

// Splits a text of the form "name:line,class,file", with or without a leading colon, and puts back
// the fields the options ask for. ":Foo.bar:12,Foo,Foo.java" with the line and file bits set gives
// "Foo.bar:12,Foo.java"; with no field bit set it gives just "Foo.bar".
std::string TmvcContextTree::FrameCaption(const std::string& frameText, uint16_t options) {
    std::string text = frameText;
    if (!text.empty() && text[0] == ':') text.erase(0, 1);
    std::string name = Before(text, ':');
    std::string line = Before(text, ',');
    std::string cls = Before(text, ',');
    const std::string file = text;
    std::vector<std::string> fields;
    // Only fields with text are shown (a native frame has no class).
    if ((options & kCtLineNumber) && !line.empty()) fields.push_back(line);
    if ((options & kCtClassName) && !cls.empty()) fields.push_back(cls);
    if ((options & kCtSourceFile) && !file.empty()) fields.push_back(file);
    if (fields.empty()) return name;
    std::string caption = name + ":";
    for (size_t i = 0; i < fields.size(); ++i) caption += (i ? "," : "") + fields[i];
    return caption;
}

// Bit 1 of the state means stopped, and the first of bits 2, 4 and 8 that is set adds the reason:
// state 5 reads "stopped at breakpoint", state 7 "stopped (completed step)". Bits 0x10 and 0x20
// count only when bit 1 is clear. With none of them the status stays empty, and null names are
// shown as empty text.
std::string TmvcContextTree::ThreadCaption(const std::string& prefix, ITDebugThread* thread, int32_t id) {
    const TDebugThreadInfo info = thread->getInfo();
    std::string status;
    if (info.state & 1) {
        status = "stopped";
        if (info.state & 2) status += " (completed step)";
        else if (info.state & 4) status += " at breakpoint";
        else if (info.state & 8) status += " at exception";
    } else if (info.state & 0x10) {
        status = "runnable";
    } else if (info.state & 0x20) {
        status = "blocked";
    }
    return prefix + "thread \"" + (info.threadName ? info.threadName : "") + "\" in group \"" +
           (info.groupName ? info.groupName : "") + "\", id " + std::to_string(id) + ", " + status;
}

// Watches pass whatever their attributes. For others, bit 1, 4 or 2, tested in that order, picks
// filter word 0, 1 or 2, and the item passes if it has no attribute bit outside that word.
// Attributes 0x009 fail against the word 0x001, since 0x008 is left over, and pass against 0x009.
// An item with none of the three bits passes.
bool TmvcContextTree::PassesFilter(TcmgrVar* v, const uint16_t filters[3]) {
    if (dynamic_cast<TcmgrWatch*>(v)) return true;
    const uint16_t a = v->GetAttributes() & 0x01FF;  // refreshes the record first
    // Asked only after GetAttributes, since that refresh is what brings the inspector up to date.
    if (!v->Inspector()) return false;
    int category = -1;
    if (a & 0x001) category = 0;
    else if (a & 0x004) category = 1;
    else if (a & 0x002) category = 2;
    return category < 0 || (a & ~filters[category]) == 0;
}

// The option bits are tried in a fixed order: watches, threads, frames, data. The first that is
// set decides the top level, so a tree with threads and data shown starts at the threads. The
// result is empty when the wanted thread is not in the manager's list.
std::vector<std::shared_ptr<TmvcContextTree::Row>> TmvcContextTree::RootRows() {
    std::vector<std::shared_ptr<Row>> rows;
    if (options_ & (kCtWatches | kCtFloatingWatches)) {
        // An entry is null while its watch is parked or its thread has not been found; it keeps
        // its place in the list but gets no row.
        for (TcmgrWatch* w : watches_)
            if (w) rows.push_back(std::make_shared<Row>(Row::Variable, w, false));
        return rows;
    }
    const auto& threads = manager_->Threads();
    if (options_ & kCtShowThreads) {
        for (TcmgrThread* t : threads) rows.push_back(std::make_shared<Row>(Row::Thread, t, true));
        return rows;
    }
    if (options_ & kCtShowFrames) {
        // The temporary Row holds its reference until ChildRows returns; the child rows carry
        // references of their own.
        for (TcmgrThread* t : threads)
            if (t->Id() == threadId_) return ChildRows(Row(Row::Thread, t, true));
        return rows;
    }
    if (options_ & kCtShowData) {
        for (TcmgrThread* t : threads)
            if (t->Id() == frameThreadId_) {
                // The stack may have become shorter since the frame was chosen: frame 5 of a stack
                // now 3 deep becomes frame 3, and the new number is kept.
                if (int32_t(t->frames.size()) < frameNumber_) frameNumber_ = int32_t(t->frames.size());
                // Frame numbers count from 1, the vector from 0.
                if (!t->frames.empty()) return ChildRows(Row(Row::Frame, t->frames[size_t(frameNumber_ - 1)], true));
                break;
            }
    }
    return rows;
}

// Goes down one level only. Threads and frames yield children just when the options show the next
// level, and scopes without variables are left out. For scopes and variables this is where the
// back end may be read, so call it only for rows about to be opened.
std::vector<std::shared_ptr<TmvcContextTree::Row>> TmvcContextTree::ChildRows(const Row& row) {
    std::vector<std::shared_ptr<Row>> rows;
    switch (row.kind) {
    case Row::Thread:
        if (options_ & kCtShowFrames)
            for (TcmgrFrame* f : static_cast<TcmgrThread*>(row.record)->frames)
                rows.push_back(std::make_shared<Row>(Row::Frame, f, true));
        break;
    case Row::Frame:
        if (options_ & kCtShowData)
            for (TcmgrScope* s : static_cast<TcmgrFrame*>(row.record)->scopes)
                if (s->GetVarCount() > 0) rows.push_back(std::make_shared<Row>(Row::Scope, s, true));
        break;
    case Row::Scope:
        for (TcmgrVar* v : static_cast<TcmgrScope*>(row.record)->GetVariables())
            if (PassesFilter(v, filters_)) rows.push_back(std::make_shared<Row>(Row::Variable, v, false));
        break;
    case Row::Variable:
        if (const auto* members = static_cast<TcmgrVar*>(row.record)->GetMembers())
            for (TcmgrVar* m : *members)
                if (PassesFilter(m, filters_)) rows.push_back(std::make_shared<Row>(Row::Variable, m, false));
        break;
    }
    return rows;
}

// Adds the rows under parent and goes on below those that open by themselves or were open before.
// The others get no children yet; Expanding reads them when the user opens the row. The depth
// limit bounds the recursion within one call.
void TmvcContextTree::AddRows(ui::TreeView::Row parent, const std::vector<std::shared_ptr<Row>>& rows, int depth) {
    for (const auto& row : rows) {
        std::string text, id;
        bool children = true;
        switch (row->kind) {
        case Row::Thread: {
            auto* t = static_cast<TcmgrThread*>(row->record);
            // The star marks the thread this tree is set to, which is also the one new expression
            // watches are evaluated in.
            text = ThreadCaption(t->Id() == threadId_ ? "* " : "", t->Thread(), t->Id());
            id = "T(" + std::to_string(t->Id()) + ")";
            break;
        }
        case Row::Frame: {
            auto* f = static_cast<TcmgrFrame*>(row->record);
            text = FrameCaption(f->Text(), options_);
            id = f->ShortKey();
            break;
        }
        case Row::Scope: {
            auto* s = static_cast<TcmgrScope*>(row->record);
            text = ScopeText(s);
            id = ScopeId(s);
            break;
        }
        case Row::Variable: {
            auto* v = static_cast<TcmgrVar*>(row->record);
            text = VariableText(v);
            id = v->GetName();
            // Decides whether the row can be opened at all, without adding its members.
            children = v->HasMembers();
            break;
        }
        }
        ui::TreeView::Row r = tree_->AddRow(parent, text, id, children);
        // Noted before going deeper, so that a parent stands ahead of its children in shown_.
        shown_.push_back({r, row});
        const std::string path = tree_->Path(r);
        if (children && (row->autoExpand || open_.count(path)) && depth < 64) {
            AddRows(r, ChildRows(*row), depth + 1);
            tree_->SetExpanded(r, true);
        }
    }
}

// Returns a shared pointer rather than a reference into shown_, because callers go on to add rows,
// and growing the vector would move its entries.
std::shared_ptr<TmvcContextTree::Row> TmvcContextTree::RowFor(ui::TreeView::Row r) {
    for (auto& [row, data] : shown_)
        if (row == r) return data;
    return nullptr;
}

// Builds the children anew each time the row opens, so they show the record's present state.
// Descendants whose paths are in open_ open along with it.
void TmvcContextTree::Expanding(ui::TreeView::Row r) {
    std::shared_ptr<Row> row = RowFor(r);
    if (!row) return;
    ui::BusyCursor busy;  // the members are read from the back end
    tree_->RemoveChildren(r);
    AddRows(r, ChildRows(*row), 0);
}

// The pointer is borrowed: no reference is added for the caller, and the row's own goes when the
// rows are rebuilt.
TcmgrBase* TmvcContextTree::RecordOf(ui::TreeView::Row r) {
    std::shared_ptr<Row> row = RowFor(r);
    return row ? row->record : nullptr;
}

// Fills in the children by hand before setting the expanded state, and does nothing for a row
// already open, whose children are in place.
void TmvcContextTree::OpenRow(ui::TreeView::Row r) {
    if (!r || tree_->Expanded(r)) return;
    Expanding(r);
    tree_->SetExpanded(r, true);
}

// Brings the watches up to date, then replaces every row. A live watch is only marked dirty, so
// its record stays the same; a missing one is created if the manager lists the thread threadId_,
// and otherwise stays null until a later call finds it. Parked entries are passed over.
void TmvcContextTree::Rebuild() {
    for (size_t i = 0; i < watchTexts_.size(); ++i) {
        if (parked_[i]) continue;
        if (watches_[i]) {
            watches_[i]->MarkDirty();
            continue;
        }
        for (TcmgrThread* t : manager_->Threads())
            if (t->Id() == threadId_) watches_[i] = new TcmgrWatch(nullptr, t->Thread(), watchTexts_[i], manager_->Owner());
    }
    // Rows that are open now stay open; the new rows take the old ones' place.
    const std::set<std::string> now = tree_->ExpandedPaths();
    // Callers such as EditWatch clear the tree before they get here. Its path set is then empty,
    // and taking it would forget which rows were open, so the earlier set is kept.
    if (!shown_.empty()) open_ = now;
    // The old rows live until the end of the method, so the new ones take their references before
    // the old ones let go.
    auto old = std::move(shown_);
    shown_.clear();
    tree_->Clear();
    AddRows(nullptr, RootRows(), 0);
}

// Watches that already exist keep the thread they were made with; only those created from now on
// use the new one.
void TmvcContextTree::SetThreadId(int32_t id) {
    threadId_ = id;
    Rebuild();
}

// The three vectors must grow together. The watch itself is left null for Rebuild to create.
void TmvcContextTree::AddWatch(const std::string& expression) {
    watchTexts_.push_back(expression);
    watches_.push_back(nullptr);
    parked_.push_back(false);
    Rebuild();
    SettingsChanged();
}

// A bound watch is made here because Rebuild only makes unbound ones. With a null variable the
// entry falls back to being evaluated as an expression.
void TmvcContextTree::AddBoundWatch(const std::string& expression, TcmgrVar* variable) {
    watchTexts_.push_back(expression);
    watches_.push_back(variable ? new TcmgrWatch(variable, variable->Thread(), expression, manager_->Owner()) : nullptr);
    parked_.push_back(false);
    Rebuild();
}

// Clears the rows first, so that no row still refers to a watch when it is released. Without
// notify the tree is left empty and the host is not told; with no watches at all nothing happens
// in either case.
void TmvcContextTree::RemoveAllWatches(bool notify) {
    if (watchTexts_.empty()) return;
    shown_.clear();
    tree_->Clear();
    for (TcmgrWatch* w : watches_)
        if (w) w->Release(true);
    watches_.clear();
    watchTexts_.clear();
    parked_.clear();
    if (!notify) return;
    Rebuild();
    SettingsChanged();
}

// Parks the watches of a thread that is going away: the text stays, the record is released, and
// Rebuild will not create it again until SessionEnded lifts the mark. Entries that have no watch
// yet are parked too, while those on another thread are left alone.
void TmvcContextTree::RemoveThreadWatches(int32_t threadId) {
    for (size_t i = watchTexts_.size(); i-- > 0;) {
        TcmgrWatch* w = watches_[i];
        if (parked_[i] || (w && !(w->Thread() && w->Thread()->getId() == threadId))) continue;
        if (w) w->Release(true);
        watches_[i] = nullptr;
        parked_[i] = true;
    }
    // Rebuilding reads variables, which is done only while the debuggee is stopped; otherwise the
    // stale rows are just taken out.
    if (stopped_) Rebuild();
    else DropGoneRows();
}

namespace {

// Whether what a top-level row shows went with its thread (or its run).
bool Gone(TcmgrBase* record) {
    if (record->Orphaned()) return true;
    // A tree may start at a frame or a scope, with no row for the thread above it, so the owners
    // have to be asked as well.
    if (auto* f = dynamic_cast<TcmgrFrame*>(record)) return f->Thread()->Orphaned();
    if (auto* s = dynamic_cast<TcmgrScope*>(record)) return s->Frame()->Orphaned() || s->Frame()->Thread()->Orphaned();
    return false;
}

}  // namespace

// Removes top-level rows whose thread is gone without reading any values. The entries in shown_ go
// before the tree rows, since finding an entry's top row needs the parent links intact.
void TmvcContextTree::DropGoneRows() {
    std::set<ui::TreeView::Row> gone;
    for (const auto& [row, data] : shown_)
        if (!tree_->Parent(row) && Gone(data->record)) gone.insert(row);
    if (gone.empty()) return;
    // Every shown row below a gone one goes with it.
    std::erase_if(shown_, [&](const auto& entry) {
        ui::TreeView::Row top = entry.first;
        while (ui::TreeView::Row up = tree_->Parent(top)) top = up;
        return gone.count(top) != 0;
    });
    for (ui::TreeView::Row r : gone) tree_->RemoveRow(r);
}

// Besides greying the tree, the flag holds back the popup and Shift+F10, and it decides how
// RemoveThreadWatches updates the rows.
void TmvcContextTree::SetStopped(bool stopped) {
    stopped_ = stopped;
    tree_->SetEnabled(stopped);
    tree_->Invalidate();
}

// Drops the watch records but keeps their texts, from which Rebuild makes new ones in the next
// run.
void TmvcContextTree::SessionEnded() {
    for (TcmgrWatch*& w : watches_)
        if (w) {
            w->Release(true);
            w = nullptr;
        }
    // The next run shows every watch again.
    parked_.assign(parked_.size(), false);
    // Saved before the tree is cleared: the next Rebuild finds shown_ empty and relies on this set
    // to reopen the rows.
    open_ = tree_->ExpandedPaths();
    shown_.clear();
    tree_->Clear();
    SetStopped(false);
}

// ---- the popup menus ----

namespace {

// Looks at the part before the first bracket, so "int[5]" counts as "int" and arrays of these
// types qualify too.
bool IntegralType(const std::string& type) {
    const std::string base = type.substr(0, type.find('['));
    return base == "byte" || base == "short" || base == "int" || base == "long" || base == "char";
}

// The line of a frame text ("name : line, class, file"), 0 when it has none.
int32_t FrameLine(const std::string& frameText) {
    std::string rest = frameText;
    if (!rest.empty() && rest[0] == ':') rest.erase(0, 1);
    Before(rest, ':');
    const std::string line = Before(rest, ',');
    try {
        size_t used = 0;
        const long v = std::stol(line, &used);
        // Only blanks may follow the number: "12 " gives 12, "12x" gives 0. An empty or far too
        // large text makes stol throw, which also ends in 0.
        for (size_t i = used; i < line.size(); ++i)
            if (line[i] != ' ') return 0;
        return v > 0 && v <= INT32_MAX ? int32_t(v) : 0;
    } catch (...) {
        return 0;
    }
}

// Whether a new value can be assigned: the inspector's flag, else the
// thread's evaluation of the variable's expression at its frame says so.
bool Modifiable(TcmgrVar* v) {
    if (v->GetFlags() & kInspectModifiable) return true;
    ITDebugInspect* in = v->Inspector();
    ITDebugThread* t = v->Thread();
    if (!in || !t || v->Orphaned()) return false;
    const std::string expr = in->getExpr();
    // A variable without a scope, such as a watch, is tried in the top frame.
    int32_t frame = 1;
    if (TcmgrScope* s = v->Owner())
        if (s->Frame()) frame = s->Frame()->number;
    // Checked before getCallPos, as the stack may hold fewer frames than the number recorded.
    if (expr.empty() || t->getCallCount() < frame) return false;
    int32_t handle = 0;
    const TDebugCodePos pos = t->getCallPos(frame, nullptr, nullptr, handle);
    // evaluate needs room for the result text, but only the modifiable flag is used here.
    std::vector<char> buffer(1024, 0);
    uint8_t modifiable = 0;
    int32_t errorPos = 0;
    return t->evaluate(pos, expr.c_str(), modifiable, buffer.data(), int32_t(buffer.size()), errorPos) && modifiable;
}

}  // namespace

void TmvcContextTree::SettingsChanged() {
    if (host_) host_->TreeSettingsChanged(*this);
}

// Only stores the values; the rows change at the next Rebuild, which is left to the caller.
void TmvcContextTree::SetOptions(uint16_t options, const uint16_t filters[3]) {
    options_ = options;
    for (int i = 0; i < 3; ++i) filters_[i] = filters[i];
}

// Gives a frame number only for a tree that shows data and nothing above it, taken from its first
// scope row. Zero means that the tree does not follow a frame or has no scope to show, and
// GotoMethod then leaves it alone.
int32_t TmvcContextTree::GetShownFrame() {
    if (!(options_ & kCtShowData) || (options_ & (kCtShowThreads | kCtShowFrames | kCtWatches | kCtFloatingWatches)))
        return 0;
    for (const auto& [r, row] : shown_)
        if (row->kind == Row::Scope) {
            TcmgrFrame* f = static_cast<TcmgrScope*>(row->record)->Frame();
            return f ? f->number : 0;
        }
    return 0;
}

void TmvcContextTree::ShowFrameOf(int32_t threadId, int32_t frameNumber) {
    frameThreadId_ = threadId;
    frameNumber_ = frameNumber;
    Rebuild();
}

// Adds a separator for "-" and an action for other captions. An item without a callback is
// disabled, whatever enabled says.
void TmvcContextTree::Item(const std::string& caption, bool enabled, std::function<void()> run) {
    if (caption == "-") {
        menu_->Items().AddSeparator();
        return;
    }
    auto a = std::make_unique<ui::Action>();
    a->SetCaption(caption);
    // Reads run before the next statement moves it away.
    a->SetEnabled(enabled && run);
    a->OnExecute = [run = std::move(run)](ui::Action&) {
        if (run) run();
    };
    menu_->Items().AddAction(*a);
    // The menu is given the action by reference, so items_ must keep it alive as long as the menu.
    items_.push_back(std::move(a));
}

void TmvcContextTree::VariableItems(TcmgrVar* v) {
    const uint8_t flags = v->GetFlags();
    const std::string type = v->GetTypeName();
    ITDebugInspect* in = v->Inspector();
    bool integral = IntegralType(type);
    // When an array's type name does not tell, its first member's type decides; an empty array
    // gets no hex item.
    if (!integral && (flags & kInspectArray))
        if (const auto* members = v->GetMembers())
            integral = !members->empty() && IntegralType(members->front()->GetTypeName());
    if (integral) {
        const bool hex = manager_->Owner() && manager_->Owner()->ShowHexValues();
        Item(hex ? "Show Decimal Value" : "Show Hex Value", true, [this, v] { ToggleHex(v); });
    }
    if (flags & kInspectArray) Item("Adjust Range...", in != nullptr, [this, v] { AdjustRange(v); });
    if (Modifiable(v)) {
        if (type == "boolean")
            Item("Toggle Value", in != nullptr, [this, v] { ToggleValue(v); });
        else
            Item("Modify Value...", in != nullptr, [this, v] { ModifyValue(v); });
    }
    auto* watch = dynamic_cast<TcmgrWatch*>(v);
    // Only a watch in this tree's own list can be edited or removed; its members are ordinary
    // variables and do not get these items.
    if (watch && IsWatchTree() && std::find(watches_.begin(), watches_.end(), watch) != watches_.end()) {
        Item("Edit Watch...", true, [this, watch] { EditWatch(watch); });
        Item("Remove Watch...", true, [this, watch] { RemoveWatch(watch); });
    }
    // Copied into the callbacks as text, so that they do not need the inspector when they run.
    const std::string expr = in && !v->Orphaned() ? in->getExpr() : std::string();
    Item("Watch", !expr.empty() && host_, [this, expr] { host_->AddWatch(expr); });
    Item("Inspect", !expr.empty() && host_, [this, expr, v] { host_->Inspect(expr, threadId_, v); });
}

ui::PopupMenu& TmvcContextTree::BuildPopup(ui::TreeView::Row r) {
    // Rebuilt every time it opens (never from one of its own items).
    menu_ = std::make_unique<ui::PopupMenu>();
    // Follows the replacement of menu_, so the old menu is gone before the actions it refers to.
    items_.clear();
    const size_t before = items_.size();
    if (std::shared_ptr<Row> row = RowFor(r)) {
        switch (row->kind) {
        case Row::Thread: {
            const int32_t id = static_cast<TcmgrThread*>(row->record)->Id();
            Item("Goto Thread", host_ != nullptr, [this, id] { host_->ShowFrame(id, 1); });
            if (id == threadId_) Item("New View", false, nullptr);
            Item("Select Thread", id != threadId_ && host_, [this, id] {
                host_->SelectThread(id);
                if (options_ & kCtSelectFollows) SetThreadId(id);
            });
            break;
        }
        case Row::Frame: {
            auto* f = static_cast<TcmgrFrame*>(row->record);
            Item("Goto Method", FrameLine(f->Text()) > 0 && host_, [this, f] { GotoMethod(f); });
            break;
        }
        case Row::Scope:
            break;
        case Row::Variable:
            VariableItems(static_cast<TcmgrVar*>(row->record));
            break;
        }
    }
    // The separator is added only if the row brought items of its own; a scope or an empty spot
    // brings none.
    if (items_.size() > before) Item("-", true, nullptr);
    // A floating watch tree gets a shorter menu and returns here, without the items for adding
    // watches, removing them all or changing properties.
    if (options_ & kCtFloatingWatches) {
        Item("Collapse All", true, [this] { CollapseAll(); });
        Item("Save to File...", true, [this] {
            std::string path;
            if (ui::PromptForSaveFile({"", "", "Log File (*.log)|*.log|Text File (*.txt)|*.txt|All Files (*.*)|*.*", ""},
                                      path))
                SaveToFile(path);
        });
        return *menu_;
    }
    if (options_ & kCtWatches) {
        Item("Add New Watch...", true, [this] { AddWatchDialog(); });
        Item("Remove All Watches", !watchTexts_.empty(), [this] { RemoveAllWatches(true); });
        Item("-", true, nullptr);
    }
    Item("Collapse All", true, [this] { CollapseAll(); });
    Item("Save to File...", true, [this] {
        std::string path;
        if (ui::PromptForSaveFile({"", "", "Log File (*.log)|*.log|Text File (*.txt)|*.txt|All Files (*.*)|*.*", ""},
                                  path))
            SaveToFile(path);
    });
    Item("Properties...", true, [this] { Properties(); });
    return *menu_;
}

void TmvcContextTree::ShowPopup(ui::TreeView::Row row, ui::Point at) { BuildPopup(row).Popup(at); }

// Forgets the remembered paths too, or opening a row would open its old descendants again.
// Threads, frames and scopes still open by themselves at the next Rebuild.
void TmvcContextTree::CollapseAll() {
    tree_->CollapseAll();
    open_.clear();
}

// Writes the visible lines, indented by two blanks a level, so level 3 starts after 6. Binary mode
// keeps the line ends exactly as written.
bool TmvcContextTree::SaveToFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        for (const auto& [level, text] : tree_->VisibleLines())
            out << std::string(size_t(level) * 2, ' ') << text << "\r\n";
    // Closed before the test, so that a failure to flush the last data is reported as well.
    out.close();
    if (!out) {
        ui::ShowErrorBox("Error", "Cannot write " + path);
        return false;
    }
    return true;
}

void TmvcContextTree::Properties() {
    TFormContextTreeOptions d;
    d.Fill(options_, filters_);
    RunDebugDialog(d);
    if (!d.accepted) return;
    uint16_t filters[3];
    d.Filters(filters);
    // The bits the dialog does not show stay as they were.
    const uint16_t shown = kCtShowThreads | kCtShowFrames | kCtShowData | kCtWatches | kCtLineNumber | kCtClassName |
                           kCtSourceFile | kCtAllThreads;
    SetOptions(uint16_t((options_ & ~shown) | d.Options()), filters);
    // This setting belongs to the manager, not to the tree, so only a tree that shows threads
    // passes it on.
    if (options_ & kCtShowThreads) manager_->SetAllThreads((options_ & kCtAllThreads) != 0);
    Rebuild();
    SettingsChanged();
}

void TmvcContextTree::AddWatchDialog() {
    std::string text = host_ ? host_->WordAtCaret() : std::string();
    if (ShowAddWatchDialog(text)) AddWatch(text);
}

// A changed text releases the old record and leaves a null entry, from which Rebuild makes a watch
// on the new expression; a bound watch thus loses its binding. Empty or unchanged text keeps the
// watch as it is.
void TmvcContextTree::EditWatch(TcmgrWatch* watch) {
    auto it = std::find(watches_.begin(), watches_.end(), watch);
    if (it == watches_.end()) return;
    const size_t i = size_t(it - watches_.begin());
    std::string text = watchTexts_[i];
    if (!ui::InputQuery("Edit Watch Expression", "Modify expression to watch", text)) return;
    if (text != watchTexts_[i] && !text.empty()) {
        shown_.clear();
        tree_->Clear();
        watch->Release(true);
        watches_[i] = nullptr;
        watchTexts_[i] = text;
        Rebuild();
    }
    SettingsChanged();
}

void TmvcContextTree::RemoveWatch(TcmgrWatch* watch) {
    auto it = std::find(watches_.begin(), watches_.end(), watch);
    if (it == watches_.end()) return;
    // The index is taken before erasing, which invalidates the iterator, and is then used to keep
    // the other two vectors in step.
    const size_t i = size_t(it - watches_.begin());
    shown_.clear();
    tree_->Clear();
    watch->Release(true);
    watches_.erase(it);
    watchTexts_.erase(watchTexts_.begin() + long(i));
    parked_.erase(parked_.begin() + long(i));
    Rebuild();
    SettingsChanged();
}

// The switch is the owner's and not the variable's, so the whole scope is marked dirty as well. A
// variable without a scope is marked alone.
void TmvcContextTree::ToggleHex(TcmgrVar* v) {
    if (IContextOwner* owner = manager_->Owner()) owner->SetShowHexValues(!owner->ShowHexValues());
    if (TcmgrScope* s = v->Owner()) s->MarkDirty();
    v->MarkDirty();
    Rebuild();
}

void TmvcContextTree::ToggleValue(TcmgrVar* v) {
    if (ITDebugInspect* in = v->Inspector()) in->changeValue(v->GetValue() != "true" ? "1" : "0");
    v->MarkDirty();
    Rebuild();
}

void TmvcContextTree::ModifyValue(TcmgrVar* v) {
    ITDebugInspect* in = v->Inspector();
    if (!in) return;
    TFormChangeValue d;
    d.Setup(in);
    RunDebugDialog(d);
    if (!d.accepted) return;
    // Marked before RefreshAll, so that the refresh already finds the value stale.
    v->MarkDirty();
    if (host_) host_->RefreshAll();
    Rebuild();
}

void TmvcContextTree::AdjustRange(TcmgrVar* v) {
    ITDebugInspect* in = v->Inspector();
    if (!in) return;
    const int32_t first = in->getRangeStartIndex();
    const int32_t count = in->getMemberCount();
    int32_t full = count;
    // An array showing 10 of 100 elements from index 20 has first 20 and count 10. Widening the
    // range makes the count read 100, and the second setRange puts 20 and 10 back, so cancelling
    // the dialog changes nothing.
    if (v->GetFlags() & kInspectRange) {
        // The whole array's length, read with the range widened for a moment.
        in->setRange(0, INT32_MAX);
        full = in->getMemberCount();
        in->setRange(first, count);
    }
    TFormAdjustRange d;
    d.Setup(in->getTypeName() + " " + in->getExpr(), first, full, 0, count);
    RunDebugDialog(d);
    if (!d.accepted) return;
    in->setRange(d.first, d.count);
    // Read back from the inspector, so that the cache stores the range in effect rather than the
    // one typed in.
    const int32_t shown = in->getMemberCount();
    const int32_t start = in->getRangeStartIndex();
    if (IContextOwner* owner = manager_->Owner())
        if (TVarCache* cache = owner->VarCache()) cache->SetRange(in->getExpr(), start, shown);
    // Rows of other elements: the members are read anew.
    shown_.clear();
    tree_->Clear();
    // A new start index makes each member stand for another element, so the old records cannot be
    // kept. The rows holding them were dropped just above.
    if (start != first) v->ClearMembers();
    v->MarkDirty();
    Rebuild();
}

void TmvcContextTree::GotoMethod(TcmgrFrame* f) {
    if (!host_ || !f->Thread()) return;
    // Copied first, because ShowFrameOf rebuilds trees and f is not read after that.
    const int32_t id = f->Thread()->Id(), number = f->number;
    // Moves every tree that shows a frame's data to this frame, skipping those already there,
    // before the host goes to the source.
    for (TmvcContextTree* t : host_->FrameTrees())
        if (t->GetShownFrame() != 0 && (t->frameThreadId_ != id || t->frameNumber_ != number)) t->ShowFrameOf(id, number);
    host_->ShowFrame(id, number);
}

}  // namespace ide::debugger
