/*
 * Interprets a recorded compilation: it walks the nodes, symbols and types kept in a Recorder and
 * runs the Java main method found there, with runtime helpers and a small set of library methods
 * imitated in C++. runMain picks the procedure, runBody opens a frame, exec runs statements, eval,
 * addr and op handle expressions, and call sends control back to runBody or on to helper or
 * native. Jumps travel as Flow results, Java exceptions as the C++ exception JavaThrow, and
 * anything the runner cannot handle as RunError. Objects, locals and statics live in one byte
 * vector and are named by offset, while string texts, messages and monitor counts sit in side
 * tables keyed by object address.
 */
#include "compiler/frontend/native/interp/TreeRunner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/frontend/native/ExprConstants.h"
#include "compiler/frontend/native/SymtabConstants.h"
#include "compiler/frontend/native/TrafoConstants.h"
#include "compiler/frontend/native/recording/RecordingBE.h"

namespace compiler::native::interp {

namespace {

using E = ExprConstants;
using S = SymtabConstants;
using recording::Node;
using recording::Recorder;
using recording::Sym;

// A tree or call the runner does not know.
struct RunError : std::runtime_error {
    explicit RunError(const std::string& s) : std::runtime_error(s) {}
};

// A Java exception in flight: the thrown object.
struct JavaThrow {
    // An offset into the runner's memory, not a C++ pointer, so it stays usable while the
    // exception unwinds even if the memory has grown meanwhile.
    uint32_t obj;
};

// An untagged value: the kind known from the context tells which half counts. Integers, booleans,
// addresses, class ids and symbol handles travel in i; float and double both travel in d.
struct V {
    int64_t i = 0;
    double d = 0;
};

// How a value is stored and widened. Bool4 and Bool1 differ only in width, and Ptr is a 32-bit
// offset into the runner's memory.
enum class K { Void, I8, I16, U16, I32, U32, I64, U64, F32, F64, Bool4, Bool1, Ptr };

bool isReal(K k) { return k == K::F32 || k == K::F64; }
bool isLong(K k) { return k == K::I64 || k == K::U64; }

// The default of 4 covers I32, U32, F32, Bool4 and Ptr.
int sizeOf(K k) {
    switch (k) {
    case K::I8:
    case K::Bool1: return 1;
    case K::I16:
    case K::U16: return 2;
    case K::I64:
    case K::U64:
    case K::F64: return 8;
    default: return 4;
    }
}

// Cuts an integer to the kind's width and extends it again by the kind's sign, so that equal
// values have equal i. wrap(I8, 200) gives -56 and wrap(U16, -1) gives 65535; 64-bit and real
// kinds pass unchanged.
int64_t wrap(K k, int64_t x) {
    switch (k) {
    case K::I8: return static_cast<int8_t>(x);
    case K::I16: return static_cast<int16_t>(x);
    case K::U16: return static_cast<uint16_t>(x);
    case K::I32: return static_cast<int32_t>(x);
    case K::U32:
    case K::Ptr: return static_cast<uint32_t>(x);
    case K::Bool4:
    case K::Bool1: return x != 0 ? 1 : 0;
    default: return x;
    }
}

enum class FlowKind { Normal, Break, Continue, Goto, Return };
// The outcome of a statement. The target is the loop's node handle for Break and Continue and a
// statement handle for Goto; value matters only for Return.
struct Flow {
    FlowKind kind = FlowKind::Normal;
    int32_t target = 0;
    V value;
};

// One of the two fields is set when a procedure was found; with neither set, valid() is false and
// call falls back to the symbol's own key.
struct ProcRef {
    int32_t proc = 0;    // a procedure with a translated body
    std::string native;  // else the library method's key
    bool valid() const { return proc != 0 || !native.empty(); }
};

// A class as the running program sees it. Its id is its index in Runner::classes and is also the
// first word of every object of the class. The dispatch tables stay empty until built() fills
// them.
struct RtClass {
    std::string key;  // flat name, or an array signature
    int super = 0;    // class id, 0 for none
    bool compiled = false;
    // Index into the recorder's compilations, or -1 for a class that has no compilation there.
    int comp = -1;
    int32_t type = 0;
    bool built = false;
    // Slot number to procedure. Inherited entries are included, with overrides already put in
    // their place.
    std::map<int32_t, ProcRef> vmt;
    std::map<std::string, ProcRef> byName;  // name and descriptor -> the most derived
    std::map<std::string, int32_t> itable;  // interface -> its first slot
    std::set<std::string> interfaces;
    // 0 is untouched, 1 is initializer started, 2 is finished. initClass acts only on 0.
    int initState = 0;
    uint32_t size = 16;
};

// Cuts at the last dot before the parenthesis, so "java.io.PrintStream.println(I)V" gives
// "println(I)V". Without a parenthesis the whole key is searched, and without a dot it is returned
// whole.
std::string nameDesc(const std::string& key) {
    size_t p = key.find('(');
    size_t dot = key.rfind('.', p);
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

// The other half of nameDesc's cut: "java.io.PrintStream.println(I)V" gives "java.io.PrintStream".
// A key without a dot has the empty owner.
std::string ownerOf(const std::string& key) {
    size_t p = key.find('(');
    size_t dot = key.rfind('.', p);
    return dot == std::string::npos ? "" : key.substr(0, dot);
}

// Decodes to UTF-16, as Java strings count UTF-16 units. A code point from 0x10000 up becomes two
// units: 0x1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00.
std::u16string fromUtf8(const std::string& s) {
    std::u16string r;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        // The test against the size keeps a sequence cut off at the end of the text from reading
        // past it.
        for (int k = 1; k < n && i + k < s.size(); k++) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            r += static_cast<char16_t>(0xD800 + (cp >> 10));
            r += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            r += static_cast<char16_t>(cp);
        }
    }
    return r;
}

// The inverse of fromUtf8: a surrogate pair is joined into one code point and written as four
// bytes. A high surrogate in last position has no partner and is written alone as three bytes.
std::string toUtf8(const std::u16string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); i++) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        }
        if (c < 0x80) r += static_cast<char>(c);
        else if (c < 0x800) { r += static_cast<char>(0xC0 | (c >> 6)); r += static_cast<char>(0x80 | (c & 0x3F)); }
        else if (c < 0x10000) {
            r += static_cast<char>(0xE0 | (c >> 12));
            r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            r += static_cast<char>(0xF0 | (c >> 18));
            r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            r += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return r;
}

// Widens byte by byte, which is right only for 7-bit text; text with multi-byte sequences has to
// go through fromUtf8.
std::u16string ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Java's text of a double or float: the fewest digits that read back to the
// same value, in plain notation from 10^-3 up to 10^7, else as d.dddE±n.
std::string javaReal(double d, bool single) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    // Nine significant digits are enough to tell any two floats apart and seventeen any two
    // doubles, so the loop below finds a match at the latest on its last pass.
    int maxp = single ? 9 : 17;
    for (int p = 1; p <= maxp; p++) {
        std::snprintf(buf, sizeof buf, "%.*e", p - 1, d);
        // A float has to be read back as a float. 0.1f widened to double is 0.10000000149..., yet
        // "1e-01" already reads back to the same float, so one digit is enough and the text
        // becomes 0.1.
        bool same = single ? std::strtof(buf, nullptr) == static_cast<float>(d) : std::strtod(buf, nullptr) == d;
        if (same) break;
    }
    std::string s = buf;
    bool neg = s[0] == '-';
    if (neg) s = s.substr(1);
    size_t e = s.find('e');
    int exp = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; i++)
        if (s[i] != '.') digits += s[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string r;
    double a = std::fabs(d);
    if (a >= 1e-3 && a < 1e7) {
        // exp + 1 digits stand before the point. 1200.0 has digits "12" and exp 3, so "12" is
        // padded to "1200" and the fraction is "0"; 123.45 has exp 2 and splits into "123" and
        // "45".
        if (exp >= 0) {
            std::string ip = digits.substr(0, std::min(digits.size(), static_cast<size_t>(exp + 1)));
            while (static_cast<int>(ip.size()) < exp + 1) ip += '0';
            std::string fp = digits.size() > static_cast<size_t>(exp + 1) ? digits.substr(exp + 1) : "0";
            r = ip + "." + fp;
        } else {
            // 0.00123 has digits "123" and exp -3, so two zeros go between the point and the
            // digits.
            r = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
        }
    } else {
        // Java wants at least one digit after the point, so ten million comes out as 1.0E7.
        r = digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "E" + std::to_string(exp);
    }
    return neg ? "-" + r : r;
}

