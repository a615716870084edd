/*
 * Finds a Java VM library, starts the process's one VM from it and gives threads their JNI
 * environment. StartMainVM settles the library path and the class path, then CreateMain makes the
 * object, whose Start loads the library, creates the VM and builds the portal. A thread then calls
 * EnsureAttached and, when the answer is false, owes one DetachThread. g_mainMutex guards the
 * shared VM pointer; the attach counter is per thread and needs no lock.
 */
#include "ide/bridge/JniVM.h"
#include "ide/bridge/AwtHook.h"

#include <cfenv>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "ide/bridge/Dispatch.h"
#include "ide/bridge/Jni.h"
#include "ide/bridge/Portal.h"
#include "ide/bridge/jnivane/Natives.h"
#include "ide/bridge/generated/Bridges.h"
#include "ide/util/TextConv.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostProcess.h"

namespace bridge {

namespace fs = std::filesystem;

namespace {
thread_local int t_attachCount = 0;

// The VM library stays loaded for the life of the process: a started VM cannot
// be destroyed, and unloading its code under its own threads would crash.
std::vector<std::unique_ptr<platform::DynamicLibrary>>& LoadedLibraries() {
    // Allocated and never deleted, so the destruction of statics at exit cannot unload a library
    // while VM threads still run.
    static auto* libs = new std::vector<std::unique_ptr<platform::DynamicLibrary>>;
    return *libs;
}

// The first existing file wins, a server VM before a client one. The error_code overload makes an
// unreadable path count as absent instead of throwing; empty means none.
std::string JvmOf(const fs::path& javaHome) {
    for (const char* rel : {"lib/server/libjvm.so", "jre/lib/server/libjvm.so", "lib/client/libjvm.so"}) {
        std::error_code ec;
        if (fs::is_regular_file(javaHome / rel, ec)) return (javaHome / rel).string();
    }
    return {};
}

std::mutex g_mainMutex;
TJniVM* g_mainVm = nullptr;  // one reference, kept until the process ends
}  // namespace

std::vector<std::string> VmOptionTexts(const VmProperties& properties) {
    std::vector<std::string> out;
    for (const auto& [name, value] : properties) {
        if (name.empty()) continue;
        out.push_back(value.empty() ? "-" + name : "-" + name + "=" + value);
    }
    return out;
}

std::string FindJvmLibrary(std::string& error) {
    if (const char* home = std::getenv("JAVA_HOME"); home && *home) {
        std::string lib = JvmOf(home);
        if (!lib.empty()) return lib;
    }
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        std::size_t start = 0;
        // With PATH /a:/b the passes take /a (start 0, end 2) and /b (start 3, end 5); start then
        // becomes 6, past the size of 5, and the loop ends.
        while (start <= p.size()) {
            std::size_t end = p.find(':', start);
            if (end == std::string::npos) end = p.size();
            fs::path dir = p.substr(start, end - start);
            start = end + 1;
            if (!dir.is_absolute()) continue;
            std::error_code ec;
            // Links are resolved because java on the PATH is often one: /usr/bin/java pointing to
            // /opt/jdk/bin/java gives /opt/jdk after two parent steps, where the unresolved path
            // would give /usr.
            fs::path java = fs::canonical(dir / "java", ec);
            if (ec) continue;
            std::string lib = JvmOf(java.parent_path().parent_path());
            if (!lib.empty()) return lib;
        }
    }
    error = "no Java runtime found: JAVA_HOME names none and there is no java on the PATH";
    return {};
}

ComPtr<TJniVM> TJniVM::CreateMain(const std::string& libraryPath, const VmProperties& properties) {
    ComPtr<TJniVM> vm(new TJniVM);
    try {
        vm->Start(libraryPath, properties);
    } catch (const std::exception& e) {
        throw BridgeError(std::string("Unable to start a Java VM for Tarnwick:\n\r\n\r") + e.what());
    }
    return vm;
}

void TJniVM::Start(const std::string& libraryPath, const VmProperties& properties) {
    libraryName_ = libraryPath;
    std::string error;
    auto lib = platform::DynamicLibrary::Load(libraryPath, error);
    if (!lib) throw BridgeError("Unable to find Java interpreter: " + libraryPath);
    // Optional exports: a null here does not stop the start, and CreateObject tests each pointer
    // before calling it.
    dumpMonitors_ = lib->Symbol("DumpMonitors");
    dumpThreads_ = lib->Symbol("DumpThreads");
    using CreateFn = jint(JavaVM**, void**, void*);
    auto* create = lib->Function<CreateFn>("JNI_CreateJavaVM", error);
    if (!create) throw BridgeError("Unable to find Java interpreter: " + libraryPath);

    std::vector<std::string> texts = VmOptionTexts(properties);
    texts.push_back(kAwtEmbeddingOption);  // Java windows embedded in IDE panels
    texts.push_back(kAwtPeerOption);
    std::vector<JavaVMOption> options(texts.size());
    // optionString points into texts, so texts must neither grow nor change from here until create
    // returns.
    for (std::size_t i = 0; i < texts.size(); ++i) options[i].optionString = texts[i].data();
    JavaVMInitArgs args{};
    args.version = 0x10002;
    args.nOptions = static_cast<jint>(options.size());
    args.options = options.data();
    args.ignoreUnrecognized = JNI_TRUE;

    // Floating-point exceptions stay masked while the VM starts; the caller's
    // environment is put back afterwards, also when the start fails.
    std::fenv_t saved;
    std::feholdexcept(&saved);
    JNIEnv* env = nullptr;
    jint rc = create(&vm_, reinterpret_cast<void**>(&env), &args);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(&saved);
    // Stored before the result is checked, so a failed start also keeps the library loaded.
    LoadedLibraries().push_back(std::move(lib));
    if (rc != 0) {
        vm_ = nullptr;
        throw EJNIException(rc);
    }
    RegisterJnivaneNatives(env);
    portal_ = ComPtr<TJniVMPortal>(new TJniVMPortal(this));
}

