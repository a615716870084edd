// Reading a whole regular file with few system calls: the open file gives its
// size, so nothing seeks, and the content comes in one read where it can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file for reading, closed when it goes.
class ReadOnlyFile {
public:
    // Opens `path`; answers 0, or the system's error number (EISDIR for a
    // directory, EINVAL for anything else that is no regular file, such as a
    // pipe, which is not waited for), and then nothing is open.
    int Open(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile() = default;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    int64_t Size() const { return size_; }
    // Reads up to `count` bytes from where the last read ended, going on after
    // short reads; answers how many came (fewer only at the end of the file
    // or on an error, whose number `error` then gets).
    std::size_t Read(void* buffer, std::size_t count, int& error);

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

}  // namespace platform
