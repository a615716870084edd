/*
 * Checks the packing of line and column into one integer, and the Host functions that turn ticks,
 * DOS times and file times into time stamps. A stamp counts units of two seconds since 1601 in
 * local time, so the expected values are seconds halved, and the zone offset matters. The tests
 * that touch the environment change state of the whole process; the one for the time zone puts the
 * old value back.
 */
#include "compiler/util/Position.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>

#include "compiler/util/Host.h"

namespace compiler {
namespace {

TEST(Position, PacksLineAndColumn) {
    // The line sits above ten bits of column: 3 * 1024 + 5 = 3077.
    EXPECT_EQ(Position::pos(3, 5), 3077);
    EXPECT_EQ(Position::line(3077), 3);
    EXPECT_EQ(Position::column(3077), 5);
    EXPECT_EQ(Position::toString(3077), "(3,5)");
    // Column 1024 does not fit in ten bits and wraps to 0 without spilling into the line.
    EXPECT_EQ(Position::pos(1, 1024), Position::pos(1, 0));
    // The line is taken as unsigned: all 32 bits set, shifted right by ten, give 4194303, the
    // largest line.
    EXPECT_EQ(Position::line(-1), 4194303);
    EXPECT_EQ(Position::toString(Position::NOPOS), "(0,0)");
    EXPECT_EQ(Position::line(Position::pos(4194303, 1)), 4194303);
}

TEST(Host, TimeStampOffsetRoundsToQuarterHours) {
    struct Case { int64_t in, out; };
    // A quarter hour is 450 units of two seconds. Halfway values go away from zero: 225 becomes
    // 450, 224 becomes 0, and negative values mirror this.
    for (Case c : {Case{0, 0}, {224, 0}, {225, 450}, {675, 900}, {-224, 0}, {-225, -450}, {1799, 1800},
                   {-1799, -1800}}) {
        EXPECT_EQ(Host::timeStampOffset(c.in), c.out) << c.in;
    }
}

TEST(Host, TicksRoundUpToTwoSecondUnits) {
    // Two seconds are 20,000,000 ticks of 100 ns, and a single tick more already starts the next
    // unit.
    EXPECT_EQ(Host::ticksToTimeStamp(20000000), 1);
    EXPECT_EQ(Host::ticksToTimeStamp(20000001), 2);
    EXPECT_EQ(Host::ticksToTimeStamp(0), 0);
}

TEST(Host, DosTimes) {
    // 1980-01-01 00:00:00 is 11,644,473,600 + 315,532,800 seconds after 1601 / 2.
    int32_t first = (1 << 5 | 1) << 16;
    EXPECT_EQ(Host::dosTime2timeStamp(first), (11644473600LL + 315532800LL) / 2);
    // 2000-02-29 13:45:58 and one DOS second unit more (2 seconds).
    int32_t date = (20 << 9) | (2 << 5) | 29;
    // DOS keeps seconds halved, so 29 stands for 58.
    int32_t time = (13 << 11) | (45 << 5) | 29;
    int64_t stamp = Host::dosTime2timeStamp(static_cast<int32_t>(static_cast<uint32_t>(date) << 16 | time));
    EXPECT_EQ(Host::dosTime2timeStamp(static_cast<int32_t>(static_cast<uint32_t>(date) << 16 | (time - 1))), stamp - 1);
    EXPECT_EQ(Host::dosTime2timeStamp(0), -1);                        // month 0
    // An impossible date is refused, not rolled over into March.
    EXPECT_EQ(Host::dosTime2timeStamp(((2 << 5) | 30) << 16), -1);              // 1980-02-30
    EXPECT_EQ(Host::dosTime2timeStamp(((1 << 5) | 1) << 16 | (24 << 11)), -1);  // hour 24
}

TEST(Host, FileStampsFollowLocalTime) {
    auto dir = std::filesystem::temp_directory_path() / ("twstamp" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    auto file = dir / "a.txt";
    // The stream closes within this statement; a write after last_write_time would replace the
    // time set there.
    std::ofstream(file) << "x";
    auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(3);
    std::filesystem::last_write_time(file, when);
    int64_t stamp = Host::fileTimeStamp(file.string());
    auto sys = std::chrono::file_clock::to_sys(when);
    int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    // Unix seconds are moved to the 1601 epoch, shifted to local time and halved. Rounding may
    // differ by one unit, hence the tolerance.
    int64_t expected = (seconds + 11644473600LL + Host::currentUtcOffset()) / 2;
    EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(expected), 1.0);
    EXPECT_LT(stamp, Host::nowTimeStamp());
    EXPECT_EQ(Host::fileTimeStamp(dir.string()), -1);
    EXPECT_EQ(Host::fileTimeStamp((dir / "missing").string()), -1);
    std::filesystem::remove_all(dir);
}

TEST(Host, StampsShiftWithTheZone) {
    const char* old = std::getenv("TZ");
    // Copied, because the setenv calls below may invalidate the pointer from getenv.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    int64_t utc = Host::nowTimeStamp();
    EXPECT_EQ(Host::currentUtcOffset(), 0);
    // POSIX zone strings count hours west of Greenwich as positive, so -2 lies east.
    setenv("TZ", "XYZ-2", 1);  // two hours east
    tzset();
    EXPECT_EQ(Host::currentUtcOffset(), 7200);
    int64_t east = Host::nowTimeStamp();
    // 7200 seconds are 3600 units; the tolerance covers the time between the two calls.
    EXPECT_NEAR(static_cast<double>(east - utc), 3600.0, 2.0);
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(Host, SourcePath) {
    // Set but empty differs from unset: the first gives an empty string, the second no value.
    setenv("SOURCEPATH", "", 1);
    EXPECT_EQ(Host::getSourcePath(), std::optional<std::string>(""));
    unsetenv("SOURCEPATH");
    EXPECT_FALSE(Host::getSourcePath().has_value());
}

}  // namespace
}  // namespace compiler
