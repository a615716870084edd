// Values of a real JVM 17 program (Values.java) through the session, as the
// IDE reads them: the call stack of a recursion four deep with each frame's
// own argument, locals, fields, statics, a String and an int[260], the three
// forms of access path, value entry that the program then prints, and
// inspectors that go unavailable when their method returns and come back at
// its next activation.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "JavaProc.h"
#include "JavaValues12.h"
#include "KernelFixture.h"
#include "platform/Process.h"

using namespace jvmdbk;
using dbktest::fmt;

namespace {

// The program as javac builds it and, when the compiler is built, as twcomp does.
struct Build {
    const char* name;
    std::string classes;
};

void PrintTo(const Build& b, std::ostream* os) { *os << b.name; }

std::vector<Build> builds() {
    std::vector<Build> b = {{"javac", TW_JAVA_TEST_CLASSES}};
#ifdef TW_JAVA_TW_CLASSES
    b.push_back({"twcomp", TW_JAVA_TW_CLASSES});
#endif
    return b;
}

std::string environmentBlock(const std::string& classes) {
    platform::Environment env = platform::Environment::Current();
    env.Set("CLASSPATH", classes);
#ifdef TW_SANITIZER_PRELOAD
    if (std::string(TW_SANITIZER_PRELOAD).size()) {
        env.Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
        env.Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
#endif
    std::string block;
    for (const std::string& line : env.ToStrings()) block += line + '\0';
    return block + '\0';
}

int markedLine(const std::string& marker) {
    std::ifstream in(std::string(TW_JAVA_SOURCE_DIR) + "/Values.java");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        size_t p = line.find("// ");
        if (p != std::string::npos && line.substr(p + 3) == marker) return n;
    }
    return -1;
}

class JavaValues : public dbktest::KernelFixture, public ::testing::WithParamInterface<Build> {
protected:
    void SetUp() override {
#ifndef TW_AGENT_PATH
        GTEST_SKIP() << "the debug agent is not built";
#else
        KernelFixture::SetUp();
        dbkInstallJavaDebuggee(TW_AGENT_PATH);
#endif
    }
    void TearDown() override {
#ifdef TW_AGENT_PATH
        dbk::dbkSetJavaStarter(nullptr);
        KernelFixture::TearDown();
#endif
    }
    // Runs the IDE thread until the program has stopped `n` times, or ended.
    bool untilStops(size_t n) {
        for (int i = 0; i < 600 && ide.log.count("ntfyThread(2)") < n && !ide.log.has("ntfyProcGone"); ++i) {
            uint32_t made = 0;
            s->waitForNextCallback(200, &made);
        }
        return ide.log.count("ntfyThread(2)") >= n;
    }
    bool untilGone() {
        for (int i = 0; i < 600 && !ide.log.has("ntfyProcGone"); ++i) {
            uint32_t made = 0;
            s->waitForNextCallback(200, &made);
        }
        return ide.log.has("ntfyProcGone");
    }
    // A breakpoint on a marked line of a method of a loaded class.
    void breakAt(JavaProc* proc, const char* cls, const char* method, const char* marker) {
        JavaValues12& v = proc->javaEvaluator()->values();
        const JavaClassInfo12* c = v.classByName(cls);
        ASSERT_TRUE(c) << cls;
        const int line = markedLine(marker);
        for (const auto& m : c->methods)
            if (m.name == method)
                for (const auto& l : m.lines)
                    if (static_cast<int>(l.line) == line) {
                        ASSERT_TRUE(proc->javaEvaluator()->channel()->setBreakpoint(c->ref, m.id, l.location));
                        return;
                    }
        FAIL() << "no code at " << marker;
    }
    std::string eval(dbk::IDbkThread* t, const char* expr, uint32_t* modifiable = nullptr, uint32_t* col = nullptr,
                     dbk::DbkRc* rcOut = nullptr) {
        char buf[256] = {};
        uint32_t mod = 7, c = 7;
        dbk::DbkRc rc;
        t->evaluate(expr, buf, sizeof buf - 1, &mod, 0, 0, 0, 0, 0, nullptr, nullptr, &c, &rc);
        if (modifiable) *modifiable = mod;
        if (col) *col = c;
        if (rcOut) *rcOut = rc;
        return rc.isOk() ? std::string(buf) : "error:" + std::string(buf);
    }
};

std::string str(const char* s) { return s ? s : "(null)"; }

}  // namespace

