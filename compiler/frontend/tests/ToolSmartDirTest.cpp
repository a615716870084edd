// The compiler tool's class-path wrapper over real directories, and its
// class-file reader's completion step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/tool/SmartDir.h"
#include "compiler/frontend/tool/StdClassFile.h"
#include "compiler/storage/memory/NullStore.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Obj.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Report.h"

namespace compiler {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Records the sources handed over instead of compiling them.
class RecordingCompiler : public JavaCompiler {
public:
    // Names in the order in which the sources were handed over, which the open test compares.
    std::vector<std::string> handed;
    void compileAlso(Storage* source) override { handed.push_back(source->getName()); }
};

// Works on real files in a directory of its own. The wrapper finds its compiler through a static
// pointer that starts out null here, so each test chooses when sources count and when they are
// ignored.
class SmartDirTest : public ::testing::Test {
protected:
    fs::path dir;
    Zone zone;
    Zone* previousZone = nullptr;
    RecordingCompiler* compiler = nullptr;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("tw_smartdir_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        previousZone = Zone::setCurrent(&zone);
        // Made after the zone switch, so that it belongs to the test's zone; nothing deletes it by
        // hand.
        compiler = make<RecordingCompiler>();
    }
    void TearDown() override {
        // These static pointers may refer to objects of the test, such as a log on its stack or
        // things made in its zone. They are cleared before the zone is switched back, so no later
        // test can reach them.
        SmartDir::compiler = nullptr;
        Report::init(nullptr);
        Proj::completeClassHook = nullptr;
        Proj::initHook = nullptr;
        resetCompilerState();
        Zone::setCurrent(previousZone);
        fs::remove_all(dir);
    }
    // The content doesn't matter, as these tests look only at names and at whether a file can be
    // opened.
    void touch(const std::string& name) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << "x";
    }
    Names sorted(std::optional<Names> names) {
        Names n = names.value_or(Names{"<none>"});
        std::sort(n.begin(), n.end());
        return n;
    }
};

TEST_F(SmartDirTest, ListAddsClassFilesOfSourcesWithoutOne) {
    auto* plain = make<PlainFile>(dir.string());
    auto* smart = make<SmartDir>(plain);
    touch("A.class");
    touch("R.txt");
    // Without sources, or without a compiler, the names are exactly dir's.
    SmartDir::compiler = compiler;
    // Compared without sorting: with nothing to add, the wrapper must keep even the order of the
    // plain directory.
    EXPECT_EQ(smart->list(), plain->list());
    touch("A.java");
    touch("B.java");
    touch("p.java");
    SmartDir::compiler = nullptr;
    EXPECT_EQ(smart->list(), plain->list());

    // The added names follow dir's names, in the order of the sources listed.
    SmartDir::compiler = compiler;
    // The order of a directory listing isn't fixed, so the expected list is built from the plain
    // one rather than written out.
    Names names = *plain->list();
    Names added;
    // A.java is left out because A.class exists already. The 5 is the length of ".java", so B.java
    // becomes B.class.
    for (const std::string& n : names)
        if (n == "B.java" || n == "p.java") added.push_back(n.substr(0, n.size() - 5) + ".class");
    Names expected = names;
    expected.insert(expected.end(), added.begin(), added.end());
    EXPECT_EQ(smart->list(), expected);
    EXPECT_EQ(sorted(smart->list()), (Names{"A.class", "A.java", "B.class", "B.java", "R.txt", "p.class", "p.java"}));

    // No directory: no list.
    EXPECT_FALSE(make<SmartDir>(make<PlainFile>((dir / "A.class").string()))->list().has_value());
}

