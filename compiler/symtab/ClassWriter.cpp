// Writing class files (version 45.3). The body is written first, because
// writing the members enters what they need into the pool; then header and
// pool go into the final buffer, followed by the body. A value that does not
// fit the class-file format fails the write before anything reaches the
// storage.
#include <algorithm>
#include <cstring>

#include "compiler/symtab/Basic.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Pool.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/Scope.h"
#include "compiler/symtab/Typ.h"
#include "compiler/util/CompilerErrors.h"
#include "compiler/util/Convert.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {

namespace {
constexpr int32_t U2_MAX = 0xFFFF;

Name* slashed(Name* n) { return n->slashed(); }

// Either flag counts. The attribute counts and the attributes themselves both go by this test, so
// they agree.
bool deprecated(const Obj* o) { return (o->modifiers & (Obj::DEPRECATED | Obj::SELF_DEPRECATED)) != 0; }

// The class file holds no type of more than 255 array dimensions and no
// method whose parameters, its receiver included, take more than 255 slots.
constexpr int32_t kMaxDimensions = 255;
constexpr int32_t kMaxParameterSlots = 255;

// Gives the nesting depth of an array type, 0 for any other type or null, and for a method type
// the deepest among its result and parameters: a method taking int[][] and returning int[] gives
// 2.
int32_t dimensions(const Typ* t) {
    if (t == nullptr) return 0;
    if (t->tag == SymTags::FUNCTION) {
        int32_t most = dimensions(t->resTyp());
        if (const std::vector<Typ*>* args = t->argTyps()) {
            for (Typ* a : *args) most = std::max(most, dimensions(a));
        }
        return most;
    }
    int32_t n = 0;
    for (; t != nullptr && t->tag == SymTags::ARRAY; t = t->elemTyp()) n++;
    return n;
}

// Counts the receiver as one slot unless the method is static, and long and double as two each: an
// instance method with parameters (int, long) takes 1 + 1 + 2 = 4.
int32_t parameterSlots(const FunObj* f) {
    int32_t n = (f->modifiers & SymTags::STATIC) != 0 ? 0 : 1;
    if (const std::vector<Typ*>* args = f->typ != nullptr ? f->typ->argTyps() : nullptr) {
        for (Typ* a : *args) n += a->tag == SymTags::LONG || a->tag == SymTags::DOUBLE ? 2 : 1;
    }
    return n;
}
}  // namespace

// Output primitives.

void ClassFile::doubleOut() { out->resize(out->empty() ? 64 : out->size() * 2); }

// Doubles until n more bytes fit, as one doubling may not be enough: with op at 60 in a buffer of
// 64, a request for 200 needs 260 and grows it through 128 and 256 to 512. The sum is taken in 64
// bits so that it cannot overflow.
void ClassFile::makeRoom(int32_t n) {
    while (static_cast<int64_t>(op) + n > static_cast<int64_t>(out->size())) doubleOut();
}

void ClassFile::writeByte(int32_t b) {
    makeRoom(1);
    (*out)[op++] = static_cast<int8_t>(b);
}

// Writes the low 16 bits, high byte first, and drops the rest without notice: 0x12345 would go out
// as 23 45. Values that may be too large must pass checkU2 or another limit check.
void ClassFile::writeChar(int32_t c) {
    makeRoom(2);
    (*out)[op++] = static_cast<int8_t>((c >> 8) & 0xFF);
    (*out)[op++] = static_cast<int8_t>(c & 0xFF);
}

void ClassFile::writeInt(int32_t i) {
    makeRoom(4);
    uint32_t u = static_cast<uint32_t>(i);
    for (int shift = 24; shift >= 0; shift -= 8) (*out)[op++] = static_cast<int8_t>((u >> shift) & 0xFF);
}

void ClassFile::writeLong(int64_t l) {
    uint64_t u = static_cast<uint64_t>(l);
    // The high half goes first, as the class file is big-endian throughout.
    writeInt(static_cast<int32_t>(static_cast<uint32_t>(u >> 32)));
    writeInt(static_cast<int32_t>(static_cast<uint32_t>(u)));
}

void ClassFile::writeFloat(float f) {
    int32_t bits;
    // Copies the bit pattern instead of converting the number: 1.0f goes out as 0x3F800000, not as
    // 1.
    std::memcpy(&bits, &f, sizeof bits);
    writeInt(bits);
}

