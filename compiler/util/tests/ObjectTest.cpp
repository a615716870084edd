#include "compiler/util/Object.h"

#include <gtest/gtest.h>

#include <vector>

namespace compiler {
namespace {

struct Counted : Object {
    explicit Counted(int* live) : live(live) { ++*live; }
    ~Counted() override { --*live; }
    int* live;
};

TEST(Zone, OwnsObjectsUntilReset) {
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    int live = 0;
    Counted* a = make<Counted>(&live);
    make<Counted>(&live);
    EXPECT_EQ(live, 2);
    EXPECT_TRUE(a->equals(a));
    EXPECT_EQ(a->hashCode(), a->hashCode());
    zone.reset();
    EXPECT_EQ(live, 0);
    Zone::setCurrent(previous);
}

struct Ordered : Object {
    Ordered(std::vector<int>* order, int id) : order(order), id(id) {}
    ~Ordered() override { order->push_back(id); }
    std::vector<int>* order;
    int id;
};

struct Large : Ordered {
    using Ordered::Ordered;
    char payload[8192] = {};
};

// Needs more than the 8-byte steps in which objects are placed.
struct alignas(16) Wide : Ordered {
    using Ordered::Ordered;
    char odd[3] = {};
};

struct Throwing : Object {
    explicit Throwing(int* live) { if (*live >= 0) throw 1; }
};

// Objects placed in blocks, large ones allocated alone and adopted ones are
// destroyed together, newest first, however many blocks they fill.
TEST(Zone, DestroysEveryKindNewestFirst) {
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    std::vector<int> order;
    std::vector<Ordered*> made;
    for (int i = 0; i < 30000; i++) {
        if (i % 1000 == 7) {
            made.push_back(make<Large>(&order, i));
        } else if (i % 3 == 1) {
            made.push_back(make<Wide>(&order, i));
        } else if (i % 1000 == 9) {
            made.push_back(zone.adopt(new Ordered(&order, i)));
        } else {
            made.push_back(make<Ordered>(&order, i));
        }
    }
    for (int i = 0; i < 30000; i++) {
        ASSERT_EQ(made[i]->id, i);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(made[i]) % alignof(Ordered), 0u);
        if (i % 3 == 1 && i % 1000 != 7) {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(made[i]) % 16, 0u);
        }
    }
    EXPECT_EQ(zone.size(), 30000u);
    zone.reset();
    ASSERT_EQ(order.size(), 30000u);
    for (int i = 0; i < 30000; i++) ASSERT_EQ(order[i], 29999 - i);
    // The zone serves again after a reset.
    order.clear();
    make<Ordered>(&order, 1);
    zone.reset();
    EXPECT_EQ(order, std::vector<int>{1});
    Zone::setCurrent(previous);
}

// Object as the second base: its part of the object lies past the start.
struct Mixin {
    virtual ~Mixin() = default;
    int64_t tagged = 7;
};
struct Behind : Mixin, Ordered {
    using Ordered::Ordered;
};

// Makes objects while being constructed, enough to fill the block it was
// placed in and start others.
struct Nesting : Ordered {
    Nesting(std::vector<int>* order, int id) : Ordered(order, id) {
        for (int i = 0; i < 9000; i++) make<Ordered>(order, -1);
    }
};

// Each object is found again at reset wherever its Object part lies, also
// when its constructor filled its block with objects of its own.
TEST(Zone, FindsEveryObjectItsEntryNames) {
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    std::vector<int> order;
    make<Ordered>(&order, 1);
    make<Behind>(&order, 2);
    make<Nesting>(&order, 3);
    make<Behind>(&order, 4);
    zone.reset();
    std::vector<int> ids;
    for (int id : order) {
        if (id != -1) ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(order.size(), 9004u);
    // The nested objects are complete before their maker: they go after it.
    EXPECT_EQ(order[1], 3);
    EXPECT_EQ(order[2], -1);
    EXPECT_EQ(order[9001], -1);
    Zone::setCurrent(previous);
}

struct Plain : Object {
    int v = 1;
};
// Derived from a type that skips its destructor, but with one of its own.
struct PlainButCounted : Plain {
    explicit PlainButCounted(int* live) : live(live) { ++*live; }
    ~PlainButCounted() override { --*live; }
    int* live;
};

}  // namespace

