/*
 * Converts between Unix seconds and packed DOS date-times, and reads or sets file times in either
 * form. DOS values are in local time, so conversions depend on the process's time zone. The path
 * and descriptor variants go through the same two converters.
 */
#include "platform/FileTime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace platform {

uint32_t UnixToDosDateTime(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm lt {};
    if (!localtime_r(&t, &lt)) return 0;
    int year = lt.tm_year + 1900;
    // The year has 7 bits, counted from 1980, so 2107 is the last that fits. 0 marks a time that
    // cannot be expressed.
    if (year < 1980 || year > 2107) return 0;
    // For 2024-03-15 13:45:31 the date is 44<<9 | 3<<5 | 15 = 0x586F and the time 13<<11 | 45<<5 |
    // 15 = 0x6DAF, giving 0x586F6DAF. Seconds are halved, so it reads back as 13:45:30.
    uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
    uint32_t time = static_cast<uint32_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
    return (date << 16) | time;
}

int64_t DosDateTimeToUnix(uint32_t dos) {
    struct tm lt {};
    uint32_t date = dos >> 16, time = dos & 0xFFFF;
    lt.tm_year = static_cast<int>((date >> 9) + 1980 - 1900);
    lt.tm_mon = static_cast<int>(((date >> 5) & 0x0F)) - 1;
    lt.tm_mday = static_cast<int>(date & 0x1F);
    lt.tm_hour = static_cast<int>(time >> 11);
    lt.tm_min = static_cast<int>((time >> 5) & 0x3F);
    lt.tm_sec = static_cast<int>((time & 0x1F) * 2);
    // Lets mktime work out whether daylight saving applied on that date.
    lt.tm_isdst = -1;
    // The value 0 has month 0 and ends here, so a failed conversion does not turn into a date.
    if (lt.tm_mon < 0 || lt.tm_mon > 11 || lt.tm_mday < 1) return -1;
    time_t t = mktime(&lt);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

uint32_t CurrentDosDateTime() { return UnixToDosDateTime(static_cast<int64_t>(::time(nullptr))); }

int32_t FileAgeDos(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    // From 2044 the top bit is set and the result is negative, so callers test for exactly -1 and
    // not for below zero.
    return static_cast<int32_t>(UnixToDosDateTime(st.st_mtim.tv_sec));
}

namespace {
bool ToTimes(uint32_t dos, struct timespec times[2]) {
    int64_t t = DosDateTimeToUnix(dos);
    if (t < 0) return false;
    // Both the access and the modification time get the same value.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(t);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    return true;
}
}  // namespace

bool SetFileDosDate(const std::string& path, uint32_t dos) {
    struct timespec times[2];
    return ToTimes(dos, times) && utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

uint32_t FdDosDate(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return 0;
    return UnixToDosDateTime(st.st_mtim.tv_sec);
}

bool SetFdDosDate(int fd, uint32_t dos) {
    struct timespec times[2];
    return ToTimes(dos, times) && futimens(fd, times) == 0;
}

bool IsFileReadOnly(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    // Looks only at the owner's write bit, not at whether this process may write.
    return (st.st_mode & S_IWUSR) == 0;
}

bool FileModTime(const std::string& path, int64_t& seconds, int64_t& nanoseconds) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return true;
}

bool EntryModTime(const std::string& path, bool& link, bool& regular, int64_t& seconds, int64_t& nanoseconds) {
    struct stat st {};
    // lstat describes a link itself, while the other path readers here follow it.
    if (lstat(path.c_str(), &st) != 0) return false;
    link = S_ISLNK(st.st_mode);
    regular = S_ISREG(st.st_mode);
    // For anything but a regular file the two times are left as the caller had them.
    if (regular) {
        seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
        nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    }
    return true;
}

bool GetFileVersion(const std::string& path, FileVersion& version) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    version.device = static_cast<uint64_t>(st.st_dev);
    version.inode = static_cast<uint64_t>(st.st_ino);
    version.size = static_cast<int64_t>(st.st_size);
    version.modSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    version.modNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    // The change time moves even when a program sets the modification time back, so it reveals
    // edits the latter hides.
    version.changeSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
    version.changeNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
    return true;
}

int64_t CurrentUtcOffsetSeconds() {
    time_t now = time(nullptr);
    struct tm local {};
    // localtime_r reads the zone once; localtime would look at it again on
    // every call.
    if (localtime_r(&now, &local) == nullptr) return 0;
    // Seconds east of UTC with daylight saving included: UTC+2 gives 7200.
    return static_cast<int64_t>(local.tm_gmtoff);
}

}  // namespace platform
