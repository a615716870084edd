// The stock viewers on real nodes, buffers and widgets (offscreen): one
// buffer for a file shown in two panes, closing in every order; the HTML
// viewer with the sample's page (anchors and links clicked with the mouse);
// the twin viewer switching between source and page; the documentation page
// of a Java source; the empty viewer; printing a node through its viewer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "WidgetFixture.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntViewer.h"
#include "ide/ants/Directory.h"
#include "ide/util/Directory.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/filenodes/TextFileNode.h"
#include "ide/common/printing/PrintSel.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/completion/engine/Kenwiseful.h"
#include "ide/util/PathForm.h"
#include "ide/util/Worker.h"
#include "ide/util/PathList.h"
#include "ide/views/PaneControls.h"
#include "ide/views/StockEditor.h"
#include "ide/views/StockHtml.h"
#include "ide/views/StockTwin.h"
#include "ide/views/ViewerServices.h"
#include "ui/Application.h"
#include "ui/Printer.h"

using namespace ide::ants;
using namespace ide::views;
namespace fs = std::filesystem;

namespace {

struct Tabs : IPaneTabs {
    std::vector<std::string> texts;
    int selected = -1;
    std::function<void(int, bool&)> changing;
    void SetVisible(bool) override {}
    int Count() override { return static_cast<int>(texts.size()); }
    void Add(const std::string& t) override { texts.push_back(t); }
    void Delete(int i) override { texts.erase(texts.begin() + i); }
    void SetText(int i, const std::string& t) override { texts[i] = t; }
    void Clear() override { texts.clear(); }
    // As a click on a tab: the viewer may keep the old one.
    void Select(int i) override {
        bool allow = true;
        if (changing) changing(i, allow);
        if (allow) selected = i;
    }
    int Selected() override { return selected; }
    void Adjust() override {}
    void SetChangingHandler(std::function<void(int, bool&)> h) override { changing = std::move(h); }
};

struct Status : IPaneStatus {
    std::string panels[3];
    void SetVisible(bool) override {}
    void SetPanelText(int i, const std::string& t) override {
        if (i >= 0 && i < 3) panels[i] = t;
    }
};

// A pane inside a form, with its tab row and status line.
struct Pane {
    explicit Pane(ui::Control* parent) : control(parent) { control.SetBounds(0, 0, 600, 400); }
    ui::Control control;
    Tabs tabs;
    Status status;
};

class ViewersTest : public edtest::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        hill = std::make_unique<TAntHill>();
        RegisterFileNodes();
        RegisterStockViewers();
        formPtr = std::make_unique<ui::Form>();
        formPtr->SetBounds(20, 20, 1240, 420);
        pane1 = std::make_unique<Pane>(formPtr.get());
        pane2 = std::make_unique<Pane>(formPtr.get());
        pane2->control.SetBounds(620, 0, 600, 400);
        for (Pane* p : {pane1.get(), pane2.get()})
            List().RegisterPane(&p->control, true, &p->status, &p->tabs, nullptr, nullptr);
        formPtr->Show();
        ViewerServices() = {};
        ViewerServices().message = [this](const std::string& c, const std::string& t) { messages.push_back(c + ": " + t); };
        ViewerServices().openTarget = [this](const std::string& t) { opened.push_back(t); };
        ViewerServices().openOutside = [this](const std::string& t) { outside.push_back(t); };
        ViewerServices().toggleCurtain = [this] { ++curtains; };
        fs::copy(TW_SAMPLES_DIR, dir_ / "samples", fs::copy_options::recursive);
    }
    void TearDown() override {
        for (TAnt* n : held) n->DecUsage();
        held.clear();
        List().UnregisterPane(&pane1->control);
        List().UnregisterPane(&pane2->control);
        pane1.reset();
        pane2.reset();
        formPtr.reset();
        ViewerServices() = {};
        hill.reset();
        WidgetTest::TearDown();
    }
    TAntViewList& List() { return hill->ViewList(); }
    TAnt* Node(const std::string& rel) {
        TAnt* n = hill->Factory().GetAnt(ide::ToInternalPath((dir_ / rel).string()));
        n->IncUsage();
        held.push_back(n);
        return n;
    }
    TAntViewer* Show(TAnt* node, Pane& p) {
        TAntViewer* v = List().ShowAnt(node, &p.control, true, false, false);
        ui::ProcessEvents();
        return v;
    }
    void Shot(ui::Control& c, const std::string& name) {
        fs::create_directories(TW_SHOT_DIR);
        c.Grab().SavePng(std::string(TW_SHOT_DIR) + "/" + name + ".png");
    }
    // Clicks the link text in the pane's HTML view as a user does.
    void ClickLink(ui::HtmlView& view, const std::string& text) {
        ui::Rect r = view.LinkRect(text);
        ASSERT_FALSE(r.IsEmpty()) << text;
        int x = r.left + 3, y = (r.top + r.bottom) / 2;
        ui::input::MouseMove(view, x, y);
        ui::input::Click(view, x, y);
        ui::ProcessEvents();
    }
    std::unique_ptr<TAntHill> hill;
    std::unique_ptr<ui::Form> formPtr;
    std::unique_ptr<Pane> pane1, pane2;
    std::vector<TAnt*> held;
    std::vector<std::string> messages, opened, outside;
    int curtains = 0;
};

