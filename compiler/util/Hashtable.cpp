/*
 * Keeps entries in singly linked chains, one per bucket, and grows the bucket array when the entry
 * count reaches the threshold. Lookups compare the stored hash before calling equals, so a key's
 * hash and equality must not change while it is in the table. An enumerator works on its own copy
 * of the bucket array but shares the entries with the table. Null keys and values are refused,
 * which lets a null result mean "absent".
 */
#include "compiler/util/Hashtable.h"

#include "compiler/util/ContainerErrors.h"

namespace compiler {

// Recurses once per entry of the chain; the keys and values themselves are shared with the copy.
HashtableEntry* HashtableEntry::clone() const {
    return make<HashtableEntry>(hash, key, value, next ? next->clone() : nullptr);
}

// Stops at the head of the next non-empty bucket and leaves it in `entry`, so repeated calls do
// not skip anything.
bool HashtableEnumerator::hasMoreElements() {
    if (entry != nullptr) return true;
    while (index > 0) {
        entry = table[--index];
        if (entry != nullptr) return true;
    }
    return false;
}

Object* HashtableEnumerator::nextElement() {
    if (!hasMoreElements()) throw NoSuchElementError("HashtableEnumerator");
    HashtableEntry* e = entry;
    // The enumerator moves on before it answers, so the caller may remove the returned key from
    // the table without disturbing the walk.
    entry = e->next;
    return keys ? e->key : e->value;
}

Hashtable::Hashtable(int32_t initialCapacity, float loadFactor) : loadFactor(loadFactor) {
    // Written as a negated comparison so that a NaN load factor is refused too.
    if (initialCapacity <= 0 || !(loadFactor > 0.0f)) throw InvalidArgumentError();
    table.assign(static_cast<size_t>(initialCapacity), nullptr);
    // Truncated: 101 buckets at 0.75 give 75. A single bucket gives 0, so the first put grows the
    // table to 3 buckets before it stores anything.
    threshold = static_cast<int32_t>(static_cast<float>(initialCapacity) * loadFactor);
}

Enumeration* Hashtable::keys() { return make<HashtableEnumerator>(table, true); }
Enumeration* Hashtable::elements() { return make<HashtableEnumerator>(table, false); }

Object* Hashtable::get(const Object* key) const {
    if (key == nullptr) throw NullArgumentError();
    int32_t h = key->hashCode();
    for (HashtableEntry* e = table[bucket(h)]; e != nullptr; e = e->next) {
        if (e->hash == h && e->key->equals(key)) return e->value;
    }
    return nullptr;
}

bool Hashtable::containsKey(const Object* key) const {
    if (key == nullptr) throw NullArgumentError();
    int32_t h = key->hashCode();
    for (HashtableEntry* e = table[bucket(h)]; e != nullptr; e = e->next) {
        if (e->hash == h && e->key->equals(key)) return true;
    }
    return false;
}

// Scans the whole table, since values are not hashed.
bool Hashtable::contains(const Object* value) const {
    if (value == nullptr) throw NullArgumentError();
    for (size_t i = table.size(); i-- > 0;) {
        for (HashtableEntry* e = table[i]; e != nullptr; e = e->next) {
            if (e->value->equals(value)) return true;
        }
    }
    return false;
}

Object* Hashtable::put(Object* key, Object* value) {
    if (value == nullptr) throw NullArgumentError();
    if (key == nullptr) throw NullArgumentError();
    int32_t h = key->hashCode();
    int32_t b = bucket(h);
    for (HashtableEntry* e = table[b]; e != nullptr; e = e->next) {
        if (e->hash == h && e->key->equals(key)) {
            Object* old = e->value;
            e->value = value;
            return old;
        }
    }
    // Only a new key can grow the table; replacing a value returned above. After rehash the index
    // `b` is stale, so the insertion starts again, with the qualified call staying in this class's
    // put.
    if (count >= threshold) {
        rehash();
        return Hashtable::put(key, value);
    }
    table[b] = make<HashtableEntry>(h, key, value, table[b]);
    count++;
    return nullptr;
}

void Hashtable::rehash() {
    size_t oldCapacity = table.size();
    std::vector<HashtableEntry*> old = std::move(table);
    int32_t newCapacity = static_cast<int32_t>(oldCapacity * 2 + 1);
    threshold = static_cast<int32_t>(static_cast<float>(newCapacity) * loadFactor);
    table.assign(static_cast<size_t>(newCapacity), nullptr);
    // The entries are relinked, not copied, and the stored hashes spare calls to hashCode. `next`
    // is saved first because linking an entry into its new bucket overwrites that field.
    for (size_t i = oldCapacity; i-- > 0;) {
        for (HashtableEntry* e = old[i]; e != nullptr;) {
            HashtableEntry* next = e->next;
            int32_t b = bucket(e->hash);
            e->next = table[b];
            table[b] = e;
            e = next;
        }
    }
}

Object* Hashtable::remove(const Object* key) {
    if (key == nullptr) throw NullArgumentError();
    int32_t h = key->hashCode();
    int32_t b = bucket(h);
    HashtableEntry* prev = nullptr;
    for (HashtableEntry* e = table[b]; e != nullptr; prev = e, e = e->next) {
        if (e->hash == h && e->key->equals(key)) {
            // The removed entry keeps its own `next`, so a walk standing on it can still go on.
            if (prev != nullptr) prev->next = e->next; else table[b] = e->next;
            count--;
            return e->value;
        }
    }
    return nullptr;
}

// The capacity and threshold stay as they have grown.
void Hashtable::clear() {
    for (size_t i = table.size(); i-- > 0;) table[i] = nullptr;
    count = 0;
}

Hashtable* Hashtable::clone() const {
    Hashtable* t = make<Hashtable>(static_cast<int32_t>(table.size()), loadFactor);
    t->count = count;
    t->threshold = threshold;
    for (size_t i = 0; i < table.size(); i++) t->table[i] = table[i] ? table[i]->clone() : nullptr;
    return t;
}

std::string Hashtable::toString() const {
    // Two enumerators over the same buckets advance in step, which pairs each key with its own
    // value; `count` bounds the loop.
    HashtableEnumerator k(table, true);
    HashtableEnumerator v(table, false);
    std::string text = "{";
    for (int32_t i = 0; i < count; i++) {
        if (i > 0) text += ", ";
        Object* key = k.nextElement();
        Object* value = v.nextElement();
        text += key->toString() + "=" + value->toString();
    }
    return text + "}";
}

}  // namespace compiler
