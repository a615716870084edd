#include "ide/app/build/CompilerVmService.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

#include "compiler/javaport/CompilerVM.h"
#include "ide/app/CompileStatus.h"
#include "ide/bridge/BuildStorage.h"
#include "ide/bridge/CallStack.h"
#include "ide/bridge/CompilerVmHost.h"
#include "ide/bridge/generated/Bridges.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"
#include "platform/HostProcess.h"

namespace ide::app {

namespace {

using bridge::ComPtr;
constexpr const char* kServiceClass = "com/corvane/tarnwick/jipctwmake/IdeBuildSystem_impl";
enum Method { kInit = 1, kDoStart = 2, kDoEnd = 3, kSetClassPath = 4, kSetSourcePath = 5, kSetParameter = 12,
              kMake = 13, kCompileExpression = 17 };

int64_t FileSeconds(const std::string& path) {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return -1;
    auto sys = std::chrono::system_clock::now() +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(
                   t - std::filesystem::file_time_type::clock::now());
    return static_cast<int64_t>(std::chrono::system_clock::to_time_t(sys));
}

// The open buffer of exactly that file: names that differ only in case are
// two files here.
editor::TEditBuffer* ExactBuffer(const std::string& path) {
    std::string internal = ToInternalPath(path);
    for (editor::TEditBuffer* b : editor::EditBuffers())
        if (b->FileName() == path || b->FileName() == internal) return b;
    return nullptr;
}

// The files open in editor buffers when the build started (taken on the main
// thread by doStart). A source not among them is read from the disk without
// asking the main thread: a buffer opened since holds the disk's text.
// Without a snapshot every source is looked up on the main thread.
std::mutex openMutex;
std::optional<std::set<std::string>> openAtStart;

void TakeOpenBufferSnapshot() {
    std::set<std::string> names;
    for (editor::TEditBuffer* b : editor::EditBuffers()) {
        names.insert(b->FileName());
        names.insert(ToNativePath(b->FileName()));
    }
    std::lock_guard<std::mutex> lock(openMutex);
    openAtStart = std::move(names);
}

bool MayBeOpen(const std::string& path) {
    std::lock_guard<std::mutex> lock(openMutex);
    return !openAtStart || openAtStart->count(path) || openAtStart->count(ToInternalPath(path));
}

// A source as it stands now: the open editor buffer of the file, else the
// file on disk. Buffers live on the main thread, so they are found there.
class BufferOrFile final : public bridge::IStorageSource {
public:
    explicit BufferOrFile(std::string path) : path_(std::move(path)), mayBeOpen_(MayBeOpen(path_)) {}

    std::string Text() override {
        std::string text;
        bool fromBuffer = false;
        if (mayBeOpen_) OnMain([&] {
            if (editor::TEditBuffer* b = Buffer()) {
                auto reader = b->CreateReader();
                text.assign(reader->Text().begin(), reader->Text().end());
                fromBuffer = true;
            }
        });
        if (fromBuffer) return text;
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        if (in) s << in.rdbuf();
        return s.str();
    }

    void SetText(const std::string& text) override {
        if (editor::TEditBuffer* b = Buffer()) {
            int64_t size = b->CreateReader()->GetSize();
            auto writer = b->CreateWriter();
            writer->DeleteTo(size);
            writer->Insert(text);
            return;
        }
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }

    int64_t Date() override {
        int32_t changed = 0;
        if (mayBeOpen_) OnMain([&] {
            if (editor::TEditBuffer* b = Buffer()) changed = b->ChangeTime();
        });
        if (changed > 0) {
            int64_t secs = bridge::SecondsSince1970(changed);
            if (secs >= 0) return secs;
        }
        return FileSeconds(path_);
    }

private:
    editor::TEditBuffer* Buffer() { return ExactBuffer(path_); }
    static void OnMain(const std::function<void()>& fn) {
        platform::Dispatcher* d = platform::MainDispatcher();
        if (d && !d->IsMainThread())
            d->Send(fn);
        else
            fn();
    }
    std::string path_;
    bool mayBeOpen_;
};

// The IDE's environment of the build service: sources and the permission to
// compile each, asked on the thread that calls the service.
class TComIdeEnv final : public platform::ComObject<bridge::ComIdeEnv> {
public:
    ComPtr<bridge::ComStorage> sourceOf(const std::string& name) override {
        // An open buffer is what the user sees: its text is compiled, saved or not.
        std::error_code ec;
        bool exists = std::filesystem::is_regular_file(name, ec) || HasBuffer(name);
        // The service takes a missing source for one it cannot read.
        if (!exists) return {};
        return ComPtr<bridge::ComStorage>(
            new bridge::TComStorage(name, std::make_unique<BufferOrFile>(name), platform::MainDispatcher()));
    }

