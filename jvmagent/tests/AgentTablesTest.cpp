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
    int a = 0, b = 0;
    auto fa = reinterpret_cast<jfieldID>(&a), fb = reinterpret_cast<jfieldID>(&b);
    EXPECT_EQ(ids.idOf(1, fa), 1u);
    EXPECT_EQ(ids.idOf(1, fb), 2u);
    EXPECT_EQ(ids.idOf(1, fa), 1u) << "a field loaded again keeps its number";
    // The VM's identifier of an instance field is an offset: another class's
    // field may carry the same one, and gets a number of its own.
    EXPECT_EQ(ids.idOf(2, fa), 3u);
}
