// The debugger front end's back-end interface: what a debug process calls on
// the back end of one debuggee (ITDebugProcApi), its threads (ITDebugThread),
// value inspectors (ITDebugInspect) and the Java back end's session
// (ITDebugApi), and the events the back end reports to the debug process
// (ITDebugProcCallback). Plain abstract classes: no reference counting, no
// interface identity; the operations stay in their slot order. Objects a back
// end hands out (threads, inspectors, lists) stay the back end's unless an
// operation says otherwise. Texts passed to a back end are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ide::debugger {

class ITDebugThread;
class ITDebugInspect;

// A file position chosen by the user.
struct TDebugSrcLocation {
    std::string fileName;  // full path of the source file
    int32_t line = 0;      // 1-based
};

// A position in the debuggee's code as the back end knows it. A unit id of 0
// carries no source position.
struct TDebugCodePos {
    int32_t unitId = 0;    // compilation unit inside its module; key of the source-name cache
    int32_t line = 0;
    int32_t moduleId = 0;  // module (kernel: link unit) holding the unit
    bool operator==(const TDebugCodePos&) const = default;
};

// Thread states (getState and TDebugThreadInfo::state). Bit 1 means the thread
// is suspended and its call stack can be read; bits 2, 4 and 8 give why.
enum : uint8_t {
    kThreadSuspended = 1,
    kThreadStepDone = 3,
    kThreadAtBreakpoint = 5,
    kThreadAtException = 9,
    kThreadRunnable = 16,
    kThreadBlocked = 32,
    kThreadOther = 64,
};

// The VM's own state of a thread (TDebugThreadInfo::detailState).
enum : uint8_t {
    kDetailNone = 1,
    kDetailRunnable = 2,
    kDetailSuspended = 4,
    kDetailMonitorWait = 8,
    kDetailMonitorSuspended = 16,
    kDetailCondvarWait = 32,
};

struct TDebugThreadInfo {
    // Both texts stay valid at least until the next getInfo of the thread;
    // null when the back end has none.
    const char* threadName = nullptr;
    const char* groupName = nullptr;
    uint8_t state = 0;
    uint8_t detailState = kDetailNone;
};

// Event-log kinds: the bit values 1 << n of the log-option elements.
enum : uint16_t {
    kEventNone = 1,
    kEventProcessStart = 4,
    kEventProcessExit = 8,
    kEventOutput = 256,
    kEventErrorOutput = 512,
};

// One entry of the event log. Output arrives in pieces; the debug process
// joins the pieces of kind kEventOutput until one holds a carriage return.
struct TDebugEvent {
    uint16_t kind = kEventNone;
    std::string text;  // at most 255 characters; empty for kEventNone
};

// One scope of a frame. Made by the back end, freed only by freeScopeList.
struct TDebugScope {
    int32_t variableCount = 0;
    int32_t kindBits = 0;  // bits 0-2
    intptr_t scopeId = 0;  // the back end's identity of the scope
};
using TDebugScopeList = std::vector<TDebugScope*>;

// The text a back end gives for what it cannot describe.
inline constexpr const char* kUnknownValue = "???";

// One variable or member.
struct TDebugVarInfo {
    std::string name;
    std::string typeName;
    std::string value;  // at most 4096 characters
    uint16_t attributes = 0;
};

using TDebugThreadList = std::vector<ITDebugThread*>;
using TDebugLineList = std::vector<int32_t>;

// Result codes of prepareToRun and attachProcess.
enum : uint8_t {
    kRunOk = 0,
    kRunNoRoot = 1,
    kRunNoCallbacks = 2,
    kRunNoMain = 3,          // "Unable to debug because void main(String argv[]) is not defined."
    kRunFailed = 4,
    kRunFailed5 = 5,
    kRunModifiedVm = 6,      // "Cannot use modified "%s" for remote debugging."
    kRunProcessGone = 7,     // abandoned: the process went before its first stop; nothing is shown
};

// Log-option elements (a 16-bit set of elements 0-9).
using TLogOptions = uint16_t;
enum : int {
    kLogProcessStart = 2,
    kLogProcessExit = 3,
    kLogOutput = 8,
    kLogErrorOutput = 9,
};
inline constexpr TLogOptions LogOption(int element) { return TLogOptions(1u << element); }

// A breakpoint as the back end hands it out; the tag is the caller's object.
using TBreakpointHandle = void*;
using TBreakpointTag = void*;

