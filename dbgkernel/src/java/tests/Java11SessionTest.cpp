// A JDK 1.1 program in the kernel session: the VM host (the stand-in classic
// VM of ../../classicvm) runs under qemu-i386 as the session's native
// debuggee, with the JDK 1.1 evaluator as its evaluator of kind 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "DbkIntf.h"
#include "IDbk.h"
#include "IThread.h"
#include "IdeDouble.h"
#include "JavaProc.h"
#include "JavaProc11.h"
#include "JavaSrcBkPt11.h"
#include "JavaValueText11.h"
#include "TraceFixture.h"
#include "W32Proc.h"

namespace {

using namespace dbk;
using namespace dbktest;
using jvmdbk::JavaSessionEvaluator11;

uint32_t lineOf(const std::string& path, const std::string& text) {
    std::ifstream in(path);
    std::string line;
    for (uint32_t n = 1; std::getline(in, line); n++)
        if (line.find(text) != std::string::npos) return n;
    return 0;
}

// The smallest stand-in for the IDE's Java evaluator (which compiles the
// expression and runs it in the IDE's VM): "name OP integer" with OP one of
// ==, != and +, whose operand it reads back through the kernel's newInsp
// while the kernel waits; anything else is the IDE's error text.
void tinyJavaEvaluator(const char* expr, IDbkThread* t, CodePos* pos, char* buf, uint32_t size, uint32_t* done) {
    char name[64] = {}, op[3] = {};
    long long rhs = 0;
    std::string answer = std::string("error in expression (column = 1): cannot evaluate ") + expr;
    if (std::sscanf(expr, " %63[][A-Za-z0-9_.] %2[=!+] %lld", name, op, &rhs) == 3) {
        IDbkInspect* insp = nullptr;
        t->newInsp(name, pos, 0, &insp);
        const char* text = nullptr;
        if (insp) insp->value(&text);
        if (text) {
            const long long lhs = std::atoll(text);
            const std::string o = op;
            if (o == "==") answer = lhs == rhs ? "true" : "false";
            else if (o == "!=") answer = lhs != rhs ? "true" : "false";
            else if (o == "+") answer = std::to_string(lhs + rhs);
        }
        if (insp) {
            insp->Release();
            t->delInsp(insp);
        }
    }
    std::snprintf(buf, size, "%s", answer.c_str());
    *done = 1;
}

class Java11Session : public TraceDir {
public:
    void SetUp() override {
        TraceDir::SetUp();
        if (!CLASSICVM_HAVE) GTEST_SKIP() << "no stand-in VM, qemu-i386 or javap";
        dbkInstallNativeDebuggee();
        jvmdbk::dbkInstallJava11Debuggee(std::string(CLASSICVM_DIR) + "/crvdbkjv");
        s = new IDbk;
        s->start(&ide.session);
        setOption(DbkOpt_JAVA_EVALUATOR_KIND, 3);
        const std::string params = std::string("-classpath ") + CLASSICVM_CLASSES;
        DbkOpt o;
        o.id = DbkOpt_JAVA_VM_PARAMS;
        o.value = 1;
        o.text = const_cast<char*>(params.c_str());
        DbkRc rc;
        s->setOpt(&o, &rc);
    }
    void TearDown() override {
        if (s) {
            DbkRc rc;
            s->destruct(&rc);
            s->Release();
            EXPECT_EQ(dbkLiveObjects().load(), 0);
        }
        jvmdbk::dbkSetJava11Starter(nullptr);
        dbkSetNativeStarters(nullptr, nullptr);
        TraceDir::TearDown();
    }
    void setOption(uint32_t id, uint32_t value) {
        DbkOpt o;
        o.id = id;
        o.value = value;
        DbkRc rc;
        s->setOpt(&o, &rc);
    }
    template <class Done>
    bool serve(Done done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            uint32_t made = 0;
            s->waitForNextCallback(50, &made);
        }
        return done();
    }
    DbkRc create(const std::string& path, const std::string& args, W32Proc** out) {
        DbkProcId_t id = 0;
        DbkRc rc;
        s->createProcess(&id, &ide.proc, 0, path.c_str(), args.c_str(), nullptr, nullptr, &rc);
        *out = nullptr;
        if (!id) return rc;
        IDbkProc* p = nullptr;
        DbkRc got;
        s->getProc(id, &p, &got);
        *out = static_cast<W32Proc*>(p);  // the test holds a reference
        return rc;
    }
    // The console records of the process's event log, in order.
    static std::vector<std::string> consoleLines(IProc* p, uint32_t kind) {
        std::vector<std::string> out;
        if (p->eventLog.isEmpty()) return out;
        EventBuf::Cursor c = p->eventLog.bottomMark(), next;
        for (;;) {
            const char* rec = p->eventLog.payloadOf(c);
            uint32_t k = 0;
            std::memcpy(&k, rec + 4, 4);
            if (k == kind) out.emplace_back(rec + 16, strnlen(rec + 16, 256));
            if (!p->eventLog.findEvent(c, &next) || next.samePlace(p->eventLog.topMark())) break;
            c = next;
        }
        return out;
    }
    // The program started, run on from its stop at main to the breakpoint
    // `ops` (set before the run); false when no stop came.
    bool runToBreakpoint(W32Proc* p, SrcBkPtOps& ops, IDbkSrcBkPt** bp) {
        p->newSrcBkPt(&ops, 0, bp);
        if (!serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); })) return false;
        return runToStop(p);
    }
    bool runToStop(W32Proc* p) {
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        return serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }) &&
               ide.log.count("ntfyThread(2)") == 1;
    }
    void runToEnd(W32Proc* p) {
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        ASSERT_TRUE(serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; }));
    }
    static jvmdbk::JavaThread11* javaMain(JavaSessionEvaluator11* ev) {
        for (auto& t : ev->core().threads())
            if (t->name == "main") return ev->javaThreadOf(t->osId);
        return nullptr;
    }
    IdeDouble ide;
    IDbk* s = nullptr;
};

// What an inspector answers, read through its interface.
std::string valueOf(IDbkInspect* i) {
    const char* t = nullptr;
    i->value(&t);
    return t ? t : "<null>";
}
std::string typeOf(IDbkInspect* i) {
    const char* t = nullptr;
    i->typeName(&t);
    return t ? t : "<null>";
}
std::string pathOf(IDbkInspect* i) {
    const char* t = nullptr;
    i->originalString(&t);
    return t ? t : "<null>";
}
std::string titleOf(IDbkInspect* i) {
    const char* t = nullptr;
    i->titleLine(&t);
    return t ? t : "<null>";
}
uint32_t membersOf(IDbkInspect* i) {
    uint32_t n = 0;
    i->memberCount(&n);
    return n;
}
uint32_t flagsOf(IDbkInspect* i) {
    uint32_t f = 0;
    i->flags(&f);
    return f;
}
uint32_t change(IDbkInspect* i, const char* text) {
    uint32_t status = 99;
    DbkRc rc;
    i->changeInspectValue(0, text, &status, &rc);
    EXPECT_TRUE(rc.isOk());
    return status;
}
// The IDE's side of an inspector it is done with.
void drop(IThread* t, IDbkInspect* i) {
    if (!i) return;
    i->Release();
    t->delInsp(i);
}

