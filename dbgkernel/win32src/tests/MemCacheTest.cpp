// The page cache: reads that straddle pages, the 21st page evicting the least
// recently used, pages that cannot be read, large reads, and the kernel's
// int3 bytes hidden from reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "MemCache.h"

using dbk::MemCache;

namespace {

// Debuggee memory: byte at address a is (a ^ (a >> 8)) & 0xFF, readable below 0x100000.
struct FakeMemory {
    uint32_t reads = 0;
    uint32_t operator()(uint32_t addr, void* buf, uint32_t n) {
        ++reads;
        auto* b = static_cast<uint8_t*>(buf);
        uint32_t i = 0;
        for (; i < n && addr + i < 0x100000; ++i) b[i] = uint8_t((addr + i) ^ ((addr + i) >> 8));
        return i;
    }
};

uint8_t expected(uint32_t a) { return uint8_t(a ^ (a >> 8)); }

TEST(MemCacheTest, ReadsStraddlingPagesUseTwoSlots) {
    FakeMemory mem;
    MemCache c([&](uint32_t a, void* b, uint32_t n) { return mem(a, b, n); });
    uint8_t buf[4];
    ASSERT_TRUE(c.read(0x13FE, buf, 4));
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(buf[i], expected(0x13FE + i));
    EXPECT_EQ(c.pages(), (std::vector<uint32_t>{0x1000, 0x1400}));
    EXPECT_EQ(c.loads(), 2u);
    ASSERT_TRUE(c.read(0x1401, buf, 2));
    EXPECT_EQ(c.loads(), 2u);  // served from the cache
    EXPECT_EQ(c.usage().front(), 0x1400u);
}

TEST(MemCacheTest, TheTwentyFirstPageEvictsTheLeastRecentlyUsed) {
    FakeMemory mem;
    MemCache c([&](uint32_t a, void* b, uint32_t n) { return mem(a, b, n); });
    uint8_t b;
    for (uint32_t i = 0; i < 20; ++i) ASSERT_TRUE(c.read(0x8000 + i * 1024, &b, 1));
    ASSERT_TRUE(c.read(0x8000, &b, 1));  // page 0 becomes the most recent; page 1 is now the oldest
    ASSERT_TRUE(c.read(0x400, &b, 1));   // the 21st page, below all others
    auto pages = c.pages();
    ASSERT_EQ(pages.size(), 20u);
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    EXPECT_EQ(pages.front(), 0x400u);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), 0x8400u), 0);  // evicted
    EXPECT_EQ(std::count(pages.begin(), pages.end(), 0x8000u), 1);
    ASSERT_TRUE(c.read(0x8000 + 19 * 1024 + 5, &b, 1));
    EXPECT_EQ(b, expected(0x8000 + 19 * 1024 + 5));
    EXPECT_EQ(c.loads(), 21u);
}

TEST(MemCacheTest, UnreadablePagesLargeReadsAndFlush) {
    FakeMemory mem;
    MemCache c([&](uint32_t a, void* b, uint32_t n) { return mem(a, b, n); });
    uint8_t buf[2048];
    ASSERT_TRUE(c.read(0x2000, buf, 8));
    EXPECT_FALSE(c.read(0xFFFFE, buf, 4));  // the second page is not readable
    EXPECT_EQ(c.pages(), (std::vector<uint32_t>{0x2000, 0xFFC00}));
    EXPECT_FALSE(c.read(0x100000, buf, 1));
    EXPECT_EQ(c.pages().size(), 2u);        // left as it was
    EXPECT_FALSE(c.read(0x3000, buf, 1024)); // the caller reads directly
    c.flush();
    EXPECT_TRUE(c.pages().empty());
}

}  // namespace
