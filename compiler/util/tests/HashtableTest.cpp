/*
 * Checks Hashtable from the outside and, through its threshold and table fields, from the inside:
 * growth, chains, null arguments, enumeration order, text and cloning. Keys carry a hash code
 * picked by the test, so the bucket an entry lands in can be worked out by hand. Keys come from
 * make and live in the current Zone, which the fixture resets after each test, so the raw pointers
 * hold only within one test body.
 */
#include "compiler/util/Hashtable.h"

#include <gtest/gtest.h>

#include "compiler/util/ContainerErrors.h"

namespace compiler {
namespace {

// A key with a chosen hash code and text.
struct Key : Object {
    // Independent of text, so keys can collide without being equal. Keys with equal text need the
    // same h, or equality and hash code disagree.
    int32_t h;
    std::string text;
    Key(int32_t h, std::string text) : h(h), text(std::move(text)) {}
    int32_t hashCode() const override { return h; }
    bool equals(const Object* o) const override {
        auto* k = dynamic_cast<const Key*>(o);
        return k && k->text == text;
    }
    std::string toString() const override { return text; }
};

class HashtableTest : public ::testing::Test {
protected:
    void TearDown() override { Zone::current().reset(); }
    Key* key(int32_t h, const std::string& t) { return make<Key>(h, t); }
};

TEST_F(HashtableTest, GrowsBeforeInsertingPastTheThreshold) {
    Hashtable t;
    EXPECT_EQ(t.capacity(), 101);
    EXPECT_EQ(t.threshold, 75);
    std::vector<Key*> keys;
    for (int i = 0; i < 75; i++) {
        // Hash codes step by 7, which shares no factor with 101, so the 75 keys fall into 75
        // different buckets. In the grown table 203 is 7 * 29, so k1 and k30 share a bucket and
        // the final lookups walk chains too.
        keys.push_back(key(i * 7, "k" + std::to_string(i)));
        t.put(keys.back(), keys.back());
    }
    EXPECT_EQ(t.capacity(), 101);
    // Replacing a present key at the threshold does not grow.
    EXPECT_EQ(t.put(key(0, "k0"), keys[1]), keys[0]);
    EXPECT_EQ(t.capacity(), 101);
    keys.push_back(key(999, "k75"));
    t.put(keys.back(), keys.back());
    EXPECT_EQ(t.capacity(), 203);
    // Both thresholds are three quarters of the capacity with the fraction dropped: 75.75 gives
    // 75, 152.25 gives 152. The new capacity is 2 * 101 + 1.
    EXPECT_EQ(t.threshold, 152);
    EXPECT_EQ(t.size(), 76);
    // Starts at 1 because k0 was given keys[1] as its value above.
    for (int i = 1; i < 76; i++) EXPECT_EQ(t.get(keys[i]), keys[i]);
}

TEST_F(HashtableTest, NegativeHashesAndCollisions) {
    Hashtable t;
    Key* a = key(-1, "a");
    Key* b = key(33, "b");
    Key* c = key(33, "c");
    t.put(a, a);
    t.put(b, b);
    t.put(c, c);
    // -1 & 0x7FFFFFFF is 33 modulo 101; the chain is newest first.
    EXPECT_NE(t.table[33]->key, nullptr);
    EXPECT_EQ(t.table[33]->key, c);
    EXPECT_EQ(t.table[33]->next->key, b);
    EXPECT_EQ(t.table[33]->next->next->key, a);
    // Takes b from the middle of the chain, so c must be linked on to a for the later lookup of a
    // to succeed.
    EXPECT_EQ(t.remove(b), b);
    EXPECT_EQ(t.remove(b), nullptr);
    EXPECT_EQ(t.size(), 2);
    EXPECT_TRUE(t.containsKey(a));
    EXPECT_TRUE(t.contains(c));
}

TEST_F(HashtableTest, Failures) {
    EXPECT_THROW(Hashtable(0), InvalidArgumentError);
    EXPECT_THROW(Hashtable(10, 0.0f), InvalidArgumentError);
    Hashtable t;
    Key* a = key(1, "a");
    t.put(a, a);
    EXPECT_THROW(t.put(a, nullptr), NullArgumentError);
    // The refused put must leave the earlier value in place.
    EXPECT_EQ(t.get(a), a);
    EXPECT_THROW(t.get(nullptr), NullArgumentError);
    EXPECT_THROW(t.put(nullptr, a), NullArgumentError);
    // With no entries there is nothing to compare against, so the null check has to come before
    // any search.
    Hashtable empty;
    EXPECT_THROW(empty.contains(nullptr), NullArgumentError);
    EXPECT_THROW(empty.remove(nullptr), NullArgumentError);
}

TEST_F(HashtableTest, ClearEnumerateAndText) {
    Hashtable t;
    EXPECT_EQ(t.toString(), "{}");
    Key* a = key(1, "a");
    Key* one = key(0, "1");
    t.put(a, one);
    EXPECT_EQ(t.toString(), "{a=1}");
    Key* b = key(2, "b");
    t.put(b, key(0, "2"));
    EXPECT_EQ(t.toString(), "{b=2, a=1}");  // buckets from the highest down
    Enumeration* k = t.keys();
    Enumeration* v = t.elements();
    EXPECT_EQ(k->nextElement(), b);
    // Keys and elements walk in the same order, so the first value is the one stored under b.
    EXPECT_EQ(v->nextElement()->toString(), "2");
    t.clear();
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(t.capacity(), 101);
    EXPECT_EQ(t.threshold, 75);
    Enumeration* e = t.keys();
    EXPECT_FALSE(e->hasMoreElements());
    try {
        e->nextElement();
        FAIL();
    } catch (const NoSuchElementError& err) {
        EXPECT_STREQ(err.what(), "HashtableEnumerator");
    }
}

TEST_F(HashtableTest, CloneIsIndependent) {
    Hashtable t;
    Key* a = key(1, "a");
    Key* value = key(5, "v");
    t.put(a, value);
    Hashtable* c = t.clone();
    c->put(key(2, "b"), value);
    EXPECT_EQ(t.size(), 1);
    EXPECT_EQ(c->size(), 2);
    EXPECT_EQ(c->get(a), value);
    // Replacing a value under a shared key shows that the entries themselves are copied, not just
    // the bucket array: a shared entry would change t as well.
    c->put(a, key(0, "w"));
    EXPECT_EQ(t.get(a), value);
}

}  // namespace
}  // namespace compiler
