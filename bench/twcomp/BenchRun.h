// Running compilers as whole processes for the twcomp benchmarks: wall time,
// CPU time and peak resident memory of a child (from wait4), and the command
// lines of twcomp, javac and the peer compiler over one list of sources.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifndef TW_TWCOMP
#define TW_TWCOMP "twcomp"
#endif
#ifndef TW_JDKSTUBS
#define TW_JDKSTUBS "jdkstubs.jar"
#endif
#ifndef TW_SOURCE_DIR
#define TW_SOURCE_DIR "."
#endif

namespace twbench {

namespace fs = std::filesystem;

struct Measure {
    int status = -1;
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKb = 0;
};

// Runs a program in `cwd` with stdout and stderr sent to `log`, with only the
// environment variables in `env` added (CLASSPATH and JAVA_TOOL_OPTIONS are
// cleared first); waits for it with wait4 so that its own figures are known.
inline Measure run(const std::vector<std::string>& argv, const fs::path& cwd, const fs::path& log,
                   const std::vector<std::pair<std::string, std::string>>& env = {}) {
    Measure m;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The child's freopen would flush what the parent has buffered.
    std::fflush(stdout);
    std::fflush(stderr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return m;
    }
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        FILE* f = std::freopen(log.c_str(), "w", stdout);
        if (f == nullptr || dup2(fileno(stdout), 2) < 0) _exit(126);
        unsetenv("CLASSPATH");
        unsetenv("JAVA_TOOL_OPTIONS");
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return m;
    }
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakKb = usage.ru_maxrss;  // kilobytes on Linux
    return m;
}

inline std::string javaTool(const char* tool) {
    const char* home = std::getenv("JAVA_HOME");
    if (home != nullptr && *home != '\0' && fs::exists(fs::path(home) / "bin" / tool))
        return (fs::path(home) / "bin" / tool).string();
    return tool;
}

// The peer compiler: $JIKES when set (empty: none), else the shared peers
// folder beside the checkout (or beside the folder of worktrees) when present.
inline std::string jikesPath() {
    if (const char* j = std::getenv("JIKES")) return j;
    for (const char* rel : {"../shared/peers/jikes", "../../shared/peers/jikes"}) {
        fs::path p = fs::path(TW_SOURCE_DIR) / rel;
        if (fs::exists(p)) return fs::weakly_canonical(p).string();
    }
    return "";
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool failed(const std::string& what, const Measure& m, const fs::path& log) {
    if (m.status == 0) return false;
    std::cerr << what << " failed (status " << m.status << "):\n" << slurp(log).substr(0, 4000) << "\n";
    return true;
}

// One compiler over the sources listed in `sources/files.txt`, writing to `out`.
struct Compiler {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> env;
};

// $TWCOMP names another twcomp binary to measure (an older build, say).
inline std::vector<Compiler> compilers(const fs::path& out) {
    std::vector<Compiler> cs;
    const char* tw = std::getenv("TWCOMP");
    cs.push_back({"twcomp", {tw != nullptr && *tw != '\0' ? tw : TW_TWCOMP, "-quiet", "-classpath", ".", "-d", (out / "twcomp").string(), "@files.txt"}, {}});
    std::string jikes = jikesPath();
    if (!jikes.empty())
        cs.push_back({"jikes", {jikes, "-nowarn", "-d", (out / "jikes").string(), "@files.txt"},
                      {{"CLASSPATH", std::string(TW_JDKSTUBS) + ":."}}});
    cs.push_back({"javac",
                  {javaTool("javac"), "-source", "8", "-target", "8", "-nowarn", "-Xlint:none", "-d",
                   (out / "javac").string(), "@files.txt"},
                  {}});
    return cs;
}

// Runs every compiler `rounds` times over `sources`, alternating, and keeps
// the best wall time of each; false (with the log shown) when one fails.
inline bool measureAll(const std::vector<Compiler>& cs, const fs::path& sources, const fs::path& out,
                       const fs::path& work, int rounds, std::vector<Measure>& best) {
    best.assign(cs.size(), Measure{});
    for (int r = 0; r < rounds; r++) {
        for (size_t i = 0; i < cs.size(); i++) {
            fs::remove_all(out / cs[i].name);
            fs::create_directories(out / cs[i].name);
            fs::path log = work / (cs[i].name + ".log");
            Measure m = run(cs[i].argv, sources, log, cs[i].env);
            if (failed(cs[i].name, m, log)) return false;
            if (r == 0 || m.seconds < best[i].seconds) best[i] = m;
        }
    }
    return true;
}

// The figures of each compiler and, for the others, their ratio to twcomp's
// (the first): how many times longer they took and how much more they held.
inline void printTable(const std::vector<Compiler>& cs, const std::vector<Measure>& best) {
    std::printf("%-8s %9s %9s %12s %13s %13s\n", "", "wall s", "cpu s", "peak RSS MB", "wall / twcomp",
                "peak / twcomp");
    for (size_t i = 0; i < cs.size(); i++) {
        std::printf("%-8s %9.3f %9.3f %12.1f", cs[i].name.c_str(), best[i].seconds, best[i].cpuSeconds,
                    best[i].peakKb / 1024.0);
        if (i > 0)
            std::printf(" %12.2fx %12.2fx", best[i].seconds / std::max(best[0].seconds, 1e-9),
                        static_cast<double>(best[i].peakKb) / static_cast<double>(std::max(best[0].peakKb, 1L)));
        std::printf("\n");
    }
}

}  // namespace twbench
