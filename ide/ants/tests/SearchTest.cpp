/*
 * Runs TSearchThread over a real temporary source tree and a jar, and checks which files and lines
 * it reports, in which order, and how a search ends. Start creates and resumes a thread whose
 * callbacks append to a Log, and the test reads that log after WaitFor has returned. The main
 * dispatcher has to be set before a search starts, and a Log has to outlive the thread that writes
 * to it.
 */
#include <gtest/gtest.h>

#include "TreeFixture.h"
#include "ide/ants/Directory.h"
#include "ide/util/SearchThread.h"
#include "platform/Dispatcher.h"

using namespace ide::ants;
using ide::TSearchThread;
using treefixture::Tree;

namespace {

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainDispatcher(&main);
        // A.java has two matches on one line, in different case, and a CRLF line end. c.txt holds
        // the word but does not fit the *.java mask, and E.java is empty.
        t.Write("src/A.java", "class A { // needle and Needle\r\nint needle; }\n");
        t.Write("src/b.java", "nothing here\n");
        t.Write("src/c.txt", "needle, but not a source\n");
        t.Write("src/E.java", "");
        t.Write("src/sub/D.java", "x\nNEEDLE\n");
        t.Write("jar/com/acme/J.java", "// a needle in a jar\n");
        // J.java must be on disk by now, because the jar tool packs the folder as it stands. The
        // archive is written beside that folder, not into it.
        treefixture::MakeJar((t / "lib.jar").string(), (t / "jar").string());
        dirs.ConnectZipSystem();
    }
    // The dispatcher is a member of the fixture, so the global pointer to it is cleared before the
    // fixture is destroyed.
    void TearDown() override {
        dirs.Disconnect();
        platform::SetMainDispatcher(nullptr);
    }

    struct Log {
        std::vector<std::string> progress, matches;
        std::function<void()> onProgress;
        static void Progress(void* self, const std::string& text) {
            auto* l = static_cast<Log*>(self);
            // The text is stored before the hook runs, so a hook that looks at progress.size()
            // counts the current report too.
            l->progress.push_back(text);
            if (l->onProgress) l->onProgress();
        }
    };

    // The callbacks keep a pointer and a reference to log, so the caller's Log must stay alive
    // until the search is over.
    std::shared_ptr<TSearchThread> Start(Log& log, std::vector<std::string> directories, bool caseSensitive,
                                         bool namesOnly) {
        auto s = TSearchThread::Create(
            caseSensitive, &Log::Progress, &log,
            [&log, this](const std::string& path, const std::string& line, bool isError, bool isFile) {
                // Replaces the temporary directory with "~", so the expected lists do not depend
                // on where the tree was made. Paths inside a jar start with "[" and stay whole.
                std::string p = path.substr(0, base.size()) == base ? "~" + path.substr(base.size()) : path;
                log.matches.push_back((isError ? "E " : isFile ? "F " : "L ") + p + (line.empty() ? "" : " | " + line));
            },
            "*.java", std::move(directories), "needle", true, namesOnly);
        s->Resume();
        return s;
    }

    platform::LoopDispatcher main;
    Tree t;
    TDirectoryManager dirs;
    // Must stay below t: members are built in declaration order and this initializer calls t.
    std::string base = t.Internal();
};

}  // namespace

TEST_F(SearchTest, FindsInFoldersAndInsideAJar) {
    Log log;
    std::string jar = t.Internal("lib.jar");
    auto s = Start(log, {t.Internal("src"), jar}, false, false);
    s->WaitFor();  // serves the reports the thread sends meanwhile
    EXPECT_TRUE(s->Finished());
    // With case ignored, the reported text is in upper case. The first line of A.java gives two L
    // entries: the first shows the line from its start, the second only what follows the first
    // match, " AND NEEDLE".
    EXPECT_EQ(log.matches, (std::vector<std::string>{
                               "F ~\\src\\A.java",
                               "L ~\\src\\A.java | CLASS A { // NEEDLE AND NEEDLE",
                               "L ~\\src\\A.java |  AND NEEDLE",
                               "L ~\\src\\A.java | INT NEEDLE; }",
                               "F ~\\src\\sub\\D.java",
                               "L ~\\src\\sub\\D.java | NEEDLE",
                               "F [" + jar + "]\\com\\acme\\J.java",
                               "L [" + jar + "]\\com\\acme\\J.java | // A NEEDLE IN A JAR",
                           }));
    // Every file searched in sorted order, then the last one again and the end signal.
    ASSERT_GE(log.progress.size(), 2u);
    EXPECT_EQ(log.progress.front(), t.Internal("src\\A.java"));
    EXPECT_EQ(log.progress[log.progress.size() - 2], "[" + jar + "]\\com\\acme\\J.java");
    EXPECT_EQ(log.progress.back(), "!");
}

TEST_F(SearchTest, NamesOnlyCaseSensitiveAndUnreadableFiles) {
    Log log;
    auto src = dirs.GetDirectory(t.Internal("src"));
    ASSERT_TRUE(src->IsFileInDir("A.java"));  // listed now ...
    t.Write("src/Gone.java", "needle");
    // Takes Gone.java into the directory's listing, so the search still meets the name after the
    // file is deleted and has to report the failed read.
    src->Refresh(false);
    std::filesystem::remove(t / "src/Gone.java");  // ... and gone when searched
    auto s = Start(log, {t.Internal("src")}, true, true);
    s->WaitFor();
    // A names-only search gives one F entry for a matching file and no L entries. D.java is absent
    // because it holds only "NEEDLE" and case counts here.
    EXPECT_EQ(log.matches, (std::vector<std::string>{"F ~\\src\\A.java",
                                                     "E ~\\src\\Gone.java | Error reading file: " +
                                                         t.Internal("src\\Gone.java")}));
    EXPECT_EQ(log.progress.back(), "!");

    Log none;
    auto empty = Start(none, {}, false, false);
    empty->WaitFor();
    // With no directories to search, not even the "!" end signal is sent.
    EXPECT_TRUE(none.progress.empty());
}

TEST_F(SearchTest, StoppingEndsTheSearchPromptlyWithoutTheEndSignal) {
    // Starting at 1000 gives every name four digits, F1000 to F1399, so sorting by name is also
    // sorting by number.
    for (int i = 0; i < 400; ++i) t.Write("many/F" + std::to_string(1000 + i) + ".java", "needle\n");
    Log log;
    std::shared_ptr<TSearchThread> s;
    log.onProgress = [&] {
        if (log.progress.size() == 3) s->Terminate();
    };
    s = Start(log, {t.Internal("many")}, false, false);
    s->WaitFor();
    EXPECT_EQ(log.progress.size(), 3u);  // nothing reaches the owner after the request
    // The stop comes with the report for the third file. The two files before it can give one F
    // and one L entry each, 2 * 2 = 4.
    EXPECT_LE(log.matches.size(), 4u);
    EXPECT_NE(log.progress.back(), "!");
}
