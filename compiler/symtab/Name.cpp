/*
 * Interns byte strings so that equal bytes give one object for as long as the table lasts. Texts,
 * sources and pieces of names are turned into bytes and end in fromUTF, which searches a hash
 * chain and appends unknown bytes to one shared store. A name finds its bytes through its offset
 * in that store, so pointers from bytes() go stale when the store grows. resetTable destroys the
 * names and raises the generation, by which StaticName sees that its cached pointer is dead.
 */
#include "compiler/symtab/Name.h"

#include <algorithm>
#include <memory>

namespace compiler {

namespace {
// The buckets chain raw pointers, while owned keeps the names alive in the order they were made.
// The bucket count must stay a power of two, because lookups mask the hash.
struct NameTable {
    ByteArray names;
    std::vector<Name*> hashtable;
    int32_t nc = 0;
    std::vector<std::unique_ptr<Name>> owned;
    uint32_t generation = 1;

    NameTable() : names(static_cast<size_t>(Name::NAME_SIZE), 0), hashtable(static_cast<size_t>(Name::HASH_SIZE), nullptr) {}

    // Four times the buckets once there are twice as many names as buckets,
    // so that a lookup stays short however many names a compile makes.
    void grow() {
        std::vector<Name*> bigger(hashtable.size() * 4, nullptr);
        uint32_t mask = static_cast<uint32_t>(bigger.size()) - 1;
        for (const auto& name : owned) {
            // Names do not store their hash, so it is worked out again from the store. The loop
            // walks owned, not the old chains, which is why next can be overwritten.
            uint32_t h = static_cast<uint32_t>(Name::hashValue(names.data(), name->index, name->len)) & mask;
            name->next = bigger[h];
            bigger[h] = name.get();
        }
        hashtable.swap(bigger);
    }
};

// Never destroyed, like the process zone: names live to the end of the process.
NameTable& table() {
    static NameTable* t = new NameTable;
    return *t;
}
}  // namespace

int32_t Name::hashValue(const int8_t* bytes, int32_t start, int32_t length) {
    // h = h * a + byte for each byte, taken four bytes a step: the same value
    // (mod 2^32), but the four terms of a step do not wait on each other,
    // only on the step before.
    constexpr uint32_t a = 1664525u, a2 = a * a, a3 = a2 * a, a4 = a3 * a;
    const int8_t* p = bytes + start;
    auto at = [p](int32_t i) { return static_cast<uint32_t>(static_cast<int32_t>(p[i])); };
    uint32_t h = 0;
    int32_t i = 0;
    // Bytes are sign-extended, and the second loop takes the one to three left over: bytes 1 and 2
    // give 1 * 1664525 + 2 = 1664527.
    for (; i + 4 <= length; i += 4) h = h * a4 + at(i) * a3 + at(i + 1) * a2 + at(i + 2) * a + at(i + 3);
    for (; i < length; i++) h = h * a + at(i);
    return static_cast<int32_t>(h);
}

Name* Name::fromUTF(const int8_t* bytes, int32_t start, int32_t n) {
    NameTable& t = table();
    uint32_t mask = static_cast<uint32_t>(t.hashtable.size()) - 1;
    int32_t h = static_cast<int32_t>(static_cast<uint32_t>(hashValue(bytes, start, n)) & mask);
    for (Name* name = t.hashtable[h]; name != nullptr; name = name->next) {
        if (name->len == n && std::equal(bytes + start, bytes + start + n, t.names.data() + name->index)) return name;
    }
    // The bytes may lie in the store itself (subName, append); keep a copy
    // before the store moves.
    ByteArray copy;
    const int8_t* src = bytes + start;
    if (src >= t.names.data() && src < t.names.data() + t.names.size()) {
        copy.assign(src, src + n);
        src = copy.data();
    }
    Name* name = new Name(t.nc, n, t.hashtable[h]);
    t.owned.emplace_back(name);
    t.hashtable[h] = name;
    size_t size = t.names.size();
    while (static_cast<size_t>(t.nc) + static_cast<size_t>(n) > size) size *= 2;
    // The size doubles until the bytes fit: with 65530 of 65536 bytes used, a name of 10 bytes
    // makes it 131072.
    if (size != t.names.size()) t.names.resize(size, 0);
    std::copy(src, src + n, t.names.data() + t.nc);
    t.nc += n;
    // An empty name still takes one byte, so the next name gets another index; equals and hashCode
    // rely on the index alone. If nc is 100, the empty name has index 100 and the next one 101.
    if (n == 0) t.nc += 1;
    // With 16384 buckets, the 32769th name makes the table grow to 65536. This comes after the
    // bytes are copied, because grow hashes every name from the store.
    if (t.owned.size() > 2 * t.hashtable.size()) t.grow();
    return name;
}

Name* Name::fromSource(const int8_t* bytes, int32_t start, int32_t length) {
    int32_t n = Convert::source2ascii_inplace(bytes, start, length);
    // The converted bytes sit at the front of the shared Convert::ascii, so they are interned at
    // once.
    return fromUTF(Convert::ascii.data(), 0, n);
}

Name* Name::fromString(std::u16string_view text) {
    int32_t n = Convert::string2ascii_inplace(text);
    return fromUTF(Convert::ascii.data(), 0, n);
}

namespace {
// Printable ASCII without a backslash reads back as itself through the
// conversions of fromString: such text (class and package names) is
// looked up as it stands.
bool plainText(std::string_view utf8) {
    return std::all_of(utf8.begin(), utf8.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u <= 0x7F && u != '\\';
    });
}
}  // namespace

