// The IDL file node over the real bridge in a hosted VM: the Java-side
// parser's declarations become the structure; a make runs the stand-in
// translator through JDK 17 and its messages land at the file's lines.
#include "IdlFixture.h"

#include "ide/app/IdlSettings.h"

using namespace ide::ants;
using namespace idltest;

namespace {

// Five of the six tests open an IDL text as a file node through the fixture, and one feeds the
// structure host by hand. For the tree tests the path is viewed() or parse(), then the structure,
// whose elements are looked up by position and so depend on the sort order. The make tests call
// collectBuild, which reports through a state number, a list of sources and the fixture's
// messages. Line numbers expected in the first test are counted in this text, so adding or
// removing a line here changes them.
const char* kBank =
    "#include \"common.idl\"\n"      // 1
    "module Zed {\n"                  // 2
    "  interface Account {\n"         // 3
    "    attribute long balance;\n"   // 4
    "    void deposit(in long n);\n"  // 5
    "  };\n"                          // 6
    "  interface Bank : Account {\n"  // 7
    "    Account open(in string who) raises (Refused);\n"  // 8
    "  };\n"                          // 9
    "  exception Refused { string why; };\n"  // 10
    "};\n"                            // 11
    "module Alpha { struct S { long a; }; enum E { one, two }; typedef long T; const long C = 3; };\n";  // 12

TEST_F(IdlNodes, StructureFromTheJavaParser) {
    TAnt_IDLFile* f = Open("src/Bank.idl", kBank);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getImageIndex(), 45);
    f->viewed();
    const std::vector<TAnt*>* s = f->getStructure();
    // Modules by name, the includes last.
    ASSERT_EQ(Names(s), (std::vector<std::string>{"Alpha", "Zed", "Includes"}));
    auto* zed = dynamic_cast<TAnt_IDLElement*>((*s)[1]);
    ASSERT_TRUE(zed);
    EXPECT_EQ(zed->Line(), 2);
    EXPECT_EQ(zed->getImageIndex(), 46);
    EXPECT_EQ(Names(zed->getChildren()), (std::vector<std::string>{"Account", "Bank", "Refused"}));
    auto* account = dynamic_cast<TAnt_IDLElement*>((*zed->getChildren())[0]);
    EXPECT_EQ(Names(account->getChildren()), (std::vector<std::string>{"balance", "deposit"}));
    // An element's URL is the file's internal path followed by the names of its enclosing
    // elements, joined with colons. It holds no line number, so moving a declaration leaves its
    // URL alone.
    EXPECT_EQ(account->URL(), "moxet:idl//" + t.Internal("src/Bank.idl") + ":Zed:Account");
    auto* bank = dynamic_cast<TAnt_IDLElement*>((*zed->getChildren())[1]);
    // Index 0 is open itself: balance and deposit, inherited from Account, would sort ahead of it
    // if Bank listed them.
    auto* open = dynamic_cast<TAnt_IDLElement*>((*bank->getChildren())[0]);
    EXPECT_EQ(open->Line(), 8);
    EXPECT_EQ(open->getImageIndex(), 44);
    // The raises entry (kind 18) is not kept: only the parameter.
    EXPECT_EQ(Names(open->getChildren()), (std::vector<std::string>{"who"}));
    auto* alpha = dynamic_cast<TAnt_IDLElement*>((*s)[0]);
    // Declared as S, E, T, C, so this order proves that children are sorted too and not kept in
    // source order.
    EXPECT_EQ(Names(alpha->getChildren()), (std::vector<std::string>{"C", "E", "S", "T"}));
    auto* includes = dynamic_cast<TAnt_IDLElement*>((*s)[2]);
    EXPECT_EQ(Names(includes->getChildren()), (std::vector<std::string>{"common.idl"}));
    EXPECT_THROW(open->undo(), std::exception);
}

TEST_F(IdlNodes, AnEditShowsAfterTheParseAndABrokenTextKeepsTheLastTree) {
    TAnt_IDLFile* f = Open("src/A.idl", "interface A { void f(); };\n");
    f->viewed();
    ASSERT_EQ(Names(f->getStructure()), (std::vector<std::string>{"A"}));
    // Adds an operation.
    SetText(f, "interface A { void f(); void g(in long x); };\n");
    f->parse();
    f->RefreshStructure(false);
    // The element is fetched again after each refresh, and no pointer from an earlier structure is
    // used again.
    auto* a = (*f->getStructure())[0];
    EXPECT_EQ(Names(a->getChildren()), (std::vector<std::string>{"f", "g"}));
    // No file without includes has an Includes node.
    EXPECT_EQ(f->getStructure()->size(), 1u);
    // The parameter list of h is never closed, so this text doesn't parse. The children stay f and
    // g from the last good parse, with no h and no empty tree.
    SetText(f, "interface A { void f() ; void h( };\n");
    f->parse();
    f->RefreshStructure(false);
    a = (*f->getStructure())[0];
    EXPECT_EQ(Names(a->getChildren()), (std::vector<std::string>{"f", "g"}));
}

