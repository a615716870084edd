// The controller and its debug processes on a scripted back end: the
// project file's debugger lines, the stored log options, the start (the
// child's own environment, result codes and their messages), breakpoint
// hits, output assembly and gutter entries on a real Java file node with its
// editor buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/debugger/DebugGlobal.h"
#include "ide/debugger/WorkingDirectory.h"
#include "ide/debugger/tests/FakeBackEnd.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/util/PathForm.h"

using namespace ide::debugger;
using namespace ide::debugger::test;
namespace fs = std::filesystem;

namespace {

// ---- the project file's lines ----

TEST(DebugLines, ReadingFollowsTheKeys) {
    // The list holds three separate cases told apart by the number in brackets: node 3 is a source
    // breakpoint with odd values, node 4 breaks the numbering, and node 5 mixes an exception
    // breakpoint with context trees.
    std::vector<std::string> lines = {
        "debug[3].bp0=True", "debug[3].bp0SrcFile=\\p\\A.java", "debug[3].bp0SrcLine=12",
        "debug[3].bp0Enabled=True",  // capital T: disabled
        "debug[3].BP0DISABLEBKPT=other", "debug[3].bp0PassCount=oops",  // a bad number is skipped
        "debug[3].bp0Name=first",
        "debug[4].bp1=True", "debug[4].bp1SrcLine=3",  // bp1 without bp0: none
        "debug[5].bp0=True", "debug[5].bp0BPT=1", "debug[5].bp0XType=java.io.IOException", "debug[5].bp0XEvents=1024",
        "debug[5].bp0XHType=2", "debug[5].bp0Enabled=true",
        "debug[5].ct0=True", "debug[5].ct0Height=-2", "debug[5].ct0Flags=1475", "debug[5].ct0Watch0=a",
        "debug[5].ct0Watch1=b", "debug[5].ct7=True"};
    TDebugLines d(lines);
    // Keys are matched without regard to case, so BP0DISABLEBKPT still fills disableName, but the
    // value of Enabled is compared exactly: "True" leaves the breakpoint disabled while node 5's
    // "true" enables it.
    auto s3 = ReadProjectSetting(d, 3);
    ASSERT_EQ(s3->breakpoints.size(), 1u);
    const MyBreakpoint& b = *s3->breakpoints[0];
    EXPECT_EQ(b.location.source.fileName, "\\p\\A.java");
    EXPECT_EQ(b.location.source.line, 12);
    // No line gives a load line, so it is taken from SrcLine and both are 12.
    EXPECT_EQ(b.location.loadLine, 12);
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.disableName, "other");
    // The unreadable "oops" leaves the count at 1, and the keys after it, such as Name, are still
    // read.
    EXPECT_EQ(b.passCount, 1);
    EXPECT_EQ(b.name, "first");
    // Breakpoints are read from bp0 upwards, and a gap ends the reading. A writer must therefore
    // number them without holes.
    EXPECT_TRUE(ReadProjectSetting(d, 4)->breakpoints.empty());
    auto s5 = ReadProjectSetting(d, 5);
    ASSERT_EQ(s5->breakpoints.size(), 1u);
    // Node 5's entry has no SrcFile or SrcLine; its BPT and X keys make it an exception
    // breakpoint.
    EXPECT_TRUE(s5->breakpoints[0]->IsException());
    EXPECT_EQ(s5->breakpoints[0]->location.throwKind, kThrowHandled);
    EXPECT_EQ(s5->breakpoints[0]->location.handling, kHandleClass);
    EXPECT_TRUE(s5->breakpoints[0]->enabled);
    // A context tree stays at the index its key names: ct0 fills slot 0, and ct7 does not move
    // down into the empty slot 1.
    ASSERT_TRUE(s5->contextTrees[0]);
    EXPECT_EQ(s5->contextTrees[0]->height, -2);
    EXPECT_EQ(s5->contextTrees[0]->flags, 1475);
    EXPECT_EQ(s5->contextTrees[0]->watches, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(s5->contextTrees[1]);
}

TEST(DebugLines, WrittenBreakpointsReadBack) {
    TBreakpointLocation loc;
    loc.source = {"\\p\\B.java", 40};
    loc.loadLine = 40;
    MyBreakpoint b(loc, nullptr, false, true);
    b.name = "n";
    b.group = "g";
    b.condition = "i > 3";
    b.threadId = 9;
    b.passCount = 3;
    // The hits differ from the pass count on purpose: writing the hits (2) or the passes still to
    // go (3 - 2 = 1) in place of the configured 3 would show up below.
    b.hits = 2;
    b.dialog = true;
    b.actions = kActHalt | kActEnableGroup;
    b.enableGroup = "eg";
    std::vector<std::string> lines;
    // Index 0 and the prefix give keys that start with debug[2].bp0, so the reader has to be asked
    // for node 2 to find them.
    WriteBreakpointLines(b, 0, "debug[2].", lines);
    auto s = ReadProjectSetting(TDebugLines(lines), 2);
    ASSERT_EQ(s->breakpoints.size(), 1u);
    const MyBreakpoint& r = *s->breakpoints[0];
    EXPECT_EQ(r.location.source.fileName, "\\p\\B.java");
    EXPECT_EQ(r.location.source.line, 40);
    EXPECT_EQ(r.name, "n");
    EXPECT_EQ(r.group, "g");
    EXPECT_EQ(r.condition, "i > 3");
    EXPECT_EQ(r.threadId, 9);
    EXPECT_EQ(r.passCount, 3);  // the configured value, never the hits
    EXPECT_TRUE(r.dialog);
    EXPECT_TRUE(r.log);
    // Two action bits are set and the whole value is compared, so losing either one on the way
    // fails here.
    EXPECT_EQ(r.actions, kActHalt | kActEnableGroup);
    EXPECT_EQ(r.enableGroup, "eg");
}

TEST(DebugLines, StoredLogOptions) {
    // 770 is 512 + 256 + 2, that is bits 9, 8 and 1. The stored form 98306 is 65536 + 32768 + 2:
    // bit 1 keeps its place, and bits 8 and 9 are kept as bits 15 and 16.
    EXPECT_EQ(StoredLogOptions(770), 98306u);
    EXPECT_EQ(LogOptionsFromStored(98306), 770);
    // A stored 1 has neither bit 15 nor bit 16, yet it reads back with bits 8 and 9 on (768), and
    // its own bit 0 is not carried over.
    EXPECT_EQ(LogOptionsFromStored(1), (1 << 8) | (1 << 9));
}

// ---- a controller over a real model with the scripted back end ----

class TestHost : public IDebugHost {
public:
    // Borrowed from the fixture. It has to be set again whenever a test replaces the model, or the
    // controller would work on a destroyed one.
    ide::ants::TAntHill* hill = nullptr;
    std::vector<std::string> log, errors;
    ide::ants::TAntHill* Hill() override { return hill; }
    // Only the text is kept. The first argument is dropped, so the tests compare finished lines
    // including their label, such as "System Output:".
    void WriteLog(const std::string&, const std::string& line) override { log.push_back(line); }
    void ShowError(const std::string& text) override { errors.push_back(text); }
};

// Joins a real model and controller to a FakeBackEnd. A test fills script before the start, lets
// the controller run, then reads back what the back end noted in script and what the host
// collected in log and errors.
class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
        // Balanced by EditorsRelease in TearDown, which comes after the model is gone because the
        // file nodes hold editor buffers.
        ide::editor::EditorsAddRef();
        // The node types have to be registered before the factory is asked for a file; JavaFile
        // relies on getting a TAnt_JavaFile back.
        ide::ants::RegisterFileNodes();
        hill = std::make_unique<ide::ants::TAntHill>();
        host.hill = hill.get();
        auto jdk = std::make_unique<ide::ants::TJdk>();
        jdk->Name = "JDK \"17\"";
        jdk->ParseVersion();
        // The JDK list is global and outlives the model, so TearDown clears it; otherwise each
        // test would add another entry of the same name.
        ide::ants::Jdks().push_back(std::move(jdk));
        // The default refers to the JDK by its text, so this must equal the Name given above,
        // quotes included.
        hill->Defaults().DefaultJdk = "JDK \"17\"";
        // The process id and the test name keep parallel runs and the single tests apart. A folder
        // left by an earlier run with the same id is removed before use.
        dir = fs::temp_directory_path() / ("tw-dbgctl-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        global = std::make_unique<TDebugGlobal>(host);
        // Called when a program is started, not here. It copies the start's arguments into script,
        // so a test can check them afterwards.
        global->SetBackEndFactory([this](uint8_t kind, ITDebugProcCallback* cb, const char* program, const char* args,
                                         std::unique_ptr<std::vector<std::string>> env, const char*,
                                         const std::string&, const std::string&) -> std::unique_ptr<ITDebugProcApi> {
            // Only back ends of kind 1 are scripted; a request for another kind gets null.
            if (kind != 1) return nullptr;
            script.program = program;
            script.arguments = args;
            // Noted apart from the contents, so that a null environment can be told from an empty
            // one.
            script.gotEnvironment = env != nullptr;
            if (env) script.environment = *env;
            auto b = std::make_unique<FakeBackEnd>(script, cb);
            // The pointer is only borrowed: ownership leaves with the return value, so backEnd may
            // be used only after a start and while the process keeps that back end.
            backEnd = b.get();
            return b;
        });
        ide::ants::SetDebugController(global.get());
    }
    void TearDown() override {
        // The controller is unhooked from the model before it is destroyed, then the nodes give up
        // their use counts while the model still exists, and only then does the model go. Another
        // order would leave calls or releases aimed at dead objects.
        ide::ants::SetDebugController(nullptr);
        global.reset();
        for (auto* n : held) n->DecUsage();
        held.clear();
        hill.reset();
        ide::ants::Jdks().clear();
        ide::editor::EditorsRelease();
        fs::remove_all(dir);
    }
    ide::ants::TAnt_JavaFile* JavaFile(const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the factory is asked for the node. Binary mode keeps the line ends as given.
        std::ofstream(p, std::ios::binary) << text;
        auto* n = dynamic_cast<ide::ants::TAnt_JavaFile*>(hill->Factory().GetAnt(p.string()));
        n->IncUsage();
        // Keeps the use count taken above until TearDown releases it.
        held.push_back(n);
        return n;
    }
    // Takes the file name out of the node's URL, in the form that AddSourceBreakpoint is given.
    static std::string FileOf(ide::ants::TAnt* n) { return n->ParsedURL()->GetLastTokenValue(); }
    // Makes a process only if there is no current one, so repeated calls in a test give the same
    // process, which StartDebugProcess then uses.
    TDebugProcess* Process() {
        if (!global->GetCurrentDebugProcess()) global->NewProcess(nullptr, nullptr);
        return global->GetCurrentDebugProcess();
    }

