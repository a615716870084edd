/*
 * Runs the two mask classes over shared tables of matches and malformed patterns, then over the
 * one point where they differ. A mask is parsed in its constructor, so a bad pattern throws there
 * and not at the first match. Both ignore case for ASCII letters, but only AnsiMask also folds
 * accented ones.
 */
#include "ide/util/Mask.h"

#include <gtest/gtest.h>

using namespace ide;

TEST(Mask, MatchTable) {
    struct Case {
        const char* mask;
        const char* text;
        bool match;
    } cases[] = {
        {"*.java", "Main.JAVA", true},
        {"*.java", "Main.javax", false},
        {"a*?b", "ab", true},
        {"[a-c]x", "Bx", true},
        {"[!a-c]x", "zx", true},
        {"[!a-c]x", "ax", false},
        {"ab?", "ab", false},
        {"ab?", "abc", true},
        {"*", "", true},
        {"?", "", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*a*a*a", "aaaa", true},
        {"*\xC3\xA9.txt", "caf\xC3\xA9.TXT", true},  // a multi-byte character after "*"
        {"?.txt", "\xC3\xA9.txt", true},              // "?" takes the whole character
    };
    // In the table, "?" directly after "*" demands no character of its own, so "a*?b" accepts
    // "ab", while "ab?" does need a third character.
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiMask(c.mask).Matches(c.text), c.match) << c.mask << " / " << c.text;
        EXPECT_EQ(FileMask(c.mask).Matches(c.text), c.match) << c.mask << " / " << c.text;
    }
}

TEST(Mask, InvalidMasks) {
    // In turn: an empty set, a range without a start, a set left open, and a negated empty set.
    for (const char* m : {"[]", "[-a]", "[abc", "[!]"}) {
        EXPECT_THROW(AnsiMask{m}, EMaskException) << m;
        EXPECT_THROW(FileMask{m}, EMaskException) << m;
    }
    try {
        AnsiMask bad("ab[");
        FAIL();
    } catch (const EMaskException& e) {
        // Positions count from 1, so 4 is just past the three characters, where the set should
        // have gone on.
        EXPECT_STREQ(e.what(), "'ab[' is an invalid mask at (4)");
    }
}

TEST(Mask, ThirtyStarGroupsAtMost) {
    std::string m30, m31;
    for (int i = 0; i < 30; ++i) m30 += "*a";
    m31 = m30 + "*a";
    EXPECT_NO_THROW(AnsiMask{m30});
    EXPECT_THROW(AnsiMask{m31}, EMaskException);
    EXPECT_TRUE(AnsiMask(m30).Matches(std::string(30, 'a')));
    // Each "*a" uses up one "a", so 30 groups cannot match 29 letters.
    EXPECT_FALSE(AnsiMask(m30).Matches(std::string(29, 'a')));
}

TEST(Mask, LocaleFoldingOnlyInAnsiMask) {
    // Code page 1252: é is 0xE9, É is 0xC9.
    EXPECT_TRUE(AnsiMask("\xE9", CP_1252).Matches("\xC9"));
    EXPECT_FALSE(FileMask("\xE9", CP_1252).Matches("\xC9"));
    // The same in UTF-8 text.
    EXPECT_TRUE(AnsiMask("\xC3\xA9*").Matches("\xC3\x89t\xC3\xA9"));
    EXPECT_FALSE(FileMask("\xC3\xA9*").Matches("\xC3\x89t\xC3\xA9"));
}
