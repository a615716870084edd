// Reader of JDK class files (any version up to the installed JDK's): the pool
// is indexed once, then only the entries the stubs need are decoded.
#include "stubgen/ClassInfo.h"

#include <cstring>

namespace stubgen {

namespace {

// Turns the bytes of a class file into a ClassInfo in one forward pass. parseClass drives a
// Reader, a bounds-checked cursor, and a Pool that shares this cursor: the pool is indexed right
// after the version numbers, and each later lookup jumps back to an entry's body and then returns
// the cursor to where it was. Attributes are picked by name and always left at the end their
// length gives, so unknown ones are passed over. A failed check throws FormatError, so no
// half-filled ClassInfo reaches the caller.
enum Tag : uint8_t {
    Utf8 = 1, Integer = 3, Float = 4, Long = 5, Double = 6, Class = 7, String = 8,
    Fieldref = 9, Methodref = 10, InterfaceMethodref = 11, NameAndType = 12,
    MethodHandle = 15, MethodType = 16, Dynamic = 17, InvokeDynamic = 18,
    Module = 19, Package = 20
};

// Big-endian cursor over the caller's bytes. It holds only a reference, so the vector must outlive
// it. pos_ never passes b_.size(), which keeps the subtractions in skip and need from wrapping.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}

    size_t pos() const { return pos_; }
    void seek(size_t p) {
        // Landing exactly on the end is allowed: the last attribute of a file leaves the cursor
        // there.
        if (p > b_.size()) fail("truncated class file");
        pos_ = p;
    }
    void skip(size_t n) {
        // Compares with what is left rather than computing pos_ + n, which could overflow for a
        // huge length.
        if (n > b_.size() - pos_) fail("truncated class file");
        pos_ += n;
    }
    uint8_t u1() {
        need(1);
        return b_[pos_++];
    }
    uint16_t u2() {
        need(2);
        uint16_t v = uint16_t(b_[pos_] << 8 | b_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    uint32_t u4() {
        need(4);
        // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would be
        // shifted into the sign bit.
        uint32_t v = uint32_t(b_[pos_]) << 24 | uint32_t(b_[pos_ + 1]) << 16 |
                     uint32_t(b_[pos_ + 2]) << 8 | uint32_t(b_[pos_ + 3]);
        pos_ += 4;
        return v;
    }
    std::string bytes(size_t n) {
        need(n);
        std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    [[noreturn]] static void fail(const std::string& what) { throw FormatError(what); }

private:
    void need(size_t n) const {
        if (n > b_.size() - pos_) fail("truncated class file");
    }
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
};

// Keeps only a tag and an offset per entry and decodes an entry each time it is asked for. index()
// must run before any lookup.
class Pool {
public:
    explicit Pool(Reader& r) : r_(r) {}

    void index() {
        uint16_t count = r_.u2();
        // The count is one more than the highest index, so 1 means an empty pool. Slot 0 keeps tag
        // 0.
        if (count == 0) Reader::fail("bad constant pool count");
        tags_.assign(count, 0);
        offs_.assign(count, 0);
        for (uint32_t i = 1; i < count; ++i) {
            uint8_t tag = r_.u1();
            tags_[i] = tag;
            // The offset points behind the tag byte, so for Utf8 it is the length field, which
            // utf8() reads again.
            offs_[i] = r_.pos();
            switch (tag) {
            case Utf8: r_.skip(r_.u2()); break;
            case Class: case String: case MethodType: case Module: case Package: r_.skip(2); break;
            case MethodHandle: r_.skip(3); break;
            case Integer: case Float: case Fieldref: case Methodref: case InterfaceMethodref:
            case NameAndType: case Dynamic: case InvokeDynamic: r_.skip(4); break;
            case Long: case Double:
                r_.skip(8);
                // A Long at index 5 also takes index 6. Slot 6 keeps tag 0, so a reference to it
                // is rejected.
                ++i;  // the next slot is unusable
                break;
            default: Reader::fail("bad constant pool tag " + std::to_string(tag) + " at index " + std::to_string(i));
            }
        }
    }

    // An index out of range answers 0, which is no valid tag, so constant() ends in its default
    // case.
    uint8_t tag(uint16_t i) const { return i < tags_.size() ? tags_[i] : 0; }

    std::string utf8(uint16_t i) {
        at(i, Utf8);
        uint16_t n = r_.u2();
        std::string s = r_.bytes(n);
        r_.seek(saved_);
        return s;
    }
    // Name of a Class, Module or Package entry.
    std::string named(uint16_t i, uint8_t expected) {
        at(i, expected);
        uint16_t n = r_.u2();
        // The cursor goes back before utf8() is called, because saved_ holds one position only and
        // the second lookup overwrites it.
        r_.seek(saved_);
        return utf8(n);
    }
    std::string className(uint16_t i) { return named(i, Class); }
    std::string classNameOrNone(uint16_t i) { return i == 0 ? std::string() : className(i); }
    std::string utf8OrNone(uint16_t i) { return i == 0 ? std::string() : utf8(i); }

    ConstantValue constant(uint16_t i) {
        ConstantValue c;
        c.tag = tag(i);
        switch (c.tag) {
        case Integer: case Float:
            at(i, c.tag);
            c.bits = r_.u4();
            r_.seek(saved_);
            break;
        case Long: case Double: {
            at(i, c.tag);
            // The high half is read in a statement of its own, since the operands of | have no
            // fixed order of evaluation. Halves 1 and 2 give 0x100000002.
            uint64_t hi = r_.u4();
            c.bits = hi << 32 | r_.u4();
            r_.seek(saved_);
            break;
        }
        case String: c.text = named(i, String); break;
        default: Reader::fail("bad constant value index " + std::to_string(i));
        }
        return c;
    }

private:
    // Moves the reader to the body of entry i (remembering where it was).
    void at(uint16_t i, uint8_t expected) {
        if (i == 0 || i >= tags_.size() || tags_[i] != expected)
            Reader::fail("bad constant pool index " + std::to_string(i));
        // Every caller must seek back to saved_ after reading the body, or parsing would go on
        // inside the pool.
        saved_ = r_.pos();
        r_.seek(offs_[i]);
    }

    Reader& r_;
    std::vector<uint8_t> tags_;
    std::vector<size_t> offs_;
    size_t saved_ = 0;
};

// Skips one element_value of an annotation.
void skipElementValue(Reader& r, int depth);

// Reads one annotation; answers its type descriptor.
std::string readAnnotation(Reader& r, Pool& pool, int depth) {
    // Bounds the recursion, so crafted nesting cannot exhaust the stack. An annotation starts at
    // 0, its values are at 1, and each array or nested annotation adds one.
    if (depth > 64) Reader::fail("annotations nested too deeply");
    std::string type = pool.utf8(r.u2());
    uint16_t pairs = r.u2();
    for (uint16_t k = 0; k < pairs; ++k) {
        r.skip(2);
        skipElementValue(r, depth + 1);
    }
    return type;
}

void skipElementValue(Reader& r, int depth) {
    if (depth > 64) Reader::fail("annotations nested too deeply");
    uint8_t t = r.u1();
    switch (t) {
    case 'B': case 'C': case 'D': case 'F': case 'I': case 'J': case 'S': case 'Z':
    case 's': case 'c': r.skip(2); break;
    case 'e': r.skip(4); break;
    case '@':
        // The nested annotation's type is passed over unread, so a Deprecated inside another
        // annotation does not count.
        r.skip(2);
        for (uint16_t k = 0, n = r.u2(); k < n; ++k) {
            r.skip(2);
            skipElementValue(r, depth + 1);
        }
        break;
    case '[':
        for (uint16_t k = 0, n = r.u2(); k < n; ++k) skipElementValue(r, depth + 1);
        break;
    default: Reader::fail("bad annotation element tag");
    }
}

bool hasDeprecatedAnnotation(Reader& r, Pool& pool) {
    bool found = false;
    // Goes on after a match, so later annotations are still checked for form.
    for (uint16_t k = 0, n = r.u2(); k < n; ++k)
        if (readAnnotation(r, pool, 0) == "Ljava/lang/Deprecated;") found = true;
    return found;
}

// Reads the attributes of a field or method.
void readMemberAttributes(Reader& r, Pool& pool, MemberInfo& m) {
    for (uint16_t k = 0, n = r.u2(); k < n; ++k) {
        std::string name = pool.utf8(r.u2());
        uint32_t len = r.u4();
        size_t start = r.pos();
        r.skip(len);  // checks the bound before anything is read
        size_t end = r.pos();
        r.seek(start);
        if (name == "ConstantValue") {
            if (len != 2) Reader::fail("bad ConstantValue attribute");
            m.constant = pool.constant(r.u2());
            m.hasConstant = true;
        } else if (name == "Exceptions") {
            for (uint16_t e = 0, ne = r.u2(); e < ne; ++e) m.exceptions.push_back(pool.className(r.u2()));
        } else if (name == "Deprecated") {
            m.deprecated = true;
        } else if (name == "Synthetic") {
            m.syntheticAttr = true;
        } else if (name == "RuntimeVisibleAnnotations") {
            if (hasDeprecatedAnnotation(r, pool)) m.deprecated = true;
        } else if (name == "Code") {
            // Only the presence of a body matters; the seek below passes over its contents.
            m.hasCode = true;
        }
        // The reader itself checks only the end of the file. An Exceptions attribute of length 2
        // that counts one class would read 4 bytes and is caught here.
        if (r.pos() > end) Reader::fail("attribute " + name + " longer than its length");
        r.seek(end);
    }
}

// Stops after the exports; the caller's seek to the attribute's end covers the rest.
void readModule(Reader& r, Pool& pool, ClassInfo& c) {
    c.moduleName = pool.named(r.u2(), Module);
    r.skip(4);  // flags, version
    for (uint16_t k = 0, n = r.u2(); k < n; ++k) {
        ModuleRequire req;
        req.module = pool.named(r.u2(), Module);
        req.transitive = (r.u2() & 0x0020) != 0;
        r.skip(2);
        c.requirements.push_back(req);
    }
    for (uint16_t k = 0, n = r.u2(); k < n; ++k) {
        ModuleExport ex;
        ex.package = pool.named(r.u2(), Package);
        r.skip(2);
        uint16_t to = r.u2();
        // No target modules means exported to everyone. The names of targets are not kept: three
        // of them are 6 bytes to skip.
        ex.qualified = to != 0;
        r.skip(size_t(to) * 2);
        c.exports.push_back(ex);
    }
    // opens, uses and provides are not needed
}

}  // namespace

// The pointer leads into innerClasses, so it is valid only while that vector is unchanged and this
// object lives.
const InnerEntry* ClassInfo::selfEntry() const {
    for (const InnerEntry& e : innerClasses)
        if (e.inner == name) return &e;
    return nullptr;
}

ClassInfo parseClass(const std::vector<uint8_t>& bytes) {
    Reader r(bytes);
    Pool pool(r);
    ClassInfo c;
    if (r.u4() != 0xCAFEBABEu) Reader::fail("not a class file (bad magic)");
    c.minor = r.u2();
    c.major = r.u2();
    pool.index();
    c.flags = r.u2();
    c.name = pool.className(r.u2());
    c.superName = pool.classNameOrNone(r.u2());
    for (uint16_t k = 0, n = r.u2(); k < n; ++k) c.interfaces.push_back(pool.className(r.u2()));
    // Fields and methods share one layout, and the fields come first.
    for (int kind = 0; kind < 2; ++kind) {
        std::vector<MemberInfo>& list = kind == 0 ? c.fields : c.methods;
        for (uint16_t k = 0, n = r.u2(); k < n; ++k) {
            MemberInfo m;
            m.flags = r.u2();
            m.name = pool.utf8(r.u2());
            m.descriptor = pool.utf8(r.u2());
            readMemberAttributes(r, pool, m);
            list.push_back(std::move(m));
        }
    }
    for (uint16_t k = 0, n = r.u2(); k < n; ++k) {
        std::string name = pool.utf8(r.u2());
        uint32_t len = r.u4();
        size_t start = r.pos();
        // Proves that the whole attribute lies within the file before its contents are read.
        r.skip(len);
        size_t end = r.pos();
        r.seek(start);
        // Recorded before the name is examined, so attributes that are not decoded are listed too.
        c.attributeNames.push_back(name);
        if (name == "InnerClasses") {
            for (uint16_t e = 0, ne = r.u2(); e < ne; ++e) {
                InnerEntry ie;
                ie.inner = pool.className(r.u2());
                // Index 0 is legal for the outer class and the simple name and becomes an empty
                // string; the inner class must be named.
                ie.outer = pool.classNameOrNone(r.u2());
                ie.simpleName = pool.utf8OrNone(r.u2());
                ie.flags = r.u2();
                c.innerClasses.push_back(std::move(ie));
            }
        } else if (name == "Deprecated") {
            c.deprecated = true;
        } else if (name == "Synthetic") {
            c.syntheticAttr = true;
        } else if (name == "RuntimeVisibleAnnotations") {
            if (hasDeprecatedAnnotation(r, pool)) c.deprecated = true;
        } else if (name == "Module") {
            readModule(r, pool, c);
        }
        if (r.pos() > end) Reader::fail("attribute " + name + " longer than its length");
        r.seek(end);
    }
    // The class attributes are the last part of the format, so even one byte left over is an
    // error.
    if (r.pos() != bytes.size()) Reader::fail("extra bytes after the class file");
    return c;
}

}  // namespace stubgen
