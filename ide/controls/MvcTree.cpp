/*
 * Shows a provider's tree as a one-column grid, one grid row per entry in the provider's list of
 * row states. User input changes the grid, and SelectRow and TopLeftChanged pass the new selection
 * and top row to the provider; the provider's own changes come back through the listener and are
 * applied to the grid. While reentry_ is above zero the grid is being brought in line with the
 * provider, so nothing is written back and the two don't answer each other endlessly. Row(),
 * RowCount() and the provider's values can differ for a while, which is why rows are checked
 * against ProviderRows(). The last part answers GUI-test requests through the same provider calls.
 */
#include "ide/controls/MvcTree.h"

#include <algorithm>

#include "ide/controls/SrchEdit.h"
#include "ui/Application.h"

namespace ide {

namespace {
// Forwards the provider's notifications to its tree (a plain reference).
class TMVCTree_EventListener : public platform::ComObject<ITreeEvents> {
public:
    // The listener is reference-counted and may outlive the tree, so the tree has to remove it
    // from the provider before it dies.
    explicit TMVCTree_EventListener(TMVCTree* tree) : tree_(tree) {}
    void TreeChanged(ITreeProvider*) override { tree_->TreeChanged(); }
    void SelectionChanged(ITreeProvider*, int row) override { tree_->SelectionChanged(row); }
    void TopRowChanged(ITreeProvider*, int row) override { tree_->TopRowChanged(row); }
    void RowInserted(ITreeProvider*, int row) override { tree_->RowInserted(row); }
    void RowsDeleted(ITreeProvider*) override { tree_->RowsDeleted(); }
    void RowChanged(ITreeProvider*, int row) override { tree_->RowChanged(row); }
    void SubtreeChanged(ITreeProvider*, int row, bool moved) override { tree_->SubtreeChanged(row, moved); }
    void RowExpanded(ITreeProvider*, int row) override { tree_->RowExpanded(row); }
    void RowCollapsed(ITreeProvider*, int row) override { tree_->RowCollapsed(row); }
    const void* GetObject() override { return this; }

private:
    TMVCTree* tree_;
};

// Raises a counter for the length of a scope. Scopes can nest, and an early return still lowers
// the count.
struct Counter {
    explicit Counter(int& n) : n_(n) { ++n_; }
    ~Counter() { --n_; }
    int& n_;
};

// Compares GetObject() rather than the interface pointers, so the test is about the identity of
// the state itself. A parent with no child list or an empty one counts as having no later sibling.
bool IsLastChild(ITreeNodeState* state, ITreeNodeState* parent) {
    ComPtr<ITreeStateList> kids = parent->GetChildren();
    if (!kids || kids->GetCount() == 0) return true;
    ComPtr<ITreeNodeState> last = kids->Get(kids->GetCount() - 1);
    return last && last->GetObject() == state->GetObject();
}

void Dotted(ui::Canvas& c, int x1, int y1, int x2, int y2) { c.DottedLine(x1, y1, x2, y2); }
}  // namespace

TMVCTree::TMVCTree(ui::Control* parent) : ui::Grid(parent) {
    listener_ = platform::MakeComObject<TMVCTree_EventListener>(this);
    // Interval 0 means no delay: SelectCell then selects at once and does not start the timer.
    changeTimer_.SetInterval(0);
    changeTimer_.SetEnabled(false);
    changeTimer_.OnTimer = [this] { ApplyPendingSelection(); };
    showHint = true;
    ResetGrid();
    // Registered last, when the grid and listener a test request may touch are set up.
    testHandle_ = RegisterTestTarget(this);
}

TMVCTree::~TMVCTree() {
    UnregisterTestTarget(testHandle_);
    changeTimer_.SetEnabled(false);
    // The search box holds a reference to this tree and a callback into it, so it goes while the
    // tree is still whole.
    search_.reset();
    if (provider_) provider_->RemoveListener(listener_.Get());
}

// The number of rows the provider has now. RowCount() is the grid's copy and lags behind until
// SyncRowCount or SetProvider runs.
int TMVCTree::ProviderRows() const {
    if (!provider_) return 0;
    ComPtr<ITreeStateList> rows = provider_->GetStates();
    return rows ? rows->GetCount() : 0;
}

ComPtr<ITreeNodeState> TMVCTree::StateAt(int row) const {
    if (!provider_) return nullptr;
    ComPtr<ITreeStateList> rows = provider_->GetStates();
    return rows ? rows->Get(row) : nullptr;
}

// The grid keeps one row even without a provider; DrawCell paints it as plain background because
// ProviderRows() is 0.
void TMVCTree::ResetGrid() {
    SetColCount(1);
    SetRowCount(1);
    // "Aj" has both a tall letter and a descender, so the height suits mixed text.
    SetDefaultRowHeight(ui::TextHeight(GetFont(), "Aj") + 3);
    maxRowWidth_ = 0;
    SetColWidth(0, 0);
}

void TMVCTree::SetProvider(ITreeProvider* p) {
    // TreeChanged passes in provider_ itself, and clearing that member below could otherwise drop
    // the last reference to it.
    ComPtr<ITreeProvider> keep(p);
    BeginPaintLock();
    bool addListener = false;
    // TreeChanged arrives with reentry_ already raised. The listener then stays attached, and only
    // the rows, selection and scroll position are read again.
    if (reentry_ == 0) {
        if (provider_)
            provider_->RemoveListener(listener_.Get());
        else
            ResetGrid();
        addListener = true;
    }
    {
        Counter r(reentry_);
        // With no provider set, SelectRow returns early, so moving the grid below raises no
        // OnChange for a half-loaded tree.
        provider_ = nullptr;
        if (p) {
            maxRowWidth_ = 0;
            ComPtr<ITreeStateList> rows = p->GetStates();
            SetRowCount(rows ? rows->GetCount() : 0);
            int s = p->GetSelected();
            if (s != Row()) {
                // A selection beyond the end falls back to row 0 and is written back: with 4 rows
                // and a selection of 7, both grid and provider end at 0. A negative one leaves the
                // grid's row alone.
                if (s >= 0 && s < RowCount()) {
                    SetRowQuiet(s);
                } else if (s >= RowCount() && RowCount() > 0) {
                    SetRowQuiet(0);
                    p->SetSelected(0);
                }
            }
            int t = p->GetTopRow();
            if (t >= 0 && t < RowCount()) {
                SetTopRow(t);
            } else if (t >= RowCount() && RowCount() > 0) {
                SetTopRow(0);
                p->SetTopRow(0);
            }
            // Set only after rows, selection and top row agree, so the events that follow see a
            // consistent tree.
            provider_ = p;
            if (addListener) p->AddListener(listener_.Get());
            // -1 makes SelectRow raise OnChange rather than OnReselect, even if the row number is
            // the same as before. As reentry_ is still raised, the provider is not written to.
            lastSelected_ = -1;
            SelectRow(0, Row());
            Invalidate();
            UpdateAllRowWidths();
        } else {
            ResetGrid();
        }
    }
    EndPaintLock();
}

ComPtr<ITreeNodeState> TMVCTree::GetSelectedNode() {
    if (!provider_ || Row() >= ProviderRows()) return nullptr;
    return StateAt(Row());
}

int TMVCTree::SelectedIndex() { return (!provider_ || Row() >= ProviderRows()) ? -1 : Row(); }

int TMVCTree::RowAtPos(int x, int y) const {
    int c, r;
    MouseToCell(x, y, c, r);
    return r;
}

// Packs y into the high and x into the low 16 bits: x = 20, y = 36 gives 0x00240014. Horizontal
// scrolling is not taken into account.
uint32_t TMVCTree::GetSelectedItemPos() {
    ComPtr<ITreeNodeState> s = GetSelectedNode();
    int x = s ? s->GetLevel() * kIndent : 0;
    int y = (Row() - TopRow()) * DefaultRowHeight();
    return (uint32_t(uint16_t(y)) << 16) | uint16_t(x);
}

// Locks nest. Only the release of the last one repaints, which makes up for the drawing DrawCell
// skipped.
void TMVCTree::EndPaintLock() {
    if (--paintLock_ <= 0) {
        paintLock_ = 0;
        Invalidate();
    }
}

// Quiet means without the timer delay: SelectCell goes straight to SelectRow. OnChange and
// OnReselect can still fire.
void TMVCTree::SetRowQuiet(int row) {
    Counter q(quietMove_);
    SetRow(row);
}

// ---- selection ---------------------------------------------------------------------

bool TMVCTree::SelectCell(int col, int row) {
    // Only moves made by mouse or keyboard are delayed. Moves from code raise quietMove_ and take
    // effect at once.
    if (inputSelecting_ && quietMove_ == 0 && changeTimer_.Interval() != 0) {
        pendingCol_ = col;
        pendingRow_ = row;
        // Turning the timer off and on restarts the wait, so running quickly over rows 3, 4 and 5
        // selects only row 5.
        changeTimer_.SetEnabled(false);
        changeTimer_.SetEnabled(true);
    } else {
        SelectRow(col, row);
    }
    // KeyDown sets this flag for the length of one key, so clicks do not bring up the hint.
    if (showHintOnSelect_ && Visible()) ShowRowHint(col, row);
    return true;
}

bool TMVCTree::SelectRow(int col, int row) {
    // Whichever way a selection arrives, it replaces one still waiting for the timer.
    changeTimer_.SetEnabled(false);
    if (!provider_ || row >= ProviderRows()) return true;
    if (reentry_ == 0) {
        // The provider reports this change back through SelectionChanged, which returns at once
        // while the counter is raised.
        Counter r(reentry_);
        provider_->SetSelected(row);
    }
    // During SubtreeChanged the row may move without an event. That method then calls again if the
    // selection really changed.
    if (!syncingSubtree_) {
        ComPtr<ITreeNodeState> s = StateAt(row);
        if (row == lastSelected_) {
            if (OnReselect) OnReselect(*this, row, s.Get());
        } else if (OnChange) {
            OnChange(*this, row, s.Get());
        }
    }
    lastSelected_ = row;
    return true;
}

void TMVCTree::ApplyPendingSelection() {
    // An enabled timer is the mark of a waiting selection. SelectRow turns it off, so a timer
    // tick, a key or button release and a double click together apply it once.
    if (changeTimer_.Enabled()) SelectRow(pendingCol_, pendingRow_);
}

void TMVCTree::TopLeftChanged() {
    // A top row that came from the provider is not sent back to it.
    if (reentry_ == 0 && provider_) provider_->SetTopRow(TopRow());
}

// ---- mouse -------------------------------------------------------------------------

void TMVCTree::MouseDown(ui::MouseButton b, ui::ShiftState s, int x, int y) {
    if (b != ui::MouseButton::Left) return ui::Grid::MouseDown(b, s, x, y);
    inputSelecting_ = true;
    ui::Grid::MouseDown(b, s, x, y);
    int r = RowAtPos(x, y);
    ComPtr<ITreeNodeState> state = r >= 0 ? StateAt(r) : nullptr;
    if (!state) return;
    // Centre of the expand box. It is measured in unscrolled coordinates, so the scroll offset is
    // added to the mouse position instead.
    int xc = (state->GetLevel() - 1) * kIndent + 9;  // cell left 0, unscrolled
    int top = (r - TopRow()) * DefaultRowHeight();
    int yc = top + DefaultRowHeight() / 2;
    int xh = x + HorzScrollPos();
    // The target is 12 by 12 pixels: with yc = 8, y counts from 3 to 14.
    bool onBox = xc - 5 <= xh && xh <= xc + 6 && yc - 5 <= y && y <= yc + 6;
    // A double click toggles anywhere on the row, a single click only on the box. A drag can start
    // only from a single click beside the box.
    if (!onBox && !(s & ui::ssDouble)) {
        if (autoDrag) BeginDrag(false);
        return;
    }
    ToggleByMouse(r);
}

void TMVCTree::ToggleByMouse(int r) {
    ComPtr<ITreeNodeState> state = StateAt(r);
    ComPtr<ITreeNode> node = state ? state->GetNode() : nullptr;
    if (!node || node->GetChildState() == kNoChildren) return;
    int before = RowCount();
    // RowExpanded and RowCollapsed return at once while this is set, so the row count and the
    // repaint are handled here, once.
    expandingByMouse_ = true;
    if (state->GetExpanded())
        provider_->Collapse(r);
    else
        provider_->Expand(r);
    expandingByMouse_ = false;
    SetRowCount(ProviderRows());
    // If no rows came or went, only this row can look different; otherwise the rows below have
    // shifted too.
    if (RowCount() == before)
        InvalidateRow(r);
    else
        InvalidateFromRow(r);
}

void TMVCTree::MouseUp(ui::MouseButton b, ui::ShiftState s, int x, int y) {
    ui::Grid::MouseUp(b, s, x, y);
    inputSelecting_ = false;
    // Releasing the button ends the wait, so a click does not sit out the timer.
    ApplyPendingSelection();
}

void TMVCTree::DblClick() {
    // The selection is applied first, so a double-click handler acts on the row just clicked.
    ApplyPendingSelection();
    ui::Grid::DblClick();
}

// ---- keys --------------------------------------------------------------------------

bool TMVCTree::DoMenuKey(uint16_t& key, ui::ShiftState s) {
    // Accepted unless a handler clears the flag; a refusal makes KeyDown drop the Alt key before
    // the tree or grid sees it.
    bool accept = true;
    if (OnMenuKey) OnMenuKey(*this, key, s, accept);
    return accept;
}

void TMVCTree::KeyDown(uint16_t& key, ui::ShiftState s) {
    inputSelecting_ = true;
    if (!provider_ || ProviderRows() == 0) return;
    if ((s & ui::ssAlt) && !DoMenuKey(key, s)) return;
    showHintOnSelect_ = true;
    // Commands work from the provider's selection, which trails Row() while a delayed selection is
    // waiting.
    int sel = provider_->GetSelected();
    ComPtr<ITreeNodeState> state = (sel >= 0 && sel < ProviderRows()) ? StateAt(sel) : nullptr;
    ComPtr<ITreeNode> node = state ? state->GetNode() : nullptr;
    bool hasChildren = node && node->GetChildState() != kNoChildren;
    if (key == 'C' && s == ui::ssCtrl) {
        if (node) ui::clipboard::SetText(node->GetText());
        // Key 0 marks the key as used up; the grid gets only keys that are still non-zero at the
        // end.
        key = 0;
    } else if (key == ui::keys::Return && !(s & ui::ssAlt)) {
        DblClick();
    } else if ((key == ui::keys::Right || key == ui::keys::Left) && s == ui::ssCtrl) {
        ScrollHorizontal(key == ui::keys::Right ? 1 : -1);
        key = 0;
    } else if (key == ui::keys::Right && s == 0 && hasChildren) {
        if (state->GetExpanded()) {
            ComPtr<ITreeStateList> kids = state->GetChildren();
            if (kids && kids->GetCount() > 0) {
                // Rows are in display order, so the first child of an expanded row is the one
                // right after it. The grid follows through SelectionChanged.
                provider_->SetSelected(sel + 1);
                key = 0;
            }
        } else {
            CharCommand('+');
            key = 0;
        }
    } else if (key == ui::keys::Left && s == 0 && state) {
        ComPtr<ITreeNodeState> parent = state->GetParent();
        if (hasChildren && state->GetExpanded()) {
            CharCommand('-');
            // Left first collapses an expanded row, and a second press goes to its parent.
            key = 0;
        } else if (parent && parent.Get() != provider_->GetRootState().Get()) {
            int pr = provider_->GetStates()->IndexOf(parent.Get());
            if (pr >= 0) provider_->SetSelected(pr);
            key = 0;
        } else {
            key = 0;  // a first-level row: nothing to go to
        }
    } else if (key == ui::keys::ProcessKey) {
        OpenSearch("");
    } else if (key == ui::keys::Insert && s == (ui::ssCtrl | ui::ssShift)) {
        CopyTreeToClipboard();
    }
    if (key) ui::Grid::KeyDown(key, s);
    showHintOnSelect_ = false;
}

// Acts on the provider's selected row and does nothing if it is already in the wanted state.
// Callers have to make sure a provider is set.
void TMVCTree::CharCommand(char ch) {
    int sel = provider_->GetSelected();
    ComPtr<ITreeNodeState> state = (sel >= 0 && sel < ProviderRows()) ? StateAt(sel) : nullptr;
    if (!state) return;
    if (ch == '+') {
        if (!state->GetExpanded()) provider_->Expand(sel);
    } else if (ch == '-') {
        if (state->GetExpanded()) provider_->Collapse(sel);
    } else if (ch == '*') {
        provider_->ExpandAll(sel);
    }
}

void TMVCTree::KeyPress(char& ch) {
    ui::Grid::KeyPress(ch);
    // The grid may have used the character up and set it to 0.
    if (!provider_ || ch == 0) return;
    if (ch == '+' || ch == '-' || ch == '*')
        CharCommand(ch);
    else if (static_cast<unsigned char>(ch) > ' ')
        OpenSearch(std::string(1, ch));
}

void TMVCTree::KeyUp(uint16_t& key, ui::ShiftState s) {
    ui::Grid::KeyUp(key, s);
    inputSelecting_ = false;
    ApplyPendingSelection();
    if (key == ui::keys::Apps && !(s & ui::ssAlt) && popupMenu && popupMenu->autoPopup) {
        // Set before the menu opens, so its handlers can tell which control it belongs to.
        popupMenu->popupComponent = this;
        key = 0;
        ui::Rect r = GetTextRect(Row());
        popupMenu->Popup(ClientToScreen({r.left, r.bottom}));
    }
}

void TMVCTree::OpenSearch(const std::string& text) {
    // Destroyed before the new one is built; the assignment alone would let two search boxes exist
    // at the same time.
    search_.reset();
    search_ = std::make_unique<TSearchEdit>(
        *this, [this](TSearchEdit& p, const AnsiMask& m, int d, bool c) { SearchRows(p, m, d, c); }, text);
}

void TMVCTree::SearchRows(TSearchEdit&, const AnsiMask& mask, int direction, bool cont) {
    if (!provider_) return;
    int n = ProviderRows();
    // A new search starts at the end it moves away from, a continued one next to the selection.
    // With 5 rows and direction -1 a new search begins at row 4. Nothing wraps round: continuing
    // forwards from row 4 ends without moving.
    int r = cont ? provider_->GetSelected() + direction : (direction == 1 ? 0 : n - 1);
    for (; r >= 0 && r < n; r += direction) {
        ComPtr<ITreeNode> node = StateAt(r)->GetNode();
        if (node && mask.Matches(node->GetText())) {
            // Moved without delay, since the user may still hold the key that started the search.
            SetRowQuiet(r);
            return;
        }
    }
}

void TMVCTree::CopyTreeToClipboard() {
    if (!provider_) return;
    std::string text;
    int n = ProviderRows();
    for (int r = 0; r < n; ++r) {
        ComPtr<ITreeNodeState> s = StateAt(r);
        ComPtr<ITreeNode> node = s->GetNode();
        // append takes an unsigned count, so a negative level would otherwise ask for a huge
        // number of tabs.
        text.append(std::max(s->GetLevel(), 0), '\t');
        text += node ? node->GetText() : std::string();
        text += "\r\n";
    }
    // An empty tree leaves the clipboard as it was.
    if (!text.empty()) ui::clipboard::SetText(text);
}

// ---- hints -------------------------------------------------------------------------

ui::Rect TMVCTree::GetTextRect(int row, ComPtr<ITreeNodeState>* out) {
    // Client coordinates: row 5 with top row 2 and a row height of 16 starts at 48. Rows above the
    // view give negative values.
    int top = (row - TopRow()) * DefaultRowHeight();
    ui::Rect r{-HorzScrollPos(), top, -HorzScrollPos() + ColWidth(0), top + DefaultRowHeight()};
    ComPtr<ITreeNodeState> state = row >= 0 ? StateAt(row) : nullptr;
    if (out) *out = state;
    // Without a state the whole row's rectangle is returned, and *out is null.
    if (!state) return r;
    ComPtr<ITreeNode> node = state->GetNode();
    r.left += state->GetLevel() * kIndent;
    if (ui::ImageList* images = provider_->GetImages(); images && node) {
        int idx = node->GetSelectedIndex() >= 0 ? node->GetSelectedIndex() : node->GetImageIndex();
        if (idx >= 0) r.left += images->Width() + 2;
    }
    // The 4 extra pixels match the text background painted by DrawRow.
    r.right = r.left + ui::TextWidth(GetFont(), node ? node->GetText() : std::string()) + 4;
    return r;
}

void TMVCTree::ShowRowHint(int col, int row) {
    ui::Rect r = GetTextRect(row);
    int x = std::clamp(r.left, 0, ClientWidth()), y = r.top;
    // y is clamped only when x did not have to be. With r.left = -30 the hint moves to x = 0 and
    // keeps the row's own y.
    if (x == r.left) y = std::clamp(r.top, 0, ClientHeight());
    ui::ShowHintAt(*this, ClientToScreen({x, y}));
}

bool TMVCTree::GetHintInfo(ui::Point p, ui::HintInfo& info) {
    int row = RowAtPos(p.x, p.y);
    if (row < 0 || !provider_) return false;
    ComPtr<ITreeNodeState> state;
    ui::Rect r = GetTextRect(row, &state);
    if (!state || !r.Contains(p)) return false;
    ComPtr<ITreeNode> node = state->GetNode();
    std::string text = node ? node->GetText() : std::string();
    // The hint only helps with text that is cut off, so text that is fully in view gets none.
    bool inside = r.left >= 0 && r.top >= 0 && r.right <= ClientWidth() && r.bottom <= ClientHeight();
    if (inside || text.empty()) return false;
    info.text = text;
    info.cursorRect = r;
    ui::Point s = ClientToScreen({r.left, r.top});
    info.position = {s.x - 1, s.y - 2};
    info.useControlFont = true;
    return true;
}

// ---- provider notifications -------------------------------------------------------------

void TMVCTree::TreeChanged() {
    // Raised before the call so that SetProvider reloads the rows but keeps the listener attached.
    Counter r(reentry_);
    SetProvider(provider_.Get());
}

void TMVCTree::SelectionChanged(int row) {
    if (reentry_ > 0) return;
    {
        // The counters cover the row change alone: it applies at once and isn't written back. They
        // are down again before the scrolling below, so the new top row can reach the provider.
        Counter r(reentry_);
        Counter q(quietMove_);
        if (row != Row()) SetRow(row);
    }
    int vis = VisibleRowCount();
    // A tree with no row in view (not laid out yet, or its pane closed) has
    // nothing to scroll: the shared top row is left to the trees that show rows.
    if (vis <= 0) return;
    if (TopRow() <= row && row <= TopRow() + vis) return;
    // Puts the row at the top, or fills the last page if fewer rows follow. With 20 rows, 6
    // visible and row 17, c = 17 would run to 23, so c becomes 14.
    int c = row;
    if (RowCount() < c + vis) c = RowCount() - vis;
    if (row < c || row > c + vis) c = row;
    SetTopRow(c);
}

void TMVCTree::TopRowChanged(int row) {
    Counter r(reentry_);
    if (TopRow() != row) SetTopRow(row);
}

// A new row can only widen the column, so measuring that one is enough. After a deletion the
// widest row may be gone, and all are measured again.
void TMVCTree::RowInserted(int row) { UpdateRowWidth(row); }
void TMVCTree::RowsDeleted() { UpdateAllRowWidths(); }

void TMVCTree::RowChanged(int row) {
    // Row -1 stands for the whole tree.
    if (row == -1) {
        UpdateAllRowWidths();
        Invalidate();
    } else {
        UpdateRowWidth(row);
        InvalidateRow(row);
    }
}

void TMVCTree::SubtreeChanged(int row, bool selectionMoved) {
    {
        Counter r(reentry_);
        // SelectRow still records the row in lastSelected_ while this is set, but raises no
        // events.
        syncingSubtree_ = true;
        // The row count comes first, so that the top row and selection set next lie within the
        // grid.
        SyncRowCount();
        int t = provider_->GetTopRow();
        if (t >= 0 && t != TopRow()) SetTopRow(t);
        int s = provider_->GetSelected();
        if (s >= 0 && s != Row()) SetRow(s);
        syncingSubtree_ = false;
    }
    if (selectionMoved) {
        // Forgetting the last row makes this an OnChange even if the row number is unchanged:
        // another node may now sit there.
        lastSelected_ = -1;
        SelectRow(Col(), Row());
    }
    if (row < TopRow() || row > TopRow() + VisibleRowCount() + 1)
        Invalidate();
    else
        InvalidateFromRow(row);
    UpdateAllRowWidths();
}

void TMVCTree::RowExpanded(int row) {
    // ToggleByMouse updates the count and repaints by itself.
    if (expandingByMouse_) return;
    SyncRowCount();
    if (row == -1) {
        Invalidate();
    } else {
        // SyncRowCount may have moved the selection, so its row is repainted as well as those from
        // the changed row down.
        InvalidateRow(Row());
        InvalidateFromRow(row);
    }
}

// The new count is read from the provider either way, so collapsing needs the same work as
// expanding.
void TMVCTree::RowCollapsed(int row) { RowExpanded(row); }

void TMVCTree::SyncRowCount() {
    int n = ProviderRows();
    if (n == RowCount()) return;
    int vis = VisibleRowCount();
    int t = TopRow();
    // Selection and top row are brought into range before the grid shrinks. Going from 20 to 10
    // rows with 6 visible, top row 12 and row 15 gives t = 10 - 6 - 1 = 3 and s = 9. With no rows
    // left both become -1 and neither is set.
    if (t >= n) t = n > vis ? n - vis - 1 : 0;
    int s = Row();
    if (s >= n) s = n - 1;
    if (s < t) t = s;
    if (s >= 0 && s != Row()) SetRowQuiet(s);
    if (t >= 0 && t != TopRow()) SetTopRow(t);
    SetRowCount(n);
}

// ---- row widths ---------------------------------------------------------------------------

int TMVCTree::RowWidth(int row) {
    ComPtr<ITreeNodeState> s = StateAt(row);
    ComPtr<ITreeNode> node = s ? s->GetNode() : nullptr;
    if (!node) return 0;
    // Text 50 wide with an indent of 40 gives 112, or 94 without an image.
    int w = ui::TextWidth(GetFont(), node->GetText()) + s->GetLevel() * kIndent + 22;
    if (node->GetImageIndex() < 0) w -= 18;
    return w;
}

void TMVCTree::UpdateRowWidth(int row) {
    // The maximum only grows here; UpdateAllRowWidths resets it.
    maxRowWidth_ = std::max(maxRowWidth_, RowWidth(row));
    if (reentry_ == 0 && ColWidth(0) != maxRowWidth_) SetColWidth(0, maxRowWidth_);
}

void TMVCTree::UpdateAllRowWidths() {
    {
        // Keeps UpdateRowWidth from resizing the column for each row; the width is set once after
        // the loop.
        Counter r(reentry_);
        maxRowWidth_ = 0;
        int n = ProviderRows();
        for (int i = 0; i < n; ++i) UpdateRowWidth(i);
    }
    if (ColWidth(0) != maxRowWidth_) SetColWidth(0, maxRowWidth_);
}

// ---- drawing ------------------------------------------------------------------------------

void TMVCTree::DrawCell(ui::Canvas& canvas, int col, int row, const ui::Rect& rect, ui::GridDrawState st) {
    ui::Color control = ui::SystemColor(ui::SysColor::Control);
    if (!provider_ || row >= ProviderRows()) {
        // Under a paint lock the old pixels stay, which avoids a flash of background while the
        // rows are being reloaded.
        if (paintLock_ > 0 && provider_) return;
        canvas.brush = {control, ui::BrushStyle::Solid};
        canvas.FillRect(rect);
        return;
    }
    if (paintLock_ > 0) return;
    if (doubleBuffer) {
        // The buffer covers just this cell, so the row is drawn at 0, 0 and then copied to its
        // place.
        buffer_.SetSize(rect.Width(), rect.Height() + 1);
        {
            ui::Canvas bc(buffer_);
            bc.font = GetFont();
            DrawRow(bc, row, {0, 0, rect.Width(), rect.Height()}, st);
        }
        canvas.Draw(rect.left, rect.top, buffer_);
    } else {
        DrawRow(canvas, row, rect, st);
    }
}

// Expects a row within the provider's list, which DrawCell has checked. Lines come first, then the
// box, image and text, each painting over what lies beneath.
void TMVCTree::DrawRow(ui::Canvas& c, int row, const ui::Rect& rect, ui::GridDrawState st) {
    using ui::SysColor;
    ComPtr<ITreeNodeState> state = StateAt(row);
    ComPtr<ITreeNode> node = state->GetNode();
    int level = state->GetLevel();
    ui::ImageList* list = nullptr;
    int idx = -1;
    // The special image applies only if the provider has a list for selected rows and the node
    // names an image in it; otherwise a selected row keeps its normal image.
    if (st.selected && provider_->GetSelectedImages() && node && node->GetSelectedIndex() != -1) {
        list = provider_->GetSelectedImages();
        idx = node->GetSelectedIndex();
    } else {
        list = provider_->GetImages();
        idx = node ? node->GetImageIndex() : -1;
    }
    int x = level * kIndent + rect.left;
    bool image = list && idx >= 0;
    // With x = 40 and images 16 wide, the text starts at 58 and the connector ends at 48, under
    // the middle of the image.
    int textStart = image ? x + list->Width() + 2 : x;
    int connectorEnd = image ? x + list->Width() / 2 : x;

    ui::Color window = ui::SystemColor(SysColor::Window);
    c.brush = {window, ui::BrushStyle::Solid};
    c.FillRect(rect);
    c.pen = {ui::SystemColor(SysColor::BtnShadow), 1, ui::PenStyle::Solid};

    // Lines of the ancestors that have later siblings.
    ComPtr<ITreeNodeState> a = state->GetParent();
    // a is the ancestor at level k. For a row at level 3 the loop visits levels 2 and 1 and draws
    // a line through this row where that ancestor's siblings continue below.
    for (int k = level - 1; k >= 1 && a; --k) {
        ComPtr<ITreeNodeState> p = a->GetParent();
        if (!p) break;
        if (!IsLastChild(a.Get(), p.Get())) {
            int lx = k * kIndent + rect.left - 10;
            Dotted(c, lx, rect.top, lx, rect.bottom);
        }
        a = p;
    }

    int bx = level * kIndent + rect.left - 10;
    int ym = rect.top + rect.Height() / 2;
    ComPtr<ITreeNodeState> parent = state->GetParent();
    // The last row gets no line downwards, as there is no row below to meet it.
    bool lastGridRow = row == RowCount() - 1;
    bool hasNext = parent && !IsLastChild(state.Get(), parent.Get()) && !lastGridRow;
    uint8_t childState = node ? node->GetChildState() : kNoChildren;
    // Row 0 has nothing above it to connect to, so it gets only the horizontal stub, and that only
    // if it has a next sibling or children.
    if (row != 0) {
        Dotted(c, bx, rect.top, bx, ym);
        Dotted(c, bx, ym, connectorEnd, ym);
    } else if (hasNext || childState != kNoChildren) {
        Dotted(c, bx, ym, connectorEnd, ym);
    }
    if (hasNext) Dotted(c, bx, ym, bx, rect.bottom);

    if (childState != kNoChildren) {
        c.brush = {window, ui::BrushStyle::Solid};
        // The filled rectangle hides the crossing of the dotted lines behind the sign.
        c.Rectangle({bx - 4, ym - 4, bx + 5, ym + 5});
        c.pen = {ui::SystemColor(SysColor::BtnText), 1, ui::PenStyle::Solid};
        c.MoveTo(bx - 2, ym);
        c.LineTo(bx + 3, ym);
        // The horizontal bar is drawn either way; the vertical one turns minus into plus for a
        // collapsed row.
        if (!state->GetExpanded()) {
            c.MoveTo(bx, ym - 2);
            c.LineTo(bx, ym + 3);
        }
    }
    if (image) c.DrawImage(*list, idx, x, rect.top);

    std::string text = node ? node->GetText() : std::string();
    ui::Font f = GetFont();
    // An unselected row keeps the window brush set earlier. A selected row without focus gets the
    // menu colours instead of the highlight.
    if (!st.selected) {
        f.color = ui::SystemColor(SysColor::WindowText);
    } else if (st.focused) {
        c.brush = {ui::SystemColor(SysColor::Highlight), ui::BrushStyle::Solid};
        f.color = ui::SystemColor(SysColor::HighlightText);
    } else {
        c.brush = {ui::SystemColor(SysColor::Menu), ui::BrushStyle::Solid};
        f.color = ui::SystemColor(SysColor::MenuText);
    }
    c.font = f;
    ui::Rect tr{textStart, rect.top, textStart + c.TextWidth(text) + 4, rect.bottom};
    c.FillRect(tr);
    c.TextOut(textStart + 2, rect.top + 1, text);
    if (st.selected && st.focused) c.DrawFocusRect(tr);
    c.brush = {window, ui::BrushStyle::Solid};
}

}  // namespace ide

