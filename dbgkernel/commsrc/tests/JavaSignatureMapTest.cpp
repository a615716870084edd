// Java type names of JVM signatures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbkHooks.h"
#include "JavaSignatureMap.h"

using namespace dbk;

namespace {
std::vector<std::string> g_asserts;
// Records the text of the failed expression and returns, so a test can go on and check what was
// reported.
void captureAssert(const char* expr, const char*, int) { g_asserts.push_back(expr); }

// Routes failed assertions into g_asserts for the length of one test, with a fresh pool and map
// each time.
struct SigMapTest : testing::Test {
    void SetUp() override {
        CommonHooks h;
        h.assertFailed = captureAssert;
        setCommonHooks(h);
        g_asserts.clear();
    }
    void TearDown() override { setCommonHooks(CommonHooks{}); }
    // Must stay declared before map, which holds its address: members are built in this order and
    // destroyed in reverse.
    HashedStringPool names{8191, nullptr};
    JavaSignatureMap map{&names};
};
}  // namespace

TEST_F(SigMapTest, TypeNames) {
    struct Case {
        const char* sig;
        const char* type;
    };
    const Case cases[] = {
        {"I", "int"},
        {"Ifoo", "int"},  // the first character alone decides a primitive
        {"B", "byte"}, {"C", "char"}, {"D", "double"}, {"F", "float"},
        {"J", "long"}, {"S", "short"}, {"Z", "boolean"},
        {"Ljava/lang/String;", "java.lang.String"},
        {"Lpkg/Outer$Inner;", "pkg.Outer.Inner"},
        {"[Ljava/lang/Object;", "java.lang.Object[]"},
        {"[[I", "int[][]"},
    };
    for (const Case& c : cases) EXPECT_STREQ(map.typeOf(c.sig), c.type) << c.sig;
    EXPECT_TRUE(g_asserts.empty());
    // Computed names are interned and remembered.
    const char* t = map.typeOf("Ljava/lang/String;");
    // Comparing pointers, not text, shows that the name returned is the pool's own copy.
    EXPECT_EQ(t, names.lookup("java.lang.String"));
    EXPECT_EQ(map.typeOf("Ljava/lang/String;"), t);
}

TEST_F(SigMapTest, UnexpectedSignatureIsReportedOnce) {
    // An unexpected signature yields an empty name, not null, so the result can still be read as a
    // string.
    EXPECT_STREQ(map.typeOf("V"), "");
    EXPECT_EQ(g_asserts, std::vector<std::string>{"unexpected signature"});
    EXPECT_STREQ(map.typeOf("V"), "");
    EXPECT_EQ(g_asserts.size(), 1u);  // the empty name was remembered
}

TEST_F(SigMapTest, DefineAgreesWithComputedNamesAndKeepsTheStoredItem) {
    const char* computed = map.typeOf("Lpkg/Outer$Inner;");
    // Defining a signature that was already computed returns the existing name and reports
    // nothing, as long as the types agree.
    EXPECT_EQ(map.define("Lpkg/Outer$Inner;", "pkg.Outer.Inner"), computed);
    EXPECT_TRUE(g_asserts.empty());

    const char* defined = map.define("Lapp/Main;", "app.Main");
    EXPECT_STREQ(defined, "app.Main");
    // typeOf must return the defined item rather than compute a second one.
    EXPECT_EQ(map.typeOf("Lapp/Main;"), defined);

    // A conflicting definition is reported, but the caller still gets the first name.
    EXPECT_STREQ(map.define("Lapp/Main;", "other.Name"), "app.Main");  // stored item wins
    ASSERT_EQ(g_asserts.size(), 1u);
    EXPECT_EQ(g_asserts[0], "strcmp( sig, item->sig ) == 0 && strcmp( type, item->type) == 0");
}

TEST_F(SigMapTest, ManySignaturesStayFindable) {
    // More signatures than the table's 256 buckets.
    std::vector<std::string> sigs;
    // A thousand signatures in 256 buckets average almost four per bucket, so lookups have to tell
    // apart signatures that share one.
    for (int i = 0; i < 1000; ++i) sigs.push_back("Lp" + std::to_string(i) + "/C;");
    for (const std::string& s : sigs) map.typeOf(s.c_str());
    EXPECT_EQ(map.itemCount(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(std::string(map.typeOf(sigs[i].c_str())), "p" + std::to_string(i) + ".C");
    // The second pass found every item and added none.
    EXPECT_EQ(map.itemCount(), 1000u);
}
