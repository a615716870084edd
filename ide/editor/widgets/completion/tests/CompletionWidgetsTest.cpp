// The completion commands on real widgets offscreen: a sample source open in
// an edit control over its project-model node, keys typed into the control,
// the member popup (shown without taking the focus, filtering, Enter, Escape,
// ".", undo of the insertion), the parameter hint of an overloaded method,
// and the screenshots of both.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/Url.h"
#include "ide/ants/WorkerActions.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/packtree/ClassTree.h"
#include "ide/ants/packtree/PackTree.h"
#include "ide/ants/tests/TreeFixture.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditorOptions.h"
#include "ide/editor/EkCommands.h"
#include "ide/editor/Highlighters.h"
#include "ide/editor/Keyboard.h"
#include "ide/editor/completion/ClassResolver.h"
#include "ide/editor/widgets/EditControl.h"
#include "ide/editor/widgets/completion/CompletionCommands.h"
#include "ide/util/PathForm.h"
#include "ide/util/Worker.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"
#include "ui/Canvas.h"

using namespace ide::editor;
namespace fs = std::filesystem;

class CompletionWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        ui::InitApplication();
        static ui::QtDispatcher dispatcher;
        if (!platform::MainDispatcher()) platform::SetMainDispatcher(&dispatcher);
        EdSetLibraryDirectory(TWEDIT_DIR);
        EditorsAddRef();
        Binding().editorOptions->SetKeymap(0);
        KbdSelectKeymap(0);
        ide::ants::RegisterFileNodes();
        hill = std::make_unique<ide::ants::TAntHill>();
        manager = std::make_unique<ide::ants::TDirectoryManager>();
        manager->ConnectZipSystem();
        fs::copy(fs::path(TW_SAMPLES_DIR) / "src", tree / "src", fs::copy_options::recursive);
        completion::TResolverPaths p;
        p.SourcePath = tree.Internal("src");
        p.ClassPath = ide::ToInternalPath(TW_JDK_STUBS);
        completion::SetResolverPathsProvider([p] { return p; });
        commands().Install();
        completion::GetKenwiseful().PreResearch = false;

        node = dynamic_cast<ide::ants::TAnt_JavaFile*>(
            hill->Factory().GetAnt((tree / "src/sample/calc/Main.java").string()));
        ASSERT_TRUE(node);
        node->IncUsage();
        form = std::make_unique<ui::Form>();
        form->SetBounds(40, 40, 640, 420);
        control = new TEditControl(form.get());
        control->SetBounds(0, 0, 640, 420);
        view = std::make_unique<TEditView>(node->GetEditBuffer());
        control->SetView(view.get());
        form->Show();
        form->Activate();
        control->SetFocus();
        ui::ProcessEvents();
    }
    void TearDown() override {
        commands().Uninstall();
        ui::ProcessEvents();
        delete control;
        view.reset();
        form.reset();
        if (node) node->DecUsage();
        completion::SetResolverPathsProvider({});
        manager.reset();
        hill.reset();
        EditorsRelease();
    }
    static TCompletionCommands& commands() { return TCompletionCommands::Instance(); }
    // A new line after `line` with the caret at its end.
    void NewLineAfter(int line, const std::string& text) {
        control->GotoPos(line, 200);
        control->RunCommand("RightOfLine");
        ui::input::PressKey(*control, ui::keys::Return);
        // The new line is indented as the one above it.
        Type(text.substr(text.find_first_not_of(' ')));
    }
    void Type(const std::string& s) {
        for (char c : s) ui::input::TypeChar(*control, c);
        ui::ProcessEvents();
    }
    void Key(uint16_t key, ui::ShiftState shift = 0) {
        ui::input::PressKey(*control, key, shift);
        ui::ProcessEvents();
    }
    // What the worker asks for on the main thread once the edit was parsed.
    void ParseDone() {
        completion::GetKenwiseful().RePopPending();
        ui::ProcessEvents();
    }
    TPopupListBox* Popup() { return commands().MemberPopup() && commands().MemberPopup()->Visible() ? commands().MemberPopup() : nullptr; }
    // The editor with the floating windows over it, as the screen shows them.
    void Shot(const std::string& name, ui::Control* floating) {
        ui::Bitmap editor = control->Grab();
        ui::Bitmap over = floating->Grab();
        ui::Point at = control->ScreenToClient({floating->BoundsRect().left, floating->BoundsRect().top});
        ui::Bitmap all(std::max(editor.Width(), at.x + over.Width()), std::max(editor.Height(), at.y + over.Height()));
        all.Fill(0xFFFFFF);
        ui::Canvas c(all);
        c.Draw(0, 0, editor);
        c.Draw(at.x, at.y, over);
        fs::create_directories(TW_SHOT_DIR);
        all.SavePng(std::string(TW_SHOT_DIR) + "/" + name + ".png");
        if (std::getenv("TW_UPDATE_DOCS")) all.SavePng(std::string(TW_DOCS_DIR) + "/" + name + ".png");
    }

    // A top-level window alone, as the screen shows it.
    void ShotOf(const std::string& name, ui::Control& window) {
        ui::Bitmap b = window.Grab();
        fs::create_directories(TW_SHOT_DIR);
        b.SavePng(std::string(TW_SHOT_DIR) + "/" + name + ".png");
        if (std::getenv("TW_UPDATE_DOCS")) b.SavePng(std::string(TW_DOCS_DIR) + "/" + name + ".png");
    }

    treefixture::Tree tree{"tw_kenwise_ui"};
    std::unique_ptr<ide::ants::TAntHill> hill;
    std::unique_ptr<ide::ants::TDirectoryManager> manager;
    ide::ants::TAnt_JavaFile* node = nullptr;
    std::unique_ptr<ui::Form> form;
    TEditControl* control = nullptr;
    std::unique_ptr<TEditView> view;
};

