// The IDE's side of the compiler VM: its library loaded by absolute path, the
// one VM it creates per process, and the callbacks through which the VM calls
// IDE objects (adopt a handle, invoke a method on a call stack, release).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "compiler/javaport/CompilerVM.h"
#include "ide/bridge/CallStack.h"
#include "ide/bridge/Dispatch.h"

namespace platform {
class DynamicLibrary;
}

namespace bridge {

class CompilerVmHost {
public:
    // Loads the library and creates its VM on the first call, with the VM
    // options given; later calls answer the same host whatever they name.
    // Raises std::runtime_error with the reason when the VM cannot be had.
    static CompilerVmHost& Get(const std::string& libraryPath, const std::vector<std::string>& options = {});

    TwCompilerVM* Vm() const { return vm_; }
    // How many IDE objects the VM holds references on.
    size_t Adopted();

    struct Result {
        int32_t rc;
        std::vector<uint8_t> bytes;  // the result stack, or the failure text
        std::string Text() const { return std::string(bytes.begin(), bytes.end()); }
    };
    Result Invoke(uint32_t object, int32_t method, TJavaCallStack& args);
    // An object of the class in the VM; 0 when none (failure gets the reason).
    uint32_t Create(const char* className, std::string* failure = nullptr);

    // The library's create function and the callbacks given to it, for a
    // caller that creates a VM itself (after destroying this one).
    TwCreateCompilerVMFn CreateFunction() const { return create_; }
    const TwIdeCallbacks& Callbacks() const { return callbacks_; }

    // Appends the bytes to the std::vector<uint8_t> the context points to.
    static void AppendBytes(void* context, const uint8_t* data, int32_t length);

private:
    CompilerVmHost(const std::string& libraryPath, const std::vector<std::string>& options);
    static uint32_t Adopt(void* context, const uint8_t iid[16], uint32_t handle);
    static int32_t Call(void* context, uint32_t ref, int32_t method, const uint8_t* stack, int32_t length,
                        void* sinkContext, TwBytesSink sink);
    static void Release(void* context, uint32_t ref);

    std::unique_ptr<platform::DynamicLibrary> library_;
    TwCreateCompilerVMFn create_ = nullptr;
    TwCompilerVM* vm_ = nullptr;
    TwIdeCallbacks callbacks_{};
    std::mutex mutex_;  // the VM may call from the compile thread
    std::map<uint32_t, ComPtr<IComDispatch>> refs_;
    uint32_t nextRef_ = 1;
};

}  // namespace bridge
