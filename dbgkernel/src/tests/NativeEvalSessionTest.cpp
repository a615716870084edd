// The native evaluator inside the kernel's session, on the real program under
// the emulator: the link units the library makes, the process's source and
// symbol queries, evaluate, modify and conditions of the stopped thread, and
// its call stack.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "CodePosMap.h"
#include "DwarfImage.h"
#include "EvalAsm.h"
#include "LinkUnitAsm.h"
#include "ElfImage.h"
#include "NativeEvaluator.h"
#include "NativeSession.h"
#include "W32Thread.h"

#include <platform/ReadFile.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <platform/Process.h>

using namespace dbk;
using namespace dbktest;

namespace {

class NativeEvalSessionTest : public NativeSession {
public:
    static uint32_t stopLine() {
        std::ifstream in(std::string(NEVAL_SOURCE_DIR) + "/evalprog.c");
        std::string l;
        for (uint32_t n = 1; std::getline(in, l); ++n)
            if (l.find("stop here") != std::string::npos) return n;
        return 0;
    }
    static uint32_t stopAddr(const char* program = "evalprog", uint32_t line = stopLine()) {
        platform::ReadOnlyFile f;
        std::vector<uint8_t> b;
        if (f.Open(debuggee(program)) != 0) return 0;
        b.resize(size_t(f.Size()));
        int e = 0;
        f.Read(b.data(), b.size(), e);
        std::string err;
        auto img = dbeval::DwarfImage::open(b, 0, err);
        for (const dbeval::LineRow& r : img->lines())
            if (r.line == line && r.stmt) return r.addr;
        return 0;
    }
    W32Thread* mainThread(W32Proc* p) { return static_cast<W32Thread*>(p->threads.first()); }
    std::string eval(W32Thread* t, const char* text, DbkRc* rcOut = nullptr) {
        char buf[256] = {};
        uint32_t r = 0, o1 = 0, o2 = 0, o3 = 0;
        DbkRc rc;
        t->evaluate(text, buf, sizeof buf, &r, 0, 0, 0, 0, 0, &o1, &o2, &o3, &rc);
        if (rcOut) *rcOut = rc;
        return buf;
    }
};

TEST_F(NativeEvalSessionTest, EvaluatesAtABreakpointAndAnswersSourceQueries) {
    const uint32_t addr = stopAddr();
    ASSERT_NE(addr, 0u);
    W32Proc* p = create("evalprog");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    auto* ne = p->nativeEvaluator();
    ASSERT_NE(ne, nullptr);
    // The IDE was asked for an evaluator object of its own first; it had none.
    EXPECT_EQ(ide.log.count("getDbEval32(1)"), 1u);

    // The program's link unit carries debug information and the program's
    // entry; a library's has no entry point from its header.
    bool sawProgram = false, sawLibrary = false;
    CircList::Iter it(ne->linkUnits);
    while (ListLink* l = it.next()) {
        auto* u = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload);
        if (u->module->moduleName == "evalprog") {
            sawProgram = true;
            EXPECT_EQ(u->hasDbgInfo_, 1u);
            EXPECT_NE(u->entry, 0u);
            uint32_t files = 0;
            u->getFileCnt(&files);
            EXPECT_GE(files, 1u);
            // The functions with their entry points, streamed to the IDE.
            u->setClntOps(&ide.linkUnit);
            ide.log.clear();
            uint32_t res = 0;
            u->getFuncEntryPoints(&res);
            EXPECT_TRUE(DbkRc{res}.isOk());
            EXPECT_EQ(ide.log.count("entryPointInfo(square,"), 1u);
            EXPECT_EQ(ide.log.count("entryPointInfo(g_fn,"), 1u);
            uint32_t units = 0;
            DbkRc urc;
            u->getCompUnitCnt(&units, &urc);
            EXPECT_EQ(units, 1u);
        } else {
            sawLibrary = true;
            EXPECT_EQ(u->entry, 0u) << u->module->moduleName;
            if (u->module->moduleName.rfind("libc.so", 0) == 0) {
                // A module without debug information still names its exports.
                std::string err;
                auto elf = ElfImage::Read(u->module->fullPath, err);
                ASSERT_TRUE(elf) << err;
                const ElfImage::Symbol* puts = elf->find("puts");
                ASSERT_NE(puts, nullptr);
                char name[64] = {};
                uint32_t found = 0;
                p->getNearestSymName(u->module->base + puts->value + 3, name, sizeof name, &found);
                EXPECT_EQ(found, 1u);
                EXPECT_EQ(std::string(name).rfind("puts", 0), 0u) << name;
            }
        }
    }
    EXPECT_TRUE(sawProgram);
    EXPECT_TRUE(sawLibrary);
    // The assembler-level evaluator has a link unit for every module: the
    // exports are its entry points; only the program has an entry point.
    IEvaluator* asmEval = p->findEvaluator(DbkEval_ASM, false);
    ASSERT_NE(asmEval, nullptr);
    bool sawLibcExports = false;
    CircList::Iter ai(asmEval->linkUnits);
    while (ListLink* l = ai.next()) {
        auto* u = static_cast<ILinkUnit*>(static_cast<RefLink*>(l)->payload);
        EXPECT_EQ(u->hasDbgInfo_, 0u);
        std::string err;
        auto elf = ElfImage::Read(u->module->fullPath, err);
        if (u->module->moduleName == "evalprog") EXPECT_EQ(u->entry, elf->entry());
        else EXPECT_EQ(u->entry, 0u) << u->module->moduleName;
        if (u->module->moduleName.rfind("libc.so", 0) == 0) {
            u->setClntOps(&ide.linkUnit);
            ide.log.clear();
            uint32_t res = 0;
            u->getFuncEntryPoints(&res);
            sawLibcExports = ide.log.count("entryPointInfo(puts,") == 1;
        }
    }
    EXPECT_TRUE(sawLibcExports);

