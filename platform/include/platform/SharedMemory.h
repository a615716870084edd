// Named shared-memory objects (the replacement for page-file-backed
// CreateFileMapping/MapViewOfFile shared between two processes). An object is
// a POSIX shm_open name, created exclusively with mode 0600, so only our own
// user can open it; names are made unpredictable by UniqueName.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class SharedRegion {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Creates the object `name` ("/..."; it must not exist yet) of `size`
    // zero-filled bytes and maps it read-write. Null with error on failure.
    static std::unique_ptr<SharedRegion> Create(const std::string& name, std::size_t size, std::string& error);
    // Opens an existing object and maps it whole. Null with error on failure.
    static std::unique_ptr<SharedRegion> Open(const std::string& name, Access access, std::string& error);
    // Removes the name; mappings stay valid. False when it did not exist.
    static bool Unlink(const std::string& name);
    // Copies bytes [offset, offset + n) of an object without mapping it, so a
    // peer that shrinks the object makes the copy fail, never fault us.
    static bool ReadObject(const std::string& name, std::size_t offset, std::size_t n,
                           std::vector<uint8_t>& out, std::string& error);
    // "/tw.<uid>.<prefix>.<16 random hex digits>".
    static std::string UniqueName(const std::string& prefix);
    // True for a name shm_open accepts: "/" then 1..200 characters of [A-Za-z0-9_.-].
    static bool IsValidName(const std::string& name);

    ~SharedRegion();
    SharedRegion(const SharedRegion&) = delete;
    SharedRegion& operator=(const SharedRegion&) = delete;

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    const std::string& Name() const { return name_; }

private:
    SharedRegion() = default;
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::string name_;
};

}  // namespace platform
