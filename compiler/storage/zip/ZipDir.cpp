/*
 * Finds a zip archive's end record by scanning back from the end of the file, then turns the
 * central directory into parallel tables sorted by entry name. Lookups by exact name or path
 * prefix halve those tables without touching the file. The handle r doubles as state: while it is
 * set the archive answers as a directory, and once it is null seek and readFully throw IOError.
 * ZippedFile objects share the handle and its position, so a seek and the reads that depend on it
 * must stay together.
 */
#include "compiler/storage/zip/ZipDir.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "compiler/storage/PathText.h"
#include "compiler/storage/zip/ZippedFile.h"
#include "compiler/util/Errors.h"
#include "compiler/util/Host.h"

namespace compiler {

namespace {
constexpr size_t endRecordSize = 22;
constexpr size_t centralRecordSize = 46;
constexpr size_t window = 1024;

int32_t get2(const ByteArray& b, size_t p) { return ZippedFile::get2LE(b.data(), p); }
int32_t get4(const ByteArray& b, size_t p) { return ZippedFile::get4LE(b.data(), p); }
uint32_t get4u(const ByteArray& b, size_t p) { return static_cast<uint32_t>(get4(b, p)); }
}  // namespace

ZipDir::ZipDir(std::string path) : f(std::move(path)) {
    try {
        // Only a plain file can be an archive: opening a pipe or a device
        // named on the class path would wait for a writer that never comes.
        std::error_code ec;
        // With ec passed in, a path that cannot be examined answers false here instead of throwing
        // an exception that is not an IOError.
        if (!std::filesystem::is_regular_file(f, ec)) throw IOError(f + ": not a file");
        r = std::fopen(f.c_str(), "rb");
        if (!r) throw IOError(f + ": cannot open");
        if (std::fseek(r, 0, SEEK_END) != 0 || (length_ = std::ftell(r)) < 0) throw IOError("read error");
        // The block holds the entry count in its first 2 bytes and the directory records after
        // them, which is why reading starts at position 2.
        ByteArray block = findDir();
        size_t n = static_cast<size_t>(get2(block, 0));
        filenames.resize(n);
        offsets.resize(n);
        dostimes.resize(n);
        sizes.resize(n);
        csizes.resize(n);
        crcs.resize(n);
        size_t position = 2;
        for (size_t k = 0; k < n; ++k) position = readEntry(block, position, k);
        if (n > 0) sort();
    } catch (const IOError&) {
        // The archive reads as empty; nothing is reported.
        if (r) std::fclose(r);
        r = nullptr;
        filenames.clear();
        offsets.clear();
        dostimes.clear();
        sizes.clear();
        csizes.clear();
        crcs.clear();
    }
}

ZipDir::~ZipDir() { close(); }

// An offset equal to length_ is accepted. length_ came from ftell, so an offset within it also
// fits the long that fseek takes.
void ZipDir::seek(int64_t offset) {
    if (!r || offset < 0 || offset > length_ || std::fseek(r, static_cast<long>(offset), SEEK_SET) != 0)
        throw IOError("read error");
}

// A short read is an error, so on return the whole length is filled. Zero bytes are skipped
// because an empty array may give a null pointer.
void ZipDir::readFully(int8_t* into, size_t length) {
    if (!r) throw IOError("read error");
    if (length > 0 && std::fread(into, 1, length, r) != length) throw IOError("read error");
}

// Tests start positions from the end of the file downwards. In a 3000-byte file the first window
// starts at 1976 and tests 2978 down to 1976; the second starts at 973 and goes on from 1975, so
// no position is missed or tested twice.
ByteArray ZipDir::findDir() {
    ByteArray buffer(window);
    int64_t scan = length_;
    int64_t w = static_cast<int64_t>(window);
    while (scan >= static_cast<int64_t>(endRecordSize)) {
        if (w > scan) w = scan;
        int64_t start = scan - w;
        seek(start);
        readFully(buffer.data(), static_cast<size_t>(w));
        for (int64_t i = w - static_cast<int64_t>(endRecordSize); i >= 0; --i) {
            size_t at = static_cast<size_t>(i);
            if (buffer[at] != 'P' || buffer[at + 1] != 'K' || buffer[at + 2] != 5 || buffer[at + 3] != 6) continue;
            // The record and its comment must end exactly at the end of the file.
            if (start + i + static_cast<int64_t>(endRecordSize) + get2(buffer, at + 20) != length_) continue;
            // Unsigned, so a value of 2 GB or more does not turn negative and slip under the bound
            // below.
            uint32_t dirSize = get4u(buffer, at + 12);
            uint32_t dirOffset = get4u(buffer, at + 16);
            // The directory must lie inside the file before the end record;
            // this bounds the allocation by the file's own size.
            if (static_cast<int64_t>(dirOffset) + static_cast<int64_t>(dirSize) > start + i) throw IOError("bad zip file");
            ByteArray block(static_cast<size_t>(dirSize) + 2);
            block[0] = buffer[at + 10];
            block[1] = buffer[at + 11];
            seek(dirOffset);
            readFully(block.data() + 2, dirSize);
            return block;
        }
        // The next window overlaps this one by 21 bytes, so a record lying
        // across two windows is still seen whole.
        scan = start + static_cast<int64_t>(endRecordSize) - 1;
        if (start == 0) break;
    }
    throw IOError("bad zip file");
}

// Fills element k of the tables and returns where the next record starts. That position is not
// checked here: the next call's first test rejects one beyond the block. Sizes and offsets of 2 GB
// or more become negative, and ZippedFile tests for that before using them.
size_t ZipDir::readEntry(const ByteArray& block, size_t p, size_t k) {
    if (p + centralRecordSize > block.size() || get4u(block, p) != 0x02014B50u) throw IOError("bad dir entry");
    // The 2-byte time and 2-byte date lie side by side, so one read puts the date in the high
    // half.
    dostimes[k] = get4(block, p + 12);
    crcs[k] = get4u(block, p + 16);
    csizes[k] = get4(block, p + 20);
    sizes[k] = get4(block, p + 24);
    offsets[k] = get4(block, p + 42);
    size_t n = static_cast<size_t>(get2(block, p + 28));
    if (p + centralRecordSize + n > block.size()) throw IOError("bad dir entry");
    const char* text = reinterpret_cast<const char*>(block.data()) + p + centralRecordSize;
    std::string& name = filenames[k];
    name.assign(text, n);
    // Most archives use '/' alone: the names are then taken as they stand.
    if (std::memchr(text, '\\', n) != nullptr) std::replace(name.begin(), name.end(), '\\', fileSeparator);
    if constexpr (fileSeparator != '/') std::replace(name.begin(), name.end(), '/', fileSeparator);
    return p + centralRecordSize + n + static_cast<size_t>(get2(block, p + 30)) + static_cast<size_t>(get2(block, p + 32));
}

// Sorts positions, then applies that one order to all six tables, so element k still describes one
// entry throughout. A further per-entry table must be permuted here too, and resized and cleared
// in the constructor.
void ZipDir::sort() {
    // Archives are mostly written in name order: nothing to move then.
    if (std::is_sorted(filenames.begin(), filenames.end())) return;
    std::vector<size_t> order(filenames.size());
    std::iota(order.begin(), order.end(), 0);
    // Names compare by character code (bytes unsigned), case-sensitively.
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) { return filenames[a] < filenames[b]; });
    auto permute = [&order](auto& table) {
        std::remove_reference_t<decltype(table)> sorted;
        sorted.reserve(table.size());
        for (size_t i : order) sorted.push_back(std::move(table[i]));
        table = std::move(sorted);
    };
    permute(filenames);
    permute(offsets);
    permute(dostimes);
    permute(sizes);
    permute(csizes);
    permute(crcs);
}