void ClassFile::writeDouble(double d) {
    int64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    writeLong(bits);
}

void ClassFile::writeBytes(const int8_t* bytes, int32_t offset, int32_t length) {
    // An empty source may have a null data pointer, which memcpy must not be given.
    if (length <= 0) return;
    makeRoom(length);
    std::memcpy(out->data() + op, bytes + offset, static_cast<size_t>(length));
    op += length;
}

void ClassFile::writeString(const std::u16string& text) {
    ByteArray b = Convert::string2ascii(text);
    for (int8_t c : b) {
        if (c == '\n') {
            writeByte(13);
            writeByte(10);
        } else {
            writeByte(c);
        }
    }
}

void ClassFile::putChar(int32_t position, int32_t value) { putChar(*out, position, value); }

// Overwrites two bytes already written and leaves op alone; used to fill in counts that are known
// only after what they count has been written.
void ClassFile::putChar(ByteArray& array, int32_t position, int32_t value) {
    array.at(position) = static_cast<int8_t>((value >> 8) & 0xFF);
    array.at(position + 1) = static_cast<int8_t>(value & 0xFF);
}

// Negative values are refused too, which catches differences such as a variable range that ends
// before it starts.
void ClassFile::checkU2(int32_t value, const char* what) {
    if (value < 0 || value > U2_MAX) exceeded(what);
}

// Signatures.

Name* ClassFile::typeSig(const Typ* t, bool) { return Typ::typeSig(t); }

// Joins the signatures of the thrown types in the order of the set's list; a method that throws
// nothing gives the empty name.
Name* ClassFile::exnSig(const Typ* t) {
    if (t == nullptr || t->tag != FUNCTION) throw CompilerError("exnSig");
    std::vector<Name*> parts;
    for (TypSet* s = t->thrownExcs(); s != nullptr; s = s->next) parts.push_back(Typ::typeSig(s->typ));
    return parts.empty() ? Obj::EmptyS() : Name::concat(parts);
}

// A class goes by its flat name, while an array has no name and goes by its signature, the form a
// class entry in the pool takes for arrays.
Name* ClassFile::xClassName(const Typ* t) {
    if (t->tag == CLASS) return t->obj->flatname;
    if (t->tag == FUNCTION) throw CompilerError("xClassName");
    return Typ::typeSig(t);
}

// The class file.

// Private members the virtual machine or its libraries find by name keep
// it under -obfuscate, so that the program does what it does without the
// switch: constructors, native methods (linked by name) and the members
// serialization looks up by name and signature.
static bool keepsNameUnderObfuscation(Obj* member) {
    if (member->name == FunObj::initS()) return true;
    if ((member->modifiers & SymTags::NATIVE) != 0) return true;
    struct Kept {
        const char* name;
        const char* sig;
    };
    static constexpr Kept kept[] = {
        {"serialVersionUID", "J"},
        {"serialPersistentFields", "[Ljava/io/ObjectStreamField;"},
        {"writeObject", "(Ljava/io/ObjectOutputStream;)V"},
        {"readObject", "(Ljava/io/ObjectInputStream;)V"},
        {"readObjectNoData", "()V"},
        {"writeReplace", "()Ljava/lang/Object;"},
        {"readResolve", "()Ljava/lang/Object;"},
    };
    // Name and signature must both match: a private readObject with other parameters is an
    // ordinary method and may be renamed.
    auto declaresKept = [&](Obj* m, const Kept& k) {
        return m->name->toString() == k.name && Typ::typeSig(m->typ)->toString() == k.sig;
    };
    for (const Kept& k : kept) {
        if (declaresKept(member, k)) return true;
    }
    // The serialized fields a class lists in serialPersistentFields are
    // matched to its instance fields by name. Serialization heeds that
    // field only when it is final, so the class's own finals are searched.
    auto* owner = dynamic_cast<ClassObj*>(member->owner);
    if (member->kind == SymTags::VAR && (member->modifiers & SymTags::STATIC) == 0 && owner != nullptr) {
        // The presence of the field is enough; its contents are not read, so all private instance
        // fields of such a class keep their names. kept[1] is the serialPersistentFields row, so
        // the order of the table matters here.
        for (VarObj* v : owner->ownFinalVars()) {
            if (declaresKept(v, kept[1])) return true;
        }
    }
    return false;
}

