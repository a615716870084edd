// Memory-mapped files (the replacement for CreateFileMapping/MapViewOfFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class MappedFile {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Maps an existing file whole. ReadWrite maps it shared: stores reach the file.
    // Answers null with a clear error ("cannot open '<path>': No such file or directory").
    static std::unique_ptr<MappedFile> Open(const std::string& path, Access access, std::string& error);
    // Creates (or truncates) a file of `size` bytes (zero-filled) and maps it read-write.
    static std::unique_ptr<MappedFile> Create(const std::string& path, std::size_t size, std::string& error);

    // Unmaps (without an explicit flush; the system writes shared pages back anyway).
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // The mapped bytes; null for an empty file.
    const uint8_t* Data() const { return data_; }
    // The mapped bytes for writing; null when mapped read-only or empty.
    uint8_t* MutableData() { return access_ == Access::ReadWrite ? data_ : nullptr; }
    std::size_t Size() const { return size_; }
    Access GetAccess() const { return access_; }
    const std::string& Path() const { return path_; }

    // Writes changed pages to the file now (msync). False with error on failure.
    bool Flush(std::string& error);

private:
    MappedFile() = default;
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    Access access_ = Access::ReadOnly;
    std::string path_;
};

}  // namespace platform
