/*
 * Tests file times in DOS and Unix form, the identity of a file's content, the process list and
 * thread priority against the real system. Each file test works under a name in the temporary
 * directory that contains the process id, so parallel runs do not meet.
 */
#include "platform/FileTime.h"
#include "platform/FileHandle.h"
#include "platform/ProcessList.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

TEST(FileTime, DosDateRoundTripAndFiles) {
    // The date is in the high half, as years since 1980, month and day; the time is in the low
    // half, as hour, minute and seconds halved. This is 2001-02-03 04:05:06, where the 3 at the
    // end stands for 6 seconds. Steps of two seconds are all the format can hold, so a value built
    // from its fields survives the round trip exactly.
    uint32_t dos = (static_cast<uint32_t>((2001 - 1980) << 9 | 2 << 5 | 3) << 16) | (4 << 11 | 5 << 5 | 3);
    EXPECT_EQ(platform::UnixToDosDateTime(platform::DosDateTimeToUnix(dos)), dos);
    EXPECT_EQ(platform::UnixToDosDateTime(0), 0u);  // 1970 is before the DOS epoch

    fs::path f = fs::temp_directory_path() / ("tw_ft_" + std::to_string(::getpid()));
    // A missing file gives -1, and below it does not count as read-only.
    EXPECT_EQ(platform::FileAgeDos(f.string()), -1);
    EXPECT_FALSE(platform::IsFileReadOnly(f.string()));
    std::string error;
    {
        auto h = platform::FileHandle::Open(f.string(), platform::file_mode::kCreate, error);
        ASSERT_TRUE(h) << error;
        EXPECT_EQ(h->Write("abc", 3), 3);
        EXPECT_EQ(h->Seek(0, platform::SeekOrigin::Begin), 0);
        // After the write, because writing would set the modification time anew.
        EXPECT_TRUE(h->SetDosDate(dos));
        EXPECT_EQ(h->GetDosDate(), dos);
    }
    // Asked by name once the handle is closed, so the date must have stayed on the file.
    EXPECT_EQ(static_cast<uint32_t>(platform::FileAgeDos(f.string())), dos);
    fs::permissions(f, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_TRUE(platform::IsFileReadOnly(f.string()));
    // Removing a file needs write permission on its directory, not on the file itself.
    fs::remove(f);
    EXPECT_FALSE(platform::FileHandle::Open(f.string(), platform::file_mode::kOpenRead, error));
    EXPECT_NE(error.find("No such file"), std::string::npos);
}

TEST(FileTime, ModTimeOfRegularFilesOnly) {
    fs::path f = fs::temp_directory_path() / ("tw_mt_" + std::to_string(::getpid()));
    int64_t seconds = -1, nanoseconds = -1;
    EXPECT_FALSE(platform::FileModTime(f.string(), seconds, nanoseconds));
    fs::create_directory(f);
    // The same name is first missing, then a directory, then a file; only the last has a time to
    // give.
    EXPECT_FALSE(platform::FileModTime(f.string(), seconds, nanoseconds));
    fs::remove(f);
    std::string error;
    ASSERT_TRUE(platform::FileHandle::Open(f.string(), platform::file_mode::kCreate, error)) << error;
    auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1577880000)) +
                                                  std::chrono::nanoseconds(123456789));
    fs::last_write_time(f, when);
    ASSERT_TRUE(platform::FileModTime(f.string(), seconds, nanoseconds));
    EXPECT_EQ(seconds, 1577880000);
    // The time must come through to the nanosecond, not cut to whole seconds.
    EXPECT_EQ(nanoseconds, 123456789);
    fs::remove(f);
    // East of UTC is ahead; a zone is at most a day away.
    int64_t offset = platform::CurrentUtcOffsetSeconds();
    EXPECT_LT(offset < 0 ? -offset : offset, 86400);
}

// The entry itself (a link not followed), and the version of a file's content.
TEST(FileTime, EntryOfALinkAndVersionOfAReplacedFile) {
    fs::path dir = fs::temp_directory_path() / ("tw_fv_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directory(dir);
    fs::path f = dir / "f", link = dir / "l", other = dir / "o";
    std::string error;
    ASSERT_TRUE(platform::FileHandle::Open(f.string(), platform::file_mode::kCreate, error)) << error;
    auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1577880000)) +
                                                  std::chrono::nanoseconds(5));
    fs::last_write_time(f, when);
    fs::create_symlink(f, link);
    struct Case {
        fs::path path;
        bool there, link, regular;
    } cases[] = {{dir / "missing", false, false, false}, {dir, true, false, false}, {f, true, false, true},
                 {link, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        // Both start as true, so the function has to write the false values itself.
        bool isLink = true, regular = true;
        int64_t seconds = -1, nanoseconds = -1;
        ASSERT_EQ(platform::EntryModTime(c.path.string(), isLink, regular, seconds, nanoseconds), c.there);
        if (!c.there) continue;
        EXPECT_EQ(isLink, c.link);
        EXPECT_EQ(regular, c.regular);
        // Only the regular file was given a known time; those of the directory and the link are
        // whatever the system set.
        if (c.regular) {
            EXPECT_EQ(seconds, 1577880000);
            EXPECT_EQ(nanoseconds, 5);
        }
    }
    platform::FileVersion v, through, again;
    EXPECT_FALSE(platform::GetFileVersion(dir.string(), v));
    EXPECT_FALSE(platform::GetFileVersion((dir / "missing").string(), v));
    ASSERT_TRUE(platform::GetFileVersion(f.string(), v));
    // Unlike EntryModTime, this follows the link, so both names give the same version.
    ASSERT_TRUE(platform::GetFileVersion(link.string(), through));
    EXPECT_EQ(through, v);
    EXPECT_EQ(v.modSeconds, 1577880000);
    EXPECT_EQ(v.modNanoseconds, 5);
    // A file of the same size and time put in its place by a rename is
    // another version.
    ASSERT_TRUE(platform::FileHandle::Open(other.string(), platform::file_mode::kCreate, error)) << error;
    fs::last_write_time(other, when);
    // The rename puts another file under the old name. Size and both time parts stay equal, so the
    // comparison has to rest on something more, or a replaced file would pass for the old one.
    fs::rename(other, f);
    ASSERT_TRUE(platform::GetFileVersion(f.string(), again));
    EXPECT_EQ(again.size, v.size);
    EXPECT_EQ(again.modNanoseconds, v.modNanoseconds);
    EXPECT_FALSE(again == v);
    fs::remove_all(dir);
}

TEST(ProcessList, ContainsThisProcess) {
    bool found = false;
    for (const auto& e : platform::ListProcesses())
        if (e.pid == ::getpid()) found = true;
    EXPECT_TRUE(found);
}

#include <sys/resource.h>
#include <sys/syscall.h>

#include <thread>

#include "platform/ThreadPriority.h"

TEST(ThreadPriority, LowersOnlyTheCallingThread) {
    int before = getpriority(PRIO_PROCESS, 0);
    int inThread = 0;
    // Done in a thread of its own, since a process without privileges may be unable to raise its
    // priority again; the lowered value goes away with the thread.
    std::thread([&] {
        EXPECT_TRUE(platform::SetCurrentThreadPriority(platform::ThreadPriority::Idle));
        inThread = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    }).join();
    EXPECT_EQ(inThread, 19);
    // On Linux, 0 means the calling thread, here the main one, which must have kept its value.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}
