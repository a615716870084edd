// Window-message spying, OLE RPC tracing and the just-in-time hook have no
// counterpart on this system: their options are accepted and kept, the
// services answer as unavailable ones do, and nothing on the machine changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "KernelFixture.h"
#include "periph/OleRpc.h"
#include "periph/WMHookSet.h"
#include "platform/Registry.h"

namespace dbktest {
namespace {

namespace fs = std::filesystem;

// Every file under the roots with its size and modification time.
using Snapshot = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;

Snapshot snapshot(const std::vector<fs::path>& roots, int depth) {
    Snapshot s;
    for (const auto& root : roots) {
        std::error_code ec;
        if (!fs::exists(root, ec)) {
            s[root.string()] = {0, {}};
            continue;
        }
        s[root.string()] = {0, fs::last_write_time(root, ec)};
        auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it.depth() >= depth) it.disable_recursion_pending();
            std::error_code e2;
            const auto size = it->is_regular_file(e2) ? it->file_size(e2) : 0;
            s[it->path().string()] = {size, it->last_write_time(e2)};
        }
    }
    return s;
}

class InertServices : public KernelFixture {
protected:
    fs::path sandbox;
    std::map<std::string, std::string> savedEnv;

    void SetUp() override {
        KernelFixture::SetUp();
        // The user's own places point into the test's directory, so a write
        // there would show too; the machine's places are the real ones.
        sandbox = fs::path(testing::TempDir()) / ("inert-" + std::to_string(platform::CurrentProcessId()));
        fs::remove_all(sandbox);
        for (const char* d : {"home/.config", "tmp"}) fs::create_directories(sandbox / d);
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "TW_REGISTRY_FILE", "TMPDIR"}) {
            if (const char* old = std::getenv(v)) savedEnv[v] = old;
        }
        setenv("HOME", (sandbox / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (sandbox / "home/.config").c_str(), 1);
        setenv("TW_REGISTRY_FILE", (sandbox / "home/.config/registry").c_str(), 1);
        setenv("TMPDIR", (sandbox / "tmp").c_str(), 1);
    }
    void TearDown() override {
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "TW_REGISTRY_FILE", "TMPDIR"}) {
            auto it = savedEnv.find(v);
            if (it != savedEnv.end()) setenv(v, it->second.c_str(), 1);
            else unsetenv(v);
        }
        fs::remove_all(sandbox);
        KernelFixture::TearDown();
    }
    std::vector<fs::path> machinePlaces() const {
        // The system's settings and the user's real configuration (where a
        // just-in-time entry or a registry value would go).
        std::vector<fs::path> roots = {"/etc"};
        if (auto it = savedEnv.find("HOME"); it != savedEnv.end()) roots.push_back(fs::path(it->second) / ".config/tarnwick");
        return roots;
    }

    void setOpt(uint32_t id, uint32_t value) {
        DbkOpt o;
        o.id = id;
        o.value = value;
        DbkRc rc;
        p->setOpt(&o, &rc);
        EXPECT_TRUE(rc.isOk()) << id;
    }
};

TEST_F(InertServices, OptionsAcceptedServicesUnavailableNothingWritten) {
    const Snapshot userBefore = snapshot({sandbox}, 8);
    const Snapshot machineBefore = snapshot(machinePlaces(), 1);

    // The IDE asks for window messages and for OLE and ORB RPC tracing.
    setOpt(DbkProcOpt_TRACED_EVENTS_MASK, 0x1F3FF | 0xC00);
    setOpt(DbkProcOpt_13, 1);
    setOpt(DbkProcOpt_14, 1);
    EXPECT_EQ(p->opts.tracedEventsMask & 0xC00, 0xC00u);

    // Each resume of two threads asks for both hooks: none can be had, no
    // user is counted, and the failure is reported once per kind.
    ThreadWMHooks a, b;
    for (int resume = 0; resume < 3; ++resume) {
        checkWMHooks(a, p->opts.tracedEventsMask, s->wmHooks);
        checkWMHooks(b, p->opts.tracedEventsMask, s->wmHooks);
    }
    EXPECT_EQ(a.sent | a.posted | b.sent | b.posted, 0u);
    EXPECT_EQ(s->wmHooks.sentUsers + s->wmHooks.postedUsers, 0u);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NE(boxes()[0].find("could not set SENTHOOKPROC"), std::string::npos);
    EXPECT_NE(boxes()[1].find("could not set POSTEDHOOKPROC"), std::string::npos);
    // Clearing the bits releases nothing that was not held.
    checkWMHooks(a, 0x1F3FF & ~0xC00u, s->wmHooks);
    EXPECT_EQ(s->wmHooks.sentUsers, 0u);

    // OLE tracing: the debuggee has no hook, so the toggle fails with error 9
    // and leaves no handler behind, on or off.
    for (bool on : {true, false}) {
        const DbkRc rc = p->evHndlrs.addHndlr(new ToggleOleTracingHndlr(p, on));
        EXPECT_TRUE(rc.isError());
        EXPECT_EQ(rc.code(), uint32_t(DBKERR_INVALID));
        EXPECT_FALSE(p->evHndlrs.hasOp(EVH_TOGGLE_OLE_TRACING));
    }

    // The just-in-time hook follows its handlers' count and writes nothing.
    auto* h1 = new OleRpcHndlr(p);
    auto* h2 = new OleRpcHndlr(p);
    EXPECT_TRUE(p->evHndlrs.addHndlr(h1).isOk());
    EXPECT_TRUE(p->evHndlrs.addHndlr(h2).isOk());
    EXPECT_EQ(s->oleJitHook.refCount, 2);
    p->evHndlrs.delHndlr(h1, false);
    EXPECT_EQ(s->oleJitHook.refCount, 1);
    p->evHndlrs.delHndlr(h2, false);
    EXPECT_EQ(s->oleJitHook.refCount, 0);
    EXPECT_STREQ(s->oleJitHook.prevRegKey, "");
    std::string v;
    EXPECT_NE(platform::registry::GetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug",
                                           "Debugger", v),
              platform::REG_OK);

    EXPECT_EQ(snapshot({sandbox}, 8), userBefore);
    EXPECT_EQ(snapshot(machinePlaces(), 1), machineBefore);
}

}  // namespace
}  // namespace dbktest
