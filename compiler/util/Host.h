// Time stamps: 2-second units since 1601-01-01 00:00:00 local time, rounded
// up; -1 when a time cannot be read. File, archive-entry and clock stamps all
// use the same local time so that they compare directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace compiler {

class Host {
public:
    // Stamp of the file's last write, or -1 (missing file, directory, unreadable).
    static int64_t fileTimeStamp(const std::string& path);
    // Stamp of an MS-DOS date (high 16 bits) and time (low 16 bits), or -1 when invalid.
    static int64_t dosTime2timeStamp(int32_t dosTime);
    // Stamp of the current local time.
    static int64_t nowTimeStamp();
    // The difference rounded to the nearest multiple of 450 units (15 minutes),
    // halves away from zero.
    static int64_t timeStampOffset(int64_t difference);
    // The SOURCEPATH environment variable, absent when it is not set.
    static std::optional<std::string> getSourcePath();

    // Helpers of the stamp arithmetic, exposed for tests and the archive code.
    // 100-nanosecond ticks since 1601 -> stamp, rounded up to whole 2-second units.
    static int64_t ticksToTimeStamp(int64_t ticks);
    // Seconds since 1970 (UTC) -> ticks since 1601 in local time, using the
    // current offset from UTC, as the stamps of files are corrected.
    static int64_t unixToLocalTicks(int64_t seconds, int64_t nanoseconds);
    // Current local offset from UTC in seconds (east positive).
    static int64_t currentUtcOffset();
};

}  // namespace compiler
