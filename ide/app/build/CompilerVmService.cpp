#include "ide/app/build/CompilerVmService.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "compiler/javaport/CompilerVM.h"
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
              kMake = 13 };

int32_t DosDate(std::time_t secs) {
    std::tm tm{};
    localtime_r(&secs, &tm);
    int32_t date = ((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday;
    int32_t time = (tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2);
    return date << 16 | time;
}

int32_t FileDosDate(const std::string& path) {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(path, ec);
    if (ec) return -1;
    auto sys = std::chrono::system_clock::now() +
               std::chrono::duration_cast<std::chrono::system_clock::duration>(
                   t - std::filesystem::file_time_type::clock::now());
    return DosDate(std::chrono::system_clock::to_time_t(sys));
}

// A source as the service reads it: a snapshot of a buffer's or a file's text.
class Storage final : public platform::ComObject<bridge::ComStorage> {
public:
    Storage(std::string path, std::string text, int32_t date)
        : path_(std::move(path)), text_(std::move(text)), date_(date) {}
    std::string asString() override { return path_; }
    int32_t modDate() override { return date_; }
    std::string getName() override {
        size_t slash = path_.rfind('/');
        return slash == std::string::npos ? path_ : path_.substr(slash + 1);
    }
    std::string getPath() override { return path_; }
    int32_t getAvailable() override { return static_cast<int32_t>(text_.size()); }
    int32_t read(int32_t n, uint8_t* data) override {
        std::memset(data, 0, size_t(n));
        int32_t got = std::min(n, static_cast<int32_t>(text_.size()));
        std::memcpy(data, text_.data(), size_t(got));
        return got;
    }
    void write(int32_t, const uint8_t*, int32_t) override {}
    void close() override {}

private:
    std::string path_, text_;
    int32_t date_;
};

class Env final : public platform::ComObject<bridge::ComIdeEnv> {
public:
    ComPtr<bridge::ComStorage> sourceOf(const std::string& name) override {
        // An open buffer is what the user sees: its text is compiled. Buffers
        // live on the main thread, so the text is copied there.
        std::string text;
        int32_t date = 0;
        bool fromBuffer = false;
        auto copy = [&] {
            editor::TEditBuffer* b = editor::FindEditBuffer(ToInternalPath(name));
            if (!b) b = editor::FindEditBuffer(name);
            if (!b) return;
            auto reader = b->CreateReader();
            text.assign(reader->Text().begin(), reader->Text().end());
            date = b->ChangeTime() > 0 ? b->ChangeTime() : FileDosDate(name);
            fromBuffer = true;
        };
        if (platform::Dispatcher* d = platform::MainDispatcher())
            d->Send(copy);
        else
            copy();
        if (fromBuffer) return ComPtr<bridge::ComStorage>(new Storage(name, std::move(text), date));
        std::ifstream in(name, std::ios::binary);
        if (!in) return {};
        std::stringstream s;
        s << in.rdbuf();
        return ComPtr<bridge::ComStorage>(new Storage(name, s.str(), FileDosDate(name)));
    }
    bool authorizeCompile(const std::string&, const std::string&) override { return true; }
    bool authorizeParsing(const std::string&) override { return true; }
    void notifyClassUpToDate(const std::string&) override {}
};

class Log final : public platform::ComObject<bridge::ComLog> {
public:
    explicit Log(IBuildLog& out) : out_(out) {}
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
    ComPtr<Env> env;

    void Call(int32_t method, const std::function<void(bridge::TJavaCallStack&)>& push = {}) {
        auto s = bridge::TJavaCallStack::Create(nullptr);
        if (push) push(*s.Get());
        auto r = host->Invoke(object, method, *s.Get());
        const std::vector<uint8_t>& out = r.bytes;
        if (r.rc != TW_VM_OK) throw std::runtime_error(r.Text());
        if (!out.empty() && out[0] == 7) {
            // A failed call: the mark, then the failure text.
            auto r = bridge::TJavaCallStack::Create(nullptr);
            r->WriteRaw(out.data() + 1, out.size() - 1);
            throw std::runtime_error(r->PopString());
        }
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
    impl_->env = new Env();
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

void CompilerVmService::DoStart() { impl_->Call(kDoStart); }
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
    ComPtr<Log> l(new Log(log));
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

}  // namespace ide::app
