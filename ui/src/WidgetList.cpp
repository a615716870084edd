/*
 * Walks the application's visible top-level windows and turns what they show into a flat list of
 * ShownWidget records, or into tab-separated text with one line per record. ShownWidgets writes a
 * record for each window and then descends through its child widgets with AddWidget. Menu entries,
 * tabs, list rows and tree rows are painted by their widget and are not child widgets, so they get
 * records of their own from the geometry that widget reports. Rectangles are in global screen
 * coordinates. The code reads live Qt widgets and so belongs on the GUI thread.
 */
#include "ui/WidgetList.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QWidget>
#include <cxxabi.h>
#include <typeinfo>

#include "ui/Control.h"

namespace ui {

namespace {

// The demangler returns a malloc'd buffer, so it is copied into the string before free. On failure
// the mangled name itself is returned, and free accepts the null pointer.
std::string Demangled(const char* mangled) {
    int status = 0;
    char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && d ? d : mangled;
    std::free(d);
    return out;
}

// Right and bottom are exclusive: an 80 by 24 rectangle whose corner maps to (100, 200) gives
// {100, 200, 180, 224}. QRect::right() would be one less, and ShownWidgetLines relies on right -
// left being the width.
Rect ScreenRect(const QWidget* w, const QRect& local) {
    QPoint tl = w->mapToGlobal(local.topLeft());
    return {tl.x(), tl.y(), tl.x() + local.width(), tl.y() + local.height()};
}

// The property carries a bare void*, so the cast is right only if exactly a Control* was stored
// there. A widget without the property gives null, which callers test for.
Control* ControlOf(const QWidget* w) {
    QVariant v = w->property("ui_control_object");
    return v.isValid() ? static_cast<Control*>(v.value<void*>()) : nullptr;
}

std::string TextOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().toStdString();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().toStdString();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title().toStdString();
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText().toStdString();
    if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText().toStdString();
    return {};
}

// The bar flag decides which class w is cast to, without a check: true requires a QMenuBar, false
// a QMenu.
void AddActions(std::vector<ShownWidget>& out, unsigned long window, const std::string& title, const QWidget* w,
                const QList<QAction*>& actions, bool bar) {
    for (QAction* a : actions) {
        if (!a->isVisible() || a->isSeparator()) continue;
        QRect r = bar ? static_cast<const QMenuBar*>(w)->actionGeometry(a) : static_cast<const QMenu*>(w)->actionGeometry(a);
        // An action that has no place in the current layout has an empty rectangle, so there is
        // nothing on screen to report.
        if (r.isEmpty()) continue;
        ShownWidget s;
        s.window = window;
        s.windowTitle = title;
        s.kind = "MenuItem";
        s.name = a->objectName().toStdString();
        s.text = a->text().toStdString();
        s.screen = ScreenRect(w, r);
        s.enabled = a->isEnabled();
        s.checked = a->isChecked();
        // Testing bar first keeps a menu bar from being cast to QMenu.
        s.focused = !bar && static_cast<const QMenu*>(w)->activeAction() == a;
        out.push_back(s);
    }
}

// Adds w, then the items it paints, then its child widgets by recursion, so a parent's record
// comes before those of its contents. A hidden widget ends the walk for its whole subtree.
void AddWidget(std::vector<ShownWidget>& out, unsigned long window, const std::string& title, QWidget* w) {
    if (!w->isVisible()) return;
    ShownWidget s;
    s.window = window;
    s.windowTitle = title;
    Control* c = ControlOf(w);
    s.kind = c ? Demangled(typeid(*c).name()) : w->metaObject()->className();
    // The Control's own name wins; the Qt object name is used when there is no Control or its name
    // is empty.
    s.name = c && !c->name.empty() ? c->name : w->objectName().toStdString();
    s.text = TextOf(w);
    if (s.text.empty() && c) s.text = c->ShownText();
    s.screen = ScreenRect(w, w->rect());
    s.enabled = w->isEnabled();
    s.focused = w->hasFocus();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) s.checked = b->isChecked();
    out.push_back(s);
    if (auto* bar = qobject_cast<QMenuBar*>(w)) AddActions(out, window, title, w, bar->actions(), true);
    if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i)) continue;  // a hidden tab is not on the screen
            ShownWidget t;
            t.window = window;
            t.windowTitle = title;
            t.kind = "TabItem";
            t.text = tabs->tabText(i).toStdString();
            t.screen = ScreenRect(w, tabs->tabRect(i));
            t.enabled = tabs->isTabEnabled(i);
            t.checked = tabs->currentIndex() == i;
            out.push_back(t);
        }
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            QRect r = list->visualItemRect(item);
            // Item rectangles are in viewport coordinates, and rows scrolled away still have one.
            // With a viewport 60 pixels high, a row starting at y = 50 is listed and one starting
            // at y = 60 is not.
            if (r.isEmpty() || !list->viewport()->rect().intersects(r)) continue;
            ShownWidget t;
            t.window = window;
            t.windowTitle = title;
            t.kind = "ListItem";
            t.text = item->text().toStdString();
            t.screen = ScreenRect(list->viewport(), r);
            // A check list's item: its tick; any other: its selection.
            t.checked = (item->flags() & Qt::ItemIsUserCheckable) ? item->checkState() == Qt::Checked : item->isSelected();
            out.push_back(t);
        }
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        // Every row shown (its parents open), checked when selected.
        std::vector<QTreeWidgetItem*> rows;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) rows.push_back(tree->topLevelItem(i));
        // The loop appends to rows while walking it, so it needs an index; an iterator could be
        // invalidated by push_back. Rows come level by level: an open A with child A1, followed by
        // B, gives A, B, A1.
        for (size_t k = 0; k < rows.size(); ++k) {
            QTreeWidgetItem* item = rows[k];
            // Children are queued before the visibility test below, because a parent scrolled out
            // of view can still have rows in view.
            if (item->isExpanded())
                for (int i = 0; i < item->childCount(); ++i) rows.push_back(item->child(i));
            QRect r = tree->visualItemRect(item);
            if (r.isEmpty() || !tree->viewport()->rect().intersects(r)) continue;
            ShownWidget t;
            t.window = window;
            t.windowTitle = title;
            t.kind = "TreeItem";
            t.text = item->text(0).toStdString();
            t.screen = ScreenRect(tree->viewport(), r);
            t.checked = item->isSelected();
            t.enabled = tree->isEnabled();
            out.push_back(t);
        }
    }
    // Child widgets that are windows themselves, such as dialogs, are among the top-level widgets
    // ShownWidgets visits, so descending here would list them twice.
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) AddWidget(out, window, title, cw);
}

