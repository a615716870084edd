// The large-class cases (gen-large.sh): one class of many methods, of many
// fields, many small classes in one file, one long method, one large switch,
// and an abstract class over large interfaces. Compiles each with twcomp,
// jikes (when there is one) and javac, whole process each, and prints their
// figures and ratios; every phase of twcomp should stay linear in its input.
//   twcomp_large_bench [--rounds N] [--size N] [--keep]
#include "BenchRun.h"

#ifndef TW_GEN_LARGE
#define TW_GEN_LARGE "gen-large.sh"
#endif

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace twbench;
    int rounds = 1;
    std::string size = "20000";
    bool keep = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--size" && i + 1 < argc) {
            size = std::to_string(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--keep") {
            keep = true;
        } else {
            std::cerr << "usage: twcomp_large_bench [--rounds N] [--size N] [--keep]\n";
            return 2;
        }
    }
    fs::path work = fs::temp_directory_path() / ("twcomp_large_bench_" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::path cases = work / "cases";
    Measure g = run({"bash", TW_GEN_LARGE, cases.string(), size}, work, work / "gen.log");
    if (failed("gen-large.sh", g, work / "gen.log")) return 1;

    bool ok = true;
    std::printf("large-class cases of size %s (best of %d rounds)\n", size.c_str(), rounds);
    for (const char* name : {"methods", "fields", "classes", "statements", "switch", "interfaces"}) {
        fs::path out = work / "classes" / name;
        std::vector<Compiler> cs = compilers(out);
        std::vector<Measure> best;
        std::printf("== %s\n", name);
        if (!measureAll(cs, cases / name, out, work, rounds, best)) {
            ok = false;
            continue;
        }
        printTable(cs, best);
    }
    if (!keep) fs::remove_all(work);
    else std::printf("kept %s\n", work.c_str());
    return ok ? 0 : 1;
}
