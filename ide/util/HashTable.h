// The IDE's hash tables with string keys: string values (StringHashtable),
// 32-bit integer values (OrdHashtable) and interface values (Hashtable).
// Default capacity 101, load factor 75 percent, growth to 2n+1 buckets; see
// HashCore.h for the hash and the enumeration order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ide/util/HashCore.h"
#include "platform/Com.h"

namespace ide {

class StringList;
using platform::ComPtr;
using platform::Guid;
using platform::IInterface;

// Walks strings once from start to end; there is no way to reset it. Asking HasMoreElements does
// not advance it. The tables' implementation throws ENoSuchElementException from NextElement at
// the end.
struct IEnumeration : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{70449A60-07C0-11D1-AE96-0020AF32BB01}");
    virtual bool HasMoreElements() = 0;
    virtual std::string NextElement() = 0;
};

// The integer counterpart. A stored 0 is returned like other values, so a loop must end on
// HasMoreElements and not on a 0.
struct IOrdEnumeration : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{70449A61-07C0-11D1-AE96-0020AF32BB01}");
    virtual bool HasMoreElements() = 0;
    virtual int32_t NextElement() = 0;
};

// The interface counterpart. An element may be null when a null value was stored, so null does not
// mark the end.
struct IInterfaceEnumeration : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{70449A62-07C0-11D1-AE96-0020AF32BB01}");
    virtual bool HasMoreElements() = 0;
    virtual ComPtr<IInterface> NextElement() = 0;
};

// The basic string-to-string map. Absence is reported as an empty string by Get, Put and Remove,
// so callers that store empty strings cannot tell the two cases apart through these methods.
struct IStringDictionary : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{0230A42B-7B6B-11D2-AE7E-00C04FB17609}");
    virtual int Size() = 0;
    virtual bool IsEmpty() = 0;
    virtual std::string Get(std::string_view key) = 0;
    // Returns the value that was replaced, empty for a new key.
    virtual std::string Put(std::string_view key, std::string_view value) = 0;
    virtual std::string Remove(std::string_view key) = 0;
    // Looks up by value: true and the key in `key` when an entry has this value. Several keys may
    // share a value; one of them is given.
    virtual bool KeyOf(std::string_view value, std::string& key) = 0;
    virtual ComPtr<IEnumeration> Elements() = 0;
    // In StringHashtable, Keys and Elements run in the same order while the table is unchanged, so
    // the two can be walked side by side.
    virtual ComPtr<IEnumeration> Keys() = 0;
};

// Adds bulk operations and direct membership tests to the dictionary.
struct IStringHashtable : IStringDictionary {
    using Base = IStringDictionary;
    static constexpr Guid IID = platform::MakeGuid("{0230A42C-7B6B-11D2-AE7E-00C04FB17609}");
    virtual bool Contains(std::string_view value) = 0;
    virtual bool ContainsKey(std::string_view key) = 0;
    virtual void PutStrings(const StringList& strings) = 0;
    // Takes the base interface, so another kind of string dictionary can be the source too. Null
    // is ignored.
    virtual void PutAll(IStringDictionary* dictionary) = 0;
    // Adds the values, not the keys.
    virtual void AddElementsTo(StringList& strings) = 0;
    virtual void Clear() = 0;
};

// The same map with interface values; null takes the place of the empty string as the answer for
// an absent key.
struct IInterfaceDictionary : IInterface {
    static constexpr Guid IID = platform::MakeGuid("{0230A42D-7B6B-11D2-AE7E-00C04FB17609}");
    virtual int Size() = 0;
    virtual bool IsEmpty() = 0;
    virtual ComPtr<IInterface> Get(std::string_view key) = 0;
    virtual ComPtr<IInterface> Put(std::string_view key, IInterface* value) = 0;
    virtual ComPtr<IInterface> Remove(std::string_view key) = 0;
    // Matches by pointer identity.
    virtual bool KeyOf(IInterface* value, std::string& key) = 0;
    virtual ComPtr<IInterfaceEnumeration> Elements() = 0;
};

struct IInterfaceHashtable : IInterfaceDictionary {
    using Base = IInterfaceDictionary;
    static constexpr Guid IID = platform::MakeGuid("{0230A42E-7B6B-11D2-AE7E-00C04FB17609}");
    virtual bool Contains(IInterface* value) = 0;
    virtual bool ContainsKey(std::string_view key) = 0;
    virtual void Clear() = 0;
};

