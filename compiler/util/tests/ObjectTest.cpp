#include "compiler/util/Object.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace compiler
