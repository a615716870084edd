/*
 * Feeds assembled class files to the reader and checks the symbols, types and constants that come
 * out, or the exact LoadError text. Most tests read bytes straight from memory through readBytes
 * or readError; the cycle test and the stub test go through load and the class path, where
 * supertypes are completed as well. Failures inside a completion end up in cf->failures, those of
 * the class asked for are thrown. A randomized test reads thousands of damaged files.
 */
#include <random>

#include "compiler/symtab/ConstTyp.h"
#include "compiler/symtab/FunTyp.h"
#include "compiler/symtab/Pool.h"
#include "compiler/symtab/tests/ClassFileFixture.h"
#include "compiler/util/Hashtable.h"

namespace compiler {

using ClassReaderTest = ClassFileTest;

namespace {
// The body of an attribute that holds a single index, such as ConstantValue.
Bytes u2(int32_t v) { return Bytes().u2(v); }
}  // namespace

TEST_F(ClassReaderTest, AcceptsVersion45Minor3AndAboveOnly) {
    // The major version must be 45 exactly; only the minor may be above 3. The message gives major
    // before minor, although the file stores the minor first.
    struct Case {
        int32_t major, minor;
        const char* error;
    } cases[] = {
        {45, 3, ""},
        {45, 65535, ""},
        {45, 0, "class file has wrong version 45.0"},
        {45, 2, "class file has wrong version 45.2"},
        {46, 0, "class file has wrong version 46.0"},
        {61, 0, "class file has wrong version 61.0"},
    };
    for (const Case& c : cases) {
        ClassBytes b("p/A", "");
        b.major = c.major;
        b.minor = c.minor;
        EXPECT_EQ(readError("p.A", b.build()), c.error) << c.major << "." << c.minor;
    }
    ClassObj* a = readBytes("p.A", ClassBytes("p/A", "").build());
    // The major version sits in the upper 16 bits and the minor in the lower: 45 and 3 give
    // 2949123.
    EXPECT_EQ(a->version, (45 << 16) | 3);
}

TEST_F(ClassReaderTest, RefusalTexts) {
    ByteArray bad = ClassBytes("p/A", "").build();
    // Spoils the first byte of the magic number.
    bad[0] = 0;
    EXPECT_EQ(readError("p.A", bad), "bad class file");

    Bytes tag;
    // The header takes ten bytes: four of magic and two each for minor, major and pool count. The
    // first tag is therefore at offset 10. The count of 2 announces one entry.
    tag.u4(0xCAFEBABEu).u2(3).u2(45).u2(2).u1(13).u2(0);
    EXPECT_EQ(readError("p.A", tag.b), "bad constant pool tag: 13 at 10");
    Bytes negative;
    // The first entry fills offsets 10 to 13, with tag, length and one letter, so the second tag
    // is at 14. Tags are reported as signed bytes, and 0xF0 reads as -16.
    negative.u4(0xCAFEBABEu).u2(3).u2(45).u2(3).u1(1).u2(1).raw("x").u1(0xF0);
    EXPECT_EQ(readError("p.A", negative.b), "bad constant pool tag: -16 at 14");

    proj->classes->put(n("p.A"), cf->enterClass(n("p.A")));
    // The name inside the file has to match the class asked for. After the refusal the symbol is
    // no longer in the table, so refClass gives null.
    EXPECT_EQ(readError("p.A", ClassBytes("p/B", "").build()), "class file: p.A contains wrong class: p.B");
    EXPECT_EQ(cf->refClass(n("p.A")), nullptr);

    ClassBytes sig("p/A", "");
    sig.field(0, "f", "Q");
    EXPECT_EQ(readError("p.A", sig.build()), "bad signature: Q");
    ClassBytes trailing("p/A", "");
    // The signature is complete before the X. The message quotes the part read so far, (I)V,
    // without the letter left over.
    trailing.method(0, "m", "(I)VX");
    EXPECT_EQ(readError("p.A", trailing.build()), "bad signature: (I)V");
}

TEST_F(ClassReaderTest, PoolEntriesBecomeSymbolsTypesAndConstants) {
    ClassBytes b("p/A", "java/lang/Object");  // indexes 1..4
    // The long takes indexes 5 and 6, so the integer after it gets 7.
    int32_t l = b.longConst(1234567890123LL);
    EXPECT_EQ(l, 5);
    int32_t next = b.integer(9);
    EXPECT_EQ(next, 7);
    int32_t intArray = b.cls("[I");
    int32_t strings = b.cls("[[Ljava/lang/String;");
    // Digits after the bracket are accepted and have no effect: this gives the same type as [I.
    int32_t digits = b.cls("[10I");
    readBytes("p.A", b.build());
    // The second index of a long reads as null.
    EXPECT_EQ(cf->readPool(6), nullptr);
    EXPECT_EQ(static_cast<LongConst*>(cf->readPool(5))->value, 1234567890123LL);
    EXPECT_EQ(static_cast<IntConst*>(cf->readPool(7))->value, 9);
    // Compared as pointers, so array types over the same element type must be one object.
    EXPECT_EQ(cf->readPool(intArray), ArrayTyp::make(proj->intTyp));
    EXPECT_EQ(cf->readPool(digits), ArrayTyp::make(proj->intTyp));
    auto* s = dynamic_cast<Typ*>(cf->readPool(strings));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dimension(), 2);
    EXPECT_EQ(s->elemTyp()->elemTyp()->obj->flatname, n("java.lang.String"));
    // Index 1 is the plain text under class entry 2 and keeps its slash, though the class itself
    // is known as p.A.
    EXPECT_EQ(cf->readPool(1), n("p/A"));
}

