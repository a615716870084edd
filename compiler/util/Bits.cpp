#include "compiler/util/Bits.h"

namespace compiler {

Bits::Bits(int32_t lo, int32_t hi) : bits(1, 0) {
    for (int32_t i = lo; i < hi; i++) incl(i);
}

void Bits::sizeTo(int32_t n) {
    if (n > static_cast<int32_t>(bits.size())) bits.resize(static_cast<size_t>(n), 0);
}

void Bits::clear() {
    for (auto& w : bits) w = 0;
}

Bits* Bits::dup() const { return make<Bits>(bits); }

void Bits::incl(int32_t i) {
    if (i < 0) return;
    sizeTo((i >> wordshift) + 1);
    bits[i >> wordshift] = static_cast<int32_t>(static_cast<uint32_t>(bits[i >> wordshift]) | (1u << (i & wordmask)));
}

void Bits::excl(int32_t i) {
    if (i < 0) return;
    sizeTo((i >> wordshift) + 1);
    bits[i >> wordshift] = static_cast<int32_t>(static_cast<uint32_t>(bits[i >> wordshift]) & ~(1u << (i & wordmask)));
}

bool Bits::isEmpty() const {
    for (int32_t w : bits)
        if (w != 0) return false;
    return true;
}

bool Bits::member(int32_t i) const {
    if (i < 0 || (i >> wordshift) >= static_cast<int32_t>(bits.size())) return false;
    return (static_cast<uint32_t>(bits[i >> wordshift]) >> (i & wordmask) & 1u) != 0;
}

Bits* Bits::assign(const Bits* s) {
    sizeTo(static_cast<int32_t>(s->bits.size()));
    for (size_t i = 0; i < s->bits.size(); i++) bits[i] = s->bits[i];
    return this;
}

Bits* Bits::andSet(const Bits* s) {
    sizeTo(static_cast<int32_t>(s->bits.size()));
    for (size_t i = 0; i < s->bits.size(); i++) bits[i] &= s->bits[i];
    return this;
}

Bits* Bits::orSet(const Bits* s) {
    sizeTo(static_cast<int32_t>(s->bits.size()));
    for (size_t i = 0; i < s->bits.size(); i++) bits[i] |= s->bits[i];
    return this;
}

std::string Bits::toString() const {
    std::string text;
    text.reserve(bits.size() * wordlen);
    for (int32_t i = 0; i < static_cast<int32_t>(bits.size()) * wordlen; i++) text.push_back(member(i) ? '1' : '0');
    return text;
}

}  // namespace compiler
