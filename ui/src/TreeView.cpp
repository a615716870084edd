/*
 * Shows a tree of rows, each with a text and a separate id, on top of a single-column Qt tree.
 * Rows can be filled on demand: one added as possibly having children shows an arrow at once, and
 * its first opening by the user raises OnExpanding so that the owner can add them. Openings made
 * from code are kept apart from this by the filling_ flag. Callers hold rows as plain pointers to
 * Qt items, while paths built from the ids identify rows without such pointers.
 */
#include "ui/TreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>

#include "Bridge.h"

namespace ui {

namespace {

// The tree moves its selection and opens rows with the keys as Qt's tree
// does, after the control saw the key.
class TreeWidget : public QtMouseBridged<QTreeWidget> {
public:
    using QtMouseBridged::QtMouseBridged;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        QtMouseBridged::keyPressEvent(e);
        QTreeWidget::keyPressEvent(e);
    }
};
// The id has its own data role, so changing a row's text leaves its id and path as they were.
constexpr int kIdRole = Qt::UserRole + 1;

QWidget* ParentOf(Control* parent) { return parent ? parent->clientWidget() : nullptr; }
// A Row is the address of its Qt item, so it must not be used after RemoveRow, RemoveChildren or
// Clear has deleted that item.
QTreeWidgetItem* Item(TreeView::Row r) { return static_cast<QTreeWidgetItem*>(r); }

// Goes down through open rows only: a row left open beneath a closed one is not reported.
void CollectExpanded(const TreeView& tv, QTreeWidgetItem* item, std::set<std::string>& out) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* c = item->child(i);
        if (c->isExpanded()) {
            out.insert(tv.Path(c));
            CollectExpanded(tv, c, out);
        }
    }
}

void CollectVisible(QTreeWidgetItem* item, int level, std::vector<std::pair<int, std::string>>& out) {
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* c = item->child(i);
        out.push_back({level, c->text(0).toStdString()});
        if (c->isExpanded()) CollectVisible(c, level + 1, out);
    }
}

}  // namespace

TreeView::TreeView(Control* parent) : Control(new TreeWidget(this, ParentOf(parent)), nullptr) {
    SetClient(outerWidget());
    auto* t = static_cast<QTreeWidget*>(outerWidget());
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setIndentation(19);
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(t, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* item) {
        // A row whose children were never built has the placeholder policy.
        if (filling_ || item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator) return;
        // Changed before the handler runs, so OnExpanding is raised once for a row even if the
        // handler opens it again. If no children were added, the arrow disappears.
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
        if (OnExpanding) OnExpanding(*this, item);
    });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, [this](QTreeWidgetItem* item, int) {
        if (OnDoubleClick) OnDoubleClick(*this, item);
    });
    QObject::connect(t, &QWidget::customContextMenuRequested, [this, t](const QPoint& p) {
        // The point is in viewport coordinates, as itemAt expects. On empty space the handler gets
        // a null row.
        if (OnContextMenu) OnContextMenu(*this, t->itemAt(p), Point{p.x(), p.y()});
    });
}

TreeView::~TreeView() { static_cast<TreeWidget*>(outerWidget())->detach(); }

void TreeView::Clear() { static_cast<QTreeWidget*>(outerWidget())->clear(); }