TEST_F(ViewersTest, AFileInTwoPanesSharesOneBufferAndClosesInEveryOrder) {
    enum Order { FirstThenSecond, SecondThenFirst, NodeGoes, PaneGoes };
    for (Order order : {FirstThenSecond, SecondThenFirst, NodeGoes, PaneGoes}) {
        SCOPED_TRACE(order);
        TAnt* node = Node("samples/src/sample/util/Strings.java");
        auto* t1 = dynamic_cast<TStockTwinEditorAndHTML*>(Show(node, *pane1));
        auto* t2 = dynamic_cast<TStockTwinEditorAndHTML*>(Show(node, *pane2));
        ASSERT_TRUE(t1 && t2);
        ASSERT_NE(t1, t2);
        TStockEditor* e1 = t1->EditorPage();
        TStockEditor* e2 = t2->EditorPage();
        EXPECT_EQ(e1->Buffer(), e2->Buffer());
        EXPECT_EQ(e1->Buffer(), static_cast<TAnt_TextFile*>(node)->GetEditBuffer());
        EXPECT_NE(e1->EditView(), e2->EditView());  // a view each
        // Typing in one pane shows in the other.
        e1->Editor()->SetFocus();
        e1->Editor()->GotoPos(1, 1);
        ui::input::TypeChar(*e1->Editor(), 'Q');
        ui::ProcessEvents();
        EXPECT_EQ(e2->GetLineText(1).substr(0, 1), "Q");
        EXPECT_TRUE(node->isModified());
        // The same node shown again in a pane is its one viewer.
        EXPECT_EQ(Show(node, *pane1), t1);
        switch (order) {
            case FirstThenSecond:
                List().DropAntFromPane(&pane1->control, node);
                EXPECT_EQ(e2->GetLineText(1).substr(0, 1), "Q");
                List().DropAntFromPane(&pane2->control, node);
                break;
            case SecondThenFirst:
                List().DropAntFromPane(&pane2->control, node);
                ui::input::TypeChar(*e1->Editor(), 'R');
                EXPECT_EQ(e1->GetLineText(1).substr(0, 2), "QR");
                List().DropAntFromPane(&pane1->control, node);
                break;
            case NodeGoes:
                List().DropNodeViewers(node);
                break;
            case PaneGoes:
                List().UnregisterPane(&pane1->control);
                List().UnregisterPane(&pane2->control);
                for (Pane* p : {pane1.get(), pane2.get()})
                    List().RegisterPane(&p->control, true, &p->status, &p->tabs, nullptr, nullptr);
                break;
        }
        ui::ProcessEvents();
        EXPECT_EQ(List().FindViewer(&pane1->control, node), nullptr);
        EXPECT_EQ(List().FindViewer(&pane2->control, node), nullptr);
        // The buffer stays with its node, edit and all.
        EXPECT_EQ(static_cast<TAnt_TextFile*>(node)->GetEditBuffer()->CreateReader()->Text()[0], 'Q');
        node->setModified(false);
    }
}