TEST_F(Java11Session, TheProgramStopsAtMainsFirstLineAndRunsToItsEnd) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Counter.class", "one", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    ASSERT_TRUE(p);
    EXPECT_TRUE(ide.log.has("ntfyEvaluatorDelta(3,1)"));
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    IEvaluator* k3 = p->findEvaluator(DbkEval_JAVA, false);
    EXPECT_EQ(k3, ev);

    // The VM library's load armed the events; the first stop is main's first
    // line, offered to the IDE as the program's first stop.
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(ide.log.count("ntfyThread(2)"), 1u);
    const std::vector<std::string> startLog = ide.log.entries();
    EXPECT_TRUE(ev->eventsActive());
    EXPECT_TRUE(p->evHndlrs.hasOp(jvmdbk::JavaEvHndlr11::kOp));
    EXPECT_EQ(ide.log.count("stopOnFirstAddr(0x8"), 1u);
    EXPECT_EQ(ide.log.count("stopOnFirstAddr"), 1u);  // not the host's entry
    ASSERT_TRUE(ev->core().files().classByName("jdk11.Counter"));
    // The whole program is one link unit; each class that is no interface was
    // told to the IDE as a compilation unit; the IDE streams them.
    jvmdbk::JavaLinkUnit11* unit = ev->linkUnit();
    ASSERT_TRUE(unit);
    EXPECT_EQ(ide.log.count("ntfyLinkUnitDelta("), 1u);
    const char* module = nullptr;
    unit->moduleName(&module);
    EXPECT_STREQ(module, "JVM_SYMBOL_TABLE");
    const auto& classes = ev->core().files();
    const int counterIndex = [&] {
        for (size_t i = 0; i < classes.classCount(); i++)
            if (classes.classAt(i)->name == "jdk11.Counter") return int(i + 1);
        return 0;
    }();
    EXPECT_TRUE(ide.log.has("ntfyCompUnitDelta(" + std::to_string(counterIndex) + ",jdk11.Counter,1)"));
    uint32_t count = 0, files = 0;
    unit->getFileCnt(&files);
    EXPECT_EQ(files, ev->core().files().fileCount());
    uint32_t counterFile = 0;
    unit->getFileIndex("jdk11\\Counter.java", &counterFile);
    EXPECT_GT(counterFile, 0u);
    ide.log.clear();
    unit->getCompUnitNames(uint32_t(counterIndex), &count);
    EXPECT_EQ(count, classes.classCount() - size_t(counterIndex) + 1);
    EXPECT_TRUE(ide.log.has("compUnitInfo(jdk11.Counter," + std::to_string(counterIndex) + "," +
                            std::to_string(counterFile) + "," + std::to_string(counterFile) + ")"));
    for (uint32_t bad : {0u, uint32_t(classes.classCount() + 1)}) {
        unit->getCompUnitNames(bad, &count);
        EXPECT_EQ(count, 0u);
    }
    ide.log.clear();
    unit->getCompUnitEntryPoints(uint32_t(counterIndex), &count);
    const jvmdbk::JavaMethod11* mainMethod = classes.classAt(size_t(counterIndex - 1))->findMethod("main");
    ASSERT_TRUE(mainMethod);
    EXPECT_EQ(count, classes.classAt(size_t(counterIndex - 1))->methods.size());
    EXPECT_TRUE(ide.log.has("entryPointInfo(main," + std::to_string(counterFile) + "," +
                            std::to_string(mainMethod->firstLine) + "," + std::to_string(mainMethod->lastLine) + ")"));

    jvmdbk::JavaThreadRec11* mainThread = nullptr;
    for (auto& t : ev->core().threads())
        if (t->name == "main") mainThread = t.get();
    ASSERT_TRUE(mainThread);
    // The VM's main thread is a Java thread for the IDE, on its host thread.
    jvmdbk::JavaThread11* javaMain = ev->javaThreadOf(mainThread->osId);
    ASSERT_TRUE(javaMain);
    EXPECT_NE(std::find(startLog.begin(), startLog.end(), "ntfyNewThread(" + std::to_string(javaMain->dbkThreadId_) + ")"),
              startLog.end());
    EXPECT_EQ(javaMain->threadType(), uint32_t(DbkTType_JAVA));
    DbkThreadOsInfo info;
    javaMain->threadOsInfo(&info, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_EQ(info.osThreadId, mainThread->osId);
    EXPECT_STREQ(info.threadName, "main");
    EXPECT_STREQ(info.groupName, "main");
    EXPECT_EQ(info.javaThread, 1u);
    IThread* host = p->findThreadByOsThread(mainThread->osId);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->state, DbkTState_STOPPED);
    EXPECT_TRUE(host->whyStopped & DbkTStop_INTERP_EVENT);
    auto frames = ev->core().readFrames(*mainThread);
    ASSERT_FALSE(frames.empty());
    ASSERT_TRUE(frames[0].method);
    EXPECT_EQ(frames[0].method->name, "main");
    const auto at = ev->core().findSourceLine(ev->core().frameCodeAddr(frames[0]));
    EXPECT_EQ(at.line, lineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Counter.java", "Counter c = new Counter(3);"));
    EXPECT_STREQ(ev->core().getFileName(at.fileIndex), "jdk11\\Counter.java");

    // Run on: the worker thread comes and goes as a Java thread; the console
    // lines reach the process's event log and the program ends with its exit code.
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; }));
    EXPECT_EQ(p->exitCode, 0u);
    // Two threads came during the run: the worker's host thread and the Java
    // worker on it; the Java worker went at its end event, before the program's end.
    std::vector<std::string> news, gones;
    for (const auto& e : ide.log.entries()) {
        if (e.rfind("ntfyNewThread(", 0) == 0) news.push_back(e.substr(14));
        if (e.rfind("ntfyThreadGone(", 0) == 0) gones.push_back(e.substr(15));
        if (e == "ntfyProcGone") break;
    }
    ASSERT_EQ(news.size(), 2u);
    EXPECT_NE(std::find(gones.begin(), gones.end(), news[1]), gones.end());
    EXPECT_GE(ide.log.count("ntfyNewEventLogData"), 6u);
    EXPECT_EQ(consoleLines(p, 0x8000), (std::vector<std::string>{"counter start\n", "26\n", "-7\n", "10000000001\n",
                                                                  "worker ran 3\n", "counter done\n"}));
    p->Release();
}

// The top frame's line of the Java thread on that host thread.
uint32_t topLine(JavaSessionEvaluator11* ev, uint32_t osId) {
    jvmdbk::JavaThreadRec11* t = ev->core().threadOf(osId);
    if (!t) return 0;
    auto frames = ev->core().readFrames(*t);
    return frames.empty() ? 0 : ev->core().findSourceLine(ev->core().frameCodeAddr(frames[0])).line;
}

TEST_F(Java11Session, ALineBreakpointPatchesTheByteCodeAndTheHitStopsThere) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Counter.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    const std::string source = std::string(CLASSICVM_SOURCES) + "/jdk11/Counter.java";
    // Made before the program runs: waits unverified for the class.
    SrcBkPtOps early(ide.log, "early");
    early.file = "Counter.java";
    early.line = lineOf(source, "System.out.println(\"counter start\");");
    IDbkSrcBkPt* earlyBp = nullptr;
    p->newSrcBkPt(&early, 0, &earlyBp);
    ASSERT_TRUE(earlyBp);
    uint32_t v = 9;
    earlyBp->isVerified(&v);
    EXPECT_EQ(v, 0u);

    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(ide.log.count("ntfyThread(2)"), 1u);  // main's first line
    EXPECT_TRUE(ide.log.has("early.onVerified(1,0)"));
    auto* bp = static_cast<jvmdbk::JavaSrcBkPt11*>(earlyBp);
    ASSERT_NE(bp->codeAddr, 0u);
    // Reads show the program's byte-code; with the hiding off, the VM's
    // breakpoint opcode is in the program.
    uint8_t shown = 0, raw = 0;
    uint32_t n = 0;
    p->getMem(bp->codeAddr, 1, &shown, &n, &rc);
    p->hideBreaks = false;
    p->getMem(bp->codeAddr, 1, &raw, &n, &rc);
    p->hideBreaks = true;
    EXPECT_EQ(raw, jvmdbk::kBreakOpcode);
    ASSERT_TRUE(ev->core().breakAt(bp->codeAddr));
    EXPECT_EQ(shown, ev->core().breakAt(bp->codeAddr)->savedOpcode);
    EXPECT_NE(shown, jvmdbk::kBreakOpcode);

    // A line without code inside an irregular method is invalid at once; one
    // whose whenOccurs answers 0 does not stop.
    SrcBkPtOps noCode(ide.log, "nocode");
    noCode.file = "Counter.java";
    noCode.line = lineOf(source, "s += values[i];") + 1;
    IDbkSrcBkPt* noCodeBp = nullptr;
    p->newSrcBkPt(&noCode, 0, &noCodeBp);
    EXPECT_TRUE(ide.log.has("nocode.onVerified(1,1)"));
    SrcBkPtOps passing(ide.log, "pass");
    passing.file = "jdk11/Counter.java";
    passing.line = lineOf(source, "total = total + n * step;");
    passing.stopAnswer = 0;
    IDbkSrcBkPt* passingBp = nullptr;
    p->newSrcBkPt(&passing, 0, &passingBp);
    EXPECT_TRUE(ide.log.has("pass.onVerified(1,0)"));

    // The hit stops the main thread at the breakpoint's line.
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(ide.log.count("ntfyThread(2)"), 1u);
    EXPECT_EQ(ide.log.count("early.whenOccurs(0x8"), 1u);
    EXPECT_EQ(ide.log.count("pass.whenOccurs(0x8"), 1u);  // c.add(4) on the line before
    jvmdbk::JavaThreadRec11* mainThread = nullptr;
    for (auto& t : ev->core().threads())
        if (t->name == "main") mainThread = t.get();
    ASSERT_TRUE(mainThread);
    EXPECT_EQ(topLine(ev, mainThread->osId), early.line);
    EXPECT_TRUE(consoleLines(p, 0x8000).empty());  // stopped before its first line of output

    // Deleting the breakpoint puts the byte-code back; the program runs to its end.
    const uint32_t patched = bp->codeAddr;
    p->delBkPt(earlyBp);
    earlyBp->Release();  // the IDE's reference
    p->hideBreaks = false;
    p->getMem(patched, 1, &raw, &n, &rc);
    p->hideBreaks = true;
    EXPECT_EQ(raw, shown);
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; }));
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(ide.log.count("pass.whenOccurs(0x8"), 1u);  // c.add(1)
    EXPECT_EQ(ide.log.count("early.whenOccurs"), 0u);
    EXPECT_EQ(consoleLines(p, 0x8000).size(), 6u);
    for (IDbkSrcBkPt* b : {noCodeBp, passingBp}) {
        p->delBkPt(b);
        b->Release();
    }
    p->Release();
}

