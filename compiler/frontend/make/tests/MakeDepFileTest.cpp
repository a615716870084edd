// Dependency files: a file built by hand from the format, with every kind of
// record, reads into the graph and writes back byte for byte; damage and
// truncation give warning 903, and the classes the file named are built
// again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "compiler/frontend/JavaCompiler.h"
#include "compiler/frontend/make/JavaMaker.h"
#include "compiler/frontend/make/tests/MakeTestSupport.h"
#include "compiler/storage/plain/PlainFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Host.h"
#include "compiler/util/Report.h"
#include "platform/FileTime.h"

namespace compiler::maketest {
namespace {

namespace fs = std::filesystem;

// Big-endian writer of the format's primitives.
class Bytes {
public:
    Bytes& u1(int v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u2(int v) { return u1(v >> 8).u1(v); }
    Bytes& u4(uint32_t v) { return u2(static_cast<int>(v >> 16)).u2(static_cast<int>(v & 0xFFFF)); }
    Bytes& u8(int64_t v) {
        auto u = static_cast<uint64_t>(v);
        return u4(static_cast<uint32_t>(u >> 32)).u4(static_cast<uint32_t>(u));
    }
    Bytes& name(const std::string& s) {
        u2(static_cast<int>(s.size()));
        b += s;
        return *this;
    }
    std::string b;
};

constexpr int64_t kWritten = 6611176800;

// Package p, not stable: a source with classes and references, a source
// with date 0 (no lists), a class without imports, a class whose imports
// carry member lists (superclass, interface, plain import; a member list
// that is empty), and a class whose imports carry none.
std::string golden(int64_t written) {
    Bytes f;
    f.u1(4).name("p").u1(0).u8(written);
    f.u2(2);
    f.name("A.java").u8(6611170000).u2(2).name("p.A").name("p.A$In").u2(1).name("java.util");
    f.name("Gone.java").u8(0).u2(0).u2(0);
    f.u2(3);
    f.name("p.A$In").u8(6611171000).u4(0x12345678).name("A.java").u8(6611170000).u2(0);
    f.name("p.A").u8(6611172000).u4(0xFEDCBA98u).name("A.java").u8(6611170000);
    f.u2(3).u2(1).u1(1);
    f.name("java.lang.Object").u1(1).u8(500).u4(77).u2(0).u2(1).name("<init>").u4(0x80000000u);
    f.name("java.lang.Runnable").u1(2).u8(501).u4(78).u2(0).u2(1).name("run").u4(5);
    f.name("p.B").u1(0).u8(0).u4(0).u2(2).name("x").u4(1).name("y").u4(2).u2(0);
    // p.B: never stamped, no source name (a null name is the length 0).
    f.name("p.B").u8(0).u4(9).u2(0).u8(0);
    f.u2(1).u2(0).u1(0);
    f.name("java.lang.Object").u1(1).u8(502).u4(79);
    return f.b;
}

class DepFile : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Zone::setCurrent(&zone_);
        resetCompilerState();
        dir_ = fs::temp_directory_path() / ("tw_depfile_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "p");
        engine = make<JavaMaker>(&env_, make<JavaCompiler>());
        engine->classPath({make<PlainFile>(dir_.string())});
        engine->outDir(make<PlainFile>(dir_.string()));
        engine->curLog(&log);
        Report::init(&log);
    }
    void TearDown() override {
        Report::init(nullptr);
        Proj::completeClassHook = nullptr;
        Proj::initHook = nullptr;
        resetCompilerState();
        Zone::setCurrent(previous_);
        fs::remove_all(dir_);
    }
    fs::path file() const { return dir_ / "p" / "p.dependency"; }
    // Writes the bytes with a fixed file time; answers that time's stamp.
    int64_t put(const std::string& bytes) {
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
        platform::SetFileDosDate(file().string(), platform::UnixToDosDateTime(1577880000));
        return Host::fileTimeStamp(file().string());
    }
    std::string get() const {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool load(PackageNode*& p, bool reload = false) {
        p = make<PackageNode>();
        p->name = Name::fromString("p");
        p->sname = "p";
        return engine->loadPackage(p, make<PlainFile>(file().string()), reload);
    }
    JavaMaker* engine = nullptr;
    MakeLog log;

private:
    Zone zone_;
    Zone* previous_ = nullptr;
    RecordingEnv env_;
    fs::path dir_;
};

TEST_F(DepFile, HandWrittenFileReadsAndWritesBackByteForByte) {
    int64_t stamp = put(golden(kWritten));
    std::string bytes = golden(stamp);  // offset 0: written when the file was last changed
    put(bytes);
    PackageNode* p = nullptr;
    ASSERT_TRUE(load(p)) << (log.messages.empty() ? "" : log.messages[0].text);
    EXPECT_EQ(p->dateOffset, 0);
    EXPECT_FALSE(p->stable);
    ASSERT_EQ(p->sources.size(), 2u);
    ASSERT_EQ(p->classes.size(), 3u);
    ClassNode* a = engine->classes.get(Name::fromString("p.A"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->fprint, static_cast<int32_t>(0xFEDCBA98u));
    EXPECT_TRUE(a->impsCached);
    EXPECT_TRUE(a->refsCached);
    ASSERT_NE(a->superclass, nullptr);
    EXPECT_EQ(a->superclass->name->toString(), "java.lang.Object");
    ASSERT_EQ(a->interfaces->size(), 1u);
    EXPECT_EQ((*a->interfaces)[0]->name->toString(), "java.lang.Runnable");
    Imp* b = a->imps->get(Name::fromString("p.B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->varrefs->size(), 2u);
    EXPECT_EQ(b->funrefs.get(), nullptr);
    ClassNode* pb = engine->classes.get(Name::fromString("p.B"));
    EXPECT_TRUE(pb->impsCached);
    EXPECT_FALSE(pb->refsCached);
    EXPECT_EQ(pb->sourceName, nullptr);
    EXPECT_FALSE(engine->classes.get(Name::fromString("p.A$In"))->impsCached);

    engine->storePackage(p);
    std::string written = get();
    ASSERT_EQ(written.size(), bytes.size());
    // Only the moment of writing (8 bytes after version, name and stable flag) differs.
    EXPECT_EQ(written.substr(0, 5), bytes.substr(0, 5));
    EXPECT_EQ(written.substr(13), bytes.substr(13));
}

// Member lists stay the file's bytes until looked at. A file is written the
// same whether its lists were decoded or not, also when a list (in a file
// this tool never writes) names a member twice and the table keeps it once.
TEST_F(DepFile, UndecodedMemberListsWriteAsDecodedOnes) {
    std::string once = Bytes().name("p.B").u1(0).u8(0).u4(0).u2(2).name("x").u4(1).name("y").u4(2).b;
    // A short and a long list that name x twice.
    auto naming = [&](std::vector<std::string> members) {
        Bytes list;
        list.name("p.B").u1(0).u8(0).u4(0).u2(static_cast<int>(members.size()));
        for (const std::string& m : members) list.name(m).u4(7);
        std::string f = golden(kWritten);
        return f.replace(f.find(once), once.size(), list.b);
    };
    std::vector<std::string> inputs = {golden(kWritten), naming({"x", "x"}),
                                       naming({"x", "a", "b", "c", "d", "e", "f", "g", "h", "x"})};
    for (const std::string& input : inputs) {
        bool twice = input != inputs[0];
        std::string out[2];
        for (bool decodeFirst : {false, true}) {
            int64_t stamp = put(input);
            put(input.substr(0, 5) + Bytes().u8(stamp).b + input.substr(13));
            PackageNode* p = nullptr;
            ASSERT_TRUE(load(p));
            if (decodeFirst) {
                for (ClassNode* c : p->classes.values()) {
                    if (!c->imps) continue;
                    for (Imp* i : c->imps->values()) (void)i->varrefs.get(), (void)i->funrefs.get();
                }
            }
            engine->storePackage(p);
            out[decodeFirst] = get().substr(13);
        }
        EXPECT_EQ(out[0], out[1]);
        if (twice) EXPECT_NE(out[0], input.substr(13));
        else EXPECT_EQ(out[0], input.substr(13));
    }
}

TEST_F(DepFile, StableFileUnderNoCheckStableSkipsImportsAndReloadClearsStable) {
    std::string bytes = golden(kWritten);
    bytes[4] = 1;  // stable
    put(bytes);
    engine->proj->switches->noCheckStable = true;
    PackageNode* p = nullptr;
    ASSERT_TRUE(load(p));
    EXPECT_TRUE(p->stable);
    EXPECT_FALSE(p->impsCached);
    ClassNode* a = engine->classes.get(Name::fromString("p.A"));
    EXPECT_FALSE(a->impsCached);
    EXPECT_EQ(a->imps, nullptr);
    EXPECT_EQ(a->fprint, static_cast<int32_t>(0xFEDCBA98u));
    ASSERT_TRUE(load(p, true));
    EXPECT_FALSE(p->stable);
    EXPECT_TRUE(p->impsCached && p->refsCached);
    EXPECT_TRUE(a->impsCached);
}

TEST_F(DepFile, ShiftedFileShiftsClassAndImportStampsButNotSourceStamps) {
    int64_t stamp = put(golden(kWritten));
    put(golden(stamp - 900));  // the file seems written 30 minutes before its time
    PackageNode* p = nullptr;
    ASSERT_TRUE(load(p));
    EXPECT_EQ(p->dateOffset, 900);
    EXPECT_EQ(engine->classes.get(Name::fromString("p.A"))->date, 6611172000 + 900);
    EXPECT_EQ(engine->classes.get(Name::fromString("p.A"))->superclass->date, 500 + 900);
    EXPECT_EQ(engine->classes.get(Name::fromString("p.B"))->date, 0);  // never stamped stays 0
    EXPECT_EQ(p->sources.get(Name::fromString("A.java"))->date, 6611170000);
}

// Stamps far outside any real time, which shifting would carry past 64
// bits: damage, warning 903 (no arithmetic overflow on the way).
TEST_F(DepFile, StampsBeyondTheRangeAreDamage) {
    for (int64_t written : {INT64_MIN + 7, INT64_MAX - 7}) {
        SCOPED_TRACE(written);
        put(golden(written));
        log.messages.clear();
        PackageNode* p = nullptr;
        EXPECT_FALSE(load(p));
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].number, 903);
    }
    // A moment of writing just before the file's date, with a class stamp
    // near the end of the range: the shift would overflow.
    int64_t stamp = put(golden(kWritten));
    std::string bytes = golden(stamp - 900);
    std::string near = Bytes().u8(INT64_MAX - 100).b;
    size_t at = bytes.find(Bytes().u8(6611172000).b);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 8, near);
    put(bytes);
    log.messages.clear();
    PackageNode* p = nullptr;
    EXPECT_FALSE(load(p));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].number, 903);
}

// A file that holds the record already, written stamp aside, is left as it
// is (a make with nothing to do rewrites nothing); a changed record, or one
// whose stamps the load shifted, is written.
TEST_F(DepFile, AFileHoldingTheRecordIsKeptAndAnyOtherIsWritten) {
    int64_t stamp = put(golden(kWritten));
    std::string bytes = golden(stamp);
    put(bytes);
    auto time = fs::last_write_time(file());
    PackageNode* p = nullptr;
    ASSERT_TRUE(load(p));
    engine->proj->switches->verbose = true;
    testing::internal::CaptureStdout();
    engine->storePackage(p);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(get(), bytes);
    EXPECT_EQ(fs::last_write_time(file()), time);
    // The trace says what it always said.
    EXPECT_NE(said.find("  writing "), std::string::npos) << said;
    EXPECT_NE(said.find("p.dependency (not stable)"), std::string::npos) << said;

    engine->classes.get(Name::fromString("p.B"))->fprint = 10;
    engine->storePackage(p);
    std::string changed = get();
    EXPECT_NE(fs::last_write_time(file()), time);
    ASSERT_EQ(changed.size(), bytes.size());
    EXPECT_NE(changed.substr(13), bytes.substr(13));
    ASSERT_TRUE(load(p));
    EXPECT_EQ(engine->classes.get(Name::fromString("p.B"))->fprint, 10);

    put(golden(stamp - 900));
    ASSERT_TRUE(load(p));
    ASSERT_EQ(p->dateOffset, 900);
    engine->storePackage(p);
    ASSERT_TRUE(load(p));
    EXPECT_EQ(p->dateOffset, 0);
    EXPECT_EQ(engine->classes.get(Name::fromString("p.A"))->date, 6611172000 + 900);
    EXPECT_TRUE(log.messages.empty());
}

// A file put in the loaded one's place before the record is stored (the same
// size and time, or another size in place) is read again: the record is
// compared with it, not with the bytes of the load.
TEST_F(DepFile, AFileReplacedAfterTheLoadIsReadAgainBeforeItIsKept) {
    int64_t stamp = put(golden(kWritten));
    std::string bytes = golden(stamp);
    std::string shifted = golden(stamp - 900);
    ASSERT_EQ(shifted.size(), bytes.size());
    struct Case {
        const char* what;
        std::function<void()> replace;
    } cases[] = {
        {"renamed into place, same size and time",
         [&] {
             fs::path other = file().string() + ".new";
             std::ofstream(other, std::ios::binary | std::ios::trunc) << shifted;
             fs::rename(other, file());
             platform::SetFileDosDate(file().string(), platform::UnixToDosDateTime(1577880000));
         }},
        {"rewritten in place, another size", [&] { put(shifted + "x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(bytes);
        PackageNode* p = nullptr;
        ASSERT_TRUE(load(p));
        ASSERT_TRUE(p->loadedBytes);
        c.replace();
        engine->storePackage(p);
        std::string now = get();
        ASSERT_EQ(now.size(), bytes.size());
        EXPECT_NE(now, shifted);
        ASSERT_TRUE(load(p));
        EXPECT_EQ(p->dateOffset, 0);
        EXPECT_EQ(engine->classes.get(Name::fromString("p.A"))->date, 6611172000);
    }
    EXPECT_TRUE(log.messages.empty());
}

// A record beyond the format's limits is not written: error 701, the old
// file stays, and no temporary file is left beside it. A name too long for
// its 16-bit length fails wherever the record holds it.
TEST_F(DepFile, ARecordBeyondTheFormatFailsWith701AndLeavesTheOldFile) {
    Name* tooLong = Name::fromString(std::string(70000, 'x'));
    auto classOf = [&](const char* name) { return engine->classes.get(Name::fromString(name)); };
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"source name of a class", [&] { classOf("p.B")->sourceName = tooLong; }},
        {"name of an import", [&] { classOf("p.A")->imps->get(Name::fromString("p.B"))->name = tooLong; }},
        {"name of a used member",
         [&] { classOf("p.A")->imps->get(Name::fromString("p.B"))->varrefs->get(Name::fromString("y"))->name = tooLong; }},
    };
    for (const auto& [where, lengthen] : cases) {
        SCOPED_TRACE(where);
        log.messages.clear();
        int64_t stamp = put(golden(kWritten));
        std::string bytes = golden(stamp);
        put(bytes);
        PackageNode* p = nullptr;
        ASSERT_TRUE(load(p));
        lengthen();
        EXPECT_THROW(engine->storePackage(p), DeepMakeError);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].number, 701);
        EXPECT_EQ(get(), bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
    }
}

TEST_F(DepFile, EveryTruncationAndRandomDamageGivesWarning903AndNothingStale) {
    std::string bytes = golden(kWritten);
    // Also a file that ends inside a member list: its last import keeps its
    // references, and a cut through the last print must not pass.
    std::string last = Bytes().u2(1).u2(0).u1(0).name("java.lang.Object").u1(1).u8(502).u4(79).b;
    std::string endsInList = bytes.substr(0, bytes.size() - last.size()) +
                             Bytes().u2(1).u2(0).u1(1).name("java.lang.Object").u1(1).u8(502).u4(79).u2(0).u2(1)
                                 .name("run").u4(5).b;
    ASSERT_EQ(bytes.substr(bytes.size() - last.size()), last);
    for (const std::string& input : {bytes, endsInList}) {
        for (size_t n = 0; n < input.size(); n++) {
            SCOPED_TRACE(n);
            put(input.substr(0, n));
            log.messages.clear();
            PackageNode* p = nullptr;
            EXPECT_FALSE(load(p));
            ASSERT_EQ(log.messages.size(), 1u);
            EXPECT_EQ(log.messages[0].number, 903);
            // A class the file named keeps nothing that would stand for a build.
            if (ClassNode* a = engine->classes.get(Name::fromString("p.A"))) {
                EXPECT_EQ(a->sourceName, nullptr);
                EXPECT_EQ(a->date, 0);
            }
        }
    }
    // The whole second file loads (after the cuts: its load fills the nodes).
    put(endsInList);
    PackageNode* whole = nullptr;
    EXPECT_TRUE(load(whole));
    std::string version = bytes;
    version[0] = 3;
    put(version);
    log.messages.clear();
    PackageNode* p = nullptr;
    EXPECT_FALSE(load(p));
    EXPECT_NE(log.messages.at(0).text.find("bad format version"), std::string::npos);
    std::string other = bytes;
    other[3] = 'q';
    put(other);
    log.messages.clear();
    EXPECT_FALSE(load(p));
    EXPECT_NE(log.messages.at(0).text.find("contains wrong package q"), std::string::npos);

    std::mt19937 random(4711);
    for (int round = 0; round < 400; round++) {
        std::string damaged = bytes;
        int hits = 1 + static_cast<int>(random() % 4);
        for (int h = 0; h < hits; h++) damaged[random() % damaged.size()] = static_cast<char>(random());
        put(damaged);
        log.messages.clear();
        if (!load(p)) {
            EXPECT_EQ(log.messages.at(0).number, 903);
        }
    }
}

TEST_F(DepFile, DumpShowsThePackage) {
    int64_t stamp = put(golden(kWritten));
    put(golden(stamp));
    ::testing::internal::CaptureStdout();
    engine->dumpPackage("p");
    std::string text = ::testing::internal::GetCapturedStdout();
    const char* expected =
        "package: p not stable\n"
        "p.dateOffset: 0\n"
        "sources:\n"
        "  name: A.java\n  date: 6611170000\n  classDefs:\n    p.A$In\n    p.A\n  packageRefs:\n    java.util\n\n"
        "  name: Gone.java\n  date: 0\n  no classDefs\n  no packageRefs\n\n"
        "classes:\n"
        "  name: p.A$In\n  date (+offset): 6611171000\n  fprint: 305419896\n  sourceName: A.java\n"
        "  sourceDate (+offset): 6611170000\n\n"
        "  name: p.A\n  date (+offset): 6611172000\n  fprint: -19088744\n  sourceName: A.java\n"
        "  sourceDate (+offset): 6611170000\n"
        "  superclass:\n    java.lang.Object\n"
        "  interfaces: \n    java.lang.Runnable\n"
        "  imps:\n"
        "    name: java.lang.Object\n    date: 500\n    fprint: 77\n    varrefs:\n    funrefs:\n"
        "      name: <init>\n      fprint: -2147483648\n\n"
        "    name: java.lang.Runnable\n    date: 501\n    fprint: 78\n    varrefs:\n    funrefs:\n"
        "      name: run\n      fprint: 5\n\n"
        "    name: p.B\n    date: 0\n    fprint: 0\n    varrefs:\n      name: x\n      fprint: 1\n"
        "      name: y\n      fprint: 2\n    funrefs:\n\n\n"
        "  name: p.B\n  date (+offset): 0\n  fprint: 9\n  sourceName: null\n  sourceDate (+offset): 0\n"
        "  superclass:\n    java.lang.Object\n  interfaces: \n  imps:\n"
        "    name: java.lang.Object\n    date: 502\n    fprint: 79\n\n\n";
    EXPECT_EQ(text, expected);
}

// Package p of two classes, made once; answers its dependency file.
fs::path madeTwoClassPackage(SourceTree& tree) {
    tree.write("p/A.java", "package p; public class A { B b; }\n");
    tree.write("p/B.java", "package p; public class B { }\n");
    EXPECT_EQ(tree.make().errors, 0);
    return tree.out() / "p" / "p.dependency";
}

// A damaged file in a real make: warning 903, and the package is built again.
TEST(DepFileMake, TruncatedFileRebuildsItsPackage) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    fs::path dep = madeTwoClassPackage(tree);
    ASSERT_TRUE(fs::exists(dep));
    fs::resize_file(dep, fs::file_size(dep) / 2);
    MakeResult r = tree.make();
    EXPECT_TRUE(r.has(903));
    EXPECT_EQ(r.compiled(), (std::vector<std::string>{"A.java", "B.java"}));
    EXPECT_TRUE(tree.make().compiled().empty());
}

// A make with nothing to do leaves every dependency file as it was; a make
// that changes a package writes that package's file.
TEST(DepFileMake, NothingChangedRewritesNoFile) {
    if (!haveJdkStubs()) GTEST_SKIP() << "no stub class library";
    SourceTree tree;
    fs::path dep = madeTwoClassPackage(tree);
    auto read = [&] {
        std::ifstream in(dep, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string bytes = read();
    auto time = fs::last_write_time(dep);
    EXPECT_TRUE(tree.make().compiled().empty());
    EXPECT_EQ(read(), bytes);
    EXPECT_EQ(fs::last_write_time(dep), time);
    tree.write("p/B.java", "package p; public class B { int x; }\n");
    EXPECT_EQ(tree.make().compiled(), (std::vector<std::string>{"B.java"}));
    EXPECT_NE(read(), bytes);
    EXPECT_TRUE(tree.make().compiled().empty());
}

}  // namespace
}  // namespace compiler::maketest
