/*
 * Pins down the hash tables' observable behaviour: hash values, growth points, enumeration order,
 * lookups and reference counts. Expected hashes and orders come from a second hash function and a
 * sort kept in the test, so an error in the table code is not repeated in the expectation.
 * Enumeration order matters here because it follows from bucket numbers and chain order, and a
 * change to the hash, the growth rule or the place of insertion would alter it. String, ordinal
 * and interface values are each covered by a table of their own.
 */
#include "ide/util/HashTable.h"

#include <gtest/gtest.h>

#include "ide/util/StringList.h"
#include "platform/Assert.h"

using namespace ide;

namespace {

// Reference hash, written independently from the table code.
int32_t RefHash(const std::string& s) {
    int64_t h = 0;
    // Cuts each step back to a signed 32-bit value, which imitates 32-bit wraparound while the
    // 64-bit arithmetic itself does not overflow.
    auto wrap = [](int64_t v) { return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v & 0xFFFFFFFF))); };
    if (s.size() < 16) {
        for (unsigned char c : s) h = wrap(h * 37 + c);
    } else {
        // Long keys are sampled, not read in full: 16 characters give a step of 2 and 8 samples,
        // 23 still give a step of 2 but 12 samples, and 24 give a step of 3 and 8 samples again.
        size_t skip = s.size() / 8;
        for (size_t off = 0; off < s.size(); off += skip) h = wrap(h * 39 + static_cast<unsigned char>(s[off]));
    }
    return static_cast<int32_t>(h);
}

std::vector<std::string> KeysOf(StringHashtable& t) {
    std::vector<std::string> out;
    auto e = t.Keys();
    while (e->HasMoreElements()) out.push_back(e->NextElement());
    return out;
}

}  // namespace

TEST(HashTable, JavaHashMatchesReferenceAndSamplesLongKeys) {
    // The keys of 15 and 16 letters sit on either side of the switch to sampling, and the bytes
    // above 127 show that characters count as unsigned.
    for (std::string s : {"", "a", "Main.java", "abcdefghijklmno", "abcdefghijklmnop", "\xE9t\xE9",
                          "C:\\a\\very\\long\\path\\to\\some\\File.java"})
        EXPECT_EQ(JavaStringHash(s), RefHash(s)) << s;
    EXPECT_EQ(JavaStringHash("ab"), 97 * 37 + 98);
    // 16 characters: characters 1, 3, 5, ... with multiplier 39.
    std::string k16 = "aXbXcXdXeXfXgXhX";
    // Unsigned arithmetic wraps by definition; the result becomes signed only at the end.
    uint32_t u = 0;
    for (char c : std::string("abcdefgh")) u = u * 39u + static_cast<unsigned char>(c);
    int32_t h = static_cast<int32_t>(u);
    EXPECT_EQ(JavaStringHash(k16), h);
    // The same characters at even positions change nothing.
    EXPECT_EQ(JavaStringHash("aYbYcYdYeYfYgYhY"), h);
}

TEST(HashTable, GrowthAtThreshold) {
    auto t = platform::MakeComObject<StringHashtable>();
    EXPECT_EQ(t->Capacity(), 101);
    // 75 percent of 101 is 75.75, cut to 75.
    EXPECT_EQ(t->Threshold(), 75);
    for (int i = 0; i < 75; ++i) t->Put("k" + std::to_string(i), "v");
    EXPECT_EQ(t->Capacity(), 101);
    // The table already holds its threshold of 75 entries, so this new key makes it grow to 2 *
    // 101 + 1 = 203 buckets, with a threshold of 152 (152.25 cut).
    t->Put("k75", "v");
    EXPECT_EQ(t->Capacity(), 203);
    EXPECT_EQ(t->Threshold(), 152);
    EXPECT_EQ(t->Size(), 76);
    for (int i = 0; i < 76; ++i) EXPECT_TRUE(t->ContainsKey("k" + std::to_string(i)));

    OrdHashtable small(1, 75);
    // 75 percent of 1 is cut to 0, so even the first entry makes the table grow, to 3 buckets.
    EXPECT_EQ(small.Threshold(), 0);
    small.Put("x", 1);
    EXPECT_EQ(small.Capacity(), 3);
    EXPECT_EQ(small.Threshold(), 2);
    EXPECT_THROW(OrdHashtable(0, 75), EIllegalArgumentException);
    EXPECT_THROW(OrdHashtable(10, 0), EIllegalArgumentException);
}

TEST(HashTable, EnumerationOrderHighestBucketFirstNewestFirstInChain) {
    // With 7 buckets at 100 percent the threshold is 7, so six keys cause no rehash that would
    // disturb the chains.
    auto t = platform::MakeComObject<StringHashtable>(nullptr, 7, 100);
    // Expected order computed from the rule: bucket = (h & 0x7FFFFFFF) % 7,
    // buckets from 6 down to 0, each chain newest first.
    std::vector<std::string> keys = {"a", "b", "h", "o", "zz", "Main"};
    for (auto& k : keys) t->Put(k, k + "!");
    std::vector<std::pair<int, int>> rank;  // (bucket, insertion index)
    // The mask clears the sign bit, so a negative hash still gives a bucket from 0 to 6.
    for (int i = 0; i < static_cast<int>(keys.size()); ++i)
        rank.push_back({static_cast<int>((static_cast<uint32_t>(RefHash(keys[i])) & 0x7FFFFFFF) % 7), i});
    std::sort(rank.begin(), rank.end(), [](auto x, auto y) { return x.first != y.first ? x.first > y.first : x.second > y.second; });
    std::vector<std::string> expected;
    for (auto& r : rank) expected.push_back(keys[static_cast<size_t>(r.second)]);
    EXPECT_EQ(KeysOf(*t), expected);
    // "a", "h", "o" share bucket 6 (97, 104, 111 mod 7 = 6): newest first.
    EXPECT_EQ(expected[0], "o");
    EXPECT_EQ(expected[1], "h");
    EXPECT_EQ(expected[2], "a");

    StringList values;
    t->AddElementsTo(values);
    ASSERT_EQ(values.Count(), 6);
    // Values come out in the same order as the keys.
    EXPECT_EQ(values.Get(0), "o!");
}

