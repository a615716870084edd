// The shape of declarations in class files as reflection and other readers
// see it: InnerClasses entries (outer class, name, flags), the access flags of
// classes, and the strict flag of code in strictfp declarations. Programs run
// with -Xverify:all; the raw entries are read from our class files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using Runs = rules::SourceRuns;

class ClassShapeRulesTest : public rules::RuleTableTest {};

// What a class file says of itself: its access flags and, per InnerClasses
// entry, "inner outer name flags" (outer and name "0" when absent, flags in
// hex), sorted.
struct ClassShape {
    int flags = -1;
    std::vector<std::string> inner;
};

ClassShape readShape(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t p = 8;
    auto u1 = [&] { return p < b.size() ? b[p++] : 0; };
    auto u2 = [&] { int v = (u1() << 8); return v | u1(); };
    auto u4 = [&] { int v = u2() << 16; return v | u2(); };
    int count = u2();
    std::map<int, std::string> utf8;
    std::map<int, int> classes;
    for (int i = 1; i < count; i++) {
        int tag = u1();
        switch (tag) {
            case 1: { int len = u2(); utf8[i] = std::string(b.begin() + p, b.begin() + p + len); p += len; break; }
            case 7: classes[i] = u2(); break;
            case 8: u2(); break;
            case 5: case 6: p += 8; i++; break;
            default: p += 4; break;  // Integer, Float, field, method and interface method refs, NameAndType
        }
    }
    auto className = [&](int i) { return i == 0 ? std::string("0") : utf8[classes[i]]; };
    ClassShape s;
    s.flags = u2();
    p += 4;
    p += 2 * u2();
    for (int k = 0; k < 2; k++) {
        for (int n = u2(); n > 0; n--) {
            p += 6;
            for (int a = u2(); a > 0; a--) { u2(); p += u4(); }
        }
    }
    for (int a = u2(); a > 0; a--) {
        std::string name = utf8[u2()];
        int len = u4();
        if (name != "InnerClasses") { p += len; continue; }
        for (int n = u2(); n > 0; n--) {
            std::string innerName = className(u2());
            std::string outer = className(u2());
            int nameIndex = u2();
            char hex[8];
            snprintf(hex, sizeof hex, "%x", u2());
            s.inner.push_back(innerName + " " + outer + " " + (nameIndex == 0 ? "0" : utf8[nameIndex]) + " " + hex);
        }
    }
    std::sort(s.inner.begin(), s.inner.end());
    return s;
}

// A member class of a local or anonymous class is a member of that class: its
// InnerClasses entry names the class as outer, so reflection answers its
// declaring class and lists it among the declared classes. Only the local and
// anonymous classes themselves have no outer class.
TEST_F(ClassShapeRulesTest, MembersOfLocalClassesNameTheirOuterClass) {
    check(Runs{"declaring class, declared classes and simple names of members of local and anonymous classes",
               "class A { static void show(Class c) {\n"
               "  System.out.println(c.getSimpleName() + \" \" + c.isMemberClass() + \" \"\n"
               "   + (c.getDeclaringClass() == null ? \"-\" : c.getDeclaringClass().getName().endsWith(\"M\") ? \"M\" : \"L\") + \" \"\n"
               "   + c.getDeclaredClasses().length + \" \" + java.lang.reflect.Modifier.toString(c.getModifiers())); }\n"
               " public static void main(String[] a) {\n"
               "  class L { protected class M { private final class N {} Object n = new N(); } }\n"
               "  L.M m = new L().new M();\n"
               "  Object o = new Object() { class P {} Object p = new P(); };\n"
               "  show(m.getClass()); show(m.n.getClass());\n"
               "  System.out.println(m.getClass().getDeclaringClass().getDeclaredClasses()[0] == m.getClass());\n"
               "  Class c = o.getClass();\n"
               "  System.out.println(c.getDeclaredClasses()[0].getDeclaringClass() == c); } }",
               "M true L 1 protected\n"
               "N true M 0 private final\n"
               "true\n"
               "true\n"});
    JvmProgram prog;
    prog.write("A.java",
               "class A { void f() { class L { public class M { class N {} } } new Object() { class P {} }; } }");
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out), 0) << out;
    const std::filesystem::path ours = prog.dir() / "ours";
    EXPECT_EQ(readShape(ours / "A$1$L$M.class").inner,
              (std::vector<std::string>{"A$1$L 0 L 0", "A$1$L$M A$1$L M 1", "A$1$L$M$N A$1$L$M N 0"}));
    EXPECT_EQ(readShape(ours / "A$1.class").inner, (std::vector<std::string>{"A$1 0 0 0", "A$1$P A$1 P 0"}));
}

