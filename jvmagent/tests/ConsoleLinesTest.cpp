// The agent's console tee: lines written one write each reach the reports
// whole, however the pipe's reads cut the bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/ConsoleTee.h"

TEST(ConsoleLines, ALineIsNeverCutBetweenTwoChunks) {
    std::mutex m;
    std::vector<std::string> chunks;
    platform::ConsoleTee tee;
    std::string err;
    ASSERT_TRUE(tee.Start(
        [&](int stream, const char* data, size_t n) {
            if (stream != 2) return;
            std::lock_guard<std::mutex> g(m);
            chunks.emplace_back(data, n);
        },
        err))
        << err;
    // Far more than one read of the tee takes, in writes of one line each.
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) lines.push_back("line " + std::to_string(i) + " of the burst\n");
    for (const std::string& l : lines) ASSERT_EQ(::write(2, l.data(), l.size()), ssize_t(l.size()));
    tee.Stop();
    std::string all;
    for (const std::string& c : chunks) {
        EXPECT_EQ(c.back(), '\n') << "a chunk ends inside a line: " << c.substr(c.size() > 40 ? c.size() - 40 : 0);
        all += c;
    }
    std::string want;
    for (const std::string& l : lines) want += l;
    EXPECT_EQ(all, want);
}