TEST_F(CompletionWidgets, DotListsMembersFiltersAndEnterInsertsAsOneUndoStep) {
    NewLineAfter(74, "        names");
    Type(".");
    EXPECT_EQ(control->LineText(), "        names.");
    EXPECT_TRUE(completion::GetKenwiseful().MemberListPending);
    EXPECT_FALSE(Popup());  // not before the parse
    // The parse the edit asked for is still queued after the engine took the file.
    EXPECT_GE(ide::WorkerParseRequestCount(), 1);
    ParseDone();
    TPopupListBox* popup = Popup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(control->Focused());  // the editor keeps the keyboard
    std::string shown = " " + popup->ShownText() + " ";
    for (const char* m : {"add", "contains", "elements", "reversed", "size", "hashCode"})
        EXPECT_NE(shown.find(std::string(" ") + m + " "), std::string::npos) << m;
    EXPECT_EQ(shown.find(" items "), std::string::npos);
    EXPECT_EQ(popup->MatchedIndex(), -1);
    Type("re");
    ASSERT_TRUE(Popup());
    ASSERT_GE(popup->MatchedIndex(), 0);
    EXPECT_EQ(popup->Entries()[static_cast<size_t>(popup->MatchedIndex())].first, "reversed");
    Shot("completion-member-popup", popup);
    Key(ui::keys::Return);
    EXPECT_FALSE(Popup());
    EXPECT_EQ(control->LineText(), "        names.reversed()");
    Key('Z', ui::ssCtrl);
    EXPECT_EQ(control->LineText(), "        names.re");
}

TEST_F(CompletionWidgets, EscapeFullStopAndNoMatch) {
    NewLineAfter(74, "        names.");
    ParseDone();
    ASSERT_TRUE(Popup());
    Key(ui::keys::Escape);
    EXPECT_FALSE(Popup());
    EXPECT_EQ(control->LineText(), "        names.");
    // "." inserts the matched entry and then itself, which starts a new list.
    control->RunCommand("RightOfLine");
    Key(ui::keys::Back);
    Type(".");
    ParseDone();
    Type("elem.");
    EXPECT_EQ(control->LineText(), "        names.elements().");
    // A prefix that matches nothing: Enter inserts nothing.
    Key(ui::keys::Back);
    Type(".");
    ParseDone();
    ASSERT_TRUE(Popup());
    Type("zzz");
    EXPECT_EQ(Popup()->MatchedIndex(), -1);
    Key(ui::keys::Return);
    EXPECT_EQ(control->LineText(), "        names.elements().zzz");
    // Moving the caret left of the partial name closes the list.
    Key(ui::keys::Back);
    Key(ui::keys::Back);
    Key(ui::keys::Back);
    Key(ui::keys::Back);
    Type(".");
    ParseDone();
    ASSERT_TRUE(Popup());
    Key(ui::keys::Left);
    EXPECT_FALSE(Popup());
}

TEST_F(CompletionWidgets, TypingBeforeTheParseCancelsTheList) {
    NewLineAfter(74, "        names.");
    Type("s");
    ParseDone();
    EXPECT_FALSE(Popup());
}

TEST_F(CompletionWidgets, ParameterHintOfAnOverloadedMethod) {
    NewLineAfter(47, "        \"abc\".substring");
    Type("(");
    EXPECT_EQ(control->LineText(), "        \"abc\".substring(");
    ParseDone();
    TTokenWindow* hint = commands().ParamWindow();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->Rows().size(), 2u);
    EXPECT_EQ(hint->ItemIndex(), 0);
    Shot("completion-parameter-hint", hint);
    Type("1, ");
    ASSERT_TRUE(commands().ParamWindow());
    EXPECT_EQ(hint->ItemIndex(), 1);
    Key(ui::keys::Escape);
    EXPECT_FALSE(commands().ParamWindow());
}

