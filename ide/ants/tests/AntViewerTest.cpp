// The view list's contract with viewers of its own kind in this test: one
// viewer per node and pane, the current viewer and the focus rule,
// prepare-only, kept viewers, shared masters and their show counts.
#include <gtest/gtest.h>

#include "ide/ants/AntHill.h"
#include "ide/ants/AntViewer.h"
#include "ide/util/PathForm.h"
#include "platform/testing/TempDir.h"

using namespace ide::ants;

namespace {

// Collects the calls in their order. It is global because viewers still write to it from their
// destructors, and SetUp empties it for each test.
std::vector<std::string> gLog;

// Its show and hide write to the log too, so a test that compares the whole log also fails on an
// unexpected call to the master.
struct FakeMaster : TAntMasterViewer {
    using TAntMasterViewer::TAntMasterViewer;
    void show() override {
        TAntMasterViewer::show();
        gLog.push_back("master show " + GetName());
    }
    void hide() override {
        TAntMasterViewer::hide();
        gLog.push_back("master hide " + GetName());
    }
};

struct Viewer : TAntViewer {
    Viewer(TAnt* n, TPaneControl* p, std::string kind, bool current) : TAntViewer(n, p), kind(kind), current(current) {}
    // Reads the node's name, so a viewer has to be freed before its node.
    ~Viewer() override { gLog.push_back("free " + GetAnt()->DisplayName()); }
    std::string kind;
    bool current;
    // Viewers of one kind in one pane name the same master and so share it.
    std::string getMasterName() override { return kind; }
    // Makes the master for this kind and pane and attaches it to this viewer; other viewers of the
    // kind are expected to reuse it.
    TAntMasterViewer* createMasterViewer() override {
        auto* m = new FakeMaster(kind, GetPaneControl());
        setMaster(m);
        return m;
    }
    void show() override {
        TAntViewer::show();
        gLog.push_back("show " + GetAnt()->DisplayName());
    }
    void hide() override {
        TAntViewer::hide();
        gLog.push_back("hide " + GetAnt()->DisplayName());
    }
    // Only the focus request is logged, as a trailing " focus"; the second flag is ignored.
    void activate(bool takeFocus, bool) override {
        gLog.push_back(std::string("activate ") + GetAnt()->DisplayName() + (takeFocus ? " focus" : ""));
    }
    bool canBecomeCurrent() override { return current; }
};

// Keeps the tabs in memory, so tests can read the texts, the selection and the visibility
// directly.
struct Tabs : IPaneTabs {
    std::vector<std::string> texts;
    int selected = -1;
    bool visible = false;
    std::function<void(int, bool&)> changing;
    void SetVisible(bool v) override { visible = v; }
    int Count() override { return static_cast<int>(texts.size()); }
    void Add(const std::string& t) override { texts.push_back(t); }
    void Delete(int i) override { texts.erase(texts.begin() + i); }
    void SetText(int i, const std::string& t) override { texts[i] = t; }
    void Clear() override { texts.clear(); }
    // The handler may refuse by setting allow to false, and the selection then stays as it was.
    // Without a handler each selection is accepted.
    void Select(int i) override {
        bool allow = true;
        if (changing) changing(i, allow);
        if (allow) selected = i;
    }
    int Selected() override { return selected; }
    void Adjust() override {}
    void SetChangingHandler(std::function<void(int, bool&)> h) override { changing = std::move(h); }
};

class AntViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        // Text nodes get an "A" viewer, Java nodes a "B" viewer that never becomes current.
        RegisterViewerMaker(AntKind::TextFile, [](TAnt* n, TPaneControl* p, bool) { return new Viewer(n, p, "A", true); });
        RegisterViewerMaker(AntKind::JavaFile, [](TAnt* n, TPaneControl* p, bool) { return new Viewer(n, p, "B", false); });
        // No fallback maker is registered, so only the kinds given above get viewers.
        RegisterDefaultViewerMaker(nullptr);
        for (const char* name : {"a.txt", "b.txt", "c.java"}) platform::testfiles::WriteFile(dir / name, "x");
        a = Node("a.txt");
        b = Node("b.txt");
        c = Node("c.java");
    }
    void TearDown() override {
        // The panes go before the nodes, since a viewer freed later would read the name of a node
        // already released.
        hill.ViewList().UnregisterPane(pane);
        hill.ViewList().UnregisterPane(pane2);
        for (TAnt* n : {a, b, c}) n->DecUsage();
        // Makers are not tied to this fixture's hill, so they are withdrawn here.
        RegisterViewerMaker(AntKind::TextFile, nullptr);
        RegisterViewerMaker(AntKind::JavaFile, nullptr);
    }
    // Takes a usage that the caller has to give back. The display name is set so that the log
    // shows just the file name.
    TAnt* Node(const char* name) {
        TAnt* n = hill.Factory().GetAnt(ide::ToInternalPath((dir / name).string()));
        n->IncUsage();
        n->SetDisplayName(name);
        return n;
    }
    platform::testfiles::TempDir dir{"tw_viewers"};
    TAntHill hill;
    TAntViewList& list = hill.ViewList();
    // Made-up addresses: the panes serve as identities here and no control stands behind them, so
    // nothing may look inside them.
    TPaneControl* pane = reinterpret_cast<TPaneControl*>(0x1000);
    TPaneControl* pane2 = reinterpret_cast<TPaneControl*>(0x2000);
    TAnt *a = nullptr, *b = nullptr, *c = nullptr;
    Tabs tabs;
};

