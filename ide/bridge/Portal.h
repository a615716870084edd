// TJniVMPortal: creates Java objects by class name, makes and deletes global
// references, keeps the pool of call stacks and makes the Java call `invoke` on
// a dispatcher. A call made on the main thread is carried by a pooled thread
// (TQuilFunkyThread) while the main thread waits serving sent calls, so Java
// code that calls back into the IDE can reach the main thread.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ide/bridge/Interfaces.h"
#include "ide/bridge/Jni.h"
#include "platform/Sync.h"

namespace bridge {

// A Java exception that a JNI step left pending, by its toString text.
class JavaException : public BridgeError {
public:
    using BridgeError::BridgeError;
};

// The calling thread's JNI environment for one portal operation: attached on
// demand (detached again at the end when it attached here), with a local frame
// so that no local reference outlives the operation.
class JniScope {
public:
    explicit JniScope(IJniVM* vm);
    ~JniScope();
    JniScope(const JniScope&) = delete;
    JniScope& operator=(const JniScope&) = delete;
    JNIEnv* env() const { return env_; }
    JNIEnv* operator->() const { return env_; }
    // Turns a pending Java exception into JavaException (after the VM printed it).
    void Check() const;

private:
    IJniVM* vm_;
    JNIEnv* env_ = nullptr;
    bool wasAttached_ = true;
    bool framed_ = false;
};

class TJniVMPortal;

class TQuilFunkyThread {
public:
    explicit TQuilFunkyThread(TJniVMPortal* portal);
    ~TQuilFunkyThread();  // ends and joins the thread
    // Carries one call; the failure of the call, if any, comes back as an exception.
    void Carry(jobject dispatcher, int32_t method, IJavaCallStack* stack);

private:
    void Run();
    void ClearWork();
    TJniVMPortal* portal_;
    jobject dispatcher_ = nullptr;
    int32_t method_ = 0;
    ComPtr<IJavaCallStack> stack_;
    std::exception_ptr failure_;
    platform::Event work_{false, false}, done_{false, false}, quit_{false, false};
    bool terminated_ = false;
    std::thread thread_;
};

class TQuilFunkyThreadCache {
public:
    explicit TQuilFunkyThreadCache(TJniVMPortal* portal) : portal_(portal) {}
    ~TQuilFunkyThreadCache() { Clear(); }
    std::unique_ptr<TQuilFunkyThread> Take();
    void GiveBack(std::unique_ptr<TQuilFunkyThread> thread);  // most recent first
    void Clear();
    std::size_t Idle() const;

private:
    TJniVMPortal* portal_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<TQuilFunkyThread>> idle_;  // front = most recent
};

class TJniVMPortal final : public platform::ComObject<IVMPortal> {
public:
    explicit TJniVMPortal(IJniVM* vm);
    ~TJniVMPortal() override;

    jobject CreateJavaObject(const std::string& className) override;
    jobject CreateJavaObjectWithInt(const std::string& className, int32_t value) override;
    jobject CreateJavaObjectWithObject(const std::string& className, jobject arg) override;
    jobject CreateStackProxy(IJavaCallStack* stack) override;
    void FindWrapper(jobject object, ComPtr<IInterface>& out) override { out.Reset(); }
    std::string ClassNameOf(jobject classObject) override;
    void Invoke(jobject dispatcher, int32_t method, IJavaCallStack* stack) override;
    int32_t IdOfName(jobject dispatcher, const std::string& name) override;
    jobject NewGlobalRef(jobject object) override;
    void DeleteGlobalRef(jobject ref) override;
    ComPtr<IJavaCallStack> GetStack() override;
    void ReleaseStack(IJavaCallStack* stack) override;
    std::string Description() override;
    void Shutdown() override;

    IJniVM* VM() const { return vm_; }
    std::size_t PooledStacks() const;
    std::size_t IdleCallThreads() const { return cache_.Idle(); }

    // The direct Java call, made on this thread.
    void InvokeHere(jobject dispatcher, int32_t method, IJavaCallStack* stack);

private:
    jobject Construct(const std::string& className, const char* signature, std::initializer_list<JniArg> args);
    IJniVM* vm_;
    mutable std::mutex poolMutex_;
    std::vector<ComPtr<IJavaCallStack>> pool_;
    std::mutex proxyMutex_;
    jclass stackProxyClass_ = nullptr;
    jmethodID stackProxyCtor_ = nullptr;
    TQuilFunkyThreadCache cache_;
    bool shutDown_ = false;
};

}  // namespace bridge
