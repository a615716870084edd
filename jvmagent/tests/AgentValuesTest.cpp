// Value commands of the agent on a real JVM 17 (Values.java): frames, locals
// by slot and signature, fields and statics in their widths, constants of a
// class that is never initialised, interface statics, a String, an int[260]
// by region, setting locals, fields and elements the program then prints,
// and the checks of everything the kernel sends.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "JavaEvaluator12.h"
#include "JavaProc.h"

using namespace jvmdbk;

namespace {

// Owns the session and the process object for one test. The session is created by its member
// initialiser, so it exists when the constructor body starts it and hands it to JavaProc. Teardown
// runs the other way round: the process object is released first, because it was built on the
// session.
struct Host {
    Host() {
        session->start(nullptr);
        proc = new JavaProc(session, 1, nullptr);
    }
    ~Host() {
        proc->DbkRelease();
        dbk::DbkRc rc;
        session->destruct(&rc);
        session->Release();
    }
    dbk::IDbk* session = new dbk::IDbk;
    JavaProc* proc;
};

// Finds the line, counted from 1, whose text after its first "// " equals the marker exactly. A
// line ending in "// WORK" matches WORK, while "// WORK here" does not. The result is -1 when no
// line matches or the file cannot be opened.
int markedLine(const std::string& file, const std::string& marker) {
    std::ifstream in(std::string(TW_JAVA_SOURCE_DIR) + "/" + file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        size_t p = line.find("// ");
        if (p != std::string::npos && line.substr(p + 3) == marker) return n;
    }
    return -1;
}

struct Cls {
    uint32_t ref = 0;
    std::map<std::string, JSMethodData> methods;  // by name (strings copied below)
    std::map<std::string, std::string> names;
};

// A copy of one variable or field record whose strings belong to it, so the table stays usable
// after the stream has been read for other replies. The position in such a table is also the
// position of the value in the matching values reply.
struct Var {
    std::string name, sig;
    uint32_t flags, slot, access, field;
    uint64_t start;
    uint32_t length;
};

}  // namespace

