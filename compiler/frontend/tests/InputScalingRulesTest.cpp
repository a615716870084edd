// Programs large in one dimension (operands of one expression, statements,
// nesting, members): compiled at a size that is quick once the compiler's
// work grows linearly with that dimension, and checked for the class file or
// the message the rules give. Before each mend these sizes took seconds or
// gigabytes.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceAccept;
using rules::SourceReject;
using rules::SourceRuns;

class InputScalingRulesTest : public rules::RuleTableTest {};

// `count` copies of `operand`, each after " + ".
std::string plusChain(int count, const std::string& operand) {
    std::string s;
    for (int i = 0; i < count; i++) s += " + " + operand;
    return s;
}

// A chain of constant concatenations is a constant expression however long
// it is (JLS 15.27): its text is the operands' string conversions in order,
// a compile-time constant, interned like a literal of that text. The parser
// takes up to 10,000 operators in one expression; at that length the text
// must still fold, where a non-constant operand stops it, and where its
// size passes the class file's limit for one constant (reported at the
// class, whose file cannot be written).
TEST_F(InputScalingRulesTest, LongChainsOfConstantConcatenationsFold) {
    // 9,999 operators: "" + "ab" + 7 + 'c' + ... in a field and in a local.
    std::string mixed;
    for (int i = 0; i < 3333; i++) mixed += " + \"ab\" + 7 + 'c'";
    const std::string folded = "class A {\n static final String K = \"\"" + mixed +
                               ";\n public static void main(String[] a) {\n"
                               "  String s = \"\"" + mixed + ";\n"
                               "  String t = \"ab7c\"; for (int i = 1; i < 3333; i++) t = t + \"ab7c\";\n"
                               "  System.out.println(K.length() + \" \" + (K == s) + \" \" + (K == t.intern()) + \" \" + t.equals(s));\n"
                               " } }";
    // A non-constant operand in the middle: the constant prefix and suffix
    // fold on their own, the whole is concatenated at run time.
    const std::string split = "class A {\n public static void main(String[] a) {\n"
                              "  String x = a.length == 0 ? \"-\" : \"+\";\n"
                              "  String s = \"p\"" + plusChain(4000, "1") + " + x" + plusChain(4000, "2") + ";\n"
                              "  String p = \"p\"" + plusChain(4000, "1") + ";\n"
                              "  System.out.println(s.length() + \" \" + s.startsWith(p + \"-2\") + \" \" + (p == (\"p\"" +
                              plusChain(4000, "1") + ")));\n } }";
    // Numbers first: 1 + 2 adds before the chain turns to strings.
    const std::string numbersFirst = "class A {\n public static void main(String[] a) {\n"
                                     "  String s = 1 + 2 + \"\"" + plusChain(9000, "3") + ";\n"
                                     "  System.out.println(s.length() + \" \" + s.substring(0, 4));\n } }";
    const SourceRuns runs[] = {
        {"a field and a local of 9,999 mixed operators, equal and interned", folded.c_str(), "13332 true true true\n"},
        {"a non-constant operand between two long constant parts", split.c_str(), "8002 true true\n"},
        {"numbers added before the text begins", numbersFirst.c_str(), "9001 3333\n"},
    };
    for (const SourceRuns& c : runs) check(c);

    // 9,999 operands of seven characters: past the 65,535 bytes one string
    // constant may hold in a class file.
    const std::string tooLong = "class A {\n static final String K = \"\"" + plusChain(9999, "\"abcdefg\"") + "; }";
    // A void operand at the end of a long constant chain.
    const std::string voidEnd = "class A {\n static void v() { }\n void m() {\n  String s = \"\"" + plusChain(9000, "\"ab\"") +
                                " + v(); } }";
    // A long constant chain compared with a number.
    const std::string compared = "class A {\n boolean m() {\n  return \"\"" + plusChain(9000, "\"ab\"") + " == 3; } }";
    const SourceReject rejects[] = {
        {"a folded constant past the class file's limit", tooLong.c_str(),
         "701 error writing class A: constant string size exceeded @1\n"},
        {"a void operand after 9,000 constant ones", voidEnd.c_str(), "358 'void' type not allowed here @4\n"},
        {"a long constant chain compared with an int", compared.c_str(),
         "300 method ==(java.lang.String, int) not found in class A @3\n"},
    };
    for (const SourceReject& c : rejects) check(c);
}

// `count` copies of `text`.
std::string repeat(int count, const std::string& text) {
    std::string s;
    for (int i = 0; i < count; i++) s += text;
    return s;
}

// A conditional nested in the last operand of another, a chain of
// selectors and calls after one primary, and a qualified name each build a
// tree as deep as they are long, walked recursively by every later pass.
// Like a chain of binary operators they are bounded at 10,000 links: past
// that the construct is refused with one clear message, never a crash of
// the compiler for want of stack; at the bound they compile and run.
TEST_F(InputScalingRulesTest, LongConditionalAndSelectorChainsAreBoundedWithOneMessage) {
    // x == 0 ? 0 : x == 1 ? 1 : ... : -1
    auto conditionals = [](int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += "x == " + std::to_string(i) + " ? " + std::to_string(i) + " : ";
        return s + "-1";
    };
    const std::string condAtBound = "class A {\n public static void main(String[] a) {\n  int x = a.length + 2;\n"
                                    "  final int k = " + conditionals(4) + ";\n"
                                    "  int y = 2 > 1 ? 7 : " + conditionals(9999) + ";\n"
                                    "  System.out.println(k + \" \" + y);\n } }";
    const std::string condPast = "class A {\n int m(int x) {\n  return " + conditionals(10001) + "; } }";
    const std::string condFarPast = "class A {\n int m(int x) {\n  return " + conditionals(100000) + "; } }";
    // b.append(0).append(1)... and a.m.m.m...v
    const std::string callsAtBound = "class A {\n public static void main(String[] a) {\n"
                                     "  StringBuffer b = new StringBuffer();\n"
                                     "  b" + repeat(9000, ".append('x')") + ";\n"
                                     "  System.out.println(b.length()); } }";
    const std::string callsFarPast = "class A {\n void m(StringBuffer b) {\n  b" + repeat(100000, ".append(1)") + "; } }";
    const std::string fieldsAtBound = "class A {\n A m; int v = 5;\n public static void main(String[] a) {\n"
                                      "  A o = new A(); o.m = o;\n"
                                      "  System.out.println(o" + repeat(9998, ".m") + ".v); } }";
    const std::string fieldsFarPast = "class A {\n A m; int v;\n int f() {\n  return m" + repeat(100000, ".m") + ".v; } }";
    const std::string qualifiedPast = "class A {\n int f() {\n  return java" + repeat(10001, ".lang") + ".v; } }";
    const SourceRuns runs[] = {
        {"a conditional chain of 9,999 links", condAtBound.c_str(), "2 7\n"},
        {"9,000 calls on one primary", callsAtBound.c_str(), "9000\n"},
        {"9,999 field selections on one primary", fieldsAtBound.c_str(), "5\n"},
    };
    for (const SourceRuns& c : runs) check(c);
    const SourceReject rejects[] = {
        {"a conditional chain of 10,001 links", condPast.c_str(), "224 construct nested too deeply @3\n"},
        {"a conditional chain of 100,000 links", condFarPast.c_str(), "224 construct nested too deeply @3\n"},
        {"100,000 calls on one primary", callsFarPast.c_str(), "224 construct nested too deeply @3\n"},
        {"100,000 field selections on one primary", fieldsFarPast.c_str(), "224 construct nested too deeply @4\n"},
        {"a qualified name of 10,002 parts", qualifiedPast.c_str(), "224 construct nested too deeply @3\n"},
    };
    for (const SourceReject& c : rejects) check(c);
}