    TestHost host;
    std::unique_ptr<ide::ants::TAntHill> hill;
    std::unique_ptr<TDebugGlobal> global;
    FakeScript script;
    // Not owned; set by the factory at each start.
    FakeBackEnd* backEnd = nullptr;
    fs::path dir;
    std::vector<ide::ants::TAnt*> held;
};

TEST_F(Controller, StartGivesTheChildItsOwnEnvironment) {
    const char* before = std::getenv("CLASSPATH");
    std::string saved = before ? before : "<none>";
    TDebugProcess* p = Process();
    TDebugProcess* started = global->StartDebugProcess("\\w\\Main.class", nullptr, nullptr, nullptr);
    ASSERT_EQ(started, p);
    EXPECT_TRUE(p->IsActive());
    // The back end gets the native form of the path, although the start was given the internal
    // form with backslashes.
    EXPECT_EQ(script.program, "/w/Main.class");
    ASSERT_TRUE(script.gotEnvironment);
    bool hasClassPath = false;
    for (auto& e : script.environment) hasClassPath = hasClassPath || e.starts_with("CLASSPATH=");
    EXPECT_TRUE(hasClassPath);
    const char* after = std::getenv("CLASSPATH");
    EXPECT_EQ(after ? after : "<none>", saved);  // the IDE's own environment is untouched
    // The first separator is at index 4, the length of "java", so the list opens with an entry of
    // four characters.
    EXPECT_EQ(script.ignored.find(';'), std::string("java").size());
    EXPECT_TRUE(script.ignored.ends_with(";com.halvorn.kestrix;jdk")) << script.ignored;  // no trailing separator
    p->Reset();
    EXPECT_EQ(script.terminates, 1);
    EXPECT_FALSE(p->IsActive());
}

