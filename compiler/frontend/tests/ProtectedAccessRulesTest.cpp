// Protected members and constructors of another package's class, used from
// its subclasses and their inner, local and anonymous classes: which uses the
// compiler accepts, and what the accepted ones print when they run with
// -Xverify:all (the JVM's own protected check sees a wrong qualifying type or
// a missing access method).
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using FilesReject = rules::FilesReject;
using FilesRuns = rules::FilesRuns;

class ProtectedAccessRulesTest : public rules::RuleTableTest {};

// Instance and static members side by side, overloads of both kinds.
constexpr const char* kBase =
    "package p1;\n"
    "public class C {\n"
    "    protected int f = 1;\n"
    "    protected static int sf = 2;\n"
    "    protected int m() { return 3; }\n"
    "    protected static int sm() { return 4; }\n"
    "    protected int o(int x) { return 5; }\n"
    "    protected static int o(long x) { return 6; }\n"
    "    protected static int q(int x) { return 7; }\n"
    "    protected int q(long x) { return 8; }\n"
    "}\n";

// Through a type name, a protected instance member of another package is
// reached only where the named type is the using class or a subclass of it,
// as through an expression; its static overload then serves the call.
TEST_F(ProtectedAccessRulesTest, InstanceMembersThroughATypeName) {
    check(FilesRuns{"the static overload is chosen through the superclass's name",
                    {{"p1/C.java", kBase},
                     {"A.java",
                      "public class A extends p1.C {\n"
                      "    int g() { return p1.C.o(1) * 10 + C2.o(2); }\n"
                      "    class In { int k() { return A.sm() + p1.C.o(6); } }\n"
                      "    public static void main(String[] a) {\n"
                      "        A x = new A();\n"
                      "        System.out.println(x.g() + \" \" + new B().h() + \" \" + x.new In().k());\n"
                      "    }\n"
                      "}\n"
                      "class B extends A { int h() { return A.o(3) * 100 + p1.C.q(4) * 10 + A.q(5); } }\n"
                      "class C2 extends p1.C { }\n"}},
                    "66 677 10\n"});
    check(FilesReject{"no static member beside it",
                      {{"p1/C.java", kBase},
                       {"A.java",
                        "public class A extends p1.C {\n"
                        "    int g() { return p1.C.m() + p1.C.f; }\n"
                        "    static int h() { return C2.m(); }\n"
                        "    int k() { return A.m() + A.f + A.o(1); }\n"
                        "    static class B extends A { int n() { return A.m() + B.q(1L); } }\n"
                        "}\n"
                        "class C2 extends p1.C { int n() { return A.m() + A.q(1L) + C2.m(); } }\n"}},
                      "306 method m() has protected access in class p1.C @2\n"
                      "306 variable f has protected access in class p1.C @2\n"
                      "306 method m() has protected access in class p1.C @3\n"
                      "308 non-static method m() cannot be referenced from a static context @4\n"
                      "312 cannot make a static reference to non-static variable f @4\n"
                      "308 non-static method o(int) cannot be referenced from a static context @4\n"
                      "308 non-static method m() cannot be referenced from a static context @5\n"
                      "308 non-static method q(long) cannot be referenced from a static context @5\n"
                      "306 method m() has protected access in class p1.C @7\n"
                      "306 method q(long) has protected access in class p1.C @7\n"
                      "308 non-static method m() cannot be referenced from a static context @7\n"});
}

// Fields, methods, constructors and member classes of the superclass, and of
// classes from the stub archive, through the using class and its subclasses:
// from inner, local and anonymous classes each use goes through an access
// method of the subclass, which the JVM lets touch them.
constexpr const char* kMembers =
    "package p1;\n"
    "public class C implements Cloneable {\n"
    "    protected int f = 1;\n"
    "    protected long g = 10L;\n"
    "    protected String s = \"s\";\n"
    "    protected static int sf = 2;\n"
    "    protected int m() { return 3; }\n"
    "    protected C() { }\n"
    "    protected C(int x) { f = x; }\n"
    "    protected class I { protected I() { } public int v() { return f + 100; } }\n"
    "    protected static class N { public int v() { return 12; } }\n"
    "}\n";

