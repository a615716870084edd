// What a compile still reports after a first fault: classes whose
// supertypes are not found, class files that are missing or cannot be read,
// creations and calls that are refused inside a try statement, and lexical
// faults in the token after a member or statement.
// Rejects give message numbers and lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Reject = rules::SourceReject;

class AfterFaultRulesTest : public rules::RuleTableTest {};

// Every supertype name of a header is looked up outside the class body, so
// each one not found is reported, however many the header names. Below such
// a class (subclasses, their member, local and anonymous classes, and users
// of it) a name found nowhere may be inherited from the missing class and is
// not reported; faults that do not depend on it still are.
TEST_F(AfterFaultRulesTest, MissingSupertypesAreEachReportedAndHideOnlyWhatTheyCouldDeclare) {
    check(Reject{"headers naming several missing types; classes below them",
                 "class A extends Missing implements AlsoMissing, Runnable { void n() { String s = 1; } }\n"
                 "class B extends A { void m() { foo(); int x = y; Thing t = null; this.z(); String s = 2; }\n"
                 " class In { void k() { baz(); Object o = new Object() { void w() { qux(); } }; } } }\n"
                 "interface I extends Gone, AlsoGone { }\n"
                 "class C implements I { void m() { int z = CONST; qux(); String s = 3; } }\n"
                 "class D { void u(A a, B b, I i) { a.gone(); int f = b.fld; i.g(); new A(1); String s = 4; } }",
                 "300 class Missing not found in class A @1\n"
                 "300 class AlsoMissing not found in class A @1\n"
                 "300 class Gone not found in interface I @4\n"
                 "300 class AlsoGone not found in interface I @4\n"
                 "354 incompatible types; found: int, required: java.lang.String @2\n"
                 "354 incompatible types; found: int, required: java.lang.String @5\n"
                 "354 incompatible types; found: int, required: java.lang.String @6\n"});
    check(Reject{"local, anonymous and member classes with missing supertypes",
                 "class A {\n"
                 " void m() {\n"
                 "  class L extends Missing1 { void f() { g(); String s = 1; } }\n"
                 "  Object o = new Missing2() { void h() { k(); } };\n"
                 "  L l = new L(); l.zz(); Object p = l;\n"
                 "  String t = 3;\n"
                 " }\n"
                 " static class N implements Gone3 { }\n"
                 " void n(N x) { x.q(); Runnable r = x; String u = 4; }\n"
                 "}\n"
                 "class B extends A.N { void z() { y(); } }",
                 "300 class Gone3 not found in class A.N @8\n"
                 "300 class Missing1 not found in local class L of method m() @3\n"
                 "300 class Missing2 not found in class A @4\n"
                 "354 incompatible types; found: int, required: java.lang.String @6\n"
                 "354 incompatible types; found: int, required: java.lang.String @9\n"});
    check(Reject{"a class below a missing one converts to Object and to any interface",
                 "class P extends Missing { }\n"
                 "class R extends P { }\n"
                 "interface J extends Gone { }\n"
                 "class A {\n"
                 " Object a(P p, R r, J j) { Object o = p; o = r; o = j; Object[] os = new P[1]; os = new R[0];"
                 " o = (Object) p; return p; }\n"
                 " void b() { Object o = new P() { }; o = new R() { }; o = new J() { }; }\n"
                 " void c(P p) { Runnable q = (Runnable) p; P p2 = (P) new Object(); boolean t = p instanceof Object;"
                 " synchronized (p) { } g(p); }\n"
                 " void g(Object o) { String s = o; }\n"
                 "}",
                 "300 class Missing not found in class P @1\n"
                 "300 class Gone not found in interface J @3\n"
                 "354 incompatible types; found: java.lang.Object, required: java.lang.String @8\n"});
}