// The new name is built from the index of the old one, so it comes out the same wherever the
// member is met. Declarations (writeField, writeMethod) and references (nameType) must all ask
// here, or a reference would name a member that the class file does not declare.
Name* ClassFile::fieldName(Obj* member) {
    if ((member->modifiers & PRIVATE) != 0 && Proj::cur->switches->obfuscate && !keepsNameUnderObfuscation(member))
        return Name::fromString(std::string_view("_$" + std::to_string(member->name->index)));
    return member->name;
}

Forwardable* ClassFile::nameType(Obj* member) {
    Zone& zone = poolZone != nullptr ? *poolZone : Zone::current();
    return zone.create<NameAndType>(fieldName(member), Typ::typeSig(member->typ));
}

// Writes the six-byte header only. The length leaves these six bytes out, and the caller must
// follow with exactly that many bytes, or a reader loses its place in the rest of the file.
void ClassFile::writeAttr(Pool* pool, Name* name, int32_t length) {
    writeChar(pool->put(name));
    writeInt(length);
}

// Writing an entry can add others: a method reference puts its owner and a name-and-type, which in
// turn puts a name and a signature. The loop therefore reads pool->pp afresh on each round and
// ends when no entry is left unwritten. The count goes out as 0 and is filled in at the end.
void ClassFile::writePool(Pool* pool) {
    int32_t start = op;
    writeChar(0);
    // Index 0 stands for no entry in the class file, so entries start at 1 and the stored count is
    // one more than the highest index.
    for (int32_t i = 1; i < pool->pp; i++) {
        Forwardable* e = pool->pool[i];
        if (e == nullptr) throw CompilerError("assertion failed: cfl1175");
        switch (e->poolKind()) {
            case Forwardable::PoolKind::Utf8: {
                auto* n = static_cast<Name*>(e);
                // The length is in encoded bytes, not characters, and must fit the two bytes
                // written before the text.
                checkU2(n->len, "constant string size");
                writeByte(CONSTANT_Utf8);
                writeChar(n->len);
                writeBytes(n->bytes(), 0, n->len);
                break;
            }
            case Forwardable::PoolKind::Class: {
                auto* c = static_cast<ClassObj*>(e);
                writeByte(CONSTANT_Class);
                writeChar(pool->put(slashed(c->flatname)));
                // Each class named in the pool is offered to the InnerClasses table, which is why
                // that table can be written only after the pool is finished.
                putInner(pool, c);
                break;
            }
            case Forwardable::PoolKind::Method: {
                auto* f = static_cast<FunObj*>(e);
                // The virtual machine tells the two kinds of method reference apart, so the tag
                // follows the owner: an interface's method must not go out as a plain Methodref.
                bool inInterface = f->owner != nullptr && (f->owner->modifiers & INTERFACE) != 0;
                writeByte(inInterface ? CONSTANT_InterfaceMethodref : CONSTANT_Methodref);
                writeChar(pool->put(f->owner));
                writeChar(pool->putHashed(nameType(f)));
                break;
            }
            case Forwardable::PoolKind::Field: {
                auto* v = static_cast<VarObj*>(e);
                writeByte(CONSTANT_Fieldref);
                writeChar(pool->put(v->owner));
                writeChar(pool->putHashed(nameType(v)));
                break;
            }
            case Forwardable::PoolKind::NameType: {
                auto* nt = static_cast<NameAndType*>(e);
                writeByte(CONSTANT_NameandType);
                writeChar(pool->put(nt->name));
                writeChar(pool->put(nt->sig));
                break;
            }
            case Forwardable::PoolKind::Integer:
                writeByte(CONSTANT_Integer);
                writeInt(static_cast<IntConst*>(e)->value);
                break;
            case Forwardable::PoolKind::Long:
                writeByte(CONSTANT_Long);
                writeLong(static_cast<LongConst*>(e)->value);
                // A long or double takes up two indices: after a long at 7 the next entry is at 9,
                // and slot 8 must be passed over here.
                i++;
                break;
            case Forwardable::PoolKind::Float:
                writeByte(CONSTANT_Float);
                writeFloat(static_cast<FloatConst*>(e)->value);
                break;
            case Forwardable::PoolKind::Double:
                writeByte(CONSTANT_Double);
                writeDouble(static_cast<DoubleConst*>(e)->value);
                i++;
                break;
            case Forwardable::PoolKind::String:
                writeByte(CONSTANT_String);
                // The entry holds only the index of its text, which joins the pool as a Utf8 entry
                // and is written in a later round of the loop.
                writeChar(pool->put(Name::fromString(std::u16string_view(static_cast<StringConst*>(e)->value))));
                break;
            case Forwardable::PoolKind::Type:
                if (dimensions(static_cast<Typ*>(e)) > kMaxDimensions) exceeded("number of array dimensions");
                writeByte(CONSTANT_Class);
                writeChar(pool->put(slashed(xClassName(static_cast<Typ*>(e)))));
                break;
            case Forwardable::PoolKind::Other: throw CompilerError("writePool " + e->toString());
        }
    }
    // A count above the limit is refused by the caller before anything is stored.
    putChar(start, pool->pp);
}

