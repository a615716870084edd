// Source breakpoints and the thread's and process's source, symbol and
// expression operations over the connection, on programs our loopback server
// debugs: a native -m32 program with DWARF lines under the emulator (stopped
// at a line, a local read and changed, the program printing the changed
// value) and a JDK 17 program under the agent (stopped at a line).
#include <gtest/gtest.h>

#include <cstdio>

#include <fstream>
#include <string>

#include "Disassembler.h"
#include "TestServer.h"

using namespace dbk;
using namespace dbktest;

namespace {

uint32_t lineOf(const std::string& file, const char* marker) {
    std::ifstream in(file);
    std::string l;
    for (uint32_t n = 1; std::getline(in, l); ++n)
        if (l.find(marker) != std::string::npos) return n;
    return 0;
}

std::string eval(IDbkThread* t, const char* text, DbkRc* rcOut = nullptr) {
    char buf[256] = {};
    uint32_t r = 0, o1 = 0, o2 = 0, o3 = 0;
    DbkRc rc;
    t->evaluate(text, buf, sizeof buf, &r, 0, 0, 0, 0, 0, &o1, &o2, &o3, &rc);
    if (rcOut) *rcOut = rc;
    return buf;
}

}  // namespace

TEST(RemoteSource, NativeLineBreakpointLocalsSymbolsAndTheChangedOutput) {
    if (!DBK_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386";
    RemoteServer r;
    ASSERT_TRUE(r.start(false));
    const std::string src = std::string(DBK_EVAL_SOURCE_DIR) + "/evalprog.c";
    const uint32_t line = lineOf(src, "stop here");
    ASSERT_GT(line, 0u);
    const std::string exe = std::string(DBK_EVAL_DEBUGGEE_DIR) + "/evalprog";
    IDbkProc* p = r.create(exe, "");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(r.waitFor("ntfyThread(2)"));
    // The server's event log: the program's start first.
    DbkLogEvent ev;
    uint32_t more = 0;
    p->getNextEvent(&ev, &more);
    ASSERT_EQ(more, 1u);
    EXPECT_EQ(ev.kind, 0x4u);
    EXPECT_EQ(ev.structSize, 280u);
    EXPECT_STREQ(reinterpret_cast<const char*>(ev.body), exe.c_str());
    EXPECT_EQ(p->clearPendingLogEvents(), 0);

    // The server asks the IDE for the file and line, binds the breakpoint and says so.
    r.ide.srcBkpt.file = src;
    r.ide.srcBkpt.line = line;
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(&r.ide.srcBkpt, 0, &bp);
    ASSERT_NE(bp, nullptr);
    uint32_t v = 0, n = 0;
    bp->isVerified(&v);
    EXPECT_EQ(v, 1u);
    EXPECT_TRUE(r.ide.log.has("src.onVerified(1,0)"));
    bp->nLocations(&n);
    ASSERT_EQ(n, 1u);
    uint32_t locs[4] = {};
    int32_t got = 0;
    bp->getLocs(locs, 4, &got);
    ASSERT_EQ(got, 1);
    EXPECT_NE(locs[0], 0u);
    // A breakpoint on a line without code is invalid there too.
    SrcBkPtOps none(r.ide.log, "none");
    none.file = src;
    none.line = 1;
    IDbkSrcBkPt* bad = nullptr;
    p->newSrcBkPt(&none, 0, &bad);
    ASSERT_NE(bad, nullptr);
    bad->isInvalid(&v);
    EXPECT_EQ(v, 1u);

    r.ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    EXPECT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    ASSERT_TRUE(r.waitFor("ntfyThread(2)"));
    EXPECT_TRUE(r.ide.log.has(fmt("src.whenOccurs(0x%x)", locs[0])));
    IDbkThread* t = r.firstThread(p);
    ASSERT_NE(t, nullptr);
    IDbkTContext* ctx = nullptr;
    t->getContext(&ctx);
    uint32_t eip = 0;
    ctx->currAddr(&eip);
    EXPECT_EQ(eip, locs[0]);

    // Where the thread stands: line, function, calls, disassembly.
    CodePos pos;
    p->findSourceLine(eip, 0, 0, &pos);
    EXPECT_EQ(pos.l, line);
    char name[64] = {};
    uint32_t found = 0;
    p->getNearestSymName(eip, name, sizeof name, &found);
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(std::string(name).rfind("g_fn", 0), 0u) << name;
    char tiny[3] = {};
    p->getNearestSymName(eip, tiny, sizeof tiny, &found);
    EXPECT_STREQ(tiny, "g_");  // cut to the caller's buffer
    uint32_t start = 0;
    p->addrOfEnclosingProcedure(eip, &start);
    EXPECT_LT(start, eip);
    EXPECT_NE(start, 0u);
    uint32_t calls = 0;
    t->getCallCount(&calls);
    EXPECT_GE(calls, 3u);  // g_fn, f, main
    char header[128] = {};
    t->getCallHeader(1, header, sizeof header);
    EXPECT_NE(std::string(header).find("f"), std::string::npos) << header;
    uint32_t len = 0, flags = 0;
    char text[128] = {};
    p->disasmAt(eip, DbkAddr::FLAT32, &len, &flags, text, sizeof text, 0, &rc);
    EXPECT_GT(len, 0u);
    EXPECT_NE(text[0], 0) << "disassembly of the stop";
    // The process's cursor on the server: set to the stop, moved one instruction on.
    IDbkDisasm* cur = nullptr;
    p->getDisasm(&cur);
    ASSERT_NE(cur, nullptr);
    const uint32_t at[2] = {eip, DbkAddr::FLAT32};
    uint32_t here[2] = {}, next[2] = {}, moved[2] = {};
    EXPECT_EQ(cur->ToAddress(at, here), 0);
    EXPECT_EQ(here[0], eip);
    EXPECT_EQ(cur->GetNextAddr(next), 0);
    EXPECT_EQ(next[0], eip + len);
    EXPECT_EQ(cur->ToNext(moved), 0);
    EXPECT_EQ(moved[0], next[0]);
    // The cursor's questions about the instruction it stands on.
    EXPECT_EQ(cur->ToAddress(at, here), 0);
    int32_t valid = 0, length = 0;
    EXPECT_EQ(cur->IsValid(&valid), 0);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(cur->GetLength(&length), 0);
    EXPECT_EQ(uint32_t(length), len);
    char mn[32] = {}, *mt = nullptr;
    EXPECT_EQ(cur->GetMnemonic(mn, sizeof mn, &mt), 0);
    EXPECT_EQ(mt, mn);
    ASSERT_NE(mn[0], 0);
    EXPECT_NE(std::string(text).find(mn), std::string::npos) << text << " / " << mn;
    char cut[2] = {'?', '?'};
    cur->GetMnemonic(cut, sizeof cut, &mt);
    EXPECT_EQ(cut[0], mn[0]);
    EXPECT_EQ(cut[1], 0);  // cut to the caller's buffer
    char whole[128] = {};
    EXPECT_EQ(cur->GetDisassemblyAt(at, whole, sizeof whole, &mt), 0);
    EXPECT_NE(std::string(whole).find(mn), std::string::npos) << whole;

    // The thread's own cursor is another one: moving it leaves the process's.
    IDbkDisasm* tcur = nullptr;
    ASSERT_EQ(t->getDisasm(&tcur), 0);
    ASSERT_NE(tcur, nullptr);
    EXPECT_NE(tcur, cur);
    uint32_t tnext[2] = {};
    EXPECT_EQ(tcur->ToAddress(at, here), 0);
    EXPECT_EQ(tcur->ToNext(tnext), 0);
    EXPECT_EQ(tnext[0], eip + len);
    EXPECT_EQ(cur->GetNextAddr(next), 0);
    EXPECT_EQ(next[0], eip + len) << "the process's cursor still stands at the stop";
    IDbkDisasm* again = nullptr;
    t->getDisasm(&again);
    EXPECT_EQ(again, tcur);  // made once
    again->Release();
    tcur->Release();
    cur->Release();

    // A local read, an error, a change and a condition on it.
    EXPECT_EQ(eval(t, "p->next->value"), "3");
    EXPECT_EQ(eval(t, "local"), "308");
    DbkRc erc;
    EXPECT_EQ(eval(t, "nosuch", &erc), "No symbol \"nosuch\" in current context.");
    EXPECT_TRUE(erc.isError());
    char mbuf[64] = {};
    uint32_t res = 0;
    t->modify("local = 1000", mbuf, sizeof mbuf, &res, &rc);
    EXPECT_TRUE(rc.isOk()) << mbuf;
    t->evalCondition("local == 1000", nullptr, 0, &res, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(res, 1u);

    // The frame's scopes and their variables, listed through the server's
    // callbacks while each request waits; the IDE's cookie comes back.
    r.ide.log.clear();
    t->getScopes(0, 0, 0, 0, 0, 5, &res);
    EXPECT_EQ(res, 1u);
    EXPECT_TRUE(r.ide.log.has("scopeIter(6,1,1,5)"));
    t->getVariableInfo(1, 0, 3, 2, 9, &res);
    EXPECT_EQ(res, 2u);
    EXPECT_TRUE(r.ide.log.has("varInfoIter(x,120,int,0,9)"));
    EXPECT_TRUE(r.ide.log.has("varInfoIter(local,1000,int,0,9)"));

    // An inspector of the first node: its members, and one changed.
    IDbkInspect* insp = nullptr;
    t->newInsp("*p", nullptr, 0, &insp);
    ASSERT_NE(insp, nullptr);
    uint32_t count = 0;
    insp->memberCount(&count);
    EXPECT_EQ(count, 2u);
    const char *mname = nullptr, *mtype = nullptr, *mtext = nullptr;
    uint32_t w1 = 0, w2 = 0, w3 = 0, st = 0;
    insp->getMember(0, &mname, &mtype, &mtext, &w1, &w2, &w3, &st, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_STREQ(mname, "value");
    EXPECT_STREQ(mtype, "int");
    EXPECT_STREQ(mtext, "1");
    const char* title = nullptr;
    insp->typeName(&title);
    EXPECT_STREQ(title, "struct node");
    insp->changeInspectValue(0, "77", &st, &rc);
    EXPECT_TRUE(rc.isOk());
    insp->getMember(0, &mname, &mtype, &mtext, &w1, &w2, &w3, &st, &rc);
    EXPECT_STREQ(mtext, "77");
    IDbkInspect* sub = nullptr;
    t->subInsp(insp, 0, 1, &sub);
    ASSERT_NE(sub, nullptr);
    const char* orig = nullptr;
    sub->originalString(&orig);
    EXPECT_STREQ(orig, "(*p).next");
    EXPECT_EQ(t->delInsp(sub), 0);
    IDbkInspect* locals = nullptr;
    t->newInspLocals(nullptr, 0, &locals);
    ASSERT_NE(locals, nullptr);
    locals->memberCount(&count);
    EXPECT_GE(count, 5u);  // local, u and the four parameters
    EXPECT_EQ(t->delInsp(locals), 0);
    EXPECT_EQ(t->delInsp(insp), 0);
    EXPECT_EQ(eval(t, "p->value"), "77");

    // Without the breakpoints the program runs to its end and prints what it
    // computed from the changed values (1000 + 77 + 10 + 'h' + 1).
    EXPECT_EQ(p->delBkPt(bp), 0);
    EXPECT_EQ(p->delBkPt(bad), 0);
    bp->Release();
    bad->Release();
    // The stopped thread, stopped again, then run: the program goes on.
    t->stop(&rc);
    EXPECT_FALSE(rc == DbkRc::error(DBKERR_INVALID)) << "answered by the server's kernel";
    r.ide.log.clear();
    t->run(&rc);
    EXPECT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    ASSERT_TRUE(r.waitFor("ntfyProcObjectDeleted"));
    // Faces the IDE still holds answer errors once their process has gone.
    p->Release();
    uint32_t after = 9;
    EXPECT_EQ(t->getCallCount(&after), platform::E_FAIL);
    EXPECT_EQ(after, 0u);
    DbkRegs* gone = nullptr;
    EXPECT_EQ(ctx->regs(&gone), platform::E_FAIL);
    EXPECT_EQ(gone, nullptr);
    ctx->Release();
    t->Release();
    const std::string out = r.finish();
    EXPECT_NE(out.find("r=1192 x=120"), std::string::npos) << out;
}

#ifdef TW_AGENT_PATH
namespace {
std::string javaEnvironment() {
    platform::Environment env = platform::Environment::Current();
    env.Set("CLASSPATH", TW_JAVA_TEST_CLASSES);
    if (std::string(TW_SANITIZER_PRELOAD).size()) {
        env.Set("LD_PRELOAD", TW_SANITIZER_PRELOAD);
        env.Set("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0");
    }
    std::string block;
    for (const std::string& line : env.ToStrings()) block += line + '\0';
    return block + '\0';
}
}  // namespace

TEST(RemoteSource, JavaLineBreakpointStopsTheProgram) {
    RemoteServer r;
    ASSERT_TRUE(r.start(true));
    const uint32_t line = lineOf(std::string(DBK_JAVA_SOURCE_DIR) + "/Debuggee.java", "STOP HERE");
    ASSERT_GT(line, 0u);
    const std::string env = javaEnvironment();
    IDbkProc* p = r.create(std::string(TW_JAVA_TEST_CLASSES) + "/Debuggee.class", "5", env.c_str());
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(r.waitFor("ntfyThread(2)", 1500));

    r.ide.srcBkpt.file = "Debuggee.java";
    r.ide.srcBkpt.line = line;
    IDbkSrcBkPt* bp = nullptr;
    p->newSrcBkPt(&r.ide.srcBkpt, 0, &bp);
    ASSERT_NE(bp, nullptr);
    uint32_t v = 0;
    bp->isVerified(&v);
    EXPECT_EQ(v, 1u) << "the main class has loaded";

    r.ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    EXPECT_TRUE(rc.isOk() || rc.isPending()) << rc.code();
    ASSERT_TRUE(r.waitFor("ntfyThread(2)", 1500));
    EXPECT_EQ(r.ide.log.count("src.whenOccurs("), 1u);
    // Nothing printed "value" yet: the program stands on that line.
    IDbkThread* t = r.firstThread(p);
    ASSERT_NE(t, nullptr);
    uint32_t mask = 0;
    t->whyStoppedMask(&mask);
    EXPECT_NE(mask, 0u);

    // A local's inspector, its display options changed on the server. The
    // Java thread is the one whose record says so (the others are the VM's).
    IDbkThread* jt = nullptr;
    {
        DbkThreadId_t tids[32] = {};
        uint32_t n = 0;
        p->getThreadIds(tids, 32, &n, &rc);
        for (uint32_t i = 0; i < n && i < 32 && !jt; ++i) {
            IDbkThread* c = nullptr;
            p->getThread(tids[i], &c);
            DbkThreadOsInfo info;
            DbkRc irc;
            if (c && c->threadOsInfo(&info, &irc) == 0 && info.javaThread == 1 && info.threadName &&
                std::string(info.threadName) == "main")
                jt = c;
            else if (c)
                c->Release();
        }
    }
    ASSERT_NE(jt, nullptr);
    IDbkInspect* insp = nullptr;
    jt->newInsp("v", nullptr, 0, &insp);
    ASSERT_NE(insp, nullptr);
    const char* text = nullptr;
    insp->value(&text);
    EXPECT_STREQ(text, "41");
    uint32_t done = 99;
    EXPECT_EQ(insp->setOptions(1, 1, 0, 0, 1, &done), 0);  // hexadecimal
    insp->value(&text);
    EXPECT_STREQ(text, "0x29");
    EXPECT_EQ(jt->delInsp(insp), 0);

    // An expression with an operator goes back to the IDE's Java evaluator,
    // with this thread and the frame's position; its text is the answer.
    std::string asked;
    IDbkThread* askedThread = nullptr;
    CodePos askedAt{};
    r.ide.thread.evaluator = [&](const char* e, IDbkThread* who, CodePos* at, char* out, uint32_t size, uint32_t*) {
        asked = e;
        askedThread = who;
        if (at) askedAt = *at;
        std::snprintf(out, size, "%s", "42");
    };
    EXPECT_EQ(eval(jt, "v + 1"), "42");
    EXPECT_EQ(asked, "v + 1");
    EXPECT_EQ(askedThread, jt);
    EXPECT_EQ(askedAt.l, line);
    r.ide.thread.evaluator = nullptr;

    // The frame's scopes (main's, with args and v: the class has no
    // statics) and a local's record, streamed back with the IDE's cookie.
    CodePos here, s1, s2;
    uint32_t rec = 0, count = 0;
    jt->getCallPos(1, &s1.f, &s2.f, &rec, &here);
    EXPECT_EQ(here.l, line);
    // main's first and last lines, whole positions in the same file.
    EXPECT_LT(s1.l, line);
    EXPECT_GT(s2.l, line);
    EXPECT_EQ(s1.s, here.s);
    EXPECT_EQ(s2.f, here.f);
    r.ide.log.clear();
    jt->getScopes(here.f, here.l, here.s, 0, 0, 7, &count);
    EXPECT_EQ(count, 1u) << ::testing::PrintToString(r.ide.log.entries());
    EXPECT_TRUE(r.ide.log.has("scopeIter(2,1,1,7)")) << ::testing::PrintToString(r.ide.log.entries());
    r.ide.log.clear();
    jt->getVariableInfo(1, 0, 1, 0, 8, &count);
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(r.ide.log.has("varInfoIter(args,{...},java.lang.String[1],0,8)"))
        << ::testing::PrintToString(r.ide.log.entries());
    jt->Release();

    EXPECT_EQ(p->delBkPt(bp), 0);
    bp->Release();
    r.ide.log.clear();
    p->run(&rc);
    ASSERT_TRUE(r.waitFor("ntfyProcObjectDeleted", 1500));
    t->Release();
    p->Release();
    const std::string out = r.finish();
    EXPECT_NE(out.find("value 42"), std::string::npos) << out;
}
#endif
