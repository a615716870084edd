/*
 * Reads one path of an archive through the tables and file handle of its ZipDir. A read first runs
 * header(), which finds the entry, checks its local header and leaves the shared file position at
 * the data; the bytes must be taken before anything else moves that position. Content read whole
 * is checked against the directory's CRC-32. The entry's table position and time stamp are looked
 * up on first use and kept.
 */
#include "compiler/storage/zip/ZippedFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "compiler/storage/PathText.h"
#include "compiler/storage/zip/Inflate.h"
#include "compiler/storage/zip/ZipDir.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Host.h"

namespace compiler {

namespace {
constexpr size_t localHeaderSize = 30;
// Deflate cannot expand data by more than about 1032 to 1; a larger claimed
// size is a damaged directory and must not drive an allocation.
constexpr int64_t maxInflateRatio = 1032;

std::string withSeparator(const std::string& name) {
    return !name.empty() && name.back() == fileSeparator ? name : name + fileSeparator;
}

IOError corrupted() { return IOError("zip file is corrupted"); }

// zlib takes the length as uInt, so long data goes in pieces of at most 1 GiB: 2.5 GiB takes three
// calls. No bytes give 0.
uint32_t crcOf(const int8_t* data, size_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* bytes = reinterpret_cast<const Bytef*>(data);
    while (length > 0) {
        uInt chunk = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        length -= chunk;
    }
    return static_cast<uint32_t>(crc);
}
}  // namespace

// pathname is built from this->name because the parameter has been moved from by then; this needs
// name declared before pathname in the class.
ZippedFile::ZippedFile(ZipDir* dir, std::string name)
    : dir(dir), name(std::move(name)), pathname(withSeparator(this->name)) {}

// The casts to uint8_t stop a byte of 0x80 or more from spreading its sign: 0x34, 0xFF gives
// 0xFF34, which is 65332.
int32_t ZippedFile::get2LE(const int8_t* bytes, size_t position) {
    return static_cast<int32_t>(static_cast<uint8_t>(bytes[position]) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(bytes[position + 1])) << 8));
}

int32_t ZippedFile::get4LE(const int8_t* bytes, size_t position) {
    uint32_t value = static_cast<uint8_t>(bytes[position]) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(bytes[position + 1])) << 8) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(bytes[position + 2])) << 16) |
                     (static_cast<uint32_t>(static_cast<uint8_t>(bytes[position + 3])) << 24);
    return static_cast<int32_t>(value);
}

std::vector<std::string> ZippedFile::list(const ZipDir& dir, const std::string& prefix) {
    std::vector<std::string> names;
    // The names are sorted: those beginning with the prefix are one run.
    auto entry = std::lower_bound(dir.filenames.begin(), dir.filenames.end(), prefix);
    for (; entry != dir.filenames.end() && entry->compare(0, prefix.size(), prefix) == 0; ++entry) {
        // A further separator means the entry lies deeper: with prefix "a/", "a/B.class" gives
        // "B.class" and "a/c/D.class" is left out.
        if (entry->find(fileSeparator, prefix.size()) != std::string::npos) continue;
        names.push_back(entry->substr(prefix.size()));
    }
    return names;
}

// A found position stays right because ZipDir does not reorder its tables after construction. A
// missing name leaves -1 and is searched for again on the next call.
bool ZippedFile::findEntry() const {
    if (index_ < 0) index_ = dir->index(name);
    return index_ >= 0;
}

bool ZippedFile::equals(const Object* other) const {
    auto o = dynamic_cast<const ZippedFile*>(other);
    return o && dir->equals(o->dir) && name == o->name;
}

int32_t ZippedFile::hashCode() const {
    return static_cast<int32_t>(static_cast<uint32_t>(dir->hashCode()) +
                                (static_cast<uint32_t>(pathtext::hash(name)) << 10));
}

// Here 0 means not yet worked out, while -1 is a kept answer: an object first asked when the
// archive is closed goes on answering -1.
int64_t ZippedFile::modDate() const {
    if (lastModified_ != 0) return lastModified_;
    if (!dir->isDirectory() || !findEntry()) {
        lastModified_ = -1;
        return -1;
    }
    lastModified_ = Host::dosTime2timeStamp(dir->dostimes[static_cast<size_t>(index_)]);
    return lastModified_;
}

