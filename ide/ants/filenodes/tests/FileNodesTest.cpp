// Text and Java file nodes on real editor buffers: the structure of the
// sample and of the JDK's ArrayList (against javap), overload bounds, the
// reader/writer's write-back, parses on the worker, changes on disk and
// element nodes that outlive their file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/util/Worker.h"
#include "platform/Time.h"

using namespace ide::ants;
namespace fs = std::filesystem;

namespace ide::ants {
// Declared here by hand and set for the whole process, not for one hill or file: with true the
// members of a class sit under nodes such as Public and Private, with false they are direct
// children of the class.
void SetStructureGrouping(bool groupAccessor);
}

namespace {

// Gives each test its own hill and folder. Nodes opened through Open keep one usage in held until
// TearDown, so raw pointers to them stay good for the whole test unless the test gives the usage
// up itself.
class FileNodes : public ::testing::Test {
protected:
    void SetUp() override {
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        RegisterFileNodes();
        hill = std::make_unique<TAntHill>();
        // The process id and the test's name keep runs side by side out of each other's folder;
        // the removal below clears what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("tw-filenodes-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // A test that turns the grouping off does not turn it back on, so each one starts from the
        // grouped form here.
        SetStructureGrouping(true);
    }
    void TearDown() override {
        // Goes back in the reverse order of SetUp: first the usages on the nodes, then the hill
        // that made them, and after that the reference on the editor kernel that their buffers
        // live on.
        for (TAnt* n : held) n->DecUsage();
        held.clear();
        hill.reset();
        ide::editor::EditorsRelease();
        fs::remove_all(dir);
    }
    std::string Write(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // The usage is taken and recorded before the cast, so a node of another type than T answers
    // null here and is still given back in TearDown.
    template <class T = TAnt_JavaFile>
    T* Open(const std::string& path) {
        TAnt* n = hill->Factory().GetAnt(path);
        n->IncUsage();
        held.push_back(n);
        return dynamic_cast<T*>(n);
    }
    // "name[child, child]" of a node list, recursively.
    static std::string Shape(const std::vector<TAnt*>* list) {
        std::string s;
        // A null list and an empty one both give an empty string, so a leaf prints as its bare
        // name without brackets.
        if (!list) return s;
        for (TAnt* n : *list) {
            if (!s.empty()) s += ", ";
            s += n->DisplayName();
            std::string inner = Shape(n->getChildren());
            if (!inner.empty()) s += "[" + inner + "]";
        }
        return s;
    }
    // Looks at one level and compares the whole display name: "a" finds the node that gathers the
    // overloads of a, but not "a(int)" below it.
    static TAnt* Child(const std::vector<TAnt*>* list, const std::string& name) {
        if (list)
            for (TAnt* n : *list)
                if (n->DisplayName() == name) return n;
        return nullptr;
    }

    std::unique_ptr<TAntHill> hill;
    fs::path dir;
    std::vector<TAnt*> held;
};

TEST_F(FileNodes, SampleSourceStructure) {
    TAnt_JavaFile* f = Open(std::string(TW_SAMPLES_DIR) + "/src/sample/util/SortedList.java");
    ASSERT_NE(f, nullptr);
    f->viewed();
    const auto* s = f->getStructure();
    ASSERT_NE(s, nullptr);
    // The class comes first; the second node gathers the imports together with the source's own
    // package, in alphabetical order, which is why sample.util stands behind java.util.Vector.
    ASSERT_EQ(s->size(), 2u);
    EXPECT_EQ((*s)[0]->DisplayName(), "SortedList");
    EXPECT_EQ(Shape((*s)[1]->getChildren()), "java.util.Enumeration, java.util.NoSuchElementException, java.util.Vector, sample.util");
    auto* cls = static_cast<TAnt_JavaChild*>((*s)[0]);
    EXPECT_EQ(cls->Line(), 11);
    TAnt* pub = Child(cls->getChildren(), "Public");
    TAnt* priv = Child(cls->getChildren(), "Private");
    ASSERT_TRUE(pub && priv);
    EXPECT_EQ(Shape(priv->getChildren()), "changes, items");
    TAnt* add = Child(pub->getChildren(), "add(String)");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(static_cast<TAnt_JavaChild*>(add)->Line(), 15);
    // An element's URL is the file's URL with one part for each enclosing element. The Public node
    // between the class and the method leaves no trace in it, so the URL does not depend on the
    // grouping.
    EXPECT_EQ(add->URL(), f->URL() + ":class//SortedList:method//add(String)");
}

TEST_F(FileNodes, OverloadsUngroupedAndBounded) {
    SetStructureGrouping(false);
    // b stands before a to show the sorting further down. The loop adds 1005 overloads of f with
    // second parameters of type T0 to T1004; as no two signatures are equal, the count checked
    // below comes from the bound and not from merged duplicates.
    std::string text = "class A {\n void b() {}\n void a(int x) {}\n void a(String s) {}\n";
    for (int i = 0; i < 1005; ++i) text += " void f(int p" + std::to_string(i) + ", T" + std::to_string(i) + " q) {}\n";
    text += "}\ninterface I { void m(); }\n";
    TAnt_JavaFile* f = Open(Write("A.java", text));
    f->viewed();
    const auto* s = f->getStructure();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->size(), 2u);
    EXPECT_EQ((*s)[1]->DisplayName(), "I");
    const auto* members = (*s)[0]->getChildren();
    // Two or more methods of one name are folded under a node with the bare name, while the single
    // b stays a direct child under its full "b()".
    TAnt* a = Child(members, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Shape(a->getChildren()), "a(int), a(String)");
    EXPECT_NE(Child(members, "b()"), nullptr);
    TAnt* fn = Child(members, "f");
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn->getChildren()->size(), static_cast<size_t>(kMaxOverloads));
    // Every overload keeps its whole name.
    for (TAnt* o : *fn->getChildren()) EXPECT_TRUE(std::regex_match(o->DisplayName(), std::regex(R"(f\(int, T\d+\))")));
    // An interface's methods are public.
    SetStructureGrouping(true);
    // The structure in place was built ungrouped, so it has to be built again before the switch
    // shows. The pointers taken from the earlier list are not used after this point.
    f->RefreshStructure(true);
    const auto* grouped = f->getStructure();
    ASSERT_EQ(grouped->size(), 2u);
    // The first 40 characters reach exactly to the comma after "b()"; the overloads of f follow
    // there. Methods without a modifier fall under Package local, and a now precedes b although
    // the source has them the other way round.
    EXPECT_EQ(Shape(grouped->at(0)->getChildren()).substr(0, 40), "Package local[a[a(int), a(String)], b(),");
    EXPECT_EQ(Shape(grouped->at(1)->getChildren()), "Public[m()]");
}

