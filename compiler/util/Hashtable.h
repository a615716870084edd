// The compiler's own hash table from objects to objects, keyed by the keys'
// hashCode and equals. Enumeration walks the buckets from the highest down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/util/Enumeration.h"
#include "compiler/util/Object.h"

namespace compiler {

class HashtableEntry : public Object {
public:
    int32_t hash;
    Object* key;
    Object* value;
    HashtableEntry* next;
    HashtableEntry(int32_t hash, Object* key, Object* value, HashtableEntry* next)
        : hash(hash), key(key), value(value), next(next) {}
    // A copy of this entry and the rest of its chain.
    HashtableEntry* clone() const;
};

class HashtableEnumerator : public Object, public Enumeration {
public:
    bool keys;
    int32_t index;
    std::vector<HashtableEntry*> table;  // the bucket array current when made
    HashtableEntry* entry = nullptr;
    HashtableEnumerator(const std::vector<HashtableEntry*>& table, bool keys)
        : keys(keys), index(static_cast<int32_t>(table.size())), table(table) {}
    bool hasMoreElements() override;
    // Raises NoSuchElementError "HashtableEnumerator" past the end.
    Object* nextElement() override;
};

class Hashtable : public Object {
public:
    std::vector<HashtableEntry*> table;
    int32_t count = 0;
    int32_t threshold;
    float loadFactor;

    Hashtable(int32_t initialCapacity, float loadFactor);
    explicit Hashtable(int32_t initialCapacity) : Hashtable(initialCapacity, 0.75f) {}
    Hashtable() : Hashtable(101, 0.75f) {}

    virtual int32_t size() const { return count; }
    virtual bool isEmpty() const { return count == 0; }
    virtual Enumeration* keys();
    virtual Enumeration* elements();
    virtual Object* get(const Object* key) const;
    virtual Object* put(Object* key, Object* value);
    virtual Object* remove(const Object* key);
    virtual bool contains(const Object* value) const;
    virtual bool containsKey(const Object* key) const;
    virtual void rehash();
    virtual void clear();

    // Calls `f` with each value in the order of `elements()`, and with its
    // view of the table: the buckets as they were at the start, each entry's
    // successor read before `f` runs. The copy of the buckets lives only for
    // the walk, where an enumerator's would stay in the zone.
    template <class F>
    void forEachValue(F&& f) const {
        const std::vector<HashtableEntry*> heads = table;
        for (size_t i = heads.size(); i-- > 0;) {
            for (HashtableEntry* e = heads[i]; e != nullptr;) {
                HashtableEntry* next = e->next;
                f(e->value);
                e = next;
            }
        }
    }

    int32_t capacity() const { return static_cast<int32_t>(table.size()); }
    Hashtable* clone() const;
    std::string toString() const override;

    // Entries are zone objects; a table lives in the zone of its creator.
protected:
    int32_t bucket(int32_t hash) const {
        return static_cast<int32_t>(static_cast<uint32_t>(hash & 0x7FFFFFFF) % table.size());
    }
};

}  // namespace compiler