// An interface is abstract: its own access flags and every InnerClasses entry
// for it carry the flag, declared or not. An anonymous class in an
// interface's field is no member of the interface and so not public.
TEST_F(ClassShapeRulesTest, InterfacesAreAbstractAnonymousClassesOfInterfacesAreNotPublic) {
    JvmProgram prog;
    prog.write("A.java",
               "public interface A { Object O = new Object() {};\n"
               " interface I {} abstract interface J {} class C {} }\n"
               "class B { private interface K {} protected interface L {} }");
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out), 0) << out;
    const std::filesystem::path ours = prog.dir() / "ours";
    EXPECT_EQ(readShape(ours / "A.class").flags, 0x601);
    EXPECT_EQ(readShape(ours / "A$I.class").flags, 0x601);
    EXPECT_EQ(readShape(ours / "A$1.class").flags, 0x20);
    EXPECT_EQ(readShape(ours / "B$K.class").flags, 0x600);
    EXPECT_EQ(readShape(ours / "A.class").inner,
              (std::vector<std::string>{"A$1 0 0 0", "A$C A C 9", "A$I A I 609", "A$J A J 609"}));
    EXPECT_EQ(readShape(ours / "B.class").inner,
              (std::vector<std::string>{"B$K B K 60a", "B$L B L 60c"}));
    check(Runs{"reflection on an anonymous class in an interface's field",
               "class A { interface I { Object O = new Object() {}; }\n"
               " public static void main(String[] a) {\n"
               "  System.out.println(java.lang.reflect.Modifier.toString(I.O.getClass().getModifiers()) + \"|\"\n"
               "   + java.lang.reflect.Modifier.toString(I.class.getModifiers())); } }",
               "|abstract static interface\n"});
}

// Code of a class declared inside a strictfp class or method is FP-strict as
// well, wherever the class sits: in a method, an initialiser or a field's
// initialiser. Its methods and constructors carry the strict flag.
TEST_F(ClassShapeRulesTest, ClassesInStrictCodeAreStrict) {
    check(Runs{"the strict flag of methods and constructors of local and anonymous classes",
               "class A { static String s(Object o) { Class c = o.getClass(); int n = 0, k = 0;\n"
               "  java.lang.reflect.Method[] ms = c.getDeclaredMethods();\n"
               "  for (int i = 0; i < ms.length; i++) { k++; if (java.lang.reflect.Modifier.isStrict(ms[i].getModifiers())) n++; }\n"
               "  java.lang.reflect.Constructor[] cs = c.getDeclaredConstructors();\n"
               "  for (int i = 0; i < cs.length; i++) { k++; if (java.lang.reflect.Modifier.isStrict(cs[i].getModifiers())) n++; }\n"
               "  return n + \"/\" + k; }\n"
               " public static void main(String[] a) {\n"
               "  System.out.println(s(S.F) + \" \" + s(new S().g) + \" \" + s(new S().h()) + \" \" + s(S.i()) + \" \"\n"
               "   + s(new T().m()) + \" \" + s(new T().plain())); } }\n"
               "strictfp class S { static Object F = new Object() { double d() { return 1; } };\n"
               " Object g; { g = new Object() { }; }\n"
               " Object h() { class L { L() {} double d() { return 2; } } return new L(); }\n"
               " static Object i() { return new Object() { class M { } Object m = new M(); }.m; } }\n"
               "class T { strictfp Object m() { return new Object() { double d() { return 3; } }; }\n"
               " Object plain() { return new Object() { double d() { return 4; } }; } }",
               "2/2 1/1 2/2 1/1 2/2 0/2\n"});
}

}  // namespace
}  // namespace compiler::test