TEST_F(IdlNodes, TheHostsStackRules) {
    auto host = platform::MakeComObject<TComIDLStructureHost>();
    host->Begin(nullptr, "a\nb\nc\n");
    EXPECT_TRUE(host->newElement(1, 2, 0, 0, "M", ""));
    EXPECT_TRUE(host->newElement(18, 4, 0, 0, "ignored", ""));  // above 17: not kept, not pushed
    EXPECT_TRUE(host->newElement(2, 4, 0, 0, "I", ""));
    EXPECT_TRUE(host->endElement());
    EXPECT_TRUE(host->endElement());
    EXPECT_TRUE(host->endElement());  // the root itself
    // With the root closed there is no parent left to take an element, so the call is refused and
    // the root keeps its one child.
    EXPECT_FALSE(host->newElement(1, 0, 0, 0, "N", ""));
    TIDLUnitRef u = host->GetUnit();
    ASSERT_EQ(u->root.children.Count(), 1);
    EXPECT_EQ(u->root.children.Items(0)->line, 2);
    ASSERT_EQ(u->root.children.Items(0)->children.Count(), 1);
    EXPECT_EQ(u->root.children.Items(0)->children.Items(0)->line, 3);
    // An offset past the end is on the last line, never beyond.
    host->Begin(nullptr, "x\ny");
    EXPECT_TRUE(host->newElement(1, 999, 0, 0, "Far", ""));
    EXPECT_EQ(host->GetUnit()->root.children.Items(0)->line, 2);
}

TEST_F(IdlNodes, TranslatorCommandLineAppendsToTheBootClassPath) {
    TAnt_IDLFile* f = Open("src/A.idl", "interface A { void f(); };\n");
    ide::app::TIDLSettings s(f->URL(), project);
    s.SmartStubs = true;
    s.GenerateComment = false;
    s.PackageName = "p";
    // Lists are split at semicolons and the blanks after them dropped, so this gives -I/inc/one
    // and -I/inc/two, with the backslashes turned into slashes. Symbols is split the same way into
    // -DA and -DB=2.
    s.IncludeDir = "\\inc\\one; \\inc\\two";
    s.Symbols = "A; B=2";
    // The quotes group words and are then removed: this becomes the two arguments -x and a b.
    s.OtherIDLOptions = "-x \"a b\"";
    TIdlToolEnvironment env{"/jdk/bin/java", "/t/qzxtools.jar"};
    // Options for the VM must stand before the main class; what follows the class goes to the
    // translator. The comparison is exact, so order and repetition count. The folder name with
    // blanks is a single element and needs no quoting.
    std::vector<std::string> expected{"/jdk/bin/java", "-Xbootclasspath/a:/t/qzxtools.jar", "-Xmx64m",
                                      "-DORBdisableLocator", "com.tessarine.kestrix.tools.idltrans", "-root_dir",
                                      "Temporary Generated Files", "-smart_stub", "-no_examples", "-no_tie",
                                      "-no_comments", "-package", "p", "-x", "a b", "-I/inc/one", "-I/inc/two",
                                      "-DA", "-DB=2", "-package", "p", "/x/A.idl"};
    EXPECT_EQ(TranslatorCommandLine(s, env, "/x/A.idl"), expected);
    // The form with a colon would replace the boot class path instead of adding to it, and JDK 17
    // doesn't start with it.
    for (const std::string& a : TranslatorCommandLine(s, env, "/x/A.idl"))
        EXPECT_EQ(a.find("-Xbootclasspath:"), std::string::npos);
}

TEST_F(IdlNodes, MakeOfABrokenFileShowsTheErrorAtItsLine) {
    TAnt_IDLFile* f = Open("src/Broken.idl", "module M {\n  interface A {\n    void f(in Missing x);\n  };\n};\n");
    ide::app::TIDLSettings s(f->URL(), project);
    std::vector<std::string> sources;
    uint8_t state = 0;
    f->collectBuild(project, false, sources, state);
    EXPECT_EQ(state, 2);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].warning);
    EXPECT_EQ(messages[0].line, 3);
    EXPECT_NE(messages[0].text.find("'Missing' not found"), std::string::npos) << messages[0].text;
    EXPECT_TRUE(sources.empty());
}

TEST_F(IdlNodes, MakeOfAGoodFileAddsTheGeneratedJava) {
    TAnt_IDLFile* f = Open("src/Good.idl", "module shop {\n  struct Item { string name; long count; };\n"
                                           "  exception Empty { };\n"
                                           "  interface Till { Item sell(in string name) raises (Empty); };\n};\n");
    std::vector<std::string> sources;
    uint8_t state = 0;
    f->collectBuild(project, false, sources, state);
    // State 4 is the successful outcome, against 2 for the broken file above.
    EXPECT_EQ(state, 4);
    EXPECT_TRUE(messages.empty());
    std::vector<std::string> names;
    // The sources are URLs, so each is reduced to its last token, made a native path and cut to
    // the file name. Sorting then makes the check independent of the order in which they were
    // added.
    for (const std::string& u : sources) names.push_back(std::filesystem::path(ide::ToNativePath(hill->GetURL(u)->GetLastTokenValue())).filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Empty.java", "Item.java", "Till.java"}));
}

}  // namespace
