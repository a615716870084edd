// The invocation exports of libjnitwmake.so: the compiler VM that hosts the
// build service in the IDE's process. Its "classes" are C++ objects made by
// class name and called through their dispatchers by method number, with the
// bytes of a call stack crossing in both directions (compiler/javaport/CompilerVM.h).
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "compiler/javaport/CompilerVM.h"
#include "compiler/javaport/ComDispatchProxy.h"
#include "compiler/jipctwmake/IdeBuildSystem_impl.h"
#include "compiler/util/SystemProperties.h"
#include "compiler/util/TraceStreams.h"

// Keeps the one compiler VM of the process and a table of numbered objects in it. The create
// export checks its arguments, applies the options, publishes the VM and installs the IDE's
// callbacks; after that the caller works through the function table. CreateObject turns a class
// name into a handle, Invoke and IdOfName look the handle up, and ReleaseObject drops it. Error
// texts and result bytes leave through the caller's sink. DestroyVM empties the table, after which
// a VM can be created again.
#define TW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using javaport::JavaCallStack;
using javaport::JavaDispatch;

// Derives from the public struct so that the pointer given to the caller can be cast back in each
// table function. The mutex guards the map and the counter, not the running calls.
struct CompilerVM : TwCompilerVM {
    std::mutex lock;
    std::map<uint32_t, std::shared_ptr<JavaDispatch>> objects;
    // Starts at 1 because CreateObject answers 0 for failure.
    uint32_t next = 1;
};

constexpr const char* kTraceLog = "-Xtracelog:";

// Guards gVm. DestroyVM takes this lock first and the VM's own lock second; keep that order
// wherever both are needed.
std::mutex gVmLock;
CompilerVM* gVm = nullptr;

