// The engine on the sample project with the JDK's stub archive: member lists
// after qualifiers (a string literal against javap, a local of a sample
// class, a class name, "this", none), package contents, calls and overloads,
// a resolved file that has gone, and research on the worker.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/tests/TreeFixture.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/completion/ClassResolver.h"
#include "ide/editor/completion/engine/Kenwiseful.h"
#include "ide/util/PathForm.h"
#include "ide/util/Worker.h"

using namespace ide::editor::completion;
namespace fs = std::filesystem;

namespace {

// Polls for up to ten seconds.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

std::string SimpleNameForTest(const std::string& c) { return c.substr(c.rfind('.') + 1); }

// The public method names javap shows for a class.
std::set<std::string> JavapPublicMethods(const std::string& className) {
    std::string out;
    EXPECT_EQ(treefixture::Run({treefixture::JdkTool("javap"), "-public", className}, {}, &out), 0) << out;
    std::set<std::string> names;
    std::regex method(R"(\s([A-Za-z_$][\w$]*)\()");
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (line.find('(') == std::string::npos) continue;
        if (std::regex_search(line, m, method) && m[1] != SimpleNameForTest(className)) names.insert(m[1]);
    }
    return names;
}

}  // namespace

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        ide::editor::EditorsAddRef();
        ide::ants::RegisterFileNodes();
        hill = std::make_unique<ide::ants::TAntHill>();
        manager = std::make_unique<ide::ants::TDirectoryManager>();
        manager->ConnectZipSystem();
        fs::copy(fs::path(TW_SAMPLES_DIR) / "src", tree / "src", fs::copy_options::recursive);
        TResolverPaths p;
        p.SourcePath = tree.Internal("src");
        p.ClassPath = ide::ToInternalPath(TW_JDK_STUBS);
        SetResolverPathsProvider([p] { return p; });
        engine.PreResearch = false;
    }
    void TearDown() override {
        engine.SetCurrentFile(nullptr);
        engine.ClearCaches(true);
        for (auto* n : held) n->DecUsage();
        SetResolverPathsProvider({});
        manager.reset();
        hill.reset();
        ide::editor::EditorsRelease();
    }
    // Writes the sample file with `insert` added as a new line after `afterLine`
    // and makes it the current file; the caret goes to the end of that line.
    void Edit(const std::string& rel, int afterLine, const std::string& insert) {
        fs::path p = tree / "src" / rel;
        std::ifstream in(p);
        std::string text, line;
        int n = 0;
        while (std::getline(in, line)) {
            text += line + "\n";
            if (++n == afterLine) text += insert + "\n";
        }
        in.close();
        // A file of its own per edit: an open node keeps the text it loaded.
        p = p.parent_path() / (p.stem().string() + "Edit" + std::to_string(++edits) + ".java");
        std::ofstream(p, std::ios::binary) << text;
        caretLine = afterLine + 1;
        lineText = insert;
        auto* node = hill->Factory().GetAnt(p.string());
        node->IncUsage();
        held.push_back(node);
        engine.SetCurrentFile(node);
    }
    std::unique_ptr<TMemberList> Members(std::string* type = nullptr) {
        int column = static_cast<int>(lineText.size()) + 1;
        std::string qualifier, partial;
        SplitQualifier(TextBeforeCaret(lineText, column, 5), qualifier, partial);
        return engine.BuildMemberList(caretLine, column, type, false, qualifier, lineText);
    }
    static std::set<std::string> Names(const TMemberList* list) {
        std::set<std::string> s;
        if (list)
            for (auto& [name, rec] : *list) s.insert(name);
        return s;
    }

    treefixture::Tree tree{"tw_kenwise"};
    std::unique_ptr<ide::ants::TAntHill> hill;
    std::unique_ptr<ide::ants::TDirectoryManager> manager;
    std::vector<ide::ants::TAnt*> held;
    TKenwiseful engine;
    int caretLine = 0, edits = 0;
    std::string lineText;
};

