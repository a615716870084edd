// The native debugger against gdb, both driving the same qemu-i386 stub over
// a Unix socket: 1,000 hits of a breakpoint in a loop (continued each time)
// and 1,000 instruction steps, each the whole run from the emulator's start
// to its end, median of 3. Prints each figure and, last, our rate over gdb's
// (break_ratio=, step_ratio=; at least 1.0 is the goal). Not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <platform/Process.h>

#include "ElfImage.h"
#include "IDbk.h"
#include "IdeDouble.h"
#include "W32Proc.h"
#include "W32Thread.h"

using namespace dbk;
using Clock = std::chrono::steady_clock;

namespace {

// Must stay below the number of times the program calls hit(), or it would end inside the break
// loop. benchloop.c makes 2000 calls when given no argument, and neither side passes one.
constexpr int kCount = 1000;
const std::string kProgram = DBK_BENCH_PROGRAM;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The value goes to plantBreak as it stands, with no load base added here, which suits a program
// linked at a fixed address. A missing file or symbol ends the bench, since no figure could
// follow.
uint32_t symbol(const char* name) {
    std::string err;
    auto elf = ElfImage::Read(kProgram, err);
    const ElfImage::Symbol* s = elf ? elf->find(name) : nullptr;
    if (!s) {
        std::fprintf(stderr, "no symbol %s in %s %s\n", name, kProgram.c_str(), err.c_str());
        std::exit(1);
    }
    return s->value;
}

// Serves kernel messages until a thread stops (or the program ends).
void waitStop(IDbk* s) {
    // made stays 0 while a wait ends without a callback served. The first nonzero count is taken
    // as the stop; the kind of callback is not looked at.
    uint32_t made = 0;
    while (!made) s->waitForNextCallback(0, &made);
}

// Our kernel: one whole run; steps: false for the breakpoint loop.
double ours(bool steps) {
    dbktest::IdeDouble ide;
    auto* s = new IDbk;
    s->start(&ide.session);
    // The clock starts before the process is created, so the emulator's start is counted here as
    // it is in withGdb.
    const auto t0 = Clock::now();
    DbkProcId_t id = 0;
    DbkRc rc;
    s->createProcess(&id, &ide.proc, 0, kProgram.c_str(), "", nullptr, nullptr, &rc);
    IDbkProc* ip = nullptr;
    s->getProc(id, &ip, &rc);
    auto* p = static_cast<W32Proc*>(ip);
    if (!p) {
        std::fprintf(stderr, "the program did not start\n");
        std::exit(1);
    }
    waitStop(s);  // the first instruction
    if (!steps) {
        p->plantBreak(symbol("hit"));
        for (int i = 0; i < kCount; ++i) {
            p->run(&rc);
            waitStop(s);
            // Emptied after every stop so the log does not grow over the 1000 rounds.
            ide.log.clear();
        }
    } else {
        // Runs to main first, so the steps are not spent in startup code, then removes the
        // breakpoint. The gdb script does the same with break main, continue and delete.
        p->plantBreak(symbol("main"));
        p->run(&rc);
        waitStop(s);
        p->removeBreak(symbol("main"));
        auto* t = static_cast<W32Thread*>(p->threads.first());
        for (int i = 0; i < kCount; ++i) {
            t->instrStep(&rc);
            waitStop(s);
            ide.log.clear();
        }
    }
    p->terminate(0, &rc);
    // The end of the process is reported through callbacks, so messages must still be served after
    // terminate. The loop gives up after 1000 waits if the deletion notice does not come.
    for (int i = 0; i < 1000 && !ide.log.has("ntfyProcObjectDeleted"); ++i) {
        uint32_t made = 0;
        s->waitForNextCallback(20, &made);
    }
    const auto t1 = Clock::now();
    p->Release();
    s->destruct(&rc);
    s->Release();
    return seconds(t0, t1);
}

// gdb (the system's) against the same stub.
double withGdb(bool steps) {
    const auto dir = std::filesystem::temp_directory_path() / ("dbk_gdb_bench." + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    const std::string sock = (dir / "stub").string(), script = (dir / "cmds").string();
    {
        std::ofstream f(script);
        // Paging and confirmation are off so that no prompt can hold up the batch run.
        f << "set pagination off\nset confirm off\ntarget remote " << sock << "\n";
        if (!steps) {
            f << "break hit\nset $i = 0\nwhile $i < " << kCount << "\ncontinue\nset $i = $i + 1\nend\n";
        } else {
            f << "break main\ncontinue\ndelete\nset $i = 0\nwhile $i < " << kCount << "\nstepi\nset $i = $i + 1\nend\n";
        }
        f << "kill\nquit\n";
    }
    const auto t0 = Clock::now();
    platform::ProcessOptions q;
    q.program = "qemu-i386";
    q.arguments = {"-g", sock, kProgram};
    q.stdoutMode = platform::StreamMode::Null;
    q.stderrMode = platform::StreamMode::Null;
    std::string err;
    auto emu = platform::Process::Start(q, err);
    if (!emu) {
        std::fprintf(stderr, "qemu-i386: %s\n", err.c_str());
        std::exit(1);
    }
    // Wait(2) serves as a 2 ms sleep between looks for the socket, about one second in total,
    // because gdb can connect only once the stub listens.
    for (int i = 0; i < 500 && !std::filesystem::exists(sock); ++i) emu->Wait(2);
    platform::ProcessOptions g;
    g.program = "gdb";
    g.arguments = {"-nx", "-batch", "-x", script, kProgram};
    g.stdoutMode = platform::StreamMode::Null;
    g.stderrMode = platform::StreamMode::Null;
    auto dbg = platform::Process::Start(g, err);
    if (!dbg) {
        std::fprintf(stderr, "gdb: %s\n", err.c_str());
        std::exit(1);
    }
    dbg->Wait();
    // The script's kill should end the emulator. If it is still there after 2 seconds it is
    // killed, and the second Wait collects it before the clock stops.
    if (!emu->Wait(2000)) {
        emu->Terminate(9);
        emu->Wait();
    }
    const auto t1 = Clock::now();
    std::filesystem::remove_all(dir);
    return seconds(t0, t1);
}

// Sorting puts the middle run at index 1: 1.2, 0.9 and 1.0 seconds give 1.0, so one slow run does
// not move the figure.
double median3(double (*run)(bool), bool steps) {
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) t.push_back(run(steps));
    std::sort(t.begin(), t.end());
    return t[1];
}

}  // namespace

int main() {
    dbkInstallNativeDebuggee();
    const double ourBreak = median3(ours, false), gdbBreak = median3(withGdb, false);
    std::printf("breakpoint hits: %d, ours %.3f s (%.0f/s), gdb %.3f s (%.0f/s)\n", kCount, ourBreak,
                kCount / ourBreak, gdbBreak, kCount / gdbBreak);
    const double ourStep = median3(ours, true), gdbStep = median3(withGdb, true);
    std::printf("instruction steps: %d, ours %.3f s (%.0f/s), gdb %.3f s (%.0f/s)\n", kCount, ourStep,
                kCount / ourStep, gdbStep, kCount / gdbStep);
    // Both sides do the same count, so the ratio of rates is the inverse ratio of times: gdb 3.0 s
    // against ours 1.5 s prints 2.00.
    std::printf("break_ratio=%.2f step_ratio=%.2f\n", gdbBreak / ourBreak, gdbStep / ourStep);
    return 0;
}
