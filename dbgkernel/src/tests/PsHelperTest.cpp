// The process lists against what the system itself says: `ps` for the
// process and its name, /proc/PID/maps for the modules of a child of ours.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "KernelFixture.h"
#include "platform/Process.h"
#include "pshelp/PsHelper.h"

namespace dbk {
namespace {

std::string runPs(const std::string& args) {
    std::string out;
    FILE* p = popen(("ps " + args).c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out.substr(std::min(out.size(), out.find_first_not_of(' ')));
}

// libc's first start and last end as the maps file lists them.
bool libcFromMaps(pid_t pid, uint64_t& base, uint64_t& end, std::string& path) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    base = ~0ull;
    end = 0;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos || line.find("/libc.so") == std::string::npos) continue;
        unsigned long long s, e;
        if (std::sscanf(line.c_str(), "%llx-%llx", &s, &e) != 2) continue;
        path = line.substr(slash);
        base = std::min<uint64_t>(base, s);
        end = std::max<uint64_t>(end, e);
    }
    return end != 0;
}

struct Child {
    std::unique_ptr<platform::Process> proc;
    Child() {
        platform::ProcessOptions o;
        o.program = "/bin/sleep";
        o.arguments = {"30"};
        std::string error;
        proc = platform::Process::Start(o, error);
        // The child is ours once its own program runs (its exe link names sleep).
        for (int i = 0; proc && i < 200; ++i) {
            std::ifstream comm("/proc/" + std::to_string(proc->Pid()) + "/comm");
            std::string c;
            std::getline(comm, c);
            if (c == "sleep") break;
            usleep(10000);
        }
    }
    ~Child() {
        if (proc) {
            proc->Terminate(9);
            proc->Wait(5000);
        }
    }
};

TEST(PsHelper, ChildProcessNameAndLibcAgreeWithPsAndMaps) {
    Child child;
    ASSERT_TRUE(child.proc);
    const pid_t pid = child.proc->Pid();
    auto ps = PsHelper::create();
    ASSERT_TRUE(ps->refresh());
    auto it = ps->findProc(uint32_t(pid));
    ASSERT_TRUE(it);
    EXPECT_EQ(it->processId(), uint32_t(pid));
    EXPECT_EQ(runPs("-o pid= -p " + std::to_string(pid)), std::to_string(pid));

    // The executable: its full path, whose name is the one ps shows.
    char exe[512];
    const uint32_t n = it->exeName(exe, sizeof exe);
    const std::string exePath(exe, n);
    EXPECT_EQ(it->exeName(nullptr, 0), n + 1);
    EXPECT_EQ(exePath.substr(exePath.rfind('/') + 1), runPs("-o comm= -p " + std::to_string(pid)));

    // The program is the first module; libc is one with the maps' base and size.
    PsModuleHandle mods[256];
    const uint32_t count = it->moduleList(mods, 256);
    ASSERT_GT(count, 1u);
    ASSERT_LE(count, 256u);
    char name[512];
    EXPECT_EQ(std::string(name, it->moduleFileName(mods[0], name, sizeof name)), exePath);
    uint64_t base, end;
    std::string libcPath;
    ASSERT_TRUE(libcFromMaps(pid, base, end, libcPath));
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::string(name, it->moduleFileName(mods[i], name, sizeof name)) != libcPath) continue;
        found = true;
        PsModuleInfo info;
        ASSERT_TRUE(it->moduleInfo(mods[i], &info));
        EXPECT_EQ(info.base, base);
        EXPECT_EQ(info.size, end - base);
        EXPECT_EQ(mods[i], base);
        EXPECT_EQ(std::string(name, it->moduleBaseName(mods[i], name, sizeof name)),
                  libcPath.substr(libcPath.rfind('/') + 1));
    }
    EXPECT_TRUE(found) << libcPath;

    // A capacity of 1 still answers the whole count; a one-byte buffer gets
    // nothing but its terminator; an unknown handle answers nothing.
    PsModuleHandle one = 0;
    EXPECT_EQ(it->moduleList(&one, 1), count);
    EXPECT_EQ(one, mods[0]);
    name[0] = 'x';
    EXPECT_EQ(it->moduleBaseName(mods[0], name, 1), 0u);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(it->moduleFileName(1, name, sizeof name), 0u);
    PsModuleInfo none;
    EXPECT_FALSE(it->moduleInfo(1, &none));
}

