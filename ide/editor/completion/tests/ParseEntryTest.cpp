/*
 * Exercises the way into the parser rather than the grammar: parses from several threads at once,
 * on the worker, with a reader that throws midway, and around a shutdown and restart of the
 * module. Sample builds texts of a chosen size, and Summary turns parts of a unit into one string
 * so that results compare with ==. The tests share the parser's module state, and CurrentParseUnit
 * must be null again once the parses are over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "ParserSupport.h"
#include "ide/util/Worker.h"

using namespace completion_test;

namespace {

std::string Sample(int classes) {
    std::string s = "package p;\nimport java.util.*;\n";
    for (int i = 0; i < classes; ++i)
        s += "class C" + std::to_string(i) + " extends B { int f" + std::to_string(i) +
             "; void m(int a) { String s = g(a, h()); } class In { } }\n";
    return s;
}

std::string Summary(const TCompilationUnit& u) {
    std::string s = u.PackageName + ";";
    for (int i = 0; i < u.TypeIndex.Count(); ++i) s += std::string(u.TypeIndex.Name(i)) + ",";
    s += std::to_string(u.AllVariables.Count()) + "," + std::to_string(u.MethodCalls.size());
    return s;
}

// A reader that fails part way, as an exhausted memory would.
class FailingReader : public TTextReader {
public:
    using TTextReader::TTextReader;
    // The read at position 0 succeeds and later ones throw, so the failure strikes while a unit is
    // already under construction.
    long GetText(int64_t position, char* buffer, long count) override {
        if (position > 0) throw std::bad_alloc();
        return TTextReader::GetText(position, buffer, count);
    }
};

}  // namespace

TEST(ParseEntry, ParsesFromManyThreadsOneAtATime) {
    const std::string text = Sample(300);
    const std::string want = Summary(*Parse(text).unit);
    std::atomic<int> same{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                if (Summary(*Parse(text).unit) == want) ++same;
        });
    for (auto& t : threads) t.join();
    // Four threads with five parses each.
    EXPECT_EQ(same.load(), 20);
    EXPECT_EQ(CurrentParseUnit(), nullptr);
}

TEST(ParseEntry, RunsOnTheWorkerAndTheUnitIsReadElsewhere) {
    struct ParseAction : ide::WorkerAction {
        std::string text;
        TUnitRef* out;
        std::thread::id* ranOn;
        void Execute() override {
            *ranOn = std::this_thread::get_id();
            *out = Parse(text).unit;
        }
    };
    TUnitRef result;
    std::thread::id ranOn;
    auto* a = new ParseAction;
    // Deep text on the worker's own stack: the nesting bound holds there too.
    a->text = Sample(3) + "class D { void m() " + std::string(200000, '{') + " }";
    a->out = &result;
    a->ranOn = &ranOn;
    ide::WorkerPost(a, ide::kQueue1Append, false);
    ide::WorkerEndUpdate();
    // The result and the thread id are written on the worker, so they may be read only after this
    // wait.
    ide::WorkerWaitIdle(true, true, false);
    ASSERT_TRUE(result);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    // Sample(3) ends with class C2. Finding D as well shows that the deeply nested method did not
    // cost the type around it.
    EXPECT_NE(result->FindType("C2$In"), nullptr);
    EXPECT_NE(result->FindType("D"), nullptr);
    ide::WorkerShutdown();
}

TEST(ParseEntry, AnExceptionFreesTheUnitAndReleasesTheLock) {
    std::string text = Sample(400);  // more than one chunk
    // With a text that fits into the first read, the reader would not reach its throw.
    ASSERT_GT(text.size(), 20000u);
    FailingReader failing(text);
    int level = levelCalls;
    EXPECT_THROW(ParseJavaSource(failing, level, false), std::bad_alloc);
    EXPECT_EQ(CurrentParseUnit(), nullptr);
    // The lock is free again (a parse from another thread goes through).
    std::string got;
    std::thread t([&] { got = Summary(*Parse("class A { }").unit); });
    t.join();
    // No package, the one type A, no variables, no calls.
    EXPECT_EQ(got, ";A,0,0");
}

TEST(ParseEntry, UnitReferences) {
    TCompilationUnit* raw;
    {
        auto p = Parse("class A { int x; }");
        raw = p.unit.get();
        // The block's end drops the reference held by p, so this one alone keeps the unit alive
        // until Release.
        raw->AddRef();
    }
    // Still alive through the extra reference (ASan would see a use after free).
    EXPECT_EQ(raw->GetMember(0)->ElementName, "A");
    raw->Release();
}

TEST(ParseEntry, ShutdownAndRestart) {
    JavaSourceShutdown();
    EXPECT_EQ(Parse("class A { }")->MemberCount(), 1);  // starts the module again
    JavaSourceStartup();
    EXPECT_EQ(Parse("class B { }")->GetMember(0)->ElementName, "B");
}
