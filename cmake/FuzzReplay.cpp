// Replay driver for the fuzz targets in trees without libFuzzer: runs
// LLVMFuzzerTestOneInput over every file of the directories (or files) named
// on the command line, then over cut-off copies of each file (TW_FUZZ_CUTS,
// 7 by default) and a fixed set of seeded mutations of each
// (TW_FUZZ_MUTATIONS, 32 by default). The mutations depend only on the file's bytes,
// so a failure repeats on every run. An input that crashes, fails a sanitizer
// check or hangs is written to ./replay-crash before the program ends.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*)(void));

namespace {

// The input being run, kept where the signal handlers can reach it.
const uint8_t* g_data = nullptr;
size_t g_size = 0;
const char* g_what = "";

void keepInput() {
    int fd = ::open("replay-crash", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (done < g_size) {
            ssize_t n = ::write(fd, g_data + done, g_size - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
    }
    const char msg[] = "\nreplay: failing input kept in replay-crash (";
    ssize_t ignored = ::write(2, msg, sizeof msg - 1);
    ignored = ::write(2, g_what, std::strlen(g_what));
    ignored = ::write(2, ")\n", 2);
    (void)ignored;
}

void onSignal(int sig) {
    keepInput();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void onAlarm(int) {
    const char msg[] = "\nreplay: input ran longer than 20 s\n";
    ssize_t ignored = ::write(2, msg, sizeof msg - 1);
    (void)ignored;
    keepInput();
    std::_Exit(70);
}

// xorshift64*: small, fast, and the same on every machine.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 2685821657736338717ull;
    }
    size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

uint64_t hashOf(const std::vector<uint8_t>& b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
}

// One to four edits of the kinds that break readers: flipped bits, bytes set
// to edge values, runs removed, duplicated or inserted.
std::vector<uint8_t> mutate(const std::vector<uint8_t>& in, Rng& rng) {
    static const uint8_t edges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, '\n', '\r', '=', '[', ']',
                                    '#',  '\\', '"',  ';',  ' ',  '.',  '*',  '(', ')'};
    std::vector<uint8_t> b = in;
    int edits = 1 + int(rng.below(4));
    for (int e = 0; e < edits; e++) {
        size_t at = rng.below(b.size() + 1);
        switch (rng.below(7)) {
        case 0:
            if (!b.empty()) b[rng.below(b.size())] ^= uint8_t(1u << rng.below(8));
            break;
        case 1:
            if (!b.empty()) b[rng.below(b.size())] = edges[rng.below(sizeof edges)];
            break;
        case 2: {  // a 16- or 32-bit field set to an edge value
            if (b.size() < 4) break;
            size_t p = rng.below(b.size() - 3);
            uint32_t v = rng.below(2) ? 0xFFFFFFFFu : (rng.below(2) ? 0x80000000u : 0x7FFFu);
            std::memcpy(&b[p], &v, rng.below(2) ? 2 : 4);
            break;
        }
        case 3: {
            size_t n = std::min(b.size() - std::min(at, b.size()), 1 + rng.below(64));
            b.erase(b.begin() + long(at), b.begin() + long(at + n));
            break;
        }
        case 4: {
            if (b.empty()) break;
            size_t from = rng.below(b.size());
            size_t n = std::min(b.size() - from, 1 + rng.below(64));
            std::vector<uint8_t> run(b.begin() + long(from), b.begin() + long(from + n));
            b.insert(b.begin() + long(std::min(at, b.size())), run.begin(), run.end());
            break;
        }
        case 5:
            b.insert(b.begin() + long(at), edges[rng.below(sizeof edges)]);
            break;
        default:
            if (!b.empty()) b[rng.below(b.size())] = uint8_t(rng.next());
            break;
        }
    }
    return b;
}

void runOne(const std::vector<uint8_t>& b, const char* what) {
    g_data = b.data();
    g_size = b.size();
    g_what = what;
    ::alarm(20);
    LLVMFuzzerTestOneInput(b.empty() ? reinterpret_cast<const uint8_t*>("") : b.data(), b.size());
    ::alarm(0);
}

void collect(const std::filesystem::path& p, std::vector<std::filesystem::path>& out) {
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec)) {
        for (auto& e : std::filesystem::recursive_directory_iterator(p, ec))
            if (e.is_regular_file(ec)) out.push_back(e.path());
    } else if (std::filesystem::is_regular_file(p, ec)) {
        out.push_back(p);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, onSignal);
    std::signal(SIGALRM, onAlarm);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(keepInput);

    int mutations = 32, cuts = 7;
    if (const char* m = std::getenv("TW_FUZZ_MUTATIONS")) mutations = std::max(0, std::atoi(m));
    if (const char* c = std::getenv("TW_FUZZ_CUTS")) cuts = std::clamp(std::atoi(c), 0, 7);

    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; i++) collect(argv[i], files);
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "replay: no input files\n");
        return 2;
    }
    long runs = 0;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string name = f.string();
        runOne(b, "corpus file");
        runs++;
        for (int k = 1; k <= cuts && b.size() > 1; k++) {
            std::vector<uint8_t> cut(b.begin(), b.begin() + long(b.size() * size_t(k) / size_t(cuts + 1)));
            runOne(cut, "cut-off copy");
            runs++;
        }
        // Large files take long per run: fewer mutations of them.
        int n = b.size() > (1u << 20) ? std::min(mutations, 4) : mutations;
        Rng rng(hashOf(b));
        for (int i = 0; i < n; i++) {
            std::vector<uint8_t> m = mutate(b, rng);
            runOne(m, "mutation");
            runs++;
        }
    }
    std::printf("replay: %ld inputs from %zu files, no failure\n", runs, files.size());
    return 0;
}