TEST_F(Java11Session, StatementStepsMoveAsTheLineTableSays) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Counter.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(ide.log.count("ntfyThread(2)"), 1u);
    jvmdbk::JavaThreadRec11* mainRec = nullptr;
    for (auto& t : ev->core().threads())
        if (t->name == "main") mainRec = t.get();
    ASSERT_TRUE(mainRec);
    jvmdbk::JavaThread11* main = ev->javaThreadOf(mainRec->osId);
    ASSERT_TRUE(main);
    const std::string source = std::string(CLASSICVM_SOURCES) + "/jdk11/Counter.java";
    const uint32_t first = lineOf(source, "Counter c = new Counter(3);");
    ASSERT_EQ(topLine(ev, mainRec->osId), first);

    // Each step: {into, the line it ends on}. Over the constructor call to the
    // next line; into add; over its lines; over the return to main's next
    // line start (the rest of line 43 has none).
    struct Step {
        bool into;
        uint32_t line;
    };
    const Step steps[] = {
        {false, lineOf(source, "c.add(4);")},
        {true, lineOf(source, "total = total + n * step;")},
        {false, lineOf(source, "return total;")},
        {false, lineOf(source, "System.out.println(\"counter start\");")},
    };
    for (const Step& st : steps) {
        ide.log.clear();
        if (st.into) main->stmtStep(0, &rc);
        else main->stmtStepOver(0, &rc);
        ASSERT_TRUE(rc.isPending() || rc.isOk()) << rc.code();
        ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
        ASSERT_EQ(ide.log.count("ntfyThread(2)"), 1u) << st.line;
        EXPECT_EQ(topLine(ev, mainRec->osId), st.line);
        EXPECT_EQ(ide.log.count("apiComplete("), 1u);  // the step's request
        EXPECT_TRUE(main->hostThread()->whyStopped & DbkTStop_STEP_DONE);
        EXPECT_EQ(main->stepping, 0u);
        EXPECT_FALSE(main->activeStep);
        EXPECT_EQ(ev->core().singleStepCount(), 0);
        if (!st.into) continue;
        // Inside add: its argument, a field of this, a static of the class.
        for (const auto& [expr, text] : {std::pair{"n", "4"}, std::pair{"step", "3"}, std::pair{"total", "0"}}) {
            char buf[32] = "?";
            uint32_t col = 0;
            main->evaluate(expr, buf, sizeof buf, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
            EXPECT_TRUE(rc.isOk()) << expr;
            EXPECT_STREQ(buf, text) << expr;
        }
    }
    EXPECT_TRUE(consoleLines(p, 0x8000).empty());
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; }));
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8000).size(), 6u);
    p->Release();
}

TEST_F(Java11Session, ARecursionsCallStackHasEachFramesLineAndValues) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Recur.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    const std::string source = std::string(CLASSICVM_SOURCES) + "/jdk11/Recur.java";
    const uint32_t deepest = lineOf(source, "return 0;"), call = lineOf(source, "int below = depth(n - 1);"),
                   outer = lineOf(source, "int r = depth(2);");
    SrcBkPtOps at(ide.log, "bp");
    at.file = "Recur.java";
    at.line = deepest;
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(&at, 0, &bp);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(ide.log.count("bp.whenOccurs(0x8"), 1u);
    jvmdbk::JavaThread11* main = nullptr;
    for (auto& t : ev->core().threads())
        if (t->name == "main") main = ev->javaThreadOf(t->osId);
    ASSERT_TRUE(main);

    uint32_t count = 0;
    main->getCallCount(&count);
    ASSERT_EQ(count, 4u);
    struct Frame {
        std::string header;
        uint32_t line, recursion;
        uint64_t n;  // the frame's own argument
    };
    const Frame expected[] = {
        {"depth() : " + std::to_string(deepest) + ", jdk11.Recur, Recur.java", deepest, 2, 0},
        {"depth() : " + std::to_string(call) + ", jdk11.Recur, Recur.java", call, 1, 1},
        {"depth() : " + std::to_string(call) + ", jdk11.Recur, Recur.java", call, 0, 2},
        {"main() : " + std::to_string(outer) + ", jdk11.Recur, Recur.java", outer, 0, ~0ull},
    };
    auto frames = main->frames();
    ASSERT_EQ(frames.size(), 4u);
    for (uint32_t k = 1; k <= 4; ++k) {
        const Frame& e = expected[k - 1];
        char header[256];
        main->getCallHeader(k, header, sizeof header);
        EXPECT_EQ(std::string(header), e.header) << k;
        CodePos start, end, pos;
        uint32_t recursion = 99;
        main->getCallPos(k, &start.f, &end.f, &recursion, &pos);
        EXPECT_EQ(pos.l, e.line) << k;
        EXPECT_EQ(pos.s, ev->linkUnit()->id) << k;  // the unit's id, as the IDE names it
        EXPECT_EQ(recursion, e.recursion) << k;
        const jvmdbk::JavaFrame11& f = frames[k - 1];
        ASSERT_TRUE(f.method);
        EXPECT_EQ(start.l, uint32_t(f.method->firstLine)) << k;
        EXPECT_EQ(end.l, uint32_t(f.method->lastLine)) << k;
        if (e.n == ~0ull) continue;
        ASSERT_TRUE(ev->core().readLocalVars(f.method));
        const int ni = f.method->findLocalVar("n", f.lastPc);
        jvmdbk::JavaVarInfo11 var;
        uint64_t value = 99;
        ASSERT_GE(ni, 0) << k;
        ASSERT_TRUE(ev->core().localVarInFrame(f, uint32_t(ni), var)) << k;
        ASSERT_TRUE(ev->core().readValue(var, value)) << k;
        EXPECT_EQ(uint32_t(value), e.n) << k;
    }
    char header[16] = "x";
    main->getCallHeader(5, header, sizeof header);  // beyond the stack
    EXPECT_STREQ(header, "");
    // The thread's own run control does nothing: it stays where it is.
    for (auto op : {&IDbkThread::run, &IDbkThread::stop, &IDbkThread::instrStep, &IDbkThread::instrStepOver,
                    &IDbkThread::returnFromFunction}) {
        rc = DbkRc::error(1);
        (main->*op)(&rc);
        EXPECT_TRUE(rc.isOk());
    }
    EXPECT_EQ(topLine(ev, main->osThreadId()), deepest);
    // The context: the Java code address of the innermost frame.
    IDbkTContext* ctx = nullptr;
    main->getContext(&ctx);
    ASSERT_TRUE(ctx);
    uint32_t addr = 0;
    ctx->currAddr(&addr);
    CodePos top, s1, s2;
    uint32_t r1 = 0;
    main->getCallPos(1, &s1.f, &s2.f, &r1, &top);
    EXPECT_EQ(addr, jvmdbk::javaCodeAddr(top.f, deepest));
    DbkRegs* regs = nullptr;
    ctx->regs(&regs);
    ASSERT_TRUE(regs);
    EXPECT_EQ(regs->EIP, addr);
    EXPECT_EQ(regs->EAX, 0u);
    ctx->Release();

    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; }));
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8000), std::vector<std::string>{"3\n"});
    p->delBkPt(bp);
    bp->Release();
    p->Release();
}