// An else-if chain nests each link in the one before, but a link costs the
// later passes no more stack than one nested statement: a chain may be
// thousands of links long, where other nesting stops at some hundreds of
// levels. Past its bound, or where a chain and other nesting together pass
// it, the construct is refused with one message, never a crash of the
// compiler for want of stack.
TEST_F(InputScalingRulesTest, LongElseIfChainsCompileAndAreBoundedWithOneMessage) {
    // if (x == 0) r = 0; else if (x == 1) r = 1; ... else r = -1;
    auto chain = [](int n, const std::string& last) {
        std::string s = "if (x == 0) r = 0;";
        for (int i = 1; i < n; i++) s += " else if (x == " + std::to_string(i) + ") r = " + std::to_string(i * 3) + ";";
        return s + " else " + last;
    };
    auto method = [](const std::string& body) {
        return "class A {\n static int f(int x) {\n  int r = 0; " + body + "\n  return r; }\n"
               " public static void main(String[] a) {\n"
               "  System.out.println(f(0) + \" \" + f(1) + \" \" + f(1999) + \" \" + f(-4)); } }";
    };
    const std::string longChain = method(chain(3000, "r = -1;"));
    // The last link's else holds 40 nested blocks and a 20-link chain.
    const std::string nestInChain = method(chain(2000, std::string(40, '{') + chain(20, "r = -2;") + std::string(40, '}')));
    // A chain 100 levels down.
    const std::string chainInNest = method(std::string(100, '{') + chain(2000, "r = -1;") + std::string(100, '}'));
    const SourceRuns runs[] = {
        {"an else-if chain of 3,000 links", longChain.c_str(), "0 3 5997 -1\n"},
        {"blocks and a chain after the last link of a chain", nestInChain.c_str(), "0 3 5997 -2\n"},
        {"a chain of 2,000 links inside 100 blocks", chainInNest.c_str(), "0 3 5997 -1\n"},
    };
    for (const SourceRuns& c : runs) check(c);
    const std::string past = method(chain(5000, "r = -1;"));
    const std::string farPast = method(chain(100000, "r = -1;"));
    // Neither the chain nor the blocks alone pass the bound; together they do.
    const std::string nestPast = method(chain(2000, std::string(200, '{') + "r = -2;" + std::string(200, '}')));
    const std::string chainPast = method(std::string(200, '{') + chain(2000, "r = -1;") + std::string(200, '}'));
    const SourceReject rejects[] = {
        {"an else-if chain of 5,000 links", past.c_str(), "224 construct nested too deeply @3\n"},
        {"an else-if chain of 100,000 links", farPast.c_str(), "224 construct nested too deeply @3\n"},
        {"200 blocks after the last link of a 2,000-link chain", nestPast.c_str(), "224 construct nested too deeply @3\n"},
        {"a 2,000-link chain inside 200 blocks", chainPast.c_str(), "224 construct nested too deeply @3\n"},
    };
    for (const SourceReject& c : rejects) check(c);
}

// A constant variable whose initialiser names a constant declared later
// through a qualified name (no forward reference: JLS 8.3.2.3) is evaluated
// when it is named, inside the evaluation that names it. A chain of such
// constants nests the evaluations as deep as it is long: up to 4,000 they
// fold; where a chain gets deeper the initialiser at that depth is
// reported as nested too deeply, never a crash of the compiler.
TEST_F(InputScalingRulesTest, LongChainsOfConstantsNamingLaterOnesAreBounded) {
    auto chain = [](int n) {
        std::string s = "class A {\n";
        for (int i = 0; i < n - 1; i++)
            s += " static final int f" + std::to_string(i) + " = A.f" + std::to_string(i + 1) + " + 1;\n";
        s += " static final int f" + std::to_string(n - 1) + " = 1;\n";
        return s;
    };
    // f0 is a constant: it serves as a case label.
    const std::string folded = chain(3500) + " public static void main(String[] a) {\n"
                               "  switch (a.length + 3500) { case f0: System.out.println(f0); break; default: System.out.println(0); }\n"
                               " } }";
    check(SourceRuns{"a chain of 3,500 constants, each naming the next", folded.c_str(), "3500\n"});
    const std::string deep = chain(5000) + "}";
    check(SourceReject{"a chain of 5,000 constants, each naming the next", deep.c_str(),
                       "224 construct nested too deeply @4003\n"});
}

// A call pushes its argument words and takes them all off again, however
// many there are: a call of a thousand words or more is one as any other,
// and what is past the class file's bound of 255 parameter words is
// refused when the class of the method or constructor is written. The
// constructor of an anonymous class takes one parameter for each local it
// uses that is no constant.
TEST_F(InputScalingRulesTest, CallsOfThousandsOfArgumentWordsReachTheParameterLimit) {
    std::string captured = "class A {\n void m(int[] a) {\n";
    for (int i = 0; i < 1200; i++) captured += "  final int k" + std::to_string(i) + " = a[" + std::to_string(i) + "];\n";
    captured += "  Object o = new Object() { public int hashCode() { return 0";
    for (int i = 0; i < 1200; i++) captured += " + k" + std::to_string(i);
    captured += "; } };\n } }";
    std::string params, args;
    for (int i = 0; i < 1100; i++) {
        params += std::string(i ? ", " : "") + "long p" + std::to_string(i);
        args += std::string(i ? ", " : "") + "0L";
    }
    const std::string called = "class A {\n void m() { B.f(" + args + "); } }\n"
                               "class B {\n static void f(" + params + ") { } }";
    const SourceReject rejects[] = {
        {"1,200 locals used by an anonymous class", captured.c_str(),
         "701 error writing anonymous class of class A: number of method parameters exceeded @1203\n"},
        {"a call of 2,200 argument words", called.c_str(),
         "701 error writing class B: number of method parameters exceeded @3\n"},
    };
    for (const SourceReject& c : rejects) check(c);
}

// Interfaces Ak and Bk each extending both of A(k-1) and B(k-1): 40 levels
// reach A0 along 2^40 paths (22 levels for the run, which the JVM loads
// in reasonable time). Each search over the superinterfaces (clashing
// methods, fields an interface shares with the superclass, member types,
// fields by name) visits every interface once, and finds what is inherited
// along any path.
TEST_F(InputScalingRulesTest, InterfaceDiamondsAreSearchedOncePerInterface) {
    auto levels = [](int n) {
        std::string s;
        for (int i = 1; i < n; i++) {
            std::string k = std::to_string(i), j = std::to_string(i - 1);
            s += "interface A" + k + " extends A" + j + ", B" + j + " { }\n";
            s += "interface B" + k + " extends A" + j + ", B" + j + " { }\n";
        }
        return s;
    };
    // Lines 1-2 the roots, then two lines a level.
    const std::string implemented = "interface A0 { int f(); class M { } }\ninterface B0 { int f(); }\n" + levels(22) +
                                    "class K implements A21, B21 { public int f() { return 3; } }\n"
                                    "class A { public static void main(String[] a) {\n"
                                    "  A0 x = new K(); System.out.println(x.f() + \" \" + (x instanceof B0) + \" \" + new K.M().equals(null)); } }";
    check(SourceRuns{"a class below 22 levels of diamonds", implemented.c_str(), "3 true false\n"});
    const std::string clash = "interface A0 { int f(); }\ninterface B0 { }\n" + levels(40) +
                              "interface C { long f(); }\ninterface A extends A39,\n C { }";
    check(SourceReject{"a method inherited through 40 levels of diamonds clashes", clash.c_str(),
                       "487 method f() inherited from interface C is incompatible with the method of the same signature "
                       "inherited from interface A39; they must have the same return type @83\n"});
    // A field is looked up through every interface once too: one reached
    // along all the paths is no ambiguity, one of another interface is.
    const std::string fields = "interface A0 { int f = 1; }\ninterface B0 { int g = 2; }\n" + levels(40) +
                               "interface C { int f = 3; }\n"
                               "class K implements A39 { int h = f + g; }\n"
                               "class L implements A39, C {\n int h = f; }";
    check(SourceReject{"fields through 40 levels of diamonds", fields.c_str(),
                       "304 reference to f is ambiguous; both variable f in interface A0 and variable f in interface C "
                       "match @84\n"});
}

// A call of a name with thousands of inherited overloads asks whether a
// method is overridden below only of the applicable ones: asked of every
// overload, 1,000 calls of 4,000 overloads took two minutes. An override
// among them still hides the method it overrides.
TEST_F(InputScalingRulesTest, CallsOfManyInheritedOverloadsAskOnlyTheApplicable) {
    std::string src = "class S {\n";
    for (int i = 0; i < 3000; i++) src += " int m(C" + std::to_string(i) + " x) { return " + std::to_string(i) + "; }\n";
    src += "}\n";
    for (int i = 0; i < 3000; i++) src += "class C" + std::to_string(i) + " { }\n";
    src += "class T extends S { int m(C7 x) { return -7; } }\n"
           "class A extends T { public static void main(String[] a) { new A().run(); }\n void run() { int s = 0;\n";
    for (int i = 0; i < 3000; i += 3) src += "  s += m(new C" + std::to_string(i) + "());\n";
    src += "  System.out.println(s + \" \" + m(new C7())); } }";
    // 0 + 3 + ... + 2997, with nothing overridden among them.
    check(SourceRuns{"1,000 calls of 3,000 inherited overloads, one overridden", src.c_str(), "1498500 -7\n"});
}


