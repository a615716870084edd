/*
 * Evaluates C expressions against a 32-bit x86 target program and unwinds its call stack, using
 * DWARF debug information read through libdw. Text is split into tokens, and a recursive-descent
 * parser computes the result while it parses, with no syntax tree in between. A name becomes a
 * Value that records where the object lives, and its bytes are fetched when an operation needs
 * them. Addresses come from running DWARF location expressions against one Frame, with its
 * registers and its canonical frame address (CFA). Errors are thrown as EvalError and turned into
 * a false result at the evaluator's entry points, while the unwinder ends its walk on one.
 */
#include "CEval.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dwarf.h>

namespace dbeval {

// ---------------------------------------------------------------- types

struct Type {
    // A default Type is void with size 0. Struct, union and enum types keep only their DIE, and
    // members or enumerators are looked up through it when needed, so a struct that points to
    // itself does not make type building recurse forever.
    enum Kind { Void, Int, Bool, Float, Ptr, Array, Struct, Union, Enum, Func } k = Void;
    uint32_t size = 0;
    // Also consulted for enums, where it comes from the underlying type. Pointers leave it true,
    // so code that needs their signedness has to test for Ptr as well, as isUnsignedish does.
    bool isSigned = true;
    // Selects character display: a number with its character for single values, and quoted text
    // for arrays and pointer targets of size 1.
    bool isChar = false;
    std::string name;      // base type, tag or typedef name
    TypeP target;          // pointee, element, return type
    uint32_t count = 0;    // array elements
    // Meaningful only while hasDie is true, since the built-in types and the types built by ptrTo
    // have no DIE.
    Dwarf_Die die{};       // struct, union, enum, func
    bool hasDie = false;
};

namespace {

// The one exception type used for evaluation errors. Its text is the message handed back to the
// caller, so it has to read well without further context.
struct EvalError {
    std::string text;
};
// Being noreturn, this lets functions with a result end in a call to fail without a return
// statement after it.
[[noreturn]] void fail(const std::string& t) { throw EvalError{t}; }

TypeP makeInt(uint32_t size, bool sign, const std::string& name, bool isChar = false) {
    auto t = std::make_shared<Type>();
    t->k = Type::Int;
    t->size = size;
    t->isSigned = sign;
    t->name = name;
    t->isChar = isChar;
    return t;
}
// These built-in types are created once and shared by the values that use them. Treat them as
// constants: changing a field through one value would change the type of the others.
TypeP intType() { static TypeP t = makeInt(4, true, "int"); return t; }
TypeP uintType() { static TypeP t = makeInt(4, false, "unsigned int"); return t; }
TypeP llType() { static TypeP t = makeInt(8, true, "long long"); return t; }
TypeP ullType() { static TypeP t = makeInt(8, false, "unsigned long long"); return t; }
TypeP charType() { static TypeP t = makeInt(1, true, "char", true); return t; }
TypeP doubleType() {
    static TypeP t = [] { auto d = std::make_shared<Type>(); d->k = Type::Float; d->size = 8; d->name = "double"; return d; }();
    return t;
}
TypeP voidType() { static TypeP t = std::make_shared<Type>(); return t; }
// Builds a fresh, unnamed pointer type. The missing name matters to typeName, which spells an
// unnamed pointer from its target and a named one by its typedef name.
TypeP ptrTo(TypeP target) {
    auto t = std::make_shared<Type>();
    t->k = Type::Ptr;
    t->size = 4;
    t->target = std::move(target);
    return t;
}

// The integrate variant also follows DW_AT_abstract_origin and DW_AT_specification, so an inlined
// or out-of-line instance finds the type stored on the DIE it refers to.
bool typeOfDie(Dwarf_Die* die, Dwarf_Die* out) {
    Dwarf_Attribute a;
    return dwarf_attr_integrate(die, DW_AT_type, &a) && dwarf_formref_die(&a, out);
}

TypeP fromDie(Dwarf_Die* die, int depth = 0);

TypeP fromTypeAttr(Dwarf_Die* die, int depth) {
    Dwarf_Die t;
    // DWARF expresses void by leaving DW_AT_type out, as in a function without a result or the
    // target of void *, so a missing attribute is a valid answer and not an error.
    if (!typeOfDie(die, &t)) return voidType();
    return fromDie(&t, depth + 1);
}

TypeP fromDie(Dwarf_Die* die, int depth) {
    // Each step through a typedef, qualifier, pointer or element type adds one to the depth. The
    // limit stops a chain of references that loops back on itself in damaged debug information.
    if (depth > 32) fail("type nested too deeply");
    int tag = dwarf_tag(die);
    const char* nm = dwarf_diename(die);
    Dwarf_Word sz = 0;
    auto t = std::make_shared<Type>();
    switch (tag) {
    case DW_TAG_typedef:
    case DW_TAG_const_type:
    case DW_TAG_volatile_type:
    case DW_TAG_restrict_type:
    case DW_TAG_atomic_type: {
        // Qualifiers are dropped here: const int yields the very same Type as int, so qualifiers
        // never show up in type names and never block an assignment.
        TypeP inner = fromTypeAttr(die, depth);
        if (tag == DW_TAG_typedef && nm) {
            // The copy is needed because the inner Type may be shared; renaming it in place would
            // rename it for its other users. Kind, size and target are kept, so a typedef value
            // computes like the type behind it.
            auto c = std::make_shared<Type>(*inner);
            c->name = nm;   // shown by its typedef name
            return c;
        }
        return inner;
    }
    case DW_TAG_base_type: {
        Dwarf_Attribute a;
        Dwarf_Word enc = 0;
        if (dwarf_attr(die, DW_AT_encoding, &a)) dwarf_formudata(&a, &enc);
        if (dwarf_attr(die, DW_AT_byte_size, &a)) dwarf_formudata(&a, &sz);
        t->size = uint32_t(sz);
        t->name = nm ? nm : "";
        if (enc == DW_ATE_float) t->k = Type::Float;
        else if (enc == DW_ATE_boolean) t->k = Type::Bool;
        else {
            t->k = Type::Int;
            t->isSigned = enc == DW_ATE_signed || enc == DW_ATE_signed_char;
            t->isChar = enc == DW_ATE_signed_char || enc == DW_ATE_unsigned_char;
        }
        // Later code copies these bytes into fixed-size numbers and shifts by the size, so a base
        // type with no size or with more than 16 bytes is refused here.
        if (t->size == 0 || t->size > 16) fail("unsupported base type");
        return t;
    }
    case DW_TAG_pointer_type:
    case DW_TAG_reference_type:
        // A reference is treated as a plain pointer, so it has to be dereferenced explicitly in an
        // expression. Both take the four bytes of an address on this target.
        t->k = Type::Ptr;
        t->size = 4;
        t->target = fromTypeAttr(die, depth);
        return t;
    case DW_TAG_array_type: {
        TypeP elem = fromTypeAttr(die, depth);
        // Dimensions, outermost first.
        std::vector<uint32_t> dims;
        Dwarf_Die sub;
        if (dwarf_child(die, &sub) == 0) {
            do {
                // In a do-while loop, continue jumps to the condition, which moves on to the next
                // sibling. Sibling walks in this code rely on that to skip DIEs of other kinds.
                if (dwarf_tag(&sub) != DW_TAG_subrange_type) continue;
                Dwarf_Attribute a;
                Dwarf_Word n = 0;
                // DW_AT_count is the number of elements, while DW_AT_upper_bound is the last
                // index: for char s[6] the bound is 5 and n becomes 6. With neither attribute, as
                // for a flexible array, the dimension stays 0.
                if (dwarf_attr(&sub, DW_AT_count, &a)) dwarf_formudata(&a, &n);
                else if (dwarf_attr(&sub, DW_AT_upper_bound, &a) && dwarf_formudata(&a, &n) == 0) n += 1;
                dims.push_back(uint32_t(std::min<Dwarf_Word>(n, 0x1000000)));
            } while (dwarf_siblingof(&sub, &sub) == 0);
        }
        if (dims.empty()) dims.push_back(0);
        TypeP cur = elem;
        // Wraps from the innermost dimension outwards. For int m[2][3], dims is {2, 3}: the first
        // round makes an int array of 3 elements and 12 bytes, the second an array of 2 of those
        // with 24 bytes, so m[1] steps by 12.
        for (size_t i = dims.size(); i-- > 0;) {
            auto a = std::make_shared<Type>();
            a->k = Type::Array;
            a->target = cur;
            a->count = dims[i];
            // The product is formed in 64 bits and capped, so a huge count cannot wrap around to a
            // small size.
            a->size = uint32_t(std::min<uint64_t>(uint64_t(cur->size) * dims[i], 0x10000000));
            cur = a;
        }
        return cur;
    }
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
    case DW_TAG_enumeration_type: {
        t->k = tag == DW_TAG_structure_type ? Type::Struct : tag == DW_TAG_union_type ? Type::Union : Type::Enum;
        Dwarf_Attribute a;
        if (dwarf_attr(die, DW_AT_byte_size, &a)) dwarf_formudata(&a, &sz);
        t->size = uint32_t(sz);
        t->name = nm ? nm : "";
        t->die = *die;
        t->hasDie = true;
        if (t->k == Type::Enum) {
            Dwarf_Die under;
            // An enum without a recorded underlying type counts as signed. Otherwise the
            // underlying type decides, which matters when asInt widens a value whose top bit is
            // set.
            t->isSigned = !typeOfDie(die, &under) || fromDie(&under, depth + 1)->isSigned;
        }
        return t;
    }
    case DW_TAG_subroutine_type:
    case DW_TAG_subprogram:
        t->k = Type::Func;
        // A function has no object size in C; 1 makes arithmetic on function pointers step by
        // single bytes.
        t->size = 1;
        t->target = fromTypeAttr(die, depth);
        t->die = *die;
        t->hasDie = true;
        return t;
    default:
        fail("unsupported type");
    }
}

std::string typeName(const TypeP& t);

// The parameter list of a function type: "(int, char *)", "(void)".
std::string paramList(const TypeP& f) {
    std::string s = "(";
    Dwarf_Die c;
    Dwarf_Die d = f->die;
    bool any = false, prototyped = false;
    Dwarf_Attribute a;
    bool flag = false;
    // Tells an empty prototype from an old-style declaration: with the flag and no parameters the
    // result is "(void)", without it "()".
    if (dwarf_attr(&d, DW_AT_prototyped, &a) && dwarf_formflag(&a, &flag) == 0) prototyped = flag;
    if (f->hasDie && dwarf_child(&d, &c) == 0) {
        do {
            int tag = dwarf_tag(&c);
            if (tag == DW_TAG_formal_parameter) {
                if (any) s += ", ";
                s += typeName(fromTypeAttr(&c, 0));
                any = true;
            } else if (tag == DW_TAG_unspecified_parameters) {
                s += any ? ", ..." : "...";
                any = true;
            }
        } while (dwarf_siblingof(&c, &c) == 0);
    }
    if (!any && prototyped) s += "void";
    return s + ")";
}

std::string baseTypeName(const TypeP& t) {
    switch (t->k) {
    case Type::Void: return "void";
    case Type::Struct: return t->name.rfind("struct ", 0) == 0 || t->name.empty() ? "struct " + t->name : "struct " + t->name;
    case Type::Union: return "union " + t->name;
    case Type::Enum: return "enum " + t->name;
    default: return t->name;
    }
}

// C declarator text for a type: "int *", "struct node *", "char [6]".
std::string typeName(const TypeP& t) {
    // An unnamed pointer chain is unrolled into stars until something with a name or another kind
    // appears. int ** gives "int" plus "**", and a pointer to a function wraps the stars, as in
    // "int (*)(char *)". A typedef name inside the chain ends the unrolling, so the name is shown
    // and not expanded.
    if (t->k == Type::Ptr) {
        // A pointer's typedef name is kept on the pointer itself only when it has one.
        if (!t->name.empty()) return t->name;
        TypeP tg = t->target;
        std::string stars = "*";
        while (tg->k == Type::Ptr && tg->name.empty()) {
            stars += "*";
            tg = tg->target;
        }
        if (tg->k == Type::Func) return typeName(tg->target) + " (" + stars + ")" + paramList(tg);
        return baseTypeName(tg) + " " + stars;
    }
    if (t->k == Type::Array) return typeName(t->target) + " [" + std::to_string(t->count) + "]";
    if (t->k == Type::Func) return typeName(t->target) + " " + paramList(t);
    return baseTypeName(t);
}

// Scalars are the kinds that asInt and asDouble can turn into a number; arrays and functions have
// to pass through decay first.
bool isScalar(const TypeP& t) {
    return t->k == Type::Int || t->k == Type::Bool || t->k == Type::Float || t->k == Type::Ptr || t->k == Type::Enum;
}
bool isIntegral(const TypeP& t) { return t->k == Type::Int || t->k == Type::Bool || t->k == Type::Enum; }

}  // namespace

// ---------------------------------------------------------------- values

struct CEvaluator::Value {
    // A Value is either a place in the target (Mem or Reg), which can be read later, or a computed
    // result (None) whose bytes are already here. Only a value with a place passes the lvalue
    // check in assign.
    TypeP type;
    enum Loc { None, Mem, Reg } loc = None;
    uint32_t addr = 0;
    int reg = -1;
    std::vector<uint8_t> bytes;   // contents when not in memory (or already read)
    // Set once bytes holds the contents. Copies made before loading read the target on their own,
    // so take a copy's bytes before a write if the old contents are needed afterwards.
    bool loaded = false;
};
using Value = CEvaluator::Value;

namespace {

// ------------------------------------------------------------ DWARF exprs

struct LocResult {
    // The kind says how to read value: Addr is an address in the target, Reg a register number,
    // and Val the object's own contents, which exist nowhere in the target.
    enum { Addr, Reg, Val } kind = Addr;
    uint32_t value = 0;
};

class Context {
public:
    // Holds references only, so the modules, target and frame must outlive it. Because the CFA is
    // cached, one Context serves one frame and must not be used after that frame's registers
    // change.
    Context(const ModuleSet& mods, Target& t, const Frame& f) : mods(mods), t(t), f(f) {}
    const ModuleSet& mods;
    Target& t;
    const Frame& f;