TEST_F(Controller, StartResultCodes) {
    // The flags describe what the back end does while the start is still running. The last two
    // rows differ only in classLoaded: a program that ends before any class is loaded gives the
    // error, one that ends after it gives no message though nothing is started either.
    struct Case {
        uint8_t code;
        bool endDuring, classLoaded;
        bool started;
        std::string message;
    } cases[] = {
        {kRunOk, false, false, true, ""},
        {kRunNoMain, false, false, false, "Unable to debug because void main(String argv[]) is not defined."},
        {kRunProcessGone, false, false, false, ""},
        {kRunFailed, false, false, false, "Unable to debug \\w\\Main.class"},
        {kRunOk, true, false, false, "Unable to debug \\w\\Main.class"},
        {kRunOk, true, true, false, ""},
    };
    for (const Case& c : cases) {
        // A fresh script for each round, filled before the start that reads it.
        script = {};
        script.startCode = c.code;
        script.endDuringStart = c.endDuring;
        script.loadClassDuringStart = c.classLoaded;
        host.errors.clear();
        // The same process serves all the rounds, so each one must leave it neither terminating
        // nor active, or the next start would begin from a stale state.
        TDebugProcess* p = Process();
        TDebugProcess* r = global->StartDebugProcess("\\w\\Main.class", nullptr, nullptr, nullptr);
        EXPECT_EQ(r != nullptr, c.started) << int(c.code);
        // An empty expected message means that no error box was shown.
        EXPECT_EQ(host.errors.empty() ? "" : host.errors[0], c.message) << int(c.code) << c.endDuring;
        EXPECT_FALSE(p->IsTerminating());
        if (p->IsActive()) p->Reset();
        EXPECT_FALSE(p->IsActive());
    }
}