// What a class below a missing supertype extends is unknown, but it is a
// class: it converts to no primitive type and to no array type, and takes no
// numeric or boolean operator.
TEST_F(AfterFaultRulesTest, AClassBelowAMissingSupertypeIsStillNoPrimitiveOrArray) {
    check(Reject{"conversions and operators of classes below missing ones",
                 "class P extends Missing { }\n"
                 "interface J extends Gone { }\n"
                 "class A {\n"
                 " void f(P p, J j) { int i = p; long l = j; boolean b = p; if (j) { } while (p) { }\n"
                 "  int[] a = p; Object[] os = j; char c = (char) p; p++; int s = -j; boolean n = !p; }\n"
                 " void g(P p, J j) { Object o = p; o = j; Runnable r = p; String t = \"\" + p + j; o = (P[]) new Object[0]; }\n"
                 "}",
                 "300 class Missing not found in class P @1\n"
                 "300 class Gone not found in interface J @2\n"
                 "354 incompatible types; found: P, required: int @4\n"
                 "354 incompatible types; found: J, required: long @4\n"
                 "354 incompatible types; found: P, required: boolean @4\n"
                 "354 incompatible types; found: J, required: boolean @4\n"
                 "354 incompatible types; found: P, required: boolean @4\n"
                 "354 incompatible types; found: P, required: int[] @5\n"
                 "354 incompatible types; found: J, required: java.lang.Object[] @5\n"
                 "364 cannot cast P to char @5\n"
                 "300 method ++(P) not found in class A @5\n"
                 "300 method -(J) not found in class A @5\n"
                 "300 method !(P) not found in class A @5\n"});
}

// A final class has no subclasses, so a class below a missing superclass,
// though it converts to any other class, converts to no final class: not
// in assignments, method arguments, casts or instanceof, whether the final
// class is a library one, the user's, read from a class file, or itself
// below a missing superclass.
TEST_F(AfterFaultRulesTest, AClassBelowAMissingSuperclassConvertsToNoFinalClass) {
    const char* header =
        "class P extends Missing { }\n"
        "final class F { }\n"
        "final class Q extends Gone { }\n"
        "class A {\n"
        " void take(String s) { }\n";
    const char* missing =
        "300 class Missing not found in class P @1\n"
        "300 class Gone not found in class Q @3\n";
    const struct {
        const char* name;
        const char* body;
        const char* faults;
    } rows[] = {
        {"final library classes",
         " void f(P p) { String s = p; Integer i = p; take(p); Object o = (String) p; boolean b = p instanceof Integer; }\n",
         "354 incompatible types; found: P, required: java.lang.String @6\n"
         "354 incompatible types; found: P, required: java.lang.Integer @6\n"
         "300 method take(P) not found in class A @6\n"
         "364 cannot cast P to java.lang.String @6\n"
         "365 cannot compare P with java.lang.Integer @6\n"},
        {"a final class of the user's", " void f(P p) { F f = p; Object o = (F) p; boolean b = p instanceof F; }\n",
         "354 incompatible types; found: P, required: F @6\n"
         "364 cannot cast P to F @6\n"
         "365 cannot compare P with F @6\n"},
        {"a final class below a missing superclass",
         " void f(P p, Q q) { String s = q; take(q); Object o = (Integer) q; boolean b = q instanceof String;\n"
         "  q = p; o = (P) \"\"; }\n",
         "354 incompatible types; found: Q, required: java.lang.String @6\n"
         "300 method take(Q) not found in class A @6\n"
         "364 cannot cast Q to java.lang.Integer @6\n"
         "365 cannot compare Q with java.lang.String @6\n"
         "354 incompatible types; found: P, required: Q @7\n"
         "364 cannot cast java.lang.String to P @7\n"},
        {"what stays allowed",
         " Object f(P p, Q q, Thread t, Runnable r) { t = p; t = q; p = q; r = p; r = q; Object o = (Thread) p;\n"
         "  q = (Q) t; q = (Q) r; p = (P) t; boolean b = q instanceof Thread || p instanceof Runnable;\n"
         "  q = (Q) p; b = p instanceof Q; F f = (F) new Object(); String s = (String) (Object) p;\n"
         "  take(\"\" + p + q); return q; }\n",
         ""},
    };
    for (const auto& row : rows) {
        std::string src = std::string(header) + row.body + "}";
        std::string expected = std::string(missing) + row.faults;
        check(Reject{row.name, src.c_str(), expected.c_str()});
    }
    rules::expectRejectedFromClassFiles(
        "a final class read from a class file", {{"Fin.java", "public final class Fin { }"}},
        "class P extends Missing { }\n"
        "class A { void f(P p) { Fin f = p; Object o = (Fin) p; boolean b = p instanceof Fin; } }",
        "300 class Missing not found in class P @1\n"
        "354 incompatible types; found: P, required: Fin @2\n"
        "364 cannot cast P to Fin @2\n"
        "365 cannot compare P with Fin @2\n");
}

