/*
 * Pins down what the parser puts into a TCompilationUnit and how it recovers from broken text. The
 * parsing tests hand a Java text to Parse, which stops at the requested level and reports the one
 * reached, and then check the unit's members, lookups, calls and messages. Higher levels keep
 * more: 2 has the imports, 4 the members, 5 the locals, 6 the calls. Lines and columns count from
 * 1, so many expected numbers depend on the exact spacing of the texts. The NameIndex test stands
 * apart and checks the sorted index without parsing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ParserSupport.h"

using namespace completion_test;

TEST(JavaSourceModel, EmptyTextAndHeaderOnly) {
    auto e = Parse("");
    EXPECT_EQ(e->MemberCount(), 0);
    EXPECT_EQ(e->PackageName, "");
    EXPECT_TRUE(e->Imports.empty());
    EXPECT_TRUE(e->Errors.empty());
    EXPECT_EQ(e.reached, 0);

    auto h = Parse("package a.b;\nimport java.util.*;\nimport java.io.File;\n");
    // The reached level stays 0 without a type, although the package and both imports were read.
    EXPECT_EQ(h.reached, 0);
    EXPECT_EQ(h->PackageName, "a.b");
    EXPECT_EQ(h->PackageLine, 1);
    ASSERT_EQ(h->Imports.size(), 2u);
    EXPECT_EQ(h->Imports[0].Name, "java.util.*");
    EXPECT_EQ(h->Imports[0].Line, 2);
    EXPECT_EQ(h->Imports[1].Name, "java.io.File");
    EXPECT_EQ(h->Imports[1].Line, 3);
    EXPECT_TRUE(h->Errors.empty());

    auto t = Parse("package a.b;\nimport java.util.*;\nclass A {}\n");
    EXPECT_GE(t.reached, 2);
    // Level 1 stops after the package clause; level 2 after the imports.
    auto l1 = Parse("package p; import x.y; class A {}", 1);
    EXPECT_TRUE(l1->Imports.empty());
    auto l2 = Parse("package p; import x.y; class A {}", 2);
    EXPECT_EQ(l2->Imports.size(), 1u);
    EXPECT_EQ(l2->MemberCount(), 0);
    EXPECT_EQ(l2.reached, 2);
}

TEST(JavaSourceModel, ReachedLevels) {
    const char* text = "class A { int f; void m() { int x = g(1); } }";
    struct {
        int requested, reached;
    } cases[] = {{3, 3}, {4, 4}, {5, 5}, {6, 6}};
    for (auto c : cases) EXPECT_EQ(Parse(text, c.requested).reached, c.reached) << c.requested;
    // The reached level tells what was found, not what was asked for: a local variable brings it
    // to 5, and a call would be needed for 6.
    EXPECT_EQ(Parse("class A { void m() { int x; } }", 6).reached, 5);  // no call recorded
    // Without a method the same request ends at 3, even though the class has a field.
    EXPECT_EQ(Parse("class A { int f; }", 6).reached, 3);
}

TEST(JavaSourceModel, ClassesFieldsAndMethods) {
    auto p = Parse(
        "package p;\n"                                     // 1
        "public class Object { }\n"                        // 2
        "abstract class A extends p.Base implements I, J {\n"  // 3
        "  private static final int[] a[], b = 3;\n"       // 4
        "  protected String s;\n"                          // 5
        "  A(int x, final String[] y) { }\n"               // 6
        "  public synchronized native void n() throws E, F;\n"  // 7
        "  abstract long[] m(char c[]);\n"                 // 8
        "  static { x = 1; }\n"                            // 9
        "  class B { void inB() { } }\n"                   // 10
        "}\n"                                              // 11
        "interface I extends K, L { void f(); class C { } }\n");  // 12
    ASSERT_EQ(p->MemberCount(), 3);
    auto* obj = static_cast<TClass*>(p->GetMember(0));
    // A class that is itself named Object gets no superclass name.
    EXPECT_EQ(obj->SuperclassName, "");
    EXPECT_EQ(obj->Modifiers, modPublic);
    auto* a = static_cast<TClass*>(p->GetMember(1));
    EXPECT_EQ(a->SuperclassName, "p.Base");
    EXPECT_EQ(Joined(a->Interfaces), "I|J");
    EXPECT_EQ(a->Modifiers, modAbstract);
    EXPECT_EQ(a->StartLine, 3);
    EXPECT_EQ(a->EndLine, 11);
    EXPECT_EQ(a->StartOffset, static_cast<int>(std::string("package p;\npublic class Object { }\nabstract ").size()));
    EXPECT_EQ(a->HeaderStartLine, 3);
    // The header runs from the word "extends" in column 18 to the opening brace in column 49; the
    // class name lies before it.
    EXPECT_EQ(a->HeaderStartColumn, 18);
    EXPECT_EQ(a->HeaderEndColumn, 49);

    // The members stand in source order, and a field declaration adds one for each name. Brackets
    // after a name belong to that name alone: "int[] a[], b" makes a an int[][] and leaves b an
    // int[].
    ASSERT_EQ(a->Members.Count(), 8);
    struct Want {
        const char* name;
        const char* type;
        int kind;
        int mods;
    } want[] = {
        {"a", "int[][]", kindField, modPrivate | modStatic | modFinal},
        {"b", "int[]", kindField, modPrivate | modStatic | modFinal},
        {"s", "String", kindField, modProtected},
        {"A", "<constructor>", kindMethod, 0},
        {"n", "void", kindMethod, modPublic | modSynchronized | modNative},
        {"m", "long[]", kindMethod, modAbstract},
        {"<static initializer>", "void", kindMethod, 0},
        {"B", "", kindType, 0},
    };
    for (int i = 0; i < 8; ++i) {
        TMember* m = a->Members[i];
        EXPECT_EQ(m->ElementName, want[i].name) << i;
        EXPECT_EQ(m->TypeName, want[i].type) << i;
        EXPECT_EQ(m->Kind, want[i].kind) << i;
        EXPECT_EQ(m->Modifiers, want[i].mods) << i;
    }
    // An array of a primitive type does not count as primitive, while the plain int parameter
    // below does.
    EXPECT_EQ(static_cast<TField*>(a->Members[0])->IsPrimitive, 0);
    auto* ctor = static_cast<TMethod*>(a->FindMember("A"));
    ASSERT_EQ(ctor->Parameters.Count(), 2);
    EXPECT_EQ(ctor->Parameters[1]->TypeName, "String[]");
    EXPECT_EQ(ctor->Parameters[1]->Modifiers, modFinal);
    EXPECT_EQ(ctor->Parameters[0]->IsPrimitive, 1);
    EXPECT_EQ(ctor->Parameters[0]->StartLine, 6);
    EXPECT_EQ(ctor->FindVariable("y"), ctor->Parameters[1]);
    auto* m = static_cast<TMethod*>(a->FindMember("m"));
    // Brackets written after the parameter's name end up in its type.
    EXPECT_EQ(m->Parameters[0]->TypeName, "char[]");
    auto* init = static_cast<TMethod*>(a->Members[6]);
    EXPECT_EQ(init->IsInitializer, 1);
    EXPECT_EQ(init->ReturnsVoid, 1);
    EXPECT_EQ(init->StartLine, 9);
    EXPECT_EQ(init->EndLine, 9);
    EXPECT_EQ(a->FindMethodAtLine(7), a->FindMember("n"));

    auto* i = static_cast<TInterface*>(p->GetMember(2));
    EXPECT_EQ(i->IsInterface, 1);
    EXPECT_EQ(Joined(i->ExtendedInterfaces), "K|L");
    // Interface methods need no body and keep no default modifiers.
    auto* f = i->FindMember("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Modifiers, 0);
    EXPECT_TRUE(p->Errors.empty()) << Joined(p->Errors);

    // Nesting: A$B, I$C; lookups.
    EXPECT_EQ(p->FindType("A$B"), a->FindMember("B"));
    EXPECT_EQ(p->FindType("I$C")->QualifiedName, "I$C");
    // A nested type is found by its full path within the unit, not by its simple name.
    EXPECT_EQ(p->FindType("B"), nullptr);
    EXPECT_EQ(p->FindType("A$B")->Enclosing, a);
    // The chain of enclosing elements ends at the unit, so a top-level type has the unit around it
    // and not null.
    EXPECT_EQ(a->Enclosing, p.unit.get());
    EXPECT_EQ(p->FindTypeAtLine(10), p->FindType("A$B"));
    EXPECT_EQ(p->FindTypeAtLine(5), a);
    EXPECT_EQ(p->FindTypeAtLine(1), nullptr);
    // Variables of every method, a second copy in the unit.
    EXPECT_EQ(p->AllVariables.Count(), 3);
    // The three are x and y of the constructor and c of m. The unit's entry is a separate object
    // with the same content, so comparing its pointer with a parameter's fails.
    EXPECT_NE(p->VariableIndex.Find("x"), ctor->Parameters[0]);
    EXPECT_EQ(p->VariableIndex.Find("x")->TypeName, "int");
}

TEST(JavaSourceModel, DeclarationsEndOnTheirClosingLine) {
    // The text ends right after the brace, or the next type follows on the same line.
    auto one = Parse("class A { void m() { } } class B { }");
    EXPECT_EQ(one->FindTypeAtLine(1), one->GetMember(0));
    EXPECT_EQ(one->GetMember(1)->EndLine, 1);
    EXPECT_EQ(one->GetMember(0)->FindMethodAtLine(1), one->GetMember(0)->FindMember("m"));
    auto last = Parse("class A {\n  int x;\n}");
    EXPECT_EQ(last->GetMember(0)->EndLine, 3);
    EXPECT_EQ(last->FindTypeAtLine(3), last->GetMember(0));
    // With lines between, the type reaches to the line before the next token.
    auto gap = Parse("class A {\n}\n\n\nclass B { }\n");
    EXPECT_EQ(gap->GetMember(0)->EndLine, 4);
    // The last type ends on its brace's line, even with a line break after it.
    EXPECT_EQ(gap->GetMember(1)->EndLine, 5);
}

TEST(JavaSourceModel, HeaderPositions) {
    auto p = Parse(
        "class A\n"
        "  extends B\n"
        "  implements C,\n"
        "    D {\n"
        "  class E implements F { }\n"
        "}\n");
    struct {
        int line, column;
        bool in;
    } cases[] = {
        {1, 5, false}, {2, 2, false}, {2, 3, true}, {2, 20, true}, {3, 1, true},
        {4, 5, true},  {4, 7, true}, {4, 8, false}, {5, 10, false}, {5, 11, true}, {5, 24, true}, {5, 25, false},
    };
    for (auto c : cases) EXPECT_EQ(p->IsInTypeHeader(c.line, c.column), c.in) << c.line << ":" << c.column;
    // Without "extends" or "implements" there is no header region, not even at the brace in column
    // 9.
    EXPECT_FALSE(Parse("class A { }")->IsInTypeHeader(1, 9));
}

TEST(JavaSourceModel, SkippedAndDuplicateTypes) {
    auto p = Parse(
        "class A { void m() { class Local { } Object o = new Object() { }; } }\n"
        "class A { }\n");
    // A class declared in a method is noted by name and left out of the model. The anonymous class
    // body adds no name.
    EXPECT_EQ(Joined(p->SkippedTypeNames), "Local");
    // Both declarations stay in the index; a duplicate neither replaces the first nor is dropped.
    EXPECT_EQ(p->TypeIndex.CountOf("A"), 2);
    EXPECT_NE(p->FindType("A"), nullptr);
    EXPECT_EQ(p->FindType("A$Local"), nullptr);
    // At level 3 member types are not kept.
    auto l3 = Parse("class A { class B { } int f; }", 3);
    EXPECT_EQ(Joined(l3->SkippedTypeNames), "B");
    // The field f is missing as well, so the list is empty and not just free of types.
    EXPECT_EQ(l3->GetMember(0)->Members.Count(), 0);
}

TEST(JavaSourceModel, LocalsAndCalls) {
    auto p = Parse(
        "class A {\n"
        "  void m(int p) {\n"
        "    String s = f(a, g(b)), t[] = null;\n"
        "    for (int i = 0; i < 3; i++) { this(x); super.y(); }\n"
        "    if (c) while (d) o.h();\n"
        "    Foo f2 = new Foo(1,\n"
        "        2);\n"
        "  }\n"
        "  Object o = new Bar();\n"
        "}\n");
    auto* m = static_cast<TMethod*>(p->GetMember(0)->FindMember("m"));
    ASSERT_NE(m, nullptr);
    std::string locals;
    for (int i = 0; i < m->Locals.Count(); ++i) {
        auto* l = m->Locals[i];
        locals += l->ElementName + ":" + l->TypeName + "@" + std::to_string(l->StartLine) + "." +
                  std::to_string(l->StartOffset) + "-" + std::to_string(l->EndColumn) + " ";
        // Locals carry modPrivate although the source writes no modifier.
        EXPECT_EQ(l->Modifiers, modPrivate);
    }
    // A for header reads as a call that ends, with a message, at its ";".
    EXPECT_EQ(locals, "s:String@3.12-14 t:String[]@3.28-32 f2:Foo@6.9-12 ");
    EXPECT_EQ(m->FindVariable("t"), m->Locals[1]);
    EXPECT_EQ(m->FindVariable("p"), m->Parameters[0]);

    std::string calls;
    // Calls come in the order of their opening parentheses, so f stands before the g in its
    // arguments. Spans run from "(" to ")", and a parameter starts at the "(" or one past the
    // comma and ends at the next comma or the ")". For "f(a, g(b))" in columns 16 to 25 that gives
    // 17-19 and 20-25. The "*" marks a "new".
    for (auto& c : p->MethodCalls) {
        calls += c->CallName + (c->IsNew ? "*" : "") + "(" + std::to_string(c->StartLine) + "." +
                 std::to_string(c->StartColumn) + "-" + std::to_string(c->EndLine) + "." + std::to_string(c->EndColumn) +
                 ":";
        for (auto& s : c->Params)
            calls += std::to_string(s.StartLine) + "." + std::to_string(s.StartColumn) + "-" +
                     std::to_string(s.EndLine) + "." + std::to_string(s.EndColumn) + ",";
        calls += ") ";
    }
    EXPECT_EQ(calls,
              "f(3.17-3.25:3.17-3.19,3.20-3.25,) g(3.22-3.24:3.22-3.24,) "
              "for(4.9-4.19:4.9-4.19,) this(4.39-4.41:4.39-4.41,) super.y(4.51-4.52:4.51-4.52,) "
              "o.h(5.25-5.26:5.25-5.26,) Foo*(6.21-7.10:6.21-6.23,6.24-7.10,) Bar*(9.21-9.22:9.21-9.22,) ");
    // Column 19 is the first ";" of the for header, the place where the supposed call ends.
    EXPECT_EQ(Joined(p->Errors), "Line(4): Syntax error at col(19)");
    // A switch header reads as a call; if and while do not.
    auto sw = Parse("class A { void m() { switch (k) { case 1: break; } if (a) x(); while (b) y(); } }");
    std::string names;
    for (auto& c : sw->MethodCalls) names += c->CallName + " ";
    EXPECT_EQ(names, "switch x y ");
    // Below level 6 nothing is recorded; below 5 no locals.
    EXPECT_TRUE(Parse("class A { void m() { f(1); } }", 5)->MethodCalls.empty());
    auto l4 = Parse("class A { void m() { int x; } }", 4);
    EXPECT_EQ(static_cast<TMethod*>(l4->GetMember(0)->Members[0])->Locals.Count(), 0);
}

TEST(JavaSourceModel, CallCutShortByTheEndOfText) {
    auto p = Parse("class A { void m() { f(a, b");
    ASSERT_EQ(p->MethodCalls.size(), 1u);
    auto& c = *p->MethodCalls[0];
    ASSERT_EQ(c.Params.size(), 2u);
    EXPECT_EQ(c.EndLine, 1);
    EXPECT_EQ(c.EndColumn, c.Params[1].EndColumn);
    // The text has 27 characters, so the open call and its last parameter end together at a
    // position past the final one.
    EXPECT_GT(c.EndColumn, 27);
    EXPECT_FALSE(p->Errors.empty());
}

TEST(JavaSourceModel, ClassInInterfaceIsParsedAtLevelFour) {
    // Level 6 is requested, yet for a class inside an interface the members are kept without
    // locals or calls.
    auto p = Parse("interface I { class C { void m() { int x = f(); } } }", 6);
    auto* c = p->FindType("I$C");
    ASSERT_NE(c, nullptr);
    auto* m = static_cast<TMethod*>(c->FindMember("m"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Locals.Count(), 0);
    EXPECT_TRUE(p->MethodCalls.empty());
}

TEST(JavaSourceModel, StripNestedPrefix) {
    auto p = Parse("class Outer$Inner extends Outer$Base implements a$b.C { Outer$T f; }", 6, true);
    auto* t = static_cast<TClass*>(p->GetMember(0));
    EXPECT_EQ(t->ElementName, "Inner");
    EXPECT_EQ(t->SuperclassName, "Base");
    // The cut takes the text up to the "$" and nothing more: "a$b.C" keeps its dotted rest and
    // becomes "b.C".
    EXPECT_EQ(Joined(t->Interfaces), "b.C");
    EXPECT_EQ(t->Members[0]->TypeName, "T");
}

TEST(DeclarationParser, ErrorsAndRecovery) {
    struct Case {
        const char* text;
        const char* errors;
        const char* members;  // of the first type
    } cases[] = {
        // A missing semicolon after a field skips to the next ";".
        {"class A {\n int x\n public int y; int z; }", "Line(3): Syntax error at col(2)|Line(3): Expected \";\" at col(2)",
         "x y z"},
        {"class A {\n int x\n int y; int z; }", "", "x z"},  // the next declaration is skipped with it
        // An instance initializer is not kept; the text to the next ";" goes with it.
        {"class A { { a(); } ; int k; }", "", "k"},
        // A stray "}" after the last type.
        {"class A { } } } class B { }", "Line(1): expected 'class' or 'interface' at col(13)", ""},
        {"class A { int[ x; int y; }", "Line(1): Expected ] at col(16)", "x y"},
        // Half-typed members recover at the next member.
        {"class A {\n void m( {\n }\n public int k;\n}", "", "m k"},
        {"class A { void m() { if (x) { ", "", "m"},
    };
    for (auto& c : cases) {
        auto p = Parse(c.text);
        // An empty errors string means that the messages are not checked, not that there are none.
        if (*c.errors) {
            // Compares just as many characters as are expected, so further messages after the
            // named ones are allowed.
            std::string first = Joined(p->Errors).substr(0, std::string(c.errors).size());
            EXPECT_EQ(first, c.errors) << c.text;
        }
        ASSERT_GE(p->MemberCount(), 1) << c.text;
        std::string names;
        auto* t = p->GetMember(0);
        for (int i = 0; i < t->Members.Count(); ++i) names += (names.empty() ? "" : " ") + t->Members[i]->ElementName;
        EXPECT_EQ(names, c.members) << c.text << "\n" << Joined(p->Errors);
    }
    // A stray "}" records the message once and the scan runs to the next class.
    auto s = Parse("class A { } } } } class B { }");
    EXPECT_EQ(s->Errors.size(), 1u);
    EXPECT_EQ(s->MemberCount(), 2);
}

TEST(DeclarationParser, DeepNestingIsBoundedAndRecovers) {
    // Every recursive routine: blocks, brackets in bodies, calls, types.
    const std::string deep(100000, '{');
    const std::string parens(100000, '(');
    std::string types;
    for (int i = 0; i < 20000; ++i) types += "class C" + std::to_string(i) + " { ";
    struct Case {
        // The texts are built at run time, so the case owns a std::string and not a pointer to a
        // literal.
        std::string text;
        int level;
    } cases[] = {
        {"class A { void m() " + deep + " } int after; }", 6},
        {"class A { void m() " + deep + " } int after; }", 4},
        {"class A { void m() { f" + parens + " } int after; }", 6},
        {"class A { int f = g" + parens + "; int after; }", 6},
        {"class A { static " + deep + " } int after; }", 6},
        {"class A { " + types + " int after; }", 6},
        {"class A " + deep + " class B { int after; }", 3},
        {"class A { void m() { " + types + " } int after; }", 6},
    };
    // The cases vary the level because it decides which routine meets the nesting: at 4 a method
    // body yields no locals or calls, at 6 it does, and at 3 the class body yields no members.
    // Reaching the checks at all shows that the recursion was stopped before the stack ran out.
    for (auto& c : cases) {
        auto p = Parse(c.text, c.level);
        ASSERT_GE(p->MemberCount(), 1);
        bool tooDeep = false;
        for (auto& e : p->Errors) tooDeep |= e.find("Nesting too deep") != std::string::npos;
        EXPECT_TRUE(tooDeep) << c.text.substr(0, 40);
        // The openers number up to 100000, so the limit fails a parser that reports a message for
        // each level it gives up on.
        EXPECT_LT(p->Errors.size(), 2000u);
    }
    // Nesting within the bound is followed as usual.
    std::string ok = "class A { void m() ";
    // A hundred blocks in a row stay below the bound: no message appears, the x in the innermost
    // block is recorded, and the member after the method is still found.
    for (int i = 0; i < 100; ++i) ok += "{ ";
    ok += "int x; ";
    for (int i = 0; i < 100; ++i) ok += "} ";
    ok += " int after; }";
    auto p = Parse(ok);
    EXPECT_TRUE(p->Errors.empty()) << Joined(p->Errors);
    EXPECT_NE(p->GetMember(0)->FindMember("after"), nullptr);
    EXPECT_EQ(static_cast<TMethod*>(p->GetMember(0)->FindMember("m"))->Locals.Count(), 1);
}

TEST(DeclarationParser, UnterminatedCommentsAndStrings) {
    // The named member stands before the open token or is the declaration that holds it, and must
    // be kept although the token runs to the end of the line or text.
    struct {
        const char* text;
        const char* member;
    } cases[] = {
        {"class A { int x; /* open", "x"},
        {"class A { String s = \"open\n int y; }", "s"},
        {"class A { char c = '", "c"},
        {"class A { int x; // no line end", "x"},
    };
    for (auto& c : cases) {
        auto p = Parse(c.text);
        ASSERT_EQ(p->MemberCount(), 1) << c.text;
        EXPECT_NE(p->GetMember(0)->FindMember(c.member), nullptr) << c.text;
    }
}

// Sealing orders by name and keeps equal names in the order they were added,
// for small indexes and large ones with few or many distinct names.
TEST(NameIndex, SealOrdersByNameStably) {
    std::mt19937 rng(7);
    struct Case {
        size_t count;
        int distinct;
    };
    // Few distinct names in many entries give long runs of equals, where stability shows. With
    // 5000 entries of one name the result must be exactly the order of adding.
    for (Case c : {Case{5, 3}, Case{24, 4}, Case{25, 4}, Case{300, 6}, Case{3000, 2000}, Case{5000, 1}}) {
        std::vector<std::string> names(c.count);
        for (auto& n : names) {
            // The prefixes make the sorted order differ from the order of the numbers: 0 gives
            // "z0", 2 gives "2", and 1 gets a prefix with a byte outside ASCII.
            int k = static_cast<int>(rng() % static_cast<unsigned>(c.distinct));
            n = (k % 3 == 0 ? "z" : k % 3 == 1 ? "A\xe9" : "") + std::to_string(k);
        }
        // The values are not used; an item's address tells which of several equal names an entry
        // came from.
        std::vector<int> items(c.count);
        TNameIndex<int> index;
        for (size_t i = 0; i < c.count; ++i) index.Add(names[i], &items[i]);
        // Holds insertion numbers: expected[i] says which added entry must stand at place i.
        // std::stable_sort on the plain names serves as the reference for Seal.
        std::vector<size_t> expected(c.count);
        for (size_t i = 0; i < c.count; ++i) expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(), [&](size_t a, size_t b) {
            return std::string_view(names[a]) < std::string_view(names[b]);
        });
        index.Seal();
        ASSERT_EQ(index.Count(), static_cast<int>(c.count));
        for (size_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(index.Object(static_cast<int>(i)), &items[expected[i]]) << c.count << " at " << i;
            ASSERT_EQ(index.Name(static_cast<int>(i)), names[expected[i]]);
        }
        // The entry at place 0 is the earliest added of its name, so Find must return the first
        // among equals.
        EXPECT_EQ(index.Find(names[expected[0]]), &items[expected[0]]);
        EXPECT_EQ(index.Find("not there"), nullptr);
    }
}

TEST(JavaSourceModel, GenericHeadersAnnotationsAndTypeArguments) {
    auto p = Parse(
        "@SuppressWarnings(\"x\")\n"
        "public class Box<K, V extends Comparable<V>> extends Base<K> implements Map<K, V>, java.io.Serializable {\n"
        "    private final java.util.List<Map.Entry<K, V>> items = new java.util.ArrayList<>();\n"
        "    @Override public int size() { return n < 2 ? 0 : 1; }\n"
        "    public <T> T[] toArray(T[] a) { return a; }\n"
        "    Map<K, V>.Entry first(java.util.function.Function<? super K, ? extends V> f) { return null; }\n"
        "}\n",
        levelMembers);
    TType* t = p->FindType("Box");
    ASSERT_NE(t, nullptr);
    auto* c = static_cast<TClass*>(t);
    // Type arguments are dropped from names in headers, and the comma inside "Map<K, V>" does not
    // split the interface list.
    EXPECT_EQ(c->SuperclassName, "Base");
    EXPECT_EQ(Joined(c->Interfaces), "Map|java.io.Serializable");
    std::vector<std::string> members;
    for (int i = 0; i < t->Members.Count(); ++i) members.push_back(t->Members[i]->ElementName + ":" + t->Members[i]->TypeName);
    // "Map<K, V>.Entry" loses its arguments in the middle and becomes "Map.Entry", and the "<T>"
    // before toArray is not taken for part of its return type. The annotation before size leaves
    // no trace, and the "<" in its body does not disturb the members after it.
    EXPECT_EQ(Joined(members), "items:java.util.List|size:int|toArray:T[]|first:Map.Entry");
    auto* first = static_cast<TMethod*>(t->FindMember("first"));
    ASSERT_NE(first, nullptr);
    // The comma between the two wildcards belongs to the type arguments, so this is one parameter
    // and not two.
    ASSERT_EQ(first->Parameters.Count(), 1);
    EXPECT_EQ(first->Parameters[0]->TypeName, "java.util.function.Function");
}
