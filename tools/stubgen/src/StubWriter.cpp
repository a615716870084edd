// Writer of 45.3 stub class files. The constant pool is built afresh and holds
// only what the stub refers to: texts, classes and constant values.
#include "stubgen/StubWriter.h"

#include <map>
#include <set>
#include <string_view>

namespace stubgen {

namespace {

// Byte buffer that writes numbers with the high byte first, as class files need: u2(45) appends 00
// 2D.
class Out {
public:
    void u1(uint8_t v) { b.push_back(v); }
    void u2(uint16_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
    }
    void u4(uint32_t v) {
        u2(uint16_t(v >> 16));
        u2(uint16_t(v));
    }
    void bytes(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
    void append(const Out& o) { b.insert(b.end(), o.b.begin(), o.b.end()); }
    std::vector<uint8_t> b;
};

// Appends each entry to out_ when it is first asked for and returns the same index for the same
// content from then on. Indices already handed out never change, so the class body can be written
// while the pool still grows.
class PoolBuilder {
public:
    uint16_t utf8(const std::string& s) {
        // The entry stores its length in two bytes.
        if (s.size() > 0xFFFF) throw FormatError("text too long for the constant pool");
        return intern(utf8s_, s, 1, [&] {
            out_.u2(uint16_t(s.size()));
            out_.bytes(s);
        });
    }
    uint16_t cls(const std::string& name) {
        // The name must be interned before the class entry begins. intern writes the tag and then
        // runs the body, so a call to utf8 from inside the body would put the name's bytes in the
        // middle of the class entry.
        uint16_t n = utf8(name);
        return intern(classes_, name, 1, [&] { out_.u2(n); }, 7);
    }
    uint16_t constant(const ConstantValue& c) {
        switch (c.tag) {
        // Looked up by bit pattern, which keeps 0.0 and -0.0 apart. Each kind has its own map,
        // since an int and a float with equal bits are different entries.
        case 3: case 4: {
            auto& m = c.tag == 3 ? ints_ : floats_;
            return intern(m, c.bits, 1, [&] { out_.u4(uint32_t(c.bits)); }, c.tag);
        }
        case 5: case 6: {
            auto& m = c.tag == 5 ? longs_ : doubles_;
            // A long or double takes two indices: if it gets 10, the next entry gets 12.
            return intern(m, c.bits, 2, [&] {
                out_.u4(uint32_t(c.bits >> 32));
                out_.u4(uint32_t(c.bits));
            }, c.tag);
        }
        case 8: {
            // Interned first for the same reason as in cls.
            uint16_t n = utf8(c.text);
            return intern(strings_, c.text, 1, [&] { out_.u2(n); }, 8);
        }
        default: throw FormatError("unknown constant kind");
        }
    }
    // The class file format wants one more than the highest index, which is just what next_ holds.
    // intern keeps it within 16 bits.
    uint16_t count() const { return uint16_t(next_); }
    const Out& bytes() const { return out_; }

private:
    template <class Map, class Key, class Body>
    uint16_t intern(Map& m, const Key& k, unsigned slots, Body body, uint8_t tag = 1) {
        auto it = m.find(k);
        if (it != m.end()) return it->second;
        // Tested before anything is written or counted, so a refused entry leaves the pool as it
        // was.
        if (next_ + slots > 0xFFFF) throw FormatError("constant pool exceeds 65535 entries");
        uint16_t idx = uint16_t(next_);
        next_ += slots;
        out_.u1(tag);
        body();
        m.emplace(k, idx);
        return idx;
    }

