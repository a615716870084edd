/*
 * Opens or creates a file, grows it when the wanted mapping is larger than its content, maps it,
 * and takes the growth back when the object is destroyed. FileSize() stays at the length found on
 * opening, while MappedSize() includes the growth. With addNul a 100-byte file becomes 101 bytes
 * long, byte 100 is the NUL, and the destructor cuts the file back to 100.
 */
#include "ide/util/MemMapFile.h"

#include <filesystem>

#include "ide/util/PathForm.h"
#include "platform/FileHandle.h"
#include "platform/MappedFile.h"

namespace ide {

namespace fs = std::filesystem;

TMemMapFile::TMemMapFile(const std::string& fileName, bool mapView, bool addNul, size_t mappingSize, unsigned openMode)
    : fileName_(ToNativePath(fileName)), mode_(openMode), addNul_(addNul) {
    if (addNul && openMode != platform::file_mode::kOpenReadWrite)
        throw EMMFError("Must open in fmOpenReadWrite mode to create null terminator");
    std::string error;
    unsigned mode = openMode == kCreateMode ? platform::file_mode::kCreate : openMode;
    // The result is not kept: this tests that the file opens in the given mode, and the steps
    // below work by path.
    if (!platform::FileHandle::Open(fileName_, mode, error)) throw EMMFError("Failed to open or crate file");
    std::error_code ec;
    fileSize_ = static_cast<size_t>(fs::file_size(fileName_, ec));
    if (ec) throw EMMFError("Failed to open or crate file");
    // addNul overrides mappingSize. It also makes an empty file map one byte, the NUL.
    mappingSize_ = addNul ? fileSize_ + 1 : mappingSize;
    bool writable = openMode != platform::file_mode::kOpenRead;
    if (mappingSize_ > fileSize_) {
        // A larger mapping grows the file, which a read-only one cannot.
        if (!writable) throw EMMFError("Failed to create file mapping");
        fs::resize_file(fileName_, mappingSize_, ec);
        if (ec) throw EMMFError("Failed to create file mapping");
        extended_ = true;
    }
    if (!mapView || MappedSize() == 0) return;
    view_ = platform::MappedFile::Open(
        fileName_, writable ? platform::MappedFile::Access::ReadWrite : platform::MappedFile::Access::ReadOnly, error);
    // The view is opened by path, so this catches a file that has become shorter since its size
    // was read.
    if (!view_ || view_->Size() < MappedSize()) {
        view_.reset();
        throw EMMFError("Failed to map view of file");
    }
    if (addNul) view_->MutableData()[fileSize_] = 0;
}

TMemMapFile::~TMemMapFile() {
    // The view must go before the file is cut, or it would cover bytes past the new end.
    view_.reset();
    // A file grown for its mapping gets its length back.
    if (extended_) {
        std::error_code ec;
        fs::resize_file(fileName_, fileSize_, ec);
    }
}

const char* TMemMapFile::Data() const { return view_ ? reinterpret_cast<const char*>(view_->Data()) : nullptr; }

char* TMemMapFile::MutableData() { return view_ ? reinterpret_cast<char*>(view_->MutableData()) : nullptr; }

// A grown file keeps its length until destruction, and MappedSize() does not change.
void TMemMapFile::Unmap() { view_.reset(); }

}  // namespace ide
