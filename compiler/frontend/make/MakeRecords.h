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
// made when it first grows past the limit.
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
        if (indexed()) index_->emplace(key, entries_.size() - 1);
        else if (entries_.size() > linearLimit) buildIndex();
    }
    void remove(K key) {
        size_t at = find(key);
        if (at == npos) return;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
        if (!indexed()) return;
        index_->erase(key);
        for (size_t i = at; i < entries_.size(); i++) (*index_)[entries_[i].first] = i;
    }
    void clear() {
        entries_.clear();
        index_.reset();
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

    size_t find(K key) const {
        if (!indexed()) {
            for (size_t i = 0; i < entries_.size(); i++) {
                if (entries_[i].first == key) return i;
            }
            return npos;
        }
        auto it = index_->find(key);
        return it == index_->end() ? npos : it->second;
    }
    void buildIndex() {
        if (!index_) index_ = std::make_unique<std::unordered_map<K, size_t>>();
        index_->reserve(std::max(capacity_, 2 * entries_.size()));
        for (size_t i = 0; i < entries_.size(); i++) index_->emplace(entries_[i].first, i);
    }

    bool indexed() const { return index_ && !index_->empty(); }

    size_t capacity_ = 0;
    std::vector<std::pair<K, V>> entries_;
    // Made only for a large table: most tables never need one.
    std::unique_ptr<std::unordered_map<K, size_t>> index_;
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