    uint32_t readWord(uint32_t a) {
        uint32_t v = 0;
        // A short read counts as a failure, so a word that runs into unreadable memory is not
        // returned half filled.
        if (t.read(a, &v, 4) != 4) fail("Cannot access memory at address " + hex(a));
        return v;
    }
    static std::string hex(uint32_t v) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%x", v);
        return b;
    }
    uint32_t reg(int r) {
        // Unwinding can lose registers, so a caller's frame may know only some of them. DWARF
        // register numbers index the frame's arrays directly, which works because the R_ constants
        // follow the i386 numbering from DWARF.
        if (r < 0 || r >= R_COUNT || !f.known[r]) fail("register value not available");
        return f.regs[r];
    }

    // The canonical frame address of the frame, from the module's CFI.
    uint32_t cfa() {
        // Variables with a CFA-based frame base ask for this repeatedly, so the result is kept
        // after the first successful computation.
        if (cfaKnown) return cfaValue;
        const DwarfImage* m = mods.moduleAt(f.lookupPc);
        Dwarf_Frame* fr = nullptr;
        if (!m || !m->cfiFor(f.lookupPc, &fr)) fail("no frame information at " + hex(f.lookupPc));
        Dwarf_Op* ops = nullptr;
        size_t n = 0;
        bool ok = dwarf_frame_cfa(fr, &ops, &n) == 0 && n > 0;
        LocResult r;
        // The operations may point into the frame object, so they have to be run before fr is
        // released. The bias turns link-time addresses inside the expression into run-time ones.
        if (ok) r = run(ops, n, m->bias());
        free(fr);
        if (!ok) fail("no frame information at " + hex(f.lookupPc));
        cfaValue = r.value;
        cfaKnown = true;
        return cfaValue;
    }

    // Runs a location expression. frameBase: the function's DW_AT_frame_base.
    LocResult run(const Dwarf_Op* ops, size_t n, uint32_t bias, Dwarf_Attribute* frameBase = nullptr) {
        // A small stack machine on 32-bit words. Additions wrap modulo 2^32, which is how negative
        // offsets work: with EBP at 0x1000, breg5 with offset -8 pushes 0xFF8. Operations it does
        // not know, including those that split an object into pieces, raise an error instead of
        // producing a wrong place.
        std::vector<uint32_t> st;
        LocResult res;
        auto pop = [&]() {
            if (st.empty()) fail("damaged location expression");
            uint32_t v = st.back();
            st.pop_back();
            return v;
        };
        for (size_t i = 0; i < n; ++i) {
            const Dwarf_Op& op = ops[i];
            uint8_t a = op.atom;
            if (a >= DW_OP_lit0 && a <= DW_OP_lit31) st.push_back(a - DW_OP_lit0);
            else if (a >= DW_OP_reg0 && a <= DW_OP_reg31) {
                // A register operation names the place itself and ends the expression, unlike the
                // breg forms, which push the register's contents plus an offset.
                res.kind = LocResult::Reg;
                res.value = a - DW_OP_reg0;
                return res;
            } else if (a >= DW_OP_breg0 && a <= DW_OP_breg31) st.push_back(reg(a - DW_OP_breg0) + uint32_t(op.number));
            else switch (a) {
            // The operand is the address from link time; adding the module's bias gives the
            // address where it was loaded.
            case DW_OP_addr: st.push_back(uint32_t(op.number) + bias); break;
            case DW_OP_const1u: case DW_OP_const2u: case DW_OP_const4u: case DW_OP_const8u:
            case DW_OP_const1s: case DW_OP_const2s: case DW_OP_const4s: case DW_OP_const8s:
            case DW_OP_constu: case DW_OP_consts: st.push_back(uint32_t(op.number)); break;
            case DW_OP_regx: res.kind = LocResult::Reg; res.value = uint32_t(op.number); return res;
            case DW_OP_bregx: st.push_back(reg(int(op.number)) + uint32_t(op.number2)); break;
            case DW_OP_fbreg: {
                if (!frameBase) fail("no frame base");
                Dwarf_Op* fb = nullptr;
                size_t fbn = 0;
                // Debug information uses addresses without the load bias, so the pc has to be
                // moved back before a location list is searched.
                Dwarf_Addr pc = f.lookupPc - bias;
                if (dwarf_getlocation_addr(frameBase, pc, &fb, &fbn, 1) != 1 || fbn == 0)
                    fail("frame base not available");
                // The frame base runs without a frame base of its own, so an fbreg inside it fails
                // instead of recursing. If the result names a register, the register's contents
                // are the base. With a CFA of 0xbffff010 as the base, fbreg -20 gives 0xbfffeffc.
                LocResult b = run(fb, fbn, bias);
                uint32_t base = b.kind == LocResult::Reg ? reg(int(b.value)) : b.value;
                st.push_back(base + uint32_t(op.number));
                break;
            }
            case DW_OP_call_frame_cfa: st.push_back(cfa()); break;
            case DW_OP_plus_uconst: st.push_back(pop() + uint32_t(op.number)); break;
            case DW_OP_plus: { uint32_t b = pop(); st.push_back(pop() + b); break; }
            // The operand on top is the one subtracted, so it has to be popped first. Separate
            // statements fix that order.
            case DW_OP_minus: { uint32_t b = pop(); st.push_back(pop() - b); break; }
            case DW_OP_and: { uint32_t b = pop(); st.push_back(pop() & b); break; }
            case DW_OP_dup: { uint32_t v = pop(); st.push_back(v); st.push_back(v); break; }
            case DW_OP_drop: pop(); break;
            case DW_OP_deref: st.push_back(readWord(pop())); break;
            // Marks the stack top as the variable's value and not its address, so the caller gets
            // something that can be shown but not assigned.
            case DW_OP_stack_value: res.kind = LocResult::Val; res.value = pop(); return res;
            case DW_OP_nop: break;
            default: fail("unsupported location expression");
            }
        }
        // An expression that simply ends leaves an address on top. An empty expression has nothing
        // to pop and is reported as damaged.
        res.kind = LocResult::Addr;
        res.value = pop();
        return res;
    }

private:
    bool cfaKnown = false;
    uint32_t cfaValue = 0;
};

}  // namespace

// ------------------------------------------------------------ unwinding