// The test plays the kernel's part: it launches the program, then answers reports in a loop until
// the program is gone. Class loads supply the references needed for the first breakpoint, the
// first stop does nearly all the checking and sets the second breakpoint, and the second stop
// tries handles kept from the first. What the program printed is compared after the loop.
TEST(AgentValues, ValuesOfARealProgram) {
    Host host;
    std::string err;
    JavaLaunchOptions opts;
    opts.agentPath = TW_AGENT_PATH;
    JavaEvaluator12* ev = JavaEvaluator12::create(host.proc, opts, err);
    ASSERT_TRUE(ev) << err;
    host.proc->addEvaluator(ev);
    JavaLaunch launch;
    ASSERT_TRUE(ev->checkPathArgs(std::string(TW_JAVA_TEST_CLASSES) + "/Values.class", "", launch, err)) << err;
    platform::ProcessOptions base;
    base.environment = platform::Environment::Current();
    base.environment->Set("CLASSPATH", TW_JAVA_TEST_CLASSES);
    std::string preload = TW_SANITIZER_PRELOAD;
    // With a sanitizer build its runtime must be loaded first in the launched JVM. handle_segv=0
    // leaves SIGSEGV to the JVM, which uses that signal in normal running, and detect_leaks=0
    // turns off the leak report at exit.
    if (!preload.empty()) {
        base.environment->Set("LD_PRELOAD", preload);
        base.environment->Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
    base.stdinMode = platform::StreamMode::Null;
    base.stdoutMode = platform::StreamMode::Pipe;
    base.stderrMode = platform::StreamMode::Pipe;
    ASSERT_TRUE(ev->start(launch, base, err)) << err;
    ASSERT_TRUE(ev->waitOnLoad(60000, err)) << err;
    AgentSegment& seg = *ev->segment();
    CallJVMDIApi& api = *ev->channel();
    ev->setReportCaught(false);

    // Class records of the report: by signature, methods by name.
    std::map<std::string, uint32_t> classRef;
    std::map<std::string, std::pair<uint32_t, std::vector<JSLineEntry>>> valuesMethods;
    std::map<uint32_t, uint32_t> osTid;
    // Attaches to the stream named in the mailbox at the moment of the call, so it has to follow
    // the report or command whose data is wanted, before another command is sent.
    auto stream = [&]() -> JsStreamReader& {
        JsStreamReader* r = ev->attachStream(getU32(seg.mailbox(), mb::Stream), err);
        EXPECT_TRUE(r) << err;
        return *r;
    };
    // The reader comes from the caller because other records may follow the classes in the same
    // stream, as the threads do at EV_INTERP_INIT. Methods are keyed by name, so of several
    // overloads the last one read stays.
    auto readClasses = [&](uint32_t n, JsStreamReader& r) {
        for (uint32_t i = 0; i < n; ++i) {
            JSClassData c;
            ASSERT_TRUE(c.read(r)) << r.error();
            classRef[c.sig] = c.classRef;
            if (std::string(c.sig) == "LValues;")
                for (auto& m : c.methods) valuesMethods[m.name] = {m.id, m.lines};
        }
    };
    // Turns a source line into a code location through the line table of the method. The first
    // entry for the line wins; all bits set means that the line has no entry.
    auto locationOf = [&](const std::string& method, int line) -> uint64_t {
        for (auto& l : valuesMethods[method].second)
            if (static_cast<int>(l.line) == line) return l.location;
        return ~0ull;
    };
    auto readVars = [&](uint32_t n) {
        std::vector<Var> out;
        JsStreamReader& r = stream();
        for (uint32_t i = 0; i < n; ++i) {
            JSVarData v;
            EXPECT_TRUE(v.read(r));
            out.push_back({v.name, v.sig, v.flags, v.slot, v.access, v.field, v.start, v.length});
        }
        return out;
    };
    // Reads exactly n values and then expects the stream to be empty, so a reply carrying more
    // than its announced count fails here.
    auto readValues = [&](uint32_t n) {
        std::vector<JSValueData> out(n);
        JsStreamReader& r = stream();
        for (auto& v : out) EXPECT_TRUE(v.read(r));
        EXPECT_TRUE(r.isEmpty());
        return out;
    };
    auto indexOf = [](const std::vector<Var>& vars, const std::string& name) {
        for (size_t i = 0; i < vars.size(); ++i)
            if (vars[i].name == name) return static_cast<int>(i);
        return -1;
    };

    const int workLine = markedLine("Values.java", "WORK");
    ASSERT_GT(workLine, 0);
    std::vector<std::string> output;
    int stops = 0;
    // Handles taken at the first stop and used again at the second, where they must be refused.
    uint32_t staleObject = 0, staleFrame = 0, mainThread = 0;
    // The loop ends normally only when the peer is gone. Until then each report is answered before
    // the next wait.
    for (;;) {
        auto w = seg.waitReport(120000);
        if (w == AgentSegment::Wait::PeerGone) break;
        ASSERT_EQ(w, AgentSegment::Wait::Report);
        uint8_t* m = seg.mailbox();
        const uint32_t kind = getU32(m, mb::Kind);
        if (kind == EV_INTERP_INIT || kind == EV_CLASS_LOAD) {
            JsStreamReader& r = stream();
            // The class count is the first payload word. At EV_INTERP_INIT the next word counts
            // the threads, whose records follow the classes, so the classes must be read first.
            readClasses(getU32(m, mb::Payload), r);
            if (kind == EV_INTERP_INIT)
                for (uint32_t i = 0, n = getU32(m, mb::Payload + 4); i < n; ++i) {
                    JavaThread12* t = ev->newThread(r, err);
                    ASSERT_TRUE(t) << err;
                    // Reports name a thread by the agent's reference, while the calls below take
                    // the operating system's id; this map leads from one to the other.
                    osTid[t->threadRef] = t->osThreadId();
                }
            // The same order holds at a class load and at a stop: answer the report, mark the
            // channel ready, send the commands, and resume the blocked threads last.
            seg.answer(CMD_NONE);
            api.setReady(true);
            if (kind == EV_INTERP_INIT) {
                EXPECT_TRUE(api.ignorePackage("java"));
                EXPECT_TRUE(api.ntyIfFileLoaded("Values.java"));
            } else if (classRef.count("LValues;") && stops == 0) {
                EXPECT_TRUE(api.setBreakpoint(classRef["LValues;"], valuesMethods["work"].first,
                                              locationOf("work", workLine)));
            }
            ev->resumeBlockedThreads();
            continue;
        }
        if (kind == EV_STD_OUTPUT || kind == EV_ERR_OUTPUT || kind == EV_THREAD_DELTA) {
            // The text is read up to its NUL and kept as one piece. These reports are answered
            // with CMD_NONE_ANSWER and need no resume.
            if (kind == EV_STD_OUTPUT) output.push_back(reinterpret_cast<char*>(m + mb::Payload));
            seg.answer(CMD_NONE_ANSWER);
            continue;
        }
        ASSERT_EQ(kind, EV_BREAK);
        ++stops;
        seg.answer(CMD_NONE);
        api.setReady(true);
        const uint32_t thread = osTid[getU32(m, mb::Payload)];
        const uint32_t valuesClass = classRef["LValues;"], work = valuesMethods["work"].first;
        uint32_t n = 0;
        // Each call gives two results: the returned bool tells whether the command itself went
        // through, and rc carries the agent's verdict, 0 for success. A refused request therefore
        // still returns true.
        int32_t rc = -1;
        if (stops == 2) {
            // After RESUME the handles of the last stop are gone.
            ASSERT_TRUE(api.getStringValue(staleObject, rc));
            EXPECT_EQ(rc, -1);
            uint32_t length = 0;
            ASSERT_TRUE(api.getArrayLength(staleObject, length, rc));
            EXPECT_EQ(rc, 20);
            ASSERT_TRUE(api.getLocals(thread, staleFrame, work, valuesClass, n, rc));
            EXPECT_EQ(rc, 30);
            EXPECT_EQ(n, 0u);
            ev->resumeBlockedThreads();
            continue;
        }
        mainThread = thread;
        ASSERT_TRUE(api.getFrames(thread, n, rc));
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(n, 2u) << "work and main";
        std::vector<JSFrameData> frames(n);
        {
            JsStreamReader& r = stream();
            for (auto& f : frames) ASSERT_TRUE(f.read(r));
        }
        // Frames come innermost first: index 0 is work and index 1 its caller main, which serves
        // further down as a valid frame of the wrong method.
        EXPECT_EQ(frames[0].method, work);
        EXPECT_NE(frames[0].frame, frames[1].frame);
        staleFrame = frames[0].frame;

        // The variable table and the values of the top frame.
        ASSERT_TRUE(api.getLocalsInfo(valuesClass, work, n, rc));
        ASSERT_EQ(rc, 0);
        std::vector<Var> locals = readVars(n);
        ASSERT_GE(indexOf(locals, "arr"), 0);
        EXPECT_EQ(locals[indexOf(locals, "arr")].sig, "[I");
        EXPECT_TRUE(locals[indexOf(locals, "this")].flags & JSVarData::Local);
        ASSERT_TRUE(api.getLocals(thread, frames[0].frame, work, valuesClass, n, rc));
        ASSERT_EQ(rc, 0);
        // Values arrive without names, in the order of the variable table. Equal counts are what
        // allows a value to be looked up by its variable's index.
        ASSERT_EQ(n, locals.size());
        std::vector<JSValueData> values = readValues(n);
        auto local = [&](const std::string& name) { return values[indexOf(locals, name)]; };
        EXPECT_EQ(local("x").value, 41u);
        EXPECT_EQ(local("lb").value, 0xFFFFFFFFull) << "a byte local is a 32-bit int";
        EXPECT_EQ(local("lv").value, 1ull << 33);
        double dv;
        // A double travels as its raw 64 bits, so they are copied into a double and not converted
        // as a number.
        uint64_t dbits = local("dv").value;
        std::memcpy(&dv, &dbits, 8);
        EXPECT_EQ(dv, 0.5);
        EXPECT_EQ(local("cv").value, uint64_t('q'));
        // A null reference reads as handle 0 with class 0.
        EXPECT_EQ(local("none").value, 0u);
        EXPECT_EQ(local("none").classRef, 0u);
        EXPECT_EQ(local("i").value, 0u) << "a variable not live here reads 0";
        EXPECT_EQ(local("s").classRef, classRef["Ljava/lang/String;"]);
        // An array is reported without a class reference, although its handle works in the array
        // calls below.
        EXPECT_EQ(local("arr").classRef, 0u);
        const uint32_t self = static_cast<uint32_t>(local("this").value), str = static_cast<uint32_t>(local("s").value),
                       arr = static_cast<uint32_t>(local("arr").value), sq = static_cast<uint32_t>(local("sq").value);
        ASSERT_NE(self, 0u);
        EXPECT_EQ(local("this").classRef, valuesClass);
        staleObject = str;
        // The same object read again keeps its handle within the stop.
        ASSERT_TRUE(api.getLocals(thread, frames[0].frame, work, valuesClass, n, rc));
        EXPECT_EQ(readValues(n)[indexOf(locals, "s")].value, str);

        // The string and the array by region.
        ASSERT_TRUE(api.getStringValue(str, rc));
        EXPECT_EQ(rc, 0);
        EXPECT_STREQ(stream().getString(), "hello");
        ASSERT_TRUE(api.getStringValue(arr, rc));
        EXPECT_EQ(rc, -1) << "an array is no string";
        uint32_t length = 0;
        ASSERT_TRUE(api.getArrayLength(arr, length, rc));
        EXPECT_EQ(length, 260u);
        // The range is half open: 250 to 260 gives ten elements, 250 through 259. The elements
        // hold three times their index, so the first is 750 and the last 777.
        ASSERT_TRUE(api.getArrayElements(arr, "[I", 250, 260, n, rc));
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(n, 10u);
        std::vector<JSValueData> elems = readValues(n);
        EXPECT_EQ(elems[0].value, 750u);
        EXPECT_EQ(elems[9].value, 777u);
        // An empty range inside the array is valid and gives no elements, unlike a backwards one,
        // which is refused further down.
        ASSERT_TRUE(api.getArrayElements(arr, "[I", 5, 5, n, rc));
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(n, 0u);

        // Fields of this in their natural widths, statics and constants.
        ASSERT_TRUE(api.getFieldsInfo(valuesClass, n, rc));
        ASSERT_EQ(rc, 0);
        std::vector<Var> fields = readVars(n);
        ASSERT_TRUE(api.getFields(thread, self, valuesClass, n, rc));
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(n, fields.size());
        std::vector<JSValueData> fv = readValues(n);
        auto field = [&](const std::string& name) { return fv[indexOf(fields, name)]; };
        EXPECT_EQ(field("b").value, 0xFFu) << "a byte field is 8 bits";
        // This is -32768 in 16 bits. The value is not sign-extended, or the upper 48 bits would be
        // set as well.
        EXPECT_EQ(field("sh").value, 0x8000u);
        EXPECT_EQ(field("ch").value, uint64_t('A'));
        EXPECT_EQ(field("big").value, ~1ull);
        EXPECT_EQ(field("flag").value, 1u);
        EXPECT_EQ(field("K").value, 42u);
        EXPECT_EQ(field("BIG").value, 5000000000ull);
        EXPECT_EQ(field("counter").value, 7u);
        EXPECT_EQ(field("a").classRef, classRef["LValues$Node;"]);
        // In the class file format 0x08 marks static and 0x10 final; either bit satisfies this
        // check.
        EXPECT_TRUE(fields[indexOf(fields, "K")].access & 0x18);
        ASSERT_TRUE(api.getStaticFields(thread, valuesClass, n, rc));
        ASSERT_EQ(rc, 0);
        std::vector<JSValueData> statics = readValues(n);
        EXPECT_EQ(n, 5u) << "counter, K, BIG, lazyRan, label";

        // A linked class whose initialiser never ran: its constants and its
        // plain static are read without running it.
        const uint32_t lazy = classRef["LValues$Lazy;"];
        ASSERT_NE(lazy, 0u);
        ASSERT_TRUE(api.getFieldsInfo(lazy, n, rc));
        std::vector<Var> lazyFields = readVars(n);
        ASSERT_TRUE(api.getStaticFields(thread, lazy, n, rc));
        ASSERT_EQ(rc, 0);
        std::vector<JSValueData> lv = readValues(n);
        EXPECT_EQ(lv[indexOf(lazyFields, "K")].value, 17u);
        EXPECT_EQ(lv[indexOf(lazyFields, "L")].value, 1ull << 40);
        EXPECT_EQ(lv[indexOf(lazyFields, "plain")].value, 0u) << "its initialiser has not run";
        ASSERT_TRUE(api.getStaticFields(thread, valuesClass, n, rc));
        int lazyRan = 0;
        // The statics reply leaves out instance fields, so an index into the full table does not
        // fit it. The position is the number of static fields before lazyRan: with counter, K and
        // BIG ahead of it, 3.
        for (int i = 0; i < indexOf(fields, "lazyRan"); ++i) lazyRan += (fields[i].access & 0x8) ? 1 : 0;
        EXPECT_EQ(readValues(n)[lazyRan].value, 0u) << "reading did not initialise Lazy";

        // Field ids are the class's own: ascending in table order, and no
        // field of Node shares one with a field of Values (the VM's ids of
        // instance fields are offsets, equal across classes).
        ASSERT_TRUE(api.getFieldsInfo(classRef["LValues$Node;"], n, rc));
        std::vector<Var> nodeFields = readVars(n);
        for (size_t i = 1; i < fields.size(); ++i) EXPECT_LT(fields[i - 1].field, fields[i].field);
        for (const Var& a : nodeFields)
            for (const Var& b : fields) EXPECT_NE(a.field, b.field) << a.name << " " << b.name;

        // Interface statics come from the interface: the object of a class
        // that implements it needs no instance there.
        ASSERT_TRUE(api.getInterfaces(classRef["LValues$Square;"], n, rc));
        // The reply is a count, with the bare class references in the stream.
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(stream().getU32(), classRef["LValues$Shape;"]);
        ASSERT_TRUE(api.getFieldsInfo(classRef["LValues$Shape;"], n, rc));
        readVars(n);
        ASSERT_TRUE(api.getFields(thread, sq, classRef["LValues$Shape;"], n, rc));
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(readValues(n)[0].value, 4u);

        // Setting: a local (then printed by the program), an element, a static.
        const Var& v = locals[indexOf(locals, "v")];
        ASSERT_TRUE(api.setLocal(frames[0].frame, work, valuesClass, v.slot, 15, rc));
        EXPECT_EQ(rc, 0);
        // All 32 bits set is -1 as an int, which is what the program prints for arr250 at the end.
        ASSERT_TRUE(api.setArrayElement(arr, "[I", 250, 0xFFFFFFFF, rc));
        EXPECT_EQ(rc, 0);
        // A static field is set with object 0; the instance field below needs the handle of its
        // object.
        ASSERT_TRUE(api.setField(0, valuesClass, fields[indexOf(fields, "counter")].field, 8, rc));
        EXPECT_EQ(rc, 0);
        ASSERT_TRUE(api.setField(self, valuesClass, fields[indexOf(fields, "b")].field, 0x7F, rc));
        EXPECT_EQ(rc, 0);
        // The field b is read back here because the output compared at the end does not show it.
        ASSERT_TRUE(api.getFields(thread, self, valuesClass, n, rc));
        EXPECT_EQ(readValues(n)[indexOf(fields, "b")].value, 0x7Fu);

        // Everything the kernel sends is checked.
        struct Bad {
            const char* what;
            std::function<bool(int32_t&)> call;
            int32_t rc;
        };
        uint32_t cnt = 0;
        // A slot that only variables not live here use (javac reuses the
        // slots of ended blocks).
        uint32_t deadSlot = 999;
        // A variable is live from its start up to, but not including, start plus length. One with
        // start 5 and length 10 covers 5 to 14, so at location 20 it is dead. A slot qualifies
        // only if none of the variables sharing it is live; the last such slot is taken, and 999
        // remains if there is none.
        for (const Var& d : locals) {
            bool live = false;
            for (const Var& o : locals)
                live |= o.slot == d.slot && frames[0].location >= o.start && frames[0].location < o.start + o.length;
            if (!live) deadSlot = d.slot;
        }
        // The rows reuse arguments that worked above and spoil one, so the expected code belongs
        // to that check. The array has 260 elements: an end of 260 was accepted above and 261 is
        // too far, while 260 as an element index is already outside. The lambdas hold references
        // to locals of this stop and must run before it ends.
        const Bad bad[] = {
            {"unknown frame", [&](int32_t& r) { return api.getLocals(thread, 0xABCDEF, work, valuesClass, cnt, r); }, 30},
            {"frame of another method",
             [&](int32_t& r) { return api.getLocals(thread, frames[1].frame, work, valuesClass, cnt, r); }, 30},
            {"method of another class",
             [&](int32_t& r) { return api.getLocals(thread, frames[0].frame, work, lazy, cnt, r); }, 23},
            {"unknown class", [&](int32_t& r) { return api.getFieldsInfo(0x7FFFFF, cnt, r); }, 21},
            {"slot of no live variable",
             [&](int32_t& r) { return api.setLocal(frames[0].frame, work, valuesClass, deadSlot, 1, r); }, 35},
            {"slot beyond the frame", [&](int32_t& r) { return api.setLocal(frames[0].frame, work, valuesClass, 999, 1, r); }, 35},
            {"object local", [&](int32_t& r) { return api.setLocal(frames[0].frame, work, valuesClass, locals[indexOf(locals, "s")].slot, 0, r); }, 34},
            {"range beyond the length", [&](int32_t& r) { return api.getArrayElements(arr, "[I", 250, 261, cnt, r); }, 103},
            {"range backwards", [&](int32_t& r) { return api.getArrayElements(arr, "[I", 9, 8, cnt, r); }, 103},
            {"wrong element kind", [&](int32_t& r) { return api.getArrayElements(arr, "[J", 0, 1, cnt, r); }, 34},
            {"element beyond the length", [&](int32_t& r) { return api.setArrayElement(arr, "[I", 260, 1, r); }, 103},
            {"a string as an array", [&](int32_t& r) { return api.getArrayElements(str, "[C", 0, 1, cnt, r); }, 34},
            {"unknown object", [&](int32_t& r) { return api.getFields(thread, 0x7FFFFF, valuesClass, cnt, r); }, 20},
            {"object of another class", [&](int32_t& r) { return api.getFields(thread, str, valuesClass, cnt, r); }, 34},
            {"field of another class", [&](int32_t& r) { return api.setField(0, lazy, fields[0].field, 1, r); }, -1},
            {"unknown field", [&](int32_t& r) { return api.setField(0, valuesClass, 0x7FFFFF, 1, r); }, -1},
            {"statics of an unknown thread", [&](int32_t& r) { return api.getStaticFields(0x7FFFFFF0, valuesClass, cnt, r); }, 10},
        };
        for (const Bad& b : bad) {
            // Starting from 0, the success code, a refusal has to be written by the call. A wrong
            // code lets the remaining rows run, whereas a command that fails to go through ends
            // the test.
            int32_t r = 0;
            ASSERT_TRUE(b.call(r)) << b.what << ": " << api.lastError();
            EXPECT_EQ(r, b.rc) << b.what;
        }
        // The next stop, in main.
        EXPECT_TRUE(api.setBreakpoint(valuesClass, valuesMethods["main"].first,
                                      locationOf("main", markedLine("Values.java", "BETWEEN"))));
        // Once the threads run again the frame and object handles of this stop are void, so this
        // follows the last command that uses them.
        ev->resumeBlockedThreads();
    }
    // The checks at the stops run only if the breakpoints are hit; without this count a program
    // that ran straight through would skip them unnoticed.
    EXPECT_EQ(stops, 2);
    EXPECT_NE(mainThread, 0u);
    // One printed line may arrive in several reports, so the pieces are joined before searching.
    std::string all;
    for (auto& l : output) all += l;
    // The three numbers are the ones set at the first stop, printed by the program itself, which
    // shows that the changes reached its memory and not only the agent's replies.
    EXPECT_NE(all.find("v=15 arr250=-1 counter=8"), std::string::npos) << all;
    EXPECT_NE(all.find("lazyRan=false"), std::string::npos) << all;
}