    ASSERT_TRUE(p->plantBreak(addr));
    ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    ASSERT_TRUE(accepted(rc));
    ASSERT_TRUE(waitForStop());
    W32Thread* t = mainThread(p);
    ASSERT_EQ(t->context()->eip(), addr);

    EXPECT_EQ(eval(t, "p->next->value"), "3");
    EXPECT_EQ(eval(t, "a[3] + 1"), "41");
    EXPECT_EQ(eval(t, "*s"), "104 'h'");
    EXPECT_EQ(eval(t, "(char)x"), "120 'x'");
    EXPECT_EQ(eval(t, "sizeof(struct node)"), "8");
    DbkRc erc;
    EXPECT_EQ(eval(t, "nosuch", &erc), "No symbol \"nosuch\" in current context.");
    EXPECT_TRUE(erc.isError());
    EXPECT_EQ(erc.code(), uint32_t(DBKERR_EVAL));

    char buf[64] = {};
    uint32_t r = 0;
    t->modify("local = 1000", buf, sizeof buf, &r, &rc);
    EXPECT_TRUE(rc.isOk()) << buf;
    t->evalCondition("local == 1000", nullptr, 0, &r, &rc);
    EXPECT_EQ(r, 1u);

    // The frame's scopes and their variables, as the locals window lists them.
    ide.log.clear();
    t->getScopes(0, 0, 0, 0, 0, 5, &r);
    EXPECT_EQ(r, 1u);
    EXPECT_TRUE(ide.log.has("scopeIter(6,1,1,5)"));
    t->getVariableInfo(1, 0, 3, 2, 9, &r);
    EXPECT_EQ(r, 2u);
    EXPECT_TRUE(ide.log.has("varInfoIter(x,120,int,0,9)"));
    EXPECT_TRUE(ide.log.has("varInfoIter(local,1000,int,0,9)"));

    // Calls into the program run under the event handling and complete later;
    // every register is as before afterwards, also after a call that faults.
    const DbkRegs before = *t->context()->registers();
    auto call = [&](const char* text, std::string& out) {
        char res[128] = {};
        uint32_t r1 = 0, o1 = 0, o2 = 0, o3 = 0;
        DbkRc crc;
        ide.log.clear();
        t->evaluate(text, res, sizeof res, &r1, 0, 0, 0, 0, 0, &o1, &o2, &o3, &crc);
        if (crc.isPending()) {
            // A second request while this one waits in the program is refused.
            DbkRc nested;
            eval(t, "g", &nested);
            EXPECT_TRUE(nested.isError());
            EXPECT_EQ(nested.code(), uint32_t(DBKERR_THREAD_STATE));
            EXPECT_TRUE(waitFor(fmt("apiComplete(%u,", crc.value()))) << text;
        }
        out = res;
        return crc;
    };
    std::string out;
    EXPECT_TRUE(call("square(7)", out).isPending());
    EXPECT_EQ(out, "49");
    EXPECT_TRUE(call("crash(0)", out).isPending());
    EXPECT_NE(out.find("faulted"), std::string::npos) << out;
    EXPECT_TRUE(call("square(x) + square(2)", out).isPending());
    EXPECT_EQ(out, "14404");
    EXPECT_EQ(std::memcmp(t->context()->registers(), &before, offsetof(DbkRegs, CS)), 0);
    EXPECT_EQ(eval(t, "local"), "1000");

