// Base of everything that can receive a constant-pool index while a class
// file is written, and the register through which those indexes are cleared.
#pragma once

#include <cstdint>

#include "compiler/util/Object.h"

namespace compiler {

class Forwardable : public Object {
public:
    static constexpr int32_t pageSize = 16384;
    static constexpr int32_t pageCount = 16384;

    // Pool index last given by forwardTo; 0 when in no pool.
    int32_t forward = 0;

    Forwardable() = default;
    Forwardable(const Forwardable& other) : Object(other), forward(other.forward) {}
    Forwardable& operator=(const Forwardable& other) {
        forward = other.forward;
        return *this;
    }
    // An object destroyed while still registered (a class file abandoned
    // before cleanup) takes itself out of the register.
    ~Forwardable() override;

    // What an object is as a constant-pool entry, so that writing and
    // filling a pool need not test its class one cast after another.
    enum class PoolKind : uint8_t { Other, Utf8, Class, Method, Field, NameType, Integer, Long, Float, Double, String, Type };
    virtual PoolKind poolKind() const { return PoolKind::Other; }

    // Records the index and registers the object (once per call).
    virtual void forwardTo(int32_t n);
    // Clears the index; subclasses clear their own back-end indexes too.
    virtual void terminate();

    // Terminates every registered object, newest first, and empties the register.
    static void cleanup();
    // Number of registered objects.
    static int32_t registered();
    // Number of register pages currently allocated.
    static int32_t pagesAllocated();
    // Forgets the register without terminating (the objects may be gone).
    static void resetRegister();

private:
    int32_t registrations_ = 0;
    friend struct ForwardRegister;
};

}  // namespace compiler
