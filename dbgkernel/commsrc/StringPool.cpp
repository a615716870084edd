/*
 * Hands out string memory by advancing an offset in fixed-size blocks, so strings are dropped
 * together rather than one by one. trim keeps the small blocks for reuse, while freeAll gives up
 * both block lists. A separate hash table holds pointers to text, chained per bucket. intern joins
 * the two: it searches the parents, then its own table, and on a miss copies the string into the
 * pool and inserts the copy. Table keys therefore stay usable just as long as the pool text behind
 * them.
 */
#include "StringPool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "DbkHooks.h"

namespace dbk {

// The area comes from malloc in StringPool::alloc, so it must go back through free, not delete.
BigStringPoolBlock::~BigStringPoolBlock() { std::free(area); }

// The qualified call names the version that runs here; a derived class's override is out of reach
// once its own part is destroyed.
StringPool::~StringPool() { StringPool::freeAll(); }

// Returned memory has no particular alignment, as the offset advances by the exact byte count.
char* StringPool::alloc(uint32_t n) {
    if (n > StringPoolBlock::kDataSize) {
        char* area = static_cast<char*>(std::malloc(n));
        if (!area) return nullptr;
        BigStringPoolBlock* big = new (std::nothrow) BigStringPoolBlock(area);
        if (!big) {
            std::free(area);
            return nullptr;
        }
        // The block object's built-in data array is still unused, so it joins the spare list and
        // can later serve small strings, while its area holds the long one.
        spare_.append(big);
        return area;
    }
    // What is left of a block is abandoned when the request does not fit: with 1000 bytes used, a
    // request for 30 moves on and leaves 24 unused.
    if (!current_ || StringPoolBlock::kDataSize - current_->used < n) {
        StringPoolBlock* b;
        if (!spare_.isEmpty()) {
            // Spare blocks have used at 0, either freshly built or reset by trim, so filling can
            // start at the front.
            b = static_cast<StringPoolBlock*>(spare_.last());
            spare_.remove(b);
        } else {
            b = new (std::nothrow) StringPoolBlock;
            if (!b) return nullptr;
            ++blocksAllocated_;
        }
        blocks_.append(b);
        current_ = b;
    }
    char* p = current_->data + current_->used;
    current_->used += n;
    return p;
}

const char* StringPool::dup(const char* s) {
    size_t len = std::strlen(s) + 1;
    // Length 1 is just the terminator; the shared empty string saves an allocation.
    if (len == 1) return emptyString();
    char* p = alloc(uint32_t(len));
    if (!p) return nullptr;
    std::memcpy(p, s, len);
    return p;
}

const char* StringPool::dupInPlace(const char** ps) {
    const char* copy = dup(*ps);
    if (copy) *ps = copy;
    return copy;
}

void StringPool::trim() {
    while (ListLink* l = blocks_.last()) {
        blocks_.remove(l);
        // A block with an area of its own is deleted rather than recycled, which also releases its
        // long string. It must leave the list first.
        if (auto* big = dynamic_cast<BigStringPoolBlock*>(l)) {
            delete big;
        } else {
            static_cast<StringPoolBlock*>(l)->used = 0;
            spare_.append(l);
        }
    }
    // The former current block is now spare or deleted, so the next small request has to pick a
    // block anew.
    current_ = nullptr;
}

void StringPool::freeAll() {
    blocks_.destroyAll();
    spare_.destroyAll();
    current_ = nullptr;
}

static uint32_t listLength(const CircList& l) {
    uint32_t n = 0;
    CircList::Iter it(l);
    while (it.next()) ++n;
    return n;
}

uint32_t StringPool::blockCount() const { return listLength(blocks_); }
uint32_t StringPool::spareCount() const { return listLength(spare_); }

// ---------------------------------------------------------------------------

StringLookupTable::StringLookupTable(uint32_t tabSize)
    : entries_(tabSize / 4), tabSize_(tabSize ? tabSize : 1) {
    // The parentheses zero the array, which makes every bucket an empty chain. A size of at least
    // 1 keeps the modulo in insert and find defined.
    buckets_ = new Entry*[tabSize_]();
}

StringLookupTable::~StringLookupTable() { delete[] buckets_; }

uint32_t StringLookupTable::hash(const char* s) {
    uint32_t h = 0;
    if (!s) return 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
        h = (h << 5) ^ (h >> 27) ^ *p;
    return h;
}

// Relinks the existing entries into twice as many buckets without copying them, so Entry pointers
// stay valid. Chains are counted afresh because entries that shared a bucket may now part.
void StringLookupTable::grow() {
    const uint32_t oldSize = tabSize_;
    const uint32_t newSize = oldSize * 2;
    Entry** nb = new Entry*[newSize]();
    nChains_ = 0;
    for (uint32_t i = 0; i < oldSize; ++i) {
        Entry* e = buckets_[i];
        while (e) {
            Entry* next = e->next;
            uint32_t b = hash(e->key) % newSize;
            if (!nb[b]) ++nChains_;
            e->next = nb[b];
            nb[b] = e;
            e = next;
        }
    }
    delete[] buckets_;
    buckets_ = nb;
    tabSize_ = newSize;
    commonLog(0, "PtrLookup grow %d->%d\n", int(oldSize), int(newSize));
}

StringLookupTable::Entry* StringLookupTable::insert(const char* key) {
    if (!buckets_) buckets_ = new Entry*[tabSize_]();  // used again after a releasing empty
    // Counts used buckets, not entries: with 8 buckets, 6 in use give 24 > 24 and no growth, while
    // 7 give 28 > 24. This must precede the modulo, which depends on the final size.
    if (int64_t(nChains_) * 4 > int64_t(tabSize_) * 3) grow();
    const uint32_t b = hash(key) % tabSize_;
    Entry* e = entries_.add(Entry{key, nullptr});
    if (!buckets_[b]) ++nChains_;
    e->next = buckets_[b];
    buckets_[b] = e;
    ++nEntries_;
    return e;
}

const char* StringLookupTable::find(const char* key) const {
    if (!buckets_ || !key) return nullptr;
    for (Entry* e = buckets_[hash(key) % tabSize_]; e; e = e->next)
        if (std::strcmp(e->key, key) == 0) return e->key;
    return nullptr;
}

void StringLookupTable::empty(bool release) {
    // The figures are taken while the chains still exist. Minimum and maximum include empty
    // buckets, but the average divides by used ones and rounds down: 6 entries in 4 chains give 1.
    if (nEntries_ && buckets_) {
        uint32_t mn = UINT32_MAX, mx = 0;
        for (uint32_t i = 0; i < tabSize_; ++i) {
            uint32_t n = 0;
            for (Entry* e = buckets_[i]; e; e = e->next) ++n;
            if (n < mn) mn = n;
            if (n > mx) mx = n;
        }
        commonLog(0,
                  "StringLookupTable empty(): tabSize %d nEntries %d, nChains %d min %d max %d "
                  "avg %d\n",
                  int(tabSize_), int(nEntries_), int(nChains_), int(mn), int(mx),
                  int(nChains_ ? nEntries_ / nChains_ : 0));
    }
    if (release) {
        delete[] buckets_;
        buckets_ = nullptr;
    } else if (buckets_) {
        std::memset(buckets_, 0, sizeof(Entry*) * tabSize_);
    }
    // The buckets pointed at these entries, so both have to be emptied together.
    entries_.clear();
    nEntries_ = 0;
    nChains_ = 0;
}

// ---------------------------------------------------------------------------

HashedStringPool::HashedStringPool(uint32_t tabSize, HashedStringPool* parent)
    : parent_(parent), table_(tabSize) {}

const char* HashedStringPool::lookup(const char* s) const {
    // Parents go first, so a string they already hold is shared. A miss in intern adds to this
    // pool alone.
    if (parent_) {
        if (const char* p = parent_->lookup(s)) return p;
    }
    return table_.find(s);
}

const char* HashedStringPool::intern(const char* s) {
    if (const char* found = lookup(s)) return found;
    const size_t len = std::strlen(s) + 1;
    char* copy = alloc(uint32_t(len));
    if (!copy) return nullptr;
    std::memcpy(copy, s, len);
    // The pooled copy is inserted, not s, because the table keeps the pointer and the caller's
    // buffer may not last.
    table_.insert(copy);
    return copy;
}

void HashedStringPool::freeAll() {
    StringPool::freeAll();
    // Emptying after the text is gone works because empty follows the entry links and does not
    // read the keys. The bucket array is kept for reuse.
    table_.empty(false);
}

}  // namespace dbk
