// Opens the directory of a 20,000-entry jar and looks every entry up by name.
// Usage: compiler_storage_bench [archive]  (without one, a 20,000-entry jar of
// deflated entries is made once with Python's zipfile in the temp directory).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "compiler/storage/zip/ZipDir.h"

namespace fs = std::filesystem;

namespace {
std::string makeArchive() {
    fs::path dir = fs::temp_directory_path() / "tw-zip-bench";
    fs::path jar = dir / "bench.jar";
    // An archive from an earlier run is reused unchecked, so a change to the script below takes
    // effect only once the jar is deleted.
    if (fs::exists(jar)) return jar.string();
    fs::create_directories(dir);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python reads it.
    std::ofstream(dir / "make.py") << "import zipfile\n"
                                      "with zipfile.ZipFile('bench.jar', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                      "    for i in range(20000):\n"
                                      "        z.writestr('com/example/p%d/C%d.class' % (i % 200, i), b'\\xca\\xfe' * 40)\n";
    // The script names the jar by a relative path, so it has to run inside the directory.
    std::string command = "cd '" + dir.string() + "' && python3 make.py";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the archive\n");
        std::exit(1);
    }
    return jar.string();
}
}  // namespace

int main(int argc, char** argv) {
    std::string archive = argc > 1 ? argv[1] : makeArchive();
    using Clock = std::chrono::steady_clock;
    constexpr int rounds = 10;
    double openMs = 0, lookupMs = 0;
    size_t entries = 0, found = 0;
    for (int round = 0; round < rounds; ++round) {
        auto t0 = Clock::now();
        compiler::ZipDir zip(archive);
        auto t1 = Clock::now();
        // The copy is made between t1 and t2, so it counts towards neither the opening time nor
        // the lookup time.
        std::vector<std::string> names = zip.filenames;
        auto t2 = Clock::now();
        // A negative index means not found. The hits are summed over all rounds and decide the
        // exit code, so the lookups have a result that is used.
        for (const std::string& name : names) found += zip.index(name) >= 0;
        auto t3 = Clock::now();
        entries = names.size();
        openMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        lookupMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    std::printf("archive %s: %zu entries\n", archive.c_str(), entries);
    std::printf("open and index the directory: %.2f ms\n", openMs / rounds);
    // Milliseconds times 1e6 are nanoseconds: 2 ms per round over 20,000 entries is 100 ns each.
    // An empty archive divides by 1 instead of 0.
    std::printf("look up every entry by name:  %.2f ms (%.0f ns per lookup)\n", lookupMs / rounds,
                lookupMs / rounds * 1e6 / static_cast<double>(entries ? entries : 1));
    // Every name must be found in every round, so 20,000 entries need 200,000 hits for exit code
    // 0.
    return found == entries * rounds ? 0 : 1;
}
