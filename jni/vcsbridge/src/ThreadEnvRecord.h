// The JNI environment of each thread that has called a native of the bridge,
// kept per thread so that ToolServices slots, which the add-in calls without
// one, find the environment of the thread they run on.
#pragma once

#include <jni.h>

#include <cstdint>

namespace vcsbridge {

constexpr uint32_t kThreadEnvTag = 0xBABEFACE;

struct ThreadEnvRecord {
    uint32_t tag = kThreadEnvTag;  // 0 once the record is given up
    JNIEnv* env = nullptr;
};

// The first step of every native: keeps env as this thread's environment.
// False when the thread's record already held it.
bool RecordEnvironment(JNIEnv* env);

// This thread's recorded environment; null on a thread that never called a native.
JNIEnv* RecordedEnvironment();

}  // namespace vcsbridge
