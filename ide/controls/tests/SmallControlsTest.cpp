// The small controls with real widgets (offscreen): an edit driving its
// history combo box with Up and Down while keeping the focus, and the
// notebook's pages (no OnPageChanged for the current page or one outside).
#include <gtest/gtest.h>

#include "ide/controls/SmallControls.h"
#include "ui/Application.h"
#include "ui/Form.h"

namespace ide::controls {
namespace {

TEST(SmallControls, AnEditLinkedToAComboBoxMovesItsSelectionAndKeepsTheFocus) {
    ui::InitApplication();
    ui::Form form;
    form.SetBounds(100, 100, 300, 120);
    TTWEdit edit(&form);
    edit.SetBounds(10, 10, 200, 24);
    ui::ComboBox history(&form);
    history.SetBounds(10, 50, 200, 24);
    history.SetItems({"java.util.Vector", "java.lang.String", "sample.calc.Main"});
    edit.ComboBoxControl = &history;
    int changes = 0;
    history.OnChange = [&](ui::ComboBox& c) {
        ++changes;
        edit.SetText(c.Text());
    };
    form.Show();
    edit.SetFocus();
    ui::ProcessEvents();
    ui::input::PressKey(edit, ui::keys::Down);
    EXPECT_EQ(history.ItemIndex(), 0);
    ui::input::PressKey(edit, ui::keys::Down);
    ui::input::PressKey(edit, ui::keys::Down);
    ui::input::PressKey(edit, ui::keys::Down);  // stays on the last
    EXPECT_EQ(history.ItemIndex(), 2);
    EXPECT_EQ(edit.Text(), "sample.calc.Main");
    ui::input::PressKey(edit, ui::keys::Up);
    EXPECT_EQ(history.ItemIndex(), 1);
    EXPECT_GE(changes, 3);
    ui::ProcessEvents();
    EXPECT_TRUE(edit.Focused());
    // Without a combo box the keys are the edit's own.
    edit.ComboBoxControl = nullptr;
    ui::input::PressKey(edit, ui::keys::Down);
    EXPECT_EQ(history.ItemIndex(), 1);
}

TEST(SmallControls, NotebookPagesAndPageChanges) {
    ui::InitApplication();
    ui::Form form;
    form.SetBounds(100, 100, 300, 200);
    TNotebook book(&form);
    EXPECT_EQ(book.BoundsRect().Width(), 150);
    ASSERT_EQ(book.PageCount(), 1);
    EXPECT_EQ(book.PageName(0), "Default");
    EXPECT_EQ(book.PageIndex(), 0);
    book.AddPage("Second");
    book.AddPage("Third");
    int changed = 0;
    book.OnPageChanged = [&](TNotebook&) { ++changed; };
    form.Show();
    ui::ProcessEvents();
    book.SetPageIndex(0);  // the current page: nothing
    book.SetPageIndex(7);  // outside: nothing
    EXPECT_EQ(changed, 0);
    book.SetActivePage("Third");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(book.PageIndex(), 2);
    EXPECT_EQ(book.ActivePage(), "Third");
    EXPECT_TRUE(book.Page(2).Visible());
    EXPECT_FALSE(book.Page(0).Visible());
    // Exchanging keeps the shown page current; deleting shows page 0.
    book.ExchangePages(0, 2);
    EXPECT_EQ(book.ActivePage(), "Third");
    EXPECT_EQ(book.PageIndex(), 0);
    book.DeletePage(0);
    EXPECT_EQ(book.PageCount(), 2);
    EXPECT_EQ(book.ActivePage(), "Second");
    EXPECT_TRUE(book.Page(0).Visible());
    book.ClearPages();
    EXPECT_EQ(book.PageIndex(), -1);
    EXPECT_EQ(book.ActivePage(), "");
}

}  // namespace
}  // namespace ide::controls
