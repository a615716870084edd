// Run-time layout constants of native objects, in bytes.
#pragma once

#include <cstdint>

namespace compiler::native {

struct TrafoConstants {
    static constexpr int32_t VMT_OFFSET = 0;       // the object's virtual-method-table pointer
    static constexpr int32_t LENGTH_OFFSET = 8;    // the length of an array object
    static constexpr int32_t ELEMENTS_OFFSET = 12;  // the first element of an array object
    static constexpr int32_t FIELD_BLOCK_SIZE = 24;   // a field's reflection block
    static constexpr int32_t METHOD_BLOCK_SIZE = 36;  // a method's reflection block
};

}  // namespace compiler::native
