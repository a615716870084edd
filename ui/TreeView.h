// A tree of text rows (the model/view tree the debugger's windows fill). Rows
// are addressed by handles; each row has an id, unique among its siblings,
// so that a refill keeps the rows open that were open (by their id path).
// Rows whose children are not built yet show an expand button; opening one
// asks OnExpanding to fill it.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace ui {

class TreeView : public Control {
public:
    using Row = void*;  // null: the invisible root
    explicit TreeView(Control* parent);
    ~TreeView() override;
    void Clear();
    // Appends a row below parent (null: top level).
    Row AddRow(Row parent, const std::string& text, const std::string& id, bool mayHaveChildren);
    void RemoveChildren(Row row);
    // The row and everything below it go; its handle and theirs are invalid after.
    void RemoveRow(Row row);
    void SetText(Row row, const std::string& text);
    std::string Text(Row row) const;
    std::string Id(Row row) const;
    Row Parent(Row row) const;
    std::vector<Row> Children(Row row) const;
    bool Expanded(Row row) const;
    void SetExpanded(Row row, bool expanded);
    Row Selected() const;
    void Select(Row row);
    void CollapseAll();
    // The id path of a row ("a/b/c"), and the paths of every open row.
    std::string Path(Row row) const;
    std::set<std::string> ExpandedPaths() const;
    // Every row shown (parents open), depth first, with its indent level.
    std::vector<std::pair<int, std::string>> VisibleLines() const;
    // A row's rectangle in the control's client coordinates (empty when not shown).
    Rect RowRect(Row row) const;
    Row RowAt(Point p) const;
    // A disabled tree is greyed and takes no input.
    void SetEnabled(bool enabled);
    // A row is being opened whose children were never built.
    std::function<void(TreeView&, Row)> OnExpanding;
    std::function<void(TreeView&, Row)> OnDoubleClick;
    std::function<void(TreeView&, Row, Point)> OnContextMenu;

private:
    bool filling_ = false;
};

}  // namespace ui