// A missing type named after implements, or after extends in an
// interface, is some interface: what stands below it converts to Object and
// to any interface, but to no other class, in assignments, method arguments,
// casts and instanceof, as an interface does.
TEST_F(AfterFaultRulesTest, AMissingSuperinterfaceConvertsOnlyToInterfacesAndObject) {
    const char* header =
        "interface J extends Gone { }\n"
        "class N implements Gone2 { }\n"
        "class A {\n"
        " void take(String s) { }\n";
    const char* missing =
        "300 class Gone not found in interface J @1\n"
        "300 class Gone2 not found in class N @2\n";
    const struct {
        const char* name;
        const char* body;
        const char* faults;
    } rows[] = {
        {"assignment to a class",
         " void f(J j, N n) { String s = j; s = n; Thread t = j; Integer i = n; }\n",
         "354 incompatible types; found: J, required: java.lang.String @5\n"
         "354 incompatible types; found: N, required: java.lang.String @5\n"
         "354 incompatible types; found: J, required: java.lang.Thread @5\n"
         "354 incompatible types; found: N, required: java.lang.Integer @5\n"},
        {"method argument", " void f(J j, N n) { take(j); take(n); }\n",
         "300 method take(J) not found in class A @5\n"
         "300 method take(N) not found in class A @5\n"},
        {"cast to a final class and from one",
         " void f(J j, String s) { Object o = (String) j; o = (Integer) j; o = (J) s; }\n",
         "364 cannot cast J to java.lang.String @5\n"
         "364 cannot cast J to java.lang.Integer @5\n"
         "364 cannot cast java.lang.String to J @5\n"},
        {"instanceof a final class", " boolean f(J j) { return j instanceof String; }\n",
         "365 cannot compare J with java.lang.String @5\n"},
        {"what stays allowed",
         " Object f(J j, N n, Object o) { Runnable r = j; r = n; J[] js = new J[0]; Object[] os = js; Cloneable c = n;\n"
         "  Thread t = (Thread) j; r = (Runnable) j; j = (J) o; j = (J) r; n = (N) j; boolean b = j instanceof Thread;\n"
         "  take(\"\" + j); return j; }\n",
         ""},
    };
    for (const auto& row : rows) {
        std::string src = std::string(header) + row.body + "}";
        std::string expected = std::string(missing) + row.faults;
        check(Reject{row.name, src.c_str(), expected.c_str()});
    }
}

namespace fs = std::filesystem;

// How many messages a compile printed, those without a line included.
int messageCount(const std::string& out) {
    int n = 0;
    for (size_t at = out.find("error #"); at != std::string::npos; at = out.find("error #", at + 1)) n++;
    return n;
}

// The library compiled on its own into ours/, then `spoil` applied to its
// class files; A.java compiled against them must print `expected` (with
// lines) and `unplaced` more messages that name no line.
void expectAfterSpoiledLibrary(const char* name, const rules::Files& lib, const std::function<void(const fs::path&)>& spoil,
                               const char* user, const char* expected, int unplaced) {
    JvmProgram prog;
    if (!rules::compileLibraryAlone(prog, name, lib)) return;
    spoil(prog.dir() / "ours");
    std::string out;
    EXPECT_EQ(rules::compileAgainst(prog, "ours", user, out), 1) << name;
    std::string placed = toolErrors(out);
    EXPECT_EQ(placed, expected) << name << "\n" << out;
    int lines = 0;
    for (char ch : placed) lines += ch == '\n';
    EXPECT_EQ(messageCount(out), lines + unplaced) << name << "\n" << out;
}

