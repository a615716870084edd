#include "Object.h"

#include <cstdio>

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

void Zone::reset() {
    while (!objects_.empty()) {
        auto last = std::move(objects_.back());
        objects_.pop_back();
    }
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
