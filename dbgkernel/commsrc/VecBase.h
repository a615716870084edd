// Block vector of the debugger kernel: fixed-size elements copied in by value,
// stored in a chain of blocks (or one reallocated block), optionally ordered
// by a 32-bit unsigned key within each block.
//
// Elements never move between blocks, so pointers to elements stay valid while
// other blocks grow (in one-block mode a growth moves everything). Inserting
// by key or removing moves elements inside their own block only.
// Single-threaded; memory exhaustion throws std::bad_alloc (callers expect
// these operations to succeed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace dbk {

// Base of vector elements that are objects (held in the vector by pointer).
class VecElem {
public:
    virtual ~VecElem() = default;
    // The element's 32-bit unsigned key; given the key of the lookup under way.
    virtual uint32_t key(uint32_t searchKey) const = 0;
    virtual void describe() const {}
};

using VecKeyFn = uint32_t (*)(const void* elem, uint32_t searchKey);
using VecCompareFn = int (*)(const void* a, const void* b);
using VecAuxFn = void (*)(void* elem);
// Runs an element's destructor in place (the storage belongs to the block).
using VecDestroyFn = void (*)(void* elem);

// Key callback and destroy callback for vectors of VecElem pointers.
uint32_t vecElemPtrKey(const void* elem, uint32_t searchKey);
void vecElemPtrDelete(void* elem);

class VecBase {
public:
    static constexpr uint32_t kDefaultInitialCapacity = 16;

    VecBase(uint16_t elemSize, VecKeyFn keyFn = nullptr, VecCompareFn compareFn = nullptr,
            VecAuxFn auxFn = nullptr, uint32_t initialCapacity = 0, bool oneBlock = false,
            VecDestroyFn destroyFn = nullptr);
    VecBase(const VecBase&) = delete;
    VecBase& operator=(const VecBase&) = delete;
    virtual ~VecBase();

    // Copies the element to the end of the last block.
    void* append(const void* elem);
    // Copies the element into the last block, keeping that block ordered by
    // key (unsigned); equal keys keep their order, the new one goes last.
    // In bulk mode the element is appended and sorted when the bulk ends.
    void* insertByKey(const void* elem);
    // First element with the key, searching block after block.
    void* find(uint32_t key);
    // Removes the element with the key; an emptied block is freed at once.
    // False when no element has the key.
    bool remove(uint32_t key);
    uint32_t count() const;
    void clear();

    // Sets the initial block capacity of an empty vector from a record count.
    void setBlockCapacity(uint32_t records);
    // Bulk mode: insertions append unsorted; endBulk sorts each touched block.
    void beginBulk();
    void endBulk();

    void* at(uint32_t index) const;
    // Index of a stored element, or -1 when the pointer is not one.
    int32_t indexOf(const void* elem) const;

    uint32_t keyOf(const void* elem) const;
    uint16_t elemSize() const { return elemSize_; }
    uint16_t blockCount() const { return blockCount_; }
    uint16_t blockTableCapacity() const { return tableCap_; }
    uint32_t initialCapacity() const { return initCap_; }
    uint32_t currentBlockCapacity() const { return curCap_; }
    bool oneBlock() const { return oneBlock_; }
    bool hasKeyCallbacks() const { return hasKeyCallbacks_; }
    // Capacity and used count of block i (for inspection and tests).
    uint32_t blockCapacity(uint16_t i) const;
    uint32_t blockUsed(uint16_t i) const;

    class Iter {
    public:
        explicit Iter(const VecBase& vec);
        // The current element, then advances; null at the end.
        void* next();
    private:
        char* cur_ = nullptr;
        char* nextElem_ = nullptr;
        char* blockEnd_ = nullptr;
        const VecBase* vec_;
        void* block_ = nullptr;
        uint16_t blockIndex_ = 0;
        void enterBlock(uint16_t i);
    };

private:
    struct Block {
        Block* back;       // the vector's one block points to itself
        uint32_t used;
        uint32_t capacity;
        uint8_t inUse;
    };
    static constexpr size_t kHeader =
        (sizeof(Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
        alignof(std::max_align_t);
    static char* data(Block* b) { return reinterpret_cast<char*>(b) + kHeader; }
    static const char* data(const Block* b) { return reinterpret_cast<const char*>(b) + kHeader; }

    Block* allocBlock(uint32_t capacity);
    void freeBlock(uint16_t index);
    void growIfFull();
    void destroyElems(Block* b);
    void sortBlock(Block* b);
    char* findIn(uint32_t key, uint16_t* blockIndex);

    Block* current_ = nullptr;
    Block* search_ = nullptr;
    uint16_t elemSize_;
    uint16_t tableCap_ = 0;
    uint16_t blockCount_ = 0;
    uint32_t initCap_ : 29;
    uint32_t oneBlock_ : 1;
    uint32_t hasKeyCallbacks_ : 1;
    uint32_t elemsHaveDtors_ : 1;
    uint32_t curCap_;
    uint32_t searchKey_ = 0;
    Block** table_ = nullptr;
    VecKeyFn keyFn_;
    VecCompareFn compareFn_;
    VecAuxFn auxFn_;
    VecDestroyFn destroyFn_;
    bool bulk_ = false;
    uint16_t bulkFirstBlock_ = 0;
};

// Typed vectors of trivially copyable records. The append-only flag selects
// how add places the element: at the end (UVecOf) or by key (IndexedVecOf).
template <class T>
class TypedVec : public VecBase {
    static_assert(std::is_trivially_copyable_v<T>, "vector elements are copied as bytes");
public:
    TypedVec(bool appendOnly, VecKeyFn keyFn, uint32_t initialCapacity, bool oneBlock,
             VecDestroyFn destroyFn)
        : VecBase(sizeof(T), keyFn, nullptr, nullptr, initialCapacity, oneBlock, destroyFn),
          appendOnly_(appendOnly) {}
    T* add(const T& v) {
        return static_cast<T*>(appendOnly_ ? append(&v) : insertByKey(&v));
    }
    T* find(uint32_t key) { return static_cast<T*>(VecBase::find(key)); }
    T* at(uint32_t i) const { return static_cast<T*>(VecBase::at(i)); }
    bool appendOnly() const { return appendOnly_; }
private:
    uint8_t appendOnly_;
};

template <class T>
class UVecOf : public TypedVec<T> {
public:
    explicit UVecOf(uint32_t initialCapacity = 0, VecKeyFn keyFn = nullptr, bool oneBlock = false,
                    VecDestroyFn destroyFn = nullptr)
        : TypedVec<T>(true, keyFn, initialCapacity, oneBlock, destroyFn) {}
};

template <class T>
class IndexedVecOf : public TypedVec<T> {
public:
    explicit IndexedVecOf(uint32_t initialCapacity = 0, VecKeyFn keyFn = nullptr,
                          bool oneBlock = false, VecDestroyFn destroyFn = nullptr)
        : TypedVec<T>(false, keyFn, initialCapacity, oneBlock, destroyFn) {}
};

}  // namespace dbk
