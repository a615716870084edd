/*
 * Wraps Qt's actions, menus, tool buttons and paged containers in classes that speak std::string
 * and std::function, and adds helpers for the size, state and bounds of windows. An Action owns
 * one QAction, which can stand in several menus and tool bars at once. Menus come in two halves
 * with separate owners: the wrapper sits in a vector of its parent, the QMenu is a child of the
 * parent's widget, and code that removes a menu has to drop both. User input arrives as Qt
 * signals, which call OnExecute, OnPopup or OnChange if they are set.
 */
#include "ui/Menus.h"

#include <QAction>
#include <QApplication>
#include <QStyle>
#include <QEvent>
#include <QHelpEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

#include "Bridge.h"

namespace ui {

// ---- Action ------------------------------------------------------------------------

Action::Action() : action_(new QAction()) {
    // The lambda holds this, so the QAction must not outlive the Action; the destructor deletes it
    // and the connection ends with it. OnExecute is read at each trigger, so it can be set or
    // replaced later.
    QObject::connect(action_, &QAction::triggered, [this] {
        if (OnExecute) OnExecute(*this);
    });
}
// Deleting a QAction also takes it out of the menus and widgets it was added to.
Action::~Action() { delete action_; }
// Setters change only what differs: each change repaints the menus and tool
// buttons, and the idle pass sets every action again.
void Action::SetCaption(const std::string& c) {
    QString text = QString::fromStdString(c);
    if (action_->text() != text) action_->setText(text);
}
std::string Action::Caption() const { return action_->text().toStdString(); }
void Action::SetHint(const std::string& h) {
    // A property that was never set reads as an empty string, so isValid tells a first empty hint,
    // which is still stored, from a repeated one.
    if (action_->property("tw_hint").toString() == QString::fromStdString(h) && action_->property("tw_hint").isValid())
        return;
    action_->setToolTip(QString::fromStdString(h));
    action_->setStatusTip(QString::fromStdString(h));
    // Hint reads this property and not the tool tip, because QAction::toolTip falls back to the
    // caption when no tip is set.
    action_->setProperty("tw_hint", QString::fromStdString(h));
}
std::string Action::Hint() const { return action_->property("tw_hint").toString().toStdString(); }
void Action::SetShortcut(const std::string& s) { action_->setShortcut(QKeySequence(QString::fromStdString(s))); }
void Action::SetApplicationShortcut(const std::string& s) {
    // By default a shortcut works only while its window is active; with this context it fires from
    // any window of the application. The context stays for later SetShortcut calls.
    action_->setShortcutContext(Qt::ApplicationShortcut);
    SetShortcut(s);
}
// Gives Qt's portable spelling, such as Ctrl+S, which can differ from the text passed to
// SetShortcut.
std::string Action::Shortcut() const { return action_->shortcut().toString().toStdString(); }
void Action::SetEnabled(bool e) {
    if (action_->isEnabled() != e) action_->setEnabled(e);
}
bool Action::Enabled() const { return action_->isEnabled(); }
void Action::SetChecked(bool c) {
    // Only a checkable action can hold a check mark, so the first true makes it checkable, and it
    // stays so afterwards. A false on an action that was never checked leaves it plain.
    if (c && !action_->isCheckable()) action_->setCheckable(true);
    if (action_->isChecked() != c) action_->setChecked(c);
}
bool Action::Checked() const { return action_->isChecked(); }
void Action::SetVisible(bool v) {
    if (action_->isVisible() != v) action_->setVisible(v);
}
bool Action::Visible() const { return action_->isVisible(); }
// Calls the handler directly and not through the QAction, so a checkable action does not toggle.
// The result says whether the action was enabled, not whether a handler was set.
bool Action::Execute() {
    if (!action_->isEnabled()) return false;
    if (OnExecute) OnExecute(*this);
    return true;
}

// ---- Menu --------------------------------------------------------------------------

namespace {
// A disabled item says why when the pointer rests on it: its hint shows as a tool tip.
class DisabledItemHints : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the event here; false leaves it to the menu's normal handling.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        // The cast relies on this filter being installed on a QMenu and nothing else, as the Menu
        // constructor does.
        auto* menu = static_cast<QMenu*>(object);
        auto* help = static_cast<QHelpEvent*>(event);
        QAction* a = menu->actionAt(help->pos());
        // actionAt gives null where there is no item. The status tip is tested because it is empty
        // when no hint was given, while the tool tip would then fall back to the caption.
        if (!a || a->isEnabled() || a->statusTip().isEmpty()) return false;
        QToolTip::showText(help->globalPos(), a->statusTip(), menu);
        return true;
    }
};
}  // namespace

