/*
 * Hands out 32-bit numbers in place of pointers and checks each number before giving the pointer
 * back. Add fills a freed slot or appends one, Visit and Remove go through Decode, and Remove
 * advances the slot's generation so that the old number stops matching. One mutex per table guards
 * slots, free list and count.
 */
#include "ide/bridge/Handles.h"

#include <stdexcept>

namespace bridge {

namespace {
constexpr uint32_t kSlotBits = 20;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
// 1,048,575 slots, so the highest slot+1 is exactly 0xFFFFF and never spills into the generation
// bits.
constexpr std::size_t kMaxSlots = kSlotMask;  // slot+1 must fit
}  // namespace

HandleTable::HandleTable(unsigned kind) : kind_(kind & 0xF) {}

uint32_t HandleTable::Add(void* value) {
    if (!value) throw std::invalid_argument("a null value has no handle");
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        if (slots_.size() >= kMaxSlots) throw std::runtime_error("JavaPort: too many live handles");
        index = slots_.size();
        slots_.push_back({});
    }
    slots_[index].value = value;
    ++count_;
    // The first handle of kind 1 is 0x10000001; once it is removed, the same slot comes back as
    // 0x10100001.
    return (uint32_t(kind_) << 28) | (uint32_t(slots_[index].generation) << kSlotBits) | uint32_t(index + 1);
}

// The caller must hold mutex_.
bool HandleTable::Decode(uint32_t handle, std::size_t& index) const {
    if ((handle >> 28) != kind_) return false;
    uint32_t slot = handle & kSlotMask;
    if (slot == 0 || slot > slots_.size()) return false;
    index = slot - 1;
    const Slot& s = slots_[index];
    // The value test refuses a freed slot even when the handle carries its current generation.
    return s.value && s.generation == ((handle >> kSlotBits) & 0xFF);
}

bool HandleTable::Visit(uint32_t handle, const std::function<void(void*)>& fn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t index;
    if (!Decode(handle, index)) return false;
    // The lock is held so that no other thread can Remove the entry before fn has taken its
    // reference. The mutex is not recursive, so a call back into the table would deadlock.
    fn(slots_[index].value);
    return true;
}

void* HandleTable::Remove(uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t index;
    if (!Decode(handle, index)) return nullptr;
    void* value = slots_[index].value;
    slots_[index].value = nullptr;
    ++slots_[index].generation;
    free_.push_back(index);
    --count_;
    return value;
}

std::size_t HandleTable::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

HandleTable& InterfaceHandles() {
    static auto* t = new HandleTable(1);  // outlives every static that holds handles
    return *t;
}
HandleTable& JavaRefHandles() {
    static auto* t = new HandleTable(2);  // outlives every static that holds handles
    return *t;
}
HandleTable& StackHandles() {
    static auto* t = new HandleTable(3);  // outlives every static that holds handles
    return *t;
}
HandleTable& DispatchHandles() {
    static auto* t = new HandleTable(4);  // outlives every static that holds handles
    return *t;
}

}  // namespace bridge