    // Source queries: the line of the stop, in the IDE's numbering.
    CodePos pos;
    p->findSourceLine(addr, 0, 0, &pos);
    EXPECT_EQ(pos.l, stopLine());
    EXPECT_TRUE(pos.s & kLinkUnitIdBit);
    ide.log.clear();
    p->findLineCodes(pos.f, pos.l, pos.s, &r);
    EXPECT_TRUE(ide.log.has(fmt("findLineCodesIter(0x%x)", addr)));
    p->getSrcLines(pos.f, 0, pos.s, 77, &r);
    EXPECT_TRUE(ide.log.has(fmt("getSrcLinesIter(%u,77)", stopLine())));
    uint32_t start = 0;
    p->addrOfEnclosingProcedure(addr, &start);
    p->getNearestSymName(start, buf, sizeof buf, &r);
    EXPECT_STREQ(buf, "g_fn");

    // The call stack main -> f -> g_fn.
    uint32_t n = 0;
    t->getCallCount(&n);
    ASSERT_GE(n, 3u);
    const char* names[] = {"g_fn()", "f()", "main()"};
    for (uint32_t i = 0; i < 3; ++i) {
        char h[64] = {};
        t->getCallHeader(i + 1, h, sizeof h);
        EXPECT_STREQ(h, names[i]);
    }
    uint32_t fs = 0, fe = 0, v = 0;
    t->getCallPos(1, &fs, &fe, &v, &pos);
    EXPECT_EQ(pos.l, stopLine());
    // The callers' lines are those addr2line gives for their return addresses.
    for (uint32_t i = 2; i <= 3; ++i) {
        t->getCallPos(i, &fs, &fe, &v, &pos);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", v - 1);
        platform::ProcessOptions o;
        o.program = "addr2line";
        o.arguments = {"-e", debuggee("evalprog"), hex};
        o.stdoutMode = platform::StreamMode::Pipe;
        std::string err;
        auto a2l = platform::Process::Start(o, err);
        ASSERT_TRUE(a2l) << err;
        std::string line = a2l->ReadAll(platform::ProcessStream::Stdout);
        a2l->Wait(10000);
        EXPECT_NE(line.find(":" + std::to_string(pos.l) + "\n"), std::string::npos) << i << ": " << line;
        EXPECT_NE(pos.l, 0u);
    }