TEST_F(ViewersTest, TheSamplePageWithAnchorsAndLinks) {
    fs::path cwd = fs::current_path();
    TAnt* page = Node("samples/doc/calc.html");
    auto* twin = dynamic_cast<TStockTwinEditorAndHTML*>(Show(page, *pane1));
    ASSERT_TRUE(twin);
    // Relative names resolve against the page's folder; the process's directory stays.
    EXPECT_EQ(fs::current_path(), cwd);
    EXPECT_EQ(fs::path(ide::ToNativePath(twin->HtmlPage()->BaseDirectory()) + "/").lexically_normal(),
              (dir_ / "samples/doc/").lexically_normal());
    EXPECT_EQ(pane1->tabs.texts, (std::vector<std::string>{"View", "Source"}));
    EXPECT_EQ(pane1->tabs.selected, 0);
    EXPECT_FALSE(twin->SourceShown());
    TStockMasterHTMLViewer* m = twin->HtmlPage()->HtmlMaster();
    ASSERT_TRUE(m);
    ui::HtmlView& view = m->View();
    EXPECT_TRUE(view.Visible());
    EXPECT_NE(view.PlainText().find("The line calculator"), std::string::npos);
    EXPECT_TRUE(view.HasAnchor("ops"));
    formPtr->SetBounds(20, 20, 1240, 300);
    ui::ProcessEvents();
    Shot(*formPtr, "viewers-html-page");
    // A link to an anchor of the page scrolls the view; the IDE leaves it to the view.
    EXPECT_EQ(view.ScrollPosition(), 0);
    ClickLink(view, "Functions");
    EXPECT_GT(view.ScrollPosition(), 0);
    EXPECT_TRUE(opened.empty());
    // A link to a file of the project opens it in the IDE.
    view.ScrollToTop();
    ui::ProcessEvents();
    ClickLink(view, "Main.java");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], ide::ToInternalPath((dir_ / "samples/src/sample/calc/Main.java").string()));
    // Web links go outside, moxet commands run, missing files are named.
    EXPECT_TRUE(m->HotSpotClick("http://example.org/calc"));
    EXPECT_EQ(outside, (std::vector<std::string>{"http://example.org/calc"}));
    EXPECT_TRUE(m->HotSpotClick("moxet:command//zoom"));
    EXPECT_EQ(curtains, 1);
    EXPECT_TRUE(m->HotSpotClick("moxet:command//unknown"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(m->HotSpotClick("nope.html"));
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Invalid link \"nope.html\"."}));
    EXPECT_EQ(opened.size(), 1u);
    // Find, and the box when nothing matches (the view stays).
    messages.clear();
    m->FindNext("gcd", false);
    EXPECT_EQ(view.SelectedText(), "gcd");
    m->FindNext("no such words", false);
    EXPECT_EQ(messages, (std::vector<std::string>{"Information: Search string 'no such words' not found"}));
    EXPECT_EQ(view.SelectedText(), "gcd");
    // The HTML view takes Select All and Copy, not the editor's commands.
    EXPECT_TRUE(List().Handlers().selectAll);
    EXPECT_TRUE(List().Handlers().copy);
    EXPECT_FALSE(List().Handlers().paste);
}

TEST_F(ViewersTest, TheTwinSwitchesBetweenPageAndSourceAndRendersEditsAgain) {
    TAnt* page = Node("samples/doc/calc.html");
    auto* twin = dynamic_cast<TStockTwinEditorAndHTML*>(Show(page, *pane1));
    ASSERT_TRUE(twin);
    TStockMasterHTMLViewer* m = twin->HtmlPage()->HtmlMaster();
    int loads = m->Loads();
    pane1->tabs.Select(1);  // "Source"
    ui::ProcessEvents();
    EXPECT_TRUE(twin->SourceShown());
    EXPECT_EQ(pane1->tabs.selected, 1);
    EXPECT_FALSE(m->View().Visible());
    TStockEditor* e = twin->EditorPage();
    ASSERT_TRUE(e->Editor());
    EXPECT_TRUE(e->Editor()->Visible());
    EXPECT_EQ(e->GetLineText(1), "<html>");
    EXPECT_TRUE(List().Handlers().paste);  // the editor's commands now
    Shot(*formPtr, "viewers-html-source");
    // Back to the page without an edit: no new rendering.
    pane1->tabs.Select(0);
    ui::ProcessEvents();
    EXPECT_FALSE(twin->SourceShown());
    EXPECT_EQ(m->Loads(), loads);
    // An edit in the source shows on the page.
    pane1->tabs.Select(1);
    e->Editor()->SetFocus();
    e->Editor()->GotoPos(4, 1);
    for (char c : std::string("<p>Edited here</p>")) ui::input::TypeChar(*e->Editor(), c);
    pane1->tabs.Select(0);
    ui::ProcessEvents();
    EXPECT_EQ(m->Loads(), loads + 1);
    EXPECT_NE(m->View().PlainText().find("Edited here"), std::string::npos);
    page->setModified(false);
}

