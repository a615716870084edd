// A block of a list of integer blocks, filled from its last slot downwards;
// the constant pool keeps one such list of source lines per entry.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/util/Object.h"

namespace compiler {

class IntBlockList : public Object {
public:
    static constexpr int32_t BLOCKSIZE = 16;

    int32_t top;                 // lowest filled slot; the size while empty
    std::vector<int32_t> elems;  // the block
    IntBlockList* next;          // the older block

    IntBlockList(IntBlockList* next, int32_t size) : top(size), elems(size, 0), next(next) {}
    explicit IntBlockList(IntBlockList* next) : IntBlockList(next, BLOCKSIZE) {}

    // Stores v into the list whose newest block is `list` (nullptr for none);
    // answers the newest block afterwards.
    static IntBlockList* add(IntBlockList* list, int32_t v);
};

}  // namespace compiler