TEST_F(Controller, PassCountIsKeptAndHitsAreCountedApart) {
    TDebugProcess* p = Process();
    TBreakpointLocation loc;
    loc.source = {"\\w\\A.java", 5};
    loc.loadLine = 5;
    auto* b = new MyBreakpoint(loc, p, false, true);
    b->passCount = 3;
    // Added before the start, so the breakpoint has to be handed to the back end when the program
    // starts; script.added shows that it was.
    ASSERT_TRUE(p->AddBreakpoint(b, nullptr, true, true, false));
    ASSERT_TRUE(global->StartDebugProcess("\\w\\Main.class", nullptr, nullptr, nullptr));
    ASSERT_EQ(script.added.size(), 1u);
    EXPECT_EQ(script.added[0].line, 5);
    FakeThread& t = backEnd->thread;
    ITDebugProcCallback* cb = backEnd->Callback();
    // A condition that is false never counts.
    b->condition = "x > 1";
    t.condition = false;
    EXPECT_FALSE(cb->onBkptHit(b, t.pos, &t));
    t.condition = true;
    std::vector<bool> stops;
    for (int i = 0; i < 5; ++i) stops.push_back(cb->onBkptHit(b, t.pos, &t));
    // With a pass count of 3 the first two hits run on, and the third and each later one stop, so
    // the count is a threshold and not a repeat interval. Had the hit with the false condition
    // been counted, the stops would begin one place earlier.
    EXPECT_EQ(stops, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(b->passCount, 3);
    // A breakpoint of another thread does not stop this one.
    b->threadId = 99;
    EXPECT_FALSE(cb->onBkptHit(b, t.pos, &t));
    // The stop that logs names the load-time line.
    ASSERT_FALSE(host.log.empty());
    // The path is in native form, and the two spaces before "occurred" are part of the text. The
    // refused hit of the other thread logged nothing after it.
    EXPECT_EQ(host.log.back(), "Stopped at line 5 in file /w/A.java. Source breakpoint  occurred.");
    p->Reset();
}

TEST_F(Controller, OutputPiecesMakeLines) {
    TDebugProcess* p = Process();
    ASSERT_TRUE(global->StartDebugProcess("\\w\\Main.class", nullptr, nullptr, nullptr));
    // Only queues the text; nothing reaches the log before FetchOutput takes the events.
    auto out = [&](const std::string& t) { script.events.push_back({kEventOutput, t}); };
    out("hel");
    out("lo\r\nwor");
    // "hel" and "lo\r\nwor" join to "hello", the line end is stripped, and "wor" is written as a
    // line of its own when the fetch ends.
    p->FetchOutput();
    // The rest of a line stays pending until the fetch ends.
    EXPECT_EQ(host.log, (std::vector<std::string>{"System Output:\thello", "System Output:\twor"}));
    host.log.clear();
    out("ld");
    p->FetchOutput();
    out("\nnext\n");
    p->FetchOutput();
    // "wor" was already written, so "ld" starts a new line instead of completing it. The line end
    // that opens "\nnext\n" finds nothing pending and adds no empty line.
    EXPECT_EQ(host.log, (std::vector<std::string>{"System Output:\tld", "System Output:\tnext"}));
    host.log.clear();
    global->SetLogOptions(770 | (1 << kLogProcessExit));
    script.events.push_back({kEventProcessExit, "exit code 0"});
    p->FetchOutput();
    EXPECT_EQ(host.log, (std::vector<std::string>{"Process Exit:\texit code 0"}));
    host.log.clear();
    // Clears bit 8 alone (770 - 256 = 514), which is enough to keep the program's output out of
    // the log.
    global->SetLogOptions(770 & ~(1 << 8));
    out("dropped\n");
    p->FetchOutput();
    EXPECT_TRUE(host.log.empty());
    p->Reset();
}

TEST_F(Controller, GutterEntriesFollowTheBreakpoints) {
    auto* f = JavaFile("A.java", "class A {\n  public static void main(String[] a) {\n    int i = 1;\n  }\n}\n");
    ide::editor::TEditBuffer* buf = f->GetEditBuffer();
    ASSERT_NE(buf, nullptr);
    std::string file = FileOf(f);
    // No process exists yet; setting a breakpoint in the gutter makes one and it becomes the
    // current one.
    global->SyncBreakpoint(f, 3, true);
    TDebugProcess* p = global->GetCurrentDebugProcess();
    ASSERT_NE(p, nullptr);
    // A second breakpoint on the line joins the same gutter entry.
    p->AddSourceBreakpoint(file, 3, true, true, true);
    std::vector<MyBreakpoint*> at3;
    // The process also holds a built-in breakpoint that has no source line, so only the source
    // breakpoints are collected.
    for (MyBreakpoint* b : p->GetBreakpoints())
        if (b->IsSource()) at3.push_back(b);
    ASSERT_EQ(at3.size(), 2u);
    EXPECT_EQ(p->GutterEntries().size(), 1u);
    EXPECT_EQ(hill->BreakPoints().Count(), 1);
    // The line's flags may carry other marks too, so only the breakpoint bits are compared.
    auto flags = [&] { return buf->LineFlags(3) & ide::editor::kMarkBreakMask; };
    EXPECT_EQ(flags(), ide::editor::kMarkEnabledBreak);
    at3[0]->SetEnabled(false, false);
    // The shared entry shows as enabled as long as one of its breakpoints is; it turns to disabled
    // only when the second one is switched off as well.
    EXPECT_EQ(flags(), ide::editor::kMarkEnabledBreak);
    at3[1]->SetEnabled(false, false);
    EXPECT_EQ(flags(), ide::editor::kMarkDisabledBreak);
    p->RemoveBreakpoint(at3[0]);
    // The entry stays because at3[1] still stands on the line. at3[0] must not be used from here
    // on.
    EXPECT_EQ(hill->BreakPoints().Count(), 1);
    // Toggling in the gutter again removes what is left there.
    global->SyncBreakpoint(f, 3, false);
    EXPECT_EQ(hill->BreakPoints().Count(), 0);
    EXPECT_EQ(flags(), 0);
}

TEST_F(Controller, ProjectLinesLoadPerMainFile) {
    std::vector<std::string> lines = {"debug[1].bp0=True", "debug[1].bp0SrcLine=4", "debug[2].bp0=True",
                                      "debug[2].bp0SrcLine=5", "debug[3].bp0=True"};
    // The table ties the number in the keys to a file of the project, and the settings are then
    // looked up by project URL and file name. The number alone would not do, since every project
    // counts its own nodes.
    global->LoadDebugSettings(lines, {{1, "src\\Main.java"}, {2, "src\\Upper.JAVA"}, {3, "page.html"}}, "moxet:p");
    TDebugProjectSetting* s = global->FindSetting("moxet:p", "src\\Main.java");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nodeNumber, 1);
    EXPECT_EQ(s->breakpoints.size(), 1u);
    EXPECT_EQ(global->FindSetting("moxet:p", "src\\Upper.JAVA"), nullptr);  // the extension is compared exactly
    // A page counts as a main file as well as a Java source, even though its only line names no
    // source position.
    ASSERT_NE(global->FindSetting("moxet:p", "page.html"), nullptr);
    // Closing drops the settings held for this URL, so a later opening starts from the project
    // file again.
    global->ProjectClosed("moxet:p");
    EXPECT_EQ(global->FindSetting("moxet:p", "src\\Main.java"), nullptr);
}

