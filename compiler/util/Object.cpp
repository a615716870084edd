#include "Object.h"

#include <algorithm>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TW_ZONE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TW_ZONE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define TW_ZONE_POISON(p, n) ((void)(p), (void)(n))
#define TW_ZONE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace compiler {

int32_t Object::hashCode() const {
    auto bits = reinterpret_cast<uintptr_t>(this);
    return static_cast<int32_t>(static_cast<uint32_t>(bits ^ (bits >> 32)));
}

std::string Object::toString() const {
    char text[32];
    std::snprintf(text, sizeof text, "Object@%x", static_cast<unsigned>(hashCode()));
    return text;
}

void* Zone::allocate(size_t size, size_t align) {
    // Under the address sanitizer a poisoned gap follows every object, so
    // that running off its end is still caught. Steps of 8 bytes rather than
    // 16 save a few bytes on most of the millions of small objects; the few
    // types that need more get their place rounded up.
    size_t step = (size + TW_ZONE_GAP + kGrain - 1) & ~(kGrain - 1);
    auto aligned = [align](char* p) {
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~(uintptr_t{align} - 1));
    };
    char* place = free_ == nullptr ? nullptr : aligned(free_);
    if (place == nullptr || place > end_ || static_cast<size_t>(end_ - place) < step) {
        // new[] gives places aligned for any fundamental type, kAlign at least.
        blocks_.emplace_back(new char[blockSize_]);
        place = blocks_.back().get();
        end_ = place + blockSize_;
        TW_ZONE_POISON(place, blockSize_);
    }
    free_ = place + step;
    TW_ZONE_UNPOISON(place, size);
    return place;
}

void* Zone::allocateAlone(size_t size) {
    alone_.emplace_back(new char[size]);
    return alone_.back().get();
}

Zone::Zone(size_t blockSize) : blockSize_(std::clamp(blockSize, kSmallestBlock, kBlock)) {}

bool Zone::owns(const void* p) const {
    auto* c = static_cast<const char*>(p);
    for (const auto& block : blocks_) {
        if (c >= block.get() && c < block.get() + blockSize_) return true;
    }
    return false;
}

void Zone::reset() {
    // A destructor may make objects of its own: take each from the end.
    while (!objects_.empty()) {
        uint32_t last = objects_.back();
        objects_.pop_back();
        if (last == kAdopted) {
            Object* object = adopted_.back();
            adopted_.pop_back();
            delete object;
        } else {
            char* block = blocks_[last >> kPlaceBits].get();
            reinterpret_cast<Object*>(block + (last & ((1u << kPlaceBits) - 1)) * kGrain)->~Object();
        }
    }
    for (auto& block : blocks_) TW_ZONE_UNPOISON(block.get(), blockSize_);
    blocks_.clear();
    alone_.clear();
    free_ = end_ = nullptr;
}

namespace {
Zone* currentZone = nullptr;
// Never destroyed: a program that ends without resetting it leaves its
// objects to the end of the process instead of paying for their destructors.
Zone& processZone() {
    static Zone* zone = new Zone;
    return *zone;
}
}  // namespace

Zone& Zone::current() { return currentZone ? *currentZone : processZone(); }

Zone* Zone::setCurrent(Zone* zone) {
    Zone* previous = currentZone;
    currentZone = zone;
    return previous;
}

}  // namespace compiler
