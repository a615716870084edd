/*
 * Draws a scrolling grid of equally high rows and individually wide columns, with a current row
 * that keyboard and mouse move. It scrolls by whole rows vertically (`topRow_`) and by pixels
 * horizontally (`hpos_`). A setter changes this state, passes it to the Qt scroll bars through
 * UpdateScrollBars and invalidates; Paint then calls DrawCell for cells that touch the dirty area.
 * Movement of the scroll bars comes back through the same setters, with `updatingBars_` marking
 * changes the grid made itself. Input goes through MoveCurrent, where SelectCell can refuse the
 * new row.
 */
#include "ui/Grid.h"

#include <algorithm>

#include "Bridge.h"

namespace ui {

// The grid's widget: a scroll area whose viewport is the client area.
class GridArea : public Bridged<QAbstractScrollArea> {
public:
    GridArea(Grid* g, QWidget* parent) : Bridged(g, parent), grid_(g) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
        // Skipped while UpdateScrollBars is setting the bars, or a half-updated bar would be taken
        // for the user scrolling.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, [this](int v) {
            if (grid_ && !grid_->updatingBars_) grid_->SetTopRow(v);
        });
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, [this](int v) {
            if (grid_ && !grid_->updatingBars_) grid_->SetHorzScrollPos(v);
        });
    }
    // `grid_` is cleared so that wheel and scroll bar events reaching the widget later do not call
    // into a destroyed grid.
    void detachGrid() {
        grid_ = nullptr;
        detach();
    }
    void wheelEvent(QWheelEvent* e) override {
        CancelHint();
        if (!grid_) return;
        // One wheel notch is 120 units and moves three rows: +120 at top row 10 goes to row 7.
        // SetTopRow clamps the ends.
        int steps = e->angleDelta().y() / 120;
        grid_->SetTopRow(grid_->TopRow() - steps * 3);
    }
    // Left empty because SetTopRow and SetHorzScrollPos already invalidate the grid when the
    // position changes.
    void scrollContentsBy(int, int) override {}
    Grid* grid_;
};

Grid::Grid(Control* parent)
    : Control(new GridArea(this, parent ? parent->clientWidget() : nullptr), nullptr) {
    auto* area = static_cast<GridArea*>(outerWidget());
    SetClient(area->viewport());  // the client area is the viewport
    UpdateScrollBars();
}

Grid::~Grid() { static_cast<GridArea*>(outerWidget())->detachGrid(); }

// There is at least one row, so `row_` has a valid value and the clamp in MoveCurrent a valid
// range. If the current row falls off the end it becomes the last one, without asking SelectCell.
void Grid::SetRowCount(int n) {
    n = std::max(n, 1);
    if (n == rowCount_) return;
    rowCount_ = n;
    if (row_ >= n) row_ = n - 1;
    int t = std::min(topRow_, MaxTopRow());
    if (t != topRow_) {
        topRow_ = t;
        TopLeftChanged();
    }
    UpdateScrollBars();
    Invalidate();
}

void Grid::SetColCount(int n) {
    // Existing columns keep their widths and added ones get 64; shrinking drops the widths at the
    // end.
    colWidths_.resize(std::max(n, 1), 64);
    UpdateScrollBars();
    Invalidate();
}

void Grid::SetColWidth(int col, int w) {
    if (col < 0 || col >= ColCount() || colWidths_[col] == w) return;
    colWidths_[col] = w;
    UpdateScrollBars();
    Invalidate();
}

void Grid::SetDefaultRowHeight(int h) {
    // At least 1, as the height is a divisor in VisibleRowCount and MouseToCell.
    rowHeight_ = std::max(h, 1);
    UpdateScrollBars();
    Invalidate();
}

// Counts whole rows only: a client height of 105 with rows of 20 gives 5, though Paint also draws
// part of a sixth.
int Grid::VisibleRowCount() const { return std::max(ClientHeight() / rowHeight_, 0); }

// The highest top row that still fills the view: 12 rows with 5 visible give 7. A view lower than
// one row counts as one, so the last row can still be reached.
int Grid::MaxTopRow() const { return std::max(rowCount_ - std::max(VisibleRowCount(), 1), 0); }

int Grid::TotalWidth() const {
    int w = 0;
    for (int c : colWidths_) w += c;
    return w;
}

// Clamps first and returns when nothing changes, so TopLeftChanged is called only for a real move,
// after the state and scroll bars agree.
void Grid::SetTopRow(int row) {
    row = std::clamp(row, 0, MaxTopRow());
    if (row == topRow_) return;
    topRow_ = row;
    UpdateScrollBars();
    Invalidate();
    TopLeftChanged();
}

void Grid::SetHorzScrollPos(int pos) {
    // Columns 300 wide in a client area of 200 allow 0 to 100; columns that fit allow only 0.
    pos = std::clamp(pos, 0, std::max(TotalWidth() - ClientWidth(), 0));
    if (pos == hpos_) return;
    hpos_ = pos;
    UpdateScrollBars();
    Invalidate();
}

void Grid::ScrollHorizontal(int lines) { SetHorzScrollPos(hpos_ + lines * 8); }

bool Grid::HasHorzScrollBar() const { return static_cast<GridArea*>(outerWidget())->horizontalScrollBar()->isVisible(); }
bool Grid::HasVertScrollBar() const { return static_cast<GridArea*>(outerWidget())->verticalScrollBar()->isVisible(); }

