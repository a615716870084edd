// The IDE's make against twmake on the command line, over bench/twcomp's
// generated corpus (18 packages of 15 classes, about 54,000 lines): a whole
// make into an empty output directory each round. The IDE's make goes the
// main window's road (a project listing every source, the make driver, the
// compile thread, the build service in the IDE's process, already started);
// twmake is a whole process each time. Median of the rounds for each; both
// must write the same class files. The last line gives ratio= (the IDE's
// time over twmake's); goal: at most 1.2.
//   ide_make_bench [--rounds N] [--corpus DIR] [--keep]
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "BenchRun.h"
#include "FakeBrowser.h"
#include "TestSupport.h"
#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/AntProject.h"
#include "ide/ants/Directory.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/app/MakeDriver.h"
#include "ide/app/build/CompilerVmService.h"
#include "ide/util/PathForm.h"
#include "ui/Application.h"

namespace {

namespace fs = std::filesystem;
using namespace twbench;
using namespace ide;

// The main window as the make needs it: one browser, the outcome kept.
struct BenchHost final : app::IMakeHost {
    // Not owned; main points it at its FakeBrowser, which is declared before the driver and so
    // outlives it.
    app::IBrowserWindow* browser = nullptr;
    // `ended` is cleared by ideMake before each make and set in CompileEnded. `success` is not
    // cleared, so it says something about the current make only once `ended` is true.
    bool ended = false, success = false;
    std::string status;
    app::IBrowserWindow* CurrentBrowser() override { return browser; }
    void ShowStatusText(const std::string& label, const std::string& text) override { status = label + "  " + text; }
    void SetStatusPage(int) override {}
    void ShowCompilerStatus(const app::TCompilerStatusLine::Shown&) override {}
    void SetCompiling(bool) override {}
    void ClearMessages() override {}
    // Compiler messages go to stderr, which keeps stdout to the figures and the final ratio line.
    void AddMessage(const app::TBuildMessage& m, bool) override {
        std::fprintf(stderr, "  message: %s(%d): %s\n", m.file.c_str(), m.line, m.text.c_str());
    }
    void ViewNextError() override {}
    void SaveAll() override {}
    // This is what ends the wait in ideMake, whose RunUntil polls `ended`.
    void CompileEnded(bool ok, app::TCompileKind) override {
        ended = true;
        success = ok;
    }
};

// The service as the IDE has it, with the time its make takes (the rest of
// the IDE's make is the driver's and the compile thread's own work).
struct TimedService final : app::IBuildService {
    std::unique_ptr<app::IBuildService> inner;
    // A running sum, so several Make calls within one compile add up; ideMake sets it back to zero
    // before each round.
    double makeSeconds = 0;
    void DoStart() override { inner->DoStart(); }
    void DoEnd() override { inner->DoEnd(); }
    void SetClassPath(const std::vector<std::string>& p) override { inner->SetClassPath(p); }
    void SetSourcePath(const std::vector<std::string>& p) override { inner->SetSourcePath(p); }
    void SetParameter(const std::string& k, const std::string& v) override { inner->SetParameter(k, v); }
    void Make(const std::vector<std::string>& s, const std::vector<std::string>& p,
              const std::vector<std::string>& ps, const std::vector<std::string>& pp, const std::string& out,
              app::IBuildLog& log, bool r) override {
        auto t0 = std::chrono::steady_clock::now();
        inner->Make(s, p, ps, pp, out, log, r);
        makeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

// Keys are paths relative to `dir`, so trees under different roots compare equal when they hold
// the same classes. The values are sizes: the comparison does not look at the bytes inside the
// files.
std::map<std::string, uintmax_t> ClassFiles(const fs::path& dir) {
    std::map<std::string, uintmax_t> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".class") out[fs::relative(e.path(), dir).string()] = e.file_size();
    return out;
}

// Takes a copy because it sorts. The list must not be empty; main keeps to that by running at
// least one round. For {4, 1, 3, 2} the sorted middle pair is 2 and 3, giving 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    fs::path work;
    bool keep = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Text that is not a number reads as 0 and becomes 1, so the lists given to Median always
        // hold a value. With nothing after it, the option falls through to the usage message.
        if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--corpus" && i + 1 < argc) work = argv[++i];
        else if (a == "--keep") keep = true;
        else {
            std::cerr << "usage: ide_make_bench [--rounds N] [--corpus DIR] [--keep]\n";
            return 2;
        }
    }
    // The process id in the name keeps runs going on at the same time out of each other's folders.
    if (work.empty()) work = fs::temp_directory_path() / ("tw_ide_make_bench_" + std::to_string(getpid()));
    // run() changes directory before it opens the log and starts the program, so a relative path
    // would be looked up from the wrong place there.
    work = fs::absolute(work);
    fs::create_directories(work);
    fs::path src = work / "src", log = work / "log.txt";
    Measure g = run({"bash", TW_GEN_CORPUS, src.string(), "18", "15"}, work, log);
    if (failed("gen-corpus.sh", g, log)) return 1;
    std::vector<std::string> files;
    {
        // One source path per line, relative to `src`. twmake gets the same list through
        // @files.txt, so both sides compile the same sources.
        std::istringstream in(slurp(src / "files.txt"));
        for (std::string l; std::getline(in, l);)
            if (!l.empty()) files.push_back(l);
    }
    long lines = 0;
    for (const std::string& f : files) {
        std::istringstream in(slurp(src / f));
        for (std::string l; std::getline(in, l);) ++lines;
    }

