// One table of injected faults for every kind of file a program saves: a
// save under each must leave the old file whole (and say it failed) or the
// new file whole, never a mix, an empty file or nothing.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/FaultInject.h"

namespace platform::testing {

struct SaveFaultCase {
    const char* what;
    FaultOp op;
    FaultMode mode;
    int err;
};

inline const std::vector<SaveFaultCase>& SaveFaultCases() {
    static const std::vector<SaveFaultCase> cases = {
        {"disk full at the first write", FaultOp::Write, FaultMode::Fail, ENOSPC},
        {"disk full halfway", FaultOp::Write, FaultMode::FailAfter, ENOSPC},
        {"I/O error on write", FaultOp::Write, FaultMode::Fail, EIO},
        {"short write", FaultOp::Write, FaultMode::Short, 0},
        {"I/O error on flush", FaultOp::Fsync, FaultMode::Fail, EIO},
        {"I/O error on close", FaultOp::Close, FaultMode::Fail, EIO},
        {"rename refused", FaultOp::Rename, FaultMode::Fail, EACCES},
    };
    return cases;
}

inline std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct SaveUnderTest {
    std::filesystem::path target;  // the file saved
    std::string part;              // what the faults match in paths (default: the target's name)
    std::string oldBytes, newBytes;
    // Puts the old file in place and readies the object that saves (load it again).
    std::function<void()> reset;
    // Saves the new text; false with a message when the save failed.
    std::function<bool(std::string& error)> save;
    // Files the save leaves beside the target by design (a backup).
    std::vector<std::string> sideFiles;
    // The saver writes through a buffered stream, which takes a short write as an error.
    bool buffered = false;
    // The saver flushes the file before the rename (a fault there must show).
    bool flushes = true;
};

// Runs the table, then a save killed between writing and renaming.
inline void CheckSaveUnderFaults(const SaveUnderTest& t) {
    const std::string name = t.part.empty() ? t.target.filename().string() : t.part;
    auto others = [&] {
        std::vector<std::string> v;
        for (auto& e : std::filesystem::directory_iterator(t.target.parent_path()))
            if (e.path().filename() != t.target.filename() &&
                std::find(t.sideFiles.begin(), t.sideFiles.end(), e.path().filename().string()) == t.sideFiles.end())
                v.push_back(e.path().filename().string());
        return v;
    };
    const std::vector<std::string> before = [&] {
        std::ofstream(t.target, std::ios::binary | std::ios::trunc) << t.oldBytes;
        return others();
    }();
    for (const SaveFaultCase& c : SaveFaultCases()) {
        if (c.op == FaultOp::Fsync && !t.flushes) continue;
        SCOPED_TRACE(c.what);
        {
            std::ofstream(t.target, std::ios::binary | std::ios::trunc) << t.oldBytes;
        }
        t.reset();
        std::string error;
        SetFault(c.op, name.c_str(), c.mode, c.err);
        bool ok = t.save(error);
        int hits = FaultHits();
        ClearFault();
        EXPECT_EQ(hits, 1) << "the save never made that call";
        bool shouldSave = c.mode == FaultMode::Short && !t.buffered;
        if (shouldSave) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(FileBytes(t.target), t.newBytes);
        } else {
            EXPECT_FALSE(ok) << "a failed save was reported as done";
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(FileBytes(t.target), t.oldBytes);
        }
        EXPECT_EQ(others(), before) << "a temporary file was left behind";
    }
    // Killed between writing the new file and renaming it into place.
    {
        std::ofstream(t.target, std::ios::binary | std::ios::trunc) << t.oldBytes;
    }
    pid_t child = ::fork();
    if (child == 0) {
        t.reset();
        SetFault(FaultOp::Rename, name.c_str(), FaultMode::Kill);
        std::string error;
        t.save(error);
        ::_exit(0);  // the rename was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(FileBytes(t.target), t.oldBytes) << "killed before the rename";
    // And once more without faults: the new file, whole.
    t.reset();
    std::string error;
    EXPECT_TRUE(t.save(error)) << error;
    EXPECT_EQ(FileBytes(t.target), t.newBytes);
}

}  // namespace platform::testing
