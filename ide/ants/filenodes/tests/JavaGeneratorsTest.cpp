// The generator choices of a Java source in its project, the tools' argument
// vectors, and a build asking for tools JDK 17 no longer ships.
#include <gtest/gtest.h>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/TaggedProperty.h"
#include "ide/ants/filenodes/JavaGenerators.h"
#include "ide/ants/filenodes/dialogs/JavaSourceProperties.h"
#include "ide/ants/tests/TreeFixture.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ui/Application.h"

using namespace ide::ants;

namespace {

// Builds a project on disk with an output and a source path and hangs one Java file below it. The
// tests then work on the settings that the project keeps under that file's URL.
class JavaGenerators : public ::testing::Test {
protected:
    void SetUp() override {
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        RegisterFileNodes();
        hill = std::make_unique<TAntHill>();
        // Keeps the message and drops the second argument, so the tests compare texts alone.
        hill->Hooks().CompileStatusError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
        t.Mkdir("out");
        t.Write("src/p/Remote.java", "package p;\npublic class Remote { native void m(); }\n");
        t.Write("P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                         "#0=P.jpr\r\n"
                         "sys[0].OutPath=" + t.Internal("out") + "\r\n"
                         "sys[0].SourcePath=" + t.Internal("src") + "\r\n");
        // The project is asked for by URL and the source by its plain path. Both get a usage of
        // their own here, which TearDown gives back before the hill goes.
        project = dynamic_cast<TAnt_Project*>(hill->Factory().GetAnt("moxet:project//" + t.Internal("P.jpr")));
        project->IncUsage();
        file = dynamic_cast<TAnt_JavaFile*>(hill->Factory().GetAnt((t / "src/p/Remote.java").string()));
        ASSERT_NE(file, nullptr);
        file->IncUsage();
        project->AddChildNode(file, false);
    }
    void TearDown() override {
        file->DecUsage();
        project->DecUsage();
        hill.reset();
        ide::editor::EditorsRelease();
    }
    std::vector<std::string> Stored() {
        std::vector<std::string> out;
        // The search starts at -1 and each call moves index on to the next match, so the loop ends
        // when no setting of the file is left. The mask "*" takes in every key.
        int index = -1;
        std::string value, key;
        while (project->FindNodeSettingByMask(file->URL(), catIdl, value, key, index, "*")) out.push_back(key + "=" + value);
        return out;
    }
    treefixture::Tree t;
    TDirectoryManager dirs;
    std::unique_ptr<TAntHill> hill;
    TAnt_Project* project = nullptr;
    TAnt_JavaFile* file = nullptr;
    std::vector<std::string> errors;
};

TEST_F(JavaGenerators, SettingsDefaultsAndStorage) {
    TAnt_JavaFile_Settings s(file, project);
    s.Load();
    // With nothing stored, the comments are the one choice that starts as true.
    EXPECT_TRUE(s.Comment);
    EXPECT_FALSE(s.GenerateIDL || s.GenerateIIOP || s.GenerateRMI || s.GenerateJNI);
    s.Comment = false;
    s.Save();
    // Save writes a choice only where it differs from its default. Comment=false is therefore
    // stored now, and the next Save, with Comment true again, removes that entry and leaves
    // GenerateRMI=true alone.
    EXPECT_EQ(Stored(), std::vector<std::string>{"GenerateComment=false"});
    s.GenerateRMI = true;
    s.Comment = true;
    s.Save();
    EXPECT_EQ(Stored(), std::vector<std::string>{"GenerateRMI=true"});
    // A value other than "true" reads as not set.
    project->WriteNodeSetting(file->URL(), catIdl, "yes", LookupSettingKey("GenerateJNI"));
    // A second object has to read the values from the project, so the result cannot come from the
    // fields of the first.
    TAnt_JavaFile_Settings again(file, project);
    again.Load();
    EXPECT_TRUE(again.GenerateRMI);
    EXPECT_FALSE(again.GenerateJNI);
}

TEST_F(JavaGenerators, ArgumentVectors) {
    TAnt_JavaFile_Settings s(file, project);
    // The fields are set directly and Load is not called, so the remaining choices keep the values
    // they are constructed with.
    s.GenerateIDL = s.GenerateIIOP = s.GenerateRMI = s.GenerateJNI = true;
    s.Strict = true;
    // Builds the argument vectors without starting anything, which is why tool paths that need not
    // exist will do. The runs come in the order IDL, IIOP, RMI, JNI.
    auto runs = GeneratorRuns(s, "p.Remote", "/jdk/bin/java", "/jdk/bin/rmic", "/jdk/bin/javah", "/cp");
    ASSERT_EQ(runs.size(), 4u);
    using V = std::vector<std::string>;
    // The dot of the class name turns into an underscore for the file, p.Remote to p_Remote.idl,
    // while the last argument keeps the name with its dot.
    EXPECT_EQ(runs[0].argv, (V{"/jdk/bin/java", "-classpath", "/cp", "-Xmx64m", "-DORBdisableLocator",
                               "com.tessarine.kestrix.tools.java2idl", "-o", "Temporary Generated Files/p_Remote.idl", "p.Remote"}));
    // Strict adds a switch when it is set, whereas examples and tie add one when they are off.
    // Comments are on by default and so leave no switch here.
    EXPECT_EQ(runs[1].argv, (V{"/jdk/bin/java", "-classpath", "/cp", "-Xmx64m", "-DORBdisableLocator",
                               "com.tessarine.kestrix.tools.java2iiop", "-root_dir", "Temporary Generated Files", "-strict",
                               "-no_examples", "-no_tie", "p.Remote"}));
    EXPECT_EQ(runs[2].title, "JavaSoft RMIC");
    EXPECT_EQ(runs[2].argv, (V{"/jdk/bin/rmic", "-nowrite", "-keepgenerated", "-d", "Temporary Generated Files", "p.Remote"}));
    EXPECT_EQ(runs[3].argv, (V{"/jdk/bin/javah", "-jni", "-o", "Temporary Generated Files/p_Remote.h", "p.Remote"}));
}

TEST_F(JavaGenerators, ToolsJdk17NoLongerShipsAreReportedMissing) {
    std::vector<std::string> sources;
    // Nothing asked: the build goes on.
    EXPECT_EQ(RunGenerators(file, project, sources), 4);
    for (const char* key : {"GenerateRMI", "GenerateJNI"}) {
        // Both keys are removed in each round, so the second round asks for javah alone and
        // reports one error instead of two.
        project->DeleteNodeSettingByName(file->URL(), catIdl, "GenerateRMI");
        project->DeleteNodeSettingByName(file->URL(), catIdl, "GenerateJNI");
        project->WriteNodeSetting(file->URL(), catIdl, "true", LookupSettingKey(key));
        errors.clear();
        // 2 stops the build, in contrast to the 4 above for a file that asks for nothing.
        EXPECT_EQ(RunGenerators(file, project, sources), 2) << key;
        std::string tool = std::string(key) == "GenerateRMI" ? "rmic" : "javah";
        EXPECT_EQ(errors, std::vector<std::string>{"Cannot find \"" + tool + "\" (the JDK does not ship it)"});
    }
    // No run got as far as producing a file, so the list of sources to compile has stayed empty.
    EXPECT_TRUE(sources.empty());
}

}  // namespace