TEST_F(CompletionWidgets, AcceptingAMethodWithParametersOpensItsHint) {
    NewLineAfter(74, "        names.");
    ParseDone();
    ASSERT_TRUE(Popup());
    Type("ind");
    Key(ui::keys::Return);
    EXPECT_EQ(control->LineText(), "        names.indexOf()");
    EXPECT_EQ(control->CaretX(), static_cast<int>(std::string("        names.indexOf(").size()) + 1);
    ASSERT_TRUE(commands().ParamWindow());
    EXPECT_EQ(commands().ParamWindow()->Rows().size(), 1u);
    // The insertion and the caret's move are one undo step.
    Key('Z', ui::ssCtrl);
    EXPECT_EQ(control->LineText(), "        names.ind");
}

TEST_F(CompletionWidgets, CtrlSpaceListsAtOnce) {
    NewLineAfter(47, "        String.valueO");
    Key(ui::keys::Space, ui::ssCtrl);
    TPopupListBox* popup = Popup();
    ASSERT_TRUE(popup);
    ASSERT_GE(popup->MatchedIndex(), 0);
    EXPECT_EQ(popup->Entries()[static_cast<size_t>(popup->MatchedIndex())].first, "valueOf");
    // "(" accepts: the method with its parentheses, the caret between them.
    Type("(");
    EXPECT_EQ(control->LineText(), "        String.valueOf()");
    EXPECT_EQ(control->CaretX(), static_cast<int>(std::string("        String.valueOf(").size()) + 1);
}

TEST_F(CompletionWidgets, GoToDeclarationSelectsTheClassesSource) {
    std::vector<std::string> selected;
    commands().selectDeclaration = [&](const std::string& url) { selected.push_back(url); };
    // On "names" (a SortedList) in "names.size()", as a Ctrl-click asks.
    NewLineAfter(74, "        names.size();");
    control->GotoPos(75, 11);
    commands().InvokeNow(*control, 0, 0);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], "moxet:java//" + tree.Internal("src/sample/util/SortedList.java"));
    // A library class has no source to show; the own class is already shown.
    NewLineAfter(75, "        String s;");
    control->GotoPos(76, 10);
    commands().InvokeNow(*control, 0, 0);
    control->GotoPos(47, 52);  // in "SESSION", a field of String[]
    commands().InvokeNow(*control, 0, 0);
    EXPECT_EQ(selected.size(), 1u);
    commands().selectDeclaration = nullptr;
}

TEST_F(CompletionWidgets, ImportLineListsThePackage) {
    NewLineAfter(3, "import java.util");
    Type(".");
    ParseDone();
    TPopupListBox* popup = Popup();
    ASSERT_TRUE(popup);
    ASSERT_FALSE(popup->Entries().empty());
    EXPECT_EQ(popup->Entries()[0].first, "*");
    std::string shown = " " + popup->ShownText() + " ";
    for (const char* e : {" ArrayList ", " Vector ", " concurrent ", " zip "}) EXPECT_NE(shown.find(e), std::string::npos) << e;
    // The typed star matches "*"; it stays and ";" ends the line.
    Type("*");
    ASSERT_TRUE(Popup());
    EXPECT_EQ(Popup()->MatchedIndex(), 0);
    Type(";");
    EXPECT_FALSE(Popup());
    EXPECT_EQ(control->LineText(), "import java.util.*;");
    // A space after "import" lists the top-level packages.
    NewLineAfter(4, "import");
    Type(" ");
    ParseDone();
    ASSERT_TRUE(Popup());
    shown = " " + Popup()->ShownText() + " ";
    EXPECT_NE(shown.find(" java "), std::string::npos);
    EXPECT_NE(shown.find(" sample "), std::string::npos);
    Key(ui::keys::Escape);
}

TEST_F(CompletionWidgets, ContextHelpNamesTheClassPageAndTheMember) {
    std::vector<std::string> topics;
    commands().showHelp = [&](const std::string& topic) { topics.push_back(topic); };
    NewLineAfter(74, "        names.reversed(); \"abc\".length(); java.util.Map.Entry e;");
    const std::string line = control->LineText();
    auto at = [&](const char* word) { return static_cast<int>(line.find(word)) + 2; };
    for (const char* word : {"reversed", "length", "Entry"}) {
        control->GotoPos(75, at(word));
        commands().InvokeNow(*control, 5, 0);
    }
    EXPECT_EQ(topics, (std::vector<std::string>{"sample/util/SortedList.html#reversed", "java/lang/String.html#length",
                                                "java/util/Map.Entry.html"}));
    commands().showHelp = nullptr;
}

