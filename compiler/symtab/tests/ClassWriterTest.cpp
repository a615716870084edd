/*
 * Assembles small classes by hand from symbols, Pool and Code, passes them to the class-file
 * writer and examines what comes out. One test writes real files, lets the JVM run them and javap
 * list them, then loads them back with the compiler's own reader. The others stay in memory and
 * cover the naming of private fields and sizes the format cannot hold. A reference has to go into
 * the pool of the class being written, because the code stores its index there.
 */
#include <fstream>
#include <sstream>

#include "compiler/storage/memory/ByteArrayStore.h"
#include "compiler/symtab/Code.h"
#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/Forwardable.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Pool.h"
#include "compiler/symtab/tests/ClassFileFixture.h"
#include "compiler/util/Hashtable.h"

namespace compiler {

namespace {

// Hand assembly of method bodies.
struct Asm {
    Code* code;
    void op(int32_t b) { code->addCode(static_cast<int8_t>(b)); }
    // Class files keep two-byte operands high byte first, so index 0x0102 is appended as 01 and
    // then 02. Values must lie in 0 to 65535, since op keeps only the low eight bits of what it
    // gets.
    void u2(int32_t v) {
        op(v >> 8);
        op(v & 0xFF);
    }
};

}  // namespace

class ClassWriterTest : public ClassFileTest {
protected:
    // With an owner, the simple name is what follows the last '$', so Hello$Inner$Deep becomes
    // Deep; without one, the whole flat name is used, even for p.A. The class is registered in
    // proj->classes but not entered in its owner's scope, which is left to the caller.
    ClassObj* newClass(const char* flat, int32_t mods, ClassObj* super, Obj* owner = nullptr) {
        Name* f = n(flat);
        std::string text(flat);
        Name* simple = owner ? n(text.substr(text.rfind('$') + 1).c_str()) : f;
        ClassObj* c = ClassObj::newClass(mods, simple, owner ? owner : proj->rootPackage);
        c->flatname = f;
        c->superclass = super;
        c->locals = make<Scope>(nullptr, c);
        c->pool = make<Pool>();
        proj->classes->put(f, c);
        return c;
    }

    FunObj* method(ClassObj* c, const char* name, int32_t mods, std::vector<Typ*> args, Typ* res, TypSet* thrown = nullptr) {
        auto* f = make<FunObj>(mods, n(name), FunTyp::make(args, res, thrown), c);
        c->locals->enter(f);
        return f;
    }

    // Walks the entries that share the name until one with a null scope marks the end. The kind is
    // tested first, so a field or class of that name is passed over before its type is asked for
    // arguments. Argument types are compared as pointers, and the result is null when no overload
    // matches.
    FunObj* find(ClassObj* c, const char* name, const std::vector<Typ*>& args) {
        for (ScopeEntry* e = c->locals->lookup(n(name)); e->scope != nullptr; e = e->next()) {
            if (e->obj->kind == FUN && *e->obj->typ->argTyps() == args) return static_cast<FunObj*>(e->obj);
        }
        return nullptr;
    }

    // Writes the class into the temporary directory as a real file.
    void write(ClassObj* c, int32_t flags) {
        std::string rel = ClassFile::externalizeFileName(c->flatname) + ".class";
        std::filesystem::create_directories((tmp / rel).parent_path());
        auto* dir = make<PlainFile>(tmp.string());
        Storage* out = dir->create(rel);
        ASSERT_NE(out, nullptr);
        cf->writeClass(c, flags, out);
        out->close();
        Forwardable::cleanup();
    }

    // A default constructor calling Object's.
    void constructor(ClassObj* c) {
        FunObj* init = method(c, "<init>", PUBLIC, {}, proj->voidTyp);
        init->code = make<Code>(init, false, false);
        // The body is five bytes: aload_0, invokespecial with a two-byte index, and return. The
        // call goes to Object whatever superclass c has, so this suits only direct subclasses of
        // Object.
        Asm a{init->code};
        a.op(0x2A);  // aload_0
        a.op(0xB7);  // invokespecial Object.<init>
        a.u2(c->pool->put(find(proj->objectClass, "<init>", {})));
        a.op(0xB1);
        init->code->max_stack = 1;
        init->code->max_locals = 1;
    }
};

// A program assembled through Pool and Code, written by the writer, run by
// the JDK 17 JVM with full verification and disassembled by javap.
TEST_F(ClassWriterTest, WrittenClassesVerifyRunAndKeepTheAttributeOrder) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    useStubs();
    proj->init();
    ClassObj* ioException = cf->load(n("java.io.IOException"));
    ClassObj* system = cf->load(n("java.lang.System"));
    ClassObj* printStream = cf->load(n("java.io.PrintStream"));
    // A nested library class that Hello mentions only in a checkcast, so that the InnerClasses
    // table also has to list a class Hello does not declare.
    ClassObj* mapEntry = cf->load(n("java.util.Map$Entry"));