// A long superclass chain: each constructor's super() call looks among the
// constructors of its superclass only (a superclass's constructors are no
// members), and whether one class is a subclass of another past the usual
// depth costs the chain's length. At 200 classes this took nine seconds, and
// each 20 more doubled it. Constructors of classes further up still give the
// message of a constructor not found, and private ones theirs.
TEST_F(InputScalingRulesTest, LongSuperclassChainsLookUpOwnConstructors) {
    auto chain = [](int n) {
        std::string s = "class C0 { int v; C0(int v) { this.v = v; } C0() { this(1); }\n int f() { return v; } }\n";
        for (int i = 1; i < n; i++) {
            std::string k = std::to_string(i), j = std::to_string(i - 1);
            s += "class C" + k + " extends C" + j + " { C" + k + "() { super(); } C" + k + "(int v) { super(v + 1); } }\n";
        }
        return s;
    };
    // The JVM loads a chain of a hundred and more classes in reasonable
    // time; the compiler is given 1,500.
    const std::string runs = chain(120) +
                             "class L extends C119 { int f() { return -v; } }\n"
                             "class A { public static void main(String[] a) {\n"
                             "  C0 c = new L(); System.out.println(new C119(5).v + \" \" + new C119().f() + \" \" + c.f()); } }";
    check(SourceRuns{"120 classes, constructors calling up the chain, an override at the end", runs.c_str(),
                     "124 1 -1\n"});
    const std::string accepted = chain(1500) + "class A { int m() { return new C1499(2).f() + new C1499().v; } }";
    check(SourceAccept{"1,500 classes, constructors calling up the chain", accepted.c_str()});

    const SourceReject rejects[] = {
        {"a superclass's constructor is no constructor of the class",
         "class S0 { S0(int x) { } S0() { } }\nclass C extends S0 { C(String s) { } }\n"
         "class A { void m() { new C(1); new C(); } }",
         "300 constructor C(int) not found in class C @3\n300 constructor C() not found in class C @3\n"},
        {"a private constructor of the class, with a superclass's that would apply",
         "class S0 { S0(int x) { } }\nclass P extends S0 { private P(int x) { super(x); } P() { super(0); } }\n"
         "class A { void m() { new P(1); } }",
         "306 constructor P(int) has private access in class P @3\n"},
        {"super() into an abstract class whose superclass has the constructor",
         "abstract class D0 { D0(String s) { } D0() { } }\nabstract class E extends D0 { E() { } }\n"
         "class G extends E { G() { super(\"x\"); } }",
         "300 constructor E(java.lang.String) not found in class E @3\n"},
        {"an anonymous class of a class whose superclass has the constructor",
         "class S0 { S0(long x) throws Exception { } S0() { } }\nclass C extends S0 { }\n"
         "class A { Object m() { return new C(1) { }; } Object n() { return new C() { }; } }",
         "300 constructor C(int) not found in class C @3\n"},
    };
    for (const SourceReject& c : rejects) check(c);
}


// One try with 1,000 catch clauses of distinct classes: whether a clause is
// hidden by an earlier one, and what the try may still throw past them, is
// found from each class's own superclass chain instead of by asking every
// earlier clause (16,000 clauses took 40 seconds). A subclass is still
// caught by a clause far above it, and hidden by one; a checked exception
// nothing throws is still reported.
TEST_F(InputScalingRulesTest, ManyCatchClausesAreCheckedAlongEachClassChain) {
    auto program = [](const std::string& tail, const std::string& classes) {
        std::string s = "class A {\n static void t(int k) throws Q {\n"
                        "  if (k == 0) throw new X600(); if (k == 1) throw new Y(); if (k == 2) throw new IllegalStateException();"
                        " if (k == 3) throw new Q(); }\n"
                        " public static void main(String[] a) {\n  for (int k = 0; k < 5; k++) {\n   try { t(k); }\n"
                        "   catch (Y e) { System.out.println(\"Y\"); }\n";
        for (int i = 0; i < 1000; i++) {
            std::string k = std::to_string(i);
            s += "   catch (X" + k + " e) { System.out.println(\"X" + k + " \" + (e instanceof I)); }\n";
        }
        s += "   catch (RuntimeException e) { System.out.println(\"rt\"); }\n"
             "   catch (Q e) { System.out.println(\"q\"); }\n"
             "   catch (P e) { System.out.println(\"p\"); }\n" +
             tail + "   finally { System.out.print(k); } } } }\n" +
             "interface I { }\nclass P extends Exception { }\nclass Q extends P { }\nclass Y extends X500 { }\n" + classes;
        for (int i = 0; i < 1000; i++)
            s += "class X" + std::to_string(i) + " extends RuntimeException" + (i % 2 == 0 ? " implements I" : "") + " { }\n";
        return s;
    };
    const std::string runs = program("", "");
    check(SourceRuns{"1,000 catch clauses, a subclass's clause first", runs.c_str(), "X600 true\n0Y\n1rt\n2q\n34"});
    // Lines 1,011 to 1,013: the three clauses after catch (P e).
    const std::string rejected = program("   catch (R e) { }\n   catch (X3 e) { }\n   catch (Y e) { }\n",
                                         "class R extends Exception { }\n");
    check(SourceReject{"clauses hidden by one 1,000 lines up, and a checked exception never thrown", rejected.c_str(),
                       "556 exception R is never thrown in the corresponding try block @1011\n"
                       "551 catch is unreachable @1012\n551 catch is unreachable @1013\n"});
}


// A class naming 1,500 interfaces: one with no method anywhere above it
// clashes with no other, so only whether it is named twice is asked (16,000
// took ten seconds, every pair compared). A repeated one is still reported,
// and a clash between two interfaces that do declare methods.
TEST_F(InputScalingRulesTest, ManyInterfacesWithoutMethodsAreNotComparedInPairs) {
    std::string src = "interface F { int f(); }\ninterface G { long f(); }\n";
    std::string names;
    for (int i = 0; i < 1500; i++) {
        src += "interface I" + std::to_string(i) + " { }\n";
        names += "I" + std::to_string(i) + ", ";
    }
    const std::string accepted = src + "class A implements " + names + "F {\n public int f() { return 1; }\n"
                                 " public static void main(String[] a) { I1499 x = new A(); System.out.println(((F) x).f()); } }";
    check(SourceRuns{"1,500 empty interfaces and one with a method", accepted.c_str(), "1\n"});
    // Lines 1,504 and 1,505: the second and third lines of the clause.
    const std::string rejected = src + "abstract class A implements " + names + "\n I7, F,\n I1499, G { }";
    check(SourceReject{"repeated interfaces after 1,500, and two that clash", rejected.c_str(),
                       "472 interface I7 repeated @1504\n472 interface I1499 repeated @1505\n"
                       "487 method f() inherited from interface G is incompatible with the method of the same "
                       "signature inherited from interface F; they must have the same return type @1505\n"});
}


// A class implementing 1,500 interfaces of a method each, an interface
// extending them all, and a line of 1,500 interfaces each extending the one
// before: two interfaces of a clause are compared only where a method name
// found above one is declared above the other, and a method is checked only
// against the interfaces above its class that have its name, met in the
// order of the walk over them (4,000 took 15 seconds each, comparing every
// pair and walking every interface for each method). Clashes, weaker access,
// other results and throws far up are still reported.
TEST_F(InputScalingRulesTest, ManyInterfacesAreComparedAndSearchedByMethodName) {
    const int n = 1500;
    std::string many, list;
    for (int i = 0; i < n; i++) {
        std::string k = std::to_string(i);
        many += "interface I" + k + " { int m" + k + "(); }\n";
        list += "I" + k + ", ";
    }
    auto line = [](int length, const std::string& thrown) {
        std::string s = "interface L0 { int n0(); }\n";
        for (int i = 1; i < length; i++) {
            std::string k = std::to_string(i);
            s += "interface L" + k + " extends L" + std::to_string(i - 1) + " { int n" + k + "()" + thrown + "; }\n";
        }
        return s;
    };
    // The JVM loads a line of a hundred and more interfaces; the compiler
    // alone is given 1,500.
    auto implementing = [&](int length) {
        std::string s = many + line(length, "") + "class A implements " + list + "L" + std::to_string(length - 1) + " {\n";
        for (int i = 0; i < n; i++) {
            std::string k = std::to_string(i);
            s += " public int m" + k + "() { return " + k + "; }";
            if (i < length) s += " public int n" + k + "() { return -" + k + "; }";
            s += "\n";
        }
        return s;
    };
    const std::string runs = implementing(120) + " public static void main(String[] a) { A x = new A();\n"
                             "  System.out.println(((I7) x).m7() + ((I1499) x).m1499() + ((L0) x).n0() + ((L100) x).n100()); } }";
    check(SourceRuns{"a class of 1,500 interfaces and a line of 120", runs.c_str(), "1406\n"});
    const std::string accepted = implementing(n) + "}\nclass B { int f() { return ((L700) new A()).n700(); } }";
    check(SourceAccept{"a class of 1,500 interfaces and a line of 1,500", accepted.c_str()});
    // Lines 3,003 to 3,010: the clauses' second lines and B's methods.
    const std::string rejected = many + line(n, " throws Exception") + "interface C { long m7(); }\n" +
                                 "abstract class A implements " + list + "\n C { }\n" +
                                 "interface J extends " + list + "L1499,\n C { }\n" +
                                 "abstract class D implements " + list + "I0 {\n int m900() { return 0; } }\n" +
                                 "abstract class B implements L1499 {\n public long n3() { return 3; }\n"
                                 " public int n0() throws Exception { return 0; } }";
    check(SourceReject{"a clash after 1,500 interfaces, a weaker method, and a line's methods far up", rejected.c_str(),
                       "487 method m7() inherited from interface C is incompatible with the method of the same "
                       "signature inherited from interface I7; they must have the same return type @3003\n"
                       "487 method m7() inherited from interface C is incompatible with the method of the same "
                       "signature inherited from interface I7; they must have the same return type @3005\n"
                       "472 interface I0 repeated @3006\n"
                       "459 method m900() in class D cannot implement method m900() in interface I900 with weaker "
                       "access privileges, was public @3007\n"
                       "461 method n3() in class B cannot implement method n3() in interface L3 with different return "
                       "type, was int @3009\n"
                       "463 method n0() in class B cannot implement method n0() in interface L0, implemented method "
                       "does not throw java.lang.Exception @3010\n"});
}

