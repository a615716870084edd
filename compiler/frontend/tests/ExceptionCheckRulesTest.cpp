// Rules of checked exceptions, checked through the compiler tool: what a
// try statement discards, and what an implementation must answer to when a
// method reaches its class along several paths. Tables of programs it must
// refuse (message numbers and lines), accept, or run as the rule says.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;
using Accept = rules::SourceAccept;

// Adds nothing to its base; it gives the tests below their own suite name in gtest. Within a test,
// the refused and accepted programs are near twins, so a change that makes the compiler too strict
// shows in one table and one that makes it too lax shows in the other.
class ExceptionCheckRulesTest : public rules::RuleTableTest {};

#define EXC "class E1 extends Exception { } class E3 extends Exception { } "

// A finally block that cannot complete normally discards what the catch
// blocks throw, as it does what the try block throws: a throw, a call or a
// rethrow there needs no handler. One that may complete keeps them.
TEST_F(ExceptionCheckRulesTest, FinallyThatCannotCompleteDiscardsWhatTheCatchBlocksThrow) {
    // Each newline sits just before the statement or clause to be reported, so that @2 can mean
    // nothing else. In the first row the if may fall through, so E3 survives. In the second E3 is
    // discarded and only the E1 of the finally block needs a handler. In the third the inner
    // return discards E3, which leaves the outer catch with nothing to catch.
    const Reject rejects[] = {
        {"finally that may complete",
         EXC "class A { static void v() throws E1 { } void m(boolean b) { try { v(); } catch (E1 e) {\n throw new E3(); } finally { if (b) return; } } }",
         "360 unreported exception: E3; must be caught or declared to be thrown @2\n"},
        {"what the finally block throws itself",
         EXC "class A { static void v() throws E1 { } void m() { try { v(); } catch (E1 e) { throw new E3(); } finally {\n throw new E1(); } } }",
         "360 unreported exception: E1; must be caught or declared to be thrown @2\n"},
        {"an outer catch of what is discarded",
         EXC "class A { static void v() throws E1 { } void m() { try { try { v(); } catch (E1 e) { throw new E3(); } finally { return; } }\n catch (E3 x) { } } }",
         "556 exception E3 is never thrown in the corresponding try block @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    // No method, constructor or initialiser here declares E1 or E3, so a row compiles only if the
    // discard is recognised. The rows vary how the finally block is left (return, break, throw,
    // continue) and where the exception comes from. In the last row it comes from a constructor
    // nobody wrote: that of the anonymous class, which throws what B() declares. Its try block is
    // empty, which is legal because RuntimeException is unchecked.
    const Accept accepts[] = {
        {"throw, return", EXC "class A { static void v() throws E1 { } void m() { try { v(); } catch (E1 e) { throw new E3(); } finally { return; } } }"},
        {"call, return",
         EXC "class A { static void v() throws E1 { } static void w() throws E3 { } void m() { try { v(); } catch (E1 e) { w(); } finally { return; } } }"},
        {"rethrow, break",
         EXC "class A { static void v() throws E1 { } void m() { for (;;) { try { v(); } catch (E1 e) { throw e; } finally { break; } } } }"},
        {"unchecked throw from finally",
         EXC "class A { static void v() throws E1 { } void m() { try { v(); } catch (E1 e) { throw new E3(); } finally { throw new Error(); } } }"},
        {"in a constructor", EXC "class A { static void v() throws E1 { } A() { try { v(); } catch (E1 e) { throw new E3(); } finally { return; } } }"},
        {"in an initialiser, continue",
         EXC "class A { static void v() throws E1 { } { for (int i = 0; i < 2; i++) { try { v(); } catch (E1 e) { throw new E3(); } finally { continue; } } } }"},
        {"creation of an anonymous class",
         EXC "class B { B() throws E3 { } }\nclass A { void m() { try { } catch (RuntimeException e) { new B() { }; } finally { return; } } }"},
    };
    for (const Accept& c : accepts) check(c);
    // For m(0), pass i = 0 starts to return 0, but the finally block continues the loop; pass i =
    // 1 starts to return 1 and the finally block returns 10 + 1 = 11 instead. For m(1), each pass
    // throws E1 and then E3 from the catch block; the continue drops the first E3 and the return
    // drops the second, so the result is again 11.
    rules::expectRuns("catch block discarded by its finally block",
                      EXC "class A { static int m(int k) { for (int i = 0; ; i++) { try { if (k > 0) throw new E1(); return i; }\n"
                          " catch (E1 e) { throw new E3(); } finally { if (i < 1) continue; return 10 + i; } } }\n"
                          " public static void main(String[] a) { System.out.println(m(0) + \" \" + m(1)); } }",
                      "11 11\n");
}

// A catch clause hidden by an earlier one never runs: what its block throws
// leaves nothing for an enclosing catch clause.
TEST_F(ExceptionCheckRulesTest, HiddenCatchClauseThrowsNothing) {
    const Reject rejects[] = {
        {"rethrow in a hidden clause",
         EXC "class A { static void v() throws E1 { } void m() { try {\n try { v(); } catch (Throwable t) { } catch (E1 e) { throw e; } }\n"
             " catch (E1 x) { } } }",
         "551 catch is unreachable @2\n556 exception E1 is never thrown in the corresponding try block @3\n"},
    };
    for (const Reject& c : rejects) check(c);
    // The same shape with RuntimeException first, which does not cover E1. The second clause can
    // run, so its rethrow reaches the outer catch and justifies it.
    const Accept accepts[] = {
        {"rethrow in a clause that is not hidden",
         EXC "class A { static void v() throws E1 { } void m() { try { try { v(); } catch (RuntimeException t) { } catch (E1 e) { throw e; } }\n"
             " catch (E1 x) { } } }"},
    };
    for (const Accept& c : accepts) check(c);
}

// A class that inherits abstract methods of one signature from its
// superclass and from interfaces, or from two interfaces, inherits them all:
// a subclass's implementation answers to every throws clause, and a call
// through the class throws only what all of them allow.
TEST_F(ExceptionCheckRulesTest, ImplementationAnswersToEveryInheritedAbstractMethod) {
    const char* more = "463 method m() in class D cannot implement method m() in interface I, implemented method does not throw E1 @3\n";
    const Reject rejects[] = {
        {"interface method throws nothing",
         EXC "abstract class P { public abstract void m() throws E1; } interface I { void m(); } abstract class C extends P implements I { }\n"
             "class D extends C {\n public void m() throws E1 { } }",
         more},
        {"interface method throws another class",
         EXC "abstract class P { public abstract void m() throws E1, E3; } interface I { void m() throws E3; }\n"
             "abstract class C extends P implements I { } class D extends C {\n public void m() throws E1 { } }",
         more},
        {"interface reached through another interface",
         EXC "abstract class P { public abstract void m() throws Exception; } interface I0 { void m(); } interface I extends I0 { }\n"
             "abstract class C extends P implements I { } class D extends C {\n public void m() throws E1 { } }",
         "463 method m() in class D cannot implement method m() in interface I0, implemented method does not throw E1 @3\n"},
        {"two interfaces of an abstract class, no superclass method",
         EXC "interface I { void m() throws E1; } interface J { void m() throws E3; }\n"
             "abstract class C implements I, J { } class D extends C {\n public void m() throws E1 { } }",
         "463 method m() in class D cannot implement method m() in interface J, implemented method does not throw E1 @3\n"},
        {"two interfaces",
         EXC "abstract class P { public abstract void m() throws Throwable; } interface I { void m() throws Exception; }\n"
             "interface J { void m() throws E3; } abstract class C extends P implements I, J { } class D extends C {\n"
             " public void m() throws E1 { } }",
         "463 method m() in class D cannot implement method m() in interface J, implemented method does not throw E1 @3\n"},
    };
    for (const Reject& c : rejects) check(c);
    // In the first row k() needs no handler, because E1 is allowed by P but not by I. In the
    // third, E1 and E3 have nothing in common, so the unqualified call to m() throws nothing
    // checked. The last row passes although neither clause names IllegalStateException, since
    // unchecked exceptions are outside the check.
    const Accept accepts[] = {
        {"implementation throws nothing",
         EXC "abstract class P { public abstract void m() throws E1; } interface I { void m(); } abstract class C extends P implements I { }\n"
             "class D extends C { public void m() { } void k(C c) { c.m(); } }"},
        {"superclass method throws less",
         EXC "abstract class P { public abstract void m() throws E1; } interface I { void m() throws Exception; }\n"
             "abstract class C extends P implements I { } class D extends C { public void m() throws E1 { } }"},
        {"call through the abstract class throws what both allow",
         EXC "abstract class P { public abstract void m() throws E1; } interface I { void m() throws E3; }\n"
             "abstract class C extends P implements I { void k() { m(); } }"},
        {"unchecked exceptions",
         EXC "abstract class P { public abstract void m() throws RuntimeException, Error; } interface I { void m(); }\n"
             "abstract class C extends P implements I { } class D extends C { public void m() throws IllegalStateException { } }"},
    };
    for (const Accept& c : accepts) check(c);
    // All three calls reach D.m(), whatever the static type, and each prints "D " with its
    // trailing space. Only the call through P can throw E1 by its declared type, and main declares
    // E1 for that one.
    rules::expectRuns("calls through the superclass, the interface and the abstract class",
                      EXC "abstract class P { public abstract void m() throws E1; } interface I { void m(); }\n"
                          "abstract class C extends P implements I { } class D extends C { public void m() { System.out.print(\"D \"); } }\n"
                          "class A { public static void main(String[] a) throws E1 { C c = new D(); c.m(); ((I) c).m(); ((P) c).m();\n"
                          " System.out.println(); } }",
                      "D D D \n");
}

// A rethrown catch parameter throws its declared type, whatever the try
// block can throw and whether or not the parameter is final; a class below
// Throwable but outside Exception and Error is checked, and a catch of
// Exception or Error neither covers it nor is covered by it.
TEST_F(ExceptionCheckRulesTest, RethrowAndThrowableSubclassesAreCheckedByDeclaredType) {
    const char* decls = "class E1 extends Exception { } class T extends Throwable { }\n";
    // m() declares E1, all that v() can throw, so the error can come only from the declared type
    // Exception. The more precise rethrow analysis of Java 7 would accept this program.
    std::string rethrowBroad = std::string(decls) +
        "class A { static void v() throws E1 { } void m() throws E1 { try { v(); } catch (Exception e) {\n throw e; } } }";
    // Nothing checked is thrown in the try block, yet a catch of Throwable is legal there because
    // it also covers unchecked exceptions; the rethrow still counts as Throwable.
    std::string rethrowThrowable = std::string(decls) +
        "class A { void m() { try { System.out.println(); } catch (Throwable t) {\n throw t; } } }";
    // Differs from rethrowBroad only in the final modifier, and expects the same message.
    std::string rethrowFinal = std::string(decls) +
        "class A { static void v() throws E1 { } void m() throws E1 { try { v(); } catch (final Exception e) {\n throw e; } } }";
    // The throws clause of m() is as broad as Exception and still does not cover T, which is its
    // sibling under Throwable.
    std::string throwableUndeclared = std::string(decls) +
        "class A { static void w() throws T { } void m() throws Exception {\n w(); } }";
    // The E1 of v() is covered by the throws clause, so the catch of T is the only thing left to
    // report: being checked, T may be caught only where the try block can throw it.
    std::string throwableNeverThrown = std::string(decls) +
        "class A { static void v() throws E1 { } void m() throws Exception { try { v(); }\n catch (T t) { } } }";
    // Both clauses are legal, since each covers unchecked exceptions, but T passes by both and m()
    // declares nothing.
    std::string throwablePastExceptionAndError = std::string(decls) +
        "class A { static void w() throws T { } void m() { try {\n w(); } catch (Exception e) { } catch (Error e) { } } }";
    // The c_str() pointers are valid only while the strings above live unchanged. Those are named
    // locals declared before the table, so they outlive it and the loop that reads it.
    const Reject rejects[] = {
        {"rethrow of a parameter broader than the try block",
         rethrowBroad.c_str(), "360 unreported exception: java.lang.Exception; must be caught or declared to be thrown @3\n"},
        {"rethrow of a Throwable parameter around unchecked code",
         rethrowThrowable.c_str(), "360 unreported exception: java.lang.Throwable; must be caught or declared to be thrown @3\n"},
        {"rethrow of a final parameter",
         rethrowFinal.c_str(), "360 unreported exception: java.lang.Exception; must be caught or declared to be thrown @3\n"},
        {"Throwable subclass not covered by Exception",
         throwableUndeclared.c_str(), "360 unreported exception: T; must be caught or declared to be thrown @3\n"},
        {"Throwable subclass never thrown", throwableNeverThrown.c_str(),
         "556 exception T is never thrown in the corresponding try block @3\n"},
        {"Throwable subclass past catches of Exception and Error",
         throwablePastExceptionAndError.c_str(), "360 unreported exception: T; must be caught or declared to be thrown @3\n"},
    };
    for (const Reject& c : rejects) check(c);
    // With k = 0 nothing is thrown and "n " is printed. With k = 1, m() prints "c " and rethrows;
    // the catch of Exception does not match a T, so the Throwable clause prints the class name.
    // m() has to declare Throwable, although w() throws only T, because the parameter is declared
    // so.
    rules::expectRuns("rethrow declared as the parameter's type",
                      "class T extends Throwable { }\n"
                      "class A { static void w(int k) throws T { if (k > 0) throw new T(); }\n"
                      " static void m(int k) throws Throwable { try { w(k); } catch (Throwable t) { System.out.print(\"c \"); throw t; } }\n"
                      " public static void main(String[] a) { for (int k = 0; k < 2; k++) try { m(k); System.out.print(\"n \"); }\n"
                      " catch (Exception e) { System.out.print(\"e \"); } catch (Throwable t) { System.out.print(t.getClass().getName()); }\n"
                      " System.out.println(); } }",
                      "n c T\n");
}

// An interface has the public methods of Object as members, not the
// protected clone and finalize: it may declare them with any throws clause
// and result, and a call through an interface that inherits several of them
// throws only what all of them allow. Public ones keep Object's rules.
TEST_F(ExceptionCheckRulesTest, InterfaceMethodsAnswerOnlyToPublicMethodsOfObject) {
    const Reject rejects[] = {
        {"public method of Object with a broader throws clause",
         "interface I {\n int hashCode() throws Exception; } class A { }",
         "462 method hashCode() in interface I cannot override method hashCode() in class java.lang.Object, overridden method does not throw java.lang.Exception @2\n"},
        {"call through the interface throws its throws clause",
         "interface I { Object clone() throws Exception; } interface J { Object clone(); } interface K extends I, J { }\n"
         "class A { void m(I i) {\n i.clone(); } void k(K k) { k.clone(); } }",
         "360 unreported exception: java.lang.Exception; must be caught or declared to be thrown @3\n"},
        {"a class cannot implement it by Object's protected method",
         "interface I { Object clone(); }\nclass A implements I { }",
         "459 method clone() in class java.lang.Object cannot implement method clone() in interface I with weaker access privileges, was public @2\n"},
    };
    for (const Reject& c : rejects) check(c);
    // The int results would clash with the Object and void results in Object if an interface had
    // those protected methods as members. In the last row Exception and IOException have
    // IOException in common, so that is all m() needs to declare.
    const Accept accepts[] = {
        {"clone with a checked exception", "interface I { Object clone() throws Exception; } class A { }"},
        {"clone and finalize with other results", "interface I { int clone(); void finalize() throws Exception; } interface J { int finalize(); }"},
        {"through a subinterface", "interface I { Object clone() throws java.io.IOException; } interface J extends I { } class A { }"},
        {"two interfaces: a call throws what both allow",
         "interface I { Object clone() throws Exception; } interface J { Object clone(); } interface K extends I, J { }\n"
         "class A { void m(K k) { k.clone(); } }"},
        {"two interfaces: finalize",
         "interface I { void finalize() throws Exception; } interface J { void finalize() throws java.io.IOException; }\n"
         "interface K extends I, J { } class A { void m(K k) throws java.io.IOException { k.finalize(); } }"},
    };
    for (const Accept& c : accepts) check(c);
    rules::expectRuns("a public clone called through the interface",
                      "interface I { Object clone() throws Exception; }\n"
                      "public class A implements I, Cloneable { int v = 3; public Object clone() throws CloneNotSupportedException { return super.clone(); }\n"
                      " public static void main(String[] a) throws Exception { I i = new A(); System.out.println(((A) i.clone()).v + \" \" + (i.clone() != i)); } }",
                      "3 true\n");
}

#undef EXC

}  // namespace
}  // namespace compiler::test