// The project file's breakpoint lines through the real project model: a
// breakpoint of the sample's Main.java is written under its node's number when
// the project is saved, read back when the project opens again, and taken by a
// debug process of the project's default runnable.
TEST_F(Controller, ProjectFileBreakpointLinesRoundTrip) {
    // Works on a copy, because the save below rewrites the project file.
    fs::copy(fs::path(TW_SAMPLES_DIR), dir / "s", fs::copy_options::recursive);
    const std::string jpr = ide::ToInternalPath((dir / "s" / "sample.jpr").string());
    // Opens the project as the program would: takes a use count that is released through held, and
    // makes it the active project. It is used again after the model is replaced, so it reads hill
    // anew at each call.
    auto open = [&]() {
        auto* p = dynamic_cast<ide::ants::TAnt_Project*>(hill->Factory().GetAnt("moxet:project//" + jpr));
        p->IncUsage();
        held.push_back(p);
        hill->ProjectList().SetActiveProjectQuietly(p);
        return p;
    };
    ide::ants::TAnt_Project* project = open();
    ASSERT_NE(project, nullptr);
    const std::string main = ide::ToInternalPath((dir / "s" / "src" / "sample" / "calc" / "Main.java").string());
    global->NewProcess(nullptr, project);
    TDebugProcess* p = global->GetCurrentDebugProcess();
    // The run target decides whose number the breakpoints are saved under; for Main.java that is 7
    // in this project.
    p->SetRunTarget(main);
    TBreakpointLocation loc;
    loc.source = {main, 48};
    loc.loadLine = 48;
    auto* b = new MyBreakpoint(loc, p, false, true);
    b->name = "loop";
    b->passCount = 2;
    ASSERT_TRUE(p->AddBreakpoint(b, nullptr, true, true, false));
    // Saving asks the joined debug controller for its lines, so the breakpoint gets into the file
    // without a call to the controller here.
    project->Save();
    std::string text;
    {
        std::ifstream in(dir / "s" / "sample.jpr", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(text.find("debug[7].bp0=True"), std::string::npos) << text;
    EXPECT_NE(text.find("debug[7].bp0SrcLine=48"), std::string::npos);
    EXPECT_NE(text.find("debug[7].bp0PassCount=2"), std::string::npos);
    EXPECT_EQ(text.find("debug[7].bp1="), std::string::npos);  // the built-in breakpoint is never written
    // Opened again by a new model: the breakpoint is read back for Main.java.
    global->RemoveProcess(p);
    // Removing the process and the remembered settings makes sure that what is found later can
    // come only from the saved file. The URL is read while the project's use count is still held.
    global->ProjectClosed(project->URL());
    for (auto* n : held) n->DecUsage();
    held.clear();
    hill->ProjectList().SetActiveProjectQuietly(nullptr);
    hill.reset();
    hill = std::make_unique<ide::ants::TAntHill>();
    // The controller and its host live on, so the host has to be pointed at the new model. The
    // default JDK belongs to the model and is set again, while the global JDK list is still
    // filled.
    host.hill = hill.get();
    hill->Defaults().DefaultJdk = "JDK \"17\"";
    project = open();
    TDebugProjectSetting* s = global->FindSetting(project->URL(), ".\\src\\sample\\calc\\Main.java");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nodeNumber, 7);
    ASSERT_EQ(s->breakpoints.size(), 1u);
    EXPECT_EQ(s->breakpoints[0]->name, "loop");
    EXPECT_EQ(s->breakpoints[0]->passCount, 2);
    EXPECT_EQ(s->breakpoints[0]->location.source.line, 48);
    // A debug process of the project runs its default runnable, Main.java, and
    // takes the breakpoint when it is made.
    global->NewProcess(nullptr, project);
    TDebugProcess* again = global->GetCurrentDebugProcess();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ide::ToInternalPath(again->GetRunTarget()), main);
    // Passes over the built-in breakpoint, as only the one from the project file has a source
    // position.
    MyBreakpoint* taken = nullptr;
    for (MyBreakpoint* x : again->GetBreakpoints())
        if (x->IsSource()) taken = x;
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->name, "loop");
    EXPECT_EQ(taken->passCount, 2);
    // The breakpoint read from the file had no process; taking it over makes the new process its
    // owner.
    EXPECT_EQ(taken->owner, again);
    global->RemoveProcess(again);
}