// The walk passes over processes it may not read and reaches every one after
// them; findProc answers none for pid 0, an unlisted or an unreadable one.
TEST(PsHelper, WalkSkipsUnreadableProcesses) {
    Child child;
    ASSERT_TRUE(child.proc);
    // ps first: what it lists and still lives after the walk was there all along.
    std::istringstream pids(runPs("-e -o pid="));
    auto ps = PsHelper::create();
    ASSERT_TRUE(ps->refresh());
    std::set<uint32_t> walked;
    auto it = ps->first();
    ASSERT_TRUE(it);
    do walked.insert(it->processId());
    while (it->next());
    EXPECT_FALSE(it->next());
    EXPECT_TRUE(walked.count(uint32_t(getpid())));
    EXPECT_TRUE(walked.count(uint32_t(child.proc->Pid())));
    EXPECT_FALSE(ps->findProc(0));
    EXPECT_FALSE(ps->findProc(0x7FFFFFF0));

    // Every process ps lists whose map can be read is walked.
    uint32_t pid;
    int unreadable = 0;
    while (pids >> pid) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        std::string line;
        const bool readable = maps && (std::getline(maps, line) || maps.eof());
        const bool alive = kill(pid_t(pid), 0) == 0;
        if (!readable && alive) {  // one that ended meanwhile proves nothing
            ++unreadable;
            EXPECT_FALSE(walked.count(pid)) << pid;
            EXPECT_FALSE(ps->findProc(pid)) << pid;
        } else if (readable && alive) {
            EXPECT_TRUE(walked.count(pid)) << pid;
        }
    }
    if (unreadable == 0) GTEST_LOG_(INFO) << "every process is readable here: the skip was not exercised";
}

// An emulated debuggee is listed as its guest program with the modules the
// kernel knows, not as the emulator.
class GuestOfChild : public PsGuestView {
public:
    uint32_t pid = 0;
    bool guestImage(uint32_t osPid, std::string& program, std::vector<PsModule>& modules) override {
        if (osPid != pid) return false;
        program = "/work/prog/hello32";
        modules = {{0x8048000, 0x2000, "/work/prog/hello32"}, {0xf7d00000, 0x1d0000, "/usr/lib32/libc.so.6"}};
        return true;
    }
};

TEST(PsHelper, EmulatedDebuggeeShowsTheGuestProgram) {
    Child child;
    ASSERT_TRUE(child.proc);
    GuestOfChild guest;
    guest.pid = uint32_t(child.proc->Pid());
    auto ps = PsHelper::create(&guest);
    ASSERT_TRUE(ps->refresh());
    auto it = ps->findProc(guest.pid);
    ASSERT_TRUE(it);
    char buf[256];
    EXPECT_STREQ((it->exeName(buf, sizeof buf), buf), "/work/prog/hello32");
    PsModuleHandle mods[4];
    ASSERT_EQ(it->moduleList(mods, 4), 2u);
    PsModuleInfo info;
    ASSERT_TRUE(it->moduleInfo(mods[1], &info));
    EXPECT_EQ(info.base, 0xf7d00000u);
    EXPECT_EQ(info.size, 0x1d0000u);
    EXPECT_STREQ((it->moduleBaseName(mods[1], buf, sizeof buf), buf), "libc.so.6");
}

// The session's own helper asks its processes: a debuggee under the emulator
// answers for the emulator's pid.
struct EmulatedProc : dbktest::FakeProc {
    using FakeProc::FakeProc;
    bool guestImage(std::string& program, std::vector<PsModule>& modules) override {
        program = "/work/prog/hello32";
        modules = {{0x8048000, 0x2000, "/work/prog/hello32"}};
        return true;
    }
};

class SessionLists : public dbktest::KernelFixture {};

TEST_F(SessionLists, SessionListsItsEmulatedDebuggeeAsTheGuest) {
    Child child;
    ASSERT_TRUE(child.proc);
    auto* emu = new EmulatedProc(s, 2, nullptr, uint32_t(child.proc->Pid()));
    s->procs.append(emu);
    ASSERT_TRUE(s->psHelper->refresh());
    auto it = s->psHelper->findProc(uint32_t(child.proc->Pid()));
    ASSERT_TRUE(it);
    char buf[256];
    EXPECT_STREQ((it->exeName(buf, sizeof buf), buf), "/work/prog/hello32");
    EXPECT_EQ(it->moduleList(nullptr, 0), 1u);
    // Once it has ended, the system's view comes back.
    emu->alive = 0;
    it = s->psHelper->findProc(uint32_t(child.proc->Pid()));
    ASSERT_TRUE(it);
    EXPECT_STRNE((it->exeName(buf, sizeof buf), buf), "/work/prog/hello32");
    s->procs.remove(emu);
    emu->DbkRelease();
}

}  // namespace
}  // namespace dbk
