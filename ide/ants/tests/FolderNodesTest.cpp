/*
 * Runs the nodes for packages, directories, the system root, project folders and text searches
 * against real files written through Tree. Most nodes are made from a URL by the hill's factory,
 * held by usage count in the fixture and read through getChildren. Menu items are clicked through
 * OnClick, with hooks on the hill standing in for dialogs and collecting errors. The search node
 * is built directly and needs a main dispatcher that the test turns itself, since the search
 * thread's reports are served there.
 */
#include <gtest/gtest.h>

#include "TreeFixture.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/FolderNodes.h"
#include "platform/Dispatcher.h"

using namespace ide::ants;
using treefixture::Tree;

namespace {

// A null list and an empty one both give an empty vector, so a test that cares about the
// difference compares getChildren() itself.
std::vector<std::string> Names(const std::vector<TAnt*>* nodes) {
    std::vector<std::string> v;
    if (nodes)
        // Java sources are plain nodes here, named by their path.
        for (TAnt* n : *nodes) v.push_back(ExtractFileName(n->DisplayName()));
    return v;
}

// Members are destroyed in reverse order, so the hill goes before the directory manager, and that
// before the tree of files.
class FolderNodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        hill.Hooks().ShowError = [this](const std::string& e) { errors.push_back(e); };
    }
    // Returns null when the URL gives a node of another type. A node that fits has its usage count
    // raised here and lowered in TearDown, so a test must not release it.
    template <class T>
    T* Node(const std::string& url) {
        auto* n = dynamic_cast<T*>(hill.Factory().GetAnt(url));
        if (n) {
            n->IncUsage();
            held.push_back(n);
        }
        return n;
    }
    // Runs while the hill still stands. The last node taken is released first, so a folder found
    // after its project does not outlive it.
    void TearDown() override {
        for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->DecUsage();
    }
    Tree t;
    TDirectoryManager dirs;
    TAntHill hill;
    std::vector<std::string> errors;
    std::vector<TAnt*> held;
};

}  // namespace

TEST_F(FolderNodesTest, PackagesShowTheirFilesAndSourcesHideClassFiles) {
    t.Write("p/A.java", "a");
    t.Write("p/A.class", "c");
    t.Write("p/B.class", "c");
    t.Write("p/notes.txt", "n");
    t.Write("q/X.class", "x");
    t.Write("q/Y.class", "y");
    // The directory and the package name are parted by "\/" in the URL. The trailing ".*" is
    // accepted and dropped: "com.acme.*" gives the package name "com.acme".
    auto* p = Node<TAnt_JavaPackage>("moxet:java:package//" + t.Internal("p") + "\\/com.acme.*");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PackageName(), "com.acme");
    EXPECT_EQ(p->DisplayName(), "com.acme");
    EXPECT_EQ(p->getImageIndex(), 16);
    // One Java source is enough to hide the class files, even B.class, which has no source of its
    // own. The text file is not listed either.
    EXPECT_EQ(Names(p->getChildren()), std::vector<std::string>{"A.java"});
    auto* q = Node<TAnt_JavaPackage>("moxet:java:package//" + t.Internal("q") + "\\/com.q");
    EXPECT_EQ(Names(q->getChildren()), (std::vector<std::string>{"X.class", "Y.class"}));
    std::string text;
    bool flag = false;
    EXPECT_TRUE(p->getDropText(text, flag));
    EXPECT_EQ(text, "import com.acme.*;");
    EXPECT_TRUE(flag);
    // The children follow the directory, so inserting is refused even for a file that lies in it.
    EXPECT_THROW(p->InsertChild({}, "file:///" + t.Internal("p\\notes.txt")), EAntError);
    EXPECT_THROW(p->RemoveChild("x"), EAntError);
    TAntMenu menu;
    // An entry put in beforehand shows that the package node drops what the menu already held.
    menu.Add("from elsewhere", {}, 999);
    p->buildContextMenu(menu, false, nullptr);
    EXPECT_EQ(menu.Find("from elsewhere"), nullptr);
    // A change reported for the package's folder makes it list again.
    int notices = 0;
    // The bool is added as 0 or 1, so this counts just the notices for q, after the change, of
    // kind ckChildren.
    hill.OnNotify = [&](TAnt* n, bool after, int kind) { notices += n == q && after && kind == ckChildren; };
    t.Write("q/Z.java", "z");
    auto folder = dirs.GetDirectory(t.Internal("q"));
    // The change is reported by hand through the directory's event interface, so the count does
    // not depend on when the new file would be noticed.
    ComPtr<ide::IDirChangeEvent> change;
    ASSERT_EQ(folder.As(change), platform::S_OK);
    change->DirectoryChanged(folder->GetPath());
    EXPECT_EQ(notices, 1);
    // The notice just marks the list stale; the directory is read again at the next getChildren().
    EXPECT_TRUE(q->ChildrenStale());
    EXPECT_EQ(Names(q->getChildren()), std::vector<std::string>{"Z.java"});  // now a source hides the class files
    // The hook refers to locals of this test and the hill outlives them, so it must go before the
    // body ends.
    hill.OnNotify = nullptr;
    // A package URL without its directory or its name makes no node.
    EXPECT_THROW(TAnt_JavaPackage("moxet:java:package///com.x", &hill, nullptr), EAntError);
}

