// The build storage: reads and writes of a source as the build service makes
// them, and the packed dates it answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ide/bridge/BuildStorage.h"
#include "platform/Dispatcher.h"

namespace bridge {
namespace {

// Points at strings and thread ids owned by the test, because the storage owns the source and the
// test must still see the result of a write. The writer pointer is optional and records which
// thread called SetText.
struct TextSource : IStorageSource {
    std::string* text;
    std::thread::id* writer;
    explicit TextSource(std::string* t, std::thread::id* w = nullptr) : text(t), writer(w) {}
    std::string Text() override { return *text; }
    void SetText(const std::string& t) override {
        *text = t;
        if (writer) *writer = std::this_thread::get_id();
    }
    int64_t Date() override { return 1700000000; }
};

// Sets the process to UTC for the life of the object, so that the expected seconds do not depend
// on the machine's time zone.
struct UtcZone {
    std::string old;
    bool had = false;
    UtcZone() {
        // The value is copied before setenv can invalidate the pointer. The flag tells an unset TZ
        // from an empty one, so the destructor can restore either.
        if (const char* tz = std::getenv("TZ")) old = tz, had = true;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone() {
        if (had)
            setenv("TZ", old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

TEST(BuildStorage, ReadAnswersTheBytesCopied) {
    std::string text = "class A {}\n";
    ComPtr<TComStorage> s(new TComStorage("/p/A.java", std::make_unique<TextSource>(&text), nullptr));
    EXPECT_EQ(s->getAvailable(), 11);
    uint8_t small[5] = {};
    EXPECT_EQ(s->read(5, small), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 5), "class");
    uint8_t big[64] = {};
    // A read keeps no position: after the first 5 bytes were read, this one starts again at the
    // front and gets all 11, although 64 were asked for.
    EXPECT_EQ(s->read(64, big), 11);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big), 11), text);
    EXPECT_EQ(s->getName(), "A.java");
    EXPECT_EQ(s->asString(), "/p/A.java");
}

TEST(BuildStorage, WithoutSourceOrAfterCloseNothingIsRead) {
    ComPtr<TComStorage> none(new TComStorage("/p/B.java", nullptr, nullptr));
    uint8_t buf[4] = {};
    EXPECT_EQ(none->read(4, buf), 0);
    EXPECT_EQ(none->getAvailable(), 0);
    EXPECT_EQ(none->modDate(), -1);
    std::string text = "abc";
    ComPtr<TComStorage> s(new TComStorage("/p/C.java", std::make_unique<TextSource>(&text), nullptr));
    s->close();
    EXPECT_EQ(s->read(4, buf), 0);
    const uint8_t w[] = {'x'};
    // A write after close is dropped without an error.
    s->write(1, w, 0);
    EXPECT_EQ(text, "abc");
}

// The result is the old text up to the offset followed by the new bytes; whatever stood behind is
// cut off, so "bye" at 0 replaces all of "hello world". An offset past the end counts as the end
// (99 becomes 3 for "abc") and a negative one as 0.
TEST(BuildStorage, WriteKeepsTheTextBeforeTheOffset) {
    struct Case {
        std::string before, bytes;
        int offset;
        std::string after;
    } cases[] = {
        {"hello world", "there", 6, "hello there"},
        {"hello world", "bye", 0, "bye"},
        {"abc", "def", 3, "abcdef"},
        {"abc", "z", 99, "abcz"},
        {"abc", "z", -4, "z"},
    };
    for (const Case& c : cases) {
        std::string text = c.before;
        ComPtr<TComStorage> s(new TComStorage("/p/A.java", std::make_unique<TextSource>(&text), nullptr));
        s->write(int32_t(c.bytes.size()), reinterpret_cast<const uint8_t*>(c.bytes.data()), c.offset);
        EXPECT_EQ(text, c.after) << c.before << " @" << c.offset;
    }
}

TEST(BuildStorage, WriteFromAnotherThreadRunsOnTheMainThread) {
    platform::LoopDispatcher main;
    std::string text = "old";
    std::thread::id wroteOn;
    ComPtr<TComStorage> s(new TComStorage("/p/A.java", std::make_unique<TextSource>(&text, &wroteOn), &main));
    std::thread worker([&] {
        const uint8_t w[] = {'n', 'e', 'w'};
        s->write(3, w, 0);
        main.Quit();
    });
    // This thread plays the main thread. It has to serve the loop while the worker writes, so Run
    // comes before join, and the worker's Quit ends it.
    main.Run();
    worker.join();
    EXPECT_EQ(text, "new");
    EXPECT_EQ(wroteOn, std::this_thread::get_id());
}

TEST(BuildStorage, PackedDatesAndSecondsInSixtyFourBits) {
    UtcZone utc;
    // 1980-01-01 00:00:00 UTC.
    int32_t start = PackedFileDate(315532800);
    // The year since 1980 starts at bit 25, the month at bit 21 and the day at bit 16. For 1
    // January 1980 the year part is 0, which leaves 1 << 21 | 1 << 16.
    EXPECT_EQ(start, int32_t(1 << 21 | 1 << 16));
    EXPECT_EQ(SecondsSince1970(start), 315532800);
    // Dates outside the range pack to 0, and 0 converts back to -1.
    EXPECT_EQ(PackedFileDate(315532799), 0);  // 1979
    EXPECT_EQ(SecondsSince1970(0), -1);
    // Past 2038-01-19 03:14:07, where 32-bit seconds end.
    int64_t late = 4102444798;  // 2099-12-31 23:59:58
    int32_t packed = PackedFileDate(late);
    // The year part is 119 here, which reaches the top bit and makes the int32_t negative. Only 0
    // means failure, so a test for a positive value would be wrong.
    EXPECT_NE(packed, 0);
    EXPECT_EQ(SecondsSince1970(packed), late);
    EXPECT_EQ(SecondsSince1970(PackedFileDate(2147483648 + 10)), 2147483648 + 10);
    EXPECT_EQ(PackedFileDate(4102444800), 0);  // 2100
    // Odd seconds keep the two-second resolution.
    EXPECT_EQ(SecondsSince1970(PackedFileDate(1700000001)), 1700000000);
    // 31 February does not convert.
    EXPECT_EQ(SecondsSince1970(int32_t(uint32_t(20) << 25 | 2u << 21 | 31u << 16)), -1);
}

}  // namespace
}  // namespace bridge