TEST_F(ClassReaderTest, TextEntrySharedWithClassNameKeepsItsSlashes) {
    ClassBytes b("p/A", "java/lang/Object");
    // The entry is written by hand because string() would add a text of its own, and nothing would
    // be shared with the class name.
    int32_t strIdx = b.count;
    b.pool.u1(8).u2(1);  // a string constant over the Utf8 of this class's name
    b.count++;
    b.field(STATIC | FINAL, "S", "Ljava/lang/String;", {{b.utf8("ConstantValue"), u2(strIdx)}});
    // Set for the check at the end that the class keeps its pool.
    proj->switches->loadXref = true;
    ClassObj* a = readBytes("p.A", b.build());
    auto* s = dynamic_cast<VarObj*>(member(a, "S", VAR));
    ASSERT_NE(s, nullptr);
    auto* k = dynamic_cast<StringConst*>(s->typ);
    ASSERT_NE(k, nullptr);
    // Turning the class name into dotted form must not alter the shared text, or the constant
    // would read p.A.
    EXPECT_EQ(k->value, u"p/A");
    EXPECT_EQ(cf->readPool(1), n("p/A"));
    EXPECT_EQ(a->flatname, n("p.A"));
    ASSERT_NE(a->pool, nullptr);
    // The kept pool covers the same indexes as the file, including the unused index 0.
    EXPECT_EQ(a->pool->pp, b.count);
}

TEST_F(ClassReaderTest, MembersAttributesAndConstants) {
    ClassBytes b("p/A", "java/lang/Object");
    int32_t cv = b.utf8("ConstantValue");
    int32_t exc = b.utf8("Exceptions");
    int32_t dep = b.utf8("Deprecated");
    int32_t syn = b.utf8("Synthetic");
    int32_t code = b.utf8("Code");
    int32_t other = b.utf8("Whatever");
    int32_t sixtyFive = b.integer(65);
    int32_t ea = b.cls("p/EA");
    int32_t eb = b.cls("p/EB");
    // Synthetic has an empty body; its presence alone sets the flag.
    b.field(STATIC | FINAL, "C", "C", {{cv, u2(sixtyFive)}, {syn, Bytes()}});
    // The unknown attribute comes first, so Deprecated is found only if the reader steps over
    // exactly the given length.
    b.field(PUBLIC, "old", "[J", {{other, Bytes().raw("ignored bytes")}, {dep, Bytes()}});
    // The Code body is no real code. It must be skipped by its length for Exceptions to be read.
    b.method(PUBLIC, "m", "(ILjava/lang/String;)V", {{code, Bytes().raw("12345678")}, {exc, Bytes().u2(2).u2(ea).u2(eb)}});
    b.attribute(b.utf8("SourceFile"), u2(b.utf8("A.java")));
    b.attribute(other, Bytes().raw("xyz"));
    b.attribute(dep, Bytes());
    ClassObj* a = readBytes("p.A", b.build());

    auto* c = dynamic_cast<VarObj*>(member(a, "C", VAR));
    ASSERT_NE(c, nullptr);
    auto* k = dynamic_cast<IntConst*>(c->typ);
    ASSERT_NE(k, nullptr);
    // The pool holds a plain integer. The signature C makes it a constant of type char.
    EXPECT_EQ(k->tag, CHAR);
    EXPECT_EQ(k->value, 65);
    EXPECT_NE(c->modifiers & SYNTHETIC, 0);
    Obj* old = member(a, "old", VAR);
    ASSERT_NE(old, nullptr);
    EXPECT_NE(old->modifiers & DEPRECATED, 0);
    EXPECT_EQ(old->typ, ArrayTyp::make(proj->longTyp));

    Obj* m = member(a, "m", FUN);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->typ->argTyps()->size(), 2u);
    EXPECT_EQ(m->typ->resTyp(), proj->voidTyp);
    std::vector<Typ*> thrown = TypSet::elems(m->typ->thrownExcs());
    ASSERT_EQ(thrown.size(), 2u);
    // The thrown types come out in reverse order of the file: EA was written first but is second
    // here.
    EXPECT_EQ(thrown[0]->obj->flatname, n("p.EB"));
    EXPECT_EQ(thrown[1]->obj->flatname, n("p.EA"));

    EXPECT_EQ(a->sourceName, n("A.java"));
    EXPECT_NE(a->modifiers & DEPRECATED, 0);
    EXPECT_EQ(a->superclass, cf->refClass(n("java.lang.Object")));
    EXPECT_NE(a->superclass->modifiers & INCOMPLETE, 0);  // supertypes are entered, not read, by the reader
}

