// The natives of the Java class PVCS.VCSClient. Every native first records the
// calling thread's JNI environment. Requests that reach the add-in go through
// the message window onto the thread that ran InitLibrary, except GetIDString,
// which calls the add-in on the calling thread.
#include <jni.h>

#include <algorithm>
#include <iterator>

#include "Bridge.h"
#include "JavaText.h"
#include "ThreadEnvRecord.h"
#include "platform/ConfiguredLibrary.h"

using namespace vcsbridge;

namespace {

// Replaces a global reference of the bridge by one to `object`; false when none can be made.
bool HoldGlobal(JNIEnv* env, jobject& slot, jobject object) {
    if (slot) env->DeleteGlobalRef(slot);
    slot = object ? env->NewGlobalRef(object) : nullptr;
    return slot != nullptr;
}

void DropGlobal(JNIEnv* env, jobject& slot) {
    if (slot) env->DeleteGlobalRef(slot);
    slot = nullptr;
}

// Looks up every callback on the callback object's class into `found`; a
// missing one leaves the VM's error of the first failed look-up pending for the
// caller, after all were tried.
bool LookUpCallbacks(JNIEnv* env, jobject callbacks, jmethodID (&found)[kCallbackCount]) {
    jclass cls = env->GetObjectClass(callbacks);
    jthrowable firstError = nullptr;
    for (int i = 0; i < kCallbackCount; ++i) {
        found[i] = env->GetMethodID(cls, kCallbacks[i].name, kCallbacks[i].signature);
        if (!found[i]) {
            jthrowable error = env->ExceptionOccurred();
            env->ExceptionClear();
            if (!firstError) firstError = error;
        }
    }
    if (firstError) {
        env->Throw(firstError);
        return false;
    }
    return true;
}

MessageWindow* Window() { return TheBridge().window.load(); }

jstring TextResultString(JNIEnv* env, intptr_t text) { return AnsiToJava(env, reinterpret_cast<const char*>(text)); }

// Sends a message when the add-in's client exists; 0 otherwise.
intptr_t SendWhenReady(uint32_t message, intptr_t wParam = 0) {
    MessageWindow* window = Window();
    if (!window || !TheBridge().client.load()) return 0;
    return window->Send(message, wParam);
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_PVCS_VCSClient_InitLibrary(JNIEnv* env, jobject receiver, jobject object,
                                                           jobject callbacks) {
    RecordEnvironment(env);
    Bridge& b = TheBridge();
    std::lock_guard<std::recursive_mutex> lock(b.mutex);
    if (env->GetJavaVM(&b.vm) != JNI_OK) return JNI_FALSE;
    // One window per process: a second InitLibrary fails, as a second
    // registration of the window class does, and leaves the bridge in use as it
    // is (its callbacks are never replaced by another object's, found or not).
    if (b.windowClassRegistered) return JNI_FALSE;
    if (!HoldGlobal(env, b.receiver, receiver) || !HoldGlobal(env, b.object, object) ||
        !HoldGlobal(env, b.callbacks, callbacks))
        return JNI_FALSE;
    jmethodID found[kCallbackCount];
    if (!LookUpCallbacks(env, b.callbacks, found)) return JNI_FALSE;
    std::copy(std::begin(found), std::end(found), std::begin(b.methods));
    b.traceMethod = b.methods[kCbTrace];
    b.windowClassRegistered = true;
    b.window.store(new MessageWindow(&b.client));  // the window belongs to this thread

    std::string error;
    b.addin = platform::LoadConfiguredLibrary("the version-control add-in (twvcs32)", "TW_VCS_ADDIN", "", error);
    if (!b.addin) {
        ReportProblem(error);
        return JNI_FALSE;
    }
    auto* entry = b.addin->Function<AddinEntryFn>(kAddinEntry, error);
    if (!entry) {
        ReportProblem("the version-control add-in '" + b.addin->Path() + "' has no entry " + kAddinEntry);
        return JNI_FALSE;
    }
    ClientInterface* client = entry(TheToolServices());
    b.client.store(client);
    return client ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_PVCS_VCSClient_MessageLoop(JNIEnv* env, jobject) {
    RecordEnvironment(env);
    MessageWindow* window = Window();
    if (!window) return;
    if (!window->OnWindowThread()) {
        ReportProblem("MessageLoop must run on the thread that ran InitLibrary");
        return;
    }
    window->RunLoop();
}

JNIEXPORT jboolean JNICALL Java_PVCS_VCSClient_UnInitLibrary(JNIEnv* env, jobject) {
    RecordEnvironment(env);
    Bridge& b = TheBridge();
    std::lock_guard<std::recursive_mutex> lock(b.mutex);
    DropGlobal(env, b.receiver);
    DropGlobal(env, b.object);
    DropGlobal(env, b.callbacks);
    return JNI_TRUE;
}

JNIEXPORT jstring JNICALL Java_PVCS_VCSClient_GetIDString(JNIEnv* env, jobject) {
    RecordEnvironment(env);
    ClientInterface* client = TheBridge().client.load();
    return TextResultString(env, ClientWindowProc(client, kMsgGetIDString, 0));
}

JNIEXPORT jstring JNICALL Java_PVCS_VCSClient_GetMenuName(JNIEnv* env, jobject) {
    RecordEnvironment(env);
    return TextResultString(env, SendWhenReady(kMsgGetMenuName));
}

JNIEXPORT jint JNICALL Java_PVCS_VCSClient_GetVerbCount(JNIEnv* env, jobject) {
    RecordEnvironment(env);
    return static_cast<jint>(SendWhenReady(kMsgGetVerbCount));
}

JNIEXPORT jstring JNICALL Java_PVCS_VCSClient_GetVerb(JNIEnv* env, jobject, jint index) {
    RecordEnvironment(env);
    return TextResultString(env, SendWhenReady(kMsgGetVerb, index));
}

JNIEXPORT jint JNICALL Java_PVCS_VCSClient_GetVerbState(JNIEnv* env, jobject, jint index) {
    RecordEnvironment(env);
    return static_cast<jint>(SendWhenReady(kMsgGetVerbState, index));
}

JNIEXPORT jboolean JNICALL Java_PVCS_VCSClient_ExecuteVerb(JNIEnv* env, jobject, jint index) {
    RecordEnvironment(env);
    MessageWindow* window = Window();
    if (!window || !TheBridge().client.load()) return JNI_FALSE;
    return window->Post(kMsgExecuteVerb, index) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_PVCS_VCSClient_ProjectChange(JNIEnv* env, jobject) {
    RecordEnvironment(env);
    return static_cast<jint>(SendWhenReady(kMsgProjectChange));
}

JNIEXPORT jint JNICALL Java_PVCS_VCSClient_LoadDesktop(JNIEnv* env, jobject) {
    RecordEnvironment(env);
    return static_cast<jint>(SendWhenReady(kMsgLoadDesktop));
}

JNIEXPORT jint JNICALL Java_PVCS_VCSClient_SaveDesktop(JNIEnv* env, jobject) {
    RecordEnvironment(env);
    return static_cast<jint>(SendWhenReady(kMsgSaveDesktop));
}

}  // extern "C"
