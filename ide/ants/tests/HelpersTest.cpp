/*
 * Checks the helpers around projects: path normalising, NUL-separated file lists, the
 * floating-point state, links into the help files, and the choice of the runnable node. The
 * helpers are mostly plain calls with a value to compare. Link resolving also needs shell services
 * and the zip system in place first, and the runnable node depends on which project is active.
 * Both are process or hill state that the tests set up and take back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TreeFixture.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/ProjectHelpers.h"
#include "ide/common/ShellServices.h"
#include "platform/FloatingPoint.h"

using namespace ide::ants;
using treefixture::Tree;

TEST(ProjectHelpers, PathsCharactersAndNulLists) {
    // Doubled separators shrink to one, except the leading pair that marks a server path.
    EXPECT_EQ(NormalizePath("\\\\server\\\\share\\\\dir"), "\\\\server\\share\\dir");
    EXPECT_EQ(NormalizePath("[\\lib\\a.zip]\\x"), "[\\lib\\a.zip]\\x");
    EXPECT_EQ(NormalizePath("\\a\\\\b\\..\\c"), "\\a\\c");
    EXPECT_EQ(NormalizePath(""), "");
    // A relative path is completed from the current directory, while an empty one stays empty.
    EXPECT_EQ(NormalizePath("rel"), ide::CurrentDirectory() + "\\rel");
    // Positions count from one, so 0 can mean "not found": the last dot of "a.b.c" has index 3 and
    // gives 4.
    EXPECT_EQ(LastCharPos('.', "a.b.c"), 4u);
    EXPECT_EQ(LastCharPos('x', "abc"), 0u);
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the string; a plain literal would end at the first. An
    // empty entry ends the list, so c.java is not read.
    EXPECT_EQ(ReadNulList("a.java\0b.java\0\0c.java"s), (std::vector<std::string>{"a.java", "b.java"}));
    EXPECT_EQ(ReadNulList("last"s), std::vector<std::string>{"last"});
    size_t pos = 0;
    std::string data = "x\0"s;
    // Each call moves pos past the entry and its NUL. After "x" pos is 2, the end of the data, and
    // a further call gives "" and leaves it there.
    EXPECT_EQ(SplitNulList(data, pos), "x");
    EXPECT_EQ(SplitNulList(data, pos), "");
    EXPECT_EQ(pos, data.size());

    TAntHill hill;
    std::vector<std::string> opened;
    hill.Hooks().OpenSelectedFiles = [&](const std::vector<std::string>& f) { opened = f; };
    OpenFilesFromCopyData(hill, "");
    EXPECT_TRUE(opened.empty());
    OpenFilesFromCopyData(hill, "\\p\\A.java\0\\p\\B.java\0\0"s);
    EXPECT_EQ(opened, (std::vector<std::string>{"\\p\\A.java", "\\p\\B.java"}));

    ResetFpuControlWord();
    if (platform::HasX87ControlWord()) {
        EXPECT_EQ(platform::X87ControlWord(), 0x127F);
    }
    // volatile keeps the compiler from working out the division beforehand, so it runs under the
    // state just set.
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isinf(1.0 / zero));  // masked: no trap
    // A half rounds to the even neighbour: 2.5 gives 2, not 3.
    EXPECT_EQ(std::nearbyint(2.5), 2.0);
}

namespace {
// Stands in for the shell: entries below "api/" belong to api.zip, others to no archive.
struct Help : ide::IShellServices {
    std::string base;
    std::vector<std::string> archives;
    std::string ProgramDirectory() override { return {}; }
    std::string HelpBase() override { return base; }
    std::vector<std::string> HelpArchives() override { return archives; }
    std::string HelpArchiveOf(const std::string& entry) override { return entry.rfind("api/", 0) == 0 ? "api.zip" : ""; }
};
}  // namespace

TEST(ProjectHelpers, LinksResolveToFilesAndArchiveEntries) {
    Tree t;
    t.Write("doc/guide/intro.html", "intro");
    treefixture::MakeZip((t / "doc/api.zip").string(), {{"api/Object.html", "o"}});
    treefixture::MakeZip((t / "doc/tut.zip").string(), {{"start.html", "s"}});
    Help help;
    help.base = t.Internal("doc");
    help.archives = {t.Internal("doc\\tut.zip")};
    // The services are a local object, so the pointer must be taken back before the test ends.
    ide::SetShellServices(&help);
    TDirectoryManager dirs;
    dirs.ConnectZipSystem();
    TAntHill hill;
    std::vector<std::string> errors;
    hill.Hooks().ShowError = [&](const std::string& e) { errors.push_back(e); };

    EXPECT_EQ(ResolveLink(hill, ""), "");
    EXPECT_EQ(ResolveLink(hill, "#top"), "");
    EXPECT_EQ(ResolveLink(hill, "moxet:command//help"), "moxet:command//help");
    // The scheme and the "#part" are cut off before the file is looked up.
    EXPECT_EQ(ResolveLink(hill, "file://" + (t / "doc/guide/intro.html").string() + "#part"),
              t.Internal("doc\\guide\\intro.html"));
    // No such file is on disk. Relative to the help base the path is "api/Object.html", for which
    // HelpArchiveOf names api.zip, so the link becomes an entry of that archive.
    EXPECT_EQ(ResolveLink(hill, (t / "doc/api/Object.html").string()),
              "[" + t.Internal("doc\\api.zip") + "]\\api\\Object.html");
    // Below a documentation archive's folder: the entry of that archive.
    EXPECT_EQ(ResolveLink(hill, (t / "doc/tut/start.html").string()), "[" + t.Internal("doc\\tut.zip") + "]\\start.html");
    // The empty link and the bare "#top" also gave "", but without an error; a path that leads
    // nowhere reports one.
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ResolveLink(hill, "/nowhere/x.html"), "");
    EXPECT_EQ(errors, std::vector<std::string>{"Invalid link \"/nowhere/x.html\"."});
    ide::SetShellServices(nullptr);
}

TEST(ModelRoot, RunnableNodesAndOpenProjects) {
    Tree t;
    t.Mkdir("prog");
    t.Write("P.jpr", ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n#0=P.jpr\r\n");
    t.Write("a.html", "<applet>");
    t.Write("b.html", "<applet>");
    TAntHill hill;
    hill.SetProgramDirectory(t.Internal("prog"));
    auto* p = dynamic_cast<TAnt_Project*>(hill.Factory().GetAnt("moxet:project//" + t.Internal("P.jpr")));
    p->IncUsage();
    EXPECT_EQ(hill.ProjectList().GetRunnableAnt(), nullptr);  // no active project
    hill.ProjectList().SetActiveProjectQuietly(p);
    EXPECT_EQ(hill.ProjectList().GetRunnableHtml(), nullptr);
    // b.html goes in first, yet a.html becomes the default: child order decides, not the order of
    // insertion.
    p->InsertChild({}, "file:///" + t.Internal("b.html"));
    p->InsertChild({}, "file:///" + t.Internal("a.html"));
    TAnt* html = hill.ProjectList().GetRunnableHtml();
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(p->GetDefaultRunnablePath(), t.Internal("a.html"));  // the first in child order
    EXPECT_EQ(hill.ProjectList().GetRunnableAnt(), html);         // the default runnable, nothing parsed
    EXPECT_TRUE(hill.ProjectList().GetOpenProjects().empty());
    hill.Hooks().CollectBrowserProjects = [p] { return std::vector<TAnt_Project*>{p}; };
    EXPECT_EQ(hill.ProjectList().GetOpenProjects(), std::vector<TAnt_Project*>{p});
    hill.BreakPoints().ToggleBreakpointInFile(hill, t.Internal("none.java"), 3);  // no node, no debugger: nothing
    // The project is made inactive before its last usage is dropped, so the list does not keep a
    // pointer to a released node.
    hill.ProjectList().SetActiveProjectQuietly(nullptr);
    p->DecUsage();
}
