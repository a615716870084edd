// String conversion and concatenation, checked through the compiler tool:
// which concatenations are constant (and so the same interned string in
// every class that folds them), the order in which operands are evaluated
// and converted, compound `+=` on every kind of variable, and the class
// file's limit on the length of a folded constant.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::FilesReject;
using rules::FilesRuns;
using rules::SourceRuns;

class StringConversionRulesTest : public rules::RuleTableTest {};

// A concatenation of constants (literals, constant fields reached by simple
// or type-qualified name, constant locals also where a local class reads
// them, casts to String and to primitive types, constant conditionals) is a
// constant: every class that folds it holds the one interned string. A final
// variable with a computed initialiser, a cast to Object, a field reached
// through an expression and `null` as an operand make the result a string
// created at run time.
TEST_F(StringConversionRulesTest, FoldedConcatenationsAreTheSameStringInEveryClass) {
    check(FilesRuns{
        "constants from an interface, a class, another package and a local class's captured constant",
        {{"p/D.java",
          "package p;\n"
          "public class D { public static final String K = \"a\" + 'b' + 1; public static final String N = \"a\" + \"b1\".toString(); }\n"},
         {"A.java",
          "interface I { String K = \"ab\" + 1; }\n"
          "class B { static final String K = (String) \"ab\" + (char) 49; static final String T = A.id(\"ab1\"); }\n"
          "public class A implements I {\n"
          "    static final String S = \"ab1\";\n"
          "    static final boolean Z = true;\n"
          "    final String f = \"a\" + \"b1\";\n"
          "    static String id(String s) { return s; }\n"
          "    String[] same() {\n"
          "        final String c = \"ab\";\n"
          "        final String n = id(\"ab\");\n"
          "        class L { String[] g() { return new String[] { c + 1, n + 1, f, A.this.f }; } }\n"
          "        return new L().g();\n"
          "    }\n"
          "    public static void main(String[] a) {\n"
          "        String one = \"1\";\n"
          "        final String x = Z ? \"ab\" + 1 : \"cd\";\n"
          "        String[] k = new A().same();\n"
          "        System.out.println((I.K == S) + \" \" + (K == S) + \" \" + (B.K == S) + \" \" + (p.D.K == S) + \" \" + (x == S));\n"
          "        System.out.println((k[0] == S) + \" \" + (k[2] == S) + \" \" + (k[3] == S) + \" \" + ((\"ab\" + 1L) == S) + \" \" + ((\"ab\" + (byte) 1) == S));\n"
          "        System.out.println((k[1] == S) + \" \" + (p.D.N == S) + \" \" + ((\"ab\" + one) == S) + \" \" + ((String) ((Object) \"ab\") + 1 == S) + \" \" + ((\"a\" + null) == (\"a\" + null)));\n"
          "        System.out.println(k[1].equals(S) + \" \" + p.D.N.equals(S) + \" \" + (B.T == S) + \" \" + ((\"ab\" + one).intern() == S));\n"
          "    }\n"
          "}\n"}},
        "true true true true true\n"
        "true true true true true\n"
        "false false false false false\n"
        "true true true true\n"});
}

// Operands are evaluated left to right and each is converted to a string
// (its toString() called) before the next is evaluated: a toString() that
// throws stops the chain there. A toString() that answers null, a null
// reference and a null char[] all give "null". `a[i] += x` evaluates the
// array and index once, and a null object or a bad index fails before the
// right operand runs.
TEST_F(StringConversionRulesTest, OperandsAreEvaluatedAndConvertedLeftToRight) {
    check(SourceRuns{
        "conversion order, null texts and compound assignment to fields and elements",
        "public class A {\n"
        "    static StringBuffer log = new StringBuffer();\n"
        "    static String s;\n"
        "    static String[] arr = { \"x\", null };\n"
        "    String f;\n"
        "    static int i;\n"
        "    static Object o(String t, Object v) { log.append(t); return v; }\n"
        "    static int n(String t, int v) { log.append(t); return v; }\n"
        "    static A get(A a) { log.append(\"g\"); return a; }\n"
        "    public String toString() { log.append(\"t\"); return f; }\n"
        "    static void show(String what) { System.out.println(what + \" \" + log); log.setLength(0); }\n"
        "    public static void main(String[] args) {\n"
        "        A nul = new A();\n"
        "        Object thrower = new Object() { public String toString() { log.append(\"T\"); throw new IllegalStateException(); } };\n"
        "        show(o(\"1\", \"a\") + \"\" + nul + o(\"2\", null) + (char[]) null);\n"
        "        try { s = o(\"1\", \"a\") + \"\" + thrower + o(\"2\", \"b\"); } catch (IllegalStateException e) { show(\"threw \" + s); }\n"
        "        arr[i++] += o(\"r\", nul); show(arr[0] + \" \" + i);\n"
        "        arr[n(\"i\", 1)] += n(\"v\", 2) + 'c'; show(arr[1]);\n"
        "        A a = new A(); get(a).f += 1.5f + (String) o(\"v\", \"!\"); show(a.f);\n"
        "        try { get(null).f += o(\"v\", \"x\"); } catch (NullPointerException e) { show(\"npe\"); }\n"
        "        try { arr[n(\"i\", 5)] += o(\"v\", \"x\"); } catch (ArrayIndexOutOfBoundsException e) { show(\"bounds\"); }\n"
        "        s = null; s += s += \"q\"; show(s);\n"
        "        String t = \"\" + 'a' + 'b'; t += 'a' + 'b'; show(t + (1 + 2 + \"x\" + 1 + 2));\n"
        "    }\n"
        "}\n",
        "anullnullnull 1t2\n"
        "threw null 1T\n"
        "xnull 1 rt\n"
        "null101 iv\n"
        "null1.5! gv\n"
        "npe g\n"
        "bounds i\n"
        "nullnullq \n"
        "ab1953x12 \n"});
}

