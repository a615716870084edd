// What the two Java debugging paths share: the Java evaluator base with its
// Java operations, the Java thread, link unit and source-breakpoint bases,
// the Java code address and alignToMultiple.
//
// The kernel core's process, thread and evaluator bases are reached through
// the small JavaHost interfaces below; the session's process implements them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jvmdbk {

// n rounded up to a multiple of m (signed 32-bit arithmetic).
inline int32_t alignToMultiple(int32_t n, int32_t m) { return n % m == 0 ? n : (n / m + 1) * m; }

// A Java position as a code address: bit 31 set, the 1-based source file
// index in bits 16..30, the line in bits 0..15. 0 when either does not fit.
inline uint32_t javaCodeAddress(uint32_t fileIndex, uint32_t line) {
    if (fileIndex == 0 || fileIndex > 0x7FFF || line > 0xFFFF) return 0;
    return 0x80000000u | fileIndex << 16 | line;
}
inline bool isJavaCodeAddress(uint32_t a) { return (a & 0x80000000u) != 0; }
inline uint32_t javaAddressFile(uint32_t a) { return (a >> 16) & 0x7FFF; }
inline uint32_t javaAddressLine(uint32_t a) { return a & 0xFFFF; }

// The native thread that runs a Java thread.
class JavaHostThread {
public:
    virtual ~JavaHostThread() = default;
    virtual uint32_t osThreadId() const = 0;
};

// The debuggee process as the Java evaluators need it.
class JavaHostProcess {
public:
    virtual ~JavaHostProcess() = default;
    virtual JavaHostThread* findThreadByOsThread(uint32_t osTid) = 0;
    virtual bool terminating() const = 0;
};

enum class EvaluatorKind : uint32_t { Jdk11 = 3, Jdk12 = 6 };

class JavaEvaluator {
public:
    JavaEvaluator(EvaluatorKind kind, JavaHostProcess* process) : kind_(kind), process_(process) {}
    virtual ~JavaEvaluator() = default;
    JavaEvaluator(const JavaEvaluator&) = delete;
    JavaEvaluator& operator=(const JavaEvaluator&) = delete;

    EvaluatorKind evalTy() const { return kind_; }
    JavaHostProcess* process() const { return process_; }
    bool isJava() const { return true; }

    // Called on every evaluator of an ending process, first with true, then false.
    virtual void processExit(bool first) = 0;
    // Lets the VM run again after a stop.
    virtual void resumeBlockedThreads() = 0;
    virtual bool isJavaProgram() const = 0;
    virtual bool hasMain() const = 0;
    // isClassDerived of the COM face: the class is never derived there.
    bool isClassDerivedCom(uint32_t, uint32_t) const { return false; }

protected:
    uint8_t flagByte_ = 0;

private:
    EvaluatorKind kind_;
    JavaHostProcess* process_;
};

// A Java thread: thread type 2, on its host thread.
class JavaThread {
public:
    static constexpr uint32_t kThreadType = 2;
    explicit JavaThread(JavaHostThread* host) : host_(host) {}
    virtual ~JavaThread() = default;
    uint32_t threadType() const { return kThreadType; }
    uint32_t osThreadId() const { return host_ ? host_->osThreadId() : 0; }
    JavaHostThread* hostThread() const { return host_; }
    void forgetHost() { host_ = nullptr; }

private:
    JavaHostThread* host_;
};

// All Java classes of a debuggee as one link unit.
class JavaLinkUnit {
public:
    virtual ~JavaLinkUnit() = default;
    const char* moduleName() const { return "JVM_SYMBOL_TABLE"; }
    uint32_t entryPoint() const { return 0; }
    uint32_t baseAddress() const { return 0; }
    std::string pathName() const { return std::string(); }
};

// A Java source breakpoint: whether it is set in the VM.
class JavaSrcBkPt {
public:
    virtual ~JavaSrcBkPt() = default;
    bool setInVm() const { return setInVm_ != 0; }
    // getLocs lists nothing.
    std::vector<uint32_t> getLocs() const { return {}; }

protected:
    uint8_t setInVm_ = 0;
};

}  // namespace jvmdbk