// Pushes the grid's state into the scroll bars. setRange and setValue can emit valueChanged, so
// the flag has to cover all of these calls.
void Grid::UpdateScrollBars() {
    auto* area = static_cast<GridArea*>(outerWidget());
    updatingBars_ = true;
    QScrollBar* v = area->verticalScrollBar();
    v->setRange(0, MaxTopRow());
    v->setPageStep(std::max(VisibleRowCount(), 1));
    v->setValue(topRow_);
    QScrollBar* h = area->horizontalScrollBar();
    int hmax = std::max(TotalWidth() - ClientWidth(), 0);
    h->setRange(0, hmax);
    h->setPageStep(std::max(ClientWidth(), 1));
    h->setSingleStep(8);
    // Widths may have shrunk since `hpos_` was set, so it is pulled back into range here.
    if (hpos_ > hmax) hpos_ = hmax;
    h->setValue(hpos_);
    updatingBars_ = false;
}

// Empty for a cell outside the grid, above the top row or wholly below the client area. With top
// row 3 and rows of 20, row 5 starts at 40. The left edge can be negative when scrolled sideways,
// and a row cut off at the bottom keeps its full height.
Rect Grid::CellRect(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < topRow_ || row >= rowCount_) return {};
    int top = (row - topRow_) * rowHeight_;
    if (top >= ClientHeight()) return {};
    int left = -hpos_;
    for (int c = 0; c < col; ++c) left += colWidths_[c];
    return {left, top, left + colWidths_[col], top + rowHeight_};
}

void Grid::MouseToCell(int x, int y, int& col, int& row) const {
    col = row = -1;
    // Without this test a y of -5 would divide to 0 and hit the top row. Both results stay -1 here
    // and below the last row.
    if (y < 0 || x < 0) return;
    int r = topRow_ + y / rowHeight_;
    if (r >= rowCount_) return;
    int left = -hpos_;
    for (int c = 0; c < ColCount(); ++c) {
        if (x >= left && x < left + colWidths_[c]) {
            col = c;
            row = r;
            return;
        }
        left += colWidths_[c];
    }
    // Right of the last column still belongs to the row.
    col = ColCount() - 1;
    row = r;
}

void Grid::InvalidateRow(int row) {
    if (row < topRow_) return;
    int top = (row - topRow_) * rowHeight_;
    InvalidateRect({0, top, ClientWidth(), top + rowHeight_});
}

// A row above the view gives top 0, and so the whole client area.
void Grid::InvalidateFromRow(int row) {
    int top = std::max(row - topRow_, 0) * rowHeight_;
    InvalidateRect({0, top, ClientWidth(), ClientHeight()});
}

// Shared by SetRow and input. The row is clamped, so moving past either end stops there. When it
// leaves the view, the grid scrolls just far enough: with 5 visible rows from top row 3, moving to
// row 12 makes 8 the top row, showing 8 to 12.
void Grid::MoveCurrent(int row, bool always) {
    row = std::clamp(row, 0, rowCount_ - 1);
    if (row == row_ && !always) return;
    // Input asks SelectCell even for the current cell (a click on it again).
    if (!SelectCell(col_, row)) return;
    int old = row_;
    row_ = row;
    // Both rows are repainted, as the old one loses its highlight and the new one gains it.
    InvalidateRow(old);
    InvalidateRow(row);
    // Into view.
    if (row < topRow_)
        SetTopRow(row);
    else if (VisibleRowCount() > 0 && row >= topRow_ + VisibleRowCount())
        SetTopRow(row - VisibleRowCount() + 1);
}

void Grid::SetRow(int row) { MoveCurrent(row, false); }

void Grid::Paint(Canvas& canvas, const Rect& dirty) {
    bool focused = Focused();
    int y = 0;
    int right = -hpos_ + TotalWidth();
    for (int row = topRow_; row < rowCount_ && y < ClientHeight(); ++row, y += rowHeight_) {
        // Rows outside the dirty area are skipped, but the loop still advances `y`, which the fill
        // below needs.
        if (y + rowHeight_ <= dirty.top || y >= dirty.bottom) continue;
        int left = -hpos_;
        for (int col = 0; col < ColCount(); ++col) {
            Rect r{left, y, left + colWidths_[col], y + rowHeight_};
            left = r.right;
            if (r.right <= dirty.left || r.left >= dirty.right) continue;
            DrawCell(canvas, col, row, r, GridDrawState{row == row_, focused});
        }
    }
    // Set after the cells, since DrawCell gets the same canvas and may change the brush. The two
    // fills cover what lies right of the last column and below the last row, because the viewport
    // is not cleared before painting.
    canvas.brush = Brush{color, BrushStyle::Solid};
    if (right < ClientWidth()) canvas.FillRect({std::max(right, 0), 0, ClientWidth(), ClientHeight()});
    if (y < ClientHeight()) canvas.FillRect({0, y, ClientWidth(), ClientHeight()});
}

void Grid::MouseDown(MouseButton b, ShiftState s, int x, int y) {
    if (b == MouseButton::Left) {
        int c, r;
        MouseToCell(x, y, c, r);
        if (r >= 0) MoveCurrent(r, true);
    }
    Control::MouseDown(b, s, x, y);
}

void Grid::KeyDown(uint16_t& key, ShiftState s) {
    // Runs first and gets the key by reference, so if it changes the key, the switch acts on the
    // new value.
    Control::KeyDown(key, s);
    int page = std::max(VisibleRowCount(), 1);
    switch (key) {
        case keys::Up: MoveCurrent(row_ - 1, true); break;
        case keys::Down: MoveCurrent(row_ + 1, true); break;
        case keys::Prior: MoveCurrent(row_ - page, true); break;
        case keys::Next: MoveCurrent(row_ + page, true); break;
        case keys::Home: MoveCurrent(0, true); break;
        case keys::End: MoveCurrent(rowCount_ - 1, true); break;
        case keys::Left: ScrollHorizontal(-1); break;
        case keys::Right: ScrollHorizontal(1); break;
        default: return;
    }
}

}  // namespace ui
