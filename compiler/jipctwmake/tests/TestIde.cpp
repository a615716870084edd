#include "compiler/jipctwmake/tests/TestIde.h"

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ide/bridge/Handles.h"

namespace twtest {

TestStorage::TestStorage(std::string path, std::string text, int32_t dosDate)
    : path_(std::move(path)), text_(std::move(text)), date_(dosDate) {}

std::string TestStorage::getName() {
    size_t slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

int32_t TestStorage::read(int32_t n, uint8_t* data) {
    // The IDE fills the whole block and answers how many bytes it has.
    std::memset(data, 0, size_t(n));
    int32_t got = std::min(n, static_cast<int32_t>(text_.size()));
    std::memcpy(data, text_.data(), size_t(got));
    return got;
}

void TestStorage::write(int32_t n, const uint8_t* data, int32_t count) {
    written.assign(data + count, data + n);
}

int32_t DosDate(int seconds) {
    int32_t date = ((2020 - 1980) << 9) | (1 << 5) | 1;
    int32_t time = (10 << 11) | ((seconds / 60) << 5) | ((seconds % 60) / 2);
    return date << 16 | time;
}

int32_t FileDosDate(const std::string& path) {
    // As the IDE answers for a file: its last change in local time.
    auto t = std::filesystem::last_write_time(path);
    auto sys = std::chrono::system_clock::now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
        t - std::filesystem::file_time_type::clock::now());
    std::time_t secs = std::chrono::system_clock::to_time_t(sys);
    std::tm tm{};
    localtime_r(&secs, &tm);
    int32_t date = ((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday;
    int32_t time = (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2);
    return date << 16 | time;
}

ComPtr<bridge::ComStorage> TestEnv::sourceOf(const std::string& name) {
    auto it = buffers.find(name);
    if (it != buffers.end()) return ComPtr<bridge::ComStorage>(it->second.Get());
    std::ifstream in(name, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return ComPtr<bridge::ComStorage>(new TestStorage(name, text.str(), FileDosDate(name)));
}

bool TestEnv::authorizeCompile(const std::string& path, const std::string&) {
    asked.push_back(path);
    return allowCompiles-- > 0;
}

namespace {
void Append(void* context, const uint8_t* data, int32_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    if (data && length > 0) out->insert(out->end(), data, data + length);
}

// The stack of the last call into an IDE object stays alive until the next
// one on the thread, so the VM can adopt the objects among its results.
thread_local ComPtr<bridge::TJavaCallStack> tLastResult;
}  // namespace

struct HostAccess {
    static uint32_t adopt(void* context, const uint8_t iid[16], uint32_t handle) {
        auto* host = static_cast<CompilerVmHost*>(context);
        platform::Guid g;
        std::memcpy(&g, iid, 16);
        ComPtr<bridge::IComDispatch> d;
        bridge::InterfaceHandles().Visit(handle, [&](void* v) {
            try {
                d = bridge::TComDispatchFactory::Create(static_cast<bridge::IInterface*>(v), g, nullptr);
            } catch (const std::exception&) {
            }
        });
        if (!d) return 0;
        uint32_t ref = host->nextRef_++;
        host->refs_.emplace(ref, d);
        return ref;
    }
    static int32_t invoke(void* context, uint32_t ref, int32_t method, const uint8_t* stack, int32_t length,
                          void* sinkContext, TwBytesSink sink) {
        auto* host = static_cast<CompilerVmHost*>(context);
        auto it = host->refs_.find(ref);
        if (it == host->refs_.end()) {
            const char* t = "JavaPort: stale or unknown handle";
            sink(sinkContext, reinterpret_cast<const uint8_t*>(t), int32_t(std::strlen(t)));
            return TW_VM_ERR;
        }
        auto s = bridge::TJavaCallStack::Create(nullptr);
        s->WriteRaw(stack, size_t(length));
        int32_t from;
        try {
            it->second->Invoke(method, s.Get());
            from = s->ReadPosition();
        } catch (const std::exception& e) {
            // As the natives do: the IDE method's failure becomes a failed call.
            s->Clear();
            s->CallFailed();
            s->PushWideString(std::u16string(e.what(), e.what() + std::strlen(e.what())));
            from = 0;
        }
        const auto& b = s->Bytes();
        sink(sinkContext, b.data() + from, s->WritePosition() - from);
        tLastResult = s;
        return TW_VM_OK;
    }
    static void release(void* context, uint32_t ref) { static_cast<CompilerVmHost*>(context)->refs_.erase(ref); }
};

CompilerVmHost::CompilerVmHost() {
    bridge::RegisterAllBridges();
    library_ = dlopen(TW_JNITWMAKE, RTLD_NOW | RTLD_LOCAL);
    if (!library_) throw std::runtime_error(dlerror());
    createFn = reinterpret_cast<TwCreateCompilerVMFn>(dlsym(library_, TW_CREATE_COMPILER_VM));
    if (!createFn) throw std::runtime_error("no " TW_CREATE_COMPILER_VM);
    callbacks = {this, &HostAccess::adopt, &HostAccess::invoke, &HostAccess::release};
    TwCompilerVMInitArgs args{TW_COMPILER_VM_VERSION_1, 0, nullptr, &callbacks};
    if (createFn(&vm_, &args) != TW_VM_OK) throw std::runtime_error("compiler VM not created");
}

CompilerVmHost& CompilerVmHost::get() {
    static CompilerVmHost* host = new CompilerVmHost();  // lives as long as the process
    return *host;
}

CompilerVmHost::Result CompilerVmHost::invoke(uint32_t object, int32_t method, bridge::TJavaCallStack& args) {
    Result r;
    const auto& b = args.Bytes();
    r.rc = vm_->functions->Invoke(vm_, object, method, b.data(), args.WritePosition(), &r.bytes, &Append);
    return r;
}

uint32_t CompilerVmHost::create(const char* className, std::string* failure) {
    std::vector<uint8_t> text;
    uint32_t h = vm_->functions->CreateObject(vm_, className, &text, &Append);
    if (failure) failure->assign(text.begin(), text.end());
    return h;
}

ComPtr<bridge::TJavaCallStack> ResultStack(const CompilerVmHost::Result& r) {
    auto s = bridge::TJavaCallStack::Create(nullptr);
    s->WriteRaw(r.bytes.data(), r.bytes.size());
    return s;
}

}  // namespace twtest