TEST_F(Java11Session, AModifiedLocalIsWhatTheProgramPrints) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Recur.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    SrcBkPtOps at(ide.log, "bp");
    at.file = "Recur.java";
    at.line = lineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Recur.java", "System.out.println(r);");
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(&at, 0, &bp);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(ide.log.count("bp.whenOccurs(0x8"), 1u);
    jvmdbk::JavaThread11* main = nullptr;
    for (auto& t : ev->core().threads())
        if (t->name == "main") main = ev->javaThreadOf(t->osId);
    ASSERT_TRUE(main);
    auto frames = main->frames();
    ASSERT_FALSE(frames.empty());
    const jvmdbk::JavaFrame11& f = frames[0];
    ASSERT_TRUE(f.method && ev->core().readLocalVars(f.method));
    const int ri = f.method->findLocalVar("r", f.lastPc);
    ASSERT_GE(ri, 0);
    jvmdbk::JavaVarInfo11 r;
    ASSERT_TRUE(ev->core().localVarInFrame(f, uint32_t(ri), r));
    uint64_t v = 0;
    ASSERT_TRUE(ev->core().readValue(r, v));
    EXPECT_EQ(jvmdbk::valueText11('I', v, false), "3");
    // A text beyond an int is refused and changes nothing; 41 is written.
    EXPECT_FALSE(jvmdbk::parseValueText11("4000000000", 'I', &v));
    ASSERT_TRUE(jvmdbk::parseValueText11("41", 'I', &v));
    ASSERT_TRUE(ev->core().writeValue(r, v));
    ASSERT_TRUE(ev->core().readValue(r, v));
    EXPECT_EQ(v, 41u);

    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; }));
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8000), std::vector<std::string>{"41\n"});
    p->delBkPt(bp);
    bp->Release();
    p->Release();
}

TEST_F(Java11Session, NamesAndPathsEvaluateInTheStoppedFrame) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Paths.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    SrcBkPtOps at(ide.log, "bp");
    at.file = "Paths.java";
    at.line = lineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Paths.java", "System.out.println(n);");
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(&at, 0, &bp);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(ide.log.count("bp.whenOccurs(0x8"), 1u);
    jvmdbk::JavaThread11* main = nullptr;
    for (auto& t : ev->core().threads())
        if (t->name == "main") main = ev->javaThreadOf(t->osId);
    ASSERT_TRUE(main);
    struct Case {
        const char* expr;
        bool ok;
        const char* text;
        uint32_t modifiable;
    } cases[] = {
        {"n", true, "5", 1},
        {"s", true, "\"text\"", 0},          // a String through its char array
        {"a.b[2].c", true, "7", 1},
        {"a.b[2].name", true, "\"seven\"", 0},
        {"a.b[0]", true, "null", 0},
        {"a.b", true, "{...}", 0},
        // What the kernel cannot resolve goes to the IDE's evaluator.
        {"a.b[3].c", false, "cannot evaluate a.b[3].c", 0},  // beyond the array
        {"a.b[0].c", false, "cannot evaluate a.b[0].c", 0},  // through null
        {"a.x", false, "cannot evaluate a.x", 0},
        {"nothing", false, "cannot evaluate nothing", 0},
        {"n + 1", true, "6", 0},
        {"a.b(2)", false, "cannot evaluate a.b(2)", 0},  // a call: the IDE's
    };
    ide.thread.evaluator = tinyJavaEvaluator;
    for (const Case& c : cases) {
        char buf[128] = "?";
        uint32_t modifiable = 9, col = 0;
        main->evaluate(c.expr, buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
        EXPECT_EQ(rc.isOk(), c.ok) << c.expr;
        if (!c.ok) EXPECT_EQ(rc.code(), uint32_t(DBKERR_EVAL)) << c.expr;
        if (!c.ok) EXPECT_EQ(col, 1u) << c.expr;
        EXPECT_STREQ(buf, c.text) << c.expr;
        if (c.ok) EXPECT_EQ(modifiable, c.modifiable) << c.expr;
    }
    // modify gives the last evaluated variable a new value: a literal of its
    // type, or another variable's value; out of range is refused.
    char buf[64];
    uint32_t col = 0;
    main->evaluate("n", buf, sizeof buf, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    ASSERT_TRUE(rc.isOk());
    main->modify("4000000000", buf, sizeof buf, &col, &rc);
    EXPECT_EQ(rc.code(), 12u);
    main->modify("a.b[2].c", buf, sizeof buf, &col, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_STREQ(buf, "7");
    main->modify("41", buf, sizeof buf, &col, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_STREQ(buf, "41");
    EXPECT_EQ(col, 0u);
    main->evaluate("s", buf, sizeof buf, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    main->modify("5", buf, sizeof buf, &col, &rc);  // a String takes no literal
    EXPECT_EQ(rc.code(), 12u);

    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; }));
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8000), std::vector<std::string>{"41\n"});
    main = nullptr;
    p->delBkPt(bp);
    bp->Release();
    p->Release();
}

TEST_F(Java11Session, AnUncaughtExceptionStopsWhereItIsThrown) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Fails.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(ide.log.count("ntfyThread(2)"), 1u);
    jvmdbk::JavaThread11* main = nullptr;
    for (auto& t : ev->core().threads())
        if (t->name == "main") main = ev->javaThreadOf(t->osId);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->record()->exceptionClass, "jdk11.Oops");
    EXPECT_EQ(main->record()->catchAddr, 0u);
    char header[128];
    main->getCallHeader(1, header, sizeof header);
    EXPECT_EQ(std::string(header), "deeper() : " +
                                       std::to_string(lineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Fails.java",
                                                             "throw new Oops(n);")) +
                                       ", jdk11.Fails, Fails.java");
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; }));
    EXPECT_EQ(p->exitCode, 1u);
    EXPECT_EQ(consoleLines(p, 0x8000), std::vector<std::string>{"failing\n"});
    p->Release();
}

// With PELLO_NOJAVA in the environment (any value) a Java program is
// debugged as a native one: the IDE is asked at the host's first
// instruction, no Java events are armed, and the program runs to its end.
// The switch is read once: setting it later changes nothing.
TEST_F(Java11Session, TheJavaSwitchInTheEnvironmentDebugsTheHostAsANativeProgram) {
    ::setenv("PELLO_NOJAVA", "", 1);
    ForgetJavaDebuggingSwitch();
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Counter.class", "one", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    ide.proc.firstAddrAnswer = 1;
    ASSERT_TRUE(serve([&] { return ide.log.count("stopOnFirstAddr") || ide.log.count("ntfyProcGone"); }));
    ::unsetenv("PELLO_NOJAVA");
    EXPECT_EQ(ide.log.count("stopOnFirstAddr"), 1u);
    EXPECT_TRUE(ev->askedAtStart);
    EXPECT_EQ(p->javaEvaluator, nullptr);
    EXPECT_TRUE(JavaDebuggingSwitchedOff()) << "the switch is kept once read";
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; }));
    EXPECT_FALSE(ev->eventsActive());
    EXPECT_FALSE(p->evHndlrs.hasOp(jvmdbk::JavaEvHndlr11::kOp));
    EXPECT_EQ(p->exitCode, 0u);
    p->Release();
    ForgetJavaDebuggingSwitch();
    EXPECT_FALSE(JavaDebuggingSwitchedOff());
}

