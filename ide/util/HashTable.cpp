/*
 * Implements the string hash and the three tables as thin layers over HashCore. Lookups and
 * changes go straight to the core, which hands a replaced or removed value back through an `old`
 * variable; that variable's initial empty value is what callers get for an absent key. Searches by
 * value walk the entries with ForEach, while enumerations wrap a Cursor in a counted object that
 * picks the key or the value of each entry.
 */
#include "ide/util/HashTable.h"

#include "ide/util/StringList.h"
#include "platform/Assert.h"

namespace ide {

int32_t JavaStringHash(std::string_view key) {
    uint32_t h = 0;  // unsigned arithmetic wraps like the signed 32-bit original
    // Read as unsigned so that bytes above 127 hash alike whether char is signed or not.
    const auto* p = reinterpret_cast<const unsigned char*>(key.data());
    size_t len = key.size();
    if (len < 16) {
        // For "ab" this gives 97 * 37 + 98 = 3687.
        for (size_t i = 0; i < len; ++i) h = h * 37u + p[i];
    } else {
        // Longer keys are sampled, which takes 8 to 12 bytes: 16 bytes give a step of 2 and 8
        // samples, 23 bytes a step of 2 and 12 samples. Keys that differ just in skipped bytes get
        // the same hash and are told apart by the full key comparison.
        size_t skip = len / 8;
        size_t off = 0;
        for (long left = static_cast<long>(len); left > 0; left -= static_cast<long>(skip), off += skip)
            h = h * 39u + p[off];
    }
    return static_cast<int32_t>(h);
}

namespace {

// Adapts a Cursor to one of the enumeration interfaces. Pick turns an entry into the returned
// element, which is a copy, because the entry reference lasts just until the next step.
template <class V, class Out, class Iface, class Pick>
class Enumerator : public platform::ComObject<Iface> {
public:
    Enumerator(typename HashCore<V>::Cursor cursor, Pick pick) : cursor_(std::move(cursor)), pick_(pick) {}
    bool HasMoreElements() override { return cursor_.HasMore(); }
    Out NextElement() override { return pick_(cursor_.Next()); }

private:
    typename HashCore<V>::Cursor cursor_;
    Pick pick_;
};

// V, Out and Iface are named by the caller; Pick is deduced, as a lambda's type cannot be written
// out.
template <class V, class Out, class Iface, class Pick>
ComPtr<Iface> MakeEnum(const HashCore<V>& core, Pick pick) {
    return ComPtr<Iface>(new Enumerator<V, Out, Iface, Pick>(core.MakeCursor(), pick));
}

using StrEntry = HashCore<std::string>::Entry;
using OrdEntry = HashCore<int32_t>::Entry;
using IfEntry = HashCore<ComPtr<IInterface>>::Entry;

}  // namespace

// ---- StringHashtable ----

StringHashtable::StringHashtable(const StringList* source, int capacity, int loadFactor) : core_(capacity, loadFactor) {
    if (source) PutStrings(*source);
}

std::string StringHashtable::Get(std::string_view key) {
    const auto* e = core_.Find(key);
    // An absent key reads like a stored empty string; ContainsKey tells them apart.
    return e ? e->value : std::string();
}

std::string StringHashtable::Put(std::string_view key, std::string_view value) {
    std::string old;
    core_.Put(key, std::string(value), old);
    return old;
}

std::string StringHashtable::Remove(std::string_view key) {
    std::string old;
    core_.Remove(key, old);
    return old;
}

bool StringHashtable::KeyOf(std::string_view value, std::string& key) {
    bool found = false;
    // A linear search through the table. When several keys share the value, the first in
    // enumeration order wins; `key` is left unchanged when none has it.
    core_.ForEach([&](const StrEntry& e) {
        if (e.value == value) {
            key = e.key;
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

bool StringHashtable::Contains(std::string_view value) {
    std::string k;
    return KeyOf(value, k);
}

ComPtr<IEnumeration> StringHashtable::Elements() {
    return MakeEnum<std::string, std::string, IEnumeration>(core_, [](const StrEntry& e) { return e.value; });
}

ComPtr<IEnumeration> StringHashtable::Keys() {
    return MakeEnum<std::string, std::string, IEnumeration>(core_, [](const StrEntry& e) { return e.key; });
}

void StringHashtable::PutStrings(const StringList& strings) {
    // A string that occurs twice in the list ends up as one entry.
    for (int i = 0; i < strings.Count(); ++i) Put(strings.Get(i), strings.Get(i));
}

void StringHashtable::PutAll(IStringDictionary* dictionary) {
    if (!dictionary) return;
    auto keys = dictionary->Keys();
    while (keys->HasMoreElements()) {
        std::string k = keys->NextElement();
        // Overwrites the value of a key this table already has.
        Put(k, dictionary->Get(k));
    }
}

void StringHashtable::AddElementsTo(StringList& strings) {
    // Appends in enumeration order and does not clear the list first.
    core_.ForEach([&](const StrEntry& e) {
        strings.Add(e.value);
        return true;
    });
}

// ---- OrdHashtable ----

ComPtr<IOrdEnumeration> OrdHashtable::Elements() const {
    return MakeEnum<int32_t, int32_t, IOrdEnumeration>(core_, [](const OrdEntry& e) { return e.value; });
}

ComPtr<IOrdEnumeration> OrdHashtable::Keys() const {
    TW_ASSERT_MSG(false, "quarry1\\src\\win32\\Util\\HashTable1: Keys is not supported");
    // Reached when the assertion lets execution continue; the caller then gets null.
    return nullptr;
}

int32_t OrdHashtable::Get(std::string_view key) const {
    const auto* e = core_.Find(key);
    // 0 for an absent key, the same answer as for a stored 0.
    return e ? e->value : 0;
}

int32_t OrdHashtable::Put(std::string_view key, int32_t value) {
    int32_t old = 0;
    core_.Put(key, value, old);
    return old;
}

int32_t OrdHashtable::Remove(std::string_view key) {
    int32_t old = 0;
    core_.Remove(key, old);
    return old;
}

bool OrdHashtable::Contains(int32_t value) const {
    // 0 stands for "no value", so asking for it is treated like a null argument.
    if (value == 0) throw ENullPointerException();
    bool found = false;
    core_.ForEach([&](const OrdEntry& e) {
        // Overwritten at each visit, but the walk stops at the first match, so a true result
        // survives.
        found = e.value == value;
        return !found;
    });
    return found;
}

// ---- Hashtable ----

ComPtr<IInterface> Hashtable::Get(std::string_view key) {
    const auto* e = core_.Find(key);
    // Null for an absent key and also for a key stored with a null value.
    return e ? e->value : nullptr;
}

ComPtr<IInterface> Hashtable::Put(std::string_view key, IInterface* value) {
    ComPtr<IInterface> old;
    core_.Put(key, ComPtr<IInterface>(value), old);
    return old;
}

ComPtr<IInterface> Hashtable::Remove(std::string_view key) {
    ComPtr<IInterface> old;
    core_.Remove(key, old);
    return old;
}

bool Hashtable::KeyOf(IInterface* value, std::string& key) {
    bool found = false;
    core_.ForEach([&](const IfEntry& e) {
        // Compares pointers, not contents: an equal but separate object does not match. A null
        // value finds an entry stored with null.
        if (e.value.Get() == value) {
            key = e.key;
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

bool Hashtable::Contains(IInterface* value) {
    std::string k;
    return KeyOf(value, k);
}

ComPtr<IInterfaceEnumeration> Hashtable::Elements() {
    // Each element is a ComPtr of its own, so it stays valid after the enumeration has moved on.
    return MakeEnum<ComPtr<IInterface>, ComPtr<IInterface>, IInterfaceEnumeration>(
        core_, [](const IfEntry& e) { return e.value; });
}

}  // namespace ide
