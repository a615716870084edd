// The Java side of a program on the classic (JDK 1.1) VM: no agent runs in
// the VM; the kernel reads the VM's records from the host process's memory
// and learns of events through the VM's exported event record.
//
// JavaEvaluator11 rewrites the program's path and arguments to start the VM
// host, owns the class tables (JavaFiles11), the VM-wide single-step word and
// the Java threads the VM reported, and decodes Java code addresses.
// JavaEvReader11 handles one VM event each time a thread stops at the event
// record's stub: it reads the record and acts on it through the evaluator
// and the evaluator's host (JavaHost11, the process that runs the VM).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClassicVm11.h"
#include "JavaEvaluator12.h"
#include "JavaFiles11.h"

namespace jvmdbk {

// What the evaluator needs of the process that hosts the VM.
class JavaHost11 {
public:
    virtual ~JavaHost11() = default;
    virtual VmMemory11& memory() = 0;
    // Whether the process has a thread of that operating-system id.
    virtual bool hasThread(uint32_t osId) = 0;
    // Console output of the program: into the process's event log.
    virtual void consoleOutput(bool toStderr, uint32_t osId, const std::string& text) = 0;
};

// A Java thread the VM reported, bound to its host thread.
struct JavaThreadRec11 {
    uint32_t osId = 0;
    uint32_t sysInfoAddr = 0;
    uint8_t sysThread[cvm::kSysThreadSize] = {};
    std::string name, group;
    bool ended = false;
    // The last exception thrown on the thread: its dotted class name, and
    // where it will be caught (0: nowhere).
    std::string exceptionClass;
    uint32_t catchAddr = 0;
    uint32_t whyStopped = 0;  // 4: a breakpoint; 8: an uncaught exception
};

// A byte-code address where the kernel put the breakpoint opcode 0xCA, with
// the opcode it replaced. The internal one stops once at the first line of
// main and is then removed.
struct JavaCodeBreak11 {
    uint32_t codeAddr = 0;
    uint8_t savedOpcode = 0;
    bool internal = false;
};
constexpr uint8_t kBreakOpcode = 0xCA;

// Bit 31 marks a Java code address; bits 16-30 the 1-based file index; bits
// 0-15 the line.
constexpr uint32_t kJavaAddrBit = 0x80000000u;
constexpr bool isJavaAddr(uint32_t a) { return (a & kJavaAddrBit) != 0; }
constexpr uint32_t javaCodeAddr(uint32_t fileIndex1, uint32_t line) {
    return kJavaAddrBit | ((fileIndex1 & 0x7FFF) << 16) | (line & 0xFFFF);
}
struct JavaSourcePos11 {
    uint32_t fileIndex = 0, line = 0, symtab = 1;
};

// One Java frame of a thread, as read from the VM.
struct JavaFrame11 {
    uint32_t addr = 0, locals = 0, lastPc = 0, methodBlock = 0;
    JavaMethod11* method = nullptr;
};

class JavaEvaluator11 {
public:
    using Frame11 = JavaFrame11;
    JavaEvaluator11(std::string hostPath, std::string vmParams);

    // For a ".class" path: the VM host as the program, the arguments the VM
    // parameters, the dotted class name and the old arguments; true. An applet
    // page (".html", ".htm") is refused with a clear error (false, error set).
    // Any other path: false with no error (the program starts natively).
    bool checkPathArgs(const std::string& path, const std::string& args, JavaLaunch& launch, std::string& error);
    bool isJavaProgram() const { return isJavaProgram_; }
    bool hasMainMethod() const { return hasMain_; }
    const std::string& mainClassName() const { return mainClassName_; }

    // Whether a module that has loaded is the VM library, whose load makes
    // the event handler.
    bool isVmLibrary(const std::string& moduleName) const { return cvm::isVmLibraryModule(moduleName); }

    void attach(JavaHost11* host);
    JavaHost11* host() const { return host_; }
    JavaFiles11& files() { return *files_; }

    // The VM-wide single-step word: 1 while any thread steps.
    void setJVMSingleStepFlag();
    void clearJVMSingleStepFlag();
    uint32_t singleStepWordAddr = 0;
    int32_t singleStepCount() const { return singleStepCount_; }

    // The Java thread for a host thread, from the VM's record of it.
    JavaThreadRec11* newThread(uint32_t osId, const uint8_t* sysRecord, uint32_t sysAddr);
    JavaThreadRec11* threadOf(uint32_t osId);
    const std::vector<std::unique_ptr<JavaThreadRec11>>& threads() const { return threads_; }