// The properties dialog with real widgets on the file of the active project:
// only the comments are asked for at first, and stay disabled until IIOP is
// chosen; everything turned off leaves one setting; the entry sits on the
// node's menu while the browser shows a project.
TEST_F(JavaGenerators, PropertiesDialogShowsAndStoresTheChoices) {
    ui::InitApplication();
    // The dialog takes its settings from the active project, so this has to come before it is
    // shown.
    hill->ProjectList().SetActiveProjectQuietly(project);
    struct Seen {
        // Each field starts as the opposite of what is expected, so the test fails if the handler
        // below is not called.
        bool comment = false, commentEnabled = true, commentEnabledWithIiop = false, others = true;
    } seen;
    // Runs while the modal dialog is open and has to end with a click that closes it, or
    // ShowJavaSourceProperties would not return. What it sees is kept in seen and checked
    // afterwards.
    ide::controls::TSizeableDialog::SetShownHandler([&](ide::controls::TSizeableDialog& dlg) {
        auto& d = static_cast<TAnt_JavaFile_properties&>(dlg);
        seen.comment = d.CheckBoxGenerateComment.Checked();
        seen.commentEnabled = d.CheckBoxGenerateComment.Enabled();
        seen.others = d.CheckBoxGenerateIDL.Checked() || d.CheckBoxGenerateIIOP.Checked() ||
                      d.CheckBoxGenerateRMI.Checked() || d.CheckBoxGenerateJNI.Checked();
        // Checks IIOP, which enables the choices depending on it; the second click below takes it
        // back, so that nothing but the comments differs from the defaults on OK.
        d.CheckBoxGenerateIIOP.Click();
        seen.commentEnabledWithIiop = d.CheckBoxGenerateComment.Enabled() && d.CheckBoxStrict.Enabled();
        d.Grab().SavePng(TW_FILENODES_DOCS "/java-source-properties.png");
        d.CheckBoxGenerateIIOP.Click();
        // The box is disabled again by now, yet its value is still stored on OK.
        d.CheckBoxGenerateComment.SetChecked(false);
        d.ButtonOK.Click();
    });
    EXPECT_TRUE(ShowJavaSourceProperties(*file));
    EXPECT_TRUE(seen.comment);
    EXPECT_FALSE(seen.commentEnabled);
    EXPECT_FALSE(seen.others);
    EXPECT_TRUE(seen.commentEnabledWithIiop);
    EXPECT_EQ(Stored(), std::vector<std::string>{"GenerateComment=false"});
    EXPECT_TRUE(file->isModified());

    // Cancel keeps what is stored.
    ide::controls::TSizeableDialog::SetShownHandler([](ide::controls::TSizeableDialog& dlg) {
        // RMI is checked before Cancel, so a dialog that stored its choices anyway would show up
        // as an extra entry in the settings.
        auto& d = static_cast<TAnt_JavaFile_properties&>(dlg);
        d.CheckBoxGenerateRMI.Click();
        d.ButtonCancel.Click();
    });
    EXPECT_FALSE(ShowJavaSourceProperties(*file));
    EXPECT_EQ(Stored(), std::vector<std::string>{"GenerateComment=false"});
    // The handler is static and would otherwise be called for dialogs shown by later tests.
    ide::controls::TSizeableDialog::SetShownHandler(nullptr);

    // The menu entry: offered while the browser shows a project, disabled
    // while a compile runs, absent without a project.
    JavaSourcePropertiesHook() = [](TAnt_JavaFile& f) { return ShowJavaSourceProperties(f); };
    bool compiling = false;
    TAnt_Project* shown = project;
    // Both hooks read the local variables by reference, so changing shown or compiling is enough
    // to alter the next menu. For the same reason they are cleared before the test returns.
    hill->Hooks().BrowserProject = [&] { return shown; };
    hill->Hooks().IsCompiling = [&] { return compiling; };
    TAntMenu menu;
    file->buildContextMenu(menu, true, file);
    const TAntMenuItem* item = menu.Find("Java Source &Properties...");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->Enabled);
    EXPECT_EQ(item->Tag, 999);
    compiling = true;
    // A fresh menu for each state, so that Find cannot meet the entry of an earlier build.
    TAntMenu busy;
    file->buildContextMenu(busy, true, file);
    ASSERT_NE(busy.Find("Java Source &Properties..."), nullptr);
    EXPECT_FALSE(busy.Find("Java Source &Properties...")->Enabled);
    shown = nullptr;
    TAntMenu none;
    file->buildContextMenu(none, true, file);
    EXPECT_EQ(none.Find("Java Source &Properties..."), nullptr);
    JavaSourcePropertiesHook() = {};
    hill->Hooks().BrowserProject = {};
    hill->Hooks().IsCompiling = {};
}
