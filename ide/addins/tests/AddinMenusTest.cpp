// The add-in menu rules on a real menu bar: access letters no sibling uses,
// positions among the visible built-in items, refused names, separators,
// the hidden Wizards menu, built-in items that are never removed.
#include <gtest/gtest.h>

#include "ide/addins/AddinMenus.h"
#include "ui/Application.h"
#include "ui/Menus.h"

namespace ide::addins {
namespace {

TUsedLetters Used(const std::string& letters) {
    TUsedLetters used;
    for (char c : letters) used.set(static_cast<unsigned char>(c));
    return used;
}

TEST(AddinMenuLetters, FollowTheRulesInOrder) {
    struct Case {
        std::string caption, used, expected;
    } cases[] = {
        {"&File", "F", "F&ile"},             // first free capital fails on F, the first free letter is i
        {"&File", "", "&File"},               // its own letter is free: kept
        {"Sync...", "SYNC", "Sync(&T)..."},   // no letter of its own free: the program name's T
        {"Sync...", "SYNCTARWIK", "Sync(&B)..."},  // every letter of the name used: the first free
        {"Sync", "SYNC", "Sync(&T)"},
        {"new Item", "", "new &Item"},       // a capital before a small letter
        {"-", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "-"},
        {"Zz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "Zz"},  // every letter used: none
    };
    for (const Case& c : cases) EXPECT_EQ(ItemCaption(c.caption, Used(c.used)), c.expected) << c.caption << " " << c.used;
    EXPECT_EQ(AcceleratorOf("Fi&le"), 'L');
    EXPECT_EQ(AcceleratorOf("end&"), 0);
    EXPECT_EQ(AcceleratorOf("&1"), 0);
    EXPECT_EQ(StripAccelerators("&A&b"), "Ab");
    EXPECT_EQ(TAddinMenuMgr::ShortcutText('L' + 0x4000 + 0x2000), "Ctrl+Shift+L");
    EXPECT_EQ(TAddinMenuMgr::ShortcutText(0x71 + 0x8000), "Alt+F2");
    EXPECT_EQ(TAddinMenuMgr::ShortcutText(0), "");
}

struct MenuBarFixture : testing::Test {
    MenuBarFixture() {
        bar = std::make_unique<ui::MenuBar>(&form);
        file = &bar->AddMenu("&File");
        file->AddItem("&Find", [] {});
        file->AddItem("&Open", [] {});
        file->AddSeparator();
        file->SetItemVisible(2, false);
        file->AddItem("E&xit", [] {});
        wizards = &bar->AddMenu("&Wizards");
        wizards->SetVisible(false);
        bar->AddMenu("&Tools");
        bar->AddMenu("&Window");
        bar->AddMenu("&Help");
        menus = std::make_unique<TAddinMenuMgr>(
            *bar, [this](const std::string& n, app::IBrowserWindow*) { opened.push_back(n); },
            [this](const std::string& n, app::IBrowserWindow*) { selected.push_back(n); },
            [] { return nullptr; });
    }
    std::vector<std::string> Tops() {
        std::vector<std::string> out;
        for (ui::Menu* m : bar->Menus()) out.push_back(m->Caption());
        return out;
    }
    bool application = (ui::InitApplication(), true);  // before the form
    ui::Form form;
    std::unique_ptr<ui::MenuBar> bar;
    ui::Menu *file = nullptr, *wizards = nullptr;
    std::unique_ptr<TAddinMenuMgr> menus;
    std::vector<std::string> opened, selected;
};

TEST_F(MenuBarFixture, ItemsTakeFreeLettersAndTheirPlaceAmongVisibleBuiltInItems) {
    // Before the visible built-in item 2 (E&xit): past the hidden separator,
    // which shows again.
    ASSERT_TRUE(menus->InsertMenuItem("FileMenu", 2, "&File Report", "ReportItem", 'R' + 0x4000));
    EXPECT_EQ(file->Captions(true), (std::vector<std::string>{"&Find", "&Open", "-", "File &Report", "E&xit"}));
    EXPECT_TRUE(file->ItemVisible(2));
    // The same name in another case is refused; nothing is made.
    EXPECT_FALSE(menus->InsertMenuItem("filemenu", 0, "Other", "REPORTITEM", 0));
    EXPECT_FALSE(menus->InsertMenuItem("NoSuchMenu", 0, "Other", "OtherItem", 0));
    // Past the end: last.
    ASSERT_TRUE(menus->InsertMenuItem("FileMenu", 99, "Sync...", "SyncItem", 0));
    EXPECT_EQ(file->Captions(true).back(), "&Sync...");
    // A click goes to the add-in manager by the item's name.
    file->ClickItem(3);
    EXPECT_EQ(selected, (std::vector<std::string>{"ReportItem"}));
    // Built-in items are never removed; add-in items are.
    EXPECT_FALSE(menus->RemoveMenuItem("FileMenu", "&Find"));
    EXPECT_TRUE(menus->ChangeMenuState("FileMenu", "ReportItem", false, true));
    file->ClickItem(3);  // disabled now
    EXPECT_EQ(selected.size(), 1u);
    EXPECT_TRUE(menus->ChangeMenuCaption("FileMenu", "ReportItem", "&Open Report"));
    EXPECT_EQ(file->Captions(true)[3], "O&pen Report");  // O is used, its own letter too
    EXPECT_TRUE(menus->RemoveMenuItem("FileMenu", "ReportItem"));
    EXPECT_FALSE(menus->RemoveMenuItem("FileMenu", "ReportItem"));
    EXPECT_EQ(file->Count(), 5);
}

TEST_F(MenuBarFixture, TopLevelMenusAndTheHiddenWizardsMenu) {
    EXPECT_FALSE(menus->InsertMainMenuItem(0, "&Zero", "ZeroMenu"));
    // Position 1 counts visible built-in menus only: before &Tools (the Wizards menu is hidden).
    ASSERT_TRUE(menus->InsertMainMenuItem(1, "&Tools Extra", "ExtraMenu"));
    EXPECT_EQ(Tops(), (std::vector<std::string>{"&File", "&Wizards", "Tools &Extra", "&Tools", "&Window", "&Help"}));
    EXPECT_FALSE(menus->InsertMainMenuItem(1, "Again", "extramenu"));
    ASSERT_TRUE(menus->InsertMainMenuItem(50, "Last", "LastMenu"));
    EXPECT_EQ(Tops().back(), "&Last");
    // Its opening goes to the add-ins under its name; built-in menus under
    // theirs, the Window menu never.
    bar->Menus()[2]->Popup();
    bar->Menus()[0]->Popup();
    bar->Menus()[4]->Popup();
    EXPECT_EQ(opened, (std::vector<std::string>{"ExtraMenu", "FileMenu"}));
    // An item in the hidden Wizards menu shows it.
    EXPECT_FALSE(wizards->Visible());
    ASSERT_TRUE(menus->InsertMenuItem("WizardsMenu", 0, "&Generate", "GenerateItem", 0));
    EXPECT_TRUE(wizards->Visible());
    ASSERT_TRUE(menus->InsertMenuItem("ExtraMenu", 0, "&Inside", "InsideItem", 0));
    EXPECT_TRUE(menus->RemoveMainMenuItem("ExtraMenu"));
    EXPECT_FALSE(menus->RemoveMainMenuItem("FileMenu"));  // built in
    EXPECT_EQ(Tops().size(), 6u);
}

}  // namespace
}  // namespace ide::addins