// All state of one run. The recorder is held by reference and has to outlive the runner. In mem
// the stack grows upwards from kStackStart to at most kHeapStart, and the heap grows upwards from
// kHeapStart.
class Runner {
public:
    // Reserves the stack area and a first MiB of heap, then indexes the translated bodies by
    // procedure handle and by key. The key index lets a call through another symbol with the same
    // key find the body; a later function with that key replaces an earlier one.
    explicit Runner(const Recorder& r) : R(r) {
        mem.resize(kHeapStart + (1u << 20));
        sp = kStackStart;
        heapTop = kHeapStart;
        // The dummy entry makes id 0 free to mean "no class", which ends each walk up the
        // superclass chain.
        classes.emplace_back();  // id 0: none
        for (size_t ci = 0; ci < R.compilations.size(); ci++)
            for (const auto& f : R.compilations[ci].functions) {
                bodyOf[f[0]] = f[1];
                const Sym* s = R.sym(f[0]);
                if (s != nullptr && !s->key.empty()) procByKey[s->key] = f[0];
            }
    }

    // Runs the first compilation that has a main and whose unit symbol has the wanted key; an
    // empty name accepts the first main at all. Status 1 reports an uncaught Java exception and 2
    // a failure of the runner. Output printed before either is still returned.
    RunResult runMain(const std::string& mainClass) {
        RunResult result;
        int32_t mainProc = 0;
        for (const auto& c : R.compilations) {
            if (c.mains.empty()) continue;
            auto u = R.units.find(c.unit);
            const Sym* us = u != R.units.end() ? R.sym(u->second.symbol) : nullptr;
            if (mainClass.empty() || (us != nullptr && us->key == mainClass)) {
                mainProc = c.mains.front();
                break;
            }
        }
        try {
            if (mainProc == 0) throw RunError("no translated main method");
            uint32_t args = allocArray(classId("[Ljava/lang/String;"), 0);
            try {
                runBody(mainProc, {V{args, 0}});
                // Reached only when main returns normally. Every monitor entry must have been
                // paired with an exit by then; after an uncaught exception the counts are not
                // looked at.
                for (const auto& [obj, n] : monitors)
                    if (n != 0) throw RunError("a monitor is still held at the end");
            } catch (JavaThrow& t) {
                // This handler sits inside the outer try because building the text can itself end
                // in a RunError, which then still becomes status 2.
                err += "Exception in thread \"main\" " + toUtf8(throwableText(t.obj)) + "\n";
                result.status = 1;
            }
        } catch (RunError& e) {
            err += std::string("runner: ") + e.what() + "\n";
            result.status = 2;
        }
        result.out = out;
        result.err = err;
        return result;
    }

private:
    // Starting above 0 leaves address 0 free for null, and check rejects everything below 16.
    static constexpr uint32_t kStackStart = 64;
    static constexpr uint32_t kHeapStart = 8u << 20;

    const Recorder& R;
    std::vector<uint8_t> mem;
    // The first free byte of the stack and of the heap; both are rounded up to a multiple of 8
    // when the next cell or block is taken.
    uint32_t sp, heapTop;
    std::string out, err;
    std::vector<RtClass> classes;
    std::map<std::string, int> classByKey;
    std::map<int32_t, int32_t> bodyOf;
    std::map<std::string, int32_t> procByKey;
    // Cells of statics by key, and of class references under the prefix "classref:", which keeps
    // the two apart.
    std::map<std::string, uint32_t> globals;
    std::map<uint32_t, std::string> classRefs;  // address of a class reference -> signature
    // The characters of each String object by its address. The object in memory is only a header,
    // so an address missing here is not a string.
    std::map<uint32_t, std::u16string> strings;
    // Text to the one String object that stands for every literal with that text.
    std::map<std::u16string, uint32_t> interned;
    // A throwable's address to the address of its message string. A missing entry and a 0 both
    // mean no message.
    std::map<uint32_t, uint32_t> messages;
    // How often each object's monitor is held at the moment.
    std::map<uint32_t, int> monitors;
    std::vector<std::map<int32_t, uint32_t>> frames;  // each call's locals -> their addresses
    int depth = 0;

    // ---- memory

    void check(uint32_t a, int n) {
        // The low addresses are refused so that null is caught. The sum is taken in 64 bits
        // because a 32-bit one could wrap round and pass the test.
        if (a < 16 || static_cast<uint64_t>(a) + n > mem.size()) throw RunError("bad address " + std::to_string(a));
    }

    // Reads and widens by kind: signed kinds are sign-extended, U16, U32 and Ptr zero-extended,
    // and a float becomes a double. memcpy is used because the bytes are not objects of those
    // types and may be unaligned.
    V load(uint32_t a, K k) {
        check(a, sizeOf(k));
        V v;
        const uint8_t* p = &mem[a];
        switch (k) {
        case K::F32: { float f; std::memcpy(&f, p, 4); v.d = f; break; }
        case K::F64: std::memcpy(&v.d, p, 8); break;
        case K::I64:
        case K::U64: std::memcpy(&v.i, p, 8); break;
        case K::I8: v.i = static_cast<int8_t>(p[0]); break;
        case K::Bool1: v.i = p[0] != 0; break;
        case K::I16: { int16_t x; std::memcpy(&x, p, 2); v.i = x; break; }
        case K::U16: { uint16_t x; std::memcpy(&x, p, 2); v.i = x; break; }
        case K::I32:
        case K::Bool4: { int32_t x; std::memcpy(&x, p, 4); v.i = x; break; }
        default: { uint32_t x; std::memcpy(&x, p, 4); v.i = x; break; }
        }
        return v;
    }

    // The counterpart of load: it cuts the value to the kind's width, and booleans are stored as
    // exactly 0 or 1 whatever nonzero value came in.
    void store(uint32_t a, K k, V v) {
        check(a, sizeOf(k));
        uint8_t* p = &mem[a];
        switch (k) {
        case K::F32: { float f = static_cast<float>(v.d); std::memcpy(p, &f, 4); break; }
        case K::F64: std::memcpy(p, &v.d, 8); break;
        case K::I64:
        case K::U64: std::memcpy(p, &v.i, 8); break;
        case K::I8:
        case K::Bool1: p[0] = static_cast<uint8_t>(k == K::Bool1 ? v.i != 0 : v.i); break;
        case K::I16:
        case K::U16: { uint16_t x = static_cast<uint16_t>(v.i); std::memcpy(p, &x, 2); break; }
        default: { uint32_t x = static_cast<uint32_t>(k == K::Bool4 ? v.i != 0 : v.i); std::memcpy(p, &x, 4); break; }
        }
    }

    // Takes the next zeroed bytes from an 8-aligned address; a top of 13 gives 16. Nothing is ever
    // freed, and beyond 1 GiB the run ends. Growing mem moves its bytes, so a raw pointer into it
    // must not be kept across a call that may allocate, while offsets remain valid.
    uint32_t allocHeap(uint32_t n) {
        uint32_t a = (heapTop + 7) & ~7u;
        uint64_t end = static_cast<uint64_t>(a) + n;
        if (end > (1ull << 30)) throw RunError("out of memory");
        if (end > mem.size()) mem.resize(std::max<uint64_t>(end, mem.size() * 2));
        std::memset(&mem[a], 0, n);
        heapTop = static_cast<uint32_t>(end);
        return a;
    }

    // Puts the class id into the first word, where classOfObj reads it. Smaller requests are
    // raised to 16 bytes.
    uint32_t allocObject(int cls, uint32_t size) {
        uint32_t a = allocHeap(std::max<uint32_t>(size, 16));
        store(a, K::I32, V{cls, 0});
        return a;
    }

    // ---- types and handles

    K kindOf(int32_t typeHandle) const {
        // Turns a recorded type into a storage kind. Handle 0 means no value, and whatever is
        // neither an ordinal, a real nor void is held as a pointer.
        if (typeHandle == 0) return K::Void;
        const recording::Type* t = R.type(typeHandle);
        if (t == nullptr) return K::Ptr;
        if (t->op == "genOrdType") {
            switch (t->form) {
            case S::TF_BOOL: return t->size == 1 ? K::Bool1 : K::Bool4;
            case S::TF_WCHAR: return K::U16;
            // A nonzero base selects the unsigned kind; arith later tells the logical right shift
            // from the arithmetic one by it.
            case S::TF_LONG: return t->base != 0 ? K::U64 : K::I64;
            default:
                if (t->size == 1) return K::I8;
                if (t->size == 2) return K::I16;
                // For 32 bits a nonzero base is not enough: the lower bound must be 0 as well,
                // otherwise the type is a signed int.
                return t->base != 0 && t->low == 0 ? K::U32 : K::I32;
            }
        }
        if (t->op == "genRealType") return t->size == 4 ? K::F32 : K::F64;
        if (t->op == "genVoidType") return K::Void;
        return K::Ptr;
    }

    // Gives null when the handle is not a node. Symbols and nodes are told apart by asking, and
    // typeOf, addr and eval look for a symbol first.
    const Node* node(int32_t h) const {
        auto it = R.nodes.find(h);
        return it == R.nodes.end() ? nullptr : &it->second;
    }

