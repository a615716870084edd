// The stub rules on classes javac compiles here from a small module, and the
// zip writer's archives.
#include "ZipReader.h"

#include "stubgen/ClassInfo.h"
#include "stubgen/Generator.h"
#include "stubgen/Jdk.h"
#include "stubgen/StubLibrary.h"
#include "stubgen/StubWriter.h"
#include "stubgen/ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace stubgen::test {
namespace {

namespace fs = std::filesystem;

// p is exported to everyone, r to one named module and q not at all, so a class's package decides
// how selection should treat it. A q class can still get a stub as a supertype of a p class.
const char* kModuleInfo = R"(module m {
    exports p;
    exports r to java.desktop;
}
)";

// Each declaration tries a stub rule, and the expected sets in the tests below list what should be
// left, so a member added here must be weighed there. javac adds to it: bridges for
// compareTo(Object) and for clone() returning Object, a private synthetic method for the lambda,
// and the classes Api$1 and Api$1Local from local().
const char* kApi = R"(package p;
import java.io.IOException;
public class Api extends q.Hidden implements Comparable<Api>, q.HiddenIface {
    public static final int MAX = 42;
    public static final long BIG = 1L << 40;
    public static final double HALF = 0.5;
    public static final float F = 1.5f;
    public static final String NAME = "api";
    public static final char C = 'A';
    public int plain;
    protected String prot;
    int pkg;
    private int priv;
    /** @deprecated */ @Deprecated public int oldField;
    public Api() {}
    private Api(int x) {}
    public int compareTo(Api o) { return 0; }
    public Api clone() { return this; }
    public void varargs(String... a) {}
    public synchronized native void nat();
    protected void thrower() throws IOException, InterruptedException {}
    @Deprecated public void old() {}
    void pkgMethod() {}
    private void privMethod() {}
    public <T extends Number> T generic(java.util.List<T> l) { return null; }
    public Runnable lambda() { return () -> privMethod(); }
    public void local() { Runnable r = new Runnable() { public void run() {} }; class Local {} }
    public static class Nested { public void f() {} }
    protected interface Inner { void g(); }
    private static class Secret {}
    static class PackageNested {}
    public enum Color { RED, GREEN }
    public class InnerNonStatic { private class Deeper {} }
}
)";

// One method of each kind an interface can have: abstract, default, static and private. In the
// stub only abs() is left; K stays with its value 7.
const char* kIface = R"(package p;
public interface Iface {
    int K = 7;
    void abs();
    default void def() {}
    static void stat() {}
    private void priv() {}
}
)";

struct FixtureSource {
    const char* path;
    const char* text;
};

// The last four rows build the default method cases: Impl takes def() from Iface, Later turns
// abs() into a default and adds more(), Impl2 gets methods from both sides, and Own defines def()
// itself. A source has to be listed here to be compiled.
const FixtureSource kSources[] = {
    {"module-info.java", kModuleInfo},
    {"p/Api.java", kApi},
    {"p/Iface.java", kIface},
    {"p/Sub.java", "package p; public class Sub extends PkgBase {}\n"},
    {"p/PkgBase.java", "package p; class PkgBase { public void inherited() {} void hidden() {} }\n"},
    {"p/Old.java", "package p; @Deprecated public class Old {}\n"},
    {"p/Ann.java", "package p; public @interface Ann { int value(); }\n"},
    {"p/package-info.java", "package p;\n"},
    {"q/Hidden.java", "package q; public class Hidden { public void fromHidden() {} }\n"},
    {"q/HiddenIface.java", "package q; public interface HiddenIface {}\n"},
    {"q/Unused.java", "package q; public class Unused {}\n"},
    {"r/Qual.java", "package r; public class Qual {}\n"},
    {"p/Impl.java", "package p; public class Impl implements Iface { public void abs() {} }\n"},
    {"p/Later.java", "package p; public interface Later extends Iface { default void abs() {} default void more() {} }\n"},
    {"p/Impl2.java", "package p; public class Impl2 extends Impl implements Later {}\n"},
    {"p/Own.java", "package p; public abstract class Own implements Later { public void def() {} }\n"},
};

