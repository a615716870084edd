/*
 * Edits the main menu and the tree context menus for add-ins and routes openings and clicks to
 * callbacks given at construction. An insertion lists the present entries, lets ScanMenu find the
 * index, refuse a duplicate name and collect the used letters, and then has ItemCaption choose the
 * access letter. Main-menu additions are kept in items_ and tops_, which later calls search by
 * name; context-menu items go into the caller's model, and only while AddContextMenuItems runs.
 * FindShortcut and ClickMenuPath together turn a key encoding into a click.
 */
#include "ide/addins/AddinMenus.h"

#include <cctype>

#include "ide/app/BrowserSeam.h"
#include "ide/browser/BrowserWindow.h"
#include "ui/Menus.h"

namespace ide::addins {

namespace {

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// One entry of a menu as the position and letter rules see it.
struct Entry {
    // An empty name belongs to an entry that is not checked for duplicates. The defaults describe
    // a visible built-in entry, and callers change only what differs.
    std::string name, caption;
    bool visible = true, builtIn = true;
};

// The position before the visible built-in entry `position` (past the end:
// the end), the letters the entries use; -1 when a sibling has the name.
int ScanMenu(const std::vector<Entry>& entries, int position, TUsedLetters& used, bool refuseDuplicates,
             const std::string& name) {
    used.reset();
    // The counter is the index of the latest visible built-in entry, so hidden and add-in entries
    // take no position. With File, an add-in menu and Edit, position 1 is reached at Edit and
    // gives index 2, after the add-in menu.
    int counter = -1, found = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.visible && e.builtIn) ++counter;
        if (refuseDuplicates && !e.name.empty() && SameName(e.name, name)) return -1;
        if (position == counter && found == -1) found = static_cast<int>(i);
        // Letters of hidden entries count as well, so no clash appears when one is shown again.
        if (char c = AcceleratorOf(e.caption)) used.set(static_cast<unsigned char>(c));
    }
    return found != -1 ? found : static_cast<int>(entries.size());
}

}  // namespace

char AcceleratorOf(const std::string& caption) {
    // A mark at the very end or before anything but a letter gives 0; later marks are not looked
    // at.
    std::size_t amp = caption.find('&');
    if (amp == std::string::npos || amp + 1 >= caption.size()) return 0;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[amp + 1])));
    return IsUpperLetter(c) ? c : 0;
}

std::string StripAccelerators(const std::string& caption) {
    std::string out;
    for (char c : caption)
        if (c != '&') out += c;
    return out;
}

// Expects a caption without marks, as ItemCaption passes it; an existing one would stay beside the
// new one. With S used, "Save as" has no free capital, and its second letter gives "S&ave as".
std::string MakeAccelerator(const std::string& caption, const TUsedLetters& used) {
    auto freeLetter = [&](char c) { return IsUpperLetter(c) && !used.test(static_cast<unsigned char>(c)); };
    // Only ASCII letters qualify, so the bytes of a multi-byte character are
    // never split by the mark.
    for (std::size_t i = 0; i < caption.size(); ++i)
        if (freeLetter(caption[i])) return caption.substr(0, i) + "&" + caption.substr(i);
    for (std::size_t i = 0; i < caption.size(); ++i) {
        auto u = static_cast<unsigned char>(caption[i]);
        if (u < 0x80 && freeLetter(static_cast<char>(std::toupper(u)))) return caption.substr(0, i) + "&" + caption.substr(i);
    }
    // Reached when no letter of the caption is free. With nothing used, "123..." takes T and
    // becomes "123(&T)...".
    char letter = 0;
    for (char c : std::string("TARNWICK"))
        if (freeLetter(c)) {
            letter = c;
            break;
        }
    for (char c = 'A'; !letter && c <= 'Z'; ++c)
        if (freeLetter(c)) letter = c;
    if (!letter) return caption;
    std::string mark = std::string("(&") + letter + ")";
    if (caption.size() >= 3 && caption.compare(caption.size() - 3, 3, "...") == 0)
        return caption.substr(0, caption.size() - 3) + mark + "...";
    return caption + mark;
}

