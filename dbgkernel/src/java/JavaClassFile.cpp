/*
 * Parses a class file in one forward pass, started by either constructor. The readers u1, u2, u4
 * and skip share the cursor pos_ and the flag bad_, which is never cleared: after the first failed
 * read the later ones yield 0, so parse can read several values and test once. The constant pool
 * must be read first, because class and member names are indexes into it. className_ is set as the
 * very last step, so a non-empty name means the whole pass succeeded. The method queries then
 * resolve names through the pool.
 */
#include "JavaClassFile.h"

#include <fstream>
#include <iterator>

#include "DbkHooks.h"

namespace jvmdbk {

JavaClassFile::JavaClassFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error_ = "cannot open '" + path + "'";
        return;
    }
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Set before parsing, so a malformed file also counts as loaded; className() and error() tell
    // whether it was usable.
    loaded_ = 1;
    parse();
}

JavaClassFile::JavaClassFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    loaded_ = 1;
    parse();
}

uint8_t JavaClassFile::u1() {
    if (bad_ || pos_ + 1 > bytes_.size()) {
        bad_ = true;
        return 0;
    }
    return bytes_[pos_++];
}

uint16_t JavaClassFile::u2() {
    // The high byte is read in its own statement because C++ does not fix the order in which the
    // operands of | are evaluated. Bytes 01 2C give 0x012C, which is 300.
    uint16_t hi = u1();
    return static_cast<uint16_t>(hi << 8 | u1());
}

uint32_t JavaClassFile::u4() {
    uint32_t hi = u2();
    return hi << 16 | u2();
}

void JavaClassFile::skip(uint32_t n) {
    // Comparing with the bytes left avoids the overflow that pos_ + n could have where size_t is
    // 32 bits. The subtraction cannot wrap, since pos_ never passes the end.
    if (bad_ || n > bytes_.size() - pos_) {
        bad_ = true;
        return;
    }
    pos_ += n;
}

const std::string* JavaClassFile::utf8At(uint32_t index) const {
    // Index 0 names no entry, and the slot after a Long or Double keeps tag 0, so both give null
    // like an index out of range.
    if (index == 0 || index >= pool_.size() || pool_[index].tag != Utf8) return nullptr;
    return &pool_[index].utf8;
}

bool JavaClassFile::readMembers(std::vector<Member>& out) {
    uint16_t n = u2();
    // Each member takes at least 8 bytes: a count that cannot fit is a bad file.
    if (bad_ || static_cast<size_t>(n) * 8 > bytes_.size() - pos_) return false;
    out.resize(n);
    for (Member& m : out) {
        m.access = u2();
        m.nameIndex = u2();
        m.descIndex = u2();
        uint16_t na = u2();
        // An attribute takes at least 6 bytes, 2 for the name index and 4 for the length. Checking
        // before resize keeps a false count from causing a large allocation: 65535 attributes
        // would need 393210 bytes.
        if (bad_ || static_cast<size_t>(na) * 6 > bytes_.size() - pos_) return false;
        m.attributes.resize(na);
        for (Attribute& a : m.attributes) {
            a.nameIndex = u2();
            a.length = u4();
            // Taken before the skip, so it points at the attribute's first content byte; the
            // contents themselves are not interpreted.
            a.offset = static_cast<uint32_t>(pos_);
            skip(a.length);
        }
        if (bad_) return false;
    }
    return true;
}