TEST_F(ViewersTest, AJavaSourceOffersSourceDesignersAndDocWithTheFallbackPage) {
    TAnt* main = Node("samples/src/sample/calc/Main.java");
    auto* twin = dynamic_cast<TStockTwinEditorAndHTML*>(Show(main, *pane1));
    ASSERT_TRUE(twin);
    EXPECT_EQ(pane1->tabs.texts, (std::vector<std::string>{"Source", "Design", "Bean", "Doc"}));
    EXPECT_TRUE(twin->SourceShown());
    EXPECT_EQ(twin->GetLineText(1), "package sample.calc;");
    pane1->tabs.Select(3);
    ui::ProcessEvents();
    EXPECT_FALSE(twin->SourceShown());
    EXPECT_NE(twin->HtmlPage()->HtmlMaster()->View().PlainText().find("No documentation was found"), std::string::npos);
    // With documentation on the path: the class's page, found by package folders.
    fs::create_directories(dir_ / "api/sample/calc");
    std::ofstream(dir_ / "api/sample/calc/Main.html") << "<html><body><a name=\"_top_\">Class Main</a></body></html>";
    ide::ants::TDirectoryManager directories;
    ide::SetDirectoryCache(&directories);
    ViewerServices().defaultDocPath = [this] { return ide::ToInternalPath((dir_ / "api").string()); };
    List().DropAntFromPane(&pane1->control, main);
    auto* twin2 = dynamic_cast<TStockTwinEditorAndHTML*>(Show(main, *pane1));
    ASSERT_TRUE(twin2);
    pane1->tabs.Select(3);
    ui::ProcessEvents();
    EXPECT_NE(twin2->HtmlPage()->HtmlMaster()->View().PlainText().find("Class Main"), std::string::npos);
    EXPECT_TRUE(twin2->GotoAnchor("_top_"));
    List().DropAntFromPane(&pane1->control, main);
    ide::SetDirectoryCache(nullptr);
}

// The designer pages of a Java source, reached by their tabs: refused while a
// compile runs, nothing without a current node in the browser, and shown
// (no designer on the Java side in this test: empty hosts) with the edit
// commands of the visual designer and the completion engine's research of
// the file paused until the source page is back.
TEST_F(ViewersTest, TheDesignerPagesAreRefusedWhileCompilingAndPauseCompletion) {
    TAnt* main = Node("samples/src/sample/calc/Main.java");
    auto* twin = dynamic_cast<TStockTwinEditorAndHTML*>(Show(main, *pane1));
    ide::editor::completion::TKenwiseful engine;
    SetCompletionEngine(&engine);
    engine.SetCurrentFile(main);
    ASSERT_TRUE(twin && twin->DesignPage() && twin->BeanPage());
    ASSERT_EQ(twin->DesignPageIndex(), 1);
    ASSERT_EQ(twin->BeanPageIndex(), 2);
    bool compiling = true, hasCurrent = true;
    ViewerServices().isCompiling = [&] { return compiling; };
    ViewerServices().contextHasCurrent = [&] { return hasCurrent; };
    pane1->tabs.Select(1);
    EXPECT_EQ(messages, std::vector<std::string>{"Error: Cannot switch to designer while compiling."});
    EXPECT_TRUE(twin->SourceShown());
    compiling = false;
    hasCurrent = false;
    pane1->tabs.Select(1);
    EXPECT_TRUE(twin->SourceShown());  // the browser has no current node
    EXPECT_FALSE(engine.ResearchSuspended());

    hasCurrent = true;
    pane1->tabs.Select(1);
    ui::ProcessEvents();
    EXPECT_EQ(twin->Current(), twin->DesignPage());
    EXPECT_TRUE(engine.ResearchSuspended());
    auto* design = dynamic_cast<ide::designer::TJavaDesignerMaster*>(twin->DesignPage()->Master());
    ASSERT_TRUE(design);
    EXPECT_TRUE(design->ViewerHost()->Visible());
    EXPECT_EQ(design->ViewerWindow, 0u);
    EXPECT_TRUE(List().Handlers().cut);
    EXPECT_FALSE(List().Handlers().selectAll);
    EXPECT_FALSE(List().Handlers().find);

    pane1->tabs.Select(2);
    EXPECT_EQ(twin->Current(), twin->BeanPage());
    EXPECT_FALSE(design->ViewerHost()->Visible());
    EXPECT_FALSE(List().Handlers().cut);

    pane1->tabs.Select(0);
    EXPECT_TRUE(twin->SourceShown());
    EXPECT_FALSE(engine.ResearchSuspended());
    EXPECT_TRUE(List().Handlers().undo);
    List().DropAntFromPane(&pane1->control, main);
    // The research queued on resuming holds the node: dropped, as no worker runs here.
    engine.SetCurrentFile(nullptr);
    ide::WorkerFlush(true, true, false);
    SetCompletionEngine(nullptr);
}

