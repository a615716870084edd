// The IDE side of the build-service tests: loads libjnitwmake.so by absolute
// path, creates its compiler VM through the exported invocation function and
// serves the VM's calls into IDE objects with ide/bridge's call stack and
// generated dispatchers, as the IDE does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/javaport/CompilerVM.h"
#include "ide/bridge/CallStack.h"
#include "ide/bridge/generated/Bridges.h"

namespace twtest {

using bridge::ComPtr;

// A source or target of the IDE: an editor buffer, a file's text or memory.
class TestStorage final : public platform::ComObject<bridge::ComStorage> {
public:
    TestStorage(std::string path, std::string text, int32_t dosDate);
    std::string asString() override { return path_; }
    int32_t modDate() override { return date_; }
    std::string getName() override;
    std::string getPath() override { return path_; }
    int32_t getAvailable() override { return static_cast<int32_t>(text_.size()); }
    int32_t read(int32_t n, uint8_t* data) override;
    void write(int32_t n, const uint8_t* data, int32_t count) override;
    void close() override { ++closes; }

    std::string path_;
    std::string text_;
    int32_t date_;
    int closes = 0;
    std::vector<uint8_t> written;
};

struct Message {
    std::string file;
    int32_t line, column, number;
    std::string text;
};

class TestLog final : public platform::ComObject<bridge::ComLog> {
public:
    void print(const std::string& text) override { printed += text; }
    void println(const std::string& text) override { lines.push_back(text); }
    void printError(const std::string& file, int32_t line, int32_t column, int32_t number, const std::string& message,
                    const std::string&) override {
        errors.push_back({file, line, column, number, message});
    }
    void printWarning(const std::string& file, int32_t line, int32_t column, int32_t number,
                      const std::string& message, const std::string&) override {
        warnings.push_back({file, line, column, number, message});
    }
    std::string printed;
    std::vector<std::string> lines;
    std::vector<Message> errors, warnings;
};

class TestEnv final : public platform::ComObject<bridge::ComIdeEnv> {
public:
    // An open buffer of the file (by path); otherwise the file on disk, none when missing.
    ComPtr<bridge::ComStorage> sourceOf(const std::string& name) override;
    bool authorizeCompile(const std::string& path, const std::string& reason) override;
    bool authorizeParsing(const std::string&) override { return true; }
    void notifyClassUpToDate(const std::string&) override {}

    std::map<std::string, ComPtr<TestStorage>> buffers;
    std::vector<std::string> asked;  // the paths the engine asked to compile
    int allowCompiles = 1 << 30;     // refuse once this many were allowed
};

// The DOS date and time of 2020-01-01 10:00 plus `seconds`.
int32_t DosDate(int seconds);
// The DOS date and time of the file's last change.
int32_t FileDosDate(const std::string& path);

// The loaded library and its VM, one per process.
class CompilerVmHost {
public:
    static CompilerVmHost& get();
    TwCompilerVM* vm() const { return vm_; }
    // How many IDE objects the VM holds references on.
    size_t adopted() const { return refs_.size(); }

    struct Result {
        int32_t rc;
        std::vector<uint8_t> bytes;  // the result stack, or the failure text
        std::string text() const { return std::string(bytes.begin(), bytes.end()); }
    };
    Result invoke(uint32_t object, int32_t method, bridge::TJavaCallStack& args);
    uint32_t create(const char* className, std::string* failure = nullptr);

    TwCreateCompilerVMFn createFn = nullptr;
    TwIdeCallbacks callbacks{};

private:
    CompilerVmHost();
    void* library_ = nullptr;
    TwCompilerVM* vm_ = nullptr;
    friend struct HostAccess;
    std::map<uint32_t, ComPtr<bridge::IComDispatch>> refs_;
    uint32_t nextRef_ = 1;
};

// The results of a call as a stack the IDE pops.
ComPtr<bridge::TJavaCallStack> ResultStack(const CompilerVmHost::Result& r);

}  // namespace twtest