TEST_F(CompletionWidgets, AControlThatGoesTakesItsPopupsAlong) {
    NewLineAfter(74, "        names.");
    ParseDone();
    ASSERT_TRUE(Popup());
    // The editor closes while its list shows; another view of the file asks next.
    delete control;
    control = nullptr;
    view.reset();
    EXPECT_FALSE(Popup());
    view = std::make_unique<TEditView>(node->GetEditBuffer());
    control = new TEditControl(form.get());
    control->SetBounds(0, 0, 640, 420);
    control->SetView(view.get());
    control->SetFocus();
    ui::ProcessEvents();
    control->GotoPos(75, 15);
    commands().InvokeNow(*control, 1, 0);
    ASSERT_TRUE(Popup());
    Key(ui::keys::Escape);
    EXPECT_FALSE(Popup());
}

namespace {

// Opens the rows of a dotted path in the package browser with the keys and
// chooses the last one with Enter.
void ChooseInBrowser(ide::ants::TClassTree& d, const std::vector<std::string>& path) {
    int parent = -1;
    for (size_t i = 0; i < path.size(); ++i) {
        auto rows = d.ClassTree.GetProvider()->GetStates();
        // The row is looked for among the children of the row chosen before:
        // another root may hold a package of the same name.
        const int level = static_cast<int>(i) + 1;
        int row = -1;
        for (int r = parent + 1; rows && r < rows->GetCount() && row < 0; ++r) {
            if (rows->Get(r)->GetLevel() < level) break;
            if (rows->Get(r)->GetNode()->GetText() == path[i] && rows->Get(r)->GetLevel() == level) row = r;
        }
        ASSERT_GE(row, 0) << path[i];
        for (int guard = 0; d.ClassTree.Row() != row && guard < 2000; ++guard)
            ui::input::PressKey(d.ClassTree, d.ClassTree.Row() < row ? ui::keys::Down : ui::keys::Up);
        ASSERT_EQ(d.ClassTree.Row(), row);
        ui::RunFor(d.ClassTree.ChangeDelay() + 20);  // the tree tells of its new row after its delay
        if (i + 1 < path.size()) ui::input::PressKey(d.ClassTree, ui::keys::Right);
        parent = row;
    }
    ui::input::PressKey(d.ClassTree, ui::keys::Return);
}

}  // namespace

TEST_F(CompletionWidgets, ClassBrowserInATypeHeaderWritesTheClassAndImportsIt) {
    auto jdk = std::make_unique<ide::ants::TJdk>();
    jdk->Name = "JDK";
    jdk->ClassEntries = {ide::ToInternalPath(TW_JDK_STUBS)};
    ide::ants::Jdks().push_back(std::move(jdk));
    hill->DefaultPaths().SetJdk("JDK");
    hill->DefaultPaths().SetSourceEntries({tree.Internal("src")});
    const std::string header = control->GetLine(14);
    ASSERT_EQ(header, "public class Main {");
    std::vector<std::string> choose;
    bool shot = false;
    ide::controls::TSizeableDialog::SetShownHandler([&](ide::controls::TSizeableDialog& dlg) {
        auto& d = static_cast<ide::ants::TClassTree&>(dlg);
        EXPECT_TRUE(d.ClassesOnly());
        if (choose.empty()) {
            d.Button2.Click();
            return;
        }
        ChooseInBrowser(d, choose);
        if (!shot) {
            shot = true;
            ShotOf("completion-class-browser", d);
        }
        if (d.Visible()) d.Button2.Click();  // nothing was chosen
    });
    // Ctrl+Space after "extends": a class of another package of the sample,
    // written by its name and imported by a single-type import after the
    // last import.
    control->GotoPos(14, 19);
    Type("extends  ");
    Key(ui::keys::Left);
    choose = {"sample", "tree", "Node"};
    Key(ui::keys::Space, ui::ssCtrl);
    EXPECT_TRUE(shot);
    EXPECT_FALSE(Popup());
    EXPECT_EQ(control->GetLine(15), "public class Main extends Node {");
    EXPECT_EQ(control->GetLine(9), "import sample.tree.Node;");
    EXPECT_EQ(control->GetLine(10), "");
    // One undo step takes the name and the import back.
    Key('Z', ui::ssCtrl);
    EXPECT_EQ(control->GetLine(14), "public class Main extends  {");
    EXPECT_EQ(control->GetLine(9), "");
    for (int i = 0; i < 20 && control->GetLine(14) != header; ++i) Key('Z', ui::ssCtrl);
    ASSERT_EQ(control->GetLine(14), header);
    // A nested class of java.util in a member interface: Outer.Inner, and
    // the package on demand.
    NewLineAfter(14, "interface Inner extends  {}");
    control->GotoPos(15, 25);
    choose = {"java", "util", "Map$Entry"};
    Key(ui::keys::Space, ui::ssCtrl);
    EXPECT_EQ(control->GetLine(16), "interface Inner extends Map.Entry {}");
    EXPECT_EQ(control->GetLine(9), "import java.util.*;");
    // With the package imported, another class of it adds no import.
    control->GotoPos(16, 34);
    Type(", ");
    choose = {"java", "util", "Vector"};
    Key(ui::keys::Space, ui::ssCtrl);
    EXPECT_EQ(control->GetLine(16), "interface Inner extends Map.Entry, Vector {}");
    EXPECT_EQ(control->GetLine(10), "");
    // A nested class of another package: its top-level class is imported.
    control->GotoPos(16, 42);
    Type(", ");
    choose = {"java", "text", "Normalizer$Form"};
    Key(ui::keys::Space, ui::ssCtrl);
    EXPECT_EQ(control->GetLine(17), "interface Inner extends Map.Entry, Vector, Normalizer.Form {}");
    EXPECT_EQ(control->GetLine(10), "import java.text.Normalizer;");
    EXPECT_EQ(control->GetLine(11), "");
    // Right after the keyword the keyword stays.
    NewLineAfter(17, "interface Other extends {}");
    control->GotoPos(18, 24);
    choose = {"sample", "eval", "Function"};
    Key(ui::keys::Space, ui::ssCtrl);
    EXPECT_EQ(control->GetLine(19), "interface Other extends Function {}");
    EXPECT_EQ(control->GetLine(11), "import sample.eval.Function;");
    Key('Z', ui::ssCtrl);
    // Cancel writes nothing.
    control->GotoPos(17, 59);
    Type(", ");
    choose = {};
    Key(ui::keys::Space, ui::ssCtrl);
    EXPECT_EQ(control->GetLine(17), "interface Inner extends Map.Entry, Vector, Normalizer.Form,  {}");
    ide::controls::TSizeableDialog::SetShownHandler(nullptr);
    ide::ants::FreePackageTree();
    ide::ants::FreeLibraryDefinitions();
}

