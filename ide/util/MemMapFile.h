// A file mapped into memory for reading (or writing), optionally with a NUL
// byte after its content so that it can be read as a terminated text.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {
class MappedFile;
}

namespace ide {

class EMMFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMemMapFile {
public:
    static constexpr unsigned kCreateMode = 0xFFFF;

    // openMode: 0 read, 1 write, 2 read-write, 0xFFFF create. mappingSize 0
    // maps the whole file. A NUL needs read-write. An empty file maps nothing
    // (Data() is null, MappedSize() 0) and is not an error.
    TMemMapFile(const std::string& fileName, bool mapView, bool addNul, size_t mappingSize, unsigned openMode);
    ~TMemMapFile();
    TMemMapFile(const TMemMapFile&) = delete;
    TMemMapFile& operator=(const TMemMapFile&) = delete;

    size_t MappedSize() const { return mappingSize_ ? mappingSize_ : fileSize_; }
    size_t FileSize() const { return fileSize_; }
    // The view, null when not mapped; MappedSize() bytes are readable.
    const char* Data() const;
    char* MutableData();
    void Unmap();

private:
    std::string fileName_;
    std::unique_ptr<platform::MappedFile> view_;
    size_t fileSize_ = 0;
    size_t mappingSize_ = 0;
    unsigned mode_ = 0;
    bool addNul_ = false;
    bool extended_ = false;
};

}  // namespace ide
