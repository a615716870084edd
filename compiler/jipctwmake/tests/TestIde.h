// The IDE side of the build-service tests: the sources, log and environment
// the VM calls into, and the IDE's host of libjnitwmake.so (loaded by absolute
// path), as the IDE uses them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiler/javaport/CompilerVM.h"
#include "ide/bridge/CallStack.h"
#include "ide/bridge/CompilerVmHost.h"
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

using bridge::CompilerVmHost;
// The built library's host and its VM, one per process.
CompilerVmHost& Host();

// The results of a call as a stack the IDE pops.
ComPtr<bridge::TJavaCallStack> ResultStack(const CompilerVmHost::Result& r);

}  // namespace twtest