    Out out_;
    // Index 0 is no entry; the class file uses it for "none", such as the superclass of Object.
    unsigned next_ = 1;
    std::map<std::string, uint16_t> utf8s_, classes_, strings_;
    std::map<uint64_t, uint16_t> ints_, floats_, longs_, doubles_;
};

// Protected members count as API because subclasses outside the package can use them.
bool isApi(uint16_t flags) { return (flags & (acc::PUBLIC | acc::PROTECTED)) != 0; }

// Interface methods that were abstract in the old class library and became
// default methods later. They stay, as abstract methods, so that old code that
// calls them still compiles (and old classes implementing them still define them).
bool wasAbstract(const ClassInfo& owner, const MemberInfo& m) {
    return owner.name == "java/util/Iterator" && m.name == "remove" && m.descriptor == "()V";
}

// The parameter part of a method descriptor, "(...)".
std::string_view parameters(const std::string& descriptor) {
    // "(I)Ljava/lang/String;" gives "(I)". The view points into the descriptor, which must outlive
    // it.
    return std::string_view(descriptor).substr(0, descriptor.find(')') + 1);
}

// Decides for everything but bridges, which keepMethod sends to isParameterBridge.
bool keepOrdinaryMethod(const ClassInfo& owner, const MemberInfo& m) {
    if (!isApi(m.flags) || (m.flags & (acc::SYNTHETIC | acc::BRIDGE)) || m.syntheticAttr) return false;
    if (m.name == "<clinit>") return false;
    if (owner.flags & acc::INTERFACE) {
        // Only abstract instance methods: default and static ones are unknown to 45.3 readers.
        if (m.flags & acc::STATIC) return false;
        if (!(m.flags & acc::ABSTRACT) && !wasAbstract(owner, m)) return false;
    }
    return true;
}

}  // namespace

bool keepField(const ClassInfo&, const MemberInfo& f) {
    return isApi(f.flags) && !(f.flags & acc::SYNTHETIC) && !f.syntheticAttr;
}

// True for a bridge whose parameters match no other method. String has compareTo(String) and the
// bridge compareTo(Object); a reader without generics needs the bridge to see that Comparable is
// implemented. A bridge from Object clone() to a clone() with a narrower result has the same
// parameters and is refused. `m` must be an element of owner.methods, not a copy, because it is
// told from the others by its address.
bool isParameterBridge(const ClassInfo& owner, const MemberInfo& m) {
    if (!(m.flags & acc::BRIDGE) || !isApi(m.flags) || (m.flags & acc::STATIC) || (owner.flags & acc::INTERFACE))
        return false;
    // Another method of the same name and parameters (the real one, or a
    // bridge that differs in its result only) makes this a result bridge.
    for (const MemberInfo& o : owner.methods)
        if (&o != &m && o.name == m.name && parameters(o.descriptor) == parameters(m.descriptor)) return false;
    return true;
}

bool keepMethod(const ClassInfo& owner, const MemberInfo& m) {
    if (m.flags & acc::BRIDGE) return isParameterBridge(owner, m);
    return keepOrdinaryMethod(owner, m);
}

// StubLibrary uses this to find what classes inherit. The test for PUBLIC also shuts out private
// interface methods, which have a body but are not inherited.
bool isDefaultMethod(const ClassInfo& owner, const MemberInfo& m) {
    return (owner.flags & acc::INTERFACE) && (m.flags & acc::PUBLIC) &&
           !(m.flags & (acc::STATIC | acc::ABSTRACT | acc::SYNTHETIC | acc::BRIDGE)) && !m.syntheticAttr &&
           m.name != "<clinit>";
}

// Writes the part after the constant pool into `body` first, as this is what fills the pool; the
// two are joined at the end, in the order the format asks for. No method gets a Code attribute, so
// the stubs serve for compiling against and not for running.
std::vector<uint8_t> writeStub(const ClassInfo& c, const std::function<bool(const std::string&)>& hasStub,
                               const std::vector<MemberInfo>& inherited) {
    PoolBuilder pool;
    Out body;
    // Holds the names that go through the lambda below: the class, its supertypes and the
    // exceptions. Classes named only in descriptors are plain text in the pool and do not count.
    std::set<std::string> referenced;  // every class in the pool
    auto cls = [&](const std::string& n) {
        referenced.insert(n);
        return pool.cls(n);
    };

    uint16_t flags = c.flags & stubflags::CLASS;
    // The class file format requires ABSTRACT on an interface and forbids FINAL.
    if (flags & acc::INTERFACE) flags = uint16_t((flags | acc::ABSTRACT) & ~(acc::SUPER | acc::FINAL));
    body.u2(flags);
    body.u2(cls(c.name));
    body.u2(c.superName.empty() ? 0 : cls(c.superName));
    if (c.interfaces.size() > 0xFFFF) throw FormatError("too many interfaces");
    body.u2(uint16_t(c.interfaces.size()));
    for (const std::string& i : c.interfaces) body.u2(cls(i));

    std::vector<const MemberInfo*> fields, methods;
    for (const MemberInfo& f : c.fields)
        if (keepField(c, f)) fields.push_back(&f);
    for (const MemberInfo& m : c.methods)
        if (keepMethod(c, m)) methods.push_back(&m);
    // The inherited defaults become ordinary methods of a class. An interface takes none, since
    // its subtypes find such methods in the interface hierarchy.
    if (!(c.flags & acc::INTERFACE))
        for (const MemberInfo& m : inherited) methods.push_back(&m);

    body.u2(uint16_t(fields.size()));
    for (const MemberInfo* f : fields) {
        body.u2(f->flags & stubflags::FIELD);
        body.u2(pool.utf8(f->name));
        body.u2(pool.utf8(f->descriptor));
        // The number of attributes comes before them, so it must agree with the two ifs below: 0,
        // 1 or 2.
        body.u2(uint16_t(int(f->hasConstant) + int(f->deprecated)));
        if (f->hasConstant) {
            body.u2(pool.utf8("ConstantValue"));
            // The attribute's length in bytes: one two-byte pool index.
            body.u4(2);
            body.u2(pool.constant(f->constant));
        }
        if (f->deprecated) {
            body.u2(pool.utf8("Deprecated"));
            body.u4(0);
        }
    }

    body.u2(uint16_t(methods.size()));
    for (const MemberInfo* m : methods) {
        uint16_t methodFlags = m->flags & stubflags::METHOD;
        // A default method kept by wasAbstract, such as Iterator.remove, turns abstract here, as
        // its body is not written.
        if (flags & acc::INTERFACE) methodFlags |= acc::ABSTRACT;
        body.u2(methodFlags);
        body.u2(pool.utf8(m->name));
        body.u2(pool.utf8(m->descriptor));
        bool throws = !m->exceptions.empty();
        body.u2(uint16_t(int(throws) + int(m->deprecated)));
        if (throws) {
            body.u2(pool.utf8("Exceptions"));
            // A two-byte count and two bytes for each exception: two exceptions make 6.
            body.u4(uint32_t(2 + 2 * m->exceptions.size()));
            body.u2(uint16_t(m->exceptions.size()));
            for (const std::string& e : m->exceptions) body.u2(cls(e));
        }
        if (m->deprecated) {
            body.u2(pool.utf8("Deprecated"));
            body.u4(0);
        }
    }

    // Nested-class entries: this class's own (and its enclosing classes'), its
    // member classes that have stubs, and every nested class the pool names.
    // Local and anonymous classes never appear.
    std::vector<const InnerEntry*> inner;
    std::set<std::string> listed;
    // Repeats until a pass adds nothing, because an entry brings in its outer class, which may be
    // nested itself. If A$B$C is referenced, its entry names A$B, whose entry in turn names A.
    // `listed` lets each class in once, so the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const InnerEntry& e : c.innerClasses) {
            if (e.outer.empty() || e.simpleName.empty() || listed.count(e.inner)) continue;
            bool member = e.outer == c.name && hasStub(e.inner);
            if (!member && !referenced.count(e.inner)) continue;
            listed.insert(e.inner);
            inner.push_back(&e);
            referenced.insert(e.inner);
            referenced.insert(e.outer);
            grew = true;
        }
    }
    // Entries go out in the file's order.
    std::vector<const InnerEntry*> ordered;
    // Compares addresses: `inner` points into c.innerClasses, where the loop above may have picked
    // entries out of order.
    for (const InnerEntry& e : c.innerClasses)
        for (const InnerEntry* p : inner)
            if (p == &e) ordered.push_back(p);

