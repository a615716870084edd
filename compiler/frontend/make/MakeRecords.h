// The records of the make graph (packages, sources, classes, the classes a
// class uses and the members it defines or uses) and the three errors that
// unwind a make step after its failure was reported. The make engine and the
// dependency-file reader and writer fill the fields directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/util/Object.h"
#include "platform/FileTime.h"

namespace compiler {

class Name;
class Storage;
class ClassObj;

// A table keyed by pointer identity that keeps its entries in the order they
// were first entered, so that dumps, messages and dependency files come out
// the same from run to run. Most tables of a make are small (the members a
// class uses of one import, the members it defines): up to `linearLimit`
// entries are searched in place, and only a larger table keeps a hash index,
// made when it first grows past the limit. The index is open addressed (key
// and position side by side, probed in line): the make looks up every class
// and package by it, and a node per entry cost a cache miss and an
// allocation each.
template <class K, class V>
class OrderedTable {
public:
    static constexpr size_t linearLimit = 32;

    OrderedTable() = default;
    explicit OrderedTable(size_t capacity) : capacity_(capacity) { entries_.reserve(capacity); }

    V get(K key) const {
        size_t at = find(key);
        return at == npos ? V() : entries_[at].second;
    }
    bool containsKey(K key) const { return find(key) != npos; }
    void put(K key, V value) {
        size_t at = find(key);
        if (at != npos) {
            entries_[at].second = value;
            return;
        }
        entries_.emplace_back(key, value);
        if (indexed()) insertSlot(key, entries_.size() - 1);
        else if (entries_.size() > linearLimit) buildIndex();
    }
    void remove(K key) {
        size_t at = find(key);
        if (at == npos) return;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        if (!indexed()) return;
        eraseSlot(slotOf(key));
        used_--;
        for (size_t i = at; i < entries_.size(); i++) slots_[slotOf(entries_[i].first)].at = static_cast<uint32_t>(i);
    }
    void clear() {
        entries_.clear();
        slots_.reset();
        mask_ = 0;
        used_ = 0;
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // A copy of the values, safe to walk while the table changes.
    std::vector<V> values() const {
        std::vector<V> r;
        r.reserve(entries_.size());
        for (const auto& e : entries_) r.push_back(e.second);
        return r;
    }
    // The entries in order, for walks that do not change the table.
    const std::vector<std::pair<K, V>>& entries() const { return entries_; }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);
    static constexpr uint32_t freeSlot = ~uint32_t{0};
    struct Slot {
        K key;
        uint32_t at;
    };

    size_t home(K key) const {
        // Fibonacci hashing: the low bits of a pointer are alike.
        uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & mask_;
    }
    // The slot that holds the key, which is in the index.
    size_t slotOf(K key) const {
        size_t i = home(key);
        while (slots_[i].key != key || slots_[i].at == freeSlot) i = (i + 1) & mask_;
        return i;
    }
    size_t find(K key) const {
        if (!indexed()) {
            for (size_t i = 0; i < entries_.size(); i++) {
                if (entries_[i].first == key) return i;
            }
            return npos;
        }
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.at == freeSlot) return npos;
            if (s.key == key) return s.at;
        }
    }
    // Indexes the entry just entered at `at`.
    void insertSlot(K key, size_t at) {
        // A new index takes every entry, this one too.
        if (2 * (used_ + 1) > mask_ + 1) return grow(2 * (mask_ + 1));
        size_t i = home(key);
        while (slots_[i].at != freeSlot) i = (i + 1) & mask_;
        slots_[i] = Slot{key, static_cast<uint32_t>(at)};
        used_++;
    }
    // Empties slot i, moving back the keys after it that probed past it.
    void eraseSlot(size_t i) {
        for (size_t j = (i + 1) & mask_; slots_[j].at != freeSlot; j = (j + 1) & mask_) {
            size_t k = home(slots_[j].key);
            bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].at = freeSlot;
    }
    void grow(size_t slots) {
        size_t n = 64;
        while (n < slots) n *= 2;
        slots_ = std::make_unique<Slot[]>(n);
        mask_ = n - 1;
        used_ = 0;
        for (size_t i = 0; i < n; i++) slots_[i].at = freeSlot;
        for (size_t i = 0; i < entries_.size(); i++) {
            size_t h = home(entries_[i].first);
            while (slots_[h].at != freeSlot) h = (h + 1) & mask_;
            slots_[h] = Slot{entries_[i].first, static_cast<uint32_t>(i)};
            used_++;
        }
    }
    void buildIndex() { grow(2 * std::max(capacity_, entries_.size())); }

    bool indexed() const { return slots_ != nullptr; }

    size_t capacity_ = 0;
    std::vector<std::pair<K, V>> entries_;
    // Made only for a large table: most tables never need one.
    std::unique_ptr<Slot[]> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

// One member a class defines or uses, with its fingerprint.
class Sym : public Object {
public:
    Name* name = nullptr;
    int32_t fprint = 0;
    std::string toString() const override;
};

using SymTable = OrderedTable<Name*, Sym*>;

class ClassNode;

// The members a class uses of one import. Read from a dependency file, the
// list stays the file's bytes (checked when the file was loaded) until it is
// first looked at: most makes never look at the lists of unchanged classes.
class RefTable {
public:
    using Bytes = std::vector<int8_t>;

