/*
 * Checks the node factory and the nodes' life: how a URL is brought to one form and mapped to one
 * node, which kind of node it gets, and when counted usages free it. Further tests cover container
 * lists and their notices, untitled names, and the question asked before a changed node is
 * dropped. Each test has a hill of its own, but makers and text extensions are registered outside
 * it, so tests that replace a maker take it out again at their end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ide/ants/AntContainer.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntQueens.h"
#include "ide/util/PathForm.h"
#include "platform/testing/TempDir.h"
#include "platform/Dispatcher.h"

using namespace ide::ants;
namespace fs = std::filesystem;

namespace {

// Internal gives a path in the program's own form; with no argument it names the directory itself.
struct TempDir : platform::testfiles::TempDir {
    TempDir() : platform::testfiles::TempDir("tw_ants") {}
    std::string Internal(const std::string& rel = {}) const {
        return ide::ToInternalPath(rel.empty() ? path : (*this / rel).string());
    }
    void Write(const std::string& rel, const std::string& text) const { platform::testfiles::WriteFile(*this / rel, text); }
};

// A node that records where it was destroyed.
struct Probe : TAnt_Base {
    // Static, because both values are read after the node that set them is gone. A test has to
    // reset them before it relies on them.
    static inline std::thread::id destroyedOn;
    static inline int closedCount = 0;
    using TAnt_Base::TAnt_Base;
    ~Probe() override { destroyedOn = std::this_thread::get_id(); }
    void closed() override { ++closedCount; }
};

class AntTest : public ::testing::Test {
protected:
    TAntHill hill;
    // Bound to the hill's factory, so hill must stay declared before it.
    TAntFactory& f = hill.Factory();
};

TEST_F(AntTest, OneNodePerURLAndCaseOfFileNames) {
    TempDir d;
    // The two names need a file system that tells case apart; elsewhere the second write would
    // replace the first file.
    d.Write("a/Readme.txt", "x");
    d.Write("a/readme.txt", "y");
    std::string upper = d.Internal("a/Readme.txt"), lower = d.Internal("a/readme.txt");
    TAnt* a = f.GetAnt("file:///" + upper);
    EXPECT_EQ(a->Kind(), AntKind::TextFile);
    EXPECT_EQ(f.GetAnt("FILE:///" + upper), a);  // the scheme is folded
    EXPECT_EQ(f.GetAnt(upper), a);                // a bare path is the same file
    TAnt* b = f.GetAnt("file:///" + lower);
    EXPECT_NE(a, b);  // two files that differ only in case are two nodes
    EXPECT_EQ(f.FindAnt("file:///" + lower), b);
}

TEST_F(AntTest, MakersChooseByExtensionAndOwner) {
    TempDir d;
    d.Write("src/Hello.java", "class Hello {}");
    d.Write("src/build.log", "");
    d.Write("src/Makefile", "");
    std::string src = d.Internal("src");
    TAnt* java = f.GetAnt("file:///" + src + "\\Hello.java");
    // The file URL of a .java file is turned into a node URL with a scheme of its own.
    EXPECT_EQ(java->URL(), "moxet:java//" + src + "\\Hello.java");
    EXPECT_EQ(java->Kind(), AntKind::JavaFile);
    // GetAnt leads a class inside a file to the file's node, while FindAnt looks up the URL as
    // given and finds nothing.
    EXPECT_EQ(f.GetAnt("moxet:java:class//" + src + "\\Hello.java/Hello"), java);
    EXPECT_EQ(f.FindAnt("moxet:java:class//" + src + "\\Hello.java/Hello"), nullptr);
    EXPECT_EQ(f.GetAnt("file:///" + src + "\\build.log")->Kind(), AntKind::TextFile);
    EXPECT_EQ(f.GetAnt("file:///" + src + "\\Makefile")->Kind(), AntKind::TextFile);
    TAnt* dir = f.GetAnt("file:///" + src);
    EXPECT_EQ(dir->Kind(), AntKind::Directory);
    // The directory does not exist, so the .log extension alone does not make a text node.
    EXPECT_EQ(f.GetAnt("file:///" + src + "\\nodir\\x.log")->Kind(), AntKind::Unknown);
    // The anchor is cut from the URL, so the page with and without "#top" is one node.
    TAnt* html = f.GetAnt("file:///" + src + "\\page.html#top");
    EXPECT_EQ(html->URL(), "file:///" + src + "\\page.html");
    EXPECT_EQ(f.GetAnt("file:///" + src + "\\page.html"), html);
    TAnt* unknown = f.GetAnt("moxet:error//x");
    EXPECT_EQ(unknown->Kind(), AntKind::Unknown);
    EXPECT_EQ(unknown->DisplayName(), "x");
    EXPECT_EQ(f.GetAnt("moxet:java//")->Kind(), AntKind::JavaFile);
    // Made directly instead of through GetAnt, to see the name shown when nothing follows the
    // scheme.
    TAnt_Unknown nameless("moxet:java//", &hill, nullptr);
    EXPECT_EQ(nameless.DisplayName(), "<unknown>");
    EXPECT_EQ(nameless.getImageIndex(), 1);
    EXPECT_THROW(f.GetAnt("bogus://x"), EURLError);
}

TEST_F(AntTest, CacheCollisionKeepsTheLivingNode) {
    TempDir d;
    std::string page = d.Internal("p.html");
    // Two different keys lead to one node URL: the anchor form is looked up
    // under its own key, then made without the anchor.
    TAnt* first = f.GetAnt("file:///" + page);
    // The usage keeps the first node alive while the second URL is resolved.
    first->IncUsage();
    size_t before = f.CacheSize();
    TAnt* second = f.GetAnt("file:///" + page + "#a");
    EXPECT_EQ(second, first);
    EXPECT_EQ(f.CacheSize(), before);
    first->DecUsage();
}

TEST_F(AntTest, UsageCountsAndErrors) {
    RegisterAntClass(AntKind::System, [](const std::string& u, TAntHill* h, TAntQueen* q) {
        return new Probe(u, h, q, AntKind::System);
    });
    // Whatever follows the scheme, a system node's URL becomes localhost.
    TAnt* n = f.GetAnt("moxet:system//anything");
    EXPECT_EQ(n->URL(), "moxet:system//localhost");
    try {
        // At a count of 0 a release throws and leaves the node usable, as the lines below go on
        // with it.
        n->DecUsage();
        ADD_FAILURE();
    } catch (const EAntError& e) {
        EXPECT_STREQ(e.what(), "Ant Usage count decremented below 0 = \"moxet:system//localhost\"");
    }
    Probe::closedCount = 0;
    n->IncUsage();
    n->IncProjectUsage();
    // Project usages count in the total as well: one plain and one project usage make 2.
    EXPECT_EQ(n->UsageCount(), 2);
    n->DecProjectUsage();
    // One plain usage is still held, but the project count is checked on its own and may not go
    // below 0.
    EXPECT_THROW(n->DecProjectUsage(), EAntError);
    n->SetCloseHandled(true);
    n->DecUsage();  // freed; no closed hook
    EXPECT_EQ(Probe::closedCount, 0);
    EXPECT_EQ(f.FindAnt("moxet:system//localhost"), nullptr);
    // This is a new node without the close-handled mark, so its last release does call closed.
    TAnt* again = f.GetAnt("moxet:system//localhost");
    again->IncUsage();
    again->DecUsage();
    EXPECT_EQ(Probe::closedCount, 1);
    // Takes the maker out again; it would otherwise produce Probe nodes in later tests.
    RegisterAntClass(AntKind::System, nullptr);
}

TEST_F(AntTest, LastReleaseOnAWorkerFreesOnTheMainThread) {
    platform::LoopDispatcher loop;
    platform::SetMainDispatcher(&loop);
    RegisterAntClass(AntKind::System, [](const std::string& u, TAntHill* h, TAntQueen* q) {
        return new Probe(u, h, q, AntKind::System);
    });
    TAnt* n = f.GetAnt("moxet:system//localhost");
    n->IncUsage();
    // An empty id matches no running thread, so the check below passes only if the node was
    // destroyed in this test.
    Probe::destroyedOn = {};
    std::thread worker([&] {
        // Quit follows the release, so the loop is not told to end before the node's end has been
        // handed to it.
        n->DecUsage();
        loop.Quit();
    });
    loop.Run();
    worker.join();
    EXPECT_EQ(Probe::destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(f.FindAnt("moxet:system//localhost"), nullptr);
    RegisterAntClass(AntKind::System, nullptr);
    platform::SetMainDispatcher(nullptr);
}

// Lives on the stack, so AddRef and Release return a fixed 1 and never delete it.
struct Recorder : IAntListener {
    std::vector<std::string> events;
    TAnt* removeFrom = nullptr;
    platform::HRESULT QueryInterface(const platform::Guid&, void**) override { return platform::E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void StructureChanged(TAnt*) override { events.push_back("structure"); }
    void ChildrenChanged(TAnt*) override {
        events.push_back("children");
        if (removeFrom) removeFrom->RemoveListener(this);
    }
    void AntGone(TAnt*) override { events.push_back("gone"); }
    void AntChanged(TAnt*) override { events.push_back("changed"); }
};

TEST_F(AntTest, NotificationsAndContainers) {
    TempDir d;
    d.Write("x/A.txt", "");
    d.Write("x/b.txt", "");
    auto* c = dynamic_cast<TAnt_Container*>(f.GetAnt("moxet:container//Class Hierarchy"));
    ASSERT_NE(c, nullptr);
    c->IncUsage();
    Recorder r1, r2;
    r1.removeFrom = c;  // removes itself while notified
    c->AddListener(&r1);
    c->AddListener(&r2);
    int notices = 0;
    // Counts only the notice given after a change of children, so a before-and-after pair adds 1.
    hill.OnNotify = [&](TAnt*, bool after, int kind) { notices += after && kind == ckChildren; };
    std::vector<std::string> urls;
    // One hundred times the same file and once another: the list must end with 2 children, not
    // 101.
    for (int i = 0; i < 100; ++i) urls.push_back("file:///" + d.Internal("x/A.txt"));
    urls.push_back("file:///" + d.Internal("x/b.txt"));
    c->AddChildren("", urls);
    EXPECT_EQ(notices, 1);  // one pair for the batch
    EXPECT_EQ(r1.events, std::vector<std::string>{"children"});
    // r2 stands behind the listener that removed itself and must still get its notice.
    EXPECT_EQ(r2.events, std::vector<std::string>{"children"});
    ASSERT_EQ(c->ChildList().size(), 2u);  // listed once, one project reference
    TAnt* a = c->FindChild("file:///" + d.Internal("x/A.txt"));
    EXPECT_EQ(a->ProjectUsageCount(), 1);
    c->SuspendNotifications();
    c->ResumeNotifications();
    // With this surplus resume the count would be -1 if it were not held at 0.
    c->ResumeNotifications();  // never below 0
    c->InsertChild("", "moxet:project:folder//\\p.jpr/Zeta");
    auto* children = c->getChildren();
    ASSERT_EQ(children->size(), 3u);
    // The folder was inserted last but comes first in getChildren.
    EXPECT_EQ((*children)[0]->Kind(), AntKind::Folder);  // folders first
    EXPECT_EQ((*children)[1]->DisplayName(), "A.txt");
    c->setReadOnly(true);
    try {
        c->RemoveChild("file:///" + d.Internal("x/A.txt"));
        ADD_FAILURE();
    } catch (const EAntError& e) {
        EXPECT_STREQ(e.what(), "Container is readonly");
    }
    c->setReadOnly(false);
    c->RemoveChild("file:///" + d.Internal("x/A.txt"));
    EXPECT_EQ(c->ChildList().size(), 2u);
    c->DecUsage();  // frees the container and releases its children
    // An empty cache shows that both remaining children, the folder and b.txt, went with the
    // container.
    EXPECT_EQ(f.CacheSize(), 0u);
}

TEST_F(AntTest, UntitledNamesAndTextExtensions) {
    std::string u1 = "moxet:java//";
    ASSERT_TRUE(NewUntitledName(&hill, u1));
    EXPECT_EQ(u1, "moxet:java//Untitled1.java");
    TAnt* first = f.GetAnt(u1);
    // Untitled1 has to be in use when the next name is asked for, so that the number moves on to
    // 2.
    first->IncUsage();
    std::string u2 = "moxet:java//";
    ASSERT_TRUE(NewUntitledName(&hill, u2));
    EXPECT_EQ(u2, "moxet:java//Untitled2.java");
    first->DecUsage();
    std::string named = "moxet:java//A.java";
    // The URL already names a file, so no untitled name is made.
    EXPECT_FALSE(NewUntitledName(&hill, named));
    // Extensions compare without case: .log is added and .LOG is found. The list is static and
    // outlives this test's hill.
    TAntQueen_File::AddTextFileExtension(".log");
    EXPECT_TRUE(TAntQueen_File::IsTextFileExtension(".LOG"));
    TAntQueen_File::AddTextFileExtension("");
    EXPECT_FALSE(TAntQueen_File::IsTextFileExtension(".log"));
    EXPECT_EQ(TAntQueen_File::TextFileExtensions().size(), 22u);
}

}  // namespace

namespace {

TEST_F(AntTest, CloseQueryAndUrlCache) {
    // The same text gives the same URL object, while a path that differs only in case gives
    // another.
    EXPECT_EQ(hill.GetURL("moxet:java//\\a\\B.java").Get(), hill.GetURL("moxet:java//\\a\\B.java").Get());
    EXPECT_NE(hill.GetURL("moxet:java//\\a\\B.java").Get(), hill.GetURL("moxet:java//\\a\\b.java").Get());
    auto* c = dynamic_cast<TAnt_Container*>(f.GetAnt("moxet:container//C"));
    c->IncUsage();
    TAnt* child = f.GetAnt("moxet:system//localhost");
    // The container's reference is the only one on the child, so removing it from the list can
    // free it.
    c->AddChildNode(child, false);
    child->setModified(true);
    std::string asked;
    AskAnswer answer = AskAnswer::Cancel;
    // Both variables are captured by reference, so changing answer later changes what the same
    // hook replies.
    hill.Hooks().AskYesNoCancel = [&](const std::string& t) {
        asked = t;
        return answer;
    };
    c->RemoveChild(child->URL());
    EXPECT_EQ(asked, "Save changes to localhost?");
    EXPECT_TRUE(c->HasChild(child->URL()));  // Cancel keeps it listed
    answer = AskAnswer::No;
    // Copied first, because the child is freed by the removal and cannot be asked for its URL
    // afterwards.
    std::string childURL = child->URL();
    c->RemoveChild(childURL);  // the last reference goes: the child is freed
    EXPECT_FALSE(c->HasChild(childURL));
    EXPECT_EQ(f.FindAnt(childURL), nullptr);
    std::vector<std::string> errors;
    hill.Hooks().ShowError = [&](const std::string& t) { errors.push_back(t); };
    // Adding a container to itself is reported through the ShowError hook and not thrown.
    c->AddChildren("", {"moxet:container//C"});
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot add project to itself!"});
    c->DecUsage();
}

}  // namespace