// Relies on compare ordering names as sort() does. For "c" among "a", "b", "c", "d" the probes are
// 1 and 2.
int32_t ZipDir::index(const std::string& name) const {
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(filenames.size()) - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        int c = name.compare(filenames[static_cast<size_t>(middle)]);
        if (c < 0)
            high = middle - 1;
        else if (c > 0)
            low = middle + 1;
        else
            return static_cast<int32_t>(middle);
    }
    return -1;
}

// Compares path with the probed name cut to path's length, so equality means the name begins with
// path: "a/b/C.class" is met as "a/b/". Such names stand together in the sorted table, so the
// halving cannot step over them.
bool ZipDir::hasPath(const std::string& path) const {
    int64_t low = 0;
    int64_t high = static_cast<int64_t>(filenames.size()) - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        const std::string& element = filenames[static_cast<size_t>(middle)];
        int c = path.compare(0, path.size(), element, 0, std::min(element.size(), path.size()));
        if (c == 0 && element.size() < path.size()) c = 1;
        if (c < 0)
            high = middle - 1;
        else if (c > 0)
            low = middle + 1;
        else
            return true;
    }
    return false;
}

bool ZipDir::equals(const Object* other) const {
    auto o = dynamic_cast<const ZipDir*>(other);
    return o && pathtext::absolute(f) == pathtext::absolute(o->f) && modDate() == o->modDate();
}

// Built from the same two values as equals. As modDate() depends on whether the archive is open,
// the hash can change at close().
int32_t ZipDir::hashCode() const {
    return static_cast<int32_t>(static_cast<uint32_t>(pathtext::hash(pathtext::absolute(f))) +
                                static_cast<uint32_t>(static_cast<uint64_t>(modDate())));
}

int64_t ZipDir::modDate() const { return r ? -1 : Host::fileTimeStamp(f); }

std::string ZipDir::getName() const { return pathtext::name(f); }

std::string ZipDir::getCanonicalPath() const { return pathtext::canonical(f); }

std::string ZipDir::getParent() const { return pathtext::parent(f); }

ByteArray ZipDir::read() { throw IOError("can't read directory"); }

int32_t ZipDir::read(ByteArray&) { throw IOError("can't read directory"); }

void ZipDir::write(const ByteArray&, int32_t, int32_t) { throw IOError("can't write directory"); }

std::optional<std::vector<std::string>> ZipDir::list() {
    if (!r) return std::nullopt;
    return ZippedFile::list(*this, "");
}

// Accepts an entry, or a directory that has entries below it. The added separator keeps "a/b" from
// matching "a/bc/D.class". The result keeps a pointer to this archive, which must outlive its use.
Storage* ZipDir::open(const std::string& name) {
    if (!r) return nullptr;
    int32_t at = index(name);
    std::string pathname = name.empty() || name.back() != fileSeparator ? name + fileSeparator : name;
    if (at < 0 && !hasPath(pathname)) return nullptr;
    return make<ZippedFile>(this, name);
}

Storage* ZipDir::openDir(const std::string& name) {
    if (name == ".") return this;
    return open(name);
}

Storage* ZipDir::create(const std::string&) { throw IOError("can't write zipped files"); }

Storage* ZipDir::createDir(const std::string&) { throw IOError("can't write zipped files"); }

// May be called repeatedly, because r is cleared. The tables stay filled: index and hasPath still
// answer after closing, while reads throw.
void ZipDir::close() {
    if (r) std::fclose(r);
    r = nullptr;
}

}  // namespace compiler