    SymTable* get() const {
        if (raw_) decode();
        return table_.get();
    }
    SymTable* operator->() const { return get(); }
    SymTable& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    RefTable& operator=(std::unique_ptr<SymTable> table) {
        raw_.reset();
        table_ = std::move(table);
        return *this;
    }
    void reset() { *this = nullptr; }
    // The list as the file held it, count first, while it is undecoded and
    // names each member once (so that it is also what writing the decoded
    // table would give); else empty.
    std::pair<const int8_t*, size_t> undecodedBytes() const {
        if (!raw_ || length_ < 0) return {nullptr, 0};
        return {raw_->data() + at_, static_cast<size_t>(length_)};
    }
    // The list whose count begins at `at` in `raw` and takes `length` bytes;
    // a negative length for a list that names a member twice.
    void setUndecoded(std::shared_ptr<const Bytes> raw, int32_t at, int32_t length) {
        table_.reset();
        raw_ = std::move(raw);
        at_ = at;
        length_ = length;
    }

private:
    void decode() const;

    mutable std::unique_ptr<SymTable> table_;
    mutable std::shared_ptr<const Bytes> raw_;
    int32_t at_ = 0;
    int32_t length_ = 0;
};

// One class that a class uses: its date and fingerprint when the user was
// last compiled or checked against it, and the members the user refers to.
class Imp : public Object {
public:
    Name* name = nullptr;
    // The class's node, once looked up (nodes live as long as the engine's
    // graph).
    ClassNode* node = nullptr;
    int64_t date = 0;
    int32_t fprint = 0;
    RefTable varrefs;
    RefTable funrefs;
    std::string toString() const override;
};

using ImpTable = OrderedTable<Name*, Imp*>;

class SourceNode;

class ClassNode : public Object {
public:
    int32_t state = 0;
    int32_t valid = 0;
    int32_t recompileReason = 0;
    Name* name = nullptr;
    std::string sname;
    Name* shortName = nullptr;
    Name* packageName = nullptr;
    Storage* store = nullptr;
    SourceNode* source = nullptr;
    int64_t date = 0;
    int64_t sourceDate = 0;
    Name* sourceName = nullptr;
    // The store whose file date was last read, the date, and the make that
    // read it (its start session).
    Storage* datedStore = nullptr;
    int64_t storeDate = 0;
    int32_t datedSession = 0;
    // The make (its start session) that last wrote the class file. Stamps
    // count in two seconds: a file written again within them keeps its
    // stamp, so in that make an equal date proves nothing.
    int32_t writtenSession = 0;
    // The date and print the class had before the make that last wrote it
    // (writtenSession) dropped its records: what users checked by earlier
    // makes may have seen. A date of 0: that make wrote the class first.
    int64_t dateBefore = 0;
    int32_t printBefore = 0;
    int32_t printSession = 0;
    // The direct supertypes the class had before the make first dropped its
    // records (known when that make is supersSession), and the make whose
    // compile gave the class other supertypes, directly or through a
    // superclass or interface (hierarchyChanged).
    std::vector<Name*> oldSupers;
    int32_t supersSession = 0;
    int32_t hierarchyChanged = 0;
    // What users may do with the class without using a member of it (its
    // access, static, final, abstract, interface): as the class file the
    // make modsSession first replaced gave it (-1: unknown), and as the
    // class file modsStore gives it. Kept in memory only; a later make
    // tells such a change by the class's print.
    int32_t modsBefore = -1;
    int32_t modsSession = 0;
    Storage* modsStore = nullptr;
    int32_t modsOfStore = -1;
    bool inOutDir = false;
    ClassObj* classObj = nullptr;
    bool defsCached = false;
    int32_t fprint = 0;
    std::unique_ptr<SymTable> vardefs;
    std::unique_ptr<SymTable> fundefs;
    bool impsCached = false;
    bool refsCached = false;
    std::unique_ptr<ImpTable> imps;
    Imp* superclass = nullptr;
    std::unique_ptr<std::vector<Imp*>> interfaces;
    std::string toString() const override { return sname; }
};

class SourceNode : public Object {
public:
    int32_t valid = 0;
    std::string path;
    Name* name = nullptr;
    Name* packageName = nullptr;
    std::vector<Name*> classDefs;
    std::vector<Name*> packageRefs;
    Storage* store = nullptr;
    int64_t date = 0;
    // A plain file whose stamp lay in the unit its make began in (or later):
    // its modification time to the nanosecond when that make (readSession)
    // validated it, and the path it was read from. Kept in memory only.
    int32_t readSession = 0;
    int64_t readSeconds = 0;
    int64_t readNanoseconds = 0;
    std::string readPath;
    std::string toString() const override { return path; }
};

class PackageNode : public Object {
public:
    int32_t state = 0;
    bool found = false;
    int32_t scanned = 0;
    int32_t listed = 0;
    bool stable = false;
    bool unchecked = false;
    int64_t dateOffset = 0;
    bool impsCached = false;
    bool refsCached = false;
    bool isNew = false;
    bool makeAllCl = false;
    bool sourceMissing = false;
    Name* name = nullptr;
    std::string sname;
    OrderedTable<Name*, SourceNode*> sources;
    OrderedTable<Name*, ClassNode*> classes;
    // The dependency file the node was loaded from, when its member lists
    // keep its bytes: the bytes, the file's path and its version at the
    // load. Storing a record compares it with these bytes while the file is
    // still that version.
    std::shared_ptr<const std::vector<int8_t>> loadedBytes;
    std::string loadedPath;
    platform::FileVersion loadedVersion;
    std::string toString() const override { return sname; }
};

// A make step that cannot go on after its failure was reported (or after a
// refusal of the host); the make's top level ends the make without a message.
class DeepMakeError : public std::exception {
public:
    const char* what() const noexcept override { return "DeepMakeError"; }
};

// A class that the engine could not load for its own analysis; carries why.
class DeepMakeLoadError : public std::runtime_error {
public:
    explicit DeepMakeLoadError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace compiler