// Builds the module m with javac, beside part of java.base from the JDK's image.
class StubRules : public ::testing::Test {
protected:
    // Lays out a classes directory with one subdirectory per module, m from javac and java.base
    // from jimage, then opens the library on it. Both have to be in place before the library
    // selects, since supertypes of m's classes lie in java.base.
    static void SetUpTestSuite() {
        dir_ = new std::string(makeTempDir());
        Jdk jdk = locateJdk(javaHome());
        std::vector<std::string> javac{jdk.tool("javac"), "-nowarn", "-d", *dir_ + "/classes/m"};
        for (const FixtureSource& s : kSources) {
            writeText(*dir_ + "/src/" + s.path, s.text);
            javac.push_back(*dir_ + "/src/" + s.path);
        }
        ASSERT_EQ(runProgram(javac, *dir_ + "/javac.log"), 0) << readText(*dir_ + "/javac.log");
        // The part of java.base the fixture's supertypes come from.
        std::string include =
            "glob:/java.base/module-info.class,glob:/java.base/java/lang/*.class,"
            "glob:/java.base/java/lang/constant/*.class,glob:/java.base/java/lang/annotation/*.class,"
            "glob:/java.base/java/io/*.class";
        // jimage writes each module below a directory of its own name, so java.base lands beside
        // m. Only the listed packages are taken, so java.base classes with supertypes in other
        // packages, such as java/util, lack them.
        ASSERT_EQ(runProgram({jdk.jimage, "extract", "--include", include, "--dir", *dir_ + "/classes", jdk.modules},
                             *dir_ + "/jimage.log"),
                  0)
            << readText(*dir_ + "/jimage.log");
        lib_ = new StubLibrary(*dir_ + "/classes", {"java.base", "m"});
        lib_->select();
    }
    static void TearDownTestSuite() {
        delete lib_;
        std::error_code ec;
        fs::remove_all(*dir_, ec);
        delete dir_;
    }

    // Also passed to writeStub as its test for which classes have stubs. binary_search needs the
    // list from select() to be sorted.
    static bool selected(const std::string& n) {
        const auto& s = lib_->select();
        return std::binary_search(s.begin(), s.end(), n);
    }
    // The stub of a fixture class, read back.
    static ClassInfo stub(const std::string& n, std::vector<uint8_t>* raw = nullptr) {
        const ClassInfo* c = lib_->find(n);
        if (!c) throw std::runtime_error("no class " + n);
        std::vector<uint8_t> bytes = writeStub(*c, selected, lib_->inheritedDefaults(n));
        if (raw) *raw = bytes;
        return parseClass(bytes);
    }
    // Finds the first member of that name; an empty descriptor accepts any overload. The result
    // points into the list, so the ClassInfo must outlive it, and is null when nothing matches.
    static const MemberInfo* member(const std::vector<MemberInfo>& list, const std::string& name,
                                    const std::string& desc = "") {
        for (const MemberInfo& m : list)
            if (m.name == name && (desc.empty() || m.descriptor == desc)) return &m;
        return nullptr;
    }

    static std::string* dir_;
    static StubLibrary* lib_;
};
std::string* StubRules::dir_;
StubLibrary* StubRules::lib_;

// The true rows are of two kinds: public or protected classes of an exported package, and
// supertypes that such classes need even when hidden themselves. InnerNonStatic$Deeper is out
// because it is private, though its outer class is kept.
TEST_F(StubRules, SelectsExportedApiAndNeededSupertypes) {
    struct Case {
        const char* cls;
        bool kept;
    } cases[] = {
        {"p/Api", true}, {"p/Api$Nested", true}, {"p/Api$Inner", true}, {"p/Api$Color", true},
        {"p/Api$InnerNonStatic", true}, {"p/Iface", true}, {"p/Sub", true}, {"p/Old", true}, {"p/Ann", true},
        {"p/PkgBase", true},      // package-private, but the superclass of p/Sub
        {"q/Hidden", true},       // not exported, but the superclass of p/Api
        {"q/HiddenIface", true},  // not exported, an interface of p/Api
        {"q/Unused", false},      // not exported and not needed
        {"r/Qual", false},        // exported to java.desktop only
        {"p/Api$Secret", false}, {"p/Api$PackageNested", false}, {"p/Api$1", false}, {"p/Api$1Local", false},
        {"p/Api$InnerNonStatic$Deeper", false}, {"p/package-info", false}, {"module-info", false},
        {"java/lang/String", true}, {"java/lang/AbstractStringBuilder", true},  // package-private supertype
        {"java/lang/StringCoding", false},  // package-private, needed by none
    };
    for (const Case& c : cases) EXPECT_EQ(selected(c.cls), c.kept) << c.cls;
    // Only classes of the partly extracted java.base can miss supertypes.
    for (const std::string& w : lib_->warnings()) {
        // The check leans on the warning's wording, "needed by" and then the class name. The
        // module m is complete, so a warning for p or q would mean that a supertype lookup failed.
        EXPECT_EQ(w.find("needed by p/"), std::string::npos) << w;
        EXPECT_EQ(w.find("needed by q/"), std::string::npos) << w;
    }
}

