// The kernel client debugging a native program: the i386 sample built with
// gcc -m32 -g, run by the real kernel under qemu-i386.
#include <map>

#include "ClientFixture.h"

using namespace kctest;

namespace {

const std::string kSource = TW_NATIVE_SAMPLE_SOURCE;

class NativeSession : public ClientFixture {
protected:
    void SetUp() override {
        if (!TW_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386";
        ClientFixture::SetUp();
    }
    TMyDbkProcess* start(const char* args) {
        auto env = std::make_unique<TDebugEnvironment>();
        env->push_back("PATH=/usr/bin:/bin");
        process_ = CreateDebugProcApi(kBackEndKernel, &ide_, TW_NATIVE_SAMPLE, args, std::move(env), dir_.c_str(),
                                      "", "");
        return static_cast<TMyDbkProcess*>(process_.get());
    }
    // The stopped frame's locals by name and value.
    static std::map<std::string, std::string> locals(ITDebugThread* t) {
        std::map<std::string, std::string> all;
        int32_t frame = 0;
        TDebugCodePos start{}, end{};
        const TDebugCodePos top = t->getCallPos(1, &start, &end, frame);
        TDebugScopeList* scopes = t->getScopeList(top);
        if (!scopes) return all;
        for (const TDebugScope* scope : *scopes)
            for (int32_t i = 1; i <= scope->variableCount; ++i) {
                TDebugVarInfo info;
                if (t->getVariableInfo(*scope, frame, i, info)) all[info.name] = info.value;
            }
        t->freeScopeList(scopes);
        return all;
    }
};

TEST_F(NativeSession, ABreakpointInTheSourceStopsWithTheThreadItsFramesAndLocals) {
    TMyDbkProcess* p = start("");
    int tag = 0;
    TBreakpointHandle h = p->breakpointAdd({kSource, 17}, &tag);
    ASSERT_NE(h, nullptr);
    ITDebugThread* atHit = nullptr;
    ide_.onHit = [&](ITDebugThread* t) {
        atHit = t;
        return true;
    };
    ASSERT_EQ(p->prepareToRun(false), kRunOk);
    ASSERT_TRUE(runUntil([&] { return !ide_.hits.empty() || ide_.gone; }));
    ASSERT_TRUE(runUntil([&] { return ide_.stops >= 2 || ide_.gone; })) << testing::PrintToString(ide_.log);
    ASSERT_FALSE(ide_.hits.empty()) << testing::PrintToString(ide_.log);
    EXPECT_EQ(ide_.hits[0].first, &tag);
    EXPECT_EQ(ide_.hits[0].second.line, 17);
    // The hit names the program's own thread, the one that stopped.
    ASSERT_NE(atHit, nullptr);
    ITDebugThread* main = ide_.lastStopped;
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main, atHit);
    EXPECT_EQ(ide_.lastState, kThreadAtBreakpoint);
    EXPECT_NE(p->getSourceName(ide_.hits[0].second).find("sumsq.c"), std::string::npos)
        << p->getSourceName(ide_.hits[0].second);
    EXPECT_EQ(main->getCodePos().line, 17);
    ASSERT_GE(main->getCallCount(), 1);
    // The thread row's texts: named by its OS thread id, in the program's
    // group; the frame headers as a Java frame's (no class).
    const TDebugThreadInfo info = main->getInfo();
    ASSERT_NE(info.threadName, nullptr);
    const std::string tid = info.threadName;
    EXPECT_TRUE(!tid.empty() && tid.find_first_not_of("0123456789") == std::string::npos) << tid;
    ASSERT_NE(info.groupName, nullptr);
    EXPECT_STREQ(info.groupName, "sumsq");
    EXPECT_EQ(info.detailState, kDetailNone);
    char header[256] = {};
    main->getCallHeader(1, header, sizeof header);
    EXPECT_STREQ(header, "main() : 17,, sumsq.c");
    auto vars = locals(main);
    EXPECT_EQ(vars["i"], "1") << testing::PrintToString(vars);
    EXPECT_EQ(vars["total"], "0");
    EXPECT_EQ(vars["count"], "4");
    char value[256];
    uint8_t modifiable = 0;
    int32_t errorPos = 0;
    ASSERT_TRUE(main->evaluate(main->getCodePos(), "count * 10", modifiable, value, sizeof value, errorPos)) << value;
    EXPECT_STREQ(value, "40");
    // An inspector of a local, given back (the client's reference and the
    // kernel's are each dropped once).
    TDebugCodePos where = main->getCodePos();
    ITDebugInspect* inspect = main->newInspect("count", where, 0);
    ASSERT_NE(inspect, nullptr);
    EXPECT_STREQ(inspect->getValue(), "4");
    inspect->deleteInspect();

    // Step into: the squaring function's first line.
    main->traceInto();
    ASSERT_TRUE(runUntil([&] { return ide_.stops >= 3 || ide_.gone; }));
    EXPECT_EQ(ide_.lastState, kThreadStepDone);
    EXPECT_EQ(main->getCodePos().line, 7);
    ASSERT_GE(main->getCallCount(), 2);
    main->getCallHeader(1, header, sizeof header);
    EXPECT_STREQ(header, "square() : 7,, sumsq.c");
    main->getCallHeader(2, header, sizeof header);
    EXPECT_STREQ(header, "main() : 17,, sumsq.c");
    // Over its statements: the local set from the argument.
    for (int line : {8, 9}) {
        const int before = ide_.stops;
        main->stepOver();
        ASSERT_TRUE(runUntil([&] { return ide_.stops > before || ide_.gone; }));
        EXPECT_EQ(main->getCodePos().line, line);
    }
    vars = locals(main);
    EXPECT_EQ(vars["value"], "1") << testing::PrintToString(vars);
    EXPECT_EQ(vars["result"], "1");

    // Later hits whose conditions say no run on: four passes, then the end.
    ide_.onHit = nullptr;
    ide_.hitAnswer = false;
    const int stops = ide_.stops;
    p->run();
    ASSERT_TRUE(runUntil([&] { return ide_.gone; }));
    EXPECT_EQ(ide_.hits.size(), 4u);
    EXPECT_EQ(ide_.stops, stops);
}

}  // namespace
