// Run-time layout constants of native objects, in bytes.
#pragma once

#include <cstdint>

namespace compiler::native {

struct TrafoConstants {
    static constexpr int32_t VMT_OFFSET = 0;       // the object's virtual-method-table pointer
    static constexpr int32_t LENGTH_OFFSET = 8;    // the length of an array object
    // The first element of an array object: after the length (8) and the
    // element-type word (12), where the symbol translation lays out the
    // array type's elements field.
    static constexpr int32_t ELEMENTS_OFFSET = 16;
    static constexpr int32_t FIELD_BLOCK_SIZE = 24;   // a field's reflection block
    static constexpr int32_t METHOD_BLOCK_SIZE = 36;  // a method's reflection block
};

}  // namespace compiler::native