#include "ide/controls/TestHarness.h"

namespace ide {

bool TMVCTree::AnswersTestMessage(unsigned message) const { return message == WM_GUI_TEST; }

bool TMVCTree::HandleTestMessage(unsigned message, const std::string& dataDirectory, std::string& error) {
    if (message != WM_GUI_TEST) return false;
    return HandleTestRequest(dataDirectory, &error);
}

bool TMVCTree::HandleTestRequest(const std::string& directory, std::string* errorOut) {
    auto ini = OpenTestDataIni(directory);
    // Failure is written first, so a case that breaks off early reports 0 without further code;
    // each case sets 1 once it succeeds.
    ini->WriteInteger("Output", "Result", 0);
    int code = static_cast<int>(ini->ReadInteger("Input", "WhichTest", 1024));
    int n = ProviderRows();
    // A missing index reads as -1, which the range checks refuse.
    auto rowIndex = [&] { return static_cast<int>(ini->ReadInteger("Input", "ItemIndex", -1)); };
    switch (code) {
        case kTestFindRow: {
            ini->WriteInteger("Output", "ItemIndex", -1);
            std::string text = ini->ReadString("Input", "ItemText");
            if (!provider_ || text.empty()) break;
            for (int r = 0; r < n; ++r) {
                ComPtr<ITreeNode> node = StateAt(r)->GetNode();
                // The text has to match exactly, and the first such row wins.
                if (node && node->GetText() == text) {
                    ini->WriteInteger("Output", "ItemIndex", r);
                    ini->WriteInteger("Output", "Result", 1);
                    break;
                }
            }
            break;
        }
        case kTestCountRows:
            ini->WriteInteger("Output", "ItemCount", 0);
            if (provider_) ini->WriteInteger("Output", "ItemCount", n);
            // Counting succeeds even without a provider, with a count of 0.
            ini->WriteInteger("Output", "Result", 1);
            break;
        case kTestDescribeRow: {
            int i = rowIndex();
            if (!provider_ || i < 0 || i >= n) break;
            ComPtr<ITreeNodeState> s = StateAt(i);
            ComPtr<ITreeNode> node = s->GetNode();
            ini->WriteString("Output", "ItemText", node ? node->GetText() : "");
            ini->WriteBool("Output", "ItemExpanded", s->GetExpanded());
            // Compares with the grid's row, while kTestSelectedRow reports the provider's
            // selection.
            ini->WriteBool("Output", "ItemSelected", i == Row());
            ini->WriteInteger("Output", "ItemIndent", s->GetLevel());
            ini->WriteBool("Output", "ItemChildren", node && node->GetChildState() != kNoChildren);
            ini->WriteInteger("Output", "ItemGlyph", node ? node->GetImageIndex() : -1);
            ui::Rect r = CellRect(0, i);
            ini->WriteString("Output", "ItemRect",
                             std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                                 "," + std::to_string(r.bottom));
            ini->WriteInteger("Output", "Result", 1);
            break;
        }
        case kTestSelectedRow:
            ini->WriteInteger("Output", "ItemIndex", -1);
            if (provider_) {
                ini->WriteInteger("Output", "ItemIndex", provider_->GetSelected());
                ini->WriteInteger("Output", "Result", 1);
            }
            break;
        case kTestSelectRow:
        case kTestExpandRow:
        case kTestCollapseRow: {
            int i = rowIndex();
            if (!provider_ || i < 0 || i >= n) break;
            // Expanding an expanded row or collapsing a collapsed one changes nothing and still
            // counts as success. Changes go through the provider, so the grid follows by the usual
            // notifications.
            bool expanded = StateAt(i)->GetExpanded();
            if (code == kTestSelectRow)
                provider_->SetSelected(i);
            else if (code == kTestExpandRow && !expanded)
                provider_->Expand(i);
            else if (code == kTestCollapseRow && expanded)
                provider_->Collapse(i);
            ini->WriteInteger("Output", "Result", 1);
            break;
        }
        default:
            ShowInvalidTestMessage(code);
            break;
    }
    std::string error;
    // The return value tells only whether the answer was saved; a request that failed is still
    // true here, with Result 0.
    if (ini->Save(error)) return true;
    if (errorOut) *errorOut = error;
    return false;
}

}  // namespace ide
