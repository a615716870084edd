// A growable bit set; bit i is bit (i & 31) of word i >> 5. The word array only grows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/util/Object.h"

namespace compiler {

class Bits : public Object {
public:
    static constexpr int32_t wordlen = 32;
    static constexpr int32_t wordshift = 5;
    static constexpr int32_t wordmask = 31;

    std::vector<int32_t> bits;

    Bits() : bits(1, 0) {}
    explicit Bits(std::vector<int32_t> words) : bits(std::move(words)) {}
    Bits(int32_t lo, int32_t hi);

    void sizeTo(int32_t n);
    void clear();
    Bits* dup() const;
    void incl(int32_t i);
    void excl(int32_t i);
    bool member(int32_t i) const;
    // No bit set.
    bool isEmpty() const;
    Bits* assign(const Bits* s);
    Bits* andSet(const Bits* s);
    Bits* orSet(const Bits* s);
    std::string toString() const override;
};

}  // namespace compiler
