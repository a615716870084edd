/*
 * Backs two Java proxy classes with native methods that push and pop values on call stacks and
 * that call dispatch objects of the IDE. Java holds stacks and dispatches only as integer handles,
 * so a native first resolves its handle to a counted object and throws BridgeError if that fails;
 * Done alone accepts a dead handle. A Java caller creates a stack from a dispatch, pushes
 * arguments, invokes, pops the results from the same stack and then clears it. Between creation
 * and clearing, g_heldByJava owns the reference that keeps the stack and its handle alive. Native
 * bodies run inside Guarded, which also decides what Java sees on failure.
 */
#include "ide/bridge/jnivane/Natives.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "ide/bridge/CallStack.h"
#include "ide/bridge/Handles.h"
#include "ide/bridge/Jni.h"
#include "platform/Abort.h"

namespace bridge {

namespace {

// Stacks that Java made through createStack hold one reference until clearStack.
std::mutex g_heldMutex;
// Keyed by the stack's own handle. The mutex is needed because natives can be entered from several
// Java threads at once.
std::map<uint32_t, ComPtr<IJavaCallStack>> g_heldByJava;

// No C++ exception may cross into the VM: a failure becomes a Java exception.
template <class R, class F>
R Guarded(JNIEnv* env, R fallback, F&& body) {
    // ThrowNew only marks an exception as pending and returns, so control still reaches the
    // fallback below. Java discards that value, because the pending exception is raised as soon as
    // the native returns.
    try {
        return body();
    } catch (const platform::SilentAbort&) {
        env->ThrowNew(env->FindClass("java/lang/RuntimeException"), "JavaPort: the operation was aborted");
    } catch (const std::exception& e) {
        // The body may have failed because a JNI call already left a Java exception pending. That
        // one is kept, since it names the real cause and FindClass must not be called while an
        // exception is pending.
        if (!env->ExceptionCheck()) env->ThrowNew(env->FindClass("java/lang/RuntimeException"), e.what());
    } catch (...) {
        env->ThrowNew(env->FindClass("java/lang/RuntimeException"), "JavaPort: unknown failure");
    }
    return fallback;
}

// Returns a counted reference, so the stack outlives the native's use of it even if another thread
// clears the same handle meanwhile.
ComPtr<IJavaCallStack> Stack(jint handle) {
    ComPtr<IJavaCallStack> s = TJavaCallStack::FromHandle(static_cast<uint32_t>(handle));
    if (!s) throw BridgeError(std::string(texts::kPrefix) + texts::kStaleHandle);
    return s;
}

ComPtr<IComDispatch> Dispatch(jint handle) {
    ComPtr<IComDispatch> d;
    // The table stores untyped pointers, so this cast and the one in Done must both name
    // IComDispatch, the type the entry was added with. The pointer goes into a ComPtr inside the
    // callback and is not used bare after the visit.
    DispatchHandles().Visit(static_cast<uint32_t>(handle), [&](void* v) { d = static_cast<IComDispatch*>(v); });
    if (!d) throw BridgeError(std::string(texts::kPrefix) + texts::kStaleHandle);
    return d;
}

// ---- JavaCallStackProxy ---------------------------------------------------------------

void JNICALL PushInt(JNIEnv* env, jclass, jint h, jint v) {
    // The lambda returns 0 only because Guarded needs a value to pass on; natives without a result
    // drop it.
    Guarded(env, 0, [&] { Stack(h)->PushInt(v); return 0; });
}
void JNICALL PushDate(JNIEnv* env, jclass, jint h, jdouble v) {
    Guarded(env, 0, [&] { Stack(h)->PushDouble(v); return 0; });
}
void JNICALL PushString(JNIEnv* env, jclass, jint h, jstring v) {
    Guarded(env, 0, [&] { Stack(h)->PushWideString(JniGetString(env, v)); return 0; });
}
void JNICALL PushObject(JNIEnv* env, jclass, jint h, jobject v) {
    Guarded(env, 0, [&] {
        auto s = Stack(h);
        // GetObjectClass needs a real object, so null is pushed with a null class.
        jclass cls = v ? env->GetObjectClass(v) : nullptr;
        s->PushObject(v, cls);
        if (cls) env->DeleteLocalRef(cls);
        return 0;
    });
}
void JNICALL PushBytes(JNIEnv* env, jclass, jint h, jbyteArray v) {
    Guarded(env, 0, [&] {
        auto s = Stack(h);
        // A null array is pushed as an item of length zero, so the popping side cannot tell it
        // from an empty one.
        jsize n = v ? env->GetArrayLength(v) : 0;
        std::vector<jbyte> bytes(static_cast<std::size_t>(n));
        if (n) env->GetByteArrayRegion(v, 0, n, bytes.data());
        s->PushBytes(bytes.data(), n);
        return 0;
    });
}
jint JNICALL PopInt(JNIEnv* env, jclass, jint h) {
    return Guarded(env, jint(0), [&] { return Stack(h)->PopInt(); });
}
jdouble JNICALL PopDate(JNIEnv* env, jclass, jint h) {
    return Guarded(env, jdouble(0), [&] { return Stack(h)->PopDouble(); });
}
jstring JNICALL PopString(JNIEnv* env, jclass, jint h) {
    return Guarded(env, jstring(nullptr), [&] { return JniNewString(env, Stack(h)->PopWideString()); });
}
jobject JNICALL PopObject(JNIEnv* env, jclass, jint h) {
    return Guarded(env, jobject(nullptr), [&] {
        jobject g = Stack(h)->PopObject();
        // Java gets a new local reference, so what it receives does not depend on how long the
        // stack keeps its own.
        return g ? env->NewLocalRef(g) : nullptr;
    });
}
jbyteArray JNICALL PopBytes(JNIEnv* env, jclass, jint h) {
    return Guarded(env, jbyteArray(nullptr), [&] {
        auto s = Stack(h);
        // The stored length can be -1. It is raised to 0 here, so such an item reaches Java as an
        // empty array; the pop below still has to run to move past it.
        jint n = std::max(0, s->PeekBytesLength());
        std::vector<jbyte> bytes(static_cast<std::size_t>(n));
        s->PopBytes(bytes.data(), n);
        // NewByteArray returns null with an OutOfMemoryError pending, and null is then returned
        // without touching the array.
        jbyteArray a = env->NewByteArray(n);
        if (a && n) env->SetByteArrayRegion(a, 0, n, bytes.data());
        return a;
    });
}
void JNICALL PopBytesInto(JNIEnv* env, jclass, jint h, jbyteArray into) {
    Guarded(env, 0, [&] {
        auto s = Stack(h);
        jsize capacity = into ? env->GetArrayLength(into) : 0;
        std::vector<jbyte> bytes(static_cast<std::size_t>(capacity));
        // The length must be read before the pop, which moves past the item.
        jint n = std::max(0, s->PeekBytesLength());
        // The array's capacity is passed, not n, so an item that does not fit throws here and
        // Java's array stays untouched. A 3-byte item fails for a 2-byte array; in a 5-byte array
        // it fills the first three and leaves the last two as they were. This also means into is
        // not null whenever n is above zero.
        s->PopBytes(bytes.data(), capacity);
        if (n) env->SetByteArrayRegion(into, 0, n, bytes.data());
        return 0;
    });
}
void JNICALL CallFailed(JNIEnv* env, jclass, jint h) {
    // Discards what was pushed so far and leaves the failure tag, so an error text has to be
    // pushed after this call.
    Guarded(env, 0, [&] { Stack(h)->CallFailed(); return 0; });
}

// ---- ComDispatchProxy -----------------------------------------------------------------

jint JNICALL IdOfName(JNIEnv* env, jclass, jint d, jstring name) {
    return Guarded(env, jint(0), [&] { return Dispatch(d)->IdOfName(JniGetUtf8(env, name)); });
}
void JNICALL Invoke(JNIEnv* env, jclass, jint d, jint method, jint s) {
    Guarded(env, 0, [&] {
        auto dispatch = Dispatch(d);
        // The temporary ComPtr from Stack lives until the end of the full expression, so the raw
        // pointer stays valid for the whole call.
        dispatch->Invoke(method, Stack(s).Get());
        return 0;
    });
}
void JNICALL Done(JNIEnv* env, jclass, jint d) {
    Guarded(env, 0, [&] {
        // Remove hands the pointer out once and null after that, so a second Done for the same
        // handle releases nothing. The handle is gone before the release, so no lookup can find an
        // object that is being destroyed.
        if (void* v = DispatchHandles().Remove(static_cast<uint32_t>(d))) static_cast<IComDispatch*>(v)->Release();
        return 0;
    });
}
jint JNICALL CreateStack(JNIEnv* env, jclass, jint d) {
    return Guarded(env, jint(0), [&] {
        ComPtr<IJavaCallStack> s = Dispatch(d)->NewCallStack();
        // Handle belongs to the concrete class and not to the interface, hence the cast.
        auto* stack = dynamic_cast<TJavaCallStack*>(s.Get());
        if (!stack) throw BridgeError(std::string(texts::kPrefix) + "not a call stack of this process");
        // Read before s is moved into the map.
        uint32_t handle = stack->Handle();
        std::lock_guard<std::mutex> lock(g_heldMutex);
        g_heldByJava[handle] = std::move(s);
        return static_cast<jint>(handle);
    });
}
void JNICALL ClearStack(JNIEnv* env, jclass, jint d, jint s) {
    Guarded(env, 0, [&] {
        auto dispatch = Dispatch(d);
        // Runs first, while the map still holds its reference. If either handle is stale, this
        // throws and the map is left alone.
        dispatch->ClearCallStack(Stack(s).Get());
        // Declared outside the locked block so that the last release, and with it the stack's
        // destructor, cannot run under g_heldMutex, which is not recursive.
        ComPtr<IJavaCallStack> held;
        {
            std::lock_guard<std::mutex> lock(g_heldMutex);
            auto it = g_heldByJava.find(static_cast<uint32_t>(s));
            if (it != g_heldByJava.end()) {
                held = std::move(it->second);
                g_heldByJava.erase(it);
            }
        }
        return 0;  // held goes here, outside the lock
    });
}

// The cast to void* hides the function's type from the compiler, so a signature string that
// disagrees with its function is not noticed at build time. Change both together.
#define TW_NATIVE(name, sig, fn) JNINativeMethod{const_cast<char*>(name), const_cast<char*>(sig), reinterpret_cast<void*>(fn)}

void Register(JNIEnv* env, const char* className, const std::vector<JNINativeMethod>& methods) {
    jclass cls = env->FindClass(className);
    if (!cls || env->RegisterNatives(cls, methods.data(), static_cast<jint>(methods.size())) != 0) {
        // The failed JNI call leaves an exception pending. It is printed and cleared first, so
        // that the VM can be used again after the BridgeError.
        env->ExceptionDescribe();
        env->ExceptionClear();
        if (cls) env->DeleteLocalRef(cls);
        throw BridgeError(std::string("cannot register the natives of ") + className +
                          " (is the bridge's jar on the class path?)");
    }
    env->DeleteLocalRef(cls);
}

}  // namespace

void RegisterJnivaneNatives(JNIEnv* env) {
    Register(env, "com/corvane/javaport/JavaCallStackProxy",
             {TW_NATIVE("nPushInt", "(II)V", PushInt), TW_NATIVE("nPushDate", "(ID)V", PushDate),
              TW_NATIVE("nPushString", "(ILjava/lang/String;)V", PushString),
              TW_NATIVE("nPushObject", "(ILjava/lang/Object;)V", PushObject),
              TW_NATIVE("nPushBytes", "(I[B)V", PushBytes), TW_NATIVE("nPopInt", "(I)I", PopInt),
              TW_NATIVE("nPopDate", "(I)D", PopDate), TW_NATIVE("nPopString", "(I)Ljava/lang/String;", PopString),
              TW_NATIVE("nPopObject", "(I)Ljava/lang/Object;", PopObject), TW_NATIVE("nPopBytes", "(I)[B", PopBytes),
              TW_NATIVE("nPopBytesInto", "(I[B)V", PopBytesInto), TW_NATIVE("nCallFailed", "(I)V", CallFailed)});
    Register(env, "com/corvane/javaport/ComDispatchProxy",
             {TW_NATIVE("nIdOfName", "(ILjava/lang/String;)I", IdOfName), TW_NATIVE("nInvoke", "(III)V", Invoke),
              TW_NATIVE("nDone", "(I)V", Done), TW_NATIVE("nCreateStack", "(I)I", CreateStack),
              TW_NATIVE("nClearStack", "(II)V", ClearStack)});
}

}  // namespace bridge
