// The package browser with real widgets (offscreen) over the package tree of
// a folder and a jar: rows opened with the keys, OK disabled on a package in
// classes-only mode (a double click or Enter there does not close it), the
// dotted name of a class (a nested one with "$"), and Cancel.
#include <gtest/gtest.h>

#include "TreeFixture.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/Directory.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/packtree/ClassTree.h"
#include "ide/ants/packtree/PackTree.h"
#include "ui/Application.h"

using namespace ide::ants;
using ide::controls::TSizeableDialog;
using treefixture::Tree;

namespace {

// The visible row whose node text is `text`, -1 when none.
int RowOf(TClassTree& d, const std::string& text) {
    auto rows = d.ClassTree.GetProvider()->GetStates();
    for (int i = 0; rows && i < rows->GetCount(); ++i)
        if (rows->Get(i)->GetNode()->GetText() == text) return i;
    return -1;
}

// Moves to the row and, for a package, opens it with the Right key.
void Open(TClassTree& d, const std::string& text, bool expand = true) {
    int row = RowOf(d, text);
    ASSERT_GE(row, 0) << text;
    // Up and Down to the row, as the user moves there.
    for (int guard = 0; d.ClassTree.Row() != row && guard < 1000; ++guard) {
        ui::input::PressKey(d.ClassTree, d.ClassTree.Row() < row ? ui::keys::Down : ui::keys::Up);
    }
    ASSERT_EQ(d.ClassTree.Row(), row);
    ui::RunFor(d.ClassTree.ChangeDelay() + 20);  // the tree tells of its new row after its delay
    if (expand) ui::input::PressKey(d.ClassTree, ui::keys::Right);
}

class ClassTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        t.Write("src/com/acme/Widget.java", "package com.acme; class Widget {}");
        t.Write("jar/com/acme/Widget$Part.class", "x");
        t.Write("jar/org/Thing.class", "x");
        treefixture::MakeJar((t / "lib.jar").string(), (t / "jar").string());
        dirs.ConnectZipSystem();
        auto jdk = std::make_unique<TJdk>();
        jdk->Name = "JDK";
        jdk->ClassEntries = {t.Internal("lib.jar")};
        Jdks().push_back(std::move(jdk));
        hill.DefaultPaths().SetJdk("JDK");
        hill.DefaultPaths().SetSourceEntries({t.Internal("src")});
    }
    void TearDown() override {
        TSizeableDialog::SetShownHandler(nullptr);
        FreePackageTree();
        FreeLibraryDefinitions();
    }
    // Runs the dialog with the handler driving it; the modal result.
    int Run(TClassTree& d, std::function<void(TClassTree&)> drive) {
        TSizeableDialog::SetShownHandler([&](TSizeableDialog&) { drive(d); });
        return d.Execute();
    }
    Tree t;
    TDirectoryManager dirs;
    TAntHill hill;
};

TEST_F(ClassTreeTest, ClassesOnlyRefusesAPackageAndAnswersTheDottedName) {
    TClassTree d;
    d.SetClassesOnly(true);
    int result = Run(d, [](TClassTree& d) {
        EXPECT_TRUE(d.Visible());
        Open(d, "com");
        Open(d, "acme");
        EXPECT_TRUE(d.IsPackageSelected());
        EXPECT_EQ(d.GetSelectedName(), "com.acme");
        EXPECT_FALSE(d.btnOk.Enabled());
        // Enter and a double click on a package leave the dialog open (the
        // double click closes the package).
        ui::input::PressKey(d.ClassTree, ui::keys::Return);
        ui::input::DoubleClick(d.ClassTree, 60, d.ClassTree.GetTextRect(d.ClassTree.Row()).top + 4);
        EXPECT_TRUE(d.Visible());
        if (RowOf(d, "Widget") < 0) ui::input::PressKey(d.ClassTree, ui::keys::Right);
        // The class from the jar, nested: its name keeps the "$".
        Open(d, "Widget$Part", false);
        EXPECT_FALSE(d.IsPackageSelected());
        EXPECT_TRUE(d.btnOk.Enabled());
        ui::input::PressKey(d.ClassTree, ui::keys::Return);
        if (d.Visible()) d.Button2.Click();
    });
    EXPECT_EQ(result, ide::controls::mrOK);
    EXPECT_EQ(d.GetSelectedName(), "com.acme.Widget$Part");
}

TEST_F(ClassTreeTest, PackagesAllowedAndCancel) {
    TClassTree d;
    int result = Run(d, [](TClassTree& d) {
        Open(d, "org", false);
        EXPECT_TRUE(d.btnOk.Enabled());  // a package may be chosen
        d.Button2.Click();
    });
    EXPECT_EQ(result, ide::controls::mrCancel);
    // A second showing builds the tree from the paths of then.
    hill.DefaultPaths().SetSourceEntries({});
    TClassTree again;
    Run(again, [](TClassTree& d) {
        Open(d, "com");
        EXPECT_LT(RowOf(d, "Widget"), 0);
        EXPECT_GE(RowOf(d, "acme"), 0);  // the jar's package stays
        d.btnOk.Click();
    });
    EXPECT_EQ(again.GetSelectedName(), "com");
}

}  // namespace
