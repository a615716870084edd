// Typed hash tables of the Java debugging: an open-addressing table keyed by
// strings (StringHashTab) and a chained table keyed by a 32-bit value
// (PtrLookupTable). Both own their bucket arrays, never the values.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "DbkHooks.h"
#include "VecBase.h"

namespace dbk {

class HashBase {
public:
    explicit HashBase(uint32_t nBuckets);
    HashBase(const HashBase&) = delete;
    HashBase& operator=(const HashBase&) = delete;
    virtual ~HashBase();

    virtual uint32_t hashOf(const void* key) const = 0;
    virtual bool matches(const void* bucketEntry, const void* key) const = 0;

    // Frees the bucket array; the table starts again with the same size.
    virtual void clear();
    uint32_t bucketCount() const { return nBuckets_; }

protected:
    void** buckets_;
    uint32_t nBuckets_;
};

// Open addressing, linear probing. The hash of a key is the sum of its bytes
// (unsigned); keys compare with strcmp. T supplies hashKey(). The table
// doubles when three quarters of its buckets are used, so it never fills.
template <class T>
class StringHashTab : public HashBase {
public:
    explicit StringHashTab(uint32_t nBuckets) : HashBase(nBuckets) {}

    static uint32_t byteSum(const char* s) {
        uint32_t h = 0;
        if (s)
            for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) h += *p;
        return h;
    }
    uint32_t hashOf(const void* key) const override {
        return byteSum(static_cast<const char*>(key));
    }
    bool matches(const void* entry, const void* key) const override {
        return std::strcmp(static_cast<const T*>(entry)->hashKey(),
                           static_cast<const char*>(key)) == 0;
    }

    T* find(const char* key) const {
        if (!buckets_) return nullptr;
        for (uint32_t i = hashOf(key) % nBuckets_, n = 0; n < nBuckets_;
             i = (i + 1) % nBuckets_, ++n) {
            if (!buckets_[i]) return nullptr;
            if (matches(buckets_[i], key)) return static_cast<T*>(buckets_[i]);
        }
        return nullptr;
    }
    void add(T* item) {
        if (!buckets_) buckets_ = new void*[nBuckets_]();
        if (uint64_t(used_ + 1) * 4 > uint64_t(nBuckets_) * 3) rehash(nBuckets_ * 2);
        place(buckets_, nBuckets_, item);
        ++used_;
    }
    void clear() override {
        HashBase::clear();
        used_ = 0;
    }
    uint32_t size() const { return used_; }

private:
    void place(void** b, uint32_t n, T* item) {
        uint32_t i = hashOf(item->hashKey()) % n;
        while (b[i]) i = (i + 1) % n;
        b[i] = item;
    }
    void rehash(uint32_t n) {
        void** nb = new void*[n]();
        for (uint32_t i = 0; i < nBuckets_; ++i)
            if (buckets_[i]) place(nb, n, static_cast<T*>(buckets_[i]));
        delete[] buckets_;
        buckets_ = nb;
        nBuckets_ = n;
    }
    uint32_t used_ = 0;
};

// Chained table keyed by a 32-bit value (the key itself is the hash). The same
// key may be added twice; the newer entry is found first.
template <class V, class K>
class PtrLookupTable : public HashBase {
public:
    explicit PtrLookupTable(uint32_t nBuckets)
        : HashBase(nBuckets), entries_(nBuckets / 4) {}

    uint32_t hashOf(const void* key) const override {
        return uint32_t(keyValue(*static_cast<const K*>(key)) % nBuckets_);
    }
    bool matches(const void* entry, const void* key) const override {
        return static_cast<const Entry*>(entry)->key == *static_cast<const K*>(key);
    }

    void add(K key, V* value) {
        if (!buckets_) buckets_ = new void*[nBuckets_]();
        if (uint64_t(usedBuckets_) * 4 > uint64_t(nBuckets_) * 3) grow();
        const uint32_t b = hashOf(&key);
        Entry* e = entries_.add(Entry{key, value, nullptr});
        if (!buckets_[b]) ++usedBuckets_;
        e->next = static_cast<Entry*>(buckets_[b]);
        buckets_[b] = e;
        ++nEntries_;
    }
    V* find(K key) const {
        if (!buckets_) return nullptr;
        for (Entry* e = static_cast<Entry*>(buckets_[hashOf(&key)]); e; e = e->next)
            if (e->key == key) return e->value;
        return nullptr;
    }
    void clear() override {
        HashBase::clear();
        entries_.clear();
        nEntries_ = usedBuckets_ = 0;
    }
    uint32_t entryCount() const { return nEntries_; }
    uint32_t usedBuckets() const { return usedBuckets_; }

private:
    struct Entry {
        K key;
        V* value;
        Entry* next;
    };
    static uint64_t keyValue(K k) {
        if constexpr (std::is_pointer_v<K>) return reinterpret_cast<uintptr_t>(k);
        else return uint64_t(k);
    }
    void grow() {
        const uint32_t oldCount = nBuckets_;
        const uint32_t newCount = oldCount * 2;
        void** nb = new void*[newCount]();
        void** old = buckets_;
        buckets_ = nb;
        nBuckets_ = newCount;
        usedBuckets_ = 0;
        for (uint32_t i = 0; i < oldCount; ++i) {
            Entry* e = static_cast<Entry*>(old[i]);
            while (e) {
                Entry* next = e->next;
                const uint32_t b = hashOf(&e->key);
                if (!nb[b]) ++usedBuckets_;
                e->next = static_cast<Entry*>(nb[b]);
                nb[b] = e;
                e = next;
            }
        }
        delete[] old;
        commonLog(0, "PtrLookup grow %d->%d\n", int(oldCount), int(newCount));
    }

    UVecOf<Entry> entries_;
    uint32_t nEntries_ = 0;
    uint32_t usedBuckets_ = 0;
};

}  // namespace dbk
