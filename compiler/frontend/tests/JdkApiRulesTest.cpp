// Programs against the JDK's class library as the stub archive describes it:
// methods a class gets from an interface's default method are methods of the
// class, and so are those its bridges stand for; interfaces still show their
// abstract methods only.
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

// The class library still has the methods that erased code declared, such
// as String's compareTo(Object) beside compareTo(String), as bridges. They are
// methods of the classes: a call with an Object argument finds them (and a
// wrong argument fails in the cast inside), a String argument still chooses
// compareTo(String), a subclass overrides compareTo(Object) and calls the
// library's, and a bridge defines the abstract method it stands for.
TEST_F(JdkApiRulesTest, AClassHasTheErasedMethodsItsBridgesStandFor) {
    check(Runs{"compareTo(Object) on the comparable classes, overridden and sorted with",
               "import java.io.File; import java.math.*; import java.text.*; import java.util.*;\n"
               "class A { static StringBuffer out = new StringBuffer();\n"
               " static class Late extends Date { Late(long t) { super(t); }\n"
               "  public int compareTo(Object o) { return -super.compareTo(o); } }\n"
               " static void p(int n) { out.append(n < 0 ? '-' : n > 0 ? '+' : '0'); }\n"
               " public static void main(String[] a) { Object o;\n"
               "  o = \"b\"; p(\"a\".compareTo(o)); p(\"c\".compareTo(\"b\"));\n"
               "  o = new Integer(2); p(new Integer(1).compareTo(o)); o = new Long(2); p(new Long(3).compareTo(o));\n"
               "  o = new Short((short) 2); p(new Short((short) 2).compareTo(o));\n"
               "  o = new Byte((byte) 2); p(new Byte((byte) 1).compareTo(o));\n"
               "  o = new Double(2); p(new Double(1).compareTo(o)); o = new Float(2); p(new Float(1).compareTo(o));\n"
               "  o = new Character('b'); p(new Character('a').compareTo(o));\n"
               "  o = new BigInteger(\"2\"); p(new BigInteger(\"1\").compareTo(o));\n"
               "  o = new BigDecimal(\"2\"); p(new BigDecimal(\"3\").compareTo(o));\n"
               "  o = new File(\"b\"); p(new File(\"a\").compareTo(o)); o = new Date(2); p(new Date(1).compareTo(o));\n"
               "  Collator c = Collator.getInstance(Locale.US); o = c.getCollationKey(\"b\"); p(c.getCollationKey(\"a\").compareTo(o));\n"
               "  try { \"a\".compareTo((Object) new Integer(1)); } catch (ClassCastException e) { out.append(\" cast \"); }\n"
               "  Object[] d = { new Late(1), new Late(3), new Late(2) }; Arrays.sort(d);\n"
               "  for (int i = 0; i < d.length; i++) out.append(((Date) d[i]).getTime());\n"
               "  String[] s = { \"b\", \"C\", \"a\" };\n"
               "  Arrays.sort(s, new Comparator() { public int compare(Object x, Object y) { return ((String) y).compareTo(x); } });\n"
               "  out.append(' ').append(s[0]).append(s[1]).append(s[2]); System.out.println(out); } }",
               "-+-+0-----+--- cast 321 baC\n"});
    check(Runs{"RecursiveAction's setRawResult(Object) implements ForkJoinTask's",
               "class A extends java.util.concurrent.RecursiveAction {\n"
               " protected void compute() { System.out.println(\"ran\"); }\n"
               " public static void main(String[] a) { new A().invoke(); } }",
               "ran\n"});
}

}  // namespace
}  // namespace compiler::test
