/*
 * Loads the compiler VM's library, creates one VM for the process and carries calls both ways as
 * call stack bytes. Outgoing calls send the written bytes and collect the reply through a sink.
 * For incoming ones the VM adopts an interface handle, gets a reference number for it, calls
 * methods by that number and finally releases it. The map of adopted objects is shared between
 * threads and guarded by the mutex.
 */
#include "ide/bridge/CompilerVmHost.h"

#include <cstring>
#include <stdexcept>

#include "ide/bridge/Handles.h"
#include "ide/bridge/generated/Bridges.h"
#include "platform/DynamicLibrary.h"

namespace bridge {

namespace {
// The stack of the last call into an IDE object stays alive until the next
// one on the thread, so the VM can adopt the objects among its results.
thread_local ComPtr<TJavaCallStack> tLastResult;
}  // namespace

void CompilerVmHost::AppendBytes(void* context, const uint8_t* data, int32_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    if (data && length > 0) out->insert(out->end(), data, data + length);
}

CompilerVmHost& CompilerVmHost::Get(const std::string& libraryPath, const std::vector<std::string>& options) {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    static CompilerVmHost* host = nullptr;  // lives as long as the process
    // When the constructor throws, host stays null, so the next call tries again.
    if (!host) host = new CompilerVmHost(libraryPath, options);
    return *host;
}

CompilerVmHost::CompilerVmHost(const std::string& libraryPath, const std::vector<std::string>& options) {
    RegisterAllBridges();
    std::string error;
    library_ = platform::DynamicLibrary::Load(libraryPath, error);
    if (!library_) throw std::runtime_error("Cannot load the build service " + libraryPath + ": " + error);
    create_ = reinterpret_cast<TwCreateCompilerVMFn>(library_->Symbol(TW_CREATE_COMPILER_VM, error));
    if (!create_) throw std::runtime_error("Cannot load the build service " + libraryPath + ": " + error);
    // The VM gets the address of these callbacks, so they sit in a member that lives as long as
    // the host, unlike the argument texts, which are local to this constructor.
    callbacks_ = {this, &CompilerVmHost::Adopt, &CompilerVmHost::Call, &CompilerVmHost::Release};
    std::vector<const char*> texts;
    for (const std::string& o : options) texts.push_back(o.c_str());
    TwCompilerVMInitArgs args{TW_COMPILER_VM_VERSION_1, int32_t(texts.size()), texts.data(), &callbacks_};
    if (create_(&vm_, &args) != TW_VM_OK) throw std::runtime_error("The compiler VM could not be created");
}

size_t CompilerVmHost::Adopted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return refs_.size();
}

CompilerVmHost::Result CompilerVmHost::Invoke(uint32_t object, int32_t method, TJavaCallStack& args) {
    Result r;
    // The length is the write position, so the whole stack is sent, whatever has been read from
    // it.
    r.rc = vm_->functions->Invoke(vm_, object, method, args.Bytes().data(), args.WritePosition(), &r.bytes,
                                  &AppendBytes);
    return r;
}

uint32_t CompilerVmHost::Create(const char* className, std::string* failure) {
    std::vector<uint8_t> text;
    uint32_t h = vm_->functions->CreateObject(vm_, className, &text, &AppendBytes);
    if (failure) failure->assign(text.begin(), text.end());
    return h;
}

uint32_t CompilerVmHost::Adopt(void* context, const uint8_t iid[16], uint32_t handle) {
    auto* h = static_cast<CompilerVmHost*>(context);
    platform::Guid g;
    std::memcpy(&g, iid, 16);
    ComPtr<IComDispatch> d;
    InterfaceHandles().Visit(handle, [&](void* v) {
        try {
            // The null portal means that these dispatches have no Java VM behind them. A failure
            // is caught here and reported to the VM as reference 0.
            d = TComDispatchFactory::Create(static_cast<IInterface*>(v), g, nullptr);
        } catch (const std::exception&) {
        }
    });
    if (!d) return 0;
    std::lock_guard<std::mutex> lock(h->mutex_);
    // Numbers start at 1, which keeps 0 free for failure. Adopting the same object twice gives two
    // numbers, each needing its own release.
    uint32_t ref = h->nextRef_++;
    h->refs_.emplace(ref, d);
    return ref;
}

int32_t CompilerVmHost::Call(void* context, uint32_t ref, int32_t method, const uint8_t* stack, int32_t length,
                             void* sinkContext, TwBytesSink sink) {
    auto* h = static_cast<CompilerVmHost*>(context);
    ComPtr<IComDispatch> d;
    {
        std::lock_guard<std::mutex> lock(h->mutex_);
        auto it = h->refs_.find(ref);
        // The dispatch is copied under the lock and invoked outside it. The method may lead back
        // into Adopt or Release, which lock the same non-recursive mutex, and the copy keeps the
        // object alive if it is released meanwhile.
        if (it != h->refs_.end()) d = it->second;
    }
    if (!d) {
        const char* t = "JavaPort: stale or unknown handle";
        sink(sinkContext, reinterpret_cast<const uint8_t*>(t), int32_t(std::strlen(t)));
        return TW_VM_ERR;
    }
    auto s = TJavaCallStack::Create(nullptr);
    s->WriteRaw(stack, size_t(length));
    int32_t from;
    try {
        d->Invoke(method, s.Get());
        // Results follow the arguments in the buffer, so they begin where reading stopped: after
        // 20 bytes of arguments and 5 of results, the 5 bytes from position 20 are sent.
        from = s->ReadPosition();
    } catch (const std::exception& e) {
        // The IDE method's failure becomes a failed call.
        s->Clear();
        s->CallFailed();
        s->PushWideString(std::u16string(e.what(), e.what() + std::strlen(e.what())));
        // Clear has reset the buffer, so the failure tag and its message start at 0. The call
        // still answers TW_VM_OK, and the VM learns of the failure from the tag.
        from = 0;
    }
    const auto& b = s->Bytes();
    sink(sinkContext, b.data() + from, s->WritePosition() - from);
    // Replacing the previous stack drops this thread's hold on it. If that was the last reference,
    // its destructor takes its interface handles out of the table.
    tLastResult = s;
    return TW_VM_OK;
}

void CompilerVmHost::Release(void* context, uint32_t ref) {
    auto* h = static_cast<CompilerVmHost*>(context);
    std::lock_guard<std::mutex> lock(h->mutex_);
    // An unknown number is ignored.
    h->refs_.erase(ref);
}

}  // namespace bridge