    int32_t typeOf(int32_t h) const {
        if (const Sym* s = R.sym(h)) return s->type;
        // Nodes keep their type in argument 2. A statement list is left out because its arguments
        // are its statements.
        if (const Node* n = node(h); n != nullptr && n->args.size() > 2 && n->op != "stmtList") return n->args[2];
        return 0;
    }

    std::string typeKey(int32_t type) const {
        const recording::Type* t = R.type(type);
        const Sym* s = t != nullptr ? R.sym(t->symbol) : nullptr;
        return s != nullptr ? s->key : "";
    }

    // The class a table symbol stands for.
    int vmtClass(int32_t h) {
        // At run time a class table is simply the class id, so comparing or passing a table means
        // comparing or passing that number.
        const Sym* s = R.sym(h);
        if (s == nullptr || s->kind != S::SY_VMT) throw RunError("not a class table: " + std::to_string(h));
        return classId(typeKey(s->type));
    }

    // ---- classes

    std::string superKeyOf(const std::string& key) {
        // Finds the superclass in a fixed order: none for Object, Object for arrays, then the
        // ancestor of a recorded object type, and only then this table. A name found nowhere is
        // placed directly under Object.
        static const std::map<std::string, std::string> known = {
            {"java.lang.ArithmeticException", "java.lang.RuntimeException"},
            {"java.lang.ArrayIndexOutOfBoundsException", "java.lang.IndexOutOfBoundsException"},
            {"java.lang.IndexOutOfBoundsException", "java.lang.RuntimeException"},
            {"java.lang.NullPointerException", "java.lang.RuntimeException"},
            {"java.lang.ClassCastException", "java.lang.RuntimeException"},
            {"java.lang.NegativeArraySizeException", "java.lang.RuntimeException"},
            {"java.lang.ArrayStoreException", "java.lang.RuntimeException"},
            {"java.lang.RuntimeException", "java.lang.Exception"},
            {"java.lang.Exception", "java.lang.Throwable"},
            {"java.lang.Error", "java.lang.Throwable"},
            {"java.lang.Throwable", "java.lang.Object"},
        };
        if (key == "java.lang.Object") return "";
        if (!key.empty() && key[0] == '[') return "java.lang.Object";
        // A recorded type without an ancestor is passed over, since another type with the same key
        // may carry it.
        for (const auto& [h, t] : R.types) {
            if (t.op != "genObjectType" || t.ancestor == 0) continue;
            const Sym* s = R.sym(t.symbol);
            if (s != nullptr && s->key == key) return typeKey(t.ancestor);
        }
        auto it = known.find(key);
        return it != known.end() ? it->second : "java.lang.Object";
    }

    // Registers a class on first mention, and its superclasses with it. Ids never change
    // afterwards, but the vector may be reallocated, so a reference to an entry does not survive a
    // call that can register a class.
    int classId(const std::string& key) {
        auto it = classByKey.find(key);
        if (it != classByKey.end()) return it->second;
        int id = static_cast<int>(classes.size());
        classes.emplace_back();
        classes[id].key = key;
        classByKey[key] = id;
        std::string sk = superKeyOf(key);
        int sup = sk.empty() ? 0 : classId(sk);
        // The entry is indexed again here because the recursive call may have moved the vector.
        classes[id].super = sup;
        for (size_t ci = 0; ci < R.compilations.size(); ci++) {
            const auto& c = R.compilations[ci];
            if (c.type != 0 && typeKey(c.type) == key) {
                classes[id].compiled = true;
                classes[id].comp = static_cast<int>(ci);
                classes[id].type = c.type;
                // The instance size of a compiled class, used by @__new; other classes keep the
                // default of 16.
                classes[id].size = static_cast<uint32_t>(R.type(c.type)->nextAdr);
            }
        }
        return id;
    }

    // Looks for a body under the handle itself, then under the symbol's key, as caller and callee
    // may name one method by different symbols. What has no body becomes a library key for native.
    ProcRef resolveProc(int32_t proc) {
        ProcRef r;
        if (bodyOf.count(proc) != 0) {
            r.proc = proc;
            return r;
        }
        const Sym* s = R.sym(proc);
        if (s == nullptr) throw RunError("no procedure " + std::to_string(proc));
        auto it = procByKey.find(s->key);
        if (it != procByKey.end()) r.proc = it->second;
        else r.native = s->key;
        return r;
    }

