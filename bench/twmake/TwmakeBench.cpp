// twmake over a generated corpus of Java 1.2 sources (bench/twcomp's
// generator, about 54,000 lines), each run a whole process started directly
// (no shell between): a full make, a make with nothing changed, a make after
// touching one leaf source and one widely used source, with twcomp's full
// compile and twcomp's compile of the leaf alone beside them. Prints the best
// wall time (and the CPU time of that run) of each and the ratios against the
// goals (no-op make at most 5% of the full make; the touched leaf at most
// twice twcomp's compile of that one file), by wall time and by CPU time.
//   twmake_bench [--rounds N] [--corpus DIR] [--keep]
#include "BenchRun.h"

#ifndef TW_TWMAKE
#define TW_TWMAKE "twmake"
#endif
#ifndef TW_GEN_CORPUS
#define TW_GEN_CORPUS "gen-corpus.sh"
#endif

namespace {

namespace fs = std::filesystem;
using namespace twbench;

// Dates a file now: not later, as a make takes a source dated after its
// start as one that may still be written to, and reads it again in the next
// make, which then is no make with nothing changed.
void touch(const fs::path& p) { fs::last_write_time(p, fs::file_time_type::clock::now()); }

// Dates a file well before the makes of a round.
void untouch(const fs::path& p) { fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1)); }

int compiledCount(const fs::path& log) {
    std::istringstream in(slurp(log));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind("  compiling ", 0) == 0;
    return n;
}

// The best wall time and, apart from it, the least CPU time of the runs: on a
// busy machine the CPU time is the steadier figure.
void keepBest(Measure& best, const Measure& m) {
    double cpu = best.status != 0 ? m.cpuSeconds : std::min(best.cpuSeconds, m.cpuSeconds);
    if (best.status != 0 || m.seconds < best.seconds) best = m;
    best.cpuSeconds = cpu;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    fs::path work;
    bool keep = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--corpus" && i + 1 < argc) work = argv[++i];
        else if (a == "--keep") keep = true;
        else {
            std::cerr << "usage: twmake_bench [--rounds N] [--corpus DIR] [--keep]\n";
            return 2;
        }
    }
    if (work.empty()) work = fs::temp_directory_path() / ("tw_twmake_bench_" + std::to_string(getpid()));
    work = fs::absolute(work);
    fs::create_directories(work);
    fs::path src = work / "src";
    fs::path log = work / "log.txt";
    Measure g = run({"bash", TW_GEN_CORPUS, src.string(), "18", "15"}, work, log);
    if (failed("gen-corpus.sh", g, log)) return 1;
    fs::path outc = work / "twcomp-classes";
    fs::path outm = work / "twmake-classes";
    fs::path outLeaf = work / "twcomp-leaf";
    const std::vector<std::string> make = {TW_TWMAKE,     "-nowarn", "-d", outm.string(), "-classpath",
                                           outm.string(), "-sourcepath", ".", "@files.txt"};
    auto withQuiet = [](std::vector<std::string> argv) {
        argv.push_back("-quiet");
        return argv;
    };
    Measure fullCompile, fullMake, noop, leaf, wide, leafCompile;
    int leafCompiled = 0, wideCompiled = 0;
    for (int r = 0; r < rounds; r++) {
        untouch(src / "bench" / "Main.java");
        untouch(src / "bench" / "p0" / "C0.java");
        fs::remove_all(outc);
        fs::remove_all(outm);
        fs::create_directories(outc);
        fs::create_directories(outm);
        Measure m = run({TW_TWCOMP, "-nowarn", "-quiet", "-d", outc.string(), "-classpath", ".", "@files.txt"}, src, log);
        if (failed("twcomp", m, log)) return 1;
        keepBest(fullCompile, m);
        m = run(withQuiet(make), src, log);
        if (failed("full make", m, log)) return 1;
        keepBest(fullMake, m);
        m = run(make, src, log);
        if (failed("no-op make", m, log)) return 1;
        if (compiledCount(log) != 0) {
            std::cerr << "the make with nothing changed compiled:\n" << slurp(log) << "\n";
            return 1;
        }
        keepBest(noop, m);
        touch(src / "bench" / "Main.java");
        m = run(make, src, log);
        if (failed("leaf make", m, log)) return 1;
        keepBest(leaf, m);
        leafCompiled = compiledCount(log);
        touch(src / "bench" / "p0" / "C0.java");
        m = run(make, src, log);
        if (failed("widely used make", m, log)) return 1;
        keepBest(wide, m);
        wideCompiled = compiledCount(log);
        fs::remove_all(outLeaf);
        fs::create_directories(outLeaf);
        m = run({TW_TWCOMP, "-nowarn", "-quiet", "-d", outLeaf.string(), "-classpath", outm.string(), "bench/Main.java"},
                src, log);
        if (failed("twcomp of the leaf", m, log)) return 1;
        keepBest(leafCompile, m);
    }
    fs::path runc = work / "run-twcomp.log";
    fs::path runm = work / "run-twmake.log";
    Measure a = run({javaTool("java"), "-cp", outc.string(), "bench.Main"}, work, runc);
    Measure b = run({javaTool("java"), "-cp", outm.string(), "bench.Main"}, work, runm);
    std::string printedC = slurp(runc);
    bool same = a.status == 0 && b.status == 0 && !printedC.empty() && printedC == slurp(runm);
    long lines = 0;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        if (e.path().extension() != ".java") continue;
        std::ifstream in(e.path());
        std::string l;
        while (std::getline(in, l)) lines++;
    }
    auto row = [](const char* what, const Measure& m) {
        std::printf("  %-30s %8.3f s  (least cpu %.3f s)", what, m.seconds, m.cpuSeconds);
    };
    std::printf("corpus: %ld lines of Java, best of %d rounds, whole process each\n", lines, rounds);
    row("twcomp, full compile", fullCompile);
    std::printf("\n");
    row("twmake, full make", fullMake);
    std::printf("  %.2f x twcomp\n", fullMake.seconds / fullCompile.seconds);
    row("twmake, nothing changed", noop);
    std::printf("  %.1f%% of the full make (cpu %.1f%%); goal <= 5%%\n", 100 * noop.seconds / fullMake.seconds,
                100 * noop.cpuSeconds / fullMake.cpuSeconds);
    row("twmake, leaf touched", leaf);
    std::printf("  %d compiled; %.2f x twcomp of the leaf alone (cpu %.2f x); goal <= 2\n", leafCompiled,
                leaf.seconds / leafCompile.seconds, leaf.cpuSeconds / leafCompile.cpuSeconds);
    row("twmake, widely used touched", wide);
    std::printf("  %d compiled\n", wideCompiled);
    row("twcomp, the leaf alone", leafCompile);
    std::printf("\n");
    std::printf("  programs agree: %s\n", same ? "yes" : "NO");
    if (!keep) fs::remove_all(work);
    else std::printf("kept %s\n", work.c_str());
    return same ? 0 : 1;
}