std::vector<Frame> unwind(const ModuleSet& mods, Target& t, const Frame& top, size_t max) {
    std::vector<Frame> out;
    Frame cur = top;
    // In the innermost frame the pc is the instruction about to run, so it is looked up as it
    // stands. Callers need an adjustment, made further down.
    cur.lookupPc = cur.regs[R_EIP];
    for (size_t depth = 0; depth < max; ++depth) {
        // The frame is recorded before the attempt to go past it, so even without any frame
        // information the result holds the top frame, as long as max is not 0.
        out.push_back(cur);
        const DwarfImage* m = mods.moduleAt(cur.lookupPc);
        Dwarf_Frame* fr = nullptr;
        // Without call frame information the walk stops and returns the frames found so far. Saved
        // frame pointers are not used as a fallback.
        if (!m || !m->cfiFor(cur.lookupPc, &fr)) break;
        Frame next;
        bool ok = true;
        try {
            Context c(mods, t, cur);
            uint32_t cfa = c.cfa();
            // Called with no output arguments, this only returns the column that holds the return
            // address, which is then used to recover the caller's EIP.
            int ra = dwarf_frame_info(fr, nullptr, nullptr, nullptr);
            for (int r = 0; r < R_COUNT; ++r) {
                Dwarf_Op mem[3];
                Dwarf_Op* ops = nullptr;
                size_t n = 0;
                int target = r == R_EIP ? ra : r;
                if (r == R_ESP) {
                    // On i386 the CFA is by definition the stack pointer's value before the call
                    // pushed the return address, so the caller's ESP needs no rule of its own.
                    next.regs[r] = cfa;
                    next.known[r] = true;
                    continue;
                }
                if (dwarf_frame_register(fr, target, mem, &ops, &n) != 0) continue;
                if (n == 0) {
                    // "same value" keeps the register; "undefined" loses it.
                    if (ops == nullptr && cur.known[r] && r != R_EIP) {
                        next.regs[r] = cur.regs[r];
                        next.known[r] = true;
                    }
                    continue;
                }
                // Restores the register as it was in the caller: a Val result is the number
                // itself, a Reg result means it was moved to another register, and an address is
                // the stack slot where it was saved.
                LocResult lr = c.run(ops, n, m->bias());
                if (lr.kind == LocResult::Val) next.regs[r] = lr.value;
                else if (lr.kind == LocResult::Reg) next.regs[r] = c.reg(int(lr.value));
                else next.regs[r] = c.readWord(lr.value);
                next.known[r] = true;
            }
        } catch (const EvalError&) {
            ok = false;
        }
        // Released after the loop because the register rules handed to run can point into it. The
        // catch above ensures that a failed read still reaches this line.
        free(fr);
        // A zero or unknown return address marks the outermost frame, and the walk ends normally.
        if (!ok || !next.known[R_EIP] || next.regs[R_EIP] == 0) break;
        // The stack grows downwards, so each caller must have a higher ESP. The first step is
        // exempt from the test.
        if (next.regs[R_ESP] <= cur.regs[R_ESP] && depth > 0) break;   // no progress: a loop
        // A return address points after the call, which may already belong to another line, scope
        // or function. One byte less lies inside the call instruction, so lookups for this frame
        // find the code that made the call.
        next.lookupPc = next.regs[R_EIP] - 1;
        cur = next;
    }
    return out;
}

// ------------------------------------------------------------ the parser

namespace {

// End closes the token list and is what peek returns past the end, so parser functions need no
// bounds checks of their own.
enum class Tok { End, Num, FNum, Chr, Str, Ident, Punct };

struct Token {
    Tok kind = Tok::End;
    std::string text;
    // Also holds the byte of a character constant; fnum is used by FNum tokens only.
    uint64_t num = 0;
    double fnum = 0;
    bool isUnsigned = false;
    bool isLong = false;
};

std::vector<Token> lex(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    // The first match wins, so a longer operator has to stand before its own prefix: with "<<"
    // ahead of "<<=", the latter would be split in two.
    static const char* puncts[] = {"->", "<<=", ">>=", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
                                   "+=", "-=", "*=", "/=", "++", "--"};
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(uint8_t(c))) { ++i; continue; }
        Token t;
        // A dot starts a number only when a digit follows, so .5 is a constant while the dot in
        // s.x stays an operator.
        if (std::isdigit(uint8_t(c)) || (c == '.' && i + 1 < s.size() && std::isdigit(uint8_t(s[i + 1])))) {
            size_t j = i;
            bool isFloat = false;
            if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
                j = i + 2;
                while (j < s.size() && std::isxdigit(uint8_t(s[j]))) ++j;
                // At least one hexadecimal digit is required after the prefix, so a bare 0x is
                // rejected instead of being read as zero.
                if (j == i + 2) fail("Invalid number \"" + s.substr(i, j - i) + "\".");
                t.num = std::strtoull(s.substr(i + 2, j - i - 2).c_str(), nullptr, 16);
            } else {
                // A sign belongs to the number only directly after an exponent letter: 1e-3 is one
                // token, but 1-3 is three.
                while (j < s.size() && (std::isdigit(uint8_t(s[j])) || s[j] == '.' || s[j] == 'e' || s[j] == 'E' ||
                                        ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E')))) {
                    if (s[j] == '.' || s[j] == 'e' || s[j] == 'E') isFloat = true;
                    ++j;
                }
                std::string lit = s.substr(i, j - i);
                // A leading zero selects octal as in C, so 010 is 8. The length test lets a lone 0
                // pass as decimal.
                if (isFloat) t.fnum = std::strtod(lit.c_str(), nullptr);
                else t.num = std::strtoull(lit.c_str(), nullptr, lit.size() > 1 && lit[0] == '0' ? 8 : 10);
            }
            while (j < s.size() && (s[j] == 'u' || s[j] == 'U' || s[j] == 'l' || s[j] == 'L')) {
                if (s[j] == 'u' || s[j] == 'U') t.isUnsigned = true; else t.isLong = true;
                ++j;
            }
            // Letters stuck to a number are an error and do not start a new token: 12ab stops with
            // 12a in the message.
            if (j < s.size() && (std::isalnum(uint8_t(s[j])) || s[j] == '_'))
                fail("Invalid number \"" + s.substr(i, j + 1 - i) + "\".");
            t.kind = isFloat ? Tok::FNum : Tok::Num;
            i = j;
        } else if (std::isalpha(uint8_t(c)) || c == '_' || c == '$') {
            size_t j = i + 1;
            while (j < s.size() && (std::isalnum(uint8_t(s[j])) || s[j] == '_')) ++j;
            // Keywords such as sizeof, struct and int are ordinary identifiers here; the parser
            // tells them apart by their text. A dollar sign is accepted only as the first
            // character, for register names.
            t.kind = Tok::Ident;
            t.text = s.substr(i, j - i);
            i = j;
        } else if (c == '\'' || c == '"') {
            size_t j = i + 1;
            std::string val;
            while (j < s.size() && s[j] != c) {
                char ch = s[j++];
                // The character after a backslash is consumed at once, so an escaped quote does
                // not end the constant. Escapes without a case of their own stand for the
                // character itself.
                if (ch == '\\' && j < s.size()) {
                    char e = s[j++];
                    switch (e) {
                    case 'n': ch = '\n'; break;
                    case 't': ch = '\t'; break;
                    case 'r': ch = '\r'; break;
                    case '0': ch = '\0'; break;
                    default: ch = e;
                    }
                }
                val += ch;
            }
            if (j >= s.size()) fail("Unmatched quote.");
            i = j + 1;
            if (c == '\'') {
                // The length is checked after escapes are resolved, so '\n' counts as one
                // character.
                if (val.size() != 1) fail("Invalid character constant.");
                t.kind = Tok::Chr;
                t.num = uint8_t(val[0]);
            } else {
                t.kind = Tok::Str;
                t.text = val;
            }
        } else {
            t.kind = Tok::Punct;
            for (const char* p : puncts) {
                size_t n = std::strlen(p);
                if (s.compare(i, n, p) == 0) { t.text = p; break; }
            }
            if (t.text.empty()) {
                if (!std::strchr("+-*/%&|^~!<>=()[].,?:", c)) fail(std::string("Invalid character '") + c + "' in expression.");
                t.text = std::string(1, c);
            }
            i += t.text.size();
        }
        out.push_back(t);
    }
    // The closing End token is required: peek clamps to the last element and would otherwise
    // repeat a real token forever.
    out.push_back(Token{});
    return out;
}

const char* kTypeWords[] = {"char", "short", "int", "long", "unsigned", "signed", "float", "double",
                            "void", "struct", "union", "enum", "const", "volatile", "_Bool"};
bool isTypeWord(const std::string& w) {
    for (const char* k : kTypeWords)
        if (w == k) return true;
    return false;
}

}  // namespace

struct Parser {
    // Keeps references to the modules, target and frame, so a Parser must not outlive them. It is
    // built for a single expression, since position, nesting depth and evaluation mode are not
    // reset.
    Parser(const ModuleSet& mods, Target& t, const Frame& f, std::vector<Token> toks, bool noSideEffects)
        : mods(mods), t(t), f(f), ctx(mods, t, f), toks(std::move(toks)), noSideEffects(noSideEffects) {}
    const ModuleSet& mods;
    Target& t;
    const Frame& f;
    Context ctx;
    std::vector<Token> toks;
    size_t p = 0;
    // Makes assign and call fail, so an expression can be inspected without changing the target.
    bool noSideEffects;
    // Also false while the skipped side of && or || is parsed. Tokens are still consumed and types
    // still worked out, but calls and writes are held back.
    bool evaluateOnly = true;   // false inside sizeof: nothing is read

    const Token& peek(size_t k = 0) { return toks[std::min(p + k, toks.size() - 1)]; }
    // The text alone is not enough, because a string constant can contain the same characters as
    // an operator; the kind has to match too.
    bool isP(const char* s, size_t k = 0) { return peek(k).kind == Tok::Punct && peek(k).text == s; }
    bool accept(const char* s) {
        if (isP(s)) { ++p; return true; }
        return false;
    }
    void expect(const char* s) {
        if (!accept(s)) fail(std::string("A syntax error in expression, near `") + rest() + "'.");
    }
    // Rebuilds the remaining input from tokens for error messages. Integers are printed from their
    // value, so 0x10 appears as 16.
    std::string rest() {
        std::string r;
        for (size_t i = p; i < toks.size() && toks[i].kind != Tok::End; ++i) {
            if (!r.empty()) r += ' ';
            r += toks[i].kind == Tok::Num ? std::to_string(toks[i].num) : toks[i].text;
        }
        return r;
    }

