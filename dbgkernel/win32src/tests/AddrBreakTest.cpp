// Address breaks over a memory of their own: callbacks shared at one
// address, the walk of a hit, thread filters, range searches across pages,
// hidden bytes, and a byte that cannot be read.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "AddrBreak.h"

using namespace dbk;

namespace {

struct FakeMemory : AddrBreakMemory {
    std::map<uint32_t, uint8_t> bytes;
    uint32_t writes = 0;
    bool readByte(uint32_t addr, uint8_t& b) override {
        auto it = bytes.find(addr);
        if (it == bytes.end()) return false;
        b = it->second;
        return true;
    }
    bool writeByte(uint32_t addr, uint8_t b) override {
        if (!bytes.count(addr)) return false;
        bytes[addr] = b;
        ++writes;
        return true;
    }
};

// What the callbacks of a hit did, in order.
std::vector<int> asked;
AddrBreaks* table = nullptr;

uint32_t stopCb(uint32_t, uintptr_t ctx, IProc*, IThread*) {
    asked.push_back(int(ctx));
    return 1;
}
uint32_t passCb(uint32_t, uintptr_t ctx, IProc*, IThread*) {
    asked.push_back(int(ctx));
    return 0;
}
uint32_t removesAllCb(uint32_t addr, uintptr_t ctx, IProc*, IThread*) {
    asked.push_back(int(ctx));
    table->del(addr, passCb, 1, nullptr);
    table->del(addr, stopCb, 3, nullptr);
    table->del(addr, removesAllCb, ctx, nullptr);
    return 0;
}
uint32_t addsCb(uint32_t addr, uintptr_t ctx, IProc*, IThread*) {
    asked.push_back(int(ctx));
    table->add(addr, passCb, 9, nullptr);
    return 0;
}

TEST(AddrBreakTest, CallbacksShareTheInt3OfTheirAddress) {
    FakeMemory mem;
    mem.bytes = {{0x1000, 0x55}, {0x1001, 0x89}};
    AddrBreaks b(mem);
    AddrBreakHndlr* h = b.add(0x1000, stopCb, 1, nullptr);
    EXPECT_EQ(b.add(0x1000, passCb, 2, nullptr), h);
    EXPECT_TRUE(h->isSet());
    EXPECT_EQ(mem.bytes[0x1000], 0xCC);
    EXPECT_EQ(h->savedByte(), 0x55);
    b.del(0x1000, passCb, 7, nullptr);  // not registered: nothing changes
    EXPECT_EQ(h->callbackCount(), 2u);
    b.del(0x1000, stopCb, 1, nullptr);
    EXPECT_EQ(mem.bytes[0x1000], 0xCC);  // the second callback keeps it
    asked.clear();
    EXPECT_FALSE(h->hit(nullptr, nullptr));
    EXPECT_EQ(asked, (std::vector<int>{2}));
    b.del(0x1000, passCb, 2, nullptr);
    EXPECT_EQ(mem.bytes[0x1000], 0x55);
    EXPECT_TRUE(h->deleted());
    EXPECT_EQ(b.find(0x1000), nullptr);
    EXPECT_TRUE(b.empty());
    b.sweep();

    // A byte that cannot be read is never written, and its removal writes nothing.
    const uint32_t before = mem.writes;
    AddrBreakHndlr* none = b.add(0x5000, stopCb, 1, nullptr);
    EXPECT_FALSE(none->isSet());
    b.del(0x5000, stopCb, 1, nullptr);
    EXPECT_EQ(mem.writes, before);
}

TEST(AddrBreakTest, TheWalkOfAHit) {
    FakeMemory mem;
    mem.bytes = {{0x2000, 0x90}};
    AddrBreaks b(mem);
    table = &b;
    auto* t1 = reinterpret_cast<IThread*>(0x10);
    auto* t2 = reinterpret_cast<IThread*>(0x20);
    struct Row {
        std::vector<std::pair<AddrBreakFn, IThread*>> callbacks;  // contexts 1, 2, ... in order
        IThread* by;
        bool stop;
        std::vector<int> asked;
    };
    const Row rows[] = {
        {{{passCb, nullptr}, {stopCb, t2}, {passCb, t1}}, t1, false, {1, 3}},     // thread filters
        {{{passCb, nullptr}, {stopCb, t2}}, t2, true, {1, 2}},
        {{{addsCb, nullptr}, {passCb, nullptr}}, t1, false, {1, 2, 9}},           // added: asked, once each
        {{{passCb, nullptr}, {removesAllCb, nullptr}, {stopCb, nullptr}}, t1, false, {1, 2}},  // removed: walk ends
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        const Row& row = rows[r];
        AddrBreakHndlr* h = nullptr;
        for (size_t i = 0; i < row.callbacks.size(); ++i)
            h = b.add(0x2000, row.callbacks[i].first, i + 1, row.callbacks[i].second);
        asked.clear();
        EXPECT_EQ(h->hit(nullptr, row.by), row.stop) << r;
        EXPECT_EQ(asked, row.asked) << r;
        if (!h->deleted()) b.clear();
        mem.bytes[0x2000] = 0x90;
    }
    table = nullptr;
}

TEST(AddrBreakTest, RangesAcrossPagesAndHiddenBytes) {
    FakeMemory mem;
    for (uint32_t a : {0xFFEu, 0x1001u, 0x1003u, 0x1FFFu, 0x2004u}) mem.bytes[a] = uint8_t(a);
    AddrBreaks b(mem);
    for (uint32_t a : {0xFFEu, 0x1001u, 0x1003u, 0x2004u}) b.add(a, stopCb, 0, nullptr);
    EXPECT_EQ(b.find(0x1002), nullptr);
    EXPECT_EQ(b.find(0x1002, 2)->addr(), 0x1003u);
    EXPECT_EQ(b.find(0x1FFC, 0x10)->addr(), 0x2004u);  // on the next page
    EXPECT_EQ(b.find(0x1004, 0x1000), nullptr);
    EXPECT_EQ(b.find(0xFFFFFFF0, 0x20), nullptr);      // a range past the top of memory

    // A read sees the bytes under the int3s; 0x1006 is the program's own int3.
    uint8_t buf[8] = {0xCC, 0xCC, 0x89, 0xCC, 0xE5, 0x90, 0xCC, 0x90};
    b.hide(0x1000, buf, sizeof buf);
    const uint8_t want[8] = {0xCC, 0x01, 0x89, 0x03, 0xE5, 0x90, 0xCC, 0x90};
    EXPECT_EQ(0, std::memcmp(buf, want, 8));
    uint8_t two[8] = {0xCC, 0, 0, 0, 0, 0, 0xCC, 0};
    b.hide(0x1FFE, two, sizeof two);  // straddles the pages
    EXPECT_EQ(two[6], 0x04);
}

}  // namespace

namespace {

// Handlers that wait for a thread to have stepped over a break are woken
// oldest first, however many there are; one that leaves is not woken.
TEST(AddrBreakTest, EveryStepOverWaiterIsWokenInTurn) {
    FakeMemory mem;
    mem.bytes = {{0x3000, 0x90}};
    AddrBreaks breaks(mem);
    AddrBreakHndlr* h = breaks.add(0x3000, passCb, 0, nullptr);
    std::vector<int> ids(6);
    auto waiter = [&](int i) { return reinterpret_cast<EvHndlr*>(&ids[i]); };
    for (int i = 0; i < 6; ++i) h->pushStepOverHndlr(waiter(i));
    h->pushStepOverHndlr(nullptr);  // nothing to wake
    EXPECT_EQ(h->stepOverWaiters(), 6u);
    EXPECT_TRUE(h->delStepOverHndlr(waiter(2)));
    EXPECT_FALSE(h->delStepOverHndlr(waiter(2)));
    for (int i : {0, 1, 3, 4, 5}) EXPECT_EQ(h->popStepOverHndlr(), waiter(i));
    EXPECT_EQ(h->popStepOverHndlr(), nullptr);
}

}  // namespace
