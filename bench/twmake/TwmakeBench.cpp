// twmake over a generated corpus of Java 1.2 sources (bench/twcomp's
// generator, about 54,000 lines), each run a whole process: a full make, a
// make with nothing changed, a make after touching one leaf source and one
// widely used source, with twcomp's full compile and twcomp's compile of the
// leaf alone beside them. Prints the best wall time of each and the ratios
// against the goals (no-op make at most 5% of the full make; the touched leaf
// at most twice twcomp's compile of that one file).
//   twmake_bench [--rounds N] [--corpus DIR] [--keep]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#ifndef TW_TWMAKE
#define TW_TWMAKE "twmake"
#endif
#ifndef TW_TWCOMP
#define TW_TWCOMP "twcomp"
#endif
#ifndef TW_GEN_CORPUS
#define TW_GEN_CORPUS "gen-corpus.sh"
#endif

namespace {

namespace fs = std::filesystem;

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// Seconds of one shell command run in `dir`, output to `log`; negative on failure.
double timed(const fs::path& dir, const std::string& command, const fs::path& log) {
    auto start = std::chrono::steady_clock::now();
    int status = std::system(("cd " + q(dir) + " && env -u CLASSPATH " + command + " >" + q(log) + " 2>&1").c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
        std::ifstream in(log);
        std::cerr << "failed: " << command << "\n" << in.rdbuf() << "\n";
        return -1;
    }
    return s;
}

// Moves a file's time forward to a moment no earlier make has seen.
void touch(const fs::path& p, int step) {
    fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(10 * step));
}

std::string output(const std::string& command) {
    std::string r;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.append(buf, n);
    pclose(p);
    return r;
}

int compiledCount(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind("  compiling ", 0) == 0;
    return n;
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
    if (work.empty()) work = fs::temp_directory_path() / "tw_twmake_bench";
    fs::path src = work / "src";
    fs::path log = work / "log.txt";
    if (std::system(("bash " + q(TW_GEN_CORPUS) + " " + q(src) + " 18 15 >/dev/null").c_str()) != 0) {
        std::cerr << "cannot generate the corpus\n";
        return 1;
    }
    const std::string java = std::getenv("JAVA_HOME") ? std::string(std::getenv("JAVA_HOME")) + "/bin/java" : "java";
    fs::path outc = work / "twcomp-classes";
    fs::path outm = work / "twmake-classes";
    fs::path outLeaf = work / "twcomp-leaf";
    const std::string make = q(TW_TWMAKE) + " -nowarn -d " + q(outm) + " -classpath " + q(outm) + " -sourcepath . @files.txt";
    double fullCompile = 1e9, fullMake = 1e9, noop = 1e9, leaf = 1e9, wide = 1e9, leafCompile = 1e9;
    int leafCompiled = 0, wideCompiled = 0;
    int step = 1;
    for (int r = 0; r < rounds; r++) {
        fs::remove_all(outc);
        fs::remove_all(outm);
        fs::create_directories(outc);
        fs::create_directories(outm);
        double t = timed(src, q(TW_TWCOMP) + " -nowarn -quiet -d " + q(outc) + " -classpath . @files.txt", log);
        if (t < 0) return 1;
        fullCompile = std::min(fullCompile, t);
        t = timed(src, make + " -quiet", log);
        if (t < 0) return 1;
        fullMake = std::min(fullMake, t);
        t = timed(src, make, log);
        if (t < 0 || compiledCount(log) != 0) return 1;
        noop = std::min(noop, t);
        touch(src / "bench" / "Main.java", step++);
        t = timed(src, make, log);
        if (t < 0) return 1;
        leaf = std::min(leaf, t);
        leafCompiled = compiledCount(log);
        touch(src / "bench" / "p0" / "C0.java", step++);
        t = timed(src, make, log);
        if (t < 0) return 1;
        wide = std::min(wide, t);
        wideCompiled = compiledCount(log);
        fs::remove_all(outLeaf);
        fs::create_directories(outLeaf);
        t = timed(src, q(TW_TWCOMP) + " -nowarn -quiet -d " + q(outLeaf) + " -classpath " + q(outm) + " bench/Main.java", log);
        if (t < 0) return 1;
        leafCompile = std::min(leafCompile, t);
    }
    std::string a = output(java + " -cp " + q(outc) + " bench.Main 2>&1");
    std::string b = output(java + " -cp " + q(outm) + " bench.Main 2>&1");
    long lines = 0;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        if (e.path().extension() != ".java") continue;
        std::ifstream in(e.path());
        std::string l;
        while (std::getline(in, l)) lines++;
    }
    std::printf("corpus: %ld lines of Java, best of %d rounds, whole process each\n", lines, rounds);
    std::printf("  twcomp, full compile            %8.3f s\n", fullCompile);
    std::printf("  twmake, full make               %8.3f s  (%.2f x twcomp)\n", fullMake, fullMake / fullCompile);
    std::printf("  twmake, nothing changed         %8.3f s  (%.1f%% of the full make; goal <= 5%%)\n", noop,
                100 * noop / fullMake);
    std::printf("  twmake, leaf touched            %8.3f s  (%d compiled; %.2f x twcomp of the leaf alone; goal <= 2)\n",
                leaf, leafCompiled, leaf / leafCompile);
    std::printf("  twmake, widely used touched     %8.3f s  (%d compiled)\n", wide, wideCompiled);
    std::printf("  twcomp, the leaf alone          %8.3f s\n", leafCompile);
    std::printf("  programs agree: %s\n", a == b && !a.empty() ? "yes" : "NO");
    if (!keep) fs::remove_all(work);
    return a == b ? 0 : 1;
}
