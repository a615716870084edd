// The JVMDI value services the agent's value commands call, given over JVMTI:
// the location of a frame, its typed locals, a class's signature. Texts come
// back as strings; JVMTI's buffers are freed at once. Codes are JVMDI codes.
#pragma once

#include <jvmti.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vmprobe {

// JVMDI codes of value access.
enum JvmdiValueError : int {
    JVMDI_ERROR_CLASS_NOT_PREPARED = 22,
    JVMDI_ERROR_INVALID_FIELDID = 25,
    JVMDI_ERROR_INVALID_FRAMEID = 30,
    JVMDI_ERROR_NO_MORE_FRAMES = 31,
    JVMDI_ERROR_OPAQUE_FRAME = 32,
    JVMDI_ERROR_TYPE_MISMATCH = 34,
    JVMDI_ERROR_INVALID_SLOT = 35,
    JVMDI_ERROR_NULL_POINTER = 100,
    JVMDI_ERROR_ILLEGAL_ARGUMENT = 103,
    JVMDI_ERROR_INVALID_OBJECT = 20,
};

class JvmdiValues {
public:
    explicit JvmdiValues(jvmtiEnv* env) : env_(env) {}

    int GetFrameLocation(jthread t, int depth, jmethodID* m, int64_t* location);
    int GetLocalInt(jthread t, int depth, int slot, int32_t* v);
    int GetLocalLong(jthread t, int depth, int slot, int64_t* v);
    int GetLocalFloat(jthread t, int depth, int slot, float* v);
    int GetLocalDouble(jthread t, int depth, int slot, double* v);
    // A local reference (the caller deletes it).
    int GetLocalObject(jthread t, int depth, int slot, jobject* v);
    int SetLocalInt(jthread t, int depth, int slot, int32_t v);
    int SetLocalLong(jthread t, int depth, int slot, int64_t v);
    int SetLocalFloat(jthread t, int depth, int slot, float v);
    int SetLocalDouble(jthread t, int depth, int slot, double v);
    int GetClassSignature(jclass cls, std::string& sig);

private:
    static int err(jvmtiError e);
    void free(void* p) { if (p) env_->Deallocate(static_cast<unsigned char*>(p)); }
    jvmtiEnv* env_;
};

}  // namespace vmprobe
