// twcomp against the peer compiler jikes over corpora of different shapes
// (gen-shapes.sh: many nested classes, many small files, few large files,
// deep expressions, string work, the JDK's collections and exceptions), each
// measured apart, whole process each, in one run; then twmake over each: a
// full make, a make with nothing changed, a make after touching the leaf
// (shapes/Main.java) and twcomp's compile of that leaf alone. Every build
// runs once on the JVM and all must print the same.
//   twcomp_shapes_bench [--rounds N] [--dir DIR] [--corpus NAME=DIR]... [--no-make] [--keep] [shape...]
// --dir keeps the generated corpora there (generated when a shape's folder
// is missing); --corpus adds a folder of sources with its own files.txt (a
// real program, say), compiled but not run. Each compiler runs N times
// (default 5), alternating; the best wall time counts, with the peak memory
// of that run, and the least CPU time beside it. $TWCOMP and $TWMAKE measure other binaries.
#include "BenchRun.h"

#include <map>

#ifndef TW_TWMAKE
#define TW_TWMAKE "twmake"
#endif
#ifndef TW_GEN_SHAPES
#define TW_GEN_SHAPES "gen-shapes.sh"
#endif

namespace {

namespace fs = std::filesystem;
using namespace twbench;

struct Shape {
    std::string name;
    fs::path dir;
    bool runs = true;  // has shapes.Main
};

struct Figures {
    Measure twcomp, jikes;
    Measure full, noop, leaf, leafCompile;
    bool made = false;
    bool same = true;
    long lines = 0;
    size_t files = 0;
};

long countLines(const fs::path& root) {
    long lines = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".java") continue;
        std::ifstream in(e.path());
        std::string l;
        while (std::getline(in, l)) lines++;
    }
    return lines;
}

// $TWCOMP and $TWMAKE name other binaries to measure (an older build, say).
std::string programOf(const char* variable, const char* built) {
    const char* v = std::getenv(variable);
    return v != nullptr && *v != '\0' ? v : built;
}

// The best wall time (with that run's peak memory) and, apart from it, the
// least CPU time: on a busy machine the CPU time is the steadier figure.
void keepBest(Measure& best, const Measure& m, bool first) {
    double cpu = first ? m.cpuSeconds : std::min(best.cpuSeconds, m.cpuSeconds);
    if (first || m.seconds < best.seconds) best = m;
    best.cpuSeconds = cpu;
}

int compiledCount(const fs::path& log) {
    std::istringstream in(slurp(log));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind("  compiling ", 0) == 0;
    return n;
}

// Runs shapes.Main from `classes`; the printed text, or "" when it failed.
std::string runMain(const fs::path& classes, const fs::path& work, const std::string& tag) {
    fs::path log = work / ("run-" + tag + ".log");
    Measure m = run({javaTool("java"), "-Xverify:all", "-cp", classes.string(), "shapes.Main"}, work, log);
    std::string printed = slurp(log);
    if (m.status != 0) {
        std::fprintf(stderr, "%s build failed to run:\n%s\n", tag.c_str(), printed.substr(0, 2000).c_str());
        return "";
    }
    return printed;
}

