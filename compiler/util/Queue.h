// First-in first-out list of objects (the compiler's work queues).
#pragma once

#include <cstdint>

#include "compiler/util/LinkedList.h"

namespace compiler {

class Queue : public Object {
public:
    LinkedList* elems = nullptr;
    LinkedList* last = nullptr;

    Queue() = default;
    bool isEmpty() const { return elems == nullptr; }
    int32_t length() const { return LinkedList::length(elems); }
    void append(Object* x);
    // head, skip and next raise CompilerError on an empty queue.
    Object* head() const;
    void skip();
    Object* next();
};

}  // namespace compiler
