// The project properties dialog with real widgets (offscreen) on a real
// project file: a style setting that is no number, a library no definition
// names, and what OK writes back with its events in order.
#include <gtest/gtest.h>

#include <filesystem>

#include "TreeFixture.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/dialogs/ProjectProperties.h"
#include "ide/util/History.h"
#include "ide/util/TextConv.h"
#include "ui/Application.h"

using namespace ide::ants;
using treefixture::Tree;

namespace {

// SetUp registers one JDK and one library for the process, and TearDown frees them again. The
// members are destroyed in reverse order, so the hill goes before the temporary tree its files
// live in. TearDown drops the project's usage earlier still, while the hill exists.
class ProjectPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        ide::ClearHistoryTable();
        t.Mkdir("prog");
        hill.SetProgramDirectory(t.Internal("prog"));
        auto jdk = std::make_unique<TJdk>();
        jdk->Name = "JDK 17";
        Jdks().push_back(std::move(jdk));
        auto lib = std::make_unique<TJavaLibrary>();
        lib->Name = "Known";
        JavaLibraries().push_back(std::move(lib));
        // The hook is a static member shared by all projects and it captures this fixture.
        // TearDown must set it back to null, or a later test's project would call into a destroyed
        // object.
        TAnt_Project::OnSettingsEvent = [this](TAnt_Project*, int code) { events.push_back(code); };
    }
    void TearDown() override {
        TAnt_Project::OnSettingsEvent = nullptr;
        // The handlers set by the tests capture locals of the test body by reference, and those
        // are gone by now.
        ide::controls::TSizeableDialog::SetShownHandler(nullptr);
        if (p) p->DecUsage();
        FreeLibraryDefinitions();
    }
    // Writes the project file and opens it. The extra text is appended after the fixed settings,
    // so it must consist of whole lines with their own line ends. The usage taken here is given
    // back in TearDown, so a test calls this once.
    TAnt_Project* Open(const std::string& extra) {
        t.Write("w/P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                           "#0=P.jpr\r\n"
                           "sys[0].JDK=JDK 17\r\n"
                           "sys[0].OutPath=" + t.Internal("w\\out") + "\r\n"
                           "sys[0].SourcePath=" + t.Internal("w\\src") + "\r\n" + extra);
        p = dynamic_cast<TAnt_Project*>(hill.Factory().GetAnt("moxet:project//" + t.Internal("w\\P.jpr")));
        p->IncUsage();
        return p;
    }
    Tree t;
    TDirectoryManager dirs;
    TAntHill hill;
    TAnt_Project* p = nullptr;
    std::vector<int> events;
};

TEST_F(ProjectPropertiesTest, StylesThatAreNoNumberOpenWithTheDefaults) {
    // One value has no digits at all and the other starts with one. A reader that stops at the
    // first bad character would take "1x" for 1, but the whole value must be a number.
    Open("sys[0].BraceStyle=wide\r\nsys[0].EventStyle=1x\r\n");
    TAnt_Container_properties d;
    d.SetProject(p);  // used to fail with a conversion error
    EXPECT_TRUE(d.Radio("&End of line")->Checked());
    EXPECT_TRUE(d.Radio("&Anonymous adapter")->Checked());
    // The sample text follows the chosen style: with "End of line" the brace stands on the
    // method's own line.
    EXPECT_EQ(d.BraceExample->Text(), "public void foo() {\n}");
}

TEST_F(ProjectPropertiesTest, AnUndefinedLibraryIsBoldAndRed) {
    Open("sys[0].Libraries=Known;Gone\r\n");
    TAnt_Container_properties d;
    d.SetProject(p);
    // A failed assertion ends the test here, so the item numbers 0 and 1 below exist.
    ASSERT_EQ(d.ListBox->Items(), (std::vector<std::string>{"Known", "Gone"}));
    EXPECT_FALSE(d.ListBox->ItemBold(0));
    EXPECT_TRUE(d.ListBox->ItemBold(1));
    EXPECT_EQ(d.ListBox->ItemTextColor(1), 0x800000u);
    EXPECT_FALSE(d.ButtonRemoveLibrary->Enabled());  // nothing selected yet
}