void JavaClassFile::parse() {
    magic_ = u4();
    minor_ = u2();
    major_ = u2();
    uint16_t count = u2();
    if (bad_) {
        error_ = "the class file is truncated";
        return;
    }
    // The stored count is one more than the highest index: 5 means entries 1 to 4. A count of 0
    // still gets slot 0.
    pool_.resize(count ? count : 1);
    for (uint32_t i = 1; i < count && !bad_; ++i) {
        PoolEntry& e = pool_[i];
        e.tag = u1();
        if (e.tag < 21) ++tagCounts_[e.tag];
        switch (e.tag) {
        case Utf8: {
            uint16_t len = u2();
            if (len > bytes_.size() - pos_) {
                bad_ = true;
                break;
            }
            e.utf8.assign(reinterpret_cast<const char*>(bytes_.data() + pos_), len);
            pos_ += len;
            break;
        }
        case Integer: case Float:
            e.a = u4();
            break;
        case Long: case Double:
            e.a = u4();
            e.b = u4();
            // A Long at index 5 leaves slot 6 empty and the next entry is read into 7. As the last
            // entry it merely ends the loop.
            ++i;  // takes the next index as well
            break;
        case Class: case String: case MethodType: case Module: case Package:
            e.a = u2();
            break;
        case Fieldref: case Methodref: case InterfaceMethodref: case NameAndType: case Dynamic: case InvokeDynamic:
            e.a = u2();
            e.b = u2();
            break;
        case MethodHandle:
            e.a = u1();
            e.b = u2();
            break;
        default:
            // The size of an unknown entry is not known, so the start of the next one cannot be
            // found and parsing has to stop.
            error_ = "unknown constant-pool tag " + std::to_string(e.tag) + " at index " + std::to_string(i);
            bad_ = true;
            return;
        }
    }
    access_ = u2();
    thisClass_ = u2();
    if (bad_) {
        error_ = "the class file is truncated";
        return;
    }
    if (thisClass_ == 0 || thisClass_ >= pool_.size() || pool_[thisClass_].tag != Class) {
        DBK_COMMON_FAIL("classItem.tag == Constant_Class");
        error_ = "the class file's this-class entry is not a class";
        return;
    }
    // Points into pool_, which is not resized after this, so it is still valid when className_ is
    // copied from it at the end.
    const std::string* name = utf8At(pool_[thisClass_].a);
    if (!name) {
        DBK_COMMON_FAIL("className.tag == Constant_Utf8");
        error_ = "the class file's class name is not a Utf8 entry";
        return;
    }
    superClass_ = u2();
    uint16_t ni = u2();
    if (bad_ || static_cast<size_t>(ni) * 2 > bytes_.size() - pos_) {
        error_ = "the class file is truncated";
        return;
    }
    interfaces_.resize(ni);
    for (auto& x : interfaces_) x = u2();
    // Fields precede methods in the file, and the methods are not tried when the fields fail. Both
    // lists are cleared because a failed readMembers leaves a partly filled one.
    if (!readMembers(fields_) || !readMembers(methods_)) {
        error_ = "the class file is truncated";
        fields_.clear();
        methods_.clear();
        return;
    }
    // The class's own attributes end the file: a file cut short there is bad too.
    uint16_t nattr = u2();
    for (uint16_t i = 0; i < nattr && !bad_; ++i) {
        u2();
        skip(u4());
    }
    // The member lists stay filled on this path, so the method queries can still answer although
    // className() is empty.
    if (bad_) {
        error_ = "the class file is truncated";
        return;
    }
    className_ = *name;
}

// Neither descriptor nor access flags are compared, so any overload matches. A method whose name
// index is not a Utf8 entry is passed over and the search goes on.
bool JavaClassFile::hasMethod(const std::string& name) const {
    for (const Member& m : methods_) {
        const std::string* n = utf8At(m.nameIndex);
        if (!n) {
            DBK_COMMON_FAIL("methodName.tag == Constant_Utf8");
            continue;
        }
        if (*n == name) return true;
    }
    return false;
}

bool JavaClassFile::hasMainMethod() const {
    for (const Member& m : methods_) {
        const std::string* n = utf8At(m.nameIndex);
        const std::string* d = utf8At(m.descIndex);
        // 0x0009 is public (0x0001) plus static (0x0008), and both bits must be set. Extra flags
        // do no harm: 0x0019, with final added, passes, while 0x0008 alone does not.
        if (n && d && *n == "main" && *d == "([Ljava/lang/String;)V" && (m.access & 0x0009) == 0x0009) return true;
    }
    return false;
}

}  // namespace jvmdbk