// Compares names and overload counts instead of whole signatures, because javap prints qualified
// parameter types where the structure shows them as the source writes them.
TEST_F(FileNodes, ArrayListMembersMatchJavap) {
    const std::string home = "/usr/lib/jvm/java-17-openjdk-amd64";
    if (!fs::exists(home + "/lib/src.zip")) GTEST_SKIP() << "no JDK 17 sources";
    std::string cmd = "cd '" + dir.string() + "' && unzip -o -q '" + home + "/lib/src.zip' java.base/java/util/ArrayList.java";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Without the accessor nodes the fields and methods are direct children of the class, so the
    // single loop below reaches them.
    SetStructureGrouping(false);
    TAnt_JavaFile* f = Open((dir / "java.base/java/util/ArrayList.java").string());
    f->viewed();
    const auto* s = f->getStructure();
    ASSERT_NE(s, nullptr);
    TAnt* cls = Child(s, "ArrayList");
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->getChildren(), nullptr) << "the class body did not reach the structure";
    std::multiset<std::string> ours;  // "m name/count" and "f name"
    for (TAnt* n : *cls->getChildren()) {
        auto* e = static_cast<TAnt_JavaChild*>(n);
        if (e->ElementKind() == JavaElementKind::Member) ours.insert("f " + n->DisplayName());
        if (e->ElementKind() == JavaElementKind::Method) {
            // A node that gathers overloads has no parenthesis in its name; find then answers npos
            // and substr keeps the whole name. Its children are the overloads, whereas a method
            // without children counts as one: a lone "size()" becomes "m size/1".
            std::string name = n->DisplayName().substr(0, n->DisplayName().find('('));
            size_t count = n->getChildren() ? n->getChildren()->size() : 1;
            ours.insert("m " + name + "/" + std::to_string(count));
        }
    }
    // javap -p of the JDK's own class.
    std::string out;
    FILE* p = ::popen((home + "/bin/javap -p java.util.ArrayList").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    while (size_t got = std::fread(buf, 1, sizeof buf, p)) out.append(buf, got);
    ::pclose(p);
    std::map<std::string, int> methods;
    std::multiset<std::string> theirs;
    std::istringstream lines(out);
    std::string line;
    // The method pattern has to be tried first: a line ending in "throws java.io.IOException;"
    // would otherwise pass as a field named IOException. The captured name can hold no dot, so the
    // constructor java.util.ArrayList(int) is taken as ArrayList.
    std::regex method(R"(([\w$]+)\((.*)\)( throws .*)?;$)"), field(R"(([\w$]+);$)");
    while (std::getline(lines, line)) {
        std::smatch m;
        // Skips the class header and the closing brace. Lines such as "Compiled from" or "static
        // {};" need no test of their own, since neither pattern matches them.
        if (line.find("class java.util.ArrayList") != std::string::npos || line == "}") continue;
        if (std::regex_search(line, m, method)) {
            std::string name = m[1];
            if (name.find('$') != std::string::npos) continue;  // synthetic lambdas
            if (name == "java.util.ArrayList" || name == "ArrayList") name = "ArrayList";
            ++methods[name];
        } else if (std::regex_search(line, m, field)) {
            theirs.insert("f " + std::string(m[1]));
        }
    }
    // Brings javap's one line per overload into the same "m name/count" form as the set built from
    // the structure.
    for (auto& [name, count] : methods) theirs.insert("m " + name + "/" + std::to_string(count));
    EXPECT_EQ(ours, theirs);
    // Two empty sets would also compare equal; this makes sure that javap printed something and
    // the patterns caught it.
    EXPECT_GT(theirs.size(), 50u);
    // The inner classes are there too.
    EXPECT_NE(Child(cls->getChildren(), "Itr"), nullptr);
}