std::string ItemCaption(const std::string& caption, const TUsedLetters& used) {
    // A separator must stay exactly "-", as InsertMenuItem recognises one by that caption.
    if (caption == "-") return caption;
    char own = AcceleratorOf(caption);
    if (own && !used.test(static_cast<unsigned char>(own))) return caption;
    return MakeAccelerator(StripAccelerators(caption), used);
}

// The low byte is the key and the bits above it are modifiers: 0x604C is 0x4000, 0x2000 and 0x4C,
// the letter L, and gives "Ctrl+Shift+L". Keys 0x70 to 0x7B become F1 to F12. A key with no text
// here gives an empty result, even with modifiers set.
std::string TAddinMenuMgr::ShortcutText(int shortcut) {
    int key = shortcut & 0xFF;
    if (!key) return {};
    std::string text;
    if (shortcut & 0x4000) text += "Ctrl+";
    if (shortcut & 0x2000) text += "Shift+";
    if (shortcut & 0x8000) text += "Alt+";
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        text += static_cast<char>(key);
    else if (key >= 0x70 && key <= 0x7B)
        text += "F" + std::to_string(key - 0x6F);
    else if (key == 0x2E)
        text += "Del";
    else if (key == 0x2D)
        text += "Ins";
    else
        return {};
    return text;
}

// Owns the action, while the menu is only handed a reference to it. The click handler captures the
// address of this struct, which stays put because items_ holds it by unique_ptr.
struct TAddinMenuMgr::Item {
    ui::Menu* parent = nullptr;
    std::unique_ptr<ui::Action> action;
    TAddinMenuMarker marker;
    int helpContext = 0;
};

struct TAddinMenuMgr::TopMenu {
    ui::Menu* menu = nullptr;
    TAddinMenuMarker marker;
};

TAddinMenuMgr::TAddinMenuMgr(ui::MenuBar& bar, Handler mainMenuOpened, Handler itemSelected,
                             std::function<app::IBrowserWindow*()> currentBrowser, ContextHandler contextMenu)
    : bar_(bar), mainMenuOpened_(std::move(mainMenuOpened)), itemSelected_(std::move(itemSelected)),
      currentBrowser_(std::move(currentBrowser)), contextMenu_(std::move(contextMenu)) {
    // Every built-in top-level menu but the Window menu tells the add-ins
    // when it opens, after its own filling.
    for (ui::Menu* m : bar_.Menus()) {
        if (MenuName(*m) == "WindowMenu") continue;
        // Copied first because the assignment below replaces the menu's handler, which the new one
        // still calls.
        auto own = m->OnPopup;
        m->OnPopup = [this, own](ui::Menu& menu) {
            if (own) own(menu);
            MenuOpened(menu);
        };
    }
}

// Items leave their menus first, since a parent may be one of the add-in menus removed next. The
// actions themselves are destroyed with items_, after this body.
TAddinMenuMgr::~TAddinMenuMgr() {
    for (auto& item : items_)
        if (item->parent) item->parent->RemoveAction(*item->action);
    for (auto& top : tops_) bar_.RemoveMenu(*top->menu);
}

// Add-in menus are recognised by address and keep their given name; for the others the name
// follows the current caption.
std::string TAddinMenuMgr::MenuName(ui::Menu& menu) const {
    for (const auto& top : tops_)
        if (top->menu == &menu) return top->marker.name;
    return StripAccelerators(menu.Caption()) + "Menu";
}

void TAddinMenuMgr::Click(const TAddinMenuMarker& marker) {
    if (!marker.handler) return;
    marker.handler(marker.name, currentBrowser_ ? currentBrowser_() : nullptr);
}

