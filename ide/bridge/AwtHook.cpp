/*
 * Calls two static methods of a Java class through JNI, one that arms a window hook and one that
 * asks whether it is still armed. Each call opens its own JniScope, looks the class up afresh and
 * checks the scope after every JNI step that can fail.
 */
#include "ide/bridge/AwtHook.h"

#include "ide/bridge/Jni.h"
#include "ide/bridge/Portal.h"

namespace bridge {

namespace {
constexpr const char* kHookClass = "com/corvane/javaport/AwtWindowHook";

jclass HookClass(JniScope& scope) {
    jclass c = scope->FindClass(kHookClass);
    scope.Check();
    if (!c) throw BridgeError(std::string("Java class not found: ") + kHookClass);
    return c;
}
}  // namespace

void ArmAwtWindowHook(IJniVM* vm, const std::string& windowClass, int32_t style, int32_t exStyle,
                      uint32_t parent) {
    JniScope scope(vm);
    jclass c = HookClass(scope);
    jmethodID arm = scope->GetStaticMethodID(c, "arm", "(Ljava/lang/String;III)V");
    scope.Check();
    jstring name = JniNewStringUTF(scope.env(), windowClass);
    // Java has no unsigned int, so the parent keeps its bits but may change sign: 0x80000001
    // arrives as -2147483647.
    scope->CallStaticVoidMethod(c, arm, name, static_cast<jint>(style), static_cast<jint>(exStyle),
                                static_cast<jint>(parent));
    scope.Check();
}

bool AwtWindowHookArmed(IJniVM* vm) {
    JniScope scope(vm);
    jclass c = HookClass(scope);
    jmethodID armed = scope->GetStaticMethodID(c, "isArmed", "()Z");
    scope.Check();
    jboolean r = scope->CallStaticBooleanMethod(c, armed);
    scope.Check();
    return r != JNI_FALSE;
}

}  // namespace bridge