TEST_F(ProjectPropertiesTest, OkWritesBackWithItsEventsInOrder) {
    Open("sys[0].DebugInfo=1\r\n");
    // The checks in the handler count for nothing if the dialog is not shown, so the flag proves
    // that the handler ran.
    bool shown = false;
    // The handler plays the user. It runs inside ShowProjectProperties, and its click on OK or
    // Cancel decides what that call returns.
    ide::controls::TSizeableDialog::SetShownHandler([&](ide::controls::TSizeableDialog& dlg) {
        auto& d = static_cast<TAnt_Container_properties&>(dlg);
        shown = true;
        EXPECT_EQ(d.Pages().PageIndex(), ppCompiler);
        // The file starts with DebugInfo=1, so one click clears the box and "0" is expected below.
        d.Check("&Include debug information")->Click();
        d.Radio("&Next line")->Click();
        d.Grab().SavePng(TW_ANTS_DOCS "/project-properties.png");
        d.ok.Click();
    });
    // Opening the project may have sent events of its own. Clearing here leaves those sent from
    // the dialog.
    events.clear();
    EXPECT_TRUE(ShowProjectProperties(*p, ppCompiler));
    EXPECT_TRUE(shown);
    EXPECT_EQ(p->GetSetting("DebugInfo"), "0");
    EXPECT_EQ(p->GetSetting("BraceStyle"), "1");
    // Only the compiler page changed, and the paths are stored all the same:
    // the code style's event, then the output path, class path and paths events.
    ASSERT_GE(events.size(), 4u);
    // The last three codes must match exactly: 3 for the output path, 1 for the class path, 2 for
    // the paths. The size check above keeps end() - 3 inside the vector.
    EXPECT_EQ(std::vector<int>(events.end() - 3, events.end()), (std::vector<int>{3, 1, 2}));
    // The search stops before the last three codes, so "not found" is end() - 3 and not end().
    // Code 15, the code style's event, may stand anywhere before them.
    EXPECT_NE(std::find(events.begin(), events.end() - 3, 15), events.end() - 3);
    EXPECT_TRUE(p->PathsChanged);
}

TEST_F(ProjectPropertiesTest, CancelChangesNothing) {
    Open("sys[0].DebugInfo=1\r\n");
    ide::controls::TSizeableDialog::SetShownHandler([&](ide::controls::TSizeableDialog& dlg) {
        auto& d = static_cast<TAnt_Container_properties&>(dlg);
        // The click changes the widget, but the project keeps "1" because the write back belongs
        // to OK.
        d.Check("&Include debug information")->Click();
        d.cancel.Click();
    });
    EXPECT_FALSE(ShowProjectProperties(*p, ppCompiler));
    EXPECT_EQ(p->GetSetting("DebugInfo"), "1");
}

