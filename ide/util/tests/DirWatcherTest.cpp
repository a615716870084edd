/*
 * Drives the directory watcher against real folders below the system's temporary directory. The
 * fixture registers a loop dispatcher as the main one, starts the watcher, and leaves each test to
 * pump that loop by hand, so a listener hears of a change while the loop runs. Each listener notes
 * the paths it was given and the thread it was called on, which lets a test check both delivery
 * and thread.
 */
#include "ide/util/DirWatcher.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ide/util/PathForm.h"
#include "platform/Dispatcher.h"

using namespace ide;
namespace fs = std::filesystem;

namespace {

struct Listener : platform::ComObject<IDirChangeEvent> {
    std::vector<std::string> reports;
    std::thread::id ranOn;
    void DirectoryChanged(const std::string& path) override {
        reports.push_back(path);
        ranOn = std::this_thread::get_id();
    }
};

struct Fixture : ::testing::Test {
    fs::path root;
    platform::LoopDispatcher main;
    void SetUp() override {
        // The process id keeps test programs running side by side out of each other's folders.
        root = fs::temp_directory_path() / ("tw_watch_" + std::to_string(::getpid()));
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        platform::SetMainDispatcher(&main);
        StartDirWatcher();
    }
    // The watcher stops while its dispatcher is still registered, and the folders go last, so
    // their removal does not reach a running watcher.
    void TearDown() override {
        StopDirWatcher();
        platform::SetMainDispatcher(nullptr);
        fs::remove_all(root);
    }
    std::string Internal(const char* sub) { return ToInternalPath((root / sub).string()); }
    // Runs the main loop until the listener heard something or 5 s passed.
    void RunUntil(Listener& l, size_t n) {
        // A timeout also returns normally, with fewer than n reports, so callers must check the
        // list themselves.
        for (int i = 0; i < 500 && l.reports.size() < n; ++i) main.RunFor(10);
    }
};

}  // namespace

using DirWatcher = Fixture;

TEST_F(DirWatcher, ReportsARealChangeOnTheMainThread) {
    auto la = platform::MakeComObject<Listener>();
    auto lb = platform::MakeComObject<Listener>();
    WatchDirectory(Internal("a") + "\\", la.Get());  // with a trailing backslash
    WatchDirectory(Internal("a"), la.Get());         // the same folder again
    WatchDirectory(Internal("b"), lb.Get());
    WatchDirectory(Internal("missing"), lb.Get());   // silently not watched
    // Four calls leave two entries: both spellings of "a" count as one folder, and the missing one
    // adds nothing.
    EXPECT_EQ(WatchedDirectoryCount(), 2);

    std::ofstream(root / "a" / "New.java") << "class New {}";
    RunUntil(*la, 1);
    // At least one, because creating and then writing a file may be seen as several changes.
    ASSERT_GE(la->reports.size(), 1u);
    EXPECT_EQ(la->reports[0], Internal("a"));
    EXPECT_EQ(la->ranOn, std::this_thread::get_id());
    EXPECT_TRUE(lb->reports.empty());

    // While suspended nothing is reported.
    SuspendDirWatcher();
    la->reports.clear();
    fs::rename(root / "a" / "New.java", root / "a" / "Renamed.java");
    for (int i = 0; i < 20; ++i) main.RunFor(10);
    EXPECT_TRUE(la->reports.empty());
    ResumeDirWatcher();

    // Unwatched folders report nothing; unwatching twice does nothing.
    UnwatchDirectory(Internal("a"));
    UnwatchDirectory(Internal("a"));
    EXPECT_FALSE(IsDirectoryWatched(Internal("a")));
    fs::remove(root / "a" / "Renamed.java");
    fs::create_directory(root / "b" / "sub");
    RunUntil(*lb, 1);
    EXPECT_EQ(lb->reports, std::vector<std::string>{Internal("b")});
    EXPECT_TRUE(la->reports.empty());
}

// Dropping a trailing backslash must not turn the root into an empty path.
TEST_F(DirWatcher, RootKeepsItsBackslash) {
    auto l = platform::MakeComObject<Listener>();
    WatchDirectory("\\", l.Get());
    EXPECT_TRUE(IsDirectoryWatched("\\"));
    UnwatchDirectory("\\");
    EXPECT_EQ(WatchedDirectoryCount(), 0);
}