// One debuggee process.
class ITDebugProcApi {
public:
    virtual ~ITDebugProcApi() = default;
    // Creates the debuggee and lets it run to its first stop; with stayAtStart
    // the debuggee stays suspended there.
    virtual uint8_t prepareToRun(bool stayAtStart) = 0;
    virtual uint8_t attachProcess(const std::string& host, const std::string& second) = 0;
    virtual void setVMOptions(TLogOptions options) = 0;
    virtual void setVMParam(const char* params) = 0;
    // ';'-separated packages the debugger does not step into.
    virtual void setIgnoredPackages(const char* packages) = 0;
    virtual void run() = 0;
    virtual void stop() = 0;
    // Returns when the back end has let the process go.
    virtual void terminate() = 0;
    virtual bool runToCursor(const TDebugSrcLocation& location) = 0;
    virtual TBreakpointHandle breakpointAdd(const TDebugSrcLocation& location, TBreakpointTag tag) = 0;
    virtual void breakpointDelete(TBreakpointHandle handle, TBreakpointTag tag) = 0;
    virtual void breakpointEnable(TBreakpointHandle handle, bool enable) = 0;
    // Counted requests to stop on exceptions (only a set flag counts).
    virtual void exceptionBreakpointAdd(bool stop) = 0;
    virtual void exceptionBreakpointDelete(bool stop) = 0;
    virtual ITDebugThread* getFirstThread() = 0;
    virtual TDebugThreadList* getThreadIdList() = 0;
    virtual void freeThreadList(TDebugThreadList* list) = 0;
    virtual ITDebugThread* getThreadById(int32_t id) = 0;
    virtual std::string getSourceName(const TDebugCodePos& pos) = 0;
    // Lines of the class's unit that carry code, or null.
    virtual TDebugLineList* getSourceLines(const std::string& className) = 0;
    virtual void freeSourceLines(TDebugLineList* list) = 0;
    // Takes the oldest event-log entry; false when there is none.
    virtual bool getNextEvent(TDebugEvent& event) = 0;
    virtual bool isClassDerived(const char* className, const char* baseName) = 0;
    virtual std::string getProgramName() = 0;
    virtual bool creationFailed() = 0;
    virtual void cleanUpRemoteProcess() = 0;
    virtual bool canRunToEndOfMethod() = 0;
};

// One debuggee thread.
class ITDebugThread {
public:
    virtual ~ITDebugThread() = default;
    virtual void stepOver() = 0;
    virtual void traceInto() = 0;
    virtual int32_t getId() = 0;
    virtual uint8_t getState() = 0;
    virtual TDebugThreadInfo getInfo() = 0;
    // Writes at most size-1 characters of the result, or of the error text
    // with its 1-based column in errorPos (0 or less when none).
    virtual bool evaluate(const TDebugCodePos& pos, const char* expr, uint8_t& modifiable, char* result,
                          int32_t size, int32_t& errorPos) = 0;
    virtual bool modify(const char* newValue, char* result, int32_t size, int32_t& errorPos) = 0;
    virtual bool evalCondition(const char* condition) = 0;
    virtual ITDebugInspect* newInspect(const char* expr, TDebugCodePos& pos, int32_t frame) = 0;
    virtual int32_t getCallCount() = 0;
    // Frame 1 is the top.
    virtual void getCallHeader(int32_t frame, char* buffer, int32_t size) = 0;
    virtual TDebugCodePos getCallPos(int32_t frame, TDebugCodePos* methodStart, TDebugCodePos* methodEnd,
                                     int32_t& frameHandle) = 0;
    virtual TDebugCodePos getCodePos() = 0;
    // Never null.
    virtual TDebugScopeList* getScopeList(const TDebugCodePos& pos) = 0;
    virtual void freeScopeList(TDebugScopeList* list) = 0;
    // variable is 1-based.
    virtual bool getVariableInfo(const TDebugScope& scope, int32_t frame, int32_t variable, TDebugVarInfo& info) = 0;
    virtual ITDebugInspect* getVariableInfoEx(const TDebugScope& scope, int32_t frame, int32_t variable,
                                              TDebugVarInfo& info) = 0;
};

// Inspector flag bits (getFlags; never 0 once read).
enum : uint8_t { kInspectRead = 1, kInspectRange = 2, kInspectArray = 4, kInspectModifiable = 8 };