// A string constant in a class file holds at most 65,535 bytes of its
// modified UTF-8 form, where U+0000 takes two bytes and each half of a
// surrogate pair three. A folded constant at the limit is written and loads;
// one byte past it refuses the class that would hold it, also where the
// operands are constants of another class.
TEST_F(StringConversionRulesTest, FoldedConstantsAreRefusedPastTheClassFileLimit) {
    auto lit = [](std::size_t n, char c) { return "\"" + std::string(n, c) + "\""; };
    auto holder = [](const std::string& init) {
        return "public class A {\n static final String S = " + init +
               ";\n public static void main(String[] a) { System.out.println(S.length()); }\n}\n";
    };
    // 65,532 one-byte characters, then U+0000 (2 bytes): 65,534; a pair: 65,538.
    const std::string atLimit = holder(lit(32766, 'x') + " + \"\\u0000\" + " + lit(32766, 'y'));
    const std::string pairAtLimit = holder(lit(32763, 'x') + " + \"\\uD83D\\uDE00\" + " + lit(32763, 'y'));
    const std::string charAtLimit = holder(lit(32767, 'x') + " + 'z' + " + lit(32767, 'y'));
    check(SourceRuns{"two bytes for U+0000", atLimit.c_str(), "65533\n"});
    check(SourceRuns{"six bytes for a surrogate pair", pairAtLimit.c_str(), "65528\n"});
    check(SourceRuns{"exactly 65,535 one-byte characters", charAtLimit.c_str(), "65535\n"});

    const std::string nulOver = holder(lit(32767, 'x') + " + (char) 0 + " + lit(32767, 'y'));
    const std::string pairOver = holder(lit(32766, 'x') + " + \"\\uD83D\\uDE00\" + " + lit(32766, 'y'));
    const std::string big = "public class B { public static final String K = " + lit(40000, 'k') + "; }\n";
    const FilesReject rejects[] = {
        {"U+0000 one byte past the limit", {{"A.java", nulOver.c_str()}}, "701 error writing class A: constant string size exceeded @1\n"},
        {"a surrogate pair past the limit", {{"A.java", pairOver.c_str()}}, "701 error writing class A: constant string size exceeded @1\n"},
        {"constants of another class folded together",
         {{"B.java", big.c_str()}, {"A.java", "public class A {\n String m() { return B.K + B.K; }\n}\n"}},
         "701 error writing class A: constant string size exceeded @1\n"},
    };
    for (const FilesReject& c : rejects) check(c);
}

// A constant read from a class file compiled first folds as one from source:
// its U+0000 and surrogate pair survive the class file's encoding, and the
// folded result is the literal's interned string.
TEST_F(StringConversionRulesTest, ConstantsOfClassFilesCompiledFirstFoldToInternedStrings) {
    JvmProgram prog;
    const rules::Files lib = {{"B.java",
                               "public class B {\n"
                               " public static final String K = \"a\\u0000\" + \"\\uD83D\\uDE00\";\n"
                               " public static final char C = '\\u0000';\n"
                               " public static final float F = 1e-3f;\n"
                               "}\n"}};
    ASSERT_TRUE(rules::compileLibraryAlone(prog, "library", lib));
    std::string out;
    ASSERT_EQ(rules::compileAgainst(prog, "ours",
                                    "public class A {\n"
                                    " public static void main(String[] a) {\n"
                                    "  String k = B.K;\n"
                                    "  System.out.println((B.K + 1 == \"a\\u0000\\uD83D\\uDE001\") + \" \" + ((B.K + B.C) == \"a\\u0000\\uD83D\\uDE00\\u0000\") + \" \" + (k + 1 == \"a\\u0000\\uD83D\\uDE001\"));\n"
                                    "  System.out.println(B.K.length() + \" \" + B.K.codePointAt(2) + \" \" + (\"\" + B.F + 1) + \" \" + (\"\" + B.F + 1 == \"0.0011\"));\n"
                                    " }\n"
                                    "}\n",
                                    out),
              0)
        << out;
    std::string printed;
    EXPECT_EQ(prog.run("ours", "A", printed), 0) << printed;
    EXPECT_EQ(printed, "true true false\n4 128512 0.0011 true\n");
}

// A shift of constants is a constant whatever the type of its distance: a
// long distance (masked to 6 bits for a long operand, 5 for an int one), a
// negative one and a char one all fold, so the concatenations holding them
// are the interned strings of their texts.
TEST_F(StringConversionRulesTest, ShiftsByLongDistancesFoldIntoInternedConstants) {
    check(SourceRuns{"long, negative and char distances of int and long operands",
                     "class A { static final long L = 5L >>> 64L; static final int I = 1 << 33L;\n"
                     " public static void main(String[] a) {\n"
                     "  System.out.println(((\"\" + (5L >>> 64L)) == \"5\") + \" \" + ((\"\" + (1 << 33L)) == \"2\") + \" \""
                     " + ((\"x\" + (-8L >> 65L)) == \"x-4\") + \" \" + ((\"x\" + (1L << -1L)) == \"x-9223372036854775808\")"
                     " + \" \" + ((\"\" + (1 << 'a') + (-1 >>> -1L)) == \"21\"));\n"
                     "  System.out.println(L + \" \" + I + \" \" + ((\"\" + L + I) == \"52\"));\n"
                     " } }",
                     "true true true true true\n5 2 true\n"});
}

}  // namespace
}  // namespace compiler::test
