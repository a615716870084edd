/*
 * Answers a debugger's requests to read and change values in a stopped VM. execute picks a handler
 * by command number; arguments come from fixed offsets in the request record, and the count and
 * result code go back into it, while values that are read go to the host's stream. Handlers turn
 * the numbers in the record into JNI references through the check methods and the host's tables.
 * Two handle tables are shared: frameHandle and objectHandle fill them, later commands look
 * handles up, and resume empties both, so handles must be obtained again after it.
 */
#include "AgentValues.h"

#include <cstring>

#include "stream/JsRecords.h"
#include "Jvmdi.h"
#include "stream/JvmDbkWire.h"

using namespace jvmdbk;

namespace vmprobe {

// Looks only at the first character and does not validate the rest. A void V or the opening
// bracket of a method signature gives 0, so callers can test the result as a boolean.
char signatureKey(const std::string& sig) {
    if (sig.empty()) return 0;
    switch (sig[0]) {
    case 'Z': case 'B': case 'C': case 'S': case 'I': case 'J': case 'F': case 'D': case 'L': case '[':
        return sig[0];
    default:
        return 0;
    }
}

namespace {

// Splits kinds whose value is a handle from those whose value is raw bits. The setters use it to
// refuse object values, and the array reader to choose element-by-element access.
bool isObjectKey(char k) { return k == 'L' || k == '['; }

// The value word of a primitive: its bits in the low bytes of its width.
template <typename T>
uint64_t bitsOf(T v) {
    // Zeroed first, because the copy fills only sizeof v bytes. On a little-endian machine the
    // float 1.0 gives 0x3F800000 with the upper four bytes 0.
    uint64_t w = 0;
    std::memcpy(&w, &v, sizeof v);
    return w;
}
// Inverse of bitsOf: takes the first sizeof(T) bytes of the word and ignores the rest. It copies
// the bits, where a cast from uint64_t to float would convert the number instead.
template <typename T>
T fromBits(uint64_t w) {
    T v;
    std::memcpy(&v, &w, sizeof v);
    return v;
}

}  // namespace

// ---- handles ----------------------------------------------------------------

uint32_t AgentValues::frameHandle(jthread thread, int depth, jmethodID method) {
    // The counter skips 0 when it wraps: after 0xFFFFFFFF it becomes 0 and is moved to 1. No frame
    // therefore gets handle 0.
    const uint32_t h = nextFrame_++;
    if (nextFrame_ == 0) nextFrame_ = 1;
    frames_[h] = Frame{thread, depth, method};
    return h;
}

// Each object handle owns a global reference, so the references are deleted before the table is
// cleared. The counters are not reset: numbering goes on from the last stop, and a handle kept
// from before the resume finds no entry rather than a different new object.
void AgentValues::resume() {
    JNIEnv* env = host_.jni();
    if (env)
        for (auto& [h, o] : objects_) env->DeleteGlobalRef(o);
    objects_.clear();
    frames_.clear();
}

// Gives an object its handle by way of its JVMTI tag, which saves a search through the whole
// table. An object tagged -5 is looked up as handle 5. The caller keeps ownership of the reference
// it passes in and may delete it afterwards, since the table holds a global one of its own.
uint32_t AgentValues::objectHandle(jobject o) {
    JNIEnv* env = host_.jni();
    // Comparing with null also catches a weak reference whose object has been collected. Null is
    // answered here, before the tag is touched, so callers may pass null elements straight in.
    if (!o || env->IsSameObject(o, nullptr)) return 0;
    jvmtiEnv* ti = host_.jvmti();
    jlong tag = 0;
    // Objects carry the negative handle as their tag (classes of the table
    // carry their positive reference and are not tagged again).
    if (ti->GetTag(o, &tag) == JVMTI_ERROR_NONE && tag < 0 && -tag <= 0xFFFFFFFFll) {
        auto it = objects_.find(static_cast<uint32_t>(-tag));
        // A tag outlives resume, so a number alone proves nothing: the entry must exist and still
        // refer to this very object. If not, the code below hands out a fresh handle.
        if (it != objects_.end() && env->IsSameObject(it->second, o)) return it->first;
    }
    jobject g = env->NewGlobalRef(o);
    // Without a global reference there is nothing to store, so the answer is 0 and no number is
    // used up. Callers test the handle before asking for the runtime class.
    if (!g) return 0;
    const uint32_t h = nextObject_++;
    if (nextObject_ == 0) nextObject_ = 1;
    objects_[h] = g;
    // Replaces no tag or a negative one left by an earlier stop. A positive tag is a class
    // reference and must survive, or the class table would lose its mark.
    if (tag <= 0) ti->SetTag(o, -static_cast<jlong>(h));
    return h;
}

// Returns the table's own global reference, which callers must not delete. Both 0 and an unknown
// handle give null; callers that need to tell them apart compare the handle with 0.
jobject AgentValues::objectOf(uint32_t handle) {
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : it->second;
}

uint32_t AgentValues::runtimeClass(jobject o) {
    JNIEnv* env = host_.jni();
    jclass c = env->GetObjectClass(o);
    uint32_t ref = c ? host_.classRefOf(c) : 0;
    // Deleted at once because this runs once per object in loops over fields and array elements,
    // where local references would otherwise pile up.
    if (c) env->DeleteLocalRef(c);
    return ref;
}

// Resolves class and method separately, then asks the VM which class declares the method, so that
// a valid method id paired with another valid class is refused. Both outputs may be set even when
// the result is an error.
int AgentValues::checkMethod(uint32_t classRef, uint32_t methodId, jclass* cls, jmethodID* m) {
    *cls = host_.classOf(classRef);
    if (!*cls) return JVMDI_ERROR_INVALID_CLASS;
    *m = host_.methodOf(methodId);
    if (!*m) return JVMDI_ERROR_INVALID_METHODID;
    jclass decl = nullptr;
    if (host_.jvmti()->GetMethodDeclaringClass(*m, &decl) != JVMTI_ERROR_NONE) return JVMDI_ERROR_INVALID_METHODID;
    // Two JNI references to one class can have different values, so they are compared with
    // IsSameObject and not with ==.
    const bool same = host_.jni()->IsSameObject(decl, *cls);
    host_.jni()->DeleteLocalRef(decl);
    return same ? JVMDI_ERROR_NONE : JVMDI_ERROR_INVALID_METHODID;
}

// Checks a frame handle twice: against the method recorded when the handle was made, then against
// the method the VM reports now at that depth. The location returned is the current one, which the
// local-variable handlers need to decide what is live.
int AgentValues::checkFrame(uint32_t frame, jmethodID m, Frame* f, int64_t* location) {
    auto it = frames_.find(frame);
    if (it == frames_.end() || it->second.method != m) return JVMDI_ERROR_INVALID_FRAMEID;
    *f = it->second;
    jmethodID now = nullptr;
    JvmdiValues vm(host_.jvmti());
    int rc = vm.GetFrameLocation(f->thread, f->depth, &now, location);
    if (rc != JVMDI_ERROR_NONE) return rc;
    // The thread has moved since the frames were taken.
    return now == m ? JVMDI_ERROR_NONE : JVMDI_ERROR_INVALID_FRAMEID;
}

// Turns a handle into an array and its length, after comparing the element kind with the runtime
// class signature. For "[I" the key must be I, and for "[[I" it must be [. The array is the
// table's global reference, so callers do not delete it.
int AgentValues::checkArray(uint32_t handle, char elementKey, jarray* array, jsize* length) {
    jobject o = objectOf(handle);
    // Handle 0 stands for a null value and gets its own code; any other handle missing from the
    // table is an invalid object.
    if (!o) return handle == 0 ? JVMDI_ERROR_NULL_POINTER : JVMDI_ERROR_INVALID_OBJECT;
    JNIEnv* env = host_.jni();
    jclass c = env->GetObjectClass(o);
    std::string sig;
    JvmdiValues(host_.jvmti()).GetClassSignature(c, sig);
    env->DeleteLocalRef(c);
    // The length test comes first so that the element part taken by substr(1) has at least one
    // character.
    if (sig.size() < 2 || sig[0] != '[') return JVMDI_ERROR_TYPE_MISMATCH;
    // The element kind the kernel names must be the array's.
    if (signatureKey(sig.substr(1)) != elementKey) return JVMDI_ERROR_TYPE_MISMATCH;
    *array = static_cast<jarray>(o);
    *length = env->GetArrayLength(*array);
    return JVMDI_ERROR_NONE;
}

// ---- typed access -----------------------------------------------------------

namespace {

// A field of an object (obj) or a static field of a class (cls), in the
// field's natural width.
uint64_t readField(JNIEnv* env, jobject obj, jclass cls, jfieldID f, char key, jobject* ref) {
    // A null object selects the static accessors, so callers must rule out a null object for an
    // instance field before they get here.
    const bool st = obj == nullptr;
    *ref = nullptr;
    switch (key) {
    case 'Z': return st ? env->GetStaticBooleanField(cls, f) : env->GetBooleanField(obj, f);
    // The cast through the unsigned type keeps the sign from spreading into the upper bytes: a
    // byte of -1 gives 0xFF, not sixty-four set bits. The short, int and long cases below do the
    // same.
    case 'B': return static_cast<uint8_t>(st ? env->GetStaticByteField(cls, f) : env->GetByteField(obj, f));
    case 'C': return st ? env->GetStaticCharField(cls, f) : env->GetCharField(obj, f);
    case 'S': return static_cast<uint16_t>(st ? env->GetStaticShortField(cls, f) : env->GetShortField(obj, f));
    case 'I': return static_cast<uint32_t>(st ? env->GetStaticIntField(cls, f) : env->GetIntField(obj, f));
    case 'J': return static_cast<uint64_t>(st ? env->GetStaticLongField(cls, f) : env->GetLongField(obj, f));
    case 'F': return bitsOf(st ? env->GetStaticFloatField(cls, f) : env->GetFloatField(obj, f));
    case 'D': return bitsOf(st ? env->GetStaticDoubleField(cls, f) : env->GetDoubleField(obj, f));
    // Object kinds return a value word of 0 and hand out a local reference in ref, which the
    // caller converts to a handle and deletes.
    default: *ref = st ? env->GetStaticObjectField(cls, f) : env->GetObjectField(obj, f); return 0;
    }
}

// Counterpart of readField, with the same rule that a null object means static. Each value is cut
// to the field's width, so 0x1FF written to a byte field stores -1. Object kinds fall to the
// default and write nothing; setField refuses them earlier.
void writeField(JNIEnv* env, jobject obj, jclass cls, jfieldID f, char key, uint64_t v) {
    const bool st = obj == nullptr;
    switch (key) {
    // Only the low byte counts and is reduced to 0 or 1: 0x02 stores true, while 0x100 stores
    // false.
    case 'Z': st ? env->SetStaticBooleanField(cls, f, v & 0xFF ? 1 : 0) : env->SetBooleanField(obj, f, v & 0xFF ? 1 : 0); break;
    case 'B': st ? env->SetStaticByteField(cls, f, static_cast<jbyte>(v)) : env->SetByteField(obj, f, static_cast<jbyte>(v)); break;
    case 'C': st ? env->SetStaticCharField(cls, f, static_cast<jchar>(v)) : env->SetCharField(obj, f, static_cast<jchar>(v)); break;
    case 'S': st ? env->SetStaticShortField(cls, f, static_cast<jshort>(v)) : env->SetShortField(obj, f, static_cast<jshort>(v)); break;
    case 'I': st ? env->SetStaticIntField(cls, f, static_cast<jint>(v)) : env->SetIntField(obj, f, static_cast<jint>(v)); break;
    case 'J': st ? env->SetStaticLongField(cls, f, static_cast<jlong>(v)) : env->SetLongField(obj, f, static_cast<jlong>(v)); break;
    case 'F': st ? env->SetStaticFloatField(cls, f, fromBits<float>(v)) : env->SetFloatField(obj, f, fromBits<float>(v)); break;
    case 'D': st ? env->SetStaticDoubleField(cls, f, fromBits<double>(v)) : env->SetDoubleField(obj, f, fromBits<double>(v)); break;
    default: break;
    }
}

}  // namespace

// ---- commands ---------------------------------------------------------------

bool AgentValues::execute(uint32_t cmd, uint8_t* r) {
    // False is returned before the record is touched when the VM interfaces are not available, the
    // same answer as for an unknown command. A command that is served but fails returns true and
    // carries its error in the record.
    if (!host_.jvmti() || !host_.jni()) return false;
    uint32_t count = 0;
    switch (cmd) {
    case CMD_GET_LOCALS: {
        int rc = getLocals(r, &count);
        // The count is stored even when the handler failed; it then tells how many values had
        // reached the stream before the error. The offsets of count and code differ by command,
        // because they follow that command's arguments.
        putU32(r, 0x10, count);
        putU32(r, 0x14, static_cast<uint32_t>(rc));
        return true;
    }
    case CMD_GET_FIELDS: {
        int rc = getFields(r, &count, false);
        putU32(r, 0xC, count);
        putU32(r, 0x10, static_cast<uint32_t>(rc));
        return true;
    }
    case CMD_GET_STATIC_FIELDS: {
        int rc = getFields(r, &count, true);
        putU32(r, 8, count);
        putU32(r, 0xC, static_cast<uint32_t>(rc));
        return true;
    }
    case CMD_GET_ARRAY_LENGTH: {
        uint32_t length = 0;
        int rc = getArrayLength(getU32(r, 0), &length);
        putU32(r, 4, length);
        putU32(r, 8, static_cast<uint32_t>(rc));
        return true;
    }
    case CMD_GET_ARRAY_ELEMENTS: {
        int rc = getArrayElements(r, &count);
        putU32(r, 0x10, count);
        putU32(r, 0x14, static_cast<uint32_t>(rc));
        return true;
    }
    case CMD_GET_STRING_VALUE:
        putU32(r, 4, static_cast<uint32_t>(getStringValue(getU32(r, 0))));
        return true;
    case CMD_SET_LOCAL:
        putU32(r, 0x18, static_cast<uint32_t>(setLocal(r)));
        return true;
    case CMD_SET_FIELD:
        putU32(r, 0x18, static_cast<uint32_t>(setField(r)));
        return true;
    case CMD_SET_ARRAY_ELEMENT:
        putU32(r, 0x18, static_cast<uint32_t>(setArrayElement(r)));
        return true;
    default:
        return false;
    }
}

// GET_LOCALS: one value per variable of the method's table, in table order;
// a variable not live at the frame's location reads 0.
int AgentValues::getLocals(const uint8_t* r, uint32_t* count) {
    // Reset before the checks, so a request that fails early does not leave the previous answer in
    // the stream.
    JsStreamWriter& s = host_.resetStream();
    jclass cls = nullptr;
    jmethodID m = nullptr;
    int rc = checkMethod(getU32(r, 0xC), getU32(r, 8), &cls, &m);
    if (rc != JVMDI_ERROR_NONE) return rc;
    Frame f{};
    int64_t loc = 0;
    rc = checkFrame(getU32(r, 4), m, &f, &loc);
    if (rc != JVMDI_ERROR_NONE) return rc;
    const std::vector<AgentVar>* table = nullptr;
    if (host_.localsOf(getU32(r, 8), m, &table) != JVMDI_ERROR_NONE || !table)
        return JVMDI_ERROR_NONE;  // no variable information: no locals
    JvmdiValues vm(host_.jvmti());
    JNIEnv* env = host_.jni();
    for (const AgentVar& l : *table) {
        JSValueData v;
        // The range is half open: with start 10 and length 5 a variable is live at locations 10 to
        // 14. The sum is done in 64 bits so that it cannot overflow.
        if (loc >= static_cast<int64_t>(l.start) && loc < static_cast<int64_t>(l.start) + l.length) {
            const char key = signatureKey(l.sig);
            switch (key) {
            case 'Z': case 'B': case 'C': case 'S': case 'I': {
                int32_t x = 0;
                rc = vm.GetLocalInt(f.thread, f.depth, l.slot, &x);
                // Passing through uint32_t keeps the upper half of the word 0: an int of -1
                // becomes 0x00000000FFFFFFFF.
                v.value = static_cast<uint32_t>(x);
                break;
            }
            case 'J': {
                int64_t x = 0;
                rc = vm.GetLocalLong(f.thread, f.depth, l.slot, &x);
                v.value = static_cast<uint64_t>(x);
                break;
            }
            case 'F': {
                float x = 0;
                rc = vm.GetLocalFloat(f.thread, f.depth, l.slot, &x);
                v.value = bitsOf(x);
                break;
            }
            case 'D': {
                double x = 0;
                rc = vm.GetLocalDouble(f.thread, f.depth, l.slot, &x);
                v.value = bitsOf(x);
                break;
            }
            case 'L': case '[': {
                jobject o = nullptr;
                rc = vm.GetLocalObject(f.thread, f.depth, l.slot, &o);
                if (rc == JVMDI_ERROR_NONE && o) {
                    v.value = objectHandle(o);
                    // A class reference goes only with L values; for an array just the handle is
                    // sent.
                    if (key == 'L' && v.value) v.classRef = runtimeClass(o);
                    env->DeleteLocalRef(o);
                }
                break;
            }
            default:
                rc = JVMDI_ERROR_TYPE_MISMATCH;
                break;
            }
            // One failed read ends the whole command, and the values already written stay counted.
            if (rc != JVMDI_ERROR_NONE) return rc;
        }
        // Written for variables that are not live as well, so the position in the answer matches
        // the position in the table.
        v.write(s);
        ++*count;
    }
    return JVMDI_ERROR_NONE;
}

// GET_FIELDS / GET_STATIC_FIELDS: static fields from the class, the others
// from the object, in the class's field table order.
int AgentValues::getFields(const uint8_t* r, uint32_t* count, bool staticsOnly) {
    JsStreamWriter& s = host_.resetStream();
    // The two commands lay out their arguments differently: the static form has a thread id at 0
    // and the class at 4, the other has the object at 4 and the class at 8.
    const uint32_t classRef = getU32(r, staticsOnly ? 4 : 8);
    jclass cls = host_.classOf(classRef);
    if (!cls) return JVMDI_ERROR_INVALID_CLASS;
    // The thread is only checked for being known; the reads below do not use it.
    if (staticsOnly && !host_.threadOf(getU32(r, 0))) return JVMDI_ERROR_INVALID_THREAD;
    const std::vector<AgentVar>* table = nullptr;
    int rc = host_.fieldsOf(classRef, cls, &table);
    if (rc != JVMDI_ERROR_NONE || !table) return rc;
    JNIEnv* env = host_.jni();
    jobject obj = nullptr;
    if (!staticsOnly) {
        // An object is demanded only if the table holds at least one instance field. A class with
        // nothing but static fields can be read with object handle 0.
        bool instanceFields = false;
        for (auto& f : *table) instanceFields |= !f.isStatic();
        if (instanceFields) {
            const uint32_t h = getU32(r, 4);
            obj = objectOf(h);
            if (!obj) return h == 0 ? JVMDI_ERROR_NULL_POINTER : JVMDI_ERROR_INVALID_OBJECT;
            // JNI does not check that a field id fits the object it is used on, so this must come
            // before any read. An instance of a subclass passes.
            if (!env->IsInstanceOf(obj, cls)) return JVMDI_ERROR_TYPE_MISMATCH;
        }
    }
    for (auto& f : *table) {
        if (staticsOnly && !f.isStatic()) continue;
        const char key = signatureKey(f.sig);
        if (!key) return JVMDI_ERROR_TYPE_MISMATCH;
        // Constants are read like any static field: JNI reads the value the
        // class's mirror holds and does not initialise the class.
        jobject ref = nullptr;
        JSValueData v;
        // Null is passed for static fields even when an object is at hand, since that is how
        // readField chooses the static accessors.
        v.value = readField(env, f.isStatic() ? nullptr : obj, cls, f.field, key, &ref);
        if (ref) {
            v.value = objectHandle(ref);
            if (key == 'L' && v.value) v.classRef = runtimeClass(ref);
            env->DeleteLocalRef(ref);
        }
        v.write(s);
        ++*count;
    }
    return JVMDI_ERROR_NONE;
}

// Accepts an array of any element kind, unlike checkArray, because this request names no kind. The
// length is left untouched on error, so execute reports the 0 it started with.
int AgentValues::getArrayLength(uint32_t array, uint32_t* length) {
    jobject o = objectOf(array);
    if (!o) return array == 0 ? JVMDI_ERROR_NULL_POINTER : JVMDI_ERROR_INVALID_OBJECT;
    JNIEnv* env = host_.jni();
    jclass c = env->GetObjectClass(o);
    std::string sig;
    JvmdiValues(host_.jvmti()).GetClassSignature(c, sig);
    env->DeleteLocalRef(c);
    if (sig.empty() || sig[0] != '[') return JVMDI_ERROR_TYPE_MISMATCH;
    *length = static_cast<uint32_t>(env->GetArrayLength(static_cast<jarray>(o)));
    return JVMDI_ERROR_NONE;
}

// GET_ARRAY_ELEMENTS: elements [first, end) read as one region.
int AgentValues::getArrayElements(const uint8_t* r, uint32_t* count) {
    JsStreamWriter& s = host_.resetStream();
    const char key = static_cast<char>(r[4]);
    // Wraps the single byte in a string to reuse signatureKey as the list of valid kinds. This
    // rejects a bad kind before the array is looked up.
    if (!signatureKey(std::string(1, key))) return JVMDI_ERROR_ILLEGAL_ARGUMENT;
    jarray a = nullptr;
    jsize length = 0;
    int rc = checkArray(getU32(r, 0), key, &a, &length);
    if (rc != JVMDI_ERROR_NONE) return rc;
    const uint32_t first = getU32(r, 8), end = getU32(r, 0xC);
    // The order matters: with first <= end <= length, both numbers fit a jsize and the difference
    // cannot wrap. For first 2 and end 5 this gives 3 elements from index 2. An empty range, even
    // at the very end, is accepted.
    if (first > end || end > static_cast<uint32_t>(length)) return JVMDI_ERROR_ILLEGAL_ARGUMENT;
    const jsize n = static_cast<jsize>(end - first), at = static_cast<jsize>(first);
    JNIEnv* env = host_.jni();
    if (isObjectKey(key)) {
        // JNI has region calls only for primitive arrays, so objects are fetched singly. A null
        // element is written as value 0 without a class reference.
        for (jsize i = 0; i < n; ++i) {
            jobject e = env->GetObjectArrayElement(static_cast<jobjectArray>(a), at + i);
            JSValueData v;
            v.value = objectHandle(e);
            if (key == 'L' && v.value) v.classRef = runtimeClass(e);
            if (e) env->DeleteLocalRef(e);
            v.write(s);
            ++*count;
        }
        return JVMDI_ERROR_NONE;
    }
    std::vector<uint64_t> words(n);
    // The pointer argument is always null and serves only to name the element type. A buffer of
    // that type is filled by one region call, then each element is widened into a zeroed word, so
    // a byte of -1 becomes 0xFF as in readField.
    auto region = [&](auto* buf, auto get) {
        std::vector<std::remove_pointer_t<decltype(buf)>> tmp(n);
        get(tmp.data());
        for (jsize i = 0; i < n; ++i) {
            uint64_t w = 0;
            std::memcpy(&w, &tmp[i], sizeof tmp[i]);
            words[i] = w;
        }
    };
    switch (key) {
    case 'Z': region((jboolean*)nullptr, [&](jboolean* b) { env->GetBooleanArrayRegion((jbooleanArray)a, at, n, b); }); break;
    case 'B': region((jbyte*)nullptr, [&](jbyte* b) { env->GetByteArrayRegion((jbyteArray)a, at, n, b); }); break;
    case 'C': region((jchar*)nullptr, [&](jchar* b) { env->GetCharArrayRegion((jcharArray)a, at, n, b); }); break;
    case 'S': region((jshort*)nullptr, [&](jshort* b) { env->GetShortArrayRegion((jshortArray)a, at, n, b); }); break;
    case 'I': region((jint*)nullptr, [&](jint* b) { env->GetIntArrayRegion((jintArray)a, at, n, b); }); break;
    case 'J': region((jlong*)nullptr, [&](jlong* b) { env->GetLongArrayRegion((jlongArray)a, at, n, b); }); break;
    case 'F': region((jfloat*)nullptr, [&](jfloat* b) { env->GetFloatArrayRegion((jfloatArray)a, at, n, b); }); break;
    case 'D': region((jdouble*)nullptr, [&](jdouble* b) { env->GetDoubleArrayRegion((jdoubleArray)a, at, n, b); }); break;
    default: return JVMDI_ERROR_ILLEGAL_ARGUMENT;
    }
    // A pending exception would disturb later JNI calls on this thread, so it is cleared and
    // turned into a code. This happens before anything is written, so a failed read leaves the
    // count at 0.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return JVMDI_ERROR_OUT_OF_MEMORY;
    }
    for (uint64_t w : words) {
        JSValueData v;
        v.value = w;
        v.write(s);
        ++*count;
    }
    return JVMDI_ERROR_NONE;
}

