#include "JvmdiValues.h"

namespace vmprobe {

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

int JvmdiValues::GetLocalVariableTable(jmethodID m, std::vector<JvmdiLocal>& out) {
    out.clear();
    jint n = 0;
    jvmtiLocalVariableEntry* t = nullptr;
    int rc = err(env_->GetLocalVariableTable(m, &n, &t));
    if (rc != 0) return rc;
    for (jint i = 0; i < n; ++i) {
        JvmdiLocal l;
        l.start = t[i].start_location;
        l.length = t[i].length;
        l.name = t[i].name ? t[i].name : "";
        l.sig = t[i].signature ? t[i].signature : "";
        l.slot = t[i].slot;
        out.push_back(std::move(l));
        free(t[i].name);
        free(t[i].signature);
        free(t[i].generic_signature);
    }
    free(t);
    return 0;
}

int JvmdiValues::GetClassFields(jclass cls, std::vector<JvmdiField>& out) {
    out.clear();
    jint n = 0;
    jfieldID* ids = nullptr;
    int rc = err(env_->GetClassFields(cls, &n, &ids));
    if (rc != 0) return rc;
    for (jint i = 0; i < n; ++i) {
        JvmdiField f;
        f.id = ids[i];
        char *name = nullptr, *sig = nullptr, *gen = nullptr;
        // A field whose name cannot be read keeps empty texts.
        if (env_->GetFieldName(cls, ids[i], &name, &sig, &gen) == JVMTI_ERROR_NONE) {
            f.name = name ? name : "";
            f.sig = sig ? sig : "";
        }
        free(name);
        free(sig);
        free(gen);
        jint mods = 0;
        env_->GetFieldModifiers(cls, ids[i], &mods);
        f.modifiers = mods;
        out.push_back(std::move(f));
    }
    free(ids);
    return 0;
}

int JvmdiValues::GetImplementedInterfaces(jclass cls, std::vector<jclass>& out) {
    out.clear();
    jint n = 0;
    jclass* list = nullptr;
    int rc = err(env_->GetImplementedInterfaces(cls, &n, &list));
    if (rc != 0) return rc;
    out.assign(list, list + n);
    free(list);
    return 0;
}

int JvmdiValues::GetClassSignature(jclass cls, std::string& sig) {
    char *s = nullptr, *gen = nullptr;
    int rc = err(env_->GetClassSignature(cls, &s, &gen));
    sig = s ? s : "";
    free(s);
    free(gen);
    return rc;
}

}  // namespace vmprobe
