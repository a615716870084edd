// Messages of names, creations and this/super met while whole units are
// compiled by the compiler tool: each case is one small source, compiled in
// process, and the expected message must be among what the tool printed.
#include <gtest/gtest.h>

#include <string>

#include "JvmProgram.h"

namespace compiler::test {
namespace {

// Feeds short Java sources, right and wrong uses mixed, to the compiler and compares the errors it
// reports with exact text. The test body walks a table and passes each source through the static
// helper, which builds a separate program and hands back the printed output; toolErrors then turns
// that into the string to compare. Cases share no state, so their order in the table is free.
class ExprMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from here and keeps the test body from running, so without the stubs
        // the test counts as skipped, not failed.
        if (!haveJdkStubs()) GTEST_SKIP() << "no stub library";
    }

    // Compiles one source; answers what the tool printed.
    static std::string compile(const std::string& text) {
        // A new program for each call keeps sources apart, which matters because they reuse class
        // names such as A and all go into A.java.
        JvmProgram prog;
        prog.write("A.java", text);
        std::string out;
        prog.compileWithOurs(out);
        return out;
    }
};


TEST_F(ExprMessageTest, NamesCreationAndSelf) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        // An inherited member hides one of an enclosing class: each simple use.
        {"class S { int x; int h() { return 0; } static class T { static int k = 1; } }\n"
         "class A { int x; int h() { return 1; } static class T { static int k = 2; }\n"
         "  class I extends S {\n"
         "    int f() { return x + this.x + x; }\n"
         "    int g() { return h() + T.k; }\n"
         "  }\n"
         "}\n",
         "316 variable x is inherited from class S and hides a variable of the same name in class A. An explicit `this' qualifier must be used to select the desired instance @4\n"
         "316 variable x is inherited from class S and hides a variable of the same name in class A. An explicit `this' qualifier must be used to select the desired instance @4\n"
         "316 method h() is inherited from class S and hides a method of the same name in class A. An explicit `this' qualifier must be used to select the desired instance @5\n"
         "318 type T is inherited from class S and hides a type of the same name in class A.  An explicit qualifier prefix must be used to name this type @5\n"},
        {"class A { class I {} }\nclass B { void m() { new A.I(); } }\n", "478 enclosing class A of class A.I is not in scope @2\n"},
        {"class A { class I {} static void m() { new I(); } }\n", "303 'this' cannot be referenced from a static context @1\n"},
        {"class A { class I {} }\nclass X extends A.I { X(String s) { s.super(); } }\n", "354 incompatible types; found: java.lang.String, required: A @2\n"},
        {"class P {}\nclass X extends P { X(String s) { s.super(); } }\n", "479 illegal qualifier; class P is not an inner class @2\n"},
        {"class A { static class N {} void m(A a) { a.new N(); } }\n", "479 illegal qualifier; class A.N is not an inner class @1\n"},
        {"class A { void m() { Object r = new Runnable(1) { public void run() {} }; } }\n", "477 anonymous class implements interface; cannot have arguments @1\n"},
        {"class A { class I { Object f() { return X.A.this; } } }\n", "300 X not found @1\n"},
        {"class A { int x; A(int y) {} A() { this(super.hashCode()); } }\n", "310 cannot reference super before superclass constructor has been called @1\n"},
        {"class A { static class N { Object f() { return A.this; } } }\n", "303 'A.this' cannot be referenced from a static context @1\n"},
        {"class A { void m() { int k = 1; Object o = new Object() { int g() { return k + k; } }; } }\n", "480 local variable k is accessed from within inner class; needs to be declared final @1\n"},
        {"class A { int a = b; int b = 1; void m() { int c = d; } int d = 2; }\n", "552 illegal forward reference @1\n"},
        {"class A { static final int K; static { A.K = 1; } }\n", "350 variable K is declared final; cannot be assigned @1\n"},
        {"class A { void m() { A a = null; a.new Missing(); int i = 0; i.new A(); } }\n", "300 class Missing not found in class A @1\n361 class required, but int found @1\n"},
    };
    // Equality covers the whole string, so an extra, missing or reordered message fails the case.
    // EXPECT_EQ lets the loop go on after a failure, and the streamed source shows which case
    // broke.
    for (const Case& c : cases) EXPECT_EQ(toolErrors(compile(c.source)), c.expected) << c.source;
}

}  // namespace
}  // namespace compiler::test
