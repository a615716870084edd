/*
 * Exercises the agent's helpers without a JVM: the console splitter, the option parser, the
 * guarded allocator and the error texts. Splitter and parser run over tables of input and expected
 * result. The allocator is checked through counters that span the process, so the test records
 * them first and compares growth. Cases that end the process run under EXPECT_EXIT, in a child
 * process.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "AgentSupport.h"

using namespace vmprobe;

TEST(AgentSupport, ConsoleSegments) {
    struct Case {
        std::string bytes;
        std::vector<std::string> reports;
    };
    std::vector<Case> cases = {
        {"ab\r\ncd", {"ab", "cd"}},
        {"\r\n", {}},
        {"one line\n", {"one line"}},
        {std::string("a\0b", 3), {"a", "b"}},
        {"tail", {"tail"}},
        {"\n\nx\r", {"x"}},
        {"", {}},
    };
    for (auto& c : cases) {
        std::vector<std::string> got;
        // Carriage return, line feed and NUL each end a segment, and empty segments are dropped:
        // "\n\nx\r" gives only "x". Bytes after the last separator are reported too.
        forEachConsoleSegment(c.bytes.data(), c.bytes.size(), [&](const char* p, size_t n) { got.emplace_back(p, n); });
        EXPECT_EQ(got, c.reports) << c.bytes;
    }
}

TEST(AgentSupport, OptionLetters) {
    struct Case {
        const char* text;
        bool trace, applet, console;
        std::string mailbox;
    };
    std::vector<Case> cases = {
        {nullptr, false, false, false, ""},
        {"", false, false, false, ""},
        {"N", false, false, false, ""},
        {"dh", true, true, false, ""},
        {"Nh", false, true, false, ""},
        // Letters of the keys are not option letters.
        {"N,mailbox=/tw.1.jvmdbk.dh,console", false, false, true, "/tw.1.jvmdbk.dh"},
    };
    // A null text parses like an empty one. Comparing the rows "N", "Nh" and "dh" shows that h
    // sets applet and d sets trace.
    for (auto& c : cases) {
        AgentOptions o = parseOptions(c.text);
        EXPECT_EQ(o.trace, c.trace) << (c.text ? c.text : "(null)");
        EXPECT_EQ(o.applet, c.applet) << (c.text ? c.text : "(null)");
        EXPECT_EQ(o.console, c.console) << (c.text ? c.text : "(null)");
        EXPECT_EQ(o.mailbox, c.mailbox) << (c.text ? c.text : "(null)");
    }
}

// Keys the agent does not know are named, so a misspelt option is seen.
TEST(AgentSupport, UnknownOptionsAreNamed) {
    // The empty item between the two commas is skipped without being named, and an unknown key is
    // reported together with its value.
    AgentOptions o = parseOptions("N,consol,mailbox=/tw.1,,verbose=2,console");
    EXPECT_TRUE(o.console);
    EXPECT_EQ(o.mailbox, "/tw.1");
    EXPECT_EQ(o.unknown, (std::vector<std::string>{"consol", "verbose=2"}));
    EXPECT_EQ(unknownOptionsText(o),
              "vmprobe42: unknown option \"consol\"\n"
              "vmprobe42: unknown option \"verbose=2\"\n");
    EXPECT_EQ(unknownOptionsText(parseOptions("N,mailbox=/x,console")), "");
}

TEST(AgentSupport, GuardedAllocation) {
    uint32_t allocs = guardedAllocations(), frees = guardedFrees(), live = guardedLiveBlocks();
    unsigned char* a = nullptr;
    unsigned char* b = nullptr;
    ASSERT_EQ(guardedAllocate(10, &a), 0);
    ASSERT_EQ(guardedAllocate(0, &b), 0);
    std::memset(a, 0x5A, 10);
    EXPECT_EQ(guardedLiveBlocks(), live + 2);
    EXPECT_EQ(guardedDeallocate(a), 0);
    EXPECT_EQ(guardedDeallocate(b), 0);
    EXPECT_EQ(guardedDeallocate(nullptr), 0) << "a null pointer only runs the check";
    EXPECT_EQ(guardedAllocations(), allocs + 2);
    // Freeing null counts as a free, hence three frees against two allocations, while the live
    // count falls only for real blocks.
    EXPECT_EQ(guardedFrees(), frees + 3);
    EXPECT_EQ(guardedLiveBlocks(), live);
    // A size whose high word is set is refused instead of being cut to 32 bits.
    unsigned char* c = reinterpret_cast<unsigned char*>(1);
    // Cut to 32 bits this size would be 16, an ordinary request. The pointer starts as 1, so the
    // null below proves that the refusal wrote it.
    EXPECT_EQ(guardedAllocate(0x100000010ll, &c), 110);
    EXPECT_EQ(c, nullptr);
}

TEST(AgentSupportDeathTest, OverwrittenGuardEndsTheDebuggee) {
    // The write to p[8] goes unnoticed by itself; the next allocation runs the guard check and
    // ends the process.
    EXPECT_EXIT(
        {
            unsigned char* p = nullptr;
            guardedAllocate(8, &p);
            p[8] = 0;  // the byte after the block
            unsigned char* q = nullptr;
            guardedAllocate(4, &q);
        },
        ::testing::ExitedWithCode(1), "Debugger Internal Error: \\*ip == SENTINEL2, file .*AgentSupport.cpp, line");
}

TEST(AgentSupport, InternalErrorTexts) {
    EXPECT_EQ(internalErrorText("jvm == vm", "Agent.cpp", 12), "jvm == vm, file Agent.cpp, line 12");
    EXPECT_EXIT(VMPROBE_FAIL("unhandled command"), ::testing::ExitedWithCode(1),
                "Debugger Internal Error: !\"unhandled command\", file");
    EXPECT_STREQ(threadStateName(4), "WAIT");
    EXPECT_STREQ(threadStateName(9), "INVALID");
    EXPECT_STREQ(suspendStateName(2), "BREAK");
}