TEST_F(AntViewerTest, OneViewerPerNodeAndTheCurrentOneWithTheFocusRule) {
    list.RegisterPane(pane, false, nullptr, &tabs, nullptr, nullptr);
    bool focusInPane = true;
    // The variable is captured by reference, so the test can move the focus away later without
    // setting the hook again.
    list.FocusInPane = [&](TPaneControl* p) { return p == pane && focusInPane; };
    TAntViewer* va = list.ShowAnt(a, pane, true, false, false);
    // No previous viewer: the new one does not take the focus.
    EXPECT_EQ(gLog, (std::vector<std::string>{"show a.txt", "activate a.txt"}));
    EXPECT_EQ(list.ShowAnt(a, pane, true, false, false), va);
    EXPECT_EQ(list.FindViewer(pane, a), va);
    gLog.clear();
    TAntViewer* vb = list.ShowAnt(b, pane, true, false, false);
    // The focus was in the pane and a viewer was current there, so the new one takes it over. The
    // old viewer is hidden before the new one is shown.
    EXPECT_EQ(gLog, (std::vector<std::string>{"hide a.txt", "show b.txt", "activate b.txt focus"}));
    EXPECT_EQ(list.GetCurrentViewer(pane), vb);
    // Both share the one "A" master, which stays shown while one of them is.
    EXPECT_EQ(va->Master(), vb->Master());
    // Two viewers are attached but only b's is shown, so the master has 2 children and a show
    // count of 1.
    EXPECT_EQ(vb->Master()->GetChildCount(), 2);
    EXPECT_EQ(vb->Master()->ShowCount, 1);
    focusInPane = false;
    gLog.clear();
    list.ShowAnt(a, pane, true, false, false);
    EXPECT_EQ(gLog.back(), "activate a.txt");  // the focus was elsewhere
    // A viewer that cannot become current is shown without focus; the current one stays.
    gLog.clear();
    TAntViewer* vc = list.ShowAnt(c, pane, true, false, false);
    // The log holds no "hide a.txt": a viewer that cannot become current does not push the current
    // one away.
    EXPECT_EQ(gLog, (std::vector<std::string>{"show c.java", "activate c.java"}));
    EXPECT_EQ(list.GetCurrentViewer(pane), va);
    // Kind "B" has a master of its own in the same pane.
    EXPECT_NE(vc->Master(), va->Master());
}

