// Debugger breakpoints: MyBreakpoint (a source-line or an exception
// breakpoint with its condition, thread, pass count, name, group and actions)
// and TMarkedBreakpoint, the gutter entry of one file line of a debug process,
// which follows the editor's line moves through the model's breakpoint list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ide/ants/AntHill.h"
#include "ide/debugger/api/DebugApi.h"

namespace ide::debugger {

class TDebugProcess;

enum : uint8_t { kBpSource = 0, kBpException = 1 };
// Throw kinds and handling of exception breakpoints.
enum : uint8_t { kThrowUnhandled = 1, kThrowHandled = 2 };
enum : uint8_t { kHandleUnhandled = 0, kHandleAllHandled = 1, kHandleClass = 2 };
// Action bits.
enum : uint8_t {
    kActHalt = 1, kActLogExpr = 2, kActEnableBp = 4, kActDisableBp = 8, kActEnableGroup = 16, kActDisableGroup = 32
};

// The location record copied between the dialog, the breakpoint and the
// project-file reader.
struct TBreakpointLocation {
    uint8_t kind = kBpSource;
    TDebugSrcLocation source;  // path (internal form) and editor line
    int32_t loadLine = 0;      // the line in the text as loaded and compiled
    std::string className;     // exception: empty for any exception
    uint8_t throwKind = kThrowUnhandled;
    uint8_t handling = kHandleUnhandled;
};

class MyBreakpoint {
public:
    MyBreakpoint(const TBreakpointLocation& location, TDebugProcess* owner, bool builtIn, bool enabled);
    ~MyBreakpoint();  // takes the breakpoint out of the back end first
    MyBreakpoint(const MyBreakpoint&) = delete;
    MyBreakpoint& operator=(const MyBreakpoint&) = delete;

    // A new breakpoint with the same location, owner and options (valid and
    // verified start fresh).
    MyBreakpoint* Copy() const;
    // Takes the other's options when this one is held by the back end and both
    // are source breakpoints at the same location; true when done.
    bool UpdateFrom(const MyBreakpoint& other);
    bool SameLocation(const MyBreakpoint& other) const;
    void SetLocation(const TBreakpointLocation& location);

    bool IsSource() const { return location.kind == kBpSource; }
    bool IsException() const { return location.kind == kBpException; }
    bool IsEnabled() const { return enabled; }
    bool HasLoadLine() const { return location.loadLine > 0; }
    bool IsHeld() const { return handle != nullptr; }
    const std::string& FileName() const;
    int Line() const { return IsSource() ? location.source.line : 0; }

    void HideGlyph();
    void ShowGlyph();
    void SetEnabled(bool value, bool force);
    void SetInBackEnd();
    void ClearFromBackEnd();
    // The back end's verdict on the placed line.
    void Verify(bool invalid);

    // The hit test: thread, condition and pass count. A hit that passes the
    // thread and condition tests counts; the breakpoint takes effect from the
    // pass-count-th such hit on. The configured pass count is never changed.
    bool HitTest(ITDebugThread* thread);
    // The actions: log the expression, enable or disable by name or group;
    // true when the debuggee halts.
    bool RunActions(ITDebugThread* thread, const TDebugCodePos& pos);

    TBreakpointLocation location;
    bool builtIn = false;
    bool glyphShown = false;
    bool valid = true;
    bool verified = false;
    TDebugProcess* owner = nullptr;
    TBreakpointHandle handle = nullptr;
    bool enabled = true;
    std::string group, name, condition;  // the condition is UTF-8
    int32_t threadId = 0;
    int32_t passCount = 1;
    int32_t hits = 0;  // counted hits of this run (never saved)
    bool log = true;
    bool dialog = false;
    uint8_t actions = kActHalt;
    std::string expression, enableName, disableName, enableGroup, disableGroup;
};

// The gutter entry of one (file, editor line) of a debug process.
class TMarkedBreakpoint : public ants::TBPNotifyClass {
public:
    explicit TMarkedBreakpoint(TDebugProcess* process) : process_(process) {}
    void LineMoved(int line) override;
    void LineRefreshed(int line) override;

    std::vector<MyBreakpoint*> breakpoints;
    int enabledCount = 0;
    int disabledCount = 0;

private:
    TDebugProcess* process_;
};

// Project-file lines: one breakpoint as "<prefix>bp<n>..." keys, and back.
void WriteBreakpointLines(const MyBreakpoint& bp, int n, const std::string& prefix, std::vector<std::string>& lines);

}  // namespace ide::debugger