TEST_F(ClassReaderTest, ConstantOfTheWrongKindIsABadClassFile) {
    ClassBytes b("p/A", "");
    int32_t cv = b.utf8("ConstantValue");
    int32_t s = b.string("text");
    // An int field whose constant is a string entry: the index is valid, only the kind does not
    // fit.
    b.field(STATIC | FINAL, "I", "I", {{cv, u2(s)}});
    EXPECT_EQ(readError("p.A", b.build()), "bad class file");
}

TEST_F(ClassReaderTest, InnerClassEntriesSetOwnerNameAndEnclosingInstance) {
    ClassBytes o("p/O", "java/lang/Object");
    int32_t ic = o.utf8("InnerClasses");
    int32_t inner = o.cls("p/O$I");
    int32_t stat = o.cls("p/O$S");
    int32_t anon = o.cls("p/O$1");
    // The body is a count and then four two-byte values per entry: inner class, outer class,
    // simple name and flags. The anonymous class has 0 for its outer class and name.
    o.attribute(ic, Bytes()
                        .u2(3)
                        .u2(inner).u2(o.thisClass).u2(o.utf8("I")).u2(PUBLIC)
                        .u2(stat).u2(o.thisClass).u2(o.utf8("S")).u2(PUBLIC | STATIC)
                        .u2(anon).u2(0).u2(0).u2(0));
    ClassObj* outer = readBytes("p.O", o.build());
    ClassObj* i = cf->refClass(n("p.O$I"));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->owner, outer);
    EXPECT_EQ(i->name, n("I"));
    EXPECT_EQ(i->fullname, n("p.O.I"));
    EXPECT_EQ(i->flatname, n("p.O$I"));
    // A nested class that is not static has an enclosing instance, which this flag records; the
    // static one below must lack it.
    EXPECT_NE(i->modifiers & THIS0FIRST, 0);
    EXPECT_NE(i->modifiers & INCOMPLETE, 0);
    EXPECT_EQ(member(outer, "I", TYP), i);
    ClassObj* s = cf->refClass(n("p.O$S"));
    EXPECT_EQ(s->modifiers & THIS0FIRST, 0);
    EXPECT_EQ(cf->refClass(n("p.O$1"))->owner->kind, PCK);  // anonymous: unchanged
}

TEST_F(ClassReaderTest, NestedClassReadBeforeItsOuterClassEntersNothing) {
    ClassBytes ib("p/O$I", "java/lang/Object");
    int32_t outerIdx = ib.cls("p/O");
    // Here the entry stands in the nested class's own file, and names an outer class that has not
    // been read.
    ib.attribute(ib.utf8("InnerClasses"), Bytes().u2(1).u2(ib.thisClass).u2(outerIdx).u2(ib.utf8("I")).u2(PUBLIC));
    ClassObj* i = readBytes("p.O$I", ib.build());
    ClassObj* o = cf->refClass(n("p.O"));
    EXPECT_EQ(i->owner, o);
    EXPECT_EQ(i->fullname, n("p.O.I"));
    EXPECT_EQ(o->locals, proj->emptyScope);
    EXPECT_EQ(proj->emptyScope->elems, nullptr);
}