    // ----- values
    Value rvalue(TypeP type, const void* data, uint32_t n) {
        // Wraps bytes as a computed result with no location, which makes it readable but not
        // assignable.
        Value v;
        v.type = std::move(type);
        v.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        v.loaded = true;
        return v;
    }
    Value fromInt(TypeP type, int64_t x) {
        uint8_t b[8];
        // Keeps the low bytes of x, relying on a little-endian host. This is also how results are
        // cut to their type: 300 stored as a one-byte type leaves 0x2C, which is 44.
        std::memcpy(b, &x, 8);
        return rvalue(type, b, std::min<uint32_t>(type->size, 8));
    }
    Value fromDouble(double d) { return rvalue(doubleType(), &d, 8); }

    const std::vector<uint8_t>& load(Value& v) {
        // Contents are fetched at most once per Value. Callers rely on the returned reference
        // belonging to v, so v has to stay alive while it is used.
        if (v.loaded) return v.bytes;
        if (v.loc == Value::Mem) {
            uint32_t n = v.type->size;
            // Limits one read to 1 MiB, so a wrong type or a huge array cannot cause an enormous
            // allocation.
            if (n > (1u << 20)) fail("value too large to read");
            v.bytes.resize(n);
            if (n && t.read(v.addr, v.bytes.data(), n) != n) fail("Cannot access memory at address " + Context::hex(v.addr));
        } else if (v.loc == Value::Reg) {
            uint32_t r = ctx.reg(v.reg);
            v.bytes.assign(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + 4);
            // A register supplies four bytes. A wider type is padded with zero bytes so that later
            // copies stay inside the vector, while a narrower one uses just its low bytes.
            v.bytes.resize(std::max<uint32_t>(v.type->size, 4));
        }
        v.loaded = true;
        return v.bytes;
    }

    int64_t asInt(Value& v) {
        TypeP ty = v.type;
        // A float is cut towards zero on its way to an integer, as in C.
        if (ty->k == Type::Float) return int64_t(asDouble(v));
        if (!isScalar(ty)) fail("Value is not a number.");
        const auto& b = load(v);
        uint64_t u = 0;
        uint32_t n = std::min<uint32_t>(ty->size, 8);
        std::memcpy(&u, b.data(), std::min<size_t>(n, b.size()));
        // Extends the sign by hand: a signed one-byte 0xFE has bit 7 set, so the upper 56 bits are
        // filled and the result is -2. Pointers are excluded because addresses above 0x7FFFFFFF
        // must stay positive.
        if (n < 8 && ty->isSigned && ty->k != Type::Ptr && (u >> (8 * n - 1)) & 1) u |= ~uint64_t(0) << (8 * n);
        return int64_t(u);
    }
    double asDouble(Value& v) {
        if (v.type->k != Type::Float) {
            int64_t i = asInt(v);
            // The 64 bits have to be read as unsigned for unsigned types, or a large unsigned long
            // long would turn into a negative double.
            return isUnsignedish(v.type) ? double(uint64_t(i)) : double(i);
        }
        const auto& b = load(v);
        if (v.type->size == 4) { float x; std::memcpy(&x, b.data(), 4); return x; }
        if (v.type->size == 8) { double x; std::memcpy(&x, b.data(), 8); return x; }
        if (v.type->size >= 10) {
            // x87 extended: 64-bit mantissa with explicit integer bit, 15-bit exponent.
            uint64_t mant; uint16_t se;
            std::memcpy(&mant, b.data(), 8);
            std::memcpy(&se, b.data() + 8, 2);
            int e = se & 0x7FFF;
            if (e == 0 && mant == 0) return (se & 0x8000) ? -0.0 : 0.0;
            // The mantissa carries 63 bits below its integer bit and the exponent has a bias of
            // 16383, hence the two subtractions. For 1.0 the mantissa is 2^63 and e is 16383, so
            // the shift is -63 and the result is 1. Precision beyond a double is lost.
            double x = std::ldexp(double(mant), e - 16383 - 63);
            return (se & 0x8000) ? -x : x;
        }
        fail("unsupported floating type");
    }
    static bool isUnsignedish(const TypeP& t) { return t->k == Type::Ptr || !t->isSigned; }

    bool truth(Value& v) {
        // Tested as a double, because going through asInt would cut 0.5 to 0 and make it false.
        if (v.type->k == Type::Float) return asDouble(v) != 0;
        return asInt(v) != 0;
    }

    // Arrays and functions used as values become pointers.
    Value decay(Value v) {
        if (v.type->k == Type::Array) {
            // The pointer is the object's own address, so an array held only as bytes or in a
            // register has nothing to decay to.
            if (v.loc != Value::Mem) fail("Attempt to take address of value not located in memory.");
            uint32_t a = v.addr;
            return fromInt(ptrTo(v.type->target), a);
        }
        if (v.type->k == Type::Func) {
            if (v.loc != Value::Mem) fail("Attempt to take address of value not located in memory.");
            // Calling a function by name and through a pointer becomes the same case here, since
            // both end up as a pointer to a function type.
            return fromInt(ptrTo(v.type), v.addr);
        }
        return v;
    }

    Value deref(Value v) {
        v = decay(v);
        if (v.type->k != Type::Ptr) fail("Attempt to take contents of a non-pointer value.");
        TypeP tg = v.type->target;
        if (tg->k == Type::Void) fail("Attempt to take contents of a non-pointer value.");
        // Only the location is built and the target is not read yet. That keeps the result
        // assignable and lets &*p work for an address that cannot be read.
        Value r;
        r.type = tg;
        r.loc = Value::Mem;
        r.addr = uint32_t(asInt(v));
        return r;
    }

    // ----- names
    Value variable(Dwarf_Die* var, Dwarf_Die* func, const DwarfImage* m) {
        Value v;
        v.type = fromTypeAttr(var, 0);
        Dwarf_Attribute cv;
        // Checked before the location, because a variable the compiler folded into a constant has
        // a value but no place. The result is therefore not assignable.
        if (dwarf_attr_integrate(var, DW_AT_const_value, &cv)) {
            Dwarf_Sword s = 0;
            Dwarf_Word u = 0;
            if (dwarf_formsdata(&cv, &s) == 0) return fromInt(v.type, s);
            if (dwarf_formudata(&cv, &u) == 0) return fromInt(v.type, int64_t(u));
            fail("value not available");
        }
        Dwarf_Attribute loc;
        if (!dwarf_attr_integrate(var, DW_AT_location, &loc)) fail("<optimized out>");
        Dwarf_Op* ops = nullptr;
        size_t n = 0;
        Dwarf_Addr pc = f.lookupPc - m->bias();
        int got = dwarf_getlocation_addr(&loc, pc, &ops, &n, 1);
        // A location list may have no entry for this pc, which means the variable has no place at
        // this point of the function even though it has one elsewhere.
        if (got != 1 || n == 0) fail("<optimized out>");
        Dwarf_Attribute fb;
        // Globals come in with no function, so their expressions run without a frame base.
        Dwarf_Attribute* fbp = func && dwarf_attr_integrate(func, DW_AT_frame_base, &fb) ? &fb : nullptr;
        LocResult r = ctx.run(ops, n, m->bias(), fbp);
        if (r.kind == LocResult::Reg) { v.loc = Value::Reg; v.reg = int(r.value); }
        else if (r.kind == LocResult::Val) return fromInt(v.type, r.value);
        else { v.loc = Value::Mem; v.addr = r.value; }
        return v;
    }

    bool findLocal(const std::string& name, Value& out) {
        const DwarfImage* m = mods.moduleAt(f.lookupPc);
        if (!m || !m->hasDebugInfo()) return false;
        Dwarf_Die cu;
        if (!m->cuAt(f.lookupPc, &cu)) return false;
        Dwarf_Die* scopes = nullptr;
        // libdw lists the scopes from the innermost outwards and allocates the array with malloc,
        // so each way out after this has to free it.
        int n = dwarf_getscopes(&cu, f.lookupPc - m->bias(), &scopes);
        if (n <= 0) return false;
        Dwarf_Die func;
        bool haveFunc = false;
        // Found up front because variables in an inner block still use the frame base of the
        // function around them.
        for (int i = 0; i < n; ++i)
            if (dwarf_tag(&scopes[i]) == DW_TAG_subprogram) { func = scopes[i]; haveFunc = true; break; }
        bool found = false;
        for (int i = 0; i < n && !found; ++i) {
            int tag = dwarf_tag(&scopes[i]);
            // Stops before file scope, leaving globals to identifier, which can also search the
            // other modules.
            if (tag == DW_TAG_compile_unit) break;
            Dwarf_Die c;
            if (dwarf_child(&scopes[i], &c) != 0) continue;
            do {
                int ct = dwarf_tag(&c);
                if (ct != DW_TAG_variable && ct != DW_TAG_formal_parameter) continue;
                const char* nm = dwarf_diename(&c);
                // The first match ends the search, so a variable in an inner block hides one of
                // the same name further out. If it has no readable value, the error is passed on
                // and no outer variable is used in its place.
                if (nm && name == nm) {
                    Dwarf_Die cc = c;
                    try {
                        out = variable(&cc, haveFunc ? &func : nullptr, m);
                    } catch (...) {
                        free(scopes);
                        throw;
                    }
                    found = true;
                    break;
                }
            } while (dwarf_siblingof(&c, &c) == 0);
        }
        free(scopes);
        return found;
    }

    Value identifier(const std::string& name) {
        if (name[0] == '$') {
            // The index in this table becomes the register number, so the order has to follow the
            // R_ constants.
            static const char* regs[] = {"$eax", "$ecx", "$edx", "$ebx", "$esp", "$ebp", "$esi", "$edi", "$eip"};
            for (int r = 0; r < R_COUNT; ++r)
                if (name == regs[r]) {
                    Value v;
                    // Stack, frame and instruction pointers are shown as addresses, the other
                    // registers as signed integers.
                    v.type = r == R_ESP || r == R_EBP || r == R_EIP ? ptrTo(voidType()) : intType();
                    v.loc = Value::Reg;
                    v.reg = r;
                    return v;
                }
            fail("History has not yet reached " + name + ".");
        }
        Value v;
        // Locals come before globals, functions and enumerators, so an inner name hides an outer
        // one as in C.
        if (findLocal(name, v)) return v;
        // Globals: the module at the pc first, then every module.
        std::vector<const DwarfImage*> order;
        if (const DwarfImage* m = mods.moduleAt(f.lookupPc)) order.push_back(m);
        for (const DwarfImage* m : mods.all())
            if (order.empty() || m != order[0]) order.push_back(m);
        // Starting with the module at the pc makes its own global win when several modules define
        // the same name.
        for (const DwarfImage* m : order) {
            if (!m->hasDebugInfo()) continue;
            Dwarf_Die g;
            if (m->globalNamed(name, &g)) {
                // A declaration: its definition carries the location.
                Dwarf_Attribute locAttr;
                if (!dwarf_attr(&g, DW_AT_location, &locAttr)) continue;
                return variable(&g, nullptr, m);
            }
            if (const Function* fn = m->functionNamed(name)) {
                Dwarf_Die d;
                if (!dwarf_offdie(m->dwarf(), fn->die, &d)) continue;
                Value r;
                // A function's value is its place in memory, so &f gives its address and f(1)
                // reaches call through decay.
                r.type = fromDie(&d);
                r.loc = Value::Mem;
                r.addr = fn->low;
                return r;
            }
        }
        Value e;
        if (findEnumerator(name, e)) return e;
        fail("No symbol \"" + name + "\" in current context.");
    }

