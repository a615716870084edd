/*
 * Checks that a watched directory is reported after a change and that another thread can end a
 * wait.
 */
#include "platform/DirectoryWatcher.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

TEST(DirectoryWatcher, SeesCreateAndWakes) {
    fs::path dir = fs::temp_directory_path() / ("tw_pw_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string error;
    auto w = platform::DirectoryWatcher::Create(error);
    ASSERT_TRUE(w) << error;
    int id = w->Add(dir.string());
    ASSERT_GE(id, 0);
    // Adding the same directory again gives the same id.
    EXPECT_EQ(w->Add(dir.string()), id);
    EXPECT_EQ(w->Add((dir / "missing").string()), -1);

    std::vector<int> changed;
    // Running out of time is no failure: true with an empty list.
    EXPECT_TRUE(w->Wait(changed, 0));
    EXPECT_TRUE(changed.empty());
    std::ofstream(dir / "f.txt") << "x";
    EXPECT_TRUE(w->Wait(changed, 5000));
    EXPECT_EQ(changed, std::vector<int>{id});

    std::thread t([&] { w->Wake(); });
    // Wake may come before or during the wait. The list, which still held the id, is emptied.
    EXPECT_TRUE(w->Wait(changed, 5000));
    t.join();
    EXPECT_TRUE(changed.empty());
    w->Remove(id);
    fs::remove_all(dir);
}
