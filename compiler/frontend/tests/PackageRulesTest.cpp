// Rules of packages and compilation units checked through the compiler tool:
// programs it must refuse (message numbers and lines) and programs it must
// accept.
#include <gtest/gtest.h>

#include <string>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;

using Reject = rules::FilesReject;

class PackageRulesTest : public rules::RuleTableTest {};

// A package may not hold a class and a subpackage of one name (JLS 7.1),
// whatever the order of the sources and wherever the class comes from: this
// compile, or a class or source file on the class path.
TEST_F(PackageRulesTest, ClassAndSubpackageOfOneName) {
    const char* cls = "package p;\npublic class A {}\n";
    const char* sub = "\npackage p.A;\npublic class B {}\n";
    const Reject rejects[] = {
        {"class first", {{"p/A.java", cls}, {"p/A/B.java", sub}}, "481 package and class have same name: p.A @2\n"},
        {"subpackage first", {{"p/A/B.java", sub}, {"p/A.java", cls}}, "481 package and class have same name: p.A @2\n"},
        {"source outside its directory", {{"p/A.java", cls}, {"B.java", sub}},
         "481 package and class have same name: p.A @2\n"},
        // Only the compile knows the class: no file on the class path is named after it.
        {"class in a file of another name", {{"p/X.java", "package p;\nclass A {}\n"}, {"p/A/B.java", sub}},
         "481 package and class have same name: p.A @2\n"},
        {"subpackage before a class in a file of another name",
         {{"p/A/B.java", sub}, {"p/X.java", "package p;\nclass A {}\n"}},
         "481 package and class have same name: p.A @2\n"},
    };
    for (const Reject& c : rejects) check(c);

    {
        // Only the subpackage is compiled; the class is a source on the class path.
        JvmProgram prog;
        prog.write("p/A.java", cls);
        prog.write("p/A/B.java", sub);
        std::string out;
        EXPECT_EQ(prog.compileWithOurs(out, {}, {"p/A/B.java"}), 1) << out;
        EXPECT_EQ(toolErrors(out), "481 package and class have same name: p.A @2\n") << out;
    }

    const Files accepts[] = {
        // Names differ in case only: two names.
        {{"p/A.java", cls}, {"p/a/B.java", "package p.a;\npublic class B { p.A x; }\n"}},
        // A top-level package and a class of the unnamed package share no package.
        {{"A.java", "class A {}\n"}, {"A/B.java", "package A;\nclass B {}\n"}},
        // A class named like its own package's last name.
        {{"p/q/q.java", "package p.q;\npublic class q {}\n"}, {"p/r.java", "package p;\nclass r { p.q.q x; }\n"}},
    };
    for (const Files& f : accepts) rules::expectAccepted("accept", f);
}

}  // namespace
}  // namespace compiler::test