TEST_F(StubRules, ClassKeepsApiMembersOnly) {
    std::vector<uint8_t> raw;
    ClassInfo c = stub("p/Api", &raw);
    EXPECT_EQ(c.major, 45);
    EXPECT_EQ(c.minor, 3);
    EXPECT_EQ(c.flags, acc::PUBLIC | acc::SUPER);
    EXPECT_EQ(c.superName, "q/Hidden");
    EXPECT_EQ(c.interfaces, (std::vector<std::string>{"java/lang/Comparable", "q/HiddenIface"}));
    EXPECT_EQ(c.attributeNames, std::vector<std::string>{"InnerClasses"});

    std::set<std::string> fields;
    for (const MemberInfo& f : c.fields) fields.insert(f.name);
    EXPECT_EQ(fields, (std::set<std::string>{"MAX", "BIG", "HALF", "F", "NAME", "C", "plain", "prot", "oldField"}));
    EXPECT_TRUE(member(c.fields, "oldField")->deprecated);
    EXPECT_FALSE(member(c.fields, "plain")->deprecated);

    // tag is the constant pool tag (3 int, 4 float, 5 long, 6 double) and bits the raw value. 0.5
    // is 2 to the power -1, so its biased exponent is 1022 and the bits are 0x3FE followed by
    // zeros; 1.5f is 0x3FC00000; a char is stored as an int, 'A' as 65.
    struct Const {
        const char* field;
        uint8_t tag;
        uint64_t bits;
    } consts[] = {{"MAX", 3, 42}, {"BIG", 5, 1ull << 40}, {"HALF", 6, 0x3FE0000000000000ull},
                  {"F", 4, 0x3FC00000}, {"C", 3, 65}};
    for (const Const& k : consts) {
        const MemberInfo* f = member(c.fields, k.field);
        ASSERT_TRUE(f && f->hasConstant) << k.field;
        EXPECT_EQ(f->constant.tag, k.tag) << k.field;
        EXPECT_EQ(f->constant.bits, k.bits) << k.field;
        EXPECT_EQ(f->flags, acc::PUBLIC | acc::STATIC | acc::FINAL) << k.field;
    }
    // A string constant has tag 8 and is compared through its text instead of bits.
    EXPECT_EQ(member(c.fields, "NAME")->constant.tag, 8);
    EXPECT_EQ(member(c.fields, "NAME")->constant.text, "api");
    EXPECT_FALSE(member(c.fields, "plain")->hasConstant);

    std::set<std::string> methods;
    for (const MemberInfo& m : c.methods) {
        // Joining name and descriptor keeps the two compareTo overloads apart. Descriptors are
        // erased: generic() returns Number, the bound of T.
        methods.insert(m.name + m.descriptor);
        EXPECT_FALSE(m.hasCode) << m.name;
    }
    // Of the bridges, compareTo(Object) stays (an ordinary method now) and the
    // one for clone()'s narrower result goes.
    EXPECT_EQ(methods, (std::set<std::string>{
                           "<init>()V", "compareTo(Lp/Api;)I", "compareTo(Ljava/lang/Object;)I", "clone()Lp/Api;",
                           "varargs([Ljava/lang/String;)V", "nat()V", "thrower()V", "old()V",
                           "generic(Ljava/util/List;)Ljava/lang/Number;", "lambda()Ljava/lang/Runnable;",
                           "local()V"}));
    EXPECT_EQ(member(c.methods, "compareTo", "(Ljava/lang/Object;)I")->flags, acc::PUBLIC);  // bridge bits gone
    EXPECT_EQ(member(c.methods, "varargs")->flags, acc::PUBLIC);  // varargs bit gone
    EXPECT_EQ(member(c.methods, "nat")->flags, acc::PUBLIC | acc::SYNCHRONIZED | acc::NATIVE);
    EXPECT_EQ(member(c.methods, "thrower")->flags, acc::PROTECTED);
    // Declared exceptions have to survive, or javac would let callers ignore a checked one.
    EXPECT_EQ(member(c.methods, "thrower")->exceptions,
              (std::vector<std::string>{"java/io/IOException", "java/lang/InterruptedException"}));
    EXPECT_TRUE(member(c.methods, "old")->deprecated);

    // Member classes with stubs are listed; private, package and local ones not.
    std::map<std::string, uint16_t> inner;
    for (const InnerEntry& e : c.innerClasses) {
        EXPECT_EQ(e.outer, "p/Api") << e.inner;
        // These flags come from the InnerClasses entry, which can say protected and static where
        // the class's own flags can't. A nested interface is static without saying so, hence
        // STATIC on Inner.
        inner[e.inner] = e.flags;
    }
    EXPECT_EQ(inner, (std::map<std::string, uint16_t>{
                         {"p/Api$Nested", acc::PUBLIC | acc::STATIC},
                         {"p/Api$Inner", acc::PROTECTED | acc::STATIC | acc::INTERFACE | acc::ABSTRACT},
                         {"p/Api$Color", acc::PUBLIC | acc::STATIC | acc::FINAL},
                         {"p/Api$InnerNonStatic", acc::PUBLIC}}));

    // The pool is minimal: nothing of the dropped attributes remains.
    std::string text(raw.begin(), raw.end());
    // Names lie in the constant pool as plain bytes, so a search of the raw file finds a leftover
    // even if nothing refers to it. The last string is the descriptor of the dropped clone()
    // bridge.
    for (const char* gone : {"Signature", "Code", "SourceFile", "RuntimeVisibleAnnotations", "NestMembers",
                             "BootstrapMethods", "lambda$", "privMethod", "Secret", "()Ljava/lang/Object;"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    // Object is named once, in the kept bridge's descriptor, never as a class.
    EXPECT_EQ(text.find("java/lang/Object"), text.rfind("java/lang/Object"));
}

// Version 45.3 has no default, static or private interface methods, so of Iface's four methods
// just abs() is left.
TEST_F(StubRules, InterfacesKeepOnlyAbstractMethods) {
    ClassInfo i = stub("p/Iface");
    EXPECT_EQ(i.flags, acc::PUBLIC | acc::INTERFACE | acc::ABSTRACT);
    ASSERT_EQ(i.methods.size(), 1u);
    EXPECT_EQ(i.methods[0].name, "abs");
    EXPECT_EQ(i.methods[0].flags, acc::PUBLIC | acc::ABSTRACT);
    ASSERT_EQ(i.fields.size(), 1u);
    EXPECT_EQ(i.fields[0].constant.bits, 7u);

    ClassInfo a = stub("p/Ann");  // an annotation type reads as a plain interface
    EXPECT_EQ(a.flags, acc::PUBLIC | acc::INTERFACE | acc::ABSTRACT);
    EXPECT_EQ(a.interfaces, std::vector<std::string>{"java/lang/annotation/Annotation"});
    ASSERT_EQ(a.methods.size(), 1u);
    EXPECT_EQ(a.methods[0].name + a.methods[0].descriptor, "value()I");
}

// A class's stub declares the default methods it inherits and does not
// define: a class method wins over a default, a subinterface's declaration
// over its superinterface's, and what the superclass inherits is not repeated.
TEST_F(StubRules, ClassesDeclareTheDefaultMethodsTheyInherit) {
    // Maps each method to its flags and leaves out constructors, so the expected maps show that a
    // copied default becomes a plain public method, without ABSTRACT.
    auto methods = [](const ClassInfo& c) {
        std::map<std::string, uint16_t> m;
        for (const MemberInfo& f : c.methods)
            if (f.name != "<init>") m[f.name + f.descriptor] = f.flags;
        return m;
    };
    using Methods = std::map<std::string, uint16_t>;
    // abs() is Impl's own; def() comes from Iface, whose stub no longer has it, so Impl's stub has
    // to.
    EXPECT_EQ(methods(stub("p/Impl")), (Methods{{"abs()V", acc::PUBLIC}, {"def()V", acc::PUBLIC}}));
    // Later's default abs() loses to Impl's method and def() is already in Impl's stub, which
    // leaves more().
    EXPECT_EQ(methods(stub("p/Impl2")), (Methods{{"more()V", acc::PUBLIC}}));
    // Own's superclass is Object, which brings none of these, so abs() and more() both have to be
    // added from Later beside Own's def().
    EXPECT_EQ(methods(stub("p/Own")), (Methods{{"def()V", acc::PUBLIC}, {"abs()V", acc::PUBLIC}, {"more()V", acc::PUBLIC}}));
    EXPECT_EQ(methods(stub("p/Later")), (Methods{}));  // interfaces still keep abstract methods only
}

TEST_F(StubRules, NestedClassesDescribeThemselves) {
    ClassInfo e = stub("p/Api$Color");
    EXPECT_EQ(e.flags, acc::PUBLIC | acc::FINAL | acc::SUPER);  // the enum bit is gone
    EXPECT_EQ(e.superName, "java/lang/Enum");
    // A nested class lists itself in InnerClasses; that entry is where its outer class and simple
    // name are read from. The pointer leads into e.
    const InnerEntry* self = e.selfEntry();
    ASSERT_TRUE(self);
    EXPECT_EQ(self->outer, "p/Api");
    EXPECT_EQ(self->simpleName, "Color");
    std::set<std::string> fields;
    for (const MemberInfo& f : e.fields) {
        fields.insert(f.name);
        EXPECT_EQ(f.flags, acc::PUBLIC | acc::STATIC | acc::FINAL) << f.name;
    }
    // javac also makes a private array of the constants, which must not show up here.
    EXPECT_EQ(fields, (std::set<std::string>{"RED", "GREEN"}));

    ClassInfo n = stub("p/Api$InnerNonStatic");
    ASSERT_EQ(n.innerClasses.size(), 1u);  // only itself: Deeper is private
    EXPECT_EQ(n.innerClasses[0].inner, "p/Api$InnerNonStatic");
    EXPECT_EQ(n.innerClasses[0].flags, acc::PUBLIC);

    EXPECT_EQ(stub("p/Old").attributeNames, std::vector<std::string>{"Deprecated"});
    EXPECT_TRUE(stub("p/Old").deprecated);

    ClassInfo base = stub("p/PkgBase");  // kept as a supertype: its public members only
    EXPECT_EQ(base.flags, acc::SUPER);
    // The default constructor takes the access of its package-private class, so it's dropped along
    // with hidden().
    ASSERT_EQ(base.methods.size(), 1u);
    EXPECT_EQ(base.methods[0].name, "inherited");
}

TEST_F(StubRules, StubsServeJavacAndJavap) {
    // An archive of the module's stubs, and a client compiled against it.
    std::string jar = *dir_ + "/m.jar";
    {
        ZipWriter zip(jar, dosTime(2001, 2, 3, 4, 5, 6));
        // Just p and q go in: the client gets java.lang from the JDK, but javac needs q/Hidden to
        // make sense of p/Api. rfind with position 0 is a starts-with test.
        for (const std::string& n : lib_->select())
            if (n.rfind("p/", 0) == 0 || n.rfind("q/", 0) == 0) {
                const ClassInfo* c = lib_->find(n);
                zip.add(n + ".class", writeStub(*c, selected, lib_->inheritedDefaults(n)));
            }
        zip.finish();
    }
    // User sits in the unnamed package, so it reaches public members and, as a subclass of Api,
    // protected ones. inherited() comes from package-private PkgBase, def() can be called only
    // because Impl's stub repeats it, and the case labels need the constants 42 and 7.
    writeText(*dir_ + "/client/User.java", R"(
class User extends p.Api {
    void use(p.Api.Nested n, p.Api.Inner i, p.Iface f) throws Exception {
        thrower();
        n.f();
        i.g();
        f.abs();
        new p.Sub().inherited();
        new p.Impl().def();
        fromHidden();
        switch (plain) { case p.Api.MAX: break; case p.Iface.K: break; }
        String s = p.Api.NAME + p.Api.Color.RED;
    }
}
)");
    Jdk jdk = locateJdk(javaHome());
    std::string log = *dir_ + "/client.log";
    int rc = runProgram({jdk.tool("javac"), "-source", "8", "-target", "8", "-Xlint:-options", "-cp", jar, "-d",
                         *dir_ + "/client/out", *dir_ + "/client/User.java"},
                        log);
    EXPECT_EQ(rc, 0) << readText(log);

    // javap reads a stub straight from the archive.
    rc = runProgram({jdk.tool("javap"), "-v", "-cp", jar, "p.Api"}, log);
    std::string out = readText(log);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("major version: 45"), std::string::npos) << out;
    EXPECT_NE(out.find("ConstantValue: int 42"), std::string::npos) << out;
    EXPECT_EQ(out.find("Code:"), std::string::npos) << out;
}

TEST(ZipWriter, WritesEntriesAReaderAccepts) {
    std::string dir = makeTempDir();
    std::string path = dir + "/t.zip";
    std::vector<uint8_t> big(100000);
    // Six bytes in seven are 'a' and the rest vary, so the data compresses well without being one
    // plain run.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i % 7 == 0 ? i : 'a');
    struct Entry {
        const char* name;
        std::vector<uint8_t> data;
    } entries[] = {{"empty", {}}, {"one", {'x'}}, {"a/b/big.bin", big}};
    uint32_t when = dosTime(2025, 4, 30, 23, 59, 58);
    {
        ZipWriter zip(path, when);
        for (const Entry& e : entries) zip.add(e.name, e.data);
        // A refused entry must leave the archive usable: finish() still follows, and the reader
        // finds three entries.
        EXPECT_THROW(zip.add("", {}), std::runtime_error);
        zip.finish();
        EXPECT_THROW(zip.add("late", {}), std::runtime_error);
    }
    ZipReader r(path);
    ASSERT_EQ(r.order().size(), 3u);
    for (const Entry& e : entries) {
        EXPECT_EQ(r.read(e.name), e.data) << e.name;
        EXPECT_EQ(r.entries().at(e.name).dosTime, when);
    }
    EXPECT_EQ(r.entries().at("one").method, 0);         // deflating would not make it smaller
    EXPECT_EQ(r.entries().at("a/b/big.bin").method, 8);
    EXPECT_LT(r.entries().at("a/b/big.bin").csize, big.size() / 4);
    // The date is the upper half: year since 1980, month and day in 7, 4 and 5 bits, here 45 * 512
    // + 4 * 32 + 30 = 23198.
    EXPECT_EQ(when >> 16, uint32_t((2025 - 1980) << 9 | 4 << 5 | 30));

    // The JDK's own zip reader checks it too (CRCs included).
    Jdk jdk = locateJdk(javaHome());
    std::string log = dir + "/jar.log";
    ASSERT_EQ(runProgram({jdk.tool("jar"), "-t", "-v", "-f", path}, log), 0) << readText(log);
    EXPECT_NE(readText(log).find("a/b/big.bin"), std::string::npos);
    fs::remove_all(dir);
}

TEST(ZipWriter, ReportsAnUnwritablePath) {
    EXPECT_THROW(ZipWriter("/nonexistent-dir/x.zip", 0), std::runtime_error);
}

// Starts from 31 bytes that parse, then damages them in one way at a time, so that each refusal
// has a single cause.
TEST(ClassParser, RefusesMalformedFiles) {
    // A tiny valid class, then every truncation of it and a few corruptions.
    std::vector<uint8_t> ok = {0xCA, 0xFE, 0xBA, 0xBE, 0, 3, 0, 45,
                               0, 3,                       // pool count
                               7, 0, 2,                    // #1 Class #2
                               1, 0, 1, 'A',               // #2 Utf8 "A"
                               0, 0x21, 0, 1, 0, 0,        // flags, this, super
                               0, 0, 0, 0, 0, 0, 0, 0};    // interfaces, fields, methods, attributes
    ClassInfo c = parseClass(ok);
    EXPECT_EQ(c.name, "A");
    EXPECT_TRUE(c.superName.empty());
    for (size_t n = 0; n < ok.size(); ++n) {
        std::vector<uint8_t> cut(ok.begin(), ok.begin() + n);
        EXPECT_THROW(parseClass(cut), FormatError) << n;
    }
    // Offset 10 is the tag of #1 and 12 the low byte of its name index; 20 and 22 are the low
    // bytes of this and super. So the rows try a wrong magic number, unknown tags (2, 99), a name
    // index to a Class instead of a Utf8 (1), one beyond the pool (9), this pointing at a Utf8 (2)
    // and super beyond the pool (5).
    struct Corrupt {
        size_t at;
        uint8_t value;
    } corrupt[] = {{0, 0}, {10, 2}, {10, 99}, {12, 1}, {12, 9}, {20, 2}, {22, 5}};
    for (const Corrupt& k : corrupt) {
        std::vector<uint8_t> bad = ok;
        bad[k.at] = k.value;
        EXPECT_THROW(parseClass(bad), FormatError) << k.at;
    }
    // One byte after a complete class is an error too: the input has to be used up exactly.
    std::vector<uint8_t> longer = ok;
    longer.push_back(0);
    EXPECT_THROW(parseClass(longer), FormatError);
}

}  // namespace
}  // namespace stubgen::test

