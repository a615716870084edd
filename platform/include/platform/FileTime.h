// File dates as the IDE keeps them (DOS date and time in one 32-bit value,
// local time), file existence and the read-only attribute (the owner's write
// bit), over stat/utimensat.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// ((year-1980) << 9 | month << 5 | day) << 16 | hour << 11 | minute << 5 | second / 2,
// in local time; 0 for a moment outside 1980..2107.
uint32_t UnixToDosDateTime(int64_t unixSeconds);
// The moment of a DOS date-time (local time); -1 for an invalid value.
int64_t DosDateTimeToUnix(uint32_t dos);
uint32_t CurrentDosDateTime();

// The file's modification time as a DOS date-time, or -1 when it does not exist
// (or is a directory).
int32_t FileAgeDos(const std::string& path);
// Sets the file's modification (and access) time; false when that failed.
bool SetFileDosDate(const std::string& path, uint32_t dos);
// The DOS date-time of an open file descriptor, 0 on failure.
uint32_t FdDosDate(int fd);
bool SetFdDosDate(int fd, uint32_t dos);
// True when the path exists and its owner write bit is clear.
bool IsFileReadOnly(const std::string& path);
// The modification time of a regular file (links followed): seconds and
// nanoseconds since 1970-01-01 UTC, from one stat call; false when the path
// does not exist or is no regular file.
bool FileModTime(const std::string& path, int64_t& seconds, int64_t& nanoseconds);
// What lies at the path itself, a link not followed (one lstat call): false
// when nothing does. `link` tells a symbolic link; for a regular file
// `regular` is set and so is its modification time, as FileModTime gives it.
bool EntryModTime(const std::string& path, bool& link, bool& regular, int64_t& seconds, int64_t& nanoseconds);
// What tells one content of a regular file from another without reading it:
// device, inode (a file replaced by a rename has a new one), size, and the
// times of the last change of the content and of the status (seconds and
// nanoseconds since 1970-01-01 UTC).
struct FileVersion {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modSeconds = 0;
    int64_t modNanoseconds = 0;
    int64_t changeSeconds = 0;
    int64_t changeNanoseconds = 0;
    bool operator==(const FileVersion&) const = default;
};
// The version of a regular file (links followed), from one stat call; false
// when the path does not exist or is no regular file.
bool GetFileVersion(const std::string& path, FileVersion& version);
// Seconds by which local time is ahead of UTC at this moment. The zone is
// read once per process, not at every call.
int64_t CurrentUtcOffsetSeconds();

}  // namespace platform