    // An enumerator of an enumeration at the top of a unit: its value, of the enumeration's type.
    bool findEnumerator(const std::string& name, Value& out) {
        std::vector<const DwarfImage*> order;
        if (const DwarfImage* m = mods.moduleAt(f.lookupPc)) order.push_back(m);
        for (const DwarfImage* m : mods.all()) order.push_back(m);
        for (const DwarfImage* m : order) {
            if (!m->hasDebugInfo()) continue;
            for (const CompUnit& cu : m->compUnits()) {
                Dwarf_Die d, c;
                if (!dwarf_offdie(m->dwarf(), cu.die, &d) || dwarf_child(&d, &c) != 0) continue;
                do {
                    if (dwarf_tag(&c) != DW_TAG_enumeration_type) continue;
                    Dwarf_Die e;
                    if (dwarf_child(&c, &e) != 0) continue;
                    do {
                        const char* nm = dwarf_diename(&e);
                        Dwarf_Attribute a;
                        Dwarf_Sword v = 0;
                        if (dwarf_tag(&e) == DW_TAG_enumerator && nm && name == nm &&
                            dwarf_attr(&e, DW_AT_const_value, &a) && dwarf_formsdata(&a, &v) == 0) {
                            Dwarf_Die en = c;
                            // Keeping the enumeration's type lets format print the enumerator's
                            // name instead of a bare number.
                            out = fromInt(fromDie(&en), v);
                            return true;
                        }
                    } while (dwarf_siblingof(&e, &e) == 0);
                } while (dwarf_siblingof(&c, &c) == 0);
            }
        }
        return false;
    }

    // ----- types by name
    bool findTypeDie(const std::string& name, int tag, Dwarf_Die* out) {
        // The tag is part of the lookup, so struct node and a typedef called node do not get mixed
        // up. Only the direct children of each unit are searched, so types declared inside a
        // function are not found.
        std::vector<const DwarfImage*> order;
        if (const DwarfImage* m = mods.moduleAt(f.lookupPc)) order.push_back(m);
        for (const DwarfImage* m : mods.all()) order.push_back(m);
        for (const DwarfImage* m : order) {
            if (!m->hasDebugInfo()) continue;
            for (const CompUnit& cu : m->compUnits()) {
                Dwarf_Die d, c;
                if (!dwarf_offdie(m->dwarf(), cu.die, &d) || dwarf_child(&d, &c) != 0) continue;
                do {
                    if (dwarf_tag(&c) != tag) continue;
                    const char* nm = dwarf_diename(&c);
                    Dwarf_Attribute decl;
                    // A forward declaration has no size or members, so it is skipped in favour of
                    // a full definition in another unit or module.
                    if (nm && name == nm && !dwarf_attr(&c, DW_AT_declaration, &decl)) {
                        *out = c;
                        return true;
                    }
                } while (dwarf_siblingof(&c, &c) == 0);
            }
        }
        return false;
    }

    // Decides whether an opening parenthesis begins a cast or a type for sizeof. It does not move
    // the position, so the caller can still parse the same tokens as an expression.
    bool startsType() {
        const Token& t0 = peek();
        if (t0.kind != Tok::Ident) return false;
        if (isTypeWord(t0.text)) return true;
        Dwarf_Die d;
        // A typedef name not shadowed by a variable.
        Value dummy;
        if (findTypeDie(t0.text, DW_TAG_typedef, &d)) {
            // An error means that a local with this name exists but cannot be read; it still hides
            // the typedef, so the answer is no.
            try { if (findLocal(t0.text, dummy)) return false; } catch (const EvalError&) { return false; }
            return true;
        }
        return false;
    }

    TypeP parseTypeName() {
        int nShort = 0, nLong = 0, nInt = 0;
        bool isUns = false, isSig = false, isChar = false, isFloat = false, isDouble = false, isVoid = false, isBool = false;
        TypeP base;
        // Type words may come in any order and are only counted here, then combined below. A
        // typedef name is accepted only before a base or an integer word has been seen, so
        // "unsigned" followed by a typedef name stops at that name.
        while (peek().kind == Tok::Ident && (isTypeWord(peek().text) || (!base && nShort + nLong + nInt == 0 && !isUns && !isSig && !isChar && startsType()))) {
            std::string w = peek().text;
            ++p;
            if (w == "const" || w == "volatile") continue;
            if (w == "struct" || w == "union" || w == "enum") {
                if (peek().kind != Tok::Ident) fail("A syntax error in expression, near `" + rest() + "'.");
                std::string tag = peek().text;
                ++p;
                int dt = w == "struct" ? DW_TAG_structure_type : w == "union" ? DW_TAG_union_type : DW_TAG_enumeration_type;
                Dwarf_Die d;
                if (!findTypeDie(tag, dt, &d)) fail("No " + w + " type named " + tag + ".");
                base = fromDie(&d);
            } else if (w == "short") ++nShort;
            else if (w == "long") ++nLong;
            else if (w == "int") ++nInt;
            else if (w == "unsigned") isUns = true;
            else if (w == "signed") isSig = true;
            else if (w == "char") isChar = true;
            else if (w == "float") isFloat = true;
            else if (w == "double") isDouble = true;
            else if (w == "void") isVoid = true;
            else if (w == "_Bool") isBool = true;
            else {
                Dwarf_Die d;
                if (!findTypeDie(w, DW_TAG_typedef, &d)) fail("No symbol \"" + w + "\" in current context.");
                base = fromDie(&d);
            }
        }
        // Combines the counted words using i386 sizes: "unsigned long int" has one long and the
        // unsigned flag, giving a 4-byte "unsigned long", two longs give 8 bytes, and long double
        // takes 12.
        if (!base) {
            if (isVoid) base = voidType();
            else if (isFloat) { base = std::make_shared<Type>(); base->k = Type::Float; base->size = 4; base->name = "float"; }
            else if (isDouble) {
                base = std::make_shared<Type>(); base->k = Type::Float; base->size = nLong ? 12 : 8;
                base->name = nLong ? "long double" : "double";
            } else if (isBool) { base = std::make_shared<Type>(); base->k = Type::Bool; base->size = 1; base->name = "_Bool"; }
            else if (isChar) base = makeInt(1, !isUns, isUns ? "unsigned char" : isSig ? "signed char" : "char", true);
            else if (nShort) base = makeInt(2, !isUns, isUns ? "unsigned short" : "short");
            else if (nLong >= 2) base = makeInt(8, !isUns, isUns ? "unsigned long long" : "long long");
            else if (nLong == 1) base = makeInt(4, !isUns, isUns ? "unsigned long" : "long");
            else if (nInt || isUns || isSig) base = makeInt(4, !isUns, isUns ? "unsigned int" : "int");
            else fail("A syntax error in expression, near `" + rest() + "'.");
        }
        while (accept("*")) base = ptrTo(base);
        return base;
    }

    // ----- grammar
    Value parseExpr() {
        Value v = parseAssign();
        while (accept(",")) v = parseAssign();
        return v;
    }

    int depth = 0;
    // Counts recursion so that hostile or accidental nesting cannot exhaust the host's stack. A
    // parenthesis costs two levels, one in parseAssign and one in parseUnary, so 99 nested pairs
    // reach the limit of 200 exactly and one more fails.
    struct Nest {
        int& d;
        explicit Nest(int& d) : d(d) {
            if (++d > 200) fail("Expression too deeply nested.");
        }
        ~Nest() { --d; }
    };

    Value parseAssign() {
        Nest nest(depth);
        Value lhs = parseCond();
        if (isP("=") || isP("+=") || isP("-=") || isP("*=") || isP("/=")) {
            std::string op = peek().text;
            ++p;
            // Recursing here makes assignment group to the right, so a = b = 3 stores into b first
            // and then passes that result on to a.
            Value rhs = parseAssign();
            // The operator is the first character of the token, "+" for "+=". lhs was parsed once
            // and its location is used again for the store, so calls on the left side run a single
            // time.
            if (op != "=") rhs = binary(op.substr(0, 1), lhs, rhs);
            return assign(lhs, rhs);
        }
        return lhs;
    }

    Value assign(Value& lhs, Value rhs) {
        if (noSideEffects) fail("An expression with side effects is not allowed here.");
        if (lhs.loc == Value::None) fail("Left operand of assignment is not an lvalue.");
        // Converting first gives the bytes exactly the size of the left side, which the write
        // below depends on.
        Value conv = convert(rhs, lhs.type);
        if (!evaluateOnly) return conv;
        const auto& b = load(conv);
        if (lhs.loc == Value::Mem) {
            if (t.write(lhs.addr, b.data(), lhs.type->size) != lhs.type->size)
                fail("Cannot access memory at address " + Context::hex(lhs.addr));
        } else {
            fail("Cannot change a register value here.");
        }
        Value out = lhs;
        // Forces a fresh read, so the result shows what the target now holds and not the bytes
        // read before the store. The result keeps its location and can be assigned again.
        out.loaded = false;
        return out;
    }

    Value convert(Value v, const TypeP& to) {
        v = decay(v);
        if (to->k == Type::Struct || to->k == Type::Union) {
            // Only kind and size are compared, since the same struct can be described by different
            // DIEs in different units.
            if (v.type->k != to->k || v.type->size != to->size) fail("Invalid cast.");
            return v;
        }
        if (to->k == Type::Void) { Value r; r.type = to; r.loaded = true; return r; }
        if (!isScalar(v.type) || !isScalar(to)) fail("Invalid cast.");
        if (to->k == Type::Float) {
            double d = asDouble(v);
            if (to->size == 4) { float x = float(d); return rvalue(to, &x, 4); }
            if (to->size == 8) return rvalue(to, &d, 8);
            fail("unsupported floating type");
        }
        int64_t x = asInt(v);
        // Normalised to 0 or 1 before the cut to one byte; otherwise 256 would keep only its low
        // byte and become false.
        if (to->k == Type::Bool) x = x != 0;
        return fromInt(to, x);
    }

