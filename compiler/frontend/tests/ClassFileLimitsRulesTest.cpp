// The class file's limits, checked through the compiler tool: what is past
// a limit is refused with a message and no file, and what sits at the limit
// is written and runs with -Xverify:all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::SourceReject;
using rules::SourceRuns;

class ClassFileLimitsRulesTest : public rules::RuleTableTest {};

std::string brackets(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "[]";
    return s;
}

// No array type of a class file has more than 255 dimensions. A local
// variable's type reaches the class file only through its debugging table,
// and a class literal only through the name it loads, yet the program is
// refused as a field or a cast of that type is, with or without -g; so is an
// array created with fewer dimension expressions than its type has.
TEST_F(ClassFileLimitsRulesTest, ArrayTypesOfTooManyDimensionsAreRefusedWhereverWritten) {
    const std::string local = "class A { void m() {\n int" + brackets(256) + " v = null; } }";
    const std::string loopVar = "class A { void m() {\n for (Object" + brackets(300) + " v = null; v != null; ) { } } }";
    const std::string literal = "class A { Object m() {\n return int" + brackets(256) + ".class; } }";
    const std::string classLiteral = "class A { Object m() {\n return String" + brackets(256) + ".class; } }";
    const std::string created = "class A { Object m() {\n return new Object[1]" + brackets(255) + "; } }";
    const std::string initialised = "class A { Object m() {\n return new int" + brackets(256) + " { }; } }";
    const std::string localInit = "class A { void m() {\n int" + brackets(256) + " v = { { } }; } }";
    const SourceReject rejects[] = {
        {"an array of 255-dimensional arrays created", created.c_str(),
         "701 error writing class A: number of array dimensions exceeded @2\n"},
        {"an array initialiser of 256 dimensions", initialised.c_str(),
         "701 error writing class A: number of array dimensions exceeded @2\n"},
        {"a local of 256 dimensions with an initialiser, reported once", localInit.c_str(),
         "701 error writing class A: number of array dimensions exceeded @2\n"},
        {"a local of 256 dimensions", local.c_str(), "701 error writing class A: number of array dimensions exceeded @2\n"},
        {"a loop variable of 300 dimensions", loopVar.c_str(),
         "701 error writing class A: number of array dimensions exceeded @2\n"},
        {"a class literal of 256 dimensions", literal.c_str(),
         "701 error writing class A: number of array dimensions exceeded @2\n"},
        {"a class literal of 256 dimensions of a class", classLiteral.c_str(),
         "701 error writing class A: number of array dimensions exceeded @2\n"},
    };
    for (const SourceReject& c : rejects) check(c);
    for (const char* options : {"-g", "-O"}) {
        JvmProgram prog;
        prog.write("A.java", local.c_str());
        std::string out;
        EXPECT_EQ(prog.compileWithOurs(out, {options}), 1) << options << "\n" << out;
        EXPECT_EQ(toolErrors(out), "701 error writing class A: number of array dimensions exceeded @2\n") << options;
    }

    const std::string most = "class A { public static void main(String[] a) { int" + brackets(255) + " v = null;\n"
                             " Object" + brackets(255) + " w = null;\n"
                             " System.out.println(int" + brackets(255) + ".class.getName().length() + \" \" +\n"
                             "  Object" + brackets(254) + ".class.getName().length() + \" \" + (v == null && w == null)); } }";
    check(SourceRuns{"locals and class literals of 255 dimensions", most.c_str(), "256 272 true\n"});
}

// A class file whose name is close to the longest name a directory holds is
// written: its temporary file beside it must not need a longer name.
TEST_F(ClassFileLimitsRulesTest, ClassFilesWithNamesNearTheLongestAreWritten) {
    const std::string member(240, 'm');
    const std::string longest(249, 'n');  // A$<249>.class: 257 bytes, too long
    std::string nested = "class A { public static void main(String[] a) { System.out.println(" + member + ".v + " +
                         "C0.C1.C2.C3.C4.C5.C6.C7.C8.C9.C10.C11.C12.C13.C14.C15.C16.C17.C18.C19.C20.C21.C22.C23.C24.C25."
                         "C26.C27.C28.C29.C30.C31.C32.C33.C34.C35.C36.C37.C38.C39.C40.C41.C42.C43.C44.C45.C46.C47.C48."
                         "C49.C50.C51.C52.C53.C54.C55.C56.C57.C58.C59.w); }\n"
                         " static class " + member + " { static int v = 8; }\n";
    for (int i = 0; i < 60; i++) nested += "static class C" + std::to_string(i) + " { ";
    nested += "static int w = 7; ";
    for (int i = 0; i < 60; i++) nested += "} ";
    nested += "}";
    check(SourceRuns{"a member class of 240 characters and 60 nested classes", nested.c_str(), "15\n"});

    // A name too long for any file is still reported, and no temporary file
    // is left behind.
    JvmProgram prog;
    prog.write("A.java", ("class A {\n static class " + longest + " { } }").c_str());
    std::string out;
    EXPECT_EQ(prog.compileWithOurs(out), 1) << out;
    const std::string errors = toolErrors(out);
    EXPECT_EQ(errors.rfind("701 error writing class A." + longest + ": ", 0), 0u) << errors;
    EXPECT_NE(errors.find(".class (File name too long) @2\n"), std::string::npos) << errors;
    for (const auto& e : std::filesystem::directory_iterator(prog.dir() / "ours")) {
        EXPECT_EQ(e.path().filename().string().back(), 's') << e.path();
    }
}

}  // namespace
}  // namespace compiler::test