TEST_F(ViewersTest, TheEmptyViewerClearsTabsAndCommands) {
    TAnt* text = Node("samples/README.md");
    Show(text, *pane1);
    EXPECT_EQ(pane1->tabs.texts, (std::vector<std::string>{"Source"}));
    EXPECT_TRUE(List().Handlers().undo);
    TAnt* folder = hill->Factory().GetAnt("moxet:folder//\\x\\Empty");
    folder->IncUsage();
    held.push_back(folder);
    TAntViewer* v = Show(folder, *pane1);
    EXPECT_NE(dynamic_cast<TStockEmpty*>(v), nullptr);
    EXPECT_TRUE(pane1->tabs.texts.empty());
    EXPECT_FALSE(List().Handlers().undo);
    EXPECT_FALSE(List().Handlers().find);
}

TEST_F(ViewersTest, ANodePrintsThroughItsViewer) {
    TAnt* main = Node("samples/src/sample/calc/Main.java");
    EXPECT_THROW(main->print(), EAntError);  // not shown anywhere
    Show(main, *pane1);
    std::string pdf = Path("main.pdf");
    ui::SetPrintToFile(pdf);
    bool offered = false;
    ide::printing::SetPrintDialogExecutor([&](ide::printing::TPrintSelDlg& d) {
        // The defaults each time: syntax print and wrap on, the rest off.
        offered = d.cbSyntaxPrint.Checked() && d.cbWrapLines.Checked() && !d.cbHeader.Checked() &&
                  !d.cbLineNumbers.Checked() && !d.cbColor.Checked();
        return 1;
    });
    main->print();
    ide::printing::SetPrintDialogExecutor(nullptr);
    ui::SetPrintToFile("");
    EXPECT_TRUE(offered);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_GT(fs::file_size(pdf), 1000u);
}

// Finds an element node by its display name below the list.
TAnt* FindElement(const std::vector<TAnt*>* list, const std::string& name) {
    if (!list) return nullptr;
    for (TAnt* n : *list) {
        if (n->DisplayName() == name) return n;
        if (TAnt* found = FindElement(n->getChildren(), name)) return found;
    }
    return nullptr;
}

TEST_F(ViewersTest, AnElementMovesTheSourceOrFindsItsAnchorInTheDocumentation) {
    fs::create_directories(dir_ / "src/p");
    std::ofstream(dir_ / "src/p/Bean.java") << "package p;\n\npublic class Bean {\n    private String name;\n\n"
                                                "    public String getName() {\n        return name;\n    }\n\n"
                                                "    public void addFooListener(Object l) {\n    }\n}\n";
    std::string filler;
    for (int i = 0; i < 120; ++i) filler += "<p>filler line " + std::to_string(i) + "</p>\n";
    fs::create_directories(dir_ / "api");
    std::ofstream(dir_ / "api/p.Bean.html") << "<html><body><a name=\"_top_\">Class Bean</a>" << filler
                                            << "<a name=\"Name\">name</a>" << filler << "<a name=\"Foo\">foo</a>"
                                            << filler << "</body></html>";
    ide::ants::TDirectoryManager directories;
    ide::SetDirectoryCache(&directories);
    ViewerServices().defaultDocPath = [this] { return ide::ToInternalPath((dir_ / "api").string()); };
    TAnt* bean = Node("src/p/Bean.java");
    bean->viewed();
    TAnt* getName = FindElement(bean->getStructure(), "getName()");
    TAnt* addFoo = FindElement(bean->getStructure(), "addFooListener(Object)");
    TAnt* cls = FindElement(bean->getStructure(), "Bean");
    ASSERT_TRUE(getName && addFoo && cls);
    auto* twin = dynamic_cast<TStockTwinEditorAndHTML*>(Show(bean, *pane1));
    ASSERT_TRUE(twin);
    // On the source page an element moves the cursor to its line and marks it.
    TAntViewer* child = Show(getName, *pane1);
    ASSERT_NE(dynamic_cast<TStockEditorChild*>(child), nullptr);
    EXPECT_EQ(List().GetCurrentViewer(&pane1->control), twin);  // the element viewer never becomes current
    EXPECT_EQ(twin->GetCaretLine(), 6);
    EXPECT_EQ(twin->EditorPage()->Buffer()->LocatedLine(), 6);
    // On the documentation: getName() finds #Name, addFooListener(Object) #Foo, the class #_top_.
    pane1->tabs.Select(twin->HtmlPageIndex());
    ui::ProcessEvents();
    ui::HtmlView& view = twin->HtmlPage()->HtmlMaster()->View();
    ASSERT_NE(view.PlainText().find("Class Bean"), std::string::npos);
    Show(getName, *pane1);
    int atName = view.ScrollPosition();
    EXPECT_GT(atName, 0);
    Show(addFoo, *pane1);
    EXPECT_GT(view.ScrollPosition(), atName);
    Show(cls, *pane1);
    EXPECT_LT(view.ScrollPosition(), atName);  // back at the top of the class
    List().DropAntFromPane(&pane1->control, getName);
    List().DropAntFromPane(&pane1->control, addFoo);
    List().DropAntFromPane(&pane1->control, cls);
    List().DropAntFromPane(&pane1->control, bean);
    ide::SetDirectoryCache(nullptr);
}