TEST_F(Java11Session, TheWorkersStackSkipsTheNativeFrameBelowRun) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Counter.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    const std::string source = std::string(CLASSICVM_SOURCES) + "/jdk11/Worker.java";
    SrcBkPtOps at(ide.log, "bp");
    at.file = "Worker.java";
    at.line = lineOf(source, "int n = 0;");
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(&at, 0, &bp);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(ide.log.count("bp.whenOccurs(0x8"), 1u);
    jvmdbk::JavaThread11* worker = nullptr;
    for (auto& t : ev->core().threads())
        if (t->name == "worker") worker = ev->javaThreadOf(t->osId);
    ASSERT_TRUE(worker);
    // The VM's chain holds run and the method-less frame it was entered from.
    jvmdbk::JavaThreadRec11* rec = worker->record();
    uint32_t object = 0, body = 0, env = 0, top = 0, below = 0, belowMethod = 1;
    std::memcpy(&object, rec->sysThread + jvmdbk::cvm::kSysThreadObject, 4);
    auto& mem = ev->core().host()->memory();
    ASSERT_TRUE(mem.readDword(object, body) && mem.readDword(body + jvmdbk::cvm::kThreadExecEnv, env) &&
                mem.readDword(env + 4, top) && mem.readDword(top + 0x10, below) && below &&
                mem.readDword(below + 0x1C, belowMethod));
    EXPECT_EQ(belowMethod, 0u);
    uint32_t count = 0;
    worker->getCallCount(&count);
    EXPECT_EQ(count, 1u);
    char header[128];
    worker->getCallHeader(1, header, sizeof header);
    EXPECT_EQ(std::string(header), "run() : " + std::to_string(at.line) + ", jdk11.Worker, Worker.java");
    // An inspector on the worker's this outlives the worker's thread, unavailable.
    IDbkInspect* self = nullptr;
    worker->newInsp("this", nullptr, 0, &self);
    ASSERT_TRUE(self);
    EXPECT_EQ(typeOf(self), "jdk11.Worker");
    EXPECT_EQ(valueOf(self), "{}");  // the stand-in's Thread lists no fields
    p->delBkPt(bp);
    bp->Release();
    SrcBkPtOps done(ide.log, "done");
    done.file = "Counter.java";
    done.line = lineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Counter.java", "System.out.println(\"counter done\");");
    IDbkSrcBkPt* doneBp = nullptr;
    p->newSrcBkPt(&done, 0, &doneBp);
    ASSERT_TRUE(runToStop(p));
    EXPECT_GE(ide.log.count("ntfyThreadGone("), 1u);  // the worker's Java thread and its host
    EXPECT_EQ(flagsOf(self), 4u);
    EXPECT_EQ(valueOf(self), "<null>");
    EXPECT_EQ(typeOf(self), "<null>");
    EXPECT_EQ(membersOf(self), 0u);
    drop(javaMain(ev), self);
    p->delBkPt(doneBp);
    doneBp->Release();
    runToEnd(p);
    EXPECT_EQ(p->exitCode, 0u);
    p->Release();
}

TEST_F(Java11Session, PathsThatCannotStartAreError24) {
    // A class without main, and an applet page (no applet viewer).
    for (const std::string& path :
         {std::string(CLASSICVM_CLASSES) + "/jdk11/Worker.class", (dir_ / "page.html").string()}) {
        if (path.ends_with(".html")) std::ofstream(path) << "<applet code=X.class></applet>\n";
        W32Proc* p = nullptr;
        DbkRc rc = create(path, "", &p);
        EXPECT_TRUE(rc.isError()) << path;
        EXPECT_EQ(rc.code(), uint32_t(DBKERR_JAVA_PATH)) << path;
        EXPECT_FALSE(p) << path;
    }
}

TEST_F(Java11Session, AnInspectorFollowsItsActivationUntilItReturns) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Recur.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    const std::string source = std::string(CLASSICVM_SOURCES) + "/jdk11/Recur.java";
    SrcBkPtOps at(ide.log, "bp");
    at.file = "Recur.java";
    at.line = lineOf(source, "return 0;");
    IDbkSrcBkPt* bp = nullptr;
    ASSERT_TRUE(runToBreakpoint(p, at, &bp));
    jvmdbk::JavaThread11* main = javaMain(ev);
    ASSERT_TRUE(main);
    ide.thread.evaluator = tinyJavaEvaluator;

    // Frame 2 is depth(1): its position and recursion index name that
    // activation; without a position the innermost frame's is taken.
    CodePos start, end, second, outermost;
    uint32_t recursion = 0, r4 = 0;
    main->getCallPos(2, &start.f, &end.f, &recursion, &second);
    ASSERT_EQ(recursion, 1u);
    main->getCallPos(4, &start.f, &end.f, &r4, &outermost);
    IDbkInspect* outer = nullptr;
    IDbkInspect* inner = nullptr;
    main->newInsp("n", &second, recursion, &outer);
    main->newInsp("n", nullptr, 2, &inner);
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(valueOf(outer), "1");
    EXPECT_EQ(valueOf(inner), "0");
    EXPECT_EQ(typeOf(outer), "int");
    EXPECT_EQ(titleOf(outer), "n");
    EXPECT_EQ(pathOf(outer), "n");
    uint32_t kind = 0;
    outer->inspkind(&kind);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(flagsOf(outer), 0x40000008u);  // can be changed; still the variable it was made for
    CodePos shown;
    outer->objectSourcePos(&shown);
    EXPECT_EQ(shown.l, second.l);
    EXPECT_EQ(shown.s, ev->linkUnit()->id);

    // Evaluation in a chosen frame: main's args exists only there.
    char buf[128];
    uint32_t col = 0, modifiable = 0;
    main->evaluate("args", buf, sizeof buf, &modifiable, 0, outermost.f, outermost.l, outermost.s, 0, nullptr,
                   nullptr, &col, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_STREQ(buf, "{}");
    main->evaluate("args", buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    EXPECT_EQ(rc.code(), uint32_t(DBKERR_EVAL));
    // With the innermost frame's position, n is the innermost activation's.
    main->evaluate("n", buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    EXPECT_STREQ(buf, "0");

    // Over the return: depth(1) is the innermost frame now. Its inspector
    // re-binds to the same activation; the returned one's is invalid.
    ide.log.clear();
    main->stmtStepOver(0, &rc);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    ASSERT_EQ(topLine(ev, main->osThreadId()), lineOf(source, "return below + n;"));
    EXPECT_EQ(flagsOf(outer), 0x40000008u);
    EXPECT_EQ(valueOf(outer), "1");
    EXPECT_EQ(flagsOf(inner) & 4u, 4u);
    EXPECT_EQ(valueOf(inner), "<null>");
    EXPECT_EQ(typeOf(inner), "<null>");
    EXPECT_EQ(membersOf(inner), 0u);
    EXPECT_EQ(change(inner, "5"), ~0u);
    uint32_t status = 0;
    inner->refreshInspector(&status);
    EXPECT_EQ(status, ~0u);
    outer->refreshInspector(&status);
    EXPECT_EQ(status, 1u);

    // A value changed through the inspector is what the program computes
    // with; a text beyond an int is refused and changes nothing.
    EXPECT_EQ(change(outer, "4000000000"), 1u);
    EXPECT_EQ(valueOf(outer), "1");
    EXPECT_EQ(change(outer, "0x10"), 0u);
    EXPECT_EQ(valueOf(outer), "16");
    drop(main, outer);
    drop(main, inner);
    runToEnd(p);
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8000), std::vector<std::string>{"18\n"});  // 16 + 2
    p->delBkPt(bp);
    bp->Release();
    p->Release();
}

// The scopeIter entries of the log as {variable count, kind, id}.
std::vector<std::array<uint32_t, 3>> scopesLogged(IdeLog& log) {
    std::vector<std::array<uint32_t, 3>> out;
    for (const auto& e : log.entries()) {
        unsigned n = 0, k = 0, id = 0, cookie = 0;
        if (std::sscanf(e.c_str(), "scopeIter(%u,%u,%u,%u)", &n, &k, &id, &cookie) == 4) out.push_back({n, k, id});
    }
    return out;
}

