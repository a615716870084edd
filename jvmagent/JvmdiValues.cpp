/*
 * Passes value requests through to JVMTI and turns every result into one set of codes by way of
 * err. Scalar getters read into a zeroed local of the JNI type and copy it out even on failure, so
 * the out parameter is set in each case and only the returned code tells whether it counts.
 */
#include "JvmdiValues.h"

namespace vmprobe {

// A native method shares 101 with absent debug information; other errors keep their number, so an
// invalid slot stays 35.
int JvmdiValues::err(jvmtiError e) {
    switch (e) {
    case JVMTI_ERROR_NONE: return 0;
    case JVMTI_ERROR_NATIVE_METHOD:
    case JVMTI_ERROR_ABSENT_INFORMATION: return 101;
    default: return static_cast<int>(e);  // JVMTI kept JVMDI's numbers
    }
}

int JvmdiValues::GetFrameLocation(jthread t, int depth, jmethodID* m, int64_t* location) {
    jlocation loc = 0;
    int rc = err(env_->GetFrameLocation(t, depth, m, &loc));
    *location = loc;
    return rc;
}

int JvmdiValues::GetLocalInt(jthread t, int depth, int slot, int32_t* v) {
    jint x = 0;
    int rc = err(env_->GetLocalInt(t, depth, slot, &x));
    *v = x;
    return rc;
}
int JvmdiValues::GetLocalLong(jthread t, int depth, int slot, int64_t* v) {
    jlong x = 0;
    int rc = err(env_->GetLocalLong(t, depth, slot, &x));
    *v = x;
    return rc;
}
int JvmdiValues::GetLocalFloat(jthread t, int depth, int slot, float* v) {
    jfloat x = 0;
    int rc = err(env_->GetLocalFloat(t, depth, slot, &x));
    *v = x;
    return rc;
}
int JvmdiValues::GetLocalDouble(jthread t, int depth, int slot, double* v) {
    jdouble x = 0;
    int rc = err(env_->GetLocalDouble(t, depth, slot, &x));
    *v = x;
    return rc;
}
// Cleared first, so the caller's pointer starts from null.
int JvmdiValues::GetLocalObject(jthread t, int depth, int slot, jobject* v) {
    *v = nullptr;
    return err(env_->GetLocalObject(t, depth, slot, v));
}
int JvmdiValues::SetLocalInt(jthread t, int depth, int slot, int32_t v) {
    return err(env_->SetLocalInt(t, depth, slot, v));
}
int JvmdiValues::SetLocalLong(jthread t, int depth, int slot, int64_t v) {
    return err(env_->SetLocalLong(t, depth, slot, v));
}
int JvmdiValues::SetLocalFloat(jthread t, int depth, int slot, float v) {
    return err(env_->SetLocalFloat(t, depth, slot, v));
}
int JvmdiValues::SetLocalDouble(jthread t, int depth, int slot, double v) {
    return err(env_->SetLocalDouble(t, depth, slot, v));
}

int JvmdiValues::GetClassSignature(jclass cls, std::string& sig) {
    char *s = nullptr, *gen = nullptr;
    int rc = err(env_->GetClassSignature(cls, &s, &gen));
    // This free is the class's own member: it returns both buffers to JVMTI and skips null.
    sig = s ? s : "";
    free(s);
    free(gen);
    return rc;
}

}  // namespace vmprobe