TEST_F(ViewersTest, AnImageShowsOnItsPageOnceAndThePagePrints) {
    ui::Bitmap picture(40, 30);
    picture.Fill(0x3366CC);
    ASSERT_TRUE(picture.SavePng((dir_ / "dot.png").string()));
    TAnt* image = Node("dot.png");
    auto* v = dynamic_cast<TStockHTMLViewer*>(Show(image, *pane1));
    ASSERT_TRUE(v);
    TStockMasterHTMLViewer* m = v->HtmlMaster();
    EXPECT_EQ(pane1->tabs.texts, (std::vector<std::string>{"Viewer"}));
    int loads = m->Loads();
    Show(Node("samples/README.md"), *pane1);
    Show(image, *pane1);
    EXPECT_EQ(m->Loads(), loads);  // shown again without a change: not rendered again
    // The page prints through the dialog, its options disabled.
    std::string pdf = Path("page.pdf");
    ui::SetPrintToFile(pdf);
    bool disabled = false;
    ide::printing::SetPrintDialogExecutor([&](ide::printing::TPrintSelDlg& d) {
        disabled = !d.cbHeader.Enabled() && !d.ebMargin.Enabled();
        return 1;
    });
    image->print();
    ide::printing::SetPrintDialogExecutor(nullptr);
    ui::SetPrintToFile("");
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(fs::exists(pdf));
}

TEST_F(ViewersTest, TheEditorMasterGoesToLinesBodiesAndColumnsWithinTheirBounds) {
    std::string text;
    for (int i = 1; i <= 11; ++i) text += "// line " + std::to_string(i) + "\n";
    text += "    void m() {\n        int x;\n    }\n";
    std::ofstream(dir_ / "Body.txt") << text;
    auto* e = dynamic_cast<TStockEditor*>(Show(Node("Body.txt"), *pane1));
    ASSERT_TRUE(e);
    TStockMasterEditor* m = e->EditorMaster();
    for (int line : {0, -5}) {
        m->ShowLine(20);
        m->ShowLine(line);
        EXPECT_EQ(m->GetCaretLine(), 1) << line;
    }
    // The first "{" from line 5 on is on line 12 after four blanks: block indent 2 puts the cursor at 13:7.
    m->ShowBody(5);
    EXPECT_EQ(m->GetCaretLine(), 13);
    EXPECT_EQ(m->GetCaretColumn(), 7);
    m->ShowBody(14);  // no "{" up to the end: the line itself
    EXPECT_EQ(m->GetCaretLine(), 14);
    EXPECT_EQ(m->GetCaretColumn(), 1);
    for (int x : {-100000, -1, 0, 5, 100000000}) {
        int c = m->PixelToColumn(x);
        EXPECT_GE(c, 1) << x;
        EXPECT_LE(c, 1025) << x;
    }
    EXPECT_EQ(m->PixelToLine(0), m->Editor().TopLine());
}

}  // namespace
