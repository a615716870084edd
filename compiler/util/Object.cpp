#include "Object.h"

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TW_ZONE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TW_ZONE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#define TW_ZONE_REDZONE 16
#else
#define TW_ZONE_POISON(p, n) ((void)(p), (void)(n))
#define TW_ZONE_UNPOISON(p, n) ((void)(p), (void)(n))
#define TW_ZONE_REDZONE 0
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

void* Zone::allocate(size_t size) {
    // Under the address sanitizer a poisoned gap follows every object, so
    // that running off its end is still caught.
    size_t step = (size + TW_ZONE_REDZONE + kAlign - 1) & ~(kAlign - 1);
    if (free_ == nullptr || static_cast<size_t>(end_ - free_) < step) {
        blocks_.emplace_back(new char[kBlock]);
        free_ = blocks_.back().get();
        end_ = free_ + kBlock;
        TW_ZONE_POISON(free_, kBlock);
    }
    void* place = free_;
    free_ += step;
    TW_ZONE_UNPOISON(place, size);
    return place;
}

void Zone::reset() {
    // A destructor may make objects of its own: take each from the end.
    while (!objects_.empty()) {
        uintptr_t last = objects_.back();
        objects_.pop_back();
        auto* object = reinterpret_cast<Object*>(last & ~kInBlock);
        if ((last & kInBlock) != 0) {
            object->~Object();
        } else {
            delete object;
        }
    }
    for (auto& block : blocks_) TW_ZONE_UNPOISON(block.get(), kBlock);
    blocks_.clear();
    free_ = end_ = nullptr;
}

namespace {
Zone* currentZone = nullptr;
Zone& processZone() {
    static Zone zone;
    return zone;
}
}  // namespace

Zone& Zone::current() { return currentZone ? *currentZone : processZone(); }

Zone* Zone::setCurrent(Zone* zone) {
    Zone* previous = currentZone;
    currentZone = zone;
    return previous;
}

}  // namespace compiler
