// Broken programs never break twcomp: sources of the corpus with spans of
// lines or bytes deleted, duplicated, swapped or cut off are compiled by the
// installed program, which must end with status 0 or 1, by itself, within
// the time limit, and without a sanitizer's report. A short run by default;
// TW_FUZZ_SEED and TW_FUZZ_ROUNDS lengthen it by hand. A mutant that fails
// is kept in the temporary directory and named in the failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace {

namespace fs = std::filesystem;

unsigned envOr(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

struct Source {
    std::string name;  // the file name: a public class keeps its file
    std::string text;
};

std::vector<Source> corpusSources() {
    std::vector<Source> sources;
    std::vector<fs::path> roots = {TW_CORPUS_DIR, fs::path(TW_SAMPLES_DIR) / "src"};
    for (const fs::path& root : roots) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const fs::path& p = it->path();
            // The largest programs take long under the sanitizers and add little.
            if (!it->is_regular_file() || p.extension() != ".java" || fs::file_size(p) > 40000) continue;
            std::ifstream in(p, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            sources.push_back({p.filename().string(), s.str()});
        }
    }
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.name < b.name; });
    return sources;
}

// The places where a span may start or end: line starts, or any byte.
std::vector<size_t> cutPoints(const std::string& text, bool lines) {
    std::vector<size_t> points{0};
    for (size_t i = 0; i < text.size(); i++)
        if (!lines || text[i] == '\n') points.push_back(i + 1);
    if (points.back() != text.size()) points.push_back(text.size());
    return points;
}

struct Mutant {
    std::string text;
    std::string how;
};

Mutant mutate(const std::string& text, std::mt19937& rng) {
    bool lines = rng() % 2 == 0;
    std::vector<size_t> points = cutPoints(text, lines);
    auto pick = [&](size_t from) { return points[from + rng() % (points.size() - from)]; };
    auto span = [&](size_t& a, size_t& b) {
        a = pick(0);
        // Short spans mostly: a few lines or a few dozen bytes.
        size_t limit = lines ? 8 : 80;
        b = std::min(text.size(), a + 1 + rng() % (limit * (lines ? 40 : 1)));
        if (lines) {
            size_t nl = text.find('\n', b);
            b = nl == std::string::npos ? text.size() : nl + 1;
        }
    };
    size_t a, b;
    std::string unit = lines ? "lines" : "bytes";
    switch (rng() % 4) {
    case 0:
        span(a, b);
        return {text.substr(0, a) + text.substr(b), "deleted " + unit + " [" + std::to_string(a) + "," +
                                                        std::to_string(b) + ")"};
    case 1: {
        span(a, b);
        size_t at = pick(0);
        std::string copy = text.substr(a, b - a);
        return {text.substr(0, at) + copy + text.substr(at), "duplicated " + unit + " [" + std::to_string(a) + "," +
                                                                 std::to_string(b) + ") at " + std::to_string(at)};
    }
    case 2: {
        span(a, b);
        size_t c, d;
        span(c, d);
        if (c < a) {
            std::swap(a, c);
            std::swap(b, d);
        }
        if (c < b) return {text.substr(0, a) + text.substr(b), "deleted " + unit + " (overlapping swap)"};
        return {text.substr(0, a) + text.substr(c, d - c) + text.substr(b, c - b) + text.substr(a, b - a) +
                    text.substr(d),
                "swapped " + unit + " [" + std::to_string(a) + "," + std::to_string(b) + ") and [" +
                    std::to_string(c) + "," + std::to_string(d) + ")"};
    }
    default:
        a = pick(0);
        return {text.substr(0, a), "cut at byte " + std::to_string(a)};
    }
}

twtest::Outcome compile(const fs::path& dir, const std::string& file) {
    // A sanitizer's finding must not pass for the status of a compile error.
    // The time is generous for a small source under the sanitizers on a slow
    // machine; twcomp takes well under a second.
    return twtest::runProgram(TW_TWCOMP,
                              {"-quiet", "-encoding", "UTF-8", "-classpath", ".", "-d", (dir / "out").string(), file},
                              dir, 60000, {{"ASAN_OPTIONS", "detect_leaks=0:exitcode=86"}});
}

TEST(TwcompMutation, BrokenSourcesEndWithMessagesAndAStatus) {
    ASSERT_TRUE(fs::exists(TW_TWCOMP)) << TW_TWCOMP;
    std::vector<Source> sources = corpusSources();
    ASSERT_GE(sources.size(), 5u);
    const unsigned seed = envOr("TW_FUZZ_SEED", 20261215);
    const unsigned rounds = envOr("TW_FUZZ_ROUNDS", 40);
    std::mt19937 rng(seed);
    fs::path dir = fs::temp_directory_path() / ("tw_mutation_" + std::to_string(std::random_device()()));
    fs::create_directories(dir / "out");
    int failures = 0;
    for (unsigned round = 0; round < rounds; round++) {
        const Source& s = sources[rng() % sources.size()];
        Mutant m = mutate(s.text, rng);
        fs::path round_dir = dir / std::to_string(round);
        fs::create_directories(round_dir / "out");
        std::ofstream(round_dir / s.name, std::ios::binary) << m.text;
        twtest::Outcome r = compile(round_dir, s.name);
        bool sound = (r.status == 0 || r.status == 1) &&
                     r.err.find("runtime error:") == std::string::npos &&
                     r.err.find("Sanitizer") == std::string::npos;
        if (sound) {
            fs::remove_all(round_dir);
            continue;
        }
        ++failures;
        ADD_FAILURE() << "seed " << seed << " round " << round << ": " << s.name << ", " << m.how << "\nkept in "
                      << round_dir << "\n"
                      << (r.signaled ? "ended by signal " + std::to_string(r.signal)
                          : r.status >= 0 ? "status " + std::to_string(r.status)
                                          : "did not end in time " + r.failure)
                      << "\n"
                      << r.err.substr(0, 2000);
    }
    if (failures == 0) fs::remove_all(dir);
}

}  // namespace