namespace stubgen::test {
namespace {

// java.base is in the result although neither the call nor m's declaration names it, since a
// module requires it implicitly.
TEST_F(StubRules, ModulesComeWithWhatTheyRequireTransitively) {
    // m requires nothing but java.base; an unknown module is an error.
    EXPECT_EQ(moduleClosure(*dir_ + "/classes", {"m"}), (std::vector<std::string>{"java.base", "m"}));
    EXPECT_THROW(moduleClosure(*dir_ + "/classes", {"no.such.module"}), std::runtime_error);
}

// A missing or partial JDK is named in the error.
TEST(LocateJdk, NamesWhatIsMissing) {
    std::string jdkHome = javaHome();
    std::string dir = makeTempDir();
    fs::create_directories(dir + "/jdk/lib");
    // An empty file is enough to get past the lib/modules check, so the third case fails on
    // bin/jimage instead.
    writeText(dir + "/jdk/lib/modules", "");
    struct Case {
        std::string home;
        const char* says;
    } cases[] = {{dir + "/absent", "does not exist"}, {dir, "lib/modules"}, {dir + "/jdk", "bin/jimage"}};
    for (const Case& c : cases) {
        try {
            locateJdk(c.home);
            ADD_FAILURE() << c.home;
        } catch (const JdkError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Neither JAVA_HOME nor a java on the PATH.
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* home = std::getenv("JAVA_HOME");
    // A copy, because later setenv and unsetenv calls may invalidate what getenv returned; from
    // here on home is tested only for null, to know whether to restore the variable.
    std::string savedHome = home ? home : "";
    ::unsetenv("JAVA_HOME");
    ::setenv("PATH", (dir + "/absent").c_str(), 1);
    try {
        locateJdk();
        ADD_FAILURE() << "a JDK was found";
    } catch (const JdkError& e) {
        EXPECT_NE(std::string(e.what()).find("JAVA_HOME is not set and there is no `java` on the PATH"),
                  std::string::npos)
            << e.what();
    }
    ::setenv("PATH", savedPath.c_str(), 1);
    // Set again only if it was set before; an empty JAVA_HOME would not be the same as none.
    if (home) ::setenv("JAVA_HOME", savedHome.c_str(), 1);
    // The java on the PATH leads to its JDK.
    ::unsetenv("JAVA_HOME");
    ::setenv("PATH", (jdkHome + "/bin").c_str(), 1);
    // The path is compared in canonical form, since java on the PATH may be reached through
    // symbolic links.
    EXPECT_EQ(locateJdk().home, fs::canonical(jdkHome).string());
    ::setenv("PATH", savedPath.c_str(), 1);
    if (home) ::setenv("JAVA_HOME", savedHome.c_str(), 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace stubgen::test