TEST_F(AntViewerTest, PrepareOnlyMakesTheViewerAndMasterWithoutShowing) {
    list.RegisterPane(pane, false, nullptr, nullptr, nullptr, nullptr);
    // The fourth argument asks for preparation only.
    TAntViewer* va = list.ShowAnt(a, pane, false, true, false);
    EXPECT_TRUE(gLog.empty());
    ASSERT_NE(va->Master(), nullptr);
    EXPECT_EQ(list.FindMasterViewer(pane, "A"), va->Master());
    EXPECT_EQ(list.GetCurrentViewer(pane), va);  // the pane had none
    TAntViewer* vb = list.ShowAnt(b, pane, false, true, false);
    EXPECT_TRUE(gLog.empty());
    // The pane has a current viewer by now, so preparing a second one does not replace it.
    EXPECT_EQ(list.GetCurrentViewer(pane), va);
    EXPECT_EQ(list.FindViewer(pane, b), vb);
}

TEST_F(AntViewerTest, DroppingFreesViewersAndTheLastOneFreesItsMaster) {
    list.RegisterPane(pane, false, nullptr, nullptr, nullptr, nullptr);
    TAntViewer* va = list.ShowAnt(a, pane, false, false, false);
    TAntViewer* vb = list.ShowAnt(b, pane, false, false, false);
    // Two viewers share the master, so the first drop leaves it in place and the second takes it
    // away.
    list.dropAntViewer(va);
    EXPECT_EQ(list.FindViewer(pane, a), nullptr);
    EXPECT_NE(list.FindMasterViewer(pane, "A"), nullptr);
    // After the drop no viewer is current, although b's was shown last and is still there.
    EXPECT_EQ(list.GetCurrentViewer(pane), nullptr);
    list.dropAntViewer(vb);
    EXPECT_EQ(list.FindMasterViewer(pane, "A"), nullptr);
    // The viewer's own end is the last line: removing the master afterwards logs nothing.
    EXPECT_EQ(gLog.back(), "free b.txt");
}

TEST_F(AntViewerTest, KeptViewersAreHiddenAndReused) {
    // The second argument makes the pane keep its viewers, so a drop hides them instead of freeing
    // them.
    list.RegisterPane(pane, true, nullptr, nullptr, nullptr, nullptr);
    TAntViewer* va = list.ShowAnt(a, pane, false, false, false);
    list.dropCurrentViewer(pane);
    EXPECT_EQ(list.GetCurrentViewer(pane), nullptr);
    EXPECT_EQ(gLog.back(), "hide a.txt");
    // The same pointer comes back, which shows that the hidden viewer was reused and no second one
    // made.
    EXPECT_EQ(list.ShowAnt(a, pane, false, false, false), va);
    EXPECT_EQ(list.GetCurrentViewer(pane), va);
}

TEST_F(AntViewerTest, ViewersOfANodeGoFromEveryPaneWhenItGoes) {
    list.RegisterPane(pane, true, nullptr, nullptr, nullptr, nullptr);
    list.RegisterPane(pane2, true, nullptr, nullptr, nullptr, nullptr);
    list.ShowAnt(a, pane, false, false, false);
    list.ShowAnt(a, pane2, false, false, false);
    std::vector<TAnt*> shown;
    list.ListPaneAnts(pane, shown);
    EXPECT_TRUE(shown.empty());  // fake viewers have no editor view
    // One call reaches both panes, although each of them keeps its viewers.
    list.DropNodeViewers(a);
    EXPECT_EQ(list.FindViewer(pane, a), nullptr);
    EXPECT_EQ(list.FindViewer(pane2, a), nullptr);
    EXPECT_EQ(list.GetCurrentViewer(pane2), nullptr);
    // Unlike dropAntViewer with the last viewer, this leaves the master without children in the
    // pane.
    EXPECT_NE(list.FindMasterViewer(pane2, "A"), nullptr);  // masters stay
}