TEST(TextBeforeCaret, Kinds) {
    struct Case {
        const char* line;
        int kind;
        const char* want;
    } cases[] = {
        {"    names.", 5, "names."},
        {"  x = a.b(1, c(2)).d[3].e", 5, "a.b().d[].e"},
        {"  x = a.b(1, c(2)).d", 1, "a.b(1, c(2)).d"},
        {"  s = \"a.b\".", 5, "\"\"."},
        {"  s = \"a\\\"b\".len", 1, "\"a\\\"b\".len"},
        {"import java.util.*", 2, "java.util.*"},
        {"  foo.barBaz", 3, "barBaz"},
        {"  foo.bar(", 4, "bar("},
        {"  (a + b).", 5, "()."},
        {"  unbalanced).", 5, "."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextBeforeCaret(c.line, static_cast<int>(std::strlen(c.line)) + 1, c.kind), c.want) << c.line;
    // Past the end of the line by more than one column: nothing.
    EXPECT_EQ(TextBeforeCaret("ab", 5, 3), "");
    std::string q, p;
    SplitQualifier("a.b.ge", q, p);
    EXPECT_EQ(q, "a.b");
    EXPECT_EQ(p, "ge");
    SplitQualifier("ge", q, p);
    EXPECT_EQ(q, "");
    EXPECT_EQ(p, "ge");
}

TEST_F(Engine, StringLiteralListsStringsPublicMethods) {
    Edit("sample/calc/Main.java", 47, "        \"abc\".");
    std::string type;
    auto list = Members(&type);
    ASSERT_TRUE(list);
    EXPECT_EQ(type, "java.lang.String");
    std::set<std::string> names = Names(list.get());
    std::set<std::string> javap = JavapPublicMethods("java.lang.String");
    ASSERT_GT(javap.size(), 50u);
    for (const std::string& m : javap) EXPECT_TRUE(names.count(m)) << m;
    // Inherited from Object; String's own private members stay out.
    EXPECT_TRUE(names.count("getClass"));
    EXPECT_TRUE(names.count("notifyAll"));
    for (const char* hidden : {"value", "hash", "coder", "isLatin1", "COMPACT_STRINGS", "clone", "finalize"})
        EXPECT_FALSE(names.count(hidden)) << hidden;
    EXPECT_EQ(list->at("length")->Kind, symMethod);
    EXPECT_EQ(list->at("getChars")->Kind, symVoidMethod);
    EXPECT_EQ(list->at("CASE_INSENSITIVE_ORDER")->Kind, symField);
}

TEST_F(Engine, LocalOfASampleClassListsItsVisibleMembers) {
    Edit("sample/calc/Main.java", 74, "        names.");
    std::string type;
    auto list = Members(&type);
    EXPECT_EQ(type, "sample.util.SortedList");
    std::set<std::string> names = Names(list.get());
    for (const char* m : {"add", "contains", "indexOf", "get", "size", "changes", "elements", "reversed", "hashCode"})
        EXPECT_TRUE(names.count(m)) << m;
    // Private fields and the private member class are not offered to another class.
    EXPECT_FALSE(names.count("items"));
    EXPECT_FALSE(names.count("Walker"));
    // A chain through a method's result: globals.names() is a SortedList too.
    Edit("sample/calc/Main.java", 74, "        globals.names().");
    EXPECT_TRUE(Names(Members().get()).count("reversed"));
}

TEST_F(Engine, QualifierKinds) {
    // A class name: only static members and member types.
    Edit("sample/calc/Main.java", 47, "        String.");
    auto names = Names(Members().get());
    EXPECT_TRUE(names.count("valueOf"));
    EXPECT_TRUE(names.count("format"));
    EXPECT_FALSE(names.count("length"));
    // "this": the own class's private members, no locals.
    Edit("sample/calc/Main.java", 47, "        this.");
    names = Names(Members().get());
    EXPECT_TRUE(names.count("printVariables"));
    EXPECT_TRUE(names.count("SESSION"));
    EXPECT_FALSE(names.count("lines"));
    // No qualifier: the method's locals and parameters as well.
    Edit("sample/calc/Main.java", 48, "        ");
    auto list = Members();
    names = Names(list.get());
    EXPECT_TRUE(names.count("lines"));
    EXPECT_TRUE(names.count("calc"));
    ASSERT_TRUE(names.count("args"));
    EXPECT_EQ(list->at("args")->Kind, symParameter);
    EXPECT_EQ(list->at("lines")->Kind, symLocal);
    // A line with "=" before the caret offers no void methods.
    Edit("sample/calc/Main.java", 47, "        int n = \"abc\".");
    names = Names(Members().get());
    EXPECT_TRUE(names.count("length"));
    EXPECT_FALSE(names.count("getChars"));
    // Nothing resolves: no list.
    Edit("sample/calc/Main.java", 47, "        nothingHere.");
    EXPECT_FALSE(Members());
}

TEST_F(Engine, PackageContents) {
    Edit("sample/calc/Main.java", 47, "        java.util.");
    auto names = Names(Members().get());
    for (const char* c : {"ArrayList", "HashMap", "Vector", "concurrent", "function"}) EXPECT_TRUE(names.count(c)) << c;
    EXPECT_FALSE(names.count("*"));
    EXPECT_FALSE(names.count("Map$Entry"));
    // On an import line: "*" first, then packages and classes.
    auto list = engine.BuildImportList("sample");
    EXPECT_EQ(Names(list.get()), (std::set<std::string>{"calc", "eval", "lang", "tree", "util"}));
    list = engine.BuildImportList("sample.util");
    ASSERT_TRUE(list->count("*"));
    EXPECT_EQ(list->at("SortedList")->Kind, symType);
}

TEST_F(Engine, CallsAndOverloads) {
    Edit("sample/calc/Main.java", 47, "        \"abc\".substring(1, 2);");
    int column = static_cast<int>(lineText.find('(')) + 2;  // just after "("
    TCallInfo call;
    ASSERT_TRUE(engine.FindCallAtPosition(caretLine, column, call, &lineText));
    EXPECT_EQ(call.MethodName, "substring");
    EXPECT_EQ(call.Class.ClassName, "java.lang.String");
    EXPECT_EQ(call.SlotIndex, 0);
    auto lists = engine.CollectOverloads(call.Class, call.MethodName, false, false, "sample.calc");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].substr(0, 4), "int ");
    EXPECT_NE(lists[1].find("\r\n"), std::string::npos);
    // The second argument.
    ASSERT_TRUE(engine.FindCallAtPosition(caretLine, static_cast<int>(lineText.find('2')) + 1, call, &lineText));
    EXPECT_EQ(call.SlotIndex, 1);
    // An inner call inside another call's arguments wins.
    Edit("sample/calc/Main.java", 47, "        Strings.padLeft(String.valueOf(3), 2);");
    ASSERT_TRUE(engine.FindCallAtPosition(caretLine, static_cast<int>(lineText.find("(3")) + 2, call, &lineText));
    EXPECT_EQ(call.MethodName, "valueOf");
    EXPECT_GE(engine.CollectOverloads(call.Class, call.MethodName, false, false, "sample.calc").size(), 5u);
    ASSERT_TRUE(engine.FindCallAtPosition(caretLine, static_cast<int>(lineText.find(", 2")) + 3, call, &lineText));
    EXPECT_EQ(call.MethodName, "padLeft");
    EXPECT_EQ(call.Class.ClassName, "sample.util.Strings");
}

