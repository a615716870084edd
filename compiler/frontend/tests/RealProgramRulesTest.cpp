// Shapes that libraries and tools written for Java 1.1 to 1.4 rely on,
// checked through the compiler tool: each program compiles and runs with
// -Xverify:all and prints what the language's rules say.
#include <gtest/gtest.h>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::FilesRuns;

class RealProgramRulesTest : public rules::RuleTableTest {};

// `enum` is an ordinary identifier in these versions of the language: such
// programs name packages, fields, methods, parameters and locals with it,
// and qualified names and imports run through it.
TEST_F(RealProgramRulesTest, EnumIsAnIdentifier) {
    const FilesRuns runs[] = {
        {"a field, a method, its parameter and a local named enum",
         {{"A.java",
           "class A { int enum = 2; static int enum(int enum) { return enum * 10; }\n"
           " public static void main(String[] a) { int enum = new A().enum; enum += enum(enum);\n"
           "  System.out.println(enum); } }"}},
         "22\n"},
        {"a package named enum, imported and named by a qualified name",
         {{"p/enum/Values.java",
           "package p.enum;\n"
           "public class Values { public static final String NAME = \"p.enum\";\n"
           " public java.util.Enumeration enum() { java.util.Vector v = new java.util.Vector();\n"
           "  v.addElement(\"x\"); v.addElement(\"y\"); return v.elements(); } }"},
          {"A.java",
           "import p.enum.Values;\n"
           "class A { public static void main(String[] a) {\n"
           "  java.util.Enumeration e = new Values().enum();\n"
           "  while (e.hasMoreElements()) System.out.print(e.nextElement() + \" \");\n"
           "  System.out.println(p.enum.Values.NAME); } }"}},
         "x y p.enum\n"},
    };
    for (const FilesRuns& c : runs) check(c);
}

}  // namespace
}  // namespace compiler::test
