// The natives of the Java classes com/corvane/javaport/JavaCallStackProxy and
// com/corvane/javaport/ComDispatchProxy. The IDE hosts the VM, so they live in
// the IDE process and are registered with the VM right after it starts.
#pragma once

#include <jni.h>

namespace bridge {

// Registers the natives; throws BridgeError when a class or method is missing.
void RegisterJnivaneNatives(JNIEnv* env);

}  // namespace bridge
