/*
 * Owns a file descriptor and offers reading, writing, seeking and DOS time stamps on it. The
 * destructor closes the file silently, so a writer that must know its data arrived calls Commit
 * last.
 */
#include "platform/FileHandle.h"

#include <cstring>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Error.h"
#include "platform/FileTime.h"

namespace platform {

std::unique_ptr<FileHandle> FileHandle::Open(const std::string& path, unsigned mode, std::string& error) {
    int flags = O_CLOEXEC;
    // Compared as a whole value, before the low two bits are read as an access mode.
    if (mode == file_mode::kCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (mode & 0x3) {
        case file_mode::kOpenWrite: flags |= O_WRONLY; break;
        case file_mode::kOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
        }
    }
    // The process umask removes bits from 0666 when a file is created.
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        error = ErrnoMessage("cannot open '" + path + "'", errno);
        return nullptr;
    }
    return std::unique_ptr<FileHandle>(new FileHandle(fd));
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileHandle::Commit(std::string& error) {
    if (fd_ < 0) return true;
    int fd = fd_;
    // Cleared before anything can fail, so the destructor never closes the number again. A second
    // Commit returns true, and other operations no longer have a file.
    fd_ = -1;
    if (::fsync(fd) != 0) {
        error = std::string("cannot flush the file: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error = std::string("cannot close the file: ") + std::strerror(errno);
        return false;
    }
    return true;
}

long FileHandle::Read(void* buffer, std::size_t count) {
    for (;;) {
        ssize_t n = ::read(fd_, buffer, count);
        // Only an interrupted read is repeated; the result may be shorter than count, and 0 means
        // end of file.
        if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
}

long FileHandle::Write(const void* buffer, std::size_t count) {
    const char* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd_, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes already written are reported instead of the error, so callers compare the
            // result with count and not just with -1.
            return done ? static_cast<long>(done) : -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

int64_t FileHandle::Seek(int64_t offset, SeekOrigin origin) {
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : (origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END);
    return static_cast<int64_t>(::lseek(fd_, static_cast<off_t>(offset), whence));
}

uint32_t FileHandle::GetDosDate() const { return FdDosDate(fd_); }
bool FileHandle::SetDosDate(uint32_t dos) { return SetFdDosDate(fd_, dos); }

}  // namespace platform