void Sink(void* context, TwBytesSink sink, const std::string& text) {
    if (sink) sink(context, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// Brings both spellings to the slash form: "a.b.C" and "a/b/C" both give "a/b/C".
std::string Dotted(std::string name) {
    for (char& c : name)
        if (c == '.') c = '/';
    return name;
}

// The classes this VM can make, each wrapped in its dispatcher.
std::shared_ptr<JavaDispatch> MakeObject(const std::string& className) {
    if (Dotted(className) == jipctwmake::IdeBuildSystem_impl::kClassName)
        return std::make_shared<jipctwmake::portal::IdeBuildSystem_JavaDispatch>(
            std::make_shared<jipctwmake::IdeBuildSystem_impl>());
    return nullptr;
}

// Answers a shared pointer, so an object released by another thread during a call lives until that
// call ends. The lock is gone by the time the caller uses the object.
std::shared_ptr<JavaDispatch> Find(TwCompilerVM* vm, uint32_t object) {
    auto* v = static_cast<CompilerVM*>(vm);
    std::lock_guard<std::mutex> guard(v->lock);
    auto it = v->objects.find(object);
    return it == v->objects.end() ? nullptr : it->second;
}

uint32_t CreateObject(TwCompilerVM* vm, const char* className, void* sinkContext, TwBytesSink sink) {
    auto* v = static_cast<CompilerVM*>(vm);
    std::string name = className ? className : "";
    std::shared_ptr<JavaDispatch> d;
    try {
        // The object is made before the lock is taken, so a slow or failing constructor neither
        // blocks other handles nor uses up a number.
        d = MakeObject(name);
    } catch (const std::exception& e) {
        Sink(sinkContext, sink, e.what());
        return 0;
    }
    if (!d) {
        Sink(sinkContext, sink, "java.lang.ClassNotFoundException: " + name);
        return 0;
    }
    std::lock_guard<std::mutex> guard(v->lock);
    uint32_t h = v->next++;
    v->objects.emplace(h, std::move(d));
    return h;
}

int32_t Invoke(TwCompilerVM* vm, uint32_t object, int32_t method, const uint8_t* stack, int32_t length,
               void* sinkContext, TwBytesSink sink) {
    auto d = Find(vm, object);
    if (!d) {
        Sink(sinkContext, sink, "JavaPort: stale or unknown handle");
        return TW_VM_ERR;
    }
    JavaCallStack s;
    // A null or empty stack is a call without arguments, such as doStart.
    if (stack && length > 0) s.assign(stack, size_t(length));
    try {
        // Only a failure to take the arguments throws out of here. A failure of the method itself
        // is written into the stack, so it travels back with TW_VM_OK.
        d->invoke(method, s);
    } catch (...) {
        // Taking the arguments failed: the pending exception of the call.
        Sink(sinkContext, sink, javaport::FailureText(std::current_exception()));
        return TW_VM_ERR;
    }
    if (sink) sink(sinkContext, s.bytes().data(), int32_t(s.bytes().size()));
    return TW_VM_OK;
}

int32_t IdOfName(TwCompilerVM* vm, uint32_t object, const char* name) {
    auto d = Find(vm, object);
    return d && name ? d->idOfName(name) : 0;
}

void ReleaseObject(TwCompilerVM* vm, uint32_t object) {
    auto* v = static_cast<CompilerVM*>(vm);
    // Declared before the guard and so destroyed after it: the object's destructor runs with the
    // lock already released.
    std::shared_ptr<JavaDispatch> gone;
    std::lock_guard<std::mutex> guard(v->lock);
    auto it = v->objects.find(object);
    if (it == v->objects.end()) return;
    gone = std::move(it->second);
    v->objects.erase(it);
}

int32_t DestroyVM(TwCompilerVM* vm) {
    std::lock_guard<std::mutex> guard(gVmLock);
    // The pointer is only compared, not followed, so null or a VM already destroyed gets
    // TW_VM_EINVAL.
    if (vm != gVm || !gVm) return TW_VM_EINVAL;
    {
        // The objects are swapped out under the VM's lock but destroyed after it is released, at
        // the end of the outer block.
        std::map<uint32_t, std::shared_ptr<JavaDispatch>> objects;
        {
            std::lock_guard<std::mutex> g(gVm->lock);
            objects.swap(gVm->objects);
        }
        // Dropping the objects gives their IDE references back.
    }
    // Must follow the block above, because the objects dropped there still need the callbacks to
    // release their IDE references.
    javaport::SetIdeCallbacks(nullptr);
    std::string error;
    compiler::RedirectTraces("", error);
    delete gVm;
    gVm = nullptr;
    return TW_VM_OK;
}

// Filled by position, so the entries must stay in the member order of TwCompilerVMFunctions.
const TwCompilerVMFunctions kFunctions = {&CreateObject, &Invoke, &IdOfName, &ReleaseObject, &DestroyVM};

}  // namespace

TW_EXPORT int32_t JNI_CreateCompilerVM(TwCompilerVM** vm, const TwCompilerVMInitArgs* args) {
    if (!vm || !args) return TW_VM_EINVAL;
    *vm = nullptr;
    if (args->version != TW_COMPILER_VM_VERSION_1) return TW_VM_EVERSION;
    if (!args->ide || !args->ide->adopt || !args->ide->invoke || !args->ide->release) return TW_VM_EINVAL;
    std::lock_guard<std::mutex> guard(gVmLock);
    // Checked before the options are read, so a refused second create changes neither the
    // properties nor the trace log.
    if (gVm) return TW_VM_EEXIST;
    for (int32_t i = 0; i < args->nOptions && args->options; ++i) {
        const char* o = args->options[i];
        if (o && std::strncmp(o, kTraceLog, std::strlen(kTraceLog)) == 0) {
            // A log that cannot be opened leaves the traces on the standard streams.
            std::string error;
            compiler::RedirectTraces(o + std::strlen(kTraceLog), error);
            continue;
        }
        // Other options, such as "-Xmx64m", are ignored rather than refused.
        if (!o || std::strncmp(o, "-D", 2) != 0) continue;
        std::string kv(o + 2);
        size_t eq = kv.find('=');
        // "-Dk=v" sets k to "v" and "-Dk" sets k to an empty text, while "-D=v" has no key and is
        // skipped.
        if (eq == 0) continue;
        compiler::SystemProperties::set(kv.substr(0, eq), eq == std::string::npos ? std::string() : kv.substr(eq + 1));
    }
    gVm = new CompilerVM();
    gVm->functions = &kFunctions;
    javaport::SetIdeCallbacks(args->ide);
    *vm = gVm;
    return TW_VM_OK;
}

TW_EXPORT int32_t JNI_GetCreatedCompilerVMs(TwCompilerVM** vms, int32_t capacity, int32_t* count) {
    std::lock_guard<std::mutex> guard(gVmLock);
    // The count is 1 for a live VM even if vms is null or capacity is 0, so a caller can ask for
    // the count alone.
    if (count) *count = gVm ? 1 : 0;
    if (gVm && vms && capacity > 0) vms[0] = gVm;
    return TW_VM_OK;
}