    // A struct inspector, re-read after a change and a step.
    IDbkInspect* insp = nullptr;
    t->newInsp("*p", nullptr, 0, &insp);
    ASSERT_NE(insp, nullptr);
    uint32_t count = 0;
    insp->memberCount(&count);
    EXPECT_EQ(count, 2u);
    const char *name = nullptr, *type = nullptr, *text = nullptr;
    uint32_t w1 = 0, w2 = 0, w3 = 0, st = 0;
    insp->getMember(0, &name, &type, &text, &w1, &w2, &w3, &st, &rc);
    ASSERT_TRUE(rc.isOk());
    EXPECT_STREQ(name, "value");
    EXPECT_STREQ(type, "int");
    EXPECT_STREQ(text, "1");
    const char* title = nullptr;
    insp->typeName(&title);
    EXPECT_STREQ(title, "struct node");
    insp->changeInspectValue(0, "77", &st, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(st, 0u);
    ide.log.clear();
    t->instrStep(&rc);
    ASSERT_TRUE(rc.isPending());
    ASSERT_TRUE(waitFor("apiComplete("));
    insp->refreshInspector(&st);
    EXPECT_EQ(st, 0u);
    insp->getMember(0, &name, &type, &text, &w1, &w2, &w3, &st, &rc);
    EXPECT_STREQ(text, "77");
    // A member of it as an inspector of its own.
    IDbkInspect* sub = nullptr;
    t->subInsp(insp, 0, 1, &sub);
    ASSERT_NE(sub, nullptr);
    insp->value(&text);
    sub->memberCount(&count);
    EXPECT_EQ(count, 0u);   // a pointer: no members
    sub->originalString(&text);
    EXPECT_STREQ(text, "(*p).next");
    t->delInsp(sub);
    IDbkInspect* locals = nullptr;
    t->newInspLocals(nullptr, 0, &locals);
    locals->memberCount(&count);
    EXPECT_GE(count, 5u);   // local, u and the four parameters
    t->delInsp(locals);
    // An inspection that calls into the program is pending while the call
    // runs under the event handling; a request meanwhile is refused; then the
    // inspector holds the call's value.
    const DbkRegs beforeInsp = *t->context()->registers();
    ide.log.clear();
    IDbkInspect* withCall = nullptr;
    t->newInsp("square(3)", nullptr, 0, &withCall);
    ASSERT_NE(withCall, nullptr);
    DbkRc avail;
    withCall->resultsAvailable(&avail);
    ASSERT_TRUE(avail.isPending());
    IDbkInspect* nested = nullptr;
    t->newInsp("g", nullptr, 0, &nested);
    nested->resultsAvailable(&avail);
    EXPECT_TRUE(avail.isError());
    EXPECT_EQ(avail.code(), uint32_t(DBKERR_THREAD_STATE));
    t->delInsp(nested);
    ASSERT_TRUE(waitFor("apiComplete("));
    withCall->resultsAvailable(&avail);
    EXPECT_TRUE(avail.isOk());
    withCall->inspRc(&st);
    EXPECT_EQ(st, 0u);
    withCall->value(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "9");
    EXPECT_EQ(std::memcmp(t->context()->registers(), &beforeInsp, offsetof(DbkRegs, CS)), 0);
    // One whose call faults ends with the library's error, the program usable.
    IDbkInspect* faulting = nullptr;
    ide.log.clear();
    t->newInsp("crash(0)", nullptr, 0, &faulting);
    ASSERT_TRUE(waitFor("apiComplete("));
    faulting->inspRc(&st);
    EXPECT_NE(st, 0u);
    const char* why = nullptr;
    faulting->errStr(&why);
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::string(why).find("faulted"), std::string::npos) << why;
    t->delInsp(faulting);
    EXPECT_EQ(std::memcmp(t->context()->registers(), &beforeInsp, offsetof(DbkRegs, CS)), 0);
    EXPECT_EQ(eval(t, "local"), "1000");
    t->delInsp(withCall);
    t->delInsp(insp);

    p->removeBreak(addr);
    runToExit(p, (1000 + 77 + 10 + 104 + 1) % 200);
    p->Release();
}