TEST_F(SmartDirTest, OpenHandsSourcesToTheCompiler) {
    touch("A.class");
    touch("B.java");
    touch("q/C.java");
    auto* smart = make<SmartDir>(make<PlainFile>(dir.string()));

    // Without a compiler everything is forwarded.
    Storage* s = smart->open("B.java");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dynamic_cast<NullStore*>(s), nullptr);

    SmartDir::compiler = compiler;
    EXPECT_EQ(smart->open("Missing.java"), nullptr);
    // Names differ in case: a different file on this file system.
    EXPECT_EQ(smart->open("b.java"), nullptr);
    Storage* cls = smart->open("A.class");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(dynamic_cast<NullStore*>(cls), nullptr);
    // Neither the missing names nor the class file may have reached the compiler.
    EXPECT_TRUE(compiler->handed.empty());

    // A source that goes to the compiler is answered with a NullStore, so the caller gets a store
    // that isn't null but can tell that there is no class file to read.
    EXPECT_NE(dynamic_cast<NullStore*>(smart->open("B.java")), nullptr);
    EXPECT_NE(dynamic_cast<NullStore*>(smart->open("q/C.java")), nullptr);
    // The names come without their directory, so q/C.java is recorded as C.java.
    EXPECT_EQ(compiler->handed, (Names{"B.java", "C.java"}));

    // Subdirectories are wrapped the same way.
    auto* sub = dynamic_cast<SmartDir*>(smart->openDir("q"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sorted(sub->list()), (Names{"C.class", "C.java"}));
    EXPECT_TRUE(sub->exists());
    // A plain directory answers every name; the wrapper says whether it exists.
    auto* none = dynamic_cast<SmartDir*>(smart->openDir("none"));
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->exists());
}

TEST_F(SmartDirTest, ReadOnlyForwardingWrapper) {
    auto* plain = make<PlainFile>(dir.string());
    auto* smart = make<SmartDir>(plain);
    // Runs f and demands an IOError with exactly this text. Returning normally is a failure, and
    // an exception of another type leaves the helper and fails the test.
    auto expectIO = [](auto f, const char* text) {
        try {
            f();
            ADD_FAILURE() << "no failure for " << text;
        } catch (const IOError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    };
    ByteArray buffer(4);
    expectIO([&] { smart->read(); }, "read error");
    expectIO([&] { smart->read(buffer); }, "read error");
    expectIO([&] { smart->write(ByteArray{1}); }, "write error");
    expectIO([&] { smart->create("X.class"); }, "create error");
    expectIO([&] { smart->createDir("d"); }, "createDir error");
    // The refused create and createDir calls must not have left anything on disk.
    EXPECT_TRUE(fs::is_empty(dir));

    // Two wrappers are equal when their directories are, even as separate objects. A wrapper
    // doesn't equal the plain directory, although their hash codes agree.
    EXPECT_TRUE(smart->equals(make<SmartDir>(make<PlainFile>(dir.string()))));
    EXPECT_FALSE(smart->equals(plain));
    EXPECT_EQ(smart->hashCode(), plain->hashCode());
    EXPECT_EQ(smart->toString(), plain->getCanonicalPath());
    EXPECT_EQ(smart->getPath(), plain->getPath());
    EXPECT_TRUE(smart->isDirectory());
    EXPECT_FALSE(make<SmartDir>(make<PlainFile>((dir / "none").string()))->exists());

    try {
        // A null directory is refused on construction, so it can't surface later in a forwarded
        // call.
        make<SmartDir>(nullptr);
        ADD_FAILURE() << "no assertion";
    } catch (const CompilerError& e) {
        EXPECT_STREQ(e.what(), "assertion failed: smd27");
    }
}

TEST_F(SmartDirTest, CompletionFailureIsError314AndTheCompileGoesOn) {
    resetCompilerState();
    test::RecordingLog log;
    Report::init(&log);
    auto* cf = make<StdClassFile>();
    Proj* p = make<Proj>(cf);
    // The class path is just the test's empty directory, so the lookup of x.Missing has to fail.
    p->classPath = std::vector<Storage*>{make<PlainFile>(dir.string())};
    ClassObj* c = cf->enterClass(Name::fromString("x.Missing"));
    // Must return normally: an exception would fail the test here, and the failure is expected in
    // the log instead.
    cf->completeClass(c, 0);
    // Stops the test when nothing was logged, since the next lines read the first entry.
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].number, 314);
    // The message names the class with dots and the file with slashes, relative to the class path.
    EXPECT_EQ(log.errors[0].text, "cannot access class x.Missing; file x/Missing.class not found");
}

}  // namespace
}  // namespace compiler
