// Class file -> declaration listing.
#include "ide/editor/completion/ClassListing.h"

#include <set>

#include "ide/editor/completion/TextReader.h"

namespace ide::editor::completion {

namespace {

// One bit has different meanings by place: 0x0040 is volatile on a field but bridge on a method. A
// flag word can therefore only be read together with what it belongs to, which is why Modifiers is
// told.
constexpr uint16_t ACC_PUBLIC = 0x0001, ACC_PRIVATE = 0x0002, ACC_PROTECTED = 0x0004, ACC_STATIC = 0x0008,
                   ACC_FINAL = 0x0010, ACC_SYNCHRONIZED = 0x0020, ACC_VOLATILE = 0x0040, ACC_BRIDGE = 0x0040,
                   ACC_TRANSIENT = 0x0080, ACC_NATIVE = 0x0100, ACC_INTERFACE = 0x0200, ACC_ABSTRACT = 0x0400,
                   ACC_SYNTHETIC = 0x1000;

// Nested member classes listed inside one another at most this deep.
constexpr int kMaxNestedListing = 16;

// Shared exit for malformed input. It does not return, so callers can go on after a failed check
// as if the value were good.
[[noreturn]] void Bad(const std::string& what) {
    throw EClassListingError("bad class file: " + what);
}

// Entries keep raw indexes instead of resolved names, because a pool entry may refer to one that
// comes later. Utf8 and ClassName follow the indexes once the whole pool is read.
struct PoolEntry {
    uint8_t tag = 0;
    uint32_t a = 0, b = 0;  // offsets or indexes, by tag
    std::string text;       // CONSTANT_Utf8
};

// Cursor over the bytes of one class file, plus its constant pool. ReadPool must run first, since
// the name lookups depend on the pool and the fields after it are read in file order.
class ClassReader {
public:
    explicit ClassReader(const std::vector<uint8_t>& bytes) : b_(bytes) {}

    uint8_t U1() {
        Need(1);
        return b_[p_++];
    }
    // Class files are big-endian: the bytes 0x12 0x34 give 0x1234.
    uint16_t U2() {
        Need(2);
        uint16_t v = static_cast<uint16_t>((b_[p_] << 8) | b_[p_ + 1]);
        p_ += 2;
        return v;
    }
    uint32_t U4() {
        // The high half is read in a statement of its own because C++ does not fix the order in
        // which the operands of | are evaluated. CA FE BA BE gives 0xCAFE first, then 0xCAFEBABE.
        uint32_t hi = U2();
        return (hi << 16) | U2();
    }
    void Skip(size_t n) {
        Need(n);
        p_ += n;
    }
    void Need(size_t n) const {
        // The first test keeps size() - n from wrapping below zero. Written as p_ + n > size(),
        // the check could itself overflow for a huge n.
        if (n > b_.size() || p_ > b_.size() - n) Bad("truncated");
    }

    void ReadPool() {
        if (U4() != 0xCAFEBABEu) Bad("no class file magic");
        U2();  // minor
        U2();  // major
        uint16_t count = U2();
        if (count == 0) Bad("empty constant pool");
        // The count is one more than the highest index. Entry 0 is never filled, so its tag stays
        // 0.
        pool_.assign(count, PoolEntry{});
        // The index is wider than the 16-bit count, so the extra step for a Long or Double at the
        // end of a full pool cannot wrap round to 0.
        for (uint32_t i = 1; i < count; ++i) {
            PoolEntry& e = pool_[i];
            e.tag = U1();
            switch (e.tag) {
            case 1: {  // Utf8
                uint16_t len = U2();
                Need(len);
                e.text.assign(reinterpret_cast<const char*>(b_.data() + p_), len);
                p_ += len;
                break;
            }
            case 3: case 4: Skip(4); break;  // Integer, Float
            case 5: case 6:                  // Long, Double take two entries
                Skip(8);
                // A Long at entry 5 makes the next one read entry 7. Entry 6 keeps tag 0, so a
                // reference to it is refused by Utf8 and ClassName.
                ++i;
                break;
            case 7: case 8: case 16: case 19: case 20:  // Class, String, MethodType, Module, Package
                e.a = U2();
                break;
            case 9: case 10: case 11: case 12: case 17: case 18:  // refs, NameAndType, Dynamic
                e.a = U2();
                e.b = U2();
                break;
            case 15:  // MethodHandle
                Skip(3);
                break;
            default:
                Bad("constant pool tag " + std::to_string(e.tag) + " at entry " + std::to_string(i));
            }
        }
    }

