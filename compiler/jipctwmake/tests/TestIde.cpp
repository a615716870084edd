/*
 * Serves source text to the compiler from strings and stamps it with DOS times. TestEnv::sourceOf
 * prefers a buffer the test registered and otherwise loads the file from disk, dated by
 * FileDosDate. Reads come out of text_ while writes land in written, so a test can compare output
 * with input.
 */
#include "compiler/jipctwmake/tests/TestIde.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace twtest {

TestStorage::TestStorage(std::string path, std::string text, int32_t dosDate)
    : path_(std::move(path)), text_(std::move(text)), date_(dosDate) {}

std::string TestStorage::getName() {
    size_t slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

// Every call starts at the beginning of the text, as no position is kept; data must have room for
// n bytes.
int32_t TestStorage::read(int32_t n, uint8_t* data) {
    // The IDE fills the whole block and answers how many bytes it has.
    std::memset(data, 0, size_t(n));
    int32_t got = std::min(n, static_cast<int32_t>(text_.size()));
    std::memcpy(data, text_.data(), size_t(got));
    return got;
}

void TestStorage::write(int32_t n, const uint8_t* data, int32_t count) {
    // count is the number of leading bytes to skip and n the end: n = 10 and count = 4 keep bytes
    // 4 to 9. Each write replaces the previous one.
    written.assign(data + count, data + n);
}

int32_t DosDate(int seconds) {
    int32_t date = ((2020 - 1980) << 9) | (1 << 5) | 1;
    // Seconds are stored in steps of two, so 90 gives minute 1 and field value 15, and 0 and 1
    // give the same time. Minutes do not carry into the hour, so seconds must stay below 3600.
    int32_t time = (10 << 11) | ((seconds / 60) << 5) | ((seconds % 60) / 2);
    return date << 16 | time;
}

int32_t FileDosDate(const std::string& path) {
    // As the IDE answers for a file: its last change in local time.
    auto t = std::filesystem::last_write_time(path);
    // The file clock may count from another epoch than the system clock, so the file's distance
    // from now is carried over to system time.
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
    // Hands out the registered object itself, so the test sees its writes and closes afterwards.
    if (it != buffers.end()) return ComPtr<bridge::ComStorage>(it->second.Get());
    std::ifstream in(name, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return ComPtr<bridge::ComStorage>(new TestStorage(name, text.str(), FileDosDate(name)));
}

bool TestEnv::authorizeCompile(const std::string& path, const std::string&) {
    asked.push_back(path);
    // The path is recorded even when refused. With allowCompiles at 2, the first two calls answer
    // true and the third false.
    return allowCompiles-- > 0;
}

CompilerVmHost& Host() { return CompilerVmHost::Get(TW_JNITWMAKE); }

ComPtr<bridge::TJavaCallStack> ResultStack(const CompilerVmHost::Result& r) {
    auto s = bridge::TJavaCallStack::Create(nullptr);
    s->WriteRaw(r.bytes.data(), r.bytes.size());
    return s;
}

}  // namespace twtest
