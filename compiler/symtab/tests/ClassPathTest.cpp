/*
 * Tests how class paths are built and searched. Paths made from the boot, given and system
 * settings are compared as text and by element identity. Lookups then run over small directories
 * written below the temporary directory, to fix the search order, the traces, what a failed load
 * leaves behind, and how package directories are listed. The last test repeats the basics on the
 * stub archive when it is present.
 */
#include "compiler/storage/memory/ByteArrayStore.h"
#include "compiler/storage/memory/NullStore.h"
#include "compiler/symtab/tests/ClassFileFixture.h"
#include "compiler/util/Hashtable.h"
#include "compiler/util/SystemProperties.h"

namespace compiler {

class ClassPathTest : public ClassFileTest {
protected:
    // The properties outlive a single test, so they are cleared here for the next one.
    void TearDown() override {
        SystemProperties::clear("java.sys.class.path");
        SystemProperties::clear("path.separator");
        ClassFileTest::TearDown();
    }

    // Shows the kind of each element along with its path. The argument must hold a value, as it is
    // dereferenced unchecked.
    static std::vector<std::string> paths(const std::optional<std::vector<Storage*>>& elements) {
        std::vector<std::string> texts;
        for (Storage* s : *elements) {
            texts.push_back((dynamic_cast<ZipDir*>(s) ? "zip:" : "dir:") + s->getPath());
        }
        return texts;
    }
};

TEST_F(ClassPathTest, PathIsBootThenGivenThenSystem) {
    // With neither a given nor a system path the result has no value, even if a boot path is set.
    // Empty parts are dropped: "a::b.zip:" gives a and b.zip, and "::" gives an empty list, which
    // is still a value. The archive suffix is matched by case, so s.JAR becomes a directory.
    struct Case {
        const char* boot;
        std::optional<std::string> given;
        std::optional<std::string> sys;
        std::optional<std::vector<std::string>> expected;
    } cases[] = {
        {"boot.jar", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::string("s1:s2"), std::vector<std::string>{"dir:s1", "dir:s2"}},
        {"boot.jar", std::string("a::b.zip:"), std::string("s.JAR"),
         std::vector<std::string>{"zip:boot.jar", "dir:a", "zip:b.zip", "dir:s.JAR"}},
        {"b1:b2:", std::string("x"), std::nullopt, std::vector<std::string>{"dir:b1", "dir:b2", "dir:x"}},
        {"", std::string("::"), std::nullopt, std::vector<std::string>{}},
    };
    for (const Case& c : cases) {
        proj->bootClassPath = c.boot;
        // An absent system path has to be cleared, or the value of the case before would remain.
        if (c.sys) SystemProperties::set("java.sys.class.path", *c.sys);
        else SystemProperties::clear("java.sys.class.path");
        auto result = ClassFile::makeClassPath(c.given);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.boot;
        if (result) {
            EXPECT_EQ(paths(result), *c.expected) << c.boot;
        }
    }
}

TEST_F(ClassPathTest, AnArchiveNamedAgainIsTheSameOpenArchive) {
    proj->bootClassPath = "boot.jar";
    auto first = ClassFile::makeClassPath(std::string("a.zip:d:a.zip:other.jar"));
    ASSERT_TRUE(first);
    EXPECT_EQ(paths(first), (std::vector<std::string>{"zip:boot.jar", "zip:a.zip", "dir:d", "zip:a.zip", "zip:other.jar"}));
    // Both mentions of a.zip, at 1 and 3, are one object.
    EXPECT_EQ((*first)[1], (*first)[3]);
    EXPECT_NE((*first)[0], (*first)[1]);

    // A second path takes the archives of the first; order and directories are its own.
    auto second = ClassFile::makeClassPath(std::string("other.jar:d:new.jar"), *first);
    ASSERT_TRUE(second);
    EXPECT_EQ(paths(second), (std::vector<std::string>{"zip:boot.jar", "zip:other.jar", "dir:d", "zip:new.jar"}));
    // Elements are compared as pointers: boot.jar and other.jar are taken from the first path, the
    // latter moving from place 4 to 1. The directory d is made anew, and new.jar is none of the
    // earlier elements.
    EXPECT_EQ((*second)[0], (*first)[0]);
    EXPECT_EQ((*second)[1], (*first)[4]);
    EXPECT_NE((*second)[2], (*first)[2]);
    for (Storage* s : *first) EXPECT_NE((*second)[3], s);
}

TEST_F(ClassPathTest, LookupEntersIncompleteSymbolsAndPackages) {
    ClassObj* c = cf->enterClass(n("p.q.C"));
    // Entering a name twice answers the same symbol, and a null name gives null.
    EXPECT_EQ(cf->enterClass(n("p.q.C")), c);
    EXPECT_EQ(cf->enterClass(nullptr), nullptr);
    EXPECT_NE(c->modifiers & INCOMPLETE, 0);
    EXPECT_EQ(c->name, n("C"));
    EXPECT_EQ(c->fullname, n("p.q.C"));
    ClassObj* q = cf->loadPackage(n("p.q"));
    EXPECT_EQ(c->owner, q);
    // Packages are symbols too and are chained by owner: p.q to p, and p to the root package.
    EXPECT_EQ(q->owner, cf->loadPackage(n("p")));
    EXPECT_EQ(cf->loadPackage(n("p"))->owner, proj->rootPackage);
    EXPECT_EQ(cf->loadPackage(nullptr), proj->rootPackage);
    // refClass only looks up. Unlike enterClass it makes no symbol, so an unknown name gives null.
    EXPECT_EQ(cf->refClass(n("p.q.D")), nullptr);
    EXPECT_EQ(ClassFile::externalizeFileName(n("")), ".");
    EXPECT_EQ(ClassFile::externalizeFileName(n("java.lang.Foo")), "java/lang/Foo");
    EXPECT_EQ(ClassFile::internalizeFileName("java/lang/Foo"), n("java.lang.Foo"));
}

TEST_F(ClassPathTest, SearchOrderTraceAndNotFound) {
    put("one/p/A.class", ClassBytes("p/A", "").build());
    put("two/p/A.class", ClassBytes("p/A", "").build());
    put("cur/U.class", ClassBytes("U", "").build());
    // A decoy: were this file taken for U, its inner name would not match and the load below would
    // fail.
    put("two/U.class", ClassBytes("Wrong", "").build());
    put("src/p/S.java", ByteArray{'x'});
    // This directory does not exist; the search passes over it and goes on to the next element.
    auto* empty = make<PlainFile>((tmp / "none").string());
    auto* one = make<PlainFile>((tmp / "one").string());
    auto* two = make<PlainFile>((tmp / "two").string());
    proj->classPath = std::vector<Storage*>{empty, one, two, make<PlainFile>((tmp / "src").string())};
    proj->dir = make<PlainFile>((tmp / "cur").string());
    proj->switches->printSearch = true;

    ::testing::internal::CaptureStdout();
    ClassObj* a = cf->load(n("p.A"));
    std::string trace = ::testing::internal::GetCapturedStdout();
    // The trace ends at the element that has the file, so two is not asked although it holds p.A
    // as well.
    EXPECT_EQ(trace, "looking for p/A.class\n in " + empty->toString() + "\n in " + one->toString() + "\n");
    EXPECT_EQ(a->modifiers & INCOMPLETE, 0);
    proj->switches->printSearch = false;

    // The unnamed package looks in the current directory first.
    EXPECT_NO_THROW(cf->load(n("U")));

    try {
        cf->load(n("p.Missing"));
        ADD_FAILURE();
    } catch (const LoadError& e) {
        EXPECT_STREQ(e.what(), "file p/Missing.class not found");
    }
    // The symbol entered for the failed load is gone again, so later lookups do not find a class
    // that was never read.
    EXPECT_EQ(cf->refClass(n("p.Missing")), nullptr);
    // A source alone does not do, unless it is being compiled along.
    EXPECT_THROW(cf->load(n("p.S")), LoadError);
}

TEST_F(ClassPathTest, SourceCompiledAlongIsAccepted) {
    // A class-path element that answers the source with the empty store
    // stands for a source the compiler has taken into the running compile.
    class CompilingElement : public ByteArrayStore {
    public:
        // mkdir turns the store into a directory, so that it can serve as a class-path element.
        CompilingElement() : ByteArrayStore(nullptr, "src") { mkdir(); }
        Storage* open(const std::string& name) override {
            return name == "p/S.java" ? static_cast<Storage*>(make<NullStore>()) : nullptr;
        }
    };
    proj->classPath = std::vector<Storage*>{make<CompilingElement>()};
    EXPECT_THROW(cf->load(n("p.S")), LoadError);
    // The same load that failed just before now succeeds: the entry in the compiled table makes
    // the difference.
    proj->compiled->put(n("p.S"), n("p.S"));
    ClassObj* s = cf->load(n("p.S"));
    EXPECT_EQ(s->modifiers & INCOMPLETE, 0);
    EXPECT_EQ(cf->refClass(n("p.S")), s);
}

TEST_F(ClassPathTest, PackageDirectoriesAreListedOnce) {
    put("cp/p/A.class", ClassBytes("p/A", "").build());
    put("cp/p/A$In.class", ClassBytes("p/A$In", "").build());
    put("cp/p/readme.txt", ByteArray{'x'});
    proj->classPath = std::vector<Storage*>{make<PlainFile>((tmp / "cp").string())};
    ClassObj* p = cf->loadPackage(n("p"));
    // A class known from the table alone, with no file in the directory.
    ClassObj* fromSource = ClassObj::newClass(0, n("Src"), p);
    proj->classes->put(n("p.Src"), fromSource);
    EXPECT_TRUE(cf->loadDirectory(p));
    int imports = 0;
    for (ScopeEntry* e = p->locals->elems; e != nullptr; e = e->sibling) {
        EXPECT_EQ(e->obj->kind, IMP);
        imports++;
    }
    // The three are A, A$In and Src; readme.txt is not a class file and adds nothing.
    EXPECT_EQ(imports, 3);
    EXPECT_EQ(p->locals->lookup(n("A$In"))->scope, p->locals);
    EXPECT_EQ(p->locals->lookup(n("Src"))->scope, p->locals);

    ClassObj* none = cf->loadPackage(n("nothing.here"));
    // The first try finds no directory and says so. The second answers true, because the package
    // already counts as listed.
    EXPECT_FALSE(cf->loadDirectory(none));
    EXPECT_TRUE(cf->loadDirectory(none));
}

TEST_F(ClassPathTest, ArchivesServeAsClassPathElements) {
    if (!haveStubs()) GTEST_SKIP() << "no stub library at " << TW_JDK_STUBS;
    // Without a system path the result has exactly the boot archive and the given directory.
    SystemProperties::clear("java.sys.class.path");
    proj->bootClassPath = TW_JDK_STUBS;
    proj->classPath = ClassFile::makeClassPath(std::string((tmp / "nothing").string()));
    ASSERT_EQ(proj->classPath->size(), 2u);
    ClassObj* object = cf->load(n("java.lang.Object"));
    EXPECT_EQ(object->superclass, nullptr);
    EXPECT_TRUE(cf->loadDirectory(cf->loadPackage(n("java.lang"))));
}

}  // namespace compiler
