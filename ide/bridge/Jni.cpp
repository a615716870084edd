/*
 * Wraps the JNI calls the bridge uses, taking C++ arguments and strings and turning result codes
 * into exceptions. JniValues converts an argument list into the jvalue array that the "A" variants
 * of the JNI calls expect and owns the Java strings it creates for them. Apart from JniCheck,
 * which looks at a code it is given, nothing here tests for a pending Java exception, so that
 * remains the caller's task.
 */
#include "ide/bridge/Jni.h"

#include "ide/util/TextConv.h"
#include "platform/Dispatcher.h"

namespace bridge {

EJNIException::EJNIException(jint code) : BridgeError(TextOf(code)), code_(code) {}

// The cases are JNI's negative result codes; the general JNI_ERR, -1, falls to the default.
const char* EJNIException::TextOf(jint code) {
    switch (code) {
        case -6: return "Invalid arguments";
        case -5: return "VM already created";
        case -4: return "Not enough memory";
        case -3: return "JNI version error";
        case -2: return "Thread detached from the VM";
        default: return "Unknown error";
    }
}

JniValues::JniValues(JNIEnv* env, std::initializer_list<JniArg> args) : env_(env) {
    values_.reserve(args.size());
    try {
        for (const JniArg& a : args) {
            jvalue v{};
            switch (a.kind) {
                case JniArg::Kind::Int: v.i = std::get<int32_t>(a.value); break;
                case JniArg::Kind::Object: v.l = std::get<jobject>(a.value); break;
                case JniArg::Kind::Boolean: v.z = std::get<bool>(a.value) ? JNI_TRUE : JNI_FALSE; break;
                case JniArg::Kind::Char: v.c = std::get<char16_t>(a.value); break;
                case JniArg::Kind::Double: v.d = std::get<double>(a.value); break;
                case JniArg::Kind::Utf8:
                    v.l = JniNewStringUTF(env, std::get<std::string>(a.value));
                    strings_.push_back(v.l);
                    break;
                case JniArg::Kind::Wide:
                    v.l = JniNewString(env, std::get<std::u16string>(a.value));
                    strings_.push_back(v.l);
                    break;
            }
            // A jvalue carries no type tag, so kinds and order must match the method signature
            // exactly or the VM misreads the arguments.
            values_.push_back(v);
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the strings made
        // so far are released here.
        for (jobject s : strings_) env_->DeleteLocalRef(s);
        throw;
    }
}

JniValues::~JniValues() {
    // An entry is null when the VM could not create the string. Object arguments are not in
    // strings_ and stay with the caller.
    for (jobject s : strings_)
        if (s) env_->DeleteLocalRef(s);
}

void JniCheck(jint code) {
    if (code != 0) throw EJNIException(code);
}

// Answers null with a Java exception pending when the class cannot be found.
jclass JniFindClass(JNIEnv* env, const std::string& name) { return env->FindClass(name.c_str()); }
void JniFatalError(JNIEnv* env, const std::string& text) { env->FatalError(text.c_str()); }

jobject JniNewObject(JNIEnv* env, jclass cls, jmethodID ctor, std::initializer_list<JniArg> args) {
    // Must outlive the call, since its destructor deletes the argument strings. JNI permits
    // DeleteLocalRef while an exception is pending, so this also works after a Java constructor
    // that threw.
    JniValues values(env, args);
    return env->NewObjectA(cls, ctor, values.Get());
}

jmethodID JniGetMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    return env->GetMethodID(cls, name, signature);
}
jmethodID JniGetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature) {
    return env->GetStaticMethodID(cls, name, signature);
}

void JniCallVoidMethod(JNIEnv* env, jobject object, jmethodID method, std::initializer_list<JniArg> args) {
    JniValues values(env, args);
    env->CallVoidMethodA(object, method, values.Get());
}

// The length is passed explicitly, so text needs no terminator and embedded zeros are kept.
jstring JniNewString(JNIEnv* env, std::u16string_view text) {
    return env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
}

jstring JniNewStringUTF(JNIEnv* env, const std::string& text) {
    // NewStringUTF wants modified UTF-8; going through UTF-16 takes any text as it is.
    return JniNewString(env, ide::Utf8ToWide(text));
}

// A null string and an empty one both give an empty result.
std::u16string JniGetString(JNIEnv* env, jstring s) {
    if (!s) return {};
    jsize n = env->GetStringLength(s);
    const jchar* chars = env->GetStringChars(s, nullptr);
    if (!chars) return {};
    // Built from the length because JNI does not promise a terminating zero, and copied before the
    // characters are released.
    std::u16string out(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(n));
    env->ReleaseStringChars(s, chars);
    return out;
}

std::string JniGetUtf8(JNIEnv* env, jstring s) { return ide::WideToUtf8(JniGetString(env, s)); }

// A plain Wait on the main thread would hold up everything posted to it, so there the dispatcher
// does the waiting. Other threads block without a time limit, and the result is 0 either way.
uint32_t WaitForHandlePumping(platform::Event& event) {
    platform::Dispatcher* d = platform::MainDispatcher();
    if (d && d->IsMainThread())
        d->WaitServing(event);
    else
        event.Wait(platform::kInfinite);
    return 0;
}

}  // namespace bridge