// The working directory of a started program, from the active project and the
// browser's current node, its project's default runnable and its program.
class FakeBrowser : public IDebugBrowser {
public:
    ide::ants::TAnt_Project* project = nullptr;
    ide::ants::TAnt* node = nullptr;
    TDebugProcess* process = nullptr;
    ide::ants::TAnt_Project* Project() override { return project; }
    ide::ants::TAnt* CurrentNode() override { return node; }
    bool DebugOrWatchTabActive() override { return false; }
    bool Closing() override { return false; }
    ide::ants::TAnt* ShowSourceLine(const std::string&, int) override { return nullptr; }
    bool CursorLocation(std::string&, int&) override { return false; }
    std::string CursorWord() override { return {}; }
    TDebugProcess* Process() override { return process; }
    void SelectProcess(TDebugProcess*) override {}
    void ShowStatus(const std::string&) override {}
};

// Adds a current window that a test can change between checks; null means that no window is open.
class BrowserHost : public TestHost {
public:
    IDebugBrowser* browser = nullptr;
    IDebugBrowser* ActiveBrowser() override { return browser; }
};

TEST_F(Controller, WorkingDirectoryOfAStartedProgram) {
    fs::copy(fs::path(TW_SAMPLES_DIR), dir / "s", fs::copy_options::recursive);
    fs::create_directories(dir / "web");
    std::ofstream(dir / "s" / "top.html") << "<html></html>";
    std::ofstream(dir / "web" / "page.html") << "<html></html>";
    // The project's URL goes through here as well; the path type keeps its text unchanged, double
    // slash included.
    auto node = [&](const fs::path& p) {
        ide::ants::TAnt* n = hill->Factory().GetAnt(p.string());
        n->IncUsage();
        held.push_back(n);
        return n;
    };
    // The expected folders are in internal form and end with a separator, which is part of what is
    // compared.
    const std::string projectDir = ide::ToInternalPath((dir / "s").string()) + "\\";
    const std::string calcDir = projectDir + "src\\sample\\calc\\";
    const std::string webDir = ide::ToInternalPath((dir / "web").string()) + "\\";
    // A host of its own: the controller goes on using the fixture's host, and only
    // DebugWorkingDirectory sees this one.
    BrowserHost bh;
    bh.hill = hill.get();
    FakeBrowser browser;
    EXPECT_EQ(DebugWorkingDirectory(bh), "");  // neither a project nor a browser
    bh.browser = &browser;
    browser.node = node(dir / "web" / "page.html");
    EXPECT_EQ(DebugWorkingDirectory(bh), webDir);  // no project: the node's folder
    const std::string jpr = ide::ToInternalPath((dir / "s" / "sample.jpr").string());
    auto* project = dynamic_cast<ide::ants::TAnt_Project*>(node("moxet:project//" + jpr));
    ASSERT_NE(project, nullptr);
    hill->ProjectList().SetActiveProjectQuietly(project);
    browser.project = project;
    bh.browser = nullptr;
    EXPECT_EQ(DebugWorkingDirectory(bh), projectDir);  // no browser: the project's folder
    bh.browser = &browser;
    EXPECT_EQ(DebugWorkingDirectory(bh), webDir);  // a runnable node outside the project folder
    browser.node = node(dir / "s" / "src" / "sample" / "lang" / "Lexer.java");
    EXPECT_EQ(DebugWorkingDirectory(bh), calcDir);  // not runnable: the default runnable's folder
    browser.node = node(dir / "s" / "top.html");
    EXPECT_EQ(DebugWorkingDirectory(bh), projectDir);  // in the project folder, no program
    global->NewProcess(&browser, project);
    browser.process = global->GetCurrentDebugProcess();
    // The node is the same as in the check before; only the window's process is new. Its program
    // is the project's default runnable, Main.java, which gives calcDir.
    EXPECT_EQ(DebugWorkingDirectory(bh), calcDir);  // in the project folder: the program's folder
    // The process was made for the local browser, so it has to go before that object does at the
    // end of the test.
    global->RemoveProcess(browser.process);
    hill->ProjectList().SetActiveProjectQuietly(nullptr);
}

}  // namespace
