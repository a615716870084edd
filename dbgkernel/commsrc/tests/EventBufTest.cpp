// The event buffer: numbering, records straddling blocks, draining to empty.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "DbkHooks.h"
#include "EventBuf.h"

using namespace dbk;

namespace {

std::vector<std::string> g_asserts;
void captureAssert(const char* expr, const char*, int) { g_asserts.push_back(expr); }

void* addFilled(EventBuf& b, uint32_t n, char fill) {
    void* p = b.addEvent(n);
    if (p) std::memset(p, fill, n);
    return p;
}

// Takes every record, checking each payload against the expected ones.
void drainAndCheck(EventBuf& b, std::deque<std::pair<uint32_t, char>>& expected) {
    while (!expected.empty()) {
        ASSERT_FALSE(b.isEmpty());
        EventBuf::Cursor bottom = b.bottomMark();
        auto [n, fill] = expected.front();
        expected.pop_front();
        ASSERT_EQ(b.lengthOf(bottom), n);
        const char* p = b.payloadOf(bottom);
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p[i], fill) << "record of " << n << " byte " << i;
        ASSERT_GE(b.takeEvent(), 0);
    }
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.takeEvent(), -1);
    EXPECT_EQ(b.blockCount(), 1u);  // only the newest block remains
}

}  // namespace

TEST(EventBuf, NumbersRecordsFromOne) {
    EventBuf b(4096);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.takeEvent(), -1);  // nothing to take, nothing changes
    EXPECT_TRUE(b.isEmpty());
    addFilled(b, 280, 'a');
    EXPECT_EQ(b.bottomMark().number, 1u);
    EXPECT_EQ(b.current().number, 1u);
    addFilled(b, 272, 'b');
    EventBuf::Cursor next;
    ASSERT_TRUE(b.findEvent(b.bottomMark(), &next));
    EXPECT_EQ(next.number, 2u);
    EXPECT_EQ(b.topMark().number, 3u);
    EXPECT_EQ(b.takeEvent(), 1);  // the current cursor moved with the bottom
    EXPECT_EQ(b.current().number, 2u);
}

TEST(EventBuf, EveryStraddleLayoutDrains) {
    // Blocks of 12 + 32 data bytes. Each case fills the first block with a
    // record of `first` payload bytes, then adds `second`; the comment names
    // where the second record's pieces land.
    struct Case {
        uint32_t first;
        uint32_t second;
        const char* layout;
    };
    const Case cases[] = {
        {28, 5, "record ends the block exactly; the next starts the newer block"},
        {26, 5, "leading length word ends the block, payload and trailer in the newer"},
        {22, 4, "length word and payload fit, the trailer begins the newer block"},
        {26, 0, "empty payload, the trailer begins the newer block"},
        {27, 5, "one byte left: the length word starts the newer block"},
        {10, 14, "all three pieces fit after the first record, filling the block"},
        {10, 28, "the largest payload: payload and trailer in the newer block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        EventBuf b(12 + 32);
        std::deque<std::pair<uint32_t, char>> expected;
        ASSERT_NE(addFilled(b, c.first, 'A'), nullptr);
        expected.emplace_back(c.first, 'A');
        ASSERT_NE(addFilled(b, c.second, 'B'), nullptr);
        expected.emplace_back(c.second, 'B');
        ASSERT_NE(addFilled(b, 3, 'C'), nullptr);  // a record behind the straddling one
        expected.emplace_back(3, 'C');
        drainAndCheck(b, expected);
    }
}

TEST(EventBuf, LengthWordEndingA4096BlockIsFoundAndItsBlockFreed) {
    EventBuf b(4096);  // 4084 data bytes
    std::deque<std::pair<uint32_t, char>> expected;
    addFilled(b, 4078, 'x');  // leaves exactly 2 bytes: the next length word ends the block
    expected.emplace_back(4078, 'x');
    addFilled(b, 280, 'y');
    expected.emplace_back(280, 'y');
    EXPECT_EQ(b.blockCount(), 2u);
    EXPECT_EQ(b.takeEvent(), 1);
    EXPECT_EQ(b.blockCount(), 2u);  // the read position is still in the first block
    expected.pop_front();
    EXPECT_EQ(b.payloadOf(b.bottomMark())[0], 'y');
    EXPECT_EQ(b.takeEvent(), 1);
    EXPECT_EQ(b.blockCount(), 1u);  // left the first block: freed
    EXPECT_TRUE(b.isEmpty());
}

TEST(EventBuf, RefusesRecordsLargerThanABlock) {
    CommonHooks hooks;
    hooks.assertFailed = captureAssert;
    setCommonHooks(hooks);
    g_asserts.clear();
    EventBuf b(4096);
    EXPECT_EQ(b.maxPayload(), 4080u);
    EXPECT_EQ(b.addEvent(4081), nullptr);
    EXPECT_EQ(g_asserts, std::vector<std::string>{"(0)"});
    EXPECT_TRUE(b.isEmpty());
    EXPECT_NE(b.addEvent(4080), nullptr);
    setCommonHooks(CommonHooks{});
}

TEST(EventBuf, DrainedBufferTakesNewRecordsAtAnyFill) {
    // After draining with the top near the block's end, the next record's
    // length word starts a new block; the read position must follow it.
    for (uint32_t first = 18; first <= 28; ++first) {
        SCOPED_TRACE(first);
        EventBuf b(12 + 32);
        std::deque<std::pair<uint32_t, char>> expected;
        addFilled(b, first, 'a');
        expected.emplace_back(first, 'a');
        drainAndCheck(b, expected);
        addFilled(b, 6, 'b');
        EXPECT_EQ(b.bottomMark().number, 1u);
        expected.emplace_back(6, 'b');
        drainAndCheck(b, expected);
    }
}

TEST(EventBuf, RandomTrafficMatchesAQueue) {
    std::mt19937 rng(42);
    for (uint32_t blockSize : {12u + 32u, 12u + 61u, 4096u}) {
        EventBuf b(blockSize);
        std::deque<std::pair<uint32_t, char>> model;
        char fill = 0;
        for (int step = 0; step < 4000; ++step) {
            if (rng() % 3 != 0) {
                uint32_t n = rng() % (b.maxPayload() + 1);
                ++fill;
                ASSERT_NE(addFilled(b, n, fill), nullptr);
                model.emplace_back(n, fill);
            } else if (!model.empty()) {
                auto [n, f] = model.front();
                model.pop_front();
                EventBuf::Cursor bottom = b.bottomMark();
                ASSERT_EQ(b.lengthOf(bottom), n);
                const char* p = b.payloadOf(bottom);
                for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p[i], f);
                ASSERT_GE(b.takeEvent(), 0);
            } else {
                ASSERT_EQ(b.takeEvent(), -1);
            }
        }
        drainAndCheck(b, model);
    }
}

TEST(EventBuf, ResetAndFreeAll) {
    EventBuf b(12 + 32);
    for (int i = 0; i < 10; ++i) addFilled(b, 20, 'z');
    EXPECT_GT(b.blockCount(), 1u);
    b.reset();
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.blockCount(), 1u);
    b.freeAll();
    EXPECT_EQ(b.blockCount(), 0u);
    EXPECT_TRUE(b.isEmpty());
    EXPECT_NE(addFilled(b, 4, 'q'), nullptr);  // a block is made on demand
    EXPECT_EQ(b.bottomMark().number, 1u);
}