// GET_STRING_VALUE: the string's modified UTF-8 text; -1 for anything else.
int AgentValues::getStringValue(uint32_t string) {
    JsStreamWriter& s = host_.resetStream();
    jobject o = objectOf(string);
    if (!o) return -1;
    JNIEnv* env = host_.jni();
    jclass sc = env->FindClass("java/lang/String");
    const bool isString = sc && env->IsInstanceOf(o, sc);
    if (sc) env->DeleteLocalRef(sc);
    if (!isString) {
        // Clears the exception FindClass leaves when it fails; if the object simply is no string,
        // there is nothing pending and the call has no effect.
        env->ExceptionClear();
        return -1;
    }
    const char* text = env->GetStringUTFChars(static_cast<jstring>(o), nullptr);
    if (!text) {
        env->ExceptionClear();
        return -1;
    }
    // The text belongs to the VM until it is released, so it goes to the stream first.
    s.putString(text);
    env->ReleaseStringUTFChars(static_cast<jstring>(o), text);
    return 0;
}

// SET_LOCAL: the first variable of the slot that is live at the frame's
// location; a slot no live variable uses answers "invalid slot".
int AgentValues::setLocal(const uint8_t* r) {
    jclass cls = nullptr;
    jmethodID m = nullptr;
    // The record holds the method id at 4 and the class reference at 8, each four bytes earlier
    // than in the request for reading locals.
    int rc = checkMethod(getU32(r, 8), getU32(r, 4), &cls, &m);
    if (rc != JVMDI_ERROR_NONE) return rc;
    Frame f{};
    int64_t loc = 0;
    rc = checkFrame(getU32(r, 0), m, &f, &loc);
    if (rc != JVMDI_ERROR_NONE) return rc;
    const std::vector<AgentVar>* table = nullptr;
    rc = host_.localsOf(getU32(r, 4), m, &table);
    if (rc != JVMDI_ERROR_NONE || !table) return rc;
    const int32_t slot = static_cast<int32_t>(getU32(r, 0xC));
    const uint64_t value = getU64(r, 0x10);
    JvmdiValues vm(host_.jvmti());
    for (const AgentVar& l : *table) {
        // Several variables can share a slot over different ranges, so the slot number alone does
        // not decide the type; the location must match too.
        if (l.slot != slot || loc < static_cast<int64_t>(l.start) || loc >= static_cast<int64_t>(l.start) + l.length)
            continue;
        switch (signatureKey(l.sig)) {
        // Kinds narrower than int are cut to their width and then extended as Java does: 0xFF
        // becomes -1 for a byte, and 0xFFFF becomes 65535 for a char but -1 for a short.
        case 'Z': return vm.SetLocalInt(f.thread, f.depth, slot, (value & 0xFF) ? 1 : 0);
        case 'B': return vm.SetLocalInt(f.thread, f.depth, slot, static_cast<int8_t>(value));
        case 'C': return vm.SetLocalInt(f.thread, f.depth, slot, static_cast<uint16_t>(value));
        case 'S': return vm.SetLocalInt(f.thread, f.depth, slot, static_cast<int16_t>(value));
        case 'I': return vm.SetLocalInt(f.thread, f.depth, slot, static_cast<int32_t>(value));
        case 'J': return vm.SetLocalLong(f.thread, f.depth, slot, static_cast<int64_t>(value));
        case 'F': return vm.SetLocalFloat(f.thread, f.depth, slot, fromBits<float>(value));
        case 'D': return vm.SetLocalDouble(f.thread, f.depth, slot, fromBits<double>(value));
        default: return JVMDI_ERROR_TYPE_MISMATCH;  // object values cannot be set
        }
    }
    return JVMDI_ERROR_INVALID_SLOT;
}

