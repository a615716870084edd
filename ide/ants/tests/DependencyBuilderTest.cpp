// The library dependency builder: its folder names, the packages it finds,
// the make tool's runs in batches of twenty (a recording stand-in and the
// real twmake), a failing batch and a folder that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ide/ants/DependencyBuilder.h"
#include "ide/ants/depform/DependencyForm.h"
#include "ide/ants/JavaLibrary.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "ui/Application.h"
#include "ui/Canvas.h"

namespace ide::ants {
namespace {

namespace fs = std::filesystem;

// Temporary folder that lives as long as its scope. Keep it a plain local: a copy would remove the
// same folder twice. Declare it ahead of objects that point into it, since locals are destroyed in
// reverse order.
struct Dir {
    fs::path path;
    Dir() {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array rather than a pointer to a literal.
        char t[] = "/tmp/tw-depend-XXXXXX";
        path = mkdtemp(t);
    }
    ~Dir() {
        std::error_code ec;
        // Owner rights come back first, because entries of a folder without write permission
        // cannot be removed. The error_code overloads keep a failed cleanup from throwing out of
        // the destructor.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};

// Makes the missing parent folders first, so a caller can name a deep path at once. An existing
// file is overwritten.
void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A file that does not exist reads as an empty string, so a tool that has not run yet counts as
// zero lines.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A library folder with 45 packages p00 .. p44, one source each, compiled by twcomp.
TJavaLibrary FortyFivePackages(const fs::path& root, bool compile) {
    std::string sources;
    for (int i = 0; i < 45; ++i) {
        char pkg[8];
        // Two digits keep text order equal to number order (p02 before p10), which the check of
        // the first batch's arguments relies on.
        snprintf(pkg, sizeof pkg, "p%02d", i);
        fs::path src = root / "src" / pkg / "A.java";
        Write(src, "package " + std::string(pkg) + ";\npublic class A { public int f() { return " + std::to_string(i) +
                       "; } }\n");
        sources += " " + src.string();
        // The package folders are made even without compiling. With the recording tool, empty
        // folders are enough to be found as packages.
        fs::create_directories(root / "classes" / pkg);
    }
    // Real class files are wanted where twmake itself runs. The check is an EXPECT because ASSERT
    // returns without a value and would not compile in a function that returns a library.
    if (compile) {
        std::string cmd = std::string(TW_TWCOMP) + " -quiet -bootclasspath " + TW_JDKSTUBS_JAR + " -d " +
                          (root / "classes").string() + sources;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    TJavaLibrary lib;
    lib.Name = "Forty Five";
    lib.ClassEntries = {ToInternalPath((root / "classes").string())};
    return lib;
}

// A make tool that appends its arguments, one run a line, and fails on the given run.
std::string RecordingTool(const fs::path& dir, int failOn) {
    // The script numbers its run as the lines already in "runs" plus one; with no such file yet,
    // wc yields 0 and the run is number 1. It records its arguments before testing for failure, so
    // a failing run is counted too. A failOn of 0 matches no run. The path of "runs" is absolute,
    // so a copy of the tool placed elsewhere still records beside the original.
    fs::path tool = dir / "fake-make";
    Write(tool, "#!/bin/sh\nn=$(($(cat \"" + (dir / "runs").string() + "\" 2>/dev/null | wc -l) + 1))\n"
                "echo \"$@\" >> \"" + (dir / "runs").string() + "\"\n"
                "echo out of run $n\necho err of run $n >&2\n"
                "[ $n -eq " + std::to_string(failOn) + " ] && exit 3\nexit 0\n");
    // A file written through ofstream has no execute bit, and the builder could not start it.
    fs::permissions(tool, fs::perms::owner_all);
    return tool.string();
}

// getline yields no extra empty entry after a final newline, so the size is the number of lines
// written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

int Count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The space and the brackets fall out, so "My Lib (2)" gives ~MyLib2. Once that folder exists a
// number is put behind the name, hence ~MyLib22: the first 2 belongs to the library's name, the
// second to the counting.
TEST(DependencyBuilder, FolderNamesKeepLettersDigitsAndDotsAndCountOnWhenTaken) {
    Dir d;
    std::string root = d.path.string();
    EXPECT_EQ(DependencyDirFor("My Lib (2)", root), root + "/~MyLib2");
    fs::create_directories(root + "/~MyLib2");
    EXPECT_EQ(DependencyDirFor("My Lib (2)", root), root + "/~MyLib22");
    // The hyphen stays as well, while the slash is dropped, so the name remains a single folder
    // level below the root.
    EXPECT_EQ(DependencyDirFor("a-b.c/d", root), root + "/~a-b.cd");
    // The user's data directory, never the program's.
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text getenv pointed to. Afterwards the old
    // pointer serves just to tell whether the variable was set.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    EXPECT_EQ(DependencyRoot(), root + "/tarnwick/dependency");
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(DependencyBuilder, FortyFivePackagesRunTheToolThreeTimesInBatchesOfTwenty) {
    Dir d;
    TJavaLibrary lib = FortyFivePackages(d.path, false);
    // A folder within a package is a package of its own: 45 and this one make 46, split as 20, 20
    // and 6.
    fs::create_directories(d.path / "classes" / "p03" / "inner");
    std::vector<int> percents;
    TDependencyProgress progress;
    progress.progress = [&](int p) { percents.push_back(p); };
    fs::path dep = d.path / "dep";
    TDependencyResult r = BuildDependencyFiles(lib, RecordingTool(d.path, 0), dep.string(), progress);
    EXPECT_FALSE(r.failed) << r.error;
    auto runs = Lines(Read(d.path / "runs"));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(Count(runs[0], "-p "), 20);
    EXPECT_EQ(Count(runs[1], "-p "), 20);
    EXPECT_EQ(Count(runs[2], "-p "), 6);  // 46 packages with p03.inner
    // rfind with position 0 matches at the start alone, so this is a prefix test. It fixes the
    // order of the options and that p03.inner comes straight after its parent p03.
    EXPECT_EQ(runs[0].rfind("-nocompile -nocheckstable -classpath " + (d.path / "classes").string() + " -p p00 -p p01 -p p02 -p p03 -p p03.inner ", 0), 0u) << runs[0];
    EXPECT_EQ(percents.back(), 100);
    // After a build without failure no output log is left in the folder; compare the failing batch
    // below.
    EXPECT_FALSE(fs::exists(dep / "Output.log"));
}

TEST(DependencyBuilder, AFailingSecondBatchKeepsItsLogsAndRunsNoThird) {
    Dir d;
    TJavaLibrary lib = FortyFivePackages(d.path, false);
    fs::path dep = d.path / "dep";
    // The tool exits with 3 on its second run, so the first batch succeeds and the remaining five
    // packages are not attempted.
    TDependencyResult r = BuildDependencyFiles(lib, RecordingTool(d.path, 2), dep.string());
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "Could not create dependency files");
    EXPECT_EQ(Lines(Read(d.path / "runs")).size(), 2u);
    // The log holds the failing run's output alone; nothing of run 1 is in front of it.
    EXPECT_EQ(Read(dep / "Output.log"), "out of run 2\n");
    EXPECT_EQ(Read(dep / "Error.log"), "err of run 2\n");
}

TEST(DependencyBuilder, AFolderThatCannotBeWrittenRunsNothing) {
    Dir d;
    TJavaLibrary lib = FortyFivePackages(d.path, false);
    // Below a plain file no folder can be made, whoever runs the test.
    Write(d.path / "locked", "a file");
    fs::path dep = d.path / "locked" / "dep";
    TDependencyResult r = BuildDependencyFiles(lib, RecordingTool(d.path, 0), dep.string());
    EXPECT_TRUE(r.failed);
    EXPECT_NE(r.error.find("cannot be written"), std::string::npos) << r.error;
    // RecordingTool has written the script by now, but "runs" appears when the script is first
    // started. Its absence shows that the folder was checked before the tool was launched.
    EXPECT_FALSE(fs::exists(d.path / "runs"));
    EXPECT_FALSE(fs::exists(dep));
}

TEST(DependencyBuilder, TheRealMakeToolWritesTheLibrarysDependencyFiles) {
    if (!fs::exists(TW_TWMAKE)) GTEST_SKIP() << "twmake is not built";
    Dir d;
    TJavaLibrary lib = FortyFivePackages(d.path, true);
    fs::path dep = d.path / "dep";
    TDependencyResult r = BuildDependencyFiles(lib, TW_TWMAKE, dep.string());
    ASSERT_FALSE(r.failed) << r.error << "\n" << Read(dep / "Output.log") << Read(dep / "Error.log");
    // Without the inner package there are 45 packages: 20, 20 and 5.
    EXPECT_EQ(r.runs, 3);
    int files = 0;
    // is_regular_file gives a bool, so each file adds one and folders add nothing. The names of
    // the files are left open.
    for (const auto& e : fs::recursive_directory_iterator(dep)) files += e.is_regular_file();
    EXPECT_GT(files, 0) << "twmake wrote nothing into " << dep;
}


// The user's data directory pointed at a folder of the test while it lives.
struct DataHome {
    // Own copy of the former value; `had` keeps a variable that was unset apart from one set to an
    // empty text, so that the destructor can restore either state.
    std::string saved;
    bool had;
    explicit DataHome(const fs::path& dir) {
        const char* old = std::getenv("XDG_DATA_HOME");
        had = old != nullptr;
        if (old) saved = old;
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    ~DataHome() {
        if (had)
            setenv("XDG_DATA_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // The library and JDK lists are global, so entries left here would be seen by the next
        // test. Raw pointers into them are dead from this point on.
        JavaLibraries().clear();
        Jdks().clear();
    }
};

// Saves twice with the same library. The first save has to build, the second has to carry the
// built folder over without starting the tool.
TEST(DependencyBuilder, SavingTheDefinitionsTwiceKeepsTheBuiltFiles) {
    Dir d;
    DataHome home(d.path / "data");
    fs::path prog = d.path / "bin";
    fs::create_directories(prog);
    // The program directory's make tool records its runs.
    std::string tool = RecordingTool(d.path, 0);
    // The save is given the program directory, and the tool is expected there under the name
    // twmake. The copy still records in the test's own folder.
    fs::copy_file(tool, prog / "twmake");
    JavaLibraries().clear();
    Jdks().clear();
    auto lib = std::make_unique<TJavaLibrary>(FortyFivePackages(d.path, false));
    // Ownership moves into the global list on the next line. The object itself stays where it is
    // when the list grows, so the pointer remains good until the list is cleared.
    TJavaLibrary* l = lib.get();
    JavaLibraries().push_back(std::move(lib));
    // Another library asks for no files (feature bit 2).
    auto none = std::make_unique<TJavaLibrary>(FortyFivePackages(d.path / "other", false));
    none->Name = "None";
    none->Features = 2;
    TJavaLibrary* n = none.get();
    JavaLibraries().push_back(std::move(none));

    SaveLibraryDefinitions(ToInternalPath(prog.string()));
    // Three runs are the 45 packages of the first library. Had the second one been built too,
    // there would be six.
    EXPECT_EQ(Lines(Read(d.path / "runs")).size(), 3u);
    fs::path built = d.path / "data" / "tarnwick" / "dependency" / "~FortyFive";
    EXPECT_EQ(ToNativePath(l->DependPath), built.string());
    EXPECT_TRUE(n->DependPath.empty());
    // The recording tool makes no dependency files, so this one is planted by hand. Finding its
    // text again after the second save proves that the folder was kept and not made anew.
    Write(built / "p00.dep", "what the make tool wrote");

    // The second save rotates the directory and moves the files back.
    SaveLibraryDefinitions(ToInternalPath(prog.string()));
    EXPECT_EQ(Lines(Read(d.path / "runs")).size(), 3u) << "the files were built again";
    EXPECT_EQ(ToNativePath(l->DependPath), built.string());
    EXPECT_EQ(Read(built / "p00.dep"), "what the make tool wrote");
    // The directory set aside during the save has to be gone when the save is done.
    EXPECT_FALSE(fs::exists(d.path / "data" / "tarnwick" / "~dependency"));
    EXPECT_NE(Read(prog / "Library.INI").find("~FortyFive"), std::string::npos);
}

// The progress window over a real library folder of 45 sources and the real
// make tool: what it shows, on the main thread, and its end.
TEST(DependencyBuilder, TheProgressWindowShowsTheBuildOfARealLibrary) {
    if (!fs::exists(TW_TWMAKE)) GTEST_SKIP() << "twmake is not built";
    // The static runs the setup once, however often this test is repeated. The dispatcher is
    // static too, since its address is handed over and has to stay valid after the test. The
    // failed-build test below has a static of its own, so with both in one process the setup
    // happens twice and the later dispatcher replaces the earlier.
    static bool app = [] {
        ui::InitApplication();
        static ui::QtDispatcher dispatcher;
        platform::SetMainDispatcher(&dispatcher);
        return true;
    }();
    (void)app;
    Dir d;
    DataHome home(d.path / "data");
    fs::path prog = d.path / "bin";
    fs::create_directories(prog);
    fs::create_symlink(TW_TWMAKE, prog / "twmake");
    TJavaLibrary lib = FortyFivePackages(d.path, true);

    TBuildDependencyForm form(platform::MainDispatcher());
    // The form is a local and its address is registered globally, so it has to be unregistered
    // before the test ends.
    SetDependencyWindow(&form);
    std::vector<std::pair<std::string, int>> shown;
    std::string caption;
    bool onMain = true, shot = false;
    // Called during the build. onMain stays false after a single call on another thread, so one
    // check at the end covers the whole run.
    form.OnShown = [&](TBuildDependencyForm& f) {
        onMain = onMain && platform::MainDispatcher()->IsMainThread();
        shown.emplace_back(f.StatusText(), f.Progress());
        // Takes one picture, at the first showing in the building phase that has a window. If
        // saving fails, shot stays false and the next showing tries again.
        if (!shot && f.StatusText() == "Building dependency files ..." && f.Window()) {
            shot = f.Window()->Grab().SavePng(std::string(TW_SCREENSHOT_DIR) + "/dependency-progress.png");
        }
    };
    std::string error;
    bool ok = EnsureDependencyFiles(lib, ToInternalPath(prog.string()), &error);
    // Done ahead of the ASSERT, which leaves the test on failure and would otherwise keep a
    // pointer to the destroyed form.
    SetDependencyWindow(nullptr);
    ASSERT_TRUE(ok) << error;
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(shot);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (std::pair<std::string, int>{"Building dependency files ...", 100}));
    // The bar only moves forward: scanning up to 50, then a step per batch.
    std::vector<int> bar;
    // Repeats in a row are folded, so 0, 0, 50, 50, 100 becomes 0, 50, 100. A step back would
    // remain visible and fail the order check.
    for (const auto& [text, percent] : shown)
        if (bar.empty() || bar.back() != percent) bar.push_back(percent);
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << ::testing::PrintToString(bar);
    EXPECT_NE(std::find(bar.begin(), bar.end(), 50), bar.end());
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(ToNativePath(lib.DependPath))) files += e.is_regular_file();
    EXPECT_GT(files, 0);
    EXPECT_EQ(form.Window(), nullptr);  // closed by the build's end
}

TEST(DependencyBuilder, AFailedBuildInTheWindowSaysSoAndKeepsItsLogs) {
    static bool app = [] {
        ui::InitApplication();
        static ui::QtDispatcher dispatcher;
        platform::SetMainDispatcher(&dispatcher);
        return true;
    }();
    (void)app;
    Dir d;
    DataHome home(d.path / "data");
    fs::path prog = d.path / "bin";
    fs::create_directories(prog);
    // Two good signs are wanted from this failure: one message for the user, and the logs of the
    // second run.
    fs::copy_file(RecordingTool(d.path, 2), prog / "twmake");
    TJavaLibrary lib = FortyFivePackages(d.path, false);
    TBuildDependencyForm form;
    SetDependencyWindow(&form);
    std::vector<std::string> shown;
    // Collects the messages in a local vector, so the handler is taken off again before the vector
    // goes out of scope.
    ui::SetMessageHandler([&](const std::string& t) { shown.push_back(t); });
    std::string error;
    bool ok = EnsureDependencyFiles(lib, ToInternalPath(prog.string()), &error);
    ui::SetMessageHandler({});
    SetDependencyWindow(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(shown, std::vector<std::string>{"Could not create dependency files"});
    // The second batch failed: its logs stay, no third run; the folder is kept.
    EXPECT_EQ(Lines(Read(d.path / "runs")).size(), 2u);
    // DependPath is set although the build failed, which is how the kept logs can be found.
    fs::path dep = ToNativePath(lib.DependPath);
    EXPECT_EQ(Read(dep / "Output.log"), "out of run 2\n");
    EXPECT_EQ(Read(dep / "Error.log"), "err of run 2\n");
    EXPECT_EQ(form.Window(), nullptr);
}

}  // namespace
}  // namespace ide::ants
