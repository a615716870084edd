// A zip or jar archive seen as a read-only directory tree. The central
// directory is read once into parallel tables sorted by entry name; entries
// are found by halving search and read by ZippedFile.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/interfaces/Storage.h"

namespace compiler {

class ZipDir : public Storage {
public:
    // Opens and indexes the archive; never fails: an archive that cannot be
    // read answers as an empty non-directory.
    explicit ZipDir(std::string path);
    ~ZipDir() override;

    bool equals(const Object* other) const override;
    int32_t hashCode() const override;
    std::string toString() const override { return getCanonicalPath(); }

    // -1 while the archive is held open.
    int64_t modDate() const override;
    std::string getName() const override;
    std::string getPath() const override { return f; }
    std::string getCanonicalPath() const override;
    std::string getParent() const override;
    bool isDirectory() const override { return r != nullptr; }
    ByteArray read() override;
    int32_t read(ByteArray& buffer) override;
    void write(const ByteArray& bytes, int32_t offset, int32_t length) override;
    using Storage::write;
    std::optional<std::vector<std::string>> list() override;
    Storage* open(const std::string& name) override;
    Storage* openDir(const std::string& name) override;
    Storage* create(const std::string& name) override;
    Storage* createDir(const std::string& name) override;
    void close() override;

    // Position of the entry of exactly that name, or -1.
    int32_t index(const std::string& name) const;
    // Some entry name begins with `path`.
    bool hasPath(const std::string& path) const;
    int32_t entryCount() const { return static_cast<int32_t>(filenames.size()); }

    // Random access to the open archive; IOError past the end of the file.
    void seek(int64_t offset);
    void readFully(int8_t* into, size_t length);
    int64_t fileLength() const { return length_; }

    const std::string f;
    // The open archive; nullptr when opening or indexing failed, and after close().
    std::FILE* r = nullptr;
    // Parallel tables, one element per entry, sorted by name. Names use
    // fileSeparator for both "/" and "\".
    std::vector<std::string> filenames;
    std::vector<int32_t> offsets;
    std::vector<int32_t> dostimes;
    std::vector<int32_t> sizes;
    std::vector<int32_t> csizes;
    // CRC-32 of each entry's content, checked when an entry is read whole.
    std::vector<uint32_t> crcs;

private:
    ByteArray findDir();
    size_t readEntry(const ByteArray& block, size_t position, size_t index);
    void sort();

    int64_t length_ = 0;
};

}  // namespace compiler
