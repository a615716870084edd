/*
 * Keeps a second index beside the hash table, from each owner to the keys of its classes, so that
 * the classes of one owner are found without walking every entry. An override that changes an
 * entry takes the old one out of the index first, then changes the base table, and put files the
 * entry found afterwards. The index holds keys only; ownedBy goes back to the table for the values
 * and for their order.
 */
#include "compiler/symtab/ClassTable.h"

#include <algorithm>
#include <tuple>

#include "compiler/symtab/Obj.h"

namespace compiler {

HashtableEntry* ClassTable::entryOf(const Object* key) const {
    if (key == nullptr || table.empty()) return nullptr;
    int32_t h = key->hashCode();
    for (HashtableEntry* e = table[static_cast<size_t>(bucket(h))]; e != nullptr; e = e->next)
        if (e->hash == h && e->key->equals(key)) return e;
    return nullptr;
}

void ClassTable::file(HashtableEntry* e) {
    auto* c = dynamic_cast<ClassObj*>(e->value);
    if (c == nullptr) return;
    byOwner_[c->owner].insert(e->key);
    ownerOfKey_[e->key] = c->owner;
}

void ClassTable::unfile(HashtableEntry* e) {
    // Goes by the owner noted when the entry was filed, not by the class's present owner, which
    // may have changed since and would lead to the wrong set.
    auto it = ownerOfKey_.find(e->key);
    if (it == ownerOfKey_.end()) return;
    auto owned = byOwner_.find(it->second);
    if (owned != byOwner_.end()) {
        owned->second.erase(e->key);
        if (owned->second.empty()) byOwner_.erase(owned);
    }
    ownerOfKey_.erase(it);
}

Object* ClassTable::put(Object* key, Object* value) {
    if (HashtableEntry* old = entryOf(key)) unfile(old);
    Object* old = Hashtable::put(key, value);
    // Looks the entry up again, so that the index holds the very key object the table holds;
    // ownedBy compares keys by address.
    if (HashtableEntry* e = entryOf(key)) file(e);
    return old;
}

Object* ClassTable::remove(const Object* key) {
    if (HashtableEntry* e = entryOf(key)) unfile(e);
    return Hashtable::remove(key);
}

void ClassTable::clear() {
    byOwner_.clear();
    ownerOfKey_.clear();
    Hashtable::clear();
}

std::vector<ClassObj*> ClassTable::ownedBy(const Obj* owner) const {
    // Ordered as forEachValue walks the table: buckets from the last, each
    // bucket's entries from its head.
    std::vector<std::tuple<size_t, size_t, ClassObj*>> found;
    auto take = [&](const Obj* o) {
        auto owned = byOwner_.find(o);
        if (owned == byOwner_.end()) return;
        for (const Object* key : owned->second) {
            auto b = static_cast<size_t>(bucket(key->hashCode()));
            size_t at = 0;
            for (HashtableEntry* e = table[b]; e != nullptr; e = e->next, at++) {
                if (e->key != key) continue;
                if (auto* c = dynamic_cast<ClassObj*>(e->value)) found.emplace_back(b, at, c);
                break;
            }
        }
    };
    take(owner);
    // With a null owner the first call has already taken the ownerless classes; a second would
    // list them twice.
    if (owner != nullptr) take(nullptr);
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        if (std::get<0>(x) != std::get<0>(y)) return std::get<0>(x) > std::get<0>(y);
        return std::get<1>(x) < std::get<1>(y);
    });
    std::vector<ClassObj*> out;
    out.reserve(found.size());
    for (const auto& f : found) out.push_back(std::get<2>(f));
    return out;
}

}  // namespace compiler