TEST_F(Engine, AResolvedFileThatHasGoneAnswersNotFound) {
    tree.Write("src/sample/calc/Extra.java", "package sample.calc;\npublic class Extra {\n    public int one() { return 1; }\n}\n");
    Edit("sample/calc/Main.java", 47, "        Extra x = null; x.");
    EXPECT_TRUE(Names(Members().get()).count("one"));
    engine.ClearCaches(true);
    fs::remove(tree / "src/sample/calc/Extra.java");
    manager.reset();  // the directory listings are read again
    manager = std::make_unique<ide::ants::TDirectoryManager>();
    manager->ConnectZipSystem();
    EXPECT_FALSE(Members());
    // The same through an address the caches still hold.
    EXPECT_FALSE(engine.UnitOfFile(tree.Internal("src/sample/calc/Extra.java"), levelMembers));
}

TEST_F(Engine, SwitchingFilesKeepsOnlyTheClassCacheAndNoResearchRunsWithoutTheOption) {
    Edit("sample/calc/Main.java", 47, "        \"abc\".");
    ASSERT_TRUE(Members());  // resolving the literal puts String into the class cache
    engine.AddReferencedClass("Nowhere", false, {});
    engine.AddOwnClass("Main", "moxet:java:class//x/Main", 0);
    std::vector<int> sizes = engine.CacheSizes();  // imports, type names, classes, own types
    ASSERT_GT(sizes[2], 0);
    // The same file object again: nothing changes.
    engine.SetCurrentFile(engine.CurrentFile());
    EXPECT_EQ(engine.CacheSizes(), sizes);
    EXPECT_TRUE(engine.FindSymbol("Nowhere"));
    // Another file: its own caches start empty, the classes stay.
    auto* other = hill->Factory().GetAnt((tree / "src/sample/util/SortedList.java").string());
    other->IncUsage();
    held.push_back(other);
    engine.SetCurrentFile(other);
    EXPECT_EQ(engine.CacheSizes(), (std::vector<int>{0, 0, sizes[2], 0}));
    EXPECT_FALSE(engine.FindSymbol("Nowhere"));
    // Without the option PreResearch no research was queued: no name is known,
    // so none is coloured as an error.
    EXPECT_EQ(ide::WorkerQueueLength(1), 0);
    EXPECT_FALSE(engine.FindSymbol("Vector"));
}