TEST_F(AntViewerTest, ErrorsOfPanesAndMasters) {
    // On an unregistered pane these two queries answer null, while finding, showing and dropping
    // viewers throw.
    EXPECT_EQ(list.GetCurrentViewer(pane), nullptr);
    EXPECT_EQ(list.FindMasterViewer(pane, "A"), nullptr);
    // Returns the error's text, or an empty string when nothing was thrown, so a missing error
    // shows up as a failed comparison.
    auto message = [](auto f) {
        try {
            f();
        } catch (const EAntError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(message([&] { list.FindViewer(pane, a); }), "Attempted to use a viewer on a non-registered pane");
    EXPECT_EQ(message([&] { list.ShowAnt(a, pane, false, false, false); }),
              "Attempted to use a viewer on a non-registered pane");
    EXPECT_EQ(message([&] { list.dropCurrentViewer(pane); }), "dropCurrentViewer on panel that was not registered");
    list.RegisterPane(pane, false, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(message([&] { list.RegisterPane(pane, true, nullptr, nullptr, nullptr, nullptr); }),
              "AntPane_DupData not supported being called");
    FakeMaster m("A", pane);
    m.RegisterChild();
    // Brings the child count from 1 back to 0, so the next call is the one that exceeds it.
    m.UnregisterChild();
    EXPECT_EQ(message([&] { m.UnregisterChild(); }), "UnregisterChild from master viewer exceeded registered child count");
    // Overrides nothing, so createMasterViewer runs in the base class, which has no master to
    // offer.
    struct NoMaster : TAntViewer {
        using TAntViewer::TAntViewer;
    } plain(a, pane);
    EXPECT_EQ(message([&] { plain.createMasterViewer(); }),
              "TAntViewer.createMasterViewer called when no master viewer available for this view type");
    // Without a master a viewer counts its own shows.
    plain.show();
    // show counted 1 and this adds another, so two releases are needed to come back to 0.
    plain.holdMaster();
    EXPECT_EQ(plain.ShowCount, 2);
    plain.releaseMaster();
    plain.releaseMaster();
    EXPECT_EQ(plain.ShowCount, 0);
}

TEST_F(AntViewerTest, TabsAndShowEvents) {
    list.RegisterPane(pane, false, nullptr, &tabs, nullptr, nullptr);
    TAntViewer* va = list.ShowAnt(a, pane, false, false, false);
    std::vector<std::string> texts{"Source", "Doc"};
    // Starts with one tab more than will be set, so the surplus has to be removed as well as the
    // texts replaced.
    tabs.texts = {"x", "y", "z"};
    va->SetTabs(&texts, 1);
    EXPECT_EQ(tabs.texts, texts);
    EXPECT_EQ(tabs.selected, 1);
    EXPECT_TRUE(tabs.visible);
    // A null list takes all tabs away.
    va->SetTabs(nullptr, 0);
    EXPECT_TRUE(tabs.texts.empty());
    int shows = 0, first = 0;
    va->OnShow = [&](TAntViewer*) { ++shows; };
    va->OnFirstShow = [&](TAntViewer*) { ++first; };
    // Fired twice: OnShow runs both times, OnFirstShow only the first.
    va->FireShowEvents();
    va->FireShowEvents();
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(first, 1);
}

TEST_F(AntViewerTest, AViewerRetargetedToAnotherNodeIsThatNodesViewer) {
    // A project shows its page: the viewer made for it shows (and is found as) the page's.
    platform::testfiles::WriteFile(dir / "p.properties", "x");
    // This fourth node is unknown to TearDown, so the test gives its usage back itself at the end.
    TAnt* project = Node("p.properties");
    TAnt* pageNode = b;
    RegisterViewerMaker(AntKind::DeployableFile, [pageNode](TAnt* n, TPaneControl* p, bool) {
        auto* v = new Viewer(n, p, "A", true);
        // The viewer is made for the project but pointed at the page before the list receives it.
        v->Retarget(pageNode);
        return v;
    });
    list.RegisterPane(pane, true, nullptr, nullptr, nullptr, nullptr);
    TAntViewer* first = list.ShowAnt(project, pane, false, false, false);
    EXPECT_EQ(first->GetShownAnt(), b);
    EXPECT_EQ(list.FindViewer(pane, b), first);
    // The project has no viewer under its own name, even though ShowAnt was called with it.
    EXPECT_EQ(list.FindViewer(pane, project), nullptr);
    // Shown again: the page's viewer is the one, no second one is kept.
    EXPECT_EQ(list.ShowAnt(project, pane, false, false, false), first);
    RegisterViewerMaker(AntKind::DeployableFile, nullptr);
    project->DecUsage();
}

}  // namespace