TEST_F(CompletionWidgets, AddImportRules) {
    TCompletionCommands& c = commands();
    // java.lang and a class without a package need none; an imported class none again.
    EXPECT_FALSE(c.AddImport(*control, "java.lang.StringBuilder"));
    EXPECT_FALSE(c.AddImport(*control, "Naked"));
    EXPECT_FALSE(c.AddImport(*control, "java.util.Enumeration"));
    EXPECT_FALSE(c.AddImport(*control, "sample.util.SortedList"));
    // java.lang's subpackages are no part of it; java.awt. and sun. come on demand.
    EXPECT_TRUE(c.AddImport(*control, "java.lang.reflect.Method"));
    EXPECT_EQ(control->GetLine(9), "import java.lang.reflect.Method;");
    EXPECT_TRUE(c.AddImport(*control, "java.awt.event.ActionEvent"));
    EXPECT_EQ(control->GetLine(10), "import java.awt.event.*;");
    EXPECT_FALSE(c.AddImport(*control, "java.awt.event.KeyEvent"));
}

TEST_F(CompletionWidgets, ListFormShowsTheObjectsInScopeAndTheMembersOfTheChosenOne) {
    EXPECT_FALSE(commands().ShowListForm({600, 100, 800, 500}));  // not without the option
    commands().options.KenwiseList = true;
    TKenwiseListForm* form = commands().ShowListForm({600, 100, 800, 500});
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->Visible());
    // In printVariables(), after "SortedList names = ...": a research pass ends with
    // the list refreshed (what the file node asks after a parse).
    NewLineAfter(74, "        ;");
    completion::GetKenwiseful().FileChanged(node, true);
    ui::ProcessEvents();
    std::vector<std::string> upper = form->UpperLB.Items();
    ASSERT_FALSE(upper.empty());
    EXPECT_EQ(upper[0], "this");
    auto has = [](const std::vector<std::string>& v, const char* x) { return std::find(v.begin(), v.end(), x) != v.end(); };
    EXPECT_TRUE(has(upper, "names"));    // a local of a sample class
    EXPECT_TRUE(has(upper, "SESSION"));  // a field of an array type
    EXPECT_TRUE(has(upper, "globals"));  // a parameter
    for (const std::string& u : upper) EXPECT_NE(u, "main");  // no methods
    EXPECT_TRUE(form->LowerLB.Items().empty());
    // Choosing "names" lists SortedList's members.
    int at = static_cast<int>(std::find(upper.begin(), upper.end(), "names") - upper.begin());
    form->UpperLB.SetItemIndex(at);
    ui::ProcessEvents();
    std::vector<std::string> lower = form->LowerLB.Items();
    EXPECT_TRUE(has(lower, "add"));
    EXPECT_TRUE(has(lower, "reversed"));
    EXPECT_FALSE(has(lower, "items"));  // private to SortedList
    ShotOf("completion-list-form", *form);
    // The next refresh keeps both selections where their texts are listed again.
    form->LowerLB.SetItemIndex(static_cast<int>(std::find(lower.begin(), lower.end(), "reversed") - lower.begin()));
    Type("int k = 0;");
    completion::GetKenwiseful().FileChanged(node, true);
    ui::ProcessEvents();
    ASSERT_GE(form->UpperLB.ItemIndex(), 0);
    EXPECT_EQ(form->UpperLB.Item(form->UpperLB.ItemIndex()), "names");
    ASSERT_GE(form->LowerLB.ItemIndex(), 0);
    EXPECT_EQ(form->LowerLB.Item(form->LowerLB.ItemIndex()), "reversed");
    EXPECT_FALSE(has(form->UpperLB.Items(), "k"));  // a primitive local
    // The title bar's close leaves it shown.
    form->Close();
    ui::ProcessEvents();
    EXPECT_TRUE(form->Visible());
    commands().options.KenwiseList = false;
}

