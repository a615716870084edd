/*
 * Stores fixed-size elements as raw bytes in blocks listed in a pointer table. Additions go
 * through growIfFull, which leaves current_ pointing at the last block with room for one more.
 * Order is kept per block, not across the vector, so findIn runs a binary search in one block
 * after another, and remove builds on it. Between beginBulk and endBulk, insertByKey just appends,
 * and the blocks concerned are sorted at the end. A destroy callback, if given, runs when an
 * element is removed or its block is freed.
 */
#include "VecBase.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

namespace dbk {

// The slot holds a pointer to the object, so it is copied out before the virtual call. A null
// pointer counts as key 0.
uint32_t vecElemPtrKey(const void* elem, uint32_t searchKey) {
    const VecElem* obj;
    std::memcpy(&obj, elem, sizeof obj);
    return obj ? obj->key(searchKey) : 0;
}

// Deletes the object the slot points to, not the slot, whose bytes belong to the block. A null
// pointer does no harm to delete.
void vecElemPtrDelete(void* elem) {
    VecElem* obj;
    std::memcpy(&obj, elem, sizeof obj);
    delete obj;
}

VecBase::VecBase(uint16_t elemSize, VecKeyFn keyFn, VecCompareFn compareFn, VecAuxFn auxFn,
                 uint32_t initialCapacity, bool oneBlock, VecDestroyFn destroyFn)
    : elemSize_(elemSize),
      initCap_(initialCapacity ? (initialCapacity & 0x1FFFFFFF) : kDefaultInitialCapacity),
      oneBlock_(oneBlock),
      hasKeyCallbacks_(keyFn || compareFn || auxFn),
      elemsHaveDtors_(destroyFn != nullptr),
      curCap_(initCap_),
      keyFn_(keyFn),
      compareFn_(compareFn),
      auxFn_(auxFn),
      destroyFn_(destroyFn) {}

VecBase::~VecBase() { clear(); }

// Without a callback the key is the first four bytes of the element in memory order; shorter
// elements leave the remaining bytes of k zero.
uint32_t VecBase::keyOf(const void* elem) const {
    if (keyFn_) return keyFn_(elem, searchKey_);
    uint32_t k = 0;
    std::memcpy(&k, elem, elemSize_ < 4 ? elemSize_ : 4);
    return k;
}

VecBase::Block* VecBase::allocBlock(uint32_t capacity) {
    // Header and elements share one allocation. Widening capacity to size_t first keeps the
    // product from wrapping at 32 bits where size_t is wider.
    void* mem = ::operator new(kHeader + size_t(capacity) * elemSize_);
    Block* b = static_cast<Block*>(mem);
    b->back = b;
    b->used = 0;
    b->capacity = capacity;
    b->inUse = 0;
    return b;
}

// Growth looks at the last block alone: gaps left by removals in earlier blocks are not refilled.
void VecBase::growIfFull() {
    if (current_ && current_->used < current_->capacity) return;
    if (oneBlock_) {
        if (!current_) {
            current_ = allocBlock(curCap_);
            // The table can outlive its block: removing the last element frees the block but keeps
            // the table, which is then reused.
            if (!table_) {
                table_ = static_cast<Block**>(::operator new(sizeof(Block*)));
                tableCap_ = 1;
            }
            blockCount_ = 1;
        } else {
            // The one block is replaced by a copy of twice the capacity, so pointers to its
            // elements become invalid. The elements move as bytes, and no destroy callback runs
            // for the old place.
            curCap_ *= 2;
            Block* nb = allocBlock(curCap_);
            nb->used = current_->used;
            nb->inUse = current_->inUse;
            std::memcpy(data(nb), data(current_), size_t(current_->used) * elemSize_);
            if (search_ == current_) search_ = nb;
            ::operator delete(current_);
            current_ = nb;
        }
        table_[0] = current_;
        return;
    }
    // Just the table of block pointers is reallocated here, to 4, 8, 16 and so on; the blocks stay
    // where they are.
    if (blockCount_ == tableCap_) {
        uint16_t newCap = tableCap_ ? uint16_t(tableCap_ * 2) : 4;
        Block** nt = static_cast<Block**>(::operator new(sizeof(Block*) * newCap));
        if (blockCount_) std::memcpy(nt, table_, sizeof(Block*) * blockCount_);
        ::operator delete(table_);
        table_ = nt;
        tableCap_ = newCap;
    }
    // Doubling comes before the allocation, so an initial capacity of 16 gives blocks of 32, 64
    // and 128 elements.
    curCap_ *= 2;
    Block* b = allocBlock(curCap_);
    table_[blockCount_++] = b;
    current_ = b;
}

void* VecBase::append(const void* elem) {
    growIfFull();
    char* dst = data(current_) + size_t(current_->used) * elemSize_;
    std::memcpy(dst, elem, elemSize_);
    current_->used++;
    current_->inUse = 1;
    return dst;
}

void* VecBase::insertByKey(const void* elem) {
    if (bulk_) return append(elem);
    growIfFull();
    const uint32_t k = keyOf(elem);
    char* base = data(current_);
    uint32_t pos = 0;
    while (pos < current_->used && keyOf(base + size_t(pos) * elemSize_) <= k) ++pos;
    char* dst = base + size_t(pos) * elemSize_;
    // There is room to shift by one element because growIfFull has made sure of a free slot.
    std::memmove(dst + elemSize_, dst, size_t(current_->used - pos) * elemSize_);
    std::memcpy(dst, elem, elemSize_);
    current_->used++;
    current_->inUse = 1;
    return dst;
}

char* VecBase::findIn(uint32_t key, uint16_t* blockIndex) {
    // Stored before any key is read, as keyOf passes it on to the key callback.
    searchKey_ = key;
    for (uint16_t i = 0; i < blockCount_; ++i) {
        Block* b = table_[i];
        search_ = b;
        char* base = data(b);
        // Requires the block to be in ascending unsigned key order. The signed bounds let hi
        // become -1 when the key lies below the first element.
        int32_t lo = 0, hi = int32_t(b->used) - 1;
        while (lo <= hi) {
            int32_t mid = lo + (hi - lo) / 2;
            uint32_t probe = keyOf(base + size_t(mid) * elemSize_);
            if (probe == key) {
                if (blockIndex) *blockIndex = i;
                return base + size_t(mid) * elemSize_;
            }
            if (probe > key) hi = mid - 1;
            else lo = mid + 1;
        }
    }
    return nullptr;
}

void* VecBase::find(uint32_t key) { return findIn(key, nullptr); }

bool VecBase::remove(uint32_t key) {
    uint16_t bi = 0;
    char* e = findIn(key, &bi);
    if (!e) return false;
    Block* b = table_[bi];
    // The callback must run before the move below overwrites the element's bytes.
    if (elemsHaveDtors_) destroyFn_(e);
    char* end = data(b) + size_t(b->used) * elemSize_;
    std::memmove(e, e + elemSize_, size_t(end - e) - elemSize_);
    b->used--;
    // With used at 0, freeBlock runs no destroy callback, so the removed element is not destroyed
    // twice.
    if (b->used == 0) freeBlock(bi);
    return true;
}

void VecBase::destroyElems(Block* b) {
    if (!elemsHaveDtors_) return;
    for (uint32_t i = 0; i < b->used; ++i) destroyFn_(data(b) + size_t(i) * elemSize_);
}

void VecBase::freeBlock(uint16_t index) {
    Block* b = table_[index];
    // Closes the gap in the table, so the indexes of later blocks drop by one.
    std::memmove(table_ + index, table_ + index + 1, sizeof(Block*) * (blockCount_ - index - 1));
    blockCount_--;
    // If the last block goes, current_ turns null and the next addition opens a new block, even if
    // an earlier one has room.
    if (current_ == b) current_ = nullptr;
    if (search_ == b) search_ = nullptr;
    destroyElems(b);
    ::operator delete(b);
    // A block ahead of the bulk range has gone, so the range start moves down with its block.
    if (bulk_ && bulkFirstBlock_ > index) bulkFirstBlock_--;
}

uint32_t VecBase::count() const {
    uint32_t n = 0;
    for (uint16_t i = 0; i < blockCount_; ++i) n += table_[i]->used;
    return n;
}

// Frees from the end, so no table entries need shifting. Growth starts over from the initial
// capacity, and a bulk under way is dropped without sorting.
void VecBase::clear() {
    while (blockCount_) freeBlock(uint16_t(blockCount_ - 1));
    ::operator delete(table_);
    table_ = nullptr;
    tableCap_ = 0;
    current_ = search_ = nullptr;
    curCap_ = initCap_;
    bulk_ = false;
}

void VecBase::setBlockCapacity(uint32_t records) {
    // Once a block exists, or for a count of 0, the call has no effect.
    if (blockCount_ || !records) return;
    initCap_ = records & 0x1FFFFFFF;
    curCap_ = initCap_;
}

void VecBase::beginBulk() {
    bulk_ = true;
    // The range starts at the present last block because it may still take appended elements;
    // blocks added later follow it.
    bulkFirstBlock_ = blockCount_ ? uint16_t(blockCount_ - 1) : 0;
}

// Sorts indexes by keys read once up front, then rewrites the block from a byte copy. Keys 7, 3, 7
// give the order 1, 0, 2; the stable sort keeps equal keys in insertion order, as insertByKey
// does.
void VecBase::sortBlock(Block* b) {
    const uint32_t n = b->used;
    std::vector<uint32_t> order(n), keys(n);
    std::iota(order.begin(), order.end(), 0);
    for (uint32_t i = 0; i < n; ++i) keys[i] = keyOf(data(b) + size_t(i) * elemSize_);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t c) { return keys[a] < keys[c]; });
    std::vector<char> copy(data(b), data(b) + size_t(n) * elemSize_);
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(data(b) + size_t(i) * elemSize_, copy.data() + size_t(order[i]) * elemSize_,
                    elemSize_);
}