TEST_F(Java11Session, InspectorsShowMembersAndScopesListVariables) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Inspect.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    const std::string source = std::string(CLASSICVM_SOURCES) + "/jdk11/Inspect.java";
    SrcBkPtOps at(ide.log, "bp");
    at.file = "Inspect.java";
    at.line = lineOf(source, "System.out.println(sum);");
    IDbkSrcBkPt* bp = nullptr;
    ASSERT_TRUE(runToBreakpoint(p, at, &bp));
    jvmdbk::JavaThread11* main = javaMain(ev);
    ASSERT_TRUE(main);

    // An object: its own fields, its interface's constant, then the superclass's.
    IDbkInspect* box = nullptr;
    main->newInsp("box", nullptr, 0, &box);
    ASSERT_TRUE(box);
    EXPECT_EQ(typeOf(box), "jdk11.Box");
    EXPECT_EQ(valueOf(box), "{...}");
    ASSERT_EQ(membersOf(box), 4u);
    struct Member {
        const char *name, *type, *value;
        uint32_t access;
    } const expected[] = {{"v", "int[3]", "{...}", 2},
                          {"fixed", "int", "9", 2},
                          {"LIMIT", "int", "7", 2},
                          {"inherited", "int", "3", 3}};
    for (uint32_t i = 0; i < 4; ++i) {
        const char *name = nullptr, *type = nullptr, *value = nullptr;
        uint32_t word = 9, access = 0, flags = 0, status = 9;
        box->getMember(i, &name, &type, &value, &word, &access, &flags, &status, &rc);
        ASSERT_TRUE(rc.isOk()) << i;
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_STREQ(type, expected[i].type);
        EXPECT_STREQ(value, expected[i].value);
        EXPECT_EQ(access, expected[i].access) << name;
        EXPECT_EQ(status, 0u);
    }
    uint32_t status = 0;
    const char* none = nullptr;
    box->getMember(4, &none, &none, &none, nullptr, nullptr, nullptr, &status, &rc);
    EXPECT_EQ(status, 2u);
    EXPECT_TRUE(rc.isError());
    uint32_t done = 0;
    box->setOptions(0, 1, 0, 0, 0, &done);  // without inherited fields: its own and the interface's
    EXPECT_EQ(membersOf(box), 3u);
    box->setOptions(1, 0, 0, 0, 0, &done);  // without the interfaces
    EXPECT_EQ(membersOf(box), 3u);
    const char* third = nullptr;
    box->getMember(2, &third, &none, &none, nullptr, nullptr, nullptr, &status, &rc);
    EXPECT_STREQ(third, "inherited");
    box->setOptions(1, 1, 0, 0, 0, &done);
    EXPECT_EQ(membersOf(box), 4u);

    // Members opened as inspectors: the path grows, ranges select elements.
    IDbkInspect* v = nullptr;
    main->subInsp(box, 0, 0, &v);
    ASSERT_TRUE(v);
    EXPECT_EQ(pathOf(v), "box.v");
    EXPECT_EQ(titleOf(v), "v");
    EXPECT_EQ(flagsOf(v), 2u);
    EXPECT_EQ(membersOf(v), 3u);
    v->setInspectRange(1, 1);
    EXPECT_EQ(membersOf(v), 1u);
    EXPECT_EQ(flagsOf(v), 2u | 0x10u);
    uint32_t first = 0;
    v->inspectRangeStartIndex(&first);
    EXPECT_EQ(first, 1u);
    IDbkInspect* element = nullptr;
    main->subInsp(v, 0, 0, &element);
    ASSERT_TRUE(element);
    EXPECT_EQ(pathOf(element), "box.v[1]");
    EXPECT_EQ(titleOf(element), "v[1]");
    EXPECT_EQ(change(element, "0x10"), 0u);
    EXPECT_EQ(valueOf(element), "16");
    v->setInspectRange(0, 3);  // all of them: no range
    EXPECT_EQ(membersOf(v), 3u);
    EXPECT_EQ(flagsOf(v), 2u);
    IDbkInspect* fixed = nullptr;
    main->subInsp(box, 0, 1, &fixed);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(change(fixed, "1"), ~0u);  // final
    IDbkInspect* limit = nullptr;
    main->subInsp(box, 0, 2, &limit);
    ASSERT_TRUE(limit);
    EXPECT_EQ(pathOf(limit), "box.LIMIT");
    EXPECT_EQ(change(limit, "8"), ~0u);  // a constant
    EXPECT_EQ(valueOf(limit), "7");
    drop(main, limit);
    IDbkInspect* beyond = nullptr;
    main->subInsp(box, 0, 4, &beyond);
    EXPECT_FALSE(beyond);

    // Paths, a class by either name (its members are its statics), and
    // texts that name nothing.
    IDbkInspect* path = nullptr;
    main->newInsp("box.v[1]", nullptr, 0, &path);
    ASSERT_TRUE(path);
    EXPECT_EQ(valueOf(path), "16");
    for (const char* name : {"Inspect", "jdk11.Inspect"}) {
        IDbkInspect* cls = nullptr;
        main->newInsp(name, nullptr, 0, &cls);
        ASSERT_TRUE(cls) << name;
        EXPECT_EQ(typeOf(cls), "class");
        ASSERT_EQ(membersOf(cls), 2u);  // calls, table
        const char *n = nullptr, *t = nullptr, *val = nullptr;
        cls->getMember(0, &n, &t, &val, nullptr, nullptr, nullptr, &status, &rc);
        EXPECT_STREQ(n, "calls");
        EXPECT_STREQ(val, "5");
        drop(main, cls);
    }
    for (const char* name : {"box.v[3]", "box.v.length", "sum[0]", "box.w", "nothing", ""}) {
        IDbkInspect* no = nullptr;
        main->newInsp(name, nullptr, 0, &no);
        EXPECT_FALSE(no) << name;
    }
    // A range of a long array: a window of its elements.
    IDbkInspect* table = nullptr;
    main->newInsp("table", nullptr, 0, &table);
    ASSERT_TRUE(table);
    EXPECT_EQ(typeOf(table), "int[1000]");
    table->setInspectRange(100, 50);
    EXPECT_EQ(membersOf(table), 50u);
    const char *en = nullptr, *et = nullptr, *evl = nullptr;
    table->getMember(0, &en, &et, &evl, nullptr, nullptr, nullptr, &status, &rc);
    EXPECT_STREQ(en, "[100]");
    table->getMember(50, &en, &et, &evl, nullptr, nullptr, nullptr, &status, &rc);
    EXPECT_EQ(status, 2u);  // beyond the range
    table->setInspectRange(0, 1000);
    EXPECT_EQ(membersOf(table), 1000u);
    EXPECT_EQ(flagsOf(table), 0x40000002u);  // no range
    table->setInspectRange(1000, 5);  // refused: no range
    EXPECT_EQ(membersOf(table), 1000u);
    drop(main, table);
    IDbkInspect* sum = nullptr;
    main->newInsp("s\\u0075m", nullptr, 0, &sum);  // a Java escape in the name
    ASSERT_TRUE(sum);
    EXPECT_EQ(valueOf(sum), "20");
    sum->setOptions(1, 1, 0, 0, 1, &done);  // hexadecimal
    EXPECT_EQ(valueOf(sum), "0x14");

    // The scopes of the position: main's locals, then the class's statics.
    CodePos here, s1, s2;
    uint32_t rec = 0;
    main->getCallPos(1, &s1.f, &s2.f, &rec, &here);
    ide.log.clear();
    uint32_t count = 0;
    main->getScopes(here.f, here.l, here.s, 0, 0, 7, &count);
    EXPECT_EQ(count, 2u);
    auto scopes = scopesLogged(ide.log);
    ASSERT_EQ(scopes.size(), 2u);
    EXPECT_EQ(scopes[0][1], 1u);
    EXPECT_EQ(scopes[0][0], 5u);  // args, box, sum, i, other
    EXPECT_EQ(scopes[1], (std::array<uint32_t, 3>{2u, 2u, scopes[1][2]}));
    const uint32_t mainScope = scopes[0][2], classScope = scopes[1][2];
    ide.thread.scopeContinue = 0;  // the IDE stops after the first scope
    main->getScopes(here.f, here.l, here.s, 0, 0, 7, &count);
    EXPECT_EQ(count, 1u);
    ide.thread.scopeContinue = 1;
    ide.log.clear();
    main->getVariableInfo(mainScope, 0, 1, 0, 8, &count);
    EXPECT_EQ(count, 5u);
    EXPECT_TRUE(ide.log.has("varInfoIter(sum,20,int,1024,8)"));
    EXPECT_TRUE(ide.log.has("varInfoIter(box,{...},jdk11.Box,1280,8)"));
    EXPECT_TRUE(ide.log.has("varInfoIter(other,{...},jdk11.Base,1280,8)"));
    EXPECT_TRUE(ide.log.has("varInfoIter(i,(null),int,1024,8)"));  // its loop is over
    ide.log.clear();
    main->getVariableInfo(mainScope, 0, 4, 1, 9, &count);  // from the fourth, without values
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(ide.log.has("varInfoIter(i,(null),int,1024,9)"));
    EXPECT_TRUE(ide.log.has("varInfoIter(other,(null),jdk11.Base,1280,9)"));
    ide.log.clear();
    main->getVariableInfo(classScope, 0, 1, 0, 10, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(ide.log.has("varInfoIter(calls,5,int,8,10)"));
    EXPECT_TRUE(ide.log.has("varInfoIter(table,{...},int[1000],264,10)"));
    // A method with no activation on the stack: its variables without names.
    CodePos inTwice{here.f, lineOf(source, "int t = k * 2;"), here.s};
    ide.log.clear();
    main->getScopes(inTwice.f, inTwice.l, inTwice.s, 0, 0, 11, &count);
    scopes = scopesLogged(ide.log);
    ASSERT_EQ(scopes.size(), 2u);
    ide.log.clear();
    main->getVariableInfo(scopes[0][2], 0, 1, 0, 12, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ide.log.count("varInfoIter(,(null),,0,12)"), 2u);
    main->getVariableInfo(999, 0, 1, 0, 13, &count);  // no such scope
    EXPECT_EQ(count, 0u);

    for (IDbkInspect* i : {box, v, element, fixed, path, sum}) drop(main, i);
    runToEnd(p);
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8000), (std::vector<std::string>{"20\n", "16\n", "8\n"}));
    p->delBkPt(bp);
    bp->Release();
    p->Release();
}

