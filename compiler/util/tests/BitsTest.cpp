/*
 * Checks a bit set stored in 32-bit words: when it grows, how it treats negative indexes, and how
 * operations behave on sets of different lengths.
 */
#include "compiler/util/Bits.h"

#include <gtest/gtest.h>

namespace compiler {
namespace {

TEST(Bits, GrowsOnInclAndNotOnMember) {
    Bits b;
    EXPECT_FALSE(b.member(31));
    EXPECT_FALSE(b.member(32));
    EXPECT_EQ(b.bits.size(), 1u);
    b.incl(40);
    EXPECT_EQ(b.bits.size(), 2u);
    EXPECT_TRUE(b.member(40));
    EXPECT_FALSE(b.member(1000));
    EXPECT_EQ(b.bits.size(), 2u);
    // Bit 100 lies in word 100 / 32 = 3, so four words are needed even though the bit is only
    // cleared.
    b.excl(100);  // excl grows too
    EXPECT_EQ(b.bits.size(), 4u);
}

TEST(Bits, NegativeIndexesChangeNothing) {
    Bits b;
    b.incl(-1);
    b.excl(-1);
    EXPECT_FALSE(b.member(-1));
    EXPECT_EQ(b.toString(), std::string(32, '0'));
    b.incl(31);
    EXPECT_TRUE(b.member(31));  // the sign bit of the word
    b.excl(31);
    EXPECT_FALSE(b.member(31));
}

TEST(Bits, SetOperationsKeepWordsBeyondTheArgument) {
    Bits three(0, 96);
    Bits one;
    one.incl(3);
    // The argument has one word, so only bits 0 to 31 are intersected; 32 and 95 survive.
    three.andSet(&one);
    EXPECT_TRUE(three.member(3));
    EXPECT_FALSE(three.member(4));
    EXPECT_TRUE(three.member(32));
    EXPECT_TRUE(three.member(95));

    Bits small;
    small.orSet(&three);
    EXPECT_EQ(small.bits, three.bits);
    Bits other;
    other.incl(70);
    // Likewise, assigning a one-word set replaces word 0 and leaves bit 70 in word 2.
    other.assign(&one);
    EXPECT_TRUE(other.member(3));
    EXPECT_TRUE(other.member(70));
}

TEST(Bits, TextAndCopies) {
    Bits b;
    b.incl(0);
    EXPECT_EQ(b.toString()[0], '1');
    EXPECT_EQ(b.toString().size(), 32u);
    Bits* copy = b.dup();
    copy->incl(5);
    EXPECT_FALSE(b.member(5));
    // The range is half-open: bits 2 and 3 are set, 4 is not.
    Bits range(2, 4);
    EXPECT_EQ(range.toString().substr(0, 5), "00110");
    b.clear();
    EXPECT_FALSE(b.member(0));
}

}  // namespace
}  // namespace compiler
