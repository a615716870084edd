// A temporary directory standing for the host program's directory, with the
// trace pointed at it, and capture of the kernel's message boxes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DbkTrace.h"
#include "platform/HostProcess.h"

namespace dbktest {

inline std::vector<std::string>& boxes() {
    static std::vector<std::string> b;
    return b;
}

inline int captureBox(const char* text, const char*, uint32_t) {
    boxes().push_back(text);
    return dbk::DBK_IDYES;
}

class TraceDir : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("dbgbase-" + std::to_string(platform::CurrentProcessId()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        dbk::dbkTraceResetForTest((dir_ / "host").string());
        boxes().clear();
        dbk::setDbkBoxHandler(captureBox);
    }
    void TearDown() override {
        dbk::dbkTraceResetForTest(std::string());
        dbk::dbkLoggingFlag = 0;  // later tests run without a trace
        dbk::setDbkBoxHandler(nullptr);
        std::filesystem::remove_all(dir_);
    }
    void writeConfig(const std::string& text) {
        std::ofstream(dir_ / "log.dbk", std::ios::binary) << text;
    }
    std::string readFile(const std::filesystem::path& p) const {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path tracePath() const {
        return dir_ / dbk::dbkTraceFileName(static_cast<uint32_t>(platform::CurrentProcessId()));
    }
    std::string trace() const { return readFile(tracePath()); }
    // The texts of the trace lines: prefix and suffix removed.
    std::vector<std::string> traceTexts() const {
        std::vector<std::string> out;
        std::istringstream in(trace());
        std::string line;
        while (std::getline(in, line)) {
            size_t start = line.find("] ");
            size_t end = line.rfind(" [CL=");
            out.push_back(line.substr(start + 2, end - start - 2));
        }
        return out;
    }
    std::filesystem::path dir_;
};

}  // namespace dbktest