// A throws clause of 2,000 classes: the clause is kept free of repeats
// through a set of the types named, and a call takes in what it may throw
// through an index of the set (16,000 took 21 seconds). Subclasses still go
// into the set of their superclass, and one caught nowhere is reported.
TEST_F(InputScalingRulesTest, LongThrowsClausesAreTakenInThroughAnIndex) {
    auto program = [](const std::string& more) {
        std::string s = "class A {\n static void t(int k) throws ";
        for (int i = 0; i < 2000; i++) s += "X" + std::to_string(i) + ", ";
        s += "X5, Y {\n  if (k == 1) throw new X1234(); if (k == 2) throw new Y(); }\n" + more +
             " static void v() { try { t(0); } catch (P e) { } }\n"
             " public static void main(String[] a) throws Exception {\n"
             "  for (int k = 0; k < 3; k++) try { t(k); System.out.println(\"none\"); } catch (Y e) {"
             " System.out.println(\"Y\"); } catch (Q e) { System.out.println(e.getClass().getName()); } } }\n"
             "class P extends Exception { }\nclass Q extends P { }\nclass Y extends X777 { }\n";
        for (int i = 0; i < 2000; i++) s += "class X" + std::to_string(i) + " extends " + (i % 2 == 0 ? "Q" : "P") + " { }\n";
        return s;
    };
    const std::string runs = program("");
    check(SourceRuns{"a call of a method throwing 2,000 classes", runs.c_str(), "none\nX1234\nY\n"});
    const std::string rejected = program(" static void u() throws Q { try { t(0); } catch (Q e) { throw e; } catch (X1500 e) { } }\n");
    check(SourceReject{"what a catch of the superclass leaves, and a subclass caught above", rejected.c_str(),
                       "360 unreported exception: Y; must be caught or declared to be thrown @4\n"
                       "551 catch is unreachable @4\n"});
}

// A chain of classes, each extending the one before, is searched for a
// cycle through its supertypes and their qualifiers once: a class found on
// none, with every class above it entered, is not searched above again (a
// chain of 16,000 took 21 seconds). Each shape of cycle is still reported
// once, at the class that closes it, also where it leads through classes
// already found free of one, through interfaces, through member classes
// named as qualifiers and across files.
TEST_F(InputScalingRulesTest, LongSuperclassChainsAreSearchedForCyclesOnce) {
    std::string chain = "class C0 { int f() { return 7; } }\n";
    for (int i = 1; i < 4000; i++)
        chain += "class C" + std::to_string(i) + " extends C" + std::to_string(i - 1) + " { }\n";
    const std::string accepted = chain + "class A { int m() { return new C3999().f(); } }";
    check(SourceAccept{"4,000 classes in a chain", accepted.c_str()});
    const std::string shapes = "class S extends S { }\n"
                               "class P extends Q { }\nclass Q extends P { }\n"
                               "class L0 extends L3 { }\nclass L1 extends L0 { }\nclass L2 extends L1 { }\nclass L3 extends L2 { }\n"
                               "interface I extends J { }\ninterface J extends K { }\ninterface K extends I { }\n"
                               "class U extends C3999 implements I { }\n"
                               "class M extends N.Inner { }\nclass N extends M { static class Inner { } }\n"
                               "class G extends C3999 { static class In extends H.X { } }\nclass H extends G.In { static class X { } }\n" +
                               chain + "class A extends C3999 { }\n";
    check(SourceReject{"itself, two, four, interfaces, qualifiers, all beside a long chain", shapes.c_str(),
                       "362 cyclic inheritance involving class S @1\n"
                       "362 cyclic inheritance involving class P @2\n"
                       "362 cyclic inheritance involving class L0 @4\n"
                       "362 cyclic inheritance involving interface I @8\n"
                       "362 cyclic inheritance involving class M @12\n"
                       "362 cyclic inheritance involving class G.In @14\n"});
    check(rules::FilesReject{"a cycle across two files, a class below it",
                             {{"A.java", "class A extends B { }\n"},
                              {"B.java", "class B extends C { }\nclass C extends A { }\nclass E extends C { }\n"}},
                             "362 cyclic inheritance involving class A @1\n"});
}

// One try with 2,000 catch clauses, each declaring a local: the jumps from
// the ends of the clauses share one record of what is assigned where they
// join, and a set no longer read gives back its memory, so a clause no
// longer costs a copy as long as the method's count of locals (16,000
// clauses took 238 MB). A variable assigned in every clause is assigned
// after the try; one a clause leaves out is reported where it is read, and
// a final the try block may have assigned where a clause assigns it.
TEST_F(InputScalingRulesTest, ManyCatchClausesJoinWithoutACopyEach) {
    auto program = [](int skipped) {
        std::string s = "class A {\n static void t(int k) { if (k == 1) throw new X1500(); if (k == 2) throw new X7(); }\n"
                        " static String f(int k) {\n  int v; String r; final int u;\n"
                        "  try { t(k); v = -1; r = \"t\"; u = 1; }\n";
        for (int i = 0; i < 2000; i++) {
            std::string k = std::to_string(i);
            s += i == skipped ? "  catch (X" + k + " e) { int q = " + k + "; u = q; r = \"x\"; }\n"
                              : "  catch (X" + k + " e) { int q = " + k + "; v = q; r = \"x\"; }\n";
        }
        s += "  final int w; w = v + 1;\n  return r + \" \" + v + \" \" + w;\n }\n"
             " public static void main(String[] a) { System.out.println(f(0) + \" \" + f(1) + \" \" + f(2)); }\n}\n";
        for (int i = 0; i < 2000; i++) s += "class X" + std::to_string(i) + " extends RuntimeException { }\n";
        return s;
    };
    const std::string runs = program(-1);
    check(SourceRuns{"2,000 clauses each assigning the variable", runs.c_str(), "t -1 0 x 1500 1501 x 7 8\n"});
    // Line 1,240: the clause of X1234; line 2,006: the read after the try.
    const std::string rejected = program(1234);
    check(SourceReject{"a clause that assigns a final instead", rejected.c_str(),
                       "554 final variable u might already have been assigned to @1240\n"
                       "553 variable v might not have been initialized @2006\n"});
}

// A class with 2,000 overloads of one name and a call of each: the best of
// the applicable methods is checked against those only, not against every
// overload a second time, and whether one overrides another is asked of the
// parameter types before the packages. Duplicates, ambiguous calls (the
// pair reported is the best found and the first that is no worse) and the
// faults of overriding are still reported among them.
TEST_F(InputScalingRulesTest, ManyOverloadsOfOneNameAreComparedWhereApplicable) {
    std::string runs = "class A {\n";
    for (int i = 0; i < 2000; i++) runs += " static int m(C" + std::to_string(i) + " x) { return " + std::to_string(i) + "; }\n";
    runs += " public static void main(String[] a) { int s = 0;\n";
    for (int i = 0; i < 2000; i++) runs += "  s += m(new C" + std::to_string(i) + "());\n";
    runs += "  System.out.println(s); } }\n";
    for (int i = 0; i < 2000; i++) runs += "class C" + std::to_string(i) + " { }\n";
    check(SourceRuns{"2,000 overloads, each called once", runs.c_str(), "1999000\n"});

    std::string rejected = "class A {\n int m(Object o, String s) { return 1; }\n int m(String s, Object o) { return 2; }\n";
    for (int i = 0; i < 2000; i++)
        rejected += " int m(C" + std::to_string(i) + " x, int i) { return " + std::to_string(i) + "; }\n";
    rejected += " int m(C5 x, int i) { return -1; }\n"
                " int n() { return m(\"a\", \"b\") + m(new C7(), 1) + m(null, 1); }\n}\n";
    for (int i = 0; i < 2000; i++) rejected += "class C" + std::to_string(i) + " { }\n";
    rejected += "class B extends A { private int m(C9 x, int i) { return 0; } static int m(C11 x, int i) { return 0; } }\n";
    check(SourceReject{"a duplicate, two ambiguous calls, a weaker and a static override", rejected.c_str(),
                       "450 duplicate definition of method m(C5, int) in class A @2004\n"
                       "304 reference to m is ambiguous; both method m(java.lang.Object, java.lang.String) in class A and "
                       "method m(java.lang.String, java.lang.Object) in class A match @2005\n"
                       "304 reference to m is ambiguous; both method m(C0, int) in class A and method m(C1999, int) in "
                       "class A match @2005\n"
                       "458 method m(C9, int) in class B cannot override method m(C9, int) in class A with weaker access "
                       "privileges, was package @4007\n"
                       "456 static method m(C11, int) in class B cannot override method m(C11, int) in class A @4007\n"});
}

