// The handler engine over a fake process: which handlers see an event and
// in what order, reduced events, handlers that complete at once, the
// cancelling of a thread's commands, and the continue queue between the IDE
// thread and an event thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbgEvThread.h"
#include "KernelFixture.h"

using namespace dbk;
using namespace dbktest;

namespace {

std::vector<std::string> seen;

// Answers as told and notes each event it sees.
class TestHndlr : public EvHndlr {
public:
    TestHndlr(IProc* p, const char* name, uint32_t answer, uint32_t op = EVH_RUN_CMD, IThread* t = nullptr)
        : EvHndlr(op, p, true), name(name), answer(answer), bound(t) {
        setEventMask(DbgEv_WIN32 | DbgEv_REDUCE | DbgEv_ADVANCE);
    }
    IThread* thread() override { return bound; }
    uint32_t advance(DbgEvent& ev) override {
        seen.push_back(name + (ev.kind == DbgEv_REDUCE ? "/" + std::to_string(ev.firstVal()) : ""));
        if (reduceTo.empty()) return answer;
        for (EvHndlr* h : reduceTo) ev.reduceTo(0, h, RV_ALL_RUNNING, proc, nullptr);
        return ADV_REDUCED;
    }
    void cancel() override { complete(kErrCancelled); }
    uint32_t start(DbkRc& rc) override {
        if (startCompletes) {
            rc = DbkRc::error(DBKERR_RUN_CMD);
            return EVS_COMPLETED;
        }
        rc = pending();
        return EVS_ACTIVE;
    }
    std::string name;
    uint32_t answer;
    IThread* bound;
    bool startCompletes = false;
    std::vector<EvHndlr*> reduceTo;
};

class Recorder : public FakeProc {
public:
    using FakeProc::FakeProc;
    void applyContinue(uint32_t cont) override { applied.push_back(cont); }
    std::vector<uint32_t> applied;
};

class EvHndlrTest : public KernelFixture {};

TEST_F(EvHndlrTest, NewestHandlerFirstAndAHandledEventGoesNoFurther) {
    seen.clear();
    auto* older = new TestHndlr(p, "older", ADV_HANDLED);
    auto* newer = new TestHndlr(p, "newer", ADV_NOT_HANDLED);
    auto* newest = new TestHndlr(p, "newest", ADV_HANDLED);
    EXPECT_TRUE(p->evHndlrs.addHndlr(older).isPending());
    p->evHndlrs.addHndlr(newer);
    p->evHndlrs.addHndlr(newest);
    DbgEvent ev;
    ev.session = s;
    ev.kind = DbgEv_ADVANCE;  // no event thread to release
    ev.setAdvance(newer, RV_NONE, p, nullptr);
    p->evHndlrs.doEvent(ev, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"newer"}));  // an advance goes to its target alone

    // A native event walks the list from the newest; HANDLED ends the walk.
    seen.clear();
    ev.resetWin32(p->osPid(), 1, nullptr, 1);
    newest->answer = ADV_NOT_HANDLED;
    p->evHndlrs.doEvent(ev, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"newest", "newer", "older"}));
    seen.clear();
    newer->answer = ADV_HANDLED;
    ev.resetWin32(p->osPid(), 1, nullptr, 1);
    p->evHndlrs.doEvent(ev, false);
    EXPECT_EQ(seen, (std::vector<std::string>{"newest", "newer"}));
}

TEST_F(EvHndlrTest, EveryInstanceOfAReducedEventIsAdvanced) {
    seen.clear();
    auto* a = new TestHndlr(p, "a", ADV_HANDLED);
    auto* b = new TestHndlr(p, "b", ADV_NOT_HANDLED);
    auto* c = new TestHndlr(p, "c", ADV_NOT_HANDLED);
    auto* reducer = new TestHndlr(p, "reducer", ADV_NOT_HANDLED);
    for (EvHndlr* h : {static_cast<EvHndlr*>(a), static_cast<EvHndlr*>(b), static_cast<EvHndlr*>(c),
                       static_cast<EvHndlr*>(reducer)})
        p->evHndlrs.addHndlr(h);
    reducer->reduceTo = {a, b, c};
    DbgEvent ev;
    ev.session = s;
    ev.resetWin32(p->osPid(), 1, nullptr, 1);
    p->evHndlrs.doEvent(ev, false);
    // a answered HANDLED, b and c still saw the event; the walk ends there.
    EXPECT_EQ(seen, (std::vector<std::string>{"reducer", "a/7", "b/7", "c/7"}));
}