    // The project: every source listed, the corpus as its source path.
    fs::path outIde = work / "ide-classes", outMake = work / "twmake-classes";
    std::string jpr = ";Tarnwick -- PROJECT FILE VERSION {2.00} - do not alter this line!\r\n#0=B.jpr\r\n";
    // The output path has to be `outIde`, the directory ideMake empties and ClassFiles reads at
    // the end.
    jpr += "sys[0].OutPath=" + ToInternalPath(outIde.string()) +
           "\r\nsys[0].SourcePath=" + ToInternalPath(src.string()) + "\r\nsys[0].ShowWarnings=0\r\n";
    {
        std::ofstream o(work / "B.jpr", std::ios::binary);
        o << jpr;
    }

    app::testing::EnsureApplication();
    ants::RegisterFileNodes();
    ants::TDirectoryManager dirs;
    ants::TAntHill hill;
    fs::create_directories(work / "bin");
    hill.SetProgramDirectory(ToInternalPath((work / "bin").string()));
    auto* project =
        dynamic_cast<ants::TAnt_Project*>(hill.Factory().GetAnt("moxet:project//" + ToInternalPath((work / "B.jpr").string())));
    // The cast gives null both when no node came back and when the node is not a project.
    if (!project) {
        std::cerr << "the project did not load\n";
        return 1;
    }
    project->IncUsage();
    std::vector<ants::TAnt*> sources;
    for (const std::string& f : files) {
        ants::TAnt* n = hill.Factory().GetFileAnt(ToInternalPath((src / f).string()));
        n->IncUsage();
        sources.push_back(n);
        project->AddChildNode(n, false);
    }
    ui::SetMessageHandler([](const std::string& t) { std::fprintf(stderr, "message: %s\n", t.c_str()); });
    hill.ProjectList().SetActiveProjectQuietly(project);
    app::testing::FakeBrowser browser;
    browser.project = "B";
    browser.projectFile = (work / "B.jpr").string();
    BenchHost host;
    host.browser = &browser;
    // Null until the driver first calls the factory below, hence the checks where it is read. It
    // only observes: ownership leaves with the returned pointer. The lambda holds it by reference,
    // so it must be declared before the driver.
    TimedService* timed = nullptr;
    app::TMakeDriver driver(
        host, *platform::MainDispatcher(),
        [&timed](std::string&) -> std::unique_ptr<app::IBuildService> {
            auto t = std::make_unique<TimedService>();
            t->inner = std::make_unique<app::CompilerVmService>(TW_JNITWMAKE, "/dev/null");
            timed = t.get();
            return t;
        },
        TW_JDK_STUBS);

    auto ideMake = [&](double& seconds) {
        // Emptying the directory comes before the clock starts and is not counted.
        fs::remove_all(outIde);
        // Without this reset the wait below would see the previous round's true and return at
        // once.
        host.ended = false;
        if (timed) timed->makeSeconds = 0;
        auto t0 = std::chrono::steady_clock::now();
        if (!driver.CompileNode(project, app::TCompileKind::Build, false)) return false;
        ui::RunUntil([&] { return host.ended; }, 600000);
        // Read before Join, so waiting for the compile thread to finish is left out of the figure.
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        driver.Join();
        if (!host.success) std::cerr << "the IDE's make failed: " << host.status << "\n";
        // Both are needed: if the wait runs out, `success` may still be true from an earlier
        // round.
        return host.ended && host.success;
    };
    // Run with `src` as the working directory, which is what "." and @files.txt refer to.
    const std::vector<std::string> make = {TW_TWMAKE,        "-nowarn", "-quiet", "-d", outMake.string(), "-classpath",
                                           outMake.string(), "-sourcepath", ".", "@files.txt"};

    // The IDE has started its build service before the user's first make.
    double warm = 0;
    if (!ideMake(warm)) return 1;
    std::vector<double> ide, tool, inService;
    // The two makes take turns, so a slow spell of the machine tends to touch both medians and not
    // just one.
    for (int r = 0; r < rounds; ++r) {
        double s = 0;
        if (!ideMake(s)) return 1;
        ide.push_back(s);
        inService.push_back(timed ? timed->makeSeconds : 0);
        fs::remove_all(outMake);
        fs::create_directories(outMake);
        // The time runs from before the fork until wait4 returns, so process start and exit count
        // for twmake.
        Measure m = run(make, src, log);
        if (failed("twmake", m, log)) return 1;
        tool.push_back(m.seconds);
    }
    // Each round wipes its output first, so these are the classes of the last round only.
    auto a = ClassFiles(outIde), b = ClassFiles(outMake);
    // Two empty maps would compare equal, so a pair of makes that wrote nothing must not pass.
    bool same = !a.empty() && a == b;
    double mi = Median(ide), mt = Median(tool);
    std::printf("corpus: %ld lines of Java in %zu files, median of %d rounds, whole make into an empty directory\n",
                lines, files.size(), rounds);
    std::printf("  %-34s %8.3f s  (first make, service starting: %.3f s)\n", "IDE make (build service in process)",
                mi, warm);
    std::printf("  %-34s %8.3f s\n", "  of it the build service's make", Median(inService));
    std::printf("  %-34s %8.3f s\n", "twmake, whole process", mt);
    std::printf("  class files: %zu and %zu, %s\n", a.size(), b.size(), same ? "the same names and sizes" : "DIFFERENT");
    std::printf("  goal: the IDE's make at most 1.2 x twmake's\n");
    // Gives back the uses taken when the nodes were added.
    for (ants::TAnt* n : sources) n->DecUsage();
    project->DecUsage();
    if (!keep) fs::remove_all(work);
    else std::printf("kept %s\n", work.c_str());
    std::printf("ratio=%.3f\n", mi / mt);
    // The exit code depends on the class files alone: a ratio of 1.5 misses the goal but still
    // returns 0.
    return same ? 0 : 1;
}