namespace {

// The project model's resolution of a class name as a source names it, as
// the program connects it: the source's directory, package and imports.
void ConnectSourceResolution(ide::ants::TAntHill& hill) {
    auto& h = hill.Hooks();
    h.ResolvePackagePath = [](const std::string& name) { return completion::ResolvePackagePath(name); };
    h.ResolveClassInSource = [&hill](const std::string& name, const std::string& context) {
        std::string dir = ide::ants::ExtractFilePath(context);
        if (!dir.empty() && dir.back() == '\\') dir.pop_back();
        std::string package;
        std::vector<std::string> imports;
        if (auto* java = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill.Factory().FindAnt("moxet:java//" + context)))
            if (completion::TUnitRef unit = java->GetCompilationUnit(completion::levelImports)) {
                package = unit->PackageName;
                for (const auto& i : unit->Imports) imports.push_back(i.Name);
            }
        return completion::ResolveClassName(name, dir, package, &imports);
    };
}

bool Reddish(ui::Color c) { return ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60; }

}  // namespace

// Background research resolves every type name of the file; one that
// resolves to no class is painted in the error colour once the pass ended,
// and is dropped again when the file no longer uses it.
TEST_F(CompletionWidgets, AnUnresolvedTypeNameIsColouredAsAnErrorAfterResearch) {
    ConnectSourceResolution(*hill);
    ide::ants::RegisterParseRequests();
    uint64_t delay = ide::ants::TAnt_TextFile::ParseDelay();
    ide::ants::TAnt_TextFile::SetParseDelay(50);
    completion::TKenwiseful& engine = completion::GetKenwiseful();
    engine.PreResearch = true;
    ide::WorkerEndUpdate();
    // The worker ends before the engine goes, also when a check fails.
    struct StopWorker {
        ~StopWorker() {
            ide::WorkerWaitIdle(true, true, false);
            ide::WorkerShutdown();
        }
    } stopWorker;
    // Waits for the parse the edits asked for and the research pass after it.
    auto settle = [&] {
        for (int i = 0; i < 100; ++i) {
            ui::RunFor(20);
            ide::WorkerWaitIdle(true, true, false);
            // A parse that runs is neither queued nor busy: the worker names its file.
            if (node->ParseDueTime() == 0 && ide::WorkerParseRequestCount() == 0 && ide::WorkerCurrentFile() == nullptr &&
                ide::WorkerQueueLength(1) == 0)
                break;
        }
        ui::ProcessEvents();
    };
    auto element = [&](int line, int column) {
        int e = 0, flag = 0;
        EkGetAttributeAt(control->KernelView(), EkPos{static_cast<uint16_t>(column), line}, false, &e, &flag);
        return e;
    };
    // Red pixels in the cells of `length` characters from the column.
    auto redPixels = [&](int line, int column, int length) {
        ui::Bitmap b = control->Grab();
        int x0 = (column - control->LeftColumn()) * control->CellWidth() + control->TextOrigin();
        int y0 = (line - control->TopLine()) * control->CellHeight();
        int n = 0;
        for (int y = y0; y < y0 + control->CellHeight(); ++y)
            for (int x = x0; x < x0 + length * control->CellWidth(); ++x)
                if (Reddish(b.Pixel(x, y))) ++n;
        return n;
    };
    engine.RefreshEngine();  // the research the options ask for, from now on
    settle();
    // The sample's own names resolve: nothing of the file is an error.
    completion::TKenwiseSymbol s;
    for (const char* name : {"SortedList", "Interpreter", "String", "Scope"}) {
        ASSERT_TRUE(engine.FindSymbol(name, &s)) << name;
        EXPECT_EQ(s.Kind, completion::kResolved) << name;
    }
    for (int line = 1; line <= control->LineCount(); ++line) {
        std::string text = control->GetLine(line);
        for (size_t c = 0; c < text.size(); ++c) ASSERT_NE(element(line, static_cast<int>(c) + 1), 12) << line << ": " << text;
    }

    // Dotted, nested and array types that do exist are no errors either.
    NewLineAfter(47, "        java.util.Map.Entry e1 = null; Thread.State st = null; String[][] grid = {};");
    settle();
    {
        std::string text = control->GetLine(48);
        for (size_t c = 0; c < text.size(); ++c) EXPECT_NE(element(48, static_cast<int>(c) + 1), 12) << c << ": " << text;
    }
    // A local of a class that exists nowhere, typed into main().
    NewLineAfter(47, "        Nowhere gone = new Nowhere(); String kept = \"\";");
    settle();
    ASSERT_TRUE(engine.FindSymbol("Nowhere", &s));
    EXPECT_EQ(s.Kind, completion::kUnresolved);
    control->GotoPos(48, 1);  // the line's start in view
    const std::string line = control->GetLine(48);
    int first = static_cast<int>(line.find("Nowhere")) + 1, second = static_cast<int>(line.rfind("Nowhere")) + 1;
    int string = static_cast<int>(line.find("String")) + 1;
    EXPECT_EQ(element(48, first), 12);
    EXPECT_EQ(element(48, second), 12);
    EXPECT_EQ(element(48, string), 3);
    EXPECT_EQ(element(48, static_cast<int>(line.find("gone")) + 1), 3);
    EXPECT_GT(redPixels(48, first, 7), 0);
    EXPECT_EQ(redPixels(48, string, 6), 0);
    ShotOf("completion-unresolved-type", *control);

    // Without the option nothing is coloured as an error.
    SetHighlightErrors(false);
    control->UpdateScreen(true);
    EXPECT_EQ(element(48, first), 3);
    EXPECT_EQ(redPixels(48, first, 7), 0);
    SetHighlightErrors(true);

    // The line's text goes: the name is used no more and leaves the caches.
    control->GotoPos(48, 1);
    for (size_t i = 0; i < line.size(); ++i) ui::input::PressKey(*control, ui::keys::Delete);
    ui::ProcessEvents();
    ASSERT_EQ(control->GetLine(48), "");
    settle();
    EXPECT_FALSE(engine.FindSymbol("Nowhere"));
    EXPECT_TRUE(engine.FindSymbol("String"));

    ide::ants::TAnt_TextFile::SetParseDelay(delay);
    hill->Hooks().ResolveClassInSource = nullptr;
    hill->Hooks().ResolvePackagePath = nullptr;
}

