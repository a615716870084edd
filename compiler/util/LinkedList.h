// A list cell: any object and the next cell.
#pragma once

#include <cstdint>

#include "compiler/util/Object.h"

namespace compiler {

class LinkedList : public Object {
public:
    Object* head;
    LinkedList* tail;

    LinkedList(Object* head, LinkedList* tail) : head(head), tail(tail) {}

    // Number of cells from l on; 0 for none.
    static int32_t length(const LinkedList* l) {
        int32_t n = 0;
        for (; l != nullptr; l = l->tail) n++;
        return n;
    }
};

}  // namespace compiler