// An evaluation in the frame the IDE chose (the position getCallPos gives for
// it): a local of an outer frame is read there, evaluated as modifiable, and
// a modify gives it its new value in that frame, not in the innermost one.
TEST_F(NativeEvalSessionTest, EvaluatesAndModifiesInTheFrameTheIdeChooses) {
    const uint32_t addr = stopAddr();
    ASSERT_NE(addr, 0u);
    W32Proc* p = create("evalprog");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    ASSERT_TRUE(p->plantBreak(addr));
    ide.log.clear();
    DbkRc rc;
    p->run(&rc);
    ASSERT_TRUE(accepted(rc));
    ASSERT_TRUE(waitForStop());
    W32Thread* t = mainThread(p);
    ASSERT_EQ(t->context()->eip(), addr);
    p->removeBreak(addr);

    auto framePos = [&](uint32_t frame) {
        uint32_t fs = 0, fe = 0, v = 0;
        CodePos pos;
        t->getCallPos(frame, &fs, &fe, &v, &pos);
        return pos;
    };
    auto evalAt = [&](const CodePos& pos, const char* text, uint32_t* modifiable = nullptr, DbkRc* out = nullptr) {
        char buf[256] = {};
        uint32_t mod = 9, o2 = 0, o3 = 0, o4 = 0;
        DbkRc erc;
        t->evaluate(text, buf, sizeof buf, &mod, 1, pos.f, pos.l, pos.s, 0, &o2, &o3, &o4, &erc);
        if (modifiable) *modifiable = mod;
        if (out) *out = erc;
        return std::string(buf);
    };
    uint32_t frames = 0;
    t->getCallCount(&frames);
    ASSERT_GE(frames, 3u);
    const CodePos inG = framePos(1), inF = framePos(2), inMain = framePos(3);
    ASSERT_NE(inF.l, 0u);
    ASSERT_NE(inMain.l, 0u);

    // f's own local, unknown to g_fn.
    uint32_t mod = 0;
    DbkRc erc;
    EXPECT_EQ(evalAt(inF, "first.value", &mod, &erc), "1");
    EXPECT_TRUE(erc.isOk());
    EXPECT_EQ(mod, 1u);
    EXPECT_EQ(evalAt(inG, "first.value", &mod, &erc), "No symbol \"first\" in current context.");
    EXPECT_TRUE(erc.isError());
    EXPECT_EQ(mod, 0u);
    EXPECT_EQ(evalAt(inF, "first.value + 1", &mod), "2");
    EXPECT_EQ(mod, 0u);   // no place to store a value into

    // A modify gives the expression evaluated last its new value in its frame.
    EXPECT_EQ(evalAt(inF, "first.value", &mod), "1");
    char buf[64] = {};
    uint32_t r = 0;
    t->modify("5", buf, sizeof buf, &r, &rc);
    EXPECT_TRUE(rc.isOk()) << buf;
    EXPECT_STREQ(buf, "5");
    EXPECT_EQ(evalAt(CodePos{}, "p->value"), "5");   // g_fn sees f's struct through p

    // Both main and g_fn have an x: each frame has its own.
    EXPECT_EQ(evalAt(inMain, "x", &mod), "120");
    EXPECT_EQ(mod, 1u);
    t->modify("7", buf, sizeof buf, &r, &rc);
    EXPECT_TRUE(rc.isOk()) << buf;
    EXPECT_EQ(evalAt(inMain, "x"), "7");
    EXPECT_EQ(evalAt(CodePos{}, "x"), "120");
    EXPECT_EQ(evalAt(inG, "x"), "120");

    // An inspector of an outer frame's locals, by the frame number the IDE passes.
    IDbkInspect* locals = nullptr;
    t->newInspLocals(&inF, 2, &locals);
    ASSERT_NE(locals, nullptr);
    uint32_t count = 0;
    locals->memberCount(&count);
    bool sawFirst = false;
    for (uint32_t i = 0; i < count; ++i) {
        const char *name = nullptr, *type = nullptr, *text = nullptr;
        uint32_t w1 = 0, w2 = 0, w3 = 0, st = 0;
        locals->getMember(i, &name, &type, &text, &w1, &w2, &w3, &st, &rc);
        if (name && std::string(name) == "first") sawFirst = true;
        EXPECT_NE(std::string(name ? name : ""), "local");   // g_fn's
    }
    EXPECT_TRUE(sawFirst);
    t->delInsp(locals);
    // A position the native evaluator does not own (an assembler-level unit's)
    // gives an invalid inspector, answering the defaults.
    IEvaluator* asmEval = p->findEvaluator(DbkEval_ASM, false);
    ASSERT_NE(asmEval, nullptr);
    auto* asmUnit = static_cast<ILinkUnit*>(static_cast<RefLink*>(asmEval->linkUnits.first())->payload);
    CodePos foreign{1, 1, asmUnit->id};
    IDbkInspect* bad = nullptr;
    t->newInsp("g", &foreign, 0, &bad);
    ASSERT_NE(bad, nullptr);
    DbkRc badRc;
    bad->resultsAvailable(&badRc);
    EXPECT_TRUE(badRc.isError());
    EXPECT_EQ(badRc.code(), uint32_t(DBKERR_EVAL));
    uint32_t w = 0;
    bad->inspkind(&w);
    EXPECT_EQ(w, 5u);
    bad->flags(&w);
    EXPECT_EQ(w, 4u);
    bad->inspRc(&w);
    EXPECT_EQ(w, uint32_t(-1));
    t->delInsp(bad);

    // An inspector of an outer frame's struct, changed through the inspector.
    IDbkInspect* insp = nullptr;
    t->newInsp("first", &inF, 2, &insp);
    ASSERT_NE(insp, nullptr);
    uint32_t st = 0;
    insp->inspRc(&st);
    EXPECT_EQ(st, 0u);
    insp->memberCount(&count);
    EXPECT_EQ(count, 2u);
    insp->changeInspectValue(0, "6", &st, &rc);
    EXPECT_TRUE(rc.isOk());
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(evalAt(CodePos{}, "p->value"), "6");
    // A new value that calls into the program is pending until the call ends.
    ide.log.clear();
    insp->changeInspectValue(0, "square(3)", &st, &rc);
    ASSERT_TRUE(rc.isPending());
    EXPECT_EQ(st, 0u);
    ASSERT_TRUE(waitFor(fmt("apiComplete(%u,", rc.value())));
    DbkRc avail;
    insp->resultsAvailable(&avail);
    EXPECT_TRUE(avail.isOk());
    t->delInsp(insp);
    EXPECT_EQ(evalAt(CodePos{}, "p->value"), "9");

    // g_fn: 240 + 'D' + 9 + 10 + 'h' = 431; f adds 1; the exit code is r % 200.
    runToExit(p, 32);
    p->Release();
}