// A name with thousands of overloads keeps its methods indexed by their
// parameter types: a call asks only those of its argument count whose first
// parameter the first argument's class converts to, and a declaration asks
// only those of its own parameter types whether it repeats or overrides one
// (16,000 overloads each called once took 24 seconds). The index must find
// what the whole list gives: methods inherited and overridden, reached
// through interfaces and superclasses, a private one of the superclass
// passed over, primitive and null arguments, an unknown class, and the
// faults of repeating and overriding.
TEST_F(InputScalingRulesTest, ThousandsOfOverloadsAreFoundByTheirParameterTypes) {
    auto overloads = [](const std::string& result, int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += " " + result + " m(C" + std::to_string(i) + " x) { return " + std::to_string(i) + "; }\n";
        return s;
    };
    auto classes = [](int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += "class C" + std::to_string(i) + " { }\n";
        return s;
    };
    std::string runs = "interface I { }\ninterface J extends I { }\nclass K implements J { }\nclass D3 extends C3 { }\n"
                       "class S {\n" + overloads("int", 5000) +
                       " int m(I x) { return -1; } int m(Object x) { return -2; } int m(long x) { return -3; }\n"
                       " private int m(K x) { return -4; } int m(C1 x, C2 y) { return -5; }\n}\n"
                       "class T extends S { int m(C3 x) { return -6; } int m(int x) { return -7; } }\n"
                       "class A extends T {\n public static void main(String[] a) { new A().run(); }\n void run() { int s = 0;\n";
    for (int i = 0; i < 5000; i += 5) runs += "  s += m(new C" + std::to_string(i) + "());\n";
    runs += "  System.out.println(s + \" \" + m(new C3()) + \" \" + m(new D3()) + \" \" + m(new K()) + \" \" + m(\"x\") + \" \" +\n"
            "   m('c') + \" \" + m(1L) + \" \" + m((Object) null) + \" \" + m((I) null) + \" \" + m(null, null)); } }\n" +
            classes(5000);
    // 0 + 5 + ... + 4995, less the 3 that T overrides (not among them).
    check(SourceRuns{"5,000 inherited overloads, two overridden, called with every kind of argument", runs.c_str(),
                     "2497500 -6 -6 -1 -2 -7 -3 -2 -1 -5\n"});

    // Lines 5,002 to 5,004 the last members of S, 5,007 to 5,010 those of T.
    std::string rejected = "class S {\n" + overloads("int", 5000) +
                           " int m(C4999 x) { return 0; } int m(Object x) { return 1; }\n"
                           " int n() { return m(null) + m(new Z()) + m(new C1(), 1); }\n"
                           " void m(C10 x, int y) { } static int m(long x) { return 0; }\n}\n"
                           "class T extends S {\n private int m(C7 x) { return 0; }\n long m(C8 x) { return 0; }\n"
                           " int m(long x) { return 1; }\n static int m(C9 x) { return 0; } }\n" +
                           classes(5000);
    check(SourceReject{"a repeat, an ambiguous call, an unknown class and faulty overrides", rejected.c_str(),
                       "450 duplicate definition of method m(C4999) in class S @5002\n"
                       "304 reference to m is ambiguous; both method m(C0) in class S and method m(C4999) in class S match @5003\n"
                       "300 class Z not found in class S @5003\n"
                       "300 method m(C1, int) not found in class S @5003\n"
                       "458 method m(C7) in class T cannot override method m(C7) in class S with weaker access privileges, "
                       "was package @5007\n"
                       "460 method m(C8) in class T cannot override method m(C8) in class S with different return type, "
                       "was int @5008\n"
                       "455 static method m(long) in class S cannot be overridden by method m(long) in class T @5009\n"
                       "456 static method m(C9) in class T cannot override method m(C9) in class S @5010\n"});
}

// Constructors are looked up through the same index: a class's own, never
// its superclass's past them, a private one passed over from another class
// where a public one applies, and anonymous classes passing their
// arguments on.
TEST_F(InputScalingRulesTest, ThousandsOfConstructorsAreFoundByTheirParameterTypes) {
    auto program = [](const std::string& uses) {
        std::string s = "class S {\n int v;\n";
        for (int i = 0; i < 3000; i++) s += " S(C" + std::to_string(i) + " x) { v = " + std::to_string(i) + "; }\n";
        s += " S(Object o) { v = -1; } S(long l) { v = -2; } private S(String s) { v = -3; }\n}\n"
             "class T extends S {\n T(C5 x) { super(x); v += 10; } T(int i) { super(i); } T() { super(new C9()); }\n}\n"
             "class A {\n public static void main(String[] a) { int s = 0;\n";
        for (int i = 0; i < 3000; i += 3) s += "  s += new S(new C" + std::to_string(i) + "()).v;\n";
        s += uses + "  System.out.println(s + \" \" + new T(new C5()).v + \" \" + new T(4).v + \" \" + new T().v + \" \" +\n"
             "   new S('c').v + \" \" + new S(\"s\").v + \" \" + new S(new C7()) { }.v); } }\n";
        for (int i = 0; i < 3000; i++) s += "class C" + std::to_string(i) + " { }\n";
        return s;
    };
    // 0 + 3 + ... + 2997.
    const std::string runs = program("");
    check(SourceRuns{"1,000 creations among 3,000 constructors, a subclass calling up", runs.c_str(),
                     "1498500 15 -2 9 -2 -1 7\n"});
    // Lines 4,010 to 4,012 the three faults.
    const std::string rejected = program("  new S(null);\n  new T(new C1());\n  new T(\"s\");\n");
    check(SourceReject{"an ambiguous creation, superclass's constructors, none of the class", rejected.c_str(),
                       "304 reference to S is ambiguous; both constructor S(C0) in class S and constructor S(C2999) in "
                       "class S match @4010\n"
                       "300 constructor T(C1) not found in class T @4011\n"
                       "300 constructor T(java.lang.String) not found in class T @4012\n"});
}

// An interface of thousands of overloads: a call through it or through an
// abstract class below it, the search of each interface method's
// implementation in a class and whether a class leaves one abstract ask the
// index too (16,000 overloads called once each took 38 seconds, 16,000
// implemented 27). An implementation left out and one of weaker access are
// still reported, and abstract methods of one signature merge their throws.
TEST_F(InputScalingRulesTest, ThousandsOfInterfaceOverloadsAreFoundByTheirParameterTypes) {
    auto program = [](const std::string& more) {
        std::string s = "class E1 extends Exception { }\nclass E2 extends Exception { }\ninterface I {\n";
        for (int i = 0; i < 3000; i++) s += " int m(C" + std::to_string(i) + " x) throws E1;\n";
        s += " int m(Object o) throws E1, E2;\n}\ninterface J { int m(C4 x) throws E2; }\n"
             "abstract class P implements I, J {\n int f() { int s = 0; try {\n";
        for (int i = 0; i < 3000; i += 3) s += "  s += m(new C" + std::to_string(i) + "());\n";
        s += "  s += m(\"s\"); } catch (E1 e) { } catch (E2 e) { }\n  return s + m(new C4()); } }\n"
             "class A extends P {\n";
        for (int i = 0; i < 3000; i++)
            s += " public int m(C" + std::to_string(i) + " x) { return " + std::to_string(i) + "; }\n";
        s += " public int m(Object o) { return -1; }\n"
             " public static void main(String[] a) { System.out.println(new A().f()); } }\n" + more;
        for (int i = 0; i < 3000; i++) s += "class C" + std::to_string(i) + " { }\n";
        return s;
    };
    // 0 + 3 + ... + 2997, then -1 and 4.
    const std::string runs = program("");
    check(SourceRuns{"1,000 calls among 3,000 overloads of an interface", runs.c_str(), "1498503\n"});
    const std::string rejected = program("class B extends A { int m(C17 x) { return 0; } }\n"
                                         "abstract class Q implements I { }\nclass R extends Q {\n public int m(Object o) { return 0; } }\n");
    // Line 7,014 the weaker override (of A's method, once: the stub in P
    // that stands for the interface's is no second method), line 7,016 the
    // class left abstract.
    check(SourceReject{"an implementation left out, one of weaker access", rejected.c_str(),
                       "458 method m(C17) in class B cannot override method m(C17) in class A with weaker access "
                       "privileges, was public @7014\n"
                       "454 class R should be declared abstract; it does not define method m(C0) in class Q @7016\n"});
}

