// The session with the recording IDE double over real -m32 programs under
// the emulator: the fixture of the native debuggee's tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Debuggees.h"
#include "IDbk.h"
#include "IdeDouble.h"
#include "TraceFixture.h"
#include "W32Proc.h"

namespace dbktest {

using namespace dbk;

// A run completes at once when the threads could simply go on, or later
// when a thread first steps over the int3 under it.
inline bool accepted(DbkRc rc) { return rc.isOk() || rc.isPending(); }

class NativeSession : public TraceDir {
public:
    void SetUp() override {
        TraceDir::SetUp();
        if (!DBK_HAVE_QEMU) GTEST_SKIP() << "no qemu-i386";
        dbkInstallNativeDebuggee();
        s = new IDbk;
        s->start(&ide.session);
    }
    void TearDown() override {
        if (s) {
            DbkRc rc;
            s->destruct(&rc);
            s->Release();
            EXPECT_EQ(dbkLiveObjects().load(), 0);
        }
        dbkSetNativeStarters(nullptr, nullptr);
        TraceDir::TearDown();
    }
    // Serves kernel messages until done() holds (at most 400 rounds).
    template <class Done>
    bool serve(Done done) {
        for (int i = 0; i < 400 && !done(); ++i) {
            uint32_t made = 0;
            s->waitForNextCallback(50, &made);
        }
        return done();
    }
    // ... until the log has an entry starting with text.
    bool waitFor(const std::string& text) {
        return serve([&] { return ide.log.count(text) != 0; });
    }
    // ... until a thread stops (true) or the program ends.
    bool waitForStop() {
        serve([&] { return ide.log.count("ntfyThread(2)") || ide.log.count("ntfyProcGone"); });
        return ide.log.count("ntfyThread(2)") != 0;
    }
    // Runs the stopped program to its end and checks its exit code.
    void runToExit(W32Proc* p, uint32_t code) {
        ide.log.clear();
        DbkRc rc;
        p->run(&rc);
        ASSERT_TRUE(accepted(rc)) << rc.code();
        ASSERT_TRUE(waitFor("ntfyProcObjectDeleted"));
        EXPECT_EQ(p->exitCode, code);
    }
    W32Proc* create(const char* name, const std::string& args = "") {
        DbkProcId_t id = 0;
        DbkRc rc;
        s->createProcess(&id, &ide.proc, 0, debuggee(name).c_str(), args.c_str(), nullptr, nullptr, &rc);
        EXPECT_TRUE(rc.isOk()) << rc.code();
        IDbkProc* p = nullptr;
        s->getProc(id, &p, &rc);
        return static_cast<W32Proc*>(p);  // the test holds a reference
    }
    IdeDouble ide;
    IDbk* s = nullptr;
};


}  // namespace dbktest