// The assembler-level evaluator is an evaluator object of its own, its own
// library object: a link unit per module from index 1000, the exports of a
// module without debug information as entry points and as names
// "module.export" of their exact addresses (the addresses objdump lists).
TEST_F(NativeEvalSessionTest, AssemblerLevelEvaluatorNamesExactExports) {
    W32Proc* p = create("evalprog");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    auto* a = dynamic_cast<EvalAsm*>(p->findEvaluator(DbkEval_ASM, false));
    ASSERT_NE(a, nullptr);
    uint32_t kind = 0;
    a->evalTy(&kind);
    EXPECT_EQ(kind, uint32_t(DbkEval_ASM));
    DbEval32* lib = a->library();
    EXPECT_EQ(lib->version(), 0x50002u);
    EXPECT_EQ(lib->addSymTab("/bin/true", 0, nullptr, nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(lib->InspectKind(1), 5u);
    EXPECT_EQ(lib->inspectLocals(1, CodePos{}, 0), 2);
    EXPECT_EQ(lib->getCallCount(), 0u);

    LinkUnitAsm *program = nullptr, *libc = nullptr;
    uint32_t expectIndex = EvalAsm::kFirstIndex;
    CircList::Iter it(a->linkUnits);
    while (ListLink* l = it.next()) {
        auto* u = static_cast<LinkUnitAsm*>(static_cast<RefLink*>(l)->payload);
        EXPECT_EQ(u->key, expectIndex++) << u->module->moduleName;   // in load order
        if (u->module->moduleName == "evalprog") program = u;
        if (u->module->moduleName.rfind("libc.so", 0) == 0) libc = u;
    }
    ASSERT_NE(program, nullptr);
    ASSERT_NE(libc, nullptr);
    EXPECT_EQ(program->key, EvalAsm::kFirstIndex);
    EXPECT_FALSE(libc->claimed);
    EXPECT_TRUE(program->claimed);   // the evaluator library holds its debug information

    // The exports of libc as objdump lists them: a name at exactly its address.
    platform::ProcessOptions o;
    o.program = "objdump";
    o.arguments = {"-T", libc->module->fullPath};
    o.stdoutMode = platform::StreamMode::Pipe;
    std::string err;
    auto od = platform::Process::Start(o, err);
    ASSERT_TRUE(od) << err;
    std::istringstream lines(od->ReadAll(platform::ProcessStream::Stdout));
    od->Wait(30000);
    std::map<uint32_t, std::set<std::string>> byAddr;
    uint32_t putsAt = 0;
    for (std::string l; std::getline(lines, l);) {
        if (l.find(" DF ") == std::string::npos || l.find("*UND*") != std::string::npos) continue;
        std::istringstream f(l);
        std::string value, name;
        f >> value;
        for (std::string w; f >> w;) name = w;
        const uint32_t at = libc->module->base + uint32_t(std::stoul(value, nullptr, 16));
        byAddr[at].insert(name);
        if (name == "puts") putsAt = at;
    }
    ASSERT_NE(putsAt, 0u);
    char name[64] = {};
    ASSERT_EQ(lib->getNearestSymName(putsAt, name, sizeof name), 1);
    const std::string got = name;
    ASSERT_EQ(got.rfind("libc.so.", 0), 0u) << got;
    EXPECT_EQ(byAddr[putsAt].count(got.substr(8)), 1u) << got;
    // Only exact addresses; a module a library took is not named here.
    EXPECT_EQ(lib->getNearestSymName(putsAt + 1, name, sizeof name), 0);
    uint32_t start = 0;
    p->addrOfEnclosingProcedure(stopAddr(), &start);
    ASSERT_NE(start, 0u);
    EXPECT_EQ(lib->getNearestSymName(start, name, sizeof name), 0);
    EXPECT_EQ(lib->getNearestSymName(putsAt, name, 0), 0);
    // A buffer too small for the prefix: the name alone, cut to fit.
    char small[8] = {};
    ASSERT_EQ(lib->getNearestSymName(putsAt, small, sizeof small), 1);
    EXPECT_EQ(got.substr(8).substr(0, 7), small);
    // The process names the exact address through it; inside the function
    // the nearest symbol of the file still serves.
    uint32_t found = 0;
    p->getNearestSymName(putsAt, name, sizeof name, &found);
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(std::string(name), got);

    // The evaluator library reaches the same exports through its host, by the
    // symbol-table index it gave the module.
    NativeEvaluator* ne = p->nativeEvaluator();
    ASSERT_NE(ne, nullptr);
    int libcIndex = -1;
    CircList::Iter ni(ne->linkUnits);
    while (ListLink* l = ni.next()) {
        auto* u = static_cast<LinkUnit32*>(static_cast<RefLink*>(l)->payload);
        if (u->module == libc->module) libcIndex = u->index();
    }
    ASSERT_GE(libcIndex, 0);
    Eval32& host = ne->host();
    EXPECT_EQ(host.getNamedExports(uint32_t(libcIndex)), uint32_t(libc->exports().size()));
    EXPECT_EQ(host.getExportAddress(uint32_t(libcIndex), "puts"), putsAt);
    EXPECT_EQ(host.getExportAddress(uint32_t(libcIndex), "no_such_export"), 0u);
    char item[64] = {};
    uint32_t itemAt = 0;
    ASSERT_EQ(host.getNamedExportItem(uint32_t(libcIndex), 0, item, sizeof item, &itemAt), 1);
    EXPECT_EQ(byAddr[itemAt].count(item), 1u) << item;
    ASSERT_EQ(host.getExportName(putsAt, item, sizeof item), 1);
    EXPECT_EQ(byAddr[putsAt].count(item), 1u) << item;
    EXPECT_EQ(host.getExportName(putsAt + 1, item, sizeof item), 0);

    // The entry points stream stops when the IDE answers stop, after one.
    struct StopAfterOne : LinkUnitOps {
        using LinkUnitOps::LinkUnitOps;
        HRESULT entryPointInfo(const char* a, uint32_t b, uint32_t c, uint32_t d, uint32_t* cont) override {
            LinkUnitOps::entryPointInfo(a, b, c, d, cont);
            *cont = 0;
            return 0;
        }
    } once(ide.log);
    libc->setClntOps(&once);
    ide.log.clear();
    uint32_t res = 0;
    libc->getFuncEntryPoints(&res);
    EXPECT_EQ(res, 1u);
    EXPECT_EQ(ide.log.count("entryPointInfo("), 1u);
    libc->setClntOps(&ide.linkUnit);
    res = 0;
    libc->getFuncEntryPoints(&res);
    EXPECT_EQ(res, uint32_t(libc->exports().size()));
    EXPECT_GT(res, 100u);
    libc->setClntOps(nullptr);

    DbkRc rc;
    p->terminate(0, &rc);
    serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; });
    p->Release();
}

