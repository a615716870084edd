// An open file with the open modes of the IDE's streams (read, write,
// read/write, create). Share modes have no meaning here and are ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

namespace file_mode {
constexpr unsigned kOpenRead = 0x0000;
constexpr unsigned kOpenWrite = 0x0001;
constexpr unsigned kOpenReadWrite = 0x0002;
constexpr unsigned kShareMask = 0x00F0;  // share-mode bits: ignored
constexpr unsigned kCreate = 0xFF00;     // create or truncate, read/write
}  // namespace file_mode

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class FileHandle {
public:
    // Null with a clear error ("cannot open '/x': No such file or directory").
    static std::unique_ptr<FileHandle> Open(const std::string& path, unsigned mode, std::string& error);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Bytes read or written; -1 on failure.
    long Read(void* buffer, std::size_t count);
    long Write(const void* buffer, std::size_t count);
    // The new position; -1 on failure.
    int64_t Seek(int64_t offset, SeekOrigin origin);
    uint32_t GetDosDate() const;
    bool SetDosDate(uint32_t dos);
    // Flushes what was written to the disk and closes the file; false with
    // the reason when either fails (what was written may then be lost).
    bool Commit(std::string& error);
    int Fd() const { return fd_; }

private:
    explicit FileHandle(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace platform