TEST_F(FolderNodesTest, DirectoriesListParentLinkThenFoldersThenFiles) {
    t.Write("d/zeta.txt", "z");
    t.Write("d/Alpha.java", "a");
    t.Mkdir("d/sub2");
    t.Mkdir("d/Sub1");
    auto* d = Node<TAnt_Directory>("file:///" + t.Internal("d"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->ExpandedByDefault());
    auto* children = d->getChildren();
    EXPECT_EQ(Names(children), (std::vector<std::string>{"..", "Sub1", "sub2", "Alpha.java", "zeta.txt"}));
    // The entry shown as ".." is a sub-directory node whose URL already holds the parent's real
    // path, here the tree's root.
    auto* up = dynamic_cast<TAnt_SubDir*>((*children)[0]);
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(up->ParentLink());
    EXPECT_EQ(up->ParsedURL()->GetLastTokenValue(), t.Internal());
    EXPECT_TRUE((*children)[1]->isReadOnly());
    EXPECT_THROW(d->InsertChild({}, "file:///x"), EAntError);
    EXPECT_THROW(d->RemoveChild("file:///x"), EAntError);
    // Reading the children again replaces them (the entries of the first read go).
    EXPECT_EQ(Names(d->getChildren()).size(), 5u);

    auto* sys = Node<TAnt_System>("moxet:system//localhost");
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->DisplayName(), "System");
    std::vector<std::string> roots;
    for (TAnt* n : *sys->getChildren()) roots.push_back(n->DisplayName());
    // Looks for the root directory among the entries and leaves open what else the machine shows.
    EXPECT_NE(std::find(roots.begin(), roots.end(), "\\"), roots.end());
}

TEST_F(FolderNodesTest, ProjectFoldersRecordTheirChildrenInTheProject) {
    t.Mkdir("prog");
    hill.SetProgramDirectory(t.Internal("prog"));
    t.Write("P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n#0=P.jpr\r\n");
    t.Write("A.java", "class A {}");
    auto* p = Node<TAnt_Project>("moxet:project//" + t.Internal("P.jpr"));
    ASSERT_NE(p, nullptr);
    p->getChildren();
    // Stands in for the input dialog: true accepts, and v carries the name back. It stays set, so
    // the second click below answers "Docs" again and runs into the duplicate check.
    hill.Hooks().InputQuery = [](const std::string& title, const std::string& prompt, std::string& v) {
        EXPECT_EQ(title, "Add Folder");
        EXPECT_EQ(prompt, "Enter Folder Name");
        v = "Docs";
        return true;
    };
    TAntMenu menu;
    EXPECT_TRUE(p->buildContextMenu(menu, true, nullptr));
    ASSERT_NE(menu.Find("Add Folder..."), nullptr);
    menu.Find("Add Folder...")->OnClick();
    std::string folderURL = "moxet:project:folder//" + t.Internal("P.jpr") + "/Docs";
    auto* folder = dynamic_cast<TAnt_Folder*>(p->FindChild(folderURL));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->DisplayName(), "Docs");
    menu.Find("Add Folder...")->OnClick();
    // The duplicate is reported through ShowError, not thrown. Comparing the whole list also shows
    // that the first click reported nothing.
    EXPECT_EQ(errors, std::vector<std::string>{"Duplicate folder names are not allowed."});

    // "Add to Folder..." through the open dialog; the project records the child.
    hill.Hooks().ChooseOpenFiles = [&](const std::string& title, const std::string&, const std::string&, bool, bool) {
        EXPECT_EQ(title, "Add files to Docs");
        return std::vector<std::string>{t.Internal("A")};  // typed without ".java"
    };
    TAntMenu fm;
    folder->buildContextMenu(fm, true, nullptr);
    ASSERT_NE(fm.Find("Add to Folder..."), nullptr);
    fm.Find("Add to Folder...")->OnClick();
    // The dialog gave "A" and the node is A.java, so the missing extension was filled in.
    ASSERT_EQ(Names(folder->getChildren()), std::vector<std::string>{"A.java"});
    TAnt* a = (*folder->getChildren())[0];
    // The project keeps its own record tree beside the nodes. The folder's record is found by the
    // same URL and must name the child just added.
    auto* group = p->Tree().FindNode(folderURL);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Children.size(), 1u);
    EXPECT_EQ(group->Children[0]->URL, a->URL());
    TAntMenu rm;
    // The child passed as the third argument is the one the "Remove from Folder" item acts on.
    folder->buildContextMenu(rm, false, a);
    ASSERT_NE(rm.Find("Remove from Folder"), nullptr);
    rm.Find("Remove from Folder")->OnClick();
    // An emptied folder gives null, not an empty list, while its record stays in the project
    // without children.
    EXPECT_EQ(folder->getChildren(), nullptr);
    EXPECT_TRUE(group->Children.empty());
    TAntMenu pm;
    p->buildContextMenu(pm, true, folder);
    ASSERT_NE(pm.Find("Remove Folder"), nullptr);
    pm.Find("Remove Folder")->OnClick();
    EXPECT_FALSE(p->HasChild(folderURL));
}