    uint16_t attrs = uint16_t(int(!ordered.empty()) + int(c.deprecated));
    body.u2(attrs);
    if (!ordered.empty()) {
        // Built in a buffer of its own because the attribute's length comes before its content.
        // Each entry takes 8 bytes, so three entries make 2 + 24 = 26.
        Out ic;
        ic.u2(uint16_t(ordered.size()));
        for (const InnerEntry* e : ordered) {
            ic.u2(pool.cls(e->inner));
            ic.u2(pool.cls(e->outer));
            ic.u2(pool.utf8(e->simpleName));
            ic.u2(e->flags & stubflags::INNER);
        }
        body.u2(pool.utf8("InnerClasses"));
        body.u4(uint32_t(ic.b.size()));
        body.append(ic);
    }
    if (c.deprecated) {
        body.u2(pool.utf8("Deprecated"));
        body.u4(0);
    }

    Out file;
    file.u4(0xCAFEBABE);
    file.u2(3);   // minor
    file.u2(45);  // major
    // The count is final only now: each part of the body may have added entries, down to the last
    // attribute name.
    file.u2(pool.count());
    file.append(pool.bytes());
    file.append(body);
    // file.b is a member, not a local variable, so without std::move the bytes would be copied.
    return std::move(file.b);
}

}  // namespace stubgen
