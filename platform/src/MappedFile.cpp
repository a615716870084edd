/*
 * Maps whole regular files into memory, either existing ones or new ones of a given size. Open and
 * Create need a descriptor only until mmap succeeds, because a mapping outlives its descriptor;
 * the object then holds just the mapping, which the destructor removes. Mappings are shared, so
 * writes through data_ go to the file itself, and Flush waits until they are written back.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Error.h"

namespace platform {

namespace {
// Closes the descriptor on each return path, the successful one included.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};
}  // namespace

std::unique_ptr<MappedFile> MappedFile::Open(const std::string& path, Access access, std::string& error) {
    const bool rw = access == Access::ReadWrite;
    Fd f;
    f.fd = ::open(path.c_str(), (rw ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (f.fd < 0) {
        error = ErrnoMessage("cannot open '" + path + "'" + (rw ? " for writing" : ""), errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(f.fd, &st) != 0) {
        error = ErrnoMessage("cannot read the size of '" + path + "'", errno);
        return nullptr;
    }
    // A pipe or device has no st_size that could serve as the mapping's length.
    if (!S_ISREG(st.st_mode)) {
        error = "cannot map '" + path + "': not a regular file";
        return nullptr;
    }
    std::unique_ptr<MappedFile> m(new MappedFile());
    m->access_ = access;
    m->path_ = path;
    m->size_ = static_cast<std::size_t>(st.st_size);
    // mmap rejects a length of zero, so an empty file is a valid object without a mapping.
    if (m->size_ == 0) return m;
    void* p = ::mmap(nullptr, m->size_, rw ? (PROT_READ | PROT_WRITE) : PROT_READ, MAP_SHARED, f.fd, 0);
    if (p == MAP_FAILED) {
        error = ErrnoMessage("cannot map '" + path + "'", errno);
        return nullptr;
    }
    m->data_ = static_cast<uint8_t*>(p);
    return m;
}

// Empties a file that already exists under this path; the extended file reads as zeros.
std::unique_ptr<MappedFile> MappedFile::Create(const std::string& path, std::size_t size, std::string& error) {
    Fd f;
    f.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (f.fd < 0) {
        error = ErrnoMessage("cannot create '" + path + "'", errno);
        return nullptr;
    }
    if (size > 0 && ::ftruncate(f.fd, static_cast<off_t>(size)) != 0) {
        error = ErrnoMessage("cannot set the size of '" + path + "'", errno);
        return nullptr;
    }
    std::unique_ptr<MappedFile> m(new MappedFile());
    m->access_ = Access::ReadWrite;
    m->path_ = path;
    m->size_ = size;
    if (size == 0) return m;
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, f.fd, 0);
    if (p == MAP_FAILED) {
        error = ErrnoMessage("cannot map '" + path + "'", errno);
        return nullptr;
    }
    m->data_ = static_cast<uint8_t*>(p);
    return m;
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_);
}

bool MappedFile::Flush(std::string& error) {
    // An empty or read-only file has nothing to write back, which counts as success.
    if (!data_ || access_ != Access::ReadWrite) return true;
    if (::msync(data_, size_, MS_SYNC) != 0) {
        error = ErrnoMessage("cannot write '" + path_ + "' back", errno);
        return false;
    }
    return true;
}

}  // namespace platform
