// The chained hash table behind the IDE's three hash tables: the Java 1.1
// string hash, growth to 2n+1 buckets, and enumeration from the highest bucket
// down, each chain from its head. The order is visible to users (directory
// listings), so it is kept exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ide {

// Thrown by the HashCore constructor for a capacity or load factor of zero or less.
class EIllegalArgumentException : public std::runtime_error {
public:
    EIllegalArgumentException() : std::runtime_error("") {}
};
class ENullPointerException : public std::runtime_error {
public:
    ENullPointerException() : std::runtime_error("") {}
};
// Thrown by Cursor::Next when the enumeration has no entry left.
class ENoSuchElementException : public std::runtime_error {
public:
    explicit ENoSuchElementException(const std::string& m = "HashtableEnumerator") : std::runtime_error(m) {}
};

// Java 1.1 String.hashCode over the key's bytes (taken unsigned).
int32_t JavaStringHash(std::string_view key);

// Each bucket heads a singly linked chain of entries. Both the array and the entries are held by
// shared_ptr, so a Cursor can hold on to them independently of the table.
template <class V>
class HashCore {
public:
    struct Entry {
        // Kept so that Rehash need not hash the key again and lookups can reject most mismatches
        // before comparing strings.
        int32_t hash;
        std::string key;
        V value;
        std::shared_ptr<Entry> next;
    };
    using EntryPtr = std::shared_ptr<Entry>;
    using Buckets = std::vector<EntryPtr>;

    HashCore(int capacity, int loadFactor) {
        if (capacity <= 0 || loadFactor <= 0) throw EIllegalArgumentException();
        loadFactor_ = loadFactor;
        buckets_ = std::make_shared<Buckets>(static_cast<size_t>(capacity));
        // The number of entries the table takes before it grows: 101 buckets at 75 percent give
        // 75, so the 76th new key triggers a Rehash. One bucket at 75 percent gives 0, and the
        // first Put grows the table to 3. The 64-bit product cannot overflow.
        threshold_ = static_cast<int>(static_cast<int64_t>(capacity) * loadFactor / 100);
    }
    ~HashCore() { Clear(); }
    HashCore(const HashCore&) = delete;
    HashCore& operator=(const HashCore&) = delete;

    int Size() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int Capacity() const { return static_cast<int>(buckets_->size()); }
    int Threshold() const { return threshold_; }

    // Returns null for an absent key. The entry belongs to the table; Rehash relinks entries
    // without copying them, so the pointer holds until the entry is removed or the table is
    // cleared.
    const Entry* Find(std::string_view key) const {
        int32_t h = JavaStringHash(key);
        for (const Entry* e = (*buckets_)[Index(h, buckets_->size())].get(); e; e = e->next.get())
            if (e->hash == h && e->key == key) return e;
        return nullptr;
    }

    // Puts the value; true and the old value in `old` when the key was present.
    bool Put(std::string_view key, V value, V& old) {
        int32_t h = JavaStringHash(key);
        // Runs again after a Rehash, because the key's bucket index depends on the bucket count.
        for (;;) {
            size_t i = Index(h, buckets_->size());
            for (Entry* e = (*buckets_)[i].get(); e; e = e->next.get()) {
                if (e->hash == h && e->key == key) {
                    old = std::move(e->value);
                    e->value = std::move(value);
                    return true;
                }
            }
            // Tested after the search, so replacing the value of a present key does not grow the
            // table.
            if (count_ < threshold_) {
                // The new entry becomes the head of its chain and is thus enumerated before older
                // entries of the same bucket. `old` is left untouched.
                auto e = std::make_shared<Entry>(Entry{h, std::string(key), std::move(value), (*buckets_)[i]});
                (*buckets_)[i] = std::move(e);
                ++count_;
                return false;
            }
            Rehash();
        }
    }

    bool Remove(std::string_view key, V& old) {
        int32_t h = JavaStringHash(key);
        // Points at the link that leads to the entry, so the head and a later entry are unlinked
        // in the same way.
        EntryPtr* link = &(*buckets_)[Index(h, buckets_->size())];
        while (*link) {
            if ((*link)->hash == h && (*link)->key == key) {
                old = std::move((*link)->value);
                *link = (*link)->next;
                --count_;
                return true;
            }
            link = &(*link)->next;
        }
        return false;
    }

    void Rehash() {
        size_t newCap = 2 * buckets_->size() + 1;
        auto fresh = std::make_shared<Buckets>(newCap);
        threshold_ = static_cast<int>(static_cast<int64_t>(newCap) * loadFactor_ / 100);
        // Walks in enumeration order and pushes each entry on the head of its new chain. Entries
        // that meet again in one new bucket therefore come out in reverse order; changing either
        // direction would change the visible listing order.
        for (size_t b = buckets_->size(); b-- > 0;) {
            EntryPtr e = std::move((*buckets_)[b]);
            while (e) {
                // Taken before e->next is overwritten, or the rest of the old chain would be lost.
                EntryPtr next = std::move(e->next);
                size_t i = Index(e->hash, newCap);
                e->next = std::move((*fresh)[i]);
                (*fresh)[i] = std::move(e);
                e = std::move(next);
            }
        }
        buckets_ = std::move(fresh);
    }

    // The bucket count and threshold stay as they are, so a grown table does not shrink.
    void Clear() {
        for (auto& head : *buckets_) {
            // Unlink chains one entry at a time so long chains never recurse.
            EntryPtr e = std::move(head);
            while (e) e = std::move(e->next);
        }
        count_ = 0;
    }

    // Visits entries in enumeration order; stops when fn returns false.
    template <class F>
    void ForEach(F&& fn) const {
        // Counting the visited entries ends the walk once the last one is seen, without scanning
        // the remaining empty buckets. fn must not add or remove entries, as the walk follows
        // plain pointers.
        int seen = 0;
        for (size_t b = buckets_->size(); b-- > 0 && seen < count_;)
            for (const Entry* e = (*buckets_)[b].get(); e && seen < count_; e = e->next.get(), ++seen)
                if (!fn(*e)) return;
    }

    // Walks the bucket array current at its creation.
    class Cursor {
    public:
        // The size is read from the member, since b has been moved from; this needs buckets_
        // declared before index_.
        explicit Cursor(std::shared_ptr<Buckets> b) : buckets_(std::move(b)), index_(buckets_->size()) {}
        // May be called repeatedly: it stays on the current entry until Next takes it.
        bool HasMore() {
            if (current_) return true;
            while (index_ > 0) {
                --index_;
                if ((*buckets_)[index_]) {
                    current_ = (*buckets_)[index_];
                    return true;
                }
            }
            return false;
        }
        const Entry& Next() {
            if (!current_ && !HasMore()) throw ENoSuchElementException();
            // Keeps the returned entry alive, so the reference holds until the following Next even
            // if the table drops the entry.
            last_ = current_;
            current_ = current_->next;
            return *last_;
        }

    private:
        std::shared_ptr<Buckets> buckets_;
        size_t index_;
        EntryPtr current_, last_;
    };
    Cursor MakeCursor() const { return Cursor(buckets_); }

    // Clears the sign bit so that negative hashes give a valid index: -1 becomes 0x7FFFFFFF, which
    // is bucket 33 of 101.
    static size_t Index(int32_t h, size_t cap) { return static_cast<size_t>(static_cast<uint32_t>(h) & 0x7FFFFFFFu) % cap; }

private:
    std::shared_ptr<Buckets> buckets_;
    int count_ = 0;
    int threshold_ = 0;
    int loadFactor_ = 75;
};

}  // namespace ide