TreeView::Row TreeView::AddRow(Row parent, const std::string& text, const std::string& id, bool mayHaveChildren) {
    auto* t = static_cast<QTreeWidget*>(outerWidget());
    // The constructor appends the new item to its parent, which then owns it; a null parent makes
    // a top-level row.
    auto* item = parent ? new QTreeWidgetItem(Item(parent)) : new QTreeWidgetItem(t);
    item->setText(0, QString::fromStdString(text));
    item->setToolTip(0, QString::fromStdString(text));
    item->setData(0, kIdRole, QString::fromStdString(id));
    // ShowIndicator has two uses: it draws an arrow on a row that is still empty, and it marks the
    // row as not yet filled for the itemExpanded handler.
    item->setChildIndicatorPolicy(mayHaveChildren ? QTreeWidgetItem::ShowIndicator
                                                  : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return item;
}

void TreeView::RemoveChildren(Row row) {
    if (!row) return Clear();
    // takeChildren detaches the items without deleting them. The row's indicator policy is not
    // reset, so a row that has already been opened does not raise OnExpanding again.
    qDeleteAll(Item(row)->takeChildren());
}

// Qt's item removes itself from the tree and deletes its children when destroyed; a null row does
// nothing.
void TreeView::RemoveRow(Row row) { delete Item(row); }

void TreeView::SetText(Row row, const std::string& text) {
    if (row) Item(row)->setText(0, QString::fromStdString(text));
}
std::string TreeView::Text(Row row) const { return row ? Item(row)->text(0).toStdString() : std::string(); }
std::string TreeView::Id(Row row) const {
    return row ? Item(row)->data(0, kIdRole).toString().toStdString() : std::string();
}
// Null is also the answer for a top-level row.
TreeView::Row TreeView::Parent(Row row) const { return row ? Item(row)->parent() : nullptr; }

std::vector<TreeView::Row> TreeView::Children(Row row) const {
    QTreeWidgetItem* p = row ? Item(row) : static_cast<QTreeWidget*>(outerWidget())->invisibleRootItem();
    std::vector<Row> out;
    for (int i = 0; i < p->childCount(); ++i) out.push_back(p->child(i));
    return out;
}

bool TreeView::Expanded(Row row) const { return row && Item(row)->isExpanded(); }

// The placeholder mark is not touched while the flag is set, so an unfilled row opened from code
// still raises OnExpanding when it is closed and the user opens it again.
void TreeView::SetExpanded(Row row, bool expanded) {
    // From code the children are there already: nothing to fill.
    filling_ = true;
    if (row) Item(row)->setExpanded(expanded);
    filling_ = false;
}

TreeView::Row TreeView::Selected() const { return static_cast<QTreeWidget*>(outerWidget())->currentItem(); }
void TreeView::Select(Row row) { static_cast<QTreeWidget*>(outerWidget())->setCurrentItem(Item(row)); }

void TreeView::CollapseAll() {
    filling_ = true;
    static_cast<QTreeWidget*>(outerWidget())->collapseAll();
    filling_ = false;
}

// Walks up from the row, putting each id in front: "x", then "ui/x", then "src/ui/x". A slash
// inside an id is not escaped, and a null row gives an empty path.
std::string TreeView::Path(Row row) const {
    std::string path;
    for (QTreeWidgetItem* i = Item(row); i; i = i->parent())
        path = i->data(0, kIdRole).toString().toStdString() + (path.empty() ? "" : "/" + path);
    return path;
}

// The result holds no row pointers, so it stays usable after the tree has been cleared and rebuilt
// with the same ids.
std::set<std::string> TreeView::ExpandedPaths() const {
    std::set<std::string> out;
    CollectExpanded(*this, static_cast<QTreeWidget*>(outerWidget())->invisibleRootItem(), out);
    return out;
}

std::vector<std::pair<int, std::string>> TreeView::VisibleLines() const {
    std::vector<std::pair<int, std::string>> out;
    CollectVisible(static_cast<QTreeWidget*>(outerWidget())->invisibleRootItem(), 0, out);
    return out;
}

Rect TreeView::RowRect(Row row) const {
    if (!row) return {};
    QRect r = static_cast<QTreeWidget*>(outerWidget())->visualItemRect(Item(row));
    // In the control's coordinates: the viewport sits inside the frame.
    QPoint o = static_cast<QTreeWidget*>(outerWidget())->viewport()->mapTo(outerWidget(), QPoint(0, 0));
    return Rect{r.left() + o.x(), r.top() + o.y(), r.right() + 1 + o.x(), r.bottom() + 1 + o.y()};
}

// Takes control coordinates, as RowRect returns them, and removes the viewport's offset before
// asking Qt. Where there is no row the result is null.
TreeView::Row TreeView::RowAt(Point p) const {
    auto* t = static_cast<QTreeWidget*>(outerWidget());
    QPoint o = t->viewport()->mapFrom(outerWidget(), QPoint(p.x, p.y));
    return t->itemAt(o);
}

void TreeView::SetEnabled(bool enabled) { outerWidget()->setEnabled(enabled); }

}  // namespace ui
