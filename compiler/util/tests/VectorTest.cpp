/*
 * Checks the growable vector and the stack built on it: growth of the capacity, position checks
 * with their exact messages, searches by equality, copying and enumeration. Elements are small
 * text objects compared by content, so a search can be made with a freshly built equal object,
 * while pointer comparisons show which operations hand back the very same element.
 */
#include "compiler/util/Vector.h"

#include <gtest/gtest.h>

#include "compiler/util/ContainerErrors.h"

namespace compiler {
namespace {

struct Text : Object {
    std::string text;
    explicit Text(std::string t) : text(std::move(t)) {}
    // A null or an object of another type fails the cast and compares unequal.
    bool equals(const Object* o) const override {
        auto* t = dynamic_cast<const Text*>(o);
        return t && t->text == text;
    }
    std::string toString() const override { return text; }
};

class VectorTest : public ::testing::Test {
protected:
    void TearDown() override { Zone::current().reset(); }
    Text* t(const std::string& s) { return make<Text>(s); }
};

// Runs f and answers the message of the position error it raised. Errors of other types pass
// through and fail the test.
template <class F>
std::string failure(F f) {
    try {
        f();
    } catch (const IndexOutOfRangeError& e) {
        return e.what();
    }
    return "no failure";
}

TEST_F(VectorTest, Growth) {
    Vector v;
    EXPECT_EQ(v.capacity(), 10);
    // The eleventh element exceeds the default capacity of 10, which doubles to 20.
    for (int i = 0; i < 11; i++) v.addElement(t("x"));
    EXPECT_EQ(v.capacity(), 20);
    v.trimToSize();
    EXPECT_EQ(v.capacity(), 11);
    Vector zero(0);
    zero.addElement(t("a"));
    EXPECT_EQ(zero.capacity(), 1);
    zero.addElement(t("b"));
    EXPECT_EQ(zero.capacity(), 2);
    // With an increment of 3 the sixth element takes the capacity from 5 to 8 instead of doubling
    // it.
    Vector step(5, 3);
    for (int i = 0; i < 6; i++) step.addElement(t("s"));
    EXPECT_EQ(step.capacity(), 8);
    EXPECT_THROW(Vector(-1), NegativeSizeError);
}

TEST_F(VectorTest, PositionsAndMessages) {
    Vector v;
    v.addElement(t("a"));
    v.addElement(t("b"));
    v.addElement(t("c"));
    EXPECT_EQ(failure([&] { v.elementAt(3); }), "3 >= 3");
    EXPECT_EQ(failure([&] { v.elementAt(-1); }), "-1 < 0");
    // Inserting may use the position just past the end, so 3 is allowed with three elements and
    // the limit in the message is 4.
    EXPECT_EQ(failure([&] { v.insertElementAt(t("z"), 4); }), "4 >= 4");
    EXPECT_EQ(failure([&] { v.removeElementAt(3); }), "3 >= 3");
    EXPECT_EQ(failure([&] { v.setElementAt(t("z"), -2); }), "-2");
    v.insertElementAt(t("d"), 3);
    EXPECT_EQ(v.toString(), "[a, b, c, d]");
    v.insertElementAt(t("0"), 0);
    // Removing position 2 from [0, a, b, c, d] moves c and d down, and the slot left over at index
    // 4 is set to null.
    v.removeElementAt(2);
    EXPECT_EQ(v.toString(), "[0, a, c, d]");
    EXPECT_EQ(v.elementData[4], nullptr);
    EXPECT_TRUE(v.removeElement(t("c")));
    EXPECT_FALSE(v.removeElement(t("c")));
    EXPECT_EQ(v.firstElement()->toString(), "0");
    EXPECT_EQ(v.lastElement()->toString(), "d");
    Vector empty;
    EXPECT_THROW(empty.firstElement(), NoSuchElementError);
}

TEST_F(VectorTest, SetSizeAndSearches) {
    Vector v;
    for (const char* s : {"a", "b", "a", "c"}) v.addElement(t(s));
    EXPECT_EQ(v.indexOf(t("a")), 0);
    EXPECT_EQ(v.indexOf(t("a"), 1), 2);
    EXPECT_EQ(v.lastIndexOf(t("a")), 2);
    // The start of a backward search is exclusive: "a" does stand at position 0, but a search from
    // 0 looks at nothing.
    EXPECT_EQ(v.lastIndexOf(t("a"), 0), -1);
    EXPECT_THROW(v.indexOf(nullptr), NullArgumentError);
    // A null argument is noticed when it is compared with an element, so an empty vector just
    // answers -1.
    EXPECT_EQ(Vector().indexOf(nullptr), -1);
    EXPECT_EQ(failure([&] { v.indexOf(t("a"), -1); }), "-1");
    v.setSize(2);
    EXPECT_EQ(v.size(), 2);
    EXPECT_EQ(v.capacity(), 10);
    v.setSize(4);
    EXPECT_EQ(v.elementAt(2), nullptr);
    EXPECT_EQ(v.elementAt(3), nullptr);
    EXPECT_EQ(v.toString(), "[a, b, null, null]");
    v.removeAllElements();
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.capacity(), 10);
}

TEST_F(VectorTest, CopiesAndEnumeration) {
    Vector v(20);
    for (const char* s : {"a", "b", "c"}) v.addElement(t(s));
    Vector* c = v.clone();
    EXPECT_EQ(c->capacity(), 3);
    EXPECT_EQ(c->elementAt(1), v.elementAt(1));
    c->addElement(t("d"));
    EXPECT_EQ(v.size(), 3);
    std::vector<Object*> small(2, nullptr);
    // The array is one short, and the failure comes before anything is copied, as the untouched
    // first slot shows.
    EXPECT_EQ(failure([&] { v.copyInto(small); }), "2");
    EXPECT_EQ(small[0], nullptr);
    std::vector<Object*> big(3, nullptr);
    v.copyInto(big);
    EXPECT_EQ(big[2], v.elementAt(2));

    Vector empty;
    Enumeration* e = empty.elements();
    EXPECT_FALSE(e->hasMoreElements());
    empty.addElement(t("late"));
    // The enumeration looks at the live vector, so an element added after its creation is still
    // delivered.
    EXPECT_TRUE(e->hasMoreElements());
    EXPECT_EQ(e->nextElement()->toString(), "late");
    EXPECT_THROW(e->nextElement(), NoSuchElementError);
}

TEST_F(VectorTest, Stack) {
    Stack s;
    Text* a = t("a");
    Text* b = t("b");
    Text* c = t("c");
    EXPECT_EQ(s.push(a), a);
    s.push(b);
    s.push(c);
    // Search counts from the top, starting at 1: c is on top and a is third.
    EXPECT_EQ(s.search(t("c")), 1);
    EXPECT_EQ(s.search(t("a")), 3);
    EXPECT_EQ(s.search(t("x")), -1);
    EXPECT_EQ(s.pop(), c);
    EXPECT_EQ(s.size(), 2);
    EXPECT_EQ(s.peek(), b);
    s.pop();
    s.pop();
    EXPECT_TRUE(s.empty());
    // An empty stack is an internal error, never undefined behaviour.
    EXPECT_THROW(s.pop(), EmptyStackError);
    EXPECT_THROW(s.peek(), CompilerError);
    EXPECT_EQ(s.size(), 0);
}

}  // namespace
}  // namespace compiler