template <>
inline constexpr bool zoneSkipsDestructor<Plain> = true;

namespace {

// A type that says its destructor has nothing to do takes no entry; one
// derived from it still has its destructor run.
TEST(Zone, SkipsOnlyTheDestructorsOfTheTypesThatSaySo) {
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    int live = 0;
    for (int i = 0; i < 20000; i++) EXPECT_EQ(make<Plain>()->v, 1);
    make<PlainButCounted>(&live);
    EXPECT_EQ(zone.size(), 1u);
    EXPECT_EQ(live, 1);
    zone.reset();
    EXPECT_EQ(live, 0);
    Zone::setCurrent(previous);
}

// A zone of small blocks places what fits them and allocates the rest alone;
// it owns only places in its blocks, and destroys everything newest first.
TEST(Zone, SmallBlocksPlaceWhatFitsAndAllocateTheRestAlone) {
    Zone zone(1);  // taken as the smallest block size
    std::vector<int> order;
    std::vector<Ordered*> placed;
    for (int i = 0; i < 100; i++) {
        placed.push_back(zone.create<Ordered>(&order, i));
        if (i == 50) {
            Large* large = zone.create<Large>(&order, -1);
            EXPECT_FALSE(zone.owns(large));
            large->payload[sizeof large->payload - 1] = 1;
        }
    }
    for (Ordered* o : placed) EXPECT_TRUE(zone.owns(o));
    int local = 0;
    EXPECT_FALSE(zone.owns(&local));
    EXPECT_EQ(zone.size(), 101u);
    zone.reset();
    ASSERT_EQ(order.size(), 101u);
    EXPECT_EQ(order.front(), 99);
    EXPECT_EQ(order[49], -1);
    EXPECT_EQ(order.back(), 0);
    EXPECT_FALSE(zone.owns(placed[0]));
}

// Records that are no Object take no entry: small ones are placed in the
// blocks, one too large for a small zone's blocks gets a place of its own.
struct Record {
    Record* link;
    int value;
};
struct BigRecord {
    char bytes[2000];
};

TEST(Zone, PlacesPlainRecordsWithoutEntries) {
    Zone zone(Zone::kSmallestBlock);
    Record* first = zone.create<Record>(nullptr, 1);
    Record* second = zone.create<Record>(first, 2);
    BigRecord* big = zone.create<BigRecord>();
    big->bytes[sizeof big->bytes - 1] = 7;
    EXPECT_TRUE(zone.owns(first));
    EXPECT_TRUE(zone.owns(second));
    EXPECT_FALSE(zone.owns(big));
    EXPECT_EQ(second->link->value, 1);
    EXPECT_EQ(zone.size(), 0u);
    zone.reset();
    EXPECT_FALSE(zone.owns(first));
}

// The entry stack stays last-in first-out while its chunks grow and are
// given back, also when it grows again after shrinking.
TEST(ChunkedStack, PopsNewestFirstAcrossChunks) {
    ChunkedStack<uint32_t> stack;
    EXPECT_TRUE(stack.empty());
    for (uint32_t i = 0; i < 10000; i++) stack.push_back(i);
    EXPECT_EQ(stack.size(), 10000u);
    for (uint32_t i = 10000; i-- > 4000;) {
        ASSERT_EQ(stack.back(), i);
        stack.pop_back();
    }
    for (uint32_t i = 4000; i < 4100; i++) stack.push_back(i);
    for (uint32_t i = 4100; i-- > 0;) {
        ASSERT_EQ(stack.back(), i);
        stack.pop_back();
    }
    EXPECT_TRUE(stack.empty());
    stack.push_back(42);
    EXPECT_EQ(stack.back(), 42u);
    EXPECT_EQ(stack.size(), 1u);
}

// A constructor that throws leaves nothing to destroy.
TEST(Zone, ThrowingConstructorLeavesNoObject) {
    Zone zone;
    Zone* previous = Zone::setCurrent(&zone);
    int live = 0;
    EXPECT_THROW(make<Throwing>(&live), int);
    EXPECT_EQ(zone.size(), 0u);
    zone.reset();
    Zone::setCurrent(previous);
}

}  // namespace
}  // namespace compiler