    const std::string& Utf8(uint32_t i) const {
        // The tag is checked as well as the range, so an index that points to another kind of
        // entry raises an error instead of giving an empty name. The returned reference lives as
        // long as the reader's pool.
        if (i == 0 || i >= pool_.size() || pool_[i].tag != 1) Bad("pool entry " + std::to_string(i) + " is no text");
        return pool_[i].text;
    }
    // Internal name of a Class entry ("java/util/Map$Entry").
    const std::string& ClassName(uint32_t i) const {
        if (i == 0 || i >= pool_.size() || pool_[i].tag != 7) Bad("pool entry " + std::to_string(i) + " is no class");
        return Utf8(pool_[i].a);
    }

    // Only a reference: the byte vector must outlive the reader.
    const std::vector<uint8_t>& b_;
    size_t p_ = 0;
    std::vector<PoolEntry> pool_;
};

std::string Dotted(std::string internal) {
    for (char& c : internal)
        if (c == '/') c = '.';
    return internal;
}

// Cuts after the last "/" or "$", whichever comes later: "java/util/Map$Entry" gives "Entry" and
// "java/util/Map" gives "Map".
std::string SimpleName(const std::string& internal) {
    size_t at = internal.find_last_of("/$");
    return at == std::string::npos ? internal : internal.substr(at + 1);
}

// One field type of a descriptor at `at`, which moves past it.
std::string DescriptorType(const std::string& d, size_t& at) {
    // Descriptors put the array marks in front and Java source puts them behind, so they are
    // counted here and appended at the end: "[[I" becomes "int[][]".
    int dims = 0;
    while (at < d.size() && d[at] == '[') {
        ++dims;
        ++at;
    }
    if (at >= d.size()) Bad("signature " + d);
    std::string t;
    switch (d[at++]) {
    case 'B': t = "byte"; break;
    case 'C': t = "char"; break;
    case 'D': t = "double"; break;
    case 'F': t = "float"; break;
    case 'I': t = "int"; break;
    case 'J': t = "long"; break;
    case 'S': t = "short"; break;
    case 'Z': t = "boolean"; break;
    case 'V': t = "void"; break;
    case 'L': {
        // The name runs up to the semicolon, and `at` ends up behind it. "[Ljava/lang/String;"
        // gives "java.lang.String[]"; an empty name, as in "L;", is refused.
        size_t end = d.find(';', at);
        if (end == std::string::npos || end == at) Bad("signature " + d);
        t = Dotted(d.substr(at, end - at));
        at = end + 1;
        break;
    }
    default: Bad("signature " + d);
    }
    for (int i = 0; i < dims; ++i) t += "[]";
    return t;
}

// Words in source order, each with a trailing space, so that the caller can append a type or
// keyword directly: 0x0019 on a field gives "public static final ". With both switches off, as for
// a class header, the bits that depend on the place are ignored.
std::string Modifiers(uint16_t f, bool method, bool field) {
    std::string m;
    if (f & ACC_PUBLIC) m += "public ";
    if (f & ACC_PRIVATE) m += "private ";
    if (f & ACC_PROTECTED) m += "protected ";
    if (f & ACC_STATIC) m += "static ";
    if (f & ACC_FINAL) m += "final ";
    if (method && (f & ACC_SYNCHRONIZED)) m += "synchronized ";
    if (field && (f & ACC_VOLATILE)) m += "volatile ";
    if (field && (f & ACC_TRANSIENT)) m += "transient ";
    if (method && (f & ACC_NATIVE)) m += "native ";
    // An interface carries the abstract bit as well, and the word would be redundant in its
    // header. Interface methods lack the interface bit and do get it.
    if ((f & ACC_ABSTRACT) && !(f & ACC_INTERFACE)) m += "abstract ";
    return m;
}

// A compiler-made member can be marked by a flag bit or by a "Synthetic" attribute; `synthetic`
// records the attribute, and List tests both.
struct Member {
    uint16_t flags;
    std::string name, descriptor;
    std::vector<std::string> exceptions;
    bool synthetic = false;
};

// Both names are in internal form. The flags are the modifiers as declared in the source, which
// the member class's own file cannot fully express.
struct InnerEntry {
    std::string inner, outer;
    uint16_t flags;
};

// Reads the whole class file first, then appends the listing to `out`, and calls itself for member
// classes. `innerFlags` holds the modifiers known to the enclosing class and is unset at the top
// level; `indent` grows by four spaces a level.
void List(const std::vector<uint8_t>& bytes, const ClassBytesLoader& loader, std::string& out, int depth,
          std::optional<uint16_t> innerFlags, const std::string& indent) {
    ClassReader r(bytes);
    r.ReadPool();
    uint16_t access = r.U2();
    std::string self = r.ClassName(r.U2());
    uint16_t superIndex = r.U2();
    // Index 0 means no superclass, as in java.lang.Object, and then no "extends" is written.
    std::string super = superIndex ? r.ClassName(superIndex) : std::string();
    std::vector<std::string> interfaces;
    for (uint16_t n = r.U2(); n > 0; --n) interfaces.push_back(r.ClassName(r.U2()));

    auto readMembers = [&](std::vector<Member>& into) {
        for (uint16_t n = r.U2(); n > 0; --n) {
            Member m;
            m.flags = r.U2();
            m.name = r.Utf8(r.U2());
            m.descriptor = r.Utf8(r.U2());
            for (uint16_t a = r.U2(); a > 0; --a) {
                const std::string& an = r.Utf8(r.U2());
                uint32_t len = r.U4();
                // Checked before `end` is computed, so `end` always lies inside the file.
                r.Need(len);
                size_t end = r.p_ + len;
                if (an == "Synthetic") m.synthetic = true;
                if (an == "Exceptions") {
                    for (uint16_t k = r.U2(); k > 0; --k) m.exceptions.push_back(r.ClassName(r.U2()));
                }
                if (r.p_ > end) Bad("attribute " + an + " longer than its length");
                // Jumping to the end skips the content of attributes that are not interpreted,
                // such as a method's Code, and keeps the cursor right for the next one.
                r.p_ = end;
            }
            into.push_back(std::move(m));
        }
    };
    std::vector<Member> fields, methods;
    readMembers(fields);
    readMembers(methods);
    std::vector<InnerEntry> inners;
    for (uint16_t a = r.U2(); a > 0; --a) {
        const std::string& an = r.Utf8(r.U2());
        uint32_t len = r.U4();
        r.Need(len);
        size_t end = r.p_ + len;
        if (an == "InnerClasses") {
            for (uint16_t k = r.U2(); k > 0; --k) {
                uint16_t in = r.U2(), outer = r.U2(), name = r.U2(), flags = r.U2();
                // The skip comes after all four values are read, otherwise the next entry would
                // start in the middle of this one.
                if (in == 0 || outer == 0 || name == 0) continue;  // local and anonymous classes
                inners.push_back({r.ClassName(in), r.ClassName(outer), flags});
                // Called for its check alone: it raises an error when the index is no text.
                r.Utf8(name);
            }
        }
        if (r.p_ > end) Bad("attribute " + an + " longer than its length");
        r.p_ = end;
    }

    bool isInterface = (access & ACC_INTERFACE) != 0;
    // A class file's own access word cannot say private, protected or static for a member class,
    // so the InnerClasses flags take precedence when there are any.
    uint16_t headerFlags = innerFlags ? *innerFlags : access;
    for (const InnerEntry& e : inners)
        if (!innerFlags && e.inner == self) headerFlags = e.flags;  // a member class listed on its own

    if (depth == 0) {
        size_t slash = self.rfind('/');
        if (slash != std::string::npos) out += "package " + Dotted(self.substr(0, slash)) + ";\n\n";
    }
    // The class's own name keeps its outer names before "$"; the parse drops them.
    std::string shown = self.substr(self.rfind('/') == std::string::npos ? 0 : self.rfind('/') + 1);
    out += indent + Modifiers(static_cast<uint16_t>(headerFlags & ~(ACC_SYNCHRONIZED | ACC_VOLATILE)), false, false);
    out += isInterface ? "interface " : "class ";
    out += shown;
    // In Java source an interface names its parents after "extends". Its superclass entry,
    // java.lang.Object, is left out.
    if (isInterface) {
        if (!interfaces.empty()) out += " extends ";
    } else {
        if (!super.empty()) out += " extends " + Dotted(super);
        if (!interfaces.empty()) out += " implements ";
    }
    for (size_t i = 0; i < interfaces.size(); ++i) out += (i ? ", " : "") + Dotted(interfaces[i]);
    out += " {\n";

    std::string in = indent + "    ";
    for (const Member& f : fields) {
        if (f.synthetic || (f.flags & ACC_SYNTHETIC)) continue;
        size_t at = 0;
        std::string type = DescriptorType(f.descriptor, at);
        // The descriptor must be used up by exactly one type: "II" stops at 1 of 2 characters and
        // is refused.
        if (at != f.descriptor.size() || type == "void") Bad("field signature " + f.descriptor);
        out += in + Modifiers(f.flags, false, true) + type + " " + f.name + ";\n";
    }
    for (const Member& m : methods) {
        // Leaves out what the source never declared: synthetic and bridge methods and the static
        // initialiser.
        if (m.synthetic || (m.flags & (ACC_SYNTHETIC | ACC_BRIDGE)) || m.name == "<clinit>") continue;
        const std::string& d = m.descriptor;
        if (d.empty() || d[0] != '(') Bad("method signature " + d);
        // Starts behind the "(". For "(I[Ljava/lang/String;)V" the loop collects "int" and
        // "java.lang.String[]", stops at ")", and the rest gives "void". The parameters are then
        // named a0 and a1, as the descriptor has no names.
        size_t at = 1;
        std::vector<std::string> params;
        while (at < d.size() && d[at] != ')') params.push_back(DescriptorType(d, at));
        if (at >= d.size()) Bad("method signature " + d);
        ++at;
        std::string ret = DescriptorType(d, at);
        if (at != d.size()) Bad("method signature " + d);
        out += in + Modifiers(m.flags, true, false);
        // A constructor is written with the simple class name and without its return type, which
        // the descriptor gives as "void".
        if (m.name == "<init>")
            out += SimpleName(self);
        else
            out += ret + " " + m.name;
        out += "(";
        for (size_t i = 0; i < params.size(); ++i) out += (i ? ", " : "") + params[i] + " a" + std::to_string(i);
        out += ")";
        for (size_t i = 0; i < m.exceptions.size(); ++i) out += (i ? ", " : " throws ") + Dotted(m.exceptions[i]);
        // Methods of an interface end in a semicolon even if the class file has code for them.
        bool bodyless = isInterface || (m.flags & (ACC_ABSTRACT | ACC_NATIVE));
        out += bodyless ? ";\n" : " { }\n";
    }
    // Member classes of this class.
    std::set<std::string> listed;
    for (const InnerEntry& e : inners) {
        // InnerClasses also names classes that are merely used here, and the class itself when it
        // is a member. Only direct members pass, and a repeated entry is dropped.
        if (e.outer != self || e.inner == self || !listed.insert(e.inner).second) continue;
        if (e.flags & ACC_SYNTHETIC) continue;
        std::optional<std::vector<uint8_t>> innerBytes;
        // Full listings are made at depths 0 to 15; a member deeper down is listed by its name
        // alone. The limit also ends the recursion when class files name one another as members.
        if (loader && depth + 1 < kMaxNestedListing) innerBytes = loader(e.inner);
        if (innerBytes) {
            try {
                List(*innerBytes, loader, out, depth + 1, e.flags, in);
                continue;
            } catch (const EClassListingError&) {
                // listed by its name alone below
            }
        }
        uint16_t f = e.flags;
        out += in + Modifiers(static_cast<uint16_t>(f & ~(ACC_SYNCHRONIZED | ACC_VOLATILE)), false, false) +
               ((f & ACC_INTERFACE) ? "interface " : "class ") + SimpleName(self) + "$" + SimpleName(e.inner) +
               " { }\n";
    }
    out += indent + "}\n";
}

}  // namespace

std::string ClassFileListing(const std::vector<uint8_t>& bytes, const ClassBytesLoader& loader) {
    std::string out;
    List(bytes, loader, out, 0, std::nullopt, "");
    return out;
}

TCompilationUnit* ParseClassFile(const std::vector<uint8_t>& bytes, int& level, const ClassBytesLoader& loader) {
    // The listing writes member classes with their outer names, as in "Map$Entry", so the parse
    // needs the nested-prefix flag passed as true below.
    TTextReader reader(ClassFileListing(bytes, loader));
    return ParseJavaSource(reader, level, true);
}

}  // namespace ide::editor::completion