TEST_F(ClassReaderTest, InnerClassEntriesThatFormAnOwnerCycleAreRefused) {
    ClassBytes o("p/O", "java/lang/Object");
    int32_t i = o.cls("p/I");
    int32_t ic = o.utf8("InnerClasses");
    // The first entry makes p.O the owner of p.I, the second makes p.I the owner of p.O. A walk up
    // the owners would never end if both were accepted.
    o.attribute(ic, Bytes().u2(2).u2(i).u2(o.thisClass).u2(o.utf8("I")).u2(0).u2(o.thisClass).u2(i).u2(o.utf8("O")).u2(0));
    EXPECT_EQ(readError("p.O", o.build()), "bad class file");
    // The shortest cycle: a class named as its own outer class.
    ClassBytes self("p/P", "java/lang/Object");
    self.attribute(self.utf8("InnerClasses"),
                   Bytes().u2(1).u2(self.thisClass).u2(self.thisClass).u2(self.utf8("P")).u2(0));
    EXPECT_EQ(readError("p.P", self.build()), "bad class file");
}

TEST_F(ClassReaderTest, CyclicSuperclassesAreDetectedAndCut) {
    put("p/A.class", ClassBytes("p/A", "p/B").build());
    put("p/B.class", ClassBytes("p/B", "p/A").build());
    put("p/S.class", ClassBytes("p/S", "p/S").build());
    ClassBytes i("p/I", "java/lang/Object");
    i.access = PUBLIC | INTERFACE | ABSTRACT;
    i.interfaces.push_back(i.cls("p/J"));
    put("p/I.class", i.build());
    ClassBytes j("p/J", "java/lang/Object");
    j.access = PUBLIC | INTERFACE | ABSTRACT;
    j.interfaces.push_back(j.cls("p/I"));
    put("p/J.class", j.build());
    // The class path holds only these files, so java.lang.Object cannot be found.
    proj->classPath = std::vector<Storage*>{make<PlainFile>(tmp.string())};

    ClassObj* a = cf->load(n("p.A"));
    ClassObj* b = cf->refClass(n("p.B"));
    ASSERT_EQ(cf->failures.size(), 1u);
    // Loading p.A completes p.B, which leads back to p.A. The error arises in that completion and
    // is therefore recorded, while the load of p.A succeeds.
    EXPECT_EQ(cf->failures[0], "cyclic inheritance involving p.B");
    EXPECT_EQ(a->superclass, b);
    // The cycle is cut at p.B, so a walk up the superclasses from p.A comes to an end; the
    // subclass call below would otherwise not return.
    EXPECT_EQ(b->superclass, nullptr);
    EXPECT_FALSE(a->subclass(cf->enterClass(n("p.Unrelated"))));

    try {
        // Here the class asked for is itself at fault, so the error is thrown and not recorded.
        cf->load(n("p.S"));
        ADD_FAILURE() << "self-inheritance accepted";
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(), "cyclic inheritance involving p.S");
    }
    EXPECT_FALSE(cf->refClass(n("p.S"))->subclass(a));

    cf->failures.clear();
    ClassObj* ci = cf->load(n("p.I"));
    // J's chain back to I; besides, java.lang.Object is not on this class path.
    std::vector<std::string> expected{"file java/lang/Object.class not found", "file java/lang/Object.class not found",
                                      "cyclic inheritance involving p.J"};
    EXPECT_EQ(cf->failures, expected);
    // It is enough that one of the two links is cut; which one is left open.
    EXPECT_TRUE(ci->interfaces.empty() || cf->refClass(n("p.J"))->interfaces.empty());
    EXPECT_FALSE(ci->subclass(cf->refClass(n("p.A"))));
}

// Mutated and truncated class files must fail with LoadError, never crash
// or raise anything else.
TEST_F(ClassReaderTest, MalformedFilesGiveLoadErrorOnly) {
    ByteArray seed;
    const char* seedName = "java.lang.String";
    if (haveStubs()) {
        auto* zip = make<ZipDir>(TW_JDK_STUBS);
        Storage* s = zip->open("java/lang/String.class");
        ASSERT_NE(s, nullptr);
        seed = s->read();
    } else {
        ClassBytes b("java/lang/String", "java/lang/Object");
        b.method(PUBLIC, "length", "()I", {{b.utf8("Exceptions"), Bytes().u2(1).u2(b.cls("java/lang/Error"))}});
        seed = b.build();
        // no stub library: the hand-made seed still exercises the checks
    }
    // The seed must read without error, so that later errors come from the damage done to it.
    ASSERT_EQ(readError(seedName, seed), "");

    // A fixed seed repeats the same damage in each run, so a failure can be reproduced.
    std::mt19937 rng(20261215);
    int loadErrors = 0;
    auto attempt = [&](const ByteArray& bytes, bool xref) {
        proj->switches->loadXref = xref;
        try {
            readBytes(seedName, bytes);
        } catch (const LoadError&) {
            loadErrors++;
        }
    };
    // Starts with an empty file. The step grows with the seed to limit the number of cuts: 4000
    // bytes give a step of 11 and 364 cuts.
    for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 400) attempt(ByteArray(seed.begin(), seed.begin() + cut), cut % 2 == 0);
    for (int round = 0; round < 4000; round++) {
        ByteArray bytes = seed;
        // One to six changes, which may hit the same byte more than once.
        int changes = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < changes; k++) {
            size_t at = rng() % bytes.size();
            switch (rng() % 4) {
                case 0: bytes[at] = static_cast<int8_t>(rng()); break;
                case 1: bytes[at] = static_cast<int8_t>(bytes[at] ^ (1 << (rng() % 8))); break;
                case 2: bytes[at] = static_cast<int8_t>(rng() % 16); break;  // small values: tags and indexes
                default: bytes[at] = static_cast<int8_t>(0xFF); break;
            }
        }
        // About one file in eight is also cut short, always to less than its full length.
        if (rng() % 8 == 0) bytes.resize(rng() % bytes.size());
        attempt(bytes, round % 3 == 0);
    }
    // Shows that the damage was really noticed and the loops did not pass for want of errors.
    EXPECT_GT(loadErrors, 0);
}

