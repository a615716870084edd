/*
 * Creates, opens and reads POSIX shared memory objects by name. Create and Open turn a name into a
 * mapped region whose destructor unmaps it, while ReadObject copies bytes out without mapping. The
 * name lives apart from the mappings: it stays until Unlink, and mappings made before that remain
 * usable. Failures give null or false with a message in the caller's error string.
 */
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Error.h"

namespace platform {

namespace {

// Returns null so that Create and Open can return it directly; ReadObject uses it for the message
// alone. The error number is passed in because later cleanup calls may change errno.
std::unique_ptr<SharedRegion> fail(std::string& error, const std::string& what, const std::string& name, int err) {
    error = "cannot " + what + " shared memory '" + name + "': " + std::strerror(err);
    return nullptr;
}

}  // namespace

// Accepts one leading slash and 1 to 200 further characters from a small set. A second slash
// fails, so "/a/b" is refused while "/a.b" passes.
bool SharedRegion::IsValidName(const std::string& name) {
    if (name.size() < 2 || name.size() > 201 || name[0] != '/') return false;
    for (std::size_t i = 1; i < name.size(); ++i) {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '.' || c == '-';
        if (!ok) return false;
    }
    return name != "/." && name != "/..";
}

// The result looks like "/tw.1000.prefix." followed by 16 hex digits for user 1000. The prefix is
// not checked here; Create refuses the name if the prefix makes it invalid.
std::string SharedRegion::UniqueName(const std::string& prefix) {
    uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        // No entropy source: fall back on time and pid, still created exclusively.
        r = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(&r);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(r));
    return "/tw." + std::to_string(::getuid()) + "." + prefix + "." + buf;
}

std::unique_ptr<SharedRegion> SharedRegion::Create(const std::string& name, std::size_t size, std::string& error) {
    if (!IsValidName(name)) return fail(error, "create", name, EINVAL);
    if (size == 0) return fail(error, "create", name, EINVAL);
    // O_EXCL makes an existing name an error, so the caller knows that the object is new and its
    // own. Mode 0600 limits it to this user.
    int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(error, "create", name, errno);
    // A new object has length 0 and must be sized before it is mapped. The added bytes read as
    // zero.
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        int err = errno;
        ::close(fd);
        ::shm_unlink(name.c_str());
        return fail(error, "size", name, err);
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Saved before close, which may overwrite errno. The mapping keeps the object alive, so the
    // descriptor is no longer needed.
    int err = errno;
    ::close(fd);
    if (p == MAP_FAILED) {
        ::shm_unlink(name.c_str());
        return fail(error, "map", name, err);
    }
    std::unique_ptr<SharedRegion> r(new SharedRegion);
    r->data_ = static_cast<uint8_t*>(p);
    r->size_ = size;
    r->name_ = name;
    return r;
}

std::unique_ptr<SharedRegion> SharedRegion::Open(const std::string& name, Access access, std::string& error) {
    if (!IsValidName(name)) return fail(error, "open", name, EINVAL);
    bool rw = access == Access::ReadWrite;
    int fd = ::shm_open(name.c_str(), (rw ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0) return fail(error, "open", name, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
        int err = errno ? errno : EINVAL;
        ::close(fd);
        return fail(error, "open", name, err);
    }
    // An object owned by another user is refused even if its mode would let us open it.
    if (st.st_uid != ::getuid()) {
        ::close(fd);
        return fail(error, "open", name, EPERM);
    }
    // The size comes from the object itself, so the region covers all that the creator sized.
    std::size_t size = static_cast<std::size_t>(st.st_size);
    void* p = ::mmap(nullptr, size, rw ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    int err = errno;
    ::close(fd);
    if (p == MAP_FAILED) return fail(error, "map", name, err);
    std::unique_ptr<SharedRegion> r(new SharedRegion);
    r->data_ = static_cast<uint8_t*>(p);
    r->size_ = size;
    r->name_ = name;
    return r;
}

bool SharedRegion::Unlink(const std::string& name) {
    return IsValidName(name) && ::shm_unlink(name.c_str()) == 0;
}

// On a short read out is emptied; if the object cannot be opened, out is left as it was. With n of
// 0 it succeeds once the object opens.
bool SharedRegion::ReadObject(const std::string& name, std::size_t offset, std::size_t n,
                              std::vector<uint8_t>& out, std::string& error) {
    if (!IsValidName(name)) {
        fail(error, "open", name, EINVAL);
        return false;
    }
    int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        fail(error, "open", name, errno);
        return false;
    }
    out.resize(n);
    std::size_t got = 0;
    // pread may deliver less than asked, so the loop goes on from got. If 60 of 100 bytes exist,
    // the first call gives 60, the next gives 0 and the result is an error, where touching missing
    // pages of a mapping would raise SIGBUS.
    while (got < n) {
        ssize_t k = ::pread(fd, out.data() + got, n - got, static_cast<off_t>(offset + got));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        got += static_cast<std::size_t>(k);
    }
    ::close(fd);
    if (got != n) {
        error = "shared memory '" + name + "' holds fewer bytes than announced (" + std::to_string(got) + " of " +
                std::to_string(n) + ")";
        out.clear();
        return false;
    }
    return true;
}

SharedRegion::~SharedRegion() {
    if (data_) ::munmap(data_, size_);
}

}  // namespace platform