// All ranges are checked before the first byte goes out, since writeChar would cut a large value
// short. The lengths are worked out beforehand as well, so any change to what is written below
// must be matched in the sums.
void ClassFile::writeCode(Pool* pool, Code* code) {
    if (code->cp > static_cast<int32_t>(code->code.size())) throw CompilerError("writeCode");
    checkU2(code->cp, "code size");
    checkU2(code->max_stack, "stack size");
    checkU2(code->max_locals, "number of local registers");
    checkU2(code->ncatches, "exception table size");
    checkU2(code->nlines, "line number table size");
    checkU2(code->nvars, "local variable table size");
    for (int32_t i = 0; i < code->ncatches; i++) {
        checkU2(code->exc_start_pc[i], "code size");
        checkU2(code->exc_end_pc[i], "code size");
        checkU2(code->exc_handler_pc[i], "code size");
        checkU2(code->exc_catch_type[i], "constant pool size");
    }
    for (int32_t i = 0; i < code->nlines; i++) {
        checkU2(code->line_start_pc[i], "code size");
        checkU2(code->line_number[i], "line number");
    }
    for (int32_t i = 0; i < code->nvars; i++) {
        checkU2(code->lvar_start_pc[i], "code size");
        // The file stores a start and a length for each variable, not an end, so the difference is
        // what has to fit.
        checkU2(code->lvar_end_pc[i] - code->lvar_start_pc[i], "code size");
        checkU2(code->lvar_reg[i], "number of local registers");
    }

    // The 12 bytes are stack and locals (2 + 2), code length (4), and the counts of handlers and
    // of attributes (2 + 2). A nested table adds 8 for its header and count. With 10 bytes of
    // code, one handler and three lines this gives 12 + 10 + 8 = 30, then 8 + 12 more, 50 in all.
    int32_t length = 12 + code->cp + 8 * code->ncatches;
    if (code->nlines > 0) length += 8 + 4 * code->nlines;
    if (code->nvars > 0) length += 8 + 10 * code->nvars;
    writeAttr(pool, CodeS(), length);
    writeChar(code->max_stack);
    writeChar(code->max_locals);
    writeInt(code->cp);
    writeBytes(code->code.data(), 0, code->cp);
    writeChar(code->ncatches);
    for (int32_t i = 0; i < code->ncatches; i++) {
        writeChar(code->exc_start_pc[i]);
        writeChar(code->exc_end_pc[i]);
        writeChar(code->exc_handler_pc[i]);
        writeChar(code->exc_catch_type[i]);
    }
    // Must count exactly the tables written below, under the same conditions.
    writeChar((code->nlines > 0 ? 1 : 0) + (code->nvars > 0 ? 1 : 0));
    if (code->nlines > 0) {
        // Here the six header bytes are left out, which the total above had to include: three
        // lines give 2 + 12 = 14.
        writeAttr(pool, LineNumberTableS(), 2 + 4 * code->nlines);
        writeChar(code->nlines);
        for (int32_t i = 0; i < code->nlines; i++) {
            writeChar(code->line_start_pc[i]);
            writeChar(code->line_number[i]);
        }
    }
    if (code->nvars > 0) {
        std::vector<int32_t> starts(code->lvar_start_pc.begin(), code->lvar_start_pc.begin() + code->nvars);
        // The result is used as a list of indices by rising start, so the parallel lvar arrays
        // stay as they are. Only the first nvars elements are copied, as only those are in use.
        std::vector<int32_t> order = Basic::sort(starts);
        writeAttr(pool, LocalVariableTableS(), 2 + 10 * code->nvars);
        writeChar(code->nvars);
        for (int32_t k = 0; k < code->nvars; k++) {
            int32_t i = order[k];
            VarObj* v = code->lvar[i];
            writeChar(code->lvar_start_pc[i]);
            writeChar(code->lvar_end_pc[i] - code->lvar_start_pc[i]);
            writeChar(pool->put(v->name));
            writeChar(pool->put(Typ::typeSig(v->typ)));
            writeChar(code->lvar_reg[i]);
        }
    }
}

