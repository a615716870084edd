// Invalid programs through the compiler tool, as a developer meets them: each
// fault gets its one message (number, text, line and column), the tool exits
// with 1 and writes no class file for the unit. The second table holds the
// programs that once crashed the compiler, drew follow-up messages or were
// accepted although invalid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "JvmProgram.h"

namespace compiler::test {
namespace {

struct Case {
    const char* name;
    const char* source;  // written as A.java
    const char* expected;  // "N text @line:col" per message
};


class DiagToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    }

    // Compiles the case; checks the messages, the exit status and that no
    // class file was written.
    static void check(const Case& c) {
        JvmProgram prog;
        prog.write("A.java", c.source);
        std::string out;
        int status = prog.compileWithOurs(out);
        EXPECT_EQ(toolErrors(out, true), c.expected) << c.name << "\n" << out;
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_EQ(out.find("internal error"), std::string::npos) << c.name << "\n" << out;
        bool wrote = false;
        for (const auto& e : std::filesystem::recursive_directory_iterator(prog.dir() / "ours")) {
            if (e.path().extension() == ".class") wrote = true;
        }
        EXPECT_FALSE(wrote) << c.name << ": a class file was written";
    }
};

TEST_F(DiagToolTest, CommonMistakesGetOneMessageEach) {
    const Case cases[] = {
        {"missing semicolon", "class A { void m() { int x = 1 } }", "200 ';' expected @1:32\n"},
        {"missing semicolon at line end", "class A { void m() { int x = 1\n x++; } }", "200 ';' expected @1:31\n"},
        {"missing closing brace", "class A { void m() { int x = 1; }", "200 '}' expected @1:34\n"},
        {"undefined variable", "class A { int m() { return y + 1; } }", "300 variable y not found in class A @1:28\n"},
        {"undefined method", "class A { void m() { foo(1); } }", "300 method foo(int) not found in class A @1:22\n"},
        {"undefined class", "class A { void m() { Foo f = null; } }", "300 class Foo not found in class A @1:22\n"},
        {"misspelt library method", "class A { void m() { System.out.printn(\"x\"); } }",
         "300 method printn(java.lang.String) not found in class java.io.PrintStream @1:33\n"},
        {"wrong argument type", "class A { void f(int x) {} void m() { f(\"s\"); } }",
         "300 method f(java.lang.String) not found in class A @1:39\n"},
        {"no default constructor in superclass", "class B { B(int x) {} }\nclass A extends B { }",
         "300 constructor B() not found in class B @2:1\n"},
        {"incompatible assignment", "class A { void m() { String s = 1; } }",
         "354 incompatible types; found: int, required: java.lang.String @1:33\n"},
        {"narrowing without cast", "class A { void m() { byte b = 10; b = b + 1; } }",
         "355 possible loss of precision: int, required: byte @1:41\n"},
        {"incompatible return", "class A { int m() { return \"s\"; } }",
         "354 incompatible types; found: java.lang.String, required: int @1:28\n"},
        {"missing return", "class A { int m(boolean b) { if (b) return 1; } }", "466 method does not return a value @1:47\n"},
        {"unreachable statement", "class A { void m() { return; int x = 1; } }", "550 statement not reachable @1:34\n"},
        {"uninitialised local", "class A { int m(boolean b) { int x; if (b) x = 1; return x; } }",
         "553 variable x might not have been initialized @1:58\n"},
        {"final local reassigned", "class A { void m() { final int x = 1; x = 2; } }",
         "350 variable x is declared final; cannot be assigned @1:39\n"},
        {"unreported checked exception", "class A { void f() throws java.io.IOException {} void m() { f(); } }",
         "360 unreported exception: java.io.IOException; must be caught or declared to be thrown @1:62\n"},
        {"catch of a never-thrown exception", "class A { void m() { try { int x = 1; } catch (java.io.IOException e) {} } }",
         "556 exception java.io.IOException is never thrown in the corresponding try block @1:41\n"},
        {"abstract class instantiated", "abstract class A { void m() { new A(); } }",
         "353 class A is abstract; cannot be instantiated @1:36\n"},
        {"interface method missing", "interface I { void f(); }\nclass A implements I { }",
         "454 class A should be declared abstract; it does not define method f() in interface I @2:1\n"},
        {"interface method not public", "interface I { void f(); }\nclass A implements I { void f() {} }",
         "459 method f() in class A cannot implement method f() in interface I with weaker access privileges, was public @2:29\n"},
        {"duplicate method", "class A { void m() {} void m() {} }", "450 duplicate definition of method m() in class A @1:28\n"},
        {"private member of another class", "class B { private int x; }\nclass A { int m(B b) { return b.x; } }",
         "306 variable x has private access in class B @2:33\n"},
        {"instance member from static method", "class A { int x; static void m() { x = 1; } }",
         "308 non-static variable x cannot be referenced from a static context @1:36\n"},
        {"import of a missing class", "import java.util.Lisst;\nclass A { }",
         "302 cannot access class Lisst; file java/util/Lisst.class not found @1:18\n"},
        {"public class in a file of another name", "public class B { }",
         "475 class B is public; must be declared in a file named B.java @1:8\n"},
        {"cyclic inheritance", "class A extends B {}\nclass B extends A {}", "362 cyclic inheritance involving class A @1:1\n"},
        {"break outside a loop", "class A { void m() { break; } }", "401 break outside of loop or switch @1:22\n"},
        {"duplicate case label", "class A { void m(int x) { switch (x) { case 1: break; case 1: break; } } }",
         "407 duplicate case label @1:60\n"},
        {"case label not constant", "class A { void m(int x, int y) { switch (x) { case y: break; } } }",
         "409 constant expression required @1:52\n"},
        {"operator on wrong operands", "class A { boolean m(int x) { return !x; } }",
         "300 method !(int) not found in class A @1:37\n"},
        {"call through a void result", "class A { void f() {} void m() { f().toString(); } }",
         "359 object type required, but void found @1:38\n"},
    };
    for (const Case& c : cases) check(c);
}