TEST_F(EvHndlrTest, AHandlerDoneAtStartIsNeverListedAndItsResultStands) {
    auto* h = new TestHndlr(p, "quick", ADV_HANDLED);
    h->startCompletes = true;
    const size_t before = p->evHndlrs.size();
    DbkRc rc = p->evHndlrs.addHndlr(h);  // owned: deleted at once (the sanitizer sees a leak otherwise)
    EXPECT_EQ(rc.code(), DBKERR_RUN_CMD);
    EXPECT_EQ(p->evHndlrs.size(), before);
}

TEST_F(EvHndlrTest, AStoppedThreadsRunAndStepOverCommandsAreCancelled) {
    FakeThread* t = p->addFakeThread(11);
    FakeThread* other = p->addFakeThread(12);
    auto* run = new TestHndlr(p, "run", ADV_HANDLED, EVH_RUN_CMD, t);
    auto* ret = new TestHndlr(p, "ret", ADV_HANDLED, EVH_RETURN_FROM_FUNCTION_CMD, t);
    auto* otherStep = new TestHndlr(p, "step", ADV_HANDLED, EVH_INSTR_STEP_OVER_CMD, other);
    for (EvHndlr* h : {static_cast<EvHndlr*>(run), static_cast<EvHndlr*>(ret), static_cast<EvHndlr*>(otherStep)})
        p->evHndlrs.addHndlr(h);
    p->evHndlrs.markHndlrsCompleted(t);
    EXPECT_EQ(run->state, uint32_t(EVS_COMPLETED));
    EXPECT_EQ(run->completion.errCode, kErrCancelled);
    EXPECT_EQ(ret->state, uint32_t(EVS_ACTIVE));
    EXPECT_EQ(otherStep->state, uint32_t(EVS_ACTIVE));
    // Removed with completion: the IDE hears of it only when it asked.
    run->doCallBack = 1;
    ide.log.clear();
    p->evHndlrs.reapCompleted();
    EXPECT_EQ(ide.log.count("apiComplete("), 1u);
    EXPECT_FALSE(p->evHndlrs.contains(run));
}

// The continue queue has no fixed bound: a dozen processes' continues
// recorded in one round are all applied, oldest first; a process that stays
// stopped for a thread gives exactly one stop callback and leaves nothing
// behind.
TEST_F(EvHndlrTest, EveryRecordedContinueIsAppliedAndEveryStopToldOnce) {
    std::vector<Recorder*> procs;
    for (int i = 0; i < 12; ++i) procs.push_back(new Recorder(s, 10 + i, &ide.proc, 5000 + i));
    for (int i = 0; i < 12; ++i)
        s->continueParms.set(i % 2 ? CONT_EXCPT_CONTINUE : CONT_CONTINUE, procs[i]);
    FakeThread* t = p->addFakeThread(21);
    ide.thread.AddRef();
    t->clntOps = &ide.thread;
    s->continueParms.setNoContinue(t);
    EXPECT_EQ(s->continueParms.pending(), 13u);
    DbgEvThread evt(s, "test", 2, [](DbgEvThread*) {});
    s->continueParms.apply(&evt);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(procs[i]->applied, (std::vector<uint32_t>{i % 2 ? CONT_EXCPT_CONTINUE : CONT_CONTINUE})) << i;
    ide.log.clear();
    s->continueParms.waitOnApply(&evt);  // signalled by the apply: no wait
    s->continueParms.doStoppedCallBacks();
    EXPECT_EQ(ide.log.count("ntfyThread(2)"), 1u);
    EXPECT_EQ(s->continueParms.pending(), 0u);
    for (Recorder* r : procs) r->DbkRelease();
}

}  // namespace