// Return from the third activation of a recursive function: the thread stops
// in its caller (the second activation, not an inner one returning to the
// same address) with the third's result in EAX.
TEST_F(NativeEvalSessionTest, ReturnFromTheThirdLevelOfARecursion) {
    const uint32_t addr = stopAddr("recurse", 3);   // if (n == 0)
    ASSERT_NE(addr, 0u);
    W32Proc* p = create("recurse");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    ASSERT_TRUE(p->plantBreak(addr));
    W32Thread* t = nullptr;
    for (int level = 1; level <= 3; ++level) {
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        ASSERT_TRUE(accepted(rc));
        ASSERT_TRUE(waitForStop());
        t = mainThread(p);
        ASSERT_EQ(t->context()->eip(), addr);
    }
    EXPECT_EQ(eval(t, "n"), "1");
    // In a recursion a position names the innermost activation of its
    // function; the frame number an inspector is given names the activation.
    uint32_t frames = 0;
    t->getCallCount(&frames);
    ASSERT_GE(frames, 4u);
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        uint32_t fs = 0, fe = 0, v = 0;
        CodePos pos;
        t->getCallPos(frame, &fs, &fe, &v, &pos);
        char buf[64] = {};
        uint32_t o1 = 0, o2 = 0, o3 = 0, o4 = 0;
        DbkRc erc;
        t->evaluate("n", buf, sizeof buf, &o1, 1, pos.f, pos.l, pos.s, 0, &o2, &o3, &o4, &erc);
        EXPECT_STREQ(buf, "1");
        IDbkInspect* in = nullptr;
        t->newInsp("n", &pos, frame, &in);
        ASSERT_NE(in, nullptr);
        const char* text = nullptr;
        in->value(&text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), std::to_string(frame));
        t->delInsp(in);
    }
    const uint32_t espAtThird = t->context()->registers()->ESP;
    p->removeBreak(addr);
    ide.log.clear();
    DbkRc rc;
    t->returnFromFunction(&rc);
    ASSERT_TRUE(rc.isPending()) << rc.code();
    ASSERT_TRUE(waitFor(fmt("apiComplete(%u,", rc.value())));
    DbkRegs* r = t->context()->registers();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->EAX, 1u);
    EXPECT_GT(r->ESP, espAtThird);
    EXPECT_EQ(t->whyStopped, DbkTStop_STEP_DONE);
    EXPECT_EQ(eval(t, "n"), "2");   // the caller's activation
    runToExit(p, 3);
    p->Release();
}