TEST_P(JavaValues, TheIdeReadsAndChangesTheValuesOfAStoppedProgram) {
    const std::string kClasses = GetParam().classes;
    const std::string env = environmentBlock(kClasses);
    dbk::DbkProcId_t id = 0;
    dbk::DbkRc rc;
    s->createProcess(&id, &ide.proc, 0, (kClasses + "/Values.class").c_str(), "", env.c_str(), nullptr, &rc);
    ASSERT_TRUE(rc.isOk()) << rc.code();
    dbk::IDbkProc* face = nullptr;
    s->getProc(id, &face, &rc);
    auto* proc = dynamic_cast<JavaProc*>(face);
    ASSERT_TRUE(proc);

    // At main: breakpoints on the marked lines of the methods to come.
    ASSERT_TRUE(untilStops(1));
    breakAt(proc, "Values", "work", "WORK");
    breakAt(proc, "Values", "rec", "REC BASE");
    breakAt(proc, "Values", "visit", "VISIT");
    breakAt(proc, "Values", "main", "BETWEEN");
    s->javaIgnoredPackages = "java.*;jdk.*;sun.*";
    proc->run(&rc);
    ASSERT_TRUE(rc.isOk());

    // In work(): locals, fields, statics, a String and an int[260].
    ASSERT_TRUE(untilStops(2));
    JavaThread12* t = proc->stoppedThread();
    ASSERT_TRUE(t);
    uint32_t mod = 0, col = 0;
    EXPECT_EQ(eval(t, "x", &mod, &col), "41");
    EXPECT_EQ(mod, 1u);
    EXPECT_EQ(col, 0u);
    EXPECT_EQ(eval(t, "lb"), "-1");
    EXPECT_EQ(eval(t, "s", &mod), "\"hello\"");
    EXPECT_EQ(mod, 0u) << "an object is not modifiable";
    EXPECT_EQ(eval(t, "arr"), "{...}");
    EXPECT_EQ(eval(t, "none"), "null");
    EXPECT_EQ(eval(t, "cv"), "'q'");
    EXPECT_EQ(eval(t, "dv"), "0.5");
    EXPECT_EQ(eval(t, "b"), "-1") << "a field of this";
    EXPECT_EQ(eval(t, "sh"), "-32768");
    EXPECT_EQ(eval(t, "counter"), "7") << "a static through this's class";
    EXPECT_EQ(eval(t, "K"), "42");
    EXPECT_EQ(eval(t, "label"), "\"values\"");
    // The three forms of path.
    EXPECT_EQ(eval(t, "a.b[3].c"), "33");
    EXPECT_EQ(eval(t, "a.b[0x3].c"), "33");
    EXPECT_EQ(eval(t, "a.b[2]"), "null");
    EXPECT_EQ(eval(t, "arr[250]"), "750");
    EXPECT_EQ(eval(t, "pkg.Util.count"), "3");
    EXPECT_EQ(eval(t, "pkg.Util.Inner.depth"), "9") << "the longest prefix that names a class";
    EXPECT_EQ(eval(t, "sq.SIDES"), "4") << "an interface's static, read as a static";
    for (const char* bad : {"a.b[5].c", "arr[260]", "a.", "a.b[3", "nosuch", "a.b[ 3].c"})
        EXPECT_EQ(eval(t, bad).rfind("error:", 0), 0u) << bad;
    EXPECT_EQ(eval(t, "42"), "42") << "a literal answers itself";

    // Value entry: "017" is octal 15; texts of no value of the type fail
    // and leave the value.
    char buf[64];
    uint32_t err = 0;
    struct Entry {
        const char* text;
        bool ok;
        const char* shown;
    };
    for (const Entry& e : {Entry{"2.9", false, "5"}, Entry{"12 abc", false, "5"}, Entry{"5000000000", false, "5"},
                           Entry{"12L", false, "5"}, Entry{"017", true, "15"}}) {
        EXPECT_EQ(eval(t, "v"), e.ok ? "5" : "5");
        t->modify(e.text, buf, sizeof buf - 1, &err, &rc);
        EXPECT_EQ(rc.isOk(), e.ok) << e.text;
        EXPECT_STREQ(buf, e.shown) << e.text;
    }
    EXPECT_EQ(eval(t, "v"), "15");
    eval(t, "lv");
    t->modify("12L", buf, sizeof buf - 1, &err, &rc);
    EXPECT_TRUE(rc.isOk()) << "a long takes 12L";
    EXPECT_EQ(eval(t, "lv"), "12");
    eval(t, "dv");
    t->modify("5f", buf, sizeof buf - 1, &err, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(eval(t, "dv"), "5");
    eval(t, "counter");
    t->modify("8", buf, sizeof buf - 1, &err, &rc);
    EXPECT_TRUE(rc.isOk()) << "a static field";
    eval(t, "arr[250]");
    t->modify("-1", buf, sizeof buf - 1, &err, &rc);
    EXPECT_TRUE(rc.isOk()) << "an array element";
    eval(t, "K");
    EXPECT_EQ(eval(t, "K", &mod), "42");
    EXPECT_EQ(mod, 0u) << "a constant is final";

    // Expressions with operators go to the IDE's evaluator with the
    // position of the frame; its error text gives the column.
    std::string asked;
    dbk::CodePos askedAt{};
    ide.thread.evaluator = [&](const char* e, dbk::IDbkThread*, dbk::CodePos* p, char* out, uint32_t size, uint32_t*) {
        asked = e;
        askedAt = *p;
        std::snprintf(out, size, "%s", std::string(e) == "x +" ? "error in expression (column = 3): ';' expected"
                                                               : "42");
    };
    EXPECT_EQ(eval(t, "x + 1"), "42");
    EXPECT_EQ(asked, "x + 1");
    EXPECT_EQ(askedAt.l, static_cast<uint32_t>(markedLine("WORK")));
    EXPECT_EQ(eval(t, "x +", nullptr, &col), "error:';' expected");
    EXPECT_EQ(col, 3u);
    ide.thread.evaluator = nullptr;

    // An inspector on the int[260]: ranges of members.
    dbk::IDbkInspect* arr = nullptr;
    t->newInsp("arr", nullptr, 0, &arr);
    ASSERT_TRUE(arr);
    uint32_t flags = 0, count = 0, status = 0, w = 0, access = 0, vf = 0;
    const char *name = nullptr, *type = nullptr, *value = nullptr;
    arr->flags(&flags);
    EXPECT_EQ(flags, 0x40000002u);
    arr->typeName(&type);
    EXPECT_STREQ(type, "int[260]");
    arr->memberCount(&count);
    EXPECT_EQ(count, 260u);
    arr->setInspectRange(250, 20);
    arr->memberCount(&count);
    EXPECT_EQ(count, 10u);
    arr->getMember(3, &name, &type, &value, &w, &access, &vf, &status, &rc);
    EXPECT_EQ(status, 0u);
    EXPECT_STREQ(name, "arr[253]");
    EXPECT_STREQ(value, "759");
    EXPECT_EQ(access, 3u);
    arr->getMember(10, &name, &type, &value, &w, &access, &vf, &status, &rc);
    EXPECT_EQ(status, ~0u);
    t->delInsp(arr);
    arr->Release();
    breakAt(proc, "Values.Inner", "read", "INNER");
    proc->run(&rc);

    // A recursion four deep: each frame with its header and its own n.
    ASSERT_TRUE(untilStops(3));
    t = proc->stoppedThread();
    ASSERT_TRUE(t);
    t->getCallCount(&count);
    ASSERT_EQ(count, 5u) << "rec four times, then main";
    const int base = markedLine("REC BASE");
    for (uint32_t k = 1; k <= 4; ++k) {
        char header[128];
        t->getCallHeader(k, header, sizeof header);
        const int line = k == 1 ? base : base + 1;  // the call of rec(n - 1)
        EXPECT_EQ(std::string(header), fmt("rec() : %d, Values, Values.java", line)) << k;
        dbk::CodePos start{}, end{}, pos{};
        uint32_t recursion = 99;
        t->getCallPos(k, &start.f, &end.f, &recursion, &pos);
        EXPECT_EQ(pos.l, static_cast<uint32_t>(line));
        EXPECT_EQ(recursion, k - 1);
        dbk::IDbkInspect* n = nullptr;
        t->newInsp("n", &pos, recursion, &n);
        ASSERT_TRUE(n) << k;
        n->value(&value);
        EXPECT_EQ(str(value), std::to_string(k - 1)) << "frame " << k << " shows its own argument";
        t->delInsp(n);
        n->Release();
    }
    char header[128];
    t->getCallHeader(0, header, sizeof header);
    EXPECT_STREQ(header, "");
    t->getCallHeader(6, header, sizeof header);
    EXPECT_STREQ(header, "");
    proc->run(&rc);

    // In an inner class: a field of the enclosing instance by its name and
    // by Outer.this.
    ASSERT_TRUE(untilStops(4));
    t = proc->stoppedThread();
    {
        // The members of this, each with its own value (fields of classes
        // whose instance fields lie at the same offsets keep apart).
        dbk::IDbkInspect* self = nullptr;
        t->newInsp("this", nullptr, 0, &self);
        ASSERT_TRUE(self);
        std::map<std::string, std::string> members;
        for (uint32_t i = 0; i < 2; ++i) {
            self->getMember(i, &name, &type, &value, &w, &access, &vf, &status, &rc);
            members[str(name)] = str(type) + " " + str(value);
        }
        EXPECT_EQ(members["z"], "int 5");
        EXPECT_EQ(members["this$0"], "Values {...}");
        t->delInsp(self);
        self->Release();
    }
    EXPECT_EQ(eval(t, "z"), "5");
    EXPECT_EQ(eval(t, "y"), "11") << "through this$0";
    EXPECT_EQ(eval(t, "Values.this.y"), "11");
    EXPECT_EQ(eval(t, "this.z"), "5");
    proc->run(&rc);

    // visit(1): an inspector on a local; unavailable in main; live again
    // at the next activation with that activation's value.
    ASSERT_TRUE(untilStops(5));
    t = proc->stoppedThread();
    dbk::IDbkInspect* local = nullptr;
    t->newInsp("local", nullptr, 0, &local);
    ASSERT_TRUE(local);
    local->flags(&flags);
    EXPECT_EQ(flags, 0x40000000u);
    local->value(&value);
    EXPECT_STREQ(value, "10");
    local->inspkind(&w);
    EXPECT_EQ(w, 1u);
    proc->run(&rc);
    ASSERT_TRUE(untilStops(6));  // BETWEEN, in main
    local->flags(&flags);
    EXPECT_EQ(flags, 0x40000004u) << "its method is not on the stack";
    local->value(&value);
    EXPECT_STREQ(value, "");
    proc->run(&rc);
    ASSERT_TRUE(untilStops(7));  // visit(2)
    local->flags(&flags);
    EXPECT_EQ(flags, 0x40000000u);
    local->value(&value);
    EXPECT_STREQ(value, "20");
    t = proc->stoppedThread();
    t->delInsp(local);
    local->Release();
    proc->run(&rc);

    ASSERT_TRUE(untilGone());
    std::string out;
    for (;;) {
        dbk::DbkLogEvent e;
        uint32_t got = 0;
        proc->getNextEvent(&e, &got);
        if (!got) break;
        if (e.kind == 0x8000) out += reinterpret_cast<const char*>(e.body);
    }
    EXPECT_NE(out.find("v=15 arr250=-1 counter=8 lv=12"), std::string::npos) << out;
    face->Release();
}

INSTANTIATE_TEST_SUITE_P(Compilers, JavaValues, ::testing::ValuesIn(builds()),
                         [](const ::testing::TestParamInfo<Build>& i) { return std::string(i.param.name); });