    ClassObj* runner = newClass("HelloI", PUBLIC | INTERFACE | ABSTRACT, proj->objectClass);
    method(runner, "run", PUBLIC | ABSTRACT | STRICTFP, {}, proj->voidTyp);
    write(runner, runner->modifiers);

    ClassObj* hello = newClass("Hello", PUBLIC | DEPRECATED, proj->objectClass);
    hello->interfaces = {runner};
    hello->sourceName = n("Hello.java");
    ClassObj* inner = newClass("Hello$Inner", PROTECTED | STATIC, proj->objectClass, hello);
    // Deep is not entered in Inner's scope; the checkcast in main is what brings it into Hello's
    // pool. Neither nested class is written to a file of its own.
    ClassObj* deep = newClass("Hello$Inner$Deep", PUBLIC | STATIC, proj->objectClass, inner);
    hello->locals->enter(inner);

    auto* k = make<VarObj>(STATIC | FINAL | SYNTHETIC | DEPRECATED, n("K"), IntConst::make(INT, 42), hello);
    hello->locals->enter(k);
    auto* s = make<VarObj>(PUBLIC | STATIC | FINAL, n("S"), StringConst::make(CLASS, u"java/lang/String"), hello);
    hello->locals->enter(s);
    constructor(hello);

    FunObj* run = method(hello, "run", PUBLIC, {}, proj->voidTyp);
    run->code = make<Code>(run, false, false);
    run->code->addCode(static_cast<int8_t>(0xB1));
    run->code->max_locals = 1;

    FunObj* main = method(hello, "main", PUBLIC | STATIC, {ArrayTyp::make(proj->stringTyp)}, proj->voidTyp);
    Code* code = main->code = make<Code>(main, true, false);
    Pool* pool = hello->pool;
    Asm a{code};
    FunObj* println = find(printStream, "println", {proj->stringTyp});
    ASSERT_NE(println, nullptr);
    int32_t out = pool->put(member(system, "out", VAR));
    // The entry records the current code position, so it has to be added before the instructions
    // of its line.
    code->addLineNumber(code->cp, 3);
    a.op(0xB2), a.u2(out);                                             // getstatic System.out
    // ldc takes a one-byte operand, so this constant needs a pool index of at most 255, which
    // holds while the pool is this small.
    a.op(0x12), a.op(pool->put(StringConst::make(CLASS, u"Hello")));  // ldc
    a.op(0xB6), a.u2(pool->put(println));                              // invokevirtual println
    code->addLineNumber(code->cp, 4);
    a.op(0xB2), a.u2(out);
    a.op(0xB2), a.u2(pool->put(s));  // getstatic Hello.S
    a.op(0xB6), a.u2(pool->put(println));
    // Null passes a checkcast without the class being resolved, so Hello$Inner$Deep can be named
    // here although no file for it exists.
    a.op(0x01), a.op(0xC0), a.u2(pool->put(proj->stringClass));  // aconst_null; checkcast String
    a.op(0xC0), a.u2(pool->put(mapEntry));                       // checkcast Map$Entry
    a.op(0xC0), a.u2(pool->put(deep));                           // checkcast Hello$Inner$Deep
    a.op(0x57);                                                  // pop
    a.op(0xBB), a.u2(pool->put(hello));                          // new Hello
    a.op(0x59);                                                  // dup
    a.op(0xB7), a.u2(pool->put(find(hello, "<init>", {})));      // invokespecial
    // Two bytes follow the index of invokeinterface: the number of argument slots, here 1 for the
    // receiver, and a zero.
    a.op(0xB9), a.u2(pool->put(find(runner, "run", {}))), a.op(1), a.op(0);  // invokeinterface
    a.op(0xB1);
    // The stack is deepest with the PrintStream and its argument, or with the new object and its
    // duplicate. The one local is main's argument array.
    code->max_stack = 2;
    code->max_locals = 1;

