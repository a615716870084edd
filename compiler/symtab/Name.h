// Interned byte strings in modified UTF-8. Equal text always gives the same
// Name, so names compare by identity; `index` (the offset in the shared byte
// store) doubles as the hash code. The name table is process-wide and owns
// every Name (they are not zone objects); `resetTable` empties it for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/symtab/Forwardable.h"
#include "compiler/symtab/JavaName.h"
#include "compiler/util/Convert.h"

namespace compiler {

class Name : public Forwardable, public JavaName {
public:
    static constexpr int32_t NAME_SIZE = 65536;
    static constexpr int32_t HASH_SIZE = 16384;  // the table's first bucket count; it grows
    static constexpr int32_t HASH_MASK = 0x3FFF;

    const int32_t index;  // offset of the first byte in the store
    const int32_t len;    // number of bytes
    Name* next;           // next name of the same bucket

    // Interning constructors.
    static Name* fromUTF(const int8_t* bytes, int32_t start, int32_t length);
    static Name* fromUTF(const ByteArray& bytes, int32_t start, int32_t length) {
        return fromUTF(bytes.data(), start, length);
    }
    static Name* fromUTF(const ByteArray& bytes) {
        return fromUTF(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    }
    static Name* fromSource(const int8_t* bytes, int32_t start, int32_t length);
    static Name* fromSource(const ByteArray& bytes, int32_t start, int32_t length) {
        return fromSource(bytes.data(), start, length);
    }
    static Name* fromString(std::u16string_view text);
    // Convenience for texts written in the program: UTF-8 in, interned name out.
    static Name* fromString(std::string_view utf8);
    static Name* fromString(const char* utf8) { return fromString(std::string_view(utf8)); }
    static Name* concat(const std::vector<Name*>& names);

    int32_t hashCode() const override { return index; }
    PoolKind poolKind() const override { return PoolKind::Utf8; }
    bool equals(const Object* other) const override;
    // The decoded text, as UTF-8 for people.
    std::string toString() const override;

    // JavaName
    void copyUTF(ByteArray& dst, int32_t offset) const override;
    ByteArray toUTF() const override;
    ByteArray toSource() const override;
    std::u16string toJavaString() const override;
    int32_t fingerprint() const override;

    // Bytes in place in the store (valid until the next name is made).
    const int8_t* bytes() const;
    int8_t sub(int32_t i) const;
    int32_t pos(int8_t b) const;
    int32_t lastPos(int8_t b) const;
    bool startsWith(const Name* n) const;
    bool endsWith(const Name* n) const;
    Name* subName(int32_t start, int32_t end) const;
    Name* append(const Name* n) const;
    // This name with every '.' made '/', and the class-file signature
    // "L<slashed>;" of the class it names: made once per name, because class
    // files ask for them again and again.
    Name* slashed() const;
    Name* classSig() const;
    // Whether this class name names the file (case folded on ASCII letters).
    bool hasFileName(std::string_view fileName) const;

    // The table's hash of a byte string (unmasked).
    static int32_t hashValue(const int8_t* bytes, int32_t start, int32_t length);

    // Table inspection for tests and statistics.
    static int32_t storeSize();
    static int32_t storeUsed();
    static int32_t count();
    // Empties the name table; every Name made before is destroyed. Bumps
    // `generation` so that cached well-known names are made again.
    static void resetTable();
    static uint32_t generation();

private:
    Name(int32_t index, int32_t len, Name* next) : index(index), len(len), next(next) {}

    mutable Name* slashed_ = nullptr;
    mutable Name* classSig_ = nullptr;
};

// A well-known name cached across uses and made again after a table reset.
class StaticName {
public:
    explicit constexpr StaticName(const char* text) : text_(text) {}
    Name* get();
    Name* operator()() { return get(); }

private:
    const char* text_;
    Name* cached_ = nullptr;
    uint32_t generation_ = 0;
};

}  // namespace compiler