TEST_F(ProtectedAccessRulesTest, SubclassesAndTheirInnerClassesReachThem) {
    check(FilesRuns{"reads, stores and calls through the subclass, its outer instance and qualified super",
                    {{"p1/C.java", kMembers},
                     {"A.java",
                      "public class A extends p1.C {\n"
                      "    A() { super(4); }\n"
                      "    protected int m() { return 30; }\n"
                      "    class In {\n"
                      "        String go(A x, B y) throws Exception {\n"
                      "            x.f += 2; y.g <<= 2; y.s += \"t\"; A.this.f++; A.super.g--;\n"
                      "            return x.f + \" \" + y.g + \" \" + y.s + \" \" + f + \" \" + A.super.m() + \" \" + y.m() + \" \" + sf++;\n"
                      "        }\n"
                      "    }\n"
                      "    String local() {\n"
                      "        class L { int r(B b) { return b.f + new p1.C(5) { int h() { return f + this.m(); } }.h(); } }\n"
                      "        return \"\" + new L().r(new B()) + \" \" + new Object() { String r() { return \"\" + A.this.new K().v(); } }.r();\n"
                      "    }\n"
                      "    class K extends p1.C.I { K() { A.this.super(); } }\n"
                      "    public static void main(String[] a) throws Exception {\n"
                      "        A x = new A();\n"
                      "        System.out.println(x.new In().go(x, new B()));\n"
                      "        System.out.println(x.local());\n"
                      "        A[] arr = { x };\n"
                      "        Object c = x.clone();\n"
                      "        System.out.println(arr.clone().getClass().getName() + \" \" + (c != x) + \" \" + ((A) c).f + \" \" + new N() { }.v());\n"
                      "        java.util.Vector v = new V();\n"
                      "        System.out.println(((V) v).count());\n"
                      "    }\n"
                      "}\n"
                      "class B extends A {\n"
                      "    protected int m() { return 40; }\n"
                      "}\n"
                      "class V extends java.util.Vector {\n"
                      "    int count() {\n"
                      "        addElement(\"e\");\n"
                      "        return new Object() { int c() { modCount++; elementCount += 0; return elementCount * 10 + V.this.elementData.length; } }.c();\n"
                      "    }\n"
                      "}\n"}},
                    "7 40 st 7 3 40 2\n12 107\n[LA; true 7 12\n20\n"});
    check(FilesReject{"through the superclass, a sibling, Object, an interface; and an inner class's own this",
                      {{"p1/C.java", kMembers},
                       {"R.java",
                        "public class R extends p1.C {\n"
                        "    void t(p1.C c, B2 b, Object o, java.util.List l, java.util.Vector v) throws Throwable {\n"
                        "        c.f = 1;\n"
                        "        b.m();\n"
                        "        new p1.C();\n"
                        "        o.clone();\n"
                        "        new Object().clone();\n"
                        "        this.new I();\n"
                        "        v.elementCount++;\n"
                        "        l.finalize();\n"
                        "    }\n"
                        "    class In { int r() { return this.f + In.this.m(); } }\n"
                        "    static int s(R r) { return f + r.f + super.f; }\n"
                        "}\n"
                        "class B2 extends p1.C { }\n"}},
                      "306 variable f has protected access in class p1.C @3\n"
                      "306 method m() has protected access in class p1.C @4\n"
                      "306 constructor C() has protected access in class p1.C @5\n"
                      "306 method clone() has protected access in class java.lang.Object @6\n"
                      "306 method clone() has protected access in class java.lang.Object @7\n"
                      "306 constructor I() has protected access in class p1.C.I @8\n"
                      "306 variable elementCount has protected access in class java.util.Vector @9\n"
                      "306 method finalize() has protected access in class java.lang.Object @10\n"
                      "300 variable f not found in class R.In @12\n"
                      "300 method m() not found in class R.In @12\n"
                      "308 non-static variable f cannot be referenced from a static context @13\n"
                      "303 'super' cannot be referenced from a static context @13\n"});
}