    // A method with every method attribute; its local ranges are recorded
    // out of order and come out sorted.
    // Listed last to first, as a throws clause `throws IOException, Error` is entered.
    TypSet* thrown = make<TypSet>(proj->errorClass->typ, make<TypSet>(ioException->typ, nullptr));
    FunObj* m = method(hello, "m", STATIC | SYNTHETIC | DEPRECATED, {}, proj->voidTyp, thrown);
    proj->switches->debugInfo = true;
    Code* mc = m->code = make<Code>(m, true, false);
    // Nine nops and a return make a body of ten bytes, which is the 10 passed with each range
    // below; the starts 8, 0 and 4 all fall inside it.
    for (int i = 0; i < 9; i++) mc->addCode(0);
    mc->addCode(static_cast<int8_t>(0xB1));
    mc->max_locals = 3;
    mc->addLineNumber(0, 7);
    const char* names[] = {"late", "early", "middle"};
    const int32_t starts[] = {8, 0, 4};
    for (int i = 0; i < 3; i++) {
        auto* v = make<VarObj>(0, n(names[i]), proj->intTyp, m);
        v->adr = mc->nextadr++;
        if (static_cast<size_t>(v->adr) >= mc->adrmap.size()) mc->adrmap.resize(v->adr + 1);
        mc->adrmap[v->adr] = i;
        mc->addLocalVarRange(v, starts[i], 10);
    }
    write(hello, hello->modifiers);
    EXPECT_EQ(main->code, nullptr);  // released once written

    std::string output;
    int status = runCommand(javaTool("java") + " -Xverify:all -cp " + tmp.string() + " Hello", output);
    EXPECT_EQ(status, 0) << output;
    // The second line comes from the field S. Hello has no static initializer, so the JVM can have
    // taken the value only from the ConstantValue attribute.
    EXPECT_EQ(output, "Hello\njava/lang/String\n");

    status = runCommand(javaTool("javap") + " -v -p -cp " + tmp.string() + " Hello HelloI", output);
    ASSERT_EQ(status, 0) << output;
    // A missing text is reported once and yields npos - 1, not npos. A later search from there
    // finds nothing, and adding 1, as the last InnerClasses check does, cannot wrap around to 0
    // and search the whole output again.
    auto at = [&](const std::string& text, size_t from = 0) {
        size_t p = output.find(text, from);
        EXPECT_NE(p, std::string::npos) << "javap shows no \"" << text << "\" after " << from << ":\n" << output;
        return p == std::string::npos ? std::string::npos - 1 : p;
    };
    EXPECT_NE(output.find("major version: 45"), std::string::npos);
    EXPECT_NE(output.find("minor version: 3"), std::string::npos);
    // The bit 0x20 is not in the modifiers given to the writer, which adds it for a class. The
    // interface below shows 0x0200 and 0x0400 without it.
    EXPECT_NE(output.find("flags: (0x0021) ACC_PUBLIC, ACC_SUPER"), std::string::npos) << output;
    EXPECT_NE(output.find("flags: (0x0601) ACC_PUBLIC, ACC_INTERFACE, ACC_ABSTRACT"), std::string::npos) << output;
    EXPECT_NE(output.find("flags: (0x0c01) ACC_PUBLIC, ACC_ABSTRACT, ACC_STRICT"), std::string::npos) << output;
    // Field attributes: ConstantValue, Synthetic, Deprecated.
    size_t f = at("static final int K;");
    EXPECT_LT(at("ConstantValue: int 42", f), at("Synthetic: true", f));
    EXPECT_LT(at("Synthetic: true", f), at("Deprecated: true", f));
    EXPECT_NE(output.find("ConstantValue: String java/lang/String"), std::string::npos);
    // Method attributes: Code (with its line and local tables), Exceptions, Synthetic, Deprecated.
    size_t mm = at("static void m()");
    size_t codeAt = at("Code:", mm), lines = at("LineNumberTable:", mm), locals = at("LocalVariableTable:", mm);
    size_t exceptions = at("Exceptions:", mm), synthetic = at("Synthetic: true", mm), dep = at("Deprecated: true", mm);
    EXPECT_LT(codeAt, lines);
    EXPECT_LT(lines, locals);
    EXPECT_LT(locals, exceptions);
    EXPECT_LT(exceptions, synthetic);
    EXPECT_LT(synthetic, dep);
    EXPECT_NE(output.find("throws java.io.IOException, java.lang.Error", exceptions), std::string::npos);
    // Sorted by start, the ranges become early at 0, middle at 4 and late at 8.
    EXPECT_LT(at("early", locals), at("middle", locals));
    EXPECT_LT(at("middle", locals), at("late", locals));
    // Class attributes: SourceFile, Deprecated, then InnerClasses last.
    size_t tail = output.rfind("SourceFile: \"Hello.java\"");
    ASSERT_NE(tail, std::string::npos);
    // Class attributes are printed after the members, so searching from the tail keeps the
    // deprecated marks of K and m out of the comparison.
    size_t classDep = at("Deprecated: true", tail), innerAt = at("InnerClasses:", tail);
    EXPECT_LT(classDep, innerAt);
    size_t innerEntry = at("// Inner=class Hello$Inner of class Hello", innerAt);
    size_t deepEntry = at("// Deep=class Hello$Inner$Deep of class Hello$Inner", innerAt);
    EXPECT_LT(innerEntry, deepEntry);
    // The flag word of a class file has no bit for protected, so the InnerClasses entry is where
    // this access is kept.
    EXPECT_NE(output.find("protected static #", innerAt), std::string::npos) << "PUBLIC kept on a protected class";
    EXPECT_NE(output.find("// Entry=class java/util/Map$Entry of class java/util/Map", innerAt),
              std::string::npos);
    EXPECT_EQ(output.find("InnerClasses:", innerAt + 1), std::string::npos);