Name* Name::fromString(std::string_view utf8) {
    if (plainText(utf8)) return fromUTF(reinterpret_cast<const int8_t*>(utf8.data()), 0, static_cast<int32_t>(utf8.size()));
    return fromString(std::u16string_view(Convert::utf16(utf8)));
}

Name* Name::concat(const std::vector<Name*>& names) {
    ByteArray bytes;
    for (Name* n : names) {
        const int8_t* b = n->bytes();
        bytes.insert(bytes.end(), b, b + n->len);
    }
    return fromUTF(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
}

bool Name::equals(const Object* other) const {
    auto* n = dynamic_cast<const Name*>(other);
    return n != nullptr && n->index == index;
}

std::string Name::toString() const { return Convert::utf8(toJavaString()); }

const int8_t* Name::bytes() const { return table().names.data() + index; }

void Name::copyUTF(ByteArray& dst, int32_t offset) const {
    std::copy(bytes(), bytes() + len, dst.begin() + offset);
}

ByteArray Name::toUTF() const { return ByteArray(bytes(), bytes() + len); }

ByteArray Name::toSource() const { return Convert::string2source(toJavaString()); }

std::u16string Name::toJavaString() const { return Convert::ascii2string(bytes(), 0, len); }

int32_t Name::fingerprint() const { return hashValue(bytes(), 0, len); }

int8_t Name::sub(int32_t i) const { return bytes()[i]; }

// A missing byte gives len, where lastPos gives -1. In a.b.c the dot is found at 1 here and at 3
// there.
int32_t Name::pos(int8_t b) const {
    const int8_t* p = bytes();
    for (int32_t i = 0; i < len; i++) if (p[i] == b) return i;
    return len;
}

int32_t Name::lastPos(int8_t b) const {
    const int8_t* p = bytes();
    for (int32_t i = len - 1; i >= 0; i--) if (p[i] == b) return i;
    return -1;
}

bool Name::startsWith(const Name* n) const {
    return n->len <= len && std::equal(n->bytes(), n->bytes() + n->len, bytes());
}

bool Name::endsWith(const Name* n) const {
    return n->len <= len && std::equal(n->bytes(), n->bytes() + n->len, bytes() + (len - n->len));
}

// A reversed range gives the empty name; otherwise both ends must lie within 0 and len. The bytes
// passed on are in the store itself, the case for which fromUTF takes a copy.
Name* Name::subName(int32_t start, int32_t end) const {
    if (end < start) end = start;
    return fromUTF(bytes(), start, end - start);
}

Name* Name::append(const Name* n) const {
    ByteArray b(bytes(), bytes() + len);
    b.insert(b.end(), n->bytes(), n->bytes() + n->len);
    return fromUTF(b.data(), 0, static_cast<int32_t>(b.size()));
}

Name* Name::slashed() const {
    // A name without a dot finds itself again here, since its bytes are unchanged.
    if (slashed_ == nullptr) {
        ByteArray b = toUTF();
        for (auto& c : b) if (c == '.') c = '/';
        slashed_ = fromUTF(b);
    }
    return slashed_;
}

Name* Name::classSig() const {
    if (classSig_ == nullptr) {
        Name* s = slashed();
        ByteArray b;
        b.reserve(static_cast<size_t>(s->len) + 2);
        b.push_back('L');
        b.insert(b.end(), s->bytes(), s->bytes() + s->len);
        b.push_back(';');
        classSig_ = fromUTF(b);
    }
    return classSig_;
}

// Matches the text between the last slash and the last dot: Foo fits src/foo.java, where the dot
// is at 7, the compared bytes run from 6 down to 4, and the slash is at 3. xFoo.java fails because
// x precedes the match, and a file without a dot never fits.
bool Name::hasFileName(std::string_view fileName) const {
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return false;
    int32_t j = static_cast<int32_t>(dot) - 1;
    // Keeps k from running below 0 in the loop.
    if (len > j + 1) return false;
    auto fold = [](int8_t c) -> int8_t { return c >= 'a' && c <= 'z' ? static_cast<int8_t>(c - 'a' + 'A') : c; };
    const int8_t* p = bytes();
    for (int32_t i = len - 1, k = j; i >= 0; i--, k--) {
        if (fold(p[i]) != fold(static_cast<int8_t>(fileName[k]))) return false;
    }
    int32_t before = j - len;  // index of the byte just before the compared part
    if (before >= 0) {
        char c = fileName[before];
        if (c != '/') return false;  // '/' is also the platform's separator
    }
    return true;
}

int32_t Name::storeSize() { return static_cast<int32_t>(table().names.size()); }
int32_t Name::storeUsed() { return table().nc; }
int32_t Name::count() { return static_cast<int32_t>(table().owned.size()); }
uint32_t Name::generation() { return table().generation; }

// Name pointers held elsewhere dangle after this. Clearing owned runs each destructor, which also
// takes a registered name out of the forward register; the table then starts again at its first
// sizes.
void Name::resetTable() {
    NameTable& t = table();
    t.owned.clear();
    t.names.assign(static_cast<size_t>(NAME_SIZE), 0);
    t.names.shrink_to_fit();
    t.hashtable.assign(static_cast<size_t>(Name::HASH_SIZE), nullptr);
    t.hashtable.shrink_to_fit();
    t.nc = 0;
    t.generation++;
}

Name* StaticName::get() {
    // The generation is compared, and cached_ is not looked into, because it may point to a
    // destroyed name.
    if (cached_ == nullptr || generation_ != Name::generation()) {
        cached_ = Name::fromString(text_);
        generation_ = Name::generation();
    }
    return cached_;
}

}  // namespace compiler