// Another viewer of the current file (a designer) pauses its research and
// drops what is queued; an editor of the file activated again resumes it
// and researches the file afresh. Viewers of other nodes change nothing.
TEST_F(Engine, AnotherViewerPausesResearchUntilAnEditorIsActive) {
    Edit("sample/calc/Main.java", 47, "        int n = 0;");
    auto* other = hill->Factory().GetAnt((tree / "src/sample/util/SortedList.java").string());
    other->IncUsage();
    held.push_back(other);
    engine.PreResearch = true;
    ide::WorkerFlush(true, true, false);
    auto queued = [] { return ide::WorkerQueueLength(1); };

    engine.FileChanged(engine.CurrentFile(), true);
    EXPECT_EQ(queued(), 1);  // the research of the parsed file
    engine.ViewerOpened(other);
    EXPECT_FALSE(engine.ResearchSuspended());
    EXPECT_EQ(queued(), 1);
    engine.ViewerOpened(engine.CurrentFile());
    EXPECT_TRUE(engine.ResearchSuspended());
    EXPECT_EQ(queued(), 0);  // dropped
    engine.FileChanged(engine.CurrentFile(), true);
    EXPECT_EQ(queued(), 0);  // a parse while paused starts none

    // An editor of another file resumes without researching this one.
    engine.EditorActivated(other);
    EXPECT_FALSE(engine.ResearchSuspended());
    EXPECT_EQ(queued(), 0);
    engine.ViewerActivated(engine.CurrentFile());
    EXPECT_TRUE(engine.ResearchSuspended());
    engine.EditorActivated(engine.CurrentFile());
    EXPECT_FALSE(engine.ResearchSuspended());
    EXPECT_EQ(queued(), 1);
    // Resuming when nothing was paused starts nothing more.
    ide::WorkerFlush(true, true, false);
    engine.ResumeResearch(true);
    EXPECT_EQ(queued(), 0);
    engine.PreResearch = false;
}

// With PreResearch the worker reads the directories of a project's paths
// again (once for two requests): a file written since shows in the listing.
TEST_F(Engine, PreLoadReadsTheProjectsDirectoriesAgainOnTheWorker) {
    tree.Write("extra/A.java", "class A {}\n");
    tree.Write("P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n"
                        "#0=P.jpr\r\n"
                        "sys[0].SourcePath=" + tree.Internal("extra") + "\r\n");
    auto* project = dynamic_cast<ide::ants::TAnt_Project*>(
        hill->Factory().GetAnt("moxet:project//" + tree.Internal("P.jpr")));
    ASSERT_TRUE(project);
    project->IncUsage();
    auto dir = manager->GetDirectory(tree.Internal("extra"));
    ASSERT_TRUE(dir);
    ASSERT_TRUE(dir->IsFileInDir("A.java"));
    tree.Write("extra/B.java", "class B {}\n");
    EXPECT_FALSE(dir->IsFileInDir("B.java"));  // the listing read before

    // A running worker, paused while the requests are counted.
    ide::WorkerEndUpdate();
    ASSERT_TRUE(WaitUntil([] { return ide::WorkerThreadId() != std::thread::id(); }));
    ide::WorkerBeginUpdate();
    engine.PreResearch = false;
    engine.PreLoad(project);
    EXPECT_EQ(ide::WorkerQueueLength(0), 0);
    engine.PreResearch = true;
    engine.PreLoad(project);
    engine.PreLoad(project);
    EXPECT_EQ(ide::WorkerQueueLength(0), 1);
    ide::WorkerEndUpdate();
    EXPECT_TRUE(WaitUntil([] { return ide::WorkerQueueLength(0) == 0; }));
    ide::WorkerWaitIdle(false, false, false);
    EXPECT_TRUE(dir->IsFileInDir("B.java"));
    ide::WorkerShutdown();
    engine.PreResearch = false;
    project->DecUsage();
}
