// The JVMDI services the agent's code expects, given over JVMTI: the agent
// calls these, never JVMTI itself. Texts and tables the VM answers are handed
// out as blocks of the guarded allocator (the JVMDI allocation hooks) and
// released with Deallocate; JVMTI's own buffers are freed at once.
#pragma once

#include <jvmti.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vmprobe {

// JVMDI error codes the agent uses.
enum JvmdiError : int {
    JVMDI_ERROR_NONE = 0,
    JVMDI_ERROR_INVALID_THREAD = 10,
    JVMDI_ERROR_INVALID_CLASS = 21,
    JVMDI_ERROR_INVALID_METHODID = 23,
    JVMDI_ERROR_INVALID_LOCATION = 24,
    JVMDI_ERROR_ABSENT_INFORMATION = 101,
    JVMDI_ERROR_OUT_OF_MEMORY = 110,
};

struct JvmdiLine {
    int64_t location;
    int32_t line;
};

struct JvmdiLocal {
    int64_t start;
    int32_t length;
    std::string name, sig;
    int32_t slot;
};

struct JvmdiThreadInfo {
    char* name = nullptr;  // guarded block
    int32_t priority = 0;
    bool daemon = false;
    jthreadGroup group = nullptr;
};

class Jvmdi {
public:
    explicit Jvmdi(jvmtiEnv* env) : env_(env) {}
    jvmtiEnv* jvmti() const { return env_; }

    // Asks the VM for the debugging capabilities and installs the callbacks.
    int init(const jvmtiEventCallbacks& callbacks);
    int enableEvent(jvmtiEvent kind, jthread thread = nullptr);
    int disableEvent(jvmtiEvent kind, jthread thread = nullptr);
    // The capabilities the VM granted at init.
    const jvmtiCapabilities& capabilities() const { return caps_; }

    int Deallocate(void* mem);
    int GetClassSignature(jclass cls, char** sig);
    int GetSourceFileName(jclass cls, char** name);
    int GetClassStatus(jclass cls, int* status);
    int IsInterface(jclass cls, bool* isInterface);
    int GetClassMethods(jclass cls, std::vector<jmethodID>& methods);
    int GetMethodName(jclass cls, jmethodID m, char** name, char** sig);
    int GetMethodModifiers(jclass cls, jmethodID m, int* modifiers);
    // 101 when the class has no line table; native methods count the same.
    int GetLineNumberTable(jclass cls, jmethodID m, std::vector<JvmdiLine>& lines);
    int GetLoadedClasses(std::vector<jclass>& classes);
    int GetClassFields(jclass cls, std::vector<jfieldID>& fields);
    int GetFieldName(jclass cls, jfieldID f, char** name, char** sig);
    int GetFieldModifiers(jclass cls, jfieldID f, int* modifiers);
    // 101 when the method has no local-variable table.
    int GetLocalVariableTable(jmethodID m, std::vector<JvmdiLocal>& vars);
    // Local references the caller deletes.
    int GetImplementedInterfaces(jclass cls, std::vector<jclass>& interfaces);
    int GetThreadInfo(jthread t, JvmdiThreadInfo* info);
    int GetThreadGroupName(jthreadGroup g, char** name);
    int SetBreakpoint(jclass cls, jmethodID m, int64_t location);
    int ClearBreakpoint(jclass cls, jmethodID m, int64_t location);
    int GetMethodClass(jmethodID m, jclass* cls);
    int RunDebugThread(jthread t, jvmtiStartFunction fn, void* arg, int priority);
    int SetTag(jobject o, int64_t tag);
    int GetFrameCount(jthread t, int* count);
    int NotifyFramePop(jthread t, int depth);
    int GetFrameLocation(jthread t, int depth, jmethodID* m, int64_t* location);
    // Suspends the threads; results holds each thread's code.
    int SuspendThreads(const std::vector<jthread>& threads, std::vector<int>& results);
    int ResumeThread(jthread t);
    int GetTag(jobject o, int64_t* tag);

private:
    // A guarded copy of a JVMTI text, which is freed.
    int copyText(char* vmText, char** out);
    static int err(jvmtiError e);
    jvmtiEnv* env_;
    jvmtiCapabilities caps_{};
};

}  // namespace vmprobe
