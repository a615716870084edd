/*
 * Builds two message trees. The compiler tree is derived from a TLineBuffer: its root listens for
 * changes, throws its children away, builds them again and then tells its own listeners. Item
 * nodes keep an index into the buffer, not a line pointer, and look the line up when asked to show
 * its source. The design tree has no list behind it; its nodes are made directly from the messages
 * posted to the root.
 */
#include "ide/browser/MessageNodes.h"

#include <algorithm>

#include "ide/util/TextConv.h"

namespace ide::browser {

namespace {
int ItemImage(TLine* line) {
    if (auto* c = dynamic_cast<TCompilerMsgLine*>(line)) return c->Kind() == 0 ? 36 : c->Kind() == 1 ? 35 : 34;
    return 34;
}
bool SameFile(const std::string& a, const std::string& b) { return AnsiCompareText(a, b) == 0; }
}  // namespace

// The buffer is held by plain pointer and must outlive the nodes, since the root's destructor
// still calls it.
TMsgTreeNode::TMsgTreeNode(TLineBuffer* lines, uint8_t kind, int index, std::string text, std::string fileName,
                           int image)
    : TMessageNodeBase(kind, index, std::move(text), std::move(fileName), image), lines_(lines) {}

ComPtr<TMsgTreeNode> TMsgTreeNode::CreateRoot(TLineBuffer& lines, const std::string& text) {
    ComPtr<TMsgTreeNode> root(new TMsgTreeNode(&lines, kMsgRoot, 0, text, "", -1));
    TMsgTreeNode* self = root.Get();
    // The listener captures a plain pointer; a counted one would keep the root alive through its
    // own registration, and the destructor that removes the listener would not run.
    root->listenerId_ = lines.AddChangeListener([self] {
        self->Rebuild();
        self->TellChildrenChanged();
    });
    root->Rebuild();
    return root;
}

TMsgTreeNode::~TMsgTreeNode() {
    if (kind_ == kMsgRoot && listenerId_) lines_->RemoveChangeListener(listenerId_);
}

void TMsgTreeNode::Append(const ComPtr<TMsgTreeNode>& child) {
    child->SetParent(this);
    children_->Add(child.Get());
}

// Groups stand where their file's first message came. With messages for A, B, A and then one
// without a file, the root gets group A (index 0), group B (index 1) and a plain item (index 3);
// group A holds items 0 and 2.
void TMsgTreeNode::Rebuild() {
    children_->Clear();
    std::vector<std::string> groups;  // file names met so far, sorted
    for (int i = 0; i < lines_->Count(); ++i) {
        TLine* line = lines_->GetLine(i);
        auto* c = dynamic_cast<TCompilerMsgLine*>(line);
        if (c && c->HasFile()) {
            std::string file = c->GetFileName();
            auto at = std::lower_bound(groups.begin(), groups.end(), file,
                                       [](const std::string& a, const std::string& b) {
                                           return AnsiCompareText(a, b) < 0;
                                       });
            // BuildGroup already collected the later messages of this file when its first one was
            // met.
            if (at != groups.end() && SameFile(*at, file)) continue;
            // Inserting at the lower bound keeps groups sorted, which the binary search relies on;
            // the order of the nodes is not affected.
            groups.insert(at, file);
            ComPtr<TMsgTreeNode> group(new TMsgTreeNode(lines_, kMsgGroup, i, file, file, 6));
            group->BuildGroup();
            Append(group);
        } else {
            Append(ComPtr<TMsgTreeNode>(
                new TMsgTreeNode(lines_, kMsgItem, i, line->GetText(), line->GetFileName(), ItemImage(line))));
        }
    }
}

void TMsgTreeNode::BuildGroup() {
    for (int i = 0; i < lines_->Count(); ++i) {
        auto* c = dynamic_cast<TCompilerMsgLine*>(lines_->GetLine(i));
        if (c && c->HasFile() && SameFile(c->GetFileName(), text_))
            Append(ComPtr<TMsgTreeNode>(new TMsgTreeNode(lines_, kMsgItem, i, c->GetText(), text_, ItemImage(c))));
    }
}

TLine* TMsgTreeNode::Line() const { return kind_ == kMsgItem ? lines_->GetLine(index_) : nullptr; }

void TMsgTreeNode::ShowSource() {
    TLine* line = Line();
    // A node can be held while the buffer is cleared and refilled, so its index may now give
    // another line; the file comparison stops a jump to a different file.
    if (line && line->HasFile() && SameFile(line->GetFileName(), fileName_)) line->ShowSource();
}

void TMsgTreeNode::ShowSourceSwitching() {
    TLine* line = Line();
    if (line && line->HasFile() && SameFile(line->GetFileName(), fileName_)) line->TrackSource();
}

TDesignMsgTreeNode::TDesignMsgTreeNode(uint8_t kind, int index, std::string text, int image)
    : TMessageNodeBase(kind, index, std::move(text), "", image) {}

ComPtr<TDesignMsgTreeNode> TDesignMsgTreeNode::CreateRoot(const std::string& text) {
    return ComPtr<TDesignMsgTreeNode>(new TDesignMsgTreeNode(kMsgRoot, 0, text, -1));
}

void TDesignMsgTreeNode::AddMessage(const std::string& text, const std::vector<std::string>* details) {
    // The pointer decides the kind, not the contents: an empty detail list still makes a kMsgItem
    // node, only without children.
    uint8_t kind = details ? kMsgItem : kMsgGroup;
    ComPtr<TDesignMsgTreeNode> child(
        new TDesignMsgTreeNode(kind, children_->GetCount(), text, kind == kMsgItem ? 36 : 34));
    child->SetParent(this);
    if (details) {
        for (size_t i = 0; i < details->size(); ++i) {
            ComPtr<TDesignMsgTreeNode> d(new TDesignMsgTreeNode(kMsgGroup, static_cast<int>(i), (*details)[i], 34));
            d->SetParent(child.Get());
            child->children_->Add(d.Get());
        }
    }
    // The child joins the tree with its details already in place, so one notification covers them
    // all.
    children_->Add(child.Get());
    TellChildrenChanged();
}

void TDesignMsgTreeNode::ClearMessages() {
    children_->Clear();
    TellChildrenChanged();
}

}  // namespace ide::browser
