// Actions, the menu bar with its menus, the tool bar, the notebook of pages
// and the window-state helpers a strip-shaped main window needs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/Form.h"

class QAction;
class QMenu;

namespace ui {

// A command shared by menu items and tool buttons: caption ("&" marks the
// access key), hint, shortcut ("Ctrl+S", "Alt+Left", "F5"), enabled, checked
// and visible state.
class Action {
public:
    Action();
    ~Action();
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

    void SetCaption(const std::string& caption);
    std::string Caption() const;
    void SetHint(const std::string& hint);
    std::string Hint() const;
    void SetShortcut(const std::string& shortcut);
    // A shortcut that works in every window of the application, not only in
    // the one whose menu holds the action.
    void SetApplicationShortcut(const std::string& shortcut);
    std::string Shortcut() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetChecked(bool checked);  // a checked action shows a check mark
    bool Checked() const;
    void SetVisible(bool visible);
    bool Visible() const;
    // Runs OnExecute when the action is enabled; false when it did not run.
    bool Execute();
    std::function<void(Action&)> OnExecute;

    QAction* handle() const { return action_; }

private:
    QAction* action_;
};

// One menu: actions, plain items, separators and submenus, in order.
class Menu {
public:
    Menu(const std::string& caption, QMenu* menu);
    ~Menu();
    void AddAction(Action& action);
    void AddItem(const std::string& caption, std::function<void()> onClick, bool checked = false);
    void AddSeparator();
    Menu& AddSubmenu(const std::string& caption);
    // Removes every entry after the first `keep` ones (submenus made here are freed).
    void Truncate(int keep);
    int Count() const;
    void SetVisible(bool visible);
    bool Visible() const;
    void SetItemVisible(int index, bool visible);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // The captions of the entries ("-" for a separator; hidden entries left out unless all).
    std::vector<std::string> Captions(bool all = false) const;
    bool ItemChecked(int index) const;
    void ClickItem(int index);  // as the user would
    bool ItemVisible(int index) const;
    // Puts the action before entry `index` (at the end when out of range);
    // the action stays the caller's.
    void InsertAction(int index, Action& action);
    void RemoveAction(Action& action);
    int IndexOf(const Action& action) const;  // -1 when the action is not an entry
    // Fills the menu as it opens; Popup plays the opening for tests.
    std::function<void(Menu&)> OnPopup;
    void Popup();

private:
    friend class MenuBar;
    QMenu* menu_;
    std::vector<std::unique_ptr<Menu>> submenus_;
};

// The form's main menu bar.
class MenuBar : public Control {
public:
    explicit MenuBar(Form* form);
    ~MenuBar() override;
    Menu& AddMenu(const std::string& caption);
    // A menu before the menu `index` (at the end when out of range).
    Menu& InsertMenu(int index, const std::string& caption);
    void RemoveMenu(Menu& menu);
    std::vector<Menu*> Menus() const;
    int PreferredHeight() const;

private:
    std::vector<std::unique_ptr<Menu>> menus_;
};

// A flat tool bar with hints, its buttons each bound to an action.
class ToolBar : public Control {
public:
    explicit ToolBar(Control* parent);
    ~ToolBar() override;
    void SetButtonCount(int count);
    int ButtonCount() const;
    // The button shows the label, takes the action's hint as its tooltip and
    // its enabled state, and runs the action when clicked.
    void SetButtonAction(int index, Action* action, const std::string& label);
    std::string ButtonLabel(int index) const;
    bool ButtonEnabled(int index) const;
    void ClickButton(int index);  // as the user would
    Action* ButtonAction(int index) const;
    int ButtonWidth() const;  // fits the widest label
    int ButtonHeight() const;
    // Lays the buttons out in rows of `perRow` (0: as many as the width holds).
    void Arrange(int perRow);
    Rect ButtonRect(int index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A stack of pages of which one shows.
class Notebook : public Control {
public:
    Notebook(Control* parent, int pages);
    ~Notebook() override;
    Control& Page(int index);
    void SetPageIndex(int index);
    int PageIndex() const;

private:
    std::vector<std::unique_ptr<Control>> pages_;
};

// Pages under a strip of tabs; the user picks a page by its tab.
class TabControl : public Control {
public:
    explicit TabControl(Control* parent);
    ~TabControl() override;
    // A new last page whose tab shows the caption: the control the page's parts go on.
    Control& AddPage(const std::string& caption);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    Control& Page(int index);
    std::string PageCaption(int index) const;
    int PageIndex() const;
    void SetPageIndex(int index);
    void SetTabVisible(int index, bool visible);
    bool TabVisible(int index) const;
    // Removes a page with its tab (the controls on it must be gone first).
    void DeletePage(int index);
    // The page changed (a tab clicked, Ctrl+Tab, or SetPageIndex).
    std::function<void(TabControl&)> OnChange;

private:
    std::vector<std::unique_ptr<Control>> pages_;
};

// Runs the handler after each resize of the control.
void SetResizeHandler(Control& control, std::function<void()> handler);
// Runs the handler after each move or resize of a top-level form by the
// window system (a drag by the user comes as a series of these).
void SetMoveResizeHandler(Form& form, std::function<void()> handler);

// Window state and the normal (restored) rectangle of a top-level form.
enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };
WindowState GetWindowState(Form& form);
void SetWindowState(Form& form, WindowState state);
Rect NormalBounds(Form& form);
// The client area's position on the screen less the frame: the non-client height.
int FrameHeight(Form& form);
void SetHeightLimits(Form& form, int minimum, int maximum);
void BringToTop(Form& form);
// The style's vertical scroll bar width and the height of a window caption.
int ScrollBarWidth();
int CaptionHeight();

}  // namespace ui
