// The custom grid: rows and columns of cells that a derived control draws, a
// current row (the selection), a top row (the vertical scroll position, in
// rows) and a horizontal scroll position in pixels. Keys Up, Down, Page Up,
// Page Down, Home and End move the current row; a left click moves it to the
// clicked row. Every move asks SelectCell first.
#pragma once

#include <vector>

#include "ui/Control.h"

namespace ui {

struct GridDrawState {
    bool selected = false;
    bool focused = false;
};

class Grid : public Control {
public:
    explicit Grid(Control* parent = nullptr);
    ~Grid() override;

    int RowCount() const { return rowCount_; }
    void SetRowCount(int n);  // at least 1
    int ColCount() const { return static_cast<int>(colWidths_.size()); }
    void SetColCount(int n);
    int ColWidth(int col) const { return colWidths_[col]; }
    void SetColWidth(int col, int width);
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int h);

    int TopRow() const { return topRow_; }
    void SetTopRow(int row);  // clamped so that the last page stays full
    int Row() const { return row_; }
    int Col() const { return col_; }
    // Moves the current row (through SelectCell), scrolling it into view.
    void SetRow(int row);
    int VisibleRowCount() const;  // rows wholly inside the client area

    int HorzScrollPos() const { return hpos_; }
    void SetHorzScrollPos(int pos);
    void ScrollHorizontal(int lines);  // one line = 8 pixels
    bool HasHorzScrollBar() const;
    bool HasVertScrollBar() const;

    // Client rectangle of a cell; empty when it is not visible.
    Rect CellRect(int col, int row) const;
    void MouseToCell(int x, int y, int& col, int& row) const;
    void InvalidateRow(int row);
    void InvalidateFromRow(int row);  // from the row's top to the bottom of the client

protected:
    virtual void DrawCell(Canvas& canvas, int col, int row, const Rect& rect, GridDrawState state) {}
    // Asked before the current cell moves; false refuses the move.
    virtual bool SelectCell(int col, int row) { return true; }
    virtual void TopLeftChanged() {}

public:
    void Paint(Canvas& canvas, const Rect& dirty) override;
    void MouseDown(MouseButton button, ShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void Resized() override { UpdateScrollBars(); }

private:
    friend class GridArea;
    void MoveCurrent(int row, bool always);
    void UpdateScrollBars();
    int MaxTopRow() const;
    int TotalWidth() const;
    int rowCount_ = 1;
    std::vector<int> colWidths_{64};
    int rowHeight_ = 18;
    int topRow_ = 0, row_ = 0, col_ = 0, hpos_ = 0;
    bool updatingBars_ = false;
};

}  // namespace ui
