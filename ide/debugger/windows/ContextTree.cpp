#include "ide/debugger/windows/ContextTree.h"

#include <algorithm>

namespace ide::debugger {

// One row: the record it shows, held with a reference for the row's life.
struct TmvcContextTree::Row {
    enum Kind { Thread, Frame, Scope, Variable } kind;
    TcmgrBase* record;
    bool autoExpand;
    Row(Kind k, TcmgrBase* r, bool expand) : kind(k), record(r), autoExpand(expand) { record->AddRef(); }
    ~Row() { record->Release(false); }
};

namespace {

std::string Before(std::string& rest, char sep) {
    const size_t at = rest.find(sep);
    if (at == std::string::npos) return {};
    std::string head = rest.substr(0, at);
    rest = rest.substr(at + 1);
    return head;
}

std::string VariableText(TcmgrVar* v) {
    if (v->Orphaned()) return v->GetName() + ": not available";
    // A watch on an expression has a value but no type.
    if (v->GetTypeName().empty()) return v->GetName() + " = " + v->GetValue();
    return v->GetName() + ": " + v->GetTypeName() + " = " + v->GetValue();
}

std::string ScopeText(TcmgrScope* s) { return s->kind4 ? "Global" : s->kind2 ? "Static" : "Local"; }
std::string ScopeId(TcmgrScope* s) { return s->kind4 ? "S(G)" : s->kind2 ? "S(S)" : "S(L)"; }

}  // namespace

TmvcContextTree::TmvcContextTree(ui::Control* parent, TContextManager* manager, uint16_t options, int32_t threadId,
                                 const uint16_t filters[3])
    : tree_(std::make_unique<ui::TreeView>(parent)), manager_(manager), options_(options), threadId_(threadId),
      frameThreadId_(threadId) {
    for (int i = 0; i < 3; ++i) filters_[i] = filters ? filters[i] : kDefaultFilterWord;
    tree_->OnExpanding = [this](ui::TreeView&, ui::TreeView::Row r) { Expanding(r); };
}

TmvcContextTree::~TmvcContextTree() {
    shown_.clear();
    tree_->Clear();
    RemoveAllWatches();
}

std::string TmvcContextTree::FrameCaption(const std::string& frameText, uint16_t options) {
    std::string text = frameText;
    if (!text.empty() && text[0] == ':') text.erase(0, 1);
    std::string name = Before(text, ':');
    std::string line = Before(text, ',');
    std::string cls = Before(text, ',');
    const std::string file = text;
    std::vector<std::string> fields;
    if (options & kCtLineNumber) fields.push_back(line);
    if (options & kCtClassName) fields.push_back(cls);
    if (options & kCtSourceFile) fields.push_back(file);
    if (fields.empty()) return name;
    std::string caption = name + ":";
    for (size_t i = 0; i < fields.size(); ++i) caption += (i ? "," : "") + fields[i];
    return caption;
}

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

bool TmvcContextTree::PassesFilter(TcmgrVar* v, const uint16_t filters[3]) {
    if (dynamic_cast<TcmgrWatch*>(v)) return true;
    const uint16_t a = v->GetAttributes() & 0x01FF;  // refreshes the record first
    if (!v->Inspector()) return false;
    int category = -1;
    if (a & 0x001) category = 0;
    else if (a & 0x004) category = 1;
    else if (a & 0x002) category = 2;
    return category < 0 || (a & ~filters[category]) == 0;
}

std::vector<std::shared_ptr<TmvcContextTree::Row>> TmvcContextTree::RootRows() {
    std::vector<std::shared_ptr<Row>> rows;
    if (options_ & (kCtWatches | kCtFloatingWatches)) {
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
        for (TcmgrThread* t : threads)
            if (t->Id() == threadId_) return ChildRows(Row(Row::Thread, t, true));
        return rows;
    }
    if (options_ & kCtShowData) {
        for (TcmgrThread* t : threads)
            if (t->Id() == frameThreadId_) {
                if (int32_t(t->frames.size()) < frameNumber_) frameNumber_ = int32_t(t->frames.size());
                if (!t->frames.empty()) return ChildRows(Row(Row::Frame, t->frames[size_t(frameNumber_ - 1)], true));
                break;
            }
    }
    return rows;
}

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

void TmvcContextTree::AddRows(ui::TreeView::Row parent, const std::vector<std::shared_ptr<Row>>& rows, int depth) {
    for (const auto& row : rows) {
        std::string text, id;
        bool children = true;
        switch (row->kind) {
        case Row::Thread: {
            auto* t = static_cast<TcmgrThread*>(row->record);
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
            children = v->HasMembers();
            break;
        }
        }
        ui::TreeView::Row r = tree_->AddRow(parent, text, id, children);
        shown_.push_back({r, row});
        const std::string path = tree_->Path(r);
        if (children && (row->autoExpand || open_.count(path)) && depth < 64) {
            AddRows(r, ChildRows(*row), depth + 1);
            tree_->SetExpanded(r, true);
        }
    }
}

std::shared_ptr<TmvcContextTree::Row> TmvcContextTree::RowFor(ui::TreeView::Row r) {
    for (auto& [row, data] : shown_)
        if (row == r) return data;
    return nullptr;
}

void TmvcContextTree::Expanding(ui::TreeView::Row r) {
    std::shared_ptr<Row> row = RowFor(r);
    if (!row) return;
    tree_->RemoveChildren(r);
    AddRows(r, ChildRows(*row), 0);
}

void TmvcContextTree::OpenRow(ui::TreeView::Row r) {
    if (!r || tree_->Expanded(r)) return;
    Expanding(r);
    tree_->SetExpanded(r, true);
}

void TmvcContextTree::Rebuild() {
    for (size_t i = 0; i < watchTexts_.size(); ++i) {
        if (watches_[i]) {
            watches_[i]->MarkDirty();
            continue;
        }
        for (TcmgrThread* t : manager_->Threads())
            if (t->Id() == threadId_) watches_[i] = new TcmgrWatch(nullptr, t->Thread(), watchTexts_[i], manager_->Owner());
    }
    // Rows that are open now stay open; the new rows take the old ones' place.
    const std::set<std::string> now = tree_->ExpandedPaths();
    if (!shown_.empty()) open_ = now;
    auto old = std::move(shown_);
    shown_.clear();
    tree_->Clear();
    AddRows(nullptr, RootRows(), 0);
}

void TmvcContextTree::SetThreadId(int32_t id) {
    threadId_ = id;
    Rebuild();
}

void TmvcContextTree::AddWatch(const std::string& expression) {
    watchTexts_.push_back(expression);
    watches_.push_back(nullptr);
    Rebuild();
}

void TmvcContextTree::RemoveAllWatches() {
    if (watchTexts_.empty()) return;
    shown_.clear();
    tree_->Clear();
    for (TcmgrWatch* w : watches_)
        if (w) w->Release(true);
    watches_.clear();
    watchTexts_.clear();
}

void TmvcContextTree::SetStopped(bool stopped) {
    stopped_ = stopped;
    tree_->SetEnabled(stopped);
    tree_->Invalidate();
}

void TmvcContextTree::SessionEnded() {
    for (TcmgrWatch*& w : watches_)
        if (w) {
            w->Release(true);
            w = nullptr;
        }
    open_ = tree_->ExpandedPaths();
    shown_.clear();
    tree_->Clear();
    SetStopped(false);
}

}  // namespace ide::debugger
