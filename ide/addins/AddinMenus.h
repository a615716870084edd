// The add-ins' items in the main menu: made, named, captioned and removed on
// the add-ins' request, each with an access letter no sibling uses, and the
// openings and clicks handed to the add-in manager.
#pragma once

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class Action;
class Menu;
class MenuBar;
}  // namespace ui

namespace ide::app {
class IBrowserWindow;
}
namespace ide::browser {
class TMenuModel;
}

namespace ide::addins {

// Access letters ("&" marks the letter after it); a set of used letters.
using TUsedLetters = std::bitset<256>;
// The letter after the first "&", upper-cased (A to Z only); 0 for none.
char AcceleratorOf(const std::string& caption);
std::string StripAccelerators(const std::string& caption);
// A caption with a free letter marked: its first free upper-case letter, else
// its first letter that is free upper-cased, else "(&X)" with the first free
// letter of "TARNWICK", then of A to Z, appended (before a final "...").
// Unchanged when every letter is used.
std::string MakeAccelerator(const std::string& caption, const TUsedLetters& used);
// The caption an item gets among siblings that use `used`: kept when its own
// letter is free (or it is "-"), else remade.
std::string ItemCaption(const std::string& caption, const TUsedLetters& used);

// What a menu item of an add-in carries: its name and what a click does.
struct TAddinMenuMarker {
    std::string name;
    std::function<void(const std::string& name, app::IBrowserWindow* browser)> handler;
};

class TAddinMenuMgr {
public:
    using Handler = std::function<void(const std::string& name, app::IBrowserWindow* browser)>;
    // mainMenuOpened: the add-in manager's main-menu callback; itemSelected:
    // its item callback; currentBrowser: the browser of a click (may answer null).
    // contextMenu: the add-in manager's request for a tree's context-menu
    // items (tree 0 navigation, 1 structure).
    using ContextHandler = std::function<void(int tree, app::IBrowserWindow* browser)>;
    TAddinMenuMgr(ui::MenuBar& bar, Handler mainMenuOpened, Handler itemSelected,
                  std::function<app::IBrowserWindow*()> currentBrowser, ContextHandler contextMenu = {});
    ~TAddinMenuMgr();

    // A top-level menu before the visible built-in menu `position` (0 refused).
    bool InsertMainMenuItem(int position, const std::string& caption, const std::string& name);
    // An item in the top-level menu `parent` before its visible built-in item
    // `position`; shortcut in the menu encoding (key + 0x2000 shift, 0x4000
    // ctrl, 0x8000 alt; 0 none).
    bool InsertMenuItem(const std::string& parent, int position, const std::string& caption,
                        const std::string& name, int shortcut);
    bool RemoveMainMenuItem(const std::string& name);
    bool RemoveMenuItem(const std::string& menu, const std::string& name);
    bool ChangeMenuState(const std::string& menu, const std::string& name, bool enabled, bool checked);
    bool ChangeMenuCaption(const std::string& menu, const std::string& name, const std::string& caption);
    bool ChangeMenuHelpContext(const std::string& menu, const std::string& name, int context);

    // Main thread, while a browser fills a tree's context menu: the add-ins
    // are asked for their items, which they insert meanwhile.
    void AddContextMenuItems(int tree, browser::TMenuModel& menu, app::IBrowserWindow* browser);
    // An item of the context menu being filled (false when none is): before
    // its `position`th visible built-in item, here always at the end.
    bool InsertContextMenuItem(int position, const std::string& caption, const std::string& name, bool enabled,
                               bool checked);

    // The first item of the main menu, in menu order, whose shortcut is the
    // menu encoding `shortcut`, among the built-in actions given and the
    // add-ins' items, with its top-level menu; nulls for none.
    std::pair<ui::Menu*, ui::Action*> FindShortcut(int shortcut, const std::vector<ui::Action*>& builtIn);
    // Clicks the path to the item: its top-level menu opens, then the item is
    // clicked when it is enabled.
    static void ClickMenuPath(ui::Menu& menu, ui::Action& item);

    // The component name of a top-level menu ("&File" is FileMenu); add-in
    // menus have their own.
    std::string MenuName(ui::Menu& menu) const;
    // The shortcut text of a menu encoding ("Ctrl+Shift+L"); empty for 0.
    static std::string ShortcutText(int shortcut);
    // Main thread: the opening of a top-level menu goes to the add-ins.
    void MenuOpened(ui::Menu& menu);
    int HelpContext(const std::string& menu, const std::string& name);
    // The action of an add-in item (null when there is none).
    ui::Action* ItemAction(const std::string& menu, const std::string& name);

private:
    struct Item;
    struct TopMenu;
    Item* FindItem(const std::string& menu, const std::string& name);
    void Click(const TAddinMenuMarker& marker);

    ui::MenuBar& bar_;
    Handler mainMenuOpened_, itemSelected_;
    std::function<app::IBrowserWindow*()> currentBrowser_;
    ContextHandler contextMenu_;
    browser::TMenuModel* context_ = nullptr;  // set while a context menu is filled
    std::vector<std::string> contextNames_;   // the names of its add-in items, in order
    std::vector<std::unique_ptr<TopMenu>> tops_;  // add-in top-level menus
    std::vector<std::unique_ptr<Item>> items_;    // add-in items of any menu
};

}  // namespace ide::addins