    Value parseCond() {
        Value c = parseBin(0);
        if (accept("?")) {
            bool which = truth(c);
            Value a = parseExpr();
            expect(":");
            Value b = parseCond();
            return which ? a : b;
        }
        return c;
    }

    // Higher numbers bind tighter. Returning -1 for other tokens, such as "=", "?" or ")", is what
    // ends an operator sequence in parseBin.
    static int prec(const std::string& op) {
        static const std::pair<const char*, int> table[] = {
            {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4}, {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7}, {">", 7},
            {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10}};
        for (const auto& e : table)
            if (op == e.first) return e.second;
        return -1;
    }

    // Precedence climbing: the right side is parsed with pr + 1, so operators of equal rank are
    // left for this loop and group to the left. In 10 - 4 - 3 the first right side stops at the
    // second minus, giving 6 and then 3.
    Value parseBin(int minPrec) {
        Value lhs = parseUnary();
        for (;;) {
            if (peek().kind != Tok::Punct) break;
            std::string op = peek().text;
            int pr = prec(op);
            if (pr < 0 || pr <= minPrec - 1 || pr < minPrec) break;
            ++p;
            if (op == "&&" || op == "||") {
                bool l = truth(lhs);
                bool short_ = op == "&&" ? !l : l;
                bool saved = evaluateOnly;
                // The right side still has to be parsed to get past its tokens, but must have no
                // effect. This is what makes p && p->x usable with a null p: the member is located
                // but not read.
                if (short_) evaluateOnly = false;
                Value rhs = parseBin(pr + 1);
                // Restored to the saved mode and not to true, because this may itself sit inside
                // sizeof or a skipped operand.
                evaluateOnly = saved;
                bool r = short_ ? l : truth(rhs);
                lhs = fromInt(intType(), r ? 1 : 0);
                continue;
            }
            Value rhs = parseBin(pr + 1);
            lhs = binary(op, lhs, rhs);
        }
        return lhs;
    }

    TypeP arith(const TypeP& a, const TypeP& b) {
        // Floating arithmetic is carried out in double whatever the operand sizes. Integers
        // narrower than four bytes become int, and an unsigned operand makes the result unsigned
        // only if it is as wide as the result.
        if (a->k == Type::Float || b->k == Type::Float) return doubleType();
        uint32_t sz = std::max(a->size, b->size);
        if (sz >= 8) return (a->size == 8 && !a->isSigned) || (b->size == 8 && !b->isSigned) ? ullType() : llType();
        if ((a->size == 4 && !a->isSigned && a->k == Type::Int) || (b->size == 4 && !b->isSigned && b->k == Type::Int))
            return uintType();
        return intType();
    }

    Value binary(const std::string& op, Value a, Value b) {
        if (!evaluateOnly) return fromInt(intType(), 0);
        // Has to precede the pointer tests, so that array + 1 is handled as pointer arithmetic.
        a = decay(a);
        b = decay(b);
        bool pa = a.type->k == Type::Ptr, pb = b.type->k == Type::Ptr;
        if (!isScalar(a.type) || !isScalar(b.type)) fail("Argument to arithmetic operation not a number or boolean.");
        if ((op == "+" || op == "-") && (pa || pb)) {
            if (pa && pb) {
                if (op == "+") fail("Argument to arithmetic operation not a number or boolean.");
                // The byte distance is divided by the element size: for int pointers, 0x1010 -
                // 0x1000 gives 4. A size of 0, as for void, counts as 1, which also avoids a
                // division by zero.
                uint32_t es = std::max<uint32_t>(a.type->target->size, 1);
                return fromInt(llType(), (int64_t(uint32_t(asInt(a))) - int64_t(uint32_t(asInt(b)))) / es);
            }
            if (pb && op == "-") fail("Argument to arithmetic operation not a number or boolean.");
            Value& ptr = pa ? a : b;
            Value& num = pa ? b : a;
            uint32_t es = std::max<uint32_t>(ptr.type->target->size, 1);
            // The index is scaled by the element size: an int pointer at 0x1000 plus 3 is 0x100c.
            // Narrowing to 32 bits keeps negative indexes correct, since adding the wrapped value
            // moves the address down.
            int64_t d = asInt(num) * int64_t(es);
            uint32_t r = uint32_t(asInt(ptr)) + uint32_t(op == "+" ? d : -d);
            return fromInt(ptr.type, r);
        }
        bool cmp = op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
        // A pointer reaching this point is compared or combined as an unsigned 32-bit number, so
        // high addresses sort above low ones.
        TypeP rt = (pa || pb) ? uintType() : arith(a.type, b.type);
        if (rt->k == Type::Float) {
            double x = asDouble(a), y = asDouble(b);
            if (cmp) {
                bool r = op == "==" ? x == y : op == "!=" ? x != y : op == "<" ? x < y : op == ">" ? x > y : op == "<=" ? x <= y : x >= y;
                return fromInt(intType(), r);
            }
            if (op == "+") return fromDouble(x + y);
            if (op == "-") return fromDouble(x - y);
            if (op == "*") return fromDouble(x * y);
            if (op == "/") return fromDouble(x / y);
            fail("Integer only operation " + op + ".");
        }
        int64_t x = asInt(a), y = asInt(b);
        bool uns = !rt->isSigned;
        uint64_t ux = uint64_t(x), uy = uint64_t(y);
        if (rt->size == 4) {
            // Both operands are brought to the common type first, as C does: -1 < 1u compares
            // 4294967295 with 1 and is false.
            if (uns) { ux = uint32_t(x); uy = uint32_t(y); }
            else { x = int32_t(x); y = int32_t(y); }
        }
        if (cmp) {
            bool r;
            if (uns) r = op == "==" ? ux == uy : op == "!=" ? ux != uy : op == "<" ? ux < uy : op == ">" ? ux > uy : op == "<=" ? ux <= uy : ux >= uy;
            else r = op == "==" ? x == y : op == "!=" ? x != y : op == "<" ? x < y : op == ">" ? x > y : op == "<=" ? x <= y : x >= y;
            return fromInt(intType(), r);
        }
        int64_t r = 0;
        // Computed on unsigned numbers because signed overflow is undefined in C++. fromInt then
        // cuts the result to its type, so 2147483647 + 1 in int gives -2147483648.
        if (op == "+") r = int64_t(ux + uy);
        else if (op == "-") r = int64_t(ux - uy);
        else if (op == "*") r = int64_t(ux * uy);
        else if (op == "/" || op == "%") {
            if (y == 0) fail("Division by zero");
            if (uns) r = int64_t(op == "/" ? ux / uy : ux % uy);
            else if (x == INT64_MIN && y == -1) r = op == "/" ? x : 0;
            else r = op == "/" ? x / y : x % y;
        } else if (op == "&") r = x & y;
        else if (op == "|") r = x | y;
        else if (op == "^") r = x ^ y;
        else if (op == "<<") r = int64_t(ux << (uy & 63));
        else if (op == ">>") r = uns ? int64_t(ux >> (uy & 63)) : x >> (uy & 63);
        else fail("unsupported operator " + op);
        return fromInt(rt, r);
    }

    Value parseUnary() {
        Nest nest(depth);
        if (accept("-")) {
            Value v = decay(parseUnary());
            if (!evaluateOnly) return v;
            if (v.type->k == Type::Float) return fromDouble(-asDouble(v));
            // Combining with int promotes small types, so negating a char prints as a plain number
            // and not as a character.
            TypeP rt = arith(v.type, intType());
            return fromInt(rt, -asInt(v));
        }
        if (accept("+")) return decay(parseUnary());
        if (accept("!")) {
            Value v = parseUnary();
            if (!evaluateOnly) return fromInt(intType(), 0);
            return fromInt(intType(), !truth(v));
        }
        if (accept("~")) {
            Value v = parseUnary();
            if (!evaluateOnly) return v;
            if (!isIntegral(v.type)) fail("Argument to complement operation not an integer, boolean.");
            return fromInt(arith(v.type, intType()), ~asInt(v));
        }
        if (accept("*")) {
            Value v = parseUnary();
            if (!evaluateOnly) { Value r = v; if (v.type->k == Type::Ptr) r.type = v.type->target; return r; }
            return deref(v);
        }
        if (accept("&")) {
            Value v = parseUnary();
            // Values in registers and computed results have no address. Arrays are not decayed
            // before this, so &arr is a pointer to the whole array.
            if (v.loc != Value::Mem) fail("Attempt to take address of value not located in memory.");
            return fromInt(ptrTo(v.type), v.addr);
        }
        if (isP("++") || isP("--")) {
            bool inc = peek().text == "++";
            ++p;
            Value v = parseUnary();
            Value one = fromInt(intType(), 1);
            // The prefix form is the same as adding one and assigning, so pointers move by one
            // element and the result is the updated object.
            return assign(v, binary(inc ? "+" : "-", v, one));
        }
        if (peek().kind == Tok::Ident && peek().text == "sizeof") {
            ++p;
            uint32_t sz;
            // The comma expression steps over the parenthesis before testing for a type, and that
            // step stays even when the test fails. The branch below has to allow for it.
            if (isP("(") && (p + 1 < toks.size()) && (++p, startsType())) {
                TypeP ty = parseTypeName();
                expect(")");
                sz = ty->size;
            } else {
                bool saved = evaluateOnly;
                evaluateOnly = false;
                // Looks one token back: the unsigned arithmetic in peek wraps, so -1 means p - 1.
                // If that token is the parenthesis consumed above, finishParen takes over after
                // it; otherwise the operand had none.
                Value v = isP("(", -1) ? finishParen() : parseUnary();
                evaluateOnly = saved;
                sz = v.type->size;
            }
            return fromInt(uintType(), sz);
        }
        if (isP("(")) {
            ++p;
            if (startsType()) {
                TypeP ty = parseTypeName();
                expect(")");
                Value v = parseUnary();
                if (!evaluateOnly) { v.type = ty; return v; }
                return convert(v, ty);
            }
            // Steps back onto the parenthesis, because parsePostfix expects to consume it when it
            // opens an ordinary expression.
            --p;
        }
        return parsePostfix();
    }