TEST_F(Java11Session, AnInspectorOnALocalPastItsScopeKeepsItsType) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Inspect.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    const std::string source = std::string(CLASSICVM_SOURCES) + "/jdk11/Inspect.java";
    SrcBkPtOps inLoop(ide.log, "loop"), after(ide.log, "after");
    inLoop.file = after.file = "Inspect.java";
    inLoop.line = lineOf(source, "sum = sum + twice(i);");
    after.line = lineOf(source, "System.out.println(sum);");
    IDbkSrcBkPt* loopBp = nullptr;
    ASSERT_TRUE(runToBreakpoint(p, inLoop, &loopBp));
    jvmdbk::JavaThread11* main = javaMain(ev);
    ASSERT_TRUE(main);
    IDbkInspect* i = nullptr;
    main->newInsp("i", nullptr, 0, &i);
    ASSERT_TRUE(i);
    EXPECT_EQ(valueOf(i), "0");
    // A member taken from a list without the interfaces' constants is found
    // again after the next stop.
    IDbkInspect* box = nullptr;
    main->newInsp("box", nullptr, 0, &box);
    ASSERT_TRUE(box);
    uint32_t done = 0;
    box->setOptions(1, 0, 0, 0, 0, &done);
    IDbkInspect* inherited = nullptr;
    main->subInsp(box, 0, 2, &inherited);
    ASSERT_TRUE(inherited);
    EXPECT_EQ(pathOf(inherited), "box.inherited");
    p->delBkPt(loopBp);
    loopBp->Release();
    IDbkSrcBkPt* afterBp = nullptr;
    p->newSrcBkPt(&after, 0, &afterBp);
    ASSERT_TRUE(runToStop(p));
    // The same activation, the loop over: the type stays, the value is gone.
    EXPECT_EQ(flagsOf(i) & 4u, 4u);
    EXPECT_EQ(typeOf(i), "int");
    EXPECT_EQ(valueOf(i), "<null>");
    EXPECT_EQ(change(i, "1"), ~0u);
    EXPECT_EQ(valueOf(inherited), "3");
    EXPECT_EQ(flagsOf(inherited), 8u);
    drop(main, inherited);
    drop(main, box);
    // A name out of scope makes no inspector; evaluate hands it to the IDE.
    IDbkInspect* again = nullptr;
    main->newInsp("i", nullptr, 0, &again);
    EXPECT_FALSE(again);
    ide.log.clear();
    char buf[64];
    uint32_t col = 0;
    main->evaluate("i", buf, sizeof buf, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    EXPECT_EQ(ide.log.count("javaEvaluateFcn(i)"), 1u);
    drop(main, i);
    p->delBkPt(afterBp);
    afterBp->Release();
    runToEnd(p);
    EXPECT_EQ(p->exitCode, 0u);
    p->Release();
}

// A breakpoint with a condition, as the IDE holds one: its whenOccurs
// tests the condition on the stopped thread.
struct ConditionalBkPt : SrcBkPtOps {
    using SrcBkPtOps::SrcBkPtOps;
    HRESULT whenOccurs(uint32_t addr, IDbkThread* t, uint32_t* stop) override {
        SrcBkPtOps::whenOccurs(addr, t, stop);
        uint32_t holds = 0;
        DbkRc rc;
        if (t) t->evalCondition(condition.c_str(), nullptr, 0, &holds, &rc);
        *stop = holds ? 1 : 0;
        return 0;
    }
    std::string condition;
};

