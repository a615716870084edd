/*
 * Checks that a queue hands elements out in the order they were appended and raises CompilerError
 * once it is empty, that list length counts nodes from the given one on, and that an integer block
 * list fills each block downwards.
 */
#include "compiler/util/Queue.h"

#include <gtest/gtest.h>

#include "compiler/util/Errors.h"
#include "compiler/util/IntBlockList.h"

namespace compiler {
namespace {

TEST(Queue, FirstInFirstOut) {
    Object a, b, c;
    Queue q;
    q.append(&a);
    q.append(&b);
    EXPECT_EQ(q.length(), 2);
    EXPECT_EQ(q.next(), &a);
    EXPECT_EQ(q.next(), &b);
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(q.last, nullptr);
    q.append(&c);
    EXPECT_EQ(q.head(), &c);
    EXPECT_EQ(q.last->head, &c);
}

TEST(Queue, EmptyQueueRaisesInternalError) {
    Queue q;
    EXPECT_THROW(q.next(), CompilerError);
    EXPECT_THROW(q.head(), CompilerError);
    EXPECT_THROW(q.skip(), CompilerError);
}

TEST(LinkedList, Length) {
    EXPECT_EQ(LinkedList::length(nullptr), 0);
    LinkedList two(nullptr, nullptr);
    LinkedList one(nullptr, &two);
    EXPECT_EQ(LinkedList::length(&one), 2);
}

TEST(IntBlockList, FillsFromTheEndAndChainsBlocks) {
    IntBlockList* l = nullptr;
    // Values 0 to 15 fill one block from index 15 down to 0, so 16 opens a new block in front,
    // again at index 15.
    for (int32_t i = 0; i < 17; i++) l = IntBlockList::add(l, i);
    ASSERT_NE(l->next, nullptr);
    EXPECT_EQ(l->top, 15);
    EXPECT_EQ(l->elems[15], 16);
    EXPECT_EQ(l->next->top, 0);
    EXPECT_EQ(l->next->elems[15], 0);
    EXPECT_EQ(l->next->elems[0], 15);
    IntBlockList empty(nullptr, 4);
    EXPECT_EQ(empty.top, 4);
}

}  // namespace
}  // namespace compiler
