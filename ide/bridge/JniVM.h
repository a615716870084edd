// TJniVM: one Java VM hosted in the IDE process for the program's life, with
// its portal. The main VM is the installed Java runtime's libjvm.so, started
// with JNI 1.2 arguments; one VM per process.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ide/bridge/Interfaces.h"

namespace platform {
class DynamicLibrary;
}

namespace bridge {

class TJniVMPortal;

// VM properties in their order: {"Xmx256m", ""} gives "-Xmx256m",
// {"Dname", "value"} gives "-Dname=value"; entries with an empty name are skipped.
using VmProperties = std::vector<std::pair<std::string, std::string>>;
std::vector<std::string> VmOptionTexts(const VmProperties& properties);

// libjvm.so of JAVA_HOME, else of the `java` on the PATH; empty with error when none.
std::string FindJvmLibrary(std::string& error);

class TJniVM final : public platform::ComObject<IJniVM> {
public:
    // The main VM from the VM library at libraryPath. Any failure:
    // "Unable to start a Java VM for Tarnwick:\n\r\n\r<text>".
    static ComPtr<TJniVM> CreateMain(const std::string& libraryPath, const VmProperties& properties);
    ~TJniVM() override;

    void CreateObject(const std::u16string& className, const Guid& iid, ComPtr<IInterface>& out, int32_t flag) override;
    JNIEnv* AttachThread() override;
    void DetachThread() override;
    bool GetEnv(JNIEnv*& env, jint version) override;
    bool EnsureAttached(JNIEnv*& env) override;
    void ShutdownPortal() override;
    std::string DllName() override { return libraryName_; }
    IVMPortal* Portal() override;

    JavaVM* Vm() const { return vm_; }
    // This thread's attach counter (tests).
    static int AttachCount();

private:
    TJniVM() = default;
    void Start(const std::string& libraryPath, const VmProperties& properties);
    std::string libraryName_;
    JavaVM* vm_ = nullptr;
    ComPtr<TJniVMPortal> portal_;
    void* dumpThreads_ = nullptr;
    void* dumpMonitors_ = nullptr;
};

// ---- the seam for the IDE's start-up ------------------------------------------------

struct MainVmOptions {
    std::string libraryPath;  // empty: FindJvmLibrary
    VmProperties properties;  // the environment options' VM properties
};
// Creates the main VM (the bridge's jar joins the class path), registers every
// generated bridge and its natives, and keeps the VM for MainVM(). Throws
// BridgeError with the start-up text. A second call answers the same VM.
IJniVM* StartMainVM(const MainVmOptions& options);
// The main VM, or null before StartMainVM.
IJniVM* MainVM();
// The bridge's jar: <program dir>/../lib/tarnwick-bridge.jar.
std::string BridgeJarPath();

}  // namespace bridge
