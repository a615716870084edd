// Loads every class of the JDK stub library through the class-file service
// and reports the time taken: a full-library load, as a cross-reference or a
// large compile would cause. Usage: compiler_symtab_bench [archive] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compiler/storage/zip/ZipDir.h"
#include "compiler/symtab/ClassFile.h"
#include "compiler/symtab/Name.h"
#include "compiler/symtab/Proj.h"
#include "compiler/symtab/SymtabReset.h"
#include "compiler/util/Errors.h"

using namespace compiler;

namespace {
// Completions run inside other loads, for example for a supertype. Catching the error here counts
// the failure and lets the outer load go on.
class BenchClassFile : public ClassFile {
public:
    int failures = 0;
    void completeClass(ClassObj* c, int32_t) override {
        try {
            openClass(c);
        } catch (const LoadError&) {
            failures++;
        }
    }
};
}  // namespace

int main(int argc, char** argv) {
    std::string archive = argc > 1 ? argv[1] : TW_JDK_STUBS;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    double best = 1e30;
    int classes = 0, failures = 0;
    for (int r = 0; r < rounds; r++) {
        // Each round starts from cleared state, with its own handler, project and archive, so no
        // round profits from classes loaded before.
        resetCompilerState();
        auto* cf = make<BenchClassFile>();
        Proj* proj = make<Proj>(cf);
        auto* zip = make<ZipDir>(archive);
        if (!zip->isDirectory()) {
            std::fprintf(stderr, "cannot open %s\n", archive.c_str());
            return 1;
        }
        proj->classPath = std::vector<Storage*>{zip};
        // Opening the archive lies outside the timed span.
        auto start = std::chrono::steady_clock::now();
        classes = 0;
        for (const std::string& entry : zip->filenames) {
            // The length test keeps size() - 6 from wrapping below zero. An entry
            // java/lang/Object.class goes on as java.lang.Object.
            if (entry.size() <= 6 || entry.compare(entry.size() - 6, 6, ".class") != 0) continue;
            std::string flat = entry.substr(0, entry.size() - 6);
            for (auto& ch : flat) if (ch == '/') ch = '.';
            try {
                cf->load(Name::fromString(std::string_view(flat)));
                classes++;
            } catch (const LoadError&) {
                // A class that itself fails to load throws here and shares the counter with failed
                // completions; it is not counted in classes.
                cf->failures++;
            }
        }
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms < best) best = ms;
        // The failure and class counts are those of the last round, while best is the minimum over
        // the rounds.
        failures = cf->failures;
    }
    std::printf("loaded %d classes (%d failures) in %.1f ms (best of %d), %.1f us per class\n", classes, failures, best,
                rounds, classes ? best * 1000.0 / classes : 0.0);
    resetCompilerState();
    // Exit status 0 means no failures, 1 an archive that did not open, 2 failed loads.
    return failures == 0 ? 0 : 2;
}
