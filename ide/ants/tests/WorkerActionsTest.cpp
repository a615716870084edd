/*
 * Posts actions to the worker and checks what they hand to the completion engine, which is
 * replaced by a fake that records the calls. Each test queues its work, lets it go with
 * WorkerEndUpdate, and reads the results once WorkerWaitIdle has returned. Work meant for the main
 * thread runs through the fixture's dispatcher, so the parse test also has to pump that dispatcher
 * while it waits.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "ide/ants/AntHill.h"
#include "ide/ants/WorkerActions.h"
#include "platform/Dispatcher.h"
#include "platform/Time.h"

using namespace ide::ants;

namespace {

// Records what the actions report: log holds calls in order, while referenced and packages map a
// name to its URL, or to "?" when it was not resolved. The mutex guards these three. imports and
// popups are set without it, so tests read them after WorkerWaitIdle.
struct FakeEngine : ICompletionEngine {
    std::mutex m;
    std::vector<std::string> imports, log;
    std::map<std::string, std::string> referenced, packages;
    int popups = 0;
    void Log(const std::string& s) {
        std::lock_guard g(m);
        log.push_back(s);
    }
    // "Known" is the one symbol the engine already has, so the refresh should touch it and not
    // look it up.
    bool KnowsSymbol(const std::string& n) override { return n == "Known"; }
    void TouchSymbol(const std::string& n) override { Log("touch " + n); }
    std::vector<std::string> Imports() override { return imports; }
    void SetImports(const std::vector<std::string>& i) override { imports = i; }
    void AddOwnClass(const std::string& n, const std::string& url, int) override { Log("own " + n + " " + url); }
    void AddReferencedClass(const std::string& n, bool resolved, const std::string& url) override {
        std::lock_guard g(m);
        // A later report for the same name replaces the earlier one, so the map shows how each
        // name ended.
        referenced[n] = resolved ? url : "?";
    }
    void ClearReferencedClasses() override { Log("clear"); }
    void AddLoadedFileClass(const std::string& n, TAnt*) override { Log("loaded " + n); }
    void AddPackage(const std::string& n, bool resolved, const std::string& url) override {
        std::lock_guard g(m);
        packages[n] = resolved ? url : "?";
    }
    void DropStale() override { Log("drop"); }
    void RefreshEnded() override { Log("ended"); }
    void UpdateListView() override {}
    void UpdateListViewForLine() override { Log("line"); }
    void PopupCheck() override { ++popups; }
};

// A text-file node as parse requests see it.
struct ParseNode : TAnt_Base, IParseTarget {
    // The due time is fixed here; passing the current MonotonicMs makes the node due at once.
    ParseNode(TAntHill* hill, uint64_t due) : TAnt_Base("file:///\\p\\A.java", hill, nullptr), due_(due) {}
    uint64_t ParseDueTime() override { return due_; }
    bool AutoStructure() override { return true; }
    void parseAndUpdate(bool) override { ++parses; }
    // Keeps the id of the calling thread, so the test can check where the update ran.
    void structureChanged() override { structureOn = std::this_thread::get_id(); }
    uint64_t due_;
    std::atomic<int> parses{0};
    std::thread::id structureOn;
};

class WorkerActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainDispatcher(&main);
        SetCompletionEngine(&engine);
        // Answers have the form path, "$$", name, and an empty string means not found. For
        // "String" the test later expects the URL
        // "moxet:java:class//\jdk\java\lang\String.java/String".
        hill.Hooks().ResolveClassName = [](const std::string& n) {
            return n == "String" ? "\\jdk\\java\\lang\\String.java$$String"
                   : n == "java.io.File" ? "\\jdk\\java\\io\\File.java$$File" : std::string();
        };
        hill.Hooks().ResolvePackagePath = [](const std::string& n) {
            return n == "java.util.*" ? "\\jdk\\java\\util\\X.java$$java.util" : std::string();
        };
    }
    // The worker is shut down first, since the engine and the dispatcher it may still be using are
    // members of this fixture.
    void TearDown() override {
        ide::WorkerShutdown();
        SetCompletionEngine(nullptr);
        platform::SetMainDispatcher(nullptr);
    }
    platform::LoopDispatcher main;
    FakeEngine engine;
    TAntHill hill;
};

}  // namespace

TEST_F(WorkerActionsTest, RefreshHandsEachNameToOneResolver) {
    TAnt* file = hill.Factory().GetAnt("moxet:java//\\p\\Hello.java");
    TKwUnit unit;
    unit.Package = "p";
    // "java.util.*" and "java.util." both strip to "java.util". The import list keeps both
    // entries, while the package map has one.
    unit.Imports = {"java.util.*", "java.io.File", "Known", "java.util."};
    unit.TypeNames = {"Hello"};
    TKwClass c;
    c.Name = "Hello";
    c.NestedName = "Hello";
    c.SuperClass = "String";
    c.Interfaces = {"String"};
    // Only "Nowhere" should end as unresolved here: "int", "void" and "<constructor>" are not
    // class names to look up, and "String" is found.
    c.Members = {{"a", "String"}, {"b", "int"}, {"c", "void"}, {"d", "Nowhere"}, {"e", "<constructor>"}};
    unit.Classes = {c};
    // Array brackets are dropped before the lookup, so "Thing[][]" is reported as "Thing" and
    // "int[]" is not reported at all.
    unit.FieldTypes = {"String[]", "int[]", "Thing[][]"};
    ide::WorkerPost(new TWorkerKenwise(unit, file, false), ide::kQueue1Front, false);
    ide::WorkerEndUpdate();
    ide::WorkerWaitIdle(true, true, false);
    EXPECT_EQ(engine.imports, (std::vector<std::string>{"java.util", "java.io.File", "Known", "java.util"}));
    // One resolver per name: String resolved through the class URL, the rest unresolved.
    EXPECT_EQ(engine.referenced, (std::map<std::string, std::string>{
                                     {"String", "moxet:java:class//\\jdk\\java\\lang\\String.java/String"},
                                     {"Nowhere", "?"},
                                     {"Thing", "?"},
                                     {"java.io.File", "moxet:java:class//\\jdk\\java\\io\\File.java/File"},
                                 }));
    // An import of a single class ends as a class resolved by its URL.
    EXPECT_EQ(engine.packages, (std::map<std::string, std::string>{
                                   {"java.util", "moxet:java:package//\\jdk\\java\\util\\/java.util"},
                               }));
    // Held to the end of the test because the checks below walk the log, which Log appends to
    // under the same mutex.
    std::lock_guard g(engine.m);
    // The URL ends in the package and the nested name, "p" and "Hello" joined to "p.Hello".
    EXPECT_NE(std::find(engine.log.begin(), engine.log.end(), "own Hello moxet:java:class//\\p\\Hello.java/p.Hello"),
              engine.log.end());
    EXPECT_NE(std::find(engine.log.begin(), engine.log.end(), "touch Known"), engine.log.end());
    EXPECT_NE(std::find(engine.log.begin(), engine.log.end(), "clear"), engine.log.end());  // the imports changed
    EXPECT_EQ(engine.log.back(), "ended");
    EXPECT_EQ(engine.popups, 1);
}

TEST_F(WorkerActionsTest, ParseRequestsHoldTheirNodeAndForgetAFreedOne) {
    RegisterParseRequests();
    auto* node = new ParseNode(&hill, platform::MonotonicMs());
    // The test's own use keeps the node alive after its request is done, so its counters can still
    // be read.
    node->IncUsage();
    ide::WorkerQueueParse(node);
    ide::WorkerEndUpdate();
    while (ide::WorkerParseRequestCount() != 0 || ide::WorkerCurrentFile() != nullptr) main.RunFor(5);
    ide::WorkerWaitIdle(true, true, false);
    // structureChanged is called on the main thread, so whatever still waits there is run before
    // the checks.
    main.ProcessPending();
    EXPECT_EQ(node->parses.load(), 1);
    EXPECT_EQ(node->structureOn, std::this_thread::get_id());  // on the main thread
    EXPECT_EQ(engine.popups, 1);

    // A request whose node is freed before it runs does nothing.
    ide::WorkerBeginUpdate();
    auto* gone = new ParseNode(&hill, platform::MonotonicMs());
    gone->IncUsage();
    ide::WorkerQueueParseRequest(new TWorkerAntParser(gone));
    gone->DecUsage();  // freed here
    ide::WorkerEndUpdate();
    while (ide::WorkerParseRequestCount() != 0 || ide::WorkerCurrentFile() != nullptr) main.RunFor(5);
    ide::WorkerWaitIdle(true, true, false);
    // Still 1 from the first node: the request for the freed one did not reach the popup check.
    EXPECT_EQ(engine.popups, 1);
    node->DecUsage();
}

TEST_F(WorkerActionsTest, LineChangesKeepOnlyTheNewestAndImportsStrip) {
    ide::WorkerPost(new TWorkerEditorLineChange(), ide::kQueue2Front, true);
    ide::WorkerPost(new TWorkerEditorLineChange(), ide::kQueue2Front, true);
    // Counted before WorkerEndUpdate lets the queue run. The second post took the place of the
    // first, so one action is left of two.
    EXPECT_EQ(ide::WorkerQueueLength(2), 1);
    ide::WorkerEndUpdate();
    ide::WorkerWaitIdle(true, true, false);
    // Compares the whole log, so a single "line" also proves that the replaced action never ran.
    EXPECT_EQ(engine.log, std::vector<std::string>{"line"});
    EXPECT_EQ(StripImport("a.b.*"), "a.b");
    EXPECT_EQ(StripImport("a.b."), "a.b");
    // Nothing would be left in front of the suffix, so the text is returned unchanged.
    EXPECT_EQ(StripImport(".*"), ".*");
    EXPECT_EQ(StripImport("a.B"), "a.B");
}