std::string ZippedFile::getName() const {
    size_t slash = name.rfind(fileSeparator);
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string ZippedFile::getPath() const { return dir->getPath() + fileSeparator + name; }

std::string ZippedFile::getCanonicalPath() const { return dir->getCanonicalPath() + fileSeparator + name; }

std::string ZippedFile::getParent() const { return dir->getPath(); }

// An entry already found counts as existing even after the archive is closed. A directory needs no
// entry of its own, just names below it.
bool ZippedFile::exists() const {
    if (index_ >= 0) return true;
    if (!dir->isDirectory()) return false;
    if (findEntry()) return true;
    return dir->hasPath(pathname);
}

bool ZippedFile::isDirectory() const { return dir->isDirectory() && dir->hasPath(pathname); }

int32_t ZippedFile::header() {
    if (!dir->isDirectory() || !findEntry()) throw IOError("cannot open");
    auto k = static_cast<size_t>(index_);
    int64_t offset = dir->offsets[k];
    if (offset < 0 || offset + static_cast<int64_t>(localHeaderSize) > dir->fileLength()) throw corrupted();
    int8_t h[localHeaderSize];
    dir->seek(offset);
    dir->readFully(h, localHeaderSize);
    if (static_cast<uint32_t>(get4LE(h, 0)) != 0x04034B50u) throw corrupted();
    if (get2LE(h, 6) & 1) throw IOError("zip file is encrypted");
    // Uses the local header's own name and extra lengths, since its extra field may differ in
    // length from the directory's. An entry at 100 with a 9-byte name and no extra field has its
    // data at 139.
    int64_t data = offset + static_cast<int64_t>(localHeaderSize) + get2LE(h, 26) + get2LE(h, 28);
    int32_t csize = dir->csizes[k];
    // The entry's data must lie inside the archive.
    if (csize < 0 || data + csize > dir->fileLength()) throw corrupted();
    dir->seek(data);
    return get2LE(h, 8);
}

ByteArray ZippedFile::read() {
    int32_t method = header();
    auto k = static_cast<size_t>(index_);
    ByteArray compressed(static_cast<size_t>(dir->csizes[k]));
    dir->readFully(compressed.data(), compressed.size());
    ByteArray content;
    if (method == 0) {
        content = std::move(compressed);
    } else {
        int32_t size = dir->sizes[k];
        // For 2 compressed bytes the limit is 3 * 1032 = 3096. The product is taken in 64 bits, so
        // it cannot overflow.
        if (size < 0 || size > (static_cast<int64_t>(compressed.size()) + 1) * maxInflateRatio) throw corrupted();
        content.resize(static_cast<size_t>(size));
        if (!inflateFully(content, compressed)) throw corrupted();
    }
    if (crcOf(content.data(), content.size()) != dir->crcs[k]) throw corrupted();
    return content;
}

// Returns the entry's full size even when that exceeds the buffer, so the caller must compare the
// two. In that case a stored entry fills the buffer with its first bytes, with no CRC check, while
// a compressed one leaves it untouched.
int32_t ZippedFile::read(ByteArray& buffer) {
    int32_t method = header();
    auto k = static_cast<size_t>(index_);
    int32_t csize = dir->csizes[k];
    if (method == 0) {
        size_t len = std::min(static_cast<size_t>(csize), buffer.size());
        if (len == static_cast<size_t>(csize)) {
            // The whole entry fits: read it checked.
            ByteArray content(static_cast<size_t>(csize));
            dir->readFully(content.data(), content.size());
            if (crcOf(content.data(), content.size()) != dir->crcs[k]) throw corrupted();
            std::copy(content.begin(), content.end(), buffer.begin());
        } else {
            dir->readFully(buffer.data(), len);
        }
        return csize;
    }
    int32_t size = dir->sizes[k];
    if (size < 0) throw corrupted();
    if (static_cast<size_t>(size) > buffer.size()) return size;
    // read() runs header() again, so it does not depend on the file position left by the call
    // above.
    ByteArray content = read();
    std::copy(content.begin(), content.end(), buffer.begin());
    return size;
}

void ZippedFile::write(const ByteArray&, int32_t, int32_t) { throw IOError("can't write zipped file"); }

std::optional<std::vector<std::string>> ZippedFile::list() {
    if (!isDirectory()) throw IOError("not a directory");
    return list(*dir, pathname);
}

// pathname already ends in a separator, so the child is simply appended. Whether it exists shows
// at exists() or at a read.
Storage* ZippedFile::open(const std::string& child) { return make<ZippedFile>(dir, pathname + child); }

Storage* ZippedFile::openDir(const std::string& child) { return open(child); }

Storage* ZippedFile::create(const std::string&) { throw IOError("can't write zipped file"); }

Storage* ZippedFile::createDir(const std::string&) { throw IOError("can't write zipped file"); }

}  // namespace compiler
