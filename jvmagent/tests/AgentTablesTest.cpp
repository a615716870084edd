// The bounds of the agent's loaded tables and its field numbers.
#include <gtest/gtest.h>

#include "AgentTables.h"

using namespace vmprobe;

TEST(AgentTables, TheSixtyFifthHolderTakesTheFirstOnesSlot) {
    LoadRing ring;
    for (uint32_t holder = 1; holder <= LoadRing::kSlots; ++holder) EXPECT_EQ(ring.take(holder), 0u) << holder;
    EXPECT_EQ(ring.take(65), 1u) << "the first holder loses its table";
    EXPECT_EQ(ring.take(66), 2u);
}

TEST(AgentTables, FieldNumbersAscendInTheVmsOrderAndStay) {
    FieldIds ids;
    int a = 0, b = 0, c = 0;
    auto fa = reinterpret_cast<jfieldID>(&a), fb = reinterpret_cast<jfieldID>(&b), fc = reinterpret_cast<jfieldID>(&c);
    EXPECT_EQ(ids.idOf(fa), 1u);
    EXPECT_EQ(ids.idOf(fb), 2u);
    EXPECT_EQ(ids.idOf(fa), 1u) << "a field loaded again keeps its number";
    EXPECT_EQ(ids.idOf(fc), 3u);
    EXPECT_EQ(ids.field(2), fb);
    EXPECT_EQ(ids.field(0), nullptr);
    EXPECT_EQ(ids.field(4), nullptr) << "a number never given out names no field";
}