// A class of thousands of fields and methods, used from an inner class
// (an access method for each): the blank finals each method must leave
// assigned are kept apart from the other fields, so a method, a return and
// an access method no longer visit every field of the class (16,000 of each
// took 14 seconds). Blank finals are still reported where a constructor or
// the class initialiser may leave one unassigned.
TEST_F(InputScalingRulesTest, ClassesOfThousandsOfFieldsCheckOnlyTheirBlankFinals) {
    auto program = [](const std::string& ctors) {
        std::string s = "class A {\n private final int k;\n static final int t;\n static { t = 4; }\n" + ctors;
        for (int i = 0; i < 3000; i++) {
            std::string k = std::to_string(i);
            s += " private int f" + k + " = " + k + "; private int m" + k + "() { return f" + k + "; }\n";
        }
        s += " class I { int g() { return k + t";
        for (int i = 0; i < 3000; i += 3) s += " + f" + std::to_string(i) + " - m" + std::to_string(i) + "()";
        s += "; } }\n public static void main(String[] a) { System.out.println(new A(5).new I().g() + \" \" + new A(-1).k); } }";
        return s;
    };
    const std::string runs = program(" A(int x) { if (x < 0) { k = 0; return; } k = x; }\n");
    check(SourceRuns{"3,000 fields and methods used from an inner class", runs.c_str(), "9 0\n"});
    const std::string rejected = program(" A(int x) { if (x < 0) return; k = x; }\n A() { this(1); }\n A(long y) { }\n");
    // Line 5 the return before k is assigned, line 7 the constructor that never assigns it.
    check(SourceReject{"constructors that may leave the blank final unassigned", rejected.c_str(),
                       "553 variable k might not have been initialized @5\n553 variable k might not have been initialized @7\n"});
}

// An array type of thousands of dimensions: each level keeps its count of
// dimensions and its innermost element type, which every level asked of
// the one below (16,000 dimensions spent most of 12 seconds there). A type
// of 255 dimensions is written and runs, one more cannot be, and a message
// names a type of 8,000 in full.
TEST_F(InputScalingRulesTest, DeepArrayTypesKeepTheirDimensions) {
    auto dims = [](int n, const char* each) {
        std::string s;
        for (int i = 0; i < n; i++) s += each;
        return s;
    };
    const std::string runs = "class A {\n static Object f() {\n  int" + dims(255, "[]") + " a = new int" + dims(255, "[1]") +
                             ";\n  return a" + dims(254, "[0]") +
                             ";\n }\n public static void main(String[] x) { System.out.println(((int[]) f()).length); } }";
    check(SourceRuns{"an array of 255 dimensions", runs.c_str(), "1\n"});
    const std::string tooMany = "class A {\n int" + dims(256, "[]") + " a;\n}";
    const std::string named = "class A {\n void f() {\n  long" + dims(8000, "[]") + " b = null; b.foo(); } }";
    const std::string namedMessage = "300 method foo() not found in class long" + dims(8000, "[]") + " @3\n";
    const SourceReject rejects[] = {
        {"an array type of 256 dimensions", tooMany.c_str(),
         "701 error writing class A: number of array dimensions exceeded @1\n"},
        {"a method looked up in a type of 8,000 dimensions", named.c_str(), namedMessage.c_str()},
    };
    for (const SourceReject& c : rejects) check(c);
}

// A unit importing 1,500 packages on demand: each package's directory takes
// in the classes of the compilation that belong to it from a record of
// the classes by package, instead of visiting every class known (16,000
// packages took 14 seconds). The classes still come in the order they did
// (the pair of an ambiguous name is named in it), a class not public stays
// out of reach, and one no package declares is not found.
TEST_F(InputScalingRulesTest, ManyPackagesImportedOnDemandTakeInTheirOwnClasses) {
    auto program = [](const std::string& uses) {
        std::vector<std::pair<std::string, std::string>> texts;
        std::string imports;
        for (int i = 0; i < 1500; i++) {
            std::string k = std::to_string(i);
            imports += "import p" + k + ".*;\n";
            texts.emplace_back("p" + k + "/C" + k + ".java",
                               "package p" + k + ";\npublic class C" + k + " { public static int v() { return " + k + "; } }\n" +
                                   (i % 100 == 7 ? "class X { }\n" : ""));
        }
        texts.emplace_back("p3/X.java", "package p3;\npublic class X { public static int v() { return -3; } }\n");
        texts.emplace_back("p5/Z.java", "package p5;\npublic class Z { }\n");
        texts.emplace_back("p1205/Z.java", "package p1205;\npublic class Z { }\n");
        texts.emplace_back("A.java", imports + "class A {\n public static void main(String[] a) {\n" + uses +
                                         "  System.out.println(C7.v() + C1499.v() + X.v()); } }\n");
        return texts;
    };
    auto files = [](const std::vector<std::pair<std::string, std::string>>& texts) {
        rules::Files f;
        for (const auto& [path, text] : texts) f.emplace_back(path.c_str(), text.c_str());
        return f;
    };
    const auto runs = program("");
    check(rules::FilesRuns{"1,500 packages imported on demand", files(runs), "1503\n"});
    // Line 1,503: the uses after the imports.
    const auto rejected = program("  Object o = new C12(); Y y = null; p107.X x = null; Z z = null;\n");
    check(rules::FilesReject{"a class of no package, one not public, one of two packages", files(rejected),
                             "300 class Y not found in class A @1503\n"
                             "307 class p107.X is not public in package p107; cannot be accessed from outside package @1503\n"
                             "304 reference to Z is ambiguous; both class p1205.Z in package p1205 and class p5.Z in "
                             "package p5 match @1503\n"});
}

// A line of classes, each overriding the method of the one above: each
// override is checked against every method it overrides, but only methods
// read from class files are compared in pairs for a narrower result (a line
// of 2,000 took 26 seconds, comparing every pair of every class). A final
// method far up and a weaker override are still reported.
TEST_F(InputScalingRulesTest, LongLinesOfOverridesCompareOnlyClassFileMethods) {
    auto line = [](int n) {
        std::string s = "class C0 { int m() { return 0; } }\n";
        for (int i = 1; i < n; i++) {
            std::string k = std::to_string(i);
            s += "class C" + k + " extends C" + std::to_string(i - 1) + " { int m() { return " + k + "; } }\n";
        }
        return s;
    };
    // The JVM loads a line of a hundred and more classes; the compiler alone
    // is given 1,000 below.
    const std::string runs = line(120) + "class A { public static void main(String[] a) {\n"
                                             "  C0 c = new C119(); System.out.println(c.m() + new C50().m()); } }";
    check(SourceRuns{"a line of 120 overrides", runs.c_str(), "169\n"});
    const std::string accepted = line(1000) + "class A { int f() { return new C999().m(); } }";
    check(SourceAccept{"a line of 1,000 overrides", accepted.c_str()});
    std::string finalOne = "class C0 { int m() { return 0; } }\nclass C1 extends C0 { final int m() { return 1; } }\n";
    for (int i = 2; i < 1000; i++)
        finalOne += "class C" + std::to_string(i) + " extends C" + std::to_string(i - 1) + " { }\n";
    finalOne += "class D extends C999 { int m() { return 2; } }\nclass E extends C999 { private int n() { return 0; } }\n"
                "class F extends E { protected int m() { return 3; } }\nclass G extends F { int m() { return 4; } }\n";
    // Lines 1,001 to 1,004: D, E, F and G.
    check(SourceReject{"a final method 1,000 classes up, and a weaker override", finalOne.c_str(),
                       "455 final method m() in class C1 cannot be overridden by method m() in class D @1001\n"
                       "455 final method m() in class C1 cannot be overridden by method m() in class F @1003\n"
                       "458 method m() in class G cannot override method m() in class F with weaker access "
                       "privileges, was protected @1004\n"
                       "455 final method m() in class C1 cannot be overridden by method m() in class G @1004\n"});
}