TJniVM::~TJniVM() {
    try {
        // Releasing the proxy class attaches through this object, so it comes first. After a
        // failed Start there is no portal and nothing happens; the catch keeps exceptions from
        // leaving the destructor.
        ShutdownPortal();
    } catch (...) {
    }
    portal_.Reset();
}

IVMPortal* TJniVM::Portal() { return portal_.Get(); }

int TJniVM::AttachCount() { return t_attachCount; }

// Attaching an already attached thread only returns its environment, so nested calls just raise
// the counter. A failure takes the increment back, so only successes count.
JNIEnv* TJniVM::AttachThread() {
    ++t_attachCount;
    JNIEnv* env = nullptr;
    JavaVMAttachArgs a{};
    a.version = 0x10002;
    jint rc = vm_->AttachCurrentThread(reinterpret_cast<void**>(&env), &a);
    if (rc != 0) {
        --t_attachCount;
        throw EJNIException(rc);
    }
    return env;
}

// Only the call that brings the counter to zero detaches: two attaches and two detaches count 1,
// 2, 1, 0. Each call must match an AttachThread on the same thread.
void TJniVM::DetachThread() {
    if (--t_attachCount <= 0) {
        t_attachCount = 0;
        vm_->DetachCurrentThread();
    }
}

bool TJniVM::GetEnv(JNIEnv*& env, jint version) {
    env = nullptr;
    jint rc = vm_->GetEnv(reinterpret_cast<void**>(&env), version);
    if (rc == JNI_OK) return true;
    if (rc == JNI_EDETACHED) return false;
    throw EJNIException(rc);
}

// When the thread was attached already the counter stays as it is, so a detach after true would
// upset an outer caller's balance.
bool TJniVM::EnsureAttached(JNIEnv*& env) {
    if (GetEnv(env, 0x10002)) return true;
    env = AttachThread();
    return false;
}

void TJniVM::ShutdownPortal() {
    if (portal_) portal_->Shutdown();
}

void TJniVM::CreateObject(const std::u16string& className, const Guid& iid, ComPtr<IInterface>& out, int32_t) {
    std::string name = ide::WideToUtf8(className);
    // Two names are commands rather than classes; both return without touching out.
    if (name == "enable.optimizeit") {
        JniScope s(this);
        jclass cls = JniFindClass(s.env(), "intuitive/audit/Audit");
        s.Check();
        jmethodID start = JniGetStaticMethodID(s.env(), cls, "start", "(II)V");
        s.Check();
        jvalue a[2];
        a[0].i = 1470;
        a[1].i = 4;
        s->CallStaticVoidMethodA(cls, start, a);
        s.Check();
        return;
    }
    if (name == "dump.threads.and.monitors") {
        if (dumpThreads_) reinterpret_cast<void (*)()>(dumpThreads_)();
        if (dumpMonitors_) reinterpret_cast<void (*)()>(dumpMonitors_)();
        return;
    }
    jobject object = portal_->CreateJavaObject(name);
    WrapJavaObject(portal_.Get(), object, iid, out);
}

// ---- the seam ---------------------------------------------------------------------------

std::string BridgeJarPath() {
    fs::path program = platform::HostProgramPath();
    // Two parent steps leave the program's directory: /opt/ide/bin/ide gives
    // /opt/ide/lib/tarnwick-bridge.jar.
    return (program.parent_path().parent_path() / "lib" / "tarnwick-bridge.jar").lexically_normal().string();
}

IJniVM* StartMainVM(const MainVmOptions& options) {
    // Held through the whole start, so two threads cannot both create a VM. After a failed start
    // g_mainVm stays null and the next call tries again.
    std::lock_guard<std::mutex> lock(g_mainMutex);
    if (g_mainVm) return g_mainVm;
    std::string library = options.libraryPath;
    if (library.empty()) {
        std::string error;
        library = FindJvmLibrary(error);
        if (library.empty()) throw BridgeError("Unable to start a Java VM for Tarnwick:\n\r\n\r" + error);
    }
    VmProperties props = options.properties;
    // The IDE's own jars: the bridge's, and the debugger's beside it when built.
    std::string ideJars = BridgeJarPath();
    std::error_code ec;
    const fs::path evaluator = fs::path(BridgeJarPath()).parent_path() / "tarnwick-evaluator.jar";
    if (fs::exists(evaluator, ec)) ideJars += ":" + evaluator.string();
    // The Java debugger back end's session classes, when built.
    const fs::path veruvi = fs::path(BridgeJarPath()).parent_path() / "veruvi.jar";
    if (fs::exists(veruvi, ec)) ideJars += ":" + veruvi.string();
    bool hasClassPath = false;
    for (auto& [name, value] : props)
        if (name == "Djava.class.path") {
            // The IDE's jars go last, so the user's entries are searched first: /a.jar becomes
            // /a.jar, a colon, then ideJars. An empty value is replaced, since a leading colon
            // would add the current directory.
            value = value.empty() ? ideJars : value + ":" + ideJars;
            hasClassPath = true;
        }
    if (!hasClassPath) props.push_back({"Djava.class.path", ideJars});
    RegisterAllBridges();
    g_mainVm = TJniVM::CreateMain(library, props).Detach();
    return g_mainVm;
}

IJniVM* MainVM() {
    std::lock_guard<std::mutex> lock(g_mainMutex);
    return g_mainVm;
}

}  // namespace bridge
