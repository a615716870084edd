// The loaded-classes window's popup offscreen: tracing switched off and on
// for a class and (trickle) a package, marked as a change for the next start
// and handed to the controller; the list dialog replaces the no-trace list.
#include <gtest/gtest.h>

#include "ide/debugger/windows/LoadedClasses.h"
#include "ide/debugger/windows/ValueDialogs.h"
#include "ui/Application.h"
#include "ui/Dialog.h"

using namespace ide::debugger;

namespace {

ui::TreeView::Row RowNamed(ui::TreeView& t, ui::TreeView::Row under, const std::string& id) {
    for (ui::TreeView::Row r : t.Children(under)) {
        if (t.Id(r) == id) return r;
        if (ui::TreeView::Row found = RowNamed(t, r, id)) return found;
    }
    return nullptr;
}

std::vector<std::string> Captions(const TFormLoadedClasses& w) {
    std::vector<std::string> out;
    for (const auto& a : w.PopupItems()) out.push_back(a->Caption());
    return out;
}

bool Click(TFormLoadedClasses& w, const std::string& caption) {
    for (const auto& a : w.PopupItems())
        if (a->Caption() == caption) return a->Execute();
    return false;
}

TEST(LoadedClasses, ThePopupSwitchesTracingForAClassAndAPackage) {
    ui::InitApplication();
    std::vector<std::string> messages;
    ui::SetMessageHandler([&](const std::string& t) { messages.push_back(t); });
    TFormLoadedClasses w;
    std::vector<std::string> handed;
    w.OnNoTraceChanged = [&](const std::vector<std::string>& names) { handed = names; };
    w.Setup({"java", "sample.util"});
    w.AddNewClasses({"java.lang.Object", "sample.calc.Main", "sample.calc.Interpreter", "sample.util.Strings"});
    ui::TreeView& t = w.Tree();
    ui::TreeView::Row main = RowNamed(t, nullptr, "sample.calc.Main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(t.Text(RowNamed(t, nullptr, "sample.util.Strings")),
              "sample.util.Strings (Tracing disabled for package sample.util)");

    // A class: one item for its own setting; a change is marked until the next start.
    w.BuildPopup(main);
    EXPECT_EQ(Captions(w), (std::vector<std::string>{"Disable tracing", "View list of non-traceable classes",
                                                     "Expand All", "Collapse All", "Save to File..."}));
    ASSERT_TRUE(Click(w, "Disable tracing"));
    EXPECT_EQ(handed, (std::vector<std::string>{"java", "sample.util", "sample.calc.Main"}));
    EXPECT_EQ(t.Text(main), "sample.calc.Main *");
    w.BuildPopup(main);
    ASSERT_TRUE(Click(w, "Enable tracing"));
    EXPECT_EQ(handed, (std::vector<std::string>{"java", "sample.util"}));
    EXPECT_EQ(t.Text(main), "sample.calc.Main");

    // A package: the trickle forms reach every name below it.
    ui::TreeView::Row sample = RowNamed(t, nullptr, "sample");
    ASSERT_NE(sample, nullptr);
    w.BuildPopup(sample);
    EXPECT_EQ(Captions(w)[1], "Disable tracing (trickle)");
    ASSERT_TRUE(Click(w, "Disable tracing (trickle)"));
    for (const char* n : {"sample", "sample.calc", "sample.calc.Main", "sample.calc.Interpreter", "sample.util.Strings"})
        EXPECT_NE(std::find(handed.begin(), handed.end(), n), handed.end()) << n;
    EXPECT_EQ(std::count(handed.begin(), handed.end(), "sample.util"), 1);
    w.BuildPopup(sample);
    ASSERT_TRUE(Click(w, "Enable tracing (trickle)"));
    EXPECT_EQ(handed, std::vector<std::string>{"java"});
    EXPECT_EQ(t.Text(RowNamed(t, nullptr, "sample.util")), "sample.util *");

    // The list dialog: its lines replace the list, with the restart warning.
    SetDebugDialogRunner([](ui::Form& f) {
        auto& d = dynamic_cast<TFormNoSource&>(f);
        EXPECT_EQ(d.List->Lines().front(), "java");
        d.List->SetText("java\n  sun \n\njdk\n");
        d.ButtonOk->Click();
    });
    w.BuildPopup(nullptr);
    ASSERT_TRUE(Click(w, "View list of non-traceable classes"));
    SetDebugDialogRunner(nullptr);
    EXPECT_EQ(handed, (std::vector<std::string>{"java", "sun", "jdk"}));
    EXPECT_EQ(messages, std::vector<std::string>{"You must restart the debugger before this change will take effect"});
    ui::SetMessageHandler(nullptr);
}

}  // namespace