// While the parameter hint shows, a caret that moves to another line has the
// worker ask for the list form at the caret's new line; without the hint the
// form stays where it was.
TEST_F(CompletionWidgets, WhileTheHintShowsTheListFormFollowsTheCaret) {
    commands().options.KenwiseList = true;
    TKenwiseListForm* form = commands().ShowListForm({600, 100, 800, 500});
    ASSERT_TRUE(form);
    ide::WorkerEndUpdate();
    NewLineAfter(74, "        names.indexOf");
    Type("(");
    ParseDone();
    ASSERT_TRUE(commands().ParamWindow());
    form->ShowKenwiseData("", 0, nullptr, "", 0);  // shows nothing yet
    Key(ui::keys::Up);  // into the line that declares names
    EXPECT_FALSE(commands().ParamWindow());  // the caret left the call
    ide::WorkerWaitIdle(true, true, false);
    ui::ProcessEvents();
    EXPECT_EQ(form->Line(), 74);
    EXPECT_EQ(form->File(), tree.Internal("src/sample/calc/Main.java"));
    EXPECT_FALSE(form->UpperLB.Items().empty());
    // No hint: the caret's moves leave the form alone.
    Key(ui::keys::Up);
    ide::WorkerWaitIdle(true, true, false);
    ui::ProcessEvents();
    EXPECT_EQ(form->Line(), 74);
    ide::WorkerShutdown();
    commands().options.KenwiseList = false;
}