// A line of classes, each overriding the methods of the one above without
// a fault: a method found clean against all it overrides marks its place,
// and the walk of an override below it in the same package ends there,
// since it overrides the same methods above and each check passes down the
// line (a line of 16,000 took over twelve seconds, walking the whole line
// for each method). An override in another package overrides other methods
// above (a package method is overridden only from its own package), so its
// walk goes on to the top, where its faults are still found.
TEST_F(InputScalingRulesTest, LongLinesOfCleanOverridesEndTheWalkAtTheOneAbove) {
    auto line = [](int n) {
        std::string s = "class E extends Exception { }\nclass C { protected void m() throws Exception { } "
                        "int r(int x) { return -1; } static int s() { return -1; } }\n";
        for (int i = 0; i < n; i++) {
            std::string k = std::to_string(i);
            s += "class C" + k + " extends C" + (i == 0 ? std::string() : std::to_string(i - 1)) +
                 " { public void m() throws E { } public int r(int x) { return " + k +
                 "; } public static int s() { return " + k + "; } }\n";
        }
        return s;
    };
    const std::string runs = line(120) + "class A { public static void main(String[] a) throws Exception {\n"
                                         "  C c = new C119(); c.m(); System.out.println(c.r(0) + \" \" + C7.s()); } }";
    check(SourceRuns{"a line of 120 clean overrides", runs.c_str(), "119 7\n"});
    const std::string accepted = line(12000) + "class A { int f() { return new C11999().r(1); } }";
    check(SourceAccept{"a line of 12,000 clean overrides", accepted.c_str()});
    // A fault against the method just above ends no walk.
    const std::string below = line(2000) +
                              "class D extends C1999 {\n final public void m() { } }\n"
                              "class F extends D {\n public void m() { } }\n";
    check(SourceReject{"a final override below 2,000 clean ones", below.c_str(),
                       "455 final method m() in class D cannot be overridden by method m() in class F @2006\n"});
    // p.A's package methods are overridden from p only: q's line of 2,000
    // overrides none of them, p.D below it both.
    rules::Files files;
    const std::string a = "package p;\npublic class A { final void m() { } static int s() { return 0; } int t() { return 0; } }\n";
    std::string q = "package q;\n";
    for (int i = 0; i < 2000; i++)
        q += "class B" + std::to_string(i) + " extends " + (i == 0 ? "p.A" : "B" + std::to_string(i - 1)) +
             " { public void m() { } public int s() { return 1; } public int t() { return 1; } }\n";
    q += "public class B extends B1999 { }\n";
    const std::string d = "package p;\nclass D extends q.B {\n public void m() { } public int s() { return 2; } public int t() { return 2; } }\n";
    files.emplace_back("p/A.java", a.c_str());
    files.emplace_back("q/B.java", q.c_str());
    files.emplace_back("p/D.java", d.c_str());
    check(rules::FilesReject{"a package's final and static methods 2,000 classes of another package up", files,
                             "455 final method m() in class p.A cannot be overridden by method m() in class p.D @3\n"
                             "455 static method s() in class p.A cannot be overridden by method s() in class p.D @3\n"});
}

// A line of n classes C0, C1, ..., each declaring m of a parameter of its
// own class (C0 also `more`).
std::string overloadLine(int n, const std::string& more) {
    std::string s = "class C0 { int m(C0 x) { return 0; }" + more + " }\n";
    for (int i = 1; i < n; i++) {
        std::string k = std::to_string(i);
        s += "class C" + k + " extends C" + std::to_string(i - 1) + " { int m(C" + k + " x) { return " + k + "; } }\n";
    }
    return s;
}

// A call of an overload along a long line of classes, each declaring one
// of its own class, with null: every one applies, and each is compared with
// the best so far by whether its class is below the other's. A settled line
// keeps each class's depth and a jump up it, so that question costs no walk
// of the line (1,000 classes took 14 seconds, asking it of each pair). A
// second overload of another type leaves the call ambiguous.
TEST_F(InputScalingRulesTest, OverloadsAlongALongLineCalledWithNullFindTheLowest) {
    auto line = overloadLine;
    const std::string runs = line(120, "") + "class A { public static void main(String[] a) {\n"
                                             "  C0 c = new C119(); System.out.println(new C119().m(null) + \" \" + c.m(null) + \" \" + new C60().m(null)); } }";
    check(SourceRuns{"null passed to the overloads of 120 classes", runs.c_str(), "119 0 60\n"});
    const std::string accepted = line(4000, "") + "class A { int f() { return new C3999().m(null) + new C2000().m(null); } }";
    check(SourceAccept{"null passed to the overloads of 4,000 classes", accepted.c_str()});
    const std::string ambiguous = line(2000, " int m(String s) { return -1; }") + "class A {\n int f() { return new C1999().m(null); } }";
    check(SourceReject{"an overload of String beside the line's", ambiguous.c_str(),
                       "304 reference to m is ambiguous; both method m(C0) in class C0 and method m(C1999) in class C1999 "
                       "match @2002\n"});
}

// Walks of a long line of classes for the methods of one list of parameter
// types: past its first entries, the walk goes along the line's jumps run
// by run, visiting in each run only the methods of that list (and entries
// of none). Each overload's check of what it overrides, and each applicable
// overload's question at a call whether it is overridden below, walked
// every entry of the line under it: 16,000 overloads took seven seconds, 20
// calls with null of 3,000 took three. A method of the same parameter types
// far up is still found: final, it is not overridden; overridden far
// below, it is not called.
TEST_F(InputScalingRulesTest, WalksOfLongLinesForOneParameterListGoByRuns) {
    auto line = overloadLine;
    const std::string runs = line(150, "") + "class D extends C149 { int m(C3 x) { return -3; } }\n"
                             "class A { public static void main(String[] a) {\n  D d = new D();\n"
                             "  System.out.println(d.m((C3) null) + \" \" + ((C0) d).m((C3) null) + \" \" + ((C100) d).m((C3) null) +"
                             " \" \" + new C149().m(null)); } }";
    check(SourceRuns{"an override 147 classes below the method it overrides", runs.c_str(), "-3 0 -3 149\n"});
    std::string calls = line(3000, "") + "class A { int f(C2999 c) { return c.m((C1500) null)";
    for (int i = 0; i < 20; i++) calls += " + c.m(null)";
    calls += "; } }";
    check(SourceAccept{"20 calls with null of the overloads of 3,000 classes", calls.c_str()});
    // Lines 6 and 2,002: C5 and D.
    const std::string finalFarUp = line(2000, " final int m(C5 x) { return -5; }") + "class D extends C1999 {\n int m(C5 x) { return 5; } }";
    check(SourceReject{"a final method of the same parameters 2,000 classes up", finalFarUp.c_str(),
                       "455 final method m(C5) in class C0 cannot be overridden by method m(C5) in class C5 @6\n"
                       "455 final method m(C5) in class C0 cannot be overridden by method m(C5) in class D @2002\n"});
}

// A line of interfaces with no method anywhere above them: that an
// interface has none is kept once found, with every interface above it
// settled down to its members, and a search from one below passes over
// it, so each interface is searched once (8,000 took eight seconds, each
// searching the whole line above it). Fields along the line are still
// found, a repeated interface is still reported, and methods declared
// below the line still clash.
TEST_F(InputScalingRulesTest, LongLinesOfInterfacesWithoutMethodsAreSearchedOnce) {
    std::string s = "interface J0 { int f0 = 0; }\n";
    for (int i = 1; i < 6000; i++) {
        std::string k = std::to_string(i);
        s += "interface J" + k + " extends J" + std::to_string(i - 1) + " { int f" + k + " = " + k + "; }\n";
    }
    s += "interface P extends J5999 { int m(); }\ninterface Q extends J5999 { long m(); }\n"
         "class L implements J5999,\n J5999 { int v = f0 + f5998; }\nabstract class M implements P,\n Q { }\n";
    // Lines 6,004 and 6,006: the second lines of L's and M's clauses.
    check(SourceReject{"a line of 6,000 interfaces without methods", s.c_str(),
                       "472 interface J5999 repeated @6004\n"
                       "487 method m() inherited from interface Q is incompatible with the method of the same signature "
                       "inherited from interface P; they must have the same return type @6006\n"});
}

// A line of interfaces, each with a constant naming the one above: the
// operator of each initialiser is looked up in the interface first, and an
// interface found to hold no method of the name, with none above it
// holding one, is kept, so a look-up from below passes over it (16,000
// took over a minute, each look-up searching the whole line above). A
// method declared far up is still found, and one declared nowhere is
// still reported.
TEST_F(InputScalingRulesTest, LongLinesOfInterfaceConstantsLookUpTheirOperatorsOnce) {
    std::string s = "interface J0 { int f0 = 1; }\n";
    for (int i = 1; i < 5000; i++) {
        std::string k = std::to_string(i);
        s += "interface J" + k + " extends J" + std::to_string(i - 1) + " { int f" + k + " = f" + std::to_string(i - 1) +
             " + 1;" + (i == 2 ? " int m();" : "") + " }\n";
    }
    s += "abstract class M implements J4999 {\n int v = f4999 * 2;\n int w() { return m() + f7 + n(); } }";
    check(SourceReject{"a line of 5,000 interface constants", s.c_str(), "300 method n() not found in class M @5003\n"});
}

// A class of thousands of constants with a method of thousands of returns:
// at each return the blank finals still unassigned are looked for among the
// class's finals that are no constants only (16,000 constants and a switch
// of 5,000 returns took most of a second, visiting every constant at each
// return). A blank final a constructor's return leaves unassigned is still
// reported there.
TEST_F(InputScalingRulesTest, ReturnsInClassesOfThousandsOfConstantsCheckOnlyTheirBlankFinals) {
    auto program = [](const std::string& early) {
        std::string s = "class A {\n final int b;\n A(int x) { " + early + "b = x; }\n";
        for (int i = 0; i < 16000; i++) s += " static final int K" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
        s += " static int m(int x) {\n  switch (x) {\n";
        for (int i = 0; i < 5000; i++) s += "   case K" + std::to_string(i) + ": return " + std::to_string(-i) + ";\n";
        s += "  }\n  return 1; }\n public static void main(String[] a) {\n"
             "  System.out.println(m(0) + \" \" + m(3) + \" \" + m(4999) + \" \" + m(8000) + \" \" + new A(5).b); } }";
        return s;
    };
    const std::string runs = program("");
    check(SourceRuns{"16,000 constants and 5,000 returns", runs.c_str(), "0 -3 -4999 1 5\n"});
    const std::string early = program("if (x > 0) return; ");
    check(SourceReject{"a return before the blank final is assigned", early.c_str(),
                       "553 variable b might not have been initialized @3\n"});
}