    // Memory readers. Each answers false (or empty) when a structure could
    // not be read whole, a pointer is null or a count is not believable.
    bool readClassFields(JavaClass11* cls);
    bool readLocalVars(JavaMethod11* method);
    void dropLocalVarCaches();
    struct ObjectHeader {
        uint32_t body = 0;
        uint32_t typeCode = 20;  // 20: not read
        uint32_t length = 0;     // arrays
        JavaClass11* cls = nullptr;
    };
    bool readObjectHeader(uint32_t handle, ObjectHeader& out);
    // Text of a char array by its handle; empty when it is none.
    std::string readCharArray(uint32_t handle);
    bool readStringObject(uint32_t handle, std::string& out);
    bool readUnicodeText(uint32_t addr, uint32_t count, std::string& out);
    std::string threadGroupName(uint32_t groupHandle);
    bool readInterfaceIndices(JavaClass11* cls, std::vector<uint16_t>& out);
    // The classes of the interfaces cls implements directly, through its
    // resolved constant-pool entries; false (none kept) when one does not resolve.
    bool readInterfaces(JavaClass11* cls);
    // The class's fields (read first when needed): with an object body,
    // instance fields located in it, statics as they are; without one
    // (0) the statics only.
    std::vector<JavaVarInfo11> getFields(JavaClass11* cls, uint32_t objectBody);
    // Local variable i of the frame's method, its location made the address
    // of its slot when the frame's pc lies in its range, else 0.
    bool localVarInFrame(const Frame11& frame, uint32_t index, JavaVarInfo11& out);
    // A field's value: 4 or 8 bytes by its signature; an inline constant is
    // the location itself.
    bool readValue(const JavaVarInfo11& var, uint64_t& value);
    // Writes a value where var lies (its 4 or 8 bytes); false for an inline
    // constant, no location or a short write.
    bool writeValue(const JavaVarInfo11& var, uint64_t value);

    JavaSourcePos11 findSourceLine(uint32_t codeAddr) const;

    // Breakpoint opcodes in the VM's byte-codes.
    bool plantBreak(uint32_t codeAddr, bool internal);
    bool removeBreak(uint32_t codeAddr);
    JavaCodeBreak11* breakAt(uint32_t codeAddr);
    const std::vector<JavaCodeBreak11>& breaks() const { return breaks_; }
    // Asked at a hit of a breakpoint that is not the internal one (code
    // address, thread): whether the program stops. Without it, it stops.
    std::function<bool(uint32_t codeAddr, uint32_t osId)> whenOccurs;
    // Asked for every exception the VM reports when the process has an
    // exception breakpoint (thread, whether a handler will catch it): 1
    // stops, 0 continues; -1 when there is no exception breakpoint.
    std::function<int(uint32_t osId, bool caught)> exceptionBreak;
    // The internal stop at main's first line, 0 when none is pending.
    uint32_t pendingStop = 0;
    bool firstStop = true;

    // A thread's Java frames, innermost first (frames without a method are
    // skipped); the walk stops at a frame already seen, at a frame that does
    // not read, and after kMaxFrames.
    std::vector<Frame11> readFrames(const JavaThreadRec11& t);
    // The Java code address of a frame: file and line when known, else bit 31 alone.
    uint32_t frameCodeAddr(const Frame11& f) const;

    // The source-position questions, file indexes 1-based; 0, null or false
    // before the VM library has loaded.
    uint32_t getFileCnt() const { return files_ ? uint32_t(files_->fileCount()) : 0; }
    const char* getFileName(uint32_t index1) const;
    uint32_t getCompUnitCnt() const { return files_ ? uint32_t(files_->classCount()) : 0; }
    // Calls back with every line entry of the file's classes (newest first),
    // methods and entries in order, until the callback answers false (that
    // call counted); answers the number of calls.
    uint32_t getSrcLines(uint32_t index1, uint32_t symtab, const std::function<bool(int32_t line)>& callback) const;
    bool findLineCodes(uint32_t index1, int32_t line, uint32_t symtab, JavaClass11** cls, JavaMethod11** method) const;
    // 2 when class a is a superclass of class b, else 1; 4, 8 or 12 when a,
    // b or both are unknown.
    uint32_t isClassDerived(const std::string& a, const std::string& b) const;

private:
    std::string hostPath_, vmParams_;
    JavaHost11* host_ = nullptr;
    std::unique_ptr<JavaFiles11> files_;
    std::string mainClassName_;
    bool isJavaProgram_ = false, hasMain_ = false;
    int32_t singleStepCount_ = 0;
    std::vector<std::unique_ptr<JavaThreadRec11>> threads_;
    std::vector<std::unique_ptr<JavaLocalVarCache11>> caches_;
    std::vector<JavaCodeBreak11> breaks_;
};

class JavaEvReader11 {
public:
    JavaEvReader11(JavaEvaluator11& ev, uint32_t eventRecordAddr) : ev_(ev), eventAddr_(eventRecordAddr) {}

    // Writes 1 into the record's first word; false when that fails or the
    // library has no record (the program then runs without Java events).
    bool start();
    // The address of the record's stub, where the host keeps its breakpoint.
    uint32_t stubAddr() const { return eventAddr_ + cvm::kEventStub; }

    enum class Decision { Continue, Stop };
    // Handles the event whose stub the thread osId executed.
    Decision advance(uint32_t osId);

    uint32_t lastKind() const { return lastKind_; }

private:
    void initEvent(const uint32_t* arg);
    void threadDelta(uint32_t osId, const uint32_t* arg);
    void output(uint32_t osId, const uint32_t* arg);
    Decision exception(uint32_t osId, const uint32_t* arg);
    Decision breakpoint(uint32_t osId, const uint32_t* arg);
    void opcodeChange(uint32_t osId, const uint32_t* arg);
    bool readSysThread(uint32_t addr, uint8_t* rec);

    JavaEvaluator11& ev_;
    uint32_t eventAddr_;
    uint32_t lastKind_ = ~0u;
};

}  // namespace jvmdbk