    // After sizeof's "(" was consumed by the type test: the rest of a parenthesised expression.
    Value finishParen() {
        Value v = parseExpr();
        expect(")");
        // Suffixes after the closing parenthesis still belong to the operand, as in sizeof (a)[0].
        return postfixOps(v);
    }

    Value member(Value v, const std::string& name) {
        TypeP ty = v.type;
        if (ty->k != Type::Struct && ty->k != Type::Union)
            fail("Attempt to extract a component of a value that is not a structure.");
        Dwarf_Die c;
        if (ty->hasDie && dwarf_child(&ty->die, &c) == 0) {
            do {
                if (dwarf_tag(&c) != DW_TAG_member) continue;
                const char* nm = dwarf_diename(&c);
                if (!nm || name != nm) continue;
                Dwarf_Attribute a;
                // Union members may carry no location attribute, so the offset starts at 0. A
                // location given as an expression and not a constant is refused.
                Dwarf_Word off = 0;
                if (dwarf_attr(&c, DW_AT_data_member_location, &a) && dwarf_formudata(&a, &off) != 0)
                    fail("unsupported member location");
                Value r;
                r.type = fromTypeAttr(&c, 0);
                // A member of an object in memory is just another address, so it stays assignable
                // and the rest of the struct is not read. Without an address, the member's bytes
                // are cut from the loaded contents.
                if (v.loc == Value::Mem) {
                    r.loc = Value::Mem;
                    r.addr = v.addr + uint32_t(off);
                } else {
                    const auto& b = load(v);
                    if (off + r.type->size > b.size()) fail("damaged member");
                    r.bytes.assign(b.begin() + off, b.begin() + off + r.type->size);
                    r.loaded = true;
                }
                return r;
            } while (dwarf_siblingof(&c, &c) == 0);
        }
        fail("There is no member named " + name + ".");
    }

    Value call(Value fn, std::vector<Value> args) {
        fn = decay(fn);
        if (fn.type->k != Type::Ptr || fn.type->target->k != Type::Func) fail("Cannot perform call on a non-function value.");
        // Checked before the evaluation mode, so a call is refused here even inside sizeof or a
        // skipped operand.
        if (noSideEffects) fail("An expression with side effects is not allowed here.");
        if (!evaluateOnly) { Value r; r.type = fn.type->target->target; return r; }
        // Arguments become 32-bit stack words in order, as the i386 C calling convention lays them
        // out. The layout follows each argument's own type, and the function's parameter list is
        // not consulted.
        std::vector<uint32_t> words;
        for (Value& a : args) {
            Value d = decay(a);
            if (d.type->k == Type::Float) {
                // A float is passed as a double, the way C promotes it without a prototype, and
                // takes two words with the low half first.
                double x = asDouble(d);
                uint32_t w[2];
                std::memcpy(w, &x, 8);
                words.push_back(w[0]);
                words.push_back(w[1]);
            } else if (isScalar(d.type)) {
                int64_t x = asInt(d);
                words.push_back(uint32_t(x));
                if (d.type->size == 8) words.push_back(uint32_t(uint64_t(x) >> 32));
            } else {
                const auto& b = load(d);
                // A struct is copied in pieces of four bytes and its last piece is filled with
                // zeros, so 6 bytes take two words.
                for (size_t i = 0; i < b.size(); i += 4) {
                    uint32_t w = 0;
                    std::memcpy(&w, b.data() + i, std::min<size_t>(4, b.size() - i));
                    words.push_back(w);
                }
            }
        }
        uint32_t eax = 0, edx = 0;
        std::string err;
        if (!t.call(uint32_t(asInt(fn)), words, eax, edx, err)) fail(err);
        TypeP rt = fn.type->target->target;
        if (rt->k == Type::Void) { Value r; r.type = rt; r.loaded = true; return r; }
        if (rt->k == Type::Float) fail("floating results of calls are not supported");
        // A 64-bit result comes back with its low half in EAX and its high half in EDX. For
        // narrower types fromInt keeps only the low bytes, so whatever is in EDX does not matter.
        uint64_t x = eax | (uint64_t(edx) << 32);
        return fromInt(rt, int64_t(x));
    }

    Value postfixOps(Value v) {
        for (;;) {
            if (accept("[")) {
                Value idx = parseExpr();
                expect("]");
                if (!evaluateOnly) {
                    Value r;
                    r.type = v.type->k == Type::Array || v.type->k == Type::Ptr ? v.type->target : intType();
                    v = r;
                    continue;
                }
                // Indexing is defined through addition as in C, so scaling, array decay and
                // negative indexes all come from binary.
                v = deref(binary("+", v, idx));
            } else if (accept(".")) {
                if (peek().kind != Tok::Ident) fail("A syntax error in expression, near `" + rest() + "'.");
                std::string n = peek().text;
                ++p;
                v = member(v, n);
            } else if (accept("->")) {
                if (peek().kind != Tok::Ident) fail("A syntax error in expression, near `" + rest() + "'.");
                std::string n = peek().text;
                ++p;
                Value d = v.type->k == Type::Ptr ? v : decay(v);
                if (d.type->k != Type::Ptr) fail("The -> operator must be applied to a pointer.");
                Value s;
                s.type = d.type->target;
                s.loc = Value::Mem;
                // Outside normal evaluation the address is a placeholder; only the member's type
                // is wanted then.
                s.addr = evaluateOnly ? uint32_t(asInt(d)) : 0;
                v = member(s, n);
            } else if (accept("(")) {
                std::vector<Value> args;
                if (!accept(")")) {
                    // Uses parseAssign and not parseExpr, because a comma here separates arguments
                    // and is not the comma operator.
                    do args.push_back(parseAssign()); while (accept(","));
                    expect(")");
                }
                v = call(v, std::move(args));
            } else if (isP("++") || isP("--")) {
                bool inc = peek().text == "++";
                ++p;
                Value old = v;
                // Must come before the store: the copy still refers to the same location and would
                // otherwise read the new contents.
                load(old);
                Value one = fromInt(intType(), 1);
                assign(v, binary(inc ? "+" : "-", v, one));
                // Dropping the location leaves the old bytes as a plain result, so x++ cannot be
                // assigned to.
                old.loc = Value::None;
                v = old;
            } else {
                return v;
            }
        }
    }

    Value parsePostfix() {
        const Token tk = peek();
        Value v;
        if (tk.kind == Tok::Num) {
            ++p;
            // Picks the type by size and suffix: 2147483647 is int, 2147483648 is unsigned int,
            // and anything above 32 bits is long long, or unsigned long long with a u suffix. An l
            // suffix alone changes nothing below that, as long is four bytes here.
            TypeP ty = tk.isLong && tk.num > 0xFFFFFFFFu ? llType()
                     : tk.isUnsigned || tk.num > 0x7FFFFFFF ? (tk.num > 0xFFFFFFFFu ? llType() : uintType()) : intType();
            if (tk.num > 0xFFFFFFFFu) ty = tk.isUnsigned ? ullType() : llType();
            v = fromInt(ty, int64_t(tk.num));
        } else if (tk.kind == Tok::FNum) {
            ++p;
            v = fromDouble(tk.fnum);
        } else if (tk.kind == Tok::Chr) {
            ++p;
            // The byte is read as signed, so it compares equal to a char variable holding the same
            // character: byte 0xE9 gives -23 on both sides.
            v = fromInt(charType(), int8_t(tk.num));
        } else if (tk.kind == Tok::Str) {
            fail("string literals are not supported");
        } else if (tk.kind == Tok::Ident) {
            ++p;
            v = identifier(tk.text);
        } else if (accept("(")) {
            v = parseExpr();
            expect(")");
        } else {
            fail("A syntax error in expression, near `" + rest() + "'.");
        }
        return postfixOps(v);
    }

    // ----- printing
    std::string charText(int64_t c) {
        char b[32];
        // The number is printed with its sign while the character comes from the byte, so -1 in a
        // signed char appears as -1 '\377'.
        uint8_t u = uint8_t(c);
        const char* esc = nullptr;
        switch (u) {
        case '\n': esc = "\\n"; break;
        case '\t': esc = "\\t"; break;
        case '\r': esc = "\\r"; break;
        case '\\': esc = "\\\\"; break;
        case '\'': esc = "\\'"; break;
        case 0: esc = "\\000"; break;
        default: break;
        }
        if (esc) std::snprintf(b, sizeof b, "%lld '%s'", (long long)c, esc);
        else if (u >= 32 && u < 127) std::snprintf(b, sizeof b, "%lld '%c'", (long long)c, u);
        else std::snprintf(b, sizeof b, "%lld '\\%03o'", (long long)c, u);
        return b;
    }

    std::string stringAt(uint32_t a) {
        std::string s = "\"";
        for (int i = 0; i < 200; ++i) {
            uint8_t c = 0;
            // Reads one byte at a time, so a string that ends just before unreadable memory is
            // still shown whole. If a read fails, the text gathered so far is kept with a note.
            if (t.read(a + i, &c, 1) != 1) return s + "\"... <error: Cannot access memory>";
            if (c == 0) return s + "\"";
            if (c == '"' || c == '\\') { s += '\\'; s += char(c); }
            else if (c == '\n') s += "\\n";
            else if (c >= 32 && c < 127) s += char(c);
            else { char b[8]; std::snprintf(b, sizeof b, "\\%03o", c); s += b; }
        }
        return s + "\"...";
    }

    std::string symSuffix(uint32_t a) {
        const DwarfImage* m = mods.moduleAt(a);
        if (!m) return "";
        const Symbol* s = m->symbolAt(a);
        if (!s) return "";
        if (s->addr == a) return " <" + s->name + ">";
        // Accepts an address inside the symbol's extent and adds the decimal offset, so 0x1008 in
        // a symbol at 0x1000 gives +8. A symbol without a size matches only at its exact start.
        if (s->size && a < s->addr + s->size) return " <" + s->name + "+" + std::to_string(a - s->addr) + ">";
        return "";
    }

