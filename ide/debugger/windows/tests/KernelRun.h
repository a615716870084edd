// The sample program on the real kernel and agent (built by twcomp, run by
// JDK 17), stopped at a breakpoint, for the windows' tests; the debug process
// as the context manager sees it is the smallest counterpart over the back end.
#pragma once

#include <map>

#include "ide/debugger/kernelclient/tests/ClientFixture.h"
#include "ide/debugger/windows/ContextManager.h"

namespace wintest {

using namespace kctest;

inline const std::string kClasses = TW_SAMPLE_CLASSES;

inline std::unique_ptr<TDebugEnvironment> DebuggeeEnvironment() {
    auto env = std::make_unique<TDebugEnvironment>();
    for (const std::string& line : platform::CurrentEnvironmentLines()) {
        if (line.rfind("CLASSPATH=", 0) == 0 || line.rfind("LD_PRELOAD=", 0) == 0 || line.rfind("ASAN_OPTIONS=", 0) == 0)
            continue;
        env->push_back(line);
    }
    env->push_back("CLASSPATH=" + kClasses);
    if (std::string(TW_SANITIZER_PRELOAD).size()) {
        env->push_back("LD_PRELOAD=" + std::string(TW_SANITIZER_PRELOAD));
        env->push_back("ASAN_OPTIONS=detect_leaks=0:handle_segv=0");
    }
    return env;
}

class Owner : public IContextOwner {
public:
    ITDebugProcApi* api = nullptr;
    ITDebugThread* current = nullptr;
    bool all = false;
    bool hex = false;
    TVarCache cache;
    TDebugThreadList* GetThreads() override { return api->getThreadIdList(); }
    void FreeThreads(TDebugThreadList* list) override { api->freeThreadList(list); }
    ITDebugThread* GetCurrentThread() override { return current; }
    TVarCache* VarCache() override { return &cache; }
    bool ShowHexValues() override { return hex; }
    void SetShowHexValues(bool h) override { hex = h; }
    bool AllThreads() override { return all; }
};

class KernelRun : public ClientFixture {
protected:
    // Starts Main with the arguments and waits for the breakpoint at the
    // line of the file of sample.calc (Main.java's loop print: line 50).
    bool startAt(const char* args, int line = 50, const char* sourceFile = "Main.java") {
        const std::string program = kClasses + "/sample/calc/Main.class";
        process_ = CreateDebugProcApi(kBackEndKernel, &ide_, program.c_str(), args, DebuggeeEnvironment(),
                                      dir_.c_str(), "", "");
        owner_.api = process_.get();
        const std::string source = std::string(TW_SAMPLES_DIR) + "/src/sample/calc/" + sourceFile;
        if (!process_->breakpointAdd({source, line}, &tag_)) return false;
        process_->setIgnoredPackages("java.*;javax.*;sun.*;jdk.*");
        if (process_->prepareToRun(false) != kRunOk) return false;
        if (!runUntil([&] { return !ide_.hits.empty() || ide_.gone; }) || ide_.gone) return false;
        owner_.current = ide_.lastStopped;
        return true;
    }
    bool stepOver() {
        const int before = ide_.stops;
        owner_.current->stepOver();
        return runUntil([&] { return ide_.stops > before || ide_.gone; }) && !ide_.gone;
    }
    bool runToEnd() {
        ide_.hitAnswer = false;
        process_->run();
        return runUntil([&] { return ide_.gone; });
    }
    Owner owner_;
    int tag_ = 0;
};

}  // namespace wintest