// Wraps a QMenu made by the caller and does not take ownership: destroying a Menu leaves the
// widget in place.
Menu::Menu(const std::string& caption, QMenu* menu) : menu_(menu) {
    // The filter is a child of the QMenu and is freed with it.
    menu_->installEventFilter(new DisabledItemHints(menu_));
    menu_->setTitle(QString::fromStdString(caption));
    // This connection lasts as long as the QMenu, so the menu must not be shown once its wrapper
    // is gone.
    QObject::connect(menu_, &QMenu::aboutToShow, [this] {
        if (OnPopup) OnPopup(*this);
    });
}
Menu::~Menu() = default;
void Menu::AddAction(Action& a) { menu_->addAction(a.handle()); }
void Menu::AddItem(const std::string& caption, std::function<void()> onClick, bool checked) {
    // The menu creates this QAction as its own child, which is how Truncate knows it may delete
    // it.
    QAction* a = menu_->addAction(QString::fromStdString(caption));
    // Only an item that starts checked becomes checkable; a click on another one leaves no mark.
    if (checked) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    // The callback moves into the connection and lives until the item is deleted.
    QObject::connect(a, &QAction::triggered, [fn = std::move(onClick)] {
        if (fn) fn();
    });
}
void Menu::AddSeparator() { menu_->addSeparator(); }
// The returned reference survives later additions, because the vector holds pointers and not the
// menus themselves. It ends when Truncate drops the submenu.
Menu& Menu::AddSubmenu(const std::string& caption) {
    auto* q = new QMenu(menu_);
    menu_->addMenu(q);
    submenus_.push_back(std::make_unique<Menu>(caption, q));
    return *submenus_.back();
}
// Keeps the first entries and drops the rest, with separators and hidden entries counted. With 5
// entries and keep at 2, i runs 4, 3, 2; a keep of 0 empties the menu. keep must not be negative,
// since i indexes the list.
void Menu::Truncate(int keep) {
    auto list = menu_->actions();
    for (int i = static_cast<int>(list.size()) - 1; i >= keep; --i) {
        QAction* a = list[i];
        if (QMenu* sub = a->menu()) {
            // The wrapper goes before its widget and takes the wrappers of deeper submenus along.
            for (auto it = submenus_.begin(); it != submenus_.end(); ++it)
                if ((*it)->menu_ == sub) {
                    submenus_.erase(it);
                    break;
                }
            menu_->removeAction(a);
            // The entry is the submenu's own menuAction, so it dies with the widget and must not
            // be used after this.
            delete sub;
        } else {
            menu_->removeAction(a);
            // Items from AddItem and separators are children of the menu and end here. An entry
            // added through AddAction belongs to its Action and is only taken off the menu.
            if (a->parent() == menu_) delete a;
        }
    }
}
int Menu::Count() const { return static_cast<int>(menu_->actions().size()); }
// Shows or hides the entry that opens this menu; the visible state of the QMenu itself says
// whether it is popped up.
void Menu::SetVisible(bool v) { menu_->menuAction()->setVisible(v); }
bool Menu::Visible() const { return menu_->menuAction()->isVisible(); }
// Item indexes count separators and hidden entries, so they match the positions in Captions only
// when that is called with all set. An index out of range is ignored.
void Menu::SetItemVisible(int i, bool v) {
    auto list = menu_->actions();
    if (i >= 0 && i < list.size()) list[i]->setVisible(v);
}
std::string Menu::Caption() const { return menu_->title().toStdString(); }
void Menu::SetCaption(const std::string& c) { menu_->setTitle(QString::fromStdString(c)); }
std::vector<std::string> Menu::Captions(bool all) const {
    std::vector<std::string> out;
    for (QAction* a : menu_->actions()) {
        if (!all && !a->isVisible()) continue;
        out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    }
    return out;
}
bool Menu::ItemChecked(int i) const {
    auto list = menu_->actions();
    return i >= 0 && i < list.size() && list[i]->isChecked();
}
// Goes through trigger, so the same connections run as for a user's click.
void Menu::ClickItem(int i) {
    auto list = menu_->actions();
    if (i >= 0 && i < list.size() && list[i]->isEnabled()) list[i]->trigger();
}
// Emits the signal alone: OnPopup runs and can refill the menu, but nothing appears on the screen.
void Menu::Popup() { emit menu_->aboutToShow(); }
bool Menu::ItemVisible(int i) const {
    auto list = menu_->actions();
    return i >= 0 && i < list.size() && list[i]->isVisible();
}
// An index outside the list appends: with 4 entries, both 4 and -1 put the action at the end.
void Menu::InsertAction(int index, Action& a) {
    auto list = menu_->actions();
    if (index >= 0 && index < list.size())
        menu_->insertAction(list[index], a.handle());
    else
        menu_->addAction(a.handle());
}
void Menu::RemoveAction(Action& a) { menu_->removeAction(a.handle()); }
// Gives -1 when the action is not in this menu.
int Menu::IndexOf(const Action& a) const { return static_cast<int>(menu_->actions().indexOf(a.handle())); }