TEST_F(FileNodes, ReaderWriterAppliesTheDifference) {
    TAnt_TextFile* t = Open<TAnt_TextFile>(Write("notes.txt", "one\ntwo\nthree\n"));
    ASSERT_NE(t, nullptr);
    {
        // The reader/writer works on a snapshot of the text and writes the difference back when it
        // is destroyed, hence the inner braces around each use in this test.
        auto rw = t->createReaderWriter();
        EXPECT_EQ(rw->GetText(), "one\ntwo\nthree\n");
        // "one\n" takes offsets 0 to 3, so this removes "two" and leaves an empty line; the
        // insertion at the same offset then puts "2" into it.
        rw->Delete(4, 3);
        rw->Insert(4, "2", 1);
    }
    auto reader = t->Buffer()->CreateReader();
    EXPECT_EQ(std::string(reader->Text().begin(), reader->Text().end()), "one\n2\nthree\n");
    EXPECT_TRUE(t->isModified());
    // Writing back the same text changes nothing but still marks the node.
    t->save(false, false);
    EXPECT_FALSE(t->isModified());
    { auto rw = t->createReaderWriter(); rw->Write(0, "o", 1); }
    EXPECT_TRUE(t->isModified());
    // An edit of the buffer after the snapshot refuses the write-back.
    std::string shown;
    hill->Hooks().ShowError = [&](const std::string& text) { shown = text; };
    {
        auto rw = t->createReaderWriter();
        rw->Insert(0, "lost ", 5);
        // Stands in for an edit made while the snapshot is open: the change time moves but the
        // text does not. When rw is destroyed at the brace below it finds the newer time, reports
        // the error and drops "lost ".
        t->Buffer()->SetChangeTime(t->Buffer()->ChangeTime() + 2);
    }
    EXPECT_EQ(shown, "Write aborted: KRO buffer is out of date");
    reader = t->Buffer()->CreateReader();
    EXPECT_EQ(std::string(reader->Text().begin(), reader->Text().end()), "one\n2\nthree\n");
}

TEST_F(FileNodes, ChangeOnDiskReloadsOrAsks) {
    std::string path = Write("B.java", "class B {}\n");
    TAnt_JavaFile* f = Open(path);
    f->EnsureLoaded();
    bool refresh = false;
    // False stands for two cases, a file that is unchanged and one whose new text has already been
    // taken over; the buffer's text tells them apart.
    EXPECT_FALSE(f->isChangedOnDisk(refresh));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // DOS times count in two seconds
    std::ofstream(path, std::ios::binary) << "class B { int x; }\n";
    // Unmodified: the new text is taken.
    EXPECT_FALSE(f->isChangedOnDisk(refresh));
    auto reader = f->Buffer()->CreateReader();
    EXPECT_EQ(std::string(reader->Text().begin(), reader->Text().end()), "class B { int x; }\n");
    // Modified: the caller is asked, and the edits stay.
    { auto rw = f->createReaderWriter(); rw->Insert(0, "// mine\n", 8); }
    // The reload above took over the first rewrite's time, so the second rewrite again needs more
    // than one two-second step to be seen as newer.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    std::ofstream(path, std::ios::binary) << "class B { int y; }\n";
    EXPECT_TRUE(f->isChangedOnDisk(refresh));
    reader = f->Buffer()->CreateReader();
    // The buffer holds the text of the first rewrite with the edit in front; "int y" from the disk
    // has not come in.
    EXPECT_EQ(std::string(reader->Text().begin(), reader->Text().end()), "// mine\nclass B { int x; }\n");
}