// The assembler-level view of a function: every instruction's address and
// mnemonic as objdump disassembles the file.
TEST_F(NativeEvalSessionTest, DisassemblyOfAFunctionAgreesWithObjdump) {
    W32Proc* p = create("evalprog");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(waitForStop());
    platform::ProcessOptions o;
    o.program = "objdump";
    o.arguments = {"-d", "-M", "intel", "--no-show-raw-insn", debuggee("evalprog")};
    o.stdoutMode = platform::StreamMode::Pipe;
    std::string err;
    auto od = platform::Process::Start(o, err);
    ASSERT_TRUE(od) << err;
    std::istringstream lines(od->ReadAll(platform::ProcessStream::Stdout));
    od->Wait(30000);
    std::vector<std::pair<uint32_t, std::string>> want;
    bool in = false;
    for (std::string l; std::getline(lines, l);) {
        if (l.find("<g_fn>:") != std::string::npos) { in = true; continue; }
        if (!in) continue;
        if (l.empty()) break;
        std::istringstream f(l);
        std::string addr, mnem;
        f >> addr >> mnem;
        want.emplace_back(uint32_t(std::stoul(addr, nullptr, 16)), mnem);
    }
    ASSERT_GT(want.size(), 10u);
    uint32_t at = want.front().first;
    for (const auto& [addr, mnem] : want) {
        ASSERT_EQ(at, addr);
        uint32_t len = 0, flags = 0;
        char text[256] = {};
        DbkRc rc;
        p->disasmAt(at, DbkAddr::FLAT32, &len, &flags, text, sizeof text, 0, &rc);
        ASSERT_TRUE(rc.isOk()) << std::hex << at;
        std::string got = text;
        got = got.substr(0, got.find_first_of(" \t"));
        for (char& c : got) c = char(std::tolower(uint8_t(c)));
        EXPECT_EQ(got, mnem) << std::hex << at << ": " << text;
        at += len;
    }
    DbkRc rc;
    p->terminate(0, &rc);
    serve([&] { return ide.log.count("ntfyProcObjectDeleted") != 0; });
    p->Release();
}

}  // namespace
