// The Java VM hosted inside a test program, for tests of native-method
// libraries that Java code loads. One VM per process (a VM cannot be created
// again once destroyed), made on first use with the given class path and kept
// until the process ends. A program that hosts it under AddressSanitizer runs
// with ASAN_OPTIONS=detect_leaks=0:handle_segv=0 (the VM uses SIGSEGV itself).
#pragma once

#include <jni.h>

#include <stdexcept>
#include <string>

namespace jnitest {

class JvmHost {
public:
    // The process's VM; the class path counts only for the first call.
    static JvmHost& Get(const std::string& classPath) {
        static JvmHost host(classPath);
        return host;
    }

    // The calling thread's environment (the thread is attached when it is not yet).
    JNIEnv* Env() {
        JNIEnv* env = nullptr;
        if (vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_10) != JNI_OK)
            vm_->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
        return env;
    }

    // Calls a static method of signature (args as strings) -> String; the text
    // of a Java exception is thrown as a std::runtime_error.
    std::string CallStaticString(const char* className, const char* method, std::initializer_list<std::string> args) {
        JNIEnv* env = Env();
        jclass cls = FindClass(className);
        std::string signature = "(";
        for (std::size_t i = 0; i < args.size(); ++i) signature += "Ljava/lang/String;";
        signature += ")Ljava/lang/String;";
        jmethodID m = env->GetStaticMethodID(cls, method, signature.c_str());
        Check(std::string("no method ") + method + signature);
        jvalue values[8];
        std::size_t n = 0;
        for (const auto& a : args) values[n++].l = env->NewStringUTF(a.c_str());
        auto result = static_cast<jstring>(env->CallStaticObjectMethodA(cls, m, values));
        Check(std::string(className) + "." + method);
        return Text(result);
    }

    jclass FindClass(const char* name) {
        jclass cls = Env()->FindClass(name);
        Check(std::string("no class ") + name);
        return cls;
    }

    std::string Text(jstring s) {
        if (!s) return "(null)";
        JNIEnv* env = Env();
        const char* chars = env->GetStringUTFChars(s, nullptr);
        std::string text(chars);
        env->ReleaseStringUTFChars(s, chars);
        return text;
    }

    // Throws the pending Java exception's text, clearing it.
    void Check(const std::string& what) {
        JNIEnv* env = Env();
        jthrowable t = env->ExceptionOccurred();
        if (!t) return;
        env->ExceptionClear();
        jclass objectClass = env->FindClass("java/lang/Object");
        jmethodID toString = env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;");
        std::string text = Text(static_cast<jstring>(env->CallObjectMethod(t, toString)));
        env->ExceptionClear();
        throw std::runtime_error(what + ": " + text);
    }

private:
    explicit JvmHost(const std::string& classPath) {
        std::string cp = "-Djava.class.path=" + classPath;
        JavaVMOption options[2];
        options[0].optionString = cp.data();
        options[1].optionString = const_cast<char*>("-Xcheck:jni");
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_10;
        args.nOptions = 2;
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&vm_, reinterpret_cast<void**>(&env), &args) != JNI_OK)
            throw std::runtime_error("cannot create the Java VM");
    }

    JavaVM* vm_ = nullptr;
};

}  // namespace jnitest