// Tabs separate fields and newlines separate records, so neither may occur inside a value. Each
// character is replaced singly: "a\r\nb" becomes a, two spaces, b.
std::string OneLine(std::string s) {
    for (char& ch : s)
        if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
    return s;
}

}  // namespace

std::vector<ShownWidget> ShownWidgets() {
    std::vector<ShownWidget> out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        auto window = static_cast<unsigned long>(top->effectiveWinId());
        ShownWidget s;
        s.window = window;
        s.windowTitle = top->windowTitle().toStdString();
        Control* c = ControlOf(top);
        s.kind = "Window";
        s.name = c && !c->name.empty() ? c->name : top->metaObject()->className();
        // A window without a title (a tool tip) shows its own text.
        s.text = s.windowTitle.empty() ? TextOf(top) : s.windowTitle;
        if (s.text.empty() && c) s.text = c->ShownText();
        s.screen = ScreenRect(top, top->rect());
        s.enabled = top->isEnabled();
        s.focused = top->isActiveWindow();
        s.modal = top->isModal();
        out.push_back(s);
        // A popup menu's contents are its actions, so they are listed in place of its child
        // widgets.
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            AddActions(out, window, s.windowTitle, top, menu->actions(), false);
            continue;
        }
        for (QObject* child : top->children())
            if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) AddWidget(out, window, s.windowTitle, cw);
    }
    return out;
}

// Fields run: window, kind, name, left, top, width, height, flags, window title, text. Flags keep
// the order e, f, c, m, so an enabled and checked box gives "ec".
std::string ShownWidgetLines() {
    std::string out;
    for (const ShownWidget& w : ShownWidgets()) {
        std::string flags;
        if (w.enabled) flags += 'e';
        if (w.focused) flags += 'f';
        if (w.checked) flags += 'c';
        if (w.modal) flags += 'm';
        // A dash keeps the flags column from being empty when no flag is set.
        if (flags.empty()) flags = "-";
        out += std::to_string(w.window) + "\t" + OneLine(w.kind) + "\t" + OneLine(w.name) + "\t" +
               std::to_string(w.screen.left) + "\t" + std::to_string(w.screen.top) + "\t" +
               std::to_string(w.screen.right - w.screen.left) + "\t" + std::to_string(w.screen.bottom - w.screen.top) +
               "\t" + flags + "\t" + OneLine(w.windowTitle) + "\t" + OneLine(w.text) + "\n";
    }
    return out;
}

}  // namespace ui