TEST_F(DiagToolTest, MendedAnswers) {
    const Case cases[] = {
        // Error trees the parser leaves behind used to end the compile with an internal error.
        {"if without parentheses", "class A { void m(int x) { if x > 1 { } } }", "200 '(' expected @1:30\n"},
        {"modifier on a local", "class A { void m() { public int x = 1; } }", "204 illegal start of expression @1:22\n"},
        // this(...) or super(...) that is not first in a constructor was generated as a call.
        {"this(...) after a statement", "class A { A() {} A(int x) { int y = 1; this(); } }",
         "361 method required, but value found @1:40\n"},
        {"super(...) in a method", "class A { void m() { super(); } }", "361 method required, but value found @1:22\n"},
        // Follow-up messages of one fault.
        {"catch of a non-throwable", "class A { void m() { try { } catch (String s) {} } }",
         "354 incompatible types; found: java.lang.String, required: java.lang.Throwable @1:37\n"},
        {"class extends an interface", "interface I {}\nclass A extends I {}", "452 no interface allowed here @2:17\n"},
        {"abstract class of two clashing interfaces", "interface I { int f(); }\ninterface J { long f(); }\nabstract class A implements I, J {}",
         "487 method f() inherited from interface J is incompatible with the method of the same signature inherited from "
         "interface I; they must have the same return type @3:32\n"},
        {"members of a class whose superclass is missing",
         "class A extends Foo { void f() {} }\nclass B { void m() { A a = new A(); a.f(); a.g(); } }",
         "300 class Foo not found in class A @1:17\n"},
        {"local class with a missing superclass", "class A { void m() { class L extends Foo {} new L(); } }",
         "300 class Foo not found in local class L of method m() @1:38\n"},
        // Array types after extends and implements were taken for classes.
        {"class extends an array", "class A extends Object[] {}", "351 can't inherit from final java.lang.Object[] @1:17\n"},
        {"class implements an array", "class A implements Runnable[] {}", "453 not an interface @1:20\n"},
        // Invalid programs that were accepted.
        {"string literal cast to an interface", "class A { Object m() { return (Runnable) \"s\"; } }",
         "364 cannot cast java.lang.String to java.lang.Runnable @1:31\n"},
        {"blank static final never assigned", "class A { static final int X; }",
         "553 variable X might not have been initialized @1:28\n"},
        {"array of void: field", "class A { void[] x; }", "358 'void' type not allowed here @1:11\n"},
        {"array of void: local", "class A { void m() { void[] x; } }", "358 'void' type not allowed here @1:22\n"},
        {"array of void: parameter", "class A { void m(void[] x) { } }", "358 'void' type not allowed here @1:18\n"},
        {"array of void: result", "class A { void[] m() { return null; } }", "358 'void' type not allowed here @1:11\n"},
    };
    for (const Case& c : cases) check(c);
}

// A statement or member whose text drew a syntax error is still attributed,
// but reports nothing more; faults elsewhere in the unit are still reported.
TEST_F(DiagToolTest, SyntaxErrorsDrawNoFollowUps) {
    const Case cases[] = {
        {"missing comma between arguments", "class A { void f(int a, int b) {} void m() { f(1 2); } }",
         "200 ')' expected @1:50\n"},
        {"method body left open", "class A { void m() { int x = 1;\n  void n() {} }",
         "200 ';' expected @2:9\n200 '}' expected @2:16\n"},
        {"statement in a class body", "class A { System.out.println(\"x\"); }",
         "215 invalid method declaration; return type required @1:29\n203 illegal start of type @1:30\n"},
        {"commas in a for header", "class A { void m() { for (int i = 0, i < 10, i++) { } } }", "200 ';' expected @1:40\n"},
        {"bracket left open", "class A { void m() { int[] a = new int[3]; a[3 = 1; } }", "200 ']' expected @1:51\n"},
        {"case outside a switch", "class A { void m() { case 1: ; } }", "213 'case' outside of switch @1:22\n"},
        {"default label outside a switch, members after it checked",
         "class A { void m(int x) { x = 0; default: x = 1; x = 2; } void n() { undef = 1; } }",
         "213 'default' outside of switch @1:34\n300 variable undef not found in class A @1:70\n"},
        {"type name as a statement", "class A { void m() { String; } }", "207 not an expression statement @1:22\n"},
        {"other statements still checked", "class A { void m(boolean b) { if (b) { f(1 2); } int s = \"x\"; } void f(int a) {} }",
         "200 ')' expected @1:44\n354 incompatible types; found: java.lang.String, required: int @1:58\n"},
        {"other members still checked", "class A { void m() { int x = 1 }\n  void n() { undef = 2; } }",
         "200 ';' expected @1:32\n300 variable undef not found in class A @2:14\n"},
    };
    for (const Case& c : cases) check(c);
}

// A blank static final assigned in the class initialiser is valid; one that a
// class initialiser leaves unassigned is reported by the initialiser's check,
// at the field.
TEST_F(DiagToolTest, BlankStaticFinals) {
    JvmProgram ok;
    ok.write("A.java",
             "class A { static final int X; static { X = 2; }\n"
             "  public static void main(String[] a) { System.out.println(X); } }\n");
    EXPECT_EQ(ok.expectSameAsJavac("A"), "2\n");

    check({"left unassigned by the class initialiser",
           "class A { static final int X; static int y = f(); static int f() { return 1; } }",
           "553 variable X might not have been initialized @1:28\n"});
}

}  // namespace
}  // namespace compiler::test