void ClassFile::writeField(Pool* pool, VarObj* v) {
    if (dimensions(v->typ) > kMaxDimensions) exceeded("number of array dimensions");
    // Flags above the low 16 bits have no place in the class file; those that matter to a reader
    // go out as attributes below.
    writeChar(v->modifiers & 0xFFFF);
    writeChar(pool->put(fieldName(v)));
    writeChar(pool->put(Typ::typeSig(v->typ)));
    // The constant value hangs on the field's type, not on the field, so the type decides whether
    // there is a ConstantValue attribute.
    bool constant = v->typ->isConstant();
    bool synthetic = (v->modifiers & SYNTHETIC) != 0;
    writeChar((constant ? 1 : 0) + (synthetic ? 1 : 0) + (deprecated(v) ? 1 : 0));
    if (constant) {
        writeAttr(pool, ConstantValueS(), 2);
        writeChar(pool->putHashed(v->typ->constValue()));
    }
    if (synthetic) writeAttr(pool, SyntheticS(), 0);
    if (deprecated(v)) writeAttr(pool, DeprecatedS(), 0);
}

void ClassFile::writeMethod(Pool* pool, FunObj* f) {
    if (dimensions(f->typ) > kMaxDimensions) exceeded("number of array dimensions");
    if (parameterSlots(f) > kMaxParameterSlots) exceeded("number of method parameters");
    writeChar(f->modifiers & 0xFFFF);
    writeChar(pool->put(fieldName(f)));
    writeChar(pool->put(Typ::typeSig(f->typ)));
    TypSet* thrown = f->typ->thrownExcs();
    bool synthetic = (f->modifiers & SYNTHETIC) != 0;
    // A reader takes a stub for the class's own method unless it is marked:
    // method choice passes stubs by, and must do so for the class file too.
    bool stub = (f->modifiers & INTERFACE_STUB) != 0;
    // Each term has its own block below under the same condition; a new attribute needs both, or
    // the count no longer matches what follows.
    writeChar((f->code != nullptr ? 1 : 0) + (thrown != nullptr ? 1 : 0) + (synthetic ? 1 : 0) +
              (deprecated(f) ? 1 : 0) + (stub ? 1 : 0));
    if (f->code != nullptr) {
        writeCode(pool, f->code);
        // The code is given up as soon as it is written, to free its memory before the next
        // method. Writing the same method again would therefore produce one without a Code
        // attribute.
        f->code->releaseBuffers();
        f->code = nullptr;
    }
    if (thrown != nullptr) {
        int32_t n = TypSet::size(thrown);
        checkU2(n, "number of thrown exceptions");
        writeAttr(pool, ExceptionsS(), 2 + 2 * n);
        writeChar(n);
        // The set lists the throws clause last to first (the reader builds
        // it the same way): written back, the clause's order is kept.
        std::vector<Typ*> types = TypSet::elems(thrown);
        for (auto t = types.rbegin(); t != types.rend(); ++t) writeChar(pool->put((*t)->obj));
    }
    if (synthetic) writeAttr(pool, SyntheticS(), 0);
    if (deprecated(f)) writeAttr(pool, DeprecatedS(), 0);
    if (stub) writeAttr(pool, InterfaceStubS(), 0);
}

