// A parse of a real editor buffer on the worker while the main thread types
// into it: the worker parses its reader's snapshot, no lock is held across
// the parse, and each unit stands for one whole state of the text.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/completion/JavaSource.h"
#include "ide/util/Worker.h"

using namespace ide::editor;
using namespace ide::editor::completion;

TEST(EditBufferParse, WorkerParsesSnapshotsWhileTheTextChanges) {
    EdSetLibraryDirectory(TWEDIT_DIR);
    EditorsAddRef();
    auto dir = std::filesystem::temp_directory_path() / ("tw-completion-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "Typed.java").string();
    {
        std::ofstream out(file, std::ios::binary);
        out << "class Typed {\n}\n";
    }
    {
        TEditBuffer buffer(nullptr, true, "", file);
        std::atomic<bool> stop{false};
        std::atomic<int> parses{0}, torn{0};
        struct ParseLoop : ide::WorkerAction {
            TEditBuffer* buffer;
            std::atomic<bool>* stop;
            std::atomic<int>* parses;
            std::atomic<int>* torn;
            void Execute() override {
                while (!stop->load()) {
                    std::unique_ptr<TEditCopyReader> reader = buffer->CreateReader();
                    int level = levelMembers;
                    TUnitRef unit(ParseJavaSource(*reader, level, false));
                    // Every field the snapshot holds is a whole declaration.
                    TType* t = unit->FindType("Typed");
                    if (!t || !unit->Errors.empty()) ++*torn;
                    ++*parses;
                }
            }
        };
        auto* loop = new ParseLoop;
        loop->buffer = &buffer;
        loop->stop = &stop;
        loop->parses = &parses;
        loop->torn = &torn;
        ide::WorkerPost(loop, ide::kQueue1Append, false);
        ide::WorkerEndUpdate();
        // Type 200 fields, one whole line per edit.
        for (int i = 0; i < 200; ++i) {
            TEditWriter w(&buffer, false, buffer.MasterView());
            w.CopyTo(14);  // after "class Typed {\n"
            w.Insert("  int f" + std::to_string(i) + ";\n");
        }
        while (parses.load() < 5) std::this_thread::yield();
        stop = true;
        ide::WorkerWaitIdle(true, true, false);
        ide::WorkerShutdown();
        EXPECT_EQ(torn.load(), 0);
        EXPECT_GE(parses.load(), 5);
        // The last state has every field, in the order typed (each inserted first).
        auto reader = buffer.CreateReader();
        int level = levelMembers;
        TUnitRef unit(ParseJavaSource(*reader, level, false));
        TType* t = unit->FindType("Typed");
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->Members.Count(), 200);
        EXPECT_EQ(t->Members[0]->ElementName, "f199");
        EXPECT_EQ(t->Members[0]->StartLine, 2);
    }
    EditorsRelease();
    std::filesystem::remove_all(dir);
}