TEST_F(FolderNodesTest, SearchNodeFillsNotifiesAndCompletesOrAborts) {
    platform::LoopDispatcher main;
    platform::SetMainDispatcher(&main);
    // The names run from F10 to F34; two digits throughout keep name order and number order the
    // same, so F10.java is first.
    for (int i = 0; i < 25; ++i) t.Write("s/F" + std::to_string(10 + i) + ".java", "the needle");
    t.Write("s/Other.java", "nothing");
    int childNotices = 0;
    TAnt* grepNode = nullptr;
    // grepNode is captured by reference, so each block below chooses the node to count by setting
    // it.
    hill.OnNotify = [&](TAnt* n, bool after, int kind) {
        if (n == grepNode && after && kind == ckChildren) ++childNotices;
    };
    {
        TAnt_Grep grep("moxet:search//1", false, true, {t.Internal("s")}, "needle", &hill, nullptr);
        grepNode = &grep;
        EXPECT_EQ(grep.DisplayName(), "Searching for \"needle\"");
        grep.StartSearch();
        // The turns are bounded, so a search that never ends fails the checks below and does not
        // hang the test.
        for (int i = 0; i < 400 && grep.Searching(); ++i) main.RunFor(25);
        EXPECT_EQ(grep.DisplayName(), "Search Complete for \"needle\"");
        EXPECT_EQ(grep.FoundCount(), 25);
        // Hits 21 to 25 bring no notice of their own; they are covered by the one at completion.
        EXPECT_EQ(childNotices, 20 + 1);  // results 1-19 and 20, then the completion
        ASSERT_NE(grep.getChildren(), nullptr);
        EXPECT_EQ(ExtractFileName(grep.getChildren()->front()->DisplayName()), "F10.java");
    }
    {
        TAnt_Grep grep("moxet:search//2", false, true, {t.Internal("s")}, "needle", &hill, nullptr);
        grepNode = &grep;
        TAntMenu menu;
        grep.buildContextMenu(menu, true, nullptr);
        ASSERT_NE(menu.Find("Stop"), nullptr);
        grep.StartSearch();
        menu.Find("Stop")->OnClick();  // waits for the thread, serving its reports
        EXPECT_EQ(grep.DisplayName(), "Search ABORTED for \"needle\"");
        EXPECT_FALSE(grep.Searching());
    }
    {
        // Destroyed while it searches: the thread is stopped and waited for.
        TAnt_Grep grep("moxet:search//3", false, true, {t.Internal("s")}, "needle", &hill, nullptr);
        // Clears the pointer left from the previous block, whose node is gone; no notice is
        // counted from here on.
        grepNode = nullptr;
        grep.StartSearch();
    }
    // Reports still queued are served while the dispatcher exists. It is a local, so it must be
    // unset before the test returns.
    main.ProcessPending();
    hill.OnNotify = nullptr;
    platform::SetMainDispatcher(nullptr);
}
