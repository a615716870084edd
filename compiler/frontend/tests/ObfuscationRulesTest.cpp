// Private members renamed with -obfuscate: the program must run (with
// -Xverify:all) exactly as its plain build does. Every row's class A has a
// private field `hidden`, which must be renamed; the members the virtual
// machine or the libraries find by name keep their names.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

class ObfuscationRulesTest : public rules::RuleTableTest {};

struct ObfuscatedRun {
    const char* name;
    const char* source;  // class A in A.java
    const char* output;
};

TEST_F(ObfuscationRulesTest, ObfuscatedProgramsRunAsTheirPlainBuilds) {
    const ObfuscatedRun rows[] = {
        {"private constructors, also through the access constructor of a member class",
         "class A {\n"
         "  private int hidden;\n"
         "  private A(int h) { hidden = h; }\n"
         "  private A() { this(4); }\n"
         "  class In { private In() { } int g() { return hidden + new A(1).hidden; } }\n"
         "  public static void main(String[] a) {\n"
         "    A x = new A();\n"
         "    System.out.println(x.hidden + \" \" + x.new In().g());\n"
         "  }\n"
         "}\n",
         "4 5\n"},
        {"private members of one name in nested classes, overloads and hidden inherited members",
         "class B { public int hidden = 100; public static String s() { return \"B\"; } }\n"
         "class A extends B {\n"
         "  private int hidden = 1;\n"
         "  private static String s(int i) { return \"A\" + i; }\n"
         "  private int m(int i) { return i; }\n"
         "  private String m(String s) { return s + hidden; }\n"
         "  static class N { private int hidden = 2; private int m(int i) { return hidden * i; } }\n"
         "  public static void main(String[] a) {\n"
         "    final A x = new A();\n"
         "    Runnable r = new Runnable() { private int hidden = 3;\n"
         "      public void run() { x.hidden += hidden; System.out.println(x.m(\"m\") + new N().m(5)); } };\n"
         "    r.run();\n"
         "    System.out.println(((B) x).hidden + s() + s(7) + x.m(8));\n"
         "  }\n"
         "}\n",
         "m410\n100BA78\n"},
        {"a private native method keeps the name it is linked by",
         "class A {\n"
         "  private int hidden;\n"
         "  private native int nat(int i);\n"
         "  public static void main(String[] a) {\n"
         "    try { new A().nat(1); } catch (UnsatisfiedLinkError e) { System.out.println(e.getMessage()); }\n"
         "  }\n"
         "}\n",
         "'int A.nat(int)'\n"},
        {"serialVersionUID",
         "class A implements java.io.Serializable {\n"
         "  private static final long serialVersionUID = 42L;\n"
         "  private int hidden;\n"
         "  public static void main(String[] a) {\n"
         "    System.out.println(java.io.ObjectStreamClass.lookup(A.class).getSerialVersionUID());\n"
         "  }\n"
         "}\n",
         "42\n"},
        {"writeObject and readObject, writeReplace and readResolve",
         "import java.io.*;\n"
         "class A implements Serializable {\n"
         "  private int hidden = 1;\n"
         "  private transient int t;\n"
         "  static final A ONE = new A();\n"
         "  private void writeObject(ObjectOutputStream o) throws IOException { o.defaultWriteObject(); o.writeInt(7); }\n"
         "  private void readObject(ObjectInputStream i) throws IOException, ClassNotFoundException {\n"
         "    i.defaultReadObject(); t = i.readInt();\n"
         "  }\n"
         "  static class R implements Serializable {\n"
         "    private Object writeReplace() { return new S(); }\n"
         "  }\n"
         "  static class S implements Serializable {\n"
         "    private Object readResolve() { return ONE; }\n"
         "  }\n"
         "  static Object copy(Object x) throws Exception {\n"
         "    ByteArrayOutputStream b = new ByteArrayOutputStream();\n"
         "    ObjectOutputStream o = new ObjectOutputStream(b);\n"
         "    o.writeObject(x);\n"
         "    o.close();\n"
         "    return new ObjectInputStream(new ByteArrayInputStream(b.toByteArray())).readObject();\n"
         "  }\n"
         "  public static void main(String[] a) throws Exception {\n"
         "    A x = (A) copy(new A());\n"
         "    System.out.println(x.hidden + \" \" + x.t + \" \" + (copy(new R()) == ONE));\n"
         "  }\n"
         "}\n",
         "1 7 true\n"},
        {"serialPersistentFields with the fields written and read by name",
         "import java.io.*;\n"
         "class A {\n"
         "  private int hidden;\n"
         "  static class P implements Serializable {\n"
         "    private int f = 5;\n"
         "    private static final ObjectStreamField[] serialPersistentFields = {\n"
         "      new ObjectStreamField(\"v\", Integer.TYPE) };\n"
         "    private void writeObject(ObjectOutputStream o) throws IOException {\n"
         "      o.putFields().put(\"v\", f * 2); o.writeFields();\n"
         "    }\n"
         "    private void readObject(ObjectInputStream i) throws IOException, ClassNotFoundException {\n"
         "      f = i.readFields().get(\"v\", 0);\n"
         "    }\n"
         "  }\n"
         "  public static void main(String[] a) throws Exception {\n"
         "    ByteArrayOutputStream b = new ByteArrayOutputStream();\n"
         "    ObjectOutputStream o = new ObjectOutputStream(b);\n"
         "    o.writeObject(new P());\n"
         "    o.close();\n"
         "    P x = (P) new ObjectInputStream(new ByteArrayInputStream(b.toByteArray())).readObject();\n"
         "    System.out.println(x.f + \" \" + ObjectStreamClass.lookup(P.class).getFields().length);\n"
         "  }\n"
         "}\n",
         "10 1\n"},
        {"serialPersistentFields naming private fields that default serialization writes",
         "import java.io.*;\n"
         "class A {\n"
         "  private int hidden;\n"
         "  static class P implements Serializable {\n"
         "    private int kept = 3;\n"
         "    private int dropped = 4;\n"
         "    private static final ObjectStreamField[] serialPersistentFields = {\n"
         "      new ObjectStreamField(\"kept\", Integer.TYPE) };\n"
         "  }\n"
         "  public static void main(String[] a) throws Exception {\n"
         "    ByteArrayOutputStream b = new ByteArrayOutputStream();\n"
         "    ObjectOutputStream o = new ObjectOutputStream(b);\n"
         "    o.writeObject(new P());\n"
         "    o.close();\n"
         "    P x = (P) new ObjectInputStream(new ByteArrayInputStream(b.toByteArray())).readObject();\n"
         "    System.out.println(x.kept + \" \" + x.dropped);\n"
         "  }\n"
         "}\n",
         "3 0\n"},
    };
    for (const ObfuscatedRun& c : rows) {
        JvmProgram prog;
        prog.write("A.java", c.source);
        std::string out;
        ASSERT_EQ(prog.compileWithOurs(out, {"-obfuscate"}), 0) << c.name << "\n" << out;
        std::string printed;
        EXPECT_EQ(prog.run("ours", "A", printed), 0) << c.name << "\n" << printed;
        EXPECT_EQ(printed, c.output) << c.name;
        std::string members = prog.javap("A", "-p");
        EXPECT_EQ(members.find(" hidden;"), std::string::npos) << c.name << "\n" << members;
    }
}

}  // namespace
}  // namespace compiler::test