// New paths of a project: the engine drops what it found (the class cache
// too) and starts again.
TEST_F(CompletionWidgets, APathChangeOfAProjectStartsTheEngineAgain) {
    tree.Write("P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                        "#0=P.jpr\r\n"
                        "sys[0].SourcePath=" + tree.Internal("src") + "\r\n");
    auto* project = dynamic_cast<ide::ants::TAnt_Project*>(hill->Factory().GetAnt("moxet:project//" + tree.Internal("P.jpr")));
    ASSERT_TRUE(project);
    project->IncUsage();
    completion::TKenwiseful& engine = completion::GetKenwiseful();
    NewLineAfter(47, "        \"abc\".");
    ParseDone();
    ASSERT_TRUE(Popup());  // resolving the literal put String into the class cache
    Key(ui::keys::Escape);
    ASSERT_GT(engine.CacheSizes()[2], 0);
    project->SetOutPath(tree.Internal("out"));
    EXPECT_EQ(engine.CacheSizes(), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(engine.CurrentFile(), node);  // the file is still followed
    // The class path and the stored paths do the same; other settings do not.
    NewLineAfter(48, "        \"abc\".");
    ParseDone();
    ASSERT_GT(engine.CacheSizes()[2], 0);
    project->SetSetting("Autosave", "1");
    EXPECT_GT(engine.CacheSizes()[2], 0);
    project->StorePaths();
    EXPECT_EQ(engine.CacheSizes()[2], 0);
    project->DecUsage();
}

// Another project made the active one (as its browser window makes it): the
// popup closes, the engine forgets its file and every class it found, and
// completion searches the new project's paths only.
TEST_F(CompletionWidgets, AnotherActiveProjectLeavesNoneOfTheOldProjectsClasses) {
    const std::string header = ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n";
    tree.Write("A/src/alpha/Alpha.java",
               "package alpha;\npublic class Alpha {\n    public static int COUNT;\n    public static void tally() {}\n}\n");
    tree.Write("A/src/alpha/UseA.java", "package alpha;\nclass UseA {\n    void f() {\n    }\n}\n");
    tree.Write("B/src/beta/Beta.java", "package beta;\npublic class Beta {\n    public static int TOTAL;\n}\n");
    tree.Write("B/src/beta/UseB.java", "package beta;\nclass UseB {\n    void g() {\n    }\n}\n");
    tree.Write("A.jpr", header + "#0=A.jpr\r\nsys[0].SourcePath=" + tree.Internal("A/src") + "\r\n");
    tree.Write("B.jpr", header + "#0=B.jpr\r\nsys[0].SourcePath=" + tree.Internal("B/src") + "\r\n");
    completion::SetResolverPathsProvider({});  // the active project's paths
    auto project = [&](const char* name) {
        auto* p = dynamic_cast<ide::ants::TAnt_Project*>(hill->Factory().GetAnt("moxet:project//" + tree.Internal(name)));
        if (p) p->IncUsage();
        return p;
    };
    auto source = [&](const char* rel) {
        auto* f = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill->Factory().GetAnt((tree / rel).string()));
        if (f) f->IncUsage();
        return f;
    };
    ide::ants::TAnt_Project* a = project("A.jpr");
    ide::ants::TAnt_Project* b = project("B.jpr");
    ide::ants::TAnt_JavaFile* useA = source("A/src/alpha/UseA.java");
    ide::ants::TAnt_JavaFile* useB = source("B/src/beta/UseB.java");
    ASSERT_TRUE(a && b && useA && useB);
    completion::TKenwiseful& engine = completion::GetKenwiseful();
    auto shown = [&] { return Popup() ? " " + Popup()->ShownText() + " " : std::string(); };

    hill->ProjectList().SetActiveProject(a);
    auto viewA = std::make_unique<TEditView>(useA->GetEditBuffer());
    control->SetView(viewA.get());
    NewLineAfter(3, "        alpha.Alpha.");
    ParseDone();
    ASSERT_TRUE(Popup()) << control->LineText();
    EXPECT_NE(shown().find(" COUNT "), std::string::npos) << shown();
    EXPECT_NE(shown().find(" tally "), std::string::npos) << shown();
    EXPECT_GT(engine.CacheSizes()[2], 0);  // alpha.Alpha in the class cache

    hill->ProjectList().SetActiveProject(b);
    EXPECT_FALSE(Popup());
    EXPECT_EQ(engine.CurrentFile(), nullptr);
    EXPECT_EQ(engine.CacheSizes(), (std::vector<int>{0, 0, 0, 0}));

    auto viewB = std::make_unique<TEditView>(useB->GetEditBuffer());
    control->SetView(viewB.get());
    NewLineAfter(3, "        alpha.Alpha.");
    ParseDone();
    EXPECT_FALSE(Popup()) << "the old project's class is still listed:" << shown();
    EXPECT_EQ(engine.CurrentFile(), useB);
    NewLineAfter(4, "        alpha.");
    ParseDone();
    EXPECT_EQ(shown().find(" Alpha "), std::string::npos) << shown();
    Key(ui::keys::Escape);
    NewLineAfter(5, "        beta.Beta.");
    ParseDone();
    ASSERT_TRUE(Popup()) << control->LineText();
    EXPECT_NE(shown().find(" TOTAL "), std::string::npos) << shown();
    Key(ui::keys::Escape);
    // The same project again: nothing is forgotten.
    std::vector<int> sizes = engine.CacheSizes();
    hill->ProjectList().SetActiveProject(b);
    EXPECT_EQ(engine.CacheSizes(), sizes);
    EXPECT_EQ(engine.CurrentFile(), useB);

    control->SetView(view.get());
    engine.SetCurrentFile(nullptr);
    hill->ProjectList().SetActiveProject(nullptr);
    viewA.reset();
    viewB.reset();
    for (ide::ants::TAnt* n : std::initializer_list<ide::ants::TAnt*>{useA, useB, a, b}) n->DecUsage();
}
