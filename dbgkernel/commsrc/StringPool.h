// String pools of the debugger kernel: short, never-changing strings handed
// out from 1024-byte blocks and dropped all at once; the hashed variant keeps
// each distinct string once, searching a chain of parent pools first.
#pragma once

#include <cstdint>

#include "CircList.h"
#include "VecBase.h"

namespace dbk {

class StringPoolBlock : public ListLink {
public:
    static constexpr uint32_t kDataSize = 1024;
    char data[kDataSize];
    uint32_t used = 0;
};

// Carries one string longer than a block, in an area of its own.
class BigStringPoolBlock : public StringPoolBlock {
public:
    explicit BigStringPoolBlock(char* area) : area(area) {}
    ~BigStringPoolBlock() override;
    char* area;
};

class StringPool {
public:
    StringPool() = default;
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;
    virtual ~StringPool();

    // n bytes of pool memory (not zeroed), or null when memory runs out.
    char* alloc(uint32_t n);
    // Pooled copy of s; every empty string is the pool's shared empty string.
    const char* dup(const char* s);
    // Replaces *ps by its pooled copy when the copy succeeds; returns the copy.
    const char* dupInPlace(const char** ps);
    // Recycles the small blocks; every string handed out becomes invalid.
    void trim();
    virtual void freeAll();

    const char* emptyString() const { return reinterpret_cast<const char*>(&emptyWord_); }
    // For inspection: blocks serving small strings, spare blocks, and the
    // number of blocks this pool has allocated so far.
    uint32_t blockCount() const;
    uint32_t spareCount() const;
    uint32_t blocksAllocated() const { return blocksAllocated_; }
    const StringPoolBlock* currentBlock() const { return current_; }

private:
    CircList blocks_;
    CircList spare_;
    uint32_t emptyWord_ = 0;
    StringPoolBlock* current_ = nullptr;
    uint32_t blocksAllocated_ = 0;
};

// Chained hash table of strings; it only points at strings, never copies or
// frees them. Keys compare byte for byte (case-sensitive).
class StringLookupTable {
public:
    struct Entry {
        const char* key;
        Entry* next;
    };

    explicit StringLookupTable(uint32_t tabSize);
    ~StringLookupTable();
    StringLookupTable(const StringLookupTable&) = delete;
    StringLookupTable& operator=(const StringLookupTable&) = delete;

    static uint32_t hash(const char* s);

    // Adds the key without looking for an equal one; grows first when more
    // than three quarters of the buckets are in use.
    Entry* insert(const char* key);
    const char* find(const char* key) const;
    // Drops all entries; with release the bucket array is freed too (the table
    // must not be inserted into afterwards), else it is zeroed.
    void empty(bool release);

    uint32_t tabSize() const { return tabSize_; }
    uint32_t nEntries() const { return nEntries_; }
    uint32_t nChains() const { return nChains_; }

private:
    void grow();

    UVecOf<Entry> entries_;
    uint32_t nEntries_ = 0;
    uint32_t nChains_ = 0;
    Entry** buckets_ = nullptr;
    uint32_t tabSize_;
};

class HashedStringPool : public StringPool {
public:
    HashedStringPool(uint32_t tabSize, HashedStringPool* parent);
    ~HashedStringPool() override = default;

    // The one pooled copy of s: found in a parent or this pool, else added.
    const char* intern(const char* s);
    const char* lookup(const char* s) const;
    void freeAll() override;

    HashedStringPool* parent() const { return parent_; }
    const StringLookupTable& table() const { return table_; }

private:
    HashedStringPool* parent_;
    StringLookupTable table_;
};

}  // namespace dbk
