// The root of every compiler class, and the zone that owns compiler objects.
//
// The compiler builds large graphs of trees, symbols and types that point at
// each other freely. They are never deleted one by one: every object made with
// `make<T>(...)` belongs to the current `Zone`, which destroys them all
// together when it is reset or destroyed. Objects stay reachable from the zone,
// so nothing leaks between resets.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The poisoned gap that follows each placed object under the address
// sanitizer (see Zone::allocate).
#if defined(__SANITIZE_ADDRESS__)
#define TW_ZONE_GAP 16
#else
#define TW_ZONE_GAP 0
#endif

namespace compiler {

// A type whose destructor has nothing to do (its fields, and its bases',
// are pointers and numbers only, owning nothing) may say so with
// `template <> inline constexpr bool zoneSkipsDestructor<T> = true;`: its
// objects then take no entry in their zone, which only gives back their
// memory. It holds for that exact type, never for types derived from it.
// Meant for the kinds a compile makes by the hundred thousand.
template <class T>
inline constexpr bool zoneSkipsDestructor = false;

// A stack of small records kept in chunks that double from 16 records up
// to 4,096: it costs nothing until its first push, a few dozen bytes for a
// zone of few objects, and never copies what it holds as it grows. Emptied
// chunks are given back as the stack shrinks.
template <class T>
class ChunkedStack {
public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    T& back() { return chunks_.back()[used_ - 1]; }

    void push_back(T value) {
        if (chunks_.empty() || used_ == capacity(chunks_.size() - 1)) {
            std::unique_ptr<T[]> chunk(new T[capacity(chunks_.size())]);
            chunks_.push_back(std::move(chunk));
            used_ = 0;
        }
        chunks_.back()[used_++] = value;
        size_++;
    }

    void pop_back() {
        size_--;
        if (--used_ == 0) {
            chunks_.pop_back();
            used_ = chunks_.empty() ? 0 : capacity(chunks_.size() - 1);
        }
    }

private:
    static constexpr size_t kFirst = 16;
    static constexpr size_t kLargest = 4096;
    static size_t capacity(size_t chunk) { return chunk >= 8 ? kLargest : kFirst << chunk; }

    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t used_ = 0;  // records in the last chunk
    size_t size_ = 0;
};

class Object {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object() = default;

    // Identity hash unless a class defines value equality.
    virtual int32_t hashCode() const;
    virtual bool equals(const Object* other) const { return other == this; }
    virtual std::string toString() const;
};

// Owner of compiler objects. One process-wide zone is current at a time; a
// tool may install its own for one compile and drop it afterwards.
//
// Objects made by the zone are placed one after the other in large blocks of
// its own rather than allocated one by one: a compile makes millions of small
// objects that all die together, so the blocks save the allocator's work and
// its per-object overhead. Each object is still destroyed by its destructor.
class Zone {
public:
    Zone() = default;
    // A zone of smaller blocks, for one that holds little: `blockSize` is
    // taken between kSmallestBlock and the usual size.
    // Objects that do not fit such a block are allocated alone.
    explicit Zone(size_t blockSize);
    Zone(const Zone&) = delete;
    Zone& operator=(const Zone&) = delete;
    ~Zone() { reset(); }

    // Takes over an object allocated with new.
    template <class T>
    T* adopt(T* object) {
        std::unique_ptr<T> owned(object);
        adopted_.push_back(static_cast<Object*>(object));
        try {
            objects_.push_back(kAdopted);
        } catch (...) {
            adopted_.pop_back();
            throw;
        }
        return owned.release();
    }