void VecBase::endBulk() {
    if (!bulk_) return;
    bulk_ = false;
    for (uint16_t i = bulkFirstBlock_; i < blockCount_; ++i) sortBlock(table_[i]);
}

void* VecBase::at(uint32_t index) const {
    for (uint16_t i = 0; i < blockCount_; ++i) {
        Block* b = table_[i];
        if (index < b->used) return data(b) + size_t(index) * elemSize_;
        // Turns the index into one relative to the next block: with 3 elements in the first block,
        // index 5 becomes 2 in the second.
        index -= b->used;
    }
    return nullptr;
}

int32_t VecBase::indexOf(const void* elem) const {
    const char* p = static_cast<const char*>(elem);
    uint32_t before = 0;
    for (uint16_t i = 0; i < blockCount_; ++i) {
        const Block* b = table_[i];
        const char* base = data(b);
        // The remainder test rejects a pointer into the middle of an element, which gives -1 like
        // one outside the blocks.
        if (p >= base && p < base + size_t(b->used) * elemSize_ &&
            (p - base) % elemSize_ == 0)
            return int32_t(before + uint32_t((p - base) / elemSize_));
        before += b->used;
    }
    return -1;
}

uint32_t VecBase::blockCapacity(uint16_t i) const { return i < blockCount_ ? table_[i]->capacity : 0; }
uint32_t VecBase::blockUsed(uint16_t i) const { return i < blockCount_ ? table_[i]->used : 0; }

VecBase::Iter::Iter(const VecBase& vec) : vec_(&vec) {
    if (vec.blockCount_) enterBlock(0);
}

// The end is fixed on entry, so elements added to this block afterwards are not visited.
void VecBase::Iter::enterBlock(uint16_t i) {
    blockIndex_ = i;
    Block* b = vec_->table_[i];
    block_ = b;
    nextElem_ = data(b);
    blockEnd_ = data(b) + size_t(b->used) * vec_->elemSize_;
}

void* VecBase::Iter::next() {
    // The block count is read afresh here, so blocks added during the walk are still reached. Once
    // block_ is null, further calls keep returning null.
    while (block_ && nextElem_ >= blockEnd_) {
        if (uint16_t(blockIndex_ + 1) < vec_->blockCount_) enterBlock(uint16_t(blockIndex_ + 1));
        else block_ = nullptr;
    }
    if (!block_) return cur_ = nullptr;
    cur_ = nextElem_;
    nextElem_ += vec_->elemSize_;
    return cur_;
}

}  // namespace dbk