// ---- MenuBar -----------------------------------------------------------------------

MenuBar::MenuBar(Form* form) : Control(new QMenuBar(form->clientWidget()), nullptr) {
    SetClient(outerWidget());
    // A native bar would leave the window on macOS for the top of the screen. As a plain widget it
    // stays in the form and has a size hint for PreferredHeight.
    static_cast<QMenuBar*>(outerWidget())->setNativeMenuBar(false);
}
// Only the wrappers go here; the QMenu widgets are children of the bar and go with it.
MenuBar::~MenuBar() { menus_.clear(); }
Menu& MenuBar::AddMenu(const std::string& caption) {
    auto* bar = static_cast<QMenuBar*>(outerWidget());
    auto* q = new QMenu(bar);
    bar->addMenu(q);
    menus_.push_back(std::make_unique<Menu>(caption, q));
    return *menus_.back();
}
// menus_ and the bar keep the same order, so one index serves for both. An index outside the list
// appends: with 3 menus, both 3 and -1 add at the end.
Menu& MenuBar::InsertMenu(int index, const std::string& caption) {
    auto* bar = static_cast<QMenuBar*>(outerWidget());
    auto* q = new QMenu(bar);
    if (index >= 0 && index < static_cast<int>(menus_.size())) {
        // The neighbour is looked up before menus_ changes, because afterwards menus_[index] is
        // the new menu.
        bar->insertMenu(menus_[index]->menu_->menuAction(), q);
        menus_.insert(menus_.begin() + index, std::make_unique<Menu>(caption, q));
        return *menus_[index];
    }
    bar->addMenu(q);
    menus_.push_back(std::make_unique<Menu>(caption, q));
    return *menus_.back();
}
void MenuBar::RemoveMenu(Menu& menu) {
    for (auto it = menus_.begin(); it != menus_.end(); ++it)
        if (it->get() == &menu) {
            // The widget pointer is saved first, since the erase below destroys the object that
            // menu refers to. The caller's reference is dead after this call.
            QMenu* q = menu.menu_;
            static_cast<QMenuBar*>(outerWidget())->removeAction(q->menuAction());
            menus_.erase(it);
            delete q;
            return;
        }
}
std::vector<Menu*> MenuBar::Menus() const {
    std::vector<Menu*> out;
    for (auto& m : menus_) out.push_back(m.get());
    return out;
}
int MenuBar::PreferredHeight() const { return outerWidget()->sizeHint().height(); }

