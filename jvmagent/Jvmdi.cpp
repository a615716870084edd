/*
 * Wraps a JVMTI environment in calls that return JVMDI result codes. Every VM result passes
 * through err, and VM memory does not reach the caller: lists are copied into vectors, and strings
 * are moved by copyText into blocks from guardedAllocate, which the caller gives back through
 * Deallocate. init comes first, since it acquires the capabilities that breakpoints, events,
 * suspension, tags and the debug tables depend on and installs the event callbacks.
 */
#include "Jvmdi.h"

#include <cstring>
#include <string>

#include "AgentSupport.h"
#include "platform/HostProcess.h"

namespace vmprobe {

// Only these cases are translated; any other JVMTI error keeps its number, so callers may also see
// codes that have no JVMDI name here.
int Jvmdi::err(jvmtiError e) {
    switch (e) {
    case JVMTI_ERROR_NONE: return JVMDI_ERROR_NONE;
    case JVMTI_ERROR_NATIVE_METHOD:  // no line table: like an absent one
    case JVMTI_ERROR_ABSENT_INFORMATION: return JVMDI_ERROR_ABSENT_INFORMATION;
    default: return static_cast<int>(e);
    }
}

// Finds out what the VM can offer, adds that subset, records what was granted and installs the
// callbacks. A missing capability does not make init fail, so success does not promise that every
// event or table is available. Events still have to be switched on with enableEvent.
int Jvmdi::init(const jvmtiEventCallbacks& callbacks) {
    // Each capability is asked for only when the VM can give it; one it
    // cannot is named on standard error and stays off.
    jvmtiCapabilities have{};
    // Asked first because AddCapabilities refuses the whole set if one member cannot be given.
    int rc = err(env_->GetPotentialCapabilities(&have));
    if (rc != JVMDI_ERROR_NONE) return rc;
    jvmtiCapabilities caps{};
    std::string missing;
    // Capabilities are bit-fields, which cannot be bound to a non-const reference, so each call
    // brings a small function that sets its own bit in caps. If the VM lacks it, a line is added
    // to the message instead.
    auto want = [&](const char* name, unsigned int potential, auto set) {
        if (potential) set(caps);
        else missing += std::string("vmprobe42: the VM gives no ") + name + "\n";
    };
    want("breakpoint events", have.can_generate_breakpoint_events,
         [](jvmtiCapabilities& c) { c.can_generate_breakpoint_events = 1; });
    want("single-step events", have.can_generate_single_step_events,
         [](jvmtiCapabilities& c) { c.can_generate_single_step_events = 1; });
    want("method-entry events", have.can_generate_method_entry_events,
         [](jvmtiCapabilities& c) { c.can_generate_method_entry_events = 1; });
    want("method-exit events", have.can_generate_method_exit_events,
         [](jvmtiCapabilities& c) { c.can_generate_method_exit_events = 1; });
    want("frame-pop events", have.can_generate_frame_pop_events,
         [](jvmtiCapabilities& c) { c.can_generate_frame_pop_events = 1; });
    want("exception events", have.can_generate_exception_events,
         [](jvmtiCapabilities& c) { c.can_generate_exception_events = 1; });
    want("local variables", have.can_access_local_variables,
         [](jvmtiCapabilities& c) { c.can_access_local_variables = 1; });
    want("line numbers", have.can_get_line_numbers, [](jvmtiCapabilities& c) { c.can_get_line_numbers = 1; });
    want("source file names", have.can_get_source_file_name,
         [](jvmtiCapabilities& c) { c.can_get_source_file_name = 1; });
    want("bytecodes", have.can_get_bytecodes, [](jvmtiCapabilities& c) { c.can_get_bytecodes = 1; });
    want("object tags", have.can_tag_objects, [](jvmtiCapabilities& c) { c.can_tag_objects = 1; });
    want("thread suspension", have.can_suspend, [](jvmtiCapabilities& c) { c.can_suspend = 1; });
    if (!missing.empty()) platform::WriteAllToFile(2, missing.data(), missing.size());
    rc = err(env_->AddCapabilities(&caps));
    if (rc != JVMDI_ERROR_NONE) return rc;
    // Read back from the VM, so caps_ holds what the environment really has rather than what was
    // asked for.
    env_->GetCapabilities(&caps_);
    return err(env_->SetEventCallbacks(&callbacks, sizeof callbacks));
}

// A null thread applies the change to all threads, as JVMTI defines it; disableEvent works the
// same way.
int Jvmdi::enableEvent(jvmtiEvent kind, jthread thread) {
    return err(env_->SetEventNotificationMode(JVMTI_ENABLE, kind, thread));
}

int Jvmdi::disableEvent(jvmtiEvent kind, jthread thread) {
    return err(env_->SetEventNotificationMode(JVMTI_DISABLE, kind, thread));
}

// The count is written on failure too, so the code must be looked at before it is used.
// GetFrameLocation, GetClassStatus, the modifier calls and GetTag follow the same pattern.
int Jvmdi::GetFrameCount(jthread t, int* count) {
    jint n = 0;
    int rc = err(env_->GetFrameCount(t, &n));
    *count = n;
    return rc;
}

int Jvmdi::NotifyFramePop(jthread t, int depth) { return err(env_->NotifyFramePop(t, depth)); }

int Jvmdi::GetFrameLocation(jthread t, int depth, jmethodID* m, int64_t* location) {
    jlocation l = 0;
    int rc = err(env_->GetFrameLocation(t, depth, m, &l));
    *location = l;
    return rc;
}

// Reports at two levels: the return value is for the call as a whole, results[i] for threads[i]. A
// call can succeed while single threads fail, for example because one was already suspended.
int Jvmdi::SuspendThreads(const std::vector<jthread>& threads, std::vector<int>& results) {
    results.assign(threads.size(), 0);
    if (threads.empty()) return JVMDI_ERROR_NONE;
    // Starts out as all JVMTI_ERROR_NONE. If the call fails as a whole without filling the array,
    // the single results read as success, so the return value has to be checked first.
    std::vector<jvmtiError> r(threads.size());
    int rc = err(env_->SuspendThreadList(static_cast<jint>(threads.size()), threads.data(), r.data()));
    for (size_t i = 0; i < r.size(); ++i) results[i] = err(r[i]);
    return rc;
}

int Jvmdi::ResumeThread(jthread t) { return err(env_->ResumeThread(t)); }

// Meant for memory from guardedAllocate, such as the strings copyText returns. Arrays and strings
// that come straight from the VM go to env_->Deallocate instead.
int Jvmdi::Deallocate(void* mem) { return guardedDeallocate(static_cast<unsigned char*>(mem)); }

// Takes over a VM string and returns a copy in guarded memory. The VM's block is freed whether or
// not the copy succeeds, so callers must not touch vmText again. "main" takes 5 bytes with its
// terminator; a null input yields an empty string, not null. If allocation fails, out is null.
int Jvmdi::copyText(char* vmText, char** out) {
    *out = nullptr;
    size_t n = vmText ? std::strlen(vmText) : 0;
    unsigned char* mem = nullptr;
    int rc = guardedAllocate(static_cast<int64_t>(n + 1), &mem);
    if (rc == JVMDI_ERROR_NONE) {
        if (n) std::memcpy(mem, vmText, n);
        mem[n] = 0;
        *out = reinterpret_cast<char*>(mem);
    }
    if (vmText) env_->Deallocate(reinterpret_cast<unsigned char*>(vmText));
    return rc;
}

// The output is written only after the VM call has succeeded; on a VM error it keeps its old
// value. GetMethodName behaves the same way, while GetSourceFileName, GetFieldName and
// GetThreadGroupName set null.
int Jvmdi::GetClassSignature(jclass cls, char** sig) {
    char* s = nullptr;
    int rc = err(env_->GetClassSignature(cls, &s, nullptr));
    if (rc != JVMDI_ERROR_NONE) return rc;
    return copyText(s, sig);
}

int Jvmdi::GetSourceFileName(jclass cls, char** name) {
    char* s = nullptr;
    int rc = err(env_->GetSourceFileName(cls, &s));
    if (rc != JVMDI_ERROR_NONE) {
        *name = nullptr;
        return rc;
    }
    return copyText(s, name);
}

int Jvmdi::GetClassStatus(jclass cls, int* status) {
    jint st = 0;
    int rc = err(env_->GetClassStatus(cls, &st));
    *status = st;
    return rc;
}

int Jvmdi::IsInterface(jclass cls, bool* isInterface) {
    jboolean b = JNI_FALSE;
    int rc = err(env_->IsInterface(cls, &b));
    *isInterface = b == JNI_TRUE;
    return rc;
}

// The ids are copied and the VM's array is freed, so the vector stands on its own. It is empty
// after an error, and nothing is freed then because the VM handed nothing over.
int Jvmdi::GetClassMethods(jclass cls, std::vector<jmethodID>& methods) {
    jint n = 0;
    jmethodID* m = nullptr;
    int rc = err(env_->GetClassMethods(cls, &n, &m));
    methods.clear();
    if (rc != JVMDI_ERROR_NONE) return rc;
    methods.assign(m, m + n);
    env_->Deallocate(reinterpret_cast<unsigned char*>(m));
    return rc;
}

int Jvmdi::GetMethodName(jclass, jmethodID m, char** name, char** sig) {
    char* n = nullptr;
    char* s = nullptr;
    int rc = err(env_->GetMethodName(m, &n, &s, nullptr));
    if (rc != JVMDI_ERROR_NONE) return rc;
    rc = copyText(n, name);
    // Runs even if the first copy failed, because copyText is also what frees the VM's string. The
    // first error wins. After an error one of the two outputs may still hold a copy that the
    // caller has to free.
    int rc2 = copyText(s, sig);
    return rc != JVMDI_ERROR_NONE ? rc : rc2;
}

int Jvmdi::GetMethodModifiers(jclass, jmethodID m, int* modifiers) {
    jint mods = 0;
    int rc = err(env_->GetMethodModifiers(m, &mods));
    *modifiers = mods;
    return rc;
}

// Yields pairs of bytecode start location and line number in the order the VM gives them. A native
// method is reported as having no information, through err.
int Jvmdi::GetLineNumberTable(jclass, jmethodID m, std::vector<JvmdiLine>& lines) {
    jint n = 0;
    jvmtiLineNumberEntry* t = nullptr;
    lines.clear();
    int rc = err(env_->GetLineNumberTable(m, &n, &t));
    if (rc != JVMDI_ERROR_NONE) return rc;
    for (jint i = 0; i < n; ++i) lines.push_back({t[i].start_location, t[i].line_number});
    env_->Deallocate(reinterpret_cast<unsigned char*>(t));
    return rc;
}

int Jvmdi::GetLoadedClasses(std::vector<jclass>& classes) {
    jint n = 0;
    jclass* c = nullptr;
    classes.clear();
    int rc = err(env_->GetLoadedClasses(&n, &c));
    if (rc != JVMDI_ERROR_NONE) return rc;
    classes.assign(c, c + n);
    // Frees only the array. The entries are JNI local references that stay valid in the vector and
    // remain the caller's to delete.
    env_->Deallocate(reinterpret_cast<unsigned char*>(c));
    return rc;
}

int Jvmdi::GetClassFields(jclass cls, std::vector<jfieldID>& fields) {
    jint n = 0;
    jfieldID* f = nullptr;
    fields.clear();
    int rc = err(env_->GetClassFields(cls, &n, &f));
    if (rc != JVMDI_ERROR_NONE) return rc;
    fields.assign(f, f + n);
    env_->Deallocate(reinterpret_cast<unsigned char*>(f));
    return rc;
}

int Jvmdi::GetFieldName(jclass cls, jfieldID f, char** name, char** sig) {
    char* n = nullptr;
    char* s = nullptr;
    *name = *sig = nullptr;
    int rc = err(env_->GetFieldName(cls, f, &n, &s, nullptr));
    if (rc != JVMDI_ERROR_NONE) return rc;
    rc = copyText(n, name);
    int rc2 = copyText(s, sig);
    return rc != JVMDI_ERROR_NONE ? rc : rc2;
}

int Jvmdi::GetFieldModifiers(jclass cls, jfieldID f, int* modifiers) {
    jint mods = 0;
    int rc = err(env_->GetFieldModifiers(cls, f, &mods));
    *modifiers = mods;
    return rc;
}

int Jvmdi::GetLocalVariableTable(jmethodID m, std::vector<JvmdiLocal>& vars) {
    jint n = 0;
    jvmtiLocalVariableEntry* t = nullptr;
    vars.clear();
    int rc = err(env_->GetLocalVariableTable(m, &n, &t));
    if (rc != JVMDI_ERROR_NONE) return rc;
    // Each entry owns separate strings besides the array itself. They are freed only after
    // push_back has taken their text, and the array goes last because the loop still reads the
    // pointers from it. A missing name or signature becomes an empty string.
    for (jint i = 0; i < n; ++i) {
        vars.push_back({t[i].start_location, t[i].length, t[i].name ? t[i].name : "",
                        t[i].signature ? t[i].signature : "", t[i].slot});
        env_->Deallocate(reinterpret_cast<unsigned char*>(t[i].name));
        env_->Deallocate(reinterpret_cast<unsigned char*>(t[i].signature));
        env_->Deallocate(reinterpret_cast<unsigned char*>(t[i].generic_signature));
    }
    env_->Deallocate(reinterpret_cast<unsigned char*>(t));
    return rc;
}

int Jvmdi::GetImplementedInterfaces(jclass cls, std::vector<jclass>& interfaces) {
    jint n = 0;
    jclass* c = nullptr;
    interfaces.clear();
    int rc = err(env_->GetImplementedInterfaces(cls, &n, &c));
    if (rc != JVMDI_ERROR_NONE) return rc;
    interfaces.assign(c, c + n);
    env_->Deallocate(reinterpret_cast<unsigned char*>(c));
    return rc;
}

// Leaves info untouched if the VM call fails. If only the copy of the name fails, the other fields
// are already filled in and the name is null. The group is a JNI reference from the VM, not a
// copy.
int Jvmdi::GetThreadInfo(jthread t, JvmdiThreadInfo* info) {
    jvmtiThreadInfo ti{};
    int rc = err(env_->GetThreadInfo(t, &ti));
    if (rc != JVMDI_ERROR_NONE) return rc;
    info->priority = ti.priority;
    info->daemon = ti.is_daemon == JNI_TRUE;
    info->group = ti.thread_group;
    return copyText(ti.name, &info->name);
}

int Jvmdi::GetThreadGroupName(jthreadGroup g, char** name) {
    jvmtiThreadGroupInfo gi{};
    *name = nullptr;
    int rc = err(env_->GetThreadGroupInfo(g, &gi));
    if (rc != JVMDI_ERROR_NONE) return rc;
    return copyText(gi.name, name);
}

// The class argument is ignored, here and in the method calls above, because a jmethodID already
// identifies its class. The location is a bytecode index.
int Jvmdi::SetBreakpoint(jclass, jmethodID m, int64_t location) { return err(env_->SetBreakpoint(m, location)); }

int Jvmdi::ClearBreakpoint(jclass, jmethodID m, int64_t location) { return err(env_->ClearBreakpoint(m, location)); }

int Jvmdi::GetMethodClass(jmethodID m, jclass* cls) { return err(env_->GetMethodDeclaringClass(m, cls)); }

// The VM runs fn on the given thread object, which must not have been started yet; arg is passed
// through unchanged and must live as long as fn needs it.
int Jvmdi::RunDebugThread(jthread t, jvmtiStartFunction fn, void* arg, int priority) {
    return err(env_->RunAgentThread(t, fn, arg, priority));
}

// Tag 0 means untagged in JVMTI, so setting 0 removes a tag and GetTag gives 0 for an object
// without one.
int Jvmdi::SetTag(jobject o, int64_t tag) { return err(env_->SetTag(o, tag)); }

int Jvmdi::GetTag(jobject o, int64_t* tag) {
    jlong t = 0;
    int rc = err(env_->GetTag(o, &t));
    *tag = t;
    return rc;
}

}  // namespace vmprobe