// A line of interfaces whose only methods are at the top: whether an
// interface has a method above it is kept once found, so each interface
// of the line is searched once, not the whole line above each (16,000 took
// two seconds). A wrong override at the top is still reported, and a class
// at the foot that implements the method with another result.
TEST_F(InputScalingRulesTest, LongLinesOfInterfacesFindTheMethodsAboveOnce) {
    std::string s = "interface J0 { void m(); }\ninterface J1 extends J0 { int m(); }\n";
    for (int i = 2; i < 12000; i++) s += "interface J" + std::to_string(i) + " extends J" + std::to_string(i - 1) + " { }\n";
    s += "interface K extends J11999, Runnable { }\nclass L implements K {\n public void m() { } public void run() { } }\n";
    check(SourceReject{"a line of 12,000 interfaces", s.c_str(),
                       "461 method m() in interface J1 cannot implement method m() in interface J0 with different return "
                       "type, was void @2\n"
                       "461 method m() in class L cannot implement method m() in interface J1 with different return type, "
                       "was int @12003\n"});
}

// A line of classes, each declaring a field, a static field and a method of
// the names above it: a member clashes only with the members of its own
// class, so the check for duplicates stops at the entries its superclass
// leads into (a line of 8,000 took seconds, walking every class above).
TEST_F(InputScalingRulesTest, LongLinesOfHidingMembersCheckOnlyTheirOwnClassForDuplicates) {
    auto line = [](int n) {
        std::string s = "class C0 { int f = 0; static int s = 0; int g() { return f; } }\n";
        for (int i = 1; i < n; i++) {
            std::string k = std::to_string(i);
            s += "class C" + k + " extends C" + std::to_string(i - 1) + " { int f = " + k + "; static int s = " + k +
                 "; int g() { return f; } }\n";
        }
        return s;
    };
    const std::string runs = line(120) + "class A { public static void main(String[] a) {\n"
                                             "  C119 c = new C119(); C0 d = c;\n"
                                             "  System.out.println(c.f + \" \" + d.f + \" \" + ((C7) c).f + \" \" + d.g() + \" \" + C60.s); } }";
    check(SourceRuns{"fields of 120 classes hiding the ones above", runs.c_str(), "119 0 7 119 60\n"});
    const std::string accepted = line(3000) + "class A { int h() { return new C2999().f + C1500.s; } }";
    check(SourceAccept{"a line of 3,000 classes hiding a field each", accepted.c_str()});
    // Lines 1,001 to 1,003: D, E and I.
    const std::string dups = line(1000) +
                             "class D extends C999 { int f; String f; int g() { return 1; } long g() { return 2; } }\n"
                             "class E extends C999 { void m(int f) { int s; long s; class L { int f; Object f; } } }\n"
                             "interface I { int f = 1; int f = 2; }\n";
    check(SourceReject{"duplicates below a line of 1,000 classes", dups.c_str(),
                       "450 duplicate definition of variable f in class D @1001\n"
                       "450 duplicate definition of method g() in class D @1001\n"
                       "450 duplicate definition of variable f in interface I @1003\n"
                       "450 duplicate definition of variable s in method m(int) @1002\n"
                       "450 duplicate definition of variable f in local class L of method m(int) @1002\n"});
}

// A line of classes, each declaring a method of its own: each method looks
// for the interfaces of the classes above its class, and a walk passes over
// the classes that name none (a line of 4,000 took two seconds, walking the
// whole line for each method). Interfaces named at the top and in the middle
// still answer to implementations below them, found first from the foot of
// the line, then from the middle.
TEST_F(InputScalingRulesTest, LongLinesOfClassesFindTheInterfacesAboveThemOnce) {
    std::string line = "class D extends C999 {\n public void m() throws E1 { } }\n"
                       "class E1 extends Exception { } class E3 extends Exception { }\n"
                       "abstract class P { public abstract void m() throws E1; } interface I { void m(); }\n"
                       "interface J { void m() throws E3; }\nabstract class C0 extends P implements I { }\n";
    for (int i = 1; i < 1000; i++) {
        std::string k = std::to_string(i);
        line += "abstract class C" + k + " extends C" + std::to_string(i - 1) + (i == 500 ? " implements J" : "") +
                " { void n" + k + "() { } }\n";
    }
    // Line 1,008: the method of G2.
    line += "abstract class G extends C400 { void n7() { } }\nclass G2 extends C400 {\n public void m() throws E1 { } }\n"
            "class H extends C700 {\n public void m() { } void n3() { } }\n";
    check(SourceReject{"interfaces at the top and in the middle of a line of 1,000 classes", line.c_str(),
                       "462 method m() in class D cannot override method m() in class C500, overridden method does not "
                       "throw E1 @2\n"
                       "463 method m() in class G2 cannot implement method m() in interface I, implemented method does "
                       "not throw E1 @1008\n"});
}

// A chain of '+' folds its constant text in one buffer held by the chain's
// top, which every '+' below fills and passes up in turn: the text of
// each primitive operand, of parenthesised and nested chains, of constant
// fields, and where a non-constant operand or a numeric '+' stops the text,
// with the folded results interned as literals are.
TEST_F(InputScalingRulesTest, ConcatenationChainsFoldThroughOneBuffer) {
    check(SourceRuns{"every primitive, nested chains, constants, interning",
                     "class A {\n"
                     " static final String K = \"k\" + 1 + 'c' + 2L + 3.5f + 4.25 + true + (byte) 5 + (short) 6;\n"
                     " static final int I = 7; static final char C = 'z'; static String v = \"v\";\n"
                     " public static void main(String[] args) {\n"
                     "  String a = \"a\" + \"b\" + 1 + 'x' + I + C + 1.0 + 0.1f + 1e10 + -0.0 + Long.MIN_VALUE + false;\n"
                     "  String b = 1 + 2 + \"s\" + 3 + 4;\n"
                     "  String c = 'a' + 'b' + \"t\" + 'a' + 'b';\n"
                     "  String d = \"p\" + (1 + 2) + (\"q\" + \"r\" + (3 + \"u\" + 4)) + \"w\";\n"
                     "  String e = \"x\" + v + \"y\" + \"z\" + 1 + v + 2 + 3;\n"
                     "  String g = (((\"a\" + \"b\") + \"c\") + (\"d\" + (\"e\" + \"f\"))) + 'g';\n"
                     "  String h = \"n\" + null + 1 + (I > 3 ? \"y\" : \"n\") + 5 + 6;\n"
                     "  System.out.println(a + \"|\" + b + \"|\" + c + \"|\" + d + \"|\" + e + \"|\" + g + \"|\" + h);\n"
                     "  System.out.println((a == \"ab1x7z1.00.11.0E10-0.0-9223372036854775808false\") + \" \" +\n"
                     "   (K == \"k1c23.54.25true56\") + \" \" + (g == \"abcdefg\") + \" \" + (d == \"p3qr3u4w\"));\n"
                     " } }",
                     "ab1x7z1.00.11.0E10-0.0-9223372036854775808false|3s34|195tab|p3qr3u4w|xvyz1v23|abcdefg|nnull1y56\n"
                     "true true true true\n"});
}

// Local classes of one name in thousands of methods of one class, and a
// member of an anonymous class whose name a local class already holds: each
// takes the first free number, found from the number given last instead of
// counting up from 1 again (4,000 such methods took about 15 seconds, and
// 2,400 classes nested in a method, refused for their depth, more than a
// minute).
TEST_F(InputScalingRulesTest, LocalClassesOfOneNameTakeTheNextNumberDirectly) {
    std::string many = "class A {\n";
    for (int i = 0; i < 4000; i++)
        many += " static String m" + std::to_string(i) + "() { class L { } return new L().getClass().getName(); }\n";
    many += " static Object o = new Object() { class L { } public String toString() { return new L().getClass().getName(); } };\n"
            " static Object p = new Object() { class L { } public String toString() { return new L().getClass().getName(); } };\n"
            " public static void main(String[] a) { System.out.println(m0() + \" \" + m3999() + \" \" + o + \" \" + p); } }";
    check(SourceRuns{"4,000 local classes L and two anonymous classes with a member L", many.c_str(),
                     "A$1$L A$4000$L A$1$L$1 A$2$L$1\n"});
    std::string deep = "class A { void m() { ";
    for (int i = 0; i < 2400; i++) deep += "class N {";
    deep += std::string(2400, '}') + " } }";
    check(SourceReject{"2,400 classes N nested in a method", deep.c_str(),
                       "224 construct nested too deeply @1\n202 'class' or 'interface' expected @1\n"});
}

}  // namespace
}  // namespace compiler::test