    // Constructs a T in the zone's blocks. A T that is no Object must have
    // nothing for its destructor to do: the zone only gives back its memory.
    template <class T, class... Args>
    T* create(Args&&... args) {
        if constexpr (!std::is_base_of_v<Object, T>) {
            static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= kAlign && sizeof(T) <= kLargest);
            void* place = sizeof(T) + kAlign + TW_ZONE_GAP <= blockSize_ ? allocate(sizeof(T), alignof(T))
                                                                         : allocateAlone(sizeof(T));
            return new (place) T(std::forward<Args>(args)...);
        } else if constexpr (alignof(T) > kAlign || sizeof(T) > kLargest) {
            return adopt(new T(std::forward<Args>(args)...));
        } else {
            if constexpr (zoneSkipsDestructor<T>) {
                if (sizeof(T) + kAlign + TW_ZONE_GAP <= blockSize_)
                    return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
            }
            // A zone of more blocks than an entry can name allocates alone,
            // and so does one of small blocks for what does not fit them.
            if (blocks_.size() >= kMaxBlocks || sizeof(T) + kAlign + TW_ZONE_GAP > blockSize_)
                return adopt(new T(std::forward<Args>(args)...));
            void* place = allocate(sizeof(T), alignof(T));
            // Taken before the constructor, which may fill this block and start another.
            size_t block = blocks_.size() - 1;
            T* object = new (place) T(std::forward<Args>(args)...);
            try {
                objects_.push_back(entryOf(block, static_cast<Object*>(object)));
            } catch (...) {
                object->~T();
                throw;
            }
            return object;
        }
    }

    // Destroys every object, newest first, and gives back the blocks.
    // (Objects of a type that skips its destructor are not counted.)
    void reset();
    size_t size() const { return objects_.size(); }
    // Whether `p` lies in one of the zone's blocks (a look through them all:
    // meant for small zones).
    bool owns(const void* p) const;

    static Zone& current();
    // Makes `zone` current (nullptr restores the process-wide one); answers the previous one.
    static Zone* setCurrent(Zone* zone);

private:
    static constexpr size_t kAlign = 16;  // the most a block place is aligned to
    static constexpr size_t kGrain = 8;   // objects are placed in steps of this
    static constexpr size_t kBlock = 256 * 1024;
    static constexpr size_t kLargest = 4096;

public:
    static constexpr size_t kSmallestBlock = 1024;

private:
    // An entry names an object in 32 bits: its block and its place there in
    // steps of kGrain, or kAdopted for the newest adopted object not yet
    // destroyed. Half the size of an address, for millions of objects.
    static constexpr uint32_t kAdopted = 0xFFFFFFFFu;
    static constexpr unsigned kPlaceBits = 15;  // kBlock / kGrain places
    static constexpr size_t kMaxBlocks = size_t{1} << (32 - kPlaceBits - 1);
    static_assert(kBlock / kGrain <= (size_t{1} << kPlaceBits));

    void* allocate(size_t size, size_t align);
    // A place of its own for a plain record too large for a small zone's blocks.
    void* allocateAlone(size_t size);
    // The entry of an object placed in `block` (its Object part is 8-byte
    // aligned like every place).
    uint32_t entryOf(size_t block, const Object* object) const {
        auto offset = static_cast<size_t>(reinterpret_cast<const char*>(object) - blocks_[block].get());
        return static_cast<uint32_t>((block << kPlaceBits) | (offset / kGrain));
    }

    // Every object, oldest first.
    ChunkedStack<uint32_t> objects_;
    ChunkedStack<Object*> adopted_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::unique_ptr<char[]>> alone_;
    char* free_ = nullptr;
    char* end_ = nullptr;
    size_t blockSize_ = kBlock;
};

// Makes a zone current while alive, and the one before it current again
// afterwards; a null zone leaves the current one as it is.
class ZoneScope {
public:
    explicit ZoneScope(Zone* zone) : active_(zone != nullptr), previous_(active_ ? Zone::setCurrent(zone) : nullptr) {}
    ~ZoneScope() {
        if (active_) Zone::setCurrent(previous_);
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    bool active_;
    Zone* previous_;
};

template <class T, class... Args>
T* make(Args&&... args) {
    return Zone::current().create<T>(std::forward<Args>(args)...);
}

}  // namespace compiler