// ---- ToolBar -----------------------------------------------------------------------

struct ToolBar::Impl {
    // The three vectors run in parallel: entry i of each belongs to button i, so SetButtonCount
    // grows and shrinks them together. An action may be null and a link empty.
    std::vector<QToolButton*> buttons;
    std::vector<Action*> actions;
    std::vector<QMetaObject::Connection> links;
    // One width for the whole bar; SetButtonAction raises it for a wider label and nothing lowers
    // it.
    int width = 64;
};

ToolBar::ToolBar(Control* parent) : Control(parent), impl_(std::make_unique<Impl>()) {}
ToolBar::~ToolBar() {
    // An Action can outlive the bar, so its signal is cut from the buttons here.
    for (auto& c : impl_->links) QObject::disconnect(c);
}
// Works at the end of the bar only, so the remaining buttons keep their index. Going from 3 to 5
// adds buttons 3 and 4, which sit at the top left corner until Arrange places them.
void ToolBar::SetButtonCount(int n) {
    while (static_cast<int>(impl_->buttons.size()) > n) {
        QObject::disconnect(impl_->links.back());
        delete impl_->buttons.back();
        impl_->buttons.pop_back();
        impl_->actions.pop_back();
        impl_->links.pop_back();
    }
    while (static_cast<int>(impl_->buttons.size()) < n) {
        auto* b = new QToolButton(clientWidget());
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFixedSize(ButtonWidth(), ButtonHeight());
        b->show();
        size_t index = impl_->buttons.size();
        // The captured index stays right because buttons come and go only at the end. The action
        // is looked up at the click, so SetButtonAction can replace it freely.
        QObject::connect(b, &QToolButton::clicked, [this, index] { ClickButton(static_cast<int>(index)); });
        impl_->buttons.push_back(b);
        impl_->actions.push_back(nullptr);
        // An empty connection keeps the vectors in step; disconnecting it later does nothing.
        impl_->links.emplace_back();
    }
}
int ToolBar::ButtonCount() const { return static_cast<int>(impl_->buttons.size()); }
void ToolBar::SetButtonAction(int i, Action* a, const std::string& label) {
    if (i < 0 || i >= ButtonCount()) return;
    QToolButton* b = impl_->buttons[i];
    // The button stops following its former action before it gets the new one.
    QObject::disconnect(impl_->links[i]);
    impl_->actions[i] = a;
    b->setText(QString::fromStdString(label));
    // The label needs its text width plus 14 pixels. From a bar width of 64, a text of 60 needs 74
    // and widens the buttons to 74, while a text of 40 needs 54 and changes nothing. Positions do
    // not follow until Arrange runs again.
    int needed = b->fontMetrics().horizontalAdvance(b->text()) + 14;
    if (needed > impl_->width) {
        impl_->width = needed;
        for (QToolButton* other : impl_->buttons) other->setFixedSize(ButtonWidth(), ButtonHeight());
    }
    if (!a) return;
    // The label is left out: the button keeps the text given here even if the action's caption
    // changes.
    auto sync = [b, a] {
        b->setEnabled(a->Enabled());
        b->setToolTip(QString::fromStdString(a->Hint()));
        b->setVisible(a->Visible());
    };
    sync();
    // With b as the context object the link also ends when the button is deleted.
    impl_->links[i] = QObject::connect(a->handle(), &QAction::changed, b, sync);
}
std::string ToolBar::ButtonLabel(int i) const {
    return i >= 0 && i < ButtonCount() ? impl_->buttons[i]->text().toStdString() : std::string();
}
bool ToolBar::ButtonEnabled(int i) const { return i >= 0 && i < ButtonCount() && impl_->buttons[i]->isEnabled(); }
// Triggers the QAction instead of calling the handler, so a click on the button acts like a choice
// in the menu, toggling of a checkable action included.
void ToolBar::ClickButton(int i) {
    Action* a = ButtonAction(i);
    if (a && a->Enabled()) a->handle()->trigger();
}
Action* ToolBar::ButtonAction(int i) const { return i >= 0 && i < ButtonCount() ? impl_->actions[i] : nullptr; }
int ToolBar::ButtonWidth() const { return impl_->width; }
int ToolBar::ButtonHeight() const { return 24; }
// A perRow of 0 or less means as many as fit in the client width, but at least one. At a width of
// 200 with buttons 64 wide that is 3, so button 4 lands in column 1 of row 1, at (64, 24).
void ToolBar::Arrange(int perRow) {
    int w = ButtonWidth(), h = ButtonHeight();
    if (perRow <= 0) perRow = std::max(1, ClientWidth() / w);
    for (int i = 0; i < ButtonCount(); ++i) impl_->buttons[i]->move((i % perRow) * w, (i / perRow) * h);
}
Rect ToolBar::ButtonRect(int i) const {
    if (i < 0 || i >= ButtonCount()) return {};
    QRect r = impl_->buttons[i]->geometry();
    // Right and bottom lie one past the last pixel, unlike QRect::right, so they are worked out
    // from the size: a 64 by 24 button at (64, 24) gives 64, 24, 128, 48.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// ---- Notebook ----------------------------------------------------------------------

Notebook::Notebook(Control* parent, int pages)
    : Control(new QStackedWidget(parent ? parent->clientWidget() : nullptr), nullptr) {
    SetClient(outerWidget());
    auto* stack = static_cast<QStackedWidget*>(outerWidget());
    for (int i = 0; i < pages; ++i) {
        pages_.push_back(std::make_unique<Control>(this));
        stack->addWidget(pages_.back()->outerWidget());
    }
}
Notebook::~Notebook() { pages_.clear(); }
// A bad index throws std::out_of_range here, while SetPageIndex ignores it.
Control& Notebook::Page(int i) { return *pages_.at(i); }
void Notebook::SetPageIndex(int i) {
    if (i >= 0 && i < static_cast<int>(pages_.size())) static_cast<QStackedWidget*>(outerWidget())->setCurrentIndex(i);
}
int Notebook::PageIndex() const { return static_cast<QStackedWidget*>(outerWidget())->currentIndex(); }

TabControl::TabControl(Control* parent) : Control(new QTabWidget(parent ? parent->clientWidget() : nullptr), nullptr) {
    SetClient(outerWidget());
    // Qt sends this for changes made by code as well as by clicks, and also when the first tab is
    // added.
    QObject::connect(static_cast<QTabWidget*>(outerWidget()), &QTabWidget::currentChanged, [this] {
        if (OnChange) OnChange(*this);
    });
}
TabControl::~TabControl() {
    OnChange = nullptr;  // removing the pages changes the current one
    pages_.clear();
}
Control& TabControl::AddPage(const std::string& caption) {
    // The page is stored before addTab, because the first tab fires OnChange and its handler may
    // ask for the page.
    pages_.push_back(std::make_unique<Control>(this));
    auto* tabs = static_cast<QTabWidget*>(outerWidget());
    tabs->addTab(pages_.back()->outerWidget(), QString::fromStdString(caption));
    return *pages_.back();
}
Control& TabControl::Page(int i) { return *pages_.at(i); }
std::string TabControl::PageCaption(int i) const {
    return static_cast<QTabWidget*>(outerWidget())->tabText(i).toStdString();
}
int TabControl::PageIndex() const { return static_cast<QTabWidget*>(outerWidget())->currentIndex(); }
void TabControl::SetPageIndex(int i) {
    if (i >= 0 && i < PageCount()) static_cast<QTabWidget*>(outerWidget())->setCurrentIndex(i);
}
// A hidden tab keeps its index, so page numbers stay in step with pages_.
void TabControl::SetTabVisible(int i, bool visible) {
    if (i >= 0 && i < PageCount()) static_cast<QTabWidget*>(outerWidget())->setTabVisible(i, visible);
}
bool TabControl::TabVisible(int i) const {
    return i >= 0 && i < PageCount() && static_cast<QTabWidget*>(outerWidget())->isTabVisible(i);
}
void TabControl::DeletePage(int i) {
    if (i < 0 || i >= PageCount()) return;
    // removeTab only takes the tab off; the erase below frees the page.
    static_cast<QTabWidget*>(outerWidget())->removeTab(i);
    pages_.erase(pages_.begin() + i);
}

// ---- helpers -----------------------------------------------------------------------

namespace {
// Calls fn_ on resize events, and on move events too if moves_ is set, and lets the event go on to
// the widget. The object name is what InstallGeometryFilter later finds it by.
class GeometryFilter : public QObject {
public:
    GeometryFilter(QObject* parent, const char* name, bool moves, std::function<void()> fn)
        : QObject(parent), moves_(moves), fn_(std::move(fn)) {
        setObjectName(name);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if ((e->type() == QEvent::Resize || (moves_ && e->type() == QEvent::Move)) && fn_) fn_();
        return false;
    }
    bool moves_;
    std::function<void()> fn_;
};

// Keeps at most one filter of a given name on a widget: an earlier one is removed first, and an
// empty handler only removes. The filter is a child of the widget and dies with it.
void InstallGeometryFilter(QWidget* w, const char* name, bool moves, std::function<void()> handler) {
    // The search stops at direct children, so filters of the same name on nested widgets stay.
    for (QObject* old : w->findChildren<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        w->removeEventFilter(old);
        delete old;
    }
    if (handler) w->installEventFilter(new GeometryFilter(w, name, moves, std::move(handler)));
}
}  // namespace

void SetResizeHandler(Control& c, std::function<void()> handler) {
    InstallGeometryFilter(c.outerWidget(), "tw_resize_filter", false, std::move(handler));
}

// The name differs from the one in SetResizeHandler, so a form can have both handlers at once.
void SetMoveResizeHandler(Form& f, std::function<void()> handler) {
    InstallGeometryFilter(f.outerWidget(), "tw_move_resize_filter", true, std::move(handler));
}

WindowState GetWindowState(Form& f) {
    auto s = f.outerWidget()->windowState();
    // Qt can set both flags for a window minimized from the maximized state; minimized wins.
    if (s & Qt::WindowMinimized) return WindowState::Minimized;
    if (s & Qt::WindowMaximized) return WindowState::Maximized;
    return WindowState::Normal;
}
void SetWindowState(Form& f, WindowState s) {
    QWidget* w = f.outerWidget();
    // Only these two bits are replaced; others, such as full screen, stay as they were.
    Qt::WindowStates st = w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (s == WindowState::Minimized) st |= Qt::WindowMinimized;
    if (s == WindowState::Maximized) st |= Qt::WindowMaximized;
    w->setWindowState(st);
}
// Gives the bounds the window returns to. While it is minimized or maximized, geometry() describes
// that state, so normalGeometry is taken if Qt has a valid one.
Rect NormalBounds(Form& f) {
    QWidget* w = f.outerWidget();
    QRect r = (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && w->normalGeometry().isValid()
                  ? w->normalGeometry()
                  : w->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
// The height the frame adds around the client area, title bar and borders together.
int FrameHeight(Form& f) {
    QWidget* w = f.outerWidget();
    return w->frameGeometry().height() - w->geometry().height();
}
void SetHeightLimits(Form& f, int minimum, int maximum) {
    f.outerWidget()->setMinimumHeight(minimum);
    f.outerWidget()->setMaximumHeight(maximum);
}
void BringToTop(Form& f) { f.outerWidget()->raise(); }
int ScrollBarWidth() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }
int CaptionHeight() { return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight); }

}  // namespace ui