void TAddinMenuMgr::MenuOpened(ui::Menu& menu) {
    if (mainMenuOpened_) mainMenuOpened_(MenuName(menu), currentBrowser_ ? currentBrowser_() : nullptr);
}

bool TAddinMenuMgr::InsertMainMenuItem(int position, const std::string& caption, const std::string& name) {
    if (position == 0 || name.empty()) return false;
    std::vector<Entry> entries;
    std::vector<ui::Menu*> menus = bar_.Menus();
    for (ui::Menu* m : menus) {
        bool ours = false;
        for (auto& top : tops_) ours = ours || top->menu == m;
        entries.push_back({MenuName(*m), m->Caption(), m->Visible(), !ours});
    }
    if (entries.empty()) position = 0;
    TUsedLetters used;
    // Built-in menus have names here too, so "filemenu" is refused when a File menu exists.
    int at = ScanMenu(entries, position, used, true, name);
    if (at < 0) return false;
    auto top = std::make_unique<TopMenu>();
    top->marker = {name, mainMenuOpened_};
    top->menu = &bar_.InsertMenu(at, ItemCaption(caption, used));
    TopMenu* raw = top.get();
    // A top-level add-in menu hands its opening to the add-ins, which may
    // fill it then.
    top->menu->OnPopup = [this, raw](ui::Menu&) { Click(raw->marker); };
    tops_.push_back(std::move(top));
    return true;
}

bool TAddinMenuMgr::InsertMenuItem(const std::string& parent, int position, const std::string& caption,
                                   const std::string& name, int shortcut) {
    if (name.empty()) return false;
    ui::Menu* menu = nullptr;
    for (ui::Menu* m : bar_.Menus())
        if (SameName(MenuName(*m), parent)) {
            menu = m;
            break;
        }
    if (!menu) return false;
    std::vector<std::string> captions = menu->Captions(true);
    // One entry per item in menu order, so an index from IndexOf also selects the entry. Built-in
    // items keep an empty name, so a duplicate is refused only among this menu's add-in items.
    std::vector<Entry> entries(captions.size());
    for (std::size_t i = 0; i < captions.size(); ++i) {
        entries[i].caption = captions[i];
        entries[i].visible = menu->ItemVisible(static_cast<int>(i));
    }
    for (auto& item : items_)
        if (item->parent == menu) {
            int i = menu->IndexOf(*item->action);
            if (i >= 0 && i < static_cast<int>(entries.size())) {
                entries[i].builtIn = false;
                entries[i].name = item->marker.name;
            }
        }
    if (entries.empty()) position = 0;
    TUsedLetters used;
    int at = ScanMenu(entries, position, used, true, name);
    if (at < 0) return false;
    // An invisible separator just before the new item shows again.
    if (at > 0 && at <= static_cast<int>(entries.size()) && !entries[at - 1].visible && entries[at - 1].caption == "-")
        menu->SetItemVisible(at - 1, true);
    auto item = std::make_unique<Item>();
    item->parent = menu;
    item->marker = {name, itemSelected_};
    item->action = std::make_unique<ui::Action>();
    item->action->SetCaption(ItemCaption(caption, used));
    // The main menu's window is not the browsers': the key works in every window.
    if (shortcut) item->action->SetApplicationShortcut(ShortcutText(shortcut));
    Item* raw = item.get();
    item->action->OnExecute = [this, raw](ui::Action&) { Click(raw->marker); };
    menu->InsertAction(at, *item->action);
    // A menu hidden until now comes into view with its new item.
    menu->SetVisible(true);
    items_.push_back(std::move(item));
    return true;
}

// Only menus in tops_ are searched, so naming a built-in menu gives false.
bool TAddinMenuMgr::RemoveMainMenuItem(const std::string& name) {
    for (auto it = tops_.begin(); it != tops_.end(); ++it)
        if (SameName((*it)->marker.name, name)) {
            ui::Menu* menu = (*it)->menu;
            // Its own items go with it.
            for (auto i = items_.begin(); i != items_.end();)
                i = (*i)->parent == menu ? items_.erase(i) : i + 1;
            bar_.RemoveMenu(*menu);
            tops_.erase(it);
            return true;
        }
    return false;
}

