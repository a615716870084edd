/*
 * Checks the static helpers of Basic: joining texts, splitting qualified names, assertions,
 * sorting with a permutation, and path handling. Names are compared as pointers, so the tests rely
 * on Name::fromString answering the same object for equal text. The compiler state is reset after
 * each test.
 */
#include "compiler/symtab/Basic.h"

#include <gtest/gtest.h>

#include "compiler/symtab/Name.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Errors.h"

namespace compiler {
namespace {

struct Text : Object {
    std::string t;
    explicit Text(std::string t) : t(std::move(t)) {}
    std::string toString() const override { return t; }
};

class BasicTest : public ::testing::Test {
protected:
    void TearDown() override { resetCompilerState(); }
};

TEST_F(BasicTest, JoinsTexts) {
    Text a("a"), b("b");
    // A null element is printed as <null>, not skipped, and an empty list gives empty text.
    EXPECT_EQ(Basic::toString(std::vector<Text*>{&a, nullptr, &b}), "a, <null>, b");
    EXPECT_EQ(Basic::toString(std::vector<Text*>{}), "");
}

TEST_F(BasicTest, NameParts) {
    Name* object = Name::fromString("java.lang.Object");
    EXPECT_EQ(Basic::shortName(object), Name::fromString("Object"));
    EXPECT_EQ(Basic::packagePart(object), Name::fromString("java.lang"));
    // Without a dot there is no package part, so the answer is null, while shortName gives the
    // name itself.
    EXPECT_EQ(Basic::packagePart(Name::fromString("Object")), nullptr);
    EXPECT_EQ(Basic::shortName(Name::fromString("Object")), Name::fromString("Object"));
    EXPECT_EQ(Basic::initS()->toString(), "<init>");
    EXPECT_EQ(Basic::evalSupportS()->toString(), "com.corvane.compiler.loader.EvalSupport");
}

TEST_F(BasicTest, Assertions) {
    EXPECT_NO_THROW(Basic::assertTrue(true, "x"));
    try {
        Basic::assertTrue(false, "scp76");
        // Reached only when assertTrue returned without throwing.
        FAIL();
    } catch (const CompilerError& e) {
        EXPECT_STREQ(e.what(), "assertion failed: scp76");
    }
    try {
        Basic::assertTrue(false);
        FAIL();
    } catch (const CompilerError& e) {
        EXPECT_STREQ(e.what(), "assertion failed");
    }
}

TEST_F(BasicTest, Sorting) {
    std::vector<int32_t> keys{3, 1, 2};
    std::vector<int32_t> values{0, 1, 2};
    // Both bounds are inclusive: 0 and 2 sort all three keys. The values move with their keys, so
    // 1, 2, 3 carry 1, 2, 0.
    Basic::sort(keys, values, 0, 2);
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 0}));
    std::vector<int32_t> none;
    EXPECT_TRUE(Basic::sort(none).empty());
    std::vector<int32_t> same{5, 5};
    std::vector<int32_t> perm = Basic::sort(same);
    EXPECT_EQ(same, (std::vector<int32_t>{5, 5}));
    // The order among equal keys is left open, so the permutation is sorted before it is compared.
    std::sort(perm.begin(), perm.end());
    EXPECT_EQ(perm, (std::vector<int32_t>{0, 1}));
    std::vector<uint16_t> pcs{40000, 7, 300, 9, 9};
    // The second argument is a count. The result holds old positions: 7 came from 1, 9 from 3, 300
    // from 2 and 40000 from 0. The key 40000 would turn negative if it were narrowed to a signed
    // 16-bit value.
    std::vector<int32_t> order = Basic::sort(pcs, 4);
    EXPECT_EQ(pcs, (std::vector<uint16_t>{7, 9, 300, 40000, 9}));  // the fifth key is outside the range
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 2, 0}));
    // The two extremes catch a comparison by subtraction, which would overflow.
    std::vector<int32_t> negative{0, -5, 2147483647, -2147483647 - 1};
    Basic::sort(negative);
    EXPECT_EQ(negative, (std::vector<int32_t>{-2147483647 - 1, -5, 0, 2147483647}));
}

TEST_F(BasicTest, Paths) {
    EXPECT_EQ(Basic::parentName("a/b/C.java"), std::optional<std::string>("a/b"));
    EXPECT_FALSE(Basic::parentName("C.java").has_value());
    EXPECT_EQ(Basic::absolutePathName("/x/./y"), "/x/y");
    EXPECT_EQ(Basic::absolutePathName("rel").front(), '/');
    EXPECT_EQ(Basic::min(3, -2), -2);
    EXPECT_EQ(Basic::max(3, -2), 3);
}

}  // namespace
}  // namespace compiler
