// String pools, hashed pools and the string lookup table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DbkHooks.h"
#include "StringPool.h"

using namespace dbk;

TEST(StringPool, AllocationCases) {
    struct Case {
        std::vector<uint32_t> requests;
        uint32_t blocks;      // blocks serving small strings
        uint32_t spare;       // big blocks and recycled blocks
        uint32_t allocated;   // small blocks made
    };
    const Case cases[] = {
        {{1024}, 1, 0, 1},             // exactly a block: served from one
        {{1025}, 0, 1, 0},             // one byte more: a big block of its own
        {{600, 600}, 2, 0, 2},         // the 424 bytes left in the first are not used
        {{600, 424}, 1, 0, 1},         // exactly the rest
        {{10, 2000, 10}, 1, 1, 1},     // a big request does not change the current block
    };
    for (const Case& c : cases) {
        StringPool pool;
        const StringPoolBlock* before = nullptr;
        for (uint32_t n : c.requests) {
            char* p = pool.alloc(n);
            ASSERT_NE(p, nullptr);
            std::memset(p, 'x', n);  // the whole area is usable
            if (n > 1024) {
                EXPECT_EQ(pool.currentBlock(), before);
            }
            before = pool.currentBlock();
        }
        EXPECT_EQ(pool.blockCount(), c.blocks);
        EXPECT_EQ(pool.spareCount(), c.spare);
        EXPECT_EQ(pool.blocksAllocated(), c.allocated);
    }
}

TEST(StringPool, EmptyStringsShareThePoolsZeroAndTrimRecycles) {
    StringPool pool;
    const char* e1 = pool.dup("");
    const char* e2 = pool.dup("");
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(e1, pool.emptyString());
    EXPECT_STREQ(e1, "");
    EXPECT_EQ(pool.blocksAllocated(), 0u);

    const char* s = "java/lang/Object";
    const char* copy = pool.dupInPlace(&s);
    EXPECT_EQ(s, copy);
    EXPECT_STREQ(copy, "java/lang/Object");

    pool.alloc(1010);  // does not fit the first block: a second one
    pool.alloc(2000);
    EXPECT_EQ(pool.blocksAllocated(), 2u);
    pool.trim();
    EXPECT_EQ(pool.blockCount(), 0u);
    EXPECT_EQ(pool.spareCount(), 3u);  // two recycled blocks and the big one
    EXPECT_EQ(pool.currentBlock(), nullptr);
    pool.alloc(100);  // reuses a recycled block
    EXPECT_EQ(pool.blocksAllocated(), 2u);
    EXPECT_EQ(pool.blockCount(), 1u);
    pool.freeAll();
    EXPECT_EQ(pool.spareCount(), 0u);
}

TEST(HashedStringPool, InternsOncePerChainOfPools) {
    HashedStringPool parent(512, nullptr);
    HashedStringPool child(256, &parent);
    const char* p = parent.intern("java.lang.String");
    EXPECT_EQ(parent.intern("java.lang.String"), p);
    EXPECT_EQ(child.intern("java.lang.String"), p);  // the parent's copy
    EXPECT_EQ(child.table().nEntries(), 0u);         // nothing added to the child
    const char* c = child.intern("Main");
    EXPECT_EQ(child.lookup("Main"), c);
    EXPECT_EQ(parent.lookup("Main"), nullptr);
    EXPECT_EQ(child.lookup("main"), nullptr);  // case-sensitive

    const char* e = child.intern("");
    EXPECT_NE(e, child.emptyString());  // a real one-byte copy
    EXPECT_STREQ(e, "");
    EXPECT_EQ(child.intern(""), e);

    child.freeAll();
    EXPECT_EQ(child.lookup("Main"), nullptr);
    EXPECT_EQ(child.table().tabSize(), 256u);  // buckets kept
    EXPECT_NE(child.intern("Main"), nullptr);
}