    std::string format(Value& v, bool top, int depth = 0) {
        // Bounds the recursion through nested structs and arrays. Pointers print their address and
        // are not followed, except for character strings.
        if (depth > 16) return "...";
        TypeP ty = v.type;
        char b[64];
        switch (ty->k) {
        case Type::Void: return "void";
        case Type::Bool: return asInt(v) ? "true" : "false";
        case Type::Int: {
            int64_t x = asInt(v);
            if (ty->isChar) return charText(x);
            if (ty->isSigned) std::snprintf(b, sizeof b, "%lld", (long long)x);
            else std::snprintf(b, sizeof b, "%llu", (unsigned long long)(ty->size < 8 ? uint64_t(x) & ((1ull << (8 * ty->size)) - 1) : uint64_t(x)));
            return b;
        }
        case Type::Float: {
            double d = asDouble(v);
            // 9 and 17 significant digits are enough to restore a float or double exactly, which
            // is why 0.1 prints as 0.10000000000000001.
            std::snprintf(b, sizeof b, "%.*g", ty->size == 4 ? 9 : 17, d);
            return b;
        }
        case Type::Enum: {
            int64_t x = asInt(v);
            Dwarf_Die c;
            if (ty->hasDie && dwarf_child(&ty->die, &c) == 0) {
                do {
                    if (dwarf_tag(&c) != DW_TAG_enumerator) continue;
                    Dwarf_Attribute a;
                    Dwarf_Sword s = 0;
                    // The first enumerator with this value supplies the name, so aliases of the
                    // same number show the earlier one. A value without an enumerator, such as
                    // combined flags, falls through to the plain number.
                    if (dwarf_attr(&c, DW_AT_const_value, &a) && dwarf_formsdata(&a, &s) == 0 && s == x)
                        return dwarf_diename(&c) ? dwarf_diename(&c) : "?";
                } while (dwarf_siblingof(&c, &c) == 0);
            }
            return std::to_string(x);
        }
        case Type::Ptr: {
            uint32_t a = uint32_t(asInt(v));
            std::snprintf(b, sizeof b, "0x%x", a);
            std::string s = b;
            TypeP tg = ty->target;
            if (tg->k == Type::Func) return "{" + typeName(tg) + "} " + s + symSuffix(a);
            // A null character pointer prints only its address, since there is no string to read.
            if (tg->k == Type::Int && tg->isChar && tg->size == 1) return a ? s + " " + stringAt(a) : s;
            std::string sym = symSuffix(a);
            // The type prefix appears only for the outermost value; inside structs and arrays it
            // would clutter the list.
            return top ? "(" + typeName(ty) + ") " + s + sym : s + sym;
        }
        case Type::Array: {
            if (ty->target->k == Type::Int && ty->target->isChar && ty->target->size == 1 && v.loc == Value::Mem) {
                // At most 200 characters are read in one go, and the text ends at the first zero
                // byte or at the end of the array.
                std::vector<char> buf(std::min<uint32_t>(ty->count, 200));
                if (!buf.empty() && t.read(v.addr, buf.data(), uint32_t(buf.size())) != buf.size())
                    fail("Cannot access memory at address " + Context::hex(v.addr));
                size_t n = 0;
                while (n < buf.size() && buf[n]) ++n;
                std::string s = "\"";
                for (size_t i = 0; i < n; ++i) s += buf[i];
                s += "\"";
                if (n + 1 < buf.size()) {
                    bool zeros = true;
                    for (size_t i = n; i < buf.size(); ++i) zeros = zeros && buf[i] == 0;
                    // Reports long zero padding instead of hiding it. For char s[32] holding
                    // "abc", n is 3 and 29 zeros remain, so the note says 28 because the
                    // terminator is not counted.
                    if (zeros && buf.size() - n > 9) s += ", '\\000' <repeats " + std::to_string(buf.size() - n - 1) + " times>";
                }
                return s;
            }
            std::string s = "{";
            uint32_t n = std::min<uint32_t>(ty->count, 200);
            for (uint32_t i = 0; i < n; ++i) {
                Value e;
                e.type = ty->target;
                // Each element gets its own address and is read separately, so a large array is
                // not loaded as a whole and its size does not run into the limit in load.
                if (v.loc == Value::Mem) { e.loc = Value::Mem; e.addr = v.addr + i * ty->target->size; }
                else {
                    const auto& bb = load(v);
                    if (size_t(i + 1) * ty->target->size > bb.size()) break;
                    e.bytes.assign(bb.begin() + i * ty->target->size, bb.begin() + (i + 1) * ty->target->size);
                    e.loaded = true;
                }
                if (i) s += ", ";
                s += format(e, false, depth + 1);
            }
            if (ty->count > n) s += "...";
            return s + "}";
        }
        case Type::Struct:
        case Type::Union: {
            std::string s = "{";
            Dwarf_Die c;
            bool first = true;
            if (ty->hasDie && dwarf_child(&ty->die, &c) == 0) {
                do {
                    if (dwarf_tag(&c) != DW_TAG_member) continue;
                    const char* nm = dwarf_diename(&c);
                    // Going through member again gives each field its location without reading the
                    // others first.
                    Value m = member(v, nm ? nm : "");
                    if (!first) s += ", ";
                    first = false;
                    s += std::string(nm ? nm : "") + " = " + format(m, false, depth + 1);
                } while (dwarf_siblingof(&c, &c) == 0);
            }
            return s + "}";
        }
        case Type::Func: {
            std::snprintf(b, sizeof b, "0x%x", v.addr);
            return "{" + typeName(ty) + "} " + b + symSuffix(v.addr);
        }
        }
        return "?";
    }
};

bool CEvaluator::evaluate(const std::string& text, std::string& out, bool* modifiable) {
    // Cleared before anything can fail, so an expression that raises an error is never reported as
    // modifiable.
    if (modifiable) *modifiable = false;
    try {
        // The lexer runs inside the try block because it reports bad input with the same
        // exception. Side effects are allowed here, so assignments and calls do reach the target.
        Parser ps(mods_, t_, frame_, lex(text), false);
        if (ps.peek().kind == Tok::End) fail("Empty expression.");
        Value v = ps.parseExpr();
        // parseExpr stops at the first token it cannot use, so leftovers have to be checked:
        // without this, "1 2" would quietly evaluate to 1.
        if (ps.peek().kind != Tok::End) fail("A syntax error in expression, near `" + ps.rest() + "'.");
        out = ps.format(v, true);
        if (modifiable) *modifiable = v.loc != Value::None;
        return true;
    } catch (const EvalError& e) {
        out = e.text;
        return false;
    }
}

bool CEvaluator::evaluateNumber(const std::string& text, int64_t& value, std::string& error) {
    try {
        Parser ps(mods_, t_, frame_, lex(text), false);
        Value v = ps.parseExpr();
        if (ps.peek().kind != Tok::End) fail("A syntax error in expression, near `" + ps.rest() + "'.");
        // A nonzero float is reported as 1 and not cut to an integer, so a condition with the
        // value 0.5 still counts as true.
        value = ps.truth(v) ? (v.type->k == Type::Float ? 1 : ps.asInt(v)) : 0;
        return true;
    } catch (const EvalError& e) {
        error = e.text;
        return false;
    }
}

bool CEvaluator::describe(const std::string& text, std::string& type, uint32_t& address,
                          std::vector<std::string>& members) {
    try {
        // Side effects are refused, so asking for a type or address cannot change the target,
        // though reading it is still possible.
        Parser ps(mods_, t_, frame_, lex(text), true);
        Value v = ps.parseExpr();
        type = typeName(v.type);
        // Zero stands for a value without an address, such as a computed result or a register
        // variable.
        address = v.loc == Value::Mem ? v.addr : 0;
        Dwarf_Die c;
        if ((v.type->k == Type::Struct || v.type->k == Type::Union) && v.type->hasDie && dwarf_child(&v.type->die, &c) == 0) {
            do {
                const char* nm = dwarf_diename(&c);
                // Names are added to what members already holds, so the caller should pass an
                // empty list. Unnamed members are left out.
                if (dwarf_tag(&c) == DW_TAG_member && nm) members.push_back(nm);
            } while (dwarf_siblingof(&c, &c) == 0);
        }
        return true;
    } catch (const EvalError&) {
        return false;
    }
}

std::vector<std::vector<std::string>> CEvaluator::scopes() {
    std::vector<std::vector<std::string>> out;
    const DwarfImage* m = mods_.moduleAt(frame_.lookupPc);
    if (!m || !m->hasDebugInfo()) return out;
    Dwarf_Die cu;
    if (!m->cuAt(frame_.lookupPc, &cu)) return out;
    Dwarf_Die* sc = nullptr;
    // On failure the count is not positive, the loop does not run and sc is still null, which free
    // accepts.
    int n = dwarf_getscopes(&cu, frame_.lookupPc - m->bias(), &sc);
    for (int i = 0; i < n; ++i) {
        int tag = dwarf_tag(&sc[i]);
        if (tag == DW_TAG_compile_unit) break;
        std::vector<std::string> names;
        Dwarf_Die c;
        if (dwarf_child(&sc[i], &c) == 0) {
            do {
                int ct = dwarf_tag(&c);
                const char* nm = dwarf_diename(&c);
                if ((ct == DW_TAG_variable || ct == DW_TAG_formal_parameter) && nm) names.push_back(nm);
            } while (dwarf_siblingof(&c, &c) == 0);
        }
        // A scope without variables still adds an empty list, so positions in the result match the
        // nesting, with the innermost scope first.
        out.push_back(std::move(names));
        // The function's own scope is the last one wanted; whatever encloses it holds no locals of
        // this frame.
        if (tag == DW_TAG_subprogram) break;
    }
    free(sc);
    return out;
}

std::vector<std::string> CEvaluator::localNames() {
    std::vector<std::string> out;
    const DwarfImage* m = mods_.moduleAt(frame_.lookupPc);
    if (!m || !m->hasDebugInfo()) return out;
    Dwarf_Die cu;
    if (!m->cuAt(frame_.lookupPc, &cu)) return out;
    Dwarf_Die* scopes = nullptr;
    int n = dwarf_getscopes(&cu, frame_.lookupPc - m->bias(), &scopes);
    // Walks the same scopes as scopes() but merges them into one list, innermost first. A name
    // that is hidden by an inner variable therefore appears more than once, and the first entry is
    // the one an expression would use.
    for (int i = 0; i < n; ++i) {
        int tag = dwarf_tag(&scopes[i]);
        if (tag == DW_TAG_compile_unit) break;
        Dwarf_Die c;
        if (dwarf_child(&scopes[i], &c) != 0) continue;
        do {
            int ct = dwarf_tag(&c);
            const char* nm = dwarf_diename(&c);
            if ((ct == DW_TAG_variable || ct == DW_TAG_formal_parameter) && nm) out.push_back(nm);
        } while (dwarf_siblingof(&c, &c) == 0);
        if (tag == DW_TAG_subprogram) break;
    }
    free(scopes);
    return out;
}

}  // namespace dbeval