    static bool HasBuffer(const std::string& name) {
        bool found = false;
        auto look = [&] { found = ExactBuffer(name) != nullptr; };
        platform::Dispatcher* d = platform::MainDispatcher();
        if (d && !d->IsMainThread())
            d->Send(look);
        else
            look();
        return found;
    }
    // Asked before each source: false ends the make (no build runs, or the
    // user pressed Cancel).
    bool authorizeCompile(const std::string& name, const std::string&) override { return AuthorizeCompile(name); }
    bool authorizeParsing(const std::string& name) override { return AuthorizeCompile(name); }
    void notifyClassUpToDate(const std::string& name) override { NotifyClassUpToDate(name); }
};

// The service's log of one make: errors and warnings go to the build's
// controller, plain lines are dropped.
class TComLog final : public platform::ComObject<bridge::ComLog> {
public:
    explicit TComLog(IBuildLog& out) : out_(out) {}
    void print(const std::string& text) override { out_.Line(text); }
    void println(const std::string& text) override { out_.Line(text); }
    void printError(const std::string& file, int32_t line, int32_t column, int32_t number, const std::string& message,
                    const std::string&) override {
        out_.Message({file, line, column, number, message, false});
    }
    void printWarning(const std::string& file, int32_t line, int32_t column, int32_t number,
                      const std::string& message, const std::string&) override {
        out_.Message({file, line, column, number, message, true});
    }

private:
    IBuildLog& out_;
};

void PushList(bridge::TJavaCallStack& s, const std::vector<std::string>& list) {
    s.PushInt(int32_t(list.size()));
    for (const std::string& e : list) s.PushString(e.c_str());
}

}  // namespace

std::string CompilerVmLibraryPath() {
    std::filesystem::path program(platform::HostProgramPath());
    return (program.parent_path().parent_path() / "lib" / "libjnitwmake.so").lexically_normal().string();
}

struct CompilerVmService::Impl {
    bridge::CompilerVmHost* host = nullptr;
    uint32_t object = 0;
    ComPtr<TComIdeEnv> env;

    // The results of the call, on a stack of their own.
    ComPtr<bridge::TJavaCallStack> Call(int32_t method,
                                        const std::function<void(bridge::TJavaCallStack&)>& push = {}) {
        auto s = bridge::TJavaCallStack::Create(nullptr);
        if (push) push(*s.Get());
        auto r = host->Invoke(object, method, *s.Get());
        const std::vector<uint8_t>& out = r.bytes;
        if (r.rc != TW_VM_OK) throw std::runtime_error(r.Text());
        auto results = bridge::TJavaCallStack::Create(nullptr);
        if (!out.empty() && out[0] == 7) {
            // A failed call: the mark, then the failure text.
            results->WriteRaw(out.data() + 1, out.size() - 1);
            throw std::runtime_error(results->PopString());
        }
        if (!out.empty()) results->WriteRaw(out.data(), out.size());
        return results;
    }
};

CompilerVmService::CompilerVmService(const std::string& libraryPath, const std::string& traceLog)
    : impl_(std::make_unique<Impl>()) {
    std::vector<std::string> options;
    if (!traceLog.empty()) options.push_back("-Xtracelog:" + traceLog);
    impl_->host = &bridge::CompilerVmHost::Get(libraryPath, options);
    std::string failure;
    impl_->object = impl_->host->Create(kServiceClass, &failure);
    if (!impl_->object) throw std::runtime_error("The build service was not created: " + failure);
    impl_->env = new TComIdeEnv();
    impl_->Call(kInit, [&](bridge::TJavaCallStack& s) {
        s.PushInterface(static_cast<bridge::ComIdeEnv*>(impl_->env.Get()), bridge::ComIdeEnv::IID);
    });
}

CompilerVmService::~CompilerVmService() {
    if (impl_->object) {
        TwCompilerVM* vm = impl_->host->Vm();
        vm->functions->ReleaseObject(vm, impl_->object);
    }
}

void CompilerVmService::DoStart() {
    platform::Dispatcher* d = platform::MainDispatcher();
    if (d && d->IsMainThread()) TakeOpenBufferSnapshot();
    impl_->Call(kDoStart);
}
void CompilerVmService::DoEnd() { impl_->Call(kDoEnd); }
void CompilerVmService::SetClassPath(const std::vector<std::string>& paths) {
    impl_->Call(kSetClassPath, [&](bridge::TJavaCallStack& s) { PushList(s, paths); });
}
void CompilerVmService::SetSourcePath(const std::vector<std::string>& paths) {
    impl_->Call(kSetSourcePath, [&](bridge::TJavaCallStack& s) { PushList(s, paths); });
}
void CompilerVmService::SetParameter(const std::string& key, const std::string& value) {
    impl_->Call(kSetParameter, [&](bridge::TJavaCallStack& s) {
        s.PushString(key.c_str());
        s.PushString(value.c_str());
    });
}

void CompilerVmService::Make(const std::vector<std::string>& rootSources, const std::vector<std::string>& rootPackages,
                             const std::vector<std::string>& projectSources,
                             const std::vector<std::string>& projectPackages, const std::string& outDir,
                             IBuildLog& log, bool rebuild) {
    ComPtr<TComLog> l(new TComLog(log));
    impl_->Call(kMake, [&](bridge::TJavaCallStack& s) {
        PushList(s, rootSources);
        PushList(s, rootPackages);
        PushList(s, projectSources);
        PushList(s, projectPackages);
        s.PushString(outDir.c_str());
        s.PushInterface(static_cast<bridge::ComLog*>(l.Get()), bridge::ComLog::IID);
        s.PushInt(rebuild ? 1 : 0);
    });
}

std::string CompilerVmService::CompileExpression(const std::string& packageName, const std::string& className,
                                                const std::string& expression, const std::string& sourceFile,
                                                int32_t line, bridge::ComStorage* target) {
    auto results = impl_->Call(kCompileExpression, [&](bridge::TJavaCallStack& s) {
        s.PushString(packageName.c_str());
        s.PushString(className.c_str());
        s.PushString(expression.c_str());
        s.PushString(sourceFile.c_str());
        s.PushInt(line);
        s.PushInterface(target, bridge::ComStorage::IID);
    });
    // An absent or empty answer is success.
    return results->PopString();
}

}  // namespace ide::app