// SET_FIELD: -1 when the field is not one of the class's.
int AgentValues::setField(const uint8_t* r) {
    const uint32_t classRef = getU32(r, 4), handle = getU32(r, 8);
    jclass cls = host_.classOf(classRef);
    if (!cls) return JVMDI_ERROR_INVALID_CLASS;
    const std::vector<AgentVar>* table = nullptr;
    int rc = host_.fieldsOf(classRef, cls, &table);
    if (rc != JVMDI_ERROR_NONE || !table) return rc;
    const AgentVar* found = nullptr;
    for (const AgentVar& v : *table)
        if (handle != 0 && v.fieldId == handle) found = &v;
    if (!found) return -1;  // not a field of this class
    const AgentVar& f = *found;
    const char key = signatureKey(f.sig);
    // Refused before the object is looked up, so an object-typed field gives a type mismatch
    // whatever object handle was sent.
    if (!key || isObjectKey(key)) return JVMDI_ERROR_TYPE_MISMATCH;
    JNIEnv* env = host_.jni();
    jobject obj = nullptr;
    if (!f.isStatic()) {
        obj = objectOf(getU32(r, 0));
        if (!obj) return getU32(r, 0) == 0 ? JVMDI_ERROR_NULL_POINTER : JVMDI_ERROR_INVALID_OBJECT;
        if (!env->IsInstanceOf(obj, cls)) return JVMDI_ERROR_TYPE_MISMATCH;
    }
    // For a static field obj is still null here, which makes writeField take the static path; the
    // object handle in the record is then ignored.
    writeField(env, obj, cls, f.field, key, getU64(r, 0x10));
    return JVMDI_ERROR_NONE;
}

