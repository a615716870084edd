// A thin layer over the JNI function table that every JNI user of the IDE goes
// through: JNI result codes as exceptions, typed argument lists, one-line
// wrappers, and the main thread's wait that keeps serving sent calls.
#pragma once

#include <jni.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "ide/bridge/Interfaces.h"
#include "platform/Sync.h"

namespace bridge {

// A JNI result code as an exception.
class EJNIException : public BridgeError {
public:
    explicit EJNIException(jint code);
    jint Code() const { return code_; }
    static const char* TextOf(jint code);

private:
    jint code_;
};

// One element of a typed argument list.
struct JniArg {
    enum class Kind { Int, Object, Boolean, Char, Double, Utf8, Wide };
    JniArg(int32_t v) : kind(Kind::Int), value(v) {}
    JniArg(jobject v) : kind(Kind::Object), value(v) {}
    JniArg(bool v) : kind(Kind::Boolean), value(v) {}
    JniArg(char16_t v) : kind(Kind::Char), value(v) {}
    JniArg(double v) : kind(Kind::Double), value(v) {}
    JniArg(const char* v) : kind(Kind::Utf8), value(std::string(v ? v : "")) {}
    JniArg(std::string v) : kind(Kind::Utf8), value(std::move(v)) {}
    JniArg(std::u16string v) : kind(Kind::Wide), value(std::move(v)) {}
    Kind kind;
    std::variant<int32_t, jobject, bool, char16_t, double, std::string, std::u16string> value;
};

// The JNI values of a list; the Java strings it made are deleted with it.
class JniValues {
public:
    JniValues(JNIEnv* env, std::initializer_list<JniArg> args);
    ~JniValues();
    JniValues(const JniValues&) = delete;
    JniValues& operator=(const JniValues&) = delete;
    // Null for an empty list.
    const jvalue* Get() const { return values_.empty() ? nullptr : values_.data(); }
    std::size_t Size() const { return values_.size(); }

private:
    JNIEnv* env_;
    std::vector<jvalue> values_;
    std::vector<jobject> strings_;
};

void JniCheck(jint code);
jclass JniFindClass(JNIEnv* env, const std::string& name);
void JniFatalError(JNIEnv* env, const std::string& text);
jobject JniNewObject(JNIEnv* env, jclass cls, jmethodID ctor, std::initializer_list<JniArg> args);
jmethodID JniGetMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature);
jmethodID JniGetStaticMethodID(JNIEnv* env, jclass cls, const char* name, const char* signature);
void JniCallVoidMethod(JNIEnv* env, jobject object, jmethodID method, std::initializer_list<JniArg> args);
jstring JniNewString(JNIEnv* env, std::u16string_view text);
jstring JniNewStringUTF(JNIEnv* env, const std::string& text);
// The characters of a Java string, all of them (UTF-16, nothing narrowed).
std::u16string JniGetString(JNIEnv* env, jstring s);
// The same as UTF-8 text.
std::string JniGetUtf8(JNIEnv* env, jstring s);

// The main thread waits for event while serving sent calls (other threads'
// synchronous main-thread calls proceed); any other thread simply waits.
// Answers 0 (an event has no exit code).
uint32_t WaitForHandlePumping(platform::Event& event);

}  // namespace bridge