    // Read back: the string constant keeps its slashes although its text is
    // the name of a class in the same pool.
    resetCompilerState();
    // Fresh state forces the classes to come from the written files. Symbols built earlier, such
    // as hello, are not used past this point.
    cf = make<TestClassFile>();
    proj = make<Proj>(cf);
    useStubs({make<PlainFile>(tmp.string())});
    ClassObj* back = cf->load(n("Hello"));
    EXPECT_TRUE(cf->failures.empty());
    auto* sBack = dynamic_cast<StringConst*>(member(back, "S", VAR)->typ);
    ASSERT_NE(sBack, nullptr);
    EXPECT_EQ(sBack->value, u"java/lang/String");
    EXPECT_NE(back->modifiers & DEPRECATED, 0);
    EXPECT_EQ(back->interfaces.at(0)->flatname, n("HelloI"));
    // There is no file for Hello$Inner, so its owner and modifiers can come only from the
    // InnerClasses table of Hello.
    ClassObj* innerBack = cf->refClass(n("Hello$Inner"));
    EXPECT_EQ(innerBack->owner, back);
    EXPECT_EQ(innerBack->modifiers & (PUBLIC | PROTECTED | STATIC), PROTECTED | STATIC);
}

// The same private field is written with the switch off in p.A and on in p.B. Off, the name count
// survives; on, it becomes "_$" and the index of the name, so index 812 would give _$812. The bare
// java.lang.Object made here lets the test run without the stub library.
TEST_F(ClassWriterTest, PrivateNamesAreObfuscatedOnRequest) {
    ClassObj* object = newClass("java.lang.Object", PUBLIC, nullptr);
    for (bool obfuscate : {false, true}) {
        ClassObj* c = newClass(obfuscate ? "p.B" : "p.A", PUBLIC, object);
        Name* count = n("count");
        auto* v = make<VarObj>(PRIVATE, count, proj->intTyp, c);
        c->locals->enter(v);
        proj->switches->obfuscate = obfuscate;
        auto* out = make<ByteArrayStore>(nullptr, "A.class");
        cf->writeClass(c, c->modifiers, out);
        Forwardable::cleanup();
        ClassObj* back = readBytes(obfuscate ? "p.B" : "p.A", out->read());
        Name* expected = obfuscate ? n(("_$" + std::to_string(count->index)).c_str()) : count;
        EXPECT_NE(member(back, expected->toString().c_str(), VAR), nullptr) << expected->toString();
        EXPECT_EQ(back->superclass, object);
        EXPECT_NE(back->modifiers & 0x20, 0);
    }
    auto* out = make<ByteArrayStore>(nullptr, "Object.class");
    cf->writeClass(object, object->modifiers, out);
    ByteArray bytes = out->read();
    // The header is followed by the pool; super_class comes after this_class.
    ClassObj* root = readBytes("java.lang.Object", bytes);
    EXPECT_EQ(root->superclass, nullptr);
}