bool measureShape(const Shape& s, const fs::path& work, int rounds, bool withMake, Figures& f) {
    fs::path out = work / "classes" / s.name;
    const std::string tw = programOf("TWCOMP", TW_TWCOMP);
    const std::string jikes = jikesPath();
    f.lines = countLines(s.dir);
    {
        std::ifstream in(s.dir / "files.txt");
        std::string l;
        while (std::getline(in, l)) f.files += !l.empty();
    }
    fs::path log = work / "log.txt";
    for (int r = 0; r < rounds; r++) {
        fs::remove_all(out / "twcomp");
        fs::create_directories(out / "twcomp");
        Measure m = run({tw, "-quiet", "-nowarn", "-classpath", ".", "-d", (out / "twcomp").string(), "@files.txt"}, s.dir, log);
        if (failed(s.name + ": twcomp", m, log)) return false;
        keepBest(f.twcomp, m, r == 0);
        if (jikes.empty()) continue;
        fs::remove_all(out / "jikes");
        fs::create_directories(out / "jikes");
        m = run({jikes, "-nowarn", "-d", (out / "jikes").string(), "@files.txt"}, s.dir, log,
                {{"CLASSPATH", std::string(TW_JDKSTUBS) + ":."}});
        if (failed(s.name + ": jikes", m, log)) return false;
        keepBest(f.jikes, m, r == 0);
    }
    fs::path outm = out / "twmake";
    fs::path outLeaf = out / "leaf";
    fs::path leafSource = s.dir / "shapes" / "Main.java";
    if (withMake && s.runs && fs::exists(leafSource)) {
        const std::vector<std::string> make = {programOf("TWMAKE", TW_TWMAKE),     "-nowarn",     "-d", outm.string(), "-classpath",
                                               outm.string(), "-sourcepath", ".",  "@files.txt"};
        for (int r = 0; r < rounds; r++) {
            // Each round starts from a leaf dated well before its make.
            fs::last_write_time(leafSource, fs::file_time_type::clock::now() - std::chrono::hours(1));
            fs::remove_all(outm);
            fs::create_directories(outm);
            std::vector<std::string> quiet = make;
            quiet.push_back("-quiet");
            Measure m = run(quiet, s.dir, log);
            if (failed(s.name + ": full make", m, log)) return false;
            keepBest(f.full, m, r == 0);
            m = run(make, s.dir, log);
            if (failed(s.name + ": no-op make", m, log)) return false;
            if (compiledCount(log) != 0) {
                std::cerr << s.name << ": the make with nothing changed compiled:\n" << slurp(log) << "\n";
                return false;
            }
            keepBest(f.noop, m, r == 0);
            // Now, not later: a make takes a source dated after its start as
            // one that may still be written to, and reads it again.
            fs::last_write_time(leafSource, fs::file_time_type::clock::now());
            m = run(make, s.dir, log);
            if (failed(s.name + ": leaf make", m, log)) return false;
            if (compiledCount(log) != 1) {
                std::cerr << s.name << ": the make after touching the leaf compiled:\n" << slurp(log) << "\n";
                return false;
            }
            keepBest(f.leaf, m, r == 0);
            fs::remove_all(outLeaf);
            fs::create_directories(outLeaf);
            m = run({tw, "-nowarn", "-quiet", "-d", outLeaf.string(), "-classpath", outm.string(), "shapes/Main.java"},
                    s.dir, log);
            if (failed(s.name + ": twcomp of the leaf", m, log)) return false;
            keepBest(f.leafCompile, m, r == 0);
        }
        f.made = true;
    }
    if (s.runs) {
        std::string first = runMain(out / "twcomp", work, s.name + "-twcomp");
        f.same = !first.empty();
        if (!jikes.empty()) f.same = f.same && runMain(out / "jikes", work, s.name + "-jikes") == first;
        if (f.made) f.same = f.same && runMain(outm, work, s.name + "-twmake") == first;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool keep = false, withMake = true;
    fs::path dir;
    std::vector<std::string> names;
    std::vector<Shape> extra;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (a == "--corpus" && i + 1 < argc && std::string(argv[i + 1]).find('=') != std::string::npos) {
            std::string v = argv[++i];
            size_t eq = v.find('=');
            extra.push_back({v.substr(0, eq), fs::absolute(v.substr(eq + 1)), false});
        } else if (a == "--no-make") {
            withMake = false;
        } else if (a == "--keep") {
            keep = true;
        } else if (!a.empty() && a[0] != '-') {
            names.push_back(a);
        } else {
            std::cerr << "usage: twcomp_shapes_bench [--rounds N] [--dir DIR] [--corpus NAME=DIR]... [--no-make] [--keep] "
                         "[shape...]\n";
            return 2;
        }
    }
    if (names.empty() && extra.empty()) names = {"nested", "small", "large", "deep", "strings", "jdk"};
    fs::path work = fs::temp_directory_path() / ("twcomp_shapes_bench_" + std::to_string(getpid()));
    fs::create_directories(work);
    bool ownCorpora = dir.empty();
    if (ownCorpora) dir = work / "shapes";
    dir = fs::absolute(dir);
    std::vector<std::string> missing;
    for (const std::string& n : names)
        if (!fs::exists(dir / n / "files.txt")) missing.push_back(n);
    if (!missing.empty()) {
        std::vector<std::string> gen = {"bash", TW_GEN_SHAPES, dir.string()};
        gen.insert(gen.end(), missing.begin(), missing.end());
        Measure g = run(gen, work, work / "gen.log");
        if (failed("gen-shapes.sh", g, work / "gen.log")) return 1;
    }
    std::vector<Shape> shapes;
    for (const std::string& n : names) shapes.push_back({n, dir / n, true});
    shapes.insert(shapes.end(), extra.begin(), extra.end());

    bool ok = true;
    std::map<std::string, Figures> figures;
    std::printf("shapes, best of %d rounds, whole process each\n", rounds);
    for (const Shape& s : shapes) {
        if (!fs::exists(s.dir / "files.txt")) {
            std::fprintf(stderr, "%s: no files.txt in %s\n", s.name.c_str(), s.dir.c_str());
            ok = false;
            continue;
        }
        Figures& f = figures[s.name];
        if (!measureShape(s, work, rounds, withMake, f)) {
            ok = false;
            figures.erase(s.name);
            continue;
        }
        ok = ok && f.same;
        std::printf("== %s: %zu files, %ld lines\n", s.name.c_str(), f.files, f.lines);
        std::printf("  twcomp %7.3f s (cpu %.3f s) %7.1f MB", f.twcomp.seconds, f.twcomp.cpuSeconds,
                    f.twcomp.peakKb / 1024.0);
        if (f.jikes.status == 0)
            std::printf("   jikes %7.3f s (cpu %.3f s) %7.1f MB   jikes/twcomp: wall %.2fx, cpu %.2fx, peak %.2fx",
                        f.jikes.seconds, f.jikes.cpuSeconds, f.jikes.peakKb / 1024.0,
                        f.jikes.seconds / std::max(f.twcomp.seconds, 1e-9),
                        f.jikes.cpuSeconds / std::max(f.twcomp.cpuSeconds, 1e-9),
                        static_cast<double>(f.jikes.peakKb) / static_cast<double>(std::max(f.twcomp.peakKb, 1L)));
        std::printf("\n");
        if (f.made)
            std::printf("  twmake full %.3f s, nothing changed %.3f s (%.1f%%), leaf %.3f s (%.2fx twcomp of the leaf, %.3f s)\n",
                        f.full.seconds, f.noop.seconds, 100 * f.noop.seconds / std::max(f.full.seconds, 1e-9),
                        f.leaf.seconds, f.leaf.seconds / std::max(f.leafCompile.seconds, 1e-9), f.leafCompile.seconds);
        if (s.runs) std::printf("  the builds print the same: %s\n", f.same ? "yes" : "NO");
        std::fflush(stdout);
    }
    std::printf("summary (goals: jikes/twcomp wall >= 1.5, peak >= 1; no-op <= 5%%; leaf <= 2x)\n");
    std::printf("  %-10s %8s %8s %7s %7s %8s %8s %7s %7s %7s\n", "shape", "twcomp s", "jikes s", "wall x", "cpu x",
                "tw MB", "jikes MB", "peak x", "no-op%", "leaf x");
    for (const Shape& s : shapes) {
        auto it = figures.find(s.name);
        if (it == figures.end()) continue;
        const Figures& f = it->second;
        double jw = f.jikes.status == 0 ? f.jikes.seconds / std::max(f.twcomp.seconds, 1e-9) : 0;
        double jp = f.jikes.status == 0 ? static_cast<double>(f.jikes.peakKb) / static_cast<double>(std::max(f.twcomp.peakKb, 1L)) : 0;
        double jc = f.jikes.status == 0 ? f.jikes.cpuSeconds / std::max(f.twcomp.cpuSeconds, 1e-9) : 0;
        std::printf("  %-10s %8.3f %8.3f %7.2f %7.2f %8.1f %8.1f %7.2f", s.name.c_str(), f.twcomp.seconds,
                    f.jikes.seconds, jw, jc, f.twcomp.peakKb / 1024.0, f.jikes.peakKb / 1024.0, jp);
        if (f.made)
            std::printf(" %7.1f %7.2f", 100 * f.noop.seconds / std::max(f.full.seconds, 1e-9),
                        f.leaf.seconds / std::max(f.leafCompile.seconds, 1e-9));
        std::printf("\n");
    }
    if (!keep) {
        fs::remove_all(work);
    } else {
        std::printf("kept %s\n", work.c_str());
    }
    return ok ? 0 : 1;
}