// Declared in a class of package access behind the public superclass: every
// use names the subclass or the public superclass, never the hidden class,
// whose name the JVM would refuse outside its package.
TEST_F(ProtectedAccessRulesTest, MembersOfAHiddenSuperclass) {
    check(FilesRuns{"fields, statics, super calls, from inner and anonymous classes and a sub-subclass",
                    {{"p1/H.java",
                      "package p1;\n"
                      "class H {\n"
                      "    protected int h = 1;\n"
                      "    protected static int sh = 2;\n"
                      "    protected int hm() { return 3; }\n"
                      "    protected static int shm() { return 4; }\n"
                      "    protected class HI { public int v() { return 5; } }\n"
                      "}\n"},
                     {"p1/C.java", "package p1;\n"
                      "public class C extends H { public C() { } }\n"},
                     {"p2/S.java",
                      "package p2;\n"
                      "public class S extends p1.C {\n"
                      "    String go() {\n"
                      "        h++; this.h += 2; super.h--; sh++;\n"
                      "        return h + \" \" + super.hm() + \" \" + hm() + \" \" + shm() + \" \" + S.shm() + \" \" + p1.C.shm() + \" \" + p1.C.sh + \" \" + new In().r() + \" \" + new Object() { int k() { return S.super.hm() + S.this.h + sh++ + shm(); } }.k();\n"
                      "    }\n"
                      "    class In { int r() { h += 10; return h + S.super.h + hm() + S.super.hm() + sh + shm() + S.this.h; } }\n"
                      "    public static void main(String[] a) { System.out.println(new S().go()); System.out.println(new SS().go2()); }\n"
                      "}\n"
                      "class SS extends S { String go2() { return \"\" + super.hm() + h + new Object() { int k() { return SS.super.hm() + SS.this.h; } }.k(); } }\n"},
                     {"A.java", "public class A { public static void main(String[] a) { p2.S.main(a); } }\n"}},
                    "3 3 3 4 4 4 3 52 23\n314\n"});
    // The subclass hides the field: its inner class's access methods name the
    // field through the public superclass, not the package-access one.
    check(FilesRuns{"a field hidden by the subclass, through U.super from an inner class",
                    {{"p1/H.java", "package p1;\nclass H { protected int f = 1; protected static int sf = 2; }\n"},
                     {"p1/C.java", "package p1;\npublic class C extends H { }\n"},
                     {"p2/U.java",
                      "package p2;\n"
                      "public class U extends p1.C {\n"
                      "    int f = 22;\n"
                      "    class In {\n"
                      "        String r() { return (++U.super.f) + \" \" + (U.super.f += 3) + \" \" + (U.super.f++) + \" \" + U.super.f + \" \" + (U.super.f = 7) + \" \" + (U.super.sf += 1); }\n"
                      "    }\n"
                      "    public static void main(String[] a) { U u = new U(); System.out.println(u.new In().r() + \" \" + u.f); }\n"
                      "}\n"},
                     {"A.java", "public class A { public static void main(String[] a) { p2.U.main(a); } }\n"}},
                    "2 5 5 6 7 3 22\n"});
}

// A protected member type of another package's class is reached by its simple
// name from every class nested in the subclass, inner, static, local and
// anonymous: it is found there, not a class of that name of the using
// package or of java.lang further out; outside a subclass it is refused.
TEST_F(ProtectedAccessRulesTest, MemberTypesBySimpleNameInNestedClassesOfASubclass) {
    const char* base = "package p1;\npublic class C {\n"
                       "    protected static class N { public N() { } }\n"
                       "    protected interface Runtime { }\n"
                       "}\n";
    check(FilesRuns{"inner, static, local and anonymous classes of the subclass",
                    {{"p1/C.java", base},
                     {"N.java", "class N { }\n"},
                     {"A.java",
                      "public class A extends p1.C {\n"
                      "    class In { String r() { return new N().getClass().getName() + \" \" + Runtime.class.getName(); } }\n"
                      "    static class SN implements Runtime { String r() { N n = null; return SN.class.getInterfaces()[0].getName(); } }\n"
                      "    static String local() {\n"
                      "        class L { Class r() { return N.class; } }\n"
                      "        return new L().r().getName() + \" \" + new Object() { public String toString() { return Runtime.class.getName(); } };\n"
                      "    }\n"
                      "    public static void main(String[] a) {\n"
                      "        System.out.println(new A().new In().r());\n"
                      "        System.out.println(new SN().r() + \" \" + local());\n"
                      "    }\n"
                      "}\n"}},
                    "p1.C$N p1.C$Runtime\np1.C$Runtime p1.C$N p1.C$Runtime\n"});
    check(FilesReject{"a nested class of a class that is no subclass",
                      {{"p1/C.java", base},
                       {"A.java", "public class A {\n    class In extends p1.C { }\n    class J {\n        p1.C.N n; } }\n"}},
                      "306 class p1.C.N has protected access in class p1.C @4\n"});
}

}  // namespace
}  // namespace compiler::test