// The cast is unchecked: writeClass has already parted variables from functions by their kind.
void ClassFile::writeFields(Pool* pool, const std::vector<Obj*>& fields) {
    for (Obj* o : fields) writeField(pool, static_cast<VarObj*>(o));
}

void ClassFile::writeMethods(Pool* pool, const std::vector<Obj*>& methods) {
    for (Obj* o : methods) writeMethod(pool, static_cast<FunObj*>(o));
}

// Enters a nested class, and before it each enclosing class that is itself nested, so that outer
// classes come first: for C inside B inside top-level A the queue gets B, then C. Top-level
// classes and classes already entered are passed over.
void ClassFile::putInner(Pool* pool, ClassObj* c) {
    if (c->owner == nullptr || c->owner->kind != TYP) return;
    if (innerClasses.count(c->flatname) != 0) return;
    // Puts the attribute's name while the pool can still grow. A nonzero index also tells
    // writeInnerClasses that there is something to write.
    if (innerClassesIdx == 0) innerClassesIdx = pool->put(InnerClassesS());
    // Recorded before the enclosing classes are visited, so that no owner
    // chain can lead back here.
    innerClasses.emplace(c->flatname, c);
    auto* outer = static_cast<ClassObj*>(c->owner);
    putInner(pool, outer);
    int32_t flags = c->modifiers & WRITTEN_FLAGS & ~STRICTFP;
    // A class file allows at most one access flag, so protected wins where both are set.
    if ((flags & PROTECTED) != 0) flags &= ~PUBLIC;
    if ((flags & INTERFACE) != 0) flags |= ABSTRACT;
    // Local and anonymous classes are never static, even where no instance
    // encloses them (in a static method).
    if (c->isLocal()) flags &= ~STATIC;
    bool anonymous = c->isAnonymous();
    // Only a class declared in a block has no outer class here; a member
    // class of a local or anonymous class names that class, as any member.
    // A nameless class that is no member (the signature class of access
    // constructors) names none either: an outer class claimed here must
    // list the class as its member, or the JVM's reflection refuses both.
    bool inBlock = (c->isLocal() || anonymous) && !isMemberOf(c, outer);
    // The four values are the class, its outer class, its simple name and its flags, with 0 for
    // what does not apply: an anonymous class in a block gets 0 for both outer class and name.
    innerQueue.push_back({pool->put(c), inBlock ? 0 : pool->put(outer), anonymous ? 0 : pool->put(c->name), flags});
}

bool ClassFile::isMemberOf(ClassObj* c, ClassObj* outer) {
    if (outer->locals == nullptr || c->name == nullptr) return false;
    // Several entries may share the name, so the chain is followed until the very same object
    // turns up; an entry without a scope marks its end.
    for (ScopeEntry* e = outer->locals->lookup(c->name); e->scope != nullptr; e = e->next()) {
        if (e->obj == c) return true;
    }
    return false;
}

// Runs when the body already stands behind the pool in the final buffer, so the attribute count,
// written without this table, is raised in place.
void ClassFile::writeInnerClasses(int32_t acountPosition, Pool* pool) {
    if (innerClassesIdx == 0) return;
    int32_t n = static_cast<int32_t>(innerQueue.size());
    checkU2(n, "number of inner classes");
    // The bytes are signed: without the masks a low byte of 0x80 or more would turn negative and
    // spoil the sum.
    int32_t count = (((*out)[acountPosition] & 0xFF) << 8) | ((*out)[acountPosition + 1] & 0xFF);
    putChar(acountPosition, count + 1);
    // The header is written by hand from the saved index, because writeAttr would call put on a
    // pool that has already gone out. Three classes give a length of 2 + 24 = 26.
    writeChar(innerClassesIdx);
    writeInt(2 + 8 * n);
    writeChar(n);
    for (const auto& e : innerQueue) {
        for (int32_t v : e) writeChar(v);
    }
}

