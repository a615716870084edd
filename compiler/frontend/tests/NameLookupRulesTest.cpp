// Rules of name lookup checked through the compiler tool over programs of
// several packages, some of them compiled on their own first: what the names
// of an import declaration denote, and what a run (with -Xverify:all) of the
// accepted programs prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RuleTables.h"

namespace compiler::test {
namespace {

using rules::Files;

class NameLookupRulesTest : public rules::RuleTableTest {};

// The library compiled on its own, its sources removed, then the user's
// sources against its class files; class A's run must print `output`.
void expectRunsFromClassFiles(const char* name, const Files& lib, const Files& user, const char* output) {
    JvmProgram prog;
    if (!rules::compileLibraryAlone(prog, name, lib)) return;
    std::vector<std::string> userFiles;
    for (const auto& [path, text] : user) {
        prog.write(path, text);
        userFiles.push_back(path);
    }
    std::string ours = (prog.dir() / "ours").string();
    std::string out;
    ASSERT_EQ(prog.compileWithOurs(out, {"-classpath", ours}, userFiles), 0) << name << "\n" << out;
    std::string printed;
    EXPECT_EQ(prog.run("ours", "A", printed), 0) << name << "\n" << printed;
    EXPECT_EQ(printed, output) << name;
}

// An import names its types by their fully qualified names: the first name
// of `import p.q.M.In;` is package p, also where a class p of the unit's own
// package is in scope, and also when package p reached the compiler only as
// class files.
TEST_F(NameLookupRulesTest, AnImportBeginsWithAPackageNotATypeOfTheUnitsPackage) {
    const Files lib = {
        {"p/q/M.java", "package p.q; public class M { public static class In {\n"
                       " public String toString() { return \"p.q.M.In\"; } } }"},
        {"p/N.java", "package p; public class N { public String toString() { return \"p.N\"; } }"},
    };
    const char* clash = "package q; public class p { public static class q { public static class M {\n"
                        " public static class In { } } } public static class N { } }";
    const struct {
        const char* name;
        const char* imports;
        const char* use;
        const char* output;
    } rows[] = {
        {"member type", "import p.q.M.In;", "new In()", "p.q.M.In\n"},
        {"top-level type", "import p.N;", "new N()", "p.N\n"},
        {"member types on demand", "import p.q.M.*;", "new In()", "p.q.M.In\n"},
        {"package on demand", "import p.*;", "new N()", "p.N\n"},
    };
    for (const auto& row : rows) {
        std::string unit = std::string("package q;\n") + row.imports +
                           "\npublic class U { public static String go() { return \"\" + " + row.use + "; } }";
        const Files user = {
            {"q/p.java", clash},
            {"q/U.java", unit.c_str()},
            {"A.java", "public class A { public static void main(String[] a) { System.out.println(q.U.go()); } }"},
        };
        expectRunsFromClassFiles(row.name, lib, user, row.output);
        Files joint = lib;
        joint.insert(joint.end(), user.begin(), user.end());
        rules::expectRunsFiles(row.name, joint, row.output);
    }
}

}  // namespace
}  // namespace compiler::test