// A class file whose superclass or superinterface cannot be found is read
// with its own members; the missing class is reported once, at the use in
// the source that read the class file, and stands for an unknown class, so
// the class below a missing superclass converts to any interface and any
// class but a final one, one below a missing superinterface to any
// interface, and a member it lacks may be inherited from the missing one.
TEST_F(AfterFaultRulesTest, AClassFileBelowAMissingSupertypeConvertsAndLooksUpAsUnknown) {
    const rules::Files lib = {
        {"Top.java", "public class Top { }"},
        {"Base.java", "public class Base extends Top { public int bf; public void bm() { } }"},
        {"Far.java", "public interface Far { }"},
        {"Near.java", "public interface Near extends Far { }"},
        {"Mid.java", "public class Mid extends Base implements Runnable { public int g; public void run() { }\n"
                     " public static Mid make() { return new Mid(); } }"},
        {"Impl.java", "public class Impl implements Near { }"},
        {"Low.java", "public class Low { }"},
        {"Fin.java", "public final class Fin extends Low { }"},
    };
    auto removeSupertypes = [](const fs::path& ours) {
        fs::remove(ours / "Base.class");
        fs::remove(ours / "Near.class");
        fs::remove(ours / "Low.class");
    };
    expectAfterSpoiledLibrary(
        "superclass and superinterface of class files removed", lib, removeSupertypes,
        "class A {\n"
        " Top t(Mid m, Impl i, Top t, Object o) { Top t1 = m; Object o1 = m; Runnable r = m; Mid m1 = (Mid) t; m1 = (Mid) o;\n"
        "  Far f = i; Impl i1 = (Impl) f; boolean z = t instanceof Mid || f instanceof Impl; Top[] ts = new Mid[1];\n"
        "  m.bm(); int x = m.bf + m.g + Mid.make().g; m.run(); i.far();\n"
        "  Object s = new Mid() { void k() { bm(); int y = bf; } };\n"
        "  String bad = m.g;\n"
        "  int n = m; if (i) { } int[] is = m; m++; String si = i; Object oi = i;\n"
        "  String sm = m; o = (Integer) m; z = m instanceof String; Fin fn = (Fin) t; Mid mf = fn; fn = m; sm = fn;\n"
        "  return m; }\n"
        "}",
        "314 cannot access class Base; file Base.class not found @2\n"
        "314 cannot access class Near; file Near.class not found @2\n"
        "354 incompatible types; found: int, required: java.lang.String @6\n"
        "354 incompatible types; found: Mid, required: int @7\n"
        "354 incompatible types; found: Impl, required: boolean @7\n"
        "354 incompatible types; found: Mid, required: int[] @7\n"
        "300 method ++(Mid) not found in class A @7\n"
        "354 incompatible types; found: Impl, required: java.lang.String @7\n"
        "354 incompatible types; found: Mid, required: java.lang.String @8\n"
        "364 cannot cast Mid to java.lang.Integer @8\n"
        "365 cannot compare Mid with java.lang.String @8\n"
        "314 cannot access class Low; file Low.class not found @8\n"
        "354 incompatible types; found: Mid, required: Fin @8\n"
        "354 incompatible types; found: Fin, required: java.lang.String @8\n",
        0);
    // Read first for a superclass name and for a qualified call.
    expectAfterSpoiledLibrary("class files first read elsewhere", lib, removeSupertypes,
                              "class A extends Mid {\n"
                              " void f() { Object o = Impl.class;\n"
                              "  o = Mid.make(); } }",
                              "314 cannot access class Base; file Base.class not found @1\n"
                              "314 cannot access class Near; file Near.class not found @2\n",
                              0);
}

