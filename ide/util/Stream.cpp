/*
 * Implements a stream over a byte vector whose reads and writes share one position, the opening of
 * a file stream, and whole-stream helpers built on the Seek and Read of the wrapped stream.
 */
#include "ide/util/Stream.h"

#include <algorithm>
#include <cstring>

#include "ide/util/PathForm.h"
#include "platform/FileTime.h"

namespace ide {

MemoryStream::MemoryStream(std::vector<char>* buffer)
    : data_(buffer ? buffer : &own_), date_(platform::CurrentDosDateTime()) {}

long MemoryStream::Read(void* buffer, long count) {
    if (count <= 0 || pos_ >= static_cast<int64_t>(data_->size())) return 0;
    long n = static_cast<long>(std::min<int64_t>(count, static_cast<int64_t>(data_->size()) - pos_));
    std::memcpy(buffer, data_->data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

long MemoryStream::Write(const void* buffer, long count) {
    if (count <= 0) return 0;
    // After a seek past the end, resize fills the gap with zero bytes: 3 bytes of data, position 5
    // and 2 bytes written give a size of 7, with bytes 3 and 4 zero.
    size_t end = static_cast<size_t>(pos_) + static_cast<size_t>(count);
    if (end > data_->size()) data_->resize(end);
    std::memcpy(data_->data() + pos_, buffer, static_cast<size_t>(count));
    pos_ = static_cast<int64_t>(end);
    date_ = platform::CurrentDosDateTime();
    return count;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
    int64_t base = origin == SeekOrigin::Begin ? 0 : (origin == SeekOrigin::Current ? pos_ : static_cast<int64_t>(data_->size()));
    // Clamped at the start only; beyond the end, Read returns 0 until Write grows the buffer.
    pos_ = std::max<int64_t>(0, base + offset);
    return pos_;
}

FileStream::FileStream(const std::string& fileName, unsigned mode) {
    std::string error;
    file_ = platform::FileHandle::Open(ToNativePath(fileName), mode, error);
    if (!file_) throw EFOpenError("Cannot open file \"" + ToNativePath(fileName) + "\". " + error);
}

int64_t VirtualStream::Size() {
    // The size is found by seeking to the end, so the position is saved first and restored after.
    int64_t pos = Seek(0, SeekOrigin::Current);
    int64_t size = Seek(0, SeekOrigin::End);
    Seek(pos, SeekOrigin::Begin);
    return size;
}

std::string VirtualStream::ReadAll() {
    std::string out;
    char buf[8192];
    for (;;) {
        long n = Read(buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace ide