    // Fills the dispatch tables of a compiled class on first demand and gives other classes back
    // with empty tables. Code that reads vmt, byName, itable or interfaces has to get the class
    // through here.
    RtClass& built(int id) {
        RtClass& c = classes[id];
        if (c.built || !c.compiled) return c;
        c.built = true;
        std::vector<int32_t> chain;
        for (int32_t t = c.type; t != 0; t = R.type(t)->ancestor) chain.push_back(t);
        // Goes from the root class down to this one, so that an overriding method replaces the
        // inherited entry in the same slot and under the same name and descriptor.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            for (int32_t f : R.type(*it)->fields) {
                const Sym* s = R.sym(f);
                if (s == nullptr || s->kind != S::SY_METHOD) continue;
                ProcRef p = resolveProc(s->value);
                classes[id].vmt[s->index] = p;
                classes[id].byName[nameDesc(s->key)] = p;
            }
        }
        const auto& comp = R.compilations[static_cast<size_t>(c.comp)];
        for (const auto& [table, slot] : comp.implemented) {
            // vmtClass can register the interface and move the vector, so the entry is indexed
            // anew below instead of going through c.
            std::string ik = classes[vmtClass(table)].key;
            classes[id].itable[ik] = slot;
            classes[id].interfaces.insert(ik);
        }
        return classes[id];
    }

    // True also for a class and itself. Each step up the superclass chain compares the id and then
    // the key with the interfaces listed for that class, so an interface implemented by a
    // superclass counts too.
    bool subclass(int a, int b) {
        if (b == 0) return false;
        const std::string& bk = classes[b].key;
        for (int c = a; c != 0; c = classes[c].super) {
            if (c == b) return true;
            if (built(c).interfaces.count(bk) != 0) return true;
        }
        if (bk == "java.lang.Object") return true;
        return false;
    }

    // Address 0 fails in check with a RunError and not with a Java exception, so null has to be
    // tested before the call.
    int classOfObj(uint32_t obj) { return static_cast<int>(load(obj, K::I32).i); }

    void initClass(int id) {
        RtClass& c = classes[id];
        if (c.initState != 0 || !c.compiled) return;
        // Set before any code runs: the initializer may name its own class, or a superclass's
        // initializer may lead back here, and that inner request has to return at once.
        c.initState = 1;
        if (c.super != 0) initClass(c.super);
        // Uses classes[id] and no longer c, since running the superclass's initializer may have
        // registered classes and moved the vector.
        int32_t clinit = R.compilations[static_cast<size_t>(classes[id].comp)].clinit;
        if (clinit != 0) invoke(resolveProc(clinit), {});
        classes[id].initState = 2;
    }

    // ---- strings and exceptions

    uint32_t newString(const std::u16string& s) {
        // Makes a new object each time, so two calls with equal text differ under ==; only
        // @__internStringConstant shares objects.
        uint32_t a = allocObject(classId("java.lang.String"), 16);
        strings[a] = s;
        return a;
    }

    // Null gives the text "null", as Java's string conversion does. Callers for which null is an
    // error test for it beforehand.
    std::u16string str(uint32_t a) {
        if (a == 0) return u"null";
        auto it = strings.find(a);
        if (it == strings.end()) throw RunError("not a string");
        return it->second;
    }

    // Throws a Java exception from the runtime itself, which translated handlers can catch like
    // any other. With an empty message no entry is made, so getMessage gives null.
    [[noreturn]] void raise(const std::string& cls, const std::string& msg) {
        uint32_t o = allocObject(classId(cls), 16);
        if (!msg.empty()) messages[o] = newString(ascii(msg));
        throw JavaThrow{o};
    }

    // The class name alone, or with the message as in "java.lang.ArithmeticException: / by zero".
    std::u16string throwableText(uint32_t o) {
        std::u16string r = ascii(classes[classOfObj(o)].key);
        auto it = messages.find(o);
        if (it != messages.end() && it->second != 0) r += u": " + str(it->second);
        return r;
    }

    // ---- lvalues and values

    uint32_t localSlot(int32_t sym) {
        // Gives a local its 8-byte cell on first use within the current call. The frame map makes
        // later uses find the same cell, and runBody gives the space back by resetting sp.
        auto& f = frames.back();
        auto it = f.find(sym);
        if (it != f.end()) return it->second;
        uint32_t a = (sp + 7) & ~7u;
        sp = a + 8;
        if (sp >= kHeapStart) throw RunError("stack overflow");
        // Cleared because the bytes may still hold locals of a call that has returned.
        std::memset(&mem[a], 0, 8);
        f[sym] = a;
        return a;
    }

    // Every static gets 8 zeroed bytes on first use, whatever its type, so a field never assigned
    // reads as 0 or null. The two print streams get their object at that moment.
    uint32_t globalSlot(const std::string& key) {
        auto it = globals.find(key);
        if (it != globals.end()) return it->second;
        uint32_t a = allocHeap(8);
        globals[key] = a;
        if (key == "java.lang.System.out" || key == "java.lang.System.err")
            store(a, K::Ptr, V{allocObject(classId("java.io.PrintStream"), 16), 0});
        return a;
    }

    // Gives the address of a place that can be read or assigned. A variable with a key is a
    // static, one without a key or a parameter belongs to the current frame, and a node is worked
    // out from its operands.
    uint32_t addr(int32_t h) {
        if (const Sym* s = R.sym(h)) {
            if (s->kind == S::SY_VAR && !s->key.empty()) return globalSlot(s->key);
            if (s->kind == S::SY_VAR || s->kind == S::SY_PAR) return localSlot(h);
            if (s->kind == S::SY_TYPE) {
                // The cell's address stands for the class reference; noting the signature here is
                // what lets @__loadVMT find the class again.
                uint32_t a = globalSlot("classref:" + s->name);
                classRefs[a] = s->name;
                return a;
            }
            throw RunError("no address for symbol " + s->name);
        }
        const Node* n = node(h);
        if (n == nullptr) throw RunError("no node " + std::to_string(h));
        int32_t kind = n->args[0];
        if (n->op == "genFldNode" && kind == E::NK_INDIR) {
            uint32_t b = static_cast<uint32_t>(eval(n->args[5]).i);
            // Tested before the offset is added, because null plus a large offset would be an
            // address that check accepts.
            if (b == 0) raise("java.lang.NullPointerException", "");
            return b + static_cast<uint32_t>(n->args[4]);
        }
        if (n->op == "genFldNode" && kind == E::NK_INDEX) {
            // The operand is taken as a place, so its address is the start of the array object and
            // the length is read relative to it.
            uint32_t arr = addr(n->args[5]);
            int64_t i = eval(n->args[6]).i;
            int64_t len = load(arr + TrafoConstants::LENGTH_OFFSET, K::I32).i;
            if (i < 0 || i >= len)
                raise("java.lang.ArrayIndexOutOfBoundsException",
                      "Index " + std::to_string(i) + " out of bounds for length " + std::to_string(len));
            // Argument 7 is the element size as a shift: with 2, index 3 lies 12 bytes behind the
            // offset in argument 4.
            return arr + static_cast<uint32_t>(n->args[4]) + static_cast<uint32_t>(i << n->args[7]);
        }
        if (n->op == "genOpNode" && kind == E::NK_SEQ) {
            eval(n->args[4]);
            return addr(n->args[5]);
        }
        throw RunError("no address for node kind " + std::to_string(kind));
    }

    // For doubles, floats and longs the value is a key into the recorder's tables, for other
    // ordinals the number itself. A pointer constant is null.
    V constant(int32_t type, int32_t value) {
        K k = kindOf(type);
        V v;
        if (isReal(k)) v.d = R.doubles.at(value);
        else if (isLong(k)) v.i = R.longs.at(value);
        else if (k == K::Ptr) v.i = 0;
        else v.i = wrap(k, value);
        return v;
    }

    // Computes an expression's value; handle 0 is an absent operand and gives zero. A symbol that
    // is neither a constant, a class table nor a variable evaluates to its own handle, which is
    // how @__internStringConstant receives its text symbol.
    V eval(int32_t h) {
        if (h == 0) return V{};
        if (const Sym* s = R.sym(h)) {
            switch (s->kind) {
            case S::SY_CONST: return constant(s->type, s->value);
            case S::SY_VMT: return V{vmtClass(h), 0};
            case S::SY_VAR:
            case S::SY_PAR: return load(addr(h), kindOf(s->type));
            default: return V{h, 0};
            }
        }
        const Node* n = node(h);
        if (n == nullptr) throw RunError("no node " + std::to_string(h));
        if (n->op == "genConstNode") return constant(n->args[2], n->args[3]);
        if (n->op == "genFldNode") return load(addr(h), kindOf(n->args[2]));
        if (n->op == "genOpNode") return op(n->args[0], n->args[2], n->args[4], n->args[5]);
        // A statement node has its operands one position earlier than an operator node, at 3 and 4
        // instead of 4 and 5.
        if (n->op == "genStmtNode") return op(n->args[0], n->args[2], n->args[3], n->args[4]);
        throw RunError("cannot evaluate " + n->op);
    }

    // Follows Java's conversion rules between kinds. An integer source only needs wrap, while real
    // sources are clamped, because C++ leaves an out-of-range cast undefined.
    V convert(V v, K from, K to) {
        if (to == K::Void || from == to) return v;
        V r;
        if (isReal(to)) {
            if (isReal(from)) r.d = v.d;
            else if (from == K::U64) r.d = to == K::F32 ? static_cast<float>(static_cast<uint64_t>(v.i)) : static_cast<double>(static_cast<uint64_t>(v.i));
            else r.d = to == K::F32 ? static_cast<float>(v.i) : static_cast<double>(v.i);
            if (to == K::F32) r.d = static_cast<float>(r.d);
            return r;
        }
        if (isReal(from)) {
            double d = v.d;
            if (std::isnan(d)) r.i = 0;
            else if (isLong(to)) r.i = d >= 9.2233720368547758e18 ? INT64_MAX : d <= -9.2233720368547758e18 ? INT64_MIN : static_cast<int64_t>(d);
            else r.i = wrap(to, d >= 2147483647.0 ? INT32_MAX : d <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(d));
            return r;
        }
        r.i = wrap(to, v.i);
        return r;
    }

    // Relies on the comparison constants being consecutive; the second range spans both the
    // ordinal or pointer row and the real row.
    static bool isCompare(int32_t k) {
        return (k >= E::NK_EQ_LONG && k <= E::NK_GE_LONG) || (k >= E::NK_EQ_ORDPTR && k <= E::NK_GE_REAL);
    }

    // Applies one binary operation in kind k, both for plain operators and for op-assign. Ordinals
    // are computed in 64 bits and then wrapped, so 2147483647 + 1 gives -2147483648 as in Java.
    V arith(int32_t kind, K k, V a, V b) {
        V r;
        switch (kind) {
        case E::NK_ADD_ORDPTR: r.i = wrap(k, a.i + b.i); break;
        case E::NK_SUB_ORDPTR: r.i = wrap(k, a.i - b.i); break;
        case E::NK_MUL_ORD: r.i = wrap(k, a.i * b.i); break;
        case E::NK_DIV_ORD:
            if (b.i == 0) raise("java.lang.ArithmeticException", "/ by zero");
            // The smallest int divided by -1 is 2147483648 in 64 bits and wraps back to the
            // smallest int, so it needs no case of its own.
            r.i = wrap(k, a.i / b.i);
            break;
        case E::NK_MOD_ORD:
            if (b.i == 0) raise("java.lang.ArithmeticException", "/ by zero");
            r.i = wrap(k, a.i % b.i);
            break;
        case E::NK_AND_ORD: r.i = wrap(k, a.i & b.i); break;
        case E::NK_OR_ORD: r.i = wrap(k, a.i | b.i); break;
        case E::NK_XOR_ORD: r.i = wrap(k, a.i ^ b.i); break;
        // Java uses only the low five bits of an int's shift count: 1 << 33 shifts by 1 and gives
        // 2.
        case E::NK_SHL_ORD: r.i = wrap(k, static_cast<int64_t>(static_cast<uint64_t>(a.i) << (b.i & 31))); break;
        case E::NK_SHR_ORD:
            // An unsigned kind asks for the logical shift that fills with zeros; otherwise the
            // sign is copied in.
            if (k == K::U32) r.i = static_cast<uint32_t>(a.i) >> (b.i & 31);
            else r.i = wrap(k, static_cast<int32_t>(a.i) >> (b.i & 31));
            break;
        // Long arithmetic runs on unsigned values, where overflow wraps by definition; on signed
        // ones it is undefined in C++.
        case E::NK_ADD_LONG: r.i = static_cast<int64_t>(static_cast<uint64_t>(a.i) + static_cast<uint64_t>(b.i)); break;
        case E::NK_SUB_LONG: r.i = static_cast<int64_t>(static_cast<uint64_t>(a.i) - static_cast<uint64_t>(b.i)); break;
        case E::NK_MUL_LONG: r.i = static_cast<int64_t>(static_cast<uint64_t>(a.i) * static_cast<uint64_t>(b.i)); break;
        case E::NK_DIV_LONG:
            if (b.i == 0) raise("java.lang.ArithmeticException", "/ by zero");
            // There is no wider type to divide in here, and the smallest long divided by -1
            // overflows in C++, so Java's result is given directly. The remainder below avoids the
            // same division by answering 0.
            r.i = a.i == INT64_MIN && b.i == -1 ? INT64_MIN : a.i / b.i;
            break;
        case E::NK_MOD_LONG:
            if (b.i == 0) raise("java.lang.ArithmeticException", "/ by zero");
            r.i = b.i == -1 ? 0 : a.i % b.i;
            break;
        case E::NK_AND_LONG: r.i = a.i & b.i; break;
        case E::NK_OR_LONG: r.i = a.i | b.i; break;
        case E::NK_XOR_LONG: r.i = a.i ^ b.i; break;
        case E::NK_SHL_LONG: r.i = static_cast<int64_t>(static_cast<uint64_t>(a.i) << (b.i & 63)); break;
        case E::NK_SHR_LONG:
            r.i = k == K::U64 ? static_cast<int64_t>(static_cast<uint64_t>(a.i) >> (b.i & 63)) : a.i >> (b.i & 63);
            break;
        case E::NK_ADD_REAL: r.d = a.d + b.d; break;
        case E::NK_SUB_REAL: r.d = a.d - b.d; break;
        case E::NK_MUL_REAL: r.d = a.d * b.d; break;
        case E::NK_DIV_REAL: r.d = a.d / b.d; break;
        // fmod takes the sign of the dividend, as Java's % does; -5.5 % 2.0 is -1.5.
        case E::NK_MOD_REAL: r.d = std::fmod(a.d, b.d); break;
        default: throw RunError("no operation " + std::to_string(kind));
        }
        // A float result is held in a double, so it is rounded to float precision after each
        // operation.
        if (k == K::F32) r.d = static_cast<float>(r.d);
        return r;
    }

    // The plain operation behind an op-assign kind, or -1.
    static int32_t plainOf(int32_t kind) {
        switch (kind) {
        case E::NK_ASG_ADD_ORDPTR: return E::NK_ADD_ORDPTR;
        case E::NK_ASG_SUB_ORDPTR: return E::NK_SUB_ORDPTR;
        case E::NK_ASG_MUL_ORD: return E::NK_MUL_ORD;
        case E::NK_ASG_DIV_ORD: return E::NK_DIV_ORD;
        case E::NK_ASG_MOD_ORD: return E::NK_MOD_ORD;
        case E::NK_ASG_AND_ORD: return E::NK_AND_ORD;
        case E::NK_ASG_OR_ORD: return E::NK_OR_ORD;
        case E::NK_ASG_XOR_ORD: return E::NK_XOR_ORD;
        case E::NK_ASG_SHL_ORD: return E::NK_SHL_ORD;
        case E::NK_ASG_SHR_ORD: return E::NK_SHR_ORD;
        case E::NK_ASG_ADD_LONG: return E::NK_ADD_LONG;
        case E::NK_ASG_SUB_LONG: return E::NK_SUB_LONG;
        case E::NK_ASG_MUL_LONG: return E::NK_MUL_LONG;
        case E::NK_ASG_DIV_LONG: return E::NK_DIV_LONG;
        case E::NK_ASG_MOD_LONG: return E::NK_MOD_LONG;
        case E::NK_ASG_AND_LONG: return E::NK_AND_LONG;
        case E::NK_ASG_OR_LONG: return E::NK_OR_LONG;
        case E::NK_ASG_XOR_LONG: return E::NK_XOR_LONG;
        case E::NK_ASG_SHL_LONG: return E::NK_SHL_LONG;
        case E::NK_ASG_SHR_LONG: return E::NK_SHR_LONG;
        case E::NK_ASG_ADD_REAL: return E::NK_ADD_REAL;
        case E::NK_ASG_SUB_REAL: return E::NK_SUB_REAL;
        case E::NK_ASG_MUL_REAL: return E::NK_MUL_REAL;
        case E::NK_ASG_DIV_REAL: return E::NK_DIV_REAL;
        case E::NK_ASG_MOD_REAL: return E::NK_MOD_REAL;
        default: return -1;
        }
    }

    bool instanceOf(uint32_t obj, int cls) {
        // null is an instance of nothing. A cast lets null through, so NK_AS_CLASS tests for it
        // before asking here.
        if (obj == 0) return false;
        int c = classOfObj(obj);
        if (c == cls) return true;
        const std::string& k = classes[cls].key;
        const std::string& ck = classes[c].key;
        if (!ck.empty() && ck[0] == '[') return k == "java.lang.Object" || k == ck;
        return subclass(c, cls);
    }

    // Runs one operator. The operands arrive as handles and are evaluated only where a case asks
    // for them, which lets the boolean operators and the conditional skip a side.
    V op(int32_t kind, int32_t type, int32_t l, int32_t r) {
        K k = kindOf(type);
        switch (kind) {
        case E::NK_NULL:
        case E::NK_LABEL: return V{};
        case E::NK_NOP:
        // A bounds node just passes its operand on; the index test itself is made in addr.
        case E::NK_BOUNDS: return eval(l);
        case E::NK_DROPVALUE: eval(l); return V{};
        // Here l is the constant's value and not an operand handle.
        case E::NK_CONST: return constant(type, l);
        case E::NK_ASG_ORDPTR:
        case E::NK_ASG_LONG:
        case E::NK_ASG_REAL: {
            // The place is fixed before the right side runs, so i[a]-style index effects on the
            // right cannot change it. The result is loaded back and so is the value as stored,
            // after any narrowing.
            uint32_t a = addr(l);
            V v = eval(r);
            K tk = kindOf(typeOf(l));
            store(a, tk, v);
            return load(a, tk);
        }
        case E::NK_PINC_ORDPTR:
        case E::NK_PDEC_ORDPTR:
        case E::NK_PINC_LONG:
        case E::NK_PDEC_LONG:
        case E::NK_PINC_REAL:
        case E::NK_PDEC_REAL: {
            uint32_t a = addr(l);
            K tk = kindOf(typeOf(l));
            // The old value is read before the store and is the result, as a postfix operator
            // needs; store cuts the new one to the variable's width.
            V old = load(a, tk), one = eval(r), nv;
            bool dec = kind == E::NK_PDEC_ORDPTR || kind == E::NK_PDEC_LONG || kind == E::NK_PDEC_REAL;
            if (isReal(tk)) nv.d = dec ? old.d - one.d : old.d + one.d;
            else nv.i = dec ? old.i - one.i : old.i + one.i;
            store(a, tk, nv);
            return old;
        }
        case E::NK_NEG_ORD: { V v = eval(l); v.i = wrap(k, -v.i); return v; }
        case E::NK_NEG_LONG: { V v = eval(l); v.i = static_cast<int64_t>(0 - static_cast<uint64_t>(v.i)); return v; }
        case E::NK_NEG_REAL: { V v = eval(l); v.d = -v.d; return v; }
        case E::NK_NOT_ORD: { V v = eval(l); v.i = wrap(k, ~v.i); return v; }
        case E::NK_NOT_LONG: { V v = eval(l); v.i = ~v.i; return v; }
        case E::NK_NOT_BOOL: return V{eval(l).i == 0 ? 1 : 0, 0};
        // The C++ operators stop as early as Java's do, so side effects of the right operand are
        // skipped when the left one decides.
        case E::NK_AND_BOOL: return V{eval(l).i != 0 && eval(r).i != 0 ? 1 : 0, 0};
        case E::NK_OR_BOOL: return V{eval(l).i != 0 || eval(r).i != 0 ? 1 : 0, 0};
        case E::NK_CALL: return call(l, r);
        case E::NK_CAST: return convert(eval(l), kindOf(typeOf(l)), k);
        case E::NK_SEQ: eval(l); return eval(r);
        // The two branches hang in a chain: argument 4 of r is the value for true, and argument 5
        // leads to a node whose argument 4 is the value for false. Only the chosen one is
        // evaluated.
        case E::NK_QUES: {
            const Node* args = node(r);
            const Node* second = node(args->args[5]);
            return eval(l).i != 0 ? eval(args->args[4]) : eval(second->args[4]);
        }
        case E::NK_IS_CLASS: {
            uint32_t o = static_cast<uint32_t>(eval(l).i);
            return V{instanceOf(o, static_cast<int>(eval(r).i)) ? 1 : 0, 0};
        }
        case E::NK_AS_CLASS: {
            V v = eval(l);
            int cls = static_cast<int>(eval(r).i);
            if (v.i != 0 && !instanceOf(static_cast<uint32_t>(v.i), cls)) raise("java.lang.ClassCastException", "");
            return v;
        }
        // Hands over a cell itself instead of its content, which is the form the monitor helpers
        // expect for their lock argument.
        case E::NK_ADR: return V{addr(l), 0};
        default: break;
        }
        if (isCompare(kind)) {
            // Every row runs EQ NE LT LE GT GE.
            V a = eval(l), b = eval(r);
            // The distance from the row's first constant selects the comparison, so a kind two
            // above the start means less than. The tests go from the highest row down and need the
            // long row to be the lowest.
            int32_t row = kind >= E::NK_EQ_REAL ? E::NK_EQ_REAL : kind >= E::NK_EQ_ORDPTR ? E::NK_EQ_ORDPTR : E::NK_EQ_LONG;
            auto cmp = [](auto x, auto y, int32_t which) {
                switch (which) {
                case 0: return x == y;
                case 1: return x != y;
                case 2: return x < y;
                case 3: return x <= y;
                case 4: return x > y;
                default: return x >= y;
                }
            };
            // Reals are compared as doubles, so with NaN every comparison is false except "not
            // equal".
            bool res = row == E::NK_EQ_REAL ? cmp(a.d, b.d, kind - row) : cmp(a.i, b.i, kind - row);
            return V{res ? 1 : 0, 0};
        }
        int32_t plain = plainOf(kind);
        if (plain >= 0) {
            // The place is computed once and its old value read before the right side runs, so x
            // += f() uses the x from before the call, as Java requires.
            uint32_t a = addr(l);
            K tk = kindOf(typeOf(l));
            V old = load(a, tk);
            V v = eval(r);
            // Works in the target's kind unless the node is typed unsigned. That exception keeps
            // the unsigned kind for arith, which then shifts logically.
            K ck = k == K::U32 || k == K::U64 ? k : tk;
            V nv = arith(plain, ck, old, v);
            store(a, tk, nv);
            return load(a, tk);
        }
        if ((kind >= E::NK_ADD_ORDPTR && kind <= E::NK_SHR_ORD) || (kind >= E::NK_ADD_LONG && kind <= E::NK_SHR_LONG) ||
            (kind >= E::NK_ADD_REAL && kind <= E::NK_MOD_REAL)) {
            V a = eval(l), b = eval(r);
            return arith(kind, k, a, b);
        }
        throw RunError("cannot run node kind " + std::to_string(kind));
    }

    // ---- statements

    Flow execList(int32_t list, int32_t startAt) {
        // Runs a list from the item startAt, or from the beginning for 0. A jump to an item of
        // this list is settled here by going on from that item; other jumps are handed out for an
        // enclosing list to try.
        const Node* n = node(list);
        const std::vector<int32_t>& items = n->args;
        size_t i = 0;
        if (startAt != 0) {
            auto it = std::find(items.begin(), items.end(), startAt);
            if (it == items.end()) return Flow{FlowKind::Goto, startAt, {}};
            i = static_cast<size_t>(it - items.begin());
        }
        while (i < items.size()) {
            Flow f = exec(items[i]);
            if (f.kind == FlowKind::Goto) {
                auto it = std::find(items.begin(), items.end(), f.target);
                if (it == items.end()) return f;
                i = static_cast<size_t>(it - items.begin());
                continue;
            }
            if (f.kind != FlowKind::Normal) return f;
            i++;
        }
        return Flow{};
    }

    // The outcome of one pass through a loop body: true to leave the loop
    // with `out` as the loop's own outcome.
    bool leaves(const Flow& f, int32_t loop, Flow& out) {
        if (f.kind == FlowKind::Normal) return false;
        if (f.kind == FlowKind::Break && f.target == loop) {
            out = Flow{};
            return true;
        }
        // Continue counts as a normal end of the pass, so the loop goes on to its condition, or
        // first to its update in a for loop.
        if (f.kind == FlowKind::Continue && f.target == loop) return false;
        out = f;
        return true;
    }

    Flow exec(int32_t h) {
        if (h == 0) return Flow{};
        const Node* n = node(h);
        if (n == nullptr) {
            const Sym* s = R.sym(h);
            throw RunError("no statement " + std::to_string(h) + (s != nullptr ? " (symbol " + s->name + ")" : ""));
        }
        const auto& a = n->args;
        if (n->op == "stmtList") return execList(h, 0);
        if (n->op == "genIfNode") {
            if (eval(a[3]).i != 0) return exec(a[4]);
            return a[0] == E::NK_IF_ELSE ? exec(a[6]) : Flow{};
        }
        if (n->op == "genLoopNode") {
            Flow out;
            if (a[0] == E::NK_WHILE) {
                while (eval(a[3]).i != 0)
                    if (leaves(exec(a[4]), h, out)) return out;
            } else {
                // The other loop form tests after the body and runs until its condition becomes
                // true, the reverse of the while form.
                do {
                    if (leaves(exec(a[4]), h, out)) return out;
                } while (eval(a[3]).i == 0);
            }
            return Flow{};
        }
        if (n->op == "genCForNode") {
            Flow out;
            while (eval(a[3]).i != 0) {
                if (leaves(exec(a[4]), h, out)) return out;
                // The update also runs after a pass that ended in continue, because leaves answers
                // false for it.
                Flow s = exec(a[5]);
                if (s.kind != FlowKind::Normal) return s;
            }
            return Flow{};
        }
        // Argument 4 is the target when no label matches. Argument 6 starts the chain of labels,
        // each with an inclusive range in 1 and 2 and its statement in 3. Execution enters the
        // body at the target and runs on through the following items, which gives Java's
        // fall-through.
        if (n->op == "genCaseNode") {
            int64_t sel = eval(a[3]).i;
            int32_t target = a[4];
            for (int32_t l = a[6]; l != 0; l = node(l)->args[0]) {
                const auto& la = node(l)->args;
                if (la[1] <= sel && sel <= la[2]) {
                    target = node(la[3])->args[1];
                    break;
                }
            }
            // With no body of its own the switch becomes a jump that an enclosing list has to
            // settle.
            if (a[8] == 0) return Flow{FlowKind::Goto, target, {}};
            return execList(a[8], target);
        }
        if (n->op == "genOpNode" || n->op == "genFldNode" || n->op == "genConstNode") {
            eval(h);
            return Flow{};
        }
        if (n->op != "genStmtNode") throw RunError("cannot run statement " + n->op);
        switch (a[0]) {
        case E::NK_RETURN: {
            Flow f{FlowKind::Return, 0, {}};
            // Evaluated now, before any finally part around the statement runs, so that part
            // cannot change the value already computed.
            if (a[3] != 0) f.value = eval(a[3]);
            return f;
        }
        case E::NK_RAISE: {
            uint32_t o = static_cast<uint32_t>(eval(a[3]).i);
            if (o == 0) raise("java.lang.NullPointerException", "");
            throw JavaThrow{o};
        }
        case E::NK_BREAK: return Flow{FlowKind::Break, a[3], {}};
        case E::NK_CONTINUE: return Flow{FlowKind::Continue, a[3], {}};
        case E::NK_GOTO: {
            // Jumps name a label, and the recorder knows which statement it is bound to; that
            // statement is what execList looks for.
            auto it = R.labels.find(a[3]);
            if (it == R.labels.end()) throw RunError("jump to an unbound label");
            return Flow{FlowKind::Goto, it->second, {}};
        }
        case E::NK_TRY_EXCEPT: {
            try {
                return exec(a[3]);
            } catch (JavaThrow& t) {
                int c = classOfObj(t.obj);
                // Handlers are tried in source chain order and the first matching class wins.
                // runBody has already removed the frames of the calls that were left, so the
                // variable is stored in this method's own frame. An exception thrown inside a
                // handler is not offered to its neighbours.
                for (int32_t on = a[4]; on != 0; on = node(on)->args[4]) {
                    const auto& oa = node(on)->args;
                    int cls = classId(typeKey(oa[6]));
                    if (c == cls || subclass(c, cls)) {
                        store(addr(oa[7]), K::Ptr, V{t.obj, 0});
                        return exec(oa[3]);
                    }
                }
                throw;
            }
        }
        case E::NK_TRY_FINALLY: {
            Flow f;
            try {
                f = exec(a[3]);
            } catch (JavaThrow&) {
                // The finally part runs in both outcomes. If it ends by itself the exception
                // continues; if it returns or jumps, that outcome replaces the exception. A
                // RunError is not caught and skips it.
                Flow g = exec(a[4]);
                if (g.kind != FlowKind::Normal) return g;
                throw;
            }
            Flow g = exec(a[4]);
            return g.kind != FlowKind::Normal ? g : f;
        }
        default: op(a[0], a[2], a[3], a[4]); return Flow{};
        }
    }

    // ---- calls

    std::vector<V> argsOf(int32_t chain) {
        // Evaluates the arguments from left to right along the chain; in an instance call the
        // first one is the receiver.
        std::vector<V> r;
        for (int32_t c = chain; c != 0;) {
            const Node* n = node(c);
            if (n == nullptr || n->args[0] != E::NK_ARG) throw RunError("not an argument list");
            r.push_back(eval(n->args[4]));
            c = n->args[5];
        }
        return r;
    }

    // Chooses between three routes: an external procedure without a key is a runtime helper, a
    // method symbol is dispatched on the receiver's class, and the rest is called directly.
    // Arguments are evaluated before the receiver is tested for null, in Java's order.
    V call(int32_t target, int32_t chain) {
        const Sym* s = R.sym(target);
        if (s == nullptr) throw RunError("call of a computed procedure");
        std::vector<V> args = argsOf(chain);
        if (s->kind == S::SY_EXTPROC && s->key.empty()) return helper(s->name, args);
        if (s->kind == S::SY_METHOD) {
            if (args.empty() || args[0].i == 0) raise("java.lang.NullPointerException", "");
            int c = classOfObj(static_cast<uint32_t>(args[0].i));
            RtClass& rc = built(c);
            ProcRef p;
            if (rc.compiled) {
                int32_t slot = s->index;
                if ((s->flags & S::SF_VIRT_DYNAMIC) != 0) {  // a method of an interface
                    auto it = rc.itable.find(ownerOf(s->key));
                    if (it == rc.itable.end()) {
                        for (int k = rc.super; k != 0 && it == rc.itable.end(); k = classes[k].super) {
                            RtClass& sc = built(k);
                            it = sc.itable.find(ownerOf(s->key));
                            if (it != sc.itable.end()) break;
                        }
                    }
                    if (it == rc.itable.end()) throw RunError("no interface table for " + s->key);
                    // An interface method's index counts from the start of that interface's block
                    // in the class: with the block at 12 and index 2 the slot is 14.
                    slot += it->second;
                }
                auto v = rc.vmt.find(slot);
                if (v != rc.vmt.end()) p = v->second;
            }
            // Receivers of library classes have no tables and end up here, so the method is looked
            // up by the key of the symbol called.
            if (!p.valid()) p.native = s->key;
            return invoke(p, args);
        }
        return invoke(resolveProc(target), args);
    }

    V invoke(const ProcRef& p, const std::vector<V>& args) {
        if (p.proc != 0) return runBody(p.proc, args);
        return native(p.native, args);
    }

    // Runs a translated body in a new frame. The procedure type lists the declared parameters up
    // to the first 0 and ends with the formals in reverse order.
    V runBody(int32_t proc, const std::vector<V>& args) {
        if (++depth > 3000) throw RunError("calls nested too deeply");
        int32_t body = bodyOf.at(proc);
        const Sym* ps = R.sym(proc);
        const recording::Type* pt = R.type(ps->type);
        const std::vector<int32_t>& locals = pt->locals;
        size_t declared = 0;
        while (declared < locals.size() && locals[declared] != 0) declared++;
        // The second test keeps the two groups from overlapping in the list: two declared
        // parameters need at least two entries from the separator on.
        if (declared != args.size() || declared > locals.size() - declared)
            throw RunError("argument count of " + ps->name);
        uint32_t spAt = sp;
        frames.emplace_back();
        for (size_t i = 0; i < args.size(); i++) {
            // In a list {x, y, 0, b, a} two arguments are expected, and argument 0 goes to a and
            // argument 1 to b.
            int32_t formal = locals[locals.size() - 1 - i];
            const Sym* fs = R.sym(formal);
            store(localSlot(formal), kindOf(fs->type), args[i]);
        }
        Flow f;
        try {
            f = exec(body);
        } catch (...) {
            frames.pop_back();
            sp = spAt;
            depth--;
            throw;
        }
        frames.pop_back();
        sp = spAt;
        depth--;
        return f.value;
    }

    // Takes the element width from the signature's second character: "[J" has 8-byte elements, and
    // "[[I" or "[Ljava/lang/String;" hold 4-byte addresses. Three longs need 24 bytes behind the
    // elements offset.
    uint32_t allocArray(int cls, int64_t n) {
        if (n < 0) raise("java.lang.NegativeArraySizeException", std::to_string(n));
        const std::string& sig = classes[cls].key;
        int es = 4;
        switch (sig.size() > 1 ? sig[1] : 'I') {
        case 'Z':
        case 'B': es = 1; break;
        case 'C':
        case 'S': es = 2; break;
        case 'J':
        case 'D': es = 8; break;
        default: es = 4;
        }
        uint32_t a = allocObject(cls, static_cast<uint32_t>(TrafoConstants::ELEMENTS_OFFSET + n * es));
        store(a + TrafoConstants::LENGTH_OFFSET, K::I32, V{n, 0});
        return a;
    }

    // Turns a class key into the form used inside array signatures: "java.lang.String" becomes
    // "Ljava/lang/String;". An array's key is a signature already.
    std::string sigOf(int cls) {
        const std::string& k = classes[cls].key;
        if (!k.empty() && k[0] == '[') return k;
        std::string s = k;
        for (char& c : s)
            if (c == '.') c = '/';
        return "L" + s + ";";
    }

    // Each level drops one bracket from the signature. For "[[I" with sizes 2 and 3 it makes an
    // outer array of two and fills it with two "[I" arrays of three. Dimensions without a given
    // size stay null.
    uint32_t allocMulti(const std::string& sig, const std::vector<int64_t>& dims, size_t level) {
        uint32_t a = allocArray(classId(sig), dims[level]);
        if (level + 1 < dims.size())
            for (int64_t i = 0; i < dims[level]; i++)
                store(a + TrafoConstants::ELEMENTS_OFFSET + static_cast<uint32_t>(i * 4), K::Ptr,
                      V{allocMulti(sig.substr(1), dims, level + 1), 0});
        return a;
    }

    // The runtime routines that translated code calls by name. Class arguments arrive as class ids
    // and objects as addresses.
    V helper(const std::string& name, const std::vector<V>& args) {
        auto arg = [&](size_t i) {
            if (i >= args.size()) throw RunError(name + ": too few arguments");
            return args[i];
        };
        if (name == "@__internStringConstant") {
            // The argument is the handle of the constant's symbol, whose name holds the text.
            // Equal literals have to give the same object, since Java compares them as identical.
            std::u16string text = fromUtf8(R.sym(static_cast<int32_t>(arg(0).i))->name);
            auto it = interned.find(text);
            if (it != interned.end()) return V{it->second, 0};
            uint32_t s = newString(text);
            interned[text] = s;
            return V{s, 0};
        }
        if (name == "@__initClass") {
            initClass(static_cast<int>(arg(0).i));
            return V{};
        }
        if (name == "@__new") {
            int c = static_cast<int>(arg(0).i);
            // Creating an instance triggers the class's initializer, which has to finish its work
            // before the object is allocated.
            initClass(c);
            return V{allocObject(c, classes[c].size), 0};
        }
        if (name == "@__newarray") {
            // Indexed by the JVM's element codes 4 to 11: 4 gives "[Z" and 10 gives "[I". The
            // first four places are only filler.
            static const char codes[] = "????ZCFDBSIJ";
            int64_t code = arg(0).i;
            if (code < 4 || code > 11) throw RunError("bad element code");
            return V{allocArray(classId(std::string("[") + codes[code]), arg(1).i), 0};
        }
        if (name == "@__anewarray")
            return V{allocArray(classId("[" + sigOf(static_cast<int>(arg(0).i))), arg(1).i), 0};
        if (name == "@__loadVMT") {
            auto it = classRefs.find(static_cast<uint32_t>(arg(0).i));
            if (it == classRefs.end()) throw RunError("not a class reference");
            return V{classId(it->second), 0};
        }
        if (name == "___multianewarray") {
            std::vector<int64_t> dims;
            // The arguments are the array's class, the number of sizes and then the sizes. All are
            // tested before anything is allocated, so a negative inner size is reported even when
            // an outer one is 0.
            for (int64_t i = 0; i < arg(1).i; i++) dims.push_back(arg(2 + static_cast<size_t>(i)).i);
            for (int64_t d : dims)
                if (d < 0) raise("java.lang.NegativeArraySizeException", std::to_string(d));
            return V{allocMulti(classes[static_cast<size_t>(arg(0).i)].key, dims, 0), 0};
        }
        if (name == "@__aassign") {
            uint32_t arr = static_cast<uint32_t>(arg(0).i);
            if (arr == 0) raise("java.lang.NullPointerException", "");
            int64_t i = arg(1).i, len = load(arr + TrafoConstants::LENGTH_OFFSET, K::I32).i;
            if (i < 0 || i >= len)
                raise("java.lang.ArrayIndexOutOfBoundsException",
                      "Index " + std::to_string(i) + " out of bounds for length " + std::to_string(len));
            store(arr + TrafoConstants::ELEMENTS_OFFSET + static_cast<uint32_t>(i * 4), K::Ptr, arg(2));
            // Gives the stored value back so that the assignment can itself be used as an
            // expression.
            return arg(2);
        }
        if (name == "@__monitorenter" || name == "@__monitorexit") {
            uint32_t o = static_cast<uint32_t>(arg(0).i), lock = static_cast<uint32_t>(arg(1).i);
            if (o == 0) raise("java.lang.NullPointerException", "");
            if (name == "@__monitorenter") {
                // The lock cell remembers which object was entered. The exit compares it with its
                // own object, so a mismatched pair is noticed, and the count allows one object to
                // be entered repeatedly.
                store(lock, K::Ptr, V{o, 0});
                monitors[o]++;
            } else {
                if (static_cast<uint32_t>(load(lock, K::Ptr).i) != o || monitors[o] <= 0)
                    throw RunError("a monitor exit does not match its entry");
                monitors[o]--;
            }
            return V{};
        }
        if (name == "@__registerClass") return V{};
        throw RunError("no helper " + name);
    }

    // ---- library methods

    std::u16string toText(const std::string& desc, V v) {
        if (desc == "I" || desc == "S" || desc == "B") return ascii(std::to_string(v.i));
        if (desc == "J") return ascii(std::to_string(v.i));
        if (desc == "C") return std::u16string(1, static_cast<char16_t>(v.i));
        if (desc == "Z") return v.i != 0 ? u"true" : u"false";
        if (desc == "D") return ascii(javaReal(v.d, false));
        if (desc == "F") return ascii(javaReal(v.d, true));
        if (desc == "Ljava/lang/String;") return str(static_cast<uint32_t>(v.i));
        if (desc == "[C") {
            uint32_t a = static_cast<uint32_t>(v.i);
            if (a == 0) raise("java.lang.NullPointerException", "");
            std::u16string r;
            int64_t n = load(a + TrafoConstants::LENGTH_OFFSET, K::I32).i;
            for (int64_t i = 0; i < n; i++)
                r += static_cast<char16_t>(load(a + TrafoConstants::ELEMENTS_OFFSET + static_cast<uint32_t>(2 * i), K::U16).i);
            return r;
        }
        return objectText(static_cast<uint32_t>(v.i));
    }

    std::u16string objectText(uint32_t o) {
        if (o == 0) return u"null";
        // Strings are tested first, as their text lies in the side table and not in the object.
        if (strings.count(o) != 0) return strings[o];
        int c = classOfObj(o);
        RtClass& rc = built(c);
        auto it = rc.byName.find("toString()Ljava/lang/String;");
        // Only a translated toString is called. A library one would come back through native to
        // this method and never end.
        if (it != rc.byName.end() && it->second.proc != 0) return str(static_cast<uint32_t>(invoke(it->second, {V{o, 0}}).i));
        if (isThrowable(c)) return throwableText(o);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%x", o);
        return ascii(classes[c].key) + u"@" + ascii(buf);
    }

    bool isThrowable(int c) {
        for (; c != 0; c = classes[c].super)
            if (classes[c].key == "java.lang.Throwable") return true;
        return false;
    }

    // Imitates a library method picked by its key: "java.lang.Math.max(II)I" splits into the owner
    // java.lang.Math, the name max and the parameters "II". Particular owners come first, then
    // rules that hold for any owner; a key that matches none ends the run.
    V native(const std::string& key, const std::vector<V>& args) {
        std::string owner = ownerOf(key), nd = nameDesc(key);
        size_t open = nd.find('('), close = nd.find(')');
        std::string name = nd.substr(0, open), params = nd.substr(open + 1, close - open - 1);
        // For instance methods: argument 0 is the receiver and parameters start at 1, while static
        // methods such as valueOf have their first parameter at 0.
        auto self = [&]() {
            if (args.empty() || args[0].i == 0) raise("java.lang.NullPointerException", "");
            return static_cast<uint32_t>(args[0].i);
        };
        auto S = [&](const std::u16string& s) { return V{newString(s), 0}; };
        if (owner == "java.io.PrintStream" && (name == "println" || name == "print")) {
            std::string text = params.empty() ? "" : toUtf8(toText(params, args.at(1)));
            if (name == "println") text += "\n";
            out += text;
            return V{};
        }
        if (owner == "java.lang.String") {
            // Has to come before self(), since valueOf is static and its argument 0 may rightly be
            // null or 0.
            if (name == "valueOf") return S(toText(params, args.at(0)));
            std::u16string me = str(self());
            if (name == "concat") {
                uint32_t o = static_cast<uint32_t>(args.at(1).i);
                if (o == 0) raise("java.lang.NullPointerException", "");
                return S(me + str(o));
            }
            if (name == "length") return V{static_cast<int64_t>(me.size()), 0};
            if (name == "charAt") {
                int64_t i = args.at(1).i;
                if (i < 0 || i >= static_cast<int64_t>(me.size()))
                    raise("java.lang.StringIndexOutOfBoundsException", "index " + std::to_string(i) + ", length " + std::to_string(me.size()));
                return V{me[static_cast<size_t>(i)], 0};
            }
            if (name == "equals") {
                uint32_t o = static_cast<uint32_t>(args.at(1).i);
                // Compares text and not addresses; the lookup in strings makes any object that is
                // not a string unequal.
                return V{o != 0 && strings.count(o) != 0 && strings[o] == me ? 1 : 0, 0};
            }
            if (name == "hashCode") {
                int32_t h = 0;
                // Computed unsigned so that overflow wraps as in Java. "ab" gives 31 * 97 + 98 =
                // 3105.
                for (char16_t c : me) h = static_cast<int32_t>(31u * static_cast<uint32_t>(h) + c);
                return V{h, 0};
            }
            if (name == "toString") return args[0];
            if (name == "substring") {
                // The end index is exclusive and defaults to the length, so 1 and 3 take the two
                // characters at 1 and 2.
                int64_t b = args.at(1).i, e = args.size() > 2 ? args[2].i : static_cast<int64_t>(me.size());
                if (b < 0 || e > static_cast<int64_t>(me.size()) || b > e)
                    raise("java.lang.StringIndexOutOfBoundsException", "");
                return S(me.substr(static_cast<size_t>(b), static_cast<size_t>(e - b)));
            }
            if (name == "indexOf" && params == "I") {
                size_t p = me.find(static_cast<char16_t>(args.at(1).i));
                return V{p == std::u16string::npos ? -1 : static_cast<int64_t>(p), 0};
            }
            if (name == "compareTo") {
                std::u16string o = str(static_cast<uint32_t>(args.at(1).i));
                size_t n = std::min(me.size(), o.size());
                // The first differing character decides, otherwise the lengths do: "ab" against
                // "abcd" gives -2.
                for (size_t i = 0; i < n; i++)
                    if (me[i] != o[i]) return V{static_cast<int64_t>(me[i]) - o[i], 0};
                return V{static_cast<int64_t>(me.size()) - static_cast<int64_t>(o.size()), 0};
            }
        }
        if (owner == "java.lang.Integer" && name == "toString" && params == "I") return S(toText("I", args.at(0)));
        if (owner == "java.lang.Math") {
            // The smallest int becomes 2147483648 here and wraps back to itself, which is also
            // Java's answer.
            if (name == "abs" && params == "I") return V{wrap(K::I32, std::llabs(args.at(0).i)), 0};
            if (name == "abs" && params == "J") return V{args.at(0).i < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(args[0].i)) : args[0].i, 0};
            if (name == "abs" && params == "D") return V{0, std::fabs(args.at(0).d)};
            if (name == "max" && params == "II") return V{std::max(args.at(0).i, args.at(1).i), 0};
            if (name == "min" && params == "II") return V{std::min(args.at(0).i, args.at(1).i), 0};
            if (name == "sqrt") return V{0, std::sqrt(args.at(0).d)};
        }
        // Library constructors have nothing to set up apart from a throwable's message. Other
        // parameter lists fall through to the error at the end.
        if (name == "<init>") {
            uint32_t o = self();
            if (isThrowable(classOfObj(o)) && params == "Ljava/lang/String;") messages[o] = static_cast<uint32_t>(args.at(1).i);
            if (params.empty() || (isThrowable(classOfObj(o)) && params == "Ljava/lang/String;")) return V{o, 0};
        }
        if (name == "getMessage" && isThrowable(classOfObj(self()))) {
            auto it = messages.find(self());
            return V{it != messages.end() ? it->second : 0, 0};
        }
        if (name == "toString" && params.empty()) return S(objectText(self()));
        // Objects never move, so the address serves as a stable identity hash.
        if (name == "hashCode" && params.empty()) return V{static_cast<int32_t>(self()), 0};
        if (name == "equals" && params == "Ljava/lang/Object;") return V{self() == static_cast<uint32_t>(args.at(1).i) ? 1 : 0, 0};
        throw RunError("no library method " + key);
    }
};

}  // namespace

// Each call builds its own Runner, so memory, statics and class states do not carry over between
// runs; the recorder is only read.
RunResult run(const recording::Recorder& rec, const std::string& mainClass) {
    Runner r(rec);
    return r.runMain(mainClass);
}

}  // namespace compiler::native::interp