// A class file that cannot be read (wrong version, bad magic number, cut
// short, a constant pool entry of no known kind) is reported once, at its
// first use; every later use of the class, its constructors, fields,
// methods, conversions and its naming as a supertype, gives no message of
// its own.
TEST_F(AfterFaultRulesTest, AnUnreadableClassFileIsReportedOnceAndItsUsesGiveNoMore) {
    const rules::Files lib = {
        {"L.java", "public class L { public static final int E = 3; public int f;\n"
                   " public static int sum(int[] a) { return 0; } public void m() { } }"},
        {"Sub.java", "public class Sub extends L { }"},
    };
    const char* user =
        "class A {\n"
        " void t(Object o) {\n"
        "  L l = new L(); int s = L.sum(new int[0]) + L.E + l.f; l.m();\n"
        "  L l2 = (L) o; Runnable r = (Runnable) l; o = l; l = new Sub(); boolean b = o instanceof L;\n"
        "  Object a = new L() { void k() { m(); } };\n"
        "  int bad = \"x\";\n"
        " }\n"
        "}";
    auto rewrite = [](const std::function<void(std::string&)>& edit) {
        return [edit](const fs::path& ours) {
            std::ifstream in(ours / "L.class", std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            edit(bytes);
            std::ofstream(ours / "L.class", std::ios::binary | std::ios::trunc) << bytes;
        };
    };
    const struct {
        const char* name;
        std::function<void(std::string&)> edit;
        const char* fault;
    } rows[] = {
        {"version 61", [](std::string& b) { b[6] = 0; b[7] = 61; }, "class file has wrong version 61.3"},
        {"bad magic number", [](std::string& b) { b[3] = 0; }, "bad class file"},
        {"cut short in its members", [](std::string& b) { b.resize(b.size() * 3 / 4); }, "bad class file"},
        {"cut short in its header", [](std::string& b) { b.resize(9); }, "bad class file"},
        {"empty", [](std::string& b) { b.clear(); }, "bad class file"},
        {"constant pool entry of no known kind", [](std::string& b) { b[10] = 99; }, "bad constant pool tag: 99 at 10"},
    };
    for (const auto& row : rows) {
        std::string expected = std::string("302 cannot access class L; ") + row.fault + " @3\n" +
                               "354 incompatible types; found: java.lang.String, required: int @6\n";
        expectAfterSpoiledLibrary(row.name, lib, rewrite(row.edit), user, expected.c_str(), 0);
    }
    // Whether the unread class is a class or an interface, final or not, is
    // unknown too: it may be named after extends and after implements.
    expectAfterSpoiledLibrary("named as a supertype after its first use", lib, rewrite(rows[0].edit),
                              "class A { L first; }\n"
                              "class I1 implements L { void g() { String bad = 2; } }\n"
                              "interface I2 extends L { }\n"
                              "class I3 extends L { I3() { super(); } }\n"
                              "class I4 { void h(I1 a, I2 b, I3 c) { L l = a; l = b; l = c; Runnable r = b; r = c; } }",
                              "302 cannot access class L; class file has wrong version 61.3 @1\n"
                              "354 incompatible types; found: int, required: java.lang.String @2\n",
                              0);
}

// A name that could be a package, a class or a variable (the qualifier of a
// field or method: `L.inst.m()`) names the class when its class file is
// there, readable or not: the first such use reports the class file's fault,
// never a package of that name or a class "L.inst" not found, and a name
// imported by a single-type import stands for the class after its message.
TEST_F(AfterFaultRulesTest, AnUnreadableClassFileIsAClassWhereAPackageCouldBeMeant) {
    const rules::Files lib = {
        {"p/L.java", "package p; public class L { public static L inst; public static final int E = 3;\n"
                     " public int m() { return 0; } }"},
    };
    auto version52 = [](const fs::path& ours) {
        fs::path f = ours / "p" / "L.class";
        std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
        io.seekp(4);
        const char version[] = {0, 0, 0, 52};
        io.write(version, sizeof version);
    };
    const struct {
        const char* name;
        const char* user;
        const char* expected;
    } rows[] = {
        {"on demand, then again", "import p.*;\nclass A { int f() { return L.inst.m(); }\n int g() { return L.inst.m() + L.E; } }",
         "302 cannot access class L; class file has wrong version 52.0 @2\n"},
        {"qualified by its package", "class A { int f() { return p.L.inst.m(); }\n int g() { return p.L.inst.m(); } }",
         "302 cannot access class p.L; class file has wrong version 52.0 @1\n"},
        {"single-type import", "import p.L;\nclass A { int f() { return L.inst.m(); }\n L g() { return L.inst; } }",
         "302 cannot access class L; class file has wrong version 52.0 @1\n"},
        {"on demand from the class", "import p.L.*;\nclass A { int f() { return p.L.inst.m(); } }",
         "302 cannot access class L; class file has wrong version 52.0 @1\n"},
    };
    for (const auto& row : rows) {
        std::string user = std::string(row.user) + "\nclass Z { int bad = \"x\"; }";
        std::string expected = std::string(row.expected) + "354 incompatible types; found: java.lang.String, required: int @";
        int last = 1;
        for (const char* c = row.user; *c != '\0'; c++) last += *c == '\n';
        expected += std::to_string(last + 1) + "\n";
        expectAfterSpoiledLibrary(row.name, lib, version52, user.c_str(), expected.c_str(), 0);
    }
}

// A creation or call that is refused runs nothing whose exceptions are
// known: a catch clause of its try statement (and of the ones around it) is
// not called useless. A try whose calls all stand still gets its message.
TEST_F(AfterFaultRulesTest, ARefusedCreationOrCallLeavesWhatTheTryThrowsUnknown) {
    check(Reject{"abstract class, interface, private and unmatched constructors, outer instance, abstract super call",
                 "import java.io.*;\n"
                 "abstract class Abs { }\n"
                 "interface Ifc { }\n"
                 "class Priv { private Priv() { } }\n"
                 "abstract class Base { abstract void am(); }\n"
                 "class Ok { class Inner { } }\n"
                 "class A extends Base {\n"
                 " void am() { }\n"
                 " class Inn { }\n"
                 " void t1() { try { new Abs(); } catch (IOException e) { } }\n"
                 " void t2() { try { Object o = new Ifc(); } catch (IOException e) { } }\n"
                 " void t3() { try { System.out.println(new Priv()); } catch (IOException e) { } }\n"
                 " void t4() { try { Object[] a = { new Priv(1) }; } catch (InterruptedException e) { } }\n"
                 " void t5() { try { super.am(); } catch (IOException e) { } }\n"
                 " void t6() { try { try { new Abs(); } catch (RuntimeException e) { } } catch (IOException e) { } }\n"
                 " static void t7() { try { Object o = true ? new Inn() : null; } catch (IOException e) { } }\n"
                 " void t8() { try { new Ok.Inner(); } catch (ClassNotFoundException e) { } }\n"
                 " void t9() { try { new Object(); } catch (IOException e) { } }\n"
                 " void t10() { try { new Abs(); } finally { } try { new Inn(); } catch (IOException e) { } }\n"
                 "}",
                 "353 class Abs is abstract; cannot be instantiated @10\n"
                 "353 interface Ifc is abstract; cannot be instantiated @11\n"
                 "306 constructor Priv() has private access in class Priv @12\n"
                 "300 constructor Priv(int) not found in class Priv @13\n"
                 "352 abstract method am() cannot be accessed directly @14\n"
                 "353 class Abs is abstract; cannot be instantiated @15\n"
                 "303 'this' cannot be referenced from a static context @16\n"
                 "478 enclosing class Ok of class Ok.Inner is not in scope @17\n"
                 "556 exception java.io.IOException is never thrown in the corresponding try block @18\n"
                 "353 class Abs is abstract; cannot be instantiated @19\n"
                 "556 exception java.io.IOException is never thrown in the corresponding try block @19\n"});
}

// A lexical fault belongs to the token it is found in. The parser has read
// that token ahead when the member or statement before it ends, so the fault
// does not make the one before it faulty: that one is still attributed and
// its own faults are reported.
TEST_F(AfterFaultRulesTest, ALexicalFaultInTheNextTokenKeepsTheFaultsOfTheConstructBeforeIt) {
    const Reject rows[] = {
        {"an illegal character after a method",
         "class A {\n int before() { String early = 1; return 0; }\n #\n}",
         "100 illegal character @3\n"
         "354 incompatible types; found: int, required: java.lang.String @2\n"},
        {"an unclosed string after a statement",
         "class A {\n void m() { String mid = 1;\n  \"abc\n }\n void n() { String late = 2; }\n}",
         "106 unclosed character literal @3\n"
         "354 incompatible types; found: int, required: java.lang.String @2\n"
         "354 incompatible types; found: int, required: java.lang.String @5\n"},
        {"a bad escape and an overflowing number after methods",
         "class A {\n void n() { boolean b = 4; }\n \\u00G1 void p() { }\n void m() { String mid = 1; } 1e39f\n}",
         "101 invalid escape character @3\n"
         "200 <identifier> expected @3\n"
         "108 numeric overflow @4\n"
         "354 incompatible types; found: int, required: boolean @2\n"},
    };
    for (const Reject& r : rows) check(r);
}

}  // namespace
}  // namespace compiler::test