// An item is identified by menu and name together, as two menus may hold items of the same name.
// Only the first menu whose name matches is searched, and the pointer is good until the item is
// removed.
TAddinMenuMgr::Item* TAddinMenuMgr::FindItem(const std::string& menuName, const std::string& name) {
    ui::Menu* menu = nullptr;
    for (ui::Menu* m : bar_.Menus())
        if (SameName(MenuName(*m), menuName)) {
            menu = m;
            break;
        }
    if (!menu) return nullptr;
    for (auto& item : items_)
        if (item->parent == menu && SameName(item->marker.name, name)) return item.get();
    return nullptr;
}

bool TAddinMenuMgr::RemoveMenuItem(const std::string& menu, const std::string& name) {
    Item* item = FindItem(menu, name);
    if (!item) return false;
    // The action leaves the menu before the erase destroys it; otherwise the menu would still
    // refer to a dead action.
    item->parent->RemoveAction(*item->action);
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->get() == item) {
            items_.erase(it);
            break;
        }
    return true;
}

bool TAddinMenuMgr::ChangeMenuState(const std::string& menu, const std::string& name, bool enabled, bool checked) {
    Item* item = FindItem(menu, name);
    if (!item) return false;
    item->action->SetEnabled(enabled);
    item->action->SetChecked(checked);
    return true;
}

bool TAddinMenuMgr::ChangeMenuCaption(const std::string& menu, const std::string& name, const std::string& caption) {
    Item* item = FindItem(menu, name);
    if (!item) return false;
    // The letters of every sibling, the item's own current one included.
    TUsedLetters used;
    for (const std::string& c : item->parent->Captions(true))
        if (char l = AcceleratorOf(c)) used.set(static_cast<unsigned char>(l));
    // With its own letter counted as used, an item changed from "&Build" to "&Build all" gets a
    // new mark: B is taken, so the result is "B&uild all" when U is free.
    item->action->SetCaption(ItemCaption(caption, used));
    return true;
}

bool TAddinMenuMgr::ChangeMenuHelpContext(const std::string& menu, const std::string& name, int context) {
    Item* item = FindItem(menu, name);
    if (!item) return false;
    item->helpContext = context;
    return true;
}

ui::Action* TAddinMenuMgr::ItemAction(const std::string& menu, const std::string& name) {
    Item* item = FindItem(menu, name);
    return item ? item->action.get() : nullptr;
}

// 0 stands for a missing item as well as for one whose context was never set.
int TAddinMenuMgr::HelpContext(const std::string& menu, const std::string& name) {
    Item* item = FindItem(menu, name);
    return item ? item->helpContext : 0;
}

// Lends the menu to InsertContextMenuItem for the length of the callback. An empty name is stored
// for each item already there, which marks it as built-in.
void TAddinMenuMgr::AddContextMenuItems(int tree, browser::TMenuModel& menu, app::IBrowserWindow* browser) {
    if (!contextMenu_) return;
    context_ = &menu;
    contextNames_.assign(menu.items.size(), std::string());
    // The destructor ends the loan even when the callback throws, so context_ is not left pointing
    // at a menu that is gone.
    struct Done {
        TAddinMenuMgr& m;
        ~Done() {
            m.context_ = nullptr;
            m.contextNames_.clear();
        }
    } done{*this};
    contextMenu_(tree, browser);
}