namespace {
std::vector<std::string> g_lines;
void captureLog(uint32_t, const char* fmt, va_list ap) {
    char buf[256];
    vsnprintf(buf, sizeof buf, fmt, ap);
    g_lines.push_back(buf);
}

// Keys that fall into distinct buckets of a table of the given size.
std::vector<std::string> keysInDistinctBuckets(uint32_t tabSize, uint32_t n) {
    std::vector<std::string> keys;
    std::vector<bool> used(tabSize);
    for (int i = 0; keys.size() < n; ++i) {
        std::string k = "k" + std::to_string(i);
        uint32_t b = StringLookupTable::hash(k.c_str()) % tabSize;
        if (!used[b]) {
            used[b] = true;
            keys.push_back(k);
        }
    }
    return keys;
}
}  // namespace

TEST(StringLookupTable, HashIsRotateAndXor) {
    struct Case {
        const char* s;
        uint32_t h;
    };
    const Case cases[] = {
        {nullptr, 0}, {"", 0}, {"a", 0x61}, {"ab", (0x61u << 5) ^ 0x62}, {"\xff", 0xFF},
    };
    for (const Case& c : cases) EXPECT_EQ(StringLookupTable::hash(c.s), c.h) << (c.s ? c.s : "null");
    // Bits shifted out at the top come back at the bottom.
    std::string longKey(7, '\x80');
    uint32_t h = 0;
    for (unsigned char ch : longKey) h = (h << 5) ^ (h >> 27) ^ ch;
    EXPECT_EQ(StringLookupTable::hash(longKey.c_str()), h);
}

TEST(StringLookupTable, GrowthThresholds) {
    CommonHooks hooks;
    hooks.log = captureLog;
    setCommonHooks(hooks);
    struct Case {
        uint32_t tabSize;
        uint32_t chains;      // non-empty chains before the next insert
        uint32_t sizeAfter;
    };
    const Case cases[] = {
        {4, 4, 8},    // 4 x 3 < 4 x 4
        {4, 3, 4},
        {8, 7, 16},   // 7 x 4 > 8 x 3
        {8, 6, 8},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        StringLookupTable t(c.tabSize);
        std::vector<std::string> keys = keysInDistinctBuckets(c.tabSize, c.chains);
        keys.reserve(keys.size() + 1);  // the table points into these strings
        for (const std::string& k : keys) t.insert(k.c_str());
        ASSERT_EQ(t.nChains(), c.chains);
        EXPECT_EQ(t.tabSize(), c.tabSize);
        keys.push_back("extra");
        t.insert(keys.back().c_str());
        EXPECT_EQ(t.tabSize(), c.sizeAfter) << c.tabSize << "/" << c.chains;
        for (const std::string& k : keys) EXPECT_NE(t.find(k.c_str()), nullptr) << k;
        EXPECT_EQ(t.nEntries(), c.chains + 1);
        if (c.sizeAfter != c.tabSize)
            EXPECT_EQ(g_lines, std::vector<std::string>{"PtrLookup grow " + std::to_string(c.tabSize) +
                                                        "->" + std::to_string(c.sizeAfter) + "\n"});
        else
            EXPECT_TRUE(g_lines.empty());
    }
    setCommonHooks(CommonHooks{});
}

TEST(StringLookupTable, EmptyTracesChainStatistics) {
    CommonHooks hooks;
    hooks.log = captureLog;
    setCommonHooks(hooks);
    g_lines.clear();
    StringLookupTable t(16);
    std::vector<std::string> keys = keysInDistinctBuckets(16, 3);
    for (const std::string& k : keys) t.insert(k.c_str());
    t.insert(keys[0].c_str());  // a second entry in one chain
    t.empty(false);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0],
              "StringLookupTable empty(): tabSize 16 nEntries 4, nChains 3 min 0 max 2 avg 1\n");
    EXPECT_EQ(t.nEntries(), 0u);
    EXPECT_EQ(t.find(keys[1].c_str()), nullptr);
    g_lines.clear();
    t.empty(true);  // nothing held: no line
    EXPECT_TRUE(g_lines.empty());
    setCommonHooks(CommonHooks{});
}
