// A scripted back end for the controller's tables: it answers the start with
// a chosen result code, keeps the breakpoints it was given, queues event-log
// entries and has one thread whose condition answers are set by the test.
// The runs on the real kernel are in KernelRunTest.cpp.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ide/debugger/api/DebugApi.h"

namespace ide::debugger::test {

// Stands in for a debuggee thread with fixed answers. A test writes the public fields to set what
// the controller sees and reads the counters to learn what it asked; stepping only counts and
// never moves pos or changes state.
class FakeThread : public ITDebugThread {
public:
    int32_t id = 7;
    bool condition = true;
    // Tells a condition that was never asked about from one that was asked and answered by the
    // field above.
    int conditionCalls = 0;
    TDebugCodePos pos{1, 5, 1};
    uint8_t state = kThreadAtBreakpoint;
    int steps = 0;
    // Shares its counter with traceInto, so steps shows that a step was made but not which kind.
    void stepOver() override { ++steps; }
    void traceInto() override { ++steps; }
    int32_t getId() override { return id; }
    uint8_t getState() override { return state; }
    TDebugThreadInfo getInfo() override { return {}; }
    // Evaluation always fails. The result buffer still gets a terminator, so a caller that reads
    // it gets an empty string; the other output arguments are left as they were.
    bool evaluate(const TDebugCodePos&, const char*, uint8_t&, char* r, int32_t, int32_t&) override {
        r[0] = 0;
        return false;
    }
    bool modify(const char*, char*, int32_t, int32_t&) override { return false; }
    bool evalCondition(const char*) override {
        ++conditionCalls;
        return condition;
    }
    ITDebugInspect* newInspect(const char*, TDebugCodePos&, int32_t) override { return nullptr; }
    int32_t getCallCount() override { return 1; }
    void getCallHeader(int32_t, char* b, int32_t) override { b[0] = 0; }
    // Gives the same position for every index and leaves the two range pointers unwritten; only
    // the last argument is set, to 0.
    TDebugCodePos getCallPos(int32_t, TDebugCodePos*, TDebugCodePos*, int32_t& h) override {
        h = 0;
        return pos;
    }
    TDebugCodePos getCodePos() override { return pos; }
    // Allocates a new empty list on each call, to be handed back through freeScopeList.
    TDebugScopeList* getScopeList(const TDebugCodePos&) override { return new TDebugScopeList; }
    void freeScopeList(TDebugScopeList* l) override { delete l; }
    bool getVariableInfo(const TDebugScope&, int32_t, int32_t, TDebugVarInfo&) override { return false; }
    ITDebugInspect* getVariableInfoEx(const TDebugScope&, int32_t, int32_t, TDebugVarInfo&) override { return nullptr; }
};

// Belongs to the test and is only referred to by the back end, so the record can still be read
// after the back end is gone.
struct FakeScript {
    uint8_t startCode = kRunOk;
    bool endDuringStart = false;
    bool loadClassDuringStart = false;
    bool creationFailed = false;
    std::string sourceName;
    // What the back end saw.
    std::string program, arguments, ignored, vmParams;
    std::vector<std::string> environment;
    bool gotEnvironment = false;
    std::vector<TDebugSrcLocation> added;
    int deleted = 0, runs = 0, terminates = 0;
    bool stayAtStart = false;
    std::deque<TDebugEvent> events;
};

class FakeBackEnd : public ITDebugProcApi {
public:
    FakeBackEnd(FakeScript& s, ITDebugProcCallback* cb) : s_(s), cb_(cb) {}
    // The callbacks run inside this call, before the result code is returned. With endDuringStart
    // set, the controller hears that the process is gone while it is still starting it, even when
    // startCode is kRunOk.
    uint8_t prepareToRun(bool stay) override {
        s_.stayAtStart = stay;
        if (s_.loadClassDuringStart) {
            std::string src;
            cb_->onClassLoad("Main", src);
        }
        if (s_.endDuringStart) cb_->onProcessGone();
        return s_.startCode;
    }
    uint8_t attachProcess(const std::string&, const std::string&) override { return kRunModifiedVm; }
    void setVMOptions(TLogOptions) override {}
    void setVMParam(const char* p) override { s_.vmParams = p; }
    void setIgnoredPackages(const char* p) override { s_.ignored = p; }
    void run() override { ++s_.runs; }
    void stop() override {}
    // Reports the end from within the call, so the controller's onProcessGone runs before
    // terminate returns.
    void terminate() override {
        ++s_.terminates;
        cb_->onProcessGone();
    }
    bool runToCursor(const TDebugSrcLocation&) override { return true; }
    TBreakpointHandle breakpointAdd(const TDebugSrcLocation& l, TBreakpointTag) override {
        s_.added.push_back(l);
        // The handle is the count after the push: the first breakpoint gets 1, the second 2, so
        // none is null. Deleting does not shrink the list, so no handle is given out twice.
        return reinterpret_cast<TBreakpointHandle>(s_.added.size());
    }
    void breakpointDelete(TBreakpointHandle, TBreakpointTag) override { ++s_.deleted; }
    void breakpointEnable(TBreakpointHandle, bool) override {}
    void exceptionBreakpointAdd(bool) override {}
    void exceptionBreakpointDelete(bool) override {}
    ITDebugThread* getFirstThread() override { return &thread; }
    // The caller frees the list through freeThreadList; the thread in it is a member and lives as
    // long as the back end.
    TDebugThreadList* getThreadIdList() override { return new TDebugThreadList{&thread}; }
    void freeThreadList(TDebugThreadList* l) override { delete l; }
    ITDebugThread* getThreadById(int32_t id) override { return id == thread.id ? &thread : nullptr; }
    std::string getSourceName(const TDebugCodePos&) override { return s_.sourceName; }
    TDebugLineList* getSourceLines(const std::string&) override { return nullptr; }
    void freeSourceLines(TDebugLineList* l) override { delete l; }
    // Hands out events in the order they were queued. When none is left it returns false and
    // leaves the argument untouched.
    bool getNextEvent(TDebugEvent& e) override {
        if (s_.events.empty()) return false;
        e = s_.events.front();
        s_.events.pop_front();
        return true;
    }
    bool isClassDerived(const char*, const char*) override { return false; }
    std::string getProgramName() override { return {}; }
    bool creationFailed() override { return s_.creationFailed; }
    void cleanUpRemoteProcess() override {}
    bool canRunToEndOfMethod() override { return true; }

    ITDebugProcCallback* Callback() const { return cb_; }
    FakeThread thread;

private:
    FakeScript& s_;
    ITDebugProcCallback* cb_;
};

}  // namespace ide::debugger::test
