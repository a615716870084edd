// Reading version 45.3 class files into class symbols.
#include <cstring>
#include <iostream>

#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Pool.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/Convert.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Hashtable.h"

namespace compiler {

namespace {
// The JVM's limit on array dimensions; deeper descriptors are malformed.
constexpr int32_t MAX_DIMENSIONS = 255;

bool isDigit(int8_t b) { return b >= '0' && b <= '9'; }
}  // namespace

// The major version must match exactly, while the minor is a lower bound, so later minors of the
// same major are accepted.
bool ClassFile::checkClassFileVersion(int32_t major, int32_t minor) {
    return major == JAVA_MAJOR_VERSION && minor >= JAVA_MINOR_VERSION;
}

void ClassFile::badClassFile() { throw LoadError("bad class file"); }

// Guards the bytes from bp on before they are read or skipped. The sum is formed in 64 bits so
// that a large n cannot wrap, and a negative n is refused because an attribute length with its top
// bit set arrives here as a negative number.
void ClassFile::need(int32_t n) const {
    if (n < 0 || bp < 0 || static_cast<int64_t>(bp) + n > bufLen) throw LoadError("bad class file");
}

int32_t ClassFile::nextChar() {
    need(2);
    // The class file is big-endian and buf holds signed bytes, so the masks keep a high byte from
    // spreading its sign: 0x01 0x80 gives 256 + 128 = 384.
    int32_t v = ((buf[bp] & 0xFF) << 8) | (buf[bp + 1] & 0xFF);
    bp += 2;
    return v;
}

// bp moves only after getInt has checked the range, so a failed read leaves it in place.
int32_t ClassFile::nextInt() {
    int32_t v = getInt(bp);
    bp += 4;
    return v;
}

// Reads at an absolute offset and leaves bp alone, so pool entries can be resolved in the middle
// of parsing a member.
int32_t ClassFile::getChar(int32_t offset) const {
    if (offset < 0 || static_cast<int64_t>(offset) + 2 > bufLen) throw LoadError("bad class file");
    return ((buf[offset] & 0xFF) << 8) | (buf[offset + 1] & 0xFF);
}

int32_t ClassFile::getInt(int32_t offset) const {
    if (offset < 0 || static_cast<int64_t>(offset) + 4 > bufLen) throw LoadError("bad class file");
    // Collected unsigned so that shifting into the top bit is well defined; the final cast
    // restores the sign.
    uint32_t v = 0;
    for (int32_t i = 0; i < 4; i++) v = (v << 8) | static_cast<uint8_t>(buf[offset + i]);
    return static_cast<int32_t>(v);
}

int64_t ClassFile::getLong(int32_t offset) const {
    uint64_t hi = static_cast<uint32_t>(getInt(offset));
    // Widening the low half through uint32_t keeps its sign out of the high half: high 1 and low
    // 0xFFFFFFFF give 0x1FFFFFFFF.
    uint64_t lo = static_cast<uint32_t>(getInt(offset + 4));
    return static_cast<int64_t>((hi << 32) | lo);
}

float ClassFile::getFloat(int32_t offset) const {
    int32_t bits = getInt(offset);
    float f;
    // Copying the bytes reinterprets the bit pattern without a pointer cast, which would break the
    // aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double ClassFile::getDouble(int32_t offset) const {
    int64_t bits = getLong(offset);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// First pass over the pool: notes where each entry's tag lies and skips its contents, since an
// entry may refer to one that comes later. readPool builds the objects on demand. The stored count
// includes the unused slot 0, so a count of 5 means entries 1 to 4. Afterwards bp stands on the
// class's access flags.
void ClassFile::indexPool() {
    int32_t count = nextChar();
    // Resetting all three tables drops the previous class's entries, whose indices mean nothing
    // here.
    poolIdx.assign(count, 0);
    poolObj.assign(count, nullptr);
    internalNames.assign(count, nullptr);
    for (int32_t i = 1; i < count; i++) {
        int32_t at = bp;
        // Slot 0 and the second slot of a wide constant keep offset 0, which tagAt and readPool
        // take as no entry. A real entry cannot lie there, since the file header comes first.
        poolIdx[i] = at;
        need(1);
        int32_t tag = buf[bp];
        bp++;
        switch (tag) {
            case CONSTANT_Utf8:
            case CONSTANT_Unicode: {
                int32_t len = nextChar();
                need(len);
                bp += len;
                break;
            }
            case CONSTANT_Class:
            case CONSTANT_String: need(2); bp += 2; break;
            case CONSTANT_Integer:
            case CONSTANT_Float:
            case CONSTANT_Fieldref:
            case CONSTANT_Methodref:
            case CONSTANT_InterfaceMethodref:
            case CONSTANT_NameandType: need(4); bp += 4; break;
            case CONSTANT_Long:
            case CONSTANT_Double:
                need(8);
                bp += 8;
                // The second slot of a wide constant must lie inside the pool.
                if (i + 1 >= count) badClassFile();
                // A long or double takes two indices: with one at 3, the next entry is 5 and slot
                // 4 stays empty.
                i++;
                break;
            default:
                loadError("bad constant pool tag: " + std::to_string(tag) + " at " + std::to_string(at));
        }
    }
}

int32_t ClassFile::tagAt(int32_t i) const {
    if (i <= 0 || static_cast<size_t>(i) >= poolIdx.size() || poolIdx[i] == 0) throw LoadError("bad class file");
    return buf[poolIdx[i]];
}

// Returns the offset of the tag byte, so the contents begin one further on. For a Utf8 entry the
// length is at +1 and the text at +3.
int32_t ClassFile::checkIndex(int32_t i, int32_t tag) const {
    if (tagAt(i) != tag) throw LoadError("bad class file");
    return poolIdx[i];
}

// Builds an entry's object on first use and then returns the same one. Slot 0 and the second half
// of a wide constant give null, which callers have to expect. Recursion ends quickly even in a
// malformed pool, because a member entry descends only into an entry already checked to be a
// class, and that one reads just text.
Forwardable* ClassFile::readPool(int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= poolObj.size()) badClassFile();
    if (poolObj[i] != nullptr) return poolObj[i];
    int32_t index = poolIdx[i];
    if (index == 0) return nullptr;
    Forwardable* result = nullptr;
    switch (buf[index]) {
        case CONSTANT_Utf8:
            result = Name::fromUTF(buf.data(), index + 3, getChar(index + 1));
            break;
        case CONSTANT_Unicode:
            loadError("can't read unicode strings in class files");
            break;
        case CONSTANT_Class:
            // With isType false, plain text is a class name, not a signature, so a class called
            // "I" is not mistaken for int.
            result = classOrType(readExternal(getChar(index + 1)), false);
            break;
        case CONSTANT_String: {
            int32_t s = checkIndex(getChar(index + 1), CONSTANT_Utf8);
            // Decoded from the raw bytes rather than through readExternal, so a '/' inside the
            // string stays as written.
            result = StringConst::make(CLASS, Convert::ascii2string(buf.data(), s + 3, getChar(s + 1)));
            break;
        }
        case CONSTANT_Fieldref:
        case CONSTANT_Methodref:
        case CONSTANT_InterfaceMethodref: {
            bool field = buf[index] == CONSTANT_Fieldref;
            int32_t classIndex = getChar(index + 1);
            // Checking the tag first ensures that readPool below gives a class symbol or an array
            // or class type, the two cases handled next.
            checkIndex(classIndex, CONSTANT_Class);
            int32_t nt = checkIndex(getChar(index + 3), CONSTANT_NameandType);
            Forwardable* ownerEntry = readPool(classIndex);
            ClassObj* owner = dynamic_cast<ClassObj*>(ownerEntry);
            // A member of an array class (clone of int[]) belongs to the array's class symbol.
            if (owner == nullptr) {
                auto* t = dynamic_cast<Typ*>(ownerEntry);
                if (t == nullptr || t->obj == nullptr) badClassFile();
                owner = t->obj;
            }
            Name* name = readName(getChar(nt + 1));
            Typ* type = readType(getChar(nt + 3));
            if (field) {
                if (type->tag == FUNCTION || type->tag == VOID) badClassFile();
                // A bare reference with name, type and owner. It is not entered in the owner's
                // scope, so it does not become one of its members.
                result = make<VarObj>(INCOMPLETE, name, type, owner);
            } else {
                if (type->tag != FUNCTION) badClassFile();
                result = make<FunObj>(INCOMPLETE, name, type, owner);
            }
            break;
        }
        case CONSTANT_NameandType: {
            Name* name = readName(getChar(index + 1));
            // The signature stays text here and is not decoded, so a malformed one goes unnoticed
            // at this point.
            result = make<NameAndType>(name, readExternal(getChar(index + 3)));
            break;
        }
        case CONSTANT_Integer: result = IntConst::make(INT, getInt(index + 1)); break;
        case CONSTANT_Float: result = FloatConst::make(FLOAT, getFloat(index + 1)); break;
        case CONSTANT_Long: result = LongConst::make(LONG, getLong(index + 1)); break;
        case CONSTANT_Double: result = DoubleConst::make(DOUBLE, getDouble(index + 1)); break;
        default: badClassFile();
    }
    // Stored only on success: an entry whose decoding throws stays unresolved, and another request
    // fails again.
    poolObj[i] = result;
    return result;
}

// The tag check is what justifies the unchecked cast, since readPool builds a Name for a Utf8
// entry.
Name* ClassFile::readName(int32_t i) {
    checkIndex(i, CONSTANT_Utf8);
    return static_cast<Name*>(readPool(i));
}

// The internal form lives in a table of its own, so that the same entry
// read as text (a string constant, a member name) keeps its '/'.
Name* ClassFile::readExternal(int32_t i) {
    int32_t index = checkIndex(i, CONSTANT_Utf8);
    if (internalNames[i] == nullptr) {
        ByteArray bytes = internalize(buf.data(), index + 3, getChar(index + 1));
        internalNames[i] = Name::fromUTF(bytes);
    }
    return internalNames[i];
}

// For places where only a proper class will do, such as interfaces and thrown classes. An entry
// like "[I" resolves to a type instead, fails the dynamic_cast and is refused.
ClassObj* ClassFile::readClassSym(int32_t i) {
    checkIndex(i, CONSTANT_Class);
    auto* c = dynamic_cast<ClassObj*>(readPool(i));
    if (c == nullptr) badClassFile();
    return c;
}

// Index 0 stands for no class, as in the superclass slot of the root class. The class is entered
// in the table as a side effect, so the result is a registered name that can be compared by
// pointer.
Name* ClassFile::readClassName() {
    int32_t i = nextChar();
    if (i == 0) return nullptr;
    return readClassSym(i)->flatname;
}

// Tells three spellings apart: "[I" gives an array type, "La.B;" the type of class a.B, and "a.B"
// the class symbol itself, unless isType asks for a signature.
Forwardable* ClassFile::classOrType(Name* n, bool isType) {
    ByteArray b = n->toUTF();
    int32_t len = static_cast<int32_t>(b.size());
    if (len > 0 && b[0] == '[') {
        int32_t offset = 0;
        Typ* t = sig2type(n, b, offset);
        // Text left over after one type is an error: "[II" stops at offset 2 of 3.
        if (offset != len) badSignature(n, 0);
        return t;
    }
    if (len >= 2 && b[len - 1] == ';') {
        if (b[0] != 'L' || len == 2) badSignature(n, 0);
        // Drops the leading L and the final semicolon: for "La.B;" of length 5 the range 1 to 4 is
        // "a.B".
        ClassObj* c = enterClass(n->subName(1, len - 1));
        return c->typ;
    }
    if (isType) return wholeSig(n);
    if (len == 0) badClassFile();
    return enterClass(n);
}

// Estimates how much of a signature to quote in an error message. The length parameter is the end
// of the array, not a count from offset. For "(I)V" the part up to the parenthesis counts 3 and
// the result 1, giving 4. An unknown letter yields 10, which badSignature trims.
int32_t ClassFile::sigLen(const int8_t* bytes, int32_t offset, int32_t length) {
    int32_t i = offset;
    if (i >= length) return 0;
    switch (bytes[i]) {
        case 'B': case 'C': case 'D': case 'F': case 'I': case 'J': case 'S': case 'V': case 'Z': return 1;
        case 'L':
            while (i < length && bytes[i] != ';') i++;
            return (i < length ? i + 1 : length) - offset;
        case '[':
            i++;
            while (i < length && isDigit(bytes[i])) i++;
            return i - offset + sigLen(bytes, i, length);
        case '(':
            while (i < length && bytes[i] != ')') i++;
            if (i < length) i++;
            return i - offset + sigLen(bytes, i, length);
        default: return 10;
    }
}

// Throws a LoadError quoting the signature from the offset on, clamped to its end.
void ClassFile::badSignature(Name* sig, int32_t offset) {
    ByteArray b = sig->toUTF();
    int32_t length = static_cast<int32_t>(b.size());
    if (offset > length) offset = length;
    int32_t n = 0;
    // Brackets are counted here so that a deep array prefix cannot recurse.
    int32_t i = offset;
    while (i < length && b[i] == '[') {
        i++;
        while (i < length && isDigit(b[i])) i++;
    }
    n = (i - offset) + sigLen(b.data(), i, length);
    // For "[[Q" the two brackets and the default of 10 make 12, cut here to the 3 bytes that
    // exist.
    if (offset + n > length) n = length - offset;
    std::string text = "bad signature: " + Convert::utf8(Convert::ascii2string(b.data(), offset, n));
    loadError(text);
    throw LoadError(text);
}

// For callers that hold only the name. The offset is advanced past the one type decoded, and the
// rest is left to the caller.
Typ* ClassFile::sig2type(Name* sig, int32_t& offset) {
    ByteArray b = sig->toUTF();
    return sig2type(sig, b, offset);
}

// Decodes over a copy of the bytes: making names (for the classes met) may
// move the name table's store.
Typ* ClassFile::sig2type(Name* sig, const ByteArray& b, int32_t& offset) {
    int32_t length = static_cast<int32_t>(b.size());
    int32_t start = offset;
    int32_t dims = 0;
    // Dimensions are counted in a loop and applied at the end, so a long row of brackets costs no
    // recursion. Digits after a bracket are skipped: "[10I" reads like "[I".
    while (offset < length && b[offset] == '[') {
        offset++;
        while (offset < length && isDigit(b[offset])) offset++;
        // Counted before the comparison, so 255 dimensions pass and the 256th is refused.
        if (++dims > MAX_DIMENSIONS) badSignature(sig, start);
    }
    if (offset >= length) badSignature(sig, start);
    Proj* p = Proj::cur;
    Typ* t = nullptr;
    int32_t at = offset;
    switch (b[offset]) {
        case 'B': t = p->byteTyp; offset++; break;
        case 'C': t = p->charTyp; offset++; break;
        case 'D': t = p->doubleTyp; offset++; break;
        case 'F': t = p->floatTyp; offset++; break;
        case 'I': t = p->intTyp; offset++; break;
        case 'J': t = p->longTyp; offset++; break;
        case 'S': t = p->shortTyp; offset++; break;
        case 'V': t = p->voidTyp; offset++; break;
        case 'Z': t = p->booleanTyp; offset++; break;
        case 'L': {
            int32_t semi = offset + 1;
            while (semi < length && b[semi] != ';') semi++;
            // Refuses a name without its semicolon as well as the empty name in "L;".
            if (semi >= length || semi == offset + 1) badSignature(sig, at);
            // enterClass only registers the class, so decoding a signature does not load the
            // classes it mentions.
            t = enterClass(sig->subName(offset + 1, semi))->typ;
            offset = semi + 1;
            break;
        }
        case '(': {
            // Besides arrays of methods, this catches a method type hidden behind a bracket in an
            // argument list, as in "([(I)V)V", which the test in the loop below does not see.
            if (dims > 0) badSignature(sig, start);
            offset++;
            std::vector<Typ*> args;
            while (offset < length && b[offset] != ')') {
                // Method types cannot nest: refuse before descending.
                if (b[offset] == '(') badSignature(sig, offset);
                // The call moves offset past exactly one argument, which is what makes the loop
                // advance.
                Typ* a = sig2type(sig, b, offset);
                if (a->tag == VOID) badSignature(sig, at);
                args.push_back(a);
            }
            if (offset >= length) badSignature(sig, at);
            offset++;
            if (offset >= length || b[offset] == '(') badSignature(sig, at);
            Typ* res = sig2type(sig, b, offset);
            // A signature does not name thrown classes, so none are given here; readMethod builds
            // the type anew when it meets an Exceptions attribute.
            return FunTyp::make(args, res, nullptr);
        }
        default: badSignature(sig, at);
    }
    // Void alone has to pass, because a method result may be void; only arrays of it are refused
    // here, and the other callers make their own tests.
    if (dims > 0 && t->tag == VOID) badSignature(sig, start);
    // Wraps from the element outwards: "[[I" goes from int to int[] and then to int[][].
    for (int32_t d = 0; d < dims; d++) t = ArrayTyp::make(t);
    return t;
}

Typ* ClassFile::wholeSig(Name* sig) {
    int32_t offset = 0;
    Typ* t = sig2type(sig, offset);
    // The signature must be used up completely, so "II" fails although its first letter is a valid
    // type.
    if (offset != sig->len) badSignature(sig, 0);
    return t;
}

Typ* ClassFile::readType(int32_t i) { return wholeSig(readExternal(i)); }

namespace {
// Whether a constant of this kind can be the value of a field of that type.
bool fits(const ConstTyp* k, const Typ* field) {
    switch (field->tag) {
        // The pool has no constants for the small types, so byte, char, short and boolean fields
        // take their value from an Integer entry.
        case Typ::BYTE:
        case Typ::CHAR:
        case Typ::SHORT:
        case Typ::INT:
        case Typ::BOOLEAN: return dynamic_cast<const IntConst*>(k) != nullptr;
        case Typ::LONG: return dynamic_cast<const LongConst*>(k) != nullptr;
        case Typ::FLOAT: return dynamic_cast<const FloatConst*>(k) != nullptr;
        case Typ::DOUBLE: return dynamic_cast<const DoubleConst*>(k) != nullptr;
        case Typ::CLASS:
            // A string constant fits only java.lang.String itself. Equal names are one Name
            // object, so comparing pointers is enough.
            return dynamic_cast<const StringConst*>(k) != nullptr && field->obj != nullptr &&
                   field->obj->flatname == Name::fromString("java.lang.String");
        default: return false;
    }
}
}  // namespace

// Reads one field, starting at its flags and ending with bp on the next member. Each attribute
// must consume exactly its own bytes, or everything after it is misread.
VarObj* ClassFile::readField(ClassObj* c) {
    int32_t flags = nextChar() | INCOMPLETE;
    Name* name = readName(nextChar());
    Typ* type = readType(nextChar());
    if (type->tag == FUNCTION || type->tag == VOID) badClassFile();
    if ((flags & ACC_SYNTHETIC) != 0) flags |= SYNTHETIC;
    VarObj* v = make<VarObj>(flags, name, type, c);
    int32_t n = nextChar();
    for (int32_t i = 0; i < n; i++) {
        Name* attr = readName(nextChar());
        int32_t length = nextInt();
        if (attr == ConstantValueS()) {
            auto* k = dynamic_cast<ConstTyp*>(readPool(nextChar()));
            // A null here covers both an empty slot and an entry that is no constant. The kind
            // must be checked before the conversion, which goes by the field's type.
            if (k == nullptr || !fits(k, v->typ)) badClassFile();
            // The value is carried in the field's type: an Integer 1 on a boolean field becomes a
            // constant tagged as boolean.
            v->typ = k->constValue(v->typ->tag);
        } else if (attr == SyntheticS()) {
            v->modifiers |= SYNTHETIC;
        } else if (attr == DeprecatedS()) {
            v->modifiers |= DEPRECATED;
        } else {
            unrecogized(attr);
            // Unknown attributes are stepped over by their stated length, so need must run first
            // to refuse a negative or overlong one before bp moves.
            need(length);
            bp += length;
        }
    }
    return v;
}

// Reads one method in the same layout as readField, but with a signature that must be a method
// type.
FunObj* ClassFile::readMethod(ClassObj* c) {
    int32_t flags = nextChar() | INCOMPLETE;
    Name* name = readName(nextChar());
    Typ* type = readType(nextChar());
    if (type->tag != FUNCTION) badClassFile();
    if ((flags & ACC_SYNTHETIC) != 0) flags |= SYNTHETIC;
    FunObj* f = make<FunObj>(flags, name, type, c);
    int32_t n = nextChar();
    for (int32_t i = 0; i < n; i++) {
        Name* attr = readName(nextChar());
        int32_t length = nextInt();
        if (attr == CodeS()) {
            // Only the declaration matters to users of the class, so the body is stepped over
            // without being parsed.
            need(length);
            bp += length;
        } else if (attr == ExceptionsS()) {
            int32_t count = nextChar();
            TypSet* thrown = nullptr;
            // Each step hands the set so far to the new TypSet, and a count of 0 leaves it null.
            // An array type among the thrown classes is refused by readClassSym.
            for (int32_t j = 0; j < count; j++) thrown = make<TypSet>(readClassSym(nextChar())->typ, thrown);
            f->typ = FunTyp::make(*type->argTyps(), type->resTyp(), thrown);
        } else if (attr == SyntheticS()) {
            f->modifiers |= SYNTHETIC;
        } else if (attr == DeprecatedS()) {
            f->modifiers |= DEPRECATED;
        } else if (attr == InterfaceStubS() && length == 0) {
            // Only an empty attribute sets the flag. One with contents falls through to the branch
            // below, where its bytes are skipped.
            f->modifiers |= INTERFACE_STUB;
        } else {
            unrecogized(attr);
            need(length);
            bp += length;
        }
    }
    return f;
}

// Links member classes to their outer classes. All four fields of an entry are read before any
// test, so skipping an entry leaves bp on the next one.
void ClassFile::readInnerClasses(ClassObj* c) {
    int32_t count = nextChar();
    for (int32_t k = 0; k < count; k++) {
        int32_t innerIndex = nextChar();
        int32_t outerIndex = nextChar();
        int32_t nameIndex = nextChar();
        int32_t flags = nextChar();
        ClassObj* inner = innerIndex == 0 ? nullptr : readClassSym(innerIndex);
        ClassObj* outer = outerIndex == 0 ? nullptr : readClassSym(outerIndex);
        Name* name = nameIndex == 0 ? nullptr : readName(nameIndex);
        // Local and anonymous classes have no outer class or no name in their entry; they keep the
        // owner they already have.
        if (outer == nullptr || name == nullptr) continue;
        if (inner == nullptr) {
            std::string dashes(40, '-');
            std::cout << dashes << "\nreadInner " << c->toString() << "\ninner null\nouter " << outer->toString()
                      << "\n" << dashes << std::endl;
            badClassFile();
        }
        // An owner chain that leads back to the class would make every walk
        // over enclosing classes endless.
        for (Obj* o = outer; o != nullptr; o = o->owner) {
            if (o == inner) badClassFile();
        }
        // Once the member class is read or compiled, only its own file and
        // its outer class's file give its modifiers: another class file's
        // entry may be older than the class (a stale file on the class path).
        if (inner == c || outer == c || (inner->modifiers & INCOMPLETE) != 0)
            inner->modifiers = flags | (inner->modifiers & ~WRITTEN_FLAGS);
        // Must run before the owner is changed below: an owner that is unset or still a package
        // shows that the class is being linked as a member for the first time. Static members and
        // members of anything but a class do not get the flag.
        if (outer->kind == TYP && (inner->owner == nullptr || inner->owner->kind == PCK) &&
            (inner->modifiers & STATIC) == 0)
            inner->modifiers |= THIS0FIRST;
        inner->owner = outer;
        inner->name = name;
        // The full name follows the new owner, replacing the one that went with the package.
        inner->fullname = Obj::formFullName(name, outer);
        // Likewise the members of an outer class already read or compiled are
        // its own: another file's entry may name a member class it no longer has.
        bool outerOpen = outer == c || (outer->modifiers & INCOMPLETE) != 0;
        // The project's emptyScope does not belong to this class, so nothing may be entered there.
        // enterIfAbsent matters because the files of both the inner and the outer class can carry
        // the same entry.
        if (outerOpen && outer->locals != nullptr && outer->locals != Proj::cur->emptyScope)
            outer->locals->enterIfAbsent(inner);
    }
}

// Parses the class file strictly in its stored order, each step starting where the last left bp,
// so none can be moved or left out. readFile must have set buf, bufLen and bp beforehand. A
// failure can leave c half filled; openClass then resets it through makeUnknown.
void ClassFile::readClass(ClassObj* c) {
    if (nextInt() != JAVA_MAGIC) loadError("bad class file");
    int32_t minor = nextChar();
    int32_t major = nextChar();
    if (!checkClassFileVersion(major, minor))
        loadError("class file has wrong version " + std::to_string(major) + "." + std::to_string(minor));
    // Major goes into the upper 16 bits and minor into the lower: 45.3 becomes 45 * 65536 + 3 =
    // 2949123.
    c->version = static_cast<int32_t>((static_cast<uint32_t>(major) << 16) | static_cast<uint32_t>(minor));
    indexPool();
    // The flags come from the file, except THIS0FIRST, which the entry of another class's file may
    // have set before this one was opened.
    c->modifiers = nextChar() | (c->modifiers & THIS0FIRST);
    Name* self = readClassName();
    // Compared by pointer, which works because both are registered names. They differ when the
    // file found at this path declares another class, for instance where the file system ignores
    // case.
    if (self != c->flatname) {
        Proj::cur->classes->remove(c->flatname);
        loadError("class file: " + c->flatname->toString() + " contains wrong class: " +
                  (self ? self->toString() : std::string("null")));
    }
    if (c->locals == nullptr || c->locals == Proj::cur->emptyScope) c->locals = make<Scope>(nullptr, c);
    Name* super = readClassName();
    // Only entered, not loaded: readFile completes the superclass once the whole file is parsed.
    // The root class ends up with null.
    c->superclass = super ? enterClass(super) : nullptr;
    int32_t n = nextChar();
    std::vector<ClassObj*> interfaces;
    interfaces.reserve(n);
    for (int32_t i = 0; i < n; i++) {
        int32_t index = nextChar();
        interfaces.push_back(readClassSym(index));
    }
    // Assigned only once every index has resolved, so a bad entry does not leave a partial list on
    // the class.
    c->interfaces = std::move(interfaces);
    n = nextChar();
    for (int32_t i = 0; i < n; i++) c->locals->enter(readField(c));
    n = nextChar();
    for (int32_t i = 0; i < n; i++) c->locals->enter(readMethod(c));
    n = nextChar();
    for (int32_t i = 0; i < n; i++) {
        Name* attr = readName(nextChar());
        int32_t length = nextInt();
        if (attr == SourceFileS()) {
            c->sourceName = readName(nextChar());
        } else if (attr == DeprecatedS()) {
            c->modifiers |= DEPRECATED;
        } else if (attr == InnerClassesS()) {
            readInnerClasses(c);
        } else {
            unrecogized(attr);
            need(length);
            bp += length;
        }
    }
    if (Proj::cur->switches->loadXref) {
        // Resolves every entry so that the Pool covers all indices; the second slots of wide
        // constants stay null. A Unicode entry that nothing refers to is otherwise passed over,
        // but fails the load here.
        for (size_t i = 1; i < poolObj.size(); i++) readPool(static_cast<int32_t>(i));
        Pool* pool = make<Pool>(poolObj, std::vector<IntBlockList*>(poolObj.size(), nullptr));
        pool->pp = static_cast<int32_t>(poolObj.size());
        c->pool = pool;
    }
}

}  // namespace compiler