TEST_F(ClassReaderTest, DeepOrNestedSignaturesAreRefused) {
    ClassBytes deep("p/A", "");
    // An array of 300 dimensions, to be refused although the element type is valid.
    deep.field(0, "f", std::string(300, '[') + "I");
    // rfind from position 0 tests whether the text starts with the prefix; the rest of the long
    // message is not compared.
    EXPECT_EQ(readError("p.A", deep.build()).rfind("bad signature: ", 0), 0u);
    ClassBytes nested("p/A", "");
    // Parameter lists opened inside one another would take a recursive reader 5000 calls deep if
    // they were not refused early.
    nested.method(0, "m", std::string(5000, '(') + ")V");
    EXPECT_EQ(readError("p.A", nested.build()).rfind("bad signature: ", 0), 0u);
    ClassBytes voidField("p/A", "");
    // V is a readable signature but not a type a field can have, hence the other message.
    voidField.field(0, "f", "V");
    EXPECT_EQ(readError("p.A", voidField.build()), "bad class file");
}

TEST_F(ClassReaderTest, EveryStubLoadsLazily) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    useStubs();
    // useStubs puts the archive first, so element 0 is known to be a ZipDir.
    auto* zip = static_cast<ZipDir*>((*proj->classPath)[0]);
    // Loading one class reads its supertypes, but the classes its members
    // mention stay unread until used.
    ClassObj* string = cf->load(n("java.lang.String"));
    EXPECT_EQ(string->modifiers & INCOMPLETE, 0);
    EXPECT_EQ(string->superclass->modifiers & INCOMPLETE, 0);
    ClassObj* locale = cf->refClass(n("java.util.Locale"));
    ASSERT_NE(locale, nullptr);
    EXPECT_NE(locale->modifiers & INCOMPLETE, 0);

    int loaded = 0, javaBase = 0;
    for (const std::string& entry : zip->filenames) {
        // Entries no longer than the suffix are passed over first, as the subtraction would wrap
        // for shorter names.
        if (entry.size() <= 6 || entry.compare(entry.size() - 6, 6, ".class") != 0) continue;
        std::string flat = entry.substr(0, entry.size() - 6);
        for (auto& ch : flat) if (ch == '/') ch = '.';
        ClassObj* c = cf->load(Name::fromString(std::string_view(flat)));
        EXPECT_EQ(c->modifiers & INCOMPLETE, 0) << flat;
        EXPECT_EQ(c->version, (45 << 16) | 3) << flat;
        loaded++;
        if (entry.rfind("java/lang/", 0) == 0 || entry.rfind("java/util/", 0) == 0 || entry.rfind("java/io/", 0) == 0)
            javaBase++;
    }
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(cf->failures.empty()) << cf->failures.front();
    // The lower bounds catch a library that is incomplete, or a filter that skips too much.
    EXPECT_GT(loaded, 3000);
    EXPECT_GT(javaBase, 500);
    // Nested classes are members of their outer classes.
    ClassObj* entry = cf->refClass(n("java.util.Map$Entry"));
    ASSERT_NE(entry, nullptr);
    // The owner comes from the InnerClasses entries; by its flat name alone the class would belong
    // to the package java.util.
    EXPECT_EQ(entry->owner, cf->refClass(n("java.util.Map")));
    EXPECT_EQ(entry->fullname, n("java.util.Map.Entry"));
    EXPECT_EQ(member(cf->refClass(n("java.util.Map")), "Entry", TYP), entry);
}

}  // namespace compiler
