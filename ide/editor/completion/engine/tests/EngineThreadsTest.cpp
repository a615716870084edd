// Typing and completing while parses and research run on the worker: the
// main thread edits the sample's buffer and asks for member lists and calls
// (each parses the edited text), the worker parses the same node over and
// over and runs the research actions that fill the engine's caches. Nothing
// may wait for ever (the locks are taken in one order) and, built with
// ThreadSanitizer (tests/tsan-check), nothing races.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ide/ants/AntFactory.h"
#include "ide/ants/AntHill.h"
#include "ide/ants/Directory.h"
#include "ide/ants/filenodes/JavaFileNode.h"
#include "ide/ants/tests/TreeFixture.h"
#include "ide/editor/EdKernel.h"
#include "ide/editor/EditBuffer.h"
#include "ide/editor/EditReader.h"
#include "ide/editor/completion/ClassResolver.h"
#include "ide/editor/completion/engine/Kenwiseful.h"
#include "ide/util/PathForm.h"
#include "ide/util/Worker.h"

using namespace ide::editor::completion;
namespace fs = std::filesystem;

namespace {

// The worker's side: parses of the node and the engine's cache calls, in a
// loop until stopped.
struct ParseAndResearchLoop : ide::WorkerAction {
    ide::ants::TAnt_JavaFile* node = nullptr;
    TKenwiseful* engine = nullptr;
    std::atomic<bool>* stop = nullptr;
    std::atomic<int>* rounds = nullptr;
    void Execute() override {
        int i = 0;
        while (!stop->load()) {
            node->Parse(levelCalls);
            std::string name = "Type" + std::to_string(i++ % 50);
            if (!engine->KnowsSymbol(name)) engine->AddReferencedClass(name, false, {});
            engine->TouchSymbol(name);
            engine->SetImports(engine->Imports());
            engine->DropStale();
            engine->RefreshEnded();
            ++*rounds;
        }
    }
};

}  // namespace

TEST(EngineThreads, TypingAndCompletingWhileParsesRun) {
    ide::editor::EdSetLibraryDirectory(TWEDIT_DIR);
    ide::editor::EditorsAddRef();
    ide::ants::RegisterFileNodes();
    {
        treefixture::Tree tree{"tw_kenwise_threads"};
        auto hill = std::make_unique<ide::ants::TAntHill>();
        auto manager = std::make_unique<ide::ants::TDirectoryManager>();
        manager->ConnectZipSystem();
        fs::copy(fs::path(TW_SAMPLES_DIR) / "src", tree / "src", fs::copy_options::recursive);
        TResolverPaths p;
        p.SourcePath = tree.Internal("src");
        p.ClassPath = ide::ToInternalPath(TW_JDK_STUBS);
        SetResolverPathsProvider([p] { return p; });
        auto* node = dynamic_cast<ide::ants::TAnt_JavaFile*>(
            hill->Factory().GetAnt((tree / "src/sample/calc/Main.java").string()));
        ASSERT_TRUE(node);
        node->IncUsage();
        auto engine = std::make_unique<TKenwiseful>();
        engine->PreResearch = true;  // research actions on the worker too
        engine->SetCurrentFile(node);
        ide::editor::TEditBuffer* buffer = node->GetEditBuffer();

        // Nothing may wait for ever: a deadlock ends the run with a message.
        std::atomic<bool> done{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 1800 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done.load()) {
                std::fprintf(stderr, "deadlock: typing and completing did not end\n");
                std::abort();
            }
        });

        std::atomic<bool> stop{false};
        std::atomic<int> rounds{0};
        auto* loop = new ParseAndResearchLoop;
        loop->node = node;
        loop->engine = engine.get();
        loop->stop = &stop;
        loop->rounds = &rounds;
        ide::WorkerPost(loop, ide::kQueue1Append, false);
        ide::WorkerEndUpdate();

        int lists = 0;
        for (int i = 0; i < 40; ++i) {
            {
                // A typed line inside printVariables, after "SortedList names = ...".
                ide::editor::TEditWriter w(buffer, false, buffer->MasterView());
                auto reader = buffer->CreateReader();
                std::string text(reader->Text().begin(), reader->Text().end());
                size_t at = text.find("        System.out.println(\"variables");
                ASSERT_NE(at, std::string::npos);
                w.CopyTo(static_cast<int32_t>(at));
                w.Insert("        names.size();\n");
            }
            engine->Reparse();
            auto list = engine->BuildMemberList(75, 15, nullptr, false, "names", "        names.");
            if (list && list->count("reversed")) ++lists;
            TCallInfo call;
            std::string line = "        names.size();";
            engine->FindCallAtPosition(75, 20, call, &line);
            engine->FindSymbol("SortedList");
        }
        while (rounds.load() < 3) std::this_thread::yield();
        stop = true;
        ide::WorkerWaitIdle(true, true, false);
        ide::WorkerShutdown();
        done = true;
        watchdog.join();
        EXPECT_EQ(lists, 40);
        EXPECT_GE(rounds.load(), 3);
        engine->SetCurrentFile(nullptr);
        engine.reset();
        node->DecUsage();
        SetResolverPathsProvider({});
        manager.reset();
        hill.reset();
    }
    ide::editor::EditorsRelease();
}