// Values beyond the class-file limits fail the write; nothing reaches the storage.
TEST_F(ClassWriterTest, LimitsAreRefusedNotTruncated) {
    ClassObj* object = newClass("java.lang.Object", PUBLIC, nullptr);
    // Each case starts from a valid one-byte method and pushes one value beyond 65535, the largest
    // that two bytes hold. In the first case the return and 65536 nops make 65537 bytes.
    struct Case {
        const char* what;
        void (*spoil)(Code* code);
        const char* error;
    } cases[] = {
        {"code length", [](Code* c) { for (int i = 0; i < 65536; i++) c->addCode(0); }, "code size exceeded"},
        {"max stack", [](Code* c) { c->max_stack = 65536; }, "stack size exceeded"},
        {"max locals", [](Code* c) { c->max_locals = 70000; }, "number of local registers exceeded"},
        {"line number", [](Code* c) { c->addLineNumber(0, 65536); }, "line number exceeded"},
        {"line pc", [](Code* c) { c->addLineNumber(65536, 1); }, "code size exceeded"},
        {"handler pc", [](Code* c) { c->addCatch(0, 1, 70000, 0); }, "code size exceeded"},
    };
    for (const Case& k : cases) {
        ClassObj* c = newClass("p.L", PUBLIC, object);
        FunObj* f = method(c, "m", STATIC, {}, proj->voidTyp);
        f->code = make<Code>(f, true, false);
        f->code->addCode(static_cast<int8_t>(0xB1));
        k.spoil(f->code);
        auto* out = make<ByteArrayStore>(nullptr, "L.class");
        try {
            cf->writeClass(c, c->modifiers, out);
            ADD_FAILURE() << k.what << " accepted";
        } catch (const LoadError& e) {
            EXPECT_STREQ(e.what(), k.error) << k.what;
        }
        EXPECT_EQ(out->modDate(), 0) << k.what;
        Forwardable::cleanup();
    }

    ClassObj* wide = newClass("p.W", PUBLIC, object);
    // This is one field more than the count can hold. Their distinct names would overflow the pool
    // too, so the expected message also shows that the field count is checked first.
    for (int i = 0; i < 65536; i++)
        wide->locals->enter(make<VarObj>(0, n(("f" + std::to_string(i)).c_str()), proj->intTyp, wide));
    auto* out = make<ByteArrayStore>(nullptr, "W.class");
    // EXPECT_THROW looks only at the type, so the inner handler compares the message and rethrows.
    EXPECT_THROW(
        {
            try {
                cf->writeClass(wide, PUBLIC, out);
            } catch (const LoadError& e) {
                EXPECT_STREQ(e.what(), "number of fields exceeded");
                throw;
            }
        },
        LoadError);
    EXPECT_EQ(out->modDate(), 0);
    Forwardable::cleanup();

    ClassObj* big = newClass("p.P", PUBLIC, object);
    // Index 0 of a pool is reserved, so these distinct integers alone bring the count to 65534.
    // The entries for the class, its superclass and their two names make it at least 65538, above
    // the limit of 65535.
    for (int i = 0; i < 65533; i++) big->pool->put(IntConst::make(INT, i + 1000000));
    try {
        cf->writeClass(big, PUBLIC, out);  // the pool count would need 65536 and more
        ADD_FAILURE() << "pool overflow accepted";
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(), "constant pool size exceeded");
    }
    EXPECT_EQ(out->modDate(), 0);
    Forwardable::cleanup();

    ClassObj* text = newClass("p.T", PUBLIC, object);
    // Each x takes one byte in the file, and the length of a text entry is a two-byte field, so
    // 70000 cannot be stored.
    text->locals->enter(make<VarObj>(STATIC | FINAL, n("X"), StringConst::make(CLASS, std::u16string(70000, u'x')), text));
    try {
        cf->writeClass(text, PUBLIC, out);
        ADD_FAILURE() << "long string accepted";
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(), "constant string size exceeded");
    }
    EXPECT_EQ(out->modDate(), 0);
    Forwardable::cleanup();
}

}  // namespace compiler
