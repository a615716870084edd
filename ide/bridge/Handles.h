// 32-bit handles for what the call stack and the Java-side proxies carry as a
// "pointer" word. The wire keeps 32 bits; this process has 64-bit pointers, so
// every such word is an entry of a table here, and a word that names no live
// entry (stale, forged, from another table) is refused: a failed call, never a
// dereference.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace bridge {

// One table of handles. A handle is [kind 4 bits][generation 8 bits][slot+1 20 bits];
// 0 is never a handle (it is the wire's "none"). A removed slot's generation moves
// on, so its old handle stays refused when the slot is reused.
class HandleTable {
public:
    explicit HandleTable(unsigned kind);
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Registers value (never null) and answers its new handle.
    uint32_t Add(void* value);
    // Runs fn(value) under the table's lock when handle names a live entry; answers
    // whether it did. fn may take a reference to the value; it must not call the table.
    bool Visit(uint32_t handle, const std::function<void(void*)>& fn) const;
    // Removes the entry and answers its value, or null when handle names none.
    void* Remove(uint32_t handle);
    std::size_t Count() const;

private:
    struct Slot {
        void* value = nullptr;
        uint8_t generation = 0;
    };
    bool Decode(uint32_t handle, std::size_t& index) const;
    unsigned kind_;
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::size_t> free_;
    std::size_t count_ = 0;
};

// The process's tables, one per kind of word.
HandleTable& InterfaceHandles();  // tag-4 interface words: counted interface references
HandleTable& JavaRefHandles();    // tag-5 words: Java global references
HandleTable& StackHandles();      // the int of a Java-side stack proxy: call stacks (not counted)
HandleTable& DispatchHandles();   // the int of an X_ComProxy: IComDispatch references the Java side owns

}  // namespace bridge