// The string table handed out through interfaces. The work is done in core_; this class turns its
// results into the empty-string convention of the dictionary.
class StringHashtable : public platform::ComObject<IStringHashtable> {
public:
    // Each string of the source becomes a key with itself as value.
    explicit StringHashtable(const StringList* source = nullptr, int capacity = 101, int loadFactor = 75);

    int Size() override { return core_.Size(); }
    bool IsEmpty() override { return core_.IsEmpty(); }
    std::string Get(std::string_view key) override;
    std::string Put(std::string_view key, std::string_view value) override;
    std::string Remove(std::string_view key) override;
    bool KeyOf(std::string_view value, std::string& key) override;
    ComPtr<IEnumeration> Elements() override;
    ComPtr<IEnumeration> Keys() override;
    bool Contains(std::string_view value) override;
    // Unlike Get, this recognises a key whose value is an empty string.
    bool ContainsKey(std::string_view key) override { return core_.Find(key) != nullptr; }
    void PutStrings(const StringList& strings) override;
    void PutAll(IStringDictionary* dictionary) override;
    void AddElementsTo(StringList& strings) override;
    void Clear() override { core_.Clear(); }
    // Grows the table at once, whatever its fill: 101 buckets become 203 and the threshold goes
    // from 75 to 152. Entries are kept, but their enumeration order can change.
    void Rehash() { core_.Rehash(); }

    int Capacity() const { return core_.Capacity(); }
    int Threshold() const { return core_.Threshold(); }

private:
    HashCore<std::string> core_;
};

// An owned table (not reference counted). The value 0 stands for "no value".
class OrdHashtable {
public:
    // Throws EIllegalArgumentException when either argument is zero or negative.
    explicit OrdHashtable(int capacity = 101, int loadFactor = 75) : core_(capacity, loadFactor) {}

    ComPtr<IOrdEnumeration> Elements() const;
    // Not supported for this table: an assertion failure.
    ComPtr<IOrdEnumeration> Keys() const;
    // Counts entries stored with the value 0 as well.
    int Size() const { return core_.Size(); }
    bool IsEmpty() const { return core_.IsEmpty(); }
    int32_t Get(std::string_view key) const;
    // Returns the replaced value, or 0 for a new key. Storing 0 does not remove the key; Remove
    // does that.
    int32_t Put(std::string_view key, int32_t value);
    int32_t Remove(std::string_view key);
    void Rehash() { core_.Rehash(); }
    // ENullPointerException for 0.
    bool Contains(int32_t value) const;
    // True also for a key stored with 0, which Get cannot distinguish from an absent one.
    bool ContainsKey(std::string_view key) const { return core_.Find(key) != nullptr; }
    void Clear() { core_.Clear(); }

    int Capacity() const { return core_.Capacity(); }
    int Threshold() const { return core_.Threshold(); }

private:
    HashCore<int32_t> core_;
};

// Holds its values through ComPtr, so an entry keeps a reference until it is replaced, removed or
// cleared.
class Hashtable : public platform::ComObject<IInterfaceHashtable> {
public:
    explicit Hashtable(int capacity = 101, int loadFactor = 75) : core_(capacity, loadFactor) {}

    int Size() override { return core_.Size(); }
    bool IsEmpty() override { return core_.IsEmpty(); }
    ComPtr<IInterface> Get(std::string_view key) override;
    // Hands back the replaced value as a ComPtr, which lets the caller go on using it after it has
    // left the table.
    ComPtr<IInterface> Put(std::string_view key, IInterface* value) override;
    ComPtr<IInterface> Remove(std::string_view key) override;
    bool KeyOf(IInterface* value, std::string& key) override;
    ComPtr<IInterfaceEnumeration> Elements() override;
    bool Contains(IInterface* value) override;
    bool ContainsKey(std::string_view key) override { return core_.Find(key) != nullptr; }
    void Clear() override {
        // Clearing visits each bucket, which is skipped when there is nothing to drop.
        if (!core_.IsEmpty()) core_.Clear();
    }
    void Rehash() { core_.Rehash(); }

    int Capacity() const { return core_.Capacity(); }
    int Threshold() const { return core_.Threshold(); }

private:
    HashCore<ComPtr<IInterface>> core_;
};

}  // namespace ide