TEST_F(FileNodes, ExternalChangeCheckAsksOnlyForEditedFiles) {
    std::string quiet = Write("Q.java", "class Q {}\n"), edited = Write("E.java", "class E {}\n");
    TAnt_JavaFile* q = Open(quiet);
    TAnt_JavaFile* e = Open(edited);
    q->EnsureLoaded();
    e->EnsureLoaded();
    { auto rw = e->createReaderWriter(); rw->Insert(0, "// mine\n", 8); }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    std::ofstream(quiet, std::ios::binary) << "class Q { int a; }\n";
    std::ofstream(edited, std::ios::binary) << "class E { int b; }\n";
    auto text = [](TAnt_TextFile* t) {
        auto r = t->Buffer()->CreateReader();
        return std::string(r->Text().begin(), r->Text().end());
    };
    std::vector<std::string> offered;
    // Cancelled: the edits stay and the file is offered again.
    for (int round = 0; round < 2; ++round) {
        offered.clear();
        // The callback gets the paths on offer and a tick for each; answering false cancels. Only
        // the edited file is offered, while the unedited one is reloaded without a question in the
        // first round.
        CheckExternalChanges(hill->Factory(), [&](const std::vector<std::string>& names, std::vector<bool>&) {
            offered = names;
            return false;
        });
        EXPECT_EQ(offered, std::vector<std::string>{edited});
        EXPECT_EQ(text(q), "class Q { int a; }\n");
        EXPECT_EQ(text(e), "// mine\nclass E {}\n");
    }
    // Ticked and confirmed: the disk's text is taken.
    CheckExternalChanges(hill->Factory(), [&](const std::vector<std::string>&, std::vector<bool>& ticked) {
        // The ticks arrive already sized to the offered names, so assigning over the present size
        // ticks them all.
        ticked.assign(ticked.size(), true);
        return true;
    });
    EXPECT_EQ(text(e), "class E { int b; }\n");
    EXPECT_FALSE(e->isModified());
    // Emptied first, because otherwise the path from the cancelled rounds would still be there if
    // the callback is not called at all.
    offered.clear();
    CheckExternalChanges(hill->Factory(), [&](const std::vector<std::string>& names, std::vector<bool>&) {
        offered = names;
        return false;
    });
    EXPECT_TRUE(offered.empty());
}

TEST_F(FileNodes, BurstOfEditsParsesOnceOnTheWorker) {
    // The delay is static and so shared by all text nodes; it is set to 500 again at the end of
    // the test.
    TAnt_TextFile::SetParseDelay(150);
    TAnt_JavaFile* f = Open(Write("C.java", "class C {}\n"));
    f->viewed();
    uint64_t before = platform::MonotonicMs();
    ide::WorkerEndUpdate();
    f->textEdited();
    f->textEdited();
    // The second edit joins the waiting request instead of adding one, and the parse falls due no
    // sooner than 150 ms after the time taken before both edits.
    EXPECT_EQ(ide::WorkerParseRequestCount(), 1);
    EXPECT_GE(f->ParseDueTime(), before + 150);
    { auto rw = f->createReaderWriter(); rw->Insert(9, "void m() {}", 11); }
    // The insertion above goes in at offset 9, right behind "class C {", and gives "class C {void
    // m() {}}".
    ASSERT_TRUE([&] {
        // A bounded wait for the worker, long enough for a loaded machine.
        for (int i = 0; i < 2000; ++i) {
            // All three conditions are needed: a request that has left the queue no longer counts
            // while its file is still being parsed. The loop gives up after 2000 waits of 10 ms,
            // about 20 seconds.
            if (f->ParseDueTime() == 0 && ide::WorkerParseRequestCount() == 0 && !ide::WorkerCurrentFile()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }());
    EXPECT_GE(platform::MonotonicMs(), before + 150);
    f->structureChanged();  // what the main thread runs after the worker's parse
    EXPECT_EQ(Shape(f->getStructure()), "C[Package local[m()]]");
    ide::WorkerShutdown();
    TAnt_TextFile::SetParseDelay(500);
}

TEST_F(FileNodes, ElementHeldLongerThanItsFile) {
    TAnt_JavaFile* f = Open(Write("D.java", "class D { void m() {} }\n"));
    f->viewed();
    TAnt* cls = f->getStructure()->at(0);
    cls->IncUsage();  // as a tree row holds it
    // The test gives up the fixture's usage itself, so the node has to leave held first; TearDown
    // would otherwise release it a second time.
    held.erase(std::find(held.begin(), held.end(), f));
    f->DecUsage();  // the file goes
    auto* e = static_cast<TAnt_JavaChild*>(cls);
    EXPECT_EQ(e->File(), nullptr);
    e->save(false, false);  // nothing to reach, nothing read after free
    // Saving an element without a file passes quietly, but marking it modified has to reach the
    // file and throws instead.
    EXPECT_THROW(e->setModified(true), EAntError);
    cls->DecUsage();
}

}  // namespace
