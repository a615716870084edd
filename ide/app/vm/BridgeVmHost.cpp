/*
 * Lets the IDE use a Java VM through the bridge layer. Starting the main VM turns the option texts
 * into name and value pairs, hands them to the bridge and wraps the VM it returns in an adapter.
 * The adapter's JNI calls attach the calling thread for their duration and clear Java exceptions
 * before returning. Bridge exceptions become an error text or a plain false.
 */
#include "ide/app/vm/BridgeVmHost.h"

#include "ide/bridge/Interfaces.h"
#include "ide/bridge/Jni.h"
#include "ide/bridge/JniVM.h"

namespace ide::app {

namespace {

class BridgeJavaVm final : public IJavaVm {
public:
    explicit BridgeJavaVm(bridge::IJniVM* vm) : vm_(vm) {}

    bool CreateObject(const std::string& className, std::string& error) override {
        try {
            bridge::IVMPortal* portal = vm_->Portal();
            // The object is made only to see whether it can be: its global reference is dropped at
            // once, or it would keep the object alive in the VM.
            if (jobject o = portal->CreateJavaObject(className)) portal->DeleteGlobalRef(o);
            return true;
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
    }

    bool IsCharsetSupported(const std::string& name) override {
        JNIEnv* env = nullptr;
        bool attached = vm_->EnsureAttached(env);
        bool supported = false;
        try {
            jclass charset = bridge::JniFindClass(env, "java/nio/charset/Charset");
            jmethodID isSupported =
                bridge::JniGetStaticMethodID(env, charset, "isSupported", "(Ljava/lang/String;)Z");
            jstring text = bridge::JniNewStringUTF(env, name);
            supported = env->CallStaticBooleanMethod(charset, isSupported, text) == JNI_TRUE;
            // An illegal name throws: it is simply not supported.
            if (env->ExceptionCheck()) {
                env->ExceptionClear();
                // After a Java exception the call's return value means nothing, so it is
                // overwritten.
                supported = false;
            }
            env->DeleteLocalRef(text);
            env->DeleteLocalRef(charset);
        } catch (const std::exception&) {
            if (env->ExceptionCheck()) env->ExceptionClear();
            supported = false;
        }
        // Detach only a thread that was attached here; one that was attached before the call stays
        // so.
        if (!attached) vm_->DetachThread();
        return supported;
    }

    // Takes the class name with slashes, as FindClass wants it. The constructor runs on the
    // calling thread, and one that throws gives false, since NewObject then returns null.
    bool ConstructWithInt(const std::string& jniClassName, int32_t value) override {
        JNIEnv* env = nullptr;
        bool attached = vm_->EnsureAttached(env);
        bool made = false;
        if (jclass cls = env->FindClass(jniClassName.c_str())) {
            if (jmethodID init = env->GetMethodID(cls, "<init>", "(I)V")) {
                if (jobject o = env->NewObject(cls, init, static_cast<jint>(value))) {
                    env->DeleteLocalRef(o);
                    made = true;
                }
            }
            // On a thread that stays attached, local references would otherwise pile up.
            env->DeleteLocalRef(cls);
        }
        // A missing class or constructor leaves a pending exception: nothing to report.
        if (env->ExceptionCheck()) env->ExceptionClear();
        if (!attached) vm_->DetachThread();
        return made;
    }

    void ShutdownPortal() override { vm_->ShutdownPortal(); }

private:
    // Not owned: destroying the adapter leaves the VM running.
    bridge::IJniVM* vm_;
};

}  // namespace

std::unique_ptr<IJavaVm> BridgeVmHost::CreateMainVm(const std::string& library,
                                                    const std::vector<std::string>& options, std::string& error) {
    bridge::MainVmOptions o;
    o.libraryPath = library;
    // The options come as "-name" or "-name=value", the bridge takes the pairs.
    for (const std::string& text : options) {
        std::string body = text.rfind('-', 0) == 0 ? text.substr(1) : text;
        // Only the first '=' splits: "-Da=b=c" gives "Da" and "b=c", "-Xint" gives "Xint" and an
        // empty value.
        std::size_t eq = body.find('=');
        if (eq == std::string::npos) o.properties.emplace_back(body, std::string());
        else o.properties.emplace_back(body.substr(0, eq), body.substr(eq + 1));
    }
    try {
        return std::make_unique<BridgeJavaVm>(bridge::StartMainVM(o));
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

std::unique_ptr<IJavaVm> BridgeVmHost::CreateCompilerVm(const std::string&, std::string& error) {
    error = "The separate compiler VM is not available in this build; the build service runs in the main VM.";
    return nullptr;
}

}  // namespace ide::app