TEST_F(Java11Session, AConditionalBreakpointStopsOnlyWhenItsConditionHolds) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Inspect.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    ide.thread.evaluator = tinyJavaEvaluator;
    ConditionalBkPt at(ide.log, "cond");
    at.file = "Inspect.java";
    at.line = lineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Inspect.java", "int t = k * 2;");
    at.condition = "k == 3";
    IDbkSrcBkPt* bp = nullptr;
    ASSERT_TRUE(runToBreakpoint(p, at, &bp));
    EXPECT_EQ(ide.log.count("cond.whenOccurs"), 4u);  // k = 0 .. 3
    EXPECT_EQ(ide.log.count("javaEvaluateFcn(k == 3)"), 4u);
    jvmdbk::JavaThread11* main = javaMain(ev);
    ASSERT_TRUE(main);
    char buf[64];
    uint32_t col = 0, modifiable = 0;
    main->evaluate("k", buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    EXPECT_STREQ(buf, "3");
    EXPECT_EQ(modifiable, 1u);
    struct Condition {
        const char* text;
        uint32_t holds;
        bool ok;
    } const conditions[] = {{"calls == 4", ~0u, true}, {"calls != 4", 0, true}, {"k <", 0, false}};
    for (const Condition& c : conditions) {
        uint32_t holds = 7;
        main->evalCondition(c.text, nullptr, 0, &holds, &rc);
        EXPECT_EQ(holds, c.holds) << c.text;
        EXPECT_EQ(rc.isOk(), c.ok) << c.text;
    }
    // The IDE's "TRUE" holds too: the text is compared without case.
    ide.thread.evaluator = [](const char*, IDbkThread*, CodePos*, char* out, uint32_t size, uint32_t* done) {
        std::snprintf(out, size, "TRUE");
        *done = 1;
    };
    uint32_t holds = 0;
    main->evalCondition("k > 1", nullptr, 0, &holds, &rc);
    EXPECT_EQ(holds, ~0u);
    ide.thread.evaluator = tinyJavaEvaluator;
    // modify after evaluate: the value of an expression the IDE computes.
    main->evaluate("k", buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    main->modify("k + 1", buf, sizeof buf, &col, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_STREQ(buf, "4");
    main->modify("-2", buf, sizeof buf, &col, &rc);  // a literal as it stands
    ASSERT_TRUE(rc.isOk());
    EXPECT_STREQ(buf, "-2");
    main->modify("4", buf, sizeof buf, &col, &rc);
    EXPECT_STREQ(buf, "4");
    main->evaluate("k + 1", buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    main->modify("1", buf, sizeof buf, &col, &rc);  // no variable was evaluated last
    EXPECT_EQ(rc.code(), 12u);

    // The last hit (k = 4) does not hold: the program runs to its end.
    runToEnd(p);
    EXPECT_EQ(ide.log.count("cond.whenOccurs"), 1u);
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8000), (std::vector<std::string>{"22\n", "0\n", "8\n"}));  // 0+2+4+8+8
    p->delBkPt(bp);
    bp->Release();
    p->Release();
}

// What the IDE's client and its evaluator reach: the Java thread by its id
// and from its host thread, its run state, a static by its qualified class
// (the path the IDE's evaluator asks back for), a path that names nothing
// refused while the IDE evaluates, and the exit record naming the class.
TEST_F(Java11Session, TheIdesClientFindsTheJavaThreadAndItsValuesByTheirNames) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Inspect.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    ConditionalBkPt at(ide.log, "cond");
    at.file = "Inspect.java";
    at.line = lineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Inspect.java", "int t = k * 2;");
    at.condition = "k == 3";
    ide.thread.evaluator = tinyJavaEvaluator;
    IDbkSrcBkPt* bp = nullptr;
    ASSERT_TRUE(runToBreakpoint(p, at, &bp));
    jvmdbk::JavaThread11* main = javaMain(ev);
    ASSERT_TRUE(main);
    IDbkThread* byId = nullptr;
    p->getThread(main->dbkThreadId_, &byId);
    EXPECT_EQ(byId, static_cast<IDbkThread*>(main));
    if (byId) byId->Release();
    IThread* host = p->findThreadByOsThread(main->osThreadId());
    ASSERT_TRUE(host);
    EXPECT_NE(host, static_cast<IThread*>(main));
    IDbkThread* interp = nullptr;
    host->getInterpThread(&interp);
    EXPECT_EQ(interp, static_cast<IDbkThread*>(main));
    if (interp) interp->Release();
    uint32_t state = 0xFF;
    main->threadState(&state);
    EXPECT_EQ(state, uint32_t(DbkTState_STOPPED));
    // The stop's Java code address maps to its line, as the IDE asks of the process.
    const uint32_t atLine = at.line;
    uint32_t addr = 0;
    main->context()->currAddr(&addr);
    CodePos where{};
    p->findSourceLine(addr, 0, 0, &where);
    EXPECT_NE(where.f, 0u);
    EXPECT_EQ(where.l, atLine);

    char buf[128];
    uint32_t col = 0, modifiable = 0;
    ide.log.clear();
    for (const char* path : {"jdk11.Inspect.calls", "Inspect.calls", "calls"}) {
        main->evaluate(path, buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
        EXPECT_TRUE(rc.isOk()) << path;
        EXPECT_STREQ(buf, "4") << path;
    }
    main->evaluate("jdk11.Inspect.table[3]", buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    EXPECT_STREQ(buf, "0");
    // An array's length, read from its header; not modifiable; a non-array has none.
    for (const auto& [path, text] : std::vector<std::pair<const char*, const char*>>{
             {"jdk11.Inspect.table.length", "1000"}, {"table.length", "1000"}}) {
        modifiable = 1;
        main->evaluate(path, buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
        EXPECT_TRUE(rc.isOk()) << path;
        EXPECT_STREQ(buf, text) << path;
        EXPECT_EQ(modifiable, 0u) << path;
    }
    EXPECT_EQ(ide.log.count("javaEvaluateFcn("), 0u);
    // The IDE's evaluator asks back for a path that names nothing: the kernel
    // refuses it and does not hand it to the IDE again.
    static int depth = 0, deepest = 0;
    depth = deepest = 0;
    ide.thread.evaluator = [](const char*, IDbkThread* t, CodePos* pos, char* out, uint32_t size, uint32_t* done) {
        deepest = std::max(deepest, ++depth);
        char inner[64] = {};
        uint32_t c = 0, m = 0;
        DbkRc r;
        if (depth < 4) t->evaluate("nosuch.x", inner, sizeof inner, &m, 0, pos->f, pos->l, pos->s, 0, nullptr, nullptr, &c, &r);
        std::snprintf(out, size, "%s", r.isError() ? "error in expression (column = 1): no value" : inner);
        --depth;
        *done = 1;
    };
    main->evaluate("nosuch.x + 1", buf, sizeof buf, &modifiable, 0, 0, 0, 0, 0, nullptr, nullptr, &col, &rc);
    EXPECT_TRUE(rc.isError());
    EXPECT_EQ(deepest, 1);
    ide.thread.evaluator = tinyJavaEvaluator;

    runToEnd(p);
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8), (std::vector<std::string>{"jdk11.Inspect, exit code 0"}));
    // The program's end takes the event handler away without an assertion box.
    EXPECT_TRUE(boxes().empty()) << testing::PrintToString(boxes());
    p->delBkPt(bp);
    bp->Release();
    p->Release();
}

TEST_F(Java11Session, TheExceptionBreakpointAsksAtEachException) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Counter.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    BkPtOps ops(ide.log);
    IDbkXEvBkPt* xev = nullptr;
    p->setXEvBkPt(&ops, &xev);
    ASSERT_TRUE(xev);
    uint32_t verified = 0;
    xev->isVerified(&verified);
    EXPECT_EQ(verified, 1u);
    // The caught exception of guarded(7) stops where it is thrown.
    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(ide.log.count("whenOccurs(0x8"), 1u);
    jvmdbk::JavaThread11* main = javaMain(ev);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->record()->exceptionClass, "jdk11.Oops");
    EXPECT_NE(main->record()->catchAddr, 0u);
    EXPECT_TRUE(main->hostThread()->whyStopped & 0x2000);
    // What the breakpoint tells of the occurrence: caught (10) and the class.
    uint8_t occurrence[260] = {};
    xev->occurInfo(main, occurrence, &rc);
    ASSERT_TRUE(rc.isOk());
    uint32_t occurKind = 0;
    std::memcpy(&occurKind, occurrence, 4);
    EXPECT_EQ(occurKind, 10u);
    EXPECT_STREQ(reinterpret_cast<const char*>(occurrence + 4), "jdk11.Oops");
    char header[128];
    main->getCallHeader(1, header, sizeof header);
    EXPECT_EQ(std::string(header),
              "guarded() : " +
                  std::to_string(lineOf(std::string(CLASSICVM_SOURCES) + "/jdk11/Counter.java", "throw new Oops(n);")) +
                  ", jdk11.Counter, Counter.java");
    runToEnd(p);
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8000).size(), 6u);
    xev->Release();
    p->Release();

    // Answered 0, even an uncaught exception runs on: the program ends with its exit code.
    ide.log.clear();
    rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Fails.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    ASSERT_TRUE(serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); }));
    BkPtOps pass(ide.log);
    pass.stopAnswer = 0;
    p->setXEvBkPt(&pass, &xev);
    runToEnd(p);
    EXPECT_EQ(ide.log.count("whenOccurs(0x8"), 1u);
    EXPECT_EQ(ide.log.count("ntfyThread(2)"), 0u);
    EXPECT_EQ(p->exitCode, 1u);
    xev->Release();
    p->Release();
}

TEST_F(Java11Session, AnOpcodeChangeUnderABreakpointIsKept) {
    W32Proc* p = nullptr;
    DbkRc rc = create(std::string(CLASSICVM_CLASSES) + "/jdk11/Inspect.class", "", &p);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    auto* ev = dynamic_cast<JavaSessionEvaluator11*>(p->javaEvaluator);
    ASSERT_TRUE(ev);
    const std::string source = std::string(CLASSICVM_SOURCES) + "/jdk11/Inspect.java";
    SrcBkPtOps onNew(ide.log, "new"), after(ide.log, "after");
    onNew.file = after.file = "Inspect.java";
    onNew.line = lineOf(source, "Base other = new Base();");
    after.line = lineOf(source, "System.out.println(sum);");
    IDbkSrcBkPt* afterBp = nullptr;
    p->newSrcBkPt(&after, 0, &afterBp);
    IDbkSrcBkPt* newBp = nullptr;
    ASSERT_TRUE(runToBreakpoint(p, onNew, &newBp));
    auto* bp = static_cast<jvmdbk::JavaSrcBkPt11*>(newBp);
    const auto readByte = [&](bool hidden) {
        uint8_t b = 0;
        uint32_t n = 0;
        p->hideBreaks = hidden;
        p->getMem(bp->codeAddr, 1, &b, &n, &rc);
        p->hideBreaks = true;
        return b;
    };
    EXPECT_EQ(readByte(true), 0xBBu);  // new, not yet run
    EXPECT_EQ(readByte(false), jvmdbk::kBreakOpcode);
    // Running it made the VM's quick form, which the breakpoint now keeps.
    ASSERT_TRUE(runToStop(p));
    EXPECT_EQ(ide.log.count("after.whenOccurs"), 1u);
    ASSERT_TRUE(ev->core().breakAt(bp->codeAddr));
    EXPECT_EQ(ev->core().breakAt(bp->codeAddr)->savedOpcode, 0xDDu);
    EXPECT_EQ(readByte(true), 0xDDu);
    const uint32_t patched = bp->codeAddr;
    p->delBkPt(newBp);
    newBp->Release();
    uint8_t raw = 0;
    uint32_t n = 0;
    p->hideBreaks = false;
    p->getMem(patched, 1, &raw, &n, &rc);
    p->hideBreaks = true;
    EXPECT_EQ(raw, 0xDDu);
    runToEnd(p);
    EXPECT_EQ(p->exitCode, 0u);
    EXPECT_EQ(consoleLines(p, 0x8000).size(), 3u);
    p->delBkPt(afterBp);
    afterBp->Release();
    p->Release();
}

}  // namespace
