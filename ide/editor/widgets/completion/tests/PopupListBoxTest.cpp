// The member list alone: prefix matching, selection, the keys it consumes,
// the caret check, and its place near the bottom of the screen.
#include <gtest/gtest.h>

#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/widgets/PopupListBox.h"
#include "ui/AppEvents.h"
#include "ui/Application.h"

using namespace ide::editor;
using ide::editor::completion::TSymbolRec;

namespace {

// Builds one record per name and kind, in the order given, so an expected index in a test is
// simply the name's position in this list.
std::vector<TPopupListBox::Entry> Entries(std::initializer_list<std::pair<const char*, uint8_t>> names) {
    std::vector<TPopupListBox::Entry> out;
    for (auto [n, kind] : names) {
        auto r = std::make_shared<TSymbolRec>();
        r->Name = n;
        r->Kind = kind;
        r->TypeText = kind == completion::symVoidMethod ? "void" : "int";
        out.emplace_back(n, r);
    }
    return out;
}

// Fixture that turns the list's two callbacks into data: each acceptance becomes a "name|key"
// string in accepted, and each close adds one to closed. Every test gets a new fixture, so both
// start empty.
class PopupListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        EdSetLibraryDirectory(TWEDIT_DIR);
        EditorsAddRef();
        list = std::make_unique<TPopupListBox>();
        // The name is read from the selection during the callback, so it shows any key the list
        // has already appended: ';' on "length" is recorded as "length;|;".
        list->OnAccept = [this](TPopupListBox& p, char key) { accepted.push_back(p.GetSelection().first + "|" + key); };
        list->OnClosed = [this](TPopupListBox&) { ++closed; };
    }
    void TearDown() override {
        // The list goes before the editor reference is released. It is also declared before
        // accepted and closed, so left to the destructor it would outlive the data its callbacks
        // write to.
        list.reset();
        EditorsRelease();
    }
    void Show(const std::string& prefix, ui::Point at = {100, 100}) {
        list->Show(Entries({{"Object", completion::symMethod}, {"equals", completion::symMethod},
                            {"getBytes", completion::symMethod}, {"getClass", completion::symMethod},
                            {"length", completion::symMethod}, {"notify", completion::symVoidMethod}}),
                   prefix, at, 16);
        // The partial name is taken to start at column 10, so the prefix "ge" gives the range 10
        // to 13 that CaretCheck works with.
        list->startColumn = 10;
        list->endColumn = 10 + static_cast<int>(prefix.size()) + 1;
    }
    std::unique_ptr<TPopupListBox> list;
    std::vector<std::string> accepted;
    int closed = 0;
};

}  // namespace

TEST_F(PopupListBoxTest, PrefixMatchesIgnoringCase) {
    struct Case {
        const char* prefix;
        // Index in Show's list, or -1 for no match. "get" fits both getBytes (2) and getClass (3)
        // and takes the first; "lengthy" fails because it is longer than "length".
        int matched;
    } cases[] = {{"", -1}, {"get", 2}, {"GETC", 3}, {"obj", 0}, {"zz", -1}, {"lengthy", -1}};
    for (const Case& c : cases) {
        // Shown afresh so that no match carries over from the case before.
        Show("");
        list->PrefixChanged(c.prefix);
        EXPECT_EQ(list->MatchedIndex(), c.matched) << c.prefix;
        EXPECT_EQ(list->HasSelection(), c.matched >= 0) << c.prefix;
    }
}

TEST_F(PopupListBoxTest, KeysAcceptTerminateOrClose) {
    // A terminating key is appended and consumed; "." is accepted and passed on.
    Show("len");
    EXPECT_TRUE(list->ListKeyFilter(';'));
    EXPECT_EQ(accepted, std::vector<std::string>{"length;|;"});
    Show("eq");
    EXPECT_FALSE(list->ListKeyFilter('.'));
    EXPECT_EQ(accepted.back(), "equals|.");
    // Letters are left to the editor; Escape closes without accepting.
    Show("no");
    EXPECT_FALSE(list->ListKeyFilter('t'));
    EXPECT_TRUE(list->Visible());
    size_t before = accepted.size();
    EXPECT_TRUE(list->ClaimKey(ui::keys::Escape));
    EXPECT_EQ(accepted.size(), before);
    EXPECT_FALSE(list->Visible());
    // Down moves the selection (the prefix no longer decides), Enter accepts it.
    Show("");
    EXPECT_TRUE(list->ClaimKey(ui::keys::Down));
    EXPECT_TRUE(list->ClaimKey(ui::keys::Down));
    // End goes to notify, the last entry, and Up to length, so the accepted name doesn't depend on
    // where the two Downs landed.
    EXPECT_TRUE(list->ClaimKey(ui::keys::End));
    EXPECT_TRUE(list->ClaimKey(ui::keys::Up));
    EXPECT_FALSE(list->ClaimKey('A'));
    EXPECT_TRUE(list->ClaimKey(ui::keys::Return));
    EXPECT_EQ(accepted.back(), "length|\r");
    // One close for each of the four lists shown: by ';', '.', Escape and Enter.
    EXPECT_EQ(closed, 4);
}

TEST_F(PopupListBoxTest, CaretLeavingThePartialNameCloses) {
    Show("ge");
    list->CaretCheck(11);
    EXPECT_TRUE(list->Visible());
    // Column 9 lies before startColumn, while 11 was still inside the partial name.
    list->CaretCheck(9);
    EXPECT_FALSE(list->Visible());
    EXPECT_TRUE(accepted.empty());
}

TEST_F(PopupListBoxTest, NearTheBottomItMovesUp) {
    // Positions are taken from the work area, so the test holds for any screen size.
    ui::Rect work = ui::ScreenWorkArea();
    Show("", {work.left + 10, work.bottom - 20});
    EXPECT_EQ(list->BoundsRect().bottom, work.bottom);
    // Below the caret when it fits, never wider than the screen.
    Show("", {work.right - 5, work.top + 10});
    EXPECT_EQ(list->BoundsRect().top, work.top + 10);
    EXPECT_LE(list->BoundsRect().right, work.right);
}
