// Rules of interfaces seen through class files: a library of interfaces and
// the classes over them, compiled on its own, must give a program compiled
// against its class files the verdict and messages of compiling everything
// from sources, and the same run (with -Xverify:all).
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;

class InterfaceRulesTest : public rules::RuleTableTest {};

struct BothWays {
    const char* name;
    Files lib;
    const char* user;      // A.java
    const char* expected;  // "N text @line" per message; empty: accepted
};

// From sources, then against our class files of `lib`.
void checkBothWays(const BothWays& c) {
    Files all = c.lib;
    all.push_back({"A.java", c.user});
    int status = *c.expected ? 1 : 0;
    {
        JvmProgram prog;
        rules::writeAll(prog, all);
        std::string out;
        EXPECT_EQ(prog.compileWithOurs(out), status) << c.name << " (sources)\n" << out;
        EXPECT_EQ(toolErrors(out), c.expected) << c.name << " (sources)\n" << out;
    }
    JvmProgram prog;
    if (!rules::compileLibraryAlone(prog, c.name, c.lib)) return;
    prog.write("A.java", c.user);
    std::string out;
    std::string ours = (prog.dir() / "ours").string();
    EXPECT_EQ(prog.compileWithOurs(out, {"-classpath", ours}, {"A.java"}), status) << c.name << " (class files)\n"
                                                                                    << out;
    EXPECT_EQ(toolErrors(out), c.expected) << c.name << " (class files)\n" << out;
}

// An abstract class compiled here carries abstract copies of the interface
// methods it leaves open. Read back from its class file they are no methods
// of its own: a call chooses among the interfaces' methods as it does when
// the class is compiled from source.
TEST_F(InterfaceRulesTest, AnAbstractClassesCopiesOfInterfaceMethodsChooseAsFromSources) {
    const Files twoInterfaces = {
        {"p/IF0.java", "package p; public interface IF0 { String m(float x); }"},
        {"p/IF1.java", "package p; public interface IF1 { String m(short x); }"},
        {"p/V.java", "package p; public abstract class V implements IF0, IF1 { }"},
        {"p/W.java",
         "package p; public class W extends V { public String m(float x) { return \"f\"; }"
         " public String m(short x) { return \"s\"; } }"},
    };
    const Files classBesideInterface = {
        {"p/I.java", "package p; public interface I { String m(String x); }"},
        {"p/U.java", "package p; public abstract class U implements I { public String m(Object x) { return \"U\"; } }"},
    };
    const BothWays rows[] = {
        {"two unrelated interfaces, both applicable", twoInterfaces, "class A { String f(p.V v) { return v.m((byte) 1); } }",
         "304 reference to m is ambiguous; both method m(short) in interface p.IF1 and method m(float) in interface "
         "p.IF0 match @1\n"},
        {"a class's method beside an interface's", classBesideInterface,
         "class A { String f(p.U u) { return u.m(\"s\"); } }",
         "304 reference to m is ambiguous; both method m(java.lang.String) in interface p.I and method "
         "m(java.lang.Object) in class p.U match @1\n"},
        {"one applicable", twoInterfaces, "class A { String f(p.V v) { return v.m(1.5f) + v.m((short) 2 * 1.0f); } }",
         ""},
        {"the concrete subclass declares both", twoInterfaces,
         "class A { String f(p.W w) { return w.m((byte) 1); } }", ""},
        {"through the interface", twoInterfaces, "class A { String f(p.V v) { p.IF1 i = v; return i.m((byte) 1); } }",
         ""},
        // A method the abstract class declares itself is its own, also where
        // it repeats the interface's method word for word.
        {"the abstract class declares the method itself",
         {
             {"p/IF0.java", "package p; public interface IF0 { String m(float x); }"},
             {"p/IF1.java", "package p; public interface IF1 { String m(long x); }"},
             {"p/V.java", "package p; public abstract class V implements IF0, IF1 { public abstract String m(long x); }"},
         },
         "class A { String f(p.V v) { return v.m(3); } }", ""},
        // The copy still stands for the interface method in a subclass's checks.
        {"a subclass's weaker implementation", twoInterfaces,
         "class A extends p.V { public String m(float x) { return null; } String m(short x) { return null; } }",
         "458 method m(short) in class A cannot override method m(short) in class p.V with weaker access privileges, "
         "was public @1\n"},
    };
    for (const BothWays& c : rows) checkBothWays(c);

    // Calls through the abstract class read from its class file run.
    JvmProgram prog;
    if (!rules::compileLibraryAlone(prog, "runs", twoInterfaces)) return;
    prog.write("A.java",
               "public class A { public static void main(String[] a) { p.V v = new p.W(); p.IF1 i = v;\n"
               "  System.out.println(v.m(2f) + i.m((byte) 1) + new p.W().m((short) 3)); } }");
    std::string out;
    std::string ours = (prog.dir() / "ours").string();
    ASSERT_EQ(prog.compileWithOurs(out, {"-classpath", ours}, {"A.java"}), 0) << out;
    std::string printed;
    EXPECT_EQ(prog.run("ours", "A", printed), 0) << printed;
    EXPECT_EQ(printed, "fss\n");
}

// The abstract copies of interface methods are declared with the interface
// methods' own types, which the abstract class need not be able to name: a
// class of another package that is not public, a private or protected
// member class, or a name its own member class takes over. Such a class is
// sound, and a concrete class of the interface's package completes it.
TEST_F(InterfaceRulesTest, AnAbstractClassLeavesOpenMethodsOfTypesItCannotName) {
    const Files lib = {
        {"p/Hidden.java", "package p; class Hidden { }"},
        {"p/Foo.java", "package p; public class Foo { }"},
        {"p/I.java", "package p; public interface I { String m(Hidden h); Hidden[] h(); }"},
        {"p/K.java", "package p; public interface K { String k(Foo f) throws Bad; }"},
        {"p/Bad.java", "package p; public class Bad extends Exception { }"},
        {"p/Outer.java",
         "package p; public class Outer { private static class Priv { } protected static class Prot { }\n"
         " public interface J { String k(Priv x); Prot[] l(); }\n"
         " public static String call(I i) { return i.m(new Hidden()) + i.h().length; } }"},
    };
    const BothWays rows[] = {
        {"a class of another package that is not public, private and protected member classes", lib,
         "abstract class A implements p.I, p.Outer.J { }", ""},
        {"a member class named as the package of a parameter and an exception", lib,
         "abstract class A implements p.K { static class p { } static class Foo { } }", ""},
        {"a subclass still has to implement them", lib,
         "abstract class B implements p.K { static class Foo { } }\n"
         "class A extends B { public String k(Foo f) { return null; } }",
         "454 class A should be declared abstract; it does not define method k(p.Foo) in class B @2\n"},
    };
    for (const BothWays& c : rows) checkBothWays(c);

    Files runs = lib;
    runs.push_back({"q/C.java", "package q; public abstract class C implements p.I { public String n() { return \"C.n \"; } }"});
    runs.push_back({"p/D.java", "package p; public class D extends q.C {\n"
                                " public String m(Hidden h) { return \"D.m \"; } public Hidden[] h() { return new Hidden[2]; } }"});
    runs.push_back({"A.java", "public class A { public static void main(String[] a) {\n"
                              " q.C c = new p.D(); System.out.println(c.n() + p.Outer.call(c)); } }"});
    check(rules::FilesRuns{"a concrete class of the interface's package", runs, "C.n D.m 2\n"});
}

}  // namespace
}  // namespace compiler::test
