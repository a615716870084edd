// The build service's memory over many requests of one process: full
// rebuilds of the generated corpus (bench/twcomp/gen-corpus.sh) through the
// service as the IDE calls it, each followed by a make with nothing to do.
// Prints the resident memory and the objects of the process-wide zone after
// each rebuild, and the growth per rebuild past the first two (the first
// loads the library classes the engine keeps); then the same for makes
// after touching a source that most classes use (bench/p0/C0.java).
//   compiler_jipctwmake_bench [--rebuilds N] [--packages P] [--corpus DIR] [--keep]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/jipctwmake/IdeBuildSystem_impl.h"
#include "compiler/util/Object.h"
#include "platform/FileTime.h"

#ifndef TW_JDK_STUBS
#define TW_JDK_STUBS "jdkstubs.jar"
#endif
#ifndef TW_GEN_CORPUS
#define TW_GEN_CORPUS "gen-corpus.sh"
#endif

namespace {

namespace fs = std::filesystem;
using namespace jipctwmake;

// A file as the IDE hands it over.
class FileStorage final : public portal::ComStorage {
public:
    FileStorage(std::string path, std::string text, int32_t date)
        : path_(std::move(path)), text_(std::move(text)), date_(date) {}
    std::string asString() override { return path_; }
    int32_t modDate() override { return date_; }
    std::string getName() override { return fs::path(path_).filename().string(); }
    std::string getPath() override { return path_; }
    int32_t getAvailable() override { return static_cast<int32_t>(text_.size()); }
    int32_t read(uint8_t* buffer, int32_t length) override {
        int32_t got = std::min(length, static_cast<int32_t>(text_.size()));
        std::memcpy(buffer, text_.data(), size_t(got));
        return got;
    }
    void write(const uint8_t*, int32_t, int32_t, int32_t) override {}
    void close() override {}

private:
    std::string path_, text_;
    int32_t date_;
};

class Env final : public portal::ComIdeEnv {
public:
    std::shared_ptr<portal::ComStorage> sourceOf(const std::string& name) override {
        std::ifstream in(name, std::ios::binary);
        if (!in) return nullptr;
        std::stringstream text;
        text << in.rdbuf();
        return std::make_shared<FileStorage>(name, text.str(), platform::FileAgeDos(name));
    }
    bool authorizeCompile(const std::string&, const std::string&) override {
        ++compiles;
        return true;
    }
    bool authorizeParsing(const std::string&) override { return true; }
    void notifyClassUpToDate(const std::string&) override {}
    int compiles = 0;
};

class QuietLog final : public portal::ComLog {
public:
    void print(const std::string&) override {}
    void println(const std::string&) override {}
    void printError(const std::string& file, int32_t line, int32_t, int32_t number, const std::string& message,
                    const std::string&) override {
        if (errors++ < 5) std::cout << file << ":" << line << ": " << number << " " << message << "\n";
    }
    void printWarning(const std::string&, int32_t, int32_t, int32_t, const std::string&, const std::string&) override {}
    int errors = 0;
};

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    int rebuilds = 8, packages = 10;
    fs::path work;
    bool keep = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--rebuilds" && i + 1 < argc) rebuilds = std::max(3, std::atoi(argv[++i]));
        else if (a == "--packages" && i + 1 < argc) packages = std::max(1, std::atoi(argv[++i]));
        else if (a == "--corpus" && i + 1 < argc) work = argv[++i];
        else if (a == "--keep") keep = true;
        else {
            std::cerr << "usage: compiler_jipctwmake_bench [--rebuilds N] [--packages P] [--corpus DIR] [--keep]\n";
            return 2;
        }
    }
    if (work.empty()) work = fs::temp_directory_path() / ("tw-svcmem-bench-" + std::to_string(getpid()));
    fs::path src = work / "src", out = work / "out";
    std::string gen = std::string("bash '") + TW_GEN_CORPUS + "' '" + src.string() + "' " + std::to_string(packages);
    if (std::system(gen.c_str()) != 0) {
        std::cerr << "corpus generator failed\n";
        return 1;
    }
    fs::create_directories(out);
    std::vector<std::string> sources;
    for (const auto& e : fs::recursive_directory_iterator(src))
        if (e.is_regular_file() && e.path().extension() == ".java") sources.push_back(e.path().string());
    std::sort(sources.begin(), sources.end());

    // The service's trace lines go to the error stream: not shown here.
    std::ofstream quiet("/dev/null");
    std::streambuf* errors = std::cerr.rdbuf(quiet.rdbuf());
    struct RestoreErrors {
        std::streambuf* buffer;
        ~RestoreErrors() { std::cerr.rdbuf(buffer); }
    } restore{errors};
    auto env = std::make_shared<Env>();
    IdeBuildSystem_impl service;
    service.Init(env);
    std::vector<double> rss;
    // One doStart bracket of the IDE: a make (a full rebuild when asked, then
    // a make of the unchanged tree, which the kept graph answers), and a row
    // of figures; false when the make reported errors.
    auto bracket = [&](const char* what, int round, bool rebuild) {
        auto log = std::make_shared<QuietLog>();
        int before = env->compiles;
        service.doStart();
        service.setClassPath(std::vector<std::string>{TW_JDK_STUBS, out.string()});
        service.setSourcePath(std::vector<std::string>{src.string()});
        service.make(sources, std::nullopt, std::nullopt, std::nullopt, out.string(), log, rebuild);
        if (rebuild) service.make(sources, std::nullopt, std::nullopt, std::nullopt, out.string(), log, false);
        service.doEnd();
        if (log->errors != 0) {
            std::cout << what << " " << round << " reported " << log->errors << " errors\n";
            return false;
        }
        rss.push_back(residentMb());
        std::printf("%-8d %9d %12zu %10.1f %+9.1f\n", round, env->compiles - before, compiler::Zone::current().size(),
                    rss.back(), rss.size() > 1 ? rss.back() - rss[rss.size() - 2] : 0.0);
        return true;
    };
    std::printf("%-8s %9s %12s %10s %9s\n", "rebuild", "compiles", "zone objects", "RSS MB", "growth");
    for (int round = 1; round <= rebuilds; round++)
        if (!bracket("rebuild", round, true)) return 1;
    double perRebuild = (rss.back() - rss[1]) / double(rebuilds - 2);
    std::printf("growth per rebuild past the second: %.2f MB (%zu sources, %d rebuilds)\n", perRebuild,
                sources.size(), rebuilds);

    // Makes after touching a widely used source, without a rebuild between.
    fs::path touched = src / "bench" / "p0" / "C0.java";
    double start = rss.back();
    std::printf("%-8s %9s %12s %10s %9s\n", "make", "compiles", "zone objects", "RSS MB", "growth");
    for (int round = 1; round <= rebuilds; round++) {
        fs::last_write_time(touched, fs::file_time_type::clock::now() + std::chrono::seconds(10 * round));
        if (!bracket("make", round, false)) return 1;
    }
    std::printf("growth per make after a touched source: %.2f MB (%d makes)\n",
                (rss.back() - start) / double(rebuilds), rebuilds);
    if (!keep) fs::remove_all(work);
    return 0;
}