// An inspector of one value.
class ITDebugInspect {
public:
    virtual ~ITDebugInspect() = default;
    virtual bool isValid() = 0;
    virtual std::string getExpr() = 0;
    virtual std::string getTitleLine() = 0;
    virtual std::string getTypeName() = 0;
    virtual uint16_t getVarType() = 0;
    virtual int32_t getMethodCount() = 0;
    virtual uint8_t getFlags() = 0;
    virtual int32_t getMemberCount() = 0;
    // Never null: the unknown-value text when there is nothing.
    virtual const char* getValue() = 0;
    virtual int32_t getRangeStartIndex() = 0;
    virtual bool getMember(int32_t member, TDebugVarInfo& info) = 0;
    virtual ITDebugInspect* getMemberInspect(int32_t member, TDebugVarInfo& info) = 0;
    virtual ITDebugInspect* getSubInspect(int32_t member) = 0;
    virtual bool changeValue(const char* newValue) = 0;
    virtual bool refresh() = 0;
    virtual void setOptions(bool decimal) = 0;
    virtual void setRange(int32_t first, int32_t count) = 0;
    // Releases the inspector; it is gone afterwards.
    virtual void deleteInspect() = 0;
};

// The events of a back end, implemented by the debug process; called on the
// IDE's main thread.
class ITDebugProcCallback {
public:
    virtual ~ITDebugProcCallback() = default;
    // Lets the IDE handle what is pending; back ends call it while they wait.
    virtual void processMessages() = 0;
    virtual int32_t onProcessGone() = 0;
    virtual int32_t onTerminate() = 0;
    virtual int32_t onThreadStop(ITDebugThread* thread) = 0;
    virtual void onThreadGone(ITDebugThread* thread, bool javaThread) = 0;
    virtual void onThreadCreate(ITDebugThread* thread, bool javaThread) = 0;
    // True when the class belongs to the user's code (traced).
    virtual bool onClassLoad(const std::string& className, std::string& fullSourceName) = 0;
    virtual void onClassUnload(const std::string& className) = 0;
    virtual bool onExceptionRaised(const TDebugCodePos& pos, ITDebugThread* thread, uint8_t kind,
                                   const std::string& description, bool stopWanted) = 0;
    // True when the debuggee must stop (condition, pass count).
    virtual bool onBkptHit(TBreakpointTag tag, const TDebugCodePos& pos, ITDebugThread* thread) = 0;
    virtual void onBkptVerify(TBreakpointTag tag, bool invalid) = 0;
    virtual int32_t evaluateExpr(const char* expr, ITDebugThread* thread, const TDebugCodePos& pos, char* result,
                                 int32_t size) = 0;
    virtual std::string formFullName(const std::string& className, const std::string& fileName) = 0;
    virtual bool readyToRun() = 0;
};

// A session of the Java back end (one per JDK name).
class ITDebugApi {
public:
    virtual ~ITDebugApi() = default;
    virtual int32_t newProcess(int32_t processId) = 0;
    virtual int32_t makeCurrent() = 0;
    virtual bool shutdown() = 0;
    virtual std::string getJdkName() = 0;
    virtual bool startFailed() = 0;
    virtual bool isRemote() = 0;
    virtual void connectToDebugServer(const std::string& host) = 0;
    virtual bool orbAgentPortChanged() = 0;
    virtual bool remoteSettingChanged() = 0;
    virtual bool orbSettingChanged() = 0;
    virtual bool usesOrbAgent() = 0;
    virtual bool hostChanged(const char* host) = 0;
};

// Conversions used for the debugger's settings and by the back ends.

// Log-option set to the kernel's event mask (also the stored "logOptions"):
// elements 0-7 to bits 0-7, element 8 to 0x8000, element 9 to 0x10000.
uint32_t LogOptionsToMask(TLogOptions options);
TLogOptions MaskToLogOptions(uint32_t mask);
// A 16-bit set to an integer and back, keeping bits 0-8.
int32_t ExceptionEventsToInt(uint16_t events);
uint16_t IntToExceptionEvents(int32_t value);
// Exception-handler type to its stored form (1 → 512, 2 → 1024, else 1) and back.
int32_t HandlerTypeToInt(uint8_t type);
uint8_t IntToHandlerType(int32_t value);
// The working directory followed by the program's file name (after its last
// backslash, else its last colon), ".class" and what follows becoming ".java".
std::string ProgramSourceFile(const std::string& program, const std::string& workingDirectory);

}  // namespace ide::debugger