TEST_F(ProjectPropertiesTest, RunnableFilesKeepTheirOwnParametersAndTheDefaultFile) {
    Open("sys[0].RunParameters=-project\r\n");
    t.Write("w/src/app/Main.java", "package app;\nclass Main {}\n");
    t.Write("w/src/app/page.html", "<html></html>\n");
    t.Write("w/src/app/notes.txt", "notes\n");
    std::vector<TAnt*> nodes;
    for (const char* f : {"w\\src\\app\\Main.java", "w\\src\\app\\page.html", "w\\src\\app\\notes.txt"}) {
        TAnt* n = hill.Factory().GetFileAnt(t.Internal(f));
        ASSERT_NE(n, nullptr) << f;
        // The test holds its own usage of each node and gives it back in its last line, before
        // TearDown drops the project.
        n->IncUsage();
        p->AddChildNode(n, false);
        nodes.push_back(n);
    }
    // Settings of a single file are stored in the project under the file's URL, which is the key
    // for reading them back after the dialog.
    std::string mainUrl = nodes[0]->URL();
    ide::controls::TSizeableDialog::SetShownHandler([&](ide::controls::TSizeableDialog& dlg) {
        auto& d = static_cast<TAnt_Container_properties&>(dlg);
        // The project's entry first, then the Java and HTML files (no text file).
        ASSERT_EQ(d.Runnables().size(), 3u);
        EXPECT_EQ(d.Runnables()[0].name, "<project default>");
        // rfind with position 0 looks at the start of the string alone, so this is a prefix test.
        // What follows the dash is left open and is printed on failure.
        EXPECT_EQ(d.Runnables()[1].name.rfind("Main.java - ", 0), 0u) << d.Runnables()[1].name;
        EXPECT_EQ(d.Runnables()[2].name.rfind("page.html - ", 0), 0u) << d.Runnables()[2].name;
        EXPECT_EQ(d.EditParameters->Text(), "-project");
        // The default list: empty first, then the names sorted.
        auto defaults = d.eDefaultRunnable->Items();
        ASSERT_EQ(defaults.size(), 3u);
        EXPECT_EQ(defaults[0], "");
        EXPECT_EQ(d.eDefaultRunnable->ItemIndex(), 0);
        // Main.java's own parameters, then back to the project's entry.
        d.eRunnableSettings->SetItemIndex(1);
        // The test sets the index in code and then calls OnChange itself, as if the user had
        // picked the entry.
        if (d.eRunnableSettings->OnChange) d.eRunnableSettings->OnChange(*d.eRunnableSettings);
        // Main.java has no parameters of its own yet. The field shows that as empty and does not
        // fall back to the project's "-project".
        EXPECT_EQ(d.EditParameters->Text(), "");
        d.EditParameters->SetText("-file");
        if (d.EditParameters->OnChange) d.EditParameters->OnChange(*d.EditParameters);
        d.eRunnableSettings->SetItemIndex(0);
        if (d.eRunnableSettings->OnChange) d.eRunnableSettings->OnChange(*d.eRunnableSettings);
        // Switching back must show the project's text again, while the "-file" typed for Main.java
        // is kept until OK stores it.
        EXPECT_EQ(d.EditParameters->Text(), "-project");
        // The names are sorted, so the entry is looked up by its prefix and not by a fixed index.
        for (size_t i = 0; i < defaults.size(); ++i)
            if (defaults[i].rfind("Main.java", 0) == 0) d.eDefaultRunnable->SetItemIndex(static_cast<int>(i));
        d.Grab().SavePng(TW_ANTS_DOCS "/project-properties-run.png");
        d.ok.Click();
    });
    EXPECT_TRUE(ShowProjectProperties(*p, ppRunDebug));
    std::string value;
    // "-file" must be stored at Main.java's node, and the project's own "-project" must stay as it
    // was.
    EXPECT_TRUE(p->ReadNodeSetting(mainUrl, "RunParameters", value));
    EXPECT_EQ(value, "-file");
    EXPECT_EQ(p->GetRunParameters(), "-project");
    EXPECT_TRUE(ide::AnsiSameText(p->GetDefaultRunnablePath(), t.Internal("w\\src\\app\\Main.java")))
        << p->GetDefaultRunnablePath();
    // Opened again: the default file is selected.
    ide::controls::TSizeableDialog::SetShownHandler([&](ide::controls::TSizeableDialog& dlg) {
        auto& d = static_cast<TAnt_Container_properties&>(dlg);
        EXPECT_EQ(d.eDefaultRunnable->Text().rfind("Main.java", 0), 0u) << d.eDefaultRunnable->Text();
        d.cancel.Click();
    });
    // The result does not matter here. The handler makes the check and then cancels, so the second
    // showing stores nothing.
    ShowProjectProperties(*p, ppRunDebug);
    for (TAnt* n : nodes) n->DecUsage();
}

}  // namespace
