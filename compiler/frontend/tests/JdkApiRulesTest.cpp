// Programs against the JDK's class library as the stub archive describes it:
// methods a class gets from an interface's default method are methods of the
// class; interfaces still show their abstract methods only.
// Rejects give message numbers and lines; runs use -Xverify:all.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Accept = rules::SourceAccept;
using Reject = rules::SourceReject;
using Runs = rules::SourceRuns;

class JdkApiRulesTest : public rules::RuleTableTest {};

// CRC32 and Adler32 once declared update(byte[]) themselves; the class
// library now inherits it from Checksum's default method. Called through the
// class (or a user subclass) it is found, and the JVM resolves the call to
// the default; through the interface it is unknown, as it was.
TEST_F(JdkApiRulesTest, AClassHasTheDefaultMethodsItInherits) {
    check(Runs{"through the class, a user subclass and beside the other overloads",
               "import java.util.zip.*;\n"
               "class A { static class Sum extends CRC32 {}\n"
               " public static void main(String[] a) { byte[] b = \"abc\".getBytes();\n"
               "  CRC32 c = new CRC32(); c.update(b);\n"
               "  Adler32 d = new Adler32(); d.update(b); d.update(b);\n"
               "  Sum s = new Sum(); s.update(b, 0, 1); s.update(b);\n"
               "  Checksum k = new CRC32(); k.update(b, 0, 3);\n"
               "  System.out.println(c.getValue() + \" \" + d.getValue() + \" \" + s.getValue() + \" \" + k.getValue()); } }",
               "891568578 135004749 1757140906 891568578\n"});
    check(Reject{"unknown through the interface; a subclass may not weaken its access",
                 "class A { void f(java.util.zip.Checksum k, byte[] b) { k.update(b); } }\n"
                 "class B extends java.util.zip.CRC32 { void update(byte[] b) {} }",
                 "300 method update(byte[]) not found in interface java.util.zip.Checksum @1\n"
                 "458 method update(byte[]) in class B cannot override method update(byte[]) in class "
                 "java.util.zip.CRC32 with weaker access privileges, was public @2\n"});
}

// The class library overrides some methods with a narrower result type
// (JMenuBar's getUI() answers MenuBarUI over JComponent's ComponentUI,
// ArrayDeque's clone() itself over Object's). A subclass's method answers for
// its result to the nearest such method; access and the other checks still
// apply to every method it overrides.
TEST_F(JdkApiRulesTest, AnOverrideAnswersForItsResultToTheNearestLibraryMethod) {
    check(Accept{"the narrower result of the nearer method",
                 "class A extends javax.swing.JMenuBar { public javax.swing.plaf.MenuBarUI getUI() { return null; } }\n"
                 "class B extends java.util.ArrayDeque { public java.util.ArrayDeque clone() { return this; } }"});
    check(Reject{"the farther method's result, weaker access",
                 "class A extends javax.swing.JMenuBar { public javax.swing.plaf.ComponentUI getUI() { return null; } }\n"
                 "class B extends java.util.ArrayDeque { public Object clone() { return this; } }\n"
                 "class C extends javax.swing.JMenuBar { javax.swing.plaf.MenuBarUI getUI() { return null; } }",
                 "460 method getUI() in class A cannot override method getUI() in class javax.swing.JMenuBar with "
                 "different return type, was javax.swing.plaf.MenuBarUI @1\n"
                 "460 method clone() in class B cannot override method clone() in class java.util.ArrayDeque with "
                 "different return type, was java.util.ArrayDeque @2\n"
                 "458 method getUI() in class C cannot override method getUI() in class javax.swing.JMenuBar with "
                 "weaker access privileges, was public @3\n"
                 "458 method getUI() in class C cannot override method getUI() in class javax.swing.JComponent with "
                 "weaker access privileges, was public @3\n"});
}

}  // namespace
}  // namespace compiler::test
