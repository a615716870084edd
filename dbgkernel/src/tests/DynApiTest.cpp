// Traced event calls.
#include "DynApi.h"
#include "TraceFixture.h"

using namespace dbk;
using DynApi = dbktest::TraceDir;

// The second argument selects manual reset and the third the initial state. A manual event stays
// set through repeated waits until it is reset; an automatic one is cleared by the first wait that
// succeeds.
TEST_F(DynApi, EventsSignalAndTimeOut) {
    DbkEventHandle manual = dynCreateEventA(nullptr, true, false, nullptr);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(dynWaitForSingleObject(manual, 0), DBK_WAIT_TIMEOUT);
    EXPECT_TRUE(dynSetEvent(manual));
    EXPECT_EQ(dynWaitForSingleObject(manual, 0), DBK_WAIT_OBJECT_0);
    EXPECT_EQ(dynWaitForSingleObject(manual, 0), DBK_WAIT_OBJECT_0);  // stays set
    EXPECT_TRUE(dynResetEvent(manual));
    EXPECT_EQ(dynWaitForSingleObject(manual, 5), DBK_WAIT_TIMEOUT);
    EXPECT_TRUE(dynCloseHandle(manual));

    DbkEventHandle autoReset = dynCreateEventA(nullptr, false, true, nullptr);
    EXPECT_EQ(dynWaitForSingleObject(autoReset, 0), DBK_WAIT_OBJECT_0);
    EXPECT_EQ(dynWaitForSingleObject(autoReset, 0), DBK_WAIT_TIMEOUT);  // consumed
    dynCloseHandle(autoReset);
}

TEST_F(DynApi, CallsAndFailuresAreTraced) {
    // Tracing is switched on before the first call, so the creation is the first entry expected.
    writeConfig("[options]\nEnabled=1\n");
    DbkEventHandle h = dynCreateEventA(nullptr, true, false, nullptr);
    char hp[32];
    // The handle differs from run to run, so its printed form is put into the expected lines, in
    // the same %p format.
    std::snprintf(hp, sizeof hp, "%p", static_cast<void*>(h));
    dynSetEvent(h);
    dynCloseHandle(h);
    EXPECT_EQ(dynWaitForSingleObject(nullptr, 10), DBK_WAIT_FAILED);
    EXPECT_EQ(dynCreateEventA(nullptr, false, false, "shared"), nullptr);  // no named events yet
    const std::string H(hp);
    // Each call gives a start and a leave line with any result or failure line between them.
    // Successful SetEvent and CloseHandle calls add nothing in between.
    EXPECT_EQ(traceTexts(), (std::vector<std::string>{
                                "[start: CreateEventA((nil), TRUE, FALSE, (null))",
                                "CreateEventA: " + H + " lastErr 0",
                                "leave:] CreateEventA((nil), TRUE, FALSE, (null))",
                                "[start: SetEvent(" + H + ")",
                                "leave:] SetEvent(" + H + ")",
                                "[start: CloseHandle(" + H + ")",
                                "leave:] CloseHandle(" + H + ")",
                                "[start: WaitForSingleObject((nil), 10)",
                                "!!! WaitForSingleObject failed: 6",
                                "leave:] WaitForSingleObject((nil), 10)",
                                "[start: CreateEventA((nil), FALSE, FALSE, shared)",
                                "!!! CreateEventA: failed: 32",
                                "leave:] CreateEventA((nil), FALSE, FALSE, shared)",
                            }));
    // The expected texts above carry no [CL=...] suffix, so the suffixes are looked up in the raw
    // trace. Of the calls made here, only the first creation ends in "(null))".
    EXPECT_NE(trace().find("lastErr 0 [CL=00000040]"), std::string::npos);
    EXPECT_NE(trace().find("(null)) [CL=00000240]"), std::string::npos);
}