// The order of the steps is fixed: the body fills the pool, writing the pool adds further entries
// and inner classes, and only then can the InnerClasses table be written, as the last attribute.
// The buffers and the inner class lists belong to the ClassFile, so one class must be finished
// before the next is begun.
void ClassFile::writeClass(ClassObj* c, int32_t flags, Storage* store) {
    innerClasses.clear();
    innerQueue.clear();
    innerClassesIdx = 0;
    out = &databuf;
    // Only op is reset; the buffer keeps its size and old bytes, and what lies beyond op has no
    // meaning.
    op = 0;
    if (c->pool == nullptr) c->pool = make<Pool>();
    Pool* pool = c->pool;

    // An interface is abstract whether or not its declaration says so; the
    // flag must be set in its class file.
    if ((flags & INTERFACE) == 0) flags |= ACC_SUPER;
    else flags |= ABSTRACT;
    writeChar(flags & WRITTEN_FLAGS);
    writeChar(pool->put(c));
    // Index 0 says that there is no superclass, which the format allows for java.lang.Object
    // alone.
    writeChar(c->superclass != nullptr ? pool->put(c->superclass) : 0);
    checkU2(static_cast<int32_t>(c->interfaces.size()), "number of interfaces");
    writeChar(static_cast<int32_t>(c->interfaces.size()));
    for (ClassObj* i : c->interfaces) writeChar(pool->put(i));

    std::vector<Obj*> members;
    std::vector<Obj*> fields;
    std::vector<Obj*> methods;
    for (ScopeEntry* e = c->locals != nullptr ? c->locals->elems : nullptr; e != nullptr; e = e->sibling) {
        Obj* o = e->obj;
        switch (o->kind) {
            case VAR: members.push_back(o); break;
            case FUN: members.push_back(o); break;
            // Member classes are entered even if no code refers to them, so that the table names
            // every class declared in this one.
            case TYP: putInner(pool, static_cast<ClassObj*>(o)); break;
            default: throw CompilerError("unexpected kind");
        }
    }
    // The scope lists its members newest first; they are written in entry order.
    for (auto it = members.rbegin(); it != members.rend(); ++it) ((*it)->kind == VAR ? fields : methods).push_back(*it);
    checkU2(static_cast<int32_t>(fields.size()), "number of fields");
    writeChar(static_cast<int32_t>(fields.size()));
    writeFields(pool, fields);
    // The abstract stubs of inherited interface methods only help a VM find
    // them; a class with more methods than the file can count goes without.
    if (methods.size() > static_cast<size_t>(U2_MAX)) {
        methods.erase(std::remove_if(methods.begin(), methods.end(),
                                     [](Obj* m) { return (m->modifiers & SymTags::INTERFACE_STUB) != 0; }),
                      methods.end());
    }
    checkU2(static_cast<int32_t>(methods.size()), "number of methods");
    writeChar(static_cast<int32_t>(methods.size()));
    writeMethods(pool, methods);

    // Remembers where the attribute count lies in the body, for writeInnerClasses to raise it
    // later.
    int32_t acountPosition = op;
    bool dep = deprecated(c);
    writeChar((c->sourceName != nullptr ? 1 : 0) + (dep ? 1 : 0));
    if (c->sourceName != nullptr) {
        writeAttr(pool, SourceFileS(), 2);
        writeChar(pool->put(c->sourceName));
    }
    if (dep) writeAttr(pool, DeprecatedS(), 0);
    int32_t bodyLength = op;

    // Checked here for what the body put, and again after writePool, which can add entries of its
    // own. Beyond the limit the two-byte indices would wrap round.
    if (pool->pp > Pool::MAX_ENTRIES) exceeded("constant pool size");
    out = &poolbuf;
    op = 0;
    writeInt(JAVA_MAGIC);
    writeChar(JAVA_MINOR_VERSION);
    writeChar(JAVA_MAJOR_VERSION);
    writePool(pool);
    if (pool->pp > Pool::MAX_ENTRIES) exceeded("constant pool size");
    int32_t headerLength = op;
    writeBytes(databuf.data(), 0, bodyLength);
    // The position was taken in the body, which now starts after the header: a count at 120 in the
    // body behind a header of 500 bytes lies at 620.
    writeInnerClasses(acountPosition + headerLength, pool);

    // Only the first op bytes are the class file; the buffer is usually longer, as it grows by
    // doubling.
    store->write(poolbuf, 0, op);
    if (Proj::cur->switches->verbose)
        Report::println(CompilerErrors::substitute(CompilerErrors::msgWriting, store->toString()));
    innerClasses.clear();
    innerQueue.clear();
}

}  // namespace compiler