// SET_ARRAY_ELEMENT: one element, narrowed to the element type.
int AgentValues::setArrayElement(const uint8_t* r) {
    const char key = static_cast<char>(r[4]);
    if (!signatureKey(std::string(1, key))) return JVMDI_ERROR_ILLEGAL_ARGUMENT;
    // Object elements can be read but not set; this leaves only the eight primitive kinds for the
    // switch below.
    if (isObjectKey(key)) return JVMDI_ERROR_TYPE_MISMATCH;
    jarray a = nullptr;
    jsize length = 0;
    int rc = checkArray(getU32(r, 0), key, &a, &length);
    if (rc != JVMDI_ERROR_NONE) return rc;
    const uint32_t index = getU32(r, 8);
    // Compared unsigned, so an index sent as -1 arrives as 0xFFFFFFFF and is refused. An index
    // that passes is below the length and fits a jsize.
    if (index >= static_cast<uint32_t>(length)) return JVMDI_ERROR_ILLEGAL_ARGUMENT;
    const jsize i = static_cast<jsize>(index);
    const uint64_t v = getU64(r, 0x10);
    JNIEnv* env = host_.jni();
    switch (key) {
    // The value goes into a variable of the exact element type because the region call copies from
    // memory, here a region of length 1.
    case 'Z': { jboolean x = (v & 0xFF) ? 1 : 0; env->SetBooleanArrayRegion((jbooleanArray)a, i, 1, &x); break; }
    case 'B': { jbyte x = static_cast<jbyte>(v); env->SetByteArrayRegion((jbyteArray)a, i, 1, &x); break; }
    case 'C': { jchar x = static_cast<jchar>(v); env->SetCharArrayRegion((jcharArray)a, i, 1, &x); break; }
    case 'S': { jshort x = static_cast<jshort>(v); env->SetShortArrayRegion((jshortArray)a, i, 1, &x); break; }
    case 'I': { jint x = static_cast<jint>(v); env->SetIntArrayRegion((jintArray)a, i, 1, &x); break; }
    case 'J': { jlong x = static_cast<jlong>(v); env->SetLongArrayRegion((jlongArray)a, i, 1, &x); break; }
    case 'F': { jfloat x = fromBits<float>(v); env->SetFloatArrayRegion((jfloatArray)a, i, 1, &x); break; }
    case 'D': { jdouble x = fromBits<double>(v); env->SetDoubleArrayRegion((jdoubleArray)a, i, 1, &x); break; }
    default: return JVMDI_ERROR_ILLEGAL_ARGUMENT;
    }
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return JVMDI_ERROR_ILLEGAL_ARGUMENT;
    }
    return JVMDI_ERROR_NONE;
}

}  // namespace vmprobe