bool TAddinMenuMgr::InsertContextMenuItem(int position, const std::string& caption, const std::string& name,
                                          bool enabled, bool checked) {
    // A call outside the filling of a context menu finds no menu on loan and is refused.
    if (!context_ || name.empty()) return false;
    std::vector<Entry> entries(context_->items.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].caption = context_->items[i].caption;
        entries[i].name = i < contextNames_.size() ? contextNames_[i] : std::string();
        entries[i].builtIn = entries[i].name.empty();
    }
    if (entries.empty()) position = 0;
    TUsedLetters used;
    int at = ScanMenu(entries, position, used, true, name);
    if (at < 0) return false;
    browser::TMenuModel::Item item;
    item.caption = ItemCaption(caption, used);
    item.enabled = enabled;
    item.checked = checked;
    // The click may come after this manager is gone: the item keeps its own handler.
    item.onClick = [handler = itemSelected_, current = currentBrowser_, name] {
        if (handler) handler(name, current ? current() : nullptr);
    };
    // Both vectors take the new element at the same index, which keeps names and items aligned for
    // the next insertion.
    context_->items.insert(context_->items.begin() + at, std::move(item));
    contextNames_.insert(contextNames_.begin() + at, name);
    return true;
}

namespace {

// A shortcut text in one form: its modifiers in a fixed order, then the key.
std::string CanonicalShortcut(const std::string& text) {
    bool ctrl = false, shift = false, alt = false;
    std::string key;
    std::size_t start = 0;
    // Cuts the text at each plus sign, so "Shift+Ctrl+L" and "Ctrl+Shift+L" both end as
    // "Ctrl+Shift+L". For "Ctrl++" the second part starts at index 5, the last character, and the
    // key becomes "+".
    while (start <= text.size()) {
        std::size_t plus = text.find('+', start);
        // A key "+" itself ends the text.
        if (plus == start && plus + 1 == text.size()) plus = std::string::npos;
        std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        if (part == "Ctrl") ctrl = true;
        else if (part == "Shift") shift = true;
        else if (part == "Alt") alt = true;
        else key = part;
        if (plus == std::string::npos) break;
        start = plus + 1;
    }
    if (key.empty()) return {};
    return std::string(ctrl ? "Ctrl+" : "") + (shift ? "Shift+" : "") + (alt ? "Alt+" : "") + key;
}

}  // namespace

// Compares canonical texts, so the order of modifiers in an action's shortcut does not matter. An
// encoding whose key ShortcutText cannot name finds nothing.
std::pair<ui::Menu*, ui::Action*> TAddinMenuMgr::FindShortcut(int shortcut, const std::vector<ui::Action*>& builtIn) {
    std::string wanted = CanonicalShortcut(ShortcutText(shortcut));
    if (wanted.empty()) return {nullptr, nullptr};
    std::vector<ui::Action*> candidates;
    for (ui::Action* a : builtIn)
        if (a && CanonicalShortcut(a->Shortcut()) == wanted) candidates.push_back(a);
    for (auto& item : items_)
        if (CanonicalShortcut(item->action->Shortcut()) == wanted) candidates.push_back(item->action.get());
    for (ui::Menu* m : bar_.Menus()) {
        ui::Action* first = nullptr;
        int firstIndex = -1;
        for (ui::Action* a : candidates) {
            // Menus are tried in bar order, and within a menu the lowest index wins, not the order
            // of the candidates. A negative index means the action is not in this menu.
            int i = m->IndexOf(*a);
            if (i >= 0 && (firstIndex < 0 || i < firstIndex)) {
                first = a;
                firstIndex = i;
            }
        }
        if (first) return {m, first};
    }
    return {nullptr, nullptr};
}

void TAddinMenuMgr::ClickMenuPath(ui::Menu& menu, ui::Action& item) {
    // The menu's opening fills it and may change what is enabled; a menu
    // that does not show stops the walk.
    if (!menu.Visible()) return;
    menu.Popup();
    // Looked up after the opening, because its handlers may insert or remove items and so shift
    // the index.
    int i = menu.IndexOf(item);
    if (i >= 0 && item.Enabled()) menu.ClickItem(i);
}

}  // namespace ide::addins
