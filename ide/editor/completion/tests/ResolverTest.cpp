/*
 * Checks how class and package names, as written in Java code, are turned into files and qualified
 * names, and how source nodes are gathered from a project tree. The fixture lays out a source
 * root, class output, a jar and a second source root on disk, then installs a provider that tells
 * the resolver where to look. A class or package lookup answers with a path, the separator $$ and
 * a qualified name, or with an empty string when nothing matches. The last test does without the
 * fixture and walks nodes made from a copy of the sample project.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ide/ants/Ant.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/Directory.h"
#include "ide/ants/tests/TreeFixture.h"
#include "ide/editor/completion/ClassResolver.h"

using namespace ide::editor::completion;
using treefixture::Tree;

namespace {

class ResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        t.Write("src/app/Main.java", "package app;");
        t.Write("src/app/List.java", "package app;");
        t.Write("src/app/Helper.java", "package app;");
        t.Write("src/util/List.java", "package util;");
        // Map needs a real body: Map.Entry must resolve to a member type found inside it, while
        // util.Map.put must fail because put is only a method.
        t.Write("src/util/Map.java", "package util;\npublic interface Map {\n    interface Entry {}\n    void put();\n}\n");
        t.Write("src/util/Tool.java", "package util;");
        t.Write("src/Top.java", "");
        t.Write("out/app/Compiled.class", "CAFE");
        t.Write("out/app/Compiled$Part.class", "CAFE");
        t.Write("jarsrc/java/lang/String.class", "CAFE");
        t.Write("jarsrc/java/lang/Object.class", "CAFE");
        t.Write("jarsrc/java/lang/Thread.class", "CAFE");
        t.Write("jarsrc/java/lang/Thread$State.class", "CAFE");
        t.Write("jarsrc/lib/Archived.class", "CAFE");
        // This second String stays out of reach until ClassNames adds jdk to the source path;
        // before that the name resolves to the class in the jar.
        t.Write("jdk/java/lang/String.java", "package java.lang;");
        treefixture::MakeJar((t / "lib.jar").string(), (t / "jarsrc").string());
        manager.ConnectZipSystem();
        Use(t.Internal("src"));
    }
    // The provider is set through a free function and would outlast the fixture, so it is cleared
    // for later tests.
    void TearDown() override { SetResolverPathsProvider({}); }
    // The lambda holds its own copy of the paths, because the resolver asks for them after this
    // function has returned. A second call replaces the provider, which lets ClassNames change the
    // source path midway.
    void Use(const std::string& sourcePath) {
        TResolverPaths p;
        p.SourcePath = sourcePath;
        p.OutPath = t.Internal("out");
        p.ClassPath = t.Internal("lib.jar");
        SetResolverPathsProvider([p] { return p; });
    }
    std::string Src(const std::string& rel) { return t.Internal("src/" + rel); }
    Tree t;
    ide::ants::TDirectoryManager manager;
};

}  // namespace

TEST_F(ResolverTest, ClassNames) {
    std::vector<std::string> imports = {"util.*"};
    std::vector<std::string> single = {"util.Tool"};
    struct Case {
        const char* name;
        // The qualified name is built from the package given here, not from the declaration in the
        // file: Helper.java says app, yet with app as directory and an empty package the answer
        // ends in $$Helper.
        std::string dir, package;
        // Null means no imports; java.lang is searched even then, so String is still found.
        const std::vector<std::string>* imports;
        std::string want;
    } cases[] = {
        // The package's own class comes before an import on demand.
        {"List", "", "app", &imports, Src("app\\List.java") + "$$app.List"},
        {"Map", "", "app", &imports, Src("util\\Map.java") + "$$util.Map"},
        // The referring file's directory.
        {"Helper", Src("app"), "app", nullptr, Src("app\\Helper.java") + "$$app.Helper"},
        {"Helper", Src("app"), "", nullptr, Src("app\\Helper.java") + "$$Helper"},
        // A single-type import serves its own name only, in its own case.
        {"Tool", "", "", &single, Src("util\\Tool.java") + "$$util.Tool"},
        {"tool", "", "", &single, ""},
        {"Map", "", "", &single, ""},
        // Dotted names: along the source list, then the class list.
        {"util.Map", "", "", nullptr, Src("util\\Map.java") + "$$util.Map"},
        {"app.Compiled", "", "", nullptr, t.Internal("out") + "\\app\\Compiled.class$$app.Compiled"},
        {"lib.Archived", "", "", nullptr, "[" + t.Internal("lib.jar") + "]\\lib\\Archived.class$$lib.Archived"},
        // The unnamed package.
        {"Top", "", "", nullptr, Src("Top.java") + "$$Top"},
        // java.lang.* is always imported.
        {"String", "", "app", nullptr, "[" + t.Internal("lib.jar") + "]\\java\\lang\\String.class$$java.lang.String"},
        // Member classes written with full stops: a compiled one is its own
        // class file, a source's lives in the source.
        {"Thread.State", "", "app", nullptr,
         "[" + t.Internal("lib.jar") + "]\\java\\lang\\Thread$State.class$$java.lang.Thread$State"},
        {"java.lang.Thread.State", "", "", nullptr,
         "[" + t.Internal("lib.jar") + "]\\java\\lang\\Thread$State.class$$java.lang.Thread$State"},
        {"app.Compiled.Part", "", "", nullptr, t.Internal("out") + "\\app\\Compiled$Part.class$$app.Compiled$Part"},
        {"Map.Entry", "", "app", &imports, Src("util\\Map.java") + "$$util.Map$Entry"},
        {"Thread.Nope", "", "app", nullptr, ""},
        {"util.Map.put", "", "", nullptr, ""},  // a method, no class
        {"Nope.State", "", "app", nullptr, ""},
        {"Nowhere", "", "app", &imports, ""},
        {"no.such.Name", "", "", nullptr, ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(ResolveClassName(c.name, c.dir, c.package, c.imports), c.want) << c.name << " in " << c.package;

    // With the JDK's sources on the source path, String is their source file.
    Use(t.Internal("src") + ";" + t.Internal("jdk"));
    // The source list is split at the semicolon. The first root, src, has no String, so jdk
    // supplies it, ahead of the class in the jar that answered the same name above.
    EXPECT_EQ(ResolveClassName("String", "", "", nullptr),
              t.Internal("jdk") + "\\java\\lang\\String.java$$java.lang.String");
}

TEST_F(ResolverTest, PackagePaths) {
    EXPECT_EQ(ResolvePackagePath("util"), Src("util\\") + "*$$util.*");
    EXPECT_EQ(ResolvePackagePath("util.*"), Src("util\\") + "*$$util.*");
    // Neither src nor out has a java/lang folder, so the answer comes from the jar, whose path
    // stands in brackets as it does for classes.
    EXPECT_EQ(ResolvePackagePath("java.lang"), "[" + t.Internal("lib.jar") + "]\\java\\lang\\*$$java.lang.*");
    EXPECT_EQ(ResolvePackagePath("no.where"), "");
    std::string path, name;
    ASSERT_TRUE(SplitResolverResult(ResolvePackagePath("app"), path, name));
    EXPECT_EQ(name, "app.*");
}

TEST_F(ResolverTest, FileNameCase) {
    t.Write("src/app/MixedCase.java", "");
    EXPECT_EQ(MatchFileNameCase(Src("app\\mixedcase.JAVA")), Src("app\\MixedCase.java"));
    // With no match on disk, whether the file or its whole directory is absent, the path comes
    // back as given.
    EXPECT_EQ(MatchFileNameCase(Src("app\\Absent.java")), Src("app\\Absent.java"));
    EXPECT_EQ(MatchFileNameCase(Src("none\\X.java")), Src("none\\X.java"));
}

TEST(NodeCollectors, SourcesAndPackagesOfTheSampleProject) {
    Tree d;
    std::filesystem::copy(std::string(TW_SOURCE_DIR) + "/samples", d.path, std::filesystem::copy_options::recursive);
    d.Mkdir("prog");
    ide::ants::TDirectoryManager dirs;
    ide::ants::TAntHill hill;
    hill.SetProgramDirectory(d.Internal("prog"));
    ide::ants::TAnt* project = hill.Factory().GetAnt("moxet:project//" + d.Internal("sample.jpr"));
    ASSERT_NE(project, nullptr);
    project->IncUsage();
    auto count = [](const std::vector<ide::ants::TAnt*>& list, ide::ants::AntKind kind) {
        return std::count_if(list.begin(), list.end(), [&](ide::ants::TAnt* n) { return n->Kind() == kind; });
    };
    // The project holds folders, the folders the sources.
    struct {
        // Depth 1 ends at the folders and finds nothing, while depth 2 with flags 6 already
        // reaches the same 27 sources as depth 5 with flags 0.
        int flags, depth;
        long java;
    } cases[] = {{0, 5, 27}, {6, 2, 27}, {0, 1, 0}, {0, 0, 0}};
    for (auto& c : cases) {
        std::vector<ide::ants::TAnt*> list;
        CollectSourceNodes(project, list, false, c.flags, c.depth);
        EXPECT_EQ(count(list, ide::ants::AntKind::JavaFile), c.java) << c.flags << "/" << c.depth;
        // The whole list is no longer than its Java count, so folders passed on the way are not
        // listed themselves.
        EXPECT_EQ(static_cast<long>(list.size()), c.java) << c.flags << "/" << c.depth;
    }
    // A package's children only with flags & 1; packages before or after their children.
    ide::ants::TAnt* package =
        hill.Factory().GetAnt("moxet:java:package//" + d.Internal("src/sample/calc") + "\\/sample.calc");
    ASSERT_NE(package, nullptr);
    package->IncUsage();
    std::vector<ide::ants::TAnt*> none, some;
    CollectSourceNodes(package, none, false, 0, 3);
    CollectSourceNodes(package, some, true, 1, 3);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(count(some, ide::ants::AntKind::JavaFile), 3);
    std::vector<ide::ants::TAnt*> packages, post;
    CollectPackageNodes(package, packages, false, 3);
    CollectPackageNodes(project, post, true, 3);
    EXPECT_EQ(packages, std::vector<ide::ants::TAnt*>{package});
    EXPECT_TRUE(post.empty());  // folders, no packages
    package->DecUsage();
    // A class node stands for its file node.
    ide::ants::TAnt* file = hill.Factory().GetAnt("file:///" + d.Internal("src/sample/calc/Main.java"));
    std::vector<ide::ants::TAnt*> one;
    CollectSourceNodes(file, one, false, 0, 0);
    // Depth 0 still takes the starting node when that is a source file, whereas the project at
    // depth 0 gave an empty list.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], file);
    project->DecUsage();
}