TEST(HashTable, RehashReversesChainsAsOriginal) {
    // Capacity 1 with load factor 300: three keys in one chain, then rehash to 3.
    auto t = platform::MakeComObject<StringHashtable>(nullptr, 1, 300);
    t->Put("a", "1");  // 97 % 3 = 1
    t->Put("d", "2");  // 100 % 3 = 1
    t->Put("c", "3");  // 99 % 3 = 0
    EXPECT_EQ(KeysOf(*t), (std::vector<std::string>{"c", "d", "a"}));
    t->Rehash();
    // Old chain walked from its head (c, d, a), each pushed on its new bucket's head.
    EXPECT_EQ(KeysOf(*t), (std::vector<std::string>{"a", "d", "c"}));
}

TEST(HashTable, PutGetRemoveAndCollisions) {
    auto t = platform::MakeComObject<StringHashtable>();
    // Put returns the value it replaced; a second Put on the same key leaves the size at 1.
    EXPECT_EQ(t->Put("k", "1"), "");
    EXPECT_EQ(t->Put("k", "2"), "1");
    EXPECT_EQ(t->Size(), 1);
    EXPECT_EQ(t->Get("k"), "2");
    t->Put("empty", "");
    EXPECT_EQ(t->Get("empty"), "");
    // Get answers alike for an absent key and for one stored with an empty value; ContainsKey
    // tells them apart.
    EXPECT_EQ(t->Get("absent"), "");
    EXPECT_TRUE(t->ContainsKey("empty"));
    EXPECT_FALSE(t->ContainsKey("absent"));
    EXPECT_FALSE(t->ContainsKey("K"));  // keys differ in case
    // "B!" and "AF" have the same hash (66 * 37 + 33 = 65 * 37 + 70).
    ASSERT_EQ(JavaStringHash("B!"), JavaStringHash("AF"));
    t->Put("B!", "x");
    t->Put("AF", "y");
    EXPECT_EQ(t->Get("B!"), "x");
    // Equal hashes put both keys in one chain, with the newer "AF" ahead, so the removal must
    // compare keys and leave "AF" linked.
    EXPECT_EQ(t->Remove("B!"), "x");
    EXPECT_EQ(t->Get("AF"), "y");
    EXPECT_EQ(t->Remove("nothing"), "");
    std::string key;
    EXPECT_TRUE(t->KeyOf("y", key));
    EXPECT_EQ(key, "AF");
    EXPECT_TRUE(t->Contains("2"));
    t->Clear();
    EXPECT_TRUE(t->IsEmpty());
}

TEST(HashTable, EnumeratorEndsWithNoSuchElement) {
    OrdHashtable t;
    t.Put("a", 1);
    t.Put("b", 2);
    t.Put("c", 3);
    auto e = t.Elements();
    int sum = 0;
    // Adding up the values keeps the check independent of bucket order.
    for (int i = 0; i < 3; ++i) sum += e->NextElement();
    EXPECT_EQ(sum, 6);
    try {
        e->NextElement();
        FAIL();
    } catch (const ENoSuchElementException& x) {
        EXPECT_STREQ(x.what(), "HashtableEnumerator");
    }
    // Zero counts as a null value in this table, so searching for it is refused rather than
    // answered with false.
    EXPECT_THROW(t.Contains(0), ENullPointerException);
    EXPECT_TRUE(t.Contains(2));
    // Unlike the string table, the ordinal table offers no key enumeration and asserts instead.
    EXPECT_THROW(t.Keys(), platform::AssertionFailure);
}

namespace {
struct Thing : platform::ComObject<IInterface> {};
}  // namespace

TEST(HashTable, InterfaceTableHoldsReferences) {
    auto t = platform::MakeComObject<Hashtable>();
    auto a = platform::MakeComObject<Thing>();
    t->Put("a", a.Get());
    // One reference is held by the test and one by the table; Remove gives the table's back.
    EXPECT_EQ(a->RefCount(), 2u);
    EXPECT_EQ(t->Get("a").Get(), static_cast<IInterface*>(a.Get()));
    std::string key;
    EXPECT_TRUE(t->KeyOf(a.Get(), key));
    EXPECT_EQ(key, "a");
    ComPtr<IInterfaceDictionary> dict;
    ASSERT_EQ(t.As(dict), platform::S_OK);
    EXPECT_EQ(dict->Size(), 1);
    t->Remove("a");
    EXPECT_EQ(a->RefCount(), 1u);
}
