/*
 * Brings file times, DOS archive times and the clock to one kind of stamp. File and clock times
 * start as UTC seconds since 1970 and pass through unixToLocalTicks, which adds the local offset;
 * DOS times are built from calendar fields and skip that step. Both paths end in ticksToTimeStamp,
 * so rounding is the same for all of them.
 */
#include "compiler/util/Host.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/FileTime.h"

namespace compiler {

namespace {
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so the leap day falls at the end of a year. For 1970-01-01, y
    // becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t daysInMonth(int64_t y, int64_t m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}
}  // namespace

// For ticks from 0 up, adding one less than a unit rounds up: 1 and 20000000 both give 1, 20000001
// gives 2.
int64_t Host::ticksToTimeStamp(int64_t ticks) { return (ticks + 19999999) / 20000000; }

int64_t Host::currentUtcOffset() { return platform::CurrentUtcOffsetSeconds(); }

int64_t Host::unixToLocalTicks(int64_t seconds, int64_t nanoseconds) {
    return (seconds + kEpochDelta + currentUtcOffset()) * kTicksPerSecond + nanoseconds / 100;
}

int64_t Host::fileTimeStamp(const std::string& path) {
    // One stat call: a make asks this of every source and class file.
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    if (!platform::FileModTime(path, seconds, nanoseconds)) return -1;
    return ticksToTimeStamp(unixToLocalTicks(seconds, nanoseconds));
}

int64_t Host::dosTime2timeStamp(int32_t dosTime) {
    // From 2044 on the top bit is set and this shift carries the sign down; the masks below
    // discard it.
    int32_t date = dosTime >> 16;
    int32_t time = dosTime & 0xFFFF;
    int64_t day = date & 0x1F;
    int64_t month = (date >> 5) & 0x0F;
    int64_t year = 1980 + ((date >> 9) & 0x7F);
    int64_t second = (time & 0x1F) * 2;
    int64_t minute = (time >> 5) & 0x3F;
    int64_t hour = (time >> 11) & 0x1F;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return -1;
    // Seconds are stored halved, so the field values 30 and 31 come out as 60 and 62 and are
    // refused here.
    if (hour > 23 || minute > 59 || second > 59) return -1;
    // DOS times are local already: no zone conversion.
    int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return ticksToTimeStamp((seconds + kEpochDelta) * kTicksPerSecond);
}

int64_t Host::nowTimeStamp() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // The local clock has millisecond resolution.
    return ticksToTimeStamp(unixToLocalTicks(ms / 1000, (ms % 1000) * 1000000));
}

int64_t Host::timeStampOffset(int64_t d) {
    // Moving half a step away from zero first makes the truncation round: 224 gives 0, 225 gives
    // 450 and -225 gives -450.
    d = d >= 0 ? d + 225 : d - 225;
    return d - d % 450;
}

std::optional<std::string> Host::getSourcePath() {
    const char* value = std::getenv("SOURCEPATH");
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace compiler
